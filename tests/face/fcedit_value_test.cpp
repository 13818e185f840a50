// Typed values: what each kind takes whole and what it refuses, with the reason; and the checked read of
// a plain box.

#include "face_fixture.h"
#include "stage.h"

#include "face/fcedit.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "platform/rtl/dateutils.h"

namespace {

// Table-driven checks of the typed-value reader, followed by checks of the calls that read a plain
// box. Each case becomes a rule through RuleOf, ReadTypedValue applies that rule to the text, and
// ReadBack turns an accepted value into text again for comparison. The expected outcome isn't
// stored separately: an empty read text means the case must be refused. An accepted empty value
// therefore can't be a row here and is tested after the loop. The plain-box test goes through the
// ReadEdit calls, which also move the focus, count refusals and show the hint.
struct ValueCase {
    TValueKind kind;
    int min, max; // 0, 0: the kind's widest range
    const char* text;
    const char* read; // the value as the edits write it; "" when refused
    const char* message; // the reason when refused
};

// Either limit being non-zero replaces both, so a range of 0 to 2000 does set a minimum of 0. The
// limits are in the kind's own unit: for a duration, 15 and 1425 are minutes and appear in the
// message as 00:15 and 23:45.
TValueRule RuleOf(const ValueCase& c) {
    TValueRule rule = DefaultValueRule(c.kind, "Value");
    if (c.min != 0 || c.max != 0) {
        rule.Min = Currency(c.min);
        rule.Max = Currency(c.max);
    }
    return rule;
}

// The value lies in a different member for each kind, so a new kind that doesn't use Number needs
// its own case here. Dates are cut to whole days before they are written as text.
AnsiString ReadBack(TValueKind kind, const TTypedValue& v) {
    switch (kind) {
    case vkMoney:
        return TypedValueText(kind, v.Money);
    case vkDate:
        return TypedValueText(kind, Currency(static_cast<long long>(v.Date)));
    default:
        return TypedValueText(kind, Currency(static_cast<long long>(v.Number)));
    }
}

} // namespace

