// SPDX-License-Identifier: MIT
#include "windowoptions.h"

#include "commandlinevalues.h"
#include "discoveryrun.h"
#include "lumivexversion.h"
#include "watchcycle.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// QApplication takes these itself, with a single dash; the parser is told of
// them only so that it lets them pass.
const QStringList QtValueOptions{"platform",
                                 "platformpluginpath",
                                 "platformtheme",
                                 "plugin",
                                 "style",
                                 "stylesheet",
                                 "session",
                                 "display",
                                 "geometry",
                                 "qwindowgeometry",
                                 "qwindowtitle",
                                 "qwindowicon",
                                 "title",
                                 "name"};
const QStringList QtFlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync"};

QCommandLineOption hiddenOption(const QString& name, bool takesValue) {
    QCommandLineOption option(name);
    if (takesValue) {
        option.setValueName(QStringLiteral("value"));
    }
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

}  // namespace

WindowOptions WindowOptions::read(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-style Fusion" is Qt's spelling; it would otherwise read as -s -t -y ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption host(QStringLiteral("host"), QString(), QStringLiteral("ADDRESS"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption requests(QStringLiteral("requests"), QString(), QStringLiteral("N"));
    const QCommandLineOption watch(QStringLiteral("watch"), QString(), QStringLiteral("SECONDS"));
    parser.addOptions({help, version, host, port, requests, watch});
    for (const QString& name : QtValueOptions) {
        parser.addOption(hiddenOption(name, true));
    }
    for (const QString& name : QtFlagOptions) {
        parser.addOption(hiddenOption(name, false));
    }

    WindowOptions options;
    const auto refuse = [&options](const QString& why) {
        options.action = Action::Error;
        options.error = why;
        return options;
    };
    if (!parser.parse(arguments)) {
        return refuse(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    }
    if (parser.isSet(help)) {
        options.action = Action::Help;
        return options;
    }
    if (parser.isSet(version)) {
        options.action = Action::Version;
        return options;
    }
    // The checks and their words are the command-line tool's own, so that
    // both programs take the same addresses and ports and refuse them alike.
    std::vector<std::string> hosts;
    for (const QString& value : parser.values(host)) {
        try {
            const std::string dotted = lumivex::dottedText(lumivex::parseDottedAddress("--host", value.toStdString()));
            if (std::find(hosts.begin(), hosts.end(), dotted) == hosts.end()) {
                hosts.push_back(dotted);
            }
        } catch (const lumivex::UsageError& error) {
            return refuse(QString::fromStdString(error.what()));
        }
    }
    if (!hosts.empty()) {
        options.endpoint.hosts = std::move(hosts);
    }
    try {
        if (parser.isSet(port)) {
            options.endpoint.port =
                static_cast<std::uint16_t>(lumivex::parseNumber("--port", parser.value(port).toStdString(), 1, 65535));
        }
        if (parser.isSet(requests)) {
            options.requests = static_cast<int>(
                lumivex::parseNumber("--requests", parser.value(requests).toStdString(), 1, lumivex::MaxRequestCount));
        }
        if (parser.isSet(watch)) {
            options.watchSeconds = static_cast<int>(lumivex::parseNumber(
                "--watch", parser.value(watch).toStdString(), lumivex::MinWatchSeconds, lumivex::MaxWatchSeconds));
        }
    } catch (const lumivex::UsageError& error) {
        return refuse(QString::fromStdString(error.what()));
    }
    return options;
}

QString WindowOptions::usageLine() {
    return QStringLiteral("Usage: lumivex-config [--host ADDRESS]... [--port N] [--requests N]");
}

QString WindowOptions::helpText() {
    return usageLine() + QLatin1Char('\n') +
           QStringLiteral(
               "Finds the LUMIVEX access points and bridges on the local network and opens a device's web page.\n"
               "\n"
               "  --host ADDRESS  send the search request to this dotted IPv4 address; repeatable\n"
               "                  (default 255.255.255.255, out of every interface)\n"
               "  --port N        destination port, 1 to 65535 (default 10001)\n"
               "  --requests N    send the request N times per search, within its first second\n"
               "                  (1 to 10, default 3)\n"
               "  --watch SECONDS start with View > Keep Searching on: search again SECONDS\n"
               "                  after each search ended (1 to 86400)\n"
               "  -h, --help      show this help and exit\n"
               "  --version       show the version and exit\n");
}

QString WindowOptions::versionText() {
    return QStringLiteral("lumivex-config %1")
        .arg(QString::fromUtf8(lumivex::Version.data(), static_cast<qsizetype>(lumivex::Version.size())));
}
