// SPDX-License-Identifier: MIT
#include "searchsession.h"

#include "freedmemory.h"
#include "searchdriver.h"
#include "turnpacer.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// Whether memory that held this many devices is to go back now that so many
// are listed: a site's searches keep theirs, a flood's goes once it has passed.
bool farFewer(std::size_t held, std::size_t listed) {
    constexpr std::size_t SiteDevices = 4096;
    return held > SiteDevices && held / 4 > listed;
}

}  // namespace

SearchSession::SearchSession(lumivex::UdpEndpoint& endpoint, Clock clock, QObject* parent)
    : QObject(parent),
      clock_(std::move(clock)),
      driver_(new SearchDriver(
          endpoint, [clock = clock_] { return clock().steady; }, this)),
      next_(new QTimer(this)),
      pairer_(new TurnPacer([this] { return pairShare(); }, this)) {
    setObjectName("searchSession");
    next_->setSingleShot(true);
    connect(next_, &QTimer::timeout, this, &SearchSession::searchIfDue);
    connect(driver_, &SearchDriver::started, this, &SearchSession::searchStarted);
    connect(driver_, &SearchDriver::deviceArrived, this, &SearchSession::storeAnswer);
    connect(driver_, &SearchDriver::finished, this, &SearchSession::searchEnded);
    connect(driver_, &SearchDriver::failed, this, &SearchSession::searchFailed);
}

SearchSession::~SearchSession() = default;

void SearchSession::setRequestCount(int count) {
    requests_ = count;
    driver_->setRequestCount(count);
}

void SearchSession::setDeviceLimit(std::size_t limit) {
    finishPendingPairing();
    deviceLimit_ = limit;
    searchTable() = lumivex::DeviceTable(nullptr, limit);
    searchFacts().clear();
}

bool SearchSession::searching() const {
    return driver_->running();
}

std::uint64_t SearchSession::droppedDatagrams() const {
    return driver_->droppedDatagrams();
}

