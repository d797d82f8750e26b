// SPDX-License-Identifier: MIT
// The texts that the window shows: device captions and error messages.
#include "displaytext.h"
#include "errorreport.h"
#include "udpendpoint.h"

#include <QTest>

#include <cerrno>
#include <stdexcept>

// Each data-driven pair below runs its test once per row added in the matching _data function,
// comparing a function's output against the window's text for that row.
class TestTexts : public QObject {
    Q_OBJECT

private slots:
    void deviceCaption_data();
    void deviceCaption();
    void errorMessage_data();
    void errorMessage();
    void applicationError();
    void socketError_data();
    void socketError();
    void sendProblem_data();
    void sendProblem();
    void noAnswer_data();
    void noAnswer();
    void incompleteList();
};

// Each row names its input bytes by the kind of text they hold; the expected column is what the
// window would show for them.
void TestTexts::deviceCaption_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("Roof-AP 192.168.1.20") << "Roof-AP 192.168.1.20";
    QTest::newRow("no name") << QByteArray(" 0.0.0.0") << " 0.0.0.0";
    QTest::newRow("valid UTF-8") << QByteArray("\xE6\xA3\x9F 1.2.3.4") << QString::fromUtf8("\xE6\xA3\x9F 1.2.3.4");
    // Bytes that are not valid UTF-8 are read one by one as Latin-1, so the lone byte here becomes
    // a two-byte UTF-8 character in the shown text.
    QTest::newRow("Latin-1 byte") << QByteArray("Caf\xE9 1.2.3.4") << QString::fromUtf8("Caf\xC3\xA9 1.2.3.4");
    // These rows are well-formed by Latin-1 yet rejected as UTF-8, so the whole input falls back
    // to Latin-1. Any byte that lands in the C1 range is then replaced with the replacement
    // character.
    QTest::newRow("overlong form is not UTF-8") << QByteArray("\xC0\xAF") << QString::fromUtf8("\xC3\x80\xC2\xAF");
    QTest::newRow("surrogate is not UTF-8")
        << QByteArray("\xED\xA0\x80") << QString::fromUtf8("\xC3\xAD\xC2\xA0\xEF\xBF\xBD");
    QTest::newRow("cut sequence") << QByteArray("AP\xE2\x82") << QString::fromUtf8("AP\xC3\xA2\xEF\xBF\xBD");
    // Tab, carriage return and DEL are each replaced one for one. Each separate literal keeps the
    // next letter from being read as part of a hex escape.
    QTest::newRow("C0, DEL") << QByteArray("a\tb\rc\x7f")
                             << QString::fromUtf8(
                                    "a\xEF\xBF\xBD"
                                    "b\xEF\xBF\xBD"
                                    "c\xEF\xBF\xBD");
    QTest::newRow("C1 in Latin-1") << QByteArray("x\x85y\xFF") << QString::fromUtf8("x\xEF\xBF\xBDy\xC3\xBF");
    // Direction and line-separator characters are replaced even inside valid UTF-8, so a name
    // cannot reorder or break the caption around it.
    QTest::newRow("right-to-left override") << QByteArray(
                                                   "\xE2\x80\xAE"
                                                   "PA 1.2.3.4")
                                            << QString::fromUtf8("\xEF\xBF\xBDPA 1.2.3.4");
    QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8z") << QString::fromUtf8("a\xEF\xBF\xBDz");
    // Markup passes through unescaped; escaping, if any, is left to whatever shows the text.
    QTest::newRow("markup") << QByteArray("<i>x</i>&amp;") << "<i>x</i>&amp;";
}

void TestTexts::deviceCaption() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The view is built with the array's size, so the conversion gets an exact length rather than
    // a NUL-terminated string.
    QCOMPARE(QString::fromStdString(
                 lumivex::displayText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))),
             shown);
}

// The rows pin down when a full stop is appended. A last character that sorts at or below '.' gets
// nothing, and anything above gets one. For example, '/' sorts just after '.', so "a/" becomes
// "a/.", while '!' and '-' sort before it and stay as they are.
void TestTexts::errorMessage_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("socket error") << "Socket Error # 101\nNetwork is unreachable."
                                  << "Socket Error # 101\nNetwork is unreachable.";
    QTest::newRow("letter last: full stop added") << "Socket Error # 7\nArgument list too long"
                                                  << "Socket Error # 7\nArgument list too long.";
    // Here the last character is the newline, which sorts below '.', so no full stop follows the
    // empty description.
    QTest::newRow("empty description: nothing added") << "Socket Error # 4000\n"
                                                      << "Socket Error # 4000\n";
    QTest::newRow("digit last") << "Socket Error # 10040"
                                << "Socket Error # 10040.";
    QTest::newRow("'!' sorts before '.'") << "Stop!"
                                          << "Stop!";
    QTest::newRow("'-' sorts before '.'") << "x-"
                                          << "x-";
    QTest::newRow("'/' sorts after '.'") << "a/"
                                         << "a/.";
}

void TestTexts::errorMessage() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QCOMPARE(errorMessageText(error), shown);
}

// The heading names the exception type, with SocketError kept by name and other std exceptions
// shown as Error. The message gets the same full-stop rule as above.
void TestTexts::applicationError() {
    QCOMPARE(applicationErrorText(lumivex::SocketError("socket", EMFILE)),
             QStringLiteral("Exception SocketError:\nCannot allocate socket."));
    QCOMPARE(applicationErrorText(std::runtime_error("broken")), QStringLiteral("Exception Error:\nbroken."));
}

