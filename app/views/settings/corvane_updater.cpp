/*
 * Decides whether update checks can run, creates the checker when they can, and passes its state
 * and alerts on to the rest of the program. startIfConfigured() has to succeed in creating the
 * checker first; until then the other actions do nothing. The checker's signals feed two mirrored
 * flags, announced through changed(), and lead its alerts through prepareUpdateAlert(), which adds
 * the automatic-checks box. A manual check first asks about automatic checks if no choice is
 * stored in the settings.
 */
#include "views/settings/corvane_updater.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <utility>

#include "platform/update_feed.h"
#include "settings/background_synced_settings.h"
#include "store/store_environment.h"
#include "text/localized_text.h"
#include "views/settings/update_feed_checker.h"

namespace corvane::views {
namespace {

using text::LocalizedText;

// Marks the box this class adds, so that attachAutomaticChecksBox() can tell it from a checkbox
// put on the alert by other code.
constexpr char automaticChecksBoxName[] = "update.automaticChecks";

}  // namespace

CorvaneUpdater::CorvaneUpdater(settings::BackgroundSyncedSettings& settings,
                               QString applicationFolder, QObject* parent)
    : QObject(parent), m_settings(settings), m_applicationFolder(std::move(applicationFolder)) {}

// The object is a child of the application object and is deleted with it. The first call must
// therefore come after the QCoreApplication is constructed, and the reference must not be used
// once that is gone.
CorvaneUpdater& CorvaneUpdater::shared() {
    static CorvaneUpdater* updater =
        new CorvaneUpdater(settings::BackgroundSyncedSettings::standard(),
                           QCoreApplication::applicationDirPath(), QCoreApplication::instance());
    return *updater;
}

// "/usr/bin" counts as packaged, while "/usr/local/bin" and "/opt/corvane" do not: /usr/local is
// by convention for software the administrator installs by hand.
bool CorvaneUpdater::isSystemPackaged(const QString& applicationFolder) {
    return applicationFolder.startsWith(QLatin1String("/usr/")) &&
           !applicationFolder.startsWith(QLatin1String("/usr/local/"));
}

void CorvaneUpdater::startIfConfigured() {
    if (m_controller != nullptr) {
        return;
    }
    // These modes leave quietly, with neither an error text nor a signal, unlike the configuration
    // failures below.
    if (store::isSandboxed() || store::isScreenshotMode(m_settings)) {
        return;
    }
    const QString feed = m_settings.value(QLatin1String(feedKey)).toString().trimmed();
    // Both this and the key failure return before a checker exists, so a later call reads the
    // settings again and can still succeed.
    if (feed.isEmpty() || isSystemPackaged(m_applicationFolder)) {
        m_configurationError = LocalizedText::updateConfigurationUnavailable();
        emit changed();
        return;
    }
    const std::optional<QByteArray> key =
        platform::updateSigningKey(m_settings.value(QLatin1String(signingKeyKey)).toString());
    if (!key) {
        m_configurationError = LocalizedText::updateSigningKeyInvalid();
        emit changed();
        return;
    }
    m_controller = new UpdateFeedChecker(m_settings, QUrl(feed, QUrl::StrictMode), *key, this);
    // Copies the checker's values into plain members, so the getters give an answer even when
    // there is no checker. It is also called once directly below, since signals report only later
    // changes.
    const auto mirror = [this] {
        m_canCheckForUpdates = m_controller->canCheckForUpdates();
        m_automaticallyChecksForUpdates = m_controller->automaticallyChecksForUpdates();
        emit changed();
    };
    connect(m_controller, &UpdateFeedChecker::canCheckForUpdatesChanged, this, mirror);
    connect(m_controller, &UpdateFeedChecker::automaticallyChecksForUpdatesChanged, this, mirror);
    connect(m_controller, &UpdateFeedChecker::willShowUpdate, this,
            &CorvaneUpdater::prepareUpdateAlert);
    connect(m_controller, &UpdateFeedChecker::cycleFinished, this,
            [this] { m_launchCheckInProgress = false; });
    mirror();
    if (m_launchCheckDidStart) {
        return;
    }
    // Set before start() is called, so the start-up sequence is entered at most once whatever
    // start() returns.
    m_launchCheckDidStart = true;
    if (const std::optional<QString> failure = m_controller->start()) {
        m_configurationError = failure;
        emit changed();
        return;
    }
    if (m_controller->automaticallyChecksForUpdates() && !m_controller->sessionInProgress()) {
        // The flag must be up before the check begins, because prepareUpdateAlert() reads it to
        // recognise an alert that the start-up check brought about. The cycleFinished handler
        // takes it down again.
        m_launchCheckInProgress = true;
        m_controller->checkInBackground();
    }
}

void CorvaneUpdater::checkForUpdates() {
    if (m_controller == nullptr) {
        return;
    }
    // Tests whether the setting exists, not its value: a stored "off" is a choice too, and goes
    // straight to the check without the question.
    if (m_settings.contains(QLatin1String(UpdateFeedChecker::automaticChecksKey))) {
        m_controller->checkForUpdates();
        return;
    }
    // A second request while the question is open brings that one forward instead of stacking
    // another.
    if (m_question && m_question->isVisible()) {
        m_question->raise();
        return;
    }
    auto* question = new QMessageBox(QMessageBox::Information, LocalizedText::updateTitle(),
                                     LocalizedText::updateTitle());
    // The box is shown without blocking and has no parent, so it deletes itself on closing.
    // m_question is a QPointer and turns null by itself when that happens.
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::ApplicationModal);
    auto* automatic = new QCheckBox(LocalizedText::updateAutomaticChecksFuture(), question);
    automatic->setChecked(m_controller->automaticallyChecksForUpdates());
    question->setCheckBox(automatic);
    QPushButton* check = question->addButton(LocalizedText::updateCheck(), QMessageBox::AcceptRole);
    question->addButton(LocalizedText::actionCancel(), QMessageBox::RejectRole);
    question->setDefaultButton(check);
    connect(question, &QMessageBox::buttonClicked, this, [this, check, automatic](auto* button) {
        // Cancel stores nothing and checks nothing.
        if (button != check || m_controller == nullptr) {
            return;
        }
        // The choice is handed over before the check starts, so the check already runs under it.
        m_controller->setAutomaticallyChecksForUpdates(automatic->isChecked());
        m_controller->checkForUpdates();
    });
    m_question = question;
    question->show();
}

