// SPDX-License-Identifier: MIT
// The one strict reading of a dotted IPv4 address, which every option that
// takes an address (--host, --listen, --device) and the window go through:
// this table is where its rule is tested.
#include "casename.h"
#include "ipv4address.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumivex {
namespace {

// One table row: the first value of each braced row initializes the NamedCase base, and the
// remaining values are the text to parse and the address it must give.
struct AddressCase : testing::NamedCase {
    std::string text;
    std::optional<Ipv4Address> address;  // nothing: refused
};

class ParseIpv4Address : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseIpv4Address, TakesFourPlainDecimalNumbersOnly) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(parseIpv4Address(c.text), c.address);
    if (c.address) {
        EXPECT_EQ(dottedText(*c.address), c.text) << "an accepted text is the address's own dotted text";
    }
}

// Gives nullopt a name, so each row reads as its expected outcome.
const std::optional<Ipv4Address> Refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIpv4Address,
    ::testing::Values(
        AddressCase{"Plain", "192.168.1.20", Ipv4Address{192, 168, 1, 20}},
        AddressCase{"AllZero", "0.0.0.0", Ipv4Address{0, 0, 0, 0}},
        AddressCase{"Broadcast", "255.255.255.255", Ipv4Address{255, 255, 255, 255}},
        AddressCase{"Loopback", "127.0.0.1", Ipv4Address{127, 0, 0, 1}}, AddressCase{"Empty", "", Refused},
        AddressCase{"ThreeParts", "10.0.5", Refused}, AddressCase{"OneNumber", "3232235796", Refused},
        AddressCase{"FiveParts", "1.2.3.4.5", Refused}, AddressCase{"PartTooBig", "256.1.1.1", Refused},
        AddressCase{"LastPartTooBig", "1.2.3.256", Refused}, AddressCase{"FourDigits", "1000.1.1.1", Refused},
        AddressCase{"LeadingZero", "010.1.1.1", Refused}, AddressCase{"LeadingZeroLast", "1.2.3.04", Refused},
        AddressCase{"DoubleZero", "00.1.1.1", Refused}, AddressCase{"EmptyPart", "1..2.3", Refused},
        AddressCase{"LeadingDot", ".1.2.3.4", Refused}, AddressCase{"TrailingDot", "1.2.3.4.", Refused},
        AddressCase{"LeadingBlank", " 1.2.3.4", Refused}, AddressCase{"TrailingBlank", "1.2.3.4 ", Refused},
        AddressCase{"TrailingLineFeed", "1.2.3.4\n", Refused}, AddressCase{"Plus", "+1.2.3.4", Refused},
        AddressCase{"Minus", "1.-2.3.4", Refused}, AddressCase{"Hexadecimal", "0x7f.0.0.1", Refused},
        AddressCase{"Letter", "1.2.3.a", Refused}, AddressCase{"Prefix", "1.2.3.4/24", Refused},
        AddressCase{"Commas", "1,2,3,4", Refused}, AddressCase{"HostName", "localhost", Refused},
        AddressCase{"Ipv6", "::1", Refused},
        AddressCase{"NulInside",
                    std::string("1.2.3.4\0"
                                "5",
                                9),
                    Refused}),
    testing::CaseName());

// inet_pton fills s_addr with the bytes 192, 168, 1, 20 in memory order on any host. networkOrder
// must give the same value, and fromNetworkOrder must turn that value back into the address.
TEST(Ipv4Address, NetworkOrderIsWhatASocketAddressHolds) {
    const Ipv4Address address{192, 168, 1, 20};
    in_addr expected{};
    ASSERT_EQ(::inet_pton(AF_INET, "192.168.1.20", &expected), 1);
    EXPECT_EQ(networkOrder(address), expected.s_addr);
    EXPECT_EQ(fromNetworkOrder(expected.s_addr), address);
}

}  // namespace
}  // namespace lumivex
