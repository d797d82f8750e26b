// SPDX-License-Identifier: MIT
#include "watchnotices.h"

#include "devicenotifier.h"
#include "searchsession.h"

#include <QAction>
#include <QWidget>

WatchNotices::WatchNotices(DeviceNotifier* notifier, const QAction* notifyAction, QWidget* window)
    : QObject(window), notifier_(notifier), notifyAction_(notifyAction), window_(window) {}

// Nothing is told while Notify Me is unchecked or the window is active; the assertion keeps the
// session's listed reports at least as many as the notifier lists.
void WatchNotices::tell(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    static_assert(SearchSession::ListedChanges >= DeviceNotifier::ListedEvents);
    if (!notifyAction_->isChecked() || window_->isActiveWindow()) {
        return;
    }
    notifier_->notifyChanges(reports, found, lost);
}
