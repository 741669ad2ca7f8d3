#include "import/CellText.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

std::string gbkOf(std::string_view utf8) {
    // Every UTF-8 text has a GB18030 form; the reader hands out valid UTF-8 only. An ASCII text is the
    // same bytes in both, which is every 学号 and score.
    return text::utf8ToGb18030(utf8).value_or(std::string());
}

// A score such as 85.5 or 92.25 without the general formatter, which costs hundreds of times more:
// when value × 10^k rounds to a whole m below 10^13 for some k from 1 to 4, value lies within 2^-53
// (relative) of the 13-digit decimal m / 10^k, far closer than any rounding boundary of 13 significant
// digits, and that decimal is between 10^-4 and 10^12: so the 13 digits in fixed notation are exactly
// m / 10^k, which is what text::fromNumber prints. Other values are left to it (nullopt).
std::optional<std::string> shortDecimalText(double value) {
    double scale = 1;
    for (int k = 1; k <= 4; ++k) {
        scale *= 10;
        const double scaled = value * scale;
        if (scaled != std::trunc(scaled) || std::fabs(scaled) >= 1e13) {
            continue;
        }
        const auto m = static_cast<std::int64_t>(std::fabs(scaled));
        if (m == 0) {
            return std::nullopt;  // below 10^-4: the formatter writes an exponent
        }
        const auto unit = static_cast<std::int64_t>(scale);
        char digits[40];
        char* end = digits;
        if (value < 0) {
            *end++ = '-';
        }
        end = std::to_chars(end, digits + sizeof digits, m / unit).ptr;
        std::int64_t fraction = m % unit;
        if (fraction != 0) {
            int places = k;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --places;
            }
            *end++ = '.';
            char* const first = end;
            end += places;
            for (char* at = end; at != first; fraction /= 10) {
                *--at = static_cast<char>('0' + fraction % 10);
            }
        }
        return std::string(digits, end);
    }
    return std::nullopt;
}

std::string numberText(double value) {
    // Whole numbers that a double holds exactly keep every digit (a 学号 stored as a number).
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    if (!std::isfinite(value)) {
        return text::fromNumber(value);
    }
    if (value == std::trunc(value) && std::fabs(value) < kExactLimit) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
        return std::string(digits, end);
    }
    if (auto text = shortDecimalText(value)) {
        return std::move(*text);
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

std::string cellTextWithin(const workbook::Cell& cell, std::size_t width) {
    using Type = workbook::Cell::Type;
    if (cell.type != Type::Text && cell.type != Type::Error) {
        return std::string(text::cutToWidth(cellText(cell), width));
    }
    // Each character becomes at least one byte, so the first width + 4 characters give at least the
    // first width + 4 bytes of the whole conversion: enough to frame every character that starts
    // within the width (a GB18030 character is at most 4 bytes) as the whole text frames it.
    constexpr std::size_t kLongestCharacter = 4;
    const std::string gbk = gbkOf(text::utf8Prefix(cell.text, width + kLongestCharacter));
    return std::string(text::cutToWidth(gbk, width));
}

bool writeCellText(tables::TableStore& store, int fieldNumber, const workbook::Cell& cell) {
    // Any field but a text field refuses a text whatever it is.
    const tables::TableData* table = store.currentData();
    const tables::FieldDef* field = table != nullptr ? table->field(fieldNumber) : nullptr;
    const bool text = field != nullptr && field->type == tables::FieldType::Text;
    return store.writeText(fieldNumber, cellTextWithin(cell, text ? static_cast<std::size_t>(field->width) : 0));
}

}  // namespace quorvel::import
