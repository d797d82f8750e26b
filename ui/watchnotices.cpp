// SPDX-License-Identifier: MIT
#include "watchnotices.h"

#include "devicenotifier.h"
#include "displaytext.h"
#include "searchsession.h"

#include <QAction>
#include <QWidget>

#include <array>

WatchNotices::WatchNotices(DeviceNotifier* notifier, const QAction* notifyAction, QWidget* window)
    : QObject(window), notifier_(notifier), notifyAction_(notifyAction), window_(window) {}

void WatchNotices::tell(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    static_assert(SearchSession::ListedChanges >= DeviceNotifier::ListedEvents);
    if (!notifyAction_->isChecked() || window_->isActiveWindow()) {
        return;
    }
    QList<DeviceNotifier::Event> events;
    std::array<int, 2> listed{};  // lost, found
    for (const lumivex::WatchReport& report : reports) {
        if (report.kind == lumivex::WatchEventKind::Changed) {
            continue;
        }
        DeviceNotifier::Event event;
        event.found = report.kind == lumivex::WatchEventKind::Found;
        if (listed[event.found ? 1 : 0]++ >= DeviceNotifier::ListedEvents) {
            continue;
        }
        event.caption = QString::fromStdString(lumivex::displayText(report.device.name + " " + report.device.address));
        event.name = QString::fromStdString(lumivex::displayText(report.device.name));
        event.url = QString::fromStdString(report.device.url);
        events << event;
    }
    notifier_->notify(events,
                      found - std::min(listed[1], DeviceNotifier::ListedEvents),
                      lost - std::min(listed[0], DeviceNotifier::ListedEvents));
}
