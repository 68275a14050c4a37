/*
 * Builds the context menus of the sidebar rows and of the worktrees page. sidebarContextMenu
 * switches on the row's kind, reads the row as the matching record and passes it to one fill
 * function, which adds its items through addItem; the Worktrees row is handed on to
 * worktreeContextMenu. Whether an item is enabled is read from the store while the menu is built,
 * but its work runs later, when it is triggered. The callbacks therefore hold records by copy and
 * the store and scene by reference: the row may go away while the menu is open, the store and
 * scene may not.
 */
#include "views/library/repository_sidebar_context_menu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUuid>

#include <functional>
#include <utility>

#include "platform/file_manager.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/library/repository_sidebar_scene.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

// Gives a menu item its title, state and callback in one call. The returned action belongs to the
// menu, so callers use the pointer just to set an object name and do not delete it.
QAction* addItem(QMenu& menu, const QString& title, std::function<void()> action,
                 bool enabled = true, bool destructive = false) {
    QAction* item = menu.addAction(LocalizedText::forAction(title));
    item->setEnabled(enabled);
    if (destructive) {
        item->setProperty("destructive", true);
    }
    // The item is both sender and context, so the connection and the moved-in callback go when the
    // menu deletes the item. The lambda takes no argument and so drops the checked flag that
    // triggered carries.
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    return item;
}

// Both items stay in the menu whatever the state; an action that is not possible now is greyed out
// rather than left out.
void fillFileStatusMenu(QMenu& menu, store::RepositoryStore& store) {
    // Committing needs a ready git runtime, no opening or changing under way, and a loaded
    // repository with a working tree, which a bare one lacks. repositoryInfo() is tested before it
    // is dereferenced, so that order must stay.
    const bool canCommit =
        store.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready &&
        !store.isOpening() && !store.isMutating() && store.repositoryInfo() &&
        !store.repositoryInfo()->isBare;
    addItem(
        menu, LocalizedText::fileDiscardCommit(), [&store] { store.focusCommitEditor(); },
        canCommit);
    addItem(
        menu, LocalizedText::fileDiscardReset(), [&store] { store.presentFileDiscard(); },
        store.canDiscardFiles());
}

