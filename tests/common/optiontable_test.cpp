// SPDX-License-Identifier: MIT
// The option tables: the help and usage they write, and the manual pages
// and bash completions made from them, option for option.
#include "casename.h"
#include "commandlinevalues.h"
#include "exitstatus.h"
#include "optiondocs.h"
#include "optiontable.h"
#include "programoptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace lumivex {
namespace {

using Names = std::set<std::string>;

// Tests the option tables and what is made from them: usage lines, help, manual pages, bash
// completions and exit status help. The ProgramOptions fixture runs each program's real table and
// builds sets of option names from it with tableNames. It compares those sets with the names that
// matches pulls by regex out of the generated manual text and completion script. fileText reads
// the scdoc source from the source tree, so the built page can be checked whole. The plain TESTs
// use small sample tables such as Count, Mode and Documented to pin the exact text of each
// generator.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every match of group 1 of pattern in text.
Names matches(const std::string& text, const std::string& pattern) {
    Names found;
    // Found names go into a set, so repeats collapse and the comparisons below test which names
    // appear, not how often.
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

struct ProgramCase : testing::NamedCase {
    ProgramTables tables;
};

class ProgramOptions : public ::testing::TestWithParam<ProgramCase> {
protected:
    // The ProgramTables of the current parameter, one of the four programs.
    const ProgramTables& tables() const { return GetParam().tables; }
    // "--port" and "-p" for each entry; only those that take a value when asked.
    Names tableNames(bool valuesOnly = false) const {
        Names names;
        for (const OptionEntry& option : tables().options) {
            // With valuesOnly, flag options are left out, which gives the set that completion's
            // case "$prev" must list.
            if (valuesOnly && !option.takesValue()) {
                continue;
            }
            names.insert("--" + std::string(option.name));
            // A letter of 0 marks an option with no short form.
            if (option.letter != 0) {
                names.insert(std::string("-") + option.letter);
            }
        }
        return names;
    }
    // The page as built from the source in docs/man.
    std::string builtPage() const {
        const std::string source =
            fileText(std::string(LUMIVEX_SOURCE_DIR) + "/docs/man/" + std::string(tables().program) + ".1.scd");
        // An empty text means the file gave nothing. The failure names the program, and manualPage
        // still runs on the empty source.
        EXPECT_FALSE(source.empty()) << tables().program;
        return manualPage(tables(), source);
    }
};

// The headings of the OPTIONS section, "*-p*, *--port* _N_": each names an
// option of the table, and each option of the table has one.
TEST_P(ProgramOptions, ManualPageDescribesExactlyTheTablesOptions) {
    Names headings;
    // A newline is put in front so the first heading also matches. A heading is the line just
    // before a tab-indented paragraph.
    for (const std::string& heading : matches("\n" + manualOptions(tables()), "\n(\\*-[^\\n]*)\n\t")) {
        // Both forms on a heading are collected. For "*-p*, *--port* _N_" this gives -p and
        // --port, while the underlined argument does not match.
        const Names names = matches(heading, "\\*(--?[A-Za-z][a-z.-]*)\\*");
        headings.insert(names.begin(), names.end());
    }
    EXPECT_EQ(headings, tableNames());
}

// Each number's range and default, as the table has them, in the words
// under its heading.
TEST_P(ProgramOptions, ManualPageGivesTheTablesRangesAndDefaults) {
    const std::string manual = "\n" + manualOptions(tables());
    int checked = 0;
    // Group 1 is the heading line, and group 2 is the run of tab-indented lines under it.
    const std::regex entry("\n(\\*-[^\\n]*)\n((?:\t[^\\n]*\n)+)");
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), entry); it != std::sregex_iterator(); ++it) {
        // The paragraph as read: one blank between words, no markup.
        std::string words = std::regex_replace((*it)[2].str(), std::regex("[*_]"), "");
        words = std::regex_replace(words, std::regex("\\s+"), " ");
        // Only long names are taken here, since findOption looks an option up by its name without
        // dashes.
        for (const std::string& name : matches((*it)[1].str(), "\\*--([a-z.-]+)\\*")) {
            const OptionEntry* option = findOption(tables().options, name);
            ASSERT_NE(option, nullptr) << name;
            if (option->range) {
                const std::string range =
                    std::to_string(option->range->min) + " to " + std::to_string(option->range->max);
                // For Count this is "1 to 9", found in "How many. From 1 to 9, default 4."
                EXPECT_NE(words.find(range), std::string::npos)
                    << "--" << name << ": no '" << range << "' in: " << words;
            }
            if (option->hasDefault()) {
                // Starting at "efault" matches both "Default :8080, every address." at the start
                // of a sentence and "default 4" in the middle of one.
                const std::string fallback = "efault " + defaultValueText(*option) + std::string(option->defaultNote);
                EXPECT_NE(words.find(fallback), std::string::npos) << "--" << name << ": no '" << fallback << "'";
                ++checked;
            }
        }
    }
    // Fails if the regex matched no default at all, so that the loop cannot pass without having
    // checked anything.
    EXPECT_GT(checked, 0);
}

