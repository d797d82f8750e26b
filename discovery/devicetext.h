// Device names arrive as raw bytes: whoever shows one decodes it here.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, otherwise
// one character per byte (Latin-1), so every byte stays visible.
std::string DecodeDeviceText(std::string_view bytes);

// A device's text as every view shows it: decoded, then made showable.
std::string ShownDeviceText(std::string_view bytes);

}  // namespace lumivex
