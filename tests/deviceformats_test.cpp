// SPDX-License-Identifier: MIT
#include "casename.h"
#include "deviceformats.h"
#include "displaytext.h"
#include "replyformat.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace lumivex {
namespace {

// No interfaces: what is read against them is not known.
const InterfaceList NoInterfaces;

using testing::tableOf;

Datagram nameReply(const std::string& name) {
    return encodeDeviceReply(name, {10, 0, 0, 1});
}

// Reads the JSON string literal at the start of text back into UTF-8, as a
// JSON parser would; fails the test on anything a parser would reject.
std::string parseJsonString(std::string_view text) {
    // The loop below reads from the first byte after the opening quote up to just before the
    // closing one.
    EXPECT_TRUE(text.size() >= 2 && text.front() == '"' && text.back() == '"') << text;
    std::string out;
    for (std::size_t pos = 1; pos + 1 < text.size(); ++pos) {
        const char c = text[pos];
        // A byte below 0x20 standing raw in the literal is what a JSON parser would reject.
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in " << text;
        EXPECT_NE(c, '"') << "unescaped quote in " << text;
        if (c != '\\') {
            out += c;
            continue;
        }
        const char kind = text.at(++pos);
        // simple and meaning are parallel: the escape letter's index in one gives the byte in the
        // other. For example, 'n' is at index 5, which gives '\n'.
        const std::string simple = "\"\\/bfnrt";
        const std::string meaning = "\"\\/\b\f\n\r\t";
        if (const auto at = simple.find(kind); at != std::string::npos) {
            out += meaning[at];
            continue;
        }
        EXPECT_EQ(kind, 'u') << text;
        // The four hex digits after 'u' are read here. pos then skips them, and the loop's ++pos
        // moves to the next character.
        const unsigned code = std::stoul(std::string(text.substr(pos + 1, 4)), nullptr, 16);
        pos += 4;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The code points of valid UTF-8 text, in order.
std::vector<unsigned> codePointsOf(std::string_view utf8) {
    std::vector<unsigned> codePoints;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        // The length comes from the lead byte: below 0x80 is 1 byte, below 0xE0 is 2, below 0xF0
        // is 3, otherwise 4.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3,
        // 0x07 for 4. For example, C3 A9 gives (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
        unsigned codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        // The pos + i bound stops at a sequence cut off by the end of the text, so nothing is read
        // past it.
        for (std::size_t i = 1; i < length && pos + i < utf8.size(); ++i) {
            codePoint = codePoint << 6 | (static_cast<unsigned char>(utf8[pos + i]) & 0x3Fu);
        }
        codePoints.push_back(codePoint);
        pos += length;
    }
    return codePoints;
}

// What must never stand for itself in the literal: controls (C0, DEL, C1),
// markup characters, line and paragraph separators and bidirectional controls.
bool mustBeEscaped(unsigned codePoint) {
    // U+2028–U+202E covers both separators and the five embedding and override controls;
    // U+2066–U+2069 are the isolates.
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == '<' || codePoint == '>' ||
           codePoint == '&' || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// The parameter is a name's raw bytes, before decodeDeviceText makes text of them.
class JsonStringTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonStringTest, ReadsBackExactlyAndHoldsNoRawControls) {
    const std::string text = decodeDeviceText(GetParam());
    const std::string literal = jsonString(text);
    // Validity is checked first, since codePointsOf trusts the lead bytes of valid UTF-8.
    ASSERT_TRUE(isValidUtf8(literal));
    // The literal must read back to exactly the decoded text, so escaping loses or adds nothing.
    EXPECT_EQ(parseJsonString(literal), text);
    for (const unsigned codePoint : codePointsOf(literal)) {
        EXPECT_FALSE(mustBeEscaped(codePoint)) << "raw U+" << std::hex << codePoint << " in " << literal;
    }
}

// Each hostile name with the name its test is listed under: the bytes
// themselves, quotes and line breaks and all, make no name a test list can show.
const std::pair<const char*, std::string> HostileNameCases[] = {
    {"Plain", "Roof-AP"},
    {"QuotesAndBackslash", "say \"hi\"\\"},
    {"ScriptMarkup", "</script><script>alert(1)</script>"},
    {"Ampersand", "a&b"},
    {"NulByte", std::string("nul\0byte", 8)},
    {"C0ControlsAndDel", "\x1b[2J\x07\b\f\n\r\t\x7f"},
    {"C1Csi",
     "csi\xC2\x9B"
     "2J"},
    {"LineAndParagraphSeparators",
     "sep\xE2\x80\xA8"
     "x\xE2\x80\xA9"},
    {"LeftToRightAndRightToLeftMarks",
     "a\xE2\x80\x8E"
     "b\xE2\x80\x8F"},
    {"EmbeddingsAndOverrides",
     "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"
     "gpj.exe"},
    {"Isolates",
     "\xE2\x81\xA6"
     "a\xE2\x81\xA7"
     "b\xE2\x81\xA8"
     "c\xE2\x81\xA9"},
    {"OverrideAtTheEnd", "Roof-AP\xE2\x80\xAE"},
    {"Latin1Bytes", "Caf\xE9 \xFF"},
    {"EuroAndSatellite", "\xE2\x82\xAC\xF0\x9F\x93\xA1"},
};

// The bytes keep the order of HostileNameCases, so info.index in the name generator below picks
// each case's own name.
std::vector<std::string> hostileNameBytes() {
    std::vector<std::string> bytes;
    for (const auto& [name, text] : HostileNameCases) {
        bytes.push_back(text);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(HostileNames, JsonStringTest, ::testing::ValuesIn(hostileNameBytes()),
                         [](const auto& info) { return std::string(HostileNameCases[info.index].first); });

TEST(JsonString, EscapesAsDocumented) {
    EXPECT_EQ(jsonString("a\"b\\c\n\x01<&>\x7f\xC2\x85\xE2\x80\xA9"),
              "\"a\\\"b\\\\c\\n\\u0001\\u003c\\u0026\\u003e\\u007f\\u0085\\u2029\"");
    // The bidirectional controls, each between neighbours that stand for themselves
    // (U+200D, U+2027, U+202F, U+2065, U+206A).
    EXPECT_EQ(jsonString("\xE2\x80\x8D\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xA7\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF"
                         "\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA"),
              "\"\xE2\x80\x8D\\u200e\\u200f\xE2\x80\xA7\\u202a\\u202e\xE2\x80\xAF"
              "\xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA\"");
}

// No devices still gives a bracket pair and a final newline.
TEST(DeviceTableJson, EmptyTableIsAnEmptyArray) {
    EXPECT_EQ(deviceTableJson(DeviceTable{}, NoInterfaces), "[]\n");
}

TEST(DeviceTableJson, ListsDevicesInOrderWithEveryStoredField) {
    const Datagram roofAp = {0x01, 0x00, 0x00, 0x17, 0x0C, 0x00, 0x07, 'R',  'o',  'o',  'f',  '-',  'A', 'P',
                             0x02, 0x00, 0x0A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xC0, 0xA8, 0x01, 0x14};
    const Datagram bare = {0x01, 0x00, 0x00, 0x05, 0x07, 0xFF, 0x02, 0xAB, 0x00};
    EXPECT_EQ(deviceTableJson(tableOf({roofAp, bare, roofAp}), NoInterfaces),
              "[\n"
              "  {\"name\": \"Roof-AP\", \"address\": \"192.168.1.20\", \"url\": \"http://192.168.1.20\", "
              "\"fields\": {\"2\": \"112233445566c0a80114\", \"12\": \"526f6f662d4150\"}, "
              "\"interface\": null, \"sender\": null, \"reachability\": \"unknown\", \"answeredMs\": 0},\n"
              "  {\"name\": \"\", \"address\": \"0.0.0.0\", \"url\": null, "
              "\"fields\": {\"7\": \"ab00\"}, "
              "\"interface\": null, \"sender\": null, \"reachability\": \"unknown\", \"answeredMs\": 0}\n"
              "]\n");
}

// The reply is a 4-byte header, then a type-12 field with a 64-byte name and no end mark, then a
// type-9 field of 70 bytes.
TEST(DeviceTableJson, FullNameSlotWithoutEndMarkAndLongValuesStopAtTheSlot) {
    const std::string name64(64, 'N');
    Datagram reply = {0x01, 0x00, 0x00, 0};
    reply.insert(reply.end(), {0x0C, 0x00, 64});
    reply.insert(reply.end(), name64.begin(), name64.end());
    reply.insert(reply.end(), {0x09, 0x00, 70});
    reply.insert(reply.end(), 70, 0xEE);
    // The header's last byte gets the length after the header: (3 + 64) + (3 + 70) = 140.
    reply[3] = static_cast<std::uint8_t>(reply.size() - 4);

    const std::string json = deviceTableJson(tableOf({reply}), NoInterfaces);
    EXPECT_NE(json.find("\"name\": \"" + name64 + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"12\": \"" + hexBytes(name64) + "\""), std::string::npos);
    // The 70-byte value is cut to the first 64 bytes.
    EXPECT_NE(json.find("\"9\": \"" + hexBytes(std::string(64, '\xEE')) + "\""), std::string::npos) << json;
}

TEST(DeviceTableJson, HostileNamesGiveValidUtf8WithoutRawControls) {
    // A fixed seed gives the same 200 names on every run.
    std::mt19937 random(11);
    std::vector<Datagram> replies;
    for (int n = 0; n < 200; ++n) {
        // Each name is 0 to 64 random bytes long, any byte value included.
        std::string name(random() % 65, '\0');
        for (char& c : name) {
            c = static_cast<char>(random());
        }
        replies.push_back(nameReply(name));
    }
    const DeviceTable table = tableOf(replies);
    const std::string json = deviceTableJson(table, NoInterfaces);
    EXPECT_TRUE(isValidUtf8(json));
    // There is one line per device, plus the "[" and "]" lines. With 200 devices, that gives 202
    // newlines.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), static_cast<long>(table.count()) + 2);
    // Every other control must have been escaped, so only the line breaks may stay raw.
    EXPECT_TRUE(std::none_of(
        json.begin(), json.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }));
}

// The newline and ESC each become U+FFFD (EF BF BD). The Latin-1 byte E9 becomes C3 A9, and the
// rest stands as it is.
TEST(DeviceLines, OneSafeLinePerDeviceInOrder) {
    const DeviceTable table = tableOf({nameReply("Roof-AP"), nameReply("Evil\nX\x1b[2J"), nameReply("Caf\xE9")});
    EXPECT_EQ(deviceLines(table),
              "Roof-AP 10.0.0.1\n"
              "Evil\xEF\xBF\xBDX\xEF\xBF\xBD[2J 10.0.0.1\n"
              "Caf\xC3\xA9 10.0.0.1\n");
}

// The interfaces of a laptop with one wired LAN.
const InterfaceList Lan = {{2, "eth0", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}}};

TEST(DeviceJson, TellsTheArrivalFactsBesideTheDeviceMembers) {
    const DeviceTable table = tableOf({nameReply("Roof-AP"), encodeDeviceReply("Barn", {10, 77, 1, 20})},
                                      {{2, {10, 0, 0, 1}, 10001, Millis{12}}, {2, {10, 77, 1, 20}, 10001, Millis{40}}});
    // deviceJsonLine gives the same object as deviceJson, ended by a newline.
    EXPECT_EQ(deviceJsonLine(table, 0, Lan),
              "{\"name\": \"Roof-AP\", \"address\": \"10.0.0.1\", \"url\": \"http://10.0.0.1\", "
              "\"fields\": {\"2\": \"0000000000000a000001\", \"12\": \"526f6f662d4150\"}, "
              "\"interface\": \"eth0\", \"sender\": \"10.0.0.1:10001\", \"reachability\": \"other-network\", "
              "\"answeredMs\": 12}\n");
    EXPECT_NE(deviceJson(table, 1, Lan).find("\"reachability\": \"this-network\", \"answeredMs\": 40}"),
              std::string::npos);
}

// Lines end in CRLF. A cell holding a comma or quote is quoted, with inner quotes doubled. CR and
// LF each become U+FFFD. Only the first device has an arrival, so the other rows leave interface
// and sender empty.
TEST(DeviceCsv, HeaderAndOneRowPerDeviceWithQuotingWhereNeeded) {
    const DeviceTable table = tableOf({nameReply("Roof, \"West\""), nameReply("=HYPERLINK(1)"), nameReply("Evil\r\nX")},
                                      {{2, {10, 0, 0, 1}, 10001, Millis{7}}});
    EXPECT_EQ(deviceTableCsv(table, Lan),
              "name,address,url,interface,sender,reachability,answered_ms\r\n"
              "\"Roof, \"\"West\"\"\",10.0.0.1,http://10.0.0.1,eth0,10.0.0.1:10001,other-network,7\r\n"
              "'=HYPERLINK(1),10.0.0.1,http://10.0.0.1,,,unknown,0\r\n"
              "Evil\xEF\xBF\xBD\xEF\xBF\xBDX,10.0.0.1,http://10.0.0.1,,,unknown,0\r\n");
}

// A spreadsheet takes a cell that begins with =, +, - or @ for a formula: a
// name beginning so gets a ' before it, which the sheet shows as text; the
// same characters further in are left as they are.
struct CsvNameCase : testing::NamedCase {
    // The device's name as the reply gives it.
    std::string deviceName;
    // The name cell expected at the start of the row.
    std::string csvName;
};

class CsvName : public ::testing::TestWithParam<CsvNameCase> {};

// Only the name cell varies. With no arrival and no interfaces, the rest of the row is fixed.
TEST_P(CsvName, AFormulaAtTheStartIsTurnedIntoText) {
    const CsvNameCase& c = GetParam();
    EXPECT_EQ(deviceCsvRow(tableOf({nameReply(c.deviceName)}), 0, NoInterfaces),
              c.csvName + ",10.0.0.1,http://10.0.0.1,,,unknown,0\r\n");
}

// In the last case the ' goes in first, and then the comma has the whole cell quoted: -1,2 becomes
// "'-1,2".
INSTANTIATE_TEST_SUITE_P(Names, CsvName,
                         ::testing::Values(CsvNameCase{"Equals", "=1+2", "'=1+2"},
                                           CsvNameCase{"Plus", "+SUM(A1:A9)", "'+SUM(A1:A9)"},
                                           CsvNameCase{"Minus", "-2+3", "'-2+3"},
                                           CsvNameCase{"At", "@SUM(A1)", "'@SUM(A1)"},
                                           CsvNameCase{"OnlyInTheMiddle", "AP=1+2-3@4", "AP=1+2-3@4"},
                                           CsvNameCase{"PrefixThenQuoting", "-1,2", "\"'-1,2\""}),
                         testing::CaseName());

}  // namespace
}  // namespace lumivex
