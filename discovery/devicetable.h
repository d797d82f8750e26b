// The table of devices found by one discovery run: one record per distinct
// reply, in the order the replies arrived.
#pragma once

#include "arrival.h"
#include "replyformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivex {

inline constexpr std::size_t MaxDevices = 11;

// Sites with dozens of devices exist: the table grows past MaxDevices up to
// this many distinct devices in one run; a further new device is dropped.
inline constexpr std::size_t DeviceLimit = 1024;

class DeviceTable {
public:
    // Equal records must hash alike; unequal ones may collide, and are still
    // told apart by comparing them whole.
    using RecordHash = std::uint64_t (*)(const DeviceRecord& record);

    // FNV-1a over the filled slots only: every other byte of a record is
    // zero, so equal records hash alike and the cost follows the reply, not
    // the record size.
    static std::uint64_t hashFilledSlots(const DeviceRecord& record);

    DeviceTable();
    // A null hash stands for hashFilledSlots.
    explicit DeviceTable(RecordHash hash);
    DeviceTable(DeviceTable&&) noexcept = default;
    DeviceTable& operator=(DeviceTable&&) noexcept = default;

    void clear();

    // Reads the reply into the next free record; true when it is a new
    // device, false when it repeats a stored one or the table is full.
    // `arrival` is kept with a new device; a repeat changes nothing.
    bool addReply(const ReplyBuffer& buffer, const Arrival& arrival = {});

    std::size_t count() const { return count_; }

    // Index n must be below Count(); otherwise std::out_of_range.
    const DeviceRecord& device(std::size_t n) const;
    // The name's bytes, not decoded: up to a zero byte or the end of the
    // slot, less a last character that the slot cut in two.
    std::string deviceName(std::size_t n) const;
    std::string deviceAddress(std::size_t n) const;
    std::string deviceCaption(std::size_t n) const;
    std::string deviceUrl(std::size_t n) const;
    Ipv4Address deviceIpv4(std::size_t n) const;
    // Where and when the reply that stored device n came from.
    const Arrival& deviceArrival(std::size_t n) const;

private:
    static constexpr std::size_t BucketCount = 2 * DeviceLimit;  // power of two
    static constexpr std::int32_t EmptyBucket = -1;
    // Records live in fixed blocks that are never moved: growing the table
    // adds a block instead of copying every record (17 KiB each) elsewhere.
    static constexpr std::size_t BlockSize = 16;
    static_assert(MaxDevices <= BlockSize && DeviceLimit % BlockSize == 0);
    using Block = std::array<DeviceRecord, BlockSize>;

    DeviceRecord& storedRecord(std::size_t n) { return (*blocks_[n / BlockSize])[n % BlockSize]; }
    const DeviceRecord& storedRecord(std::size_t n) const { return (*blocks_[n / BlockSize])[n % BlockSize]; }
    bool reserveNextRecord();
    std::int32_t findStored(const DeviceRecord& record, std::uint64_t hash, std::size_t& bucket) const;
    void checkIndex(std::size_t n) const;

    RecordHash hash_;
    std::vector<std::unique_ptr<Block>> blocks_;  // records from count_ on are all zero
    std::array<std::uint64_t, DeviceLimit> hashes_{};  // hash of each stored record
    std::array<std::int32_t, BucketCount> buckets_;     // open addressing over stored records
    std::array<Arrival, DeviceLimit> arrivals_{};
    std::size_t count_ = 0;
};

}  // namespace lumivex
