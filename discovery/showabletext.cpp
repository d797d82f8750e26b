#include "showabletext.h"

#include <cstddef>
#include <cstdint>

namespace lumivex {

namespace {

// Bytes taken by a character that must not reach a terminal at pos, 0 when
// the character there is harmless. Works on the encoded bytes, so malformed
// input is passed on unchanged rather than misread.
std::size_t UnsafeLength(std::string_view text, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::size_t left = text.size() - pos;
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x20 || lead == 0x7F) {
        return 1;
    }
    if (lead == 0xC2 && left >= 2 && byteAt(pos + 1) >= 0x80 && byteAt(pos + 1) <= 0x9F) {
        return 2;  // U+0080 to U+009F
    }
    if (lead == 0xE2 && left >= 3) {
        const std::uint8_t second = byteAt(pos + 1);
        const std::uint8_t third = byteAt(pos + 2);
        if (second == 0x80 && third >= 0xA8 && third <= 0xAE) {
            return 3;  // U+2028 to U+202E: separators, embeddings, overrides
        }
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9) {
            return 3;  // U+2066 to U+2069: isolates
        }
    }
    return 0;
}

}  // namespace

std::string ShowableText(std::string_view utf8) {
    std::string safe;
    safe.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t unsafe = UnsafeLength(utf8, pos);
        if (unsafe > 0) {
            safe += ReplacementCharacter;
            pos += unsafe;
        } else {
            safe += utf8[pos];
            ++pos;
        }
    }
    return safe;
}

}  // namespace lumivex
