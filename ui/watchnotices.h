// SPDX-License-Identifier: MIT
// Keep Searching's notifications: one for the devices a search in the
// background found and lost, while the user looks elsewhere (the window not
// active) and View > Notify Me is checked. What the notice says is the
// notifier's (DeviceNotifier::notifyChanges).
#pragma once

#include "devicefacts.h"

#include <QObject>

#include <vector>

class DeviceNotifier;
class QAction;
class QWidget;

class WatchNotices : public QObject {
    Q_OBJECT

public:
    // Notifies through notifier while notifyAction is checked and window is not active.
    WatchNotices(DeviceNotifier* notifier, const QAction* notifyAction, QWidget* window);

    // A search's reports, and how many devices it found and lost in all.
    void tell(const std::vector<lumivex::WatchReport>& reports, int found, int lost);

private:
    DeviceNotifier* notifier_;
    const QAction* notifyAction_;
    QWidget* window_;
};
