// SPDX-License-Identifier: MIT
#include "devicelistmodel.h"

#include "freedmemory.h"

#include "devicefacts.h"
#include "devicewording.h"
#include "displaytext.h"
#include "networkemblem.h"

#include "ipv4address.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

qint64 millisecondsOf(lumivex::SystemTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

QString timeText(const QDateTime& time) {
    return QLocale().toString(time.time(), QStringLiteral("HH:mm:ss"));
}

// 10.0.0.9 before 10.0.0.10: the four parts as one number; a text that is no address sorts first.
quint32 addressValue(const std::string& dotted) {
    const std::optional<lumivex::Ipv4Address> address = lumivex::parseIpv4Address(dotted);
    if (!address) {
        return 0;
    }
    quint32 value = 0;
    for (const std::uint8_t part : *address) {
        value = (value << 8U) | part;
    }
    return value;
}

bool sameInterfaceList(const lumivex::InterfaceList& a, const lumivex::InterfaceList& b) {
    const auto sameNetwork = [](const lumivex::InterfaceNetwork& x, const lumivex::InterfaceNetwork& y) {
        return x.address == y.address && x.mask == y.mask;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        return x.index == y.index && x.name == y.name &&
               std::equal(x.networks.begin(), x.networks.end(), y.networks.begin(), y.networks.end(), sameNetwork);
    });
}

// What a row is made from: the stored reply and where it came from (how
// long after the request it came, which every search changes, only
// Properties shows, from the table).
bool sameStoredReply(const lumivex::DeviceTable& table, std::size_t n, const lumivex::DeviceFacts& device) {
    const lumivex::Arrival& arrival = table.deviceArrival(n);
    return table.device(n) == device.record && arrival.interfaceIndex == device.arrival.interfaceIndex &&
           arrival.sender == device.arrival.sender && arrival.senderPort == device.arrival.senderPort;
}

}  // namespace

const QDateTime& DeviceListModel::LocalTimes::of(qint64 milliseconds) {
    if (!last_.isValid() || lastMs_ != milliseconds) {
        lastMs_ = milliseconds;
        last_ = QDateTime::fromMSecsSinceEpoch(milliseconds);
    }
    return last_;
}

QString DeviceListModel::notAnsweringText(const QDateTime& lastAnswered) {
    return tr("Not answering since %1").arg(timeText(lastAnswered));
}

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent), listed_(&watched_) {}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return keyed_ ? ColumnCount : StateColumn;
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return QAbstractListModel::headerData(section, orientation, role);
    }
    switch (section) {
    case NameColumn: return tr("Name");
    case AddressColumn: return tr("Address");
    case InterfaceColumn: return tr("Interface");
    case ReachabilityColumn: return tr("Reachability");
    case LastAnswerColumn: return tr("Last Answer");
    case StateColumn: return tr("State");
    default: return {};
    }
}

bool DeviceListModel::isRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.column() >= 0 &&
           index.column() < columnCount() && index.row() >= 0 && static_cast<std::size_t>(index.row()) < rows_.size();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!isRow(index)) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // A screen reader reads the whole caption, even when the row shows it shortened.
    case Qt::AccessibleTextRole: return cellText(row, index.column());
    case Qt::ToolTipRole: return toolTip(index);
    case Qt::AccessibleDescriptionRole: return description(index);
    case Qt::DecorationRole:
        if (index.column() != NameColumn) {
            return {};
        }
        return row.reachability == lumivex::Reachability::OtherNetwork ? otherNetworkIcon_ : icon_;
    case NameRole: return row.name;
    case AddressRole: return row.address;
    case UrlRole: return row.url;
    case ReachabilityRole: return static_cast<int>(row.reachability);
    case LostRole: return row.lost;
    case LastAnsweredRole: return row.lastAnswered;
    case InterfaceRole: return row.interfaceName;
    case AddressValueRole: return row.addressValue;
    case LostSinceRole: return row.lostSince;
    default: return {};
    }
}

// A lost device's texts say since when it is not answering, first.
QString DeviceListModel::toolTip(const QModelIndex& index) const {
    const auto r = static_cast<std::size_t>(index.row());
    const Row& row = rows_[r];
    const QString tip = deviceToolTip(row.caption, lumivex::deviceFacts(listedDevices(), r, interfaces_));
    return row.lost ? row.caption + QLatin1Char('\n') + notAnsweringText(row.lastAnswered) + tip.mid(row.caption.size())
                    : tip;
}