// The completion offers every long option of the table and no other, and
// completes nothing after one that takes a value but its values.
TEST_P(ProgramOptions, CompletionOffersExactlyTheTablesOptions) {
    const std::string script = bashCompletion(tables());
    Names offered;
    // Only word lists that start with "--" are taken. Value lists such as "fast slow" are left
    // out.
    for (const std::string& words : matches(script, "compgen -W \"(--[^\"]*)\"")) {
        // Padding with blanks lets the first and last word match, since the lookahead needs a
        // blank after each name.
        const Names names = matches(" " + words + " ", " (--[a-z.-]+)(?= )");
        offered.insert(names.begin(), names.end());
    }
    Names longNames;
    // Completion offers long forms only, so short forms are dropped from the expected set.
    for (const std::string& name : tableNames()) {
        if (name.starts_with("--")) {
            longNames.insert(name);
        }
    }
    EXPECT_EQ(offered, longNames);

    // The patterns of 'case "$prev"': the options after which a value comes.
    Names takingValues;
    // Each pattern is an indented line ending in ")", such as "        --file|-F)".
    for (const std::string& pattern : matches(script, "\\n +(-[-A-Za-z.|]*)\\)\\n")) {
        // Bars on both ends bound every alternative, so "--file|-F" gives --file and -F.
        const Names names = matches("|" + pattern + "|", "\\|(--?[A-Za-z][a-z.-]*)(?=\\|)");
        takingValues.insert(names.begin(), names.end());
    }
    // Short forms count here, because the case patterns list them alongside the long ones.
    EXPECT_EQ(takingValues, tableNames(true));
    // The script must register its function with bash.
    EXPECT_NE(script.find("\ncomplete -F "), std::string::npos);
}

// Every "@name@" of the page's source and of the tables' paragraphs names an
// option of the program, and every section is filled in.
TEST_P(ProgramOptions, ManualPageIsMadeWhole) {
    std::string page;
    // An OptionDocsError from an unknown @name@ stops the test here instead of failing every check
    // below.
    ASSERT_NO_THROW(page = builtPage());
    // No '@' left means every placeholder, whether a section or an option name, was replaced.
    EXPECT_EQ(page.find('@'), std::string::npos);
    for (const std::string section : {"SYNOPSIS", "OPTIONS", "EXIT STATUS"}) {
        const std::size_t heading = page.find("# " + section + "\n\n");
        ASSERT_NE(heading, std::string::npos) << section;
        // heading + size + 4 is the first character after "# ", the name and the two newlines. A
        // "#" there would mean the next heading follows at once.
        EXPECT_NE(page.compare(heading + section.size() + 4, 1, "#"), 0) << section << " is empty";
    }
    for (const ExitStatusEntry& status : tables().exitStatuses) {
        // Each status number must open a line in bold, for example "\n*130*".
        EXPECT_NE(page.find("\n*" + std::to_string(status.number) + "*"), std::string::npos) << status.number;
    }
}

