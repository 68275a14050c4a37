#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corvane::views {

// The sheet of a running or finished commit: its state, git's transcript (hooks, signing), the
// error of a failed commit, and one button that cancels the running commit or closes the sheet.
class CommitOperationView : public SheetPanel {
    Q_OBJECT

  public:
    explicit CommitOperationView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QLabel* stateLabel() const { return m_state; }
    QPlainTextEdit* transcript() const { return m_transcript; }
    QLabel* waitingLabel() const { return m_waiting; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* button() const { return m_button; }
    bool isCommitRunning() const;

  private:
    void reload();
    void press();

    store::RepositoryStore& m_store;
    QLabel* m_stateSymbol;
    QLabel* m_state;
    QPlainTextEdit* m_transcript;
    QWidget* m_waitingBox;
    QLabel* m_waiting;
    QLabel* m_error;
    QPushButton* m_button;
};

}  // namespace corvane::views
