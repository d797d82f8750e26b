// SPDX-License-Identifier: MIT
#include "devicenotifier.h"

#include "displaytext.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>
#include <array>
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

namespace {

// The events of one kind: a caption a line while they are few, else
// "Roof-AP, Barn and 4,998 more" on one line.
struct Told {
    // Counts every event added, plus, once noticeOf adds them, the events that were only counted;
    // so count can exceed captions.size().
    int count = 0;
    QStringList captions;  // of the first ListedEvents
    QStringList names;     // of the first NamedOfMany
    QString firstUrl;

    // Keeps captions of the first ListedEvents, names of the first NamedOfMany (the caption
    // standing in for an empty name) and the first event's URL.
    void add(const DeviceNotifier::Event& event) {
        if (count < DeviceNotifier::ListedEvents) {
            captions << event.caption;
        }
        if (count < DeviceNotifier::NamedOfMany) {
            names << (event.name.isEmpty() ? event.caption : event.name);
        }
        if (count == 0) {
            firstUrl = event.url;
        }
        ++count;
    }
    // Too many for a line each, or some only counted.
    bool many() const { return count > DeviceNotifier::ListedEvents || count > captions.size(); }
    QStringList lines() const {
        if (!many()) {
            return captions;
        }
        // The names given are subtracted from the total: 5,000 lost with 2 names gives "Roof-AP,
        // Barn and 4,998 more".
        return {DeviceNotifier::tr("%1 and %Ln more", nullptr, count - int(names.size()))
                    .arg(names.join(QStringLiteral(", ")))};
    }
};

}  // namespace

// Splits the events by kind, then adds the counted-only extras so that the summaries give the
// whole numbers.
DeviceNotifier::Notice DeviceNotifier::noticeOf(const QList<Event>& events, int moreFound, int moreLost) {
    Told found;
    Told lost;
    for (const Event& event : events) {
        (event.found ? found : lost).add(event);
    }
    found.count += moreFound;
    lost.count += moreLost;
    Notice notice;
    if (lost.count == 0) {
        notice.summary = found.count == 1 ? tr("Device found") : tr("%Ln devices found", nullptr, found.count);
        notice.body = found.lines().join(QLatin1Char('\n'));
    } else if (found.count == 0) {
        notice.summary = lost.count == 1 ? tr("Device lost") : tr("%Ln devices lost", nullptr, lost.count);
        notice.body = lost.lines().join(QLatin1Char('\n'));
    } else {
        notice.summary = tr("Devices found and lost");
        QStringList lines;
        for (const QString& line : found.lines()) {
            lines << tr("Found: %1").arg(line);
        }
        for (const QString& line : lost.lines()) {
            lines << tr("Lost: %1").arg(line);
        }
        notice.body = lines.join(QLatin1Char('\n'));
    }
    // The default action opens a page only when exactly one device was found, even if others were
    // lost; otherwise openUrl stays empty and the action raises the window.
    if (found.count == 1) {
        notice.openUrl = found.firstUrl;
    }
    return notice;
}

QList<DeviceNotifier::Event> DeviceNotifier::eventsOf(const std::vector<lumivex::WatchReport>& reports) {
    QList<Event> events;
    std::array<int, 2> listed{};  // lost, found
    for (const lumivex::WatchReport& report : reports) {
        if (report.kind == lumivex::WatchEventKind::Changed) {
            continue;
        }
        Event event;
        event.found = report.kind == lumivex::WatchEventKind::Found;
        // Post-increment counts every report of the kind, so the sixth and later of a kind are
        // skipped before their texts are built.
        if (listed[event.found ? 1 : 0]++ >= ListedEvents) {
            continue;
        }
        // The caption is name and address joined by a space, passed through displayText as the row
        // shows it.
        event.caption = QString::fromStdString(lumivex::displayText(report.device.name + " " + report.device.address));
        event.name = QString::fromStdString(lumivex::displayText(report.device.name));
        event.url = QString::fromStdString(report.device.url);
        events << event;
    }
    return events;
}

namespace {

int countOf(const QList<DeviceNotifier::Event>& events, bool found) {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [found](const auto& event) { return event.found == found; }));
}

}  // namespace

// found and lost are the search's totals; subtracting the listed events leaves the counted-only
// extras, which noticeOf adds back: 5,000 lost with 5 listed passes 4,995.
DeviceNotifier::Notice DeviceNotifier::noticeOf(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    const QList<Event> events = eventsOf(reports);
    return noticeOf(events, found - countOf(events, true), lost - countOf(events, false));
}

void DeviceNotifier::notifyChanges(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    const QList<Event> events = eventsOf(reports);
    notify(events, found - countOf(events, true), lost - countOf(events, false));
}

// Opened on first use, so a window that never notifies never connects; setBus beforehand replaces
// the session bus.
QDBusConnection& DeviceNotifier::bus() {
    if (!bus_) {
        bus_ = QDBusConnection::sessionBus();
    }
    return *bus_;
}

void DeviceNotifier::notify(const QList<Event>& events, int moreFound, int moreLost) {
    if (events.isEmpty() && moreFound == 0 && moreLost == 0) {
        return;
    }
    const Notice notice = noticeOf(events, moreFound, moreLost);
    // Emitted before the bus is checked, so listeners get the notice even without a bus or server.
    emit notifying(notice);
    if (!bus().isConnected()) {
        return;
    }
    // The server's signals are subscribed once, on the first notice sent over a connected bus;
    // they arrive for every notification, and shown_ picks out this object's.
    if (!listening_) {
        listening_ = true;
        bus().connect(
            Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        bus().connect(
            Service, Path, Interface, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
    // Tests whether the capability is known, not its value: once the server has answered, notices
    // go straight out.
    if (bodyMarkup_) {
        send(notice);
        return;
    }
    // A body read as markup would take a '<' in a name for a tag: ask once
    // how the server reads it, and send what waits when it has answered.
    waiting_ << notice;
    // Only the first waiting notice asks; later ones queue behind the same pending call.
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
            // bodyMarkup_ stays unknown here, so the next notify asks again.
            waiting_.clear();  // no server: nothing to show, and nothing to say about it
            return;
        }
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        // waiting_ is emptied before sending so that the list is not read while it is being
        // replaced.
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
    // Notify's arguments in order: application name, 0 to make a new notification rather than
    // replace one, icon, summary, body, action key and label pairs, hints, and -1 for the server's
    // default timeout.
    call << QCoreApplication::applicationName() << uint(0) << DesktopEntry << notice.summary << body
         << QStringList{DefaultAction, actionText} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, url = notice.openUrl](QDBusPendingCallWatcher* sent) {
            sent->deleteLater();
            const QDBusPendingReply<uint> reply = *sent;
            if (!reply.isError()) {
                // The server's id maps to the page its default action opens; a failed call records
                // nothing, so its actions are ignored.
                shown_.insert(reply.value(), url);
            }
        });
}

void DeviceNotifier::actionInvoked(uint id, const QString& action) {
    const auto shown = shown_.constFind(id);
    // Ignores ids this object did not send or has seen closed, and any action but the default.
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
    // Closed notifications are forgotten so that shown_ holds only those still on screen.
    shown_.remove(id);
}
