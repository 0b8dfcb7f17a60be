// SPDX-License-Identifier: MIT
#include "creation_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program_runner.h"

namespace {

std::string text_of(std::int32_t stamp, const char* tz) {
    set_environment("TZ", tz);
    return creation_time_text(stamp).text;
}

struct StampCase {
    std::int32_t stamp;
    const char* tz;  // nullptr: TZ absent
    const char* text;
};

const StampCase STAMP_CASES[] = {
    // Under the default zone.
    {631152000, nullptr, "Sun Dec 31 19:00:00 1989\n"},
    {647092800, nullptr, "Wed Jul 04 08:00:00 1990\n"},
    {671007599, nullptr, "Sun Apr 07 01:59:59 1991\n"},   // first Sunday of April, just before 02:00 standard time
    {671007600, nullptr, "Sun Apr 07 03:00:00 1991\n"},   // 02:00 standard time, shown in daylight time
    {688546799, nullptr, "Sun Oct 27 02:59:59 1991\n"},   // last Sunday of October, still daylight time
    {688546800, nullptr, "Sun Oct 27 02:00:00 1991\n"},   // 02:00 standard time: the hour shows twice
    {513172800, nullptr, "Sun Apr 06 07:00:00 1986\n"},   // first Sunday of April 1986: still standard time
    {514969200, nullptr, "Sun Apr 27 03:00:00 1986\n"},   // last Sunday of April 1986: daylight time begins
    {1173960000, nullptr, "Thu Mar 15 07:00:00 2007\n"},  // March is standard time in every year
    {699364800, nullptr, "Sat Feb 29 07:00:00 1992\n"},
    {951800400, nullptr, "Tue Feb 29 00:00:00 2000\n"},
    {678342600, nullptr, "Mon Jul 01 00:30:00 1991\n"},  // the daylight hour moves day, weekday and month
    {18000, nullptr, "Thu Jan 01 00:00:00 1970\n"},
    {2147483647, nullptr, "Mon Jan 18 22:14:07 2038\n"},
    // Local standard time before 1970: the same calendar, counted back.
    {-1, nullptr, "Wed Dec 31 18:59:59 1969\n"},
    {0, nullptr, "Wed Dec 31 19:00:00 1969\n"},
    {-2147483648, nullptr, "Fri Dec 13 15:45:52 1901\n"},
    {-14182940, nullptr, "Sun Jul 20 16:17:40 1969\n"},  // daylight time before 1970 too
    {-21488401, nullptr, "Sun Apr 27 01:59:59 1969\n"},  // the rule for 1986 and earlier: last Sunday of April
    {-21488400, nullptr, "Sun Apr 27 03:00:00 1969\n"},
    // Zones far enough west or east to reach 1900 and 2100, which are no leap years.
    {-2131891201, "AAA20000", "Wed Feb 28 23:59:59 1900\n"},
    {-2131891200, "AAA20000", "Thu Mar 01 00:00:00 1900\n"},
    {1960059599, "AAA-596523", "Sun Feb 28 23:59:59 2100\n"},
    {1960059600, "AAA-596523", "Mon Mar 01 00:00:00 2100\n"},
};

TEST(CreationTimeText, ShowsEachStampInItsZone) {
    for (const StampCase& c : STAMP_CASES) {
        EXPECT_EQ(text_of(c.stamp, c.tz), c.text) << c.stamp << " TZ=" << (c.tz != nullptr ? c.tz : "(absent)");
    }
}

// 1991-07-01 12:00:00 UTC and 1991-01-15 12:00:00 UTC.
constexpr std::int32_t JULY_STAMP = 678369600;
constexpr std::int32_t JANUARY_STAMP = 663940800;

struct ZoneCase {
    const char* tz;   // nullptr: TZ absent
    bool understood;  // read as written, not the default zone for a malformed value
    std::int32_t zone_offset;
    bool has_daylight;
    const char* july_text;
    const char* january_text;
};

const ZoneCase ZONE_CASES[] = {
    {nullptr, false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    // Malformed: the default zone.
    {"", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"UTC", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"E1T5", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"ESTX5", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST+X", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST+", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"America/New_York", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"\xC4\xD6\xDC"
     "1",
     false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    // Blanks count as they are written: no letter before the hours.
    {" GMT0", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"\tPST8PDT", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    // An hour count whose seconds do not fit in 32 bits is malformed too.
    {"AAA596524", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"AAA-596524", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"AAA99999999999999999999", false, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"AAA596523", true, 2147482800, false, "Wed Jun 13 09:00:00 1923\n", "Thu Dec 28 09:00:00 1922\n"},
    {"AAA-596523", true, -2147482800, false, "Sat Jul 19 15:00:00 2059\n", "Sun Feb 02 15:00:00 2059\n"},
    // Well formed.
    {"EST5EDT", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"est5edt", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST+5EDT", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST5:30EDT", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST5EDT,M3.2.0,M11.1.0", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"XYZ5 DST", true, 18000, true, "Mon Jul 01 08:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST5", true, 18000, false, "Mon Jul 01 07:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"EST5E1T", true, 18000, false, "Mon Jul 01 07:00:00 1991\n", "Tue Jan 15 07:00:00 1991\n"},
    {"PST8PDT", true, 28800, true, "Mon Jul 01 05:00:00 1991\n", "Tue Jan 15 04:00:00 1991\n"},
    {"GMT0", true, 0, false, "Mon Jul 01 12:00:00 1991\n", "Tue Jan 15 12:00:00 1991\n"},
    {"UTC0XY", true, 0, false, "Mon Jul 01 12:00:00 1991\n", "Tue Jan 15 12:00:00 1991\n"},
    {"CET-1CEST", true, -3600, true, "Mon Jul 01 14:00:00 1991\n", "Tue Jan 15 13:00:00 1991\n"},
    {"IST-5:30", true, -18000, false, "Mon Jul 01 17:00:00 1991\n", "Tue Jan 15 17:00:00 1991\n"},
    {"ABC-12", true, -43200, false, "Tue Jul 02 00:00:00 1991\n", "Wed Jan 16 00:00:00 1991\n"},
};

TEST(CreationTimeText, FollowsTheZoneThatTzNames) {
    for (const ZoneCase& c : ZONE_CASES) {
        const std::string shown = c.tz != nullptr ? c.tz : "(absent)";
        const LocalZone zone = read_local_zone(c.tz != nullptr ? std::optional<std::string_view>(c.tz) : std::nullopt);
        EXPECT_EQ(zone.zone_offset, c.zone_offset) << shown;
        EXPECT_EQ(zone.has_daylight, c.has_daylight) << shown;
        if (c.tz != nullptr) {
            EXPECT_EQ(is_understood_zone(c.tz), c.understood) << shown;
        }
        EXPECT_EQ(text_of(JULY_STAMP, c.tz), c.july_text) << shown;
        EXPECT_EQ(text_of(JANUARY_STAMP, c.tz), c.january_text) << shown;
    }
}

TEST(ReadLocalZone, KeepsTheNamesAsWritten) {
    const struct {
        const char* tz;
        const char* standard_name;
        const char* daylight_name;
    } cases[] = {
        {"est5edt", "est", "edt"}, {"CET-1CEST", "CET", "CES"}, {"XYZ5 DST", "XYZ", "DST"},
        {"EST5", "EST", ""},       {"EST5E1T", "EST", ""},      {"UTC", "EST", "EDT"},
    };
    for (const auto& c : cases) {
        const LocalZone zone = read_local_zone(c.tz);
        EXPECT_STREQ(zone.standard_name, c.standard_name) << c.tz;
        EXPECT_STREQ(zone.daylight_name, c.daylight_name) << c.tz;
    }
}

// Every day follows the one before it, across the whole span that a stamp reaches
// in any zone: the calendar never skips, repeats or invents a day.
TEST(BreakDownTime, EachDayFollowsTheDayBefore) {
    CalendarTime previous = break_down_time(-50000LL * 86400);
    for (std::int64_t day = -49999; day <= 50000; ++day) {
        const CalendarTime next = break_down_time(day * 86400 + 86399);
        const bool same_month = next.year == previous.year && next.month == previous.month;
        const bool next_month = (next.year == previous.year && next.month == previous.month + 1) ||
                                (next.year == previous.year + 1 && next.month == 0 && previous.month == 11);
        ASSERT_TRUE((same_month && next.day == previous.day + 1) || (next_month && next.day == 1)) << day;
        ASSERT_EQ(next.weekday, (previous.weekday + 1) % 7) << day;
        ASSERT_EQ(next.hour * 3600 + next.minute * 60 + next.second, 86399) << day;
        previous = next;
    }
}

// Whatever the stamp and the zone, the text keeps its shape: 25 characters, the
// separators in their places and a line end last.
TEST(CreationTimeText, AlwaysHasTheSameShape) {
    std::vector<std::int32_t> stamps{INT32_MIN, INT32_MAX};
    for (std::int64_t stamp = INT32_MIN; stamp <= INT32_MAX; stamp += 65521) {
        stamps.push_back(static_cast<std::int32_t>(stamp));
    }
    for (const char* tz : {static_cast<const char*>(nullptr), "GMT0", "AAA596523BBB", "AAA-596523BBB", "ABC-12"}) {
        set_environment("TZ", tz);
        for (const std::int32_t stamp : stamps) {
            const std::string text = creation_time_text(stamp).text;
            ASSERT_EQ(text.size(), CREATION_TIME_TEXT_LENGTH) << stamp;
            ASSERT_EQ(text.substr(3, 1) + text.substr(7, 1) + text.substr(10, 1) + text.substr(19, 1), "    ") << text;
            ASSERT_EQ(text.substr(13, 1) + text.substr(16, 1), "::") << text;
            ASSERT_EQ(text.back(), '\n') << text;
        }
    }
}

TEST(UtcTimeText, ShowsEachStampInUtcWhateverTzSays) {
    set_environment("TZ", "CET-1CEST");
    const std::pair<std::int32_t, const char*> cases[] = {
        {678369600, "1991-07-01T12:00:00Z"}, {0, "1970-01-01T00:00:00Z"},         {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"}, {INT32_MAX, "2038-01-19T03:14:07Z"}, {INT32_MIN, "1901-12-13T20:45:52Z"},
    };
    for (const auto& [stamp, text] : cases) {
        EXPECT_STREQ(utc_time_text(stamp).text, text) << stamp;
    }
}

// The same calendar as the local text under a zone with no offset: every date and
// time agrees with what the report shows under TZ=GMT0.
TEST(UtcTimeText, AgreesWithTheReportUnderGmt) {
    constexpr const char* MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
    set_environment("TZ", "GMT0");
    for (std::int64_t stamp = INT32_MIN; stamp <= INT32_MAX; stamp += 7919 * 1013) {
        const std::string local = creation_time_text(static_cast<std::int32_t>(stamp)).text;
        const std::string month = std::to_string(std::string_view(MONTHS).find(local.substr(4, 3)) / 3 + 1);
        const std::string expected = local.substr(20, 4) + "-" + (month.size() == 1 ? "0" : "") + month + "-" +
                                     local.substr(8, 2) + "T" + local.substr(11, 8) + "Z";
        ASSERT_EQ(utc_time_text(static_cast<std::int32_t>(stamp)).text, expected) << stamp;
    }
}

}  // namespace
