#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QMessageBox;

namespace corvane::settings {
class BackgroundSyncedSettings;
}

namespace corvane::views {

class UpdateFeedChecker;

// The one object between the update checker and the rest of the application: it decides whether
// updating is possible at all, starts the checker once, mirrors its state for the update command
// and the settings section, and carries the "Check for Updates…" action.
//
// Updating needs an update feed and the key its signatures are checked with, both settings of
// the installation ("Corvane.updateFeedURL", "Corvane.updateSigningKey"); neither is built in.
// A copy installed by the system's packages is updated by them and never checks a feed.
//
// The checker never writes or restarts the program: there is no installation for git work to
// wait on, so there is no hold of a relaunch until git writes end and no deferral of the
// application's quit during an update; a quit is never held back for an update.
class CorvaneUpdater : public QObject {
    Q_OBJECT

  public:
    static constexpr char feedKey[] = "Corvane.updateFeedURL";
    static constexpr char signingKeyKey[] = "Corvane.updateSigningKey";

    // Over the application's settings, for the program installed in `applicationFolder`.
    CorvaneUpdater(settings::BackgroundSyncedSettings& settings, QString applicationFolder,
                   QObject* parent = nullptr);
    static CorvaneUpdater& shared();

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    const std::optional<QString>& configurationError() const { return m_configurationError; }
    UpdateFeedChecker* controller() const { return m_controller; }

    // Safe to call again: returns at once once the checker exists.
    void startIfConfigured();
    void checkForUpdates();
    // The settings toggle: changes the checker's setting; the shown value follows its report.
    void setAutomaticChecks(bool enabled);

    // The question asked before the first check, while it is shown.
    QMessageBox* automaticChecksQuestion() const;

    // Whether a program in this folder was installed by the system's packages.
    static bool isSystemPackaged(const QString& applicationFolder);
    // Puts the automatic-checks box on an update alert, or refreshes the one it has.
    static QCheckBox* attachAutomaticChecksBox(QMessageBox& alert, bool isOn,
                                               std::function<void(bool)> onValueChange);

  signals:
    void changed();

  private:
    // Puts the automatic-checks box on the alert of an offered update; the start-up check's
    // alert is also raised above the program's windows.
    void prepareUpdateAlert(bool userInitiated);
    void raiseLaunchUpdateAlert(QPointer<QMessageBox> alert);

    settings::BackgroundSyncedSettings& m_settings;
    QString m_applicationFolder;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    std::optional<QString> m_configurationError;
    UpdateFeedChecker* m_controller = nullptr;
    bool m_launchCheckDidStart = false;
    bool m_launchCheckInProgress = false;
    QPointer<QMessageBox> m_question;
};

}  // namespace corvane::views
