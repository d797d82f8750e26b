// SPDX-License-Identifier: MIT
#include "stopsignalhandling.h"

#include <initializer_list>

namespace lumivex {

sigset_t handleStopSignals(void (*handler)(int), int flags) {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // An ignored signal stays without effect (nohup, background jobs).
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    return handled;
}

void restoreStopSignals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == handler) {
            ::signal(signal, SIG_DFL);
        }
    }
}

}  // namespace lumivex
