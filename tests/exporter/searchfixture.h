// SPDX-License-Identifier: MIT
// Searches of a watch without a network, for the exporter's tests, its
// fuzzing and its benchmark: each device a reply in a table, on one interface.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"
#include "replyformat.h"
#include "watchcycle.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumivex::test {

struct FakeDevice {
    std::string name;  // bytes, at most 64 kept
    Ipv4Address address{};
};

// The interface every fake device answers on: eth0, 10.77.1.1/24.
inline InterfaceList fakeInterfaces() {
    NetworkInterface eth0;
    eth0.index = 2;
    eth0.name = "eth0";
    eth0.networks.push_back({{10, 77, 1, 1}, {255, 255, 255, 0}});
    eth0.up = true;
    eth0.broadcast = true;
    return {eth0};
}

// The table of a search in which exactly these devices answer (as many as a
// table of `tableLimit` keeps).
inline DeviceTable fakeTable(const std::vector<FakeDevice>& devices, std::size_t tableLimit = DeviceLimit) {
    DeviceTable table(nullptr, tableLimit);
    for (const FakeDevice& device : devices) {
        const Datagram datagram = encodeDeviceReply(device.name, device.address);
        ReplyBuffer buffer{};
        for (std::size_t i = 0; i < datagram.size() && i < buffer.size(); ++i) {
            buffer[i] = datagram[i];
        }
        Arrival arrival;
        arrival.interfaceIndex = 2;
        arrival.sender = device.address;
        arrival.senderPort = 10001;
        table.addReply(buffer, arrival);
    }
    return table;
}

// A search's start and end, `at` seconds after the start of 2026 (it takes 2 s).
inline WatchTime fakeStart(int at) {
    return {Millis{static_cast<Millis::rep>(at) * 1000}, SystemTime{} + std::chrono::seconds(1767225600LL + at)};
}
inline WatchTime fakeEnd(int at) {
    const WatchTime start = fakeStart(at);
    return {start.steady + Millis{2000}, start.wall + std::chrono::seconds(2)};
}

// One whole search at `at` seconds after the start of 2026 in which exactly
// these devices answer (as many as a table of `tableLimit` keeps), while the
// system drops `dropped` other replies.
inline std::vector<WatchReport> fakeSearch(WatchCycle& cycle, const std::vector<FakeDevice>& devices, int at,
                                           std::uint64_t dropped = 0, std::size_t tableLimit = DeviceLimit) {
    cycle.searchStarted(fakeStart(at));
    const DeviceTable table = fakeTable(devices, tableLimit);
    return cycle.searchEnded(fakeEnd(at), table, fakeInterfaces(), dropped);
}

// The same search, its reports told to `tell` one at a time.
inline void fakeSearchTelling(WatchCycle& cycle, const std::vector<FakeDevice>& devices, int at,
                              const WatchReportSink& tell) {
    cycle.searchStarted(fakeStart(at));
    const DeviceTable table = fakeTable(devices);
    cycle.searchEnded(fakeEnd(at), AnswerPairing(cycle, table, fakeInterfaces()), 0, tell);
}

}  // namespace lumivex::test
