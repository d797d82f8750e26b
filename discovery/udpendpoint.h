// The discovery endpoint: a small layer over one POSIX IPv4 datagram socket.
#pragma once

#include "socketcalls.h"
#include "socketerror.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumivex {

// Owns one file descriptor; move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return fd_; }
    int release() noexcept;

private:
    int fd_ = -1;
};

struct EndpointSettings {
    std::string host = "255.255.255.255";  // dotted IPv4 address, no name lookup
    std::uint16_t port = 10001;
};

// The receive queue asked for: room for thousands of replies in a burst.
inline constexpr int ReceiveQueueBytes = 1 << 20;

// Opened (with broadcast on) when constructed and never bound explicitly: the
// system assigns the local port at the first send, and it stays for the life
// of the endpoint, so every run sends from and listens on the same port.
// Non-blocking underneath, so that an event loop can wait on Fd().
class UdpEndpoint {
public:
    explicit UdpEndpoint(EndpointSettings settings = {});
    // Makes every socket call through `calls`, which must outlive the endpoint.
    UdpEndpoint(EndpointSettings settings, SocketCalls& calls);

    const EndpointSettings& settings() const { return settings_; }
    int fd() const { return socket_.fd(); }

    // Sends one datagram to the destination. To the limited broadcast address
    // it goes out of every IPv4 interface that is up, can broadcast and is not
    // loopback; it fails only when no send succeeded. Returns the number of
    // datagrams sent.
    std::size_t sendDatagram(std::span<const std::uint8_t> bytes);

    // Reads one waiting datagram into the buffer, cut to its size. Returns its
    // length (0 is a datagram of length 0), or nothing when none waits.
    std::optional<std::size_t> receiveDatagram(std::span<std::uint8_t> buffer);

    // The local port, 0 before the first send.
    std::uint16_t localPort() const;

private:
    std::size_t sendOnEveryInterface(std::span<const std::uint8_t> bytes);
    void sendTo(std::span<const std::uint8_t> bytes, int interfaceIndex);

    EndpointSettings settings_;
    SocketCalls* calls_;
    std::uint32_t destination_ = 0;  // network byte order
    Socket socket_;
};

}  // namespace lumivex
