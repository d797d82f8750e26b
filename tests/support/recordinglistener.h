// SPDX-License-Identifier: MIT
// A listener that writes down what a search told it, for the tests of the
// run and its drivers.
#pragma once

#include "devicetable.h"
#include "searchlistener.h"

#include <string>
#include <vector>

namespace lumivex::testing {

class RecordingListener : public SearchListener {
public:
    void searchStarted() override { events.push_back("started"); }
    void deviceStored(const DeviceTable& devices, std::size_t index) override {
        stored.push_back(devices.deviceCaption(index));
    }
    void searchFinished(const DeviceTable& devices) override {
        events.push_back("finished");
        record(devices);
    }
    void searchFailed(const DeviceTable& devices, const SocketError& error) override {
        events.push_back("failed " + error.call());
        record(devices);
    }

    std::vector<std::string> events;
    // The caption of each device the moment it was stored.
    std::vector<std::string> stored;
    // The captions of the devices the run ended with, in table order.
    std::vector<std::string> captions;

private:
    void record(const DeviceTable& devices) {
        captions.clear();
        for (std::size_t n = 0; n < devices.count(); ++n) {
            captions.push_back(devices.deviceCaption(n));
        }
    }
};

}  // namespace lumivex::testing
