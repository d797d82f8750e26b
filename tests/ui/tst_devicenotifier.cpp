// SPDX-License-Identifier: MIT
// What one search's notification says, and what its default action does.
// The notification server itself is tested end to end (notify_e2e.sh); here,
// without a session bus, notifying must do nothing and fail in nothing.
#include "devicenotifier.h"
#include "testresponder.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using Event = DeviceNotifier::Event;
using lumivex::WatchEventKind;
using Reports = std::vector<lumivex::WatchReport>;

// Checks what one search's notification says and what it does when there is no bus to send it on.
// Each data-driven test builds events, or a watch's reports with their totals, and reads the
// resulting summary, body and open URL either from the Notice that noticeOf returns or from the
// notifying signal. The data tests set the default locale to US English first, because the
// expected counts carry its thousands separator, as in "5,000". The metatype declarations let
// QTest columns and signal spies hold lists of events, report vectors and notices. The bus tests
// connect under the name "nowhere" and drop that name again before they return.
Q_DECLARE_METATYPE(QList<DeviceNotifier::Event>)
Q_DECLARE_METATYPE(Reports)

namespace {

// A watch's report of a device, read from its reply as a search stores it.
lumivex::WatchReport report(WatchEventKind kind, const std::string& name, lumivex::Ipv4Address address) {
    // A fresh table per report keeps the device at index 0, the index deviceFacts is given here
    // with an empty third argument.
    lumivex::DeviceTable table;
    table.addReply(lumivex::testing::bufferWith(encodeDeviceReply(name, address)));
    // The report's last field is left empty; only its kind and facts are read by these tests.
    return {kind, lumivex::deviceFacts(table, 0, {}), {}};
}

}  // namespace

class TestDeviceNotifier : public QObject {
    Q_OBJECT

private slots:
    void oneNoticePerSearch_data();
    void oneNoticePerSearch();
    void countedBeyondTheListed_data();
    void countedBeyondTheListed();
    void noticeOfReports_data();
    void noticeOfReports();
    void noBusNoNotice();
};

// An Event holds whether the device was found, its caption, its page URL and, in the many rows,
// its name.
void TestDeviceNotifier::oneNoticePerSearch_data() {
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("openUrl");
    const Event roof{true, "Roof-AP 10.77.1.20", "http://10.77.1.20"};
    const Event mast{true, "Mast 10.77.1.22", "http://10.77.1.22"};
    const Event barn{false, "Barn 10.77.1.21", "http://10.77.1.21"};
    const Event gate{false, "Gate 10.77.1.23", "http://10.77.1.23"};
    // A found event with an empty URL, so its notice has no page to open.
    const Event loopback{true, "Odd 127.0.0.1", QString()};
    // A single found device with a page is the only single-device case that yields an open URL; a
    // lost one leaves it empty.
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
    // With one found and one lost, the open URL is still the found device's page.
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
    // Many: the body names a few, however many there are.
    const auto many = [](bool found, int count) {
        QList<Event> events;
        for (int n = 0; n < count; ++n) {
            // Only the first two events are named; the rest have empty names, so their captions
            // begin with a space.
            const QString name = n == 0 ? QStringLiteral("Roof-AP") : n == 1 ? QStringLiteral("Barn") : QString();
            events << Event{found, name + QStringLiteral(" 10.77.1.1"), QString(), name};
        }
        return events;
    };
    // Up to five events, the body has one caption per line.
    QTest::newRow("five lost, a line each") << many(false, 5) << "5 devices lost"
                                            << "Roof-AP 10.77.1.1\nBarn 10.77.1.1\n 10.77.1.1\n 10.77.1.1\n 10.77.1.1"
                                            << "";
    // From six on, the body names the first two and counts the rest: 6 - 2 = 4 more.
    QTest::newRow("six lost: two named") << many(false, 6) << "6 devices lost"
                                         << "Roof-AP, Barn and 4 more"
                                         << "";
    // 5000 - 2 = 4,998, written with the locale's separator, in the summary as well as the body.
    QTest::newRow("5,000 lost") << many(false, 5000) << "5,000 devices lost"
                                << "Roof-AP, Barn and 4,998 more"
                                << "";
    // With both kinds, each gets its own line: 65,536 - 2 named = 65,534 more found, and the
    // single lost device keeps its full caption.
    QTest::newRow("65,536 found and one lost") << many(true, 65536) + QList<Event>{barn} << "Devices found and lost"
                                               << "Found: Roof-AP, Barn and 65,534 more\nLost: Barn 10.77.1.21"
                                               << "";
}

void TestDeviceNotifier::oneNoticePerSearch() {
    // Counts are written as the user's language writes them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFETCH(QList<Event>, events);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, openUrl);
    // noticeOf builds the text without a notifier or a bus.
    const DeviceNotifier::Notice notice = DeviceNotifier::noticeOf(events);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
    QCOMPARE(notice.openUrl, openUrl);
}

