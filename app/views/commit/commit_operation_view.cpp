/*
 * Shows a commit while it runs and after it has ended, with a state line, a transcript or a
 * waiting indicator, an error and a single button. Every relevant store change goes through
 * reload, which rebuilds the whole picture from the store's progress, error and mutation flag.
 * Button and Escape share press, which cancels or closes depending on whether the commit still
 * runs. The view keeps no copy of that state, so the button's label and its effect are read from
 * the same source.
 */
#include "views/commit/commit_operation_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/runtime_state.h"
#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::SyncOperationStatus;
using store::StoreProperty;
using text::LocalizedText;

CommitOperationView::CommitOperationView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setMinimumSize(560, 320);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("plus.circle")).pixmap(20, 20));
    auto* title = new QLabel(LocalizedText::actionCommit(), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(symbol);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    auto* stateRow = new QHBoxLayout;
    m_stateSymbol = new QLabel(this);
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    stateRow->addWidget(m_stateSymbol);
    stateRow->addWidget(m_state);
    stateRow->addStretch(1);
    layout->addLayout(stateRow);

    m_transcript = new QPlainTextEdit(this);
    m_transcript->setReadOnly(true);
    m_transcript->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Slightly smaller than the sheet's font: 12 points become 11.
    mono.setPointSizeF(font().pointSizeF() * 11.0 / 12.0);
    m_transcript->setFont(mono);
    layout->addWidget(m_transcript, 1);

    // Has the same stretch as the transcript, and reload never shows both, so whichever is visible
    // fills the middle of the sheet.
    m_waitingBox = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(m_waitingBox);
    waitingLayout->addStretch(1);
    auto* spinner = new QProgressBar(m_waitingBox);
    // The empty range gives a busy indicator that needs no updates.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    m_waiting = new QLabel(m_waitingBox);
    m_waiting->setTextFormat(Qt::PlainText);
    m_waiting->setAlignment(Qt::AlignCenter);
    waitingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    waitingLayout->addWidget(m_waiting);
    waitingLayout->addStretch(1);
    layout->addWidget(m_waitingBox, 1);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    // Lets the user select the error with the mouse and copy it.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, systemRed());
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button = new QPushButton(this);
    connect(m_button, &QPushButton::clicked, this, [this] { press(); });
    buttons->addWidget(m_button);
    layout->addLayout(buttons);

    // Escape cancels a running commit and closes the output of one that has ended.
    onEscape = [this] { press(); };
    // Progress, error and the mutation flag may change one after the other, so reload can run
    // several times for one commit and has to give a sensible picture after each of them.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::commitProgress:
            case StoreProperty::commitOperationError:
            case StoreProperty::isMutating:
                reload();
                break;
            default:
                break;
        }
    });
    // Fills in the state at once, including the button's text, which is not set anywhere else.
    reload();
}

bool CommitOperationView::isCommitRunning() const {
    // While the sheet is up no other git write can start, so a running mutation is the commit.
    return m_store.isMutating();
}

// Decides by the state at the moment of the press. Cancelling only asks the store and leaves the
// sheet open, so the outcome can still be read; once the commit is no longer running, the same
// press closes the output.
void CommitOperationView::press() {
    if (isCommitRunning()) {
        m_store.cancelCommit();
    } else {
        m_store.assignIsCommitOutputPresented(false);
    }
}

void CommitOperationView::reload() {
    const std::optional<bindings::CommitProgress>& progress = m_store.commitProgress();
    // Without progress there is no status to name, so the state row is hidden and the waiting box
    // below speaks for it.
    m_stateSymbol->setVisible(progress.has_value());
    m_state->setVisible(progress.has_value());
    bool showsTranscript = false;
    bool showsWaiting = false;
    if (progress) {
        // These defaults hold unless a case replaces them: a running commit keeps the text and the
        // colour and changes only the symbol, while the three final statuses set all three.
        QString stateText = LocalizedText::syncRunning();
        QString symbol = QStringLiteral("circle");
        QColor color = palette().color(QPalette::PlaceholderText);
        switch (progress->status) {
            case SyncOperationStatus::running:
                symbol = QStringLiteral("arrow.triangle.2.circlepath");
                break;
            case SyncOperationStatus::succeeded:
                stateText = LocalizedText::syncSucceeded();
                symbol = QStringLiteral("checkmark.circle.fill");
                color = systemGreen();
                break;
            case SyncOperationStatus::failed:
                stateText = LocalizedText::syncFailed();
                symbol = QStringLiteral("xmark.circle.fill");
                color = systemRed();
                break;
            case SyncOperationStatus::cancelled:
                stateText = LocalizedText::syncCancelled();
                symbol = QStringLiteral("stop.circle.fill");
                color = systemOrange();
                break;
            case SyncOperationStatus::idle:
                break;
        }
        m_state->setText(stateText);
        // Every reload sets the colour again, so that of an earlier status does not stay behind.
        QPalette statePalette = m_state->palette();
        statePalette.setColor(QPalette::WindowText, color);
        m_state->setPalette(statePalette);
        m_stateSymbol->setPixmap(platform::symbolIcon(symbol).pixmap(14, 14));
        // The command alone is enough to show the transcript, so it can appear before there is any
        // output.
        if (!progress->command.empty() || !progress->output.empty()) {
            showsTranscript = true;
            const QString transcript =
                client::formatCommandTranscript(QString::fromStdString(progress->command),
                                                QString::fromStdString(progress->output));
            // Reload also runs for changes that leave the output alone. Skipping equal text then
            // keeps the reader's selection and scroll position.
            if (m_transcript->toPlainText() != transcript) {
                m_transcript->setPlainText(transcript);
                // New text scrolls to the end, where the latest output is.
                m_transcript->moveCursor(QTextCursor::End);
            }
        } else if (progress->status == SyncOperationStatus::running) {
            showsWaiting = true;
            m_waiting->setText(LocalizedText::commitWaitingForOutput());
        }
    } else {
        // No progress has been published yet, so the box shows the general committing text instead
        // of the one about waiting for output.
        showsWaiting = true;
        m_waiting->setText(LocalizedText::statusCommitting());
    }
    m_transcript->setVisible(showsTranscript);
    m_waitingBox->setVisible(showsWaiting);
    const std::optional<QString>& error = m_store.commitOperationError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // Uses the same test as press and not the progress status. If the status already says
    // succeeded while the store is still mutating, the button offers to cancel, which is what a
    // press would do.
    const bool running = isCommitRunning();
    m_button->setText(LocalizedText::forAction(running ? LocalizedText::actionCancelOperation()
                                                       : LocalizedText::actionClose()));
    // While the commit runs the button is not the default, so a stray Return does not cancel it.
    // Afterwards it closes the sheet and may be the default.
    m_button->setDefault(!running);
    m_button->setAutoDefault(!running);
    // The focus moves to the button only once nothing runs, so the keyboard can close the sheet;
    // during the run the button does not pull the focus to itself.
    if (!running) {
        m_button->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace corvane::views
