// SPDX-License-Identifier: MIT
// A pipe whose read end never blocks: what was written so far can be taken
// without waiting, so a test sees exactly what a call has written by then.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lumivex::testing {

class CapturePipe {
public:
    CapturePipe() { EXPECT_EQ(::pipe2(fds_.data(), O_NONBLOCK | O_CLOEXEC), 0); }
    ~CapturePipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    CapturePipe(const CapturePipe&) = delete;
    CapturePipe& operator=(const CapturePipe&) = delete;

    int writeFd() const { return fds_[1]; }
    std::string take() const {
        std::string taken;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
            taken.append(buffer, static_cast<std::size_t>(n));
        }
        return taken;
    }

private:
    std::array<int, 2> fds_{-1, -1};
};

}  // namespace lumivex::testing
