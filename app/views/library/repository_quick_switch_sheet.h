#pragma once

#include "views/kit/sheet_panel.h"
#include "views/library/repository_library_view.h"

class QPushButton;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// The sheet in which the user picks another repository of the library by typing a few letters:
// a title bar with Close above the library view, at a fixed size whatever the library holds.
// Each presentation builds a new sheet, so the search starts empty with all repositories.
class RepositoryQuickSwitchSheet : public SheetPanel {
    Q_OBJECT

  public:
    explicit RepositoryQuickSwitchSheet(
        store::RepositoryStore& store,
        RepositoryLibraryView::ShownInWindowCheck isShownInWindow = {}, QWidget* parent = nullptr);

    RepositoryLibraryView* libraryView() const { return m_library; }
    QPushButton* closeButton() const { return m_close; }
    // Ends the presentation; the tab's content removes the sheet.
    void close();

  private:
    store::RepositoryStore& m_store;
    RepositoryLibraryView* m_library;
    QPushButton* m_close;
};

}  // namespace corvane::views
