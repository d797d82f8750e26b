// SPDX-License-Identifier: MIT
#include "testresponder.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The socket is nonblocking, so answerRequests can take only what is already queued: on an empty
// queue recvfrom fails at once instead of waiting.
TestResponder::TestResponder() {
    lumivex::testing::LoopbackSocket bound = lumivex::testing::bindLoopback(SOCK_NONBLOCK);
    socket_ = std::move(bound.socket);
    port_ = bound.port;
}

lumivex::EndpointSettings TestResponder::destination() const {
    return {"127.0.0.1", port_};
}

int TestResponder::answerRequests() {
    int answered = 0;
    for (;;) {
        std::array<std::uint8_t, 512> datagram{};
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t size = ::recvfrom(
            socket_.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
        // A failed receive ends the pass, and on this nonblocking socket an empty queue is such a
        // failure.
        if (size < 0) {
            return answered;
        }
        ++requestsSeen_;
        lastSenderPort_ = ntohs(sender.sin_port);
        // Every datagram counts as seen and sets the sender port. Only one of exactly four bytes
        // equal to DiscoveryRequest is answered, and it gets each reply in turn, so two requests
        // with three replies set count six.
        if (size != 4 ||
            !std::equal(lumivex::DiscoveryRequest.begin(), lumivex::DiscoveryRequest.end(), datagram.begin())) {
            continue;
        }
        for (const Bytes& reply : replies_) {
            ::sendto(socket_.fd(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
            ++answered;
        }
    }
}

void waitForReplies(const lumivex::UdpEndpoint& endpoint) {
    pollfd watch{endpoint.fd(), POLLIN, 0};
    ::poll(&watch, 1, 2000);
}
