#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "store/repository_store.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::views {

class HistoryPlaceholder;
class PageHeader;

// One submodule of the list: its state, name, path and URL (passwords masked), and its actions.
class SubmoduleRow : public QWidget {
    Q_OBJECT

  public:
    SubmoduleRow(bindings::SubmoduleInfo submodule, QWidget* parent = nullptr);

    const bindings::SubmoduleInfo& submodule() const { return m_submodule; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* urlLabel() const { return m_url; }
    QLabel* stateLabel() const { return m_state; }
    QPushButton* detailsButton() const { return m_details; }
    QToolButton* actionsButton() const { return m_actions; }
    QMenu* actionsMenu() const { return m_menu; }

  private:
    friend class SubmoduleView;
    bindings::SubmoduleInfo m_submodule;
    QLabel* m_name = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_url = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_details = nullptr;
    QToolButton* m_actions = nullptr;
    QMenu* m_menu = nullptr;
};

// The submodules section: the repository's submodules with their state and the actions on each,
// and the add and details sheets, which the tab's sheet host shows. Every action calls one store
// operation.
class SubmoduleView : public QWidget {
    Q_OBJECT

  public:
    enum class State { loading, failed, empty, list };

    explicit SubmoduleView(store::RepositoryStore& store, QWidget* parent = nullptr);

    // Shows a sheet over the tab; the shell gives the tab's sheet host.
    std::function<void(QWidget*)> presentSheet;

    State state() const { return m_state; }
    PageHeader* header() const { return m_header; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* refreshButton() const { return m_refresh; }
    HistoryPlaceholder* failedState() const { return m_failed; }
    const std::vector<SubmoduleRow*>& rows() const { return m_rows; }
    // The submodule whose update to its remote branch waits for the user's answer.
    const std::optional<bindings::SubmoduleInfo>& remoteUpdateTarget() const {
        return m_remoteUpdateTarget;
    }

  private:
    void storeChanged(store::StoreProperty property);
    void reloadHeader();
    void reloadContent();
    void reloadRows();
    void reloadEnabling();
    void askRemoteUpdate(const bindings::SubmoduleInfo& submodule);

    store::RepositoryStore& m_store;
    State m_state = State::empty;
    PageHeader* m_header = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_loading = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    HistoryPlaceholder* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    std::vector<SubmoduleRow*> m_rows;
    std::vector<bindings::SubmoduleInfo> m_shownSubmodules;
    std::optional<bindings::SubmoduleInfo> m_remoteUpdateTarget;
};

}  // namespace corvane::views