void TestTexts::socketError_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("errnum");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unreachable") << "sendmsg" << ENETUNREACH << "Socket Error # 101\nNetwork is unreachable.";
    QTest::newRow("too long") << "sendmsg" << EMSGSIZE << "Socket Error # 90\nMessage too long.";
    QTest::newRow("down") << "recv" << ENETDOWN << "Socket Error # 100\nNetwork is down.";
    QTest::newRow("no route") << "sendmsg" << EHOSTUNREACH << "Socket Error # 113\nNo route to host.";
    // A failed socket() with EMFILE is shown as a plain sentence, without the "Socket Error # N"
    // heading that the other calls carry.
    QTest::newRow("no socket") << "socket" << EMFILE << "Cannot allocate socket.";
}

void TestTexts::socketError() {
    QFETCH(QString, call);
    QFETCH(int, errnum);
    QFETCH(QString, shown);
    QCOMPARE(socketErrorText(lumivex::SocketError(call.toStdString(), errnum)), shown);
}

void TestTexts::sendProblem_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("informative");
    // The enum is stored as an int column and cast back in sendProblem.
    const auto row = [](const char* name, lumivex::SendProblem problem, const char* text) {
        QTest::newRow(name) << static_cast<int>(problem) << QString::fromUtf8(text);
    };
    row("no broadcast interface",
        lumivex::SendProblem::NoBroadcastInterface,
        "The search request could not be sent: no network interface has an IPv4 broadcast address. "
        "Connect this computer to the devices' network.");
    row("gone",
        lumivex::SendProblem::NoSuchInterface,
        "The search request could not be sent: the interface eth\xEF\xBF\xBD"
        "1 does not exist.");
    row("down",
        lumivex::SendProblem::InterfaceDown,
        "The search request could not be sent: the interface eth\xEF\xBF\xBD"
        "1 is down.");
    row("no IPv4",
        lumivex::SendProblem::NoIpv4Address,
        "The search request could not be sent: the interface eth\xEF\xBF\xBD"
        "1 has no IPv4 address.");
    // With no known cause, nothing is added under the box's text.
    row("nothing more known", lumivex::SendProblem::Unknown, "");
}

// The box keeps its "Socket Error # N" text; this is what it adds below it.
// Interface names come from the system and are shown as device names are.
void TestTexts::sendProblem() {
    QFETCH(int, problem);
    QFETCH(QString, informative);
    // The interface name holds a newline, so each expected text shows it replaced, as a device
    // name's control character would be.
    const lumivex::SocketError error("sendmsg", ENETUNREACH, static_cast<lumivex::SendProblem>(problem), "eth\n1");
    QCOMPARE(sendProblemText(error), informative);
}

// The places are joined as the command-line tool joins them: commas, and
// "or" before the last.
void TestTexts::noAnswer_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QString>("shown");
    // With no interface chosen, only the host is named, after "at".
    QTest::newRow("nowhere") << QStringList{} << QStringList{"10.0.0.9"} << "No device answered on at 10.0.0.9.";
    QTest::newRow("one interface") << QStringList{"eth0"} << QStringList{"255.255.255.255"}
                                   << "No device answered on eth0 (10.0.0.5/24).";
    QTest::newRow("two interfaces") << QStringList{"eth0", "wlan0"} << QStringList{"255.255.255.255"}
                                    << "No device answered on eth0 (10.0.0.5/24) or wlan0 (192.168.1.7/24).";
    QTest::newRow("interfaces and a host")
        << QStringList{"eth0", "wlan0"} << QStringList{"10.77.1.255"}
        << "No device answered on eth0 (10.0.0.5/24), wlan0 (192.168.1.7/24) or at 10.77.1.255.";
}

void TestTexts::noAnswer() {
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, hosts);
    QFETCH(QString, shown);
    // Builds an interface with one IPv4 network under a /24 mask; the index and the trailing flags
    // are passed as they stand.
    const auto up = [](std::string name, int index, lumivex::Ipv4Address address) {
        return lumivex::NetworkInterface{
            index, std::move(name), {lumivex::InterfaceNetwork{address, {255, 255, 255, 0}}}, true, true, false};
    };
    const lumivex::InterfaceList interfaces{up("eth0", 2, {10, 0, 0, 5}), up("wlan0", 3, {192, 168, 1, 7})};
    lumivex::EndpointSettings settings;
    // Emptied first so that only the row's hosts are named, whatever the default settings hold.
    settings.hosts.clear();
    for (const QString& host : hosts) {
        settings.hosts.push_back(host.toStdString());
    }
    for (const QString& name : chosen) {
        settings.interfaces.push_back(name.toStdString());
    }
    QCOMPARE(noAnswerText(settings, interfaces), shown);
    // Default settings with no interfaces at all give the bare sentence with no places.
    QCOMPARE(noAnswerText(lumivex::EndpointSettings{}, {}), QStringLiteral("No device answered."));
}

void TestTexts::incompleteList() {
    // An empty IncompleteList yields no lines. With a limit of 2 and 17 drops, it yields one line
    // for the limit and one for the dropped replies, in that order.
    QCOMPARE(incompleteListTexts(lumivex::IncompleteList{}), QStringList{});
    QCOMPARE(incompleteListTexts(lumivex::IncompleteList{2, 17}),
             (QStringList{"More than 2 devices answered; only the first 2 are listed.",
                          "The system dropped 17 replies that came faster than they were read; the list may be "
                          "incomplete."}));
}

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
