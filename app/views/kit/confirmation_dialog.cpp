/*
 * Builds a question panel from its content and sends clicks, Return and Escape through shared code
 * that runs a button's action and then the dismissal. The default button is derived from the
 * button roles each time, so the initial focus, the default mark and Return agree. The repository
 * generation is read at construction and again before a button starts work; if the two differ, the
 * dialog stays open and asks again. Once dismissed, it ignores further presses.
 */
#include "views/kit/confirmation_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "text/localized_text.h"
#include "views/kit/button_row.h"
#include "views/kit/plain_label.h"

namespace corvane::views {

// Roles {destructive, cancel} give 1, and {none, cancel} give 0. The result is -1 when there are
// no buttons, or when a destructive one has no cancel button beside it; Return then presses
// nothing.
int defaultButtonIndex(const ConfirmationContent& content) {
    const auto& buttons = content.buttons;
    const bool destroys = std::any_of(buttons.begin(), buttons.end(), [](const auto& button) {
        return button.role == ConfirmationButtonRole::destructive;
    });
    if (destroys) {
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            if (buttons[index].role == ConfirmationButtonRole::cancel) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    return buttons.empty() ? -1 : 0;
}

ConfirmationDialog::ConfirmationDialog(ConfirmationContent content,
                                       std::function<std::int64_t()> repositoryGeneration,
                                       QWidget* parent)
    : QFrame(parent),
      m_content(std::move(content)),
      m_repositoryGeneration(std::move(repositoryGeneration)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(minimumDialogWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    QLabel* title = plainLabel(m_content.title, this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    // A message may carry git's own output or a repository's names: plain text only.
    m_message = plainLabel(m_content.message, this);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    for (std::size_t index = 0; index < m_content.buttons.size(); ++index) {
        const ConfirmationButton& button = m_content.buttons[index];
        auto* widget = new QPushButton(text::LocalizedText::forAction(button.text), this);
        // Return is handled by the dialog itself, so a focused destructive button never takes
        // it; Space still presses the focused button.
        widget->setAutoDefault(false);
        widget->setDefault(static_cast<int>(index) == defaultButtonIndex(m_content));
        // The captured index stays valid because m_buttons is filled in the order of
        // m_content.buttons and neither list changes afterwards.
        connect(widget, &QPushButton::clicked, this, [this, index] { press(index); });
        m_buttons.push_back(widget);
    }
    const QMargins margins = layout->contentsMargins();
    const std::vector<QWidget*> buttons(m_buttons.begin(), m_buttons.end());
    int widest = 0;
    for (const QWidget* button : buttons) {
        widest = std::max(widest, button->sizeHint().width());
    }
    // A button too wide for the usual maximum widens the dialog. With a frame width of 1, a button
    // of 600 gives max(520, 600 + 20 + 20 + 2) = 642, and `room` below comes back to 600.
    const int widestDialog =
        std::max(maximumDialogWidth, widest + margins.left() + margins.right() + 2 * frameWidth());
    setMaximumWidth(widestDialog);
    const int room = widestDialog - margins.left() - margins.right() - 2 * frameWidth();
    // The same measure and the same room as questionButtonLayout uses, so the flag tells what that
    // layout does.
    m_buttonsStacked = questionButtonRowWidth(buttons) > room;
    QBoxLayout* row = questionButtonLayout(buttons, room);
    layout->addLayout(row);
    // The baseline that `press` compares against. Without a generation reader it stays empty and
    // the check for a changed repository is skipped.
    if (m_repositoryGeneration) {
        m_shownGeneration = m_repositoryGeneration();
    }
}

QSize ConfirmationDialog::sizeHint() const {
    // The height the message takes at the width the dialog will have, not at the width its
    // one-line text would ask for: placed at a narrower width, the last lines would be cut off.
    const int width = std::clamp(layout()->totalSizeHint().width(), minimumWidth(), maximumWidth());
    return {width, layout()->totalHeightForWidth(width)};
}

QPushButton* ConfirmationDialog::defaultButton() const {
    const int index = defaultButtonIndex(m_content);
    return index < 0 ? nullptr : m_buttons.at(index);
}

void ConfirmationDialog::setMutationRunning(bool running) {
    for (std::size_t index = 0; index < m_buttons.size(); ++index) {
        // Buttons that start no work keep their state, so they can still close the dialog while a
        // mutation runs.
        if (m_content.buttons[index].startsWork) {
            m_buttons[index]->setEnabled(!running);
        }
    }
}

void ConfirmationDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (QPushButton* button = defaultButton()) {
        button->setFocus(Qt::OtherFocusReason);
    }
}

void ConfirmationDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const int index = defaultButtonIndex(m_content);
            if (index >= 0 && m_buttons[index]->isEnabled()) {
                press(index);
            }
            // Accepted even when nothing was pressed, so that Return does not travel on to the
            // parent widget.
            event->accept();
            return;
        }
        case Qt::Key_Escape: {
            const auto& buttons = m_content.buttons;
            const auto cancel = std::find_if(
                buttons.begin(), buttons.end(),
                [](const auto& button) { return button.role == ConfirmationButtonRole::cancel; });
            if (cancel != buttons.end()) {
                // Going through `press` runs the cancel button's own action as well, under the
                // same checks as a click.
                press(static_cast<std::size_t>(cancel - buttons.begin()));
            } else {
                dismiss();
            }
            event->accept();
            return;
        }
        default:
            QFrame::keyPressEvent(event);
    }
}

void ConfirmationDialog::press(std::size_t index) {
    // The widget can outlive its dismissal until its owner removes it; without m_done a second
    // click in that time would run an action again.
    if (m_done || !m_buttons[index]->isEnabled()) {
        return;
    }
    const ConfirmationButton& button = m_content.buttons[index];
    if (button.startsWork && m_repositoryGeneration) {
        const std::int64_t current = m_repositoryGeneration();
        // The repository changed under the dialog (another tab, an outside change): what the
        // user confirmed may no longer be what would happen.
        if (m_shownGeneration != current) {
            // The current generation becomes the new baseline: shown 4 and current 5 refuse once,
            // then 5 matches 5 and the next press goes through. The notice is appended to the
            // original message, not to the label's text, so repeated refusals do not pile it up.
            m_shownGeneration = current;
            // Says why nothing happened; the next press confirms what is there now.
            m_message->setText(m_content.message + QStringLiteral("\n\n") +
                               text::LocalizedText::confirmationRepositoryChanged());
            emit refusedStale();
            return;
        }
    }
    if (button.action) {
        button.action();
    }
    dismiss();
}

void ConfirmationDialog::dismiss() {
    if (m_done) {
        return;
    }
    // Set before the callback, so that an onDismiss that leads back here returns at once and
    // `finished` is emitted a single time.
    m_done = true;
    if (m_content.onDismiss) {
        m_content.onDismiss();
    }
    emit finished();
}

}  // namespace corvane::views
