// SPDX-License-Identifier: MIT
#include "socketerrortext.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumivex {
namespace {

// Three errors come out as "Socket Error # " with their number, a line break, and the system's
// description ending in a full stop. EMFILE from "socket" gets a fixed sentence with no number.
TEST(SocketErrorText, NamesTheNumberAndTheDescriptionWithAFullStop) {
    EXPECT_EQ(socketErrorText(SocketError("sendmsg", ENETUNREACH)), "Socket Error # 101\nNetwork is unreachable.");
    EXPECT_EQ(socketErrorText(SocketError("recv", EMSGSIZE)), "Socket Error # 90\nMessage too long.");
    EXPECT_EQ(socketErrorText(SocketError("bind", EADDRINUSE)), "Socket Error # 98\nAddress already in use.");
    EXPECT_EQ(socketErrorText(SocketError("socket", EMFILE)), "Cannot allocate socket.");
}

}  // namespace
}  // namespace lumivex
