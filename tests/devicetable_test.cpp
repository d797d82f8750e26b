#include "devicetable.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace lumivex {
namespace {

using namespace lumivex::testing;

const Bytes RoofAp = Hex("01 00 00 17, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14");

// Slots are packed: their flag is read by value, never bound to a reference.
bool IsFilled(const FieldSlot& slot) { return slot.Filled == SlotFilled; }

// Feeds datagrams to a table the way a run does; returns AddReply's results
// (nothing for datagrams that fail the prefix test).
std::vector<bool> Feed(DeviceTable& table, const std::vector<Bytes>& datagrams) {
    std::vector<bool> added;
    for (const Bytes& datagram : datagrams) {
        const ReplyBuffer buffer = BufferWith(datagram);
        if (IsDiscoveryReply(buffer)) {
            added.push_back(table.AddReply(buffer));
        }
    }
    return added;
}

std::vector<std::string> Captions(const DeviceTable& table) {
    std::vector<std::string> captions;
    for (std::size_t n = 0; n < table.Count(); ++n) {
        captions.push_back(table.DeviceCaption(n));
    }
    return captions;
}

struct ReadingCase {
    const char* name;
    std::vector<Bytes> datagrams;
    std::vector<std::string> captions;
    std::vector<bool> added;
};

class ReadingRules : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingRules, ListsTheDistinctDevicesInOrderOfArrival) {
    const ReadingCase& c = GetParam();
    DeviceTable table;
    EXPECT_EQ(Feed(table, c.datagrams), c.added);
    EXPECT_EQ(Captions(table), c.captions);
}

const Bytes DeviceA = DeviceReply("A", 10, 0, 0, 1);
const Bytes DeviceB = DeviceReply("B", 10, 0, 0, 2);
const Bytes DeviceC = DeviceReply("C", 10, 0, 0, 3);
const Bytes TwoNames = Hex("01 00 00 1D, 0C 00 05 41 42 00 43 44, 0C 00 05 4F 74 68 65 72, 02 00 0A 00 00 00 00 00 00 AC 10 00 01");
const Bytes OneName = Hex("01 00 00 15, 0C 00 05 41 42 00 43 44, 02 00 0A 00 00 00 00 00 00 AC 10 00 01");
const Bytes Type7One = Reply(Concat({Field(12, Text("Twin")), Field(2, AddressValue(10, 1, 1, 1)), Field(7, {1})}));
const Bytes Type7Two = Reply(Concat({Field(12, Text("Twin")), Field(2, AddressValue(10, 1, 1, 1)), Field(7, {2})}));
const Bytes Type7None = Reply(Concat({Field(12, Text("Twin")), Field(2, AddressValue(10, 1, 1, 1))}));

