#pragma once

#include <QWidget>

#include "store/repository_store.h"
#include "views/kit/native_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class NativeListTableView;

// The "Undo / Redo" page: the events of HEAD's reflog (or of every reference), searched among
// the loaded ones, loaded further in steps up to 500, with undo and redo of the last HEAD move
// (asked through the tab's dialogs) and the recovery of an event's commit as a new branch. The
// page keeps nothing of its own: the store loads, filters and moves.
class ReflogView : public QWidget {
    Q_OBJECT

  public:
    explicit ReflogView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }
    QToolButton* refreshButton() const { return m_refresh; }
    // Why undo, or redo after an undo, is not offered; hidden while nothing needs saying.
    QLabel* unavailableLabel() const { return m_unavailable; }
    QComboBox* scopePicker() const { return m_scope; }
    QLineEdit* searchField() const { return m_search; }
    NativeListTableView* list() const { return m_list; }
    // The content shown now: the progress, the error, the list or the empty state.
    QWidget* shownContent() const;
    QWidget* emptyState() const { return m_empty; }
    QWidget* errorState() const { return m_errorState; }
    QLabel* countLabel() const { return m_count; }
    QLabel* footerErrorLabel() const { return m_footerError; }
    QPushButton* loadMoreButton() const { return m_loadMore; }

  private:
    void reload();
    NativeList<bindings::ReflogEntry> makeList() const;

    store::RepositoryStore& m_store;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_unavailable = nullptr;
    QComboBox* m_scope = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_errorState = nullptr;
    QLabel* m_errorText = nullptr;
    NativeListTableView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_footerError = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_loadMore = nullptr;
};

}  // namespace corvane::views
