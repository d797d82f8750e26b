// SPDX-License-Identifier: MIT
#include "casename.h"
#include "devicefacts.h"
#include "displaytext.h"
#include "interfacelisting.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace lumivex {
namespace {

using namespace lumivex::testing;

// A laptop with a wired LAN (two addresses on it), a Wi-Fi and a loopback.
const InterfaceList Laptop = {
    {1, "lo", {{{127, 0, 0, 1}, {255, 0, 0, 0}}}},
    {2, "eth0", {{{192, 168, 1, 10}, {255, 255, 255, 0}}, {{10, 77, 0, 1}, {255, 255, 0, 0}}}},
    {3, "wlan0", {{{172, 16, 5, 7}, {255, 255, 240, 0}}}},
    {4, "eth1", {}},  // up, but without an IPv4 address
};

// One row of the reachability table: the address a device reported, the index of the interface its
// reply came in on, and the expected verdict. The row's name comes first through NamedCase.
struct ReachCase : testing::NamedCase {
    Ipv4Address device;
    int interfaceIndex;
    Reachability expected;
};

class ReachabilityTable : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachabilityTable, ComesFromTheNetworksOfTheInterfaceTheDeviceAnsweredOn) {
    // Only the networks of the interface the device answered on are checked, so the same address
    // can be ThisNetwork on one interface and OtherNetwork on another.
    EXPECT_EQ(reachabilityOf(GetParam().device, GetParam().interfaceIndex, Laptop), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ReachabilityTable,
    ::testing::Values(ReachCase{"InTheLan", {192, 168, 1, 20}, 2, Reachability::ThisNetwork},
                      ReachCase{"InTheLansSecondNetwork", {10, 77, 200, 3}, 2, Reachability::ThisNetwork},
                      ReachCase{"FreshFromTheBox", {192, 168, 0, 20}, 2, Reachability::OtherNetwork},
                      ReachCase{"InAnotherInterfacesNetwork", {172, 16, 5, 9}, 2, Reachability::OtherNetwork},
                      ReachCase{"NotByteAlignedMaskInside", {172, 16, 15, 254}, 3, Reachability::ThisNetwork},
                      ReachCase{"NotByteAlignedMaskOutside", {172, 16, 16, 1}, 3, Reachability::OtherNetwork},
                      ReachCase{"ZeroAddress", {0, 0, 0, 0}, 2, Reachability::Unknown},
                      ReachCase{"InterfaceGone", {192, 168, 1, 20}, 9, Reachability::Unknown},
                      ReachCase{"InterfaceNotKnown", {192, 168, 1, 20}, 0, Reachability::Unknown},
                      ReachCase{"InterfaceWithoutAddress", {192, 168, 1, 20}, 4, Reachability::Unknown}),
    testing::CaseName());

TEST(NetworkInterfaces, NamesAndNetworksReadAsPeopleWriteThem) {
    EXPECT_EQ(reachabilityName(Reachability::ThisNetwork), "this-network");
    EXPECT_EQ(reachabilityName(Reachability::OtherNetwork), "other-network");
    EXPECT_EQ(reachabilityName(Reachability::Unknown), "unknown");
    EXPECT_EQ(networkText({{192, 168, 1, 10}, {255, 255, 255, 0}}), "192.168.1.0/24");
    EXPECT_EQ(networkText({{172, 16, 5, 7}, {255, 255, 240, 0}}), "172.16.0.0/20");
    EXPECT_EQ(networkText({{10, 1, 2, 3}, {255, 255, 255, 255}}), "10.1.2.3/32");
}

// The loopback interface is always there and has 127.0.0.1/8.
TEST(NetworkInterfaces, ListsLoopbackWithItsNetwork) {
    // The list is read from the machine the test runs on, so the loopback is found by its name
    // "lo" rather than by a fixed index.
    const InterfaceList interfaces = listNetworkInterfaces();
    const auto loopback =
        std::find_if(interfaces.begin(), interfaces.end(), [](const NetworkInterface& i) { return i.name == "lo"; });
    // ASSERT, not EXPECT, so a missing loopback stops the test before the iterator is
    // dereferenced.
    ASSERT_NE(loopback, interfaces.end());
    ASSERT_FALSE(loopback->networks.empty());
    EXPECT_EQ(networkText(loopback->networks.front()), "127.0.0.0/8");
    // findInterface must point into the given list itself, so the pointer equals the element's
    // address.
    EXPECT_EQ(findInterface(interfaces, loopback->index), &*loopback);
}

TEST(DeviceFacts, TellsWhereTheDeviceIsAndWhetherItsPageCanOpen) {
    const DeviceTable table =
        tableOf({deviceReply("Caf\xE9", 192, 168, 0, 20)}, {{2, {192, 168, 0, 20}, 10001, Millis{37}}});
    const DeviceFacts summary = deviceFacts(table, 0, Laptop);
    EXPECT_EQ(summary.name, "Caf\xE9");  // the stored bytes, which a view decodes
    // The stored byte 0xE9 comes back from decodeDeviceText as the two-byte UTF-8 sequence C3 A9.
    EXPECT_EQ(decodeDeviceText(summary.name), "Caf\xC3\xA9");
    EXPECT_EQ(summary.address, "192.168.0.20");
    EXPECT_EQ(summary.url, "http://192.168.0.20");
    EXPECT_EQ(summary.interfaceName, "eth0");
    // eth0 has two networks, and the summary carries both.
    ASSERT_EQ(summary.interfaceNetworks.size(), 2u);
    EXPECT_EQ(summary.sender, "192.168.0.20:10001");
    EXPECT_FALSE(summary.senderDiffers);
    EXPECT_EQ(summary.reachability, Reachability::OtherNetwork);
    EXPECT_EQ(summary.answeredMs, 37);
}

TEST(DeviceFacts, KeepsASenderThatIsNotTheDevicesOwnAddress) {
    const DeviceTable table =
        tableOf({deviceReply("Relay", 192, 168, 1, 20)}, {{2, {192, 168, 1, 1}, 5000, Millis{5}}});
    const DeviceFacts summary = deviceFacts(table, 0, Laptop);
    EXPECT_EQ(summary.sender, "192.168.1.1:5000");
    EXPECT_TRUE(summary.senderDiffers);
    EXPECT_EQ(summary.reachability, Reachability::ThisNetwork);
}

TEST(DeviceFacts, SaysNothingItDoesNotKnow) {
    const DeviceTable table = tableOf({deviceReply("Lost", 10, 77, 1, 20)});
    const DeviceFacts summary = deviceFacts(table, 0, Laptop);
    EXPECT_EQ(summary.interfaceName, "");
    EXPECT_FALSE(summary.sender.has_value());
    EXPECT_FALSE(summary.senderDiffers);
    EXPECT_EQ(summary.reachability, Reachability::Unknown);
}

}  // namespace
}  // namespace lumivex
