// SPDX-License-Identifier: MIT
#include "exportlist.h"

#include "deviceformats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <string>

std::optional<ExportFailure> exportDeviceList(const QString& path, const lumivex::DeviceTable& devices,
                                              const lumivex::InterfaceList& interfaces) {
    // Lowercasing makes "Devices.CSV" export as CSV just as "devices.csv" does.
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string contents;
    if (suffix == QLatin1String("csv")) {
        contents = lumivex::deviceTableCsv(devices, interfaces);
    } else if (suffix == QLatin1String("json")) {
        contents = lumivex::deviceTableJson(devices, interfaces);
    } else {
        // Returned before any file is opened, so an existing file of that name is left untouched.
        return ExportFailure{ExportFailure::UnknownFormat,
                             QCoreApplication::translate("ExportList",
                                                         "The list was not exported: the name of %1 ends in neither "
                                                         ".csv nor .json. Choose a name ending in .csv for CSV or in "
                                                         ".json for JSON.")
                                 .arg(QDir::toNativeSeparators(path))};
    }
    // The file is replaced only once the whole list is written: a failed
    // write leaves whatever was there before.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(contents.size());
    // A short write counts as a failure, so commit is never reached and the earlier file stays. An
    // uncommitted QSaveFile drops its temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.data(), size) != size || !file.commit()) {
        return ExportFailure{ExportFailure::WriteFailed,
                             QCoreApplication::translate("ExportList", "The list could not be written to %1:\n%2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString())};
    }
    return std::nullopt;
}
