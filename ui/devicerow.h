// SPDX-License-Identifier: MIT
// What a row of the device list says, and how it is made from a device:
// the texts read once when the row is made (caption, name, address,
// interface), and the long ones (tooltip, what a screen reader reads)
// built when read, from the device's facts: tens of thousands of rows are
// made at once, and their long texts are seldom read.
#pragma once

#include "arrival.h"
#include "compactrecord.h"
#include "devicefacts.h"
#include "networkinterfaces.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A device's facts as the list keeps them: what its row's texts are made
// from, and what Properties and Export read.
struct RowFacts {
    std::uint64_t id = 0;  // the watch's, while watching
    lumivex::CompactRecord record;
    lumivex::Arrival arrival;
};

struct DeviceRow {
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
};

// What a watched row says beside its device's reply.
struct DeviceRowTimes {
    lumivex::SystemTime lastAnswered{};
    std::optional<lumivex::SystemTime> lostSince;  // none while it answers
};

class DeviceRowBuilder {
public:
    // The interfaces every row is read against.
    void setInterfaces(const lumivex::InterfaceList& interfaces);
    const lumivex::InterfaceList& interfaces() const { return interfaces_; }

    // The device's row: answering at lastAnswered, or lost since lostSince when that is valid.
    DeviceRow make(const RowFacts& device, const QDateTime& lastAnswered, const QDateTime& lostSince) const;
    // The same, as the watch knows it.
    DeviceRow make(const RowFacts& device, const DeviceRowTimes& times) const;

    // The moment as local time.
    const QDateTime& localTime(qint64 milliseconds) const;

    // The long texts of the row, from its device's facts.
    QString toolTip(const DeviceRow& row, const RowFacts& device) const;
    QString description(const DeviceRow& row, const RowFacts& device) const;

    // "10:02:03", and "Not answering since 10:02:03".
    static QString timeText(const QDateTime& time);
    static QString notAnsweringText(const QDateTime& lastAnswered);

private:
    const QString& interfaceTextOf(const lumivex::DeviceFacts& facts, int interfaceIndex) const;

    lumivex::InterfaceList interfaces_;
    // Rows are made a device after another, most of them on one interface
    // and with the same last answer: the texts of the last ones are kept.
    mutable std::optional<std::pair<int, QString>> lastInterfaceText_;
    // Moments read as local time, the last one kept: the devices of one
    // search share its end, and reading the time zone's rules once per row
    // is slow.
    mutable qint64 lastMs_ = 0;
    mutable QDateTime lastTime_;
};

qint64 millisecondsOf(lumivex::SystemTime time);
// The times a watched device's row shows.
DeviceRowTimes rowTimesOf(lumivex::SystemTime lastAnswered, bool lost, std::optional<lumivex::SystemTime> lostSince);