INSTANTIATE_TEST_SUITE_P(
    Datagrams, ReadingRules,
    ::testing::Values(
        ReadingCase{"NameAndAddress", {RoofAp}, {"Roof-AP 192.168.1.20"}, {true}},
        ReadingCase{"SameReplyTwice", {RoofAp, RoofAp}, {"Roof-AP 192.168.1.20"}, {true, false}},
        ReadingCase{"FieldsInOtherOrderRepeat",
                    {RoofAp, Hex("01 00 00 17, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14, 0C 00 07 52 6F 6F 66 2D 41 50")},
                    {"Roof-AP 192.168.1.20"},
                    {true, false}},
        ReadingCase{"RepeatKeepsPlaces", {DeviceA, DeviceB, DeviceC, DeviceA},
                    {"A 10.0.0.1", "B 10.0.0.2", "C 10.0.0.3"}, {true, true, true, false}},
        ReadingCase{"RepeatBetween", {DeviceA, DeviceB, DeviceA, DeviceC},
                    {"A 10.0.0.1", "B 10.0.0.2", "C 10.0.0.3"}, {true, true, false, true}},
        ReadingCase{"OtherFieldDiffers", {Type7One, Type7Two}, {"Twin 10.1.1.1", "Twin 10.1.1.1"}, {true, true}},
        ReadingCase{"OtherFieldInOneOnly", {Type7One, Type7None}, {"Twin 10.1.1.1", "Twin 10.1.1.1"}, {true, true}},
        ReadingCase{"FirstFieldOfATypeWins", {TwoNames, OneName}, {"AB 172.16.0.1"}, {true, false}},
        ReadingCase{"AddressOnly", {Hex("01 00 00 0D, 02 00 0A 00 00 00 00 00 00 C0 A8 00 09")}, {" 192.168.0.9"}, {true}},
        ReadingCase{"ShortAddressValue", {Reply(Field(2, Hex("01 02 03 04 05 06 C0 A8")))}, {" 192.168.0.0"}, {true}},
        ReadingCase{"UnreadByteIgnored", {Hex("01 00 00 06, 0C 01 03 61 62 63")}, {"abc 0.0.0.0"}, {true}},
        ReadingCase{"RequestIsAnEmptyDevice", {Bytes(DiscoveryRequest.begin(), DiscoveryRequest.end()), Hex("01 00 00 00")},
                    {" 0.0.0.0"}, {true, false}},
        ReadingCase{"SingleByteIsAnEmptyDevice", {Hex("01")}, {" 0.0.0.0"}, {true}},
        ReadingCase{"NotReplies", {Hex("02 00 00 00"), Hex("01 01 00 00"), Hex("01 00 01 00"), Bytes{}}, {}, {}},
        // N reaches three zero bytes behind the datagram: a filled empty field of type 0.
        ReadingCase{"FieldAreaBeyondDatagram",
                    {RoofAp, Hex("01 00 00 1A, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14")},
                    {"Roof-AP 192.168.1.20", "Roof-AP 192.168.1.20"},
                    {true, true}},
        // The buffer is zero-filled before every datagram: an ignored
        // datagram leaves nothing behind for the next reply to read.
        ReadingCase{"IgnoredDatagramLeavesNoTrace", {Hex("02 00 00 00 0C 00 03 58 59 5A"), Hex("01 00 00 06")},
                    {" 0.0.0.0"}, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseReply, ReadsStaleBytesOfTheBufferWhereTheFieldAreaReachesThem) {
    // Without the zero-fill, the field area of a short reply reaches over what
    // an earlier datagram left in the buffer.
    ReplyBuffer buffer = BufferWith(Hex("02 00 00 00 0C 00 03 58 59 5A"));
    const Bytes reply = Hex("01 00 00 06");
    std::copy(reply.begin(), reply.end(), buffer.begin());
    DeviceRecord record{};
    ParseReply(buffer, record);
    EXPECT_EQ(record.Slots[NameFieldType].Length, 3);
    EXPECT_EQ(std::memcmp(record.Slots[NameFieldType].Value, "XYZ", 3), 0);
}

TEST(ParseReply, StoresAValueLongerThanTheSlotCutWithItsReceivedLength) {
    const Bytes name(70, 'N');
    DeviceTable table;
    Feed(table, {Reply(Field(NameFieldType, name))});
    const FieldSlot& slot = table.Device(0).Slots[NameFieldType];
    EXPECT_TRUE(IsFilled(slot));
    EXPECT_EQ(slot.Length, 70);
    EXPECT_EQ(table.DeviceName(0), std::string(64, 'N'));
}

TEST(ParseReply, NameFillingTheSlotEndsAtTheEndOfTheSlot) {
    DeviceTable table;
    Feed(table, {DeviceReply(std::string(64, 'x'), 1, 2, 3, 4)});
    EXPECT_EQ(table.DeviceCaption(0), std::string(64, 'x') + " 1.2.3.4");
}

TEST(ParseReply, StopsAtTheFirstFieldThatWouldReachBeyondTheBuffer) {
    // Field area of 197 bytes: a name, then a field whose 255-byte value
    // would run past byte 200, then an address that must not be read either.
    Bytes fields = Concat({Field(NameFieldType, Text("Hello")), Hex("07 00 FF")});
    fields.resize(197 - 13, 0xAA);
    fields = Concat({fields, Field(AddressFieldType, AddressValue(9, 9, 9, 9))});
    ASSERT_EQ(fields.size(), 197u);
    const ReplyBuffer buffer = BufferWith(Reply(fields));
    DeviceRecord record{};
    ParseReply(buffer, record);
    EXPECT_TRUE(IsFilled(record.Slots[NameFieldType]));
    EXPECT_FALSE(IsFilled(record.Slots[7]));
    EXPECT_FALSE(IsFilled(record.Slots[AddressFieldType]));
}

TEST(ParseReply, ReadsAFieldThatEndsExactlyAtTheLastByte) {
    Bytes fields = Field(NameFieldType, Bytes(194, 'z'));  // 4 + 3 + 194 = 201 bytes
    const ReplyBuffer buffer = BufferWith(Reply(fields));
    DeviceRecord record{};
    ParseReply(buffer, record);
    EXPECT_TRUE(IsFilled(record.Slots[NameFieldType]));
    EXPECT_EQ(record.Slots[NameFieldType].Length, 194);
}

TEST(ParseReply, NeverReadsAFieldHeaderPastTheBuffer) {
    // N = 255 and fields of length 0 step one header at a time up to the end:
    // the last header that fits starts at byte 196; one starting at 199 would
    // have its length byte beyond the buffer.
    ReplyBuffer buffer{};
    buffer[0] = 1;
    buffer[3] = 0xFF;
    for (std::size_t p = 4; p < buffer.size(); p += 3) {
        buffer[p] = static_cast<std::uint8_t>(p);  // distinct types
    }
    DeviceRecord record{};
    ParseReply(buffer, record);
    EXPECT_TRUE(IsFilled(record.Slots[196]));
    EXPECT_FALSE(IsFilled(record.Slots[199]));
}

TEST(DeviceTable, GrowsPastElevenDevicesUpToTheLimitThenDropsNewOnes) {
    DeviceTable table;
    for (std::size_t i = 0; i < DeviceLimit; ++i) {
        ASSERT_TRUE(table.AddReply(BufferWith(DeviceReply("AP", 10, 1, static_cast<std::uint8_t>(i >> 8),
                                                          static_cast<std::uint8_t>(i)))));
    }
    EXPECT_EQ(table.Count(), DeviceLimit);
    EXPECT_FALSE(table.AddReply(BufferWith(DeviceReply("late", 10, 2, 0, 0))));
    EXPECT_FALSE(table.AddReply(BufferWith(DeviceReply("AP", 10, 1, 0, 5))));
    EXPECT_EQ(table.Count(), DeviceLimit);
    EXPECT_EQ(table.DeviceCaption(0), "AP 10.1.0.0");
    EXPECT_EQ(table.DeviceCaption(1023), "AP 10.1.3.255");
}

TEST(DeviceTable, ClearForgetsEveryDevice) {
    DeviceTable table;
    Feed(table, {DeviceA, DeviceB});
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(Feed(table, {DeviceB, DeviceA}), (std::vector<bool>{true, true}));
    EXPECT_EQ(Captions(table), (std::vector<std::string>{"B 10.0.0.2", "A 10.0.0.1"}));
}

TEST(DeviceTable, TextsOfADeviceOutOfRangeThrow) {
    DeviceTable table;
    EXPECT_THROW(table.DeviceCaption(0), std::out_of_range);
    Feed(table, {RoofAp});
    EXPECT_EQ(table.DeviceName(0), "Roof-AP");
    EXPECT_EQ(table.DeviceAddress(0), "192.168.1.20");
    EXPECT_EQ(table.DeviceUrl(0), "http://192.168.1.20");
    EXPECT_THROW(table.DeviceUrl(1), std::out_of_range);
}

TEST(DeviceTable, UrlTakesEveryAddressWhole) {
    DeviceTable table;
    Feed(table, {DeviceReply("max", 255, 255, 255, 255), DeviceReply("zero", 0, 0, 0, 0)});
    EXPECT_EQ(table.DeviceUrl(0), "http://255.255.255.255");
    EXPECT_EQ(table.DeviceUrl(1), "http://0.0.0.0");
}

// The indexed repeat test must give exactly what comparing with every stored
// record in order gives. Replies are drawn from a small pool of fields so
// that repeats, reorderings and near-misses are frequent.
TEST(DeviceTable, IndexedRepeatTestAgreesWithAPlainScan) {
    std::mt19937 random(20261212);
    const std::vector<Bytes> pool = {Field(12, Text("a")), Field(12, Text("b")), Field(2, AddressValue(1, 2, 3, 4)),
                                     Field(2, AddressValue(1, 2, 3, 5)), Field(7, {}), Field(7, {0}),
                                     Field(200, Bytes(80, 1)), Field(200, Bytes(81, 1)), Field(0, {})};
    DeviceTable table;
    std::vector<DeviceRecord> reference;
    for (int round = 0; round < 4000; ++round) {
        Bytes fields;
        const int fieldCount = static_cast<int>(random() % 4);
        for (int f = 0; f < fieldCount; ++f) {
            const Bytes& field = pool[random() % pool.size()];
            fields.insert(fields.end(), field.begin(), field.end());
        }
        const ReplyBuffer buffer = BufferWith(Reply(fields));
        auto parsed = std::make_unique<DeviceRecord>();
        ParseReply(buffer, *parsed);
        bool repeat = false;
        for (const DeviceRecord& stored : reference) {
            repeat = repeat || std::memcmp(&stored, parsed.get(), sizeof(DeviceRecord)) == 0;
        }
        if (!repeat) {
            reference.push_back(*parsed);
        }
        ASSERT_EQ(table.AddReply(buffer), !repeat) << "round " << round;
    }
    ASSERT_EQ(table.Count(), reference.size());
    for (std::size_t n = 0; n < reference.size(); ++n) {
        EXPECT_EQ(std::memcmp(&table.Device(n), &reference[n], sizeof(DeviceRecord)), 0) << n;
    }
}

}  // namespace
}  // namespace lumivex
