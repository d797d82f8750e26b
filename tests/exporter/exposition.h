// SPDX-License-Identifier: MIT
// A strict reader of the Prometheus text exposition format (version 0.0.4),
// for the tests and the fuzzing of the exporter's rendering: it takes only
// what the format allows and returns the samples with their label values
// unescaped, so that a test can compare them with what went in.
#pragma once

#include "displaytext.h"

#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivex::test {

struct Sample {
    std::string name;
    std::vector<std::pair<std::string, std::string>> labels;  // unescaped values
    double value = 0;
};

class ExpositionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

inline bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Every sample of the text; ExpositionError on anything the format does not
// allow, on a label value that is not valid UTF-8 or holds a character that is
// never shown raw, on a sample timestamp and on a series given twice.
inline std::vector<Sample> readExposition(std::string_view text) {
    // The whole text is checked as UTF-8 before any line is read, so a bad byte is refused even
    // inside a comment line that is later skipped.
    if (!isValidUtf8(text)) {
        throw ExpositionError("not UTF-8");
    }
    // Because the text must end in a line feed, every find below meets a '\n' and end is never
    // npos; an empty text passes and yields no samples.
    if (!text.empty() && text.back() != '\n') {
        throw ExpositionError("no line feed at the end");
    }
    std::vector<Sample> samples;
    std::set<std::string> series;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // fail only builds the error with the offending line attached; each caller throws it.
        const auto fail = [&](const std::string& why) { return ExpositionError(why + ": " + std::string(line)); };
        // HELP and TYPE lines are skipped without checking their contents; any other comment line
        // and any blank line are refused.
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
            continue;
        }
        if (line.empty() || line.starts_with("#")) {
            throw fail("unexpected line");
        }
        Sample sample;
        std::size_t i = 0;
        // line is not empty here, so line[0] exists.
        if (!isNameStart(line[0])) {
            throw fail("bad metric name");
        }
        while (i < line.size() && isNameChar(line[i])) {
            sample.name += line[i++];
        }
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                std::string labelName;
                // A colon may appear in a metric name but is refused in a label name, both at its
                // start and further in.
                if (!isNameStart(line[i]) || line[i] == ':') {
                    throw fail("bad label name");
                }
                while (i < line.size() && isNameChar(line[i]) && line[i] != ':') {
                    labelName += line[i++];
                }
                if (line.substr(i, 2) != "=\"") {
                    throw fail("expected =\"");
                }
                i += 2;
                std::string value;
                for (;;) {
                    if (i >= line.size()) {
                        throw fail("unterminated label value");
                    }
                    const char c = line[i++];
                    if (c == '"') {
                        break;
                    }
                    if (c == '\\') {
                        if (i >= line.size()) {
                            throw fail("escape at the end");
                        }
                        const char e = line[i++];
                        value += e == 'n' ? '\n' : e;
                        if (e != 'n' && e != '\\' && e != '"') {
                            throw fail("unknown escape");
                        }
                        continue;
                    }
                    value += c;
                }
                // Each byte position of the unescaped value is tested; any character that
                // unshownCharacterAt reports with a nonzero length refuses the line.
                for (std::size_t k = 0; k < value.size(); ++k) {
                    if (unshownCharacterAt(value, k).length != 0) {
                        throw fail("a label value holds a character never shown raw");
                    }
                }
                sample.labels.emplace_back(std::move(labelName), std::move(value));
                // A comma after a value is consumed when present, so {a="1",} is accepted: the
                // loop then finds '}' and stops.
                if (i < line.size() && line[i] == ',') {
                    ++i;
                }
            }
            // The label loop only ends without '}' when the line ran out.
            if (i >= line.size()) {
                throw fail("unterminated labels");
            }
            ++i;
        }
        if (i >= line.size() || line[i] != ' ') {
            throw fail("expected a blank before the value");
        }
        const std::string valueText(line.substr(i + 1));
        // A second blank means a timestamp or other trailing text follows the value.
        if (valueText.find(' ') != std::string::npos) {
            throw fail("a timestamp or trailing text");
        }
        char* stop = nullptr;
        sample.value = std::strtod(valueText.c_str(), &stop);
        // The empty check is needed because strtod on "" leaves stop at the terminating '\0',
        // which would otherwise pass as a parsed 0.
        if (valueText.empty() || *stop != '\0') {
            throw fail("bad value");
        }
        // Label names are checked for duplicates first, because the map below would silently keep
        // just one of them.
        std::string key = sample.name;
        std::set<std::string> names;
        for (const auto& [labelName, value] : sample.labels) {
            if (!names.insert(labelName).second) {
                throw fail("a label given twice");
            }
        }
        // The series key is the name followed by the labels sorted by name, each part preceded by
        // '\0'. For example, up{b="2",a="1"} and up{a="1",b="2"} both give "up\0a\01\0b\02", so
        // the second of them is refused as a repeat.
        std::map<std::string, std::string> sorted(sample.labels.begin(), sample.labels.end());
        for (const auto& [labelName, value] : sorted) {
            key += '\0' + labelName + '\0' + value;
        }
        if (!series.insert(key).second) {
            throw fail("a series given twice");
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace lumivex::test
