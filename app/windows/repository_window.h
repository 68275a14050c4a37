#pragma once

#include <QMainWindow>
#include <QString>

#include <optional>

#include "client/git_client.h"

class QAction;
class QTabWidget;

namespace corvane::store {
class RepositoryStore;
}
namespace corvane::shell {
class MainWindowContent;
class RepositoryMenus;
}

namespace corvane::windows {

// One repository window: the menu bar and a tab with its own store. The window tells the store
// when it is shown, hidden or in the background, runs its periodic refresh and shuts the store
// down when it closes.
class RepositoryWindow : public QMainWindow {
    Q_OBJECT

  public:
    RepositoryWindow(client::GitClient::Options clientOptions,
                     const std::optional<QString>& repositoryPath, QWidget* parent = nullptr);
    ~RepositoryWindow() override;

    store::RepositoryStore& store() const { return *m_store; }
    shell::MainWindowContent& content() const { return *m_content; }
    QAction* refreshAction() const { return m_refresh; }
    QAction* helpAction() const { return m_help; }
    shell::RepositoryMenus& menus() const { return *m_menus; }

    // Closes the window now, or, while git writes, once the writes have ended: closing cuts off
    // the tab's running git. Answers whether it closed at once.
    bool closeWhenIdle();
    bool isWaitingToClose() const { return m_closesWhenIdle; }
    // Closes the window even while git writes.
    void closeNow();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void reloadTitle();
    bool hasGitWrites() const;

    store::RepositoryStore* m_store;
    QTabWidget* m_tabs;
    shell::MainWindowContent* m_content;
    QAction* m_refresh;
    QAction* m_help;
    shell::RepositoryMenus* m_menus;
    // The tab's periodic quiet refresh runs from the window's creation until it closes.
    client::CancellationToken m_periodicRefresh;
    bool m_closesWhenIdle = false;
    bool m_closesAnyway = false;
};

}  // namespace corvane::windows
