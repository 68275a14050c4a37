#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class QVariant;

namespace corvane::platform {

enum class DesktopColorScheme { noPreference, dark, light };

// The colour scheme the desktop prefers, as the XDG desktop portal publishes it
// ("color-scheme" of "org.freedesktop.appearance"). It is read once without waiting and followed
// while the program runs; where no portal answers, the desktop states no preference.
class DesktopColorSchemeWatcher : public QObject {
    Q_OBJECT

  public:
    explicit DesktopColorSchemeWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // The watcher of the session bus, made on first use.
    static DesktopColorSchemeWatcher& shared();

    DesktopColorScheme scheme() const { return m_scheme; }
    // Whether the first read ended, with an answer or without one.
    bool firstReadEnded() const { return m_firstReadEnded; }

  signals:
    void schemeChanged(DesktopColorScheme scheme);

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void take(const QVariant& value);

    DesktopColorScheme m_scheme = DesktopColorScheme::noPreference;
    // A change signal that came before the first read's answer is newer than that answer.
    bool m_changeSeen = false;
    bool m_firstReadEnded = false;
};

}  // namespace corvane::platform
