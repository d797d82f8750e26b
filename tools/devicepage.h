// SPDX-License-Identifier: MIT
// A simulated device's web page as bytes: the head of a request in, the
// whole HTTP answer out. No sockets here, so every case can be tested and
// fuzzed without a connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivex {

// A browser's request head is well under a kilobyte; anything much larger
// is not a browser, and holding it would let one client eat memory.
inline constexpr std::size_t MaxPageRequestBytes = 4096;

// The head of an HTTP/1.0 or HTTP/1.1 request, as far as it has arrived.
struct PageRequest {
    enum class Status { Incomplete, Complete, Malformed };
    Status status = Status::Incomplete;
    std::string method;   // when Complete
    std::string version;  // "HTTP/1.0" or "HTTP/1.1" when Complete
};
PageRequest parsePageRequest(std::string_view received);

std::string htmlEscaped(std::string_view text);
// The page of a device: its name as the title and as the heading with the
// id "device-name", and its address.
std::string devicePageHtml(std::string_view name, std::string_view address);
// The whole HTTP answer to a Complete or Malformed request for that page:
// GET and HEAD get it, other methods 405, malformed heads 400. Every answer
// closes the connection.
std::string devicePageAnswer(const PageRequest& request, std::string_view name, std::string_view address);

}  // namespace lumivex
