#pragma once

#include <memory>

#include "store/repository_store.h"
#include "views/library/repository_sidebar_rows.h"

class QMenu;

namespace corvane::views {

class RepositorySidebarScene;

// The menu of a sidebar row, built anew each time from the row's record and the store's state:
// the branch, tag, remote, remote branch and stash rows have one; other rows have none (null).
// Each item calls the store, which opens the sheet or question or starts the work; a destructive
// item carries the "destructive" property.
std::unique_ptr<QMenu> sidebarContextMenu(store::RepositoryStore& store,
                                          RepositorySidebarScene& scene,
                                          const RepositorySidebarRow& row);

}  // namespace corvane::views
