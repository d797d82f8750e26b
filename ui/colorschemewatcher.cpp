// SPDX-License-Identifier: MIT
#include "colorschemewatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QVariant>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");

// Where a desktop's session bus is: its address, or the user's bus socket.
// Without either, asking for the session bus would have libdbus start a bus
// of its own ("autolaunch"), which no one would use.
bool sessionBusAnnounced() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

// A connection of its own: the shared session bus connection may not have
// finished starting when the subscription is made, and QtDBus then drops it.
QDBusConnection sessionBusIfAny() {
    const QString name = QStringLiteral("lumivex-color-scheme");
    return sessionBusAnnounced() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                 : QDBusConnection(name);
}

}  // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : ColorSchemeWatcher(sessionBusIfAny(), parent) {}

ColorSchemeWatcher::ColorSchemeWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    watch();
}

ColorSchemeWatcher::Scheme ColorSchemeWatcher::schemeOf(const QVariant& value) {
    QVariant inner = value;
    while (inner.userType() == qMetaTypeId<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    bool isNumber = false;
    const uint number = inner.toUInt(&isNumber);
    if (!isNumber || number > static_cast<uint>(Scheme::PreferLight)) {
        return Scheme::NoPreference;  // a value of a later portal version
    }
    return static_cast<Scheme>(number);
}

// The signal is subscribed to before the value is read, so that a change in
// between is not missed; the read is not waited for, as a portal that is
// started on demand may take a while to answer. The subscription names no
// sender, so that it holds whichever process owns the portal's name, now or
// once the read has started it.
void ColorSchemeWatcher::watch() {
    if (!bus_.isConnected()) {
        return;
    }
    // QtDBus finds the slot by its types' names: a type not yet registered
    // (nothing has received a variant yet) makes it drop the subscription.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(QString(),
                 PortalPath,
                 SettingsInterface,
                 QStringLiteral("SettingChanged"),
                 this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, QStringLiteral("Read"));
    read << AppearanceGroup << ColorSchemeKey;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No portal, or one without the setting: the desktop states no preference.
        if (reply.isError() || changeHeard_) {
            return;
        }
        take(schemeOf(QVariant::fromValue(reply.value())));
    });
}

void ColorSchemeWatcher::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != AppearanceGroup || key != ColorSchemeKey) {
        return;
    }
    changeHeard_ = true;
    take(schemeOf(value.variant()));
}

void ColorSchemeWatcher::take(Scheme scheme) {
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    emit schemeChanged(scheme);
}
