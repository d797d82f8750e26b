// SPDX-License-Identifier: MIT
#include "watchcycle.h"

#include "hashing.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace lumivex {

namespace {

constexpr std::size_t Unpaired = static_cast<std::size_t>(-1);

// Who a device is: the hash of its name's bytes and its address.
std::size_t identityHash(const DeviceFacts& device) {
    return fnv1a(device.address, fnv1a(device.name));
}

// Everything sameProperties compares; the record holds the name and the
// address.
std::size_t propertiesHash(const DeviceFacts& device) {
    std::uint64_t hash = fnv1a(device.record.bytes());
    hash = fnv1a(device.interfaceName, hash);
    if (const std::optional<Ipv4Address> sender = senderAddress(device)) {
        hash = fnv1a(*sender, hash);
    }
    const auto reachability = static_cast<std::uint8_t>(device.reachability);
    return fnv1a(std::span(&reachability, 1), hash);
}

}  // namespace

// Devices by a hash, each hash's devices chained in the order they became
// known; a hash's chain starts at its first device not yet taken, so that
// pairing a whole search costs time in proportion to its devices. The
// chains sit in one open-addressed array: a search's end looks up every
// device it holds. Devices are added one by one, in order.
class PairingIndex {
public:
    explicit PairingIndex(std::size_t devices)
        : addressing_(std::max<std::size_t>(2 * devices, 16)),
          slots_(addressing_.slotCount()),
          next_(devices, Unpaired) {}

    void add(std::size_t k, std::size_t hash) {
        Chain& chain = slotOf(hash);
        if (chain.first == Unpaired) {
            chain.first = chain.last = k;
        } else {
            next_[chain.last] = k;
            chain.last = k;
        }
    }

    // The first device of this hash that is not taken and matches, taken now.
    template <typename Matches>
    std::size_t take(std::size_t hash, std::vector<bool>& taken, Matches matches) {
        std::size_t& first = slotOf(hash).first;
        while (first != Unpaired && taken[first]) {
            first = next_[first];
        }
        for (std::size_t k = first; k != Unpaired; k = next_[k]) {
            if (!taken[k] && matches(k)) {
                taken[k] = true;
                return k;
            }
        }
        return Unpaired;
    }

private:
    struct Chain {
        std::size_t hash = 0;
        std::size_t first = Unpaired;  // Unpaired: the slot is free
        std::size_t last = Unpaired;
    };

    // The hash's slot, or the free one where it would go.
    Chain& slotOf(std::size_t hash) {
        Chain& chain = slots_[addressing_.find(
            hash,
            [this](std::size_t slot) { return slots_[slot].first == Unpaired; },
            [&](std::size_t slot) { return slots_[slot].hash == hash; })];
        if (chain.first == Unpaired) {
            chain.hash = hash;
        }
        return chain;
    }

    OpenAddressing addressing_;
    std::vector<Chain> slots_;
    std::vector<std::size_t> next_;
};

AnswerPairing::AnswerPairing(const WatchCycle& watch, const DeviceTable& devices, const InterfaceList& interfaces)
    : devices_(&devices), interfaces_(interfaces) {
    answers_.reserve(devices.count());
    pairAgain(watch.known_, watch.generation_);
}

AnswerPairing::AnswerPairing(AnswerPairing&&) noexcept = default;
AnswerPairing& AnswerPairing::operator=(AnswerPairing&&) noexcept = default;
AnswerPairing::~AnswerPairing() = default;

// From the first answer, against these devices; the answers read stay read.
void AnswerPairing::pairAgain(const std::vector<KnownDevice>& known, std::uint64_t generation) {
    known_ = &known;
    generation_ = generation;
    phase_ = Phase::IndexUnchanged;
    next_ = 0;
    paired_ = 0;
    partner_.clear();
    taken_.assign(known.size(), false);
    index_ = std::make_unique<PairingIndex>(known.size());
}

// The next answer from the table: an answer on an interface that has gone
// since is no answer to go by. False when the table has no more.
bool AnswerPairing::readAnswer() {
    while (read_ < devices_->count()) {
        DeviceFacts device = deviceFacts(*devices_, read_++, interfaces_);
        if (device.arrival.interfaceIndex > 0 && device.interfaceName.empty()) {
            continue;
        }
        answers_.push_back(std::move(device));
        return true;
    }
    return false;
}

