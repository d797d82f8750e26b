#include "devicetable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

namespace {

constexpr std::size_t FieldHeaderSize = 3;  // type, an unread byte, length
constexpr std::size_t AddressOffset = 6;    // value bytes 0 to 5 are not read

}  // namespace

bool IsDiscoveryReply(const TReplyBuffer& buffer) {
    return std::equal(ReplyPrefix.begin(), ReplyPrefix.end(), buffer.begin());
}

void ParseReply(const TReplyBuffer& buffer, TDeviceRecord& record) {
    const std::size_t fieldAreaEnd = 4 + std::size_t{buffer[3]};
    std::size_t p = 4;
    while (p < fieldAreaEnd) {
        // Only the start of a field is tested against the field area; a field
        // is then read whole, but a field that would reach beyond the buffer
        // ends the reading: it and every field after it are not read.
        if (p + FieldHeaderSize > buffer.size()) {
            break;
        }
        const std::uint8_t type = buffer[p];
        const std::size_t length = buffer[p + 2];
        const std::size_t valueStart = p + FieldHeaderSize;
        if (valueStart + length > buffer.size()) {
            break;
        }
        TFieldSlot& slot = record.Slots[type];
        if (slot.Filled == 0) {  // the first field of a type wins
            slot.Length = static_cast<std::uint8_t>(length);
            // A longer value is stored cut to what the slot holds; Length
            // keeps the length received.
            std::memcpy(slot.Value, buffer.data() + valueStart, std::min(length, MaxValueLength));
            slot.Filled = SlotFilled;
        }
        p = valueStart + length;
    }
}

std::string DottedAddress(const TFieldSlot& addressSlot) {
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(addressSlot.Value[AddressOffset + i]);
    }
    return text;
}

TDeviceTable::TDeviceTable() {
    blocks_.push_back(std::make_unique<Block>());
    buckets_.fill(EmptyBucket);
}

void TDeviceTable::Clear() {
    // Records from count_ on are zero already.
    for (std::size_t n = 0; n < count_; ++n) {
        std::memset(static_cast<void*>(&Record(n)), 0, sizeof(TDeviceRecord));
    }
    count_ = 0;
    buckets_.fill(EmptyBucket);
}

bool TDeviceTable::AddReply(const TReplyBuffer& buffer) {
    if (!ReserveNextRecord()) {
        return false;
    }
    TDeviceRecord& candidate = Record(count_);
    ParseReply(buffer, candidate);
    const std::uint64_t hash = HashRecord(candidate);
    std::size_t bucket = 0;
    if (FindStored(candidate, hash, bucket) != EmptyBucket) {
        std::memset(static_cast<void*>(&candidate), 0, sizeof(TDeviceRecord));
        return false;
    }
    hashes_[count_] = hash;
    buckets_[bucket] = static_cast<std::int32_t>(count_);
    ++count_;
    return true;
}

bool TDeviceTable::ReserveNextRecord() {
    if (count_ < blocks_.size() * BlockSize) {
        return true;
    }
    if (count_ >= DeviceLimit) {
        return false;
    }
    blocks_.push_back(std::make_unique<Block>());  // value-initialised: all zero
    return true;
}

// Same result as comparing with every stored record in order: stored records
// differ pairwise, so at most one matches. On a miss, `bucket` is where the
// record belongs.
std::int32_t TDeviceTable::FindStored(const TDeviceRecord& record, std::uint64_t hash,
                                      std::size_t& bucket) const {
    bucket = static_cast<std::size_t>(hash) & (BucketCount - 1);
    while (buckets_[bucket] != EmptyBucket) {
        const auto stored = static_cast<std::size_t>(buckets_[bucket]);
        if (hashes_[stored] == hash &&
            std::memcmp(&Record(stored), &record, sizeof(TDeviceRecord)) == 0) {
            return buckets_[bucket];
        }
        bucket = (bucket + 1) & (BucketCount - 1);
    }
    return EmptyBucket;
}

// Hashes only the filled slots: every other byte of a record is zero, so
// equal records still hash alike, and the cost follows the reply, not the
// record size.
std::uint64_t TDeviceTable::HashRecord(const TDeviceRecord& record) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (std::size_t type = 0; type < record.Slots.size(); ++type) {
        const TFieldSlot& slot = record.Slots[type];
        if (slot.Filled == 0) {
            continue;
        }
        mix(static_cast<std::uint8_t>(type));
        mix(slot.Length);
        const std::size_t stored = std::min<std::size_t>(slot.Length, MaxValueLength);
        for (std::size_t i = 0; i < stored; ++i) {
            mix(slot.Value[i]);
        }
    }
    return hash;
}

void TDeviceTable::CheckIndex(std::size_t n) const {
    if (n >= count_) {
        throw std::out_of_range("device index " + std::to_string(n) + " out of range");
    }
}

const TDeviceRecord& TDeviceTable::Device(std::size_t n) const {
    CheckIndex(n);
    return Record(n);
}

std::string TDeviceTable::DeviceName(std::size_t n) const {
    const TFieldSlot& slot = Device(n).Slots[NameFieldType];
    // A name of 64 bytes with no zero byte ends at the end of the slot.
    const auto* begin = reinterpret_cast<const char*>(slot.Value);
    return std::string(begin, strnlen(begin, MaxValueLength));
}

std::string TDeviceTable::DeviceAddress(std::size_t n) const {
    return DottedAddress(Device(n).Slots[AddressFieldType]);
}

std::string TDeviceTable::DeviceCaption(std::size_t n) const {
    return DeviceName(n) + " " + DeviceAddress(n);
}

std::string TDeviceTable::DeviceUrl(std::size_t n) const {
    return "http://" + DeviceAddress(n);
}

}  // namespace lumivex
