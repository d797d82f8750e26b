// SPDX-License-Identifier: MIT
// The desktop's colour-scheme preference: read from the settings portal at
// start, followed as it changes, and nothing done or said without a bus or a
// portal. The portal here is a stand-in on a private bus that answers as the
// real one does (Read hands the value inside one more variant); the real
// portal, fed by gsettings, is tried by colorscheme_portal_test.sh, which runs
// realPortal. The look: Fusion with a dark palette for dark, and back.
#include "colorschemelook.h"
#include "colorschemewatcher.h"
#include "mainwindow.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Scheme = ColorSchemeWatcher::Scheme;

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A bus of the test's own, with no services to start: a portal is there only
// when the test puts one there.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = directory_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>")
                       .arg(directory_.path())
                       .toUtf8());
        file.close();
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : connections_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }
    // A new connection to the bus, under a name of its own.
    QDBusConnection connect(const QString& name) {
        connections_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir directory_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// Answers Read as the portal does and sends SettingChanged when told to.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit StandInPortal(const QDBusConnection& connection) : connection_(connection) {}

    bool publish() {
        return connection_.registerObject(
                   PortalPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               connection_.registerService(PortalService);
    }

    void change(uint value, const QString& group = QStringLiteral("org.freedesktop.appearance"),
                const QString& key = QStringLiteral("color-scheme")) {
        emit SettingChanged(group, key, QDBusVariant(value));
    }

    uint colorScheme = 0;
    bool hasColorScheme = true;
    int reads = 0;

public slots:
    // The portal's own D-Bus names, which the bus matches letter for letter.
    QDBusVariant Read(const QString& group, const QString& key,  // NOLINT(readability-identifier-naming)
                      const QDBusMessage& message) {
        ++reads;
        if (!hasColorScheme || group != QStringLiteral("org.freedesktop.appearance") ||
            key != QStringLiteral("color-scheme")) {
            message.setDelayedReply(true);
            connection_.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                      QStringLiteral("Requested setting not found")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    void SettingChanged(const QString& group, const QString& key,  // NOLINT(readability-identifier-naming)
                        const QDBusVariant& value);

private:
    QDBusConnection connection_;
};

// The watcher has nothing to say, whatever the bus has or lacks.
void failOnAnyWarning() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// A call to the bus is answered after what was sent to this connection before
// it; once the events are handled, the watcher has had every answer.
void settle(const QDBusConnection& connection) {
    connection.interface()->isServiceRegistered(PortalService);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

}  // namespace

class TestColorScheme : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void withoutBusNothingHappens();
    void withoutPortalNothingHappens();
    void portalValueAtStart_data();
    void portalValueAtStart();
    void portalChangesAreFollowed();
    void darkLookAndBack();
    void realPortal();

private:
    std::unique_ptr<StandInPortal> startPortal(PrivateBus& bus, uint value);
    QColor windowColour() const { return window()->palette().color(QPalette::Window); }

    QPalette startPalette_;
    QString startStyle_;
};

void TestColorScheme::initTestCase() {
    startPalette_ = QApplication::palette();
    startStyle_ = QApplication::style()->name();
}

void TestColorScheme::cleanup() {
    tearDown();
}

std::unique_ptr<StandInPortal> TestColorScheme::startPortal(PrivateBus& bus, uint value) {
    auto portal = std::make_unique<StandInPortal>(bus.connect(QStringLiteral("portal")));
    portal->colorScheme = value;
    return portal->publish() ? std::move(portal) : nullptr;
}

void TestColorScheme::withoutBusNothingHappens() {
    failOnAnyWarning();
    // No bus announced: the watcher does not start one of its own.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir emptyRuntime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    ColorSchemeWatcher watcher;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime);
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::schemeChanged);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.scheme(), Scheme::NoPreference);
    QVERIFY(changed.isEmpty());
    QVERIFY(!QDBusConnection::sessionBus().isConnected() || !address.isEmpty());
}

void TestColorScheme::withoutPortalNothingHappens() {
    failOnAnyWarning();
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    const QDBusConnection connection = bus.connect(QStringLiteral("watcher"));
    QVERIFY(connection.isConnected());
    ColorSchemeWatcher watcher(connection);
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::schemeChanged);
    settle(connection);
    QCOMPARE(watcher.scheme(), Scheme::NoPreference);
    QVERIFY(changed.isEmpty());
}

