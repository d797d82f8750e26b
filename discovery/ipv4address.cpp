// SPDX-License-Identifier: MIT
#include "ipv4address.h"

#include <cstring>

namespace lumivex {

// Converts IPv4 addresses between four-byte arrays, dotted text, socket order and URLs, and reads
// dotted text strictly, part by part.
std::string dottedText(const Ipv4Address& address) {
    return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' + std::to_string(address[2]) + '.' +
           std::to_string(address[3]);
}

namespace {

// One part of a dotted address: 1 to 3 digits, no leading zero, at most 255.
std::optional<std::uint8_t> addressPart(std::string_view digits) {
    // Rejects "", "1234" and "01"; "0" alone is kept.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // At most three digits, so value stays below 1000 and cannot overflow.
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<Ipv4Address> parseIpv4Address(std::string_view text) {
    Ipv4Address address{};
    for (std::size_t part = 0; part < address.size(); ++part) {
        const bool last = part + 1 == address.size();
        const std::size_t dot = text.find('.');
        // Each of the first three parts must end in a dot and the last must have none: "1.2.3"
        // fails at its third part, "1.2.3.4.5" at its fourth.
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const std::optional<std::uint8_t> value = addressPart(text.substr(0, dot));
        if (!value) {
            return std::nullopt;
        }
        address[part] = *value;
        // The last part takes the rest of the text, which addressPart has already checked.
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return address;
}

bool canBeDeviceAddress(const Ipv4Address& address) {
    const bool unspecified = address == Ipv4Address{0, 0, 0, 0};
    const bool loopback = address[0] == 127;
    const bool multicast = address[0] >= 224 && address[0] <= 239;
    return !unspecified && !loopback && !multicast && address != LimitedBroadcast;
}

std::uint32_t networkOrder(const Ipv4Address& address) {
    std::uint32_t value = 0;
    // A byte copy, so the value matches sin_addr.s_addr on any host byte order.
    std::memcpy(&value, address.data(), sizeof value);
    return value;
}

Ipv4Address fromNetworkOrder(std::uint32_t address) {
    Ipv4Address bytes{};
    std::memcpy(bytes.data(), &address, sizeof address);
    return bytes;
}

std::string endpointText(const Ipv4Address& address, std::uint16_t port) {
    return dottedText(address) + ':' + std::to_string(port);
}

std::string deviceUrlOf(const Ipv4Address& address) {
    return deviceUrlOf(address, dottedText(address));
}

std::string deviceUrlOf(const Ipv4Address& address, std::string_view dotted) {
    // Empty for an address that cannot be a device's, for example 127.0.0.1.
    return canBeDeviceAddress(address) ? "http://" + std::string(dotted) : std::string();
}

}  // namespace lumivex
