// Text from the network is shown on terminals and in the window: a hostile
// device name must not be able to send escape sequences, split a line or
// reorder what follows it.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// The replacement for a character that could drive a terminal or the layout: U+FFFD.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// UTF-8 text with every C0 control, DEL, C1 control, line or paragraph
// separator and bidirectional embedding/override/isolate character replaced
// by ReplacementCharacter; all other text is kept byte for byte.
std::string ShowableText(std::string_view utf8);

}  // namespace lumivex
