// Pick popups (their item lines, the values of their items, the date and period results on a fixed clock)
// and the themed hint windows.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Fixture for tests that open pick popups without a user. The clock stands at 10:15 on the last
// day of a 31-day month, so results that step by a month may have to clip the day; a test can call
// Fix again to move it. A test scripts a popup with Choose before it calls the function that opens
// it, then may read shown and dropped.
class PopsTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        Fix(2026, 3, 31); // a Tuesday
    }
    // The clock and the format settings are global and outlive the test. Both are put back before
    // the base class tears down, so a currency sign set by one test does not reach the captions of
    // the next.
    void TearDown() override {
        SetClock(nullptr);
        FormatSettings() = TFormatSettings::EnglishGB();
        FaceTest::TearDown();
    }
    // The moment is captured by value, so repeated reads of the clock agree. Its time of day is
    // not midnight, so a result that wrongly kept the time would differ from the midnights of D().
    static void Fix(Word y, Word m, Word d) {
        const TDateTime now = EncodeDateTime(y, m, d, 10, 15, 0, 0);
        SetClock([now] { return now; });
    }
    // The next popup chooses the item of that name ("" dismisses it); the captions it showed are kept.
    void Choose(const AnsiString& name) {
        // The callback runs later, when the popup opens, so the name is copied into it. It empties
        // shown first, so the captions are those of the latest popup and not a sum over several.
        AnswerNextPopupWith([this, name](TPopupMenu* p) -> TMenuItem* {
            shown.clear();
            for (int i = 0; i < p->Items()->Count(); ++i)
                shown.push_back(p->Items()->Items(i)->Caption());
            // Sampled inside the callback, because the pointer is null again by the time the popup
            // function has returned.
            dropped = PopupDropped;
            return name.empty() ? nullptr : dynamic_cast<TMenuItem*>(p->FindComponent(name));
        });
    }
    std::vector<AnsiString> shown;
    TPopupMenu* dropped = nullptr;
};

TDateTime D(Word y, Word m, Word d) {
    return EncodeDate(y, m, d);
}
// The last millisecond of the day, which is how periods of a week or longer end.
TDateTime DayEnd(Word y, Word m, Word d) {
    return EncodeDateTime(y, m, d, 23, 59, 59, 999);
}

} // namespace

TEST(PickItemLines, AreReadIntoNameClassCaptionAndColumnBreak) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* cls;
        const char* caption;
        bool barBreak;
    };
    // Blanks around the colon and the equals sign are optional, and a doubled quote inside a
    // caption stands for one quote. The flag is set by mbBarBreak alone: Q1 has mbBreak and still
    // expects false. A missing end, name, object keyword or closing quote makes the line fail.
    const Case cases[] = {
        {"object S0700: TMenuItem Caption = '07:00' end", true, "S0700", "TMenuItem", "07:00", false},
        {"object S0715: TMenuItem Caption = '+ 15' Break = mbBarBreak end", true, "S0715", "TMenuItem", "+ 15", true},
        {"  object P04:TfcMenuItem Caption='-' end", true, "P04", "TfcMenuItem", "-", false},
        {"object Q1: TMenuItem Caption = 'Pupil''s day' Break = mbBreak end", true, "Q1", "TMenuItem", "Pupil's day", false},
        {"object S0700: TMenuItem Caption = '07:00'", false, "", "", "", false}, // no end
        {"object : TMenuItem end", false, "", "", "", false},
        {"item S0700: TMenuItem end", false, "", "", "", false},
        {"object S1: TMenuItem Caption = 'open end", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        TPickItemLine item;
        ASSERT_EQ(ParsePickItemLine(c.line, item), c.ok) << c.line;
        // For a rejected line only the return value is checked; what is left in the item is not
        // part of the expectation.
        if (!c.ok) continue;
        EXPECT_EQ(item.Name, c.name) << c.line;
        EXPECT_EQ(item.ClassName, c.cls) << c.line;
        EXPECT_EQ(item.Caption, c.caption) << c.line;
        EXPECT_EQ(item.BarBreak, c.barBreak) << c.line;
    }
}

