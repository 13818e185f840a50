// The available-instructor search's rules: the free gaps of a day, the instructor filters and the orders
// of the instructors found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diary/ovufind.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"

namespace diary_test {
namespace {

std::vector<std::string> Lines(const TStrings& rows) {
    std::vector<std::string> lines;
    for (int i = 0; i < rows.Count(); ++i) lines.push_back(rows.Strings(i));
    return lines;
}

TEST(OvuFind, FreeGapsOfADayWithinTheWorkingHours) {
    Global.DateFormats[dfMedium] = "dd mmm yyyy";
    struct TCase {
        const char* name;
        std::vector<TDayBooking> bookings;
        int minGap;
        std::vector<std::string> rows; // between the header and the separator
    };
    const TCase cases[] = {
        {"back to back", {{480, 60}, {540, 60}}, 60, {"10:00|17:00=07:00"}},
        {"a booking inside a longer one", {{480, 240}, {540, 60}}, 60, {"12:00|17:00=05:00"}},
        {"only cancelled bookings", {{600, 60, true}}, 60, {"08:00|17:00=09:00"}},
        {"59 minutes is short, 60 is enough", {{539, 60}, {659, 302}}, 60, {"09:59|10:59=01:00"}},
        {"a booking before the working start", {{420, 120}}, 60, {"09:00|17:00=08:00"}},
        {"no booking at all", {}, 60, {"!"}},
        {"bookings and no gap long enough", {{480, 500}}, 60, {"#"}},
        {"gaps before, between and after", {{600, 60}, {780, 60}}, 30,
         {"08:00|10:00=02:00", "11:00|13:00=02:00", "14:00|17:00=03:00"}},
    };
    const TDateTime day = EncodeDate(2025, 3, 12);
    for (const TCase& c : cases) {
        TStringList rows;
        AddDayFreeTime(rows, day, 480, 1020, c.minGap, c.bookings);
        std::vector<std::string> expected{"12 Mar 2025"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        expected.push_back("");
        EXPECT_EQ(Lines(rows), expected) << c.name;
        for (int i = 0; i < rows.Count(); ++i)
            EXPECT_EQ(reinterpret_cast<intptr_t>(rows.Objects(i)), intptr_t(day)) << c.name;
    }
}

TEST(OvuFind, InstructorFilters) {
    // Working days: Monday bit 1 .. Sunday bit 64, and only for an active instructor.
    EXPECT_TRUE(IsOvuWorkingDay(true, 0x04, EncodeDate(2025, 3, 12)));  // Wednesday
    EXPECT_FALSE(IsOvuWorkingDay(true, 0x1F, EncodeDate(2025, 3, 16))); // Sunday
    EXPECT_TRUE(IsOvuWorkingDay(true, 0x40, EncodeDate(2025, 3, 16)));
    EXPECT_FALSE(IsOvuWorkingDay(false, 0x7F, EncodeDate(2025, 3, 12)));
    // Categories: all chosen ones, or any for none.
    EXPECT_TRUE(OvuHasCategories(0, 0));
    EXPECT_TRUE(OvuHasCategories(0x06, 0x07));
    EXPECT_FALSE(OvuHasCategories(0x06, 0x02));
    // Postcodes: at the start or after a comma, as typed.
    struct TCase {
        const char* filter;
        const char* postcodes;
        bool match;
    };
    for (const TCase& c : {TCase{"", "LS1", true}, TCase{"AB1", "AB1,CD2", true}, TCase{"AB1", "CD2,AB12", true},
                           TCase{"AB1", "XAB1", false}, TCase{"AB1", "cd2,ab1", false},
                           TCase{"AB1", "CD2, AB1", false}})
        EXPECT_EQ(OvuOperatesIn(c.filter, c.postcodes), c.match) << c.filter << " in " << c.postcodes;
}

TEST(OvuFind, OrdersOfTheInstructorsFound) {
    TVirtualData data;
    for (const char* row : {"08:30|3=Cat Cole", "12:00|2=amy Ames", "09:30|12=Bob Baker"})
        data.AddObject(row, new TAvailableTime);
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < data.Count(); ++i) names.push_back(data.Strings(i).substr(data.Strings(i).find('=') + 1));
        return names;
    };
    // Hours ascending lists the most hours first (hours compare as text).
    EXPECT_EQ(order(), (std::vector<std::string>{"amy Ames", "Bob Baker", "Cat Cole"}));
    data.SetSort(TVirtualData::skHours, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Cat Cole", "Bob Baker", "amy Ames"}));
    data.SetSort(TVirtualData::skBookings, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"amy Ames", "Cat Cole", "Bob Baker"}));
    data.SetSort(TVirtualData::skBookings, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Bob Baker", "Cat Cole", "amy Ames"}));
    data.SetSort(TVirtualData::skName, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Cat Cole", "Bob Baker", "amy Ames"}));
    data.Clear();
    EXPECT_EQ(data.Count(), 0);
}

} // namespace
} // namespace diary_test
