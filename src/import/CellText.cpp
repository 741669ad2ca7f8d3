#include "import/CellText.h"

#include <charconv>
#include <cmath>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

std::string gbkOf(std::string_view utf8) {
    // Every UTF-8 text has a GB18030 form; the reader hands out valid UTF-8 only. An ASCII text is the
    // same bytes in both, which is every 学号 and score.
    std::string out;
    out.reserve(utf8.size());
    if (!text::appendUtf8AsGb18030(out, utf8)) {
        out.clear();
    }
    return out;
}

std::string numberText(double value) {
    // Whole numbers that a double holds exactly keep every digit (a 学号 stored as a number).
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < kExactLimit) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
        return std::string(digits, end);
    }
    return text::fromNumber(value);
}

}  // namespace

std::string dateTimeText(const workbook::DateTime& dt) {
    std::string result = text::fromInteger(dt.year) + text::gbk("年") + text::fromInteger(dt.month) + text::gbk("月") +
                         text::fromInteger(dt.day) + text::gbk("日");
    const std::string hour = text::fromInteger(dt.hour) + text::gbk("时");
    const std::string minute = text::fromInteger(dt.minute) + text::gbk("分");
    if (dt.second != 0) {
        result += hour + minute + text::fromInteger(dt.second) + text::gbk("秒");
    } else if (dt.minute != 0) {
        result += hour + minute;
    } else if (dt.hour != 0) {
        result += hour;
    }
    return result;
}

std::string cellText(const workbook::Cell& cell) {
    using Type = workbook::Cell::Type;
    switch (cell.type) {
        case Type::Empty:
            return {};
        case Type::Text:
            return gbkOf(cell.text);
        case Type::Number:
            return numberText(cell.number);
        case Type::Boolean:
            return text::fromBool(cell.boolean);
        case Type::DateTime:
            return dateTimeText(cell.dateTime);
        case Type::Error:
            // The error as the spreadsheet shows it (#DIV/0!), rather than an empty cell that hides it.
            return gbkOf(cell.text);
    }
    return {};
}

}  // namespace quorvel::import
