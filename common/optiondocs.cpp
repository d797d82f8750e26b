// SPDX-License-Identifier: MIT
#include "optiondocs.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace lumivex {

namespace {

// A manual paragraph's lines, after the tab that indents them.
constexpr std::size_t ManualWidth = 72;

// --help and --version get their own synopsis line and are never picked as the grouped flag in the
// writing example.
bool answeredWithoutRunning(const OptionEntry& option) {
    return option.id == HelpOptionId || option.id == VersionOptionId;
}

std::string longName(const OptionEntry& option) {
    return "--" + std::string(option.name);
}

// Plain words as scdoc shows them, its markup characters escaped.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // A backslash goes before each of scdoc's markup characters, so "a_b" becomes "a\_b".
        if (c == '*' || c == '_' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string bold(std::string_view text) {
    return "*" + std::string(text) + "*";
}

// "[ADDRESS]:PORT" as "[_ADDRESS_]:_PORT_": each name of the value underlined.
std::string valueMarkup(std::string_view argument) {
    std::string out;
    bool inName = false;
    // Tracing "[ADDRESS]:PORT": '[' is copied. 'A' opens an underline. ']' closes it. ':' is
    // copied. 'P' opens another, and the end closes it, giving "[_ADDRESS_]:_PORT_". Other
    // characters are escaped, so an '_' in the value ends a name.
    for (const char c : argument) {
        const bool nameChar = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (nameChar != inName) {
            out += '_';
            inName = nameChar;
        }
        out += nameChar ? std::string(1, c) : escaped(std::string_view(&c, 1));
    }
    return inName ? out + '_' : out;
}

std::string capitalized(std::string text) {
    if (!text.empty()) {
        text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    }
    return text;
}

// A paragraph under a heading: tab-indented lines.
std::string indented(std::string_view text) {
    const std::string lines = wrappedText(text, ManualWidth);
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        // Each wrapped line, its newline included, gets a leading tab. start then moves past that
        // newline.
        out += "\t" + lines.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

// The words of a table's entry as the page has them: its own paragraph, or
// the help's words made a sentence.
std::string manualWords(std::string_view manual, std::string_view help) {
    // help is plain words and is escaped. manual is already scdoc markup and is copied as it
    // stands. For example, "on a wrong command line" becomes "On a wrong command line."
    return manual.empty() ? capitalized(escaped(help)) + "." : std::string(manual);
}

// "From 1 to 10, default 3." or "Default lines."; empty without either.
std::string rangeAndDefaultSentence(const OptionEntry& option) {
    const std::string text = rangeAndDefault(option);
    if (text.empty()) {
        return {};
    }
    // Only an option with a range gets "From " in front. Any other text has its first letter
    // capitalized.
    return (option.range ? "From " + escaped(text) : capitalized(escaped(text))) + ".";
}

// "*-p*, *--port* _N_"
std::string optionHeading(const OptionEntry& option) {
    std::string heading = option.letter != 0 ? bold(std::string("-") + option.letter) + ", " : std::string();
    heading += bold(longName(option));
    if (option.takesValue()) {
        heading += " " + valueMarkup(option.argument);
    }
    return heading;
}

// The option whose writing the page shows: a number with a default, with a
// short form when one has it.
const OptionEntry* exampleOption(std::span<const OptionEntry> options) {
    const OptionEntry* found = nullptr;
    for (const OptionEntry& option : options) {
        // The first option with a range and a default is taken. A later one replaces it only when
        // the one taken has no letter and the later one has. So the first such option with a short
        // form wins, or else the first such option.
        if (option.range && option.defaultNumber && (found == nullptr || (found->letter == 0 && option.letter != 0))) {
            found = &option;
        }
    }
    return found;
}

// A flag with a short form, to be grouped with another short form.
const OptionEntry* shortFlag(std::span<const OptionEntry> options) {
    const auto found = std::find_if(options.begin(), options.end(), [](const OptionEntry& option) {
        return option.letter != 0 && !option.takesValue() && !answeredWithoutRunning(option);
    });
    return found != options.end() ? &*found : nullptr;
}

// The shortest beginning of the name, of two letters at least, that no
// other option's name shares.
std::string shortestAbbreviation(std::span<const OptionEntry> options, const OptionEntry& option) {
    // Prefixes start at two letters and stop before the full length. With "port" and "pool" as the
    // only names, "po" is shared and "por" is returned. When no prefix is unique, the full name
    // comes back.
    for (std::size_t length = 2; length < option.name.size(); ++length) {
        const std::string_view prefix = option.name.substr(0, length);
        const bool unique = std::none_of(options.begin(), options.end(), [&](const OptionEntry& other) {
            return &other != &option && other.name.starts_with(prefix);
        });
        if (unique) {
            return std::string(prefix);
        }
    }
    return std::string(option.name);
}

// How options and their values are written, with one of the program's own.
std::string optionWriting(const ProgramTables& tables) {
    const OptionEntry* example = exampleOption(tables.options);
    // Without an example option the paragraph is empty, and manualOptions leaves it out.
    if (example == nullptr) {
        return {};
    }
    const std::string value = defaultValueText(*example);
    const std::string name = bold(longName(*example));
    std::string text = "An option takes its value as the next argument or after \"=\" (" + name + " " + value + ", " +
                       name + "=" + value + ")";
    // Options read the Qt way are described only by their long forms. Short forms, grouping and
    // abbreviation are not mentioned.
    if (tables.reading == OptionReading::Qt) {
        return text + ".";
    }
    if (example->letter != 0) {
        const std::string letter = std::string("-") + example->letter;
        text += ", a short form as the next argument or attached (" + bold(letter) + " " + value + ", " + bold(letter) +
                value + ")";
        if (const OptionEntry* flag = shortFlag(tables.options)) {
            // With flag 's' and example 'p', this shows "-sp" followed by the default value.
            text += ", and short forms may be grouped, a value after the last one (" +
                    bold(std::string("-") + flag->letter + example->letter) + " " + value + ")";
        }
    }
    text += ". A long option may be shortened to any beginning that no other option shares (" +
            bold("--" + shortestAbbreviation(tables.options, *example)) + " " + value + "). " + bold("--") +
            " ends the options; no argument may follow it.";
    return text;
}

// Every "@name@" of the text as the option --name in bold.
std::string withOptionNames(const ProgramTables& tables, std::string_view text) {
    std::string out;
    for (;;) {
        // The text is read as pairs of '@'. The part before each pair is copied, and the name
        // between them becomes the option in bold.
        const std::size_t open = text.find('@');
        if (open == std::string_view::npos) {
            return out + std::string(text);
        }
        const std::size_t close = text.find('@', open + 1);
        if (close == std::string_view::npos) {
            // An unpaired '@' or an unknown name throws, so a manual text naming an option the
            // table lacks stops the page from being made.
            throw OptionDocsError(std::string(tables.program) + ": an '@' without its closing one");
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const OptionEntry* option = findOption(tables.options, name);
        if (option == nullptr) {
            throw OptionDocsError(std::string(tables.program) + " has no option --" + std::string(name));
        }
        out += std::string(text.substr(0, open)) + bold(longName(*option));
        text = text.substr(close + 1);
    }
}

// "--format|-f"
std::string casePattern(const OptionEntry& option) {
    std::string pattern = longName(option);
    if (option.letter != 0) {
        pattern += std::string("|-") + option.letter;
    }
    return pattern;
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : std::string(between)) + item;
    }
    return text;
}

std::string words(std::string_view choices) {
    std::string text(choices);
    std::replace(text.begin(), text.end(), '|', ' ');
    return text;
}

}  // namespace

std::string manualSynopsis(const ProgramTables& tables) {
    // Options answered without running form a second synopsis line of " | " alternatives. Every
    // other option is bracketed, with "..." when it may repeat.
    std::vector<std::string> running;
    std::vector<std::string> answering;
    for (const OptionEntry& option : tables.options) {
        if (answeredWithoutRunning(option)) {
            answering.push_back(bold(longName(option)));
            continue;
        }
        std::string item = "[" + bold(longName(option));
        if (option.takesValue()) {
            item += " " + valueMarkup(option.argument);
        }
        running.push_back(item + (option.repeatable ? "]..." : "]"));
    }
    const std::string program = bold(tables.program);
    std::string text = program + " " + joined(running, " ") + "\n";
    if (!answering.empty()) {
        text += "\n" + program + " " + joined(answering, " | ") + "\n";
    }
    return text;
}

std::string manualOptions(const ProgramTables& tables) {
    std::string text;
    if (const std::string writing = optionWriting(tables); !writing.empty()) {
        // The writing paragraph is not tab-indented, so it may use eight more columns than the
        // indented paragraphs.
        text += wrappedText(writing, ManualWidth + 8) + "\n";
    }
    for (std::size_t n = 0; n < tables.options.size(); ++n) {
        const OptionEntry& option = tables.options[n];
        std::string paragraph = manualWords(option.manual, option.help);
        if (const std::string added = rangeAndDefaultSentence(option); !added.empty()) {
            paragraph += " " + added;
        }
        // Option entries are separated by a blank line, and none comes before the first.
        text += (n > 0 ? "\n" : "") + optionHeading(option) + "\n" + indented(paragraph);
    }
    return text;
}

std::string manualExitStatus(const ProgramTables& tables) {
    std::string text;
    for (const ExitStatusEntry& status : tables.exitStatuses) {
        std::string numbers = bold(std::to_string(status.number));
        if (status.orNumber) {
            // The second status is listed after a comma, also in bold.
            numbers += ", " + bold(std::to_string(*status.orNumber));
        }
        text += (text.empty() ? "" : "\n") + numbers + "\n" + indented(manualWords(status.manual, status.help));
    }
    return text;
}

std::string manualPage(const ProgramTables& tables, std::string_view pageTemplate) {
    // std::less<> lets a string_view line be looked up without building a string.
    const std::map<std::string, std::string, std::less<>> sections{
        {"@SYNOPSIS@", manualSynopsis(tables)},
        {"@OPTIONS@", manualOptions(tables)},
        {"@EXIT STATUS@", manualExitStatus(tables)},
    };
    std::string page;
    while (!pageTemplate.empty()) {
        const std::size_t end = pageTemplate.find('\n');
        const std::string_view line = pageTemplate.substr(0, end);
        // A template line is replaced only when it equals a key exactly. Every other line is
        // copied and given a newline, the last line included.
        const auto section = sections.find(line);
        page += section != sections.end() ? section->second : std::string(line) + "\n";
        pageTemplate = end == std::string_view::npos ? std::string_view() : pageTemplate.substr(end + 1);
    }
    // @name@ is expanded last, over the template's text and the made sections alike. A key such as
    // "@SYNOPSIS@" that is not alone on its line reaches withOptionNames and throws as an unknown
    // option.
    return withOptionNames(tables, page);
}

std::string bashCompletion(const ProgramTables& tables) {
    const std::string program(tables.program);
    std::string function = "_" + program;
    // "lumivex-discover" gives "_lumivex_discover".
    std::replace(function.begin(), function.end(), '-', '_');

    std::vector<std::string> longNames;
    std::vector<std::string> freeValues;
    std::string branches;
    for (const OptionEntry& option : tables.options) {
        longNames.push_back(longName(option));
        if (!option.takesValue()) {
            continue;
        }
        std::string offer;
        // A list of choices is preferred over the completion kind. Choices in "a|b" form are
        // offered as "a b".
        if (!option.choices.empty()) {
            offer = "compgen -W \"" + words(option.choices) + "\" -- \"$cur\"";
        } else if (option.completion == ValueCompletion::InterfaceName) {
            offer = "compgen -W \"$(ls /sys/class/net 2>/dev/null)\" -- \"$cur\"";
        } else if (option.completion == ValueCompletion::FileName) {
            offer = "compgen -f -- \"$cur\"";
        } else {
            // Other valued options share one branch that offers nothing, so option names are not
            // offered where a value belongs.
            freeValues.push_back(casePattern(option));
            continue;
        }
        branches += "        " + casePattern(option) + ")\n            mapfile -t COMPREPLY < <(" + offer +
                    ")\n            return 0\n            ;;\n";
    }
    if (!freeValues.empty()) {
        // The patterns joined with "|" make a single case pattern for all of them.
        branches += "        " + joined(freeValues, "|") + ")\n            return 0\n            ;;\n";
    }
    return "# SPDX-License-Identifier: MIT\n"
           "# bash completion for " +
           program + ", made from its option table\n" + function +
           "() {\n"
           "    local cur prev i\n"
           "    COMPREPLY=()\n"
           "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
           "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "    # bash splits \"--name=value\" at the \"=\": the words are --name, = and value.\n"
           "    if [[ \"$cur\" == \"=\" ]]; then\n"
           "        cur=\"\"\n"
           "    elif [[ \"$prev\" == \"=\" && $COMP_CWORD -ge 2 ]]; then\n"
           "        prev=\"${COMP_WORDS[COMP_CWORD-2]}\"\n"
           "    fi\n"
           "    case \"$prev\" in\n" +
           branches +
           "    esac\n"
           "    # Nothing follows the end of the options.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        [[ \"${COMP_WORDS[i]}\" == \"--\" ]] && return 0\n"
           "    done\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"" +
           joined(longNames, " ") +
           "\" -- \"$cur\")\n"
           "}\n"
           "complete -F " +
           function + " " + program + "\n";
}

}  // namespace lumivex
