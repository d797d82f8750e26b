// SPDX-License-Identifier: MIT
#include "devicelinks.h"

#include "devicelistmodel.h"
#include "devicewording.h"
#include "errorreport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QModelIndex>
#include <QUrl>

namespace {

// Used by both page actions: a window-modal information box over parent, shown in place of a page
// the device has none of.
void refuseLink(QWidget* parent) {
    showErrorBox(parent, notOwnAddressSentence(), "linkMessage", Qt::WindowModal, QMessageBox::Information);
}

}  // namespace

void openInBrowser(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

void openDevicePage(QWidget* parent, const QModelIndex& device) {
    const QString url = device.data(DeviceListModel::UrlRole).toString();
    // An empty URL is how the model marks a device without a page, so nothing is opened and the
    // box shows instead.
    if (url.isEmpty()) {
        refuseLink(parent);
        return;
    }
    openInBrowser(url);
}

void copyDeviceAddress(const QModelIndex& device) {
    QGuiApplication::clipboard()->setText(device.data(DeviceListModel::AddressRole).toString());
}

void copyDeviceLink(QWidget* parent, const QModelIndex& device) {
    const QString url = device.data(DeviceListModel::UrlRole).toString();
    if (url.isEmpty()) {
        refuseLink(parent);
        return;
    }
    // The URL goes onto the clipboard as plain text, replacing whatever it held.
    QGuiApplication::clipboard()->setText(url);
}
