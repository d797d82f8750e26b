// SPDX-License-Identifier: MIT
#include "listexport.h"

#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "errorreport.h"
#include "exportlist.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>

#include <algorithm>
#include <utility>
#include <vector>

// A child of the window, so it is destroyed with it; both models are only read here, never owned.
ListExport::ListExport(const DeviceListModel* devices, const DeviceFilterModel* shown, QWidget* window)
    : QObject(window), devices_(devices), shown_(shown), window_(window) {}

void ListExport::chooseFile() {
    auto* dialog = new QFileDialog(window_,
                                   QCoreApplication::translate("MainWindow", "Export List"),
                                   QString(),
                                   QCoreApplication::translate("MainWindow", "CSV files (*.csv);;JSON files (*.json)"));
    dialog->setObjectName("exportDialog");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Local files only, as a desktop's own dialog might offer other places.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A name typed without a suffix gets the chosen filter's, so that the
    // file is written in the format the user picked.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // Keeps the default suffix in step with the filter: with JSON chosen, a typed "devices" is
    // saved as devices.json, and with CSV again as devices.csv.
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        dialog->setDefaultSuffix(filter.contains(QLatin1String("*.json")) ? QStringLiteral("json")
                                                                          : QStringLiteral("csv"));
    });
    // The suggested name carries today's date in ISO form (year-month-day) and starts with the CSV
    // suffix, matching the first filter.
    dialog->selectFile(QStringLiteral("devices-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    // Connected to this object, so the write is skipped if ListExport is gone before the user
    // answers; an empty path writes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) {
            write(path);
        }
    });
    // open() returns at once, and WA_DeleteOnClose frees the dialog when it closes, so nothing
    // here waits for or deletes it.
    dialog->open();
}

bool ListExport::write(const QString& path) {
    // A separate copy is built only when Find narrows the rows or a column is sorted (a sortColumn
    // below 0 means unsorted); otherwise the listed order is already the shown one.
    std::optional<lumivex::DeviceTable> shown;
    if (shown_->filtering() || shown_->sortColumn() >= 0) {
        shown = shownDevices();
    }
    // The shown table is moved out rather than copied.
    const lumivex::DeviceTable exported = shown ? std::move(*shown) : listedDevices();
    const std::optional<ExportFailure> failure = exportDeviceList(path, exported, devices_->listedInterfaces());
    if (failure) {
        // An unknown format gets a warning, every other failure a critical box, modal to the
        // window only.
        showErrorBox(window_,
                     failure->message,
                     "exportMessage",
                     Qt::WindowModal,
                     failure->kind == ExportFailure::UnknownFormat ? QMessageBox::Warning : QMessageBox::Critical);
        return false;
    }
    // The file holds only what Find left.
    if (shown_->filtering()) {
        // The first count is what the file holds, the second every listed row, so the user sees
        // how much Find left out.
        emit shareTold(QCoreApplication::translate("MainWindow", "Exported %1 of %2 devices: Find hides the others.")
                           .arg(static_cast<int>(exported.count()))
                           .arg(devices_->rowCount()));
    }
    return true;
}

lumivex::DeviceTable ListExport::listedDevices() const {
    const std::vector<RowFacts>& listed = devices_->listedFacts();
    // Capacity is the listed count but never below 1, so an empty list still makes a table.
    lumivex::DeviceTable table(nullptr, std::max<std::size_t>(1, listed.size()));
    for (const RowFacts& device : listed) {
        table.addRecord(device.record, device.arrival);
    }
    return table;
}

// The devices as the view shows them: those Find leaves, in the table's order.
lumivex::DeviceTable ListExport::shownDevices() const {
    const std::vector<RowFacts>& listed = devices_->listedFacts();
    lumivex::DeviceTable shown(nullptr, std::max<std::size_t>(1, listed.size()));
    // Walks the filter's rows in view order and maps each to its source row; a row that gives no
    // device is skipped.
    for (int row = 0; row < shown_->rowCount(); ++row) {
        if (const std::optional<std::size_t> device = devices_->device(shown_->mapToSource(shown_->index(row, 0)))) {
            shown.addRecord(listed[*device].record, listed[*device].arrival);
        }
    }
    return shown;
}
