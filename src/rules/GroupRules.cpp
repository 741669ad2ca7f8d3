/*
 * Reads the groups of an override file into lists of numbers. readGroupRules makes one
 * StudentGroup of each entry in the two sections and passes the entry's value through
 * splitGroupNumbers, which works on GBK characters.
 */
#include "rules/GroupRules.h"

#include <algorithm>

#include "platform/ini/Profile.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

bool isSeparator(std::string_view character) {
    static const std::string kWideComma = text::gbk("，");
    static const std::string kWideBlank = text::gbk("　");
    return character == "," || character == " " || character == "\t" || character == kWideComma ||
           character == kWideBlank;
}

}  // namespace

std::vector<std::string> splitGroupNumbers(std::string_view value) {
    std::vector<std::string> numbers;
    std::string current;
    // Closes the number collected so far; with nothing collected it adds nothing, so "3, 5,3"
    // gives 3 and 5.
    const auto endNumber = [&] {
        if (!current.empty() && std::find(numbers.begin(), numbers.end(), current) == numbers.end()) {
            numbers.push_back(current);
        }
        current.clear();
    };
    for (std::size_t at = 0; at < value.size();) {
        // The length of the character at this byte, so a two-byte separator is compared whole.
        const std::size_t length = text::characterLength(value, at);
        const std::string_view character = value.substr(at, length);
        if (isSeparator(character)) {
            endNumber();
        } else {
            current.append(character);
        }
        at += length;
    }
    // The last number has no separator behind it and would be lost without this call.
    endNumber();
    return numbers;
}

GroupRules readGroupRules(const std::filesystem::path& overrideFile) {
    ini::ProfileFile file(overrideFile);
    GroupRules rules;
    for (const auto& [key, value] : file.everyEntry("together")) {
        rules.together.push_back({key, splitGroupNumbers(value)});
    }
    for (const auto& [key, value] : file.everyEntry("apart")) {
        rules.apart.push_back({key, splitGroupNumbers(value)});
    }
    return rules;
}

}  // namespace quorvel::division
