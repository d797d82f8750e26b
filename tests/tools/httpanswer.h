// SPDX-License-Identifier: MIT
// An HTTP answer taken apart as a client reads it: the status line, the
// headers by name and the body.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivex::testing {

struct HttpAnswer {
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
    std::string body;

    // The value of the one header of that name; nothing when there is none.
    // Two of the same name fail the test: a client could take either.
    std::optional<std::string> header(std::string_view name) const {
        std::optional<std::string> value;
        for (const auto& [headerName, headerValue] : headers) {
            if (headerName == name) {
                EXPECT_FALSE(value.has_value()) << "two " << name << " headers";
                value = headerValue;
            }
        }
        return value;
    }
};

// Lines end with "\r\n" and the head with an empty line; anything else
// fails the test.
inline HttpAnswer splitHttpAnswer(std::string_view answer) {
    HttpAnswer parts;
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        ADD_FAILURE() << "no end of head in " << answer;
        return parts;
    }
    std::string_view head = answer.substr(0, headEnd + 2);
    parts.body = answer.substr(headEnd + 4);
    for (bool first = true; !head.empty(); first = false) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        EXPECT_EQ(line.find('\n'), std::string_view::npos) << "a bare line feed in " << answer;
        if (first) {
            parts.statusLine = line;
            continue;
        }
        const std::size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string_view::npos) << "not a header: " << line;
        parts.headers.emplace_back(line.substr(0, colon),
                                   colon == std::string_view::npos ? "" : line.substr(colon + 2));
    }
    return parts;
}

}  // namespace lumivex::testing
