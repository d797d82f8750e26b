// The devices of a table as lines of text, as the window's list shows them.
#pragma once

#include "devicetable.h"

#include <string>

namespace lumivex {

// One line per device in device order: its caption (name, a blank, dotted
// address) decoded like the window's row and made safe for a terminal.
std::string deviceLines(const DeviceTable& table);

}  // namespace lumivex
