// SPDX-License-Identifier: MIT
// The window's searches, without the window: the user's search (the first
// one, and Browse) and, while keeping watch, the searches in the background
// at the watch's period. It owns the search driver, the two tables that the
// searches fill and, while watching, the watch (lumivex::WatchCycle), whose
// rules it follows and repeats none of. The list model and the window draw
// what it tells them.
//
// Not watching, a search's devices are listed as their facts, read as each
// was stored: the rows read the listed ones while the next search fills the
// other table. Watching, what the watch changed is told by its ids, for the
// list to apply, and a background search's news for the window to tell.
#pragma once

#include "clocks.h"
#include "devicerow.h"
#include "devicetable.h"
#include "networkinterfaces.h"
#include "socketerror.h"
#include "udpendpoint.h"
#include "watchchanges.h"
#include "watchcycle.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QTimer;
class SearchDriver;
class TurnPacer;

class SearchSession : public QObject {
    Q_OBJECT

public:
    // The moment now on both clocks: the driver's runs read its steady time.
    using Clock = std::function<lumivex::WatchTime()>;

    static constexpr std::chrono::seconds DefaultWatchPeriod{5};
    // How much of a watched search's pairing is done in a turn of the event
    // loop: some 5 ms on a desktop of today; a site's search is paired at once.
    static constexpr std::size_t PairingStepsPerTurn = 8192;
    // How many reports of each kind a background search's end tells in full.
    static constexpr std::size_t ListedChanges = 8;

    SearchSession(lumivex::UdpEndpoint& endpoint, Clock clock = lumivex::watchTimeNow, QObject* parent = nullptr);
    ~SearchSession() override;

    // How many times each search sends its request.
    void setRequestCount(int count);
    // The most devices a search keeps; takes effect from the next search.
    void setDeviceLimit(std::size_t limit);
    // Keep Searching's period, from the start of one search to the start of
    // the next; takes effect when watching starts.
    void setWatchPeriod(std::chrono::seconds period) { period_ = period; }
    std::chrono::seconds watchPeriod() const { return period_; }

    bool watching() const { return watch_.has_value(); }
    bool searching() const;
    // Whether the running search is the user's, which lists its devices
    // and is shown, rather than one in the background.
    bool usersSearch() const { return searching() && usersSearch_; }

    // While watching: what the watch knows; null otherwise.
    const lumivex::WatchCycle* watch() const { return watch_ ? &*watch_ : nullptr; }
    // The end of the last watched search, and why it failed when it did.
    std::optional<lumivex::SystemTime> lastSearchEnd() const { return lastEnd_; }
    const std::optional<lumivex::SocketError>& lastFailure() const { return lastFailure_; }
    // How long the timer of the next background search was set to wait;
    // none while no such timer runs.
    std::optional<std::chrono::milliseconds> nextSearchIn() const;

    // The table that listed() last handed out: valid until the next one.
    const lumivex::DeviceTable& listedDevices() const { return tables_[listed_]; }
    // What the system dropped at the socket during the last search.
    std::uint64_t droppedDatagrams() const;
    SearchDriver* driver() const { return driver_; }

public slots:
    // The user's search. One running in the background becomes the user's.
    void browse();
    // View > Keep Searching. The listed devices are the watch's starting
    // point, and the first background search comes a period later.
    void setWatching(bool on);
    // Starts the background search when it is due: the timer's slot, which
    // tests call after moving their clock.
    void searchIfDue();
    // Ends a running search at once, telling nothing, and the timer: the
    // window is closing.
    void stop();

signals:
    // Whether a search runs, whose it is, whether watching, the last end or failure.
    void stateChanged();
    // Not watching: a search's devices, read against the interfaces, are
    // the listed ones (listedDevices(), as the list keeps them).
    void listed(const std::vector<RowFacts>& devices, const lumivex::InterfaceList& interfaces);
    // Watching: what the watch's start, a search's end or the user's search
    // changed, by the watch's ids. The first changes of a watch are its
    // start: every device it knows, found.
    void watchChanged(const WatchChanges& changes);
    // Watching has stopped; what is listed stays until the next search ends.
    void watchStopped();
    // Watching: a device has just answered the running search.
    void deviceAnswered(const lumivex::KnownDevice& device);
    // Watching: what a background search found, lost and saw change: the
    // first ListedChanges reports of each kind, in the watch's order, and
    // how many devices it found and lost in all. A flood of new names is
    // told by its numbers, not by tens of thousands of copies.
    void changesFound(const std::vector<lumivex::WatchReport>& reports, int found, int lost);
    // The user's search ended, its devices listed or watched.
    void usersSearchEnded(const lumivex::DeviceTable& devices);
    void usersSearchFailed(const lumivex::SocketError& error);

private:
    lumivex::DeviceTable& searchTable() { return tables_[1 - listed_]; }
    std::vector<RowFacts>& searchFacts() { return facts_[1 - listed_]; }
    void startSearch(bool users);
    void searchStarted();
    void storeAnswer(const lumivex::DeviceTable& devices, std::size_t index);
    void searchEnded(const lumivex::DeviceTable& devices);
    bool pairShare();
    void takePairing();
    void tellPairing();
    void finishPendingPairing();
    void searchOver(bool users, const lumivex::DeviceTable& devices);
    void searchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error);
    void listSearch(const lumivex::DeviceTable& devices);
    void keepWatchedDevicesListed();
    bool giveBackLargeTable(lumivex::DeviceTable& table, std::size_t listed);
    void scheduleNextSearch();

    Clock clock_;
    SearchDriver* driver_;
    QTimer* next_;
    TurnPacer* pairer_;  // a search's end, PairingStepsPerTurn a turn
    std::array<lumivex::DeviceTable, 2> tables_;
    int listed_ = 0;
    // Each table's devices as the list reads them, read as they are stored;
    // the listed ones stay as they are until the next search is listed.
    std::array<std::vector<RowFacts>, 2> facts_;
    lumivex::InterfaceList interfaces_;
    std::chrono::seconds period_ = DefaultWatchPeriod;
    int requests_ = lumivex::DefaultRequestCount;
    std::size_t deviceLimit_ = lumivex::DeviceLimit;
    std::optional<lumivex::WatchCycle> watch_;
    // While watching, a search's end: its devices being paired with the
    // watch's, then taken by the watch, then told.
    struct Changes {
        std::vector<lumivex::WatchReport> listed;
        std::array<int, 3> counts;  // by lumivex::WatchEventKind; zero, as emplace() and {} make it
        WatchChanges rows;          // every change, as the list applies it

        void add(const lumivex::WatchNews& news, lumivex::SystemTime at);
    };
    void takeChanges(Changes& changes, lumivex::SystemTime end,
                     const std::function<void(const lumivex::WatchReportSink&)>& take);
    struct Pairing {
        lumivex::AnswerPairing answers;
        lumivex::WatchTime end;
        bool users = false;
        const lumivex::DeviceTable* devices = nullptr;
        bool spread = false;               // over more than one turn
        std::optional<Changes> changes{};  // once taken
    };
    std::optional<Pairing> pairing_;
    bool usersSearch_ = true;
    std::optional<lumivex::WatchTime> searchStart_;
    std::optional<lumivex::SystemTime> lastEnd_;
    std::optional<lumivex::SocketError> lastFailure_;
};