QString DeviceListModel::description(const QModelIndex& index) const {
    const auto r = static_cast<std::size_t>(index.row());
    const Row& row = rows_[r];
    const QString description = deviceAccessibleDescription(lumivex::deviceFacts(listedDevices(), r, interfaces_));
    return row.lost ? notAnsweringText(row.lastAnswered) + QLatin1Char('\n') + description : description;
}

QVariant DeviceListModel::cellText(const Row& row, int column) const {
    switch (column) {
    case NameColumn: return row.caption;
    case AddressColumn: return row.address;
    case InterfaceColumn: return row.interfaceText;
    case ReachabilityColumn: return reachabilityText(row.reachability);
    case LastAnswerColumn: return timeText(row.lastAnswered);
    case StateColumn: return row.lost ? notAnsweringText(row.lastAnswered) : tr("Answering");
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
    names.insert(InterfaceRole, "interface");
    names.insert(AddressValueRole, "addressValue");
    names.insert(LostSinceRole, "lostSince");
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

void DeviceListModel::list(const lumivex::DeviceTable& devices, const lumivex::InterfaceList& interfaces) {
    tellAllStateChanges();
    beginResetModel();
    listed_ = &devices;
    setInterfaces(interfaces);
    // A small search after a large one gives the large one's memory back.
    retireRows();
    decltype(rowOfId_)().swap(rowOfId_);
    keyed_ = false;
    std::vector<RowTimes>().swap(unmadeRows_);
    watched_ = lumivex::DeviceTable();
    spare_ = lumivex::DeviceTable();
    rows_.reserve(devices.count());
    listedAt_ = QDateTime::currentDateTime();
    listedAtMs_ = listedAt_.toMSecsSinceEpoch();
    const std::size_t first = std::min(devices.count(), RowsPerTurn);
    for (std::size_t n = 0; n < first; ++n) {
        rows_.push_back(makeListedRow(n));
    }
    endResetModel();
    if (first < devices.count() && !listing_) {
        listing_ = true;
        QTimer::singleShot(0, this, &DeviceListModel::listMoreRows);
    }
}

void DeviceListModel::retireRows() {
    retire(0, rows_.size());
    std::vector<Row>().swap(rows_);
}

// Rows that go are let go a turn of the event loop at a time.
void DeviceListModel::retire(std::size_t first, std::size_t end) {
    if (first == end) {
        return;
    }
    const bool dropping = !retired_.empty();
    const auto from = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = rows_.begin() + static_cast<std::ptrdiff_t>(end);
    retired_.insert(retired_.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    rows_.erase(from, to);
    if (!dropping) {
        QTimer::singleShot(0, this, &DeviceListModel::dropRetiredRows);
    }
}

// A turn's share of the retired rows; the timer's slot.
void DeviceListModel::dropRetiredRows() {
    const std::size_t keep = retired_.size() > RowsPerTurn ? retired_.size() - RowsPerTurn : 0;
    retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(keep), retired_.end());
    if (retired_.empty()) {
        const bool many = retired_.capacity() > RowsPerTurn;
        std::vector<Row>().swap(retired_);
        if (many) {
            returnFreedMemory();
        }
    } else {
        QTimer::singleShot(0, this, &DeviceListModel::dropRetiredRows);
    }
}

// The next rows of a large search; the timer's slot.
void DeviceListModel::listMoreRows() {
    if (!listing_) {
        return;
    }
    const std::size_t made = rows_.size();
    const std::size_t end = std::min(listedDevices().count(), made + RowsPerTurn);
    if (end > made) {
        beginInsertRows(QModelIndex(), static_cast<int>(made), static_cast<int>(end - 1));
        for (std::size_t n = made; n < end; ++n) {
            if (keyed_) {
                // A watch's new device, of which the table has the reply and this the rest.
                const RowTimes& times = unmadeRows_[n - (listedDevices().count() - unmadeRows_.size())];
                rows_.push_back(makeRow(n, times));
                rowOfId_.emplace(times.id, n);
            } else {
                rows_.push_back(makeListedRow(n));
            }
        }
        endInsertRows();
    }
    listing_ = end < listedDevices().count();
    if (!listing_) {
        std::vector<RowTimes>().swap(unmadeRows_);
    }
    if (listing_) {
        QTimer::singleShot(0, this, &DeviceListModel::listMoreRows);
    }
}

// Watching starts from every listed row: the rest are made at once.
void DeviceListModel::finishListing() {
    while (listing_) {
        listMoreRows();
    }
}

std::optional<std::size_t> DeviceListModel::device(const QModelIndex& index) const {
    if (!isRow(index)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index.row());
}

DeviceListModel::Row DeviceListModel::makeRow(std::size_t device, const QDateTime& lastAnswered,
                                              const QDateTime& lostSince) const {
    const bool lost = lostSince.isValid();
    const lumivex::DeviceTable& devices = listedDevices();
    const lumivex::DeviceFacts summary = lumivex::deviceFacts(devices, device, interfaces_);
    Row row;
    row.caption = QString::fromStdString(lumivex::displayText(devices.deviceCaption(device)));
    row.name = QString::fromStdString(lumivex::displayText(summary.name));
    row.address = QString::fromStdString(summary.address);
    row.addressValue = addressValue(summary.address);
    const lumivex::Arrival& arrival = devices.deviceArrival(device);
    row.interfaceName = QString::fromStdString(lumivex::displayText(summary.interfaceName));
    row.interfaceText = interfaceTextOf(summary, arrival.interfaceIndex);
    row.url = QString::fromStdString(summary.url);
    row.sender = arrival.sender;
    row.senderPort = arrival.senderPort;
    row.reachability = summary.reachability;
    row.lost = lost;
    row.lastAnswered = lastAnswered;
    row.lostSince = lostSince;
    return row;
}

// The interface's text, as the last row on the same interface had it.
const QString& DeviceListModel::interfaceTextOf(const lumivex::DeviceFacts& summary, int interfaceIndex) const {
    if (!lastInterfaceText_ || lastInterfaceText_->first != interfaceIndex) {
        lastInterfaceText_.emplace(interfaceIndex, interfaceText(summary));
    }
    return lastInterfaceText_->second;
}

void DeviceListModel::setInterfaces(const lumivex::InterfaceList& interfaces) {
    interfaces_ = interfaces;
    lastInterfaceText_.reset();
}

// A finished search's row: answering when the search was listed.
DeviceListModel::Row DeviceListModel::makeListedRow(std::size_t device) const {
    Row row = makeRow(device, listedAt_, QDateTime());
    row.lastAnsweredMs = listedAtMs_;
    return row;
}

DeviceListModel::RowTimes DeviceListModel::timesOf(const lumivex::KnownDevice& known) {
    RowTimes times{known.id, known.lastAnswered, std::nullopt};
    // Shown lost from the watch's state; a lost device without its moment is dated by its last answer.
    if (known.state == lumivex::DeviceState::Lost) {
        times.lostSince = known.lostSince.value_or(known.lastAnswered);
    }
    return times;
}

DeviceListModel::Row DeviceListModel::makeRow(std::size_t device, const RowTimes& times) const {
    const QDateTime lostSince = times.lostSince ? localTimes_.of(millisecondsOf(*times.lostSince)) : QDateTime();
    Row row = makeRow(device, localTimes_.of(millisecondsOf(times.lastAnswered)), lostSince);
    row.lastAnsweredMs = millisecondsOf(times.lastAnswered);
    row.id = times.id;
    return row;
}

int DeviceListModel::lostCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.lost; }));
}

