// SPDX-License-Identifier: MIT
// When the replies of one answer fall due.
#include "replyschedule.h"
#include "casename.h"

#include <gtest/gtest.h>

#include <tuple>

namespace lumivex {
namespace {

using namespace std::chrono_literals;

// One expected offset: the reply at index among count replies spread over spread should fall due
// at offset after the first, which the cases show as index * spread / count rounded down.
struct OffsetCase : testing::NamedCase {
    std::size_t index;
    std::size_t count;
    Nanos spread;
    Nanos offset;
};

class ReplyOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ReplyOffsetTest, IsItsShareOfTheSpread) {
    const OffsetCase& c = GetParam();
    EXPECT_EQ(replyOffset(c.index, c.count, c.spread), c.offset);
}

// Worked numbers: reply 1 of 1000 over 5 ms is 5 ms / 1000 = 5 us; reply 999 is 999 * 5 us = 4995
// us; reply 1 of 3 over 10 ns is 10 / 3 = 3.33, rounded down to 3; reply 2 is 20 / 3 = 6.67,
// rounded down to 6; a count of zero yields 0 rather than dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyOffsetTest,
    ::testing::Values(OffsetCase{"FirstGoesAtOnce", 0, 1000, 5ms, 0ns},
                      OffsetCase{"SecondAfterOneGap", 1, 1000, 5ms, 5us},
                      OffsetCase{"LastOneGapBeforeTheEnd", 999, 1000, 5ms, 4995us},
                      OffsetCase{"UnevenGapsRoundDown", 1, 3, 10ns, 3ns},
                      OffsetCase{"RoundingDoesNotAddUp", 2, 3, 10ns, 6ns},
                      OffsetCase{"NoSpreadAllAtOnce", 999, 1000, 0ns, 0ns}, OffsetCase{"NoReplies", 0, 0, 5ms, 0ns},
                      // index * spread is about 3.6e15 here and would lose
                      // precision in a double; the split keeps it exact.
                      OffsetCase{"LargestAnswerExact", 59999, 60000, 59999999999ns, 59998999999ns}),
    testing::CaseName());

// Each parameter is a reply count and the spread those replies share.
class ReplyScheduleTest : public ::testing::TestWithParam<std::tuple<std::size_t, Nanos>> {};

// Whatever the rounding, the replies go in order and all within the spread.
TEST_P(ReplyScheduleTest, OffsetsRiseAndStayWithinTheSpread) {
    // Reply 0 must be due at once; every later reply must be no earlier than the one before and
    // strictly inside the spread, so even 1000 replies over 999 ns stay ordered, with the last at
    // 999 * 999 / 1000 = 998 ns.
    const auto [count, spread] = GetParam();
    Nanos previous = replyOffset(0, count, spread);
    EXPECT_EQ(previous, 0ns);
    for (std::size_t index = 1; index < count; ++index) {
        const Nanos offset = replyOffset(index, count, spread);
        // GE rather than GT, because when the spread is shorter than the count, as with 1000
        // replies over 999 ns, neighbouring replies round down to the same nanosecond.
        ASSERT_GE(offset, previous) << "reply " << index;
        ASSERT_LT(offset, spread) << "reply " << index;
        previous = offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, ReplyScheduleTest,
                         ::testing::Values(std::tuple{1000u, Nanos{5ms}}, std::tuple{7u, Nanos{10ns}},
                                           std::tuple{60000u, Nanos{60s}}, std::tuple{1000u, Nanos{999ns}}),
                         [](const auto& info) {
                             // Gives names such as 1000RepliesOver5000000ns, the spread printed in
                             // nanoseconds.
                             return std::to_string(std::get<0>(info.param)) + "RepliesOver" +
                                    std::to_string(std::get<1>(info.param).count()) + "ns";
                         });

}  // namespace
}  // namespace lumivex