TEST_F(PopsTest, PopupsHoldTheirItemsInColumns) {
    TTimePopup time(nullptr);
    // The 48 items are four columns of 12. Items 0 to 11 are the full hours from 07:00 to 18:00,
    // and the bar breaks at items 12, 24 and 36 open the columns for the quarters, so "+ 15" at
    // item 12 belongs to S0715.
    ASSERT_EQ(time.Items()->Count(), 48);
    std::vector<AnsiString> breaks;
    for (int i = 0; i < 48; ++i)
        if (time.Items()->Items(i)->Break() == mbBarBreak) breaks.push_back(time.Items()->Items(i)->Name());
    EXPECT_EQ(breaks, (std::vector<AnsiString>{"S0715", "S0730", "S0745"}));
    EXPECT_EQ(time.Items()->Items(11)->Caption(), "18:00");
    EXPECT_EQ(time.Items()->Items(12)->Caption(), "+ 15");

    TDurationPopup duration(nullptr);
    // The separator at item 9 counts as an item, so it shifts the indexes after it. The break at
    // item 13 splits the 26 items into 13 and 13.
    ASSERT_EQ(duration.Items()->Count(), 26);
    EXPECT_EQ(duration.Items()->Items(9)->Name(), "DN1");
    EXPECT_TRUE(duration.Items()->Items(9)->IsLine());
    EXPECT_EQ(duration.Items()->Items(13)->Name(), "D0130");
    EXPECT_EQ(duration.Items()->Items(13)->Break(), mbBarBreak);
    EXPECT_EQ(duration.Items()->Items(25)->Caption(), "20:00");

    TNumPopup numbers(nullptr);
    ASSERT_EQ(numbers.Items()->Count(), 40);
    EXPECT_EQ(numbers.Items()->Items(10)->Break(), mbBarBreak);
    EXPECT_EQ(numbers.Items()->Items(30)->Break(), mbBarBreak);

    // The sign is set before the popup is built, and the captions of the whole amounts are
    // expected to carry it.
    FormatSettings().CurrencyString = "\x80"; // the euro sign in Windows-1252
    TMoneyPopup money(nullptr);
    ASSERT_EQ(money.Items()->Count(), 48);
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows it; written as one literal, the 15 would become part of the character code.
    EXPECT_EQ(money.Items()->Items(0)->Caption(), "\x80" "15.00");
    EXPECT_EQ(money.Items()->Items(15)->Caption(), "\x80" "30.00");
    // Items 0 to 15 are the 16 whole amounts from 15.00 to 30.00. Item 32, after two runs of 16,
    // opens the column of the .99 amounts.
    EXPECT_EQ(money.Items()->Items(32)->Caption(), "+ .99");

    TDatePopup date(nullptr, D(2026, 3, 31));
    EXPECT_EQ(date.Items()->Count(), 14);
    EXPECT_TRUE(date.OwnerDraw());
    EXPECT_NE(dynamic_cast<TfcMenuItem*>(date.Items()->Items(0)), nullptr);
    TPeriodPopup period(nullptr);
    EXPECT_EQ(period.Items()->Count(), 17);
    EXPECT_EQ(period.Items()->Items(16)->Caption(), "Clear");
}