void TestColorScheme::portalValueAtStart_data() {
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("hasSetting");
    QTest::addColumn<Scheme>("scheme");
    QTest::newRow("prefer dark") << 1u << true << Scheme::PreferDark;
    QTest::newRow("prefer light") << 2u << true << Scheme::PreferLight;
    QTest::newRow("no preference") << 0u << true << Scheme::NoPreference;
    QTest::newRow("a later version's value") << 7u << true << Scheme::NoPreference;
    QTest::newRow("a portal without the setting") << 1u << false << Scheme::NoPreference;
}

void TestColorScheme::portalValueAtStart() {
    failOnAnyWarning();
    QFETCH(uint, value);
    QFETCH(bool, hasSetting);
    QFETCH(Scheme, scheme);
    PrivateBus bus;
    const auto portal = startPortal(bus, value);
    QVERIFY(portal);
    portal->hasColorScheme = hasSetting;
    const QDBusConnection connection = bus.connect(QStringLiteral("watcher"));
    ColorSchemeWatcher watcher(connection);
    QTRY_COMPARE(portal->reads, 1);
    settle(connection);
    QCOMPARE(watcher.scheme(), scheme);
}

// The portal may come after the watcher, as when the read starts it: its
// changes are followed all the same.
void TestColorScheme::portalChangesAreFollowed() {
    failOnAnyWarning();
    PrivateBus bus;
    const QDBusConnection connection = bus.connect(QStringLiteral("watcher"));
    ColorSchemeWatcher watcher(connection);
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::schemeChanged);
    settle(connection);
    const auto portal = startPortal(bus, 0);
    QVERIFY(portal);
    portal->change(1);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<Scheme>(), Scheme::PreferDark);
    // Another setting of the portal changes nothing.
    portal->change(2, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"));
    portal->change(2, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"));
    portal->change(2);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).value<Scheme>(), Scheme::PreferLight);
    portal->change(2);  // the same again: no news
    portal->change(0);
    QTRY_COMPARE(changed.size(), 3);
    QCOMPARE(watcher.scheme(), Scheme::NoPreference);
}

// The window and its lists turn dark, and back to what they were.
void TestColorScheme::darkLookAndBack() {
    ColorSchemeLook look;
    showWithDevices({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    const QColor light = windowColour();
    look.follow(Scheme::PreferDark);
    QCoreApplication::processEvents();
    QVERIFY(look.dark());
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QCOMPARE(windowColour(), ColorSchemeLook::darkPalette().color(QPalette::Window));
    QVERIFY(windowColour().lightness() < 64);
    QCOMPARE(deviceList()->palette().color(QPalette::Base), ColorSchemeLook::darkPalette().color(QPalette::Base));
    look.follow(Scheme::PreferLight);
    QCoreApplication::processEvents();
    QVERIFY(!look.dark());
    QCOMPARE(QApplication::style()->name(), startStyle_);
    QCOMPARE(windowColour(), light);
    QCOMPARE(QApplication::palette(), startPalette_);
}

// Run by colorscheme_portal_test.sh: the desktop's portal on a session bus of
// its own, its preference set to dark before the program starts.
void TestColorScheme::realPortal() {
    if (qEnvironmentVariableIsEmpty("LUMIVEX_REAL_PORTAL")) {
        QSKIP("run by colorscheme_portal_test.sh, with the desktop's portal");
    }
    ColorSchemeLook look;
    ColorSchemeWatcher watcher;
    connect(&watcher, &ColorSchemeWatcher::schemeChanged, this, [&look](Scheme scheme) { look.follow(scheme); });
    QTRY_COMPARE_WITH_TIMEOUT(watcher.scheme(), Scheme::PreferDark, 30000);
    showWithDevices({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    QCOMPARE(windowColour(), ColorSchemeLook::darkPalette().color(QPalette::Window));
    const auto set = [](const char* value) {
        return QProcess::execute(QStringLiteral("gsettings"),
                                 {QStringLiteral("set"),
                                  QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("color-scheme"),
                                  QString::fromLatin1(value)});
    };
    QCOMPARE(set("default"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.scheme(), Scheme::NoPreference, 10000);
    QCOMPARE(QApplication::palette(), startPalette_);
    QTRY_VERIFY(windowColour() != ColorSchemeLook::darkPalette().color(QPalette::Window));
    QCOMPARE(set("prefer-light"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.scheme(), Scheme::PreferLight, 10000);
    QVERIFY(!look.dark());
    QCOMPARE(set("prefer-dark"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.scheme(), Scheme::PreferDark, 10000);
    QTRY_COMPARE(windowColour(), ColorSchemeLook::darkPalette().color(QPalette::Window));
}

QTEST_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
