/*
 * Checks how a signed update feed is read, offered or refused, and how the settings page and the
 * Help menu start a check. FeedSigner makes the keys and signatures; each test writes a feed with
 * its ".sig" beside it or points at a local server, stores the feed's address and the public key
 * in the settings, and then creates or fetches a CorvaneUpdater. Results are read from the message
 * box that the updater's controller shows, after a wait, since a check ends asynchronously. The
 * settings must be in place before startIfConfigured() runs, as the controller exists only once
 * they are accepted.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "platform/update_feed.h"
#include "settings/background_synced_settings.h"
#include "shell/repository_menus.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/settings/corvane_updater.h"
#include "views/settings/external_tools_settings_view.h"
#include "views/settings/update_feed_checker.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

namespace corvane::views {
namespace {

using text::LocalizedText;

// An Ed25519 key pair made for the test, standing in for a publisher's.
class FeedSigner {
  public:
    // Key generation takes two steps, init and then keygen, and keygen hands over a new key that
    // m_key owns from then on. The context is needed only for the generation and is released with
    // the constructor.
    FeedSigner() : m_key(nullptr, &EVP_PKEY_free) {
        EVP_PKEY* made = nullptr;
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &made), 1);
        m_key.reset(made);
    }

    // An Ed25519 public key is 32 raw bytes. The length goes in as the room in the buffer and
    // comes back as the number of bytes written.
    QByteArray publicKey() const {
        QByteArray bytes(32, '\0');
        size_t length = 32;
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(
                      m_key.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length),
                  1);
        return bytes;
    }

    // The base64 signature over the bytes, as a feed's ".sig" file holds it.
    QByteArray sign(const QByteArray& message) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        // No digest is named, because Ed25519 does its own hashing. For the same reason the
        // message has to be signed in a single EVP_DigestSign call and cannot be fed in pieces.
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()), 1);
        QByteArray signature(64, '\0');
        size_t length = 64;
        EXPECT_EQ(
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                           &length, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<size_t>(message.size())),
            1);
        // The 64 bytes of the signature become 88 base64 characters, and with the newline the file
        // holds 89 bytes.
        return signature.toBase64() + '\n';
    }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// The file is closed when the function returns, so its bytes are written out before a check reads
// them. It returns nothing because ASSERT_TRUE can be used only in functions that do not return a
// value.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QUrl feedUrl(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// Keeps the order in which the alert lists its buttons; the tests rely on that same order when
// they click the front or the back one.
QStringList buttonTexts(const QMessageBox& alert) {
    QStringList texts;
    for (const QAbstractButton* button : alert.buttons()) {
        texts << button->text();
    }
    return texts;
}

TEST(UpdateFeed, KeysVersionsAndSignatures) {
    const FeedSigner signer;
    EXPECT_EQ(platform::updateSigningKey(QString::fromLatin1(signer.publicKey().toBase64())),
              signer.publicKey());
    // A key has to be exactly 32 bytes once decoded: 31 and 33 are both refused, as are text that
    // is not base64 and an empty value.
    for (const QByteArray& bad : {QByteArray(31, 'k').toBase64(), QByteArray(33, 'k').toBase64(),
                                  QByteArray("not base64!"), QByteArray()}) {
        EXPECT_EQ(platform::updateSigningKey(QString::fromLatin1(bad)), std::nullopt) << bad.data();
    }
    struct Order {
        const char* offered;
        const char* running;
        bool newer;
    };
    // Versions are compared number by number, not as text: 10 is above 9 although "1.10" sorts
    // before "1.9". Parts that are absent count as zero, so 2.0 and 2.0.0 are equal and neither is
    // newer, and any version beats an empty one.
    for (const Order& row : std::vector<Order>{{"1.10", "1.9", true},
                                               {"1.9", "1.10", false},
                                               {"2.0", "2.0.0", false},
                                               {"2.0.1", "2.0", true},
                                               {"0.1", "", true}}) {
        EXPECT_EQ(platform::isNewerVersion(QLatin1String(row.offered), QLatin1String(row.running)),
                  row.newer)
            << row.offered << " against " << row.running;
    }
}

// A check reads the feed and its signature from local files: the feed is read only when the
// signature verifies with the configured key, and only a verified newer version is offered,
// as its https page, which opens only when the user asks.
TEST(UpdateFeed, OffersOnlyAVerifiedUpdateAndRefusesEveryOtherFeed) {
    // The updater is given the publisher's public key only. The stranger's signatures are well
    // formed and would verify with the stranger's key, so they test which key is used and not the
    // format.
    const FeedSigner publisher;
    const FeedSigner stranger;
    const QByteArray newer = R"({"version":"99.1","downloadPage":"https://example.org/corvane"})";
    const QByteArray older = R"({"version":"0.0.1","downloadPage":"https://example.org/corvane"})";
    const QByteArray localPage = R"({"version":"99.1","downloadPage":"file:///bin/sh"})";
    // Only the host in the address is changed, from .org to .net. The document is still valid and
    // newer, so nothing but the signature can tell it from the real one.
    QByteArray tampered = newer;
    tampered.replace("example.org", "example.net");
    // Signed, but no feed is that large: it is not read on.
    const QByteArray large = QByteArray(100'000, ' ') + newer;
    // One feed, its signature and the exact text the alert must show. The last field chooses how
    // the alert is handled below: with a download button to click, or simply closed.
    struct Case {
        const char* name;
        QByteArray feed;
        std::optional<QByteArray> signature;
        QString expected;
        bool offersDownload;
    };
    // The rows separate two refusals. When the signature does not verify, the answer is about the
    // signature, however good the document looks. A feed that verifies can still be malformed: its
    // page is a file address, or it is over the size limit. The oversized one is spaces followed
    // by a valid document, which JSON allows, so only its size can be the reason.
    const std::vector<Case> cases = {
        {"verified and newer", newer, publisher.sign(newer),
         LocalizedText::updateAvailable(QStringLiteral("99.1")) +
             QStringLiteral("\n\nhttps://example.org/corvane"),
         true},
        {"verified and not newer", older, publisher.sign(older), LocalizedText::updateUpToDate(),
         false},
        {"signed by another key", newer, stranger.sign(newer),
         LocalizedText::updateSignatureRefused(), false},
        {"changed after signing", tampered, publisher.sign(newer),
         LocalizedText::updateSignatureRefused(), false},
        {"signature of garbage", newer, QByteArray("c2lnbmF0dXJl\n"),
         LocalizedText::updateSignatureRefused(), false},
        {"verified but its page is a local program", localPage, publisher.sign(localPage),
         LocalizedText::updateFeedMalformed(), false},
        {"larger than any feed", large, publisher.sign(large), LocalizedText::updateFeedMalformed(),
         false},
    };
    test::TempDir folder("corvane-update-feed");
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Stands in for the desktop: a URL handed to it is noted as its source.
        QTextBrowser opened;
        // Both schemes are caught, so opening the local program's page would be noticed as well as
        // opening the https one.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "setSource");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
        // Every row gets its own feed and settings file, numbered from 1. The first row stores a
        // choice through the alert's box, and in a shared file that would carry over to the next
        // rows.
        const std::filesystem::path feed = folder.path() / ("feed-" + std::to_string(++index));
        writeBytes(feed, row.feed);
        if (row.signature) {
            writeBytes(feed.string() + ".sig", *row.signature);
        }
        settings::BackgroundSyncedSettings& settings =
            settings::BackgroundSyncedSettings::forFile(QString::fromStdString(
                (folder.path() / ("settings-" + std::to_string(index))).string()));
        settings.setValue(QLatin1String(CorvaneUpdater::feedKey), feedUrl(feed).toString());
        settings.setValue(QLatin1String(CorvaneUpdater::signingKeyKey),
                          QString::fromLatin1(publisher.publicKey().toBase64()));
        // Stored as false rather than left out: without a stored choice the first check asks a
        // question before it runs, and with true a check would start by itself.
        settings.setValue(QLatin1String(UpdateFeedChecker::automaticChecksKey), false);
        // The second argument is where the program is installed. This path may update itself,
        // while /usr/bin further down is refused.
        CorvaneUpdater updater(settings, QStringLiteral("/opt/corvane/bin"));
        updater.startIfConfigured();
        ASSERT_EQ(updater.configurationError(), std::nullopt);
        ASSERT_TRUE(updater.canCheckForUpdates());
        // Set after startIfConfigured(), which creates the controller, and before the check that
        // reads it. With 1.0 running, 99.1 is newer and 0.0.1 is not.
        updater.controller()->runningVersion = QStringLiteral("1.0");
        updater.checkForUpdates();
        // An alert that is up does not yet mean that the check has ended, so the wait also asks
        // that another one could be started.
        ASSERT_TRUE(test::waitFor([&] {
            return updater.controller()->currentAlert() != nullptr && updater.canCheckForUpdates();
        }));
        QMessageBox& alert = *updater.controller()->currentAlert();
        EXPECT_EQ(alert.text(), row.expected);
        // The alert shows an address taken from the feed, and as plain text no part of it can be
        // rendered as markup.
        EXPECT_EQ(alert.textFormat(), Qt::PlainText);
        EXPECT_EQ(buttonTexts(alert).contains(LocalizedText::updateOpenDownloadPage()),
                  row.offersDownload);
        if (row.offersDownload) {
            test::saveScreenshot(alert, "update_available");
            QCheckBox* automatic = alert.checkBox();
            ASSERT_NE(automatic, nullptr) << "the alert carries the automatic-checks box";
            EXPECT_FALSE(automatic->isChecked());
            // The click has to change the stored choice at once, before the alert is answered.
            automatic->click();
            EXPECT_TRUE(updater.automaticallyChecksForUpdates());
            EXPECT_EQ(opened.source(), QUrl()) << "nothing opens before the user asks";
            // The front button is the one that opens the download page. The address is handed to
            // the desktop only now, as the check just before shows.
            alert.buttons().front()->click();
            EXPECT_EQ(opened.source(), QUrl(QStringLiteral("https://example.org/corvane")));
        } else {
            alert.close();
            EXPECT_EQ(opened.source(), QUrl()) << "a refused feed opens nothing";
        }
        // The handlers point at the browser of this round, so they are removed before it goes out
        // of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Nothing is checked without a feed and its key, nor by a copy the system's packages own.
    settings::BackgroundSyncedSettings& bare = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "bare").string()));
    // From here on each updater reads the same settings, changed one step at a time, so that each
    // refusal has a single cause: nothing stored, a key of 31 bytes, a packaged install path, and
    // finally a feed address over plain http.
    CorvaneUpdater unconfigured(bare, QStringLiteral("/opt/corvane/bin"));
    unconfigured.startIfConfigured();
    EXPECT_EQ(unconfigured.configurationError(), LocalizedText::updateConfigurationUnavailable());
    EXPECT_EQ(unconfigured.controller(), nullptr);
    // There is no controller to run this check; the call must simply return.
    unconfigured.checkForUpdates();
    bare.setValue(QLatin1String(CorvaneUpdater::feedKey), QStringLiteral("https://example.org/f"));
    bare.setValue(QLatin1String(CorvaneUpdater::signingKeyKey), QByteArray(31, 'k').toBase64());
    CorvaneUpdater badKey(bare, QStringLiteral("/opt/corvane/bin"));
    badKey.startIfConfigured();
    EXPECT_EQ(badKey.configurationError(), LocalizedText::updateSigningKeyInvalid());
    bare.setValue(QLatin1String(CorvaneUpdater::signingKeyKey),
                  QString::fromLatin1(publisher.publicKey().toBase64()));
    // The feed address and the key are both acceptable by now, so only the install path can cause
    // this refusal.
    CorvaneUpdater packaged(bare, QStringLiteral("/usr/bin"));
    packaged.startIfConfigured();
    EXPECT_EQ(packaged.configurationError(), LocalizedText::updateConfigurationUnavailable());
    bare.setValue(QLatin1String(CorvaneUpdater::feedKey), QStringLiteral("http://example.org/f"));
    CorvaneUpdater plain(bare, QStringLiteral("/opt/corvane/bin"));
    plain.startIfConfigured();
    EXPECT_EQ(plain.configurationError(), LocalizedText::updateFeedAddressRefused());
    EXPECT_FALSE(plain.canCheckForUpdates());
}

// Counts visible alerts only: a message box that was closed but not yet deleted is still a
// top-level widget and would otherwise be included.
QList<QMessageBox*> shownAlerts() {
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
            alerts << alert;
        }
    }
    return alerts;
}

// An update that the start-up check finds is offered in one alert raised above the program's
// windows, also above a window that came to the front while the feed was read; a check the user
// starts later shows an alert of its own.
TEST(UpdateFeed, TheStartUpChecksAlertComesToTheFrontOnce) {
    const FeedSigner publisher;
    test::TempDir folder("corvane-update-launch");
    const std::filesystem::path feed = folder.path() / "feed.json";
    const QByteArray document = R"({"version":"99.1","downloadPage":"https://example.org/c"})";
    writeBytes(feed, document);
    writeBytes(feed.string() + ".sig", publisher.sign(document));
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings").string()));
    settings.setValue(QLatin1String(CorvaneUpdater::feedKey), feedUrl(feed).toString());
    settings.setValue(QLatin1String(CorvaneUpdater::signingKeyKey),
                      QString::fromLatin1(publisher.publicKey().toBase64()));
    // With automatic checks stored as on, startIfConfigured() begins a check by itself, and the
    // test does not call checkForUpdates() until the end.
    settings.setValue(QLatin1String(UpdateFeedChecker::automaticChecksKey), true);

    QWidget program;
    program.setWindowTitle(QStringLiteral("a window of the program"));
    program.resize(400, 300);
    program.show();
    program.activateWindow();
    // The program's window has to be in front first, or the alert coming to the front later would
    // show nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program));
    CorvaneUpdater updater(settings, QStringLiteral("/opt/corvane/bin"));
    updater.startIfConfigured();
    ASSERT_NE(updater.controller(), nullptr);
    // A window the launch restores takes the front just after the alert appeared.
    const QMetaObject::Connection takingTheFront =
        QObject::connect(updater.controller(), &UpdateFeedChecker::willShowUpdate, &program,
                         [&program] { program.activateWindow(); });
    // The connection above is made before this wait runs the event loop, so the program's window
    // takes the front at the moment the alert is announced, which is the case the alert has to
    // win.
    ASSERT_TRUE(test::waitFor([&] {
        return updater.controller()->currentAlert() != nullptr && updater.canCheckForUpdates();
    }));
    // Disconnected so that the window does not take the front again when the user's own check
    // shows its alert.
    QObject::disconnect(takingTheFront);
    QMessageBox* launchAlert = updater.controller()->currentAlert();
    EXPECT_TRUE(
        launchAlert->text().startsWith(LocalizedText::updateAvailable(QStringLiteral("99.1"))));
    EXPECT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == launchAlert; }))
        << "the alert is in front of the program's windows";
    EXPECT_EQ(shownAlerts(), QList<QMessageBox*>{launchAlert});
    test::saveScreenshot(*launchAlert, "update_found_at_start");

    // The program's window is brought forward again; nothing raises the alert a second time.
    program.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program));
    // Starting a second time and letting pending events run gives a repeated alert its chance to
    // appear. The window must stay active and the one alert must stay the only one.
    updater.startIfConfigured();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &program);
    EXPECT_EQ(shownAlerts(), QList<QMessageBox*>{launchAlert});

    updater.checkForUpdates();
    // The first alert is still open, so the wait asks for a different one; without that it would
    // be satisfied at once by the old alert.
    ASSERT_TRUE(test::waitFor([&] {
        return updater.controller()->currentAlert() != nullptr &&
               updater.controller()->currentAlert() != launchAlert && updater.canCheckForUpdates();
    }));
    QMessageBox* ownAlert = updater.controller()->currentAlert();
    EXPECT_TRUE(
        ownAlert->text().startsWith(LocalizedText::updateAvailable(QStringLiteral("99.1"))));
    EXPECT_TRUE(test::waitFor([&] { return shownAlerts() == QList<QMessageBox*>{ownAlert}; }))
        << "the user's check shows its own alert in place of the first";
    ownAlert->close();
}

// A host that accepts the connection and never answers ends the check once the read's time is
// up: the user's check says so, and Check for Updates can be chosen again.
TEST(UpdateFeed, AHostThatNeverAnswersEndsTheCheckWithItsFailure) {
    // The real limit is pinned here, because the test itself shortens it to 300 milliseconds
    // rather than wait half a minute.
    EXPECT_EQ(UpdateFeedChecker::defaultReadTimeout, std::chrono::seconds(30));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Connections are taken and held, and nothing is ever written to them. The server owns the
    // sockets, and a QPointer turns null if its socket is deleted, so none is left dangling.
    std::vector<QPointer<QTcpSocket>> accepted;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { accepted.emplace_back(server.nextPendingConnection()); });
    const FeedSigner publisher;
    test::TempDir folder("corvane-update-silent");
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings").string()));
    // The address has to be https, since plain http is refused as configuration. A bare TCP
    // listener is enough all the same: the TLS handshake gets no reply, so the read never gets as
    // far as a request. The system picks the port.
    settings.setValue(QLatin1String(CorvaneUpdater::feedKey),
                      QStringLiteral("https://127.0.0.1:%1/feed.json").arg(server.serverPort()));
    settings.setValue(QLatin1String(CorvaneUpdater::signingKeyKey),
                      QString::fromLatin1(publisher.publicKey().toBase64()));
    settings.setValue(QLatin1String(UpdateFeedChecker::automaticChecksKey), false);
    CorvaneUpdater updater(settings, QStringLiteral("/opt/corvane/bin"));
    updater.startIfConfigured();
    ASSERT_EQ(updater.configurationError(), std::nullopt);
    // Must be set between startIfConfigured(), which creates the controller, and the check that
    // uses the limit.
    updater.controller()->readTimeout = std::chrono::milliseconds(300);
    updater.checkForUpdates();
    // Read straight after the call, while the check is still running: a second one cannot be
    // started until the first has ended.
    EXPECT_FALSE(updater.canCheckForUpdates());
    ASSERT_TRUE(test::waitFor([&] {
        return updater.controller()->currentAlert() != nullptr && updater.canCheckForUpdates();
    }));
    // Shows that the host did accept the connection, so the failure came from silence and not from
    // a refused connection.
    EXPECT_FALSE(accepted.empty());
    EXPECT_EQ(updater.controller()->currentAlert()->text(), LocalizedText::updateFeedTimedOut());
    updater.controller()->currentAlert()->close();
}

// The settings page's update section and the Help menu's item, over a configured feed whose
// signature does not verify: the first check asks about automatic checks, then refuses.
TEST(UpdatesSettingsView, FirstCheckAsksThenRefusesAFeedThatDoesNotVerify) {
    // The feed is signed by the stranger while the settings hold the publisher's key, so every
    // check in this test ends in a refusal, whichever way it was started.
    const FeedSigner publisher;
    const FeedSigner stranger;
    test::TempDir folder("corvane-update-section");
    const std::filesystem::path feed = folder.path() / "feed.json";
    const QByteArray document = R"({"version":"99.1","downloadPage":"https://example.org/c"})";
    writeBytes(feed, document);
    writeBytes(feed.string() + ".sig", stranger.sign(document));
    // These are the settings shared by the whole program, filled before the window is created. The
    // choice about automatic checks is left unset on purpose here, because that is what makes the
    // first check ask.
    settings::BackgroundSyncedSettings& defaults = settings::BackgroundSyncedSettings::standard();
    defaults.setValue(QLatin1String(CorvaneUpdater::feedKey), feedUrl(feed).toString());
    defaults.setValue(QLatin1String(CorvaneUpdater::signingKeyKey),
                      QString::fromLatin1(publisher.publicKey().toBase64()));

    test::TempRepo repo;
    repo.commit_file("README", "hello\n", "Initial commit");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.show();
    window.menus().action(shell::RepositoryMenus::Command::settings)->trigger();
    windows::SettingsWindow* settingsWindow = windows::SettingsWindow::shown();
    ASSERT_NE(settingsWindow, nullptr);
    ExternalToolsSettingsView& page = *settingsWindow->page();
    EXPECT_TRUE(page.updatesSection()->isVisibleTo(settingsWindow));
    EXPECT_EQ(page.updatesNote()->text(), LocalizedText::updateRestartHint());
    EXPECT_TRUE(page.automaticUpdates()->isEnabled());
    EXPECT_FALSE(page.automaticUpdates()->isChecked());
    ASSERT_TRUE(page.checkForUpdatesButton()->isEnabled());
    ASSERT_NE(window.checkForUpdatesAction(), nullptr);
    EXPECT_TRUE(window.checkForUpdatesAction()->isEnabled());
    page.scrollArea()->ensureWidgetVisible(page.updatesSection());
    const auto picture = test::saveScreenshot(*settingsWindow, "settings_updates_configured");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));

    // The page's button, the menu item and this reference all reach the same updater, so its
    // question and alert can be read here whichever of them was used.
    CorvaneUpdater& updater = CorvaneUpdater::shared();
    // The first use asks; Cancel stores nothing and checks nothing.
    page.checkForUpdatesButton()->click();
    // The question is up as soon as the click returns. Its buttons are Check and then Cancel, so
    // back() cancels and front() goes on.
    ASSERT_NE(updater.automaticChecksQuestion(), nullptr);
    QMessageBox* question = updater.automaticChecksQuestion();
    EXPECT_EQ(buttonTexts(*question),
              (QStringList{LocalizedText::updateCheck(), LocalizedText::actionCancel()}));
    question->buttons().back()->click();
    // The key must be absent, not merely false: a stored false would count as an answer, and the
    // menu item below could not ask again.
    EXPECT_FALSE(defaults.contains(QLatin1String(UpdateFeedChecker::automaticChecksKey)));
    EXPECT_EQ(updater.controller()->currentAlert(), nullptr);

    window.checkForUpdatesAction()->trigger();
    ASSERT_TRUE(test::waitFor([&] { return updater.automaticChecksQuestion() != nullptr; }));
    question = updater.automaticChecksQuestion();
    // The box is ticked before Check is pressed, since pressing it stores the choice and starts
    // the check.
    question->checkBox()->setChecked(true);
    question->buttons().front()->click();
    ASSERT_TRUE(test::waitFor([&] {
        return updater.controller()->currentAlert() != nullptr && updater.canCheckForUpdates();
    }));
    QMessageBox& alert = *updater.controller()->currentAlert();
    EXPECT_EQ(alert.text(), LocalizedText::updateSignatureRefused());
    // OK is the only button, so a refused feed gives the user no page to open.
    EXPECT_EQ(buttonTexts(alert), QStringList{LocalizedText::actionOk()});
    test::saveScreenshot(alert, "update_feed_refused");
    EXPECT_TRUE(page.automaticUpdates()->isChecked()) << "the choice was stored and is shown";
    // Read as text, so the comparison holds whether the value comes back as a boolean or as the
    // word itself.
    EXPECT_EQ(defaults.value(QLatin1String(UpdateFeedChecker::automaticChecksKey)).toString(),
              u"true");
    alert.close();

    // Later uses check at once; the toggle changes the stored choice.
    page.automaticUpdates()->click();
    // Switching the box off in the page writes false over the stored true; the key stays in the
    // settings.
    EXPECT_FALSE(page.automaticUpdates()->isChecked());
    EXPECT_EQ(defaults.value(QLatin1String(UpdateFeedChecker::automaticChecksKey)).toString(),
              u"false");
    page.checkForUpdatesButton()->click();
    // A stored false is still an answer, so this check starts without the question.
    EXPECT_EQ(updater.automaticChecksQuestion(), nullptr);
    ASSERT_TRUE(test::waitFor([&] {
        return updater.controller()->currentAlert() != nullptr && updater.canCheckForUpdates();
    }));
    EXPECT_EQ(updater.controller()->currentAlert()->text(),
              LocalizedText::updateSignatureRefused());
    updater.controller()->currentAlert()->close();
    settingsWindow->close();
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
