#pragma once

#include "views/kit/store_sheet_presentations.h"

namespace corvane::views {

// Shows over a tab the sheets of the history's commit actions that its store asks for: the
// cherry-pick, revert and reset sheet, the interactive rebase editor, and the recovery of a reflog
// event as a branch.
class HistorySheets : public StoreSheetPresentations {
    Q_OBJECT

  public:
    HistorySheets(store::RepositoryStore& store, TabSheetHost& host);
};

}  // namespace corvane::views
