#pragma once

#include "views/kit/store_sheet_presentations.h"

namespace corvane::views {

// The dialog host of a repository tab for what several places of the window ask for through the
// tab's store rather than through a view of their own: the undo/redo confirmation of HEAD moves,
// and the worktree sheets, each added as one more presentation.
class AdvancedRepositoryDialogs : public StoreSheetPresentations {
    Q_OBJECT

  public:
    AdvancedRepositoryDialogs(store::RepositoryStore& store, TabSheetHost& host);

  private:
    QWidget* makeReflogConfirmation();
};

}  // namespace corvane::views
