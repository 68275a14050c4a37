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

// The tags section's page: the tag chosen in the sidebar, with its kind as its object says, its
// target, object, creation date and message, and the tag actions. It keeps no state; each
// action asks the store, which opens a sheet or a confirmation.
class TagView : public QWidget {
    Q_OBJECT

  public:
    enum class State { loading, failed, selectTag, detail, empty };

    explicit TagView(store::RepositoryStore& store, QWidget* parent = nullptr);

    // The creation date as the page shows it: "None" for an unknown date.
    static QString createdText(std::int64_t createdAt);

    State state() const { return m_state; }
    PageHeader* header() const { return m_header; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* checkoutButton() const { return m_checkout; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* emptyCreateButton() const { return m_emptyCreate; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* kindLabel() const { return m_kind; }
    QLabel* targetLabel() const { return m_target; }
    QLabel* objectLabel() const { return m_object; }
    QLabel* objectTypeLabel() const { return m_objectType; }
    QLabel* createdLabel() const { return m_created; }
    QLabel* messageLabel() const { return m_message; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    State m_state = State::loading;
    PageHeader* m_header;
    QToolButton* m_refresh;
    QPushButton* m_checkout;
    QPushButton* m_push;
    QPushButton* m_delete;
    QPushButton* m_create;
    QStackedWidget* m_content;
    HistoryPlaceholder* m_failed;
    QPushButton* m_emptyCreate;
    QLabel* m_name;
    QLabel* m_kindSymbol;
    QLabel* m_kind;
    QLabel* m_target;
    QLabel* m_object;
    QLabel* m_objectType;
    QLabel* m_created;
    QLabel* m_message;
};

}  // namespace corvane::views
