// SPDX-License-Identifier: MIT
#include "devicerow.h"

#include "devicewording.h"
#include "displaytext.h"
#include "ipv4address.h"

#include <QCoreApplication>
#include <QLocale>

#include <chrono>

namespace {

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

}  // namespace

qint64 millisecondsOf(lumivex::SystemTime time) {
    // Whole milliseconds since the clock's epoch; duration_cast drops any finer part.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Shown lost from the watch's state; a lost device without its moment is dated by its last answer.
DeviceRowTimes rowTimesOf(lumivex::SystemTime lastAnswered, bool lost, std::optional<lumivex::SystemTime> lostSince) {
    DeviceRowTimes times{lastAnswered, std::nullopt};
    if (lost) {
        times.lostSince = lostSince.value_or(lastAnswered);
    }
    return times;
}

QString DeviceRowBuilder::timeText(const QDateTime& time) {
    // A fixed 24-hour pattern, whatever the locale's own time format; only the time of day is
    // shown, not the date.
    return QLocale().toString(time.time(), QStringLiteral("HH:mm:ss"));
}

// The list's wording: its translation is the list model's.
QString DeviceRowBuilder::notAnsweringText(const QDateTime& lastAnswered) {
    return QCoreApplication::translate("DeviceListModel", "Not answering since %1").arg(timeText(lastAnswered));
}

void DeviceRowBuilder::setInterfaces(const lumivex::InterfaceList& interfaces) {
    interfaces_ = interfaces;
    // The kept text was made from the old interfaces; without this reset the next row on the same
    // index would show it.
    lastInterfaceText_.reset();
}

const QDateTime& DeviceRowBuilder::localTime(qint64 milliseconds) const {
    // lastMs_ starts at 0, so the validity check is what makes a first call with 0 build a time
    // instead of returning the empty QDateTime.
    if (!lastTime_.isValid() || lastMs_ != milliseconds) {
        lastMs_ = milliseconds;
        lastTime_ = QDateTime::fromMSecsSinceEpoch(milliseconds);
    }
    return lastTime_;
}

DeviceRow DeviceRowBuilder::make(const RowFacts& device, const QDateTime& lastAnswered,
                                 const QDateTime& lostSince) const {
    const lumivex::DeviceFacts facts = lumivex::deviceFacts(device.record, device.arrival, interfaces_);
    const lumivex::Arrival& arrival = device.arrival;
    DeviceRow row;
    row.caption = QString::fromStdString(lumivex::displayText(device.record.deviceCaption()));
    row.name = QString::fromStdString(lumivex::displayText(facts.name));
    row.address = QString::fromStdString(facts.address);
    row.addressValue = addressValue(facts.address);
    row.interfaceName = QString::fromStdString(lumivex::displayText(facts.interfaceName));
    row.interfaceText = interfaceTextOf(facts, arrival.interfaceIndex);
    row.url = QString::fromStdString(facts.url);
    row.sender = arrival.sender;
    row.senderPort = arrival.senderPort;
    row.reachability = facts.reachability;
    // A row is lost exactly when it has a valid lostSince; there is no separate flag to pass.
    row.lost = lostSince.isValid();
    row.lastAnswered = lastAnswered;
    row.lostSince = lostSince;
    return row;
}

DeviceRow DeviceRowBuilder::make(const RowFacts& device, const DeviceRowTimes& times) const {
    // localTime returns a reference to the one kept QDateTime: lostSince is copied here before the
    // next call to localTime replaces that value.
    const QDateTime lostSince = times.lostSince ? localTime(millisecondsOf(*times.lostSince)) : QDateTime();
    DeviceRow row = make(device, localTime(millisecondsOf(times.lastAnswered)), lostSince);
    row.lastAnsweredMs = millisecondsOf(times.lastAnswered);
    return row;
}

// The interface's text, as the last row on the same interface had it.
const QString& DeviceRowBuilder::interfaceTextOf(const lumivex::DeviceFacts& facts, int interfaceIndex) const {
    // The kept text is keyed by interface index alone, so every row in a run on one index shares
    // the text made for the first of them.
    if (!lastInterfaceText_ || lastInterfaceText_->first != interfaceIndex) {
        lastInterfaceText_.emplace(interfaceIndex, interfaceText(facts));
    }
    // The reference stays good until a call with another index; make copies it into the row.
    return lastInterfaceText_->second;
}

// A lost device's texts say since when it is not answering, first.
QString DeviceRowBuilder::toolTip(const DeviceRow& row, const RowFacts& device) const {
    const QString tip = deviceToolTip(row.caption, lumivex::deviceFacts(device.record, device.arrival, interfaces_));
    // The tooltip text past the caption's length is kept, so the not-answering line goes right
    // after the caption: "AP1" and "AP1\nrest" become "AP1\nNot answering since 10:02:03\nrest".
    return row.lost ? row.caption + QLatin1Char('\n') + notAnsweringText(row.lastAnswered) + tip.mid(row.caption.size())
                    : tip;
}

QString DeviceRowBuilder::description(const DeviceRow& row, const RowFacts& device) const {
    const QString description =
        deviceAccessibleDescription(lumivex::deviceFacts(device.record, device.arrival, interfaces_));
    return row.lost ? notAnsweringText(row.lastAnswered) + QLatin1Char('\n') + description : description;
}
