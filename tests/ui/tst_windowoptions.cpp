// SPDX-License-Identifier: MIT
// The window program's command line, read without an application object.
#include "../support/optiondefaults.h"  // header-only: this suite links no test support
#include "lumivexversion.h"
#include "programoptions.h"
#include "windowoptions.h"

#include <QTest>

#include <map>

// Tests how WindowOptions::read turns an argument list, starting with the program name, into an
// action (Run, Error, Help or Version) plus hosts, port, request count and watch period, and the
// exact error text it gives for refused input. Each `_data` slot builds a table, and the slot of
// the same name fetches its columns and checks one row at a time. The remaining slots check the
// help, usage and version texts. The metatype declaration lets Action be a column in those tables.
Q_DECLARE_METATYPE(WindowOptions::Action)

class TestWindowOptions : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreTheTablesOnes();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void watchPeriod_data();
    void watchPeriod();
    void helpAndVersion_data();
    void helpAndVersion();
    void versionText();
    void usageNamesEveryOption_data();
    void usageNamesEveryOption();
    void helpFitsEightyColumns();
};

// An empty command line leaves each option at its table's default, which
// --help and the manual page print.
void TestWindowOptions::defaultsAreTheTablesOnes() {
    // The list starts with the program name, as argv does, so nothing after it is an empty command
    // line.
    const WindowOptions options = WindowOptions::read(QStringList{"lumivex-config"});
    QCOMPARE(options.action, WindowOptions::Action::Run);
    QCOMPARE(options.endpoint.hosts.size(), std::size_t{1});
    // Keyed by ConfigOption. The port and request count are turned into std::uint32_t before they
    // become ReadValue entries, and defaultDifferences compares each entry with that option's
    // default in ConfigOptionTable.
    const std::map<int, lumivex::test::ReadValue> read{
        {lumivex::ConfigOption::Host, options.endpoint.hosts.front()},
        {lumivex::ConfigOption::Port, std::uint32_t{options.endpoint.port}},
        {lumivex::ConfigOption::Requests, static_cast<std::uint32_t>(options.requests)},
    };
    const std::vector<std::string> differences = lumivex::test::defaultDifferences(lumivex::ConfigOptionTable, read);
    // The conditional calls front() only when the vector is not empty, and only the first
    // difference is reported.
    QVERIFY2(differences.empty(), differences.empty() ? "" : differences.front().c_str());
    // Zero stands for no --watch, as the "not given" row of watchPeriod expects.
    QCOMPARE(options.watchSeconds, 0);
}

void TestWindowOptions::accepted_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<int>("port");
    // With no options, the single host is the broadcast address and the port is 10001.
    QTest::newRow("none: broadcast to 10001") << QStringList{} << QStringList{"255.255.255.255"} << 10001;
    QTest::newRow("--host") << QStringList{"--host", "127.0.0.1"} << QStringList{"127.0.0.1"} << 10001;
    QTest::newRow("--host=, --port") << QStringList{"--host=127.0.0.1", "--port", "40000"} << QStringList{"127.0.0.1"}
                                     << 40000;
    QTest::newRow("--host twice") << QStringList{"--host", "10.0.0.7", "--host", "192.168.1.20", "--host", "10.0.0.7"}
                                  << QStringList{"10.0.0.7", "192.168.1.20"} << 10001;
    QTest::newRow("port 1") << QStringList{"--port", "1"} << QStringList{"255.255.255.255"} << 1;
    QTest::newRow("port 65535") << QStringList{"--port", "65535"} << QStringList{"255.255.255.255"} << 65535;
    // Qt's own options and their values are passed over, neither refused as unknown nor taken as a
    // stray argument.
    QTest::newRow("Qt's own options pass")
        << QStringList{"-platform", "offscreen", "-style", "Fusion", "-reverse", "--host", "127.0.0.1"}
        << QStringList{"127.0.0.1"} << 10001;
}

void TestWindowOptions::accepted() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, hosts);
    QFETCH(int, port);
    const WindowOptions options = WindowOptions::read(QStringList{"lumivex-config"} + arguments);
    QCOMPARE(options.action, WindowOptions::Action::Run);
    QStringList read;
    for (const std::string& host : options.endpoint.hosts) {
        read << QString::fromStdString(host);
    }
    QCOMPARE(read, hosts);
    QCOMPARE(int(options.endpoint.port), port);
}

