#pragma once

#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane::views {

// The one layout of every sheet that confirms a destructive removal: a headline, the name of
// what is removed, a warning, room for the caller's own content, an optional error line and the
// caller's buttons at the trailing edge. It holds no repository logic: the caller gives every
// text already translated and decides what the buttons do. Its middle part scrolls and takes the
// height of what it holds, up to a limit, by measuring itself.
class DeletionConfirmationView : public QFrame {
    Q_OBJECT

  public:
    static constexpr int sheetWidth = 460;
    static constexpr int initialContentHeight = 200;
    static constexpr int maximumContentHeight = 560;

    // `content` may be null; the view takes ownership of it and of the action buttons.
    DeletionConfirmationView(const QString& title, const QString& target, const QString& warning,
                             QWidget* content, std::vector<QWidget*> actions,
                             QWidget* parent = nullptr);

    void setError(const std::optional<QString>& error);
    // While the removal runs the sheet cannot be dismissed interactively.
    void setRunning(bool running) { m_isRunning = running; }
    bool isRunning() const { return m_isRunning; }

    // The button Return presses (when enabled) and the one Escape presses (unless the removal
    // runs); the Escape button has the focus when the sheet opens.
    void setKeyButtons(QPushButton* returnButton, QPushButton* escapeButton);

    // The last accepted measurement of the scrolling part.
    double contentHeight() const { return m_contentHeight; }
    int scrollAreaHeight() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* targetLabel() const { return m_target; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* errorLabel() const { return m_error; }

    // Takes a reported height of the scrolling part: a height of 0 or less is ignored, and one
    // within half a point of the current height changes nothing, which ends the cycle between a
    // measurement and the relayout it causes.
    void acceptMeasuredHeight(double height);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void measure();
    int innerWidth() const;

    QLabel* m_title = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_inner;
    QLabel* m_target;
    QLabel* m_warning;
    QLabel* m_error;
    QPushButton* m_returnButton = nullptr;
    QPushButton* m_escapeButton = nullptr;
    double m_contentHeight = initialContentHeight;
    bool m_isRunning = false;
};

}  // namespace corvane::views
