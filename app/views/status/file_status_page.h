#pragma once

#include <QWidget>

#include "client/change_list_item.h"
#include "store/repository_store.h"

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class ChangeListModel;
class DiffPane;

// The working-tree page of a repository tab: the staged and the unstaged changes, one selection
// across both lists, and the buttons and double-click that move the selected files between them.
class FileStatusPage : public QWidget {
    Q_OBJECT

  public:
    explicit FileStatusPage(store::RepositoryStore& store, QWidget* parent = nullptr);

    QListView* listView(client::ChangeArea area) const;
    QToolButton* actionButton(client::ChangeArea area) const;
    DiffPane* diffPane() const { return m_diffPane; }

  private:
    struct Section {
        client::ChangeArea area;
        ChangeListModel* model = nullptr;
        QListView* list = nullptr;
        QLabel* count = nullptr;
        QToolButton* action = nullptr;
        QStackedWidget* content = nullptr;
        QLabel* emptyText = nullptr;
        QLabel* emptySymbol = nullptr;
    };

    QWidget* buildSection(Section& section);
    Section& section(client::ChangeArea area);
    const Section& section(client::ChangeArea area) const;
    void reloadLists();
    void reloadSelection();
    void reloadActions();
    void selectionEdited(Section& section);
    void performPrimaryAction(const Section& section);

    store::RepositoryStore& m_store;
    DiffPane* m_diffPane = nullptr;
    Section m_staged{client::ChangeArea::staged};
    Section m_unstaged{client::ChangeArea::unstaged};
    // Set while the page writes the store's selection into the list views.
    bool m_applyingSelection = false;
};

}  // namespace corvane::views
