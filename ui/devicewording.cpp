// SPDX-License-Identifier: MIT
#include "devicewording.h"

#include "displaytext.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The texts are marked where they are written, with QT_TRANSLATE_NOOP, so
// that lupdate finds them in this context.
QString translated(const char* text) {
    // The lookup happens on each call, so the language installed at that moment applies; the
    // context here must match the one in every QT_TRANSLATE_NOOP mark, or no translation is found.
    return QCoreApplication::translate("DeviceText", text);
}

// Interface names come from the system, which takes almost any bytes.
QString interfaceName(const lumivex::DeviceFacts& summary) {
    return QString::fromStdString(lumivex::displayText(summary.interfaceName));
}

QString networksText(const lumivex::DeviceFacts& summary) {
    QStringList networks;
    for (const lumivex::InterfaceNetwork& network : summary.interfaceNetworks) {
        networks << QString::fromStdString(lumivex::networkText(network));
    }
    return networks.join(QStringLiteral(", "));
}

}  // namespace

QString reachabilityText(lumivex::Reachability reachability) {
    switch (reachability) {
    case lumivex::Reachability::ThisNetwork: return translated(QT_TRANSLATE_NOOP("DeviceText", "On this network"));
    case lumivex::Reachability::OtherNetwork: return translated(QT_TRANSLATE_NOOP("DeviceText", "On another network"));
    // Unknown and any value outside the enum leave the switch and share the fallback below.
    case lumivex::Reachability::Unknown: break;
    }
    return translated(QT_TRANSLATE_NOOP("DeviceText", "Unknown"));
}

QString interfaceText(const lumivex::DeviceFacts& summary) {
    // With no interface name there is nothing to show, even if networks are known.
    if (summary.interfaceName.empty()) {
        return translated(QT_TRANSLATE_NOOP("DeviceText", "Unknown"));
    }
    if (summary.interfaceNetworks.empty()) {
        return interfaceName(summary);
    }
    return translated(QT_TRANSLATE_NOOP("DeviceText", "%1 (%2)")).arg(interfaceName(summary), networksText(summary));
}

QString senderText(const lumivex::DeviceFacts& summary) {
    // An absent sender reads "Unknown"; a known one gets the note only when senderDiffers is set.
    if (!summary.sender) {
        return translated(QT_TRANSLATE_NOOP("DeviceText", "Unknown"));
    }
    const QString sender = QString::fromStdString(*summary.sender);
    return summary.senderDiffers
               ? translated(QT_TRANSLATE_NOOP("DeviceText", "%1 (not the device's own address)")).arg(sender)
               : sender;
}

QString otherNetworkText(const lumivex::DeviceFacts& summary) {
    if (summary.reachability != lumivex::Reachability::OtherNetwork) {
        return {};
    }
    // Exactly one network takes the singular sentence; zero or several take the plural. %1 is the
    // device's address, %2 the interface and %3 its networks.
    const char* sentence =
        summary.interfaceNetworks.size() == 1
            ? QT_TRANSLATE_NOOP("DeviceText",
                                "Its page may not open: %1 is not in the network of %2 (%3); "
                                "this computer needs an address in the device's network, or a route to it.")
            : QT_TRANSLATE_NOOP("DeviceText",
                                "Its page may not open: %1 is not in the networks of %2 (%3); "
                                "this computer needs an address in the device's network, or a route to it.");
    return translated(sentence).arg(
        QString::fromStdString(summary.address), interfaceName(summary), networksText(summary));
}

QString notOwnAddressSentence() {
    return translated(QT_TRANSLATE_NOOP("DeviceText", "this address cannot be a device's own"));
}

QString notOwnAddressText(const lumivex::DeviceFacts& summary) {
    // Decided here only by an empty url: a device with a url gets no sentence.
    return summary.url.empty() ? notOwnAddressSentence() : QString();
}

QString reachabilityDetails(const lumivex::DeviceFacts& summary) {
    QString details = reachabilityText(summary.reachability);
    // Empty reasons are skipped, so a device on this network yields one line, e.g. "On this
    // network", and one on another network with no url yields three.
    for (const QString& why : {otherNetworkText(summary), notOwnAddressText(summary)}) {
        if (!why.isEmpty()) {
            details += QLatin1Char('\n') + why;
        }
    }
    return details;
}

// "Reachability: %1" ends in its argument, in German too, so that the
// reason why a page may not open stays on a line of its own after it.
QString deviceToolTip(const QString& caption, const lumivex::DeviceFacts& summary) {
    // Four lines joined by line breaks; the reachability details may add further lines after the
    // last one.
    return QStringList{
        caption,
        translated(QT_TRANSLATE_NOOP("DeviceText", "Interface: %1")).arg(interfaceText(summary)),
        translated(QT_TRANSLATE_NOOP("DeviceText", "Sender: %1")).arg(senderText(summary)),
        translated(QT_TRANSLATE_NOOP("DeviceText", "Reachability: %1")).arg(reachabilityDetails(summary)),
    }
        .join(QLatin1Char('\n'));
}

QString deviceAccessibleDescription(const lumivex::DeviceFacts& summary) {
    // The tooltip's last line and whatever follows it, without the caption, interface and sender.
    return translated(QT_TRANSLATE_NOOP("DeviceText", "Reachability: %1")).arg(reachabilityDetails(summary));
}
