// SPDX-License-Identifier: MIT
// lumivex-optiondocs: writes a program's manual page (its scdoc with the
// sections made from the tables) or its bash completion, at build time.
//   lumivex-optiondocs manual PROGRAM TEMPLATE OUTPUT
//   lumivex-optiondocs completion PROGRAM OUTPUT
#include "exitstatus.h"
#include "optiondocs.h"
#include "programoptions.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Linear search of AllProgramTables for the name exactly as given. The pointer is into that static
// array, or nullptr when no name matches, which main treats as a usage error.
const lumivex::ProgramTables* findProgram(std::string_view name) {
    const auto& all = lumivex::AllProgramTables;
    const auto found = std::find_if(
        all.begin(), all.end(), [name](const lumivex::ProgramTables& tables) { return tables.program == name; });
    return found != all.end() ? &*found : nullptr;
}

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened throws
// runtime_error, which main reports with ExitFailure.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    // The failure flag is checked only after close, so a failure while flushing the buffered text
    // at close is caught as well as one during the write.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Drops argv[0]. min(argc, 1) keeps the start inside argv when argc is 0, which gives an empty
    // list. For "manual lumivex-sim page.scd out.1" the list has four items.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const bool manual = arguments.size() == 4 && arguments[0] == "manual";
    const bool completion = arguments.size() == 3 && arguments[0] == "completion";
    // The lookup runs before the mode is known to be valid. arguments[1] is the program name in
    // both forms.
    const lumivex::ProgramTables* tables = arguments.size() > 1 ? findProgram(arguments[1]) : nullptr;
    if ((!manual && !completion) || tables == nullptr) {
        std::cerr << "Usage: lumivex-optiondocs manual PROGRAM TEMPLATE OUTPUT\n"
                     "       lumivex-optiondocs completion PROGRAM OUTPUT\n";
        return lumivex::ExitUsage;
    }
    try {
        if (manual) {
            writeFile(arguments[3], lumivex::manualPage(*tables, fileText(arguments[2])));
        } else {
            writeFile(arguments[2], lumivex::bashCompletion(*tables));
        }
    } catch (const std::exception& error) {
        std::cerr << "lumivex-optiondocs: " << error.what() << "\n";
        return lumivex::ExitFailure;
    }
    return lumivex::ExitSuccess;
}
