// SPDX-License-Identifier: MIT
// File > Export List...: asks for a file without waiting for the answer,
// and writes the devices shown to it: those Find leaves, in the order shown,
// as CSV or JSON by its extension. A box over the window says what went
// wrong; the status says how many of the devices a narrowed list held.
#pragma once

#include "devicetable.h"

#include <QObject>
#include <QString>

class DeviceFilterModel;
class DeviceListModel;
class QWidget;

class ListExport : public QObject {
    Q_OBJECT

public:
    ListExport(const DeviceListModel* devices, const DeviceFilterModel* shown, QWidget* window);

    // The save dialog, left open: the list is written once a file is chosen.
    void chooseFile();
    // False, with a message box saying why, when nothing was written.
    bool write(const QString& path);
    // Every listed device, in the rows' order, as a table made when asked.
    lumivex::DeviceTable listedDevices() const;

signals:
    // "Exported 12 of 5000 devices: Find hides the others."
    void shareTold(const QString& text);

private:
    lumivex::DeviceTable shownDevices() const;

    const DeviceListModel* devices_;
    const DeviceFilterModel* shown_;
    QWidget* window_;
};