void TestWindowOptions::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // A valid --host before it does not save the line: one unknown option refuses it all.
    QTest::newRow("unknown option") << QStringList{"--host", "127.0.0.1", "--bogus"} << "Unknown option 'bogus'.";
    // With the 65536 row this brackets the range; the port 1 and port 65535 rows in accepted_data
    // show both ends are inclusive.
    QTest::newRow("port 0") << QStringList{"--port", "0"} << "--port: expected a number from 1 to 65535, got '0'";
    QTest::newRow("port 65536") << QStringList{"--port", "65536"}
                                << "--port: expected a number from 1 to 65535, got '65536'";
    // The value is in range, yet it is refused, so a leading sign is not accepted.
    QTest::newRow("port with a sign") << QStringList{"--port", "+80"}
                                      << "--port: expected a number from 1 to 65535, got '+80'";
    QTest::newRow("host name") << QStringList{"--host", "localhost"}
                               << "--host: not a dotted IPv4 address: 'localhost'";
    // A part with a leading zero is refused, even though it would read as 1.
    QTest::newRow("leading zero") << QStringList{"--host", "127.0.0.01"}
                                  << "--host: not a dotted IPv4 address: '127.0.0.01'";
    QTest::newRow("three parts") << QStringList{"--host", "127.0.1"} << "--host: not a dotted IPv4 address: '127.0.1'";
    QTest::newRow("IPv6") << QStringList{"--host", "::1"} << "--host: not a dotted IPv4 address: '::1'";
    QTest::newRow("no value") << QStringList{"--host"} << "Missing value after '--host'.";
    QTest::newRow("argument") << QStringList{"extra"} << "unexpected argument 'extra'";
    // --watch takes whole seconds from 1 to 86400; zero is refused here rather than read as no
    // watching.
    QTest::newRow("watch 0") << QStringList{"--watch", "0"} << "--watch: expected a number from 1 to 86400, got '0'";
    QTest::newRow("watch a day and a second")
        << QStringList{"--watch", "86401"} << "--watch: expected a number from 1 to 86400, got '86401'";
    // A unit suffix is refused; the value must be plain digits.
    QTest::newRow("watch in minutes") << QStringList{"--watch", "5m"}
                                      << "--watch: expected a number from 1 to 86400, got '5m'";
    QTest::newRow("watch without a period") << QStringList{"--watch"} << "Missing value after '--watch'.";
}

void TestWindowOptions::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const WindowOptions options = WindowOptions::read(QStringList{"lumivex-config"} + arguments);
    QCOMPARE(options.action, WindowOptions::Action::Error);
    // The message is compared exactly, so any change of wording must change these rows.
    QCOMPARE(options.error, error);
}

// --watch: the tool's meaning and range; without it the window does not keep searching.
void TestWindowOptions::watchPeriod_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("seconds");
    QTest::newRow("not given") << QStringList{"--host", "127.0.0.1"} << 0;
    QTest::newRow("shortest") << QStringList{"--watch", "1"} << 1;
    QTest::newRow("a day") << QStringList{"--watch=86400"} << 86400;
    // --watch is read wherever it stands among the other options.
    QTest::newRow("with the other options") << QStringList{"--requests", "2", "--watch", "10", "--port", "40000"} << 10;
}

void TestWindowOptions::watchPeriod() {
    QFETCH(QStringList, arguments);
    QFETCH(int, seconds);
    const WindowOptions options = WindowOptions::read(QStringList{"lumivex-config"} + arguments);
    QCOMPARE(options.action, WindowOptions::Action::Run);
    QCOMPARE(options.watchSeconds, seconds);
    // The help text names --watch with its SECONDS argument.
    QVERIFY(WindowOptions::helpText().contains(QStringLiteral("--watch SECONDS")));
}

void TestWindowOptions::helpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<WindowOptions::Action>("action");
    QTest::newRow("--help") << QStringList{"--help"} << WindowOptions::Action::Help;
    QTest::newRow("-h") << QStringList{"-h"} << WindowOptions::Action::Help;
    // --help wins over an earlier refused port, giving Help rather than Error.
    QTest::newRow("--help with a bad port") << QStringList{"--port", "0", "--help"} << WindowOptions::Action::Help;
    QTest::newRow("--version") << QStringList{"--version"} << WindowOptions::Action::Version;
}

void TestWindowOptions::helpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(WindowOptions::Action, action);
    QCOMPARE(WindowOptions::read(QStringList{"lumivex-config"} + arguments).action, action);
}

void TestWindowOptions::versionText() {
    // The QLatin1String is built from data and size, so the version needs no terminating null.
    QCOMPARE(WindowOptions::versionText(),
             QStringLiteral("lumivex-config ") + QLatin1String(lumivex::Version.data(), lumivex::Version.size()));
    // The help text opens with the usage line followed by a newline.
    QVERIFY(WindowOptions::helpText().startsWith(WindowOptions::usageLine() + QLatin1Char('\n')));
}

// Each option a run takes is in the usage line, --watch too.
void TestWindowOptions::usageNamesEveryOption_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("host") << "[--host ADDRESS]...";
    QTest::newRow("port") << "[--port N]";
    QTest::newRow("requests") << "[--requests N]";
    QTest::newRow("watch") << "[--watch SECONDS]";
}

void TestWindowOptions::usageNamesEveryOption() {
    QFETCH(QString, item);
    QVERIFY2(WindowOptions::usageLine().contains(item), qPrintable(WindowOptions::usageLine()));
    // --help is left out of the usage line, which lists only the options a run takes.
    QVERIFY(!WindowOptions::usageLine().contains(QStringLiteral("--help")));
}

void TestWindowOptions::helpFitsEightyColumns() {
    const QStringList lines = WindowOptions::helpText().split(QLatin1Char('\n'));
    // mid(3) skips the first three lines, so only the option lines below them must fit 80 columns.
    for (const QString& line : lines.mid(3)) {  // the options, below the usage and the program's description
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
    // The help option is listed with both spellings, indented by two spaces.
    QVERIFY(WindowOptions::helpText().contains(QStringLiteral("\n  -h, --help ")));
}

// No application object: the command line is read before there is one.
int main(int argc, char* argv[]) {
    TestWindowOptions test;
    // qExec receives argc and argv, so QTest's own command-line flags still apply to this suite.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowoptions.moc"
