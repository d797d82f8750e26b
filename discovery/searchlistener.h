// SPDX-License-Identifier: MIT
// What a discovery run has to tell, in its own words. Each driver turns it
// into what its user sees: rows and an animation, or a progress line. What
// the system dropped during the run, the run itself counts
// (DiscoveryRun::droppedDatagrams): no listener keeps a count.
#pragma once

#include "socketerror.h"

#include <cstddef>

namespace lumivex {

class DeviceTable;

class SearchListener {
public:
    virtual ~SearchListener() = default;

    // The table has been cleared; the request goes out next.
    virtual void searchStarted() = 0;
    // Device `index` has just been stored, the moment its first reply was
    // read. A driver that shows the devices only at the end may ignore it.
    virtual void deviceStored(const DeviceTable& /*devices*/, std::size_t /*index*/) {}
    // The run is over: the table holds the devices found, in order of arrival.
    virtual void searchFinished(const DeviceTable& devices) = 0;
    // The endpoint failed: the table holds the devices stored until then.
    virtual void searchFailed(const DeviceTable& devices, const SocketError& error) = 0;
};

}  // namespace lumivex
