// SPDX-License-Identifier: MIT
// The core's one hash and one open addressing: FNV-1a as published, a hash
// over parts equal to the hash of the whole, and a probe that finds an entry
// past others that share its start and stops at the first free slot.
#include "hashing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {
namespace {

TEST(Fnv1a, GivesThePublishedValues) {
    EXPECT_EQ(fnv1a(std::string_view{}), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a(std::string_view{"a"}), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a(std::string_view{"foobar"}), 0x85944171f73967e8ull);
    const std::vector<std::uint8_t> a{'a'};
    const std::vector<std::uint8_t> foobar{'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(fnv1a32({}), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32(a), 0xe40c292cu);
    EXPECT_EQ(fnv1a32(foobar), 0xbf9cf968u);
}

TEST(Fnv1a, OverPartsIsTheHashOfTheWhole) {
    EXPECT_EQ(fnv1a(std::string_view{"bar"}, fnv1a(std::string_view{"foo"})), fnv1a(std::string_view{"foobar"}));
    const std::vector<std::uint8_t> bytes{'b', 'a', 'r'};
    EXPECT_EQ(fnv1a(bytes, fnv1a(std::string_view{"foo"})), fnv1a(std::string_view{"foobar"}));
}

// Entries stored by hash; every hash below starts at the same slot.
TEST(OpenAddressing, FindsAnEntryPastTheOnesSharingItsStartAndStopsAtAFreeSlot) {
    const OpenAddressing addressing(8);
    ASSERT_EQ(addressing.slotCount(), 8u);
    std::vector<std::optional<std::uint64_t>> slots(addressing.slotCount());
    const auto store = [&](std::uint64_t hash) {
        const std::size_t slot = addressing.find(
            hash, [&](std::size_t s) { return !slots[s]; }, [&](std::size_t s) { return slots[s] == hash; });
        slots[slot] = hash;
        return slot;
    };
    const auto lookUp = [&](std::uint64_t hash) {
        const std::size_t slot = addressing.find(
            hash, [&](std::size_t s) { return !slots[s]; }, [&](std::size_t s) { return slots[s] == hash; });
        return slots[slot] == hash;
    };
    // Hashes whose Fibonacci product is k (k times the multiplier's inverse
    // modulo 2^64): for small k the product's top bits are zero, so they
    // all start at slot 0.
    std::uint64_t inverse = 0x9E3779B97F4A7C15ull;
    for (int n = 0; n < 6; ++n) {
        inverse *= 2 - 0x9E3779B97F4A7C15ull * inverse;
    }
    const auto startingAtZero = [inverse](std::uint64_t k) { return k * inverse; };
    const std::vector<std::uint64_t> alike{startingAtZero(1), startingAtZero(2), startingAtZero(3), startingAtZero(4)};
    std::vector<std::size_t> used;
    for (const std::uint64_t hash : alike) {
        used.push_back(store(hash));
    }
    EXPECT_EQ(used, (std::vector<std::size_t>{0, 1, 2, 3})) << "each one on to the next slot";
    EXPECT_EQ(store(startingAtZero(3)), 2u) << "a stored entry is found, not stored again";
    for (const std::uint64_t hash : alike) {
        EXPECT_TRUE(lookUp(hash));
    }
    EXPECT_FALSE(lookUp(startingAtZero(5))) << "the probe ends at the first free slot";
    EXPECT_EQ(OpenAddressing(0).slotCount(), 2u);
    EXPECT_EQ(OpenAddressing(1000).slotCount(), 1024u);
}

}  // namespace
}  // namespace lumivex
