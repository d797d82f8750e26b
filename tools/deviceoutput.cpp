// SPDX-License-Identifier: MIT
#include "deviceoutput.h"

#include "processio.h"

#include <stdexcept>

namespace lumivex {

// Only CSV has a header. The empty string for other formats lets outputTable and DeviceStream
// prepend it unconditionally.
std::string outputHeader(OutputFormat format) {
    return format == OutputFormat::Csv ? std::string(CsvHeader) : std::string();
}

std::string outputDevice(OutputFormat format, const DeviceTable& table, std::size_t n,
                         const InterfaceList& interfaces) {
    switch (format) {
    case OutputFormat::Lines: return deviceLine(table, n);
    case OutputFormat::JsonLines: return deviceJsonLine(table, n, interfaces);
    case OutputFormat::Csv: return deviceCsvRow(table, n, interfaces);
    // Json, and any value outside the enum, leaves the switch and reaches the throw below.
    case OutputFormat::Json: break;
    }
    throw std::logic_error("a JSON array is printed whole, not one device at a time");
}

// Json is built whole. Other formats are the header, then devices by index, so an empty table
// gives just the CSV header or nothing.
std::string outputTable(OutputFormat format, const DeviceTable& table, const InterfaceList& interfaces) {
    if (format == OutputFormat::Json) {
        return deviceTableJson(table, interfaces);
    }
    std::string text = outputHeader(format);
    for (std::size_t n = 0; n < table.count(); ++n) {
        text += outputDevice(format, table, n, interfaces);
    }
    return text;
}

DeviceStream::DeviceStream(int fd, OutputFormat format, ProgressLine& progress, InterfaceReader readInterfaces)
    : fd_(fd), format_(format), progress_(progress), readInterfaces_(std::move(readInterfaces)) {
    // Rejected at construction, since deviceStored prints one device at a time and a JSON array
    // cannot be written that way.
    if (format_ == OutputFormat::Json) {
        throw std::logic_error("a JSON array is printed whole, not one device at a time");
    }
}

void DeviceStream::searchStarted() {
    // Read afresh at every search start. The header is written before the progress line first
    // appears.
    interfaces_ = readInterfaces_();
    write(outputHeader(format_));
    progress_.searchStarted();
}

void DeviceStream::deviceStored(const DeviceTable& devices, std::size_t index) {
    // An interface that came up after the search started is not in the list
    // read then; one look again names it instead of printing it as unknown.
    const int arrivedOn = devices.deviceArrival(index).interfaceIndex;
    // Interface index 0 means the arrival names no interface, so no re-read is attempted.
    if (arrivedOn != 0 && findInterface(interfaces_, arrivedOn) == nullptr) {
        interfaces_ = readInterfaces_();
    }
    // Formatted before the progress line is cleared, so the blank moment lasts only as long as the
    // write.
    const std::string text = outputDevice(format_, devices, index, interfaces_);
    progress_.clear();
    write(text);
    progress_.show();
}

void DeviceStream::write(const std::string& text) const {
    // writeFully yields the errno or 0. Any failure becomes WriteFailed and unwinds through the
    // caller's search.
    if (const int errnum = writeFully(fd_, text); errnum != 0) {
        throw WriteFailed(errnum);
    }
}

}  // namespace lumivex