void AnswerPairing::nextPhase() {
    next_ = 0;
    switch (phase_) {
    case Phase::IndexUnchanged: phase_ = Phase::PairUnchanged; return;
    case Phase::PairUnchanged:
        if (paired_ == answers_.size() || paired_ == known_->size()) {
            phase_ = Phase::Done;
            index_.reset();
            return;
        }
        phase_ = Phase::IndexSame;
        index_ = std::make_unique<PairingIndex>(known_->size());
        return;
    case Phase::IndexSame: phase_ = Phase::PairSame; return;
    case Phase::PairSame:
    case Phase::Done:
        phase_ = Phase::Done;
        index_.reset();
        return;
    }
}

// An unchanged device pairs with its equal first, whatever their order;
// the rest pair by name and address, in order.
bool AnswerPairing::advance(std::size_t steps) {
    const std::vector<KnownDevice>& known = *known_;
    for (; steps > 0 && phase_ != Phase::Done; --steps) {
        switch (phase_) {
        case Phase::IndexUnchanged:
        case Phase::IndexSame:
            if (next_ == known.size()) {
                nextPhase();
                break;
            }
            index_->add(next_,
                        phase_ == Phase::IndexUnchanged ? propertiesHash(known[next_].device)
                                                        : identityHash(known[next_].device));
            ++next_;
            break;
        case Phase::PairUnchanged: {
            if (next_ == answers_.size() && !readAnswer()) {
                nextPhase();
                break;
            }
            const DeviceFacts& answer = answers_[next_];
            const std::size_t k = index_->take(propertiesHash(answer), taken_, [&](std::size_t candidate) {
                return sameProperties(known[candidate].device, answer);
            });
            partner_.push_back(k);
            paired_ += k != Unpaired ? 1 : 0;
            ++next_;
            break;
        }
        case Phase::PairSame: {
            if (next_ == answers_.size()) {
                nextPhase();
                break;
            }
            const DeviceFacts& answer = answers_[next_];
            if (partner_[next_] == Unpaired) {
                partner_[next_] = index_->take(identityHash(answer), taken_, [&](std::size_t candidate) {
                    return sameDevice(known[candidate].device, answer);
                });
            }
            ++next_;
            break;
        }
        case Phase::Done: break;
        }
    }
    return done();
}

std::string_view deviceStateName(DeviceState state) {
    switch (state) {
    case DeviceState::Answering: return "answering";
    case DeviceState::Missing: return "missing";
    case DeviceState::Lost: return "lost";
    }
    return "";
}

WatchCycle::WatchCycle(WatchSettings settings) : settings_(settings) {
    settings_.lostAfter = std::clamp(settings_.lostAfter, 1, MaxLostAfter);
    settings_.period = std::max(settings_.period, std::chrono::seconds{MinWatchSeconds});
    settings_.deviceLimit = std::clamp<std::size_t>(settings_.deviceLimit, 1, DeviceLimit);
    settings_.requests = std::clamp(settings_.requests, 1, MaxRequestCount);
}

std::optional<Millis> WatchCycle::timeUntilNextSearch(Millis now) const {
    if (!nextDue_) {
        return std::nullopt;
    }
    return std::max(*nextDue_ - now, Millis{0});
}

void WatchCycle::searchStarted(WatchTime at) {
    status_.searching = true;
    startedAt_ = at.steady;
    nextDue_.reset();
}

void WatchCycle::endSearch(WatchTime at, std::uint64_t droppedDatagrams) {
    const Millis period = settings_.period;
    const Millis started = startedAt_.value_or(at.steady);
    status_.searching = false;
    status_.lastEnd = at.wall;
    status_.lastDuration = std::max(at.steady - started, Millis{0});
    status_.droppedDatagrams += droppedDatagrams;
    ++status_.searches;
    nextDue_ = status_.lastDuration >= period ? at.steady + period : started + period;
    startedAt_.reset();
}

std::vector<WatchReport> WatchCycle::searchEnded(WatchTime at, const DeviceTable& devices,
                                                 const InterfaceList& interfaces, std::uint64_t droppedDatagrams) {
    return searchEnded(at, AnswerPairing(*this, devices, interfaces), droppedDatagrams);
}