// Each of the four entries of AllProgramTables runs every TEST_P of this fixture, including the
// one defined below this line.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptions,
                         ::testing::Values(ProgramCase{"Discover", AllProgramTables[0]},
                                           ProgramCase{"Sim", AllProgramTables[1]},
                                           ProgramCase{"Config", AllProgramTables[2]},
                                           ProgramCase{"Exporter", AllProgramTables[3]}),
                         testing::CaseName());

// Each option is told apart by its id, its name and its short form.
TEST_P(ProgramOptions, IdsNamesAndShortFormsAreUnique) {
    std::set<int> ids;
    Names names;
    for (const OptionEntry& option : tables().options) {
        // insert(...).second is false when the value was already there, so a repeat fails and
        // names the option.
        EXPECT_TRUE(ids.insert(option.id).second) << option.name;
        EXPECT_TRUE(names.insert("--" + std::string(option.name)).second) << option.name;
        if (option.letter != 0) {
            EXPECT_TRUE(names.insert(std::string("-") + option.letter).second) << option.name;
        }
    }
}

// The period of a watch is said in the same words by the tool and the window.
TEST(ProgramOptionTables, TheWatchPeriodIsSaidAlike) {
    // The same long name, "watch", is looked up in two programs' tables.
    const OptionEntry* tool = findOption(DiscoverOptionTable, "watch");
    const OptionEntry* window = findOption(ConfigOptionTable, "watch");
    ASSERT_TRUE(tool && window);
    // The shared text only has to appear within each help, not make up the whole of it.
    EXPECT_NE(tool->help.find(optiontexts::WatchPeriod), std::string_view::npos);
    EXPECT_NE(window->help.find(optiontexts::WatchPeriod), std::string_view::npos);
}

// Count has a range, a default number and a letter, so the help adds "(1 to 9, default 4)" and
// numberValue has a range to check against.
constexpr OptionEntry Count{.id = 1,
                            .name = "count",
                            .letter = 'c',
                            .argument = "N",
                            .range = ValueRange{1, 9},
                            .defaultNumber = 4,
                            .help = "how many"};
// The choices "fast|slow" stand in for MODE in the usage line, and completion offers them split at
// the bar.
constexpr OptionEntry Mode{
    .id = 2, .name = "mode", .argument = "MODE", .choices = "fast|slow", .defaultValue = "fast", .help = "how"};
// Being repeatable, it is followed by "..." in the usage line.
constexpr OptionEntry Target{.id = 3, .name = "target", .argument = "ADDRESS", .repeatable = true, .help = "where"};
constexpr OptionEntry Loud{.id = 4, .name = "loud", .help = "say more"};
// With HelpOptionId, the usage line leaves the option out and the manual synopsis gives it a line
// of its own.
constexpr OptionEntry Help{.id = HelpOptionId, .name = "help", .letter = 'h', .help = "show this help"};
constexpr std::array<OptionEntry, 5> Sample{{Count, Mode, Target, Loud, Help}};

TEST(OptionTable, UsageShowsChoicesRepeatsAndNotHelp) {
    EXPECT_EQ(usageLine("prog", Sample), "Usage: prog [--count N] [--mode fast|slow] [--target ADDRESS]... [--loud]\n");
}

// An item is never cut: one that would pass column 80 starts the next line,
// under the first item.
TEST(OptionTable, UsageWrapsWholeItems) {
    // "Usage: " plus the name and a blank is 34 columns. After "[--mode fast|slow]" the line is at
    // 64, and " [--target ADDRESS]..." would reach 86, so it starts the next line indented by 34
    // blanks.
    const std::string usage = usageLine("a-program-with-a-long-name", Sample);
    EXPECT_EQ(usage,
              "Usage: a-program-with-a-long-name [--count N] [--mode fast|slow]\n"
              "                                  [--target ADDRESS]... [--loud]\n");
}