TEST_F(FaceTest, TypedValuesAreTakenWholeOrRefusedWithTheReason) {
    // A missing value has its own message, without the "Invalid value" opening. A mask with
    // nothing filled in, such as "__/__/____" or "  :  ", counts as missing too.
    const char* empty = "Field 'Value' must have a value";
    // The expected reasons show the order of the checks: form first, then range. For a whole
    // number "2147483648" is well formed and fails on the range, while the twenty-digit text fails
    // as a number. Money takes up to four decimals, so "12.505" passes and "12.50001" does not.
    // Refused text is quoted in the reason unless it contains slashes, and mask underscores are
    // dropped from the quote, so "07:5_" is reported as '07:5'.
    const ValueCase cases[] = {
        // Whole numbers.
        {vkNumber, 1, 10, "7", "7", ""},
        {vkNumber, 1, 10, " 7 ", "7", ""},
        {vkNumber, 1, 10, "abc", "", "Invalid value for the field Value\r'abc' is not a whole number"},
        {vkNumber, 1, 10, "x7", "", "Invalid value for the field Value\r'x7' is not a whole number"},
        {vkNumber, 1, 10, "7x", "", "Invalid value for the field Value\r'7x' is not a whole number"},
        {vkNumber, 1, 10, "-1", "", "Invalid value for the field Value\rThe allowed range is 1 to 10"},
        {vkNumber, 1, 10, "15", "", "Invalid value for the field Value\rThe allowed range is 1 to 10"},
        {vkNumber, 1, 10, "12,50", "", "Invalid value for the field Value\r'12,50' is not a whole number"},
        {vkNumber, 1, 10, "2.5", "", "Invalid value for the field Value\r'2.5' is not a whole number"},
        {vkNumber, 1, 10, "", "", empty},
        {vkNumber, 0, 0, "-2147483648", "-2147483648", ""},
        {vkNumber, 0, 0, "2147483648", "", "Invalid value for the field Value\rThe allowed range is -2147483648 to 2147483647"},
        {vkNumber, 0, 0, "99999999999999999999", "", "Invalid value for the field Value\r'99999999999999999999' is not a whole number"},
        // Years.
        {vkYear, 0, 0, "2026", "2026", ""},
        {vkYear, 0, 0, "0", "", "Invalid value for the field Value\rThe allowed range is 1 to 9999"},
        {vkYear, 0, 0, "10000", "", "Invalid value for the field Value\rThe allowed range is 1 to 9999"},
        {vkYear, 0, 0, "twenty", "", "Invalid value for the field Value\r'twenty' is not a year"},
        // Money: a point for pence, commas only between groups of three digits.
        {vkMoney, 0, 2000, "12.50", "12.5", ""},
        {vkMoney, 0, 2000, "1,250.00", "1250", ""},
        {vkMoney, 0, 2000, "\xA3" "35", "35", ""},
        {vkMoney, 0, 2000, ".75", "0.75", ""},
        {vkMoney, 0, 2000, "12,50", "", "Invalid value for the field Value\r'12,50' is not an amount of money"},
        {vkMoney, 0, 2000, "1,25.00", "", "Invalid value for the field Value\r'1,25.00' is not an amount of money"},
        {vkMoney, 0, 2000, "12.505", "12.505", ""},
        {vkMoney, 0, 2000, "12.50001", "", "Invalid value for the field Value\r'12.50001' is not an amount of money"},
        {vkMoney, 0, 2000, "abc", "", "Invalid value for the field Value\r'abc' is not an amount of money"},
        {vkMoney, 0, 2000, "12.5.0", "", "Invalid value for the field Value\r'12.5.0' is not an amount of money"},
        {vkMoney, 0, 2000, "-1", "", "Invalid value for the field Value\rThe allowed range is 0 to 2000"},
        {vkMoney, 0, 2000, "2000.01", "", "Invalid value for the field Value\rThe allowed range is 0 to 2000"},
        {vkMoney, 0, 2000, "31/02/2024", "", "Invalid value for the field Value\rThe text typed is not an amount of money"},
        {vkMoney, -500, 500, "-\xA3" "50", "-50", ""},
        {vkMoney, 0, 2000, "", "", empty},
        // Dates: day, month and a year of four digits, each whole.
        {vkDate, 0, 0, "29/02/2024", "29/02/2024", ""},
        {vkDate, 0, 0, "1/3/2024", "01/03/2024", ""},
        {vkDate, 0, 0, "31/02/2024", "", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "14/12/20__", "", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "14/12/26", "", "Invalid value for the field Value\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "14/12/1220", "", "Invalid value for the field Value\rThe allowed range is 1 January 1753 to 31 December 9999"},
        {vkDate, 0, 0, "abc", "", "Invalid value for the field Value\r'abc' is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "12,50", "", "Invalid value for the field Value\r'12,50' is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "-1", "", "Invalid value for the field Value\r'-1' is not a valid date\rType the date as DD MM YYYY"},
        {vkDate, 0, 0, "__/__/____", "", empty},
        // Times of day and durations in minutes.
        {vkHMTime, 0, 0, "07:30", "07:30", ""},
        {vkHMTime, 0, 0, "9", "09:00", ""},
        {vkHMTime, 0, 0, "24:00", "", "Invalid value for the field Value\rThe allowed range is 00:00 to 23:59"},
        {vkHMTime, 0, 0, "07:75", "", "Invalid value for the field Value\r'07:75' is not a time of day (hh:mm)"},
        {vkHMTime, 0, 0, "07:5_", "", "Invalid value for the field Value\r'07:5' is not a time of day (hh:mm)"},
        {vkHMTime, 0, 0, "-1", "", "Invalid value for the field Value\r'-1' is not a time of day (hh:mm)"},
        {vkHMTime, 0, 0, "abc", "", "Invalid value for the field Value\r'abc' is not a time of day (hh:mm)"},
        {vkHMTime, 0, 0, "  :  ", "", empty},
        {vkDuration, 15, 1425, "01:30", "01:30", ""},
        {vkDuration, 15, 1425, "00:10", "", "Invalid value for the field Value\rThe allowed range is 00:15 to 23:45"},
        {vkDuration, 0, 0, "99:59", "99:59", ""},
        {vkDuration, 0, 0, "050010:00", "", "Invalid value for the field Value\rThe allowed range is 00:00 to 99:59"},
        {vkDuration, 0, 0, "12,50", "", "Invalid value for the field Value\r'12,50' is not a duration (hh:mm)"},
    };
    for (const ValueCase& c : cases) {
        TTypedValue v;
        AnsiString message;
        const bool ok = ReadTypedValue(c.text, RuleOf(c), v, message);
        // The case text is added to the failure message because the loop runs on after a mismatch,
        // and the line number alone would not tell which row failed.
        EXPECT_EQ(ok, *c.read != 0) << c.kind << " '" << c.text << "'";
        // The branch follows the actual result, not the expected one. When a text that should pass
        // is refused, the message comparison then fails as well and prints the reason given.
        if (ok) {
            EXPECT_FALSE(v.Empty);
            EXPECT_EQ(ReadBack(c.kind, v), c.read) << c.kind << " '" << c.text << "'";
        } else {
            EXPECT_EQ(message, c.message) << c.kind << " '" << c.text << "'";
        }
    }
    // An empty text is a value only where the rule allows it, and then reads as the empty value.
    TValueRule optional = DefaultValueRule(vkDate, "Paid");
    // Allowing empty has to be asked for: the same kind of blank date is refused in the table
    // above, where the rule keeps its defaults.
    optional.AllowEmpty = true;
    TTypedValue v;
    AnsiString message;
    ASSERT_TRUE(ReadTypedValue("  /  /    ", optional, v, message));
    EXPECT_TRUE(v.Empty);
    // The empty date has a value of its own and is not 0, which is an ordinary day in TDateTime.
    // Code that tests for a missing date must not compare with zero.
    EXPECT_DOUBLE_EQ(v.Date, -693594.0);
}

TEST_F(FaceTest, APlainBoxIsReadOnlyThroughTheCheck) {
    TStage stage(nullptr);
    auto* box = stage.Put<TfcEdit>(10, 10, 100, 22);
    auto* other = stage.Put<TfcEdit>(10, 50, 100, 22);
    stage.Show();
    // The focus starts on the other box, so finding it on the first one later proves that the
    // refused read moved it.
    other->SetFocus();
    box->SetText("12,50");
    // 7 lies inside the allowed range and differs from the amount typed, so any write during the
    // refused read would show.
    Currency amount = Currency(7);
    const unsigned refusals = ValueRefusals;
    EXPECT_FALSE(ReadEditMoney(box, "Amount", Currency(0), Currency(1000), amount));
    EXPECT_EQ(amount, Currency(7)) << "a refused read leaves the value";
    EXPECT_EQ(ValueRefusals, refusals + 1);
    EXPECT_TRUE(box->Focused()) << "the focus goes back to the box";
    // All five characters of "12,50" are selected, so the next typing replaces the refused text.
    EXPECT_EQ(box->SelLength(), 5) << "with its text selected";
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_EQ(ErrHint->HintText(), "Invalid value for the field Amount\r'12,50' is not an amount of money");
    // The hint is hidden by hand here, so the check after the next read shows that a successful
    // read brings up no new one.
    ErrHint->HideHint();
    box->SetText("12.50");
    ASSERT_TRUE(ReadEditMoney(box, "Amount", Currency(0), Currency(1000), amount));
    EXPECT_EQ(amount, Currency::FromDouble(12.5));
    EXPECT_FALSE(ErrHint->ErrShowing());

    int copies = 3;
    box->SetText("x7");
    EXPECT_FALSE(ReadEditInteger(box, "Copies", 1, 99, copies));
    EXPECT_EQ(copies, 3);
    // The upper limit is itself allowed: 99 passes with a range of 1 to 99.
    box->SetText("99");
    EXPECT_TRUE(ReadEditInteger(box, "Copies", 1, 99, copies));
    EXPECT_EQ(copies, 99);
    // Starting from 0 makes the empty date visible as a real write, since that value differs from
    // 0.
    TDateTime date = 0;
    box->SetText("31/02/2024");
    EXPECT_FALSE(ReadEditDate(box, "From", date));
    box->SetText("");
    // The last argument lets the empty box through. The read then succeeds and stores the empty
    // date instead of leaving the variable as it was.
    EXPECT_TRUE(ReadEditDate(box, "From", date, true));
    EXPECT_DOUBLE_EQ(date, -693594.0);
    int minutes = 0;
    // 25:00 would be 1500 minutes, above the limit of 1439. 23:59 is 23 * 60 + 59 = 1439, exactly
    // on it, and is accepted.
    box->SetText("25:00");
    EXPECT_FALSE(ReadEditMinutes(box, "Start", vkHMTime, 0, 1439, minutes));
    box->SetText("23:59");
    EXPECT_TRUE(ReadEditMinutes(box, "Start", vkHMTime, 0, 1439, minutes));
    EXPECT_EQ(minutes, 1439);
    // Refusals above bring up the hint, so it is put away before the test ends.
    ErrHint->HideHint();
}
