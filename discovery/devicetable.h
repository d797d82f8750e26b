// Discovery datagrams and the table of devices found by one discovery run.
//
// A reply is a 4-byte header (01 00 00 N) followed by N bytes of fields; each
// field is: type, one byte that is never read, length L, then L value bytes.
// Everything here works on fixed-size plain structures and never reads or
// writes outside the reply buffer, a field slot or the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivex {

inline constexpr std::array<std::uint8_t, 4> DiscoveryRequest{0x01, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 3> ReplyPrefix{0x01, 0x00, 0x00};

inline constexpr std::uint8_t NameFieldType = 12;
inline constexpr std::uint8_t AddressFieldType = 2;

inline constexpr std::size_t ReplyBufferSize = 201;
inline constexpr std::size_t MaxDevices = 11;
inline constexpr std::size_t MaxValueLength = 64;

// Sites with dozens of devices exist: the table grows past MaxDevices up to
// this many distinct devices in one run; a further new device is dropped.
inline constexpr std::size_t DeviceLimit = 1024;

using TReplyBuffer = std::array<std::uint8_t, ReplyBufferSize>;

inline constexpr std::uint32_t SlotFilled = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct TFieldSlot {
    std::uint32_t Filled;  // 0: empty; all bits set: holds a field
    std::uint8_t Length;   // the length as received, even when Value holds less
    std::uint8_t Value[MaxValueLength];
};
#pragma pack(pop)
static_assert(sizeof(TFieldSlot) == 69, "a field slot is 69 packed bytes");

// Slot T holds the first field of type T in the device's reply.
struct TDeviceRecord {
    std::array<TFieldSlot, 256> Slots;
};
static_assert(sizeof(TDeviceRecord) == 256 * 69, "records compare as one block of bytes");

// True when buffer bytes 0 to 2 equal ReplyPrefix.
bool IsDiscoveryReply(const TReplyBuffer& buffer);

// Fills a record that is zero in all its bytes from the reply's fields.
void ParseReply(const TReplyBuffer& buffer, TDeviceRecord& record);

// Formats the four address numbers of an address value (bytes 6 to 9).
std::string DottedAddress(const TFieldSlot& addressSlot);

class TDeviceTable {
public:
    TDeviceTable();
    TDeviceTable(TDeviceTable&&) noexcept = default;
    TDeviceTable& operator=(TDeviceTable&&) noexcept = default;

    void Clear();

    // Reads the reply into the next free record; true when it is a new
    // device, false when it repeats a stored one or the table is full.
    bool AddReply(const TReplyBuffer& buffer);

    std::size_t Count() const { return count_; }

    // Index n must be below Count(); otherwise std::out_of_range.
    const TDeviceRecord& Device(std::size_t n) const;
    std::string DeviceName(std::size_t n) const;  // bytes, not decoded
    std::string DeviceAddress(std::size_t n) const;
    std::string DeviceCaption(std::size_t n) const;
    std::string DeviceUrl(std::size_t n) const;

private:
    static constexpr std::size_t BucketCount = 2 * DeviceLimit;  // power of two
    static constexpr std::int32_t EmptyBucket = -1;
    // Records live in fixed blocks that are never moved: growing the table
    // adds a block instead of copying every record (17 KiB each) elsewhere.
    static constexpr std::size_t BlockSize = 16;
    static_assert(MaxDevices <= BlockSize && DeviceLimit % BlockSize == 0);
    using Block = std::array<TDeviceRecord, BlockSize>;

    static std::uint64_t HashRecord(const TDeviceRecord& record);
    TDeviceRecord& Record(std::size_t n) { return (*blocks_[n / BlockSize])[n % BlockSize]; }
    const TDeviceRecord& Record(std::size_t n) const { return (*blocks_[n / BlockSize])[n % BlockSize]; }
    bool ReserveNextRecord();
    std::int32_t FindStored(const TDeviceRecord& record, std::uint64_t hash, std::size_t& bucket) const;
    void CheckIndex(std::size_t n) const;

    std::vector<std::unique_ptr<Block>> blocks_;  // records from count_ on are all zero
    std::array<std::uint64_t, DeviceLimit> hashes_{};  // hash of each stored record
    std::array<std::int32_t, BucketCount> buckets_;     // open addressing over stored records
    std::size_t count_ = 0;
};

}  // namespace lumivex