TEST(OptionTable, HelpAddsRangeAndDefaultInOneColumn) {
    // Descriptions start at column 24, two blanks after the widest entry "      --target ADDRESS"
    // of 22 characters. Mode has no range, so only "(default fast)" is added.
    EXPECT_EQ(optionHelp(Sample),
              "  -c, --count N         how many (1 to 9, default 4)\n"
              "      --mode MODE       how (default fast)\n"
              "      --target ADDRESS  where\n"
              "      --loud            say more\n"
              "  -h, --help            show this help\n");
}

TEST(OptionTable, HelpWrapsAtEightyColumnsUnderItsColumn) {
    constexpr OptionEntry Long{.id = 5,
                               .name = "long",
                               .help =
                                   "a help line long enough to pass the eightieth column of a terminal by a "
                                   "few words"};
    // The first line fills exactly 80 columns, 14 for the name column and 66 of text. " by" would
    // pass that, so the rest continues at column 14.
    EXPECT_EQ(optionHelp(std::array{Long}),
              "      --long  a help line long enough to pass the eightieth column of a terminal\n"
              "              by a few words\n");
}

TEST(OptionTable, NumbersAreCheckedAgainstTheRange) {
    // The message names the form the user typed, "-c", not the long name.
    EXPECT_EQ(numberValue(Count, "-c", "9"), 9U);
    try {
        numberValue(Count, "-c", "10");
        FAIL() << "accepted";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "-c: expected a number from 1 to 9, got '10'");
    }
    // findOption returns a pointer into the array. It takes the whole name only, so "mod" finds
    // nothing.
    EXPECT_EQ(findOption(Sample, "mode"), &Sample[1]);
    EXPECT_EQ(findOption(Sample, "mod"), nullptr);
}

// A page made from a small table: the sections in their place, the options
// in bold, the values underlined, plain words escaped for scdoc.
constexpr std::array<OptionEntry, 5> Documented{{
    Count,
    {.id = 6,
     .name = "listen",
     .argument = "[ADDRESS]:PORT",
     .defaultNumber = 8080,
     .defaultFormat = listenPortText,
     .defaultNote = ", every address",
     .help = "where to listen"},
    {.id = 7, .name = "quiet", .letter = 'q', .help = "say_less", .manual = "Say less than @count@ lines."},
    Target,
    Help,
}};
// orNumber gives one status a second number, written "*130*, *143*" in the page and "130 or 143"
// in the help.
constexpr std::array<ExitStatusEntry, 2> DocumentedExits{{
    {.number = ExitSuccess, .help = "when done"},
    {.number = ExitInterrupted, .orNumber = ExitTerminated, .help = "when stopped", .manual = "Stopped."},
}};
// Getopt reading makes the options paragraph describe abbreviations, grouped short forms and "--".
constexpr ProgramTables DocumentedProgram{"prog", Documented, DocumentedExits, OptionReading::Getopt};

