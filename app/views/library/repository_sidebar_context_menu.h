#pragma once

#include <memory>
#include <optional>

#include "store/repository_store.h"
#include "views/library/repository_sidebar_rows.h"

class QMenu;

namespace corvane::views {

class RepositorySidebarScene;

// The menu of a sidebar row, built anew each time from the row's record and the store's state:
// the File Status and Worktrees rows and the branch, tag, remote, remote branch and stash rows
// have one; other rows have none (null). Each item calls the store, which opens the sheet or
// question or starts the work; a destructive item carries the "destructive" property.
std::unique_ptr<QMenu> sidebarContextMenu(store::RepositoryStore& store,
                                          RepositorySidebarScene& scene,
                                          const RepositorySidebarRow& row);

// The menu of the worktrees page's list and header, for one worktree or for none (the header,
// an empty or multiple selection); the sidebar's Worktrees row shows it without a worktree.
std::unique_ptr<QMenu> worktreeContextMenu(store::RepositoryStore& store,
                                           const std::optional<bindings::WorktreeInfo>& worktree);

}  // namespace corvane::views
