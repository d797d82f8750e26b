#include "devicetable.h"

#include "displaytext.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

DeviceTable::DeviceTable() : DeviceTable(hashFilledSlots) {}

DeviceTable::DeviceTable(RecordHash hash) : hash_(hash != nullptr ? hash : hashFilledSlots) {
    blocks_.push_back(std::make_unique<Block>());
    buckets_.fill(EmptyBucket);
}

void DeviceTable::clear() {
    // Records from count_ on are zero already.
    for (std::size_t n = 0; n < count_; ++n) {
        std::memset(static_cast<void*>(&storedRecord(n)), 0, sizeof(DeviceRecord));
    }
    count_ = 0;
    buckets_.fill(EmptyBucket);
}

bool DeviceTable::addReply(const ReplyBuffer& buffer, const Arrival& arrival) {
    if (!reserveNextRecord()) {
        return false;
    }
    DeviceRecord& candidate = storedRecord(count_);
    parseReply(buffer, candidate);
    const std::uint64_t hash = hash_(candidate);
    std::size_t bucket = 0;
    if (findStored(candidate, hash, bucket) != EmptyBucket) {
        std::memset(static_cast<void*>(&candidate), 0, sizeof(DeviceRecord));
        return false;
    }
    hashes_[count_] = hash;
    arrivals_[count_] = arrival;
    buckets_[bucket] = static_cast<std::int32_t>(count_);
    ++count_;
    return true;
}

bool DeviceTable::reserveNextRecord() {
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
std::int32_t DeviceTable::findStored(const DeviceRecord& record, std::uint64_t hash,
                                      std::size_t& bucket) const {
    bucket = static_cast<std::size_t>(hash) & (BucketCount - 1);
    while (buckets_[bucket] != EmptyBucket) {
        const auto stored = static_cast<std::size_t>(buckets_[bucket]);
        if (hashes_[stored] == hash &&
            std::memcmp(&storedRecord(stored), &record, sizeof(DeviceRecord)) == 0) {
            return buckets_[bucket];
        }
        bucket = (bucket + 1) & (BucketCount - 1);
    }
    return EmptyBucket;
}

std::uint64_t DeviceTable::hashFilledSlots(const DeviceRecord& record) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (std::size_t type = 0; type < record.fields.size(); ++type) {
        const FieldSlot& slot = record.fields[type];
        if (slot.filled == 0) {
            continue;
        }
        mix(static_cast<std::uint8_t>(type));
        mix(slot.length);
        const std::size_t stored = std::min<std::size_t>(slot.length, MaxValueLength);
        for (std::size_t i = 0; i < stored; ++i) {
            mix(slot.value[i]);
        }
    }
    return hash;
}

void DeviceTable::checkIndex(std::size_t n) const {
    if (n >= count_) {
        throw std::out_of_range("device index " + std::to_string(n) + " out of range");
    }
}

const DeviceRecord& DeviceTable::device(std::size_t n) const {
    checkIndex(n);
    return storedRecord(n);
}

std::string DeviceTable::deviceName(std::size_t n) const {
    const FieldSlot& slot = device(n).fields[NameFieldType];
    // A name of 64 bytes with no zero byte ends at the end of the slot.
    const auto* begin = reinterpret_cast<const char*>(slot.value);
    const std::string_view name(begin, strnlen(begin, MaxValueLength));
    // A longer name was cut by the slot, perhaps inside a character: the
    // part of it that is left is no character at all, and would turn the
    // whole name into Latin-1.
    if (slot.length > MaxValueLength && name.size() == MaxValueLength) {
        return std::string(name.substr(0, utf8CutLength(name)));
    }
    return std::string(name);
}

std::string DeviceTable::deviceAddress(std::size_t n) const {
    return dottedAddress(device(n).fields[AddressFieldType]);
}

std::string DeviceTable::deviceCaption(std::size_t n) const {
    return deviceName(n) + " " + deviceAddress(n);
}

Ipv4Address DeviceTable::deviceIpv4(std::size_t n) const {
    const FieldSlot& slot = device(n).fields[AddressFieldType];
    return {slot.value[AddressOffset], slot.value[AddressOffset + 1], slot.value[AddressOffset + 2],
            slot.value[AddressOffset + 3]};
}

const Arrival& DeviceTable::deviceArrival(std::size_t n) const {
    checkIndex(n);
    return arrivals_[n];
}

std::string DeviceTable::deviceUrl(std::size_t n) const {
    return "http://" + deviceAddress(n);
}

}  // namespace lumivex
