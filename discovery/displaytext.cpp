// SPDX-License-Identifier: MIT
#include "displaytext.h"

#include <cstddef>
#include <cstdint>

namespace lumivex {

namespace {

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// How long the sequence whose lead byte is at pos must be (0: that byte
// leads none), and how many of the bytes from pos on agree with it.
struct SequencePrefix {
    std::size_t length;
    std::size_t matched;
};

SequencePrefix sequencePrefix(std::string_view bytes, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x80) {
        return {1, 1};
    }
    std::size_t length = 0;
    // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    std::size_t matched = 1;
    while (matched < length && pos + matched < bytes.size()) {
        const std::uint8_t byte = byteAt(pos + matched);
        if (matched == 1 ? (byte < low || byte > high) : !isContinuation(byte)) {
            break;
        }
        ++matched;
    }
    return {length, matched};
}

// Length of the well-formed sequence that starts at pos, 0 when there is none.
std::size_t sequenceLength(std::string_view bytes, std::size_t pos) {
    const SequencePrefix prefix = sequencePrefix(bytes, pos);
    return prefix.matched == prefix.length ? prefix.length : 0;
}

// True when the bytes are the start of a well-formed sequence that the end
// of the text cut short: a lead byte and fewer continuation bytes than it
// needs, each in the range that a well-formed character allows there.
bool isIncompleteSequence(std::string_view tail) {
    if (tail.empty()) {
        return false;
    }
    const SequencePrefix prefix = sequencePrefix(tail, 0);
    return prefix.matched == tail.size() && prefix.matched < prefix.length;
}

}  // namespace

bool isNeverShownRaw(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

UnshownCharacter unshownCharacterAt(std::string_view utf8, std::size_t pos) {
    const std::size_t length = sequenceLength(utf8, pos);
    if (length == 0) {
        return {};
    }
    // The lead byte's own bits, then six from each continuation byte.
    constexpr std::uint8_t LeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t codePoint = static_cast<std::uint8_t>(utf8[pos]) & LeadMasks[length];
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = codePoint << 6 | (static_cast<std::uint8_t>(utf8[pos + i]) & 0x3Fu);
    }
    return isNeverShownRaw(codePoint) ? UnshownCharacter{codePoint, length} : UnshownCharacter{};
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::size_t utf8CutLength(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, pos);
        if (length == 0) {
            break;
        }
        pos += length;
    }
    if (pos == bytes.size() || !isIncompleteSequence(bytes.substr(pos))) {
        return bytes.size();
    }
    return pos;
}

std::string decodeDeviceText(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string showableText(std::string_view utf8) {
    std::string safe;
    safe.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (const UnshownCharacter unshown = unshownCharacterAt(utf8, pos); unshown.length > 0) {
            safe += ReplacementCharacter;
            pos += unshown.length;
        } else {
            safe += utf8[pos];
            ++pos;
        }
    }
    return safe;
}

std::string displayText(std::string_view bytes) {
    return showableText(decodeDeviceText(bytes));
}

}  // namespace lumivex
