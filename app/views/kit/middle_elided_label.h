#pragma once

#include <QLabel>
#include <QString>

namespace corvane::views {

// One line of plain text that is shortened in the middle when it does not fit, so that both the
// start and the end of a path stay readable; hovering shows the whole text.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void elide();

    QString m_fullText;
};

}  // namespace corvane::views