void DeviceListModel::updateRow(std::size_t row, Row made) {
    if (!(made == rows_[row])) {
        const bool lostChanges = made.lost != rows_[row].lost;
        rows_[row] = std::move(made);
        const int changed = static_cast<int>(row);
        emit dataChanged(index(changed, 0), index(changed, columnCount() - 1));
        if (lostChanges) {
            emit lostChanged(changed, rows_[row].lost);
        }
    }
}

void DeviceListModel::indexRows() {
    rowOfId_.clear();
    rowOfId_.reserve(rows_.size());
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        rowOfId_.emplace(rows_[n].id, n);
    }
}

void DeviceListModel::showWatch(const std::vector<lumivex::KnownDevice>& devices,
                                const lumivex::InterfaceList& interfaces) {
    finishListing();
    const bool sameInterfaces = sameInterfaceList(interfaces_, interfaces);
    setInterfaces(interfaces);
    if (!keyed_) {
        // Listed before watching: the watch started from exactly these devices.
        if (rows_.size() == devices.size()) {
            for (std::size_t n = 0; n < rows_.size(); ++n) {
                rows_[n].id = devices[n].id;
            }
        }
        // The state column is there only while watching: a column shown to
        // nobody would still be read out.
        beginInsertColumns(QModelIndex(), StateColumn, StateColumn);
        keyed_ = true;
        endInsertColumns();
    }
    // For each row, the watch's device it shows, and whether its reply and
    // interfaces are as they were (the row keeps its texts).
    std::vector<std::size_t> source;
    std::vector<bool> sameReply;
    std::vector<std::size_t> added;
    bool rowsWent = false;
    if (sameDevicesInTheSameRows(devices)) {
        // The usual search of a watch: the table takes the devices' new arrivals in place.
        source.resize(rows_.size());
        sameReply.resize(rows_.size());
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            source[r] = r;
            sameReply[r] = sameInterfaces && sameStoredReply(watched_, r, devices[r].device);
            watched_.setArrival(r, devices[r].device.arrival);
        }
    } else {
        rowsWent = rebuildTable(devices, sameInterfaces, source, sameReply, added);
    }

    // One search after another moves only the last answers and the states
    // of devices whose replies stay the same: their rows are told in two
    // signals whatever their number. They share the search's end, read as
    // local time once.
    RowSpan timesMoved;
    RowSpan statesChanged;
    tellAllStateChanges();
    std::vector<int> lostChanges;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const lumivex::KnownDevice& device = devices[source[r]];
        if (!sameReply[r]) {
            updateRow(r, makeRow(r, timesOf(device)));
            continue;
        }
        Row& row = rows_[r];
        const int shown = static_cast<int>(r);
        const qint64 lastAnsweredMs = millisecondsOf(device.lastAnswered);
        if (lastAnsweredMs != row.lastAnsweredMs) {
            row.lastAnsweredMs = lastAnsweredMs;
            row.lastAnswered = localTimes_.of(lastAnsweredMs);
            timesMoved.add(shown);
        }
        const bool lost = device.state == lumivex::DeviceState::Lost;
        if (lost != row.lost) {
            row.lost = lost;
            row.lostSince =
                lost ? localTimes_.of(millisecondsOf(device.lostSince.value_or(device.lastAnswered))) : QDateTime();
            statesChanged.add(shown);
            lostChanges.push_back(shown);
        }
    }
    if (timesMoved) {
        emit dataChanged(index(timesMoved.first, LastAnswerColumn),
                         index(timesMoved.last, LastAnswerColumn),
                         {Qt::DisplayRole, Qt::AccessibleTextRole, LastAnsweredRole});
    }
    untoldStates_ = statesChanged;
    untoldLost_ = std::move(lostChanges);
    nextUntoldLost_ = 0;
    tellStateChanges();
    // New devices' rows come RowsPerTurn a turn, as a large search's do;
    // after a turn that has had so many, from the next one.
    if (!added.empty()) {
        for (const std::size_t k : added) {
            unmadeRows_.push_back(timesOf(devices[k]));
        }
        listing_ = true;
        if (added.size() <= RowsPerTurn) {
            listMoreRows();
        } else {
            QTimer::singleShot(0, this, &DeviceListModel::listMoreRows);
        }
    }
    // The same devices in the same rows keep their index.
    if (!added.empty() || rowsWent || rowOfId_.size() != rows_.size()) {
        indexRows();
    }
}

