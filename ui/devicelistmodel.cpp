// SPDX-License-Identifier: MIT
#include "devicelistmodel.h"

#include "devicesummary.h"
#include "devicewording.h"
#include "displaytext.h"
#include "networkemblem.h"

#include <QLocale>

#include <algorithm>
#include <unordered_set>

namespace {

// Who a device is, as the watch pairs devices: its name's bytes and its address.
std::string deviceKey(const std::string& name, const std::string& address) {
    return name + '\0' + address;
}

std::string deviceKey(const lumivex::DeviceTable& table, std::size_t n) {
    return deviceKey(table.deviceName(n), table.deviceAddress(n));
}

std::string recordKey(const lumivex::DeviceTable& table, std::size_t n) {
    const std::span<const std::uint8_t> bytes = table.device(n).bytes();
    return {bytes.begin(), bytes.end()};
}

constexpr std::size_t NoDevice = static_cast<std::size_t>(-1);

}  // namespace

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
    case Qt::DecorationRole: return row.reachability == lumivex::Reachability::OtherNetwork ? otherNetworkIcon_ : icon_;
    case NameRole: return row.name;
    case AddressRole: return row.address;
    case UrlRole: return row.url;
    case ReachabilityRole: return static_cast<int>(row.reachability);
    case LostRole: return row.lost;
    case LastAnsweredRole: return row.lastAnswered;
    default: return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(AddressRole, "address");
    names.insert(UrlRole, "url");
    names.insert(ReachabilityRole, "reachability");
    names.insert(LostRole, "lost");
    names.insert(LastAnsweredRole, "lastAnswered");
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
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t n = 0; n < devices.count(); ++n) {
        rows_.push_back(makeRow(n, false, now));
    }
    endResetModel();
    // Listed whole while watching (a failed search's devices): the watch starts anew from them.
    if (watch_) {
        startWatching(lostAfter_);
    }
}

std::optional<std::size_t> DeviceListModel::device(const QModelIndex& index) const {
    if (!isRow(index)) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(index.row())].device;
}

DeviceListModel::Row DeviceListModel::makeRow(std::size_t device, bool lost, const QDateTime& lastAnswered) const {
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
    row.lost = lost;
    row.lastAnswered = lastAnswered;
    if (lost) {
        const QString since = tr("Not answering since %1").arg(QLocale().toString(lastAnswered.time(), "HH:mm:ss"));
        row.toolTip = row.caption + QLatin1Char('\n') + since + row.toolTip.mid(row.caption.size());
        row.description = since + QLatin1Char('\n') + row.description;
    }
    return row;
}

void DeviceListModel::startWatching(int lostAfter) {
    lostAfter_ = lostAfter;
    watch_.emplace(lostAfter);
    // The listed devices are the watch's first search: none of them is news.
    watch_->searchFinished(lumivex::watchedDevices(listedDevices(), interfaces_));
    indexRows();
}

void DeviceListModel::stopWatching() {
    watch_.reset();
    rowOfDevice_.clear();
}

int DeviceListModel::lostCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.lost; }));
}

void DeviceListModel::indexRows() {
    rowOfDevice_.clear();
    const lumivex::DeviceTable& listed = listedDevices();
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        rowOfDevice_.emplace(deviceKey(listed, rows_[n].device), n);
    }
}

void DeviceListModel::deviceStored(std::size_t index, const QDateTime& now) {
    if (!watch_) {
        return;
    }
    const lumivex::DeviceTable& search = searchTable();
    const std::string key = deviceKey(search, index);
    if (const auto shown = rowOfDevice_.find(key); shown != rowOfDevice_.end()) {
        Row& row = rows_[shown->second];
        if (row.lost) {
            row = makeRow(row.device, false, now);
            const QModelIndex changed = this->index(static_cast<int>(shown->second));
            emit dataChanged(changed, changed);
        }
        return;
    }
    lumivex::DeviceTable& listed = listedTable();
    if (!listed.addRecord(search.device(index), search.deviceArrival(index))) {
        return;  // the listed table is full
    }
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    rows_.push_back(makeRow(listed.count() - 1, false, now));
    rowOfDevice_.emplace(key, rows_.size() - 1);
    endInsertRows();
}