TEST_F(PopsTest, ValuesComeFromTheChosenItemsName) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();

    // The digits of the name carry the value: S0745 is 7 * 60 + 45 = 465 minutes and D0130 is 60 +
    // 30 = 90. Renaming an item therefore changes what the popup returns, whatever its caption
    // says.
    Choose("S0745");
    EXPECT_EQ(PopupTime(edit), 7 * 60 + 45);
    EXPECT_NE(dropped, nullptr); // set only while the popup shows
    EXPECT_EQ(PopupDropped, nullptr);
    Choose("D0130");
    EXPECT_EQ(PopupDuration(edit), 90);
    // The "+ .99" item in the row of 20.00 is 20.99.
    Choose("M2099");
    // Currency holds a whole number of ten-thousandths, so 20.99 is 209900 in raw form. Comparing
    // raw values keeps binary fractions out of the test.
    EXPECT_EQ(PopupMoney(edit), Currency::FromRaw(209900));

    // The texts: hours and minutes, and money in its shortest form; empty when nothing was chosen.
    using TPick = bool (*)(TControl*, AnsiString&);
    // The three functions differ in name and in the alignment passed. Lambdas without captures
    // convert to the plain function pointer TPick, so all of them fit into one table.
    const TPick time = [](TControl* c, AnsiString& t) { return SPopupTime(c, paLeft, t); };
    const TPick duration = [](TControl* c, AnsiString& t) { return SPopupDuration(c, paRight, t); };
    const TPick money = [](TControl* c, AnsiString& t) { return SPopupMoney(c, paLeft, t); };
    struct Case {
        const char* item;
        TPick pick;
        const char* want;
    };
    const Case cases[] = {{"S1830", time, "18:30"},   {"", time, ""},          {"D2000", duration, "20:00"},
                          {"M2099", money, "20.99"},  {"M1550", money, "15.5"}, {"M3000", money, "30"},
                          {"", money, ""}};
    for (const Case& c : cases) {
        Choose(c.item);
        // The text starts with a leftover value, so the rows with an empty item prove that a
        // dismissed popup clears it and does not just leave it alone.
        AnsiString text = "stale";
        EXPECT_EQ(c.pick(edit, text), *c.item != 0) << c.item;
        EXPECT_EQ(text, c.want) << c.item;
    }
    // The plain function answers zero for a dismissed popup, which cannot be told from a chosen
    // amount of zero. Callers that need the difference use the form with a bool result.
    Choose("");
    EXPECT_EQ(PopupMoney(edit), Currency());
}

TEST_F(PopsTest, NumbersAndYearsAreRenumberedAndZeroCanBeChosen) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    AnsiString text;

    // Item names count from 1, so N03 in a list from 5 is 5 + 3 - 1 = 7. The list keeps its 40
    // entries and ends at 5 + 39 = 44, although 8 was passed as the last number.
    Choose("N03");
    EXPECT_EQ(PopupNumbers(edit, 5, 8, paLeft), 7); // the last number is not consulted
    EXPECT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown.front(), "5");
    EXPECT_EQ(shown.back(), "44");

    // A list from 0: choosing its first item gives the text "0", not the text of nothing chosen.
    Choose("N01");
    EXPECT_TRUE(SPopupNumbers(edit, 0, 39, text));
    EXPECT_EQ(text, "0");
    // The text still holds "0" from the choice before, so the empty result shows that the
    // dismissal cleared it.
    Choose("");
    EXPECT_FALSE(SPopupNumbers(edit, 0, 39, text));
    EXPECT_EQ(text, "");
    Choose("N01");
    EXPECT_EQ(PopupNumbers(edit, 0, 39, paLeft), 0); // the plain function still answers 0 for it

    // The year list begins 20 years before the clock's year: 2026 - 20 = 2006. N21 is therefore
    // the current year, and the fortieth entry is 2006 + 39 = 2045.
    Choose("N21");
    EXPECT_EQ(PopupYear(edit), 2026);
    EXPECT_EQ(shown.front(), "2006");
    EXPECT_EQ(shown.back(), "2045");
    Choose("N01");
    EXPECT_TRUE(SPopupYear(edit, paLeft, text));
    EXPECT_EQ(text, "2006");
}

