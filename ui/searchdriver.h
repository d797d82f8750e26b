// SPDX-License-Identifier: MIT
// Drives one discovery run at a time from the Qt event loop: the endpoint's
// descriptor wakes it when datagrams wait, a timer when the run's deadline
// comes. It never blocks, sleeps or spins a nested loop.
#pragma once

#include "discoveryrun.h"
#include "endpointfeed.h"
#include "searchlistener.h"
#include "udpendpoint.h"

#include <QObject>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

class SearchDriver : public QObject, private lumivex::SearchListener {
    Q_OBJECT

public:
    SearchDriver(lumivex::UdpEndpoint& endpoint, lumivex::MonotonicClock clock, QObject* parent = nullptr);
    ~SearchDriver() override;

    // Starts a run that fills the table, which must outlive the run. Returns
    // false, and starts nothing, when a run is already going.
    bool start(lumivex::DeviceTable& table);
    bool running() const { return run_ != nullptr; }
    // Ends the running run at once and tells nothing of it.
    void stop();
    // How many times each run sends its request (1 to lumivex::MaxRequestCount).
    void setRequestCount(int count) { requestCount_ = count; }
    // What the system dropped at the socket during the last run, from its
    // start to its end.
    std::uint64_t droppedDatagrams() const { return droppedDatagrams_; }

public slots:
    // Reads what waits and lets the run look at the clock; the timer calls
    // it at the run's deadline, and tests call it after moving their clock.
    void wakeUp();

signals:
    void started();
    // Device `index` of the run's table has just been stored, the moment
    // its first reply was read.
    void deviceArrived(const lumivex::DeviceTable& devices, std::size_t index);
    // Sent once the run is over, so that a new search may start from here.
    void finished(const lumivex::DeviceTable& devices);
    void failed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error);

private:
    // SearchListener: the end is told once the run has been let go.
    void searchStarted() override;
    void deviceStored(const lumivex::DeviceTable& devices, std::size_t index) override {
        emit deviceArrived(devices, index);
    }
    void searchFinished(const lumivex::DeviceTable& devices) override;
    void searchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error) override;

    std::uint64_t ownDrops() const;
    void advance();
    void schedule();
    void fail(const lumivex::SocketError& error);
    void end();

    lumivex::UdpEndpoint& endpoint_;
    lumivex::MonotonicClock clock_;
    std::unique_ptr<lumivex::DiscoveryRun> run_;
    int requestCount_ = lumivex::DefaultRequestCount;
    std::uint64_t droppedDatagrams_ = 0;
    std::optional<std::uint32_t> dropsAtStart_;  // the socket's drops so far, when the run started
    const lumivex::DeviceTable* devices_ = nullptr;
    std::optional<lumivex::SocketError> failure_;
    QSocketNotifier* readable_;
    QTimer* deadline_;
};
