// SPDX-License-Identifier: MIT
// The devices a simulator stands in for: generated sets and raw replies.
#pragma once

#include "replyformat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// The most a UDP datagram over IPv4 can carry.
inline constexpr std::size_t MaxDatagramLength = 65507;

// Hexadecimal digit pairs, blanks and colons between bytes allowed; nothing
// when the text is not such bytes or longer than MaxDatagramLength.
std::optional<Datagram> parseHexDatagram(std::string_view hex);

// Device number index (from 1) of a generated set: "Sim-AP-0001" at
// 172.16.0.1, "Sim-AP-0002" at 172.16.0.2, and so on, all distinct.
std::string generatedDeviceName(std::uint32_t index);
Ipv4Address generatedDeviceAddress(std::uint32_t index);

}  // namespace lumivex
