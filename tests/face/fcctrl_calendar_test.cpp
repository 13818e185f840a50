// The themed calendar (face colours, bold days, keys, hit tests) and the drop-down calendar.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/stdctrls.h"

using picture::At;

namespace {

// Runs the themed calendar and its drop-down window through real stages, simulated keys and
// clicks, and checks dates, colours, bold days and hit reports. The fixture pins the clock to 18
// March 2026, 9:00, so whatever opens on today has a known answer; it drops that clock before the
// base fixture tears down. Mouse tests ask the calendar's own hit test where a day lies instead of
// assuming a cell layout. The drop-down is modal, so its tests queue a handler first, let it act
// on the open window, and compare the captured values once the call returns.
class CalendarTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        const TDateTime now = EncodeDateTime(2026, 3, 18, 9, 0, 0, 0);
        SetClock([now] { return now; });
    }
    void TearDown() override {
        SetClock(nullptr);
        FaceTest::TearDown();
    }
};

TDateTime D(Word y, Word m, Word d) {
    return EncodeDate(y, m, d);
}

// A client point of the calendar on the day (in the block of its month), found by hit tests.
TPoint PointOfDate(const TMonthCalendar& cal, TDateTime day) {
    // A scan in steps of 2 meets the day first at its upper left, at most a pixel inside the edge;
    // adding 2 to x and y moves the answer clear of the border, so a click there cannot land on a
    // neighbour. It returns (-1, -1) when the day is nowhere in view.
    for (int y = 0; y < cal.Height(); y += 2)
        for (int x = 0; x < cal.Width(); x += 2) {
            TDateTime d = 0;
            if (cal.HitTest(x, y, &d) == MCHT_CALENDARDATE && d == day) return TPoint{x + 2, y + 2};
        }
    return TPoint{-1, -1};
}

// One OnHitTest report. In these tests result 1 is a date chosen, 2 a cancel and 0 a hit that does
// neither. The defaulted equality lets whole vectors of reports be compared, order included.
struct THit {
    Cardinal code;
    int result;
    bool operator==(const THit&) const = default;
};

} // namespace

TEST_F(CalendarTest, CalendarTakesItsFontAndSixColoursFromTheFace) {
    TFaceCalendar* face = THEME->Calendar;
    // All six values differ, so two colours swapped on their way to the calendar would fail. The
    // background comes from the brush and the text from the font; the other four are plain fields
    // of the face.
    face->Brush()->SetColor(0x00102030);
    face->Font()->SetColor(0x00405060);
    face->TitleBk = 0x00708090;
    face->TitleTx = 0x00A0B0C0;
    face->MonthBk = 0x00D0E0F0;
    face->TrailTx = 0x00123456;
    face->Font()->SetName("Liberation Sans");
    TStage stage(nullptr);
    auto* cal = stage.Put<TCalendar>(10, 10, 200, 170);
    auto* local = stage.Put<TCalendar>(10, 10, 200, 170);
    // Both the flag and the red title are set before ThemeChanged, so the later check shows that
    // the theme's pass left them alone.
    local->SetLocalFace(true);
    local->CalColors().TitleBackColor = clRed;
    ThemeChanged();
    const TMonthCalColors& c = cal->CalColors();
    EXPECT_EQ(c.BackColor, TColor(0x00102030));
    EXPECT_EQ(c.TextColor, TColor(0x00405060));
    EXPECT_EQ(c.TitleBackColor, TColor(0x00708090));
    EXPECT_EQ(c.TitleTextColor, TColor(0x00A0B0C0));
    EXPECT_EQ(c.MonthBackColor, TColor(0x00D0E0F0));
    EXPECT_EQ(c.TrailingTextColor, TColor(0x00123456));
    EXPECT_EQ(cal->Font()->Name(), "Liberation Sans");
    EXPECT_EQ(local->CalColors().TitleBackColor, clRed); // a local face keeps its colours

    local->Hide();
    stage.Show();
    auto pic = stage.Picture();
    const TPoint title = cal->ClientToParent(TPoint{0, 0});
    EXPECT_FALSE(picture::InkBox(*pic, Area(cal), 0x00708090, 0).IsEmpty()); // the title bar
    EXPECT_EQ(cal->HitTest(title.X, title.Y), MCHT_NOWHERE);
    EXPECT_EQ(At(*pic, title.X, title.Y), 0x00102030); // the background round the month
    EXPECT_FALSE(picture::InkBox(*pic, Area(cal), 0x00123456, 0).IsEmpty()); // trailing days
    // Day numbers count from 30 December 1899: -53688 is 1 January 1753 and 2958465 is 31 December
    // 9999.
    EXPECT_EQ(cal->MinDate(), -53688);
    EXPECT_EQ(cal->MaxDate(), 2958465);
}