std::vector<WatchReport> WatchCycle::searchEnded(WatchTime at, AnswerPairing pairing, std::uint64_t droppedDatagrams) {
    std::vector<WatchReport> reports;
    searchEnded(at, std::move(pairing), droppedDatagrams, [&](const WatchNews& news) {
        reports.push_back({news.kind, news.device, at.wall, news.id});
    });
    return reports;
}

void WatchCycle::searchEnded(WatchTime at, AnswerPairing pairing, std::uint64_t droppedDatagrams,
                             const WatchReportSink& tell) {
    endSearch(at, droppedDatagrams);
    status_.lastFailure.reset();
    status_.lastSearchDropped = droppedDatagrams;
    status_.limitReached = pairing.devices_->limitReached();
    takeAnswers(at.wall, std::move(pairing), false, &tell);
}

void WatchCycle::restart(WatchTime at, const DeviceTable& devices, const InterfaceList& interfaces) {
    restart(at, AnswerPairing(*this, devices, interfaces));
}

void WatchCycle::restart(WatchTime at, AnswerPairing pairing) {
    restart(at, std::move(pairing), WatchReportSink());
}

void WatchCycle::restart(WatchTime at, AnswerPairing pairing, const WatchReportSink& tell) {
    if (status_.searching) {
        endSearch(at, 0);
        status_.lastFailure.reset();
        status_.lastSearchDropped = 0;
        status_.limitReached = pairing.devices_->limitReached();
    }
    takeAnswers(at.wall, std::move(pairing), true, tell ? &tell : nullptr);
}

// What is left of the pairing, done now; a pairing made against other
// devices than these is made again.
void WatchCycle::finishPairing(AnswerPairing& pairing) const {
    if (pairing.known_ != &known_ || pairing.generation_ != generation_) {
        pairing.pairAgain(known_, generation_);
    }
    while (!pairing.advance(std::numeric_limits<std::size_t>::max())) {}
}

