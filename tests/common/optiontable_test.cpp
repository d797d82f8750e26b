// SPDX-License-Identifier: MIT
// The option tables: the help and usage they write, and the manual pages
// and bash completions held to them, option for option.
#include "casename.h"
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

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every match of group 1 of pattern in text.
Names matches(const std::string& text, const std::string& pattern) {
    Names found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

struct ProgramCase : testing::NamedCase {
    std::string program;
    std::span<const OptionEntry> table;
};

class ProgramOptions : public ::testing::TestWithParam<ProgramCase> {
protected:
    // "--port" and "-p" for each entry; only those that take a value when asked.
    Names tableNames(bool valuesOnly = false) const {
        Names names;
        for (const OptionEntry& option : GetParam().table) {
            if (valuesOnly && !option.takesValue()) {
                continue;
            }
            names.insert("--" + std::string(option.name));
            if (option.letter != 0) {
                names.insert(std::string("-") + option.letter);
            }
        }
        return names;
    }
    std::string source(const std::string& path) const {
        const std::string text = fileText(std::string(LUMIVEX_SOURCE_DIR) + "/" + path + GetParam().program);
        EXPECT_FALSE(text.empty()) << path << GetParam().program;
        return text;
    }
};

// The headings of the OPTIONS section, "*-p*, *--port* _N_": each names an
// option of the table, and each option of the table has one.
TEST_P(ProgramOptions, ManualPageDescribesExactlyTheTablesOptions) {
    const std::string manual = fileText(std::string(LUMIVEX_SOURCE_DIR) + "/docs/man/" + GetParam().program + ".1.scd");
    ASSERT_FALSE(manual.empty());
    Names headings;
    for (const std::string& heading : matches(manual, "\\n(\\*-[^\\n]*)\\n\\t")) {
        const Names names = matches(heading, "\\*(--?[A-Za-z][a-z.-]*)\\*");
        headings.insert(names.begin(), names.end());
    }
    EXPECT_EQ(headings, tableNames());
}

// Each number's range and default, as the table has them, in the words
// under its heading.
TEST_P(ProgramOptions, ManualPageGivesTheTablesRangesAndDefaults) {
    const std::string manual = fileText(std::string(LUMIVEX_SOURCE_DIR) + "/docs/man/" + GetParam().program + ".1.scd");
    int checked = 0;
    const std::regex entry("\\n(\\*-[^\\n]*)\\n((?:\\t[^\\n]*\\n)+)");
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), entry); it != std::sregex_iterator(); ++it) {
        // The paragraph as read: one blank between words, no markup.
        std::string words = std::regex_replace((*it)[2].str(), std::regex("[*_]"), "");
        words = std::regex_replace(words, std::regex("\\s+"), " ");
        for (const std::string& name : matches((*it)[1].str(), "\\*--([a-z.-]+)\\*")) {
            const OptionEntry* option = findOption(GetParam().table, name);
            if (option == nullptr || !option->range) {
                continue;
            }
            const std::string range = std::to_string(option->range->min) + " to " + std::to_string(option->range->max);
            EXPECT_NE(words.find(range), std::string::npos) << "--" << name << ": no '" << range << "' in: " << words;
            if (option->defaultNumber) {
                const std::string fallback = "default " + std::to_string(*option->defaultNumber);
                EXPECT_NE(words.find(fallback), std::string::npos) << "--" << name << ": no '" << fallback << "'";
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The completion offers every long option of the table and no other, and
// completes nothing after one that takes a value but its values.
TEST_P(ProgramOptions, CompletionOffersExactlyTheTablesOptions) {
    const std::string script = source("packaging/completions/");
    Names offered;
    for (const std::string& words : matches(script, "compgen -W \"(--[^\"]*)\"")) {
        const Names names = matches(" " + words + " ", " (--[a-z.-]+)(?= )");
        offered.insert(names.begin(), names.end());
    }
    Names longNames;
    for (const std::string& name : tableNames()) {
        if (name.starts_with("--")) {
            longNames.insert(name);
        }
    }
    EXPECT_EQ(offered, longNames);

    // The patterns of 'case "$prev"': the options after which a value comes.
    Names takingValues;
    for (const std::string& pattern : matches(script, "\\n +(-[-A-Za-z.|]*)\\)\\n")) {
        const Names names = matches("|" + pattern + "|", "\\|(--?[A-Za-z][a-z.-]*)(?=\\|)");
        takingValues.insert(names.begin(), names.end());
    }
    EXPECT_EQ(takingValues, tableNames(true));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptions,
                         ::testing::Values(ProgramCase{"Discover", "lumivex-discover", DiscoverOptionTable},
                                           ProgramCase{"Sim", "lumivex-sim", SimOptionTable},
                                           ProgramCase{"Config", "lumivex-config", ConfigOptionTable},
                                           ProgramCase{"Exporter", "lumivex-exporter", ExporterOptionTable}),
                         testing::CaseName());

// Each option is told apart by its id, its name and its short form.
TEST_P(ProgramOptions, IdsNamesAndShortFormsAreUnique) {
    std::set<int> ids;
    Names names;
    for (const OptionEntry& option : GetParam().table) {
        EXPECT_TRUE(ids.insert(option.id).second) << option.name;
        EXPECT_TRUE(names.insert("--" + std::string(option.name)).second) << option.name;
        if (option.letter != 0) {
            EXPECT_TRUE(names.insert(std::string("-") + option.letter).second) << option.name;
        }
    }
}

// The period of a watch is said in the same words by the tool and the window.
TEST(ProgramOptionTables, TheWatchPeriodIsSaidAlike) {
    const OptionEntry* tool = findOption(DiscoverOptionTable, "watch");
    const OptionEntry* window = findOption(ConfigOptionTable, "watch");
    ASSERT_TRUE(tool && window);
    EXPECT_NE(tool->help.find(optiontexts::WatchPeriod), std::string_view::npos);
    EXPECT_NE(window->help.find(optiontexts::WatchPeriod), std::string_view::npos);
}

constexpr OptionEntry Count{.id = 1,
                            .name = "count",
                            .letter = 'c',
                            .argument = "N",
                            .range = ValueRange{1, 9},
                            .defaultNumber = 4,
                            .help = "how many"};
constexpr OptionEntry Mode{
    .id = 2, .name = "mode", .argument = "MODE", .choices = "fast|slow", .defaultValue = "fast", .help = "how"};
constexpr OptionEntry Target{.id = 3, .name = "target", .argument = "ADDRESS", .repeatable = true, .help = "where"};
constexpr OptionEntry Loud{.id = 4, .name = "loud", .help = "say more"};
constexpr OptionEntry Help{.id = HelpOptionId, .name = "help", .letter = 'h', .help = "show this help"};
constexpr std::array<OptionEntry, 5> Sample{{Count, Mode, Target, Loud, Help}};

TEST(OptionTable, UsageShowsChoicesRepeatsAndNotHelp) {
    EXPECT_EQ(usageLine("prog", Sample), "Usage: prog [--count N] [--mode fast|slow] [--target ADDRESS]... [--loud]\n");
}

// An item is never cut: one that would pass column 80 starts the next line,
// under the first item.
TEST(OptionTable, UsageWrapsWholeItems) {
    const std::string usage = usageLine("a-program-with-a-long-name", Sample);
    EXPECT_EQ(usage,
              "Usage: a-program-with-a-long-name [--count N] [--mode fast|slow]\n"
              "                                  [--target ADDRESS]... [--loud]\n");
}

TEST(OptionTable, HelpAddsRangeAndDefaultInOneColumn) {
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
    EXPECT_EQ(optionHelp(std::array{Long}),
              "      --long  a help line long enough to pass the eightieth column of a terminal\n"
              "              by a few words\n");
}

TEST(OptionTable, NumbersAreCheckedAgainstTheRange) {
    EXPECT_EQ(numberValue(Count, "-c", "9"), 9U);
    try {
        numberValue(Count, "-c", "10");
        FAIL() << "accepted";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "-c: expected a number from 1 to 9, got '10'");
    }
    EXPECT_EQ(findOption(Sample, "mode"), &Sample[1]);
    EXPECT_EQ(findOption(Sample, "mod"), nullptr);
}

}  // namespace
}  // namespace lumivex
