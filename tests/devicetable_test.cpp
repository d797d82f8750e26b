// SPDX-License-Identifier: MIT
#include "devicetable.h"
#include "casename.h"
#include "referencerecord.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

namespace lumivex {
namespace {

using namespace lumivex::testing;

const Bytes RoofAp = hex("01 00 00 17, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14");

// What the table keeps of a reply, read the way the table reads it.
CompactRecord readRecord(const ReplyBuffer& buffer) {
    CompactRecord record;
    record.read(buffer);
    return record;
}

// The compact record holds exactly what the reference model's slots hold:
// the same types, received lengths and kept value bytes.
::testing::AssertionResult sameFields(const CompactRecord& compact, const DeviceRecord& reference) {
    for (int type = 0; type < 256; ++type) {
        const FieldSlot& slot = reference.fields[static_cast<std::size_t>(type)];
        const std::optional<StoredField> field = compact.field(static_cast<std::uint8_t>(type));
        if (isFilled(slot) != field.has_value()) {
            return ::testing::AssertionFailure() << "field " << type << " present in one record only";
        }
        if (field &&
            (field->length != slot.length || !std::equal(field->value.begin(), field->value.end(), slot.value) ||
             field->value.size() != std::min<std::size_t>(slot.length, StoredValueLength))) {
            return ::testing::AssertionFailure() << "field " << type << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Feeds datagrams to a table the way a run does; returns AddReply's results
// (nothing for datagrams that fail the prefix test).
std::vector<bool> feed(DeviceTable& table, const std::vector<Bytes>& datagrams) {
    std::vector<bool> added;
    for (const Bytes& datagram : datagrams) {
        const ReplyBuffer buffer = bufferWith(datagram);
        if (isDiscoveryReply(buffer)) {
            added.push_back(table.addReply(buffer));
        }
    }
    return added;
}

std::vector<std::string> captions(const DeviceTable& table) {
    std::vector<std::string> captions;
    for (std::size_t n = 0; n < table.count(); ++n) {
        captions.push_back(table.deviceCaption(n));
    }
    return captions;
}

struct ReadingCase : testing::NamedCase {
    std::vector<Bytes> datagrams;
    std::vector<std::string> captions;
    std::vector<bool> added;
};

class ReadingRules : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingRules, ListsTheDistinctDevicesInOrderOfArrival) {
    const ReadingCase& c = GetParam();
    DeviceTable table;
    EXPECT_EQ(feed(table, c.datagrams), c.added);
    EXPECT_EQ(captions(table), c.captions);
}

const Bytes DeviceA = deviceReply("A", 10, 0, 0, 1);
const Bytes DeviceB = deviceReply("B", 10, 0, 0, 2);
const Bytes DeviceC = deviceReply("C", 10, 0, 0, 3);
const Bytes TwoNames =
    hex("01 00 00 1D, 0C 00 05 41 42 00 43 44, 0C 00 05 4F 74 68 65 72, 02 00 0A 00 00 00 00 00 00 AC 10 00 01");
const Bytes OneName = hex("01 00 00 15, 0C 00 05 41 42 00 43 44, 02 00 0A 00 00 00 00 00 00 AC 10 00 01");
const Bytes Type7One = reply(concat({field(12, text("Twin")), field(2, addressValue(10, 1, 1, 1)), field(7, {1})}));
const Bytes Type7Two = reply(concat({field(12, text("Twin")), field(2, addressValue(10, 1, 1, 1)), field(7, {2})}));
const Bytes Type7None = reply(concat({field(12, text("Twin")), field(2, addressValue(10, 1, 1, 1))}));

INSTANTIATE_TEST_SUITE_P(
    Datagrams, ReadingRules,
    ::testing::Values(
        ReadingCase{"NameAndAddress", {RoofAp}, {"Roof-AP 192.168.1.20"}, {true}},
        ReadingCase{"SameReplyTwice", {RoofAp, RoofAp}, {"Roof-AP 192.168.1.20"}, {true, false}},
        ReadingCase{"FieldsInOtherOrderRepeat",
                    {RoofAp, hex("01 00 00 17, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14, 0C 00 07 52 6F 6F 66 2D 41 50")},
                    {"Roof-AP 192.168.1.20"},
                    {true, false}},
        ReadingCase{"RepeatKeepsPlaces",
                    {DeviceA, DeviceB, DeviceC, DeviceA},
                    {"A 10.0.0.1", "B 10.0.0.2", "C 10.0.0.3"},
                    {true, true, true, false}},
        ReadingCase{"RepeatBetween",
                    {DeviceA, DeviceB, DeviceA, DeviceC},
                    {"A 10.0.0.1", "B 10.0.0.2", "C 10.0.0.3"},
                    {true, true, false, true}},
        ReadingCase{"OtherFieldDiffers", {Type7One, Type7Two}, {"Twin 10.1.1.1", "Twin 10.1.1.1"}, {true, true}},
        ReadingCase{"OtherFieldInOneOnly", {Type7One, Type7None}, {"Twin 10.1.1.1", "Twin 10.1.1.1"}, {true, true}},
        ReadingCase{"FirstFieldOfATypeWins", {TwoNames, OneName}, {"AB 172.16.0.1"}, {true, false}},
        ReadingCase{
            "AddressOnly", {hex("01 00 00 0D, 02 00 0A 00 00 00 00 00 00 C0 A8 00 09")}, {" 192.168.0.9"}, {true}},
        ReadingCase{"ShortAddressValue", {reply(field(2, hex("01 02 03 04 05 06 C0 A8")))}, {" 192.168.0.0"}, {true}},
        ReadingCase{"UnreadByteIgnored", {hex("01 00 00 06, 0C 01 03 61 62 63")}, {"abc 0.0.0.0"}, {true}},
        ReadingCase{"RequestIsAnEmptyDevice",
                    {Bytes(DiscoveryRequest.begin(), DiscoveryRequest.end()), hex("01 00 00 00")},
                    {" 0.0.0.0"},
                    {true, false}},
        ReadingCase{"SingleByteIsAnEmptyDevice", {hex("01")}, {" 0.0.0.0"}, {true}},
        ReadingCase{"NotReplies", {hex("02 00 00 00"), hex("01 01 00 00"), hex("01 00 01 00"), Bytes{}}, {}, {}},
        // N reaches three zero bytes behind the datagram: a filled empty field of type 0.
        ReadingCase{"FieldAreaBeyondDatagram",
                    {RoofAp, hex("01 00 00 1A, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14")},
                    {"Roof-AP 192.168.1.20", "Roof-AP 192.168.1.20"},
                    {true, true}},
        // Only where a field starts is tested against the field area: one
        // that starts inside it is read whole, even when the area ends inside
        // the field's three header bytes, and one that starts at its end is not.
        ReadingCase{"FieldAreaEndsInsideAFieldHeader",
                    {hex("01 00 00 0B, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14"),
                     hex("01 00 00 01, 0C 00 03 61 62 63"),
                     hex("01 00 00 02, 0C 00 03 78 79 7A")},
                    {"Roof-AP 192.168.1.20", "abc 0.0.0.0", "xyz 0.0.0.0"},
                    {true, true, true}},
        ReadingCase{"FieldStartingWhereTheFieldAreaEnds",
                    {hex("01 00 00 0A, 0C 00 07 52 6F 6F 66 2D 41 50, 02 00 0A 11 22 33 44 55 66 C0 A8 01 14")},
                    {"Roof-AP 0.0.0.0"},
                    {true}},
        // The buffer is zero-filled before every datagram: an ignored
        // datagram leaves nothing behind for the next reply to read.
        ReadingCase{"IgnoredDatagramLeavesNoTrace",
                    {hex("02 00 00 00 0C 00 03 58 59 5A"), hex("01 00 00 06")},
                    {" 0.0.0.0"},
                    {true}}),
    testing::CaseName());

TEST(ParseReply, ReadsStaleBytesOfTheBufferWhereTheFieldAreaReachesThem) {
    // Without the zero-fill, the field area of a short reply reaches over what
    // an earlier datagram left in the buffer.
    ReplyBuffer buffer = bufferWith(hex("02 00 00 00 0C 00 03 58 59 5A"));
    const Bytes reply = hex("01 00 00 06");
    std::copy(reply.begin(), reply.end(), buffer.begin());
    const CompactRecord record = readRecord(buffer);
    const std::optional<StoredField> name = record.field(NameFieldType);  // its value points into record
    ASSERT_TRUE(name);
    EXPECT_EQ(name->length, 3);
    EXPECT_EQ(std::string(name->value.begin(), name->value.end()), "XYZ");
}

TEST(ParseReply, StoresAValueLongerThanTheSlotCutWithItsReceivedLength) {
    const Bytes name(70, 'N');
    DeviceTable table;
    feed(table, {reply(field(NameFieldType, name))});
    const std::optional<StoredField> stored = table.device(0).field(NameFieldType);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->length, 70);
    EXPECT_EQ(stored->value.size(), StoredValueLength);
    EXPECT_EQ(table.deviceName(0), std::string(64, 'N'));
}

TEST(ParseReply, NameFillingTheSlotEndsAtTheEndOfTheSlot) {
    DeviceTable table;
    feed(table, {deviceReply(std::string(64, 'x'), 1, 2, 3, 4)});
    EXPECT_EQ(table.deviceCaption(0), std::string(64, 'x') + " 1.2.3.4");
}

TEST(ParseReply, StopsAtTheFirstFieldThatWouldReachBeyondTheBuffer) {
    // Field area of 197 bytes: a name, then a field whose 255-byte value
    // would run past byte 200, then an address that must not be read either.
    Bytes fields = concat({field(NameFieldType, text("Hello")), hex("07 00 FF")});
    fields.resize(197 - 13, 0xAA);
    fields = concat({fields, field(AddressFieldType, addressValue(9, 9, 9, 9))});
    ASSERT_EQ(fields.size(), 197u);
    const CompactRecord record = readRecord(bufferWith(reply(fields)));
    EXPECT_TRUE(record.field(NameFieldType));
    EXPECT_FALSE(record.field(7));
    EXPECT_FALSE(record.field(AddressFieldType));
}

TEST(ParseReply, ReadsAFieldThatEndsExactlyAtTheLastByte) {
    Bytes fields = field(NameFieldType, Bytes(194, 'z'));  // 4 + 3 + 194 = 201 bytes
    const CompactRecord record = readRecord(bufferWith(reply(fields)));
    const std::optional<StoredField> name = record.field(NameFieldType);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->length, 194);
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
    const CompactRecord record = readRecord(buffer);
    EXPECT_TRUE(record.field(196));
    EXPECT_FALSE(record.field(199));
    EXPECT_EQ(record.fields().size(), 65u);
}

TEST(DeviceTable, GrowsPastElevenDevicesUpToTheLimitThenDropsNewOnes) {
    DeviceTable table;
    for (std::size_t i = 0; i < DeviceLimit; ++i) {
        ASSERT_TRUE(table.addReply(
            bufferWith(deviceReply("AP", 10, 1, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)))));
    }
    EXPECT_EQ(table.count(), DeviceLimit);
    EXPECT_FALSE(table.addReply(bufferWith(deviceReply("late", 10, 2, 0, 0))));
    EXPECT_FALSE(table.addReply(bufferWith(deviceReply("AP", 10, 1, 0, 5))));
    EXPECT_EQ(table.count(), DeviceLimit);
    EXPECT_EQ(table.deviceCaption(0), "AP 10.1.0.0");
    EXPECT_EQ(table.deviceCaption(1023), "AP 10.1.3.255");
}

TEST(DeviceTable, ClearForgetsEveryDevice) {
    DeviceTable table;
    feed(table, {DeviceA, DeviceB});
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(feed(table, {DeviceB, DeviceA}), (std::vector<bool>{true, true}));
    EXPECT_EQ(captions(table), (std::vector<std::string>{"B 10.0.0.2", "A 10.0.0.1"}));
}

TEST(DeviceTable, TextsOfADeviceOutOfRangeThrow) {
    DeviceTable table;
    EXPECT_THROW(table.deviceCaption(0), std::out_of_range);
    feed(table, {RoofAp});
    EXPECT_EQ(table.deviceName(0), "Roof-AP");
    EXPECT_EQ(table.deviceAddress(0), "192.168.1.20");
    EXPECT_EQ(table.deviceUrl(0), "http://192.168.1.20");
    EXPECT_THROW(table.deviceUrl(1), std::out_of_range);
}

TEST(DeviceTable, UrlTakesEveryAddressWhole) {
    DeviceTable table;
    feed(table, {deviceReply("max", 223, 255, 255, 255), deviceReply("zeros", 10, 0, 0, 0)});
    EXPECT_EQ(table.deviceUrl(0), "http://223.255.255.255");
    EXPECT_EQ(table.deviceUrl(1), "http://10.0.0.0");
}

// The indexed repeat test must give exactly what comparing with every stored
// record in order gives. Replies are drawn from a small pool of fields so
// that repeats, reorderings and near-misses are frequent.
TEST(DeviceTable, IndexedRepeatTestAgreesWithAPlainScan) {
    std::mt19937 random(20261212);
    const std::vector<Bytes> pool = {field(12, text("a")),
                                     field(12, text("b")),
                                     field(2, addressValue(1, 2, 3, 4)),
                                     field(2, addressValue(1, 2, 3, 5)),
                                     field(7, {}),
                                     field(7, {0}),
                                     field(200, Bytes(80, 1)),
                                     field(200, Bytes(81, 1)),
                                     field(0, {})};
    DeviceTable table;
    ReferenceTable reference;
    for (int round = 0; round < 4000; ++round) {
        Bytes fields;
        const int fieldCount = static_cast<int>(random() % 4);
        for (int f = 0; f < fieldCount; ++f) {
            const Bytes& field = pool[random() % pool.size()];
            fields.insert(fields.end(), field.begin(), field.end());
        }
        const ReplyBuffer buffer = bufferWith(reply(fields));
        ASSERT_EQ(table.addReply(buffer), reference.addReply(buffer)) << "round " << round;
    }
    ASSERT_EQ(table.count(), reference.count());
    for (std::size_t n = 0; n < reference.count(); ++n) {
        EXPECT_TRUE(sameFields(table.device(n), reference.device(n))) << n;
        EXPECT_EQ(table.deviceName(n), reference.deviceName(n)) << n;
        EXPECT_EQ(table.deviceAddress(n), reference.deviceAddress(n)) << n;
    }
}

// The slot holds 64 bytes of a name: a longer UTF-8 name cut inside its last
// character loses that character rather than reading as Latin-1; a name
// that fits keeps every byte.
TEST(DeviceName, ACharacterCutByTheSlotIsDropped) {
    DeviceTable table;
    feed(table,
         {deviceReply(std::string(63, 'a') + "\xC3\xA9", 1, 1, 1, 1),
          deviceReply(std::string(62, 'b') + "\xE2\x82\xAC", 2, 2, 2, 2),
          deviceReply(std::string(63, 'c') + "\xC3", 3, 3, 3, 3)});
    ASSERT_EQ(table.count(), 3u);
    EXPECT_EQ(table.deviceName(0), std::string(63, 'a'));
    EXPECT_EQ(table.deviceName(1), std::string(62, 'b'));
    EXPECT_EQ(table.deviceName(2), std::string(63, 'c') + "\xC3") << "not cut: the device sent it so";
    EXPECT_EQ(table.device(0).field(NameFieldType)->length, 65) << "the record keeps what was received";
}

}  // namespace
}  // namespace lumivex
