// SPDX-License-Identifier: MIT
#include "devicenotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
// The desktop entry and icon the package installs.
const QString DesktopEntry = QStringLiteral("com.lumivex.Config");

}  // namespace

DeviceNotifier::DeviceNotifier(QObject* parent) : QObject(parent) {
    setObjectName("deviceNotifier");
}

DeviceNotifier::Notice DeviceNotifier::noticeOf(const QList<Event>& events) {
    QStringList found;
    QStringList lost;
    QStringList foundUrls;
    for (const Event& event : events) {
        (event.found ? found : lost) << event.caption;
        if (event.found) {
            foundUrls << event.url;
        }
    }
    Notice notice;
    if (lost.isEmpty()) {
        notice.summary = found.size() == 1 ? tr("Device found") : tr("%n devices found", nullptr, int(found.size()));
        notice.body = found.join(QLatin1Char('\n'));
    } else if (found.isEmpty()) {
        notice.summary = lost.size() == 1 ? tr("Device lost") : tr("%n devices lost", nullptr, int(lost.size()));
        notice.body = lost.join(QLatin1Char('\n'));
    } else {
        notice.summary = tr("Devices found and lost");
        QStringList lines;
        for (const QString& caption : found) {
            lines << tr("Found: %1").arg(caption);
        }
        for (const QString& caption : lost) {
            lines << tr("Lost: %1").arg(caption);
        }
        notice.body = lines.join(QLatin1Char('\n'));
    }
    if (foundUrls.size() == 1) {
        notice.openUrl = foundUrls.constFirst();
    }
    return notice;
}

QDBusConnection& DeviceNotifier::bus() {
    if (!bus_) {
        bus_ = QDBusConnection::sessionBus();
    }
    return *bus_;
}

void DeviceNotifier::notify(const QList<Event>& events) {
    if (events.isEmpty()) {
        return;
    }
    const Notice notice = noticeOf(events);
    emit notifying(notice);
    if (!bus().isConnected()) {
        return;
    }
    if (!listening_) {
        listening_ = true;
        bus().connect(
            Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        bus().connect(
            Service, Path, Interface, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
    if (bodyMarkup_) {
        send(notice);
        return;
    }
    // A body read as markup would take a '<' in a name for a tag: ask once
    // how the server reads it, and send what waits when it has answered.
    waiting_ << notice;
    if (waiting_.size() > 1) {
        return;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            waiting_.clear();  // no server: nothing to show, and nothing to say about it
            return;
        }
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        const QList<Notice> notices = std::exchange(waiting_, {});
        for (const Notice& notice : notices) {
            send(notice);
        }
    });
}

void DeviceNotifier::send(const Notice& notice) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QString body = notice.body;
    if (bodyMarkup_.value_or(false)) {
        body = body.toHtmlEscaped();
    }
    const QString actionText = notice.openUrl.isEmpty() ? tr("Show") : tr("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), DesktopEntry);
    call << QCoreApplication::applicationName() << uint(0) << DesktopEntry << notice.summary << body
         << QStringList{DefaultAction, actionText} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, url = notice.openUrl](QDBusPendingCallWatcher* sent) {
            sent->deleteLater();
            const QDBusPendingReply<uint> reply = *sent;
            if (!reply.isError()) {
                shown_.insert(reply.value(), url);
            }
        });
}

void DeviceNotifier::actionInvoked(uint id, const QString& action) {
    const auto shown = shown_.constFind(id);
    if (shown == shown_.constEnd() || action != DefaultAction) {
        return;
    }
    const QString url = *shown;
    if (url.isEmpty()) {
        emit raiseRequested();
    } else {
        emit openRequested(url);
    }
}

void DeviceNotifier::notificationClosed(uint id, uint /*reason*/) {
    shown_.remove(id);
}
