// SPDX-License-Identifier: MIT
#include "windowoptions.h"

#include "commandlineendpoint.h"
#include "commandlinevalues.h"
#include "lumivexversion.h"
#include "programoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <stdexcept>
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

// Builds one of Qt's own options under its bare name. Giving it a value name makes the parser take
// the next argument as its value, so "-style Fusion" stays whole. The HiddenFromHelp flag keeps it
// out of the parser's own help.
QCommandLineOption hiddenOption(const QString& name, bool takesValue) {
    QCommandLineOption option(name);
    if (takesValue) {
        option.setValueName(QStringLiteral("value"));
    }
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The table's entry as the parser takes it: the short and the long name,
// and the value's name.
QCommandLineOption parserOption(const lumivex::OptionEntry& entry) {
    // A letter of 0 means the entry has no short name. For example, letter 'p' with name "port"
    // gives the names {"p", "port"}, while letter 0 gives only {"port"}.
    QStringList names;
    if (entry.letter != 0) {
        names << QString(QLatin1Char(entry.letter));
    }
    names << QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    // The description is left empty. When the entry's argument is empty, the value name is empty
    // too and the option is a flag that takes no value.
    return QCommandLineOption(
        names, QString(), QString::fromLatin1(entry.argument.data(), static_cast<qsizetype>(entry.argument.size())));
}

// Where the entry with this id stands in the window's table.
std::size_t entryIndex(int id) {
    const auto& table = lumivex::ConfigOptionTable;
    const auto found =
        std::find_if(table.begin(), table.end(), [id](const lumivex::OptionEntry& entry) { return entry.id == id; });
    // An unknown id throws std::logic_error, not lumivex::UsageError. It is therefore not caught
    // by read's catch and leaves read as an exception.
    if (found == table.end()) {
        throw std::logic_error("no option with id " + std::to_string(id));
    }
    // The index matches the parser's table because read builds that table from ConfigOptionTable
    // in the same order.
    return static_cast<std::size_t>(found - table.begin());
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

WindowOptions WindowOptions::read(const QStringList& arguments) {
    using lumivex::ConfigOption;
    using lumivex::ConfigOptionTable;
    QCommandLineParser parser;
    // "-style Fusion" is Qt's spelling; it would otherwise read as -s -t -y ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The options are kept here so the lambdas below can look them up by id for isSet, value and
    // values. Nothing is pushed once option starts handing out references.
    std::vector<QCommandLineOption> table;
    for (const lumivex::OptionEntry& entry : ConfigOptionTable) {
        table.push_back(parserOption(entry));
        parser.addOption(table.back());
    }
    const auto option = [&table](int id) -> const QCommandLineOption& { return table[entryIndex(id)]; };
    // A number's value, checked against the table's range.
    const auto number = [&parser, &option](int id) {
        const lumivex::OptionEntry& entry = ConfigOptionTable[entryIndex(id)];
        // The long spelling, such as "--port", is passed along with the raw text for numberValue
        // to use in its words.
        return lumivex::numberValue(entry, "--" + std::string(entry.name), parser.value(option(id)).toStdString());
    };
    // Qt's options are added after the loop, so they are not in table and entryIndex never points
    // at them.
    for (const QString& name : QtValueOptions) {
        parser.addOption(hiddenOption(name, true));
    }
    for (const QString& name : QtFlagOptions) {
        parser.addOption(hiddenOption(name, false));
    }

    WindowOptions options;
    // Sets Error and returns a copy of options. Fields read before the refusal stay in that copy
    // as they were.
    const auto refuse = [&options](const QString& why) {
        options.action = Action::Error;
        options.error = why;
        return options;
    };
    if (!parser.parse(arguments)) {
        return refuse(parser.errorText());
    }
    // Only the first stray argument is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    }
    // Help is checked before Version, so giving both answers Help. Both return before any value is
    // checked, so "--help --port 99999" still answers Help.
    if (parser.isSet(option(lumivex::HelpOptionId))) {
        options.action = Action::Help;
        return options;
    }
    if (parser.isSet(option(lumivex::VersionOptionId))) {
        options.action = Action::Version;
        return options;
    }
    // The checks and their words are the command-line tool's own, so that
    // both programs take the same addresses and ports and refuse them alike.
    try {
        lumivex::EndpointOptions endpoint;
        // Every --host value is read in the order given, and only then are they applied to
        // options.endpoint.
        for (const QString& value : parser.values(option(ConfigOption::Host))) {
            endpoint.readHost("--host", value.toStdString());
        }
        endpoint.applyTo(options.endpoint);
        // The port is set after applyTo, so a given --port is the value left in
        // options.endpoint.port.
        if (parser.isSet(option(ConfigOption::Port))) {
            // The narrowing cast to std::uint16_t leans on number's range check.
            options.endpoint.port = static_cast<std::uint16_t>(number(ConfigOption::Port));
        }
        if (parser.isSet(option(ConfigOption::Requests))) {
            // Options that are not set keep their defaults: DefaultRequestCount requests and a
            // watchSeconds of 0.
            options.requests = static_cast<int>(number(ConfigOption::Requests));
        }
        if (parser.isSet(option(ConfigOption::Watch))) {
            options.watchSeconds = static_cast<int>(number(ConfigOption::Watch));
        }
    } catch (const lumivex::UsageError& error) {
        return refuse(QString::fromStdString(error.what()));
    }
    return options;
}

QString WindowOptions::usageLine() {
    // chopped(1) drops the shared text's last character, and helpText then adds its own '\n'.
    return fromStd(lumivex::usageLine("lumivex-config", lumivex::ConfigOptionTable)).chopped(1);
}

// The option lines come from the same table the parser reads, not from the parser's own help.
QString WindowOptions::helpText() {
    return usageLine() + QLatin1Char('\n') +
           QStringLiteral(
               "Finds the LUMIVEX access points and bridges on the local network and opens a device's web page.\n"
               "\n") +
           fromStd(lumivex::optionHelp(lumivex::ConfigOptionTable));
}

QString WindowOptions::versionText() {
    // The shared version text is read as UTF-8.
    return QStringLiteral("lumivex-config %1")
        .arg(QString::fromUtf8(lumivex::Version.data(), static_cast<qsizetype>(lumivex::Version.size())));
}
