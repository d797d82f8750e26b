// SPDX-License-Identifier: MIT
// The names of parameterised cases: a case struct derives from NamedCase, and
// GoogleTest shows the case by that name, in test names and in failures,
// never by a print of its bytes, pointers and all.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

namespace lumivex::testing {

// The first member of every case table row: Case{"Name", ...} names it.
struct NamedCase {
    // Not explicit: the name is the first initialiser of a case's braces.
    NamedCase(const char* caseName) : name(caseName) {}
    const char* name;
};

// Found by argument-dependent lookup through the base, and preferred over
// GoogleTest's own unconstrained PrintTo as the more constrained template.
template <typename Case>
requires std::derived_from<Case, NamedCase>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P: the case's own name.
struct CaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace lumivex::testing
