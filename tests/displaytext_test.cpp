// SPDX-License-Identifier: MIT
#include "displaytext.h"
#include "casename.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace lumivex {
namespace {

struct TextCase : testing::NamedCase {
    std::string bytes;
    std::string expected;
};

class DecodeDeviceTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecodeDeviceTextTest, DecodesAsTheListShowsIt) {
    EXPECT_EQ(decodeDeviceText(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DecodeDeviceTextTest,
    ::testing::Values(TextCase{"Empty", "", ""}, TextCase{"Ascii", "Roof-AP", "Roof-AP"},
                      TextCase{"Utf8TwoThreeFourBytes",
                               "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA1",
                               "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA1"},
                      TextCase{"Latin1Byte", "Caf\xE9", "Caf\xC3\xA9"},
                      TextCase{"OneBadByteMakesAllLatin1", "\xC3\xA9\xFF", "\xC3\x83\xC2\xA9\xC3\xBF"},
                      TextCase{"OverlongSlash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
                      TextCase{"OverlongThreeBytes", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
                      TextCase{"Surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
                      TextCase{"BeyondUnicode", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
                      TextCase{"CutSequenceAtEnd", "AP\xE2\x82", "AP\xC3\xA2\xC2\x82"},
                      TextCase{"LoneContinuation", "\x80", "\xC2\x80"},
                      TextCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                      TextCase{"ControlBytesKept", std::string("a\0b\x1b", 4), std::string("a\0b\x1b", 4)}),
    testing::CaseName());

TEST(DecodeDeviceText, AlwaysYieldsValidUtf8) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 65, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        const std::string text = decodeDeviceText(bytes);
        ASSERT_TRUE(isValidUtf8(text));
        ASSERT_TRUE(text == bytes || text.size() > bytes.size());
    }
}

class ShowableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShowableTextTest, NeutralisesOnlyWhatDrivesATerminal) {
    EXPECT_EQ(showableText(GetParam().bytes), GetParam().expected);
}

#define R "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(Names, ShowableTextTest,
                         ::testing::Values(TextCase{"PrintableKept",
                                                    "Roof-AP <b>&amp; \"x\" \xC3\xA9 \xE2\x82\xAC",
                                                    "Roof-AP <b>&amp; \"x\" \xC3\xA9 \xE2\x82\xAC"},
                                           TextCase{"EscapeSequence", "\x1b]0;owned\x07", R "]0;owned" R},
                                           TextCase{"LineBreaksAndTab", "a\nb\rc\td", "a" R "b" R "c" R "d"},
                                           TextCase{"NulAndDel", std::string("a\0b\x7f", 4), "a" R "b" R},
                                           TextCase{"C1Csi",
                                                    "x\xC2\x9B"
                                                    "2J",
                                                    "x" R "2J"},
                                           TextCase{"NoBreakSpaceKept",
                                                    "a\xC2\xA0"
                                                    "b",
                                                    "a\xC2\xA0"
                                                    "b"},
                                           TextCase{"RightToLeftOverride",
                                                    "ab\xE2\x80\xAE"
                                                    "cd",
                                                    "ab" R "cd"},
                                           TextCase{"LineSeparator",
                                                    "ab\xE2\x80\xA8"
                                                    "cd",
                                                    "ab" R "cd"},
                                           TextCase{"Isolate", "\xE2\x81\xA6x\xE2\x81\xA9", R "x" R},
                                           TextCase{"NeighboursKept",
                                                    "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                                                    "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
                                           TextCase{"CutSequenceAtEndKept", "a\xE2\x80", "a\xE2\x80"},
                                           TextCase{"LoneC2AtEnd", "a\xC2", "a\xC2"}),
                         testing::CaseName());
#undef R

struct CutCase : testing::NamedCase {
    std::string bytes;
    std::size_t kept;
};

class Utf8CutLength : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8CutLength, DropsOnlyACharacterTheCutLeftIncomplete) {
    EXPECT_EQ(utf8CutLength(GetParam().bytes), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cuts, Utf8CutLength,
                         ::testing::Values(CutCase{"Whole", "abc\xC3\xA9", 5},
                                           CutCase{"TwoByteCutAfterLead", "abc\xC3", 3},
                                           CutCase{"ThreeByteCutAfterTwo", "ab\xE2\x82", 2},
                                           CutCase{"FourByteCutAfterThree", "a\xF0\x9F\x93", 1},
                                           CutCase{"E0NeedsAHighSecondByte", "a\xE0\x80", 3},
                                           CutCase{"InvalidBeforeTheCut",
                                                   "\xFF"
                                                   "ab\xC3",
                                                   4},
                                           CutCase{"Latin1EarlierKeepsAll", "Caf\xE9 Caf\xE9", 9},
                                           CutCase{"LoneContinuationIsNoCut", "ab\x80", 3}, CutCase{"Empty", "", 0}),
                         testing::CaseName());

}  // namespace
}  // namespace lumivex
