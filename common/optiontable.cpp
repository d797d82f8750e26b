// SPDX-License-Identifier: MIT
#include "optiontable.h"

#include "commandlinevalues.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace lumivex {

namespace {

constexpr std::size_t HelpWidth = 80;

// Goes by id, not by name, so config's own help and version entries, which carry these ids, count
// too. usageLine leaves these options out.
bool answeredWithoutRunning(const OptionEntry& option) {
    return option.id == HelpOptionId || option.id == VersionOptionId;
}

// The words of a text, split at blanks.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    // Trace of "a  b": "a" is taken. The rest, " b", starts with a blank, so find returns 0 and
    // nothing is taken. Then "b" has no blank, so find returns npos and "b" is taken whole. Runs
    // of blanks, and leading or trailing ones, give no empty words.
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        if (end != 0) {
            words.emplace_back(text.substr(0, end));
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return words;
}

// The words laid out from column indent to width, a blank between two; the
// first line continues what is already written (up to column start).
std::string wrapped(const std::vector<std::string>& words, std::size_t start, std::size_t indent,
                    std::size_t width = HelpWidth) {
    std::string out;
    std::size_t column = start;
    for (std::size_t n = 0; n < words.size(); ++n) {
        // A line breaks before a word when the blank and the word would pass width. The first word
        // never breaks, and a word longer than the room stays whole past width. E.g. at column 75
        // a 5-letter word needs 75 + 1 + 5 = 81 > 80, so it starts a new line at indent.
        if (n > 0 && column + 1 + words[n].size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (n > 0) {
            out += ' ';
            ++column;
        }
        out += words[n];
        column += words[n].size();
    }
    return out;
}

std::string usageItem(const OptionEntry& option) {
    std::string item = "[--" + std::string(option.name);
    if (option.takesValue()) {
        item += ' ';
        item += option.choices.empty() ? option.argument : option.choices;
    }
    item += ']';
    if (option.repeatable) {
        item += "...";
    }
    return item;
}

// "  -p, --port N" or "      --json": the left column of a help entry.
std::string helpName(const OptionEntry& option) {
    // Six columns either way, "  -p, " or six blanks, so the long names line up whether or not
    // there is a short form.
    std::string name = option.letter != 0 ? std::string("  -") + option.letter + ", " : std::string(6, ' ');
    name += "--";
    name += option.name;
    if (option.takesValue()) {
        name += ' ';
        name += option.argument;
    }
    return name;
}

}  // namespace

std::string usageLine(std::string_view program, std::span<const OptionEntry> options) {
    const std::string start = "Usage: " + std::string(program) + " ";
    std::vector<std::string> items;
    for (const OptionEntry& option : options) {
        if (!answeredWithoutRunning(option)) {
            items.push_back(usageItem(option));
        }
    }
    // Continuation lines are indented by the length of "Usage: PROGRAM ", so the items line up
    // under the first one.
    return start + wrapped(items, start.size(), start.size()) + "\n";
}

std::string optionHelp(std::span<const OptionEntry> options) {
    std::size_t column = 0;
    // First pass: the help text starts two columns past the widest name. E.g. "  -p, --port N" is
    // 14 columns, so column is at least 16, and resize below only pads.
    for (const OptionEntry& option : options) {
        column = std::max(column, helpName(option).size() + 2);
    }
    std::string text;
    for (const OptionEntry& option : options) {
        std::string name = helpName(option);
        name.resize(column, ' ');
        const std::string added = rangeAndDefault(option);
        const std::string words = std::string(option.help) + (added.empty() ? "" : " (" + added + ")");
        text += name + wrapped(wordsOf(words), column, column) + "\n";
    }
    return text;
}

std::string defaultValueText(const OptionEntry& option) {
    // A number default wins over defaultValue. defaultFormat, when set, writes the number in place
    // of decimal.
    if (option.defaultNumber) {
        return option.defaultFormat != nullptr ? option.defaultFormat(*option.defaultNumber)
                                               : std::to_string(*option.defaultNumber);
    }
    return std::string(option.defaultValue);
}

std::string rangeAndDefault(const OptionEntry& option) {
    std::string text;
    if (option.range) {
        text = std::to_string(option.range->min) + " to " + std::to_string(option.range->max);
    }
    if (option.hasDefault()) {
        // The note is appended with no separator, so it carries its own punctuation: --delay gives
        // "0 to 60000, default 0", and --spread gives "0 to 60000, default 0: at once".
        text += (text.empty() ? "default " : ", default ") + defaultValueText(option) + std::string(option.defaultNote);
    }
    return text;
}

std::string wrappedText(std::string_view text, std::size_t width, std::size_t start) {
    return wrapped(wordsOf(text), start, 0, width) + "\n";
}

const OptionEntry* findOption(std::span<const OptionEntry> options, std::string_view name) {
    const auto found =
        std::find_if(options.begin(), options.end(), [name](const OptionEntry& option) { return option.name == name; });
    return found != options.end() ? &*found : nullptr;
}

std::uint32_t numberValue(const OptionEntry& option, std::string_view typedName, std::string_view text) {
    // An option without a range has no bounds to check against, so this is logic_error rather than
    // a usage error naming the typed option.
    if (!option.range) {
        throw std::logic_error("--" + std::string(option.name) + " takes no number");
    }
    return parseNumber(typedName, text, option.range->min, option.range->max);
}

}  // namespace lumivex
