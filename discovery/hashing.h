// SPDX-License-Identifier: MIT
// The core's one hash and one open-addressed index: the device table finds
// a repeated reply with them, a watch pairs a search's devices with the
// ones it knows, and the exporter tags a record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumivex {

inline constexpr std::uint64_t Fnv1aStart = 14695981039346656037ull;

// FNV-1a over the bytes, going on from `hash`: a hash over several parts
// passes the hash of the ones before.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = Fnv1aStart);
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = Fnv1aStart);
// The 32-bit FNV-1a, for a short tag.
std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes);

// Where entries go in an open-addressed array of a power of two of slots:
// from the slot that the high bits of the hash's Fibonacci product name
// (FNV-1a's low bits are poorly spread, which thousands of slots would
// feel), on to the next slot until the entry or a free slot.
class OpenAddressing {
public:
    // At least `minimumSlots` slots, and at least two.
    explicit OpenAddressing(std::size_t minimumSlots)
        : slots_(std::bit_ceil(minimumSlots < 2 ? std::size_t{2} : minimumSlots)),
          shift_(64 - std::countr_zero(slots_)) {}

    std::size_t slotCount() const { return slots_; }

    // The slot that holds the hash's entry (holds(slot)), or else the free
    // one (isFree(slot)) where it goes. The array must have a free slot.
    template <typename IsFree, typename Holds>
    std::size_t find(std::uint64_t hash, IsFree isFree, Holds holds) const {
        for (std::size_t slot = (hash * 0x9E3779B97F4A7C15ull) >> shift_;; slot = (slot + 1) & (slots_ - 1)) {
            if (isFree(slot) || holds(slot)) {
                return slot;
            }
        }
    }

private:
    std::size_t slots_;
    int shift_;  // 64 less log2 of the slots
};

}  // namespace lumivex