// Whether each row shows the watch's device of its index, as the rows' table has it.
bool DeviceListModel::sameDevicesInTheSameRows(const std::vector<lumivex::KnownDevice>& devices) const {
    if (listed_ != &watched_ || rows_.size() != devices.size() || watched_.count() != devices.size()) {
        return false;
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].id != devices[r].id || !(watched_.device(r) == devices[r].device.record)) {
            return false;
        }
    }
    return true;
}

// The table in the rows' order: a row whose device the watch no longer
// knows goes; the watch's new devices follow. Returns whether rows went.
bool DeviceListModel::rebuildTable(const std::vector<lumivex::KnownDevice>& devices, bool sameInterfaces,
                                   std::vector<std::size_t>& source, std::vector<bool>& sameReply,
                                   std::vector<std::size_t>& added) {
    // Each row's device, through the rows' index by id.
    constexpr std::size_t NoDevice = static_cast<std::size_t>(-1);
    if (rowOfId_.size() != rows_.size()) {
        indexRows();
    }
    std::vector<std::size_t> deviceOfRow(rows_.size(), NoDevice);
    for (std::size_t k = 0; k < devices.size(); ++k) {
        if (const auto shown = rowOfId_.find(devices[k].id);
            shown != rowOfId_.end() && deviceOfRow[shown->second] == NoDevice) {
            deviceOfRow[shown->second] = k;
        }
    }
    spare_.clear();
    const lumivex::DeviceTable& before = listedDevices();
    std::vector<bool> goes(rows_.size(), true);
    std::vector<bool> hasRow(devices.size(), false);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const std::size_t k = deviceOfRow[r];
        if (k != NoDevice && spare_.addRecord(devices[k].device.record, devices[k].device.arrival)) {
            goes[r] = false;
            hasRow[k] = true;
            source.push_back(k);
            sameReply.push_back(sameInterfaces && r < before.count() && sameStoredReply(before, r, devices[k].device));
        }
    }
    for (std::size_t k = 0; k < devices.size(); ++k) {
        if (!hasRow[k] && spare_.addRecord(devices[k].device.record, devices[k].device.arrival)) {
            added.push_back(k);
        }
    }
    removeRowsThatGo(goes);
    std::swap(spare_, watched_);
    listed_ = &watched_;
    return std::find(goes.begin(), goes.end(), true) != goes.end();
}