// Pairs the answers with the known devices and moves every device on by one
// search, telling the news. Exactly: the answers become exactly the known
// devices, none lost; the news of those that stay and the new ones are told
// all the same, to whoever asks.
void WatchCycle::takeAnswers(SystemTime at, AnswerPairing pairing, bool exactly, const WatchReportSink* tell) {
    finishPairing(pairing);
    std::vector<DeviceFacts>& answers = pairing.answers_;
    const std::vector<std::size_t>& partner = pairing.partner_;
    std::vector<bool> answered(known_.size(), false);
    std::vector<bool> forget(known_.size(), false);
    early_.resize(known_.size(), EarlyAnswer::None);

    // The devices new to the watch: the unpaired answers, and those that
    // became known from a reply of this search. So many make it a burst.
    std::size_t newCount = 0;
    for (std::size_t a = 0; a < answers.size(); ++a) {
        if (partner[a] == Unpaired || early_[partner[a]] == EarlyAnswer::New) {
            ++newCount;
        }
    }
    const bool burst = !exactly && newCount >= settings_.burstMinimum;

    // The known devices that answered take their new facts; what is news
    // is told below, in the search's order.
    std::vector<std::optional<WatchEventKind>> news(answers.size());
    std::vector<bool> sameFacts(answers.size(), false);
    for (std::size_t a = 0; a < answers.size(); ++a) {
        const std::size_t k = partner[a];
        if (k == Unpaired) {
            news[a] = WatchEventKind::Found;
            continue;
        }
        KnownDevice& entry = known_[k];
        answered[k] = true;
        sameFacts[a] = sameProperties(entry.device, answers[a]);
        if (entry.state == DeviceState::Lost || early_[k] != EarlyAnswer::None) {
            news[a] = WatchEventKind::Found;
        } else if (!sameFacts[a]) {
            news[a] = WatchEventKind::Changed;
        }
        if (early_[k] == EarlyAnswer::New) {
            entry.foundInBurst = burst;
            entry.confirmed = exactly;
        } else if (exactly || !burst || !entry.foundInBurst) {
            entry.confirmed = true;
        }
        entry.device = std::move(answers[a]);
        entry.state = DeviceState::Answering;
        entry.missed = 0;
        entry.lastAnswered = at;
        entry.lostSince.reset();
    }

    std::size_t unheard = 0;
    std::size_t forgottenUnconfirmed = 0;
    std::vector<std::size_t> lostNow;
    for (std::size_t k = 0; k < known_.size(); ++k) {
        if (answered[k]) {
            continue;
        }
        KnownDevice& entry = known_[k];
        // Known only from a reply of this search that its end does not hold
        // (its interface went): it was never told, so it goes untold.
        if (exactly || early_[k] == EarlyAnswer::New) {
            forget[k] = true;
            continue;
        }
        if (settings_.forgetUnconfirmed && !entry.confirmed) {
            forget[k] = true;
            ++forgottenUnconfirmed;
            continue;
        }
        ++entry.missed;
        if (entry.state == DeviceState::Lost) {
            continue;
        }
        ++unheard;
        if (entry.missed >= settings_.lostAfter) {
            entry.state = DeviceState::Lost;
            entry.lostSince = at;
            lostNow.push_back(k);
        } else {
            entry.state = DeviceState::Missing;
        }
    }
    std::uint64_t forgottenAfter = 0;
    for (std::size_t k = 0; k < known_.size(); ++k) {
        if (!forget[k] && settings_.forgetAfter && known_[k].lostSince &&
            *known_[k].lostSince + *settings_.forgetAfter <= at) {
            forget[k] = true;
            ++forgottenAfter;
        }
    }

    // Room for the new devices: the ones lost longest are forgotten first;
    // a burst takes only the room there is.
    std::size_t staying = known_.size() - static_cast<std::size_t>(std::count(forget.begin(), forget.end(), true));
    const std::size_t unpaired = static_cast<std::size_t>(std::count(partner.begin(), partner.end(), Unpaired));
    std::uint64_t forgottenForRoom = 0;
    if (!burst && staying + unpaired > settings_.deviceLimit) {
        std::vector<std::size_t> lostOnes;
        for (std::size_t k = 0; k < known_.size(); ++k) {
            if (!forget[k] && known_[k].state == DeviceState::Lost) {
                lostOnes.push_back(k);
            }
        }
        std::stable_sort(lostOnes.begin(), lostOnes.end(), [&](std::size_t a, std::size_t b) {
            return *known_[a].lostSince < *known_[b].lostSince;
        });
        for (const std::size_t k : lostOnes) {
            if (staying + unpaired <= settings_.deviceLimit) {
                break;
            }
            forget[k] = true;
            --staying;
            ++forgottenForRoom;
        }
    }
    std::size_t room = settings_.deviceLimit > staying ? settings_.deviceLimit - staying : 0;

    // New devices take their ids in the search's order, as they are added below.
    std::vector<bool> taken(answers.size(), false);
    std::uint64_t newId = nextId_;
    for (std::size_t a = 0; a < answers.size(); ++a) {
        const bool isNew = partner[a] == Unpaired;
        if (isNew) {
            if (room == 0) {
                status_.limitReached = true;  // not known, not told
                continue;
            }
            --room;
            taken[a] = true;
        }
        const std::uint64_t id = isNew ? newId++ : known_[partner[a]].id;
        if (news[a] && tell != nullptr) {
            (*tell)({*news[a], isNew ? answers[a] : known_[partner[a]].device, id, sameFacts[a]});
        }
    }
    for (const std::size_t k : lostNow) {
        (*tell)({WatchEventKind::Lost, known_[k].device, known_[k].id, true});
    }

    // The known devices in the order they became known, in place, then the new ones.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < known_.size(); ++k) {
        if (!forget[k]) {
            if (kept != k) {
                known_[kept] = std::move(known_[k]);
            }
            ++kept;
        }
    }
    known_.erase(known_.begin() + static_cast<std::ptrdiff_t>(kept), known_.end());
    for (std::size_t a = 0; a < answers.size(); ++a) {
        if (taken[a]) {
            KnownDevice entry = newDevice(std::move(answers[a]), at);
            entry.confirmed = exactly;
            entry.foundInBurst = burst;
            known_.push_back(std::move(entry));
        }
    }
    early_.assign(known_.size(), EarlyAnswer::None);
    if (!exactly) {
        status_.lastSearchFound = newCount;
        status_.lastSearchBurst = burst;
        status_.lastSearchUnheard = unheard;
    }
    status_.forgotten.unconfirmed += forgottenUnconfirmed;
    status_.forgotten.forgetAfter += forgottenAfter;
    status_.forgotten.deviceLimit += forgottenForRoom;
    devicesChanged();
}

