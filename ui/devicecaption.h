// How a device's caption bytes (name, blank, dotted address) are shown.
#pragma once

#include <QString>

#include <string_view>

// UTF-8 where the bytes are valid UTF-8, otherwise one character per byte
// (Latin-1). Control characters and bidirectional overrides, which could
// break the line or turn the address round, are shown as U+FFFD.
QString DeviceCaptionText(std::string_view bytes);