TEST_F(PopsTest, DatePopupItemsOnAFixedClock) {
    struct Case {
        int item;
        TDateTime start; // the caller's date
        TDateTime want;
    };
    const TDateTime start = D(2026, 3, 31);
    // Items 5, 8, 9 and 11 have rows whose start is not the fixed day, which shows that they count
    // from the caller's date. A week back from 3 January crosses into the old year, and a year
    // back from 29 February 2024 lands on the 28th.
    const Case cases[] = {
        {1, start, D(2026, 3, 30)},
        {2, D(2020, 1, 1), D(2026, 3, 31)}, // today, whatever the caller's date
        {3, start, D(2026, 4, 1)},
        {5, D(2026, 1, 3), D(2025, 12, 27)},
        {6, start, D(2026, 4, 7)},
        {8, start, D(2026, 2, 28)}, // the day clipped to February's length
        {8, D(2024, 3, 31), D(2024, 2, 29)},
        {9, D(2026, 1, 31), D(2026, 2, 28)},
        {11, D(2024, 2, 29), D(2023, 2, 28)},
        {12, start, D(2027, 3, 31)},
        {14, start, EmptyDate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatePopupResult(c.item, c.start), c.want) << "item " << c.item;

    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    // The date is both input and output. P08 steps from 31 March to 28 February, the dismissal
    // returns false and leaves that result in place, and P14 returns true with EmptyDate. Clearing
    // is thus a real choice, and only the return value tells it from a dismissal.
    TDateTime date = start;
    Choose("P08");
    EXPECT_TRUE(PopupDate(edit, date));
    EXPECT_EQ(date, D(2026, 2, 28));
    Choose("");
    EXPECT_FALSE(PopupDate(edit, date));
    EXPECT_EQ(date, D(2026, 2, 28));
    Choose("P14");
    EXPECT_TRUE(PopupDate(edit, date));
    EXPECT_EQ(date, EmptyDate);
}

TEST_F(PopsTest, PeriodPopupItemsOnAFixedClock) {
    struct Case {
        int item;
        TPeriod want;
    };
    // Today is Sunday 5 April 2026: its week runs from Monday 30 March.
    Fix(2026, 4, 5);
    // Items 5 to 7 are the last, current and next week, 9 to 11 the months and 13 to 15 the years
    // around the clock's day. As the week ends on Sunday, the next week in item 7 begins tomorrow.
    // Item 17 empties both ends.
    const Case cases[] = {
        {1, {D(2026, 4, 4), D(2026, 4, 4)}}, // single days start and end at midnight
        {2, {D(2026, 4, 5), D(2026, 4, 5)}},
        {3, {D(2026, 4, 6), D(2026, 4, 6)}},
        {5, {D(2026, 3, 23), DayEnd(2026, 3, 29)}},
        {6, {D(2026, 3, 30), DayEnd(2026, 4, 5)}},
        {7, {D(2026, 4, 6), DayEnd(2026, 4, 12)}},
        {9, {D(2026, 3, 1), DayEnd(2026, 3, 31)}},
        {10, {D(2026, 4, 1), DayEnd(2026, 4, 30)}},
        {11, {D(2026, 5, 1), DayEnd(2026, 5, 31)}},
        {13, {D(2025, 1, 1), DayEnd(2025, 12, 31)}},
        {14, {D(2026, 1, 1), DayEnd(2026, 12, 31)}},
        {15, {D(2027, 1, 1), DayEnd(2027, 12, 31)}},
        {17, {EmptyDate, EmptyDate}},
    };
    for (const Case& c : cases) {
        const TPeriod p = PeriodPopupResult(c.item);
        EXPECT_EQ(p.Start, c.want.Start) << "item " << c.item;
        EXPECT_EQ(p.End, c.want.End) << "item " << c.item;
    }

    // On 31 January the previous month is December and the next one February.
    Fix(2026, 1, 31);
    EXPECT_EQ(PeriodPopupResult(9).Start, D(2025, 12, 1));
    EXPECT_EQ(PeriodPopupResult(11).End, DayEnd(2026, 2, 28));

    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    // Two small values that no item yields, so the choice has to replace them.
    TPeriod period{1, 2};
    Choose("P06");
    EXPECT_TRUE(PopupPeriod(edit, period));
    // 31 January 2026 is a Saturday, so its week began on Monday the 26th. The dismissal that
    // follows must leave this start as it is.
    EXPECT_EQ(period.Start, D(2026, 1, 26));
    Choose("");
    EXPECT_FALSE(PopupPeriod(edit, period));
    EXPECT_EQ(period.Start, D(2026, 1, 26));
    // The caller owns the popup that is returned. It is declared after the stage and so is
    // destroyed first, while the edit it refers to still exists.
    std::unique_ptr<TPeriodPopup> made(CreatePopupPeriod(edit, paCenter));
    EXPECT_EQ(made->Alignment(), paCenter);
    EXPECT_EQ(made->PopupComponent(), edit);
}

TEST_F(PopsTest, AThemedPopupRunsAsARealMenu) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    // The popup function does not return until its menu closes, so the choice has to come from
    // inside the menu's message loop. The empty message, queued beforehand, gives OnMessage
    // something to run on.
    PostMessage(stage.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        // The handler may also see messages before the menu is up, so it waits until PopupDropped
        // is set. Here the item is found by its caption and not by its component name.
        if (PopupDropped) ChooseDroppedMenuItem("Tomorrow");
    };
    TDateTime date = D(2020, 1, 1);
    const bool chosen = PopupDate(edit, date);
    // Removed as soon as the popup returns, so that no later message makes a second choice.
    Application->OnMessage = nullptr;
    EXPECT_TRUE(chosen);
    // The date passed in was in 2020, yet the answer is the day after the fixed clock: this item
    // ignores the caller's date.
    EXPECT_EQ(date, D(2026, 4, 1));
    // The time popup stands in columns.
    PostMessage(stage.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        if (PopupDropped) ChooseDroppedMenuItem("09:00");
    };
    const int minutes = PopupTime(edit);
    Application->OnMessage = nullptr;
    EXPECT_EQ(minutes, 9 * 60);
}