std::optional<std::chrono::milliseconds> SearchSession::nextSearchIn() const {
    if (!next_->isActive()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(next_->interval());
}

// While the user's search runs, Browse is ignored.
void SearchSession::browse() {
    if (driver_->running()) {
        if (!usersSearch_) {
            usersSearch_ = true;
            emit stateChanged();
        }
        return;
    }
    startSearch(true);
}

void SearchSession::startSearch(bool users) {
    finishPendingPairing();
    next_->stop();
    usersSearch_ = users;
    searchStart_ = clock_();
    if (watch_) {
        watch_->searchStarted(*searchStart_);
    }
    // Room for as many as the search may store, touched only as they come:
    // no turn copies the facts of a growing list.
    searchFacts().clear();
    searchFacts().reserve(deviceLimit_);
    driver_->start(searchTable());
}

void SearchSession::searchIfDue() {
    if (!watch_ || driver_->running()) {
        return;
    }
    const std::optional<lumivex::Millis> wait = watch_->timeUntilNextSearch(clock_().steady);
    if (!wait) {
        return;
    }
    // A coarse timer may come a little early: it waits for the rest.
    if (wait->count() > 0) {
        next_->start(static_cast<int>(std::min<long long>(wait->count(), INT_MAX)));
        return;
    }
    startSearch(false);
}

// Only the next search's timer runs between searches.
void SearchSession::scheduleNextSearch() {
    if (!watch_ || driver_->running()) {
        return;
    }
    if (const std::optional<lumivex::Millis> wait = watch_->timeUntilNextSearch(clock_().steady)) {
        next_->start(static_cast<int>(std::min<long long>(wait->count(), INT_MAX)));
    }
}

void SearchSession::setWatching(bool on) {
    if (on == watching()) {
        return;
    }
    if (on) {
        lumivex::WatchSettings settings;
        settings.period = period_;
        settings.requests = requests_;
        settings.deviceLimit = deviceLimit_;
        // Lost rows stay, dimmed, until the user searches.
        settings.forgetAfter = std::nullopt;
        // A device heard in one search, or only in a burst, leaves no row.
        settings.forgetUnconfirmed = true;
        watch_.emplace(settings);
        const lumivex::WatchTime now = clock_();
        // The listed devices count as a search that ends now: the first one
        // in the background comes a period later.
        if (!driver_->running()) {
            watch_->searchStarted(now);
        }
        Changes changes{};
        takeChanges(changes, now.wall, [&](const lumivex::WatchReportSink& tell) {
            watch_->restart(now, lumivex::AnswerPairing(*watch_, listedDevices(), interfaces_), tell);
        });
        if (driver_->running() && searchStart_) {
            watch_->searchStarted(*searchStart_);
        }
        lastEnd_.reset();
        lastFailure_.reset();
        emit watchChanged(changes.rows);
        scheduleNextSearch();
    } else {
        finishPendingPairing();
        keepWatchedDevicesListed();
        watch_.reset();
        next_->stop();
        // A search in the background ends as any other: its devices are listed.
        usersSearch_ = true;
        lastFailure_.reset();
        emit watchStopped();
    }
    emit stateChanged();
}

// The watched devices become the listed table, in the watch's order, so that
// watching again starts from what the list shows.
void SearchSession::keepWatchedDevicesListed() {
    lumivex::DeviceTable& listed = tables_[listed_];
    listed.clear();
    for (const lumivex::KnownDevice& known : watch_->devices()) {
        listed.addRecord(known.device.record, known.device.arrival);
    }
}

void SearchSession::stop() {
    pairing_.reset();
    pairer_->cancel();
    next_->stop();
    if (driver_->running()) {
        driver_->stop();
        emit stateChanged();
    }
}

void SearchSession::searchStarted() {
    emit stateChanged();
}

// A new device's facts are read as it is stored, a reply at a time rather
// than tens of thousands in the turn that lists them; while watching, its
// row comes with its reply, not at the end of the search.
void SearchSession::storeAnswer(const lumivex::DeviceTable& devices, std::size_t index) {
    searchFacts().push_back({0, devices.device(index), devices.deviceArrival(index)});
    if (!watch_) {
        return;
    }
    const std::optional<std::size_t> known =
        watch_->deviceAnswered(lumivex::deviceFacts(devices, index, interfaces_), clock_().wall);
    if (known) {
        emit deviceAnswered(watch_->devices()[*known]);
        emit stateChanged();
    }
}

void SearchSession::listSearch(const lumivex::DeviceTable& devices) {
    interfaces_ = lumivex::listNetworkInterfaces();
    if (watch_) {
        // The user's search lists exactly its devices, and the watch goes on from them.
        const lumivex::WatchTime now = clock_();
        Changes changes{};
        takeChanges(changes, now.wall, [&](const lumivex::WatchReportSink& tell) {
            watch_->restart(now, lumivex::AnswerPairing(*watch_, devices, interfaces_), tell);
        });
        lastEnd_ = now.wall;
        emit watchChanged(changes.rows);
    } else {
        listed_ = 1 - listed_;
        const bool gaveBack = giveBackLargeTable(searchTable(), devices.count());
        if (gaveBack) {
            std::vector<RowFacts>().swap(searchFacts());
        }
        std::vector<RowFacts>& listedFacts = facts_[listed_];
        if (farFewer(listedFacts.capacity(), listedFacts.size())) {
            listedFacts.shrink_to_fit();
        }
        emit listed(listedFacts, interfaces_);
        if (gaveBack) {
            returnFreedMemory();
        }
    }
}

// A table keeps its memory from search to search, so that a site's searches
// allocate nothing; once a search lists far fewer devices than the table
// held (a flood has passed), the table starts afresh and the memory goes back.
bool SearchSession::giveBackLargeTable(lumivex::DeviceTable& table, std::size_t listed) {
    if (!farFewer(table.count(), listed)) {
        return false;
    }
    table = lumivex::DeviceTable(nullptr, deviceLimit_);
    return true;
}

void SearchSession::searchEnded(const lumivex::DeviceTable& devices) {
    if (watch_) {
        // The rows change in place once the devices are paired with the watch's.
        interfaces_ = lumivex::listNetworkInterfaces();
        pairing_.emplace(
            Pairing{lumivex::AnswerPairing(*watch_, devices, interfaces_), clock_(), usersSearch_, &devices});
        pairer_->runShare();
        return;
    }
    listSearch(devices);
    lastFailure_.reset();
    searchOver(true, devices);
}

// A share of the pairing, the rest in the next turns; returns whether some is left.
bool SearchSession::pairShare() {
    if (!pairing_) {
        return false;
    }
    if (!pairing_->changes) {
        if (!pairing_->answers.advance(PairingStepsPerTurn)) {
            pairing_->spread = true;
            return true;
        }
        takePairing();
        // After a large search's end, the rows change in a turn of their own.
        if (pairing_->spread) {
            return true;
        }
    }
    tellPairing();
    return false;
}

// The user's search lists exactly its devices, and the watch goes on from
// them; one in the background tells what it found, lost and saw change.
void SearchSession::takePairing() {
    Pairing& pairing = *pairing_;
    Changes& changes = pairing.changes.emplace();
    takeChanges(changes, pairing.end.wall, [&](const lumivex::WatchReportSink& tell) {
        if (pairing.users) {
            watch_->restart(pairing.end, std::move(pairing.answers), tell);
        } else {
            watch_->searchEnded(pairing.end, std::move(pairing.answers), driver_->droppedDatagrams(), tell);
        }
    });
}

// The watch takes a search's answers; the first reports of each kind are
// kept for the window, and every change for the list.
void SearchSession::takeChanges(Changes& changes, lumivex::SystemTime end,
                                const std::function<void(const lumivex::WatchReportSink&)>& take) {
    changes.rows = watchChangesOf(
        *watch_, end, interfaces_, take, [&](const lumivex::WatchNews& news) { changes.add(news, end); });
}

void SearchSession::Changes::add(const lumivex::WatchNews& news, lumivex::SystemTime at) {
    int& count = counts.at(static_cast<std::size_t>(news.kind));
    if (static_cast<std::size_t>(count) < ListedChanges) {
        listed.push_back({news.kind, news.device, at, news.id});
    }
    ++count;
}

void SearchSession::tellPairing() {
    const Pairing pairing = std::move(*pairing_);
    pairing_.reset();
    lastEnd_ = pairing.end.wall;
    lastFailure_.reset();
    emit watchChanged(pairing.changes->rows);
    if (!pairing.users) {
        const Changes& changes = *pairing.changes;
        emit changesFound(changes.listed,
                          changes.counts[static_cast<std::size_t>(lumivex::WatchEventKind::Found)],
                          changes.counts[static_cast<std::size_t>(lumivex::WatchEventKind::Lost)]);
    }
    searchOver(pairing.users, *pairing.devices);
}

// Whatever changes the watch or the searches' table finishes the search's
// end first, and tells it.
void SearchSession::finishPendingPairing() {
    if (!pairing_) {
        return;
    }
    if (!pairing_->changes) {
        takePairing();
    }
    tellPairing();
}

void SearchSession::searchOver(bool users, const lumivex::DeviceTable& devices) {
    usersSearch_ = true;
    scheduleNextSearch();
    emit stateChanged();
    if (users) {
        emit usersSearchEnded(devices);
    }
}

// The user's failed search lists what it had stored; one in the background
// leaves the rows as they are (its devices would pass the rest for lost)
// and is tried again a period later.
void SearchSession::searchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error) {
    const bool users = usersSearch_;
    if (users) {
        listSearch(devices);
    } else if (watch_) {
        watch_->searchFailed(clock_(), error.what(), driver_->droppedDatagrams());
        lastFailure_ = error;
    }
    usersSearch_ = true;
    scheduleNextSearch();
    emit stateChanged();
    if (users) {
        emit usersSearchFailed(error);
    }
}
