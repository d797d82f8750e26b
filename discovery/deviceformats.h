// SPDX-License-Identifier: MIT
// The devices of a table as text for people and scripts: lines, JSON, JSON
// Lines and CSV. The command-line tool prints these, and the window exports
// the same, so both speak of a device alike.
#pragma once

#include "devicefacts.h"
#include "devicetable.h"
#include "networkinterfaces.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// A quoted JSON string of UTF-8 text. Quotes, backslashes, every character
// that is never shown raw (isNeverShownRaw: the same that showableText
// replaces) and < > & are escaped, so the output is JSON that can also be
// embedded in a web page and shows no name reordered.
std::string jsonString(std::string_view utf8);

// Lowercase hexadecimal, two digits per byte.
std::string hexBytes(std::string_view bytes);

// Device n as one JSON object on one line:
// {"name": ..., "address": ..., "url": ..., "fields": {"<type>": "<hex>", ...},
//  "interface": ..., "sender": ..., "reachability": ..., "answeredMs": N}.
// Names are decoded as the device list shows them; fields are every filled
// slot, by ascending type, with the stored value bytes; interface and sender
// are null when not known; reachability is "this-network", "other-network"
// or "unknown", read against `interfaces`; url is null when the address
// cannot be the device's own (0.0.0.0, loopback, multicast, broadcast).
std::string deviceJson(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);
// The same of a device's facts, with the interface and reachability they
// hold (a watch's device as it was seen).
std::string deviceJson(const DeviceFacts& device);

// One array, one object per device in device order, ending with a line feed.
std::string deviceTableJson(const DeviceTable& table, const InterfaceList& interfaces);

// JSON Lines: the object of device n and a line feed.
std::string deviceJsonLine(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);

// CSV as RFC 4180 has it: CRLF line ends, a field quoted when it holds a
// comma, a quote or a line break, quotes doubled inside. The name is shown
// as the list shows it (no control characters), and a field that a
// spreadsheet would take for a formula (= + - @ first) starts with a '.
inline constexpr std::string_view CsvHeader = "name,address,url,interface,sender,reachability,answered_ms\r\n";
std::string deviceCsvRow(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);
// The header and one row per device.
std::string deviceTableCsv(const DeviceTable& table, const InterfaceList& interfaces);

// Device n's caption (name, a blank, dotted address) as the window's row
// shows it, safe for a terminal, and a line feed.
std::string deviceLine(const DeviceTable& table, std::size_t n);
std::string deviceLines(const DeviceTable& table);

}  // namespace lumivex
