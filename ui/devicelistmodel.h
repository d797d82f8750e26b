// SPDX-License-Identifier: MIT
// The listed devices as rows of a list, one row per device, so that a
// command always reads the device that its row shows: row n reads the facts
// listedFacts()[n].
//
// Not watching, the rows are a finished search's devices, in the order they
// answered. While watching (Keep Searching), the rows are the watch's
// devices and change in place as the watch tells them, by its ids: a found
// device gets a row (the moment its first reply is stored, or at the end of
// the search), a changed one is updated, a lost one is shown lost, one that
// answers again is shown answering, and a forgotten one's row goes, so that
// the selection stays with its device. The model pairs and compares nothing
// itself: the watch has done that.
//
// Each row has a column per fact for the details table; every column
// answers the row's roles, so that a command reads the same device from
// any cell. The icon view shows the first column, the whole caption.
#pragma once

#include "devicerow.h"
#include "networkinterfaces.h"
#include "turnpacer.h"
#include "watchchanges.h"
#include "watchcycle.h"

#include <QAbstractListModel>
#include <QIcon>

#include <cstddef>
#include <cstdint>
#include <optional>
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

    // A site's search is listed at once; a larger one a share a turn.
    static constexpr std::size_t RowsPerTurn = TurnPacer::RowsPerTurn;

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every row shows this icon; a device on another network shows it with a badge.
    void setIcon(const QIcon& icon);

    // The facts of every listed device, in the rows' order; a large search's
    // last ones may still wait for their rows.
    const std::vector<RowFacts>& listedFacts() const { return *listed_; }
    const lumivex::InterfaceList& listedInterfaces() const { return rowBuilder_.interfaces(); }
    // The listed device that the row shows; none for an index that is not a row.
    std::optional<std::size_t> device(const QModelIndex& index) const;
    int lostCount() const;

signals:
    // Watching: the row's device has stopped answering, or answers again.
    void lostChanged(int row, bool lost);

public slots:
    // Lists a finished search's devices, every one read against this one
    // reading of the interfaces, which Properties and Export read too. The
    // devices must stay as they are while listed (the session's do). Past
    // RowsPerTurn devices, the rows come RowsPerTurn at a time, the event
    // loop turning between.
    void list(const std::vector<RowFacts>& devices, const lumivex::InterfaceList& interfaces);
    // Watching: what a search changed. The first changes of a watch are its
    // start: the rows listed, should the watch have started from exactly
    // them, take its ids in their order; otherwise they give way to the
    // watch's devices.
    void applyWatch(const WatchChanges& changes);
    // Watching: a device has just answered; a device without a row gets one.
    void showAnswer(const lumivex::KnownDevice& device);
    // The watch has stopped: the rows stay as they are, and are the first
    // devices of the next watch, in the same order.
    void stopWatch();

private:
    using Row = DeviceRow;

    // The first and last of some rows.
    struct RowSpan {
        int first = -1;
        int last = -1;
        void add(int row) {
            if (first < 0 || row < first) {
                first = row;
            }
            last = row > last ? row : last;
        }
        explicit operator bool() const { return first >= 0 && first <= last; }
    };

    QVariant cellText(const Row& row, int column) const;
    bool isRow(const QModelIndex& index) const;
    void startWatch(const WatchChanges& changes);
    void remakeRows();
    void forget(const std::vector<std::uint64_t>& ids);
    void answered(const WatchChanges::Answered& device, std::vector<bool>& told);
    void lost(const WatchChanges::Lost& device, std::vector<bool>& told);
    void moveLastAnswers(const std::vector<bool>& told, lumivex::SystemTime end);
    void queueRow(const RowFacts& device, lumivex::SystemTime lastAnswered);
    void listQueuedRows();
    void updateRow(std::size_t row, Row made);
    std::optional<std::size_t> rowOf(std::uint64_t id) const;
    void retire(std::size_t first, std::size_t end);
    bool dropRetiredRows();
    bool tellStateChanges();
    bool listMoreRows();
    void indexRows();

    // Every listed device's facts, in the rows' order: a finished search's,
    // or, once watching, the model's own copy, which changes in place; the
    // rows made of them so far; while watching, the row of each device by
    // the watch's id.
    std::vector<RowFacts> facts_;
    const std::vector<RowFacts>* listed_ = &facts_;
    std::vector<Row> rows_;
    std::unordered_map<std::uint64_t, std::size_t> rowOfId_;
    bool keyed_ = false;  // watching: the rows carry the watch's ids
    DeviceRowBuilder rowBuilder_;
    QIcon icon_;
    QIcon otherNetworkIcon_;
    // The rows still to be made, RowsPerTurn a turn, and what they say
    // beside their facts.
    TurnPacer* lister_;
    std::vector<DeviceRowTimes> unmadeTimes_;
    // The rows that went, let go a turn of the event loop at a time:
    // freeing the texts of tens of thousands of rows at once would stall it.
    TurnPacer* dropper_;
    std::vector<Row> retired_;
    // Rows whose devices went lost or answer again that are still to be
    // told, RowsPerTurn a turn, and of them those whose lost state changed.
    TurnPacer* stateTeller_;
    RowSpan untoldStates_;
    std::vector<int> untoldLost_;
    std::size_t nextUntoldLost_ = 0;
};
