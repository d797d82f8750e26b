// SPDX-License-Identifier: MIT
// The repeat test of DeviceTable when every record hashes alike: the hash
// only narrows the search, the whole record decides.
#include "casename.h"
#include "devicetable.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using namespace lumivex::testing;

std::uint64_t everyRecordCollides(std::span<const std::uint8_t>) {
    return 42;
}

// Same name and address, told apart by the fields that follow only.
Bytes twin(const Bytes& moreFields = {}) {
    return reply(
        concat({field(NameFieldType, text("Twin")), field(AddressFieldType, addressValue(10, 1, 1, 1)), moreFields}));
}

Bytes withField7(std::uint8_t value) {
    return twin(field(7, {value}));
}

// A field of the highest type, with no value: its record is the other's
// with two bytes more at the end, every byte before them alike.
const Bytes TwinWithTrailingField = twin(field(255, {}));

struct CollisionCase : testing::NamedCase {
    std::vector<Bytes> datagrams;
    std::vector<bool> added;
    std::vector<std::string> captions;
    std::vector<std::uint8_t> field7;  // of each stored device, in table order; 0 when it has none
};

class CollidingHash : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(CollidingHash, TellsDevicesApartByTheWholeRecordInOrderOfArrival) {
    const CollisionCase& c = GetParam();
    DeviceTable table(everyRecordCollides);
    std::vector<bool> added;
    for (const Bytes& datagram : c.datagrams) {
        added.push_back(table.addReply(bufferWith(datagram)));
    }
    EXPECT_EQ(added, c.added);
    std::vector<std::string> captions;
    std::vector<std::uint8_t> field7;
    for (std::size_t n = 0; n < table.count(); ++n) {
        captions.push_back(table.deviceCaption(n));
        const std::optional<StoredField> stored = table.device(n).field(7);
        field7.push_back(stored && !stored->value.empty() ? stored->value[0] : 0);
    }
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(field7, c.field7);
}

const Bytes One = deviceReply("one", 10, 0, 0, 1);
const Bytes Two = deviceReply("two", 10, 0, 0, 1);    // differs in the name only
const Bytes Three = deviceReply("one", 10, 0, 0, 3);  // differs in the address only

INSTANTIATE_TEST_SUITE_P(
    Replies, CollidingHash,
    ::testing::Values(CollisionCase{"OtherFieldDiffers",
                                    {withField7(1), withField7(2), withField7(1), withField7(2)},
                                    {true, true, false, false},
                                    {"Twin 10.1.1.1", "Twin 10.1.1.1"},
                                    {1, 2}},
                      CollisionCase{"NameOrAddressDiffers",
                                    {One, Two, Three, Two, One, Three},
                                    {true, true, true, false, false, false},
                                    {"one 10.0.0.1", "two 10.0.0.1", "one 10.0.0.3"},
                                    {0, 0, 0}},
                      // Equal over the shorter record's length: the lengths must differ too.
                      CollisionCase{"ExtraTrailingFieldAfter",
                                    {twin(), TwinWithTrailingField, twin(), TwinWithTrailingField},
                                    {true, true, false, false},
                                    {"Twin 10.1.1.1", "Twin 10.1.1.1"},
                                    {0, 0}},
                      CollisionCase{"ExtraTrailingFieldFirst",
                                    {TwinWithTrailingField, twin(), TwinWithTrailingField, twin()},
                                    {true, true, false, false},
                                    {"Twin 10.1.1.1", "Twin 10.1.1.1"},
                                    {0, 0}},
                      CollisionCase{"RepeatBehindOthers",
                                    {withField7(3), One, Two, withField7(4), One, withField7(3), withField7(4)},
                                    {true, true, true, true, false, false, false},
                                    {"Twin 10.1.1.1", "one 10.0.0.1", "two 10.0.0.1", "Twin 10.1.1.1"},
                                    {3, 0, 0, 4}}),
    testing::CaseName());

}  // namespace
}  // namespace lumivex
