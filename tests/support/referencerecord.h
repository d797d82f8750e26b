// SPDX-License-Identifier: MIT
// The reference model of a device record, kept for the tests and the fuzz
// target only: one 69-byte slot for each of the 256 field types, the first
// field of a type in its slot, records compared as whole blocks of bytes.
// The table's compact records must decide every repeat, and read every name
// and address, exactly as this model does.
#pragma once

#include "displaytext.h"
#include "replyformat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex::testing {

inline constexpr std::uint32_t SlotFilled = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct FieldSlot {
    std::uint32_t filled;  // 0: empty; all bits set: holds a field
    std::uint8_t length;   // the length as received, even when value holds less
    std::uint8_t value[StoredValueLength];
};
#pragma pack(pop)
static_assert(sizeof(FieldSlot) == 69, "a field slot is 69 packed bytes");

// Slot T holds the first field of type T in the device's reply.
struct DeviceRecord {
    std::array<FieldSlot, 256> fields;
};
static_assert(sizeof(DeviceRecord) == 256 * 69, "records compare as one block of bytes");

// Fills a record that is zero in all its bytes from the reply's fields.
inline void parseReply(const ReplyBuffer& buffer, DeviceRecord& record) {
    const std::size_t fieldAreaEnd = ReplyHeaderSize + std::size_t{buffer[3]};
    std::size_t p = ReplyHeaderSize;
    while (p < fieldAreaEnd) {
        if (p + FieldHeaderSize > buffer.size()) {
            break;
        }
        const std::uint8_t type = buffer[p];
        const std::size_t length = buffer[p + 2];
        const std::size_t valueStart = p + FieldHeaderSize;
        if (valueStart + length > buffer.size()) {
            break;
        }
        FieldSlot& slot = record.fields[type];
        if (slot.filled == 0) {
            slot.length = static_cast<std::uint8_t>(length);
            std::memcpy(slot.value, buffer.data() + valueStart, std::min(length, StoredValueLength));
            slot.filled = SlotFilled;
        }
        p = valueStart + length;
    }
}

inline bool isFilled(const FieldSlot& slot) {
    return slot.filled == SlotFilled;
}

// The reference table: records in order of arrival, a new reply compared
// byte for byte with every stored one.
class ReferenceTable {
public:
    bool addReply(const ReplyBuffer& buffer) {
        auto record = std::make_unique<DeviceRecord>();
        parseReply(buffer, *record);
        for (const auto& stored : records_) {
            if (std::memcmp(stored.get(), record.get(), sizeof(DeviceRecord)) == 0) {
                return false;
            }
        }
        records_.push_back(std::move(record));
        return true;
    }
    std::size_t count() const { return records_.size(); }
    const DeviceRecord& device(std::size_t n) const { return *records_.at(n); }

    // Up to the first zero byte or the end of the slot, less a last
    // character that the slot cut in two.
    std::string deviceName(std::size_t n) const {
        const FieldSlot& slot = device(n).fields[NameFieldType];
        const auto* begin = reinterpret_cast<const char*>(slot.value);
        const std::string_view name(begin, strnlen(begin, StoredValueLength));
        if (isFilled(slot) && slot.length > StoredValueLength && name.size() == StoredValueLength) {
            return std::string(name.substr(0, utf8CutLength(name)));
        }
        return std::string(name);
    }
    std::string deviceAddress(std::size_t n) const {
        const FieldSlot& slot = device(n).fields[AddressFieldType];
        std::string text;
        for (std::size_t i = 0; i < 4; ++i) {
            text += (i > 0 ? "." : "") + std::to_string(slot.value[AddressOffset + i]);
        }
        return text;
    }

private:
    std::vector<std::unique_ptr<DeviceRecord>> records_;
};

}  // namespace lumivex::testing
