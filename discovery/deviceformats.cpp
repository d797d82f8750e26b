// SPDX-License-Identifier: MIT
#include "deviceformats.h"

#include "displaytext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lumivex {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += HexDigits[(codePoint >> shift) & 0xF];
    }
}

// The escape for the ASCII byte c, empty when it stands for itself.
std::string_view asciiEscape(char c) {
    // Only these seven bytes get short escapes. Any other byte falls to the later tests in
    // jsonString.
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return {};
    }
}

// Kept out of the text so that it can be embedded in a web page as it is.
bool isMarkupCharacter(char c) {
    return c == '<' || c == '>' || c == '&';
}

// Keys are the field types as decimal strings, and values are the hex of the kept bytes only; the
// length as received is not written. A record with no fields gives "{}".
std::string fieldsJson(const CompactRecord& record) {
    std::string out = "{";
    bool first = true;
    for (const StoredField& field : record.fields()) {
        const std::string_view value(reinterpret_cast<const char*>(field.value.data()), field.value.size());
        out += first ? "" : ", ";
        out += '"' + std::to_string(field.type) + "\": \"" + hexBytes(value) + '"';
        first = false;
    }
    return out + "}";
}

// A device's name comes from the network: a spreadsheet must not take it for
// a formula.
std::string csvField(std::string_view text) {
    std::string field(text);
    // The quote mark goes in before any quoting. For example, "-5" becomes "'-5", and "=a,b"
    // becomes "'=a,b" wrapped in quotes.
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@')) {
        field.insert(field.begin(), '\'');
    }
    // A field with no comma, quote, CR or LF is written bare, and an empty field stays empty.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

}  // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // The tests run in order: short escapes, then markup bytes, then characters never shown
        // raw. A character never shown raw may span several bytes, so pos moves on by
        // unshown.length. Any other byte is copied as it is.
        if (const std::string_view escape = asciiEscape(utf8[pos]); !escape.empty()) {
            out += escape;
            pos += 1;
        } else if (isMarkupCharacter(utf8[pos])) {
            appendUnicodeEscape(out, static_cast<std::uint8_t>(utf8[pos]));
            pos += 1;
        } else if (const UnshownCharacter unshown = unshownCharacterAt(utf8, pos); unshown.length > 0) {
            appendUnicodeEscape(out, unshown.codePoint);
            pos += unshown.length;
        } else {
            out += utf8[pos];
            pos += 1;
        }
    }
    return out + '"';
}

std::string hexBytes(std::string_view bytes) {
    std::string hex;
    // Two digits per byte, so the output size is known exactly; for example, bytes 0x0A 0xFF give
    // "0aff".
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        hex += HexDigits[byte >> 4];
        hex += HexDigits[byte & 0xF];
    }
    return hex;
}

std::string deviceJson(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    return deviceJson(deviceFacts(table, n, interfaces));
}

std::string deviceJson(const DeviceFacts& device) {
    // The stored name bytes are decoded before they are escaped, while the address is already
    // plain dotted text.
    std::string out = "{\"name\": " + jsonString(decodeDeviceText(device.name));
    out += ", \"address\": " + jsonString(device.address);
    // An empty url, an empty interface name and a missing sender all become null rather than "".
    out += ", \"url\": " + (device.url.empty() ? "null" : jsonString(device.url));
    out += ", \"fields\": " + fieldsJson(device.record);
    out += ", \"interface\": " + (device.interfaceName.empty() ? "null" : jsonString(device.interfaceName));
    out += ", \"sender\": " + (device.sender ? jsonString(*device.sender) : "null");
    out += ", \"reachability\": " + jsonString(reachabilityName(device.reachability));
    out += ", \"answeredMs\": " + std::to_string(device.answeredMs);
    return out + "}";
}

std::string deviceTableJson(const DeviceTable& table, const InterfaceList& interfaces) {
    // An empty table gives "[]\n" rather than a bracket pair split over two lines.
    if (table.count() == 0) {
        return "[]\n";
    }
    std::string out = "[\n";
    for (std::size_t n = 0; n < table.count(); ++n) {
        out += "  " + deviceJson(table, n, interfaces);
        // Every object but the last is followed by a comma.
        out += n + 1 < table.count() ? ",\n" : "\n";
    }
    return out + "]\n";
}

std::string deviceJsonLine(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    return deviceJson(table, n, interfaces) + "\n";
}

std::string deviceCsvRow(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    const DeviceFacts device = deviceFacts(table, n, interfaces);
    // Here the name goes through displayText, where JSON decodes it instead. An unknown sender
    // becomes an empty field. answeredMs is a bare number and does not go through csvField.
    return csvField(displayText(device.name)) + ',' + csvField(device.address) + ',' + csvField(device.url) + ',' +
           csvField(device.interfaceName) + ',' + csvField(device.sender.value_or("")) + ',' +
           csvField(reachabilityName(device.reachability)) + ',' + std::to_string(device.answeredMs) + "\r\n";
}

std::string deviceTableCsv(const DeviceTable& table, const InterfaceList& interfaces) {
    // The header is written even when the table is empty.
    std::string out(CsvHeader);
    for (std::size_t n = 0; n < table.count(); ++n) {
        out += deviceCsvRow(table, n, interfaces);
    }
    return out;
}

std::string deviceLine(const DeviceTable& table, std::size_t n) {
    // The whole caption, name and address together, goes through displayText.
    return displayText(table.deviceCaption(n)) + '\n';
}

std::string deviceLines(const DeviceTable& table) {
    std::string lines;
    for (std::size_t n = 0; n < table.count(); ++n) {
        lines += deviceLine(table, n);
    }
    return lines;
}

}  // namespace lumivex