// A search's end lists a few devices of each kind and counts the rest: the
// notice reads as if every one had been listed.
void TestDeviceNotifier::countedBeyondTheListed_data() {
    QTest::addColumn<QList<Event>>("listed");
    QTest::addColumn<int>("moreFound");
    QTest::addColumn<int>("moreLost");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    const Event roof{true, "Roof-AP 10.77.1.20", "http://10.77.1.20", "Roof-AP"};
    const Event mast{true, "Mast 10.77.1.22", "http://10.77.1.22", "Mast"};
    const Event barn{false, "Barn 10.77.1.21", "http://10.77.1.21", "Barn"};
    // The counts are added to the listed ones: 2 listed found + 65,534 = 65,536 found, and with
    // two named, 65,534 more.
    QTest::newRow("65,536 found and one lost")
        << QList<Event>{roof, mast, barn} << 65534 << 0 << "Devices found and lost"
        << "Found: Roof-AP, Mast and 65,534 more\nLost: Barn 10.77.1.21";
    // One listed and one counted make 2 lost, yet the body uses the named form: counted devices
    // switch it to "name and N more" even below six.
    QTest::newRow("one listed, one counted") << QList<Event>{barn} << 0 << 1 << "2 devices lost"
                                             << "Barn and 1 more";
    QTest::newRow("none more") << QList<Event>{roof} << 0 << 0 << "Device found"
                               << "Roof-AP 10.77.1.20";
}

void TestDeviceNotifier::countedBeyondTheListed() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFETCH(QList<Event>, listed);
    QFETCH(int, moreFound);
    QFETCH(int, moreLost);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // Here the extra counts are the devices beyond those listed.
    const DeviceNotifier::Notice notice = DeviceNotifier::noticeOf(listed, moreFound, moreLost);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
}

// The session's reports make the notice: changed devices are not told, a
// found device's page is its reply's, and the counts cover what the
// reports do not list.
void TestDeviceNotifier::noticeOfReports_data() {
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("openUrl");
    const auto roof = report(WatchEventKind::Found, "Roof-AP", {10, 77, 1, 20});
    const auto barn = report(WatchEventKind::Lost, "Barn", {10, 77, 1, 21});
    const auto mast = report(WatchEventKind::Changed, "Mast", {10, 77, 1, 22});
    QTest::newRow("one found opens its page") << Reports{roof} << 1 << 0 << "Device found"
                                              << "Roof-AP 10.77.1.20"
                                              << "http://10.77.1.20";
    // The changed report adds nothing to the notice, so only the lost device is told.
    QTest::newRow("changed untold") << Reports{mast, barn} << 0 << 1 << "Device lost"
                                    << "Barn 10.77.1.21"
                                    << "";
    QTest::newRow("found without a page")
        << Reports{report(WatchEventKind::Found, "Odd", {127, 0, 0, 1})} << 1 << 0 << "Device found"
        << "Odd 127.0.0.1"
        << "";
    // Eight found reports and one lost, but the totals passed are 5000 and 3: the body names two
    // found (5000 - 2 = 4,998 more) and one lost (3 - 1 = 2 more).
    Reports flood;
    for (int n = 0; n < 8; ++n) {
        flood.push_back(report(WatchEventKind::Found, "Flood-" + std::to_string(n), {10, 1, 0, std::uint8_t(n + 1)}));
    }
    flood.push_back(barn);
    QTest::newRow("a flood told by its numbers") << flood << 5000 << 3 << "Devices found and lost"
                                                 << "Found: Flood-0, Flood-1 and 4,998 more\n"
                                                    "Lost: Barn and 2 more"
                                                 << "";
}

void TestDeviceNotifier::noticeOfReports() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFETCH(Reports, reports);
    QFETCH(int, found);
    QFETCH(int, lost);
    DeviceNotifier notifier;
    // The bus path does not exist, so the connection never opens; the notice must still be made.
    notifier.setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere"));
    // notifying carries the Notice whether or not anything is sent, which lets the test read it
    // without a server.
    QSignalSpy notices(&notifier, &DeviceNotifier::notifying);
    notifier.notifyChanges(reports, found, lost);
    // The name is dropped before comparing, so a failed comparison does not leave the connection
    // registered.
    QDBusConnection::disconnectFromBus("nowhere");
    // One notice for the whole batch of reports, however many they are.
    QCOMPARE(notices.count(), 1);
    const auto notice = notices.at(0).at(0).value<DeviceNotifier::Notice>();
    QTEST(notice.summary, "summary");
    QTEST(notice.body, "body");
    QTEST(notice.openUrl, "openUrl");
}

// A bus that is not there: nothing is sent, nothing is told, nothing waits.
void TestDeviceNotifier::noBusNoNotice() {
    DeviceNotifier notifier;
    notifier.setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere"));
    QSignalSpy opened(&notifier, &DeviceNotifier::openRequested);
    QSignalSpy raised(&notifier, &DeviceNotifier::raiseRequested);
    // One found device with a page, the case whose default action would open it.
    notifier.notify({{true, "Roof-AP 10.77.1.20", "http://10.77.1.20"}});
    // Lets any queued signal arrive before the spies are counted.
    QCoreApplication::processEvents();
    // Neither open nor raise fires, since no notification was shown whose action could be taken.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(raised.count(), 0);
    QDBusConnection::disconnectFromBus("nowhere");
}

// QTEST_MAIN creates the application and runs each slot in turn, each data function before its
// test.
QTEST_MAIN(TestDeviceNotifier)
#include "tst_devicenotifier.moc"
