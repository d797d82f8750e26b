/*
 * Plays a device on the loopback interface. The constructor binds a non-blocking UDP socket to a
 * port the kernel picks, and Destination() hands that endpoint to the code under test.
 * AnswerRequests() then answers whatever has already arrived with every reply in replies_, and
 * DeviceReply() builds one such reply.
 */
#include "testresponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

// The reply is a four-byte header ending in the count of field bytes, then the name field (type,
// 0, length, its letters) and the address field (type, 0, 10, six zero bytes, the four numbers); a
// seven-letter name gives 3 + 7 + 3 + 10 = 23 field bytes, 27 in all.
Bytes DeviceReply(const std::string& name, std::array<std::uint8_t, 4> address) {
    const std::size_t fieldBytes = 3 + name.size() + 3 + 10;
    Bytes reply;
    reply.reserve(4 + fieldBytes);
    reply.push_back(0x01);
    reply.push_back(0x00);
    reply.push_back(0x00);
    reply.push_back(static_cast<std::uint8_t>(fieldBytes));
    reply.push_back(lumivex::NameFieldType);
    reply.push_back(0);
    reply.push_back(static_cast<std::uint8_t>(name.size()));
    for (const char c : name) {
        reply.push_back(static_cast<std::uint8_t>(c));
    }
    reply.push_back(lumivex::AddressFieldType);
    reply.push_back(0);
    reply.push_back(10);
    reply.resize(reply.size() + 6, 0);
    for (const std::uint8_t number : address) {
        reply.push_back(number);
    }
    return reply;
}

TestResponder::TestResponder() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // Port 0 lets the kernel choose a free port, which getsockname reads back; a failure at any of
    // the three steps throws.
    if (socket_.Fd() < 0 || ::bind(socket_.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket_.Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw std::runtime_error("the test responder cannot open its socket on 127.0.0.1");
    }
    port_ = ntohs(local.sin_port);
}

lumivex::EndpointSettings TestResponder::Destination() const {
    return {"127.0.0.1", port_};
}

int TestResponder::AnswerRequests() {
    int answered = 0;
    for (;;) {
        std::array<std::uint8_t, 512> datagram{};
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t size = ::recvfrom(socket_.Fd(), datagram.data(), datagram.size(), 0,
                                        reinterpret_cast<sockaddr*>(&sender), &length);
        // The socket never blocks, so recvfrom fails once nothing is waiting, and the loop ends
        // with the number of replies sent, not of requests seen.
        if (size < 0) {
            return answered;
        }
        ++requestsSeen_;
        lastSenderPort_ = ntohs(sender.sin_port);
        // Every datagram counts in requestsSeen_, but only the exact four-byte request is
        // answered.
        if (size != 4 || !std::equal(lumivex::DiscoveryRequest.begin(), lumivex::DiscoveryRequest.end(), datagram.begin())) {
            continue;
        }
        for (const Bytes& reply : replies_) {
            ::sendto(socket_.Fd(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
            ++answered;
        }
    }
}
