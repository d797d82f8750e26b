// SPDX-License-Identifier: MIT
// What the list model tests share: a model that Qt's model tester checks at
// every change it makes, showing the small picture. Each test case calls
// makeModel() from its init() and dropModel() from its cleanup().
#pragma once

#include "devicelistmodel.h"
#include "devicetable.h"
#include "ipv4address.h"
#include "networkinterfaces.h"
#include "watchchanges.h"
#include "watchcycle.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fixture {

// The two networks of the watched list's tests: eth9 (10.77.1.0/24), where
// replies arrive unless a device says otherwise, and eth8 (10.77.2.0/24).
inline constexpr int Eth9 = 7;
inline constexpr int Eth8 = 8;
inline const lumivex::InterfaceList TwoInterfaces{{Eth9, "eth9", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}},
                                                  {Eth8, "eth8", {{{10, 77, 2, 1}, {255, 255, 255, 0}}}}};

// "10.77.2.5" as an address; the tests write only well-formed ones.
inline lumivex::Ipv4Address parseAddress(const QString& dotted) {
    const QStringList parts = dotted.split('.');
    return {static_cast<std::uint8_t>(parts.value(0).toInt()),
            static_cast<std::uint8_t>(parts.value(1).toInt()),
            static_cast<std::uint8_t>(parts.value(2).toInt()),
            static_cast<std::uint8_t>(parts.value(3).toInt())};
}

// A finished search's devices as the session lists them.
inline std::vector<RowFacts> rowFactsOf(const lumivex::DeviceTable& table) {
    std::vector<RowFacts> facts(table.count());
    for (std::size_t n = 0; n < table.count(); ++n) {
        facts[n].record = table.device(n);
        facts[n].arrival = table.deviceArrival(n);
    }
    return facts;
}

// The watch restarts from exactly the table's devices (watching starts, or
// the user searches), and the model is told, as the session tells it.
inline void restartWatch(DeviceListModel& model, lumivex::WatchCycle& watch, lumivex::WatchTime at,
                         const lumivex::DeviceTable& table, const lumivex::InterfaceList& interfaces) {
    model.applyWatch(watchChangesOf(watch, at.wall, interfaces, [&](const lumivex::WatchReportSink& tell) {
        watch.restart(at, lumivex::AnswerPairing(watch, table, interfaces), tell);
    }));
}

// A watched search ends with the table's devices, and the model is told;
// returns the watch's reports.
inline std::vector<lumivex::WatchReport> endWatchedSearch(DeviceListModel& model, lumivex::WatchCycle& watch,
                                                          lumivex::WatchTime at, const lumivex::DeviceTable& table,
                                                          const lumivex::InterfaceList& interfaces) {
    std::vector<lumivex::WatchReport> reports;
    model.applyWatch(watchChangesOf(
        watch,
        at.wall,
        interfaces,
        [&](const lumivex::WatchReportSink& tell) {
            watch.searchEnded(at, lumivex::AnswerPairing(watch, table, interfaces), 0, tell);
        },
        [&](const lumivex::WatchNews& news) {
            reports.push_back({news.kind, news.device, at.wall, news.id});
        }));
    return reports;
}

// The rows become the devices as a test sets them by hand, each with its
// state and last answer: those the model shows that are not among them go.
inline void showWatch(DeviceListModel& model, const std::vector<lumivex::KnownDevice>& devices,
                      const lumivex::InterfaceList& interfaces) {
    WatchChanges changes;
    changes.interfaces = interfaces;
    for (const RowFacts& shown : model.listedFacts()) {
        if (std::none_of(devices.begin(), devices.end(), [&](const auto& known) { return known.id == shown.id; })) {
            changes.forgotten.push_back(shown.id);
        }
    }
    for (const lumivex::KnownDevice& known : devices) {
        if (known.state == lumivex::DeviceState::Lost) {
            changes.lost.push_back({known.id, known.lostSince.value_or(known.lastAnswered)});
        } else {
            changes.answered.push_back({{known.id, known.device.record, known.device.arrival}, known.lastAnswered});
        }
        changes.missed.push_back(known.id);
    }
    model.applyWatch(changes);
}

}  // namespace fixture

#include <memory>

class ModelFixture {
public:
    static inline const QString Picture = QStringLiteral(":/icons/accesspoint.svg");

    void makeModel() {
        model_ = std::make_unique<DeviceListModel>();
        tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        model_->setIcon(QIcon(Picture));
    }

    // Lists the table's devices as the session does, keeping them while listed.
    void listTable(const lumivex::DeviceTable& table, const lumivex::InterfaceList& interfaces) {
        listedFacts_ = fixture::rowFactsOf(table);
        model_->list(listedFacts_, interfaces);
    }

    // The tester reads every row at each change: a test of thousands of rows goes without it.
    void dropTester() { tester_.reset(); }

    void dropModel() {
        tester_.reset();
        model_.reset();
    }

protected:
    std::unique_ptr<DeviceListModel> model_;

private:
    std::vector<RowFacts> listedFacts_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};
