// SPDX-License-Identifier: MIT
// Copying devices from one table into another, as the window does when a
// watched search's device joins the listed ones: the copy is the device its
// reply made, with the arrival given, and a device the table holds already
// is not stored twice, whichever way it came in.
#include "devicetable.h"
#include "casename.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivex {
namespace {

using namespace lumivex::testing;

const Bytes DeviceA = deviceReply("A", 10, 77, 1, 1);
const Bytes DeviceB = deviceReply("B", 10, 77, 1, 2);
const Bytes DeviceC = deviceReply("C", 10, 77, 1, 3);
// B again with one more field: another device to the table, the same name and address.
const Bytes DeviceBWithType7 =
    reply(concat({field(12, text("B")), field(2, addressValue(10, 77, 1, 2)), field(7, {1})}));

const Arrival OnEth1{3, {10, 77, 1, 1}, 10001, Millis{40}};
const Arrival OnEth2{4, {10, 77, 2, 9}, 5000, Millis{900}};

// Every stored record hashes alike: only the whole comparison tells them apart.
std::uint64_t sameHash(std::span<const std::uint8_t> /*record*/) {
    return 7;
}

std::vector<std::string> captions(const DeviceTable& table) {
    std::vector<std::string> result;
    for (std::size_t n = 0; n < table.count(); ++n) {
        result.push_back(table.deviceCaption(n));
    }
    return result;
}

struct CopyCase : NamedCase {
    std::vector<Bytes> held;    // read into the target by addReply first
    std::vector<Bytes> copied;  // then copied, in order, from a search's table
    std::size_t limit;
    bool collidingHash;
    std::vector<bool> added;            // what each copy returned
    std::vector<std::string> captions;  // the target's devices at the end
    bool limitReached;
};

class RecordCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(RecordCopy, StoresEachDeviceOnce) {
    const CopyCase& c = GetParam();
    DeviceTable target(c.collidingHash ? sameHash : nullptr, c.limit);
    for (const Bytes& reply : c.held) {
        ASSERT_TRUE(target.addReply(bufferWith(reply), OnEth1));
    }
    const DeviceTable search = tableOf(c.copied);
    std::vector<bool> added;
    for (std::size_t n = 0; n < search.count(); ++n) {
        added.push_back(target.addRecord(search.device(n), OnEth2));
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(captions(target), c.captions);
    EXPECT_EQ(target.limitReached(), c.limitReached);
    // What the table held keeps its own arrival; each copy has the one given.
    for (std::size_t n = 0; n < target.count(); ++n) {
        const Arrival& expected = n < c.held.size() ? OnEth1 : OnEth2;
        EXPECT_EQ(target.deviceArrival(n).interfaceIndex, expected.interfaceIndex) << "device " << n;
        EXPECT_EQ(target.deviceArrival(n).sender, expected.sender) << "device " << n;
        EXPECT_EQ(target.deviceArrival(n).answeredAfter, expected.answeredAfter) << "device " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, RecordCopy,
                         ::testing::Values(CopyCase{"IntoEmptyTable",
                                                    {},
                                                    {DeviceA, DeviceB},
                                                    DeviceLimit,
                                                    false,
                                                    {true, true},
                                                    {"A 10.77.1.1", "B 10.77.1.2"},
                                                    false},
                                           CopyCase{"AfterHeldDevices",
                                                    {DeviceA},
                                                    {DeviceB, DeviceC},
                                                    DeviceLimit,
                                                    false,
                                                    {true, true},
                                                    {"A 10.77.1.1", "B 10.77.1.2", "C 10.77.1.3"},
                                                    false},
                                           CopyCase{"HeldDeviceNotStoredTwice",
                                                    {DeviceA, DeviceB},
                                                    {DeviceB, DeviceC},
                                                    DeviceLimit,
                                                    false,
                                                    {false, true},
                                                    {"A 10.77.1.1", "B 10.77.1.2", "C 10.77.1.3"},
                                                    false},
                                           CopyCase{"OtherFieldsAreAnotherDevice",
                                                    {DeviceB},
                                                    {DeviceBWithType7},
                                                    DeviceLimit,
                                                    false,
                                                    {true},
                                                    {"B 10.77.1.2", "B 10.77.1.2"},
                                                    false},
                                           CopyCase{"CollidingHashesToldApart",
                                                    {DeviceA},
                                                    {DeviceA, DeviceB, DeviceC},
                                                    DeviceLimit,
                                                    true,
                                                    {false, true, true},
                                                    {"A 10.77.1.1", "B 10.77.1.2", "C 10.77.1.3"},
                                                    false},
                                           CopyCase{"FullTableRefuses",
                                                    {DeviceA},
                                                    {DeviceB, DeviceC},
                                                    2,
                                                    false,
                                                    {true, false},
                                                    {"A 10.77.1.1", "B 10.77.1.2"},
                                                    true},
                                           CopyCase{"FullTableStillKnowsItsOwn",
                                                    {DeviceA, DeviceB},
                                                    {DeviceA},
                                                    2,
                                                    false,
                                                    {false},
                                                    {"A 10.77.1.1", "B 10.77.1.2"},
                                                    false}),
                         CaseName{});

// A copied device is found again by its reply, and the other way round: both
// ways read the same record and hash it alike.
TEST(RecordCopy, CopiedDeviceRepeatsItsReply) {
    DeviceTable target;
    const DeviceTable search = tableOf({DeviceA});
    ASSERT_TRUE(target.addRecord(search.device(0), OnEth2));
    EXPECT_FALSE(target.addReply(bufferWith(DeviceA), OnEth1));
    EXPECT_EQ(target.count(), 1u);
    EXPECT_EQ(target.device(0), search.device(0));
    EXPECT_EQ(target.deviceFields(0).size(), search.deviceFields(0).size());
}

// Past one block of storage, and after clear(): the copies stay whole and
// findable as the table grows and is reused.
TEST(RecordCopy, ManyCopiesAcrossBlocksAndClear) {
    std::vector<Bytes> replies;
    for (int n = 0; n < 2500; ++n) {
        replies.push_back(deviceReply(
            "D" + std::to_string(n), 10, 78, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 255)));
    }
    const DeviceTable search = tableOf(replies);
    DeviceTable target;
    for (int round = 0; round < 2; ++round) {
        target.clear();
        for (std::size_t n = 0; n < search.count(); ++n) {
            ASSERT_TRUE(target.addRecord(search.device(n), OnEth2)) << "device " << n << " round " << round;
        }
        for (std::size_t n = 0; n < search.count(); ++n) {
            ASSERT_FALSE(target.addRecord(search.device(n), OnEth1)) << "device " << n << " round " << round;
        }
        EXPECT_EQ(captions(target), captions(search));
    }
}

}  // namespace
}  // namespace lumivex
