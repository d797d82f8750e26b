// SPDX-License-Identifier: MIT
// The one way the programs list alternatives in a sentence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// "A", "A or B", "A, B or C", with the word for "or" of the program's
// language; empty for no items.
std::string joinedAlternatives(const std::vector<std::string>& items, std::string_view orWord = "or");

}  // namespace lumivex
