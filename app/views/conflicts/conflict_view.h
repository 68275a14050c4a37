#pragma once

#include <QWidget>

#include <vector>

#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane::views {
class NativeListTableView;
}

namespace corvane::views {

// The strip above a tab's content while a merge, rebase, cherry-pick, revert or bisect is in
// progress: what runs, where it stands, and View Conflicts, Continue, Skip and Abort.
class OperationBannerView : public QWidget {
    Q_OBJECT

  public:
    explicit OperationBannerView(store::RepositoryStore& store, QWidget* parent = nullptr);

    // The rebase's target is the commit git records: named by a branch whose tip it is (a local
    // one first), else by its short id.
    static QString summaryText(const bindings::OperationState& state,
                               const std::vector<bindings::BranchInfo>& localBranches = {},
                               const std::vector<bindings::RemoteBranchInfo>& remoteBranches = {});

    QLabel* titleLabel() const { return m_title; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* viewConflictsButton() const { return m_viewConflicts; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* abortButton() const { return m_abort; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    QLabel* m_title;
    QLabel* m_summary;
    QPushButton* m_viewConflicts;
    QPushButton* m_continue;
    QPushButton* m_skip;
    QPushButton* m_abort;
};

// The conflicts page: the conflicted files of the running operation with their kind, and per
// file the built-in editor, the external editor and merge tool, and the whole-file resolutions.
class ConflictView : public QWidget {
    Q_OBJECT

  public:
    explicit ConflictView(store::RepositoryStore& store, QWidget* parent = nullptr);

    views::NativeListTableView* fileList() const { return m_files; }
    QLabel* operationLabel() const { return m_operation; }
    QLabel* rebaseNote() const { return m_rebaseNote; }
    QPushButton* continueButton() const { return m_continue; }
    // 0 no operation, 1 all resolved, 2 the list.
    int contentState() const;
    // Asks the store to confirm a launch of the configured tool on the file; nothing without an
    // open repository or while git works.
    void requestExternalTool(const bindings::ConflictFile& file, text::ExternalToolKind kind);

  private:
    void reload();

    store::RepositoryStore& m_store;
    QLabel* m_operation;
    QLabel* m_rebaseNote;
    QStackedWidget* m_content;
    QPushButton* m_continue;
    views::NativeListTableView* m_files = nullptr;
};

}  // namespace corvane::views
