// SPDX-License-Identifier: MIT
#include "devicetable.h"

#include "displaytext.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

// Uses hashRecord and the default limit of DeviceLimit.
DeviceTable::DeviceTable() : DeviceTable(hashRecord) {}

// The limit is clamped to between 1 and DeviceLimit, so 0 becomes 1 and 100000 becomes 65536. A
// null hash is replaced by hashRecord.
DeviceTable::DeviceTable(RecordHash hash, std::size_t limit)
    : hash_(hash != nullptr ? hash : hashRecord),
      limit_(std::clamp<std::size_t>(limit, 1, DeviceLimit)),
      candidate_(std::make_unique<CompactRecord>()) {
    // The first block is made up front, so the table starts with room for 1024 devices and buckets
    // sized for 2048.
    grow();
}

// Blocks keep their memory. Only the count, the flag and the buckets are reset, and later stores
// overwrite the old records.
void DeviceTable::clear() {
    count_ = 0;
    limitReached_ = false;
    std::fill(buckets_.begin(), buckets_.end(), EmptyBucket);
}

bool DeviceTable::addReply(const ReplyBuffer& buffer, const Arrival& arrival) {
    // candidate_ is reused for every reply, so reading one allocates nothing.
    candidate_->read(buffer);
    return store(*candidate_, arrival);
}

bool DeviceTable::addRecord(const CompactRecord& record, const Arrival& arrival) {
    return store(record, arrival);
}

bool DeviceTable::store(const CompactRecord& candidate, const Arrival& arrival) {
    const std::uint64_t hash = hash_(candidate.bytes());
    std::size_t bucket = 0;
    // A repeat is checked before the limit, so a repeat on a full table returns false without
    // setting limitReached_.
    if (findStored(candidate, hash, bucket) != EmptyBucket) {
        return false;
    }
    if (count_ >= limit_) {
        limitReached_ = true;
        return false;
    }
    // When every slot is taken (for example, count_ 1024 with one block), grow rebuilds the
    // buckets. The bucket findStored chose is then stale and must be found again.
    if (count_ == blocks_.size() * BlockSize) {
        grow();
        bucket = freeBucket(hash);
    }
    Block& block = *blocks_[count_ / BlockSize];
    const std::size_t slot = count_ % BlockSize;
    block.records[slot] = candidate;
    block.arrivals[slot] = arrival;
    block.hashes[slot] = hash;
    // Buckets hold indices as int32, and DeviceLimit fits in that range.
    buckets_[bucket] = static_cast<std::int32_t>(count_);
    ++count_;
    return true;
}

// One more block, and buckets for twice the room, filled anew from the
// stored hashes.
void DeviceTable::grow() {
    blocks_.push_back(std::make_unique<Block>());
    addressing_ = OpenAddressing(2 * blocks_.size() * BlockSize);
    buckets_.assign(addressing_.slotCount(), EmptyBucket);
    // Rebuilt from the saved hashes, so hash_ is not called again.
    for (std::size_t n = 0; n < count_; ++n) {
        buckets_[freeBucket(storedHash(n))] = static_cast<std::int32_t>(n);
    }
}

std::size_t DeviceTable::freeBucket(std::uint64_t hash) const {
    // The probe stops at the first empty bucket, because the match test never ends it early.
    return addressing_.find(
        hash,
        [this](std::size_t bucket) { return buckets_[bucket] == EmptyBucket; },
        [](std::size_t) { return false; });
}

// Same result as comparing with every stored record in order: stored records
// differ pairwise, so at most one matches. On a miss, `bucket` is where the
// record belongs.
std::int32_t DeviceTable::findStored(const CompactRecord& record, std::uint64_t hash, std::size_t& bucket) const {
    // Probes until it reaches an empty bucket or a stored record with both the same hash and the
    // same bytes. The hash is compared first, which spares the whole-record compare. On a miss it
    // returns EmptyBucket.
    bucket = addressing_.find(
        hash,
        [this](std::size_t at) { return buckets_[at] == EmptyBucket; },
        [&](std::size_t at) {
            const auto stored = static_cast<std::size_t>(buckets_[at]);
            return storedHash(stored) == hash && storedRecord(stored) == record;
        });
    return buckets_[bucket];
}

std::uint64_t DeviceTable::hashRecord(std::span<const std::uint8_t> record) {
    return fnv1a(record);
}

void DeviceTable::checkIndex(std::size_t n) const {
    if (n >= count_) {
        throw std::out_of_range("device index " + std::to_string(n) + " out of range");
    }
}

const CompactRecord& DeviceTable::device(std::size_t n) const {
    checkIndex(n);
    return storedRecord(n);
}

std::vector<StoredField> DeviceTable::deviceFields(std::size_t n) const {
    return device(n).fields();
}

std::string DeviceTable::deviceName(std::size_t n) const {
    return device(n).deviceName();
}

std::string DeviceTable::deviceAddress(std::size_t n) const {
    return device(n).deviceAddress();
}

std::string DeviceTable::deviceCaption(std::size_t n) const {
    return device(n).deviceCaption();
}

Ipv4Address DeviceTable::deviceIpv4(std::size_t n) const {
    return device(n).deviceIpv4();
}

const Arrival& DeviceTable::deviceArrival(std::size_t n) const {
    checkIndex(n);
    // Index n lives in block n / 1024 at slot n % 1024; for example, 1500 is block 1, slot 476.
    return blocks_[n / BlockSize]->arrivals[n % BlockSize];
}

void DeviceTable::setArrival(std::size_t n, const Arrival& arrival) {
    checkIndex(n);
    // Only the arrival changes; the record, its hash and the buckets stay as they were.
    blocks_[n / BlockSize]->arrivals[n % BlockSize] = arrival;
}

std::string DeviceTable::deviceUrl(std::size_t n) const {
    return device(n).deviceUrl();
}

}  // namespace lumivex
