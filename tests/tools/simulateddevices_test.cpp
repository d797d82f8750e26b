// SPDX-License-Identifier: MIT
// The simulator's own datagrams: replies given as hex on its command line,
// and the devices it makes up.
#include "simoptions.h"
#include "simulateddevices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumivex {
namespace {

TEST(ParseHexDatagram, AcceptsSeparatorsAndBothCases) {
    EXPECT_EQ(parseHexDatagram("01:00 00 0aFf"), (Datagram{0x01, 0x00, 0x00, 0x0A, 0xFF}));
    EXPECT_EQ(parseHexDatagram(""), Datagram{});
    EXPECT_EQ(parseHexDatagram(std::string(2 * MaxDatagramLength, 'a'))->size(), MaxDatagramLength);
    EXPECT_FALSE(parseHexDatagram(std::string(2 * MaxDatagramLength + 2, 'a')));
    EXPECT_FALSE(parseHexDatagram("0 1"));
}

TEST(GeneratedDevices, HaveDistinctAddressesAcrossTheWholeRange) {
    std::set<Ipv4Address> seen;
    for (std::uint32_t index = 1; index <= MaxSimulatedReplies; ++index) {
        ASSERT_TRUE(seen.insert(generatedDeviceAddress(index)).second) << index;
    }
    EXPECT_EQ(generatedDeviceName(7), "Sim-AP-0007");
    EXPECT_EQ(generatedDeviceName(12345), "Sim-AP-12345");
}

}  // namespace
}  // namespace lumivex
