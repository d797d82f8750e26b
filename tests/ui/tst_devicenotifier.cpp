// SPDX-License-Identifier: MIT
// What one search's notification says, and what its default action does.
// The notification server itself is tested end to end (notify_e2e.sh); here,
// without a session bus, notifying must do nothing and fail in nothing.
#include "devicenotifier.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using Event = DeviceNotifier::Event;

Q_DECLARE_METATYPE(QList<DeviceNotifier::Event>)

class TestDeviceNotifier : public QObject {
    Q_OBJECT

private slots:
    void oneNoticePerSearch_data();
    void oneNoticePerSearch();
    void noBusNoNotice();
};

void TestDeviceNotifier::oneNoticePerSearch_data() {
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("openUrl");
    const Event roof{true, "Roof-AP 10.77.1.20", "http://10.77.1.20"};
    const Event mast{true, "Mast 10.77.1.22", "http://10.77.1.22"};
    const Event barn{false, "Barn 10.77.1.21", "http://10.77.1.21"};
    const Event gate{false, "Gate 10.77.1.23", "http://10.77.1.23"};
    const Event loopback{true, "Odd 127.0.0.1", QString()};
    QTest::newRow("one found opens its page") << QList<Event>{roof} << "Device found"
                                              << "Roof-AP 10.77.1.20"
                                              << "http://10.77.1.20";
    QTest::newRow("one lost raises the window") << QList<Event>{barn} << "Device lost"
                                                << "Barn 10.77.1.21"
                                                << "";
    QTest::newRow("two found raise the window") << QList<Event>{roof, mast} << "2 devices found"
                                                << "Roof-AP 10.77.1.20\nMast 10.77.1.22"
                                                << "";
    QTest::newRow("two lost") << QList<Event>{barn, gate} << "2 devices lost"
                              << "Barn 10.77.1.21\nGate 10.77.1.23"
                              << "";
    QTest::newRow("found and lost in one search") << QList<Event>{roof, barn} << "Devices found and lost"
                                                  << "Found: Roof-AP 10.77.1.20\nLost: Barn 10.77.1.21"
                                                  << "http://10.77.1.20";
    QTest::newRow("found without a page") << QList<Event>{loopback} << "Device found"
                                          << "Odd 127.0.0.1"
                                          << "";
    QTest::newRow("markup stays text") << QList<Event>{{true, "<b>AP</b> 10.77.1.30", "http://10.77.1.30"}}
                                       << "Device found"
                                       << "<b>AP</b> 10.77.1.30"
                                       << "http://10.77.1.30";
}

void TestDeviceNotifier::oneNoticePerSearch() {
    QFETCH(QList<Event>, events);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, openUrl);
    const DeviceNotifier::Notice notice = DeviceNotifier::noticeOf(events);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
    QCOMPARE(notice.openUrl, openUrl);
}

// A bus that is not there: nothing is sent, nothing is told, nothing waits.
void TestDeviceNotifier::noBusNoNotice() {
    DeviceNotifier notifier;
    notifier.setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere"));
    QSignalSpy opened(&notifier, &DeviceNotifier::openRequested);
    QSignalSpy raised(&notifier, &DeviceNotifier::raiseRequested);
    notifier.notify({{true, "Roof-AP 10.77.1.20", "http://10.77.1.20"}});
    QCoreApplication::processEvents();
    QCOMPARE(opened.count(), 0);
    QCOMPARE(raised.count(), 0);
    QDBusConnection::disconnectFromBus("nowhere");
}

QTEST_MAIN(TestDeviceNotifier)
#include "tst_devicenotifier.moc"
