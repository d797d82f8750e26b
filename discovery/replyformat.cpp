// SPDX-License-Identifier: MIT
#include "replyformat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

bool isDiscoveryReply(const ReplyBuffer& buffer) {
    // Only bytes 0 to 2 are compared, which are always inside the 201-byte buffer. The count byte
    // that follows them is not checked here.
    return std::equal(ReplyPrefix.begin(), ReplyPrefix.end(), buffer.begin());
}

Datagram encodeField(std::uint8_t type, std::span<const std::uint8_t> value, std::uint8_t unread) {
    if (value.size() > 255) {
        throw std::length_error("a field value holds at most 255 bytes");
    }
    // The three header bytes are type, unread and length. The cast cannot truncate, because of the
    // check above.
    Datagram field{type, unread, static_cast<std::uint8_t>(value.size())};
    field.insert(field.end(), value.begin(), value.end());
    return field;
}

Datagram encodeReply(std::span<const std::uint8_t> fields) {
    // The reply header's last byte holds the count, so anything over 255 could not be counted.
    if (fields.size() > MaxFieldAreaLength) {
        throw std::length_error("a reply's fields hold at most 255 bytes");
    }
    Datagram reply(ReplyPrefix.begin(), ReplyPrefix.end());
    reply.push_back(static_cast<std::uint8_t>(fields.size()));
    reply.insert(reply.end(), fields.begin(), fields.end());
    return reply;
}

Datagram encodeDeviceReply(std::string_view name, const Ipv4Address& address,
                           std::span<const std::uint8_t> moreFields) {
    // MaxReplyNameLength is 255 - 3 - (3 + 10) = 239. Extra fields can still push the total over,
    // which encodeReply then rejects.
    if (name.size() > MaxReplyNameLength) {
        throw std::length_error("a device name holds at most " + std::to_string(MaxReplyNameLength) + " bytes");
    }
    Datagram fields =
        encodeField(NameFieldType, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    std::array<std::uint8_t, AddressValueLength> addressValue{};
    // The address goes to value bytes 6 to 9, and bytes 0 to 5 stay zero.
    std::copy(address.begin(), address.end(), addressValue.begin() + AddressOffset);
    const Datagram addressField = encodeField(AddressFieldType, addressValue);
    fields.insert(fields.end(), addressField.begin(), addressField.end());
    fields.insert(fields.end(), moreFields.begin(), moreFields.end());
    return encodeReply(fields);
}

}  // namespace lumivex
