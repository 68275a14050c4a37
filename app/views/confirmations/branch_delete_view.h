#pragma once

#include "store/repository_store.h"
#include "views/confirmations/deletion_confirmation_view.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace corvane::views {

class GitOperationProgressView;

// Deletes a local branch and, when asked, its branch on the remote. It shows what may be lost,
// refuses while a worktree has the branch checked out, follows a running remote deletion with
// its progress and the credential questions it asks, and says when only the remote part is
// done. All work and state are the store's.
class BranchDeleteView : public DeletionConfirmationView {
    Q_OBJECT

  public:
    BranchDeleteView(store::RepositoryStore& store, store::BranchDeleteConfirmation confirmation,
                     QWidget* parent = nullptr);

    QCheckBox* forceToggle() const { return m_parts.force; }
    QCheckBox* remoteToggle() const { return m_parts.remote; }
    QLabel* worktreeGuardLabel() const { return m_parts.guard; }
    QLabel* worktreeListLabel() const { return m_parts.worktrees; }
    QLabel* partialLabel() const { return m_parts.partial; }
    GitOperationProgressView* progressView() const { return m_parts.progress; }
    QPushButton* cancelButton() const { return m_parts.cancel; }
    QPushButton* deleteButton() const { return m_parts.destroy; }
    QPushButton* closeButton() const { return m_parts.close; }
    QPushButton* cancelOperationButton() const { return m_parts.cancelOperation; }
    QPushButton* retryButton() const { return m_parts.retry; }
    QPushButton* worktreesButton() const { return m_parts.showWorktrees; }

  private:
    struct Parts {
        QWidget* content = nullptr;
        QLabel* worktreesError = nullptr;
        QPushButton* retry = nullptr;
        QWidget* checking = nullptr;
        QLabel* guard = nullptr;
        QLabel* worktrees = nullptr;
        QPushButton* showWorktrees = nullptr;
        QCheckBox* force = nullptr;
        QCheckBox* remote = nullptr;
        QLabel* partial = nullptr;
        GitOperationProgressView* progress = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* destroy = nullptr;
        QPushButton* close = nullptr;
        QPushButton* cancelOperation = nullptr;
    };
    static Parts makeParts();
    BranchDeleteView(store::RepositoryStore& store, store::BranchDeleteConfirmation confirmation,
                     Parts parts, QWidget* parent);
    void reload();
    void dismiss();

    store::RepositoryStore& m_store;
    store::BranchDeleteConfirmation m_confirmation;
    Parts m_parts;
    std::optional<bindings::RemoteBranchInfo> m_remoteBranch;
};

}  // namespace corvane::views