// Items that make no sense for the checked-out branch are left out, while those that depend on the
// store's state are disabled. The worktree part depends on how many worktrees hold the branch.
void fillBranchMenu(QMenu& menu, store::RepositoryStore& store, const bindings::BranchInfo& b) {
    const QString fullName = store::textOf(b.fullName);
    const QString name = store::textOf(b.displayName);
    addItem(menu, LocalizedText::branchShowInHistory(), [&store, b, fullName] {
        // The checked-out branch opens the plain history section; another branch opens the history
        // of its own reference, given by full name and commit.
        if (b.isHead) {
            store.selectWorkspaceSection(store::WorkspaceSection::history);
        } else {
            store.showReferenceHistory(fullName, store::textOf(b.oid));
        }
    });
    // Added for the checked-out branch too, unlike the switch, merge and rebase items below; the
    // store's answer decides whether it can be chosen.
    QAction* fastForward = addItem(
        menu, LocalizedText::fastForwardTitle(), [&store, b] { store.presentFastForward(b); },
        store.canFastForwardBranch(b, true));
    fastForward->setObjectName(QStringLiteral("branch.fastForward"));
    // Switching to the current branch, or merging or rebasing it with itself, would do nothing
    // useful, so these three items are missing from its menu.
    if (!b.isHead) {
        addItem(menu, LocalizedText::branchSwitch(), [&store, b] { store.requestBranchSwitch(b); });
        addItem(menu, LocalizedText::branchMergeIntoCurrent(),
                [&store, b, name] { store.requestMergeIntoCurrentBranch(b.reference, name); });
        addItem(menu, LocalizedText::branchRebaseCurrentOnto(),
                [&store, b, name] { store.requestRebaseCurrentBranch(b.reference, name); });
    }
    // The commit id is turned into text now, so the new branch is offered at the commit the row
    // showed when the menu was built, even if the branch moves before the click.
    addItem(menu, LocalizedText::branchCreateHere(),
            [&store, oid = store::textOf(b.oid)] { store.presentCreateBranch(oid); });
    addItem(
        menu, LocalizedText::worktreeCreate(),
        [&store, b] { store.presentWorktreeCreationFromBranch(b); }, store.canManageWorktrees());
    addItem(menu, LocalizedText::branchRename(), [&store, b] { store.presentRenameBranch(b); });
    // This list is local and dies when the function returns, before an item can be triggered. The
    // removal callbacks below must go on copying w instead of referring to it.
    const std::vector<bindings::WorktreeInfo> holding = store.worktreesForBranch(b);
    if (!holding.empty()) {
        menu.addSeparator();
        // A single worktree gets a direct Remove item. With two or more, the item becomes a
        // submenu with one entry per worktree, told apart by its path; three worktrees give three
        // entries.
        if (holding.size() == 1) {
            const bindings::WorktreeInfo& w = holding.front();
            addItem(
                menu, LocalizedText::worktreeRemove(),
                [&store, w, b] { store.requestBranchWorktreeRemoval(w, b); },
                store.canRemoveWorktree(w), true);
        } else {
            QMenu* removal =
                menu.addMenu(LocalizedText::forAction(LocalizedText::worktreeRemove()));
            for (const bindings::WorktreeInfo& w : holding) {
                // A path is repository data: shown with its hidden characters spelled out.
                QAction* item = removal->addAction(text::visibleName(store::textOf(w.displayPath)));
                // These entries are set up by hand instead of through addItem, which would pass
                // the path through LocalizedText::forAction as if it were a title. State, property
                // and connection must therefore be kept in step with addItem.
                item->setEnabled(store.canRemoveWorktree(w));
                item->setProperty("destructive", true);
                QObject::connect(item, &QAction::triggered, item,
                                 [&store, w, b] { store.requestBranchWorktreeRemoval(w, b); });
            }
        }
        // This shortcut to the worktrees page appears just for a branch that has a worktree. The
        // section is selected first and its list is loaded after that.
        addItem(menu, LocalizedText::worktreeTitle(), [&store] {
            store.selectWorkspaceSection(store::WorkspaceSection::worktrees);
            store.loadWorktrees(false);
        });
    }
    // Git refuses to delete a branch that is checked out, so the current one is not offered for
    // deletion.
    if (!b.isHead) {
        menu.addSeparator();
        addItem(
            menu, LocalizedText::branchDelete(), [&store, b] { store.requestBranchDeletion(b); },
            true, true);
    }
}

void fillTagMenu(QMenu& menu, store::RepositoryStore& store, const bindings::TagInfo& t) {
    addItem(menu, LocalizedText::branchShowInHistory(), [&store, t] { store.showTagInHistory(t); });
    // A branch has to start at a commit, while a tag may also point at a tree or a blob, so the
    // item depends on the target's type.
    if (t.targetType == "commit") {
        addItem(menu, LocalizedText::branchCreateHere(), [&store, t] {
            if (t.targetType == "commit") {
                store.presentCreateBranch(store::textOf(t.targetOid));
            }
        });
    }
    addItem(menu, LocalizedText::tagCheckout(), [&store, t] { store.requestTagCheckout(t); });
    addItem(menu, LocalizedText::tagPush(), [&store, t] { store.presentTagPush(t); });
    menu.addSeparator();
    addItem(
        menu, LocalizedText::tagDelete(), [&store, t] { store.presentTagDeleteConfirmation(t); },
        true, true);
}

