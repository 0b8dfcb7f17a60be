// SPDX-License-Identifier: MIT
#include "creation_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* WEEKDAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int MONTH_DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::int64_t SECONDS_PER_HOUR = 3600;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
// Any 400 consecutive Gregorian years hold 97 leap days.
constexpr int YEARS_PER_CYCLE = 400;
constexpr std::int64_t DAYS_PER_CYCLE = 400 * 365 + 97;
// 1970-01-01 was a Thursday.
constexpr int WEEKDAY_OF_DAY_ZERO = 4;
// The largest hour count whose seconds fit in the signed 32-bit zone offset.
constexpr std::int64_t MAX_ZONE_HOURS = INT32_MAX / SECONDS_PER_HOUR;

constexpr int APRIL = 3;
constexpr int OCTOBER = 9;
// Daylight time begins and ends at this hour of local standard time.
constexpr int SWITCH_HOUR = 2;
// Daylight time began on the first Sunday of April from this year on, before it on
// the last Sunday of April.
constexpr int FIRST_YEAR_OF_EARLY_APRIL_SWITCH = 1987;

// Only ASCII counts: a zone value means the same under every locale.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int64_t floor_div(std::int64_t dividend, std::int64_t divisor) {
    const std::int64_t quotient = dividend / divisor;
    return (dividend % divisor != 0 && (dividend < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

std::int64_t floor_mod(std::int64_t dividend, std::int64_t divisor) {
    return dividend - floor_div(dividend, divisor) * divisor;
}

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_year(std::int64_t year) { return is_leap_year(year) ? 366 : 365; }

int days_in_month(std::int64_t year, int month) { return month == 1 && is_leap_year(year) ? 29 : MONTH_DAYS[month]; }

// The day of the month of the last Sunday on or before `limit_day` of the month of `time`.
int last_sunday_on_or_before(const CalendarTime& time, int limit_day) {
    const auto limit_weekday = floor_mod(time.weekday + (limit_day - time.day), 7);
    return limit_day - static_cast<int>(limit_weekday);
}

void copy_name(char (&name)[4], std::string_view letters) {
    for (std::size_t i = 0; i < 3; ++i) {
        name[i] = letters[i];
    }
    name[3] = '\0';
}

// The zone `value` names, or std::nullopt where it is malformed.
std::optional<LocalZone> zone_as_written(std::string_view value) {
    const bool well_formed = value.size() >= 4 && is_letter(value[0]) && is_letter(value[1]) && is_letter(value[2]) &&
                             (is_digit(value[3]) ||
                              ((value[3] == '+' || value[3] == '-') && value.size() >= 5 && is_digit(value[4])));
    if (!well_formed) {
        return std::nullopt;
    }
    LocalZone zone{};
    copy_name(zone.standard_name, value);

    std::size_t next = 3;
    const bool east = value[next] == '-';
    if (!is_digit(value[next])) {
        ++next;
    }
    std::int64_t hours = 0;
    for (; next < value.size() && is_digit(value[next]); ++next) {
        hours = hours * 10 + (value[next] - '0');
        if (hours > MAX_ZONE_HOURS) {
            return std::nullopt;
        }
    }
    zone.zone_offset = static_cast<std::int32_t>((east ? -hours : hours) * SECONDS_PER_HOUR);

    // The daylight name can only begin at the first letter after the hours' sign or
    // first digit; when no three letters begin there, there is no daylight time.
    for (std::size_t at = 4; at < value.size(); ++at) {
        if (is_letter(value[at])) {
            if (at + 3 <= value.size() && is_letter(value[at + 1]) && is_letter(value[at + 2])) {
                zone.has_daylight = true;
                copy_name(zone.daylight_name, value.substr(at));
            }
            break;
        }
    }
    return zone;
}

}  // namespace

LocalZone read_local_zone(std::optional<std::string_view> tz_value) {
    return tz_value ? zone_as_written(*tz_value).value_or(DEFAULT_ZONE) : DEFAULT_ZONE;
}

bool is_understood_zone(std::string_view tz_value) { return zone_as_written(tz_value).has_value(); }

CalendarTime break_down_time(std::int64_t seconds) {
    CalendarTime time{};
    const std::int64_t days = floor_div(seconds, SECONDS_PER_DAY);
    const std::int64_t second_of_day = seconds - days * SECONDS_PER_DAY;
    time.hour = static_cast<int>(second_of_day / SECONDS_PER_HOUR);
    time.minute = static_cast<int>(second_of_day / 60 % 60);
    time.second = static_cast<int>(second_of_day % 60);
    time.weekday = static_cast<int>(floor_mod(days + WEEKDAY_OF_DAY_ZERO, 7));

    // Whole 400-year cycles are counted at once, so only the years of one cycle are walked.
    const std::int64_t cycles = floor_div(days, DAYS_PER_CYCLE);
    std::int64_t day_of_year = days - cycles * DAYS_PER_CYCLE;
    std::int64_t year = 1970 + cycles * YEARS_PER_CYCLE;
    while (day_of_year >= days_in_year(year)) {
        day_of_year -= days_in_year(year);
        ++year;
    }
    int month = 0;
    while (day_of_year >= days_in_month(year, month)) {
        day_of_year -= days_in_month(year, month);
        ++month;
    }
    time.year = static_cast<int>(year);
    time.month = month;
    time.day = static_cast<int>(day_of_year) + 1;
    return time;
}

bool is_daylight_time(const CalendarTime& standard_time) {
    const CalendarTime& t = standard_time;
    if (t.month == APRIL) {
        const int switch_day = last_sunday_on_or_before(t, t.year >= FIRST_YEAR_OF_EARLY_APRIL_SWITCH ? 7 : 30);
        return t.day != switch_day ? t.day > switch_day : t.hour >= SWITCH_HOUR;
    }
    if (t.month == OCTOBER) {
        const int switch_day = last_sunday_on_or_before(t, 31);
        return t.day != switch_day ? t.day < switch_day : t.hour < SWITCH_HOUR;
    }
    return t.month > APRIL && t.month < OCTOBER;
}

CreationTimeText creation_time_text(std::int32_t stamp) {
    const char* tz = std::getenv("TZ");
    const LocalZone zone = read_local_zone(tz != nullptr ? std::optional<std::string_view>(tz) : std::nullopt);
    const std::int64_t standard_time = std::int64_t{stamp} - zone.zone_offset;
    CalendarTime shown = break_down_time(standard_time);
    if (zone.has_daylight && is_daylight_time(shown)) {
        shown = break_down_time(standard_time + SECONDS_PER_HOUR);
    }
    CreationTimeText text{};
    std::snprintf(text.text, sizeof text.text, "%s %s %02d %02d:%02d:%02d %4d\n", WEEKDAY_NAMES[shown.weekday],
                  MONTH_NAMES[shown.month], shown.day, shown.hour, shown.minute, shown.second, shown.year);
    return text;
}

UtcTimeText utc_time_text(std::int32_t stamp) {
    const CalendarTime time = break_down_time(stamp);
    // Room for any int in each field, though a 32-bit stamp keeps the text to its length.
    char formatted[96];
    std::snprintf(formatted, sizeof formatted, "%04d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month + 1, time.day,
                  time.hour, time.minute, time.second);
    UtcTimeText text{};
    std::memcpy(text.text, formatted, UTC_TIME_TEXT_LENGTH);
    return text;
}
