/*
 * Listens to the desktop portal on a bus and keeps its answer as one of three schemes. The
 * constructor subscribes to changes before it sends the read, so that a change made between the
 * two is not missed. Both answers meet in take(), which unpacks the value, stores it and signals
 * only a real difference. A change that arrives first sets a flag that makes the read's answer
 * ignored.
 */
#include "platform/desktop_color_scheme.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QVariant>

#include "platform/bus_signal.h"

namespace corvane::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers the value inside a second variant; ReadOne, and the change signal, inside one.
QVariant unwrapped(QVariant value) {
    // A number wrapped twice passes the loop twice, one wrapped once passes it once, and a bare
    // value is returned as it came.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

DesktopColorScheme schemeOf(const QVariant& value) {
    bool isNumber = false;
    const uint number = value.toUInt(&isNumber);
    // An invalid variant, or one that does not convert to a number, ends here.
    if (!isNumber) {
        return DesktopColorScheme::noPreference;
    }
    switch (number) {
        case 1:
            return DesktopColorScheme::dark;
        case 2:
            return DesktopColorScheme::light;
        default:
            return DesktopColorScheme::noPreference;
    }
}

}  // namespace

DesktopColorSchemeWatcher::DesktopColorSchemeWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent) {
    // With no bus no answer can come, so the read counts as ended at once and the scheme stays
    // noPreference.
    if (!bus.isConnected()) {
        m_firstReadEnded = true;
        return;
    }
    connectBusSignal(
        bus, {portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged")}, this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // Never waited for: the windows follow the answer when it comes.
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(read), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // Set before take(), so that a receiver of schemeChanged already finds the read
                // ended.
                m_firstReadEnded = true;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!reply.isError() && !m_changeSeen) {
                    take(reply.argumentAt(0));
                }
            });
}

DesktopColorSchemeWatcher& DesktopColorSchemeWatcher::shared() {
    // Goes with the application object, before the bus connection it listens on.
    static QPointer<DesktopColorSchemeWatcher> watcher;
    // The pointer turns null when the application object deletes the watcher, so a returned
    // reference is valid only until then.
    if (!watcher) {
        watcher = new DesktopColorSchemeWatcher(QDBusConnection::sessionBus(),
                                                QCoreApplication::instance());
    }
    return *watcher;
}

void DesktopColorSchemeWatcher::onSettingChanged(const QString& group, const QString& key,
                                                 const QDBusVariant& value) {
    if (group != appearanceGroup || key != colorSchemeKey) {
        return;
    }
    // Set even when the value equals the current one: if a change to no preference comes first and
    // the read then answers dark, the older dark must not win.
    m_changeSeen = true;
    take(value.variant());
}

void DesktopColorSchemeWatcher::take(const QVariant& value) {
    const DesktopColorScheme scheme = schemeOf(unwrapped(value));
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    emit schemeChanged(scheme);
}

}  // namespace corvane::platform