TEST(OptionDocs, ManualPageFillsTheSectionsFromTheTables) {
    // In the expected page, option names are bold, arguments are underlined with the brackets of
    // "[ADDRESS]:PORT" left plain, help texts gain a capital and a period, and @count@ and @quiet@
    // become bold long names. Help is dropped from the first synopsis line and gets the second.
    EXPECT_EQ(manualPage(DocumentedProgram,
                         "# SYNOPSIS\n\n@SYNOPSIS@\n\n# OPTIONS\n\n@OPTIONS@\n\n"
                         "# EXIT STATUS\n\n@EXIT STATUS@\n\nSee @quiet@.\n"),
              "# SYNOPSIS\n\n"
              "*prog* [*--count* _N_] [*--listen* [_ADDRESS_]:_PORT_] [*--quiet*] [*--target* _ADDRESS_]...\n"
              "\n"
              "*prog* *--help*\n"
              "\n# OPTIONS\n\n"
              "An option takes its value as the next argument or after \"=\" (*--count* 4,\n"
              "*--count*=4), a short form as the next argument or attached (*-c* 4, *-c*4), and\n"
              "short forms may be grouped, a value after the last one (*-qc* 4). A long option\n"
              "may be shortened to any beginning that no other option shares (*--co* 4). *--*\n"
              "ends the options; no argument may follow it.\n"
              "\n"
              "*-c*, *--count* _N_\n"
              "\tHow many. From 1 to 9, default 4.\n"
              "\n"
              "*--listen* [_ADDRESS_]:_PORT_\n"
              "\tWhere to listen. Default :8080, every address.\n"
              "\n"
              "*-q*, *--quiet*\n"
              "\tSay less than *--count* lines.\n"
              "\n"
              "*--target* _ADDRESS_\n"
              "\tWhere.\n"
              "\n"
              "*-h*, *--help*\n"
              "\tShow this help.\n"
              "\n# EXIT STATUS\n\n"
              "*0*\n"
              "\tWhen done.\n"
              "\n"
              "*130*, *143*\n"
              "\tStopped.\n"
              "\nSee *--quiet*.\n");
}

TEST(OptionDocs, PlainWordsAreEscapedForScdoc) {
    // "_" and "*" in the help are escaped with a backslash so scdoc does not read them as markup.
    // The first letter is raised and a period added.
    constexpr std::array<OptionEntry, 1> Plain{{{.id = 1, .name = "x", .help = "say_less *now*"}}};
    const ProgramTables tables{"prog", Plain, {}, OptionReading::Qt};
    EXPECT_EQ(manualOptions(tables), "*--x*\n\tSay\\_less \\*now\\*.\n");
}

// A name the program does not have fails the page, so a renamed option
// cannot leave a stale one in the prose.
TEST(OptionDocs, AnUnknownOptionFailsThePage) {
    EXPECT_THROW(manualPage(DocumentedProgram, "See @colour@.\n"), OptionDocsError);
    // An '@' with no closing '@' fails the page as well as an unknown name between two.
    EXPECT_THROW(manualPage(DocumentedProgram, "mail me@\n"), OptionDocsError);
}

// The window's parser takes no abbreviations, grouped forms or "--".
TEST(OptionDocs, QtReadingTellsTheLongFormsOnly) {
    const ProgramTables tables{"prog", Documented, DocumentedExits, OptionReading::Qt};
    // Only the first paragraph is compared: for Qt reading it stops after the sentence on values.
    EXPECT_EQ(manualOptions(tables).substr(0, manualOptions(tables).find("\n\n")),
              "An option takes its value as the next argument or after \"=\" (*--count* 4,\n*--count*=4).");
}

TEST(OptionDocs, CompletionOffersChoicesNamesAndNothingForFreeValues) {
    constexpr std::array<OptionEntry, 4> Completed{{
        Mode,
        {.id = 8, .name = "via", .argument = "NAME", .completion = ValueCompletion::InterfaceName},
        {.id = 9, .name = "file", .letter = 'F', .argument = "FILE", .completion = ValueCompletion::FileName},
        Count,
    }};
    // The completion function is named from the program with dashes turned to underscores and a
    // leading one, so my-prog gives _my_prog.
    const std::string script = bashCompletion({"my-prog", Completed, {}, OptionReading::Getopt});
    EXPECT_NE(
        script.find("        --mode)\n            mapfile -t COMPREPLY < <(compgen -W \"fast slow\" -- \"$cur\")\n"),
        std::string::npos)
        << script;
    // Interface names are listed from /sys/class/net when the script runs.
    EXPECT_NE(script.find("        --via)\n            mapfile -t COMPREPLY < <(compgen -W \"$(ls /sys/class/net"),
              std::string::npos);
    EXPECT_NE(script.find("        --file|-F)\n            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"),
              std::string::npos);
    // Count takes a free number, so after it the script returns without offering anything.
    EXPECT_NE(script.find("        --count|-c)\n            return 0\n"), std::string::npos);
    // The long options are offered in table order.
    EXPECT_NE(script.find("compgen -W \"--mode --via --file --count\" -- \"$cur\""), std::string::npos);
    EXPECT_TRUE(script.ends_with("complete -F _my_prog my-prog\n"));
}

