// SPDX-License-Identifier: MIT
// The reply encoder the simulator and the tests build devices with: what it
// writes is what the table reads back, and a known reply byte for byte.
#include "replyformat.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex {
namespace {

TEST(EncodeDeviceReply, IsReadBackByTheDeviceTable) {
    for (const std::string& name :
         {std::string(""), std::string("Roof-AP"), std::string(64, 'x'), std::string(239, 'y')}) {
        SCOPED_TRACE(name.size());
        const Datagram reply = encodeDeviceReply(name, {192, 168, 1, 20});
        ASSERT_EQ(reply.size(), 4u + reply[3]);
        const DeviceTable table = testing::tableOf({reply});
        ASSERT_EQ(table.count(), 1u);
        // A reply longer than the reply buffer has its name field cut off, and
        // the table reads no field that reaches beyond the buffer.
        const bool fits = reply.size() <= ReplyBufferSize;
        EXPECT_EQ(table.deviceName(0), fits ? name.substr(0, StoredValueLength) : "");
        EXPECT_EQ(table.deviceAddress(0), fits ? "192.168.1.20" : "0.0.0.0");
    }
}

TEST(EncodeDeviceReply, MatchesTheKnownRoofApReplyLayout) {
    const Datagram expected = {0x01, 0x00, 0x00, 0x17, 0x0C, 0x00, 0x07, 'R',  'o',  'o',  'f',  '-',  'A', 'P',
                               0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x14};
    EXPECT_EQ(encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), expected);
}

}  // namespace
}  // namespace lumivex
