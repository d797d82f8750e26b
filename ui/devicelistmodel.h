// SPDX-License-Identifier: MIT
// The listed devices as rows of a list: one row per device of the last
// finished search, in the order the devices answered. The model owns the two
// device tables: a search fills one while the rows go on reading the other,
// and they change places when the search's result is listed, so that a
// command always reads the device that its row shows.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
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
    void listSearchResult(lumivex::InterfaceList interfaces = lumivex::listNetworkInterfaces());

    const lumivex::DeviceTable& listedDevices() const { return tables_[listed_]; }
    const lumivex::InterfaceList& listedInterfaces() const { return interfaces_; }
    // The listed device that the row shows; none for an index that is not a row.
    std::optional<std::size_t> device(const QModelIndex& index) const;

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
    };

    Row makeRow(std::size_t device) const;
    bool isRow(const QModelIndex& index) const;

    std::array<lumivex::DeviceTable, 2> tables_;
    int listed_ = 0;
    lumivex::InterfaceList interfaces_;
    std::vector<Row> rows_;
    QIcon icon_;
    QIcon otherNetworkIcon_;
};
