#pragma once
// The keep-together and keep-apart groups of the override file, as the balanced division reads them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::division {

struct StudentGroup {
    std::string key;                   // the key that holds the group in the override file, GBK
    std::vector<std::string> numbers;  // 学号 as written, each once
};

// The keep-together and keep-apart groups of the override file (sections `together` and `apart`).
struct GroupRules {
    std::vector<StudentGroup> together;
    std::vector<StudentGroup> apart;
};

// The 学号 of one group value: separated by "," or "，" or blanks (ASCII blank, tab, full-width
// blank); empty pieces are dropped and a repeated 学号 is kept once.
std::vector<std::string> splitGroupNumbers(std::string_view value);

// Reads both sections of the override file (in file order); an absent file gives no groups. Every key
// line is a group, a repeated key and a key of a repeated section included.
GroupRules readGroupRules(const std::filesystem::path& overrideFile);

}  // namespace quorvel::division
