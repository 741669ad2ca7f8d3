#include "ui/SortKey.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::ui {
namespace {

// GBK bytes of the date-time unit characters.
constexpr std::string_view kYear = "\xC4\xEA";    // 年
constexpr std::string_view kMonth = "\xD4\xC2";   // 月
constexpr std::string_view kDay = "\xC8\xD5";     // 日
constexpr std::string_view kHour = "\xCA\xB1";    // 时
constexpr std::string_view kMinute = "\xB7\xD6";  // 分
constexpr std::string_view kSecond = "\xC3\xEB";  // 秒

constexpr double kFirstDay = -657434.0;  // 100-01-01
constexpr double kLastDay = 2958465.0;   // 9999-12-31

std::string_view upToZero(std::string_view s) { return s.substr(0, std::min(s.find('\0'), s.size())); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct DateField {
    int maxDigits;
    bool blankFollows;        // a blank may follow (the day only)
    bool punctuationFollows;  // one of - / . : may follow
    std::string_view unit;    // the unit character that may follow
};

constexpr std::array<DateField, 6> kFields{{
    {4, false, true, kYear},
    {2, false, true, kMonth},
    {2, true, true, kDay},
    {2, false, true, kHour},
    {2, false, true, kMinute},
    {2, false, false, kSecond},
}};
constexpr std::size_t kDateFields = 3;  // year, month, day: required

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

}  // namespace

std::string textSortKey(std::string_view gbk, bool caseSensitive) {
    std::string key(upToZero(gbk));
    if (caseSensitive) {
        return key;
    }
    // A trail byte in a–z goes with its lead byte, untouched.
    for (std::size_t i = 0; i < key.size(); i += text::characterLength(key, i)) {
        if (key[i] >= 'a' && key[i] <= 'z') {
            key[i] = static_cast<char>(key[i] - 'a' + 'A');
        }
    }
    return key;
}

std::optional<double> textToDateTime(std::string_view gbk) {
    const std::string s = text::fullWidthToAscii(upToZero(gbk));
    if (s.empty()) {
        return std::nullopt;
    }
    std::array<int, 6> value{};  // year, month, day, hour, minute, second
    std::size_t i = 0;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        if (i == s.size()) {
            if (f < kDateFields) {
                return std::nullopt;
            }
            break;  // the time fields left count as 0
        }
        const DateField& field = kFields[f];
        int digits = 0;
        while (digits < field.maxDigits && i < s.size() && isDigit(s[i])) {
            value[f] = value[f] * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        const std::string_view rest = std::string_view(s).substr(i);
        if (rest.starts_with(field.unit)) {
            i += field.unit.size();
        } else if (!rest.empty() &&
                   ((field.blankFollows && rest[0] == ' ') ||
                    (field.punctuationFollows && std::string_view("-/.:").find(rest[0]) != std::string_view::npos))) {
            ++i;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    const auto [year, month, day, hour, minute, second] = value;
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - daysFromCivil(1899, 12, 30));
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    return days >= 0 ? days + fraction : days - fraction;
}

double dateTimeSortKey(std::string_view gbk) {
    const double d = std::clamp(textToDateTime(gbk).value_or(kFirstDay), kFirstDay, kLastDay);
    if (d >= 0) {
        return d;
    }
    return 2 * std::trunc(d) - d;
}

}  // namespace quorvel::ui
