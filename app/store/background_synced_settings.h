#pragma once

#include <QSettings>

namespace corvane::store {

// The application's preferences, whose delayed writes go to the disk on a thread of their own:
// a tab that records a recent repository while it opens does not wait for the settings file to
// be written and synced. QSettings objects of one process share their unsaved changes, so a
// sync through another object on the same file writes them; the writes keep their order.
class BackgroundSyncedSettings : public QSettings {
  public:
    BackgroundSyncedSettings() = default;

    // Waits until every write handed to the writer thread is done.
    static void flush();

  protected:
    bool event(QEvent* event) override;

  private:
    bool m_syncing = false;
};

}  // namespace corvane::store
