// SPDX-License-Identifier: MIT
// Writing the listed devices to a file, with the command-line tool's columns.
// It opens no box: what went wrong comes back as the text to show.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"

#include <QString>

#include <optional>

struct ExportFailure {
    enum Kind {
        UnknownFormat,  // the name ends in neither .csv nor .json: nothing was tried
        WriteFailed,    // the file could not be written; whatever was there stays
    };
    Kind kind;
    QString message;  // as a box shows it, in the user's language
};

// Writes the devices to the file at path, as CSV or JSON by its extension
// (in any case). Nothing when the whole list was written.
std::optional<ExportFailure> exportDeviceList(const QString& path, const lumivex::DeviceTable& devices,
                                              const lumivex::InterfaceList& interfaces);
