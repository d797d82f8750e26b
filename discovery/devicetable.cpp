// SPDX-License-Identifier: MIT
#include "devicetable.h"

#include "displaytext.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

DeviceTable::DeviceTable() : DeviceTable(hashRecord) {}

DeviceTable::DeviceTable(RecordHash hash)
    : hash_(hash != nullptr ? hash : hashRecord), storage_(std::make_unique<Storage>()) {
    storage_->buckets.fill(EmptyBucket);
}

void DeviceTable::clear() {
    count_ = 0;
    storage_->buckets.fill(EmptyBucket);
}

bool DeviceTable::addReply(const ReplyBuffer& buffer, const Arrival& arrival) {
    if (count_ >= DeviceLimit) {
        return false;
    }
    Storage& storage = *storage_;
    storage.candidate.read(buffer);
    const std::uint64_t hash = hash_(storage.candidate.bytes());
    std::size_t bucket = 0;
    if (findStored(storage.candidate, hash, bucket) != EmptyBucket) {
        return false;
    }
    storage.records[count_] = storage.candidate;
    storage.arrivals[count_] = arrival;
    storage.hashes[count_] = hash;
    storage.buckets[bucket] = static_cast<std::int32_t>(count_);
    ++count_;
    return true;
}

// Same result as comparing with every stored record in order: stored records
// differ pairwise, so at most one matches. On a miss, `bucket` is where the
// record belongs.
std::int32_t DeviceTable::findStored(const CompactRecord& record, std::uint64_t hash, std::size_t& bucket) const {
    const Storage& storage = *storage_;
    bucket = static_cast<std::size_t>(hash) & (BucketCount - 1);
    while (storage.buckets[bucket] != EmptyBucket) {
        const auto stored = static_cast<std::size_t>(storage.buckets[bucket]);
        if (storage.hashes[stored] == hash && storage.records[stored] == record) {
            return storage.buckets[bucket];
        }
        bucket = (bucket + 1) & (BucketCount - 1);
    }
    return EmptyBucket;
}

std::uint64_t DeviceTable::hashRecord(std::span<const std::uint8_t> record) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const std::uint8_t byte : record) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

void DeviceTable::checkIndex(std::size_t n) const {
    if (n >= count_) {
        throw std::out_of_range("device index " + std::to_string(n) + " out of range");
    }
}

const CompactRecord& DeviceTable::device(std::size_t n) const {
    checkIndex(n);
    return storage_->records[n];
}

std::vector<StoredField> DeviceTable::deviceFields(std::size_t n) const {
    return device(n).fields();
}

std::string DeviceTable::deviceName(std::size_t n) const {
    const std::optional<StoredField> field = device(n).field(NameFieldType);
    if (!field) {
        return {};
    }
    // A name of 64 bytes with no zero byte ends at the end of the slot.
    const auto* begin = reinterpret_cast<const char*>(field->value.data());
    const std::string_view name(begin, strnlen(begin, field->value.size()));
    // A longer name was cut by the slot, perhaps inside a character: the
    // part of it that is left is no character at all, and would turn the
    // whole name into Latin-1.
    if (field->length > StoredValueLength && name.size() == StoredValueLength) {
        return std::string(name.substr(0, utf8CutLength(name)));
    }
    return std::string(name);
}

std::string DeviceTable::deviceAddress(std::size_t n) const {
    return dottedText(deviceIpv4(n));
}

std::string DeviceTable::deviceCaption(std::size_t n) const {
    return deviceName(n) + " " + deviceAddress(n);
}

// Bytes 6 to 9 of the address value; a byte the value does not hold reads as
// 0, as in a slot that was zero before the value was written into it.
Ipv4Address DeviceTable::deviceIpv4(std::size_t n) const {
    Ipv4Address address{};
    if (const std::optional<StoredField> field = device(n).field(AddressFieldType)) {
        for (std::size_t i = 0; i < address.size(); ++i) {
            if (AddressOffset + i < field->value.size()) {
                address[i] = field->value[AddressOffset + i];
            }
        }
    }
    return address;
}

const Arrival& DeviceTable::deviceArrival(std::size_t n) const {
    checkIndex(n);
    return storage_->arrivals[n];
}

std::string DeviceTable::deviceUrl(std::size_t n) const {
    return canBeDeviceAddress(deviceIpv4(n)) ? "http://" + deviceAddress(n) : std::string();
}

}  // namespace lumivex
