#pragma once

#include <QObject>

#include "store/repository_path.h"

namespace corvane::windows {

// Application-wide news every repository window follows. (The stores themselves follow the
// recent-repository, git-executable and automatic-refresh news.)
class WindowNotifications final : public QObject {
    Q_OBJECT

  public:
    static WindowNotifications& shared() {
        static WindowNotifications* notifications = new WindowNotifications();
        return *notifications;
    }

  signals:
    // A request to open a repository sent to every window: exactly one takes it.
    void openRepository(const corvane::store::RepositoryPath& path);

  private:
    WindowNotifications() = default;
};

}  // namespace corvane::windows
