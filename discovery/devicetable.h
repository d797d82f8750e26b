// SPDX-License-Identifier: MIT
// The table of devices found by one discovery run: one record per distinct
// reply, in the order the replies arrived.
#pragma once

#include "arrival.h"
#include "compactrecord.h"
#include "replyformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// Sites with dozens of devices exist: the table holds up to this many
// distinct devices in one run; a further new device is dropped.
inline constexpr std::size_t DeviceLimit = 1024;

class DeviceTable {
public:
    // Equal records must hash alike; unequal ones may collide, and are still
    // told apart by comparing them whole.
    using RecordHash = std::uint64_t (*)(std::span<const std::uint8_t> record);

    // FNV-1a over a compact record's bytes.
    static std::uint64_t hashRecord(std::span<const std::uint8_t> record);

    DeviceTable();
    // A null hash stands for hashRecord.
    explicit DeviceTable(RecordHash hash);
    DeviceTable(DeviceTable&&) noexcept = default;
    DeviceTable& operator=(DeviceTable&&) noexcept = default;

    void clear();

    // Reads the reply into a record; true when it is a new device, false when
    // it repeats a stored one or the table is full. `arrival` is kept with a
    // new device; a repeat changes nothing. Allocates nothing.
    bool addReply(const ReplyBuffer& buffer, const Arrival& arrival = {});

    std::size_t count() const { return count_; }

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

private:
    static constexpr std::size_t BucketCount = 2 * DeviceLimit;  // power of two
    static constexpr std::int32_t EmptyBucket = -1;

    std::int32_t findStored(const CompactRecord& record, std::uint64_t hash, std::size_t& bucket) const;
    void checkIndex(std::size_t n) const;

    struct Storage {
        std::array<CompactRecord, DeviceLimit> records;
        std::array<Arrival, DeviceLimit> arrivals;
        std::array<std::uint64_t, DeviceLimit> hashes;  // of each stored record
        std::array<std::int32_t, BucketCount> buckets;  // open addressing over stored records
        CompactRecord candidate;                        // the reply being read
    };

    RecordHash hash_;
    // One block for the life of the table: nothing is allocated per reply,
    // and the table itself stays small to move.
    std::unique_ptr<Storage> storage_;
    std::size_t count_ = 0;
};

}  // namespace lumivex
