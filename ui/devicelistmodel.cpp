// SPDX-License-Identifier: MIT
#include "devicelistmodel.h"

#include "freedmemory.h"

#include "devicewording.h"
#include "networkemblem.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

bool sameInterfaceList(const lumivex::InterfaceList& a, const lumivex::InterfaceList& b) {
    const auto sameNetwork = [](const lumivex::InterfaceNetwork& x, const lumivex::InterfaceNetwork& y) {
        return x.address == y.address && x.mask == y.mask;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        return x.index == y.index && x.name == y.name &&
               std::equal(x.networks.begin(), x.networks.end(), y.networks.begin(), y.networks.end(), sameNetwork);
    });
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent)
    : QAbstractListModel(parent),
      lister_(new TurnPacer([this] { return listMoreRows(); }, this)),
      dropper_(new TurnPacer([this] { return dropRetiredRows(); }, this)),
      stateTeller_(new TurnPacer([this] { return tellStateChanges(); }, this)) {}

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
    const auto r = static_cast<std::size_t>(index.row());
    const Row& row = rows_[r];
    switch (role) {
    case Qt::DisplayRole:
    // A screen reader reads the whole caption, even when the row shows it shortened.
    case Qt::AccessibleTextRole: return cellText(row, index.column());
    case Qt::ToolTipRole: return rowBuilder_.toolTip(row, (*listed_)[r]);
    case Qt::AccessibleDescriptionRole: return rowBuilder_.description(row, (*listed_)[r]);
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

QVariant DeviceListModel::cellText(const Row& row, int column) const {
    switch (column) {
    case NameColumn: return row.caption;
    case AddressColumn: return row.address;
    case InterfaceColumn: return row.interfaceText;
    case ReachabilityColumn: return reachabilityText(row.reachability);
    case LastAnswerColumn: return DeviceRowBuilder::timeText(row.lastAnswered);
    case StateColumn: return row.lost ? DeviceRowBuilder::notAnsweringText(row.lastAnswered) : tr("Answering");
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

std::optional<std::size_t> DeviceListModel::device(const QModelIndex& index) const {
    if (!isRow(index)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index.row());
}

int DeviceListModel::lostCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.lost; }));
}

// A finished search's rows say they answered when it was listed.
void DeviceListModel::list(const std::vector<RowFacts>& devices, const lumivex::InterfaceList& interfaces) {
    stateTeller_->finish();
    beginResetModel();
    rowBuilder_.setInterfaces(interfaces);
    // A small search after a large one gives the large one's memory back.
    retire(0, rows_.size());
    std::vector<Row>().swap(rows_);
    decltype(rowOfId_)().swap(rowOfId_);
    keyed_ = false;
    listed_ = &devices;
    std::vector<RowFacts>().swap(facts_);
    rows_.reserve(devices.size());
    unmadeTimes_.assign(devices.size(), DeviceRowTimes{std::chrono::system_clock::now(), std::nullopt});
    const std::size_t first = std::min(devices.size(), RowsPerTurn);
    for (std::size_t n = 0; n < first; ++n) {
        rows_.push_back(rowBuilder_.make(devices[n], unmadeTimes_[n]));
    }
    endResetModel();
    if (first < devices.size()) {
        lister_->schedule();
    } else {
        lister_->cancel();
        std::vector<DeviceRowTimes>().swap(unmadeTimes_);
    }
}

// The next rows still to be made; returns whether some are left. The rows
// still to be made are the last listed, unmadeTimes_ the times of them all.
bool DeviceListModel::listMoreRows() {
    const std::vector<RowFacts>& listed = *listed_;
    const std::size_t made = rows_.size();
    const std::size_t firstUnmade = listed.size() - unmadeTimes_.size();
    const std::size_t end = std::min(listed.size(), made + RowsPerTurn);
    if (end > made) {
        beginInsertRows(QModelIndex(), static_cast<int>(made), static_cast<int>(end - 1));
        for (std::size_t n = made; n < end; ++n) {
            rows_.push_back(rowBuilder_.make(listed[n], unmadeTimes_[n - firstUnmade]));
            if (keyed_) {
                rowOfId_.emplace(listed[n].id, n);
            }
        }
        endInsertRows();
    }
    const bool more = end < listed.size();
    if (!more) {
        std::vector<DeviceRowTimes>().swap(unmadeTimes_);
    }
    return more;
}

// New devices' rows come RowsPerTurn a turn, as a large search's do; after
// a turn that has had so many, from the next one. Their facts and times
// are queued first, none being left to make.
void DeviceListModel::queueRow(const RowFacts& device, lumivex::SystemTime lastAnswered) {
    facts_.push_back(device);
    unmadeTimes_.push_back({lastAnswered, std::nullopt});
}

void DeviceListModel::listQueuedRows() {
    if (unmadeTimes_.empty()) {
        return;
    }
    if (unmadeTimes_.size() <= RowsPerTurn) {
        lister_->runShare();
    } else {
        lister_->schedule();
    }
}

