// SPDX-License-Identifier: MIT
// The discovery endpoint: a small layer over one POSIX IPv4 datagram socket.
#pragma once

#include "arrival.h"
#include "interfacelisting.h"
#include "socketcalls.h"
#include "filedescriptor.h"
#include "socketerror.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// Where the devices listen for the discovery request.
inline constexpr std::uint16_t DiscoveryPort = 10001;

struct EndpointSettings {
    EndpointSettings() = default;
    EndpointSettings(std::string host, std::uint16_t port) : hosts{std::move(host)}, port(port) {}

    // Dotted IPv4 addresses, no name lookup: one request to each, from the
    // one socket and local port.
    std::vector<std::string> hosts{"255.255.255.255"};
    std::uint16_t port = DiscoveryPort;
    // Interface names. When any are given, requests go out of these only and
    // only replies that arrive on them are read.
    std::vector<std::string> interfaces;
};

// Where a request with these settings goes, as a person reads it: each
// interface it leaves by as "eth0 (10.0.0.5/24)", then each directed host
// as "at 10.77.1.255"; read against the interfaces as they are now.
std::vector<std::string> requestPlaces(const EndpointSettings& settings, const InterfaceList& interfaces);

// One datagram as the endpoint read it.
struct ReceivedDatagram {
    std::span<const std::uint8_t> bytes;
    Arrival arrival;
};

// Datagrams read with one system call.
inline constexpr unsigned ReceiveBatchSize = 64;

// The receive queue asked for: room for thousands of replies in a burst.
inline constexpr int ReceiveQueueBytes = 1 << 20;

// Opened (with broadcast on) when constructed and never bound explicitly: the
// system assigns the local port at the first send, and it stays for the life
// of the endpoint, so every run sends from and listens on the same port.
// Non-blocking underneath, so that an event loop can wait on fd().
class UdpEndpoint {
public:
    explicit UdpEndpoint(EndpointSettings settings = {});
    // std::invalid_argument when a host is not a dotted IPv4 address or an
    // interface is not there. Makes every socket call through `calls`, which
    // must outlive the endpoint.
    UdpEndpoint(EndpointSettings settings, SocketCalls& calls);
    UdpEndpoint(UdpEndpoint&&) noexcept;
    UdpEndpoint& operator=(UdpEndpoint&&) noexcept;
    ~UdpEndpoint();

    const EndpointSettings& settings() const { return settings_; }
    int fd() const { return socket_.fd(); }

    // Sends one datagram to each destination. To the limited broadcast
    // address it goes out of every IPv4 interface that is up, can broadcast
    // and is not loopback (or of the chosen interfaces that are there, up and
    // have an IPv4 address); it fails only when no send succeeded, with the
    // first refusal and, where known, its problem(): no broadcast interface,
    // or a chosen interface gone, down or without IPv4 (then nothing is sent).
    // Returns the number of datagrams sent.
    std::size_t sendDatagram(std::span<const std::uint8_t> bytes);

    // The next waiting datagram, cut to ReplyBufferSize bytes (0 bytes is a
    // datagram too), with where it came from; nothing when none waits, or
    // when a whole batch came in on interfaces that were not chosen (the
    // socket is then still readable).
    // Datagrams are read from the socket in batches of up to ReceiveBatchSize
    // with one system call; the bytes stay valid until the next call. What a
    // batch holds beyond what was asked for waits here for the next call,
    // as it would have in the socket.
    std::optional<ReceivedDatagram> nextDatagram();

    // True when datagrams already read from the socket wait here: a driver
    // must not wait for the socket to become readable then.
    bool holdsDatagrams() const;

    // The same, copied into the buffer (cut to its size); returns the length.
    std::optional<std::size_t> receiveDatagram(std::span<std::uint8_t> buffer, Arrival& arrival);
    std::optional<std::size_t> receiveDatagram(std::span<std::uint8_t> buffer);

    // The local port, 0 before the first send.
    std::uint16_t localPort() const;

    // How many datagrams the system has dropped at the socket so far, its
    // queue being full; none where it does not say. A datagram read tells
    // only the drops since the one before it (Arrival::droppedBefore), so
    // drops while nobody reads would be blamed on the next read: a driver
    // that counts one search's drops takes this total at its start and end.
    std::optional<std::uint32_t> droppedSoFar() const;

private:
    void sendTo(std::span<const std::uint8_t> bytes, std::uint32_t destination, int interfaceIndex);
    bool chosenInterface(int index) const;
    std::vector<int> usableChosenInterfaces() const;
    bool readBatch();

    struct ReceiveBatch;

    EndpointSettings settings_;
    SocketCalls* calls_;
    std::vector<std::uint32_t> destinations_;  // network byte order
    std::vector<int> chosenInterfaces_;        // empty: every one
    FileDescriptor socket_;
    std::unique_ptr<ReceiveBatch> batch_;
};

}  // namespace lumivex