// RowsPerTurn rows' states, the rest in the next turns: a view works out
// again every row it is told has changed; the timer's slot.
void DeviceListModel::tellStateChanges() {
    if (!untoldStates_) {
        return;
    }
    const int last = std::min(untoldStates_.last, untoldStates_.first + static_cast<int>(RowsPerTurn) - 1);
    emit dataChanged(index(untoldStates_.first, 0), index(last, columnCount() - 1));
    for (; nextUntoldLost_ < untoldLost_.size() && untoldLost_[nextUntoldLost_] <= last; ++nextUntoldLost_) {
        const int row = untoldLost_[nextUntoldLost_];
        emit lostChanged(row, rows_[static_cast<std::size_t>(row)].lost);
    }
    untoldStates_.first = last + 1;
    if (untoldStates_.first > untoldStates_.last) {
        untoldStates_ = {};
        std::vector<int>().swap(untoldLost_);
    } else {
        QTimer::singleShot(0, this, &DeviceListModel::tellStateChanges);
    }
}

// Before the rows change again, what is left is told at once.
void DeviceListModel::tellAllStateChanges() {
    while (untoldStates_) {
        tellStateChanges();
    }
}

void DeviceListModel::stopWatch() {
    finishListing();
    tellAllStateChanges();
    for (Row& row : rows_) {
        row.id = 0;
    }
    rowOfId_.clear();
    if (keyed_) {
        beginRemoveColumns(QModelIndex(), StateColumn, StateColumn);
        keyed_ = false;
        endRemoveColumns();
    }
}

// From the last row back, in runs.
void DeviceListModel::removeRowsThatGo(const std::vector<bool>& goes) {
    for (std::size_t end = rows_.size(); end > 0;) {
        if (!goes[end - 1]) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && goes[first - 1]) {
            --first;
        }
        beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(end - 1));
        retire(first, end);
        endRemoveRows();
        end = first;
    }
}

void DeviceListModel::showAnswer(const lumivex::KnownDevice& device) {
    finishListing();
    tellAllStateChanges();
    if (!keyed_) {
        return;
    }
    if (const auto shown = rowOfId_.find(device.id); shown != rowOfId_.end()) {
        updateRow(shown->second, makeRow(shown->second, timesOf(device)));
        return;
    }
    if (!watched_.addRecord(device.device.record, device.device.arrival)) {
        return;  // full, or the device is listed already under another id
    }
    const std::size_t row = rows_.size();
    beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    rows_.push_back(makeRow(row, timesOf(device)));
    rowOfId_.emplace(device.id, row);
    endInsertRows();
}
