// SPDX-License-Identifier: MIT
// The listed devices as rows of a list: one row per device of the last
// finished search, in the order the devices answered. The model owns the two
// device tables: a search fills one while the rows go on reading the other,
// and they change places when the search's result is listed, so that a
// command always reads the device that its row shows.
//
// While it watches (Keep Searching), the rows change in place instead: a
// device gets its row the moment its first reply is stored, a device that
// has missed the watch's lost-after searches is shown lost, and one whose
// facts changed is updated, so that the selection stays with its device.
// Row n then always reads device n of the listed table, which is rebuilt
// from the rows at the end of each search and so never outgrows them.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"
#include "watchdiff.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QIcon>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Beside the display role (the whole caption: name and address), the
    // tooltip, the decoration (the badged icon for a device on another
    // network) and what a screen reader reads.
    enum Role {
        NameRole = Qt::UserRole + 1,  // the name as shown, control characters replaced
        AddressRole,                  // dotted, as Copy Address copies it
        UrlRole,                      // what Open hands to the browser
        ReachabilityRole,             // a lumivex::Reachability, as int
        LostRole,                     // bool: the device has stopped answering (watching only)
        LastAnsweredRole,             // QDateTime: the end of the last search it answered
    };

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row shows this icon; a device on another network shows it with a badge.
    void setIcon(const QIcon& icon);

    // The most devices a search keeps (lumivex::DeviceLimit unless told
    // otherwise); takes effect from the next search.
    void setDeviceLimit(std::size_t limit);

    // The table that the next search fills; the rows go on reading the other one.
    lumivex::DeviceTable& searchTable() { return tables_[1 - listed_]; }
    // Lists the table that searchTable() handed out, once its search has ended:
    // the two tables change places. Every device is read against this one
    // reading of the interfaces, which Properties and Export read too.
    // While watching, the watch starts anew from the rows.
    void listSearchResult(lumivex::InterfaceList interfaces = lumivex::listNetworkInterfaces());

    const lumivex::DeviceTable& listedDevices() const { return tables_[listed_]; }
    const lumivex::InterfaceList& listedInterfaces() const { return interfaces_; }
    // The listed device that the row shows; none for an index that is not a row.
    std::optional<std::size_t> device(const QModelIndex& index) const;

    // Keep Searching: from now on the rows change in place, the listed
    // devices being the watch's starting point.
    void startWatching(int lostAfter = lumivex::DefaultLostAfter);
    // The rows stay as they are; the next search lists its own devices.
    void stopWatching();
    bool watching() const { return watch_.has_value(); }

    // While watching: device `index` of searchTable() has just been stored.
    // A device that no row shows gets a row now; a lost one answers again.
    void deviceStored(std::size_t index, const QDateTime& now);
    // While watching, the search that searchTable() handed out has ended:
    // each row takes its device's facts from the search, rows that missed
    // the lost-after searches in a row are shown lost, and devices without a
    // row get one. Returns what the watch tells of this search.
    std::vector<lumivex::WatchReport> watchedSearchEnded(lumivex::InterfaceList interfaces, const QDateTime& now);
    // While watching, a search the user asked for has ended: the rows become
    // exactly its devices, the remaining ones in place, and the watch starts
    // again from them.
    void plainSearchEnded(lumivex::InterfaceList interfaces, const QDateTime& now);
    int lostCount() const;

private:
    // What a row says, read once when the row is made.
    struct Row {
        std::size_t device = 0;  // in the listed table
        QString caption;
        QString name;
        QString address;
        QString url;
        QString toolTip;
        QString description;
        lumivex::Reachability reachability = lumivex::Reachability::Unknown;
        bool lost = false;
        QDateTime lastAnswered;

        bool operator==(const Row&) const = default;
    };

    Row makeRow(std::size_t device, bool lost = false, const QDateTime& lastAnswered = {}) const;
    bool isRow(const QModelIndex& index) const;
    lumivex::DeviceTable& listedTable() { return tables_[listed_]; }
    void takeSearch(const QDateTime& now, const std::vector<lumivex::WatchReport>& reports, bool keepMissing);
    void indexRows();

    std::array<lumivex::DeviceTable, 2> tables_;
    int listed_ = 0;
    // While watching: what the watch knows, the first row of each device
    // (by name and address), and the table the listed one is rebuilt in.
    std::optional<lumivex::DeviceWatch> watch_;
    int lostAfter_ = lumivex::DefaultLostAfter;
    std::unordered_map<std::string, std::size_t> rowOfDevice_;
    lumivex::DeviceTable spare_;
    lumivex::InterfaceList interfaces_;
    std::vector<Row> rows_;
    QIcon icon_;
    QIcon otherNetworkIcon_;
};
