#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/web_reader.h"

class QMessageBox;

namespace corvane::settings {
class BackgroundSyncedSettings;
}

namespace corvane::views {

// The updater behind the update command: it reads a signed update feed from the configured
// address, verifies the feed's signature with the configured key before reading anything in it,
// and tells the user what it offers. It never downloads or runs a program: a verified newer
// version is offered as its https download page, for the user to install as they install
// software.
class UpdateFeedChecker : public QObject {
    Q_OBJECT

  public:
    // Where the checker keeps its automatic-checks choice; its presence means the user made one.
    static constexpr char automaticChecksKey[] = "Corvane.automaticallyChecksForUpdates";

    UpdateFeedChecker(settings::BackgroundSyncedSettings& settings, QUrl feed,
                      QByteArray signingKey, QObject* parent = nullptr);
    ~UpdateFeedChecker() override;

    bool canCheckForUpdates() const { return m_started && !m_sessionInProgress; }
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool sessionInProgress() const { return m_sessionInProgress; }

    // Nothing runs before this; answers why the checker cannot start, if it cannot.
    std::optional<QString> start();
    void checkInBackground() { check(false); }
    void checkForUpdates() { check(true); }

    // The alert that tells the outcome of the last check, while it is shown.
    QMessageBox* currentAlert() const;

    // What the running program's version is compared with; the application's by default.
    QString runningVersion;
    // How long the feed and its signature may each take to come: a host that holds the
    // connection open would otherwise keep the check in progress for the whole session.
    static constexpr std::chrono::seconds defaultReadTimeout{30};
    std::chrono::milliseconds readTimeout = defaultReadTimeout;

  signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool enabled);
    // Just after the alert of an offered update is shown; `userInitiated` tells who asked.
    void willShowUpdate(bool userInitiated);
    // A check ended, with the reason when it could not tell whether an update exists.
    void cycleFinished(bool userInitiated, const std::optional<QString>& error);

  private:
    void check(bool userInitiated);
    void read(const QUrl& url, bool userInitiated, std::optional<QByteArray> feed);
    void finish(bool userInitiated, const std::optional<QString>& error);
    void showAlert(const QString& title, const QString& detail, bool offersDownload,
                   const QUrl& page);

    settings::BackgroundSyncedSettings& m_settings;
    QUrl m_feed;
    QByteArray m_signingKey;
    // Made at the first read.
    std::unique_ptr<platform::WebReader> m_reader;
    QPointer<QMessageBox> m_alert;
    bool m_started = false;
    bool m_sessionInProgress = false;
};

}  // namespace corvane::views
