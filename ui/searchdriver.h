// Drives one discovery run at a time from the Qt event loop: the endpoint's
// descriptor wakes it when datagrams wait, a timer when the run's deadline
// comes. It never blocks, sleeps or spins a nested loop.
#pragma once

#include "discoveryrun.h"
#include "rundiscovery.h"
#include "udpendpoint.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;

class TSearchDriver : public QObject {
    Q_OBJECT

public:
    TSearchDriver(lumivex::UdpEndpoint& endpoint, lumivex::MonotonicClock clock, QObject* parent = nullptr);
    ~TSearchDriver() override;

    // Starts a run that fills the table and reports through the view; both
    // must outlive the run. Returns false when a run is already going.
    bool Start(lumivex::TDeviceTable& table, lumivex::TDiscoveryView& view);
    bool Running() const { return run_ != nullptr; }

public slots:
    // Reads what waits and lets the run look at the clock; the timer calls
    // it at the run's deadline, and tests call it after moving their clock.
    void WakeUp();

signals:
    void Finished();
    void Failed(const QString& message);

private:
    void ReadDatagrams();
    void Advance();
    void Schedule();
    void Fail(const lumivex::SocketError& error);
    void End();

    lumivex::UdpEndpoint& endpoint_;
    lumivex::MonotonicClock clock_;
    std::unique_ptr<lumivex::TDiscoveryRun> run_;
    QSocketNotifier* readable_;
    QTimer* deadline_;
};
