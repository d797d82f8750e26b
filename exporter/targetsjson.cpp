// SPDX-License-Identifier: MIT
#include "targetsjson.h"

#include <array>

namespace lumivex {

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the
// text is valid UTF-8 already (labelText).
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr std::string_view Hex = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string targetsJson(const MetricSnapshot& snapshot) {
    std::string out = "[";
    // Empty before the first group and a comma after it, so groups are joined without a trailing
    // comma; a snapshot with no devices gives "[]\n".
    const char* separator = "";
    for (const DeviceSample& device : snapshot.devices) {
        out += separator;
        out += "{\"targets\":[";
        // The target is the device's address wrapped as its web page's URL, escaped like the
        // labels.
        appendJsonString(out, "http://" + device.address + "/");
        out += "],\"labels\":{\"name\":";
        appendJsonString(out, device.name);
        out += ",\"address\":";
        appendJsonString(out, device.address);
        out += ",\"interface\":";
        appendJsonString(out, device.interfaceName);
        out += "}}";
        separator = ",";
    }
    out += "]\n";
    return out;
}

}  // namespace lumivex