// Rows that go are let go a turn of the event loop at a time.
void DeviceListModel::retire(std::size_t first, std::size_t end) {
    if (first == end) {
        return;
    }
    const auto from = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = rows_.begin() + static_cast<std::ptrdiff_t>(end);
    retired_.insert(retired_.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    rows_.erase(from, to);
    dropper_->schedule();
}

// A turn's share of the retired rows; returns whether some are left.
bool DeviceListModel::dropRetiredRows() {
    const std::size_t keep = retired_.size() > RowsPerTurn ? retired_.size() - RowsPerTurn : 0;
    retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(keep), retired_.end());
    if (!retired_.empty()) {
        return true;
    }
    const bool many = retired_.capacity() > RowsPerTurn;
    std::vector<Row>().swap(retired_);
    if (many) {
        returnFreedMemory();
    }
    return false;
}

void DeviceListModel::indexRows() {
    rowOfId_.clear();
    rowOfId_.reserve(facts_.size());
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        rowOfId_.emplace(facts_[n].id, n);
    }
}

std::optional<std::size_t> DeviceListModel::rowOf(std::uint64_t id) const {
    if (const auto shown = rowOfId_.find(id); shown != rowOfId_.end()) {
        return shown->second;
    }
    return std::nullopt;
}

// The row's texts are made anew: its device's facts or state changed.
void DeviceListModel::updateRow(std::size_t row, Row made) {
    const bool lostChanges = made.lost != rows_[row].lost;
    rows_[row] = std::move(made);
    const int changed = static_cast<int>(row);
    emit dataChanged(index(changed, 0), index(changed, columnCount() - 1));
    if (lostChanges) {
        emit lostChanged(changed, rows_[row].lost);
    }
}

// RowsPerTurn rows' states, the rest in the next turns: a view works out
// again every row it is told has changed. Returns whether some are left.
bool DeviceListModel::tellStateChanges() {
    if (!untoldStates_) {
        return false;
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
        return false;
    }
    return true;
}

// The watch started from the listed rows, in their order: they take its
// ids and its last answers. A watch that started from other devices (one
// answered on an interface that has gone since) replaces them.
void DeviceListModel::startWatch(const WatchChanges& changes) {
    // The watch's devices change in place: the model keeps its own copy.
    if (listed_ != &facts_) {
        facts_ = *listed_;
        listed_ = &facts_;
    }
    rowBuilder_.setInterfaces(changes.interfaces);
    // The state column is there only while watching: a column shown to
    // nobody would still be read out.
    beginInsertColumns(QModelIndex(), StateColumn, StateColumn);
    keyed_ = true;
    endInsertColumns();
    if (changes.answered.size() == facts_.size() && changes.lost.empty()) {
        RowSpan timesMoved;
        for (std::size_t r = 0; r < facts_.size(); ++r) {
            facts_[r].id = changes.answered[r].facts.id;
            const qint64 lastAnsweredMs = millisecondsOf(changes.answered[r].lastAnswered);
            if (rows_[r].lastAnsweredMs != lastAnsweredMs) {
                rows_[r].lastAnsweredMs = lastAnsweredMs;
                rows_[r].lastAnswered = rowBuilder_.localTime(lastAnsweredMs);
                timesMoved.add(static_cast<int>(r));
            }
        }
        indexRows();
        if (timesMoved) {
            emit dataChanged(index(timesMoved.first, LastAnswerColumn),
                             index(timesMoved.last, LastAnswerColumn),
                             {Qt::DisplayRole, Qt::AccessibleTextRole, LastAnsweredRole});
        }
        return;
    }
    if (!rows_.empty()) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(rows_.size()) - 1);
        retire(0, rows_.size());
        facts_.clear();
        endRemoveRows();
    }
    rowOfId_.clear();
    for (const WatchChanges::Answered& device : changes.answered) {
        queueRow(device.facts, device.lastAnswered);
    }
    listQueuedRows();
}

// Each row is made anew: the interfaces, which its texts are read against, changed.
void DeviceListModel::remakeRows() {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        Row made = rowBuilder_.make(facts_[r], row.lastAnswered, row.lostSince);
        made.lastAnsweredMs = row.lastAnsweredMs;
        rows_[r] = std::move(made);
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, columnCount() - 1));
    }
}

// The rows of forgotten devices go, from the last one back, in runs.
void DeviceListModel::forget(const std::vector<std::uint64_t>& ids) {
    std::vector<bool> goes(rows_.size(), false);
    bool any = false;
    for (const std::uint64_t id : ids) {
        if (const std::optional<std::size_t> row = rowOf(id)) {
            goes[*row] = true;
            any = true;
        }
    }
    if (!any) {
        return;
    }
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
        facts_.erase(facts_.begin() + static_cast<std::ptrdiff_t>(first),
                     facts_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = first;
    }
    indexRows();
}

