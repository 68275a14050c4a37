#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "store/repository_store.h"
#include "views/kit/native_list.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QMenu;

namespace corvane::views {

class CommitFileDiffView;
class CommitMessageView;
class HistoryPlaceholder;
class NativeListTableView;

// What the detail pane shows of a message: the subject line, bounded to its first kilobyte as it
// stands as the pane's title, and the body, whole, as bytes trimmed of white space at both ends.
struct ShownCommitMessage {
    QString subject;
    std::string body;
};
ShownCommitMessage shownCommitMessage(const std::string& message);

// The texts the detail pane derives from a commit.
QString commitDecorationLine(const std::vector<std::string>& decorations);
QString commitParentsLine(const std::vector<std::string>& parents);

// The selected commit of the history: its subject and message, decorations, id, identities,
// dates and parents, its actions, and the files it changed with the diff of the chosen one.
// Everything it shows is the store's; every control calls the store.
class CommitDetailView : public QWidget {
    Q_OBJECT

  public:
    explicit CommitDetailView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QStackedWidget* content() const { return m_content; }
    QWidget* loadingState() const;
    QWidget* failedState() const;
    QWidget* noCommitState() const;
    QWidget* loadedState() const;
    QLabel* subjectLabel() const { return withLoadedPage()->m_subject; }
    CommitMessageView* bodyView() const { return withLoadedPage()->m_body; }
    QLabel* decorationLabel() const { return withLoadedPage()->m_decorations; }
    QLabel* oidLabel() const { return withLoadedPage()->m_oid; }
    QLabel* authorLabel() const { return withLoadedPage()->m_author; }
    QLabel* committerLabel() const { return withLoadedPage()->m_committer; }
    QLabel* parentsLabel() const { return withLoadedPage()->m_parents; }
    QLabel* changedFilesHeading() const { return withLoadedPage()->m_heading; }
    QToolButton* actionsButton() const { return withLoadedPage()->m_actions; }
    QToolButton* copyHashButton() const { return withLoadedPage()->m_copyHash; }
    QPushButton* browseFilesButton() const { return withLoadedPage()->m_browse; }
    NativeListTableView* filesList() const { return withLoadedPage()->m_files; }
    CommitFileDiffView* fileDiff() const { return withLoadedPage()->m_diff; }
    // The commit actions menu as the actions button opens it.
    QMenu* actionsMenu() const;

  private:
    void storeChanged(store::StoreProperty property);
    void reload();
    void makeLoadedPage();
    // The view with its loaded page made and brought up to the store, for the callers that
    // reach into its parts.
    CommitDetailView* withLoadedPage() const;
    void reloadMetadata();
    void reloadFiles();
    void fitCountColumns();
    NativeList<bindings::CommitFileChange> makeFilesList();
    void reloadActions();
    std::optional<bindings::CommitSummary> summary() const;

    store::RepositoryStore& m_store;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_loading = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    HistoryPlaceholder* m_noCommit = nullptr;
    QSplitter* m_loaded = nullptr;
    QLabel* m_subject = nullptr;
    QPushButton* m_browse = nullptr;
    QToolButton* m_actions = nullptr;
    QToolButton* m_copyHash = nullptr;
    QLabel* m_decorations = nullptr;
    QLabel* m_oid = nullptr;
    QLabel* m_author = nullptr;
    QLabel* m_authored = nullptr;
    QLabel* m_committer = nullptr;
    QLabel* m_committed = nullptr;
    QLabel* m_parents = nullptr;
    QWidget* m_bodyDivider = nullptr;
    CommitMessageView* m_body = nullptr;
    QLabel* m_heading = nullptr;
    NativeListTableView* m_files = nullptr;
    CommitFileDiffView* m_diff = nullptr;
};

}  // namespace corvane::views
