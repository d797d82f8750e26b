// The devices of a table as JSON, for scripts.
#pragma once

#include "devicetable.h"

#include <string>
#include <string_view>

namespace lumivex {

// A quoted JSON string of UTF-8 text. Quotes, backslashes, every control
// character (C0, DEL, C1), U+2028/U+2029, the bidirectional controls
// (U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) and < > & are escaped, so
// the output is JSON that can also be embedded in a web page and shows no
// name reordered.
std::string jsonString(std::string_view utf8);

// Lowercase hexadecimal, two digits per byte.
std::string hexBytes(std::string_view bytes);

// One array, one object per device in device order, ending with a line feed:
// {"name": ..., "address": ..., "url": ..., "fields": {"<type>": "<hex>", ...}}.
// Names are decoded as the device list shows them; fields are every filled
// slot, by ascending type, with the stored value bytes.
std::string deviceTableJson(const DeviceTable& table);

}  // namespace lumivex