void fillRemoteMenu(QMenu& menu, store::RepositoryStore& store, const bindings::RemoteInfo& r) {
    // Fetching needs just the remote's name, so that alone is captured; the edit and delete items
    // below copy the whole record.
    addItem(menu, LocalizedText::remoteFetch(), [&store, name = store::textOf(r.displayName)] {
        store.presentSyncDialog(bindings::SyncOperationKind::fetch, name, false, false, false);
    });
    addItem(menu, LocalizedText::remoteEdit(), [&store, r] { store.presentEditRemote(r); });
    menu.addSeparator();
    addItem(
        menu, LocalizedText::remoteDelete(),
        [&store, r] { store.presentRemoteDeleteConfirmation(r); }, true, true);
}

// The scene is passed in because showing a remote branch's history also changes what the sidebar
// has unfolded.
void fillRemoteBranchMenu(QMenu& menu, store::RepositoryStore& store, RepositorySidebarScene& scene,
                          const bindings::RemoteBranchInfo& rb) {
    const QString fullName = store::textOf(rb.fullName);
    // Merge and rebase are given the name with its remote in front: remote "origin" and branch
    // "feature/login" give "origin/feature/login". The bare branch name could belong to several
    // remotes.
    const QString displayName =
        store::textOf(rb.remoteDisplayName) + u'/' + store::textOf(rb.displayName);
    addItem(menu, LocalizedText::branchShowInHistory(),
            [&store, &scene, fullName, oid = store::textOf(rb.oid)] {
                // The Remotes section is opened before the history is shown, so that the branch's
                // row is not hidden by a closed section.
                scene.setExpanded(RepositorySidebarSection::remotes, true);
                store.showReferenceHistory(fullName, oid);
            });
    addItem(menu, LocalizedText::branchMergeIntoCurrent(), [&store, rb, displayName] {
        store.requestMergeIntoCurrentBranch(rb.reference, displayName);
    });
    addItem(menu, LocalizedText::branchRebaseCurrentOnto(), [&store, rb, displayName] {
        store.requestRebaseCurrentBranch(rb.reference, displayName);
    });
    addItem(menu, LocalizedText::branchCreateHere(),
            [&store, rb] { store.presentBranchEditor(rb); });
    addItem(
        menu, LocalizedText::worktreeCreate(), [&store, rb] { store.presentWorktreeCreation(rb); },
        store.canManageWorktrees());
}

// Applying keeps the stash entry and runs at once. Pop and drop can both take the entry off the
// list, so they go through a confirmation that is told which of the two was chosen.
void fillStashMenu(QMenu& menu, store::RepositoryStore& store, const bindings::StashEntry& s) {
    using Action = store::StashActionConfirmation::Action;
    addItem(menu, LocalizedText::stashApply(), [&store, s] { store.applyStash(s); });
    addItem(menu, LocalizedText::stashPop(),
            [&store, s] { store.presentStashActionConfirmation(Action::pop, s); });
    addItem(menu, LocalizedText::stashBranch(),
            [&store, s] { store.presentStashBranchCreation(s); });
    menu.addSeparator();
    addItem(
        menu, LocalizedText::stashDrop(),
        [&store, s] { store.presentStashActionConfirmation(Action::drop, s); }, true, true);
}

}  // namespace

