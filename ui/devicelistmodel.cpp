// SPDX-License-Identifier: MIT
#include "devicelistmodel.h"

#include "devicesummary.h"
#include "devicewording.h"
#include "displaytext.h"
#include "networkemblem.h"

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

void DeviceListModel::setDeviceLimit(std::size_t limit) {
    searchTable() = lumivex::DeviceTable(nullptr, limit);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

bool DeviceListModel::isRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.column() == 0 &&
           index.row() >= 0 && static_cast<std::size_t>(index.row()) < rows_.size();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index)) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // A screen reader reads the whole caption, even when the row shows it shortened.
    case Qt::AccessibleTextRole: return row.caption;
    case Qt::ToolTipRole: return row.toolTip;
    case Qt::AccessibleDescriptionRole: return row.description;
    case Qt::DecorationRole:
        return row.reachability == lumivex::Reachability::OtherNetwork ? otherNetworkIcon_ : icon_;
    case NameRole: return row.name;
    case AddressRole: return row.address;
    case UrlRole: return row.url;
    case ReachabilityRole: return static_cast<int>(row.reachability);
    default: return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(AddressRole, "address");
    names.insert(UrlRole, "url");
    names.insert(ReachabilityRole, "reachability");
    return names;
}

// The rows stay; only their pictures change.
void DeviceListModel::setIcon(const QIcon& icon) {
    icon_ = icon;
    otherNetworkIcon_ = withOtherNetworkEmblem(icon);
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {Qt::DecorationRole});
    }
}

void DeviceListModel::listSearchResult(lumivex::InterfaceList interfaces) {
    beginResetModel();
    listed_ = 1 - listed_;
    interfaces_ = std::move(interfaces);
    rows_.clear();
    const lumivex::DeviceTable& devices = listedDevices();
    rows_.reserve(devices.count());
    for (std::size_t n = 0; n < devices.count(); ++n) {
        rows_.push_back(makeRow(n));
    }
    endResetModel();
}

std::optional<std::size_t> DeviceListModel::device(const QModelIndex& index) const {
    if (!isRow(index)) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(index.row())].device;
}

DeviceListModel::Row DeviceListModel::makeRow(std::size_t device) const {
    const lumivex::DeviceTable& devices = listedDevices();
    const lumivex::DeviceSummary summary = lumivex::summarizeDevice(devices, device, interfaces_);
    Row row;
    row.device = device;
    row.caption = QString::fromStdString(lumivex::displayText(devices.deviceCaption(device)));
    row.name = QString::fromStdString(lumivex::showableText(summary.name));
    row.address = QString::fromStdString(summary.address);
    row.url = QString::fromStdString(summary.url);
    row.toolTip = deviceToolTip(row.caption, summary);
    row.description = deviceAccessibleDescription(summary);
    row.reachability = summary.reachability;
    return row;
}
