/*
 * Runs one update check at a time. start() opens the gate, check() closes it for the length of a
 * session, and read() runs twice, first for the feed and then for its signature. Only with both
 * byte arrays at hand is an entry taken from the feed, and its version decides between an offer,
 * an up-to-date answer and silence. The outcomes handled in read() all end in finish(), which
 * reopens the gate and reports the end of the cycle.
 */
#include "views/settings/update_feed_checker.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

#include <expected>
#include <utility>

#include "platform/update_feed.h"
#include "settings/background_synced_settings.h"
#include "store/store_environment.h"
#include "text/localized_text.h"

namespace corvane::views {
namespace {

using text::LocalizedText;

// A feed is a few lines of JSON; anything much larger is not one and is not read on.
constexpr qint64 feedByteLimit = 64 * 1024;

}  // namespace

UpdateFeedChecker::UpdateFeedChecker(settings::BackgroundSyncedSettings& settings, QUrl feed,
                                     QByteArray signingKey, QObject* parent)
    : QObject(parent),
      runningVersion(QCoreApplication::applicationVersion()),
      m_settings(settings),
      m_feed(std::move(feed)),
      m_signingKey(std::move(signingKey)) {}

// The alert is made without a parent that would delete it, so one still open is disposed of here;
// the pointer is null when the user has already closed it.
UpdateFeedChecker::~UpdateFeedChecker() {
    if (m_alert) {
        m_alert->deleteLater();
    }
}

QMessageBox* UpdateFeedChecker::currentAlert() const {
    return m_alert;
}

bool UpdateFeedChecker::automaticallyChecksForUpdates() const {
    return store::boolPreference(m_settings, automaticChecksKey, false);
}

void UpdateFeedChecker::setAutomaticallyChecksForUpdates(bool enabled) {
    // Worked out before the write, which would make both tests useless. A first explicit choice
    // counts as a change even when it equals the default: with nothing stored, setting false still
    // emits.
    const bool changed = !m_settings.contains(QLatin1String(automaticChecksKey)) ||
                         automaticallyChecksForUpdates() != enabled;
    m_settings.setValue(QLatin1String(automaticChecksKey), enabled);
    if (changed) {
        emit automaticallyChecksForUpdatesChanged(enabled);
    }
}

std::optional<QString> UpdateFeedChecker::start() {
    // A repeated start is no error and emits nothing.
    if (m_started) {
        return std::nullopt;
    }
    // Plain http and other schemes are refused. m_started then stays false, so every later check
    // returns at once without a word, until a start succeeds.
    if (!m_feed.isValid() ||
        (m_feed.scheme() != QLatin1String("https") && m_feed.scheme() != QLatin1String("file"))) {
        return LocalizedText::updateFeedAddressRefused();
    }
    m_started = true;
    emit canCheckForUpdatesChanged(canCheckForUpdates());
    return std::nullopt;
}

void UpdateFeedChecker::check(bool userInitiated) {
    if (!canCheckForUpdates()) {
        return;
    }
    // Set before the signal, so that a slot which asks for another check from there is turned away
    // instead of opening a second session.
    m_sessionInProgress = true;
    emit canCheckForUpdatesChanged(false);
    read(m_feed, userInitiated, std::nullopt);
}

// Reads the feed, then its signature beside it; nothing of the feed is looked at before both
// are here and the signature verified.
void UpdateFeedChecker::read(const QUrl& url, bool userInitiated, std::optional<QByteArray> feed) {
    if (!m_reader) {
        std::expected<std::unique_ptr<platform::WebReader>, QString> reader =
            platform::openWebReader();
        if (!reader) {
            finish(userInitiated, LocalizedText::updateFeedUnreadable(reader.error()));
            return;
        }
        // Kept only on success: after a failure the pointer stays null and the next check tries to
        // open a reader again.
        m_reader = std::move(*reader);
    }
    m_reader->read(
        url, feedByteLimit, readTimeout,
        [this, userInitiated,
         feed](std::expected<QByteArray, platform::WebReader::Failure> answer) {
            if (!answer) {
                finish(userInitiated, answer.error().timedOut ? LocalizedText::updateFeedTimedOut()
                                                              : LocalizedText::updateFeedUnreadable(
                                                                    answer.error().reason));
                return;
            }
            const QByteArray& bytes = *answer;
            // Exactly 65536 bytes pass; one byte more ends the check as malformed.
            if (bytes.size() > feedByteLimit) {
                finish(userInitiated, LocalizedText::updateFeedMalformed());
                return;
            }
            // Having no feed yet means that this answer is the feed. The signature's address
            // differs in the path alone, "/a/feed.json" becoming "/a/feed.json.sig". The second
            // read has its own timeout, so by default a check may wait about 60 seconds in all.
            if (!feed) {
                QUrl signature = m_feed;
                signature.setPath(m_feed.path() + QStringLiteral(".sig"));
                read(signature, userInitiated, bytes);
                return;
            }
            const std::expected<platform::UpdateFeedEntry, platform::UpdateFeedProblem> entry =
                platform::verifiedUpdateFeed(*feed, bytes, m_signingKey);
            if (!entry) {
                finish(userInitiated, entry.error() == platform::UpdateFeedProblem::signatureRefused
                                          ? LocalizedText::updateSignatureRefused()
                                          : LocalizedText::updateFeedMalformed());
                return;
            }
            if (platform::isNewerVersion(entry->version, runningVersion)) {
                showAlert(LocalizedText::updateAvailable(entry->version),
                          entry->downloadPage.toString(), true, entry->downloadPage);
                emit willShowUpdate(userInitiated);
            } else if (userInitiated) {
                // A version that is not newer is told only to a user who asked.
                showAlert(LocalizedText::updateUpToDate(), {}, false, {});
            }
            finish(userInitiated, std::nullopt);
        });
}

void UpdateFeedChecker::finish(bool userInitiated, const std::optional<QString>& error) {
    // A check the user asked for always answers; one made in the background speaks only when it
    // has an update to offer.
    if (error && userInitiated) {
        showAlert(*error, {}, false, {});
    }
    // Cleared before the signals, so a slot may start the next check from either of them.
    m_sessionInProgress = false;
    emit canCheckForUpdatesChanged(canCheckForUpdates());
    emit cycleFinished(userInitiated, error);
}

void UpdateFeedChecker::showAlert(const QString& title, const QString& detail, bool offersDownload,
                                  const QUrl& page) {
    // Replaces an alert still open, so that outcomes do not pile up on the screen.
    if (m_alert) {
        m_alert->close();
        m_alert->deleteLater();
    }
    auto* alert = new QMessageBox();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(LocalizedText::updateTitle());
    alert->setIcon(QMessageBox::Information);
    // The feed's words are data, never markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(detail.isEmpty() ? title : title + QStringLiteral("\n\n") + detail);
    if (offersDownload) {
        QPushButton* open =
            alert->addButton(LocalizedText::updateOpenDownloadPage(), QMessageBox::AcceptRole);
        alert->addButton(LocalizedText::actionClose(), QMessageBox::RejectRole);
        // The page is captured by value, since the click comes long after the caller's reference
        // has ended.
        connect(open, &QPushButton::clicked, alert, [page] { QDesktopServices::openUrl(page); });
    } else {
        alert->addButton(LocalizedText::actionOk(), QMessageBox::AcceptRole);
    }
    m_alert = alert;
    // show() returns at once, unlike exec(), so the session finishes while the alert is still
    // open.
    alert->show();
}

}  // namespace corvane::views