TEST_F(CalendarTest, BoldDaysInEveryVisibleMonthFromTheOwner) {
    TStage stage(nullptr);
    auto* cal = stage.Put<TCalendar>(10, 10, 191, 154);
    std::vector<TPeriod> asked;
    // Bit n of the mask stands for day n + 1, so bit 0 is the 1st and bit 14 the 15th. The handler
    // ORs its days in and records each period it was asked about.
    cal->OnGetDayState = [&](TObject*, const TPeriod& p, DWord& mask) {
        asked.push_back(p);
        mask |= 1u | (1u << 14); // the 1st and the 15th
    };
    cal->SetDate(D(2026, 4, 10)); // April 2026 starts on a Wednesday: March shows at the start
    cal->UpdateBoldDays();
    // An assert, because the lines below index into the list. March, April and May each have days
    // in view, hence at least three questions, each covering a whole month to its last
    // millisecond.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0].Start, D(2026, 3, 1));
    EXPECT_EQ(asked[0].End, EncodeDateTime(2026, 3, 31, 23, 59, 59, 999));
    EXPECT_EQ(asked[1].Start, D(2026, 4, 1));
    TDateTime month = cal->FirstVisibleMonth();
    // The month variable holds the first of a month, so + 14 is the 15th and + 1 the 2nd, which
    // must stay plain.
    for (int i = 0; i < cal->VisibleMonthCount(); ++i, month = IncMonth(month, 1)) {
        EXPECT_TRUE(cal->IsBold(month)) << i;
        EXPECT_TRUE(cal->IsBold(month + 14)) << i;
        EXPECT_FALSE(cal->IsBold(month + 1)) << i;
    }

    // With no handler attached, a refresh must leave even the 1st unmarked.
    auto* plain = stage.Put<TCalendar>(10, 10, 191, 154);
    plain->SetDate(D(2026, 4, 10));
    plain->UpdateBoldDays();
    EXPECT_FALSE(plain->IsBold(D(2026, 4, 1)));
}

// ScrollDate is static and works on its arguments alone, so this test needs neither the fixture
// nor a stage.
TEST(CalendarScroll, DatesMoveByTheKeyAndStopAtTheEnds) {
    struct Case {
        TDateTime from;
        Word key;
        TShiftState shift;
        int answer;
        TDateTime to;
    };
    // The answer is the direction: -1 back, 1 forward, 0 for a key that does not scroll. Plain
    // arrows move a day or a week; with Ctrl, Left and Right move a month, Up and Down a year. A
    // day the target month lacks falls to its last one: 31 March less a month is 28 February.
    const Case cases[] = {
        {D(2026, 3, 31), VK_LEFT, 0, -1, D(2026, 3, 30)},
        {D(2026, 3, 31), VK_RIGHT, 0, 1, D(2026, 4, 1)},
        {D(2026, 3, 31), VK_UP, 0, -1, D(2026, 3, 24)},
        {D(2026, 3, 31), VK_DOWN, 0, 1, D(2026, 4, 7)},
        {D(2026, 3, 31), VK_LEFT, ssCtrl, -1, D(2026, 2, 28)},
        {D(2026, 1, 31), VK_RIGHT, ssCtrl, 1, D(2026, 2, 28)},
        {D(2024, 2, 29), VK_UP, ssCtrl, -1, D(2023, 2, 28)},
        {D(2026, 3, 31), VK_DOWN, ssCtrl, 1, D(2027, 3, 31)},
        {D(1, 1, 15), VK_LEFT, ssCtrl, -1, D(1, 1, 1)},      // a month before year 1: the first date
        {D(9999, 6, 1), VK_DOWN, ssCtrl, 1, D(9999, 12, 31)}, // a year past 9999: the last date
        {D(9999, 12, 31), VK_RIGHT, 0, 1, D(9999, 12, 31) + 1}, // a day on is left to the range check
        {D(2026, 3, 31), VK_HOME, 0, 0, D(2026, 3, 31)},
    };
    for (const Case& c : cases) {
        // ScrollDate changes the date in place, so each case works on a copy.
        TDateTime d = c.from;
        EXPECT_EQ(TCalendar::ScrollDate(d, c.key, c.shift), c.answer) << c.key;
        EXPECT_EQ(d, c.to) << c.key << " from " << c.from;
    }
}

