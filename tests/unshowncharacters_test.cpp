// SPDX-License-Identifier: MIT
// One rule decides which characters are never shown raw: the list and the
// terminal replace exactly the characters that JSON escapes (besides JSON's
// own quote, backslash and the markup characters).
#include "deviceformats.h"
#include "displaytext.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex {
namespace {

std::string utf8Of(char32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

bool jsonEscapes(char32_t codePoint) {
    const std::string raw = utf8Of(codePoint);
    return jsonString(raw) != '"' + raw + '"';
}

bool shownReplaced(char32_t codePoint) {
    const std::string raw = utf8Of(codePoint);
    const std::string shown = showableText(raw);
    EXPECT_TRUE(shown == raw || shown == ReplacementCharacter) << "neither kept nor replaced";
    return shown != raw;
}

// Every character the rule names, written out on its own, so that the rule
// and this list must agree.
bool listedAsNeverShown(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool jsonOwnEscape(char32_t c) {
    return c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
}

// Every code point of the Basic Multilingual Plane (surrogates aside) and
// a sample beyond it.
TEST(UnshownCharacters, ShownTextReplacesExactlyWhatJsonEscapes) {
    int listed = 0;
    const auto check = [&](char32_t c) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        const bool never = listedAsNeverShown(c);
        listed += never ? 1 : 0;
        EXPECT_EQ(isNeverShownRaw(c), never);
        EXPECT_EQ(shownReplaced(c), never);
        EXPECT_EQ(jsonEscapes(c), never || jsonOwnEscape(c));
    };
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            check(c);
        }
    }
    for (const char32_t c : {0x10000u, 0x1F4E1u, 0xE0001u, 0x10FFFFu}) {
        check(c);
    }
    EXPECT_EQ(listed, 32 + 1 + 32 + 2 + 2 + 5 + 4);
}

TEST(UnshownCharacters, MarksAreReplacedInTheMiddleOfANameAndEscapedAsTheirCodePoint) {
    const std::string name =
        "Roof\xE2\x80\x8F"
        "AP\xE2\x80\x8E";
    EXPECT_EQ(displayText(name),
              "Roof\xEF\xBF\xBD"
              "AP\xEF\xBF\xBD");
    EXPECT_EQ(jsonString(name), "\"Roof\\u200fAP\\u200e\"");
}

// Malformed bytes are no character at all: they are left to the decoding,
// which has turned them into Latin-1 before a name is shown.
TEST(UnshownCharacters, ACutSequenceIsNotTakenForOne) {
    EXPECT_EQ(unshownCharacterAt("\xE2\x80", 0).length, 0u);
    EXPECT_EQ(unshownCharacterAt("\xC2", 0).length, 0u);
    EXPECT_EQ(unshownCharacterAt("a\xC2\x85", 1).length, 2u);
}

}  // namespace
}  // namespace lumivex
