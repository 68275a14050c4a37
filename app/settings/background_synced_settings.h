#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace corvane::settings {

// Tells which key of one settings file a write or removal changed, on the thread the object
// lives on (the application's), whichever thread wrote.
class SettingsChanges final : public QObject {
    Q_OBJECT

  signals:
    void valueChanged(const QString& key);
};

// The application's preferences, as the platform's user defaults keep them: every value of a
// settings file is read into memory once, reads are answered from memory, and a write changes
// memory at once and reaches the file on a writer thread of its own, in order, the latest value
// winning. Nothing here waits on the file: QSettings objects of one file share a lock, which a
// sync holds while it writes, and a window that reads a preference while it opens must not wait
// for that. Everything handed to the writer is on disk before the application ends.
//
// One object per settings file lives for the whole process; reads and writes may come from any
// thread.
class BackgroundSyncedSettings {
  public:
    // The application's own settings, those a default QSettings reads, fallbacks included.
    static BackgroundSyncedSettings& standard();
    // The settings kept in the given file.
    static BackgroundSyncedSettings& forFile(const QString& path,
                                             QSettings::Format format = QSettings::IniFormat);

    BackgroundSyncedSettings(const BackgroundSyncedSettings&) = delete;
    BackgroundSyncedSettings& operator=(const BackgroundSyncedSettings&) = delete;
    ~BackgroundSyncedSettings();

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    // Removes the key and every key under it, as QSettings does.
    void remove(const QString& key);
    QString fileName() const;
    QSettings::Format format() const;
    // Every window that shows a preference follows it here, whoever changed it.
    SettingsChanges& changes() const;

    // Waits until every write handed to the writer thread is on disk.
    static void flush();

    struct State;

  private:
    explicit BackgroundSyncedSettings(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace corvane::settings