TEST_F(CalendarTest, KeysMoveTheDateAndEnterAndEscAreHitTests) {
    TStage stage(nullptr);
    auto* cal = stage.Put<TCalendar>(10, 10, 191, 154);
    auto* ok = stage.Put<TfcButton>(210, 10, 97, 33, "OK");
    ok->SetDefault(true);
    int oks = 0;
    ok->OnClick = [&](TObject*) { ++oks; };
    std::vector<THit> hits;
    cal->OnHitTest = [&](TObject*, Cardinal code, int result) { hits.push_back({code, result}); };
    stage.Show();
    cal->SetFocus();
    ProcessPendingEvents();
    // Showing the stage and moving the focus may already have reported something; only hits from
    // the keys below should count.
    hits.clear();

    struct Case {
        Word key;
        TShiftState shift;
        TDateTime want;
    };
    cal->SetDate(D(2026, 3, 31));
    // The cases form a chain, each starting from the date the last one left: 31 March 2026, 1
    // April, 1 April 2027, 1 March, 22 February. The rows with Shift repeat the previous date,
    // since Shift stops the move.
    const Case cases[] = {{VK_RIGHT, 0, D(2026, 4, 1)},        {VK_DOWN, ssCtrl, D(2027, 4, 1)},
                          {VK_DOWN, ssShift, D(2027, 4, 1)},   {VK_LEFT, ssCtrl, D(2027, 3, 1)},
                          {VK_UP, 0, D(2027, 2, 22)},          {VK_UP, ssShift | ssCtrl, D(2027, 2, 22)}};
    for (const Case& c : cases) {
        SimulateKey(&stage, c.key, c.shift);
        EXPECT_EQ(cal->Date(), c.want) << c.key << "/" << int(c.shift);
    }
    SimulateKey(&stage, VK_RETURN);
    SimulateKey(&stage, VK_ESCAPE);
    // The list was last cleared before the arrow keys, so an exact match also shows that moving by
    // keys reports no hit.
    EXPECT_EQ(hits, (std::vector<THit>{{MCHT_CALENDARDATE, 1}, {MCHT_CALENDARDATE, 2}}));
    EXPECT_EQ(oks, 0); // Enter belongs to the calendar, not to the default button

    // At the last date a day on is refused with the range message.
    cal->SetDate(D(9999, 12, 31));
    // The boxes are counted relative to those already recorded; the assert below also guards the
    // call to back().
    const size_t boxes = Boxes().size();
    SimulateKey(&stage, VK_RIGHT);
    EXPECT_EQ(cal->Date(), D(9999, 12, 31));
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(Boxes().back().find("The range of the Windows Calendar"), AnsiString::npos);
}

TEST_F(CalendarTest, ReleasesAreHitTestedAndLosingTheFocusCancels) {
    TStage stage(nullptr);
    auto* cal = stage.Put<TCalendar>(10, 10, 191, 154);
    auto* edit = stage.Put<TEdit>(210, 10, 80, 22);
    std::vector<THit> hits;
    cal->OnHitTest = [&](TObject*, Cardinal code, int result) { hits.push_back({code, result}); };
    stage.Show();
    cal->SetDate(D(2026, 3, 18));
    // The search must follow Show and SetDate, as it only finds days of the month on view.
    const TPoint day = PointOfDate(*cal, D(2026, 3, 12));
    ASSERT_GE(day.X, 0);
    SimulateClick(cal, day.X, day.Y);
    EXPECT_TRUE(cal->Focused()); // a press takes the focus
    EXPECT_EQ(cal->Date(), D(2026, 3, 12));
    SimulateClick(cal, cal->Width() / 2, 4); // the title
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (THit{MCHT_CALENDARDATE, 1}));
    EXPECT_EQ(hits[1].result, 0);
    hits.clear();
    edit->SetFocus();
    ProcessPendingEvents();
    EXPECT_EQ(hits, (std::vector<THit>{{MCHT_CALENDARDATE, 2}}));
    hits.clear();
    // LPARAM names the control behind the notice. Two messages go out but one report is expected:
    // the edit's cancels, the calendar's own does not.
    cal->Perform(CM_CANCELMODE, 0, LPARAM(edit));
    cal->Perform(CM_CANCELMODE, 0, LPARAM(cal)); // its own cancel notice is no cancel
    EXPECT_EQ(hits, (std::vector<THit>{{MCHT_CALENDARDATE, 2}}));
}

