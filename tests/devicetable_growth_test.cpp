// SPDX-License-Identifier: MIT
// The table grows as devices arrive, up to its bound, and says when the
// bound dropped a device.
#include "devicetable.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumivex {
namespace {

using testing::bufferWith;
using testing::deviceReply;

ReplyBuffer numbered(std::size_t n) {
    return bufferWith(deviceReply(
        "AP", 10, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)));
}

// Across several blocks every device keeps its place, and a repeat of any of
// them, early or late, is still told apart from a new one.
TEST(DeviceTableGrowth, KeepsOrderAndRepeatsAcrossBlocks) {
    DeviceTable table;
    constexpr std::size_t Devices = 5000;
    for (std::size_t n = 0; n < Devices; ++n) {
        ASSERT_TRUE(table.addReply(numbered(n))) << n;
    }
    for (const std::size_t n : {0u, 1023u, 1024u, 2047u, 4999u}) {
        EXPECT_FALSE(table.addReply(numbered(n))) << n;
        EXPECT_EQ(table.deviceAddress(n), "10.0." + std::to_string(n >> 8) + "." + std::to_string(n & 0xFF));
    }
    EXPECT_EQ(table.count(), Devices);
    EXPECT_FALSE(table.limitReached());
}

TEST(DeviceTableGrowth, TheBoundDropsNewDevicesAndSaysSoButNotForRepeats) {
    DeviceTable table(nullptr, 3);
    for (std::size_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(table.addReply(numbered(n)));
    }
    EXPECT_FALSE(table.addReply(numbered(1)));
    EXPECT_FALSE(table.limitReached()) << "a repeat is no dropped device";
    EXPECT_FALSE(table.addReply(numbered(7)));
    EXPECT_TRUE(table.limitReached());
    EXPECT_EQ(table.count(), 3u);
    table.clear();
    EXPECT_FALSE(table.limitReached());
    EXPECT_TRUE(table.addReply(numbered(7)));
}

// After a clear the grown table is empty and takes devices as a new one would.
TEST(DeviceTableGrowth, ClearForgetsDevicesOfEveryBlock) {
    DeviceTable table;
    for (std::size_t n = 0; n < 2500; ++n) {
        table.addReply(numbered(n));
    }
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(table.addReply(numbered(2499)));
    EXPECT_TRUE(table.addReply(numbered(0)));
    EXPECT_EQ(table.deviceAddress(0), "10.0.9.195");
}

TEST(DeviceTableGrowth, TheBoundIsAtLeastABroadcastDomainsWorth) {
    EXPECT_GE(DeviceLimit, 65536u);
    EXPECT_EQ(DeviceTable().limit(), DeviceLimit);
    EXPECT_EQ(DeviceTable(nullptr, DeviceLimit * 2).limit(), DeviceLimit);
}

}  // namespace
}  // namespace lumivex
