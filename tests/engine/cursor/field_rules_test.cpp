// Field defaults put into new records and minimum and maximum values checked on writes, for every type
// that takes them, with the clock fixed.

#include <gtest/gtest.h>

#include <cstring>

#include "cursor_support.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/dateutils.h"

using namespace cursor_test;

namespace {

// 14 March 2024, 10:30:15.250
const TDateTime kNow = EncodeDate(2024, 3, 14) + EncodeTime(10, 30, 15, 250);

// One field of the test table. The default and both limits are kept as text, the form the field
// definition's setters take, so that the engine's own conversion from text is tested along with
// the checks.
struct TRule {
    const char* name;
    Byte type;
    Byte decimals;
    const char* defaultText;
    const char* minimum;
    const char* maximum;
};

// The order of the rows gives the field numbers: SetUp numbers them from 1, and Position relies on
// the same order. The tests find a row by its name, so a renamed row needs its new name there too.
const TRule kRules[] = {
    {"Flag", ntBoolean, 0, "True", "", "True"},
    {"Small", ntSmallInt, 0, "-7", "-10", "10"},
    {"Whole", ntInteger, 0, "42", "0", "100"},
    {"Count", ntWord, 0, "65000", "100", ""},
    {"Big", ntLargeInt, 0, "9007199254740993", "", "9007199254740993"},
    {"Real", ntFloat, 0, "2.5", "-1.5", "99.75"},
    {"Money", ntBCD, 2, "12.34", "0.01", "1000"},
    {"Day", ntDate, 0, "2020-02-29", "2000-01-01", "2030-12-31"},
    {"Today", ntDate, 0, "current_date", "", ""},
    {"Hour", ntTime, 0, "08:15:00", "07:00:00", "18:00:00"},
    {"Clock", ntTime, 0, "CURRENT_TIME", "", ""},
    {"Stamp", ntTimeStamp, 0, "2021-06-01 12:00:00", "2021-01-01 00:00:00", ""},
    {"StampNow", ntTimeStamp, 0, "CURRENT_TIMESTAMP", "", ""},
    {"StampDay", ntTimeStamp, 0, "Current_Date", "", ""},
};

class FieldRules : public ::testing::Test {
protected:
    // Builds a one-table database out of kRules. The record buffer is sized only after
    // CreateTable, when the cursor has the structure from which the record size comes.
    void SetUp() override {
        // Today, Clock, StampNow and StampDay take their defaults from the current time. The tests
        // compare these with kNow to the millisecond, so the clock has to stand still before a
        // record is initialised.
        SetClock([] { return kNow; });
        use = std::make_unique<TDatabaseUse>(folder.Path());
        cursor = &use->NewCursor("rules", true);
        TTableStructure structure;
        Word number = 1;
        for (const TRule& rule : kRules) {
            TFieldDefinition field = MakeFieldDefinition(number++, rule.name, rule.type, 0, 0, rule.decimals);
            field.SetDefaultValueText(rule.defaultText);
            field.SetMinValueText(rule.minimum);
            field.SetMaxValueText(rule.maximum);
            structure.Fields.push_back(field);
        }
        cursor->CreateTable(structure);
        record.assign(std::size_t(cursor->RecordSize()), 0);
    }
    // The cursor was handed out by the database use and must not be touched after the reset. The
    // fixed clock is taken away last, so that it does not reach the tests that follow.
    void TearDown() override {
        use.reset();
        SetClock(nullptr);
    }
    // Field numbers count from 1, so the row at index 2, "Whole", is field 3. An unknown name
    // gives 0, which is no number of this table.
    Integer Position(const char* name) {
        for (Integer i = 0; i < Integer(std::size(kRules)); ++i)
            if (std::strcmp(kRules[i].name, name) == 0)
                return i + 1;
        return 0;
    }
    // T has to be the type the engine hands out for the field: Word for a boolean, Integer for a
    // date or a time, double for a timestamp. The buffer is passed by address alone, so a wrong T
    // is not noticed by the compiler.
    template <class T>
    T Value(const char* name) {
        T value{};
        EXPECT_TRUE(cursor->GetField(Position(name), record.data(), &value)) << name;
        return value;
    }
    // The code of appending the default record with one field changed.
    template <class T>
    Word AppendWith(const char* name, T value) {
        // Starting from the defaults again drops the change of the call before. As the defaults
        // pass their limits, a refusal can come only from the field set here.
        cursor->InitRecord(record.data());
        cursor->PutField(Position(name), record.data(), &value);
        return CodeOf([&] { cursor->AppendRecord(record.data()); });
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::vector<Byte> record;
};

TEST_F(FieldRules, DefaultsOfEveryType) {
    cursor->InitRecord(record.data());
    EXPECT_EQ(Value<Word>("Flag"), 1);
    EXPECT_EQ(Value<SmallInt>("Small"), -7);
    EXPECT_EQ(Value<Integer>("Whole"), 42);
    EXPECT_EQ(Value<Word>("Count"), 65000);
    // This is 2^53 + 1. A conversion by way of double would give 9007199254740992 and fail here.
    EXPECT_EQ(Value<Int64>("Big"), 9007199254740993LL);
    EXPECT_EQ(Value<double>("Real"), 2.5);
    // Currency counts ten-thousandths, so 12.34 is the raw value 123400.
    EXPECT_EQ(TBCDToCurr(Value<TBCD>("Money")), Currency::FromRaw(123400));
    EXPECT_EQ(Value<Integer>("Day"), DateTimeToTimeStamp(EncodeDate(2020, 2, 29)).Date);
    EXPECT_EQ(Value<Integer>("Today"), DateTimeToTimeStamp(kNow).Date);
    EXPECT_EQ(Value<Integer>("Hour"), (8 * 60 + 15) * 60 * 1000);
    // Times are milliseconds since midnight: 10:30:15.250 is 37,815 seconds and 250 ms, thus
    // 37,815,250.
    EXPECT_EQ(Value<Integer>("Clock"), ((10 * 60 + 30) * 60 + 15) * 1000 + 250);
    EXPECT_EQ(Value<double>("Stamp"), TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(2021, 6, 1) + 0.5)));
    EXPECT_EQ(Value<double>("StampNow"), TimeStampToMSecs(DateTimeToTimeStamp(kNow)));
    // A date put into a timestamp stands for its midnight: the day number times the 86,400,000
    // milliseconds of a day, with nothing left of 10:30:15.
    EXPECT_EQ(Value<double>("StampDay"), double(DateTimeToTimeStamp(kNow).Date) * 86400000.0);
    // The defaults pass their own limits.
    EXPECT_EQ(CodeOf([&] { cursor->AppendRecord(record.data()); }), 0);
}

