// SPDX-License-Identifier: MIT
// The name generator of the parameterised tests: a case is named after its
// parameter's `name` member, never after GoogleTest's print of its value.
#pragma once

#include <string>

namespace lumivex::testing {

struct CaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace lumivex::testing
