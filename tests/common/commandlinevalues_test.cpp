// SPDX-License-Identifier: MIT
// The option values both programs read: numbers in a range, dotted addresses.
#include "casename.h"
#include "commandlinevalues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace lumivex {
namespace {

// Checks the two readers of option values shared by both programs, parseNumber and
// parseDottedAddress. ParseNumber runs a table of texts, each with a range. A case with a value
// must give exactly that number. A case marked Refused must throw UsageError whose message names
// the option, the range and the text as given. Largest is the top of uint32_t, so LargestOfAll and
// PastTheLargest check that 4294967295 is read and 4294967296 is refused rather than wrapped.
constexpr std::uint32_t Largest = std::numeric_limits<std::uint32_t>::max();

struct NumberCase : testing::NamedCase {
    std::string text;
    std::uint32_t min;
    std::uint32_t max;
    std::optional<std::uint32_t> value;  // nothing: a UsageError
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, TakesDecimalDigitsWithinTheRange) {
    const NumberCase& c = GetParam();
    // A case with a value only checks the number, and the refusal branch below is skipped.
    if (c.value) {
        EXPECT_EQ(parseNumber("--port", c.text, c.min, c.max), *c.value);
        return;
    }
    try {
        parseNumber("--port", c.text, c.min, c.max);
        // Reached only when parseNumber returned, which a refused case must not do.
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(),
                  "--port: expected a number from " + std::to_string(c.min) + " to " + std::to_string(c.max) +
                      ", got '" + c.text + "'");
    }
}

// A name for the empty optional, so the table below reads which texts must be refused.
const std::optional<std::uint32_t> Refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumber,
    ::testing::Values(NumberCase{"Min", "1", 1, 65535, 1u}, NumberCase{"Max", "65535", 1, 65535, 65535u},
                      NumberCase{"ZeroAllowed", "0", 0, 10, 0u}, NumberCase{"LeadingZerosAreDigits", "007", 0, 10, 7u},
                      NumberCase{"LargestOfAll", "4294967295", 0, Largest, Largest},
                      NumberCase{"BelowMin", "0", 1, 65535, Refused},
                      NumberCase{"AboveMax", "65536", 1, 65535, Refused},
                      NumberCase{"PastTheLargest", "4294967296", 0, Largest, Refused},
                      NumberCase{"Huge", "99999999999999999999999", 0, Largest, Refused},
                      NumberCase{"Empty", "", 0, 10, Refused}, NumberCase{"Plus", "+1", 0, 10, Refused},
                      NumberCase{"Minus", "-1", 0, 10, Refused}, NumberCase{"LeadingBlank", " 1", 0, 10, Refused},
                      NumberCase{"TrailingLetter", "1x", 0, 10, Refused}, NumberCase{"Fraction", "3.5", 0, 10, Refused},
                      NumberCase{"Hexadecimal", "0x1", 0, 10, Refused}),
    testing::CaseName());

// The strict rule itself is parseIpv4Address's (tests/ipv4address_test.cpp);
// here: the address read, and a refusal that names the option.
TEST(ParseDottedAddress, ReadsTheAddressOrNamesTheOptionAndTheText) {
    EXPECT_EQ(parseDottedAddress("--listen", "127.0.0.1"), (Ipv4Address{127, 0, 0, 1}));
    try {
        // Two dotted parts instead of four must be refused, although some address readers take
        // this short form.
        parseDottedAddress("--listen", "127.1");
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "--listen: not a dotted IPv4 address: '127.1'");
    }
}

}  // namespace
}  // namespace lumivex