TEST_F(PopsTest, PickPopupsDropUnderTheControlByTheirAlignment) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    // The edit's lower left corner: its top at 30 plus its height of 22 gives 52.
    const TPoint below = stage.ClientToScreen(TPoint{20, 52});
    struct Case {
        TPopupAlignment alignment;
        int dx;
    };
    // The popup point moves along the lower edge with the alignment: the left end, the right end
    // at 80, the width of the edit, or its middle at 40. The vertical position stays the same.
    for (const Case& c : {Case{paLeft, 0}, Case{paRight, 80}, Case{paCenter, 40}}) {
        TPoint at;
        // The callback may write to a local by reference because it runs and returns within the
        // PopupTime call below.
        AnswerNextPopupWith([&](TPopupMenu* p) -> TMenuItem* {
            at = p->PopupPoint();
            return nullptr;
        });
        PopupTime(edit, c.alignment);
        EXPECT_EQ(at, (TPoint{below.X + c.dx, below.Y})) << c.dx;
    }
}

// ---------------------------------------------------------------------------------------- hints

TEST_F(PopsTest, HintShowsBelowTheControlInItsFaceWithLineBreaks) {
    TStage stage(nullptr);
    stage.SetBounds(100, 100, 320, 200);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    THEME->Hint->Bkgrd = 0x00E0FFFF;
    THEME->Hint->MarginX = 6;
    THEME->Hint->MarginY = 3;

    HW->ShowHint("Start time", edit, hsNormal, 0);
    ASSERT_TRUE(HW->IsShowing());
    EXPECT_EQ(HW->Face(), THEME->Hint);
    const TPoint below = stage.ClientToScreen(TPoint{20, 52});
    EXPECT_EQ(HW->Left(), below.X);
    EXPECT_EQ(HW->Top(), below.Y - 3); // the anchor's top lies an edge height and a pixel above the point
    // The height of one line with its margins, kept as the measure for the two-line hint further
    // down.
    const int oneLine = HW->Height();
    auto pic = GrabControl(HW);
    // The pixel at 1, 1 lies inside the edge and outside the text margins, so it has to show the
    // plain background.
    EXPECT_EQ(picture::At(*pic, 1, 1), 0x00E0FFFF);
    // The box around the pixels in the font's colour. Its left and top may not come nearer to the
    // border than the margins of 6 and 3.
    const TRect ink = picture::InkBox(*pic, TRect{0, 0, HW->Width(), HW->Height()}, THEME->Hint->Font()->Color(), 0);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, 6);
    EXPECT_GE(ink.Top, 3);

    HW->ShowHint("Start time/of the lesson", edit, hsNormal, 0);
    EXPECT_EQ(HW->HintText(), "Start time\rof the lesson");
    EXPECT_GT(HW->Height(), oneLine + 8);

    // Standing above and ending at the point; then an empty text shows nothing.
    HW->ShowHint("Above", TPoint{400, 400}, hsInfo, 0, true, true);
    EXPECT_EQ(HW->Face(), THEME->HintInfo);
    EXPECT_EQ(HW->Left() + HW->Width(), 400);
    EXPECT_EQ(HW->Top() + HW->Height(), 400 - 3);
    HW->ShowHint("", TPoint{400, 400}, hsNormal, 0, false, false);
    EXPECT_FALSE(HW->IsShowing());
}

