// SPDX-License-Identifier: MIT
// The devices of one search as lumivex-discover prints them: the whole table
// at the end, or one device at a time the moment it is stored.
#pragma once

#include "deviceformats.h"
#include "progressline.h"
#include "searchlistener.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace lumivex {

enum class OutputFormat { Lines, Json, JsonLines, Csv };

// What comes before the first device: the CSV header, nothing otherwise.
std::string outputHeader(OutputFormat format);
// Device n as one line (one CSV row, one JSON Lines object); not for Json,
// whose array is whole only once the search is over.
std::string outputDevice(OutputFormat format, const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);
// The whole table: outputHeader and outputDevice of every device, or the JSON array.
std::string outputTable(OutputFormat format, const DeviceTable& table, const InterfaceList& interfaces);

// A write to the output failed; errnum is the failed call's errno.
class WriteFailed : public std::runtime_error {
public:
    explicit WriteFailed(int errnum) : std::runtime_error("write failed"), errnum_(errnum) {}
    int errnum() const { return errnum_; }

private:
    int errnum_;
};

// Reads the interfaces as they are now; tests give their own.
using InterfaceReader = std::function<InterfaceList()>;

// Prints each new device the moment the run stores it, with one unbuffered
// write, so that a reader of a pipe sees it while the search goes on. The
// progress line is blanked around each device, so that on a terminal the
// device does not land behind it. WriteFailed leaves the run through the
// driver, which ends the program.
class DeviceStream : public SearchListener {
public:
    DeviceStream(int fd, OutputFormat format, ProgressLine& progress, InterfaceReader readInterfaces);

    void searchStarted() override;
    void deviceStored(const DeviceTable& devices, std::size_t index) override;
    void searchFinished(const DeviceTable& devices) override { progress_.searchFinished(devices); }
    void searchFailed(const DeviceTable& devices, const SocketError& error) override {
        progress_.searchFailed(devices, error);
    }

private:
    void write(const std::string& text) const;

    int fd_;
    OutputFormat format_;
    ProgressLine& progress_;
    InterfaceReader readInterfaces_;
    InterfaceList interfaces_;
};

}  // namespace lumivex