TEST_F(CalendarTest, DropCalendarChoosesByDoubleClickAndOpensAboveNearTheScreenBottom) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 90, 22);
    stage.Show();
    TDateTime date = -693594.0; // the null date opens on today
    TDateTime shown = 0;
    TPoint at;
    bool second = true;
    // Queued before the call because DropCalendar does not return until the window closes. The
    // handler runs inside it and writes to the locals captured by reference.
    AnswerNextModal([&](TCustomForm* f) {
        auto* drop = dynamic_cast<TFDropCalendar*>(f);
        ASSERT_NE(drop, nullptr);
        shown = drop->Calendar1->Date();
        at = TPoint{f->Left(), f->Top()};
        TDateTime again = D(2026, 1, 1);
        second = DropCalendar(again, edit, nullptr); // the calendar of that control is down already
        SimulateKey(f, VK_RETURN); // Enter does nothing here
        // Still mrNone after Enter, so the double click that follows is what chooses the date.
        EXPECT_EQ(f->ModalResult(), mrNone);
        const TPoint p = PointOfDate(*drop->Calendar1, D(2026, 3, 26));
        SimulateDblClick(drop->Calendar1, p.X, p.Y);
    });
    EXPECT_TRUE(DropCalendar(date, edit, nullptr));
    EXPECT_EQ(date, D(2026, 3, 26));
    EXPECT_EQ(shown, D(2026, 3, 18));
    EXPECT_FALSE(second);
    // The edit's top of 30 plus its height of 22 gives 52: the window hangs from the edit's lower
    // edge.
    EXPECT_EQ(at, stage.ClientToScreen(TPoint{20, 52}));
    EXPECT_EQ(edit->FindComponent("FDropCalendar"), nullptr); // freed

    // Esc in the calendar puts it away: no date is chosen.
    AnswerNextModal([&](TCustomForm* f) {
        auto* drop = dynamic_cast<TFDropCalendar*>(f);
        ASSERT_NE(drop, nullptr);
        drop->Calendar1->SetFocus();
        ProcessPendingEvents();
        SimulateKey(drop->Calendar1, VK_ESCAPE);
    });
    date = D(2026, 5, 5);
    EXPECT_FALSE(DropCalendar(date, edit, nullptr));
    EXPECT_EQ(date, D(2026, 5, 5));
    // No answer left in the queue means the window really opened, so the false came from Esc.
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(edit->FindComponent("FDropCalendar"), nullptr);

    // Near the bottom of the screen the window opens above the control; leaving it answers false.
    stage.SetBounds(100, Screen->Height() - 120, 320, 100);
    ProcessPendingEvents();
    int formHeight = 0;
    AnswerNextModal([&](TCustomForm* f) {
        at = TPoint{f->Left(), f->Top()};
        formHeight = f->Height();
        f->Perform(CM_DEACTIVATE);
    });
    date = D(2026, 5, 5);
    EXPECT_FALSE(DropCalendar(date, edit, nullptr));
    EXPECT_EQ(date, D(2026, 5, 5));
    EXPECT_EQ(at.Y + formHeight, stage.ClientToScreen(TPoint{20, 30}).Y);

    // A date outside the calendar's range is refused with the range message.
    date = D(1700, 1, 1);
    // No modal answer is queued here: the refusal is expected to come as a message box, without a
    // window to answer.
    const size_t boxes = Boxes().size();
    EXPECT_FALSE(DropCalendar(date, edit, nullptr));
    EXPECT_EQ(Boxes().size(), boxes + 1);
}

TEST_F(CalendarTest, DropCalendarAsksTheDayStatesAndTakesTheFirstDayOfTheWeek) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(20, 30, 90, 22);
    stage.Show();
    // Global outlives the test, so the setting goes back to the locale default straight after the
    // call. The local starts at Monday, so reading Sunday proves the setting arrived.
    Global.FirstDayOfWeek = dwSunday;
    bool bold = false;
    TCalDayOfWeek first = dowMonday;
    AnswerNextModal([&](TCustomForm* f) {
        auto* drop = static_cast<TFDropCalendar*>(f);
        // Read while the window is open, since the calendar is freed by the time DropCalendar
        // returns.
        bold = drop->Calendar1->IsBold(D(2026, 3, 15));
        first = drop->Calendar1->FirstDayOfWeek();
        f->Perform(CM_DEACTIVATE);
    });
    TDateTime date = D(2026, 3, 2);
    DropCalendar(date, edit, [](TObject*, const TPeriod&, DWord& mask) { mask |= 1u << 14; });
    Global.FirstDayOfWeek = dwLocaleDefault;
    EXPECT_TRUE(bold);
    EXPECT_EQ(first, dowSunday);
}
