// SPDX-License-Identifier: MIT
// A device's page and address handed to the desktop: its browser and its
// clipboard. A device that reported 0.0.0.0, a loopback, multicast or
// broadcast address has no page here (a browser sent there would reach this
// computer): a box says so instead.
#pragma once

class QModelIndex;
class QString;
class QWidget;

// The desktop hands the URL to the default browser; its answer is not looked at.
void openInBrowser(const QString& url);

// The device's page in the browser; the box over parent when it has none.
void openDevicePage(QWidget* parent, const QModelIndex& device);
// The dotted address on the clipboard.
void copyDeviceAddress(const QModelIndex& device);
// The page's URL on the clipboard; the box over parent when it has none.
void copyDeviceLink(QWidget* parent, const QModelIndex& device);
