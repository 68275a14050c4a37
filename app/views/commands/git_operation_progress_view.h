#pragma once

#include <QWidget>

#include "bindings/app_generated.h"

class QPlainTextEdit;

namespace corvane::views {

class OperationStatusLine;

// The progress of a git operation that a sheet runs on a remote: its status line and, once
// there is anything to show, git's command line and output. It draws the record it is given
// and has no action of its own; stopping the operation belongs to the sheet.
class GitOperationProgressView : public QWidget {
    Q_OBJECT

  public:
    explicit GitOperationProgressView(QWidget* parent = nullptr);

    void setProgress(const bindings::SyncProgress& progress);

    OperationStatusLine* statusLine() const { return m_statusLine; }
    QPlainTextEdit* transcript() const { return m_transcript; }

  private:
    OperationStatusLine* m_statusLine;
    QPlainTextEdit* m_transcript;
};

// Shows a transcript of git's run in a read-only box as git's text is shown (visibleGitText),
// keeping the last line in view when the text grew and leaving the user's scroll position alone
// when nothing changed.
void showTranscript(QPlainTextEdit& box, const QString& transcript);

// A read-only box for git's transcript: monospaced, selectable, on the text background.
QPlainTextEdit* makeTranscriptBox(QWidget* parent);

}  // namespace corvane::views
