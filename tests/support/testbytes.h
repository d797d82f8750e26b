// SPDX-License-Identifier: MIT
// Small helpers shared by the discovery tests: datagrams written as hex.
#pragma once

#include "devicetable.h"
#include "replyformat.h"

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace lumivex::testing {

using Bytes = std::vector<std::uint8_t>;

// "01 00 00 17 0C ..." -> bytes; blanks and commas separate, nothing else.
inline Bytes hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token.back() == ',') {
            token.pop_back();
        }
        if (!token.empty()) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
        }
    }
    return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A field: type, an unread byte, length, value.
inline Bytes field(std::uint8_t type, const Bytes& value, std::uint8_t unread = 0) {
    return encodeField(type, value, unread);
}

inline Bytes text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A reply whose header counts exactly the given fields.
inline Bytes reply(const Bytes& fields) {
    return encodeReply(fields);
}

inline Bytes addressValue(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return Bytes{0, 0, 0, 0, 0, 0, a, b, c, d};
}

inline Bytes deviceReply(const std::string& name, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return encodeDeviceReply(name, {a, b, c, d});
}

// What a run does with each datagram: a zero-filled buffer, the datagram
// written from byte 0 on (cut to the buffer), then the prefix test.
inline ReplyBuffer bufferWith(std::span<const std::uint8_t> datagram) {
    ReplyBuffer buffer{};
    for (std::size_t i = 0; i < datagram.size() && i < buffer.size(); ++i) {
        buffer[i] = datagram[i];
    }
    return buffer;
}

// The table a run fills from these datagrams, in order: each written into a
// buffer as bufferWith does, kept when it passes the prefix test, with the
// arrival of the same index (none past the end of arrivals).
inline DeviceTable tableOf(const std::vector<Datagram>& replies, const std::vector<Arrival>& arrivals = {}) {
    DeviceTable table;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const ReplyBuffer buffer = bufferWith(replies[i]);
        if (isDiscoveryReply(buffer)) {
            table.addReply(buffer, i < arrivals.size() ? arrivals[i] : Arrival{});
        }
    }
    return table;
}

}  // namespace lumivex::testing