QMessageBox* CorvaneUpdater::automaticChecksQuestion() const {
    return m_question && m_question->isVisible() ? m_question.data() : nullptr;
}

void CorvaneUpdater::setAutomaticChecks(bool enabled) {
    if (m_controller != nullptr) {
        m_controller->setAutomaticallyChecksForUpdates(enabled);
    }
}

void CorvaneUpdater::prepareUpdateAlert(bool userInitiated) {
    QMessageBox* alert = m_controller != nullptr ? m_controller->currentAlert() : nullptr;
    if (alert == nullptr) {
        return;
    }
    // The callback lives as long as the box on the alert, which may outlast this object, hence the
    // guarded pointer.
    attachAutomaticChecksBox(*alert, m_controller->automaticallyChecksForUpdates(),
                             [updater = QPointer<CorvaneUpdater>(this)](bool enabled) {
                                 if (updater) {
                                     updater->setAutomaticChecks(enabled);
                                 }
                             });
    // An update the start-up check found would otherwise open behind the windows the start put
    // up meanwhile. The check runs once per process, so this raise does too.
    if (m_launchCheckInProgress && !userInitiated) {
        // Waits for the event loop to come round, so the raise runs after the current handling is
        // done. The alert may be closed in between, so it is held weakly and tested again.
        QTimer::singleShot(
            0, this, [this, weak = QPointer<QMessageBox>(alert)] { raiseLaunchUpdateAlert(weak); });
    }
}

void CorvaneUpdater::raiseLaunchUpdateAlert(QPointer<QMessageBox> alert) {
    // Gives up if the alert was deleted or the checker has moved on to another one, which should
    // not be pulled forward by an old request.
    if (!alert || m_controller == nullptr || m_controller->currentAlert() != alert) {
        return;
    }
    alert->show();
    alert->raise();
    alert->activateWindow();
}

// Returns the box already attached or a new one owned by the alert. On reuse the first callback
// stays connected and the one passed in is dropped; setChecked() then emits toggled if the state
// differs, so refreshing a ticked box with false calls that first callback with false.
QCheckBox* CorvaneUpdater::attachAutomaticChecksBox(QMessageBox& alert, bool isOn,
                                                    std::function<void(bool)> onValueChange) {
    if (QCheckBox* existing = alert.checkBox();
        existing != nullptr && existing->objectName() == QLatin1String(automaticChecksBoxName)) {
        existing->setChecked(isOn);
        return existing;
    }
    auto* box = new QCheckBox(LocalizedText::updateAutomaticChecksFuture(), &alert);
    box->setObjectName(QLatin1String(automaticChecksBoxName));
    box->setChecked(isOn);
    // Connected after setChecked() so that setting the initial state does not count as a choice of
    // the user.
    connect(box, &QCheckBox::toggled, box, std::move(onValueChange));
    alert.setCheckBox(box);
    return box;
}

}  // namespace corvane::views
