// SPDX-License-Identifier: MIT
// Tells the desktop of devices found and lost while the window keeps
// searching: one notification per search through the freedesktop
// notification server (org.freedesktop.Notifications on the session bus).
// Without a bus or a server nothing is shown and nothing fails; the bus is
// not touched before the first notification, so a window that never
// notifies never asks for one.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "devicefacts.h"

#include <optional>
#include <vector>

class DeviceNotifier : public QObject {
    Q_OBJECT

public:
    struct Event {
        bool found = true;  // false: lost
        QString caption;    // as the row shows it whole
        QString url;        // the page Open opens; empty when it has none
        QString name;       // as the row shows it; named when many went the same way
    };

    // Up to this many devices found (or lost) are told a line each; more
    // are named NamedOfMany at most, with how many more there are, so that
    // the body stays short whatever a search found. Past the first
    // ListedEvents of a kind an event's texts are not read.
    static constexpr int ListedEvents = 5;
    static constexpr int NamedOfMany = 2;

    // The notification of one search's events.
    struct Notice {
        QString summary;
        QString body;     // one caption per line, as plain text
        QString openUrl;  // the default action's page; empty: it raises the window
    };

    explicit DeviceNotifier(QObject* parent = nullptr);

    // The bus to notify on instead of the session bus.
    void setBus(const QDBusConnection& bus) { bus_ = bus; }

    // "Device found" and the caption; several events make one notice;
    // "5,000 devices lost" with "Roof-AP, Barn and 4,998 more". Its
    // default action opens the page of the one device found, and raises the
    // window otherwise (lost devices, or several found).
    // Past the events listed, a search may have found and lost more
    // devices, counted only.
    static Notice noticeOf(const QList<Event>& events, int moreFound = 0, int moreLost = 0);

    // Sends one notification for the events, when there are any; returns at once.
    void notify(const QList<Event>& events, int moreFound = 0, int moreLost = 0);

    // The events of a watched search's reports (found and lost; a changed
    // device is not told), the first ListedEvents of a kind named; `found`
    // and `lost` count all the search found and lost, listed or not.
    static QList<Event> eventsOf(const std::vector<lumivex::WatchReport>& reports);
    static Notice noticeOf(const std::vector<lumivex::WatchReport>& reports, int found, int lost);

public slots:
    // One notification for what a watched search found and lost, as the
    // session tells it (SearchSession::changesFound).
    void notifyChanges(const std::vector<lumivex::WatchReport>& reports, int found, int lost);

signals:
    // One search's notice, whether or not a server is there to show it.
    void notifying(const DeviceNotifier::Notice& notice);
    // The user chose a notification's default action.
    void openRequested(const QString& url);
    void raiseRequested();

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection& bus();
    void send(const Notice& notice);

    std::optional<QDBusConnection> bus_;
    bool listening_ = false;
    // Whether the server reads the body as markup: unknown until it answers.
    std::optional<bool> bodyMarkup_;
    QList<Notice> waiting_;  // until the server's capabilities are known
    // The notifications on screen, by the server's id: what their default action opens.
    QHash<uint, QString> shown_;
};