// A slash begins a path when it stands at the start of a line or after a blank, quote or bracket
// and something other than a blank or slash follows; "~/" at such a place does so too. Slashes
// within the path are kept, and others become line breaks. In "x //y" the first slash is followed
// by another and the second has no blank before it, so both break.
TEST(HintLines, BreakAtEverySlashButThoseOfAPath) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Start time/of the lesson", "Start time\rof the lesson"},
        {"Backup / Restore", "Backup \r Restore"},
        {"Dates as dd/mm/yyyy", "Dates as dd\rmm\ryyyy"},
        // A folder test's text: the path with its blanks stays on one line, the text's own breaks stay.
        {"/home/ann/Common Files/Backups/My Diary.2026-12-17 \r\ris a valid Tarvelix.NET Backup\rPlease click OK to "
         "select",
         "/home/ann/Common Files/Backups/My Diary.2026-12-17 \r\ris a valid Tarvelix.NET Backup\rPlease click OK to "
         "select"},
        // A path runs to the end of its line; the next line breaks at its slashes again.
        {"Saved in /tmp/a b/c\rNext/line", "Saved in /tmp/a b/c\rNext\rline"},
        {"~/Backups/Diary", "~/Backups/Diary"},
        // A path opened after a quote or a bracket ends at its closer.
        {"Open \"/tmp/x y/z\"/then", "Open \"/tmp/x y/z\"\rthen"},
        {"(/srv/diaries)/more", "(/srv/diaries)\rmore"},
        // Neither a slash inside a word nor one before a blank or another slash begins a path.
        {"a~/b", "a~\rb"},
        {"x //y", "x \r\ry"},
        {"/", "\r"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HintLines(c.text), AnsiString(c.shown)) << c.text;
}

TEST_F(PopsTest, HintWithAPathIsAsTallAsItsLinesAndLeavesAButtonFree) {
    THEME->Hint->MarginX = 6;
    THEME->Hint->MarginY = 3;
    HW->ShowHint("One line", TPoint{300, 300}, hsNormal, 0, false, false);
    const int oneLine = HW->Height();
    HW->ShowHint("/home/ann/Common Files/Backups/My Diary \r\ris a valid Backup", TPoint{300, 300}, hsNormal, 0, false,
                 false);
    // The text has three lines: the path, an empty line from the doubled break, and the sentence.
    // Margins count once per hint, so the height lies between two and four one-line hints; a break
    // at each folder would exceed that.
    EXPECT_LT(HW->Height(), oneLine * 4) << "three lines, not one a folder";
    EXPECT_GT(HW->Height(), oneLine * 2);

    // A button under the hint: the hint goes above it, keeping its size and its left edge.
    const TRect shown = HW->BoundsRect();
    // This rectangle starts 20 pixels in and 10 down from the hint's corner, so the two overlap
    // and the hint has to move.
    const TRect button{shown.Left + 20, shown.Top + 10, shown.Left + 100, shown.Top + 40};
    HW->KeepClearOf(button);
    ASSERT_TRUE(HW->IsShowing());
    EXPECT_EQ(HW->Left(), shown.Left);
    EXPECT_EQ(HW->Width(), shown.Width());
    EXPECT_EQ(HW->Height(), shown.Height());
    // A gap of 4 pixels stays between the hint and the button.
    EXPECT_EQ(HW->Top() + HW->Height(), button.Top - 4);
    // Near the top of the screen it goes below the button instead; away from it the hint stays.
    HW->ShowHint("Near the top", TPoint{300, 5}, hsNormal, 0, false, false);
    // The button touches the top of the screen, so nothing fits above it. The hint goes to 30 + 4
    // = 34.
    const TRect top{250, 0, 500, 30};
    HW->KeepClearOf(top);
    EXPECT_EQ(HW->Top(), 34);
    const TRect before = HW->BoundsRect();
    HW->KeepClearOf(TRect{800, 800, 900, 830});
    EXPECT_EQ(HW->BoundsRect(), before);
    HW->HideHint();
}