std::vector<lumivex::WatchReport> DeviceListModel::watchedSearchEnded(lumivex::InterfaceList interfaces,
                                                                      const QDateTime& now) {
    interfaces_ = std::move(interfaces);
    if (!watch_) {
        return {};
    }
    std::vector<lumivex::WatchReport> reports =
        watch_->searchFinished(lumivex::watchedDevices(searchTable(), interfaces_));
    takeSearch(now, reports, true);
    return reports;
}

void DeviceListModel::plainSearchEnded(lumivex::InterfaceList interfaces, const QDateTime& now) {
    interfaces_ = std::move(interfaces);
    if (!watch_) {
        return;
    }
    takeSearch(now, {}, false);
    watch_.emplace(lostAfter_);
    watch_->searchFinished(lumivex::watchedDevices(searchTable(), interfaces_));
}

// Each row takes its device from the search when the search has it: the same
// record first, then the same name and address; the others keep their own
// (or go, unless keepMissing). The listed table is then made anew from the
// rows in order, so that row n reads device n, and it holds no device that
// no row shows.
void DeviceListModel::takeSearch(const QDateTime& now, const std::vector<lumivex::WatchReport>& reports,
                                 bool keepMissing) {
    const lumivex::DeviceTable& search = searchTable();
    std::unordered_map<std::string, std::size_t> byRecord;
    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t n = 0; n < search.count(); ++n) {
        byRecord.emplace(recordKey(search, n), n);
        byKey.emplace(deviceKey(search, n), n);
    }
    std::unordered_set<std::string> lost;
    for (const lumivex::WatchReport& report : reports) {
        if (report.kind == lumivex::WatchEventKind::Lost) {
            lost.insert(deviceKey(report.device.name, report.device.address));
        }
    }

    const lumivex::DeviceTable& listed = listedDevices();
    std::vector<std::size_t> source(rows_.size(), NoDevice);
    std::vector<bool> taken(search.count(), false);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (const auto same = byRecord.find(recordKey(listed, rows_[r].device)); same != byRecord.end()) {
            source[r] = same->second;
            taken[same->second] = true;
        }
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (source[r] != NoDevice) {
            continue;
        }
        if (const auto same = byKey.find(deviceKey(listed, rows_[r].device));
            same != byKey.end() && !taken[same->second]) {
            source[r] = same->second;
            taken[same->second] = true;
        }
    }

    // Rows whose device did not answer go, from the last one back, in runs.
    if (!keepMissing) {
        for (std::size_t end = rows_.size(); end > 0;) {
            if (source[end - 1] != NoDevice) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && source[first - 1] == NoDevice) {
                --first;
            }
            beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(end - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_.begin() + static_cast<std::ptrdiff_t>(end));
            source.erase(source.begin() + static_cast<std::ptrdiff_t>(first),
                         source.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = first;
        }
    }

    spare_.clear();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (source[r] != NoDevice) {
            spare_.addRecord(search.device(source[r]), search.deviceArrival(source[r]));
        } else {
            spare_.addRecord(listed.device(rows_[r].device), listed.deviceArrival(rows_[r].device));
        }
    }
    std::vector<std::size_t> added;
    for (std::size_t n = 0; n < search.count(); ++n) {
        if (!taken[n] && spare_.addRecord(search.device(n), search.deviceArrival(n))) {
            added.push_back(n);
        }
    }
    std::swap(spare_, listedTable());

    const std::size_t kept = rows_.size();
    for (std::size_t r = 0; r < kept; ++r) {
        const bool answered = source[r] != NoDevice;
        const bool isLost = !answered && (rows_[r].lost || lost.contains(deviceKey(listedDevices(), r)));
        Row row = makeRow(r, isLost, answered ? now : rows_[r].lastAnswered);
        if (!(row == rows_[r])) {
            rows_[r] = std::move(row);
            const QModelIndex changed = index(static_cast<int>(r));
            emit dataChanged(changed, changed);
        }
    }
    if (!added.empty()) {
        beginInsertRows(QModelIndex(), static_cast<int>(kept), static_cast<int>(kept + added.size() - 1));
        for (std::size_t n = 0; n < added.size(); ++n) {
            rows_.push_back(makeRow(kept + n, false, now));
        }
        endInsertRows();
    }
    indexRows();
}