// For most of the types a value just past a limit is refused with the code of that side, while a
// value equal to a limit is accepted. The accepted calls really add records, which the count at
// the end relies on.
TEST_F(FieldRules, LimitsOfEveryType) {
    auto bcd = [](double value) { return CurrToTBCD(2, Currency::FromDouble(value)); };
    auto day = [](Word y, Word m, Word d) { return DateTimeToTimeStamp(EncodeDate(y, m, d)).Date; };
    auto stamp = [](TDateTime value) { return TimeStampToMSecs(DateTimeToTimeStamp(value)); };
    EXPECT_EQ(AppendWith<Word>("Flag", 0), VANTOR_MAXVALERR); // true counts as below false
    EXPECT_EQ(AppendWith<SmallInt>("Small", -11), VANTOR_MINVALERR);
    EXPECT_EQ(AppendWith<SmallInt>("Small", 10), 0);
    EXPECT_EQ(AppendWith<Integer>("Whole", 101), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<Word>("Count", 99), VANTOR_MINVALERR);
    EXPECT_EQ(AppendWith<Word>("Count", 65535), 0);
    // 2^53 + 1 and 2^53 + 2 are one apart, which a double cannot tell.
    EXPECT_EQ(AppendWith<Int64>("Big", 9007199254740994LL), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<double>("Real", 99.76), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<double>("Real", -1.5), 0);
    EXPECT_EQ(AppendWith<TBCD>("Money", bcd(0)), VANTOR_MINVALERR);
    EXPECT_EQ(AppendWith<TBCD>("Money", bcd(1000.01)), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<TBCD>("Money", bcd(1000)), 0);
    EXPECT_EQ(AppendWith<Integer>("Day", day(1999, 12, 31)), VANTOR_MINVALERR);
    EXPECT_EQ(AppendWith<Integer>("Day", day(2031, 1, 1)), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<Integer>("Day", day(2030, 12, 31)), 0);
    EXPECT_EQ(AppendWith<Integer>("Hour", 6 * 3600 * 1000), VANTOR_MINVALERR);
    // One millisecond past 18:00:00 is enough to be refused.
    EXPECT_EQ(AppendWith<Integer>("Hour", 18 * 3600 * 1000 + 1), VANTOR_MAXVALERR);
    EXPECT_EQ(AppendWith<double>("Stamp", stamp(EncodeDate(2020, 12, 31) + 0.99)), VANTOR_MINVALERR);
    EXPECT_EQ(AppendWith<double>("Stamp", stamp(EncodeDate(2021, 1, 1))), 0);
    // Six calls above expect 0: Small 10, Count 65535, Real -1.5, Money 1000, Day 2030-12-31 and
    // Stamp 2021-01-01. A refused append that still left a record would raise the count.
    EXPECT_EQ(cursor->GetRecordCount(), 6);
}

} // namespace
