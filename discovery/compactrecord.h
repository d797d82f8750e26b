// SPDX-License-Identifier: MIT
// A device as its reply describes it, in as few bytes as that takes: the
// first field of each type, by ascending type, each with the length it was
// received with and at most StoredValueLength of its value bytes. Two replies
// are the same device exactly when their compact records are equal.
#pragma once

#include "ipv4address.h"
#include "replyformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <vector>

namespace lumivex {

struct StoredField {
    std::uint8_t type = 0;
    std::uint8_t length = 0;              // as received, even when value holds less
    std::span<const std::uint8_t> value;  // at most StoredValueLength bytes
};

// Fields are read only within the reply buffer, and a stored field (type,
// length, value) never takes more room than the field did in the reply
// (type, unread byte, length, value), so every reply fits this.
inline constexpr std::size_t CompactRecordCapacity = ReplyBufferSize - ReplyHeaderSize;

class CompactRecord {
public:
    // Reads the reply's fields by the reading rules: only the start of a field
    // is tested against the field area, a field reaching beyond the buffer
    // ends the reading, the first field of a type wins. Allocates nothing.
    void read(const ReplyBuffer& buffer);

    // The stored form: for each field, type, length, then its kept value bytes.
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
    bool operator==(const CompactRecord& other) const;

    std::optional<StoredField> field(std::uint8_t type) const;
    std::vector<StoredField> fields() const;

    // What the fields say of the device. The name's bytes, not decoded: up
    // to a zero byte or the end of the slot, less a last character that the
    // slot cut in two.
    std::string deviceName() const;
    Ipv4Address deviceIpv4() const;
    std::string deviceAddress() const;  // dotted
    std::string deviceCaption() const;  // name and address
    // "http://" and the address; empty when the address cannot be the
    // device's own (canBeDeviceAddress), so that nothing opens it.
    std::string deviceUrl() const;

private:
    std::array<std::uint8_t, CompactRecordCapacity> bytes_;
    std::size_t size_ = 0;
};

}  // namespace lumivex
