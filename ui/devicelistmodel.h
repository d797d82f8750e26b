// SPDX-License-Identifier: MIT
// The listed devices as rows of a list, one row per device, so that a
// command always reads the device that its row shows: row n reads device n
// of listedDevices().
//
// Not watching, the rows are a finished search's devices, in the order they
// answered, read from its table, which stays as it is until the next one is
// listed. While watching (Keep Searching), the rows are the watch's devices
// and change in place: a device gets its row the moment its first reply is
// stored, a lost one is shown lost, and one whose facts changed is updated,
// so that the selection stays with its device. The facts are the watch's:
// the model pairs nothing itself. Its table is then rebuilt from the watch's
// devices in the rows' order.
//
// Each row has a column per fact for the details table; every column
// answers the row's roles, so that a command reads the same device from
// any cell. The icon view shows the first column, the whole caption.
#pragma once

#include "devicefacts.h"
#include "devicetable.h"
#include "networkinterfaces.h"
#include "watchcycle.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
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
        InterfaceRole,                // the name of the interface the reply arrived on; empty: not known
        AddressValueRole,             // quint32: the address as a number, for sorting
        LostSinceRole,                // QDateTime: when it was shown lost; invalid while it answers
    };

    // The details table's columns.
    enum Column {
        NameColumn,  // the caption; the table's cell shows the name alone
        AddressColumn,
        InterfaceColumn,
        ReachabilityColumn,
        LastAnswerColumn,
        StateColumn,  // "Answering" or "Lost since 10:02:03": only while watching is there this column
        ColumnCount
    };

    // About 30 ms of rows on a desktop of today; a site's search is listed at once.
    static constexpr std::size_t RowsPerTurn = 2048;

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row shows this icon; a device on another network shows it with a badge.
    void setIcon(const QIcon& icon);

    const lumivex::DeviceTable& listedDevices() const { return *listed_; }
    const lumivex::InterfaceList& listedInterfaces() const { return interfaces_; }
    // The listed device that the row shows; none for an index that is not a row.
    std::optional<std::size_t> device(const QModelIndex& index) const;
    int lostCount() const;

signals:
    // Watching: the row's device has stopped answering, or answers again.
    void lostChanged(int row, bool lost);

public slots:
    // Lists a finished search's devices, every one read against this one
    // reading of the interfaces, which Properties and Export read too. The
    // table must stay as it is while listed. Past RowsPerTurn devices, the
    // rows come RowsPerTurn at a time, the event loop turning between.
    void list(const lumivex::DeviceTable& devices, const lumivex::InterfaceList& interfaces);
    // Watching: the rows become the watch's devices. Rows keep their
    // places; those of devices the watch no longer knows go, and new
    // devices get rows at the end. Rows listed before watching are the
    // watch's first devices, in the same order.
    void showWatch(const std::vector<lumivex::KnownDevice>& devices, const lumivex::InterfaceList& interfaces);
    // Watching: a device has just answered; a device without a row gets one.
    void showAnswer(const lumivex::KnownDevice& device);
    // The watch has stopped: the rows stay as they are, and are the first
    // devices of the next watch, in the same order.
    void stopWatch();

private:
    // What a row says, read once when the row is made. Its tooltip and
    // description are built when read, from its device: tens of thousands
    // of rows are made at once, and their long texts are seldom read.
    struct Row {
        std::uint64_t id = 0;  // the watch's, while watching
        QString caption;
        QString name;
        QString address;
        quint32 addressValue = 0;
        QString interfaceName;
        QString interfaceText;
        QString url;
        // Where the reply came from, which the tooltip tells beside the texts here.
        lumivex::Ipv4Address sender{};
        std::uint16_t senderPort = 0;
        lumivex::Reachability reachability = lumivex::Reachability::Unknown;
        bool lost = false;
        QDateTime lastAnswered;
        qint64 lastAnsweredMs = 0;  // the same, compared without a time zone's rules
        QDateTime lostSince;

        bool operator==(const Row&) const = default;
    };

    // Moments read as local time, the last one kept: the devices of one
    // search share its end, and reading the time zone's rules once per row
    // is slow.
    class LocalTimes {
    public:
        const QDateTime& of(qint64 milliseconds);

    private:
        qint64 lastMs_ = 0;
        QDateTime last_;
    };

    // What a watched row says beside its device's reply.
    struct RowTimes {
        std::uint64_t id = 0;
        lumivex::SystemTime lastAnswered{};
        std::optional<lumivex::SystemTime> lostSince;  // none while it answers
    };

    static QString notAnsweringText(const QDateTime& lastAnswered);
    QString toolTip(const QModelIndex& index) const;
    QString description(const QModelIndex& index) const;
    const QString& interfaceTextOf(const lumivex::DeviceFacts& summary, int interfaceIndex) const;
    void setInterfaces(const lumivex::InterfaceList& interfaces);
    static RowTimes timesOf(const lumivex::KnownDevice& known);
    Row makeRow(std::size_t device, const QDateTime& lastAnswered, const QDateTime& lostSince) const;
    QVariant cellText(const Row& row, int column) const;
    Row makeRow(std::size_t device, const RowTimes& times) const;
    Row makeListedRow(std::size_t device) const;
    bool isRow(const QModelIndex& index) const;
    void retireRows();
    void retire(std::size_t first, std::size_t end);
    void dropRetiredRows();
    void updateRow(std::size_t row, Row made);
    bool sameDevicesInTheSameRows(const std::vector<lumivex::KnownDevice>& devices) const;
    bool rebuildTable(const std::vector<lumivex::KnownDevice>& devices, bool sameInterfaces,
                      std::vector<std::size_t>& source, std::vector<bool>& sameReply, std::vector<std::size_t>& added);
    void removeRowsThatGo(const std::vector<bool>& goes);
    void tellStateChanges();
    void tellAllStateChanges();
    void indexRows();
    void listMoreRows();
    void finishListing();

    const lumivex::DeviceTable* listed_;
    // While watching: the watch's devices in the rows' order, the one being
    // rebuilt, and the row of each device by the watch's id.
    lumivex::DeviceTable watched_;
    lumivex::DeviceTable spare_;
    std::unordered_map<std::uint64_t, std::size_t> rowOfId_;
    bool keyed_ = false;  // the rows carry the watch's ids
    lumivex::InterfaceList interfaces_;
    // Rows are made a device after another, most of them on one interface
    // and with the same last answer: the texts of the last ones are kept.
    mutable std::optional<std::pair<int, QString>> lastInterfaceText_;
    mutable LocalTimes localTimes_;
    std::vector<Row> rows_;
    QIcon icon_;
    QIcon otherNetworkIcon_;
    // A large search's rows still to be made, and when it was listed; while
    // watching, what the rows of new devices still to be made say beside
    // their replies (the last rows of the table).
    bool listing_ = false;
    std::vector<RowTimes> unmadeRows_;
    // The rows a listing replaced, let go a turn of the event loop at a time:
    // freeing the texts of tens of thousands of rows at once would stall it.
    std::vector<Row> retired_;
    QDateTime listedAt_;
    qint64 listedAtMs_ = 0;

    // The first and last of some rows.
    struct RowSpan {
        int first = -1;
        int last = -1;
        void add(int row) {
            first = first < 0 ? row : first;
            last = row;
        }
        explicit operator bool() const { return first >= 0 && first <= last; }
    };
    // Rows whose devices went lost or answer again that are still to be
    // told, RowsPerTurn a turn, and of them those whose lost state changed.
    RowSpan untoldStates_;
    std::vector<int> untoldLost_;
    std::size_t nextUntoldLost_ = 0;
};
