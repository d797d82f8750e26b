#include "devicetable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

DeviceTable::DeviceTable() {
    blocks_.push_back(std::make_unique<Block>());
    buckets_.fill(EmptyBucket);
}

void DeviceTable::Clear() {
    // Records from count_ on are zero already.
    for (std::size_t n = 0; n < count_; ++n) {
        std::memset(static_cast<void*>(&Record(n)), 0, sizeof(DeviceRecord));
    }
    count_ = 0;
    buckets_.fill(EmptyBucket);
}

bool DeviceTable::AddReply(const ReplyBuffer& buffer) {
    if (!ReserveNextRecord()) {
        return false;
    }
    DeviceRecord& candidate = Record(count_);
    ParseReply(buffer, candidate);
    const std::uint64_t hash = HashRecord(candidate);
    std::size_t bucket = 0;
    if (FindStored(candidate, hash, bucket) != EmptyBucket) {
        std::memset(static_cast<void*>(&candidate), 0, sizeof(DeviceRecord));
        return false;
    }
    hashes_[count_] = hash;
    buckets_[bucket] = static_cast<std::int32_t>(count_);
    ++count_;
    return true;
}

bool DeviceTable::ReserveNextRecord() {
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
std::int32_t DeviceTable::FindStored(const DeviceRecord& record, std::uint64_t hash,
                                      std::size_t& bucket) const {
    bucket = static_cast<std::size_t>(hash) & (BucketCount - 1);
    while (buckets_[bucket] != EmptyBucket) {
        const auto stored = static_cast<std::size_t>(buckets_[bucket]);
        if (hashes_[stored] == hash &&
            std::memcmp(&Record(stored), &record, sizeof(DeviceRecord)) == 0) {
            return buckets_[bucket];
        }
        bucket = (bucket + 1) & (BucketCount - 1);
    }
    return EmptyBucket;
}

// Hashes only the filled slots: every other byte of a record is zero, so
// equal records still hash alike, and the cost follows the reply, not the
// record size.
std::uint64_t DeviceTable::HashRecord(const DeviceRecord& record) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (std::size_t type = 0; type < record.Slots.size(); ++type) {
        const FieldSlot& slot = record.Slots[type];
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

void DeviceTable::CheckIndex(std::size_t n) const {
    if (n >= count_) {
        throw std::out_of_range("device index " + std::to_string(n) + " out of range");
    }
}

const DeviceRecord& DeviceTable::Device(std::size_t n) const {
    CheckIndex(n);
    return Record(n);
}

std::string DeviceTable::DeviceName(std::size_t n) const {
    const FieldSlot& slot = Device(n).Slots[NameFieldType];
    // A name of 64 bytes with no zero byte ends at the end of the slot.
    const auto* begin = reinterpret_cast<const char*>(slot.Value);
    return std::string(begin, strnlen(begin, MaxValueLength));
}

std::string DeviceTable::DeviceAddress(std::size_t n) const {
    return DottedAddress(Device(n).Slots[AddressFieldType]);
}

std::string DeviceTable::DeviceCaption(std::size_t n) const {
    return DeviceName(n) + " " + DeviceAddress(n);
}

std::string DeviceTable::DeviceUrl(std::size_t n) const {
    return "http://" + DeviceAddress(n);
}

}  // namespace lumivex