// A given worktree adds the items for opening, revealing, copying and removing it; Create and
// Refresh are there in both cases.
std::unique_ptr<QMenu> worktreeContextMenu(store::RepositoryStore& store,
                                           const std::optional<bindings::WorktreeInfo>& worktree) {
    auto menu = std::make_unique<QMenu>();
    if (worktree) {
        // Opening is refused for a bare worktree, for the one already open, for a path that its
        // text does not reproduce, and while the store is changing something.
        const bindings::WorktreeInfo& w = *worktree;
        // A path whose bytes its text does not reproduce names another folder: it is neither
        // shown in the file manager nor copied.
        addItem(
            *menu, LocalizedText::worktreeOpenCorvane(), [&store, w] { store.openWorktree(w); },
            !w.isBare && !w.isLossyDisplay && !w.isCurrent && !store.isMutating());
        addItem(
            *menu, LocalizedText::actionOpenInFinder(),
            [w] {
                if (!w.isLossyDisplay) {
                    // The file manager gets the path's own bytes, not the text made for display.
                    platform::revealInFileManager(std::string(w.path.begin(), w.path.end()));
                }
            },
            !w.isLossyDisplay);
        addItem(
            *menu, LocalizedText::actionCopyPath(),
            [w] {
                if (!w.isLossyDisplay) {
                    // The copied text is not passed through visibleName: spelled-out hidden
                    // characters would make it a different path when pasted.
                    QGuiApplication::clipboard()->setText(store::textOf(w.displayPath));
                }
            },
            !w.isLossyDisplay);
        menu->addSeparator();
    }
    // A worktree with an empty headOid has no commit to start a new one from, so Create is
    // disabled for it. Without a worktree, canManageWorktrees alone decides.
    QAction* create = addItem(
        *menu, LocalizedText::worktreeCreate(),
        [&store, worktree] {
            // The optional was captured by copy, so this choice still holds after the caller's
            // value is gone.
            if (worktree) {
                store.presentWorktreeCreationFromWorktree(*worktree);
            } else {
                store.presentWorktreeCreation(std::nullopt);
            }
        },
        store.canManageWorktrees() && !(worktree && worktree->headOid.empty()));
    // The title changes with the language; the object name gives the item a fixed handle to be
    // found by.
    create->setObjectName(QStringLiteral("worktree.context.create"));
    // Refresh is off during a load, so a second one is not started from here on top of it, and
    // also while the store is changing something.
    addItem(
        *menu, LocalizedText::actionRefresh(), [&store] { store.loadWorktrees(false); },
        !store.isLoadingWorktrees() && !store.isMutating());
    if (worktree) {
        menu->addSeparator();
        const bindings::WorktreeInfo& w = *worktree;
        QAction* remove = addItem(
            *menu, LocalizedText::worktreeRemove(),
            [&store, w] {
                // Asked again: the list or the tab may have changed since the menu opened.
                if (store.canRemoveWorktree(w)) {
                    // Each request gets a fresh id, so asking twice about the same worktree gives
                    // two distinct confirmations.
                    store.assignWorktreeRemoveConfirmation(store::WorktreeRemoveConfirmation{
                        QUuid::createUuid().toString(QUuid::WithoutBraces), w});
                }
            },
            store.canRemoveWorktree(w), true);
        remove->setObjectName(QStringLiteral("worktree.context.remove"));
    }
    return menu;
}

// The type given to row.as must match the case's kind, since each record is read without a further
// check here. A null result means the row has no menu, so callers must test for it.
std::unique_ptr<QMenu> sidebarContextMenu(store::RepositoryStore& store,
                                          RepositorySidebarScene& scene,
                                          const RepositorySidebarRow& row) {
    using Kind = RepositorySidebarRow::Kind;
    auto menu = std::make_unique<QMenu>();
    switch (row.kind) {
        case Kind::workspace:
            if (row.workspace == store::WorkspaceSection::fileStatus) {
                fillFileStatusMenu(*menu, store);
                break;
            }
            // worktreeContextMenu builds a menu of its own; the empty one made above is freed on
            // return.
            if (row.workspace == store::WorkspaceSection::worktrees) {
                return worktreeContextMenu(store, std::nullopt);
            }
            return nullptr;
        case Kind::branch:
            fillBranchMenu(*menu, store, row.as<bindings::BranchInfo>());
            break;
        case Kind::tag:
            fillTagMenu(*menu, store, row.as<bindings::TagInfo>());
            break;
        case Kind::remote:
            fillRemoteMenu(*menu, store, row.as<bindings::RemoteInfo>());
            break;
        case Kind::remoteBranch:
            fillRemoteBranchMenu(*menu, store, scene, row.as<bindings::RemoteBranchInfo>());
            break;
        case Kind::stash:
            fillStashMenu(*menu, store, row.as<bindings::StashEntry>());
            break;
        // Headers, section titles, folders, and loading and message rows end here.
        default:
            return nullptr;
    }
    return menu;
}

}  // namespace corvane::views
