// SPDX-License-Identifier: MIT
// read_local_zone and creation_time_text over arbitrary TZ values and stamps.
// Input: byte 0 says whether TZ is set (its low bit), bytes 1 to 4 are the stamp,
// big-endian, and the rest is the TZ value (up to its first NUL byte, as the
// environment holds it). The text must always be 25 characters ending in the line
// end, every field in its range, and the moment shown must be the stamp in the
// zone read, shifted by the daylight hour or not, by a calendar counted here apart
// from the program's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "creation_time.h"
#include "expectation.h"
#include "reference_check.h"

namespace {

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t LARGEST_ZONE_OFFSET = 596523 * std::int64_t{3600};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool three_letters(const char (&name)[4]) {
    return is_ascii_letter(name[0]) && is_ascii_letter(name[1]) && is_ascii_letter(name[2]) && name[3] == '\0';
}

bool same_zone(const LocalZone& a, const LocalZone& b) {
    return a.zone_offset == b.zone_offset && a.has_daylight == b.has_daylight &&
           std::strcmp(a.standard_name, b.standard_name) == 0 && std::strcmp(a.daylight_name, b.daylight_name) == 0;
}

// The civil date of a day count from 1970-01-01, by whole 400-year eras counted from
// 0000-03-01, so that it shares nothing with the program's year-by-year walk.
struct Civil {
    std::int64_t year;
    int month;  // 0 to 11
    int day;    // 1 to 31
    int weekday;
    int hour, minute, second;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

Civil civil_from_seconds(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t second_of_day = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
    Civil civil{};
    civil.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    civil.month = static_cast<int>(shifted_month < 10 ? shifted_month + 2 : shifted_month - 10);
    civil.year = year_of_era + era * 400 + (civil.month <= 1 ? 1 : 0);
    civil.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // day 0 was a Thursday
    civil.hour = static_cast<int>(second_of_day / 3600);
    civil.minute = static_cast<int>(second_of_day / 60 % 60);
    civil.second = static_cast<int>(second_of_day % 60);
    return civil;
}

std::string text_of(const Civil& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4lld\n", WEEKDAYS[c.weekday], MONTHS[c.month], c.day,
                  c.hour, c.minute, c.second, static_cast<long long>(c.year));
    return text;
}

bool digits_in_range(const std::string& text, std::size_t at, int low, int high) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') {
        return false;
    }
    const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return value >= low && value <= high;
}

bool is_one_of(const std::string& text, std::size_t at, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        if (text.compare(at, 3, names[i]) == 0) {
            return true;
        }
    }
    return false;
}

void check_zone(std::optional<std::string_view> value) {
    const LocalZone zone = read_local_zone(value);
    const std::string shown = value ? "TZ=" + std::string(*value) : "TZ absent";
    if (same_zone(zone, DEFAULT_ZONE)) {
        return;
    }
    expect(value.has_value(), "an absent TZ gave another zone than the default", shown);
    expect(zone.zone_offset % 3600 == 0, "the zone offset is not whole hours", shown);
    expect(zone.zone_offset >= -LARGEST_ZONE_OFFSET && zone.zone_offset <= LARGEST_ZONE_OFFSET,
           "the zone offset is out of range", shown);
    expect(three_letters(zone.standard_name) && value->compare(0, 3, zone.standard_name) == 0,
           "the standard name is not the value's first three letters", shown);
    expect(zone.has_daylight ? three_letters(zone.daylight_name) : zone.daylight_name[0] == '\0',
           "the daylight name does not match has_daylight", shown);
}

void check_text(std::int32_t stamp, const LocalZone& zone, const std::string& shown_zone) {
    const std::string text = creation_time_text(stamp).text;
    const std::string what = "stamp " + std::to_string(stamp) + ", " + shown_zone + ": \"" + text + "\"";
    expect(text.size() == CREATION_TIME_TEXT_LENGTH && text.back() == '\n',
           "the text is not 25 characters and a line end", what);
    expect(is_one_of(text, 0, WEEKDAYS, 7) && is_one_of(text, 4, MONTHS, 12), "weekday or month name", what);
    expect(text[3] == ' ' && text[7] == ' ' && text[10] == ' ' && text[13] == ':' && text[16] == ':' && text[19] == ' ',
           "separators", what);
    expect(digits_in_range(text, 8, 1, 31) && digits_in_range(text, 11, 0, 23) && digits_in_range(text, 14, 0, 59) &&
               digits_in_range(text, 17, 0, 59) && digits_in_range(text, 20, 0, 99) && digits_in_range(text, 22, 0, 99),
           "a field out of its range", what);
    const std::int64_t standard_time = std::int64_t{stamp} - zone.zone_offset;
    const Civil standard = civil_from_seconds(standard_time);
    const Civil daylight = civil_from_seconds(standard_time + 3600);
    // The daylight hour is added only from April to October of standard time.
    const bool may_be_daylight = zone.has_daylight && standard.month >= 3 && standard.month <= 9;
    expect(text == text_of(standard) || (may_be_daylight && text == text_of(daylight)),
           "the text is not the stamp in the zone read", what + " expected \"" + text_of(standard) + "\"");
}

// setenv keeps every value it was ever given, so millions of distinct values would
// grow the process without end; one entry of our own, rewritten in place, does not.
constexpr std::size_t LONGEST_TZ_VALUE = 65536;
char tz_entry[3 + LONGEST_TZ_VALUE + 1] = "TZ=";

// Sets TZ to `value`, cut to LONGEST_TZ_VALUE bytes, or removes it when null; returns
// the value as set.
std::string set_tz(const std::string* value) {
    unsetenv("TZ");
    if (value == nullptr) {
        return {};
    }
    const std::string kept = value->substr(0, LONGEST_TZ_VALUE);
    std::memcpy(tz_entry + 3, kept.c_str(), kept.size() + 1);
    putenv(tz_entry);
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const bool tz_set = (data[0] & 1) != 0;
    const auto stamp = static_cast<std::int32_t>(big_endian_32(data + 1));
    const std::string raw_value(reinterpret_cast<const char*>(data + 5), size - 5);
    // Every byte of the value, NUL bytes included, for the zone reader itself.
    check_zone(tz_set ? std::optional<std::string_view>(raw_value) : std::nullopt);

    const std::string until_nul = raw_value.substr(0, raw_value.find('\0'));
    const std::string value = set_tz(tz_set ? &until_nul : nullptr);
    const LocalZone zone = read_local_zone(tz_set ? std::optional<std::string_view>(value) : std::nullopt);
    check_text(stamp, zone, tz_set ? "TZ=" + value : "TZ absent");
    return 0;
}