void WatchCycle::restore(std::vector<KnownDevice> devices) {
    known_ = std::move(devices);
    for (const KnownDevice& entry : known_) {
        nextId_ = std::max(nextId_, entry.id + 1);
    }
    early_.assign(known_.size(), EarlyAnswer::None);
    devicesChanged();
}

KnownDevice WatchCycle::newDevice(DeviceFacts device, SystemTime at) {
    KnownDevice entry;
    entry.id = nextId_++;
    entry.device = std::move(device);
    entry.firstAnswered = at;
    entry.lastAnswered = at;
    return entry;
}

void WatchCycle::searchFailed(WatchTime at, std::string why, std::uint64_t droppedDatagrams) {
    endSearch(at, droppedDatagrams);
    ++status_.failedSearches;
    status_.lastFailure = std::move(why);
}

std::size_t WatchCycle::forgetLost(SystemTime now) {
    if (!settings_.forgetAfter) {
        return 0;
    }
    const std::size_t before = known_.size();
    std::vector<EarlyAnswer> flags;
    flags.reserve(known_.size());
    std::size_t k = 0;
    std::erase_if(known_, [&](const KnownDevice& entry) {
        const bool old = entry.lostSince && *entry.lostSince + *settings_.forgetAfter <= now;
        status_.forgotten.forgetAfter += old ? 1 : 0;
        if (!old) {
            flags.push_back(early_[k]);
        }
        ++k;
        return old;
    });
    if (known_.size() != before) {
        early_ = std::move(flags);
        devicesChanged();
    }
    return before - known_.size();
}

std::optional<std::size_t> WatchCycle::deviceAnswered(DeviceFacts device, SystemTime at) {
    if (const std::optional<std::size_t> k = findKnown(device)) {
        KnownDevice& entry = known_[*k];
        if (entry.state == DeviceState::Lost) {
            early_[*k] = EarlyAnswer::Returned;
        }
        --stateCount(entry.state);
        ++status_.answering;
        entry.state = DeviceState::Answering;
        entry.missed = 0;
        entry.lastAnswered = at;
        entry.lostSince.reset();
        return k;
    }
    if (known_.size() >= settings_.deviceLimit) {
        return std::nullopt;
    }
    known_.push_back(newDevice(std::move(device), at));
    early_.push_back(EarlyAnswer::New);
    ++generation_;
    if (identities_) {
        identities_->emplace(identityHash(known_.back().device), known_.size() - 1);
    }
    ++status_.answering;
    return known_.size() - 1;
}

// Looked up only by the window, reply by reply: the index is made on the
// first look-up after the devices changed.
std::optional<std::size_t> WatchCycle::findKnown(const DeviceFacts& device) {
    if (!identities_) {
        identities_.emplace();
        identities_->reserve(known_.size());
        for (std::size_t k = 0; k < known_.size(); ++k) {
            identities_->emplace(identityHash(known_[k].device), k);
        }
    }
    const auto [first, last] = identities_->equal_range(identityHash(device));
    std::optional<std::size_t> earliest;
    for (auto it = first; it != last; ++it) {
        if (sameDevice(known_[it->second].device, device) && (!earliest || it->second < *earliest)) {
            earliest = it->second;
        }
    }
    return earliest;
}

void WatchCycle::devicesChanged() {
    ++generation_;
    identities_.reset();
    countStates();
}

std::size_t& WatchCycle::stateCount(DeviceState state) {
    switch (state) {
    case DeviceState::Missing: return status_.missing;
    case DeviceState::Lost: return status_.lost;
    case DeviceState::Answering: break;
    }
    return status_.answering;
}

void WatchCycle::countStates() {
    status_.answering = status_.missing = status_.lost = 0;
    for (const KnownDevice& entry : known_) {
        ++stateCount(entry.state);
    }
}

}  // namespace lumivex
