#pragma once

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace corvane::views {

// What a button does to the user's data: a destructive button destroys data or abandons work; a
// cancel button leaves everything as it is.
enum class ConfirmationButtonRole { none, destructive, cancel };

struct ConfirmationButton {
    QString text;
    ConfirmationButtonRole role = ConfirmationButtonRole::none;
    std::function<void()> action;
    // Starts git work: disabled while a mutation runs, and refused when the repository changed
    // since the dialog was shown.
    bool startsWork = false;
};

// A dialog that asks before something that cannot be taken back, or reports a failure. Every
// button runs its action and then the dialog's dismissal; Escape runs the cancel button, or the
// dismissal alone when there is none.
struct ConfirmationContent {
    QString title;
    QString message;
    std::vector<ConfirmationButton> buttons;
    std::function<void()> onDismiss;
};

// The button that Return presses and that has the focus when the dialog opens. Where a button
// destroys data, that is Cancel, so that a reflexive Return never destroys anything.
int defaultButtonIndex(const ConfirmationContent& content);

// The dialog as a panel shown over its own tab (the tab's sheet host places it): title,
// message (plain text), and its buttons at the trailing edge, Cancel last; where one row does
// not hold them, one above the other.
class ConfirmationDialog : public QFrame {
    Q_OBJECT

  public:
    static constexpr int minimumDialogWidth = 420;
    // Wider only where one button needs more.
    static constexpr int maximumDialogWidth = 520;

    // `repositoryGeneration` reads the repository generation of the dialog's store; absent when
    // the dialog starts no git work.
    explicit ConfirmationDialog(ConfirmationContent content,
                                std::function<std::int64_t()> repositoryGeneration = {},
                                QWidget* parent = nullptr);

    // Confirm buttons are disabled while a mutation runs.
    void setMutationRunning(bool running);

    const std::vector<QPushButton*>& buttons() const { return m_buttons; }
    QPushButton* defaultButton() const;
    QLabel* messageLabel() const { return m_message; }
    // Whether the buttons stand one above the other, because one row would not hold them.
    bool buttonsStacked() const { return m_buttonsStacked; }

    // The height its wrapped message takes at the width the dialog is given.
    QSize sizeHint() const override;

  signals:
    // The dialog has run its dismissal and wants to be removed.
    void finished();
    // A confirmation was refused because the repository changed since it was shown; it stays
    // open, saying so and asking again.
    void refusedStale();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void press(std::size_t index);
    void dismiss();

    ConfirmationContent m_content;
    std::function<std::int64_t()> m_repositoryGeneration;
    std::optional<std::int64_t> m_shownGeneration;
    std::vector<QPushButton*> m_buttons;
    QLabel* m_message = nullptr;
    bool m_done = false;
    bool m_buttonsStacked = false;
};

}  // namespace corvane::views
