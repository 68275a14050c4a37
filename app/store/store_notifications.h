#pragma once

#include <QObject>
#include <QString>

namespace corvane::store {

// The application-wide news that keeps the stores of every window in step.
class StoreNotifications final : public QObject {
    Q_OBJECT

  public:
    static StoreNotifications& shared() {
        static StoreNotifications* notifications = new StoreNotifications();
        return *notifications;
    }

  signals:
    // The recent list or the saved library changed: every window reloads both into its stores.
    void recentRepositoriesDidChange();
    // Only the saved status summary of a repository changed: the recent list stands, so every
    // store reloads just its library.
    void repositorySummaryDidChange();
    // A tab switched git: every other store follows without telling the others again.
    void gitExecutableDidChange(const QString& path);
    // Automatic refresh was paused or resumed: every window's stores follow.
    void automaticRefreshDidChange(bool enabled);

  private:
    StoreNotifications() = default;
};

}  // namespace corvane::store
