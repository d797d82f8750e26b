// SPDX-License-Identifier: MIT
// Writing the programs' output: every byte or the errno that stopped it.
#include "capturepipe.h"
#include "processio.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace lumivex {
namespace {

using testing::CapturePipe;

struct WriteCase {
    const char* name;
    const char* path;
    int flags;
    int errnum;  // 0: everything written
};

TEST(WriteFully, GivesTheErrnoOfTheWriteThatFailed) {
    const WriteCase cases[] = {
        {"null device", "/dev/null", O_WRONLY, 0},
        {"full device", "/dev/full", O_WRONLY, ENOSPC},
        {"opened for reading only", "/dev/null", O_RDONLY, EBADF},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(c.path, c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writeFully(fd, "ready 127.0.0.1:10001\n"), c.errnum);
        ::close(fd);
    }
}

TEST(WriteFully, WritesEverythingIntoAPipe) {
    CapturePipe pipe;
    const std::string text(3000, 'x');
    EXPECT_EQ(writeFully(pipe.writeFd(), text), 0);
    EXPECT_EQ(pipe.take(), text);
}

TEST(WriteErrorText, NamesTheProgramAndTheSystemDescription) {
    EXPECT_EQ(writeErrorText("lumivex-discover", ENOSPC), "lumivex-discover: write error: No space left on device\n");
    EXPECT_EQ(writeErrorText("lumivex-sim", EPIPE), "lumivex-sim: write error: Broken pipe\n");
}

// Started with stdout closed, a program's next descriptor (its socket) would
// take number 1, and its output would go into the socket. In a child, as it
// changes the process's streams.
TEST(HoldStandardStreams, AClosedStreamStaysClosedToWritesAndKeepsItsNumber) {
    EXPECT_EXIT(
        {
            ::close(STDOUT_FILENO);
            holdStandardStreams();
            const int next = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            const bool numberKept = next > STDERR_FILENO;
            const bool writeRefused = writeFully(STDOUT_FILENO, "x") == EBADF;
            std::_Exit(numberKept && writeRefused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "");
}

}  // namespace
}  // namespace lumivex
