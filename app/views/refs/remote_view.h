/*
 * Declares a page that reads its content from the store and records which of its five views is
 * showing. The accessors hand out widgets that the page keeps owning; callers must not delete
 * them.
 */
#pragma once

#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class HistoryPlaceholder;
class PageHeader;

// The remotes section's page: the remote chosen in the sidebar with its URLs, masked, and the
// remote actions. It keeps no state; every action opens the store's sheet or confirmation.
class RemoteView : public QWidget {
    Q_OBJECT

  public:
    // The numbers double as page indexes of m_content, so the order here must stay that in which
    // the constructor adds the pages.
    enum class State { loading, failed, selectRemote, detail, empty };

    explicit RemoteView(store::RepositoryStore& store, QWidget* parent = nullptr);

    State state() const { return m_state; }
    PageHeader* header() const { return m_header; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* fetchButton() const { return m_fetch; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    QToolButton* moreButton() const { return m_more; }
    QPushButton* addButton() const { return m_add; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* fetchUrlLabel() const { return m_fetchUrl; }
    QLabel* pushUrlLabel() const { return m_pushUrl; }
    HistoryPlaceholder* failedView() const { return m_failed; }
    QPushButton* emptyAddButton() const { return m_emptyAdd; }

  private:
    void reload();

    // Held by reference and used by the click handlers, so the store must outlive the page.
    store::RepositoryStore& m_store;
    // Written by reload(), which the constructor already runs once.
    State m_state = State::loading;
    PageHeader* m_header;
    QToolButton* m_refresh;
    QPushButton* m_fetch;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QToolButton* m_more;
    QPushButton* m_add;
    QStackedWidget* m_content;
    HistoryPlaceholder* m_loading;
    HistoryPlaceholder* m_failed;
    HistoryPlaceholder* m_select;
    QWidget* m_detail;
    HistoryPlaceholder* m_empty;
    QPushButton* m_emptyAdd;
    QLabel* m_name;
    // Both URL fields must point to the label class defined in the .cpp file, to which reload()
    // casts them.
    QLabel* m_fetchUrl;
    QLabel* m_pushUrl;
};

}  // namespace corvane::views
