/*
 * Draws one progress record as a status line above a scrolling transcript box, which stays hidden
 * until there is a command or output. Each update passes through setProgress, which formats the
 * transcript and hands it to showTranscript.
 */
#include "views/commands/git_operation_progress_view.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "client/runtime_state.h"
#include "text/visible_name.h"
#include "views/commands/operation_status_line.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

QPlainTextEdit* makeTranscriptBox(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Always shown, because a bar that appeared later would narrow the box and wrap the text anew.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Must follow setReadOnly, which sets interaction flags of its own.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFont(textFont(TextStyle::small, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    box->setBackgroundRole(QPalette::Base);
    return box;
}

void showTranscript(QPlainTextEdit& box, const QString& transcript) {
    const QString shown = text::visibleGitText(transcript);
    // Compares the converted text, since that is what the box holds.
    if (box.toPlainText() == shown) {
        return;
    }
    box.setPlainText(shown);
    // setPlainText returns the view to the top, so the jump to the end comes after it.
    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
}

GitOperationProgressView::GitOperationProgressView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_statusLine = new OperationStatusLine(this);
    layout->addWidget(m_statusLine);
    m_transcript = makeTranscriptBox(this);
    m_transcript->setMinimumHeight(80);
    m_transcript->setMaximumHeight(140);
    m_transcript->hide();
    layout->addWidget(m_transcript);
}

void GitOperationProgressView::setProgress(const bindings::SyncProgress& progress) {
    m_statusLine->showProgress(progress);
    // Either part is enough: a command without output yet is already shown.
    const bool hasText = !progress.command.empty() || !progress.output.empty();
    m_transcript->setVisible(hasText);
    if (hasText) {
        showTranscript(*m_transcript,
                       client::formatCommandTranscript(QString::fromStdString(progress.command),
                                                       QString::fromStdString(progress.output)));
    }
}

}  // namespace corvane::views
