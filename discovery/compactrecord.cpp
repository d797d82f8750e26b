// SPDX-License-Identifier: MIT
#include "compactrecord.h"

#include "displaytext.h"
#include "ipv4address.h"

#include <algorithm>
#include <cstring>

namespace lumivex {

namespace {

struct FieldSpan {
    std::uint8_t type;
    std::uint8_t length;
    std::uint8_t start;  // of the value, in the reply buffer
};

// Each field takes at least its 3 header bytes of the buffer after the header.
constexpr std::size_t MaxFields = (ReplyBufferSize - ReplyHeaderSize) / FieldHeaderSize;

}  // namespace

void CompactRecord::read(const ReplyBuffer& buffer) {
    std::array<FieldSpan, MaxFields> found;
    std::size_t count = 0;
    std::array<std::uint64_t, 4> seen{};  // one bit per field type
    const std::size_t fieldAreaEnd = ReplyHeaderSize + std::size_t{buffer[3]};
    std::size_t p = ReplyHeaderSize;
    while (p < fieldAreaEnd && p + FieldHeaderSize <= buffer.size()) {
        const std::uint8_t type = buffer[p];
        const std::uint8_t length = buffer[p + 2];
        const std::size_t valueStart = p + FieldHeaderSize;
        if (valueStart + length > buffer.size()) {
            break;
        }
        std::uint64_t& word = seen[type / 64];
        const std::uint64_t bit = std::uint64_t{1} << (type % 64);
        if ((word & bit) == 0) {
            word |= bit;
            found[count++] = FieldSpan{type, length, static_cast<std::uint8_t>(valueStart)};
        }
        p = valueStart + length;
    }
    // Few fields, mostly in order already: an insertion sort by type.
    for (std::size_t i = 1; i < count; ++i) {
        const FieldSpan current = found[i];
        std::size_t j = i;
        for (; j > 0 && found[j - 1].type > current.type; --j) {
            found[j] = found[j - 1];
        }
        found[j] = current;
    }
    size_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t kept = std::min<std::size_t>(found[i].length, StoredValueLength);
        bytes_[size_++] = found[i].type;
        bytes_[size_++] = found[i].length;
        std::memcpy(bytes_.data() + size_, buffer.data() + found[i].start, kept);
        size_ += kept;
    }
}

bool CompactRecord::operator==(const CompactRecord& other) const {
    return size_ == other.size_ && std::memcmp(bytes_.data(), other.bytes_.data(), size_) == 0;
}

std::optional<StoredField> CompactRecord::field(std::uint8_t type) const {
    std::size_t p = 0;
    while (p + 2 <= size_ && bytes_[p] <= type) {
        const std::uint8_t length = bytes_[p + 1];
        const std::size_t kept = std::min<std::size_t>(length, StoredValueLength);
        if (bytes_[p] == type) {
            return StoredField{type, length, std::span(bytes_).subspan(p + 2, kept)};
        }
        p += 2 + kept;
    }
    return std::nullopt;
}

std::vector<StoredField> CompactRecord::fields() const {
    std::vector<StoredField> all;
    std::size_t p = 0;
    while (p + 2 <= size_) {
        const std::uint8_t type = bytes_[p];
        const std::uint8_t length = bytes_[p + 1];
        const std::size_t kept = std::min<std::size_t>(length, StoredValueLength);
        all.push_back(StoredField{type, length, std::span(bytes_).subspan(p + 2, kept)});
        p += 2 + kept;
    }
    return all;
}

std::string CompactRecord::deviceName() const {
    const std::optional<StoredField> stored = field(NameFieldType);
    if (!stored) {
        return {};
    }
    // A name of 64 bytes with no zero byte ends at the end of the slot.
    const auto* begin = reinterpret_cast<const char*>(stored->value.data());
    const std::string_view name(begin, strnlen(begin, stored->value.size()));
    // A longer name was cut by the slot, perhaps inside a character: the
    // part of it that is left is no character at all, and would turn the
    // whole name into Latin-1.
    if (stored->length > StoredValueLength && name.size() == StoredValueLength) {
        return std::string(name.substr(0, utf8CutLength(name)));
    }
    return std::string(name);
}

std::string CompactRecord::deviceAddress() const {
    return dottedText(deviceIpv4());
}

std::string CompactRecord::deviceCaption() const {
    return deviceName() + " " + deviceAddress();
}

// Bytes 6 to 9 of the address value; a byte the value does not hold reads as
// 0, as in a slot that was zero before the value was written into it.
Ipv4Address CompactRecord::deviceIpv4() const {
    Ipv4Address address{};
    if (const std::optional<StoredField> stored = field(AddressFieldType)) {
        for (std::size_t i = 0; i < address.size(); ++i) {
            if (AddressOffset + i < stored->value.size()) {
                address[i] = stored->value[AddressOffset + i];
            }
        }
    }
    return address;
}

std::string CompactRecord::deviceUrl() const {
    return deviceUrlOf(deviceIpv4());
}

}  // namespace lumivex
