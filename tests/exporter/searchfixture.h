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

// One whole search at `at` seconds after the start of 2026 in which exactly
// these devices answer (as many as a table of `tableLimit` keeps), while the
// system drops `dropped` other replies.
inline std::vector<WatchReport> fakeSearch(WatchCycle& cycle, const std::vector<FakeDevice>& devices, int at,
                                           std::uint64_t dropped = 0, std::size_t tableLimit = DeviceLimit) {
    const SystemTime wall = SystemTime{} + std::chrono::seconds(1767225600LL + at);
    const Millis steady{static_cast<Millis::rep>(at) * 1000};
    cycle.searchStarted({steady, wall});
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
    return cycle.searchEnded({steady + Millis{2000}, wall + std::chrono::seconds(2)}, table, fakeInterfaces(), dropped);
}

}  // namespace lumivex::test
