// SPDX-License-Identifier: MIT
// A socket address holds the address and the port in network order, and is
// written "address:port".
#include "socketaddress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumivex {
namespace {

TEST(SocketAddress, HoldsAddressAndPortInNetworkOrder) {
    const sockaddr_in socket = socketAddress({192, 168, 1, 20}, 10001);
    EXPECT_EQ(socket.sin_family, AF_INET);
    std::array<std::uint8_t, 4> address{};
    std::memcpy(address.data(), &socket.sin_addr.s_addr, address.size());
    EXPECT_EQ(address, (Ipv4Address{192, 168, 1, 20}));
    std::array<std::uint8_t, 2> port{};
    std::memcpy(port.data(), &socket.sin_port, port.size());
    EXPECT_EQ(port, (std::array<std::uint8_t, 2>{0x27, 0x11}));
}

TEST(SocketAddress, IsWrittenAddressColonPort) {
    EXPECT_EQ(endpointText({127, 0, 0, 1}, 10001), "127.0.0.1:10001");
    EXPECT_EQ(endpointText(socketAddress({10, 77, 1, 2}, 0)), "10.77.1.2:0");
    EXPECT_EQ(endpointText(socketAddress({255, 255, 255, 255}, 65535)), "255.255.255.255:65535");
}

}  // namespace
}  // namespace lumivex
