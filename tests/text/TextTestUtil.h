#pragma once
// Helpers shared by the text tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::text::test {

// "C4 D0" for a failure message, so byte strings stay readable.
inline std::string hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += buffer;
    }
    return out;
}

// Names the rows of a table of cases by their `name` member.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace quorvel::text::test
