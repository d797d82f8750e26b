// SPDX-License-Identifier: MIT
// An IPv4 address as four bytes in network order, its dotted text, and the
// one strict reading of a dotted address that every program uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

using Ipv4Address = std::array<std::uint8_t, 4>;

inline constexpr Ipv4Address LimitedBroadcast{255, 255, 255, 255};

// The address in dotted decimal, e.g. "192.168.1.20".
std::string dottedText(const Ipv4Address& address);

// Strict dotted IPv4: four decimal numbers 0..255, no leading zeros, no
// blanks, no signs, no host names; nothing otherwise.
std::optional<Ipv4Address> parseIpv4Address(std::string_view text);

// False for the addresses that a reply may hold but that cannot be a device's
// own: 0.0.0.0, 127.0.0.0/8 (this computer), multicast (224.0.0.0/4) and
// 255.255.255.255. A browser sent to one would reach this computer or
// nobody, never the device.
bool canBeDeviceAddress(const Ipv4Address& address);

// "address:port", e.g. "127.0.0.1:10001".
std::string endpointText(const Ipv4Address& address, std::uint16_t port);

// "http://" and the dotted address: the page of a device at that address;
// empty when it cannot be a device's own (canBeDeviceAddress), so that
// nothing opens it.
std::string deviceUrlOf(const Ipv4Address& address);
// The same, from the address's dotted text when it is at hand.
std::string deviceUrlOf(const Ipv4Address& address, std::string_view dotted);

// As a socket address holds it (sockaddr_in's sin_addr.s_addr), and back.
std::uint32_t networkOrder(const Ipv4Address& address);
Ipv4Address fromNetworkOrder(std::uint32_t address);

}  // namespace lumivex
