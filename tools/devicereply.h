// Reply datagrams as simulated devices send them.
#pragma once

#include "commandline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

using Datagram = std::vector<std::uint8_t>;

// The field area length is one byte: 255 minus the name field's header and
// the 13-byte address field leaves 239 bytes for the name.
inline constexpr std::size_t MaxReplyNameLength = 239;
// The most a UDP datagram over IPv4 can carry.
inline constexpr std::size_t MaxDatagramLength = 65507;

// 01 00 00 N, a name field 0C 00 len name, an address field 02 00 0A with six
// zero bytes and the four address bytes. The name must not be longer than
// MaxReplyNameLength (std::length_error otherwise).
Datagram DeviceReply(std::string_view name, const Ipv4Address& address);

// Hexadecimal digit pairs, blanks and colons between bytes allowed; nothing
// when the text is not such bytes or longer than MaxDatagramLength.
std::optional<Datagram> ParseHexDatagram(std::string_view hex);

// Device number index (from 1) of a generated set: "Sim-AP-0001" at
// 172.16.0.1, "Sim-AP-0002" at 172.16.0.2, and so on, all distinct.
std::string GeneratedDeviceName(std::uint32_t index);
Ipv4Address GeneratedDeviceAddress(std::uint32_t index);

}  // namespace lumivex
