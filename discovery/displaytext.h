// SPDX-License-Identifier: MIT
// Device names arrive as raw bytes and are shown on terminals and in the
// window: this is the one place that turns them into text to show. A hostile
// name must not be able to send escape sequences, split a line or reorder
// what follows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// The replacement for a character that could drive a terminal or the layout: U+FFFD.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// The characters that are never shown raw, in any view or output: the C0
// controls, DEL, the C1 controls, the left-to-right and right-to-left marks
// (U+200E, U+200F), the line and paragraph separators (U+2028, U+2029) and
// the bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069). They could drive a terminal, split a line or reorder what
// a reader sees, so that a name shows as something it is not.
bool isNeverShownRaw(char32_t codePoint);

// The character at pos in UTF-8 text when it is one that is never shown raw:
// its code point and the bytes it takes. Length 0 when the character there
// may be shown, or the bytes there are not well-formed UTF-8.
struct UnshownCharacter {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
UnshownCharacter unshownCharacterAt(std::string_view utf8, std::size_t pos);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// How many of the bytes to keep when they were cut to a fixed size: all of
// them, unless they are valid UTF-8 up to a last character that the cut left
// incomplete; then the bytes before that character.
std::size_t utf8CutLength(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, otherwise
// one character per byte (Latin-1), so every byte stays visible.
std::string decodeDeviceText(std::string_view bytes);

// UTF-8 text with every character that is never shown raw replaced by
// ReplacementCharacter; all other text is kept byte for byte.
std::string showableText(std::string_view utf8);

// A device's text as every view shows it: decoded, then made showable.
std::string displayText(std::string_view bytes);

}  // namespace lumivex