void DeviceListModel::applyWatch(const WatchChanges& changes) {
    lister_->finish();
    stateTeller_->finish();
    if (!keyed_) {
        startWatch(changes);
        return;
    }
    if (!sameInterfaceList(rowBuilder_.interfaces(), changes.interfaces)) {
        rowBuilder_.setInterfaces(changes.interfaces);
        remakeRows();
    }
    forget(changes.forgotten);

    // The rows the changes name; the others answered as they were.
    std::vector<bool> told(rows_.size(), false);
    for (const WatchChanges::Answered& device : changes.answered) {
        const std::optional<std::size_t> row = rowOf(device.facts.id);
        if (!row) {
            queueRow(device.facts, device.lastAnswered);
            continue;
        }
        told[*row] = true;
        facts_[*row] = device.facts;
        updateRow(*row, rowBuilder_.make(facts_[*row], {device.lastAnswered, std::nullopt}));
    }
    for (const WatchChanges::Returned& device : changes.returned) {
        const std::optional<std::size_t> row = rowOf(device.id);
        if (!row) {
            continue;
        }
        facts_[*row].arrival = device.arrival;
        Row& shown = rows_[*row];
        const qint64 lastAnsweredMs = millisecondsOf(device.lastAnswered);
        if (shown.lost) {
            shown.lost = false;
            shown.lostSince = QDateTime();
            shown.lastAnsweredMs = lastAnsweredMs;
            shown.lastAnswered = rowBuilder_.localTime(lastAnsweredMs);
            told[*row] = true;
            untoldStates_.add(static_cast<int>(*row));
            untoldLost_.push_back(static_cast<int>(*row));
        }
    }
    for (const WatchChanges::Lost& device : changes.lost) {
        if (const std::optional<std::size_t> row = rowOf(device.id); row && !rows_[*row].lost) {
            Row& shown = rows_[*row];
            shown.lost = true;
            shown.lostSince = rowBuilder_.localTime(millisecondsOf(device.since));
            told[*row] = true;
            untoldStates_.add(static_cast<int>(*row));
            untoldLost_.push_back(static_cast<int>(*row));
        }
    }
    for (const std::uint64_t id : changes.missed) {
        if (const std::optional<std::size_t> row = rowOf(id)) {
            told[*row] = true;
        }
    }
    moveLastAnswers(told, changes.end);
    // States are told RowsPerTurn rows a turn, the first share now.
    std::sort(untoldLost_.begin(), untoldLost_.end());
    nextUntoldLost_ = 0;
    if (untoldStates_) {
        stateTeller_->runShare();
    }
    listQueuedRows();
}

// One search after another moves only the last answers of the devices that
// answered as before: their rows are told in one signal whatever their
// number. They share the search's end, read as local time once.
void DeviceListModel::moveLastAnswers(const std::vector<bool>& told, lumivex::SystemTime end) {
    const qint64 endMs = millisecondsOf(end);
    RowSpan timesMoved;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (told[r] || row.lost || row.lastAnsweredMs == endMs) {
            continue;
        }
        row.lastAnsweredMs = endMs;
        row.lastAnswered = rowBuilder_.localTime(endMs);
        timesMoved.add(static_cast<int>(r));
    }
    if (timesMoved) {
        emit dataChanged(index(timesMoved.first, LastAnswerColumn),
                         index(timesMoved.last, LastAnswerColumn),
                         {Qt::DisplayRole, Qt::AccessibleTextRole, LastAnsweredRole});
    }
}

// Before the rows change again, what is left to make or tell is done at once.
void DeviceListModel::stopWatch() {
    lister_->finish();
    stateTeller_->finish();
    for (RowFacts& device : facts_) {
        device.id = 0;
    }
    rowOfId_.clear();
    if (keyed_) {
        beginRemoveColumns(QModelIndex(), StateColumn, StateColumn);
        keyed_ = false;
        endRemoveColumns();
    }
}

// The watch's facts of a device that answers during a search are those it
// had: the reply's are taken at the search's end. Its row shows it
// answering now.
void DeviceListModel::showAnswer(const lumivex::KnownDevice& device) {
    lister_->finish();
    stateTeller_->finish();
    if (!keyed_) {
        return;
    }
    const DeviceRowTimes times = rowTimesOf(device.lastAnswered, false, std::nullopt);
    if (const std::optional<std::size_t> row = rowOf(device.id)) {
        Row& shown = rows_[*row];
        const qint64 lastAnsweredMs = millisecondsOf(device.lastAnswered);
        if (!shown.lost && shown.lastAnsweredMs == lastAnsweredMs) {
            return;
        }
        updateRow(*row, rowBuilder_.make(facts_[*row], times));
        return;
    }
    const std::size_t row = rows_.size();
    beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    facts_.push_back({device.id, device.device.record, device.device.arrival});
    rows_.push_back(rowBuilder_.make(facts_.back(), times));
    rowOfId_.emplace(device.id, row);
    endInsertRows();
}
