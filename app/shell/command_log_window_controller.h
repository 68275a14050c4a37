#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {
class CommandLogView;
}

namespace corvane::shell {

// The window of a tab's command log: the command log view of the tab's store, titled with the
// repository's folder.
class CommandLogWindow : public QWidget {
    Q_OBJECT

  public:
    explicit CommandLogWindow(store::RepositoryStore& store);

    void updateTitles();
    views::CommandLogView* view() const { return m_view; }
    store::RepositoryStore& store() const { return *m_store; }

  private:
    QPointer<store::RepositoryStore> m_store;
    views::CommandLogView* m_view;
};

// The command-log window of one tab: built on the first show, placed over the repository window,
// and when it closes the store is told its log is no longer presented. It closes with the
// repository window it belongs to.
class CommandLogWindowController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~CommandLogWindowController() override;

    void setOwnerWindow(QWidget* owner);
    void show(store::RepositoryStore& store);
    void close();
    CommandLogWindow* window() const { return m_window; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void windowWillClose();

    QPointer<store::RepositoryStore> m_store;
    QPointer<QWidget> m_owner;
    QPointer<CommandLogWindow> m_window;
};

}  // namespace corvane::shell
