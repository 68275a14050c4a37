/*
 * Plays the desktop portal on a private session bus and checks that the watcher's colour scheme,
 * and with it the system appearance, follows what the portal says. StandInPortal answers Read
 * calls from its stored scheme and announces changes by signal. The first test goes through the
 * shared watcher and the application's palette, while the second gives a watcher a connection of
 * its own to see what it reports when there is no answer to be had. Replies and signals arrive
 * through the event loop, so the tests wait for them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPalette>

#include <optional>

#include "app_support/app_testing.h"
#include "app_support/private_session_bus.h"
#include "platform/desktop_color_scheme.h"
#include "settings/background_synced_settings.h"
#include "support/temp_dir.h"
#include "windows/app_preferences.h"
#include "windows/appearance.h"

namespace corvane::windows {
namespace {

using platform::DesktopColorScheme;
using platform::DesktopColorSchemeWatcher;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The desktop portal's settings on the test's own bus, answering Read as the portal does (the
// value inside two variants) with the colour scheme it is told, or with the portal's error for a
// key it does not know.
class StandInPortal final : public QDBusVirtualObject {
  public:
    explicit StandInPortal(std::optional<uint> scheme) : m_scheme(scheme) {
        // The object is registered before the service name, so a client that sees the name finds
        // the object already there. The chain stops at the first failure, which ready() then
        // reports.
        m_ready =
            m_bus.connected() && m_bus.services().registerVirtualObject(portalPath, this) &&
            m_bus.services().registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // The connection refers to this object, so it is taken off while m_bus, a member, still
    // exists.
    ~StandInPortal() override { m_bus.services().unregisterObject(portalPath); }

    bool ready() const { return m_ready; }
    const QString& address() const { return m_bus.address(); }

    // The desktop changes its preference while the program runs.
    void change(uint scheme) {
        // The value is stored before the signal goes out, so a Read prompted by the signal already
        // gets the new scheme.
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface,
                                                         QStringLiteral("SettingChanged"));
        // The signal carries its value in one variant, unlike the reply to Read, which has two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        m_bus.services().send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False tells Qt that the message was not handled here; true means that a reply, even an
        // error, has been sent.
        if (message.interface() != settingsInterface || message.member() != u"Read") {
            return false;
        }
        const QList<QVariant> arguments = message.arguments();
        // An empty m_scheme makes this a portal without the key. QList::value gives an invalid
        // QVariant for a missing argument, which reads as an empty string, so a call with too few
        // arguments also ends in the error reply.
        if (!m_scheme || arguments.value(0).toString() != u"org.freedesktop.appearance" ||
            arguments.value(1).toString() != u"color-scheme") {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found")));
            return true;
        }
        // Each QDBusVariant is one layer on the bus, while QVariant::fromValue only packs it for
        // Qt: scheme 1 travels as a variant holding a variant holding the unsigned number 1.
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(*m_scheme))))));
        return true;
    }

  private:
    test::PrivateSessionBus m_bus{QStringLiteral("corvane-test-portal")};
    std::optional<uint> m_scheme;
    bool m_ready = false;
};

bool looksDark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 100;
}

TEST(DesktopColorScheme, TheSystemAppearanceFollowsThePortalAndItsChanges) {
    const QPalette platformPalette = QApplication::palette();
    // The portal's numbers are 1 for dark, 2 for light and 0 for no preference.
    StandInPortal portal(1);
    ASSERT_TRUE(portal.ready());
    test::TempDir folder("corvane-portal");
    // The settings lie in a file of the temporary folder, so the choices made here stay out of the
    // standard settings.
    settings::BackgroundSyncedSettings& defaults = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder / "settings.conf").string()));
    defaults.setValue(QStringLiteral("Corvane.appearanceMode"), QStringLiteral("system"));
    followAppearanceSetting(defaults);
    ASSERT_TRUE(test::waitFor(
        [] { return DesktopColorSchemeWatcher::shared().scheme() == DesktopColorScheme::dark; }));
    EXPECT_TRUE(looksDark()) << "a dark desktop gets a dark window";

    portal.change(2);
    ASSERT_TRUE(test::waitFor(
        [] { return DesktopColorSchemeWatcher::shared().scheme() == DesktopColorScheme::light; }));
    // A light desktop gets the platform's own window colour, taken before the portal existed.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              platformPalette.color(QPalette::Window));

    // The desktop turns dark again first, so that the light choice has something to win over.
    portal.change(1);
    ASSERT_TRUE(test::waitFor(looksDark));
    setAppearanceMode(AppearanceMode::light, defaults);
    EXPECT_FALSE(looksDark()) << "a light choice wins over the desktop";
    // The watcher must keep up even while a fixed appearance is chosen, so that going back to
    // system uses the new value and not the earlier dark one.
    portal.change(0);
    ASSERT_TRUE(test::waitFor([] {
        return DesktopColorSchemeWatcher::shared().scheme() == DesktopColorScheme::noPreference;
    }));
    setAppearanceMode(AppearanceMode::system, defaults);
    EXPECT_FALSE(looksDark());
    // This runs while the temporary folder that holds the settings file still exists.
    settings::BackgroundSyncedSettings::flush();
}

TEST(DesktopColorScheme, WithoutAPortalOrItsKeyTheDesktopStatesNoPreference) {
    struct Case {
        const char* name;
        bool portal;
    };
    for (const Case& row : {Case{"no portal", false}, Case{"a portal without the key", true}}) {
        SCOPED_TRACE(row.name);
        std::optional<test::PrivateSessionBus> bus;
        std::optional<StandInPortal> portal;
        if (row.portal) {
            // The nullopt goes to StandInPortal's constructor as its scheme; the outer optional
            // does hold a portal afterwards.
            portal.emplace(std::nullopt);
            ASSERT_TRUE(portal->ready());
        } else {
            bus.emplace(QStringLiteral("corvane-test-bus"));
            ASSERT_TRUE(bus->connected());
        }
        const QDBusConnection client = QDBusConnection::connectToBus(
            row.portal ? portal->address() : bus->address(), QStringLiteral("corvane-test-client"));
        {
            DesktopColorSchemeWatcher watcher(client);
            // A watcher that has heard nothing yet could also report no preference, so the check
            // counts only after the first read has ended.
            ASSERT_TRUE(test::waitFor([&] { return watcher.firstReadEnded(); }));
            EXPECT_EQ(watcher.scheme(), DesktopColorScheme::noPreference);
        }
        // The watcher is gone by now, as its block has closed. The name must be released because
        // the next row connects under it again, and Qt would hand back the old connection for a
        // name still in use.
        QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-client"));
    }
}

}  // namespace
}  // namespace corvane::windows
