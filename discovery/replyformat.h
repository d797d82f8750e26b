// SPDX-License-Identifier: MIT
// The discovery datagrams, both ways: the request, and a device's reply.
//
// A reply is a 4-byte header (01 00 00 N) followed by N bytes of fields; each
// field is: type, one byte that is never read, length L, then L value bytes.
// Reading (compactrecord.h) never reads outside the reply buffer.
#pragma once

#include "ipv4address.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

inline constexpr std::array<std::uint8_t, 4> DiscoveryRequest{0x01, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 3> ReplyPrefix{0x01, 0x00, 0x00};

inline constexpr std::uint8_t NameFieldType = 12;
inline constexpr std::uint8_t AddressFieldType = 2;

inline constexpr std::size_t ReplyHeaderSize = 4;
inline constexpr std::size_t FieldHeaderSize = 3;  // type, an unread byte, length
inline constexpr std::size_t AddressOffset = 6;    // address value bytes 0 to 5 are not read
inline constexpr std::size_t AddressValueLength = AddressOffset + 4;
// The header counts the field area in one byte.
inline constexpr std::size_t MaxFieldAreaLength = 255;

inline constexpr std::size_t ReplyBufferSize = 201;
// A field may carry up to 255 value bytes; a device keeps the first 64 of
// each (a name longer than that is shown cut).
inline constexpr std::size_t StoredValueLength = 64;

using ReplyBuffer = std::array<std::uint8_t, ReplyBufferSize>;
using Datagram = std::vector<std::uint8_t>;

// True when buffer bytes 0 to 2 equal ReplyPrefix.
bool isDiscoveryReply(const ReplyBuffer& buffer);

// The writing side, for simulated devices, tests and benchmarks.

// One field: type, the unread byte, length, value (at most 255 bytes).
Datagram encodeField(std::uint8_t type, std::span<const std::uint8_t> value, std::uint8_t unread = 0);

// A reply whose header counts exactly the given encoded fields; they may
// hold at most MaxFieldAreaLength bytes (std::length_error otherwise).
Datagram encodeReply(std::span<const std::uint8_t> fields);

// The name field and the address field leave this much of the field area for the name.
inline constexpr std::size_t MaxReplyNameLength =
    MaxFieldAreaLength - FieldHeaderSize - (FieldHeaderSize + AddressValueLength);

// A device's reply: its name field, its address field (six zero bytes, then
// the address), then any further encoded fields. std::length_error when it
// all does not fit the field area.
Datagram encodeDeviceReply(std::string_view name, const Ipv4Address& address,
                           std::span<const std::uint8_t> moreFields = {});

}  // namespace lumivex
