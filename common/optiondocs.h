// SPDX-License-Identifier: MIT
// The manual page's option sections and the bash completion of a program,
// made from its tables (programoptions.h, exitstatus.h) so that neither
// restates an option by hand.
#pragma once

#include "programoptions.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivex {

// A manual page or a text of a table that cannot be made: it names an
// option the program does not have, or a section there is none of.
class OptionDocsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SYNOPSIS section's text, in scdoc: the usage and the options answered
// without running.
std::string manualSynopsis(const ProgramTables& tables);

// The OPTIONS section's text: how options are written, then each option's
// heading and paragraph, its range and default from the table.
std::string manualOptions(const ProgramTables& tables);

// The EXIT STATUS section's text.
std::string manualExitStatus(const ProgramTables& tables);

// The page in scdoc: a line "@SYNOPSIS@", "@OPTIONS@" or "@EXIT STATUS@" of
// pageTemplate becomes that section's text, and "@name@" anywhere becomes
// the option --name in bold. OptionDocsError on an option the program does
// not have.
std::string manualPage(const ProgramTables& tables, std::string_view pageTemplate);

// The program's bash completion: its long options, the choices of a value
// that has some, interface and file names where an option takes one, and
// nothing after an option whose value is free or after "--".
std::string bashCompletion(const ProgramTables& tables);

}  // namespace lumivex
