#pragma once

#include <QWidget>

#include <optional>

#include "client/change_list_item.h"
#include "store/repository_store.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace corvane::views {

class CommitComposer;
class FileStatusTableView;

// The working-tree page of a repository tab: the filter bar, the staged and the unstaged
// changes with one selection across both lists, and the commit composer. Everything it shows
// and changes is the store's.
class FileStatusPage : public QWidget {
    Q_OBJECT

  public:
    static constexpr int filterDebounceMilliseconds = 150;

    explicit FileStatusPage(store::RepositoryStore& store, QWidget* parent = nullptr);

    FileStatusTableView* listView(client::ChangeArea area) const;
    QToolButton* actionButton(client::ChangeArea area) const;
    QToolButton* discardButton() const { return m_unstaged.discard; }
    QLabel* countLabel(client::ChangeArea area) const;
    QLabel* emptyText(client::ChangeArea area) const;
    QLineEdit* filterField() const { return m_filter; }
    QToolButton* displayModeButton(store::FileStatusDisplayMode mode) const;
    QToolButton* visibilityButton() const { return m_visibility; }
    QAction* hideUntrackedAction() const { return m_hideUntracked; }
    CommitComposer* composer() const { return m_composer; }
    // The filter draft waiting for its debounce, for checks that the wait is running.
    QTimer* filterDebounce() const { return m_filterDebounce; }

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Section {
        client::ChangeArea area;
        QWidget* box = nullptr;
        FileStatusTableView* list = nullptr;
        QLabel* count = nullptr;
        QToolButton* discard = nullptr;
        QToolButton* action = nullptr;
        QStackedWidget* content = nullptr;
        QLabel* emptyText = nullptr;
        QLabel* emptySymbol = nullptr;
    };

    QWidget* buildFilterBar();
    QWidget* buildSection(Section& section);
    const Section& section(client::ChangeArea area) const;
    void fitSectionsToHeight();
    void reloadLists();
    void markListsShown();
    void reloadSelection();
    void reloadActions();
    void reloadFilterBar();
    void applyFocusRequest();
    void performPrimaryAction(client::ChangeArea area,
                              const std::vector<client::ChangeListItem>& items);

    store::RepositoryStore& m_store;
    Section m_staged{client::ChangeArea::staged};
    Section m_unstaged{client::ChangeArea::unstaged};
    QLineEdit* m_filter = nullptr;
    QTimer* m_filterDebounce = nullptr;
    QButtonGroup* m_modes = nullptr;
    QToolButton* m_flat = nullptr;
    QToolButton* m_tree = nullptr;
    QToolButton* m_visibility = nullptr;
    QAction* m_hideUntracked = nullptr;
    CommitComposer* m_composer = nullptr;
    std::int64_t m_handledFocusRevision = 0;
    // Whether the performance output has the first lists of a status.
    bool m_listsShownMarked = false;
    bool m_isReloadingLists = false;
    // Held while the first lists shown here are still being made.
    std::optional<store::RepositoryStore::OpenReadsHold> m_openReadsHold;
};

}  // namespace corvane::views