TEST_F(PopsTest, HideTimesComeFromTheCallTheFaceOrTheHintHidePause) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    THEME->HintErr->ShowTime = 6500;
    Application->SetHintHidePause(3100);
    // A time of 0 in the call means that the face's own ShowTime applies, here 6500. A time given
    // in the call, such as 1200, wins over it.
    HW->ShowHint("Error", edit, hsError, 0);
    EXPECT_EQ(HW->HideTime(), 6500);
    HW->ShowHint("Error", edit, hsError, 1200);
    EXPECT_EQ(HW->HideTime(), 1200);
    // Starting the timer directly with 0 does not look at the face: the error hint still has 6500,
    // but the application's pause of 3100 is used.
    HW->StartHintTimer(0);
    EXPECT_EQ(HW->HideTime(), 3100);
    HW->HideHint();
    EXPECT_EQ(HW->HideTime(), 0);
    EXPECT_FALSE(HW->IsShowing());

    // The timer hides the hint by itself; a press on the hint hides it at once.
    HW->ShowHint("Soon gone", edit, hsNormal, 20);
    // The timer needs its events processed, so the loop alternates short waits with the event
    // queue. The limit of 200 rounds ends the test with a failure if the hint never hides.
    for (int i = 0; i < 200 && HW->IsShowing(); ++i) {
        Delay(5);
        ProcessPendingEvents();
    }
    EXPECT_FALSE(HW->IsShowing());
    // A minute is far longer than the test runs, so it can only be the click that hides the hint.
    HW->ShowHint("Click me", edit, hsNormal, 60000);
    SimulateClick(HW, 2, 2);
    EXPECT_FALSE(HW->IsShowing());
}

TEST_F(PopsTest, ErrorHintShowsOnTheEditOrAtTheGridCell) {
    // Stands in for an edit inside a grid. It answers request 1 with 1 and request 2 with a point
    // packed into the result, x = 300 in the low word and y = 250 in the high word; other messages
    // go on to TEdit.
    class TGridEdit : public TEdit {
    public:
        using TEdit::TEdit;
        void Dispatch(TMessage& m) override {
            if (m.Msg == WM_JIX_REQUEST && m.WParam == 1) {
                m.Result = 1;
                return;
            }
            if (m.Msg == WM_JIX_REQUEST && m.WParam == 2) {
                m.Result = MakeLParam(Word(300), Word(250));
                return;
            }
            TEdit::Dispatch(m);
        }
    };
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    auto* inGrid = stage.Put<TGridEdit>(20, 80, 80, 22);
    stage.Show();
    Application->SetHintHidePause(2700);

    ErrHint->ShowErrHint(edit, "Value trimmed");
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_EQ(ErrHint->Face(), THEME->HintTrim);
    EXPECT_EQ(ErrHint->HideTime(), 2700);
    EXPECT_EQ(ErrHint->Left(), stage.ClientToScreen(TPoint{20, 52}).X);
    // The hint takes the point the control reported and not the edit's own place. Its top is 3
    // above that point, as with other hints, which gives 247.
    ErrHint->ShowErrHint(inGrid, "Value trimmed");
    EXPECT_EQ(ErrHint->Left(), 300);
    EXPECT_EQ(ErrHint->Top(), 250 - 3);
    ErrHint->HideHint();
    EXPECT_FALSE(ErrHint->ErrShowing());
    EXPECT_TRUE(ErrHint->CanShow());
}
