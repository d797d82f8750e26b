// SPDX-License-Identifier: MIT
// The mark on the icon of a device on another network: a warning badge in
// the icon's lower right corner, drawn at whatever size the list asks for.
#pragma once

#include <QIcon>

// The picture of the badge, as a resource.
inline const QString OtherNetworkEmblem = QStringLiteral(":/icons/othernetwork.svg");

// The base icon with the badge painted over it, in every mode and size.
QIcon withOtherNetworkEmblem(const QIcon& base);
