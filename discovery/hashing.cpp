// SPDX-License-Identifier: MIT
#include "hashing.h"

namespace lumivex {

// Computes 64-bit FNV-1a over bytes, optionally going on from a given hash, and a separate 32-bit
// FNV-1a; the string_view overload reads the characters as bytes.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash) {
    return fnv1a({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, hash);
}

std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes) {
    // Starts afresh on every call, so it cannot chain parts.
    std::uint32_t hash = 2166136261U;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 16777619U;
    }
    return hash;
}

}  // namespace lumivex
