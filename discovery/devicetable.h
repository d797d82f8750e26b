// SPDX-License-Identifier: MIT
// The table of devices found by one discovery run: one record per distinct
// reply, in the order the replies arrived.
#pragma once

#include "arrival.h"
#include "compactrecord.h"
#include "hashing.h"
#include "replyformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// The most distinct devices one run keeps: more than any broadcast domain
// holds, and few enough that a flood of forged distinct replies cannot
// exhaust memory (some 16 MB at the bound). A further new device is
// dropped, and the table says that it was.
inline constexpr std::size_t DeviceLimit = 65536;

class DeviceTable {
public:
    // Equal records must hash alike; unequal ones may collide, and are still
    // told apart by comparing them whole.
    using RecordHash = std::uint64_t (*)(std::span<const std::uint8_t> record);

    // FNV-1a over a compact record's bytes.
    static std::uint64_t hashRecord(std::span<const std::uint8_t> record);

    DeviceTable();
    // A null hash stands for hashRecord; limit is at most DeviceLimit.
    explicit DeviceTable(RecordHash hash, std::size_t limit = DeviceLimit);
    DeviceTable(DeviceTable&&) noexcept = default;
    DeviceTable& operator=(DeviceTable&&) noexcept = default;

    void clear();

    // Reads the reply into a record; true when it is a new device, false when
    // it repeats a stored one or the table is full. `arrival` is kept with a
    // new device; a repeat changes nothing. Allocates only when the table
    // grows by a block, never for a repeat.
    bool addReply(const ReplyBuffer& buffer, const Arrival& arrival = {});
    // Stores a device read elsewhere, such as another table's, as addReply
    // would store its reply: true when it is new here, false when this table
    // holds it already or is full.
    bool addRecord(const CompactRecord& record, const Arrival& arrival = {});

    std::size_t count() const { return count_; }
    std::size_t limit() const { return limit_; }
    // True when a new device was dropped because the table held limit() devices.
    bool limitReached() const { return limitReached_; }

    // Index n must be below count(); otherwise std::out_of_range.
    const CompactRecord& device(std::size_t n) const;
    // The stored fields of device n, by ascending type.
    std::vector<StoredField> deviceFields(std::size_t n) const;
    // The name's bytes, not decoded: up to a zero byte or the end of the
    // slot, less a last character that the slot cut in two.
    std::string deviceName(std::size_t n) const;
    std::string deviceAddress(std::size_t n) const;
    std::string deviceCaption(std::size_t n) const;
    // "http://" and the address; empty when the address cannot be the
    // device's own (canBeDeviceAddress), so that nothing opens it.
    std::string deviceUrl(std::size_t n) const;
    Ipv4Address deviceIpv4(std::size_t n) const;
    // Where and when the reply that stored device n came from.
    const Arrival& deviceArrival(std::size_t n) const;
    // Device n answered again, its record the same: where and when, now.
    void setArrival(std::size_t n, const Arrival& arrival);

private:
    // Devices are stored in blocks of this many, which stay when the table
    // is cleared: a table that has held a site's devices holds them again
    // without allocating.
    static constexpr std::size_t BlockSize = 1024;
    static constexpr std::int32_t EmptyBucket = -1;

    struct Block {
        std::array<CompactRecord, BlockSize> records;
        std::array<Arrival, BlockSize> arrivals;
        std::array<std::uint64_t, BlockSize> hashes;  // of each stored record
    };

    std::int32_t findStored(const CompactRecord& record, std::uint64_t hash, std::size_t& bucket) const;
    bool store(const CompactRecord& record, const Arrival& arrival);
    void checkIndex(std::size_t n) const;
    void grow();
    // The free bucket where a record of this hash goes.
    std::size_t freeBucket(std::uint64_t hash) const;
    const CompactRecord& storedRecord(std::size_t n) const { return blocks_[n / BlockSize]->records[n % BlockSize]; }
    std::uint64_t storedHash(std::size_t n) const { return blocks_[n / BlockSize]->hashes[n % BlockSize]; }

    RecordHash hash_;
    std::size_t limit_;
    std::vector<std::unique_ptr<Block>> blocks_;
    // Open addressing over the stored records: at least twice as many
    // buckets as the blocks have room for.
    OpenAddressing addressing_{2};
    std::vector<std::int32_t> buckets_;
    std::unique_ptr<CompactRecord> candidate_;  // the reply being read
    std::size_t count_ = 0;
    bool limitReached_ = false;
};

}  // namespace lumivex
