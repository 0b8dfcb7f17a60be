// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The creation time of an archive shown in local time. The system keeps its own
// calendar, zone reading and daylight rule, so the text is the same on every
// platform and under every installed zone database.

// A local time zone as read from TZ.
struct LocalZone {
    std::int32_t zone_offset;  // seconds local standard time lies behind UTC; negative east of Greenwich
    bool has_daylight;         // whether the daylight rule applies
    char standard_name[4];     // three letters, terminated
    char daylight_name[4];     // three letters, or empty; terminated
};

// One moment broken down in the Gregorian calendar.
struct CalendarTime {
    int year;     // the full year, such as 1991
    int month;    // 0 = January to 11 = December
    int day;      // day of the month, 1 to 31
    int hour;     // 0 to 23
    int minute;   // 0 to 59
    int second;   // 0 to 59
    int weekday;  // 0 = Sunday to 6 = Saturday
};

// The zone used when TZ is absent or malformed: five hours behind UTC with daylight time.
inline constexpr LocalZone DEFAULT_ZONE = {18000, true, "EST", "EDT"};

// Characters in a creation time text: "Sun Dec 31 19:00:00 1989" and its line end.
inline constexpr std::size_t CREATION_TIME_TEXT_LENGTH = 25;

// A creation time text, terminated.
struct CreationTimeText {
    char text[CREATION_TIME_TEXT_LENGTH + 1];
};

// Characters in a creation time in UTC as ISO 8601: "1991-07-01T12:00:00Z".
inline constexpr std::size_t UTC_TIME_TEXT_LENGTH = 20;

// A creation time in UTC, terminated.
struct UtcTimeText {
    char text[UTC_TIME_TEXT_LENGTH + 1];
};

// Reads a TZ value (std::nullopt when TZ is absent) such as "EST5EDT" or "CET-1CEST":
// three letters, signed whole hours behind UTC, optionally three letters naming
// daylight time. Returns DEFAULT_ZONE for an absent or malformed value.
LocalZone read_local_zone(std::optional<std::string_view> tz_value);

// Whether `tz_value` is a TZ value that read_local_zone reads as written rather than
// giving DEFAULT_ZONE for, as " GMT0" (its blank first) is not.
bool is_understood_zone(std::string_view tz_value);

// Breaks `seconds` since 1970-01-01 00:00:00 down in the Gregorian calendar; negative
// counts lie before 1970. Exact for every count whose year fits in an int.
CalendarTime break_down_time(std::int64_t seconds);

// Whether daylight time applies at the local standard time `standard_time`, by the
// one rule used in every zone and every year.
bool is_daylight_time(const CalendarTime& standard_time);

// The text of `stamp` (seconds since 1970-01-01 00:00:00 UTC) in the zone that TZ
// names at the time of the call, such as "Mon Jul 01 08:00:00 1991\n".
CreationTimeText creation_time_text(std::int32_t stamp);

// The text of `stamp` in UTC as ISO 8601, such as "1991-07-01T12:00:00Z", by the
// same calendar, whatever TZ says.
UtcTimeText utc_time_text(std::int32_t stamp);
