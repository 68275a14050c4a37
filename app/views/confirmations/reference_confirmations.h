#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "store/repository_store.h"

class QPushButton;

namespace corvane::views {

class TabSheetHost;

// Shows over a tab the questions its store asks before work on branches, tags, remotes and
// stashes: switching with a changed working tree, merging or rebasing into the current branch,
// checking out a tag, and deleting a branch, a remote, a tag or a stash entry (or popping it).
// Each button calls the store, which takes the question back and starts the work; closing clears
// the question. Only the tab in front shows one; a presented error stays on top.
class ReferenceConfirmations : public QObject {
    Q_OBJECT

  public:
    enum class Kind {
        none,
        branchSwitch,
        branchIntegration,
        branchDeletion,
        remoteDeletion,
        tagCheckout,
        tagDeletion,
        stashAction,
    };

    ReferenceConfirmations(store::RepositoryStore& store, TabSheetHost& host);

    Kind shownKind() const { return m_sheet ? m_kind : Kind::none; }
    QWidget* shownSheet() const { return m_sheet; }

  private:
    Kind wantedKind() const;
    QString wantedID(Kind kind) const;
    QWidget* makeSheet(Kind kind);
    void reload();
    void reloadMutationRunning();

    store::RepositoryStore& m_store;
    TabSheetHost& m_host;
    Kind m_kind = Kind::none;
    QString m_id;
    QPointer<QWidget> m_sheet;
    // The destructive button of a deletion sheet shown: disabled while a mutation runs.
    QPointer<QPushButton> m_deletionConfirm;
};

}  // namespace corvane::views
