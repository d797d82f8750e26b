// SPDX-License-Identifier: MIT
// What the window says about one listed device: where it answered from and
// whether its page can open from here. The tooltip and Properties say it
// with the same words.
#pragma once

#include "devicefacts.h"

#include <QString>

// "On this network", "On another network", "Unknown".
QString reachabilityText(lumivex::Reachability reachability);

// "lo (127.0.0.0/8)": the interface the reply arrived on and its networks;
// "Unknown" when that interface is not known.
QString interfaceText(const lumivex::DeviceFacts& summary);

// "127.0.0.1:10001", with a note when the reply came from another address
// than the device's own; "Unknown" when the sender is not known.
QString senderText(const lumivex::DeviceFacts& summary);

// Why the page of a device on another network may not open, and what would
// open it; empty for any other device.
QString otherNetworkText(const lumivex::DeviceFacts& summary);

// "this address cannot be a device's own" for a device that reported an
// address that no link may lead to (0.0.0.0, loopback, multicast,
// broadcast); empty for any other device.
QString notOwnAddressText(const lumivex::DeviceFacts& summary);
QString notOwnAddressSentence();

// The reachability and, each on a line of its own, why its page may not
// open: another network, or an address that cannot be the device's own.
QString reachabilityDetails(const lumivex::DeviceFacts& summary);

// The row's tooltip as plain text: the whole caption as the row has it,
// interface, sender and the reachability details.
QString deviceToolTip(const QString& caption, const lumivex::DeviceFacts& summary);

// What a screen reader says of a row besides its caption: "Reachability: "
// and the reachability details.
QString deviceAccessibleDescription(const lumivex::DeviceFacts& summary);