TEST(ExitStatus, HelpListsEachStatusInLinesOfAtMost79Columns) {
    // The second number of a status is joined with "or", and the statuses are separated by
    // semicolons.
    EXPECT_EQ(exitStatusHelp(DocumentedExits), "Exit status: 0 when done; 130 or 143 when stopped.\n");
    constexpr std::array<ExitStatusEntry, 2> Long{{
        {.number = 0, .help = "when the search completed, whatever it found"},
        {.number = 1, .help = "on a socket error or a write error"},
    }};
    // The first line ends at 74 columns. Adding " error" would make 80, past 79, so the line
    // breaks there.
    EXPECT_EQ(exitStatusHelp(Long),
              "Exit status: 0 when the search completed, whatever it found; 1 on a socket\n"
              "error or a write error.\n");
}

struct DefaultTextCase : testing::NamedCase {
    OptionEntry option;
    std::string value;
    std::string added;  // what the help adds in parentheses
};

class DefaultTexts : public ::testing::TestWithParam<DefaultTextCase> {};

TEST_P(DefaultTexts, AreWrittenFromTheValue) {
    // defaultValueText gives the value alone, and rangeAndDefault gives the text the help puts in
    // parentheses.
    EXPECT_EQ(defaultValueText(GetParam().option), GetParam().value);
    EXPECT_EQ(rangeAndDefault(GetParam().option), GetParam().added);
}

// As the cases show, durationText writes hours when whole (86400 gives 24h), otherwise minutes
// when whole (5400 gives 90m), otherwise seconds (45s, and 0s for zero). listenPortText puts ':'
// before the port, and defaultNote follows the value as written.
INSTANTIATE_TEST_SUITE_P(
    Options, DefaultTexts,
    ::testing::Values(
        DefaultTextCase{"Number", Count, "4", "1 to 9, default 4"},
        DefaultTextCase{"Text", Mode, "fast", "default fast"}, DefaultTextCase{"None", Target, "", ""},
        DefaultTextCase{"Hours",
                        {.id = 1, .name = "a", .defaultNumber = 86400, .defaultFormat = durationText},
                        "24h",
                        "default 24h"},
        DefaultTextCase{"Minutes",
                        {.id = 1, .name = "a", .defaultNumber = 5400, .defaultFormat = durationText},
                        "90m",
                        "default 90m"},
        DefaultTextCase{"Seconds",
                        {.id = 1, .name = "a", .defaultNumber = 45, .defaultFormat = durationText},
                        "45s",
                        "default 45s"},
        DefaultTextCase{
            "Zero", {.id = 1, .name = "a", .defaultNumber = 0, .defaultFormat = durationText}, "0s", "default 0s"},
        DefaultTextCase{"ListenPort",
                        {.id = 1,
                         .name = "a",
                         .defaultNumber = 19410,
                         .defaultFormat = listenPortText,
                         .defaultNote = ", every IPv4 address"},
                        ":19410",
                        "default :19410, every IPv4 address"},
        DefaultTextCase{
            "NumberWithNote",
            {.id = 1, .name = "a", .range = ValueRange{0, 10}, .defaultNumber = 0, .defaultNote = ": never"},
            "0",
            "0 to 10, default 0: never"}),
    testing::CaseName());

}  // namespace
}  // namespace lumivex
