// SPDX-License-Identifier: MIT
// The programs' exit statuses, written once: the names the mains return,
// their numbers, and what each means to each program, from which the help
// texts and the manual pages' EXIT STATUS sections are made.
#pragma once

#include <array>
#include <csignal>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivex {

inline constexpr int ExitSuccess = 0;  // done, or ended by a stop signal where that is how the program ends
inline constexpr int ExitFailure = 1;  // the run failed: a socket, a write, the web server, the display
inline constexpr int ExitUsage = 2;    // a wrong command line
// Death by a stop signal, as the shell reports it.
inline constexpr int ExitInterrupted = 128 + SIGINT;
inline constexpr int ExitTerminated = 128 + SIGTERM;

// One exit status as a program tells it.
struct ExitStatusEntry {
    int number;
    std::optional<int> orNumber{};  // a second status that means the same: "130 or 143"
    std::string_view help;          // the words after the number in the help: "on a wrong command line"
    // The manual page's paragraph, in scdoc markup, "@name@" standing for
    // the option --name. Empty: the help's words.
    std::string_view manual = {};
};

inline constexpr ExitStatusEntry UsageExitStatus{
    .number = ExitUsage, .help = "on a wrong command line", .manual = "A wrong command line."};

inline constexpr std::array<ExitStatusEntry, 4> DiscoverExitStatuses{{
    {.number = ExitSuccess,
     .help = "when the search completed, whatever it found",
     .manual = "The search completed, whatever it found; with @watch@, ended by SIGINT or SIGTERM."},
    {.number = ExitFailure,
     .help = "on a socket error or a write error",
     .manual = "A socket error, or standard output could not be written (\"lumivex-discover: write error: \" and "
               "the system's reason on standard error)."},
    UsageExitStatus,
    {.number = ExitInterrupted,
     .orNumber = ExitTerminated,
     .help = "when ended by SIGINT or SIGTERM, except with --watch, which they end with 0",
     .manual = "Ended by SIGINT or SIGTERM (without @watch@); the progress line is cleared first."},
}};

inline constexpr std::array<ExitStatusEntry, 3> SimExitStatuses{{
    {.number = ExitSuccess, .help = "when ended by SIGINT or SIGTERM", .manual = "Ended by SIGINT or SIGTERM."},
    {.number = ExitFailure,
     .help = "on a socket error or when the ready line cannot be written",
     .manual = "A socket error, or the ready line could not be written."},
    UsageExitStatus,
}};

inline constexpr std::array<ExitStatusEntry, 3> ConfigExitStatuses{{
    {.number = ExitSuccess, .help = "when the window was closed", .manual = "The window was closed."},
    {.number = ExitFailure,
     .help = "when the window could not be opened: no display, or no socket",
     .manual = "The window could not be opened: no display, or no socket."},
    UsageExitStatus,
}};

inline constexpr std::array<ExitStatusEntry, 3> ExporterExitStatuses{{
    {.number = ExitSuccess, .help = "when ended by SIGINT or SIGTERM", .manual = "Ended by SIGINT or SIGTERM."},
    {.number = ExitFailure,
     .help = "when the web server cannot listen, the web configuration is wrong, the discovery socket cannot be "
             "opened or the state cannot be kept",
     .manual = "The web server cannot listen, the web configuration is wrong, the discovery socket cannot be "
               "opened, or the state cannot be kept in its directory (@state.directory@)."},
    UsageExitStatus,
}};

// "0", or "130 or 143".
std::string exitNumbersText(const ExitStatusEntry& status);

// "Exit status: 0 when ...; 1 on ...; 2 on a wrong command line.", in lines
// of at most 79 columns, for the end of a help text.
std::string exitStatusHelp(std::span<const ExitStatusEntry> statuses);

}  // namespace lumivex
