// SPDX-License-Identifier: MIT
// A set of simulated devices behind one UDP socket: every discovery request
// it receives is answered with one reply per device, sent to the requester,
// after the delay and spread over the spread of its settings. With http in
// its settings it also serves each device's web page, on the device's own
// address, as a browser opened from a device list expects.
#pragma once

#include "replyschedule.h"
#include "simoptions.h"
#include "socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// A browser's request head is well under a kilobyte; anything much larger
// is not a browser, and holding it would let one client eat memory.
inline constexpr std::size_t MaxPageRequestBytes = 4096;
// A client that has not sent its request and taken the page by then is
// dropped, so idle connections cannot pile up.
inline constexpr Millis PageClientTimeLimit{3000};
inline constexpr std::size_t MaxPageClients = 64;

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

// Reads the monotonic clock that answers are paced on; tests pass their own.
using PacingClock = std::function<Nanos()>;
Nanos steadyNanos();

class Simulator {
public:
    // Answers not yet sent are bounded, so a flood of requests cannot eat memory.
    static constexpr std::size_t MaxPendingAnswers = 4096;

    // Binds the socket; SocketError when it cannot. log: one line per answer
    // once its last reply is sent, or nullptr for none.
    Simulator(SimulatorSettings settings, std::ostream* log, PacingClock clock = steadyNanos);

    // "address:port" that the socket is bound to.
    std::string localAddress() const;
    std::uint16_t localPort() const;

    // Waits for datagrams or the next reply that falls due, with waitMask as
    // the signal mask while waiting, and handles what came. False when a
    // signal ended the wait.
    bool serveOnce(const sigset_t* waitMask);

    std::size_t answersSent() const { return answersSent_; }
    // "address:port" of every device page being served, in device order.
    std::vector<std::string> pageAddresses() const;
    std::size_t pagesSent() const { return pagesSent_; }
    std::size_t pageClients() const { return clients_.size(); }

private:
    struct PageListener {
        Socket socket;
        std::string name;
        std::string address;  // dotted, without the port
    };
    struct PageClient {
        Socket socket;
        std::size_t listener;
        Nanos deadline;
        std::string peer;
        std::string received;
        std::string unsent;     // the answer, once the request is complete
        bool answering = false;
        bool closed = false;
    };

    struct PendingAnswer {
        Nanos start;             // when its first reply is due
        sockaddr_in to;
        std::size_t sent = 0;    // replies sent so far, in order
        std::string failure;     // ": <error>" when a send failed; ends the answer
        bool done(std::size_t replies) const { return sent == replies || !failure.empty(); }
    };

    void readWaitingDatagrams();
    void sendDueReplies();
    void sendDueRepliesOf(PendingAnswer& answer, Nanos now);
    void finish(const PendingAnswer& answer);
    Nanos nextDue(const PendingAnswer& answer) const;
    const timespec* waitTimeout(timespec& timeout) const;
    void listenForPages();
    void acceptClients(std::size_t listener);
    void serveClient(PageClient& client);
    void writeAnswer(PageClient& client);
    void dropLateClients();

    SimulatorSettings settings_;
    std::ostream* log_;
    PacingClock clock_;
    Socket socket_;
    // In order of arrival: delay and spread are the same for all, so an
    // earlier answer never finishes after a later one.
    std::deque<PendingAnswer> pending_;
    std::size_t answersSent_ = 0;
    std::vector<PageListener> listeners_;
    std::vector<PageClient> clients_;
    std::vector<pollfd> watch_;  // kept between wake-ups to spare an allocation each
    std::size_t pagesSent_ = 0;
};

}  // namespace lumivex
