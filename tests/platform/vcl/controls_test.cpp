/*
 * Drives controls on a form with simulated mouse, keys and text and checks the state, events and
 * pixels that follow. The form owns the controls that the tests create on it, so deleting it in
 * the tear-down ends them too. It is shown before input is simulated or a control's picture is
 * grabbed. GrabControl gives what the control shows, including drawing done outside Paint, and
 * counters in the handlers and paint methods tell how often something ran. The clock and the
 * Application's handlers are shared by the whole program and have to be put back after use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/dateutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 500, 400);
    }
    void TearDown() override {
        delete form;
        // Takes away a clock set by a derived fixture; otherwise the tests that follow in the same
        // process would go on living on its fixed day.
        SetClock(nullptr);
    }
    TForm* form = nullptr;
};

TEST_F(Controls, CheckBoxAndRadioButtonsToggleAndClick) {
    auto* cb = new TCheckBox(form);
    cb->SetParent(form);
    cb->SetCaption("&Paid");
    int clicks = 0;
    cb->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    SimulateClick(cb, 5, 5);
    EXPECT_TRUE(cb->Checked());
    // The key goes to the form, which finds the check box by the letter marked with "&" in its
    // caption. It counts as a click just as the mouse does.
    SimulateKey(form, 'P', ssAlt);
    EXPECT_FALSE(cb->Checked());
    EXPECT_EQ(clicks, 2);
    cb->SetAllowGrayed(true);
    // The box is unchecked here and two clicks end at grey, so grey follows checked in the cycle.
    SimulateClick(cb, 5, 5);
    SimulateClick(cb, 5, 5);
    EXPECT_EQ(cb->State(), cbGrayed);

    auto* g = new TRadioGroup(form);
    g->SetParent(form);
    g->SetBounds(0, 50, 200, 100);
    g->Items()->Add("Cash");
    g->Items()->Add("Card");
    g->Items()->Add("Cheque");
    int groupClicks = 0;
    g->OnClick = [&](TObject*) { ++groupClicks; };
    // A choice made by the program raises no OnClick. The user's click below raises the group's
    // event once, although two buttons change: one goes off and one on.
    g->SetItemIndex(0);
    EXPECT_EQ(groupClicks, 0);
    SimulateClick(g->Buttons(2), 4, 4);
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_TRUE(g->Buttons(2)->Checked());
    EXPECT_FALSE(g->Buttons(0)->Checked());
    EXPECT_EQ(groupClicks, 1);
    form->Hide();
}

TEST_F(Controls, PageControlChangesPagesUnlessRefused) {
    auto* pc = new TPageControl(form);
    pc->SetParent(form);
    pc->SetAlign(alClient);
    TTabSheet* sheets[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(form);
        sheets[i]->SetCaption("Page " + std::to_string(i));
        sheets[i]->SetPageControl(pc);
    }
    EXPECT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    EXPECT_TRUE(sheets[0]->Visible());
    EXPECT_FALSE(sheets[1]->Visible());
    EXPECT_EQ(sheets[1]->BoundsRect(), pc->DisplayRect());
    bool allow = false;
    int changes = 0;
    // The handler's answer decides: while it is false the page stays and OnChange is not raised,
    // which is why the count is 1 after both attempts.
    pc->OnChanging = [&](TObject*, bool& a) { a = allow; };
    pc->OnChange = [&](TObject*) { ++changes; };
    pc->SelectNextPage(true);
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    allow = true;
    pc->SelectNextPage(true);
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    EXPECT_EQ(changes, 1);
    // A page without a tab is skipped, so the next page after 1 is not 2 but, wrapping round, 0.
    // The page still counts in PageCount.
    sheets[2]->SetTabVisible(false);
    pc->SelectNextPage(true);
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    // Deletes the active page. Of the two left, sheet 2 has no visible tab, so sheet 1 takes over;
    // the deleted sheet also leaves its owner, so the form does not free it again.
    delete sheets[0];
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
}

TEST_F(Controls, StatusBarPanelsAndProgressBar) {
    auto* sb = new TStatusBar(form);
    sb->SetParent(form);
    sb->AddPanel()->SetWidth(100);
    sb->AddPanel()->SetWidth(80);
    sb->Panels(1)->SetStyle(psOwnerDraw);
    int drawn = 0;
    sb->OnDrawPanel = [&](TStatusBar*, TStatusPanel* p, const TRect&) { drawn += p->Index() == 1; };
    EXPECT_EQ(sb->BoundsRect(), Rect(0, form->ClientHeight() - 19, 500, form->ClientHeight()));
    // The second panel starts 2 pixels after the first one's 100. Its own width of 80 is not used:
    // the last panel runs to the right edge of the bar.
    EXPECT_EQ(sb->PanelRect(1), Rect(102, 2, 500, 19));
    form->Show();
    GrabControl(sb);
    EXPECT_EQ(drawn, 1);
    auto* pb = new TProgressBar(form);
    pb->SetParent(form);
    pb->SetMax(30);
    pb->SetStep(10);
    pb->StepIt();
    pb->StepIt();
    // Three steps of 10 just reach the maximum of 30; a position set past it is cut back to it.
    pb->StepIt();
    EXPECT_EQ(pb->Position(), 30);
    pb->SetPosition(99);
    EXPECT_EQ(pb->Position(), 30);
    form->Hide();
}

TEST_F(Controls, SplitterResizesItsNeighbour) {
    auto* left = new TPanel(form);
    left->SetParent(form);
    left->SetAlign(alLeft);
    left->SetWidth(100);
    auto* sp = new TSplitter(form);
    sp->SetParent(form);
    // Its left edge at 150 puts the splitter after the panel, which ends at 100. The layout then
    // closes the gap and moves it to 100, and with its width of 3 the rest begins at 103.
    sp->SetLeft(150);
    auto* rest = new TPanel(form);
    rest->SetParent(form);
    rest->SetAlign(alClient);
    EXPECT_EQ(sp->Left(), 100);
    form->Show();
    SimulateMouseMove(sp, 1, 10);
    SimulateClick(sp, 1, 10); // press and release in place: no change
    EXPECT_EQ(left->Width(), 100);
    EXPECT_EQ(rest->Left(), 103);
    form->Hide();
}

TEST_F(Controls, TimerFiresOnTheEventLoop) {
    TTimer t(nullptr);
    t.SetInterval(1);
    int ticks = 0;
    t.SetOnTimer([&](TObject*) {
        // The timer is switched off inside its own handler and must not fire again, even if more
        // ticks are due in the same round of messages.
        if (++ticks == 2) t.SetEnabled(false);
    });
    // Ticks arrive only while messages are processed. The bound of 200 rounds, with a sleep of a
    // millisecond in each, lets a dead timer fail the test instead of hanging it.
    for (int i = 0; i < 200 && ticks < 2; ++i) {
        Application->ProcessMessages();
        if (ticks < 2) {
            struct timespec ts {
                0, 1000000
            };
            nanosleep(&ts, nullptr);
        }
    }
    EXPECT_EQ(ticks, 2);
}

// A control that paints a fixed picture and lets the test draw over it outside a paint.
struct Board : TCustomControl {
    using TCustomControl::TCustomControl;
    int paints = 0;
    void Paint() override {
        ++paints;
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
    }
};

TEST_F(Controls, DrawingOutsidePaintStaysUntilInvalidated) {
    auto* b = new Board(form);
    b->SetParent(form);
    b->SetBounds(0, 0, 40, 40);
    form->Show();
    auto first = GrabControl(b);
    EXPECT_EQ(first->Pixel(10, 10), clWhite);
    // White xor white is black, so the line stands out on the white ground. It is drawn straight
    // on the control's canvas, without Paint.
    b->Canvas()->Pen()->SetMode(pmXor);
    b->Canvas()->Pen()->SetColor(clWhite);
    b->Canvas()->MoveTo(0, 10);
    b->Canvas()->LineTo(40, 10);
    auto drawn = GrabControl(b);
    EXPECT_EQ(drawn->Pixel(10, 10), clBlack);
    int paintsBefore = b->paints;
    // From here the line is lost: the control paints itself afresh, and Paint knows nothing of it.
    b->Invalidate();
    auto again = GrabControl(b);
    EXPECT_GT(b->paints, paintsBefore);
    EXPECT_TRUE(again->SameAs(*first));
    form->Hide();
}

// Ten bands of 10 pixels, each showing one line of a list from the top line on; it notes which bands
// each paint was asked to draw.
struct Bands : TCustomControl {
    using TCustomControl::TCustomControl;
    std::vector<TColor> lines = std::vector<TColor>(20, clWhite);
    // May go from 0 to 10: the last band shows line top + 9, and there are 20 lines.
    int top = 0;
    std::vector<int> painted;
    void Paint() override {
        for (int i = 0; i < 10; ++i) {
            const TRect band{0, i * 10, Width(), i * 10 + 10};
            // Bands outside the area that waits for painting are not visible to the canvas, so the
            // list ends up holding just what this paint was asked for.
            if (!Canvas()->RectVisible(band)) continue;
            painted.push_back(i);
            Canvas()->Brush()->SetColor(lines[size_t(top + i)]);
            Canvas()->FillRect(band);
        }
    }
};

TEST_F(Controls, UpdatePaintsOnlyWhatWaitsAndAScrollCarriesItAlong) {
    auto* b = new Bands(form);
    b->SetParent(form);
    b->SetBounds(0, 0, 40, 100);
    form->Show();
    // Gets the first full paint over with, so that the checks below see only the areas they mark
    // themselves.
    GrabControl(b);
    b->painted.clear();
    b->Update(); // nothing waits
    EXPECT_TRUE(b->painted.empty());
    b->lines[2] = clRed;
    b->InvalidateRect(TRect{0, 20, 40, 30});
    b->Update();
    EXPECT_EQ(b->painted, std::vector<int>{2});
    EXPECT_EQ(GrabControl(b)->Pixel(5, 25), clRed);

    // Line 5 changes but is not painted yet when the bands move up by one line: the waiting band moves
    // with the pixels, so line 5 shows its new colour in band 4.
    b->lines[5] = clBlue;
    b->InvalidateRect(TRect{0, 50, 40, 60});
    b->top = 1;
    b->lines[10] = clGreen;
    b->painted.clear();
    // The top line was changed before this, since Update paints from it: with the old value the
    // bands painted now would show lines that do not fit the moved pixels around them.
    b->ScrollRect(0, -10, TRect{0, 0, 40, 100});
    b->Update();
    EXPECT_EQ(b->painted, (std::vector<int>{4, 5, 9}));
    auto pic = GrabControl(b);
    EXPECT_EQ(pic->Pixel(5, 15), clRed);   // line 2, moved up
    EXPECT_EQ(pic->Pixel(5, 45), clBlue);  // line 5, painted where it moved to
    EXPECT_EQ(pic->Pixel(5, 95), clGreen); // line 10, uncovered
    // And back down: the uncovered top band is painted, the rest moved.
    b->top = 0;
    b->lines[0] = clYellow;
    b->painted.clear();
    b->ScrollRect(0, 10, TRect{0, 0, 40, 100});
    b->Update();
    EXPECT_EQ(b->painted, std::vector<int>{0});
    auto down = GrabControl(b);
    b->painted.clear();
    // Paints all ten bands from the list. The result must equal the picture put together by
    // scrolling, so a band carried to a wrong place would show up here.
    b->Repaint();
    EXPECT_EQ(b->painted.size(), 10u);
    EXPECT_EQ(down->Pixel(5, 5), clYellow);
    EXPECT_TRUE(down->SameAs(*GrabControl(b)));
    form->Hide();
}

TEST_F(Controls, HintsAndHelpFollowTheControl) {
    auto* e = new TEdit(form);
    e->SetParent(form);
    // The part before the bar is the short hint, the part after it the long one that reaches the
    // Application when the mouse enters.
    e->SetHint("Surname|The pupil's surname");
    e->SetHelpContext(2010);
    AnsiString shown;
    Application->OnHint = [&](TObject*) { shown = Application->Hint(); };
    int helpAsked = 0;
    Application->OnHelp = [&](Word, intptr_t data, bool&) {
        helpAsked = int(data);
        return true;
    };
    form->Show();
    e->Perform(CM_MOUSEENTER);
    EXPECT_EQ(shown, "The pupil's surname");
    EXPECT_EQ(GetShortHint(e->Hint()), "Surname");
    // F1 is sent to the form, and the help context is that of the control with the focus, so the
    // edit needs it first.
    e->SetFocus();
    SimulateKey(form, VK_F1);
    EXPECT_EQ(helpAsked, 2010);
    // The handlers refer to local variables, while the Application lives on after the test: a
    // later hint or help request would write to variables that are gone.
    Application->OnHint = nullptr;
    Application->OnHelp = nullptr;
    form->Hide();
}

class Calendar : public Controls {
protected:
    // The base set-up goes first because it makes the form that owns the calendar. The size is
    // asked for only after the options are set, and then used to make room for exactly two months.
    void SetUp() override {
        Controls::SetUp();
        SetClock([] { return EncodeDate(2026, 12, 12) + 0.5; });
        cal = new TMonthCalendar(form);
        cal->SetParent(form);
        cal->SetFirstDayOfWeek(dowMonday);
        cal->SetShowToday(false);
        TSize m = cal->MonthSize();
        cal->SetBounds(0, 0, 2 * m.cx, m.cy); // two months side by side
        cal->SetDate(EncodeDate(2026, 12, 12));
    }
    TMonthCalendar* cal = nullptr;
};

TEST_F(Calendar, HitTestsTellDatesAndTrailingDays) {
    EXPECT_EQ(cal->FirstVisibleMonth(), EncodeDate(2026, 11, 1)); // December 2026 starts on a Tuesday
    EXPECT_EQ(cal->VisibleMonthCount(), 4);                       // Nov (trailing), Dec, Jan, Feb (trailing)
    TSize m = cal->MonthSize();
    // Scan the first block for its first date cell: Monday 30 November, a trailing day.
    TDateTime d = 0;
    bool found = false;
    for (int y = 0; y < m.cy && !found; ++y)
        for (int x = 0; x < m.cx && !found; ++x) {
            Cardinal code = cal->HitTest(x, y, &d);
            // The scan runs from the left within each row, so the first hit is the left edge of
            // the cell, and a seventh of the month's width further on lies the next day.
            if (code == MCHT_CALENDARDATEPREV) {
                found = true;
                EXPECT_EQ(d, EncodeDate(2026, 11, 30));
                EXPECT_EQ(cal->HitTest(x + m.cx / 7, y, &d), MCHT_CALENDARDATE);
                EXPECT_EQ(d, EncodeDate(2026, 12, 1));
            }
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(cal->HitTest(2, 2), MCHT_TITLEBTNPREV);
    EXPECT_EQ(cal->HitTest(2 * m.cx - 3, 2), MCHT_TITLEBTNNEXT);
    EXPECT_EQ(cal->HitTest(m.cx / 2, 2), MCHT_TITLEBK);
    EXPECT_EQ(cal->HitTest(2 * m.cx + 5, 5), MCHT_NOWHERE);
    // The second block's last cells are February days.
    bool next = false;
    // 31 January 2027 is a Sunday, so with Monday as the first day the February days fill a row of
    // their own below January's. The scan goes backwards from the bottom right corner to meet them
    // first.
    for (int y = m.cy - 1; y >= 0 && !next; --y)
        for (int x = 2 * m.cx - 1; x >= m.cx && !next; --x)
            if (cal->HitTest(x, y, &d) == MCHT_CALENDARDATENEXT) {
                next = true;
                EXPECT_EQ(MonthOf(d), 2);
            }
    EXPECT_TRUE(next);
}

TEST_F(Calendar, MonthsStandCentredInRoomLeftOver) {
    TSize m = cal->MonthSize();
    cal->SetBounds(0, 0, 2 * m.cx + 40, m.cy + 30); // room for two months, 20 and 15 pixels to spare
    EXPECT_EQ(cal->HitTest(5, 5), MCHT_NOWHERE);
    // Half of the 40 and 30 spare pixels lie before the months, so the point tested as 2,2 in a
    // calendar without spare room is now 22,17.
    EXPECT_EQ(cal->HitTest(20 + 2, 15 + 2), MCHT_TITLEBTNPREV);
    EXPECT_EQ(cal->HitTest(20 + 2 * m.cx - 3, 15 + 2), MCHT_TITLEBTNNEXT);
    EXPECT_EQ(cal->HitTest(20 + 2 * m.cx + 5, 20), MCHT_NOWHERE);
}

TEST_F(Calendar, BoldDaysComeMonthByMonthIncludingPartlyVisibleMonths) {
    std::vector<TDateTime> asked;
    cal->OnGetMonthInfo = [&](TObject*, TDateTime start, TDateTime end, TMonthDayState& st) {
        asked.push_back(start);
        // The end has to lie in the last 0.001 day, about 86 seconds, of the month that starts at
        // the given date, and not reach the next month.
        EXPECT_LT(end, IncMonth(start, 1));
        EXPECT_GT(end, IncMonth(start, 1) - 0.001);
        // Bit 0 stands for the 1st, so day n is bit n - 1.
        st = 1u | (1u << 14); // the 1st and the 15th
    };
    cal->UpdateBoldDays();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], EncodeDate(2026, 11, 1));
    EXPECT_EQ(asked[3], EncodeDate(2027, 2, 1));
    EXPECT_TRUE(cal->IsBold(EncodeDate(2026, 12, 15)));
    EXPECT_TRUE(cal->IsBold(EncodeDate(2027, 2, 1)));
    EXPECT_FALSE(cal->IsBold(EncodeDate(2026, 12, 14)));
    cal->OnGetMonthInfo = nullptr;
    // Without a handler the update clears the bold days instead of keeping the old answers.
    cal->UpdateBoldDays();
    EXPECT_FALSE(cal->IsBold(EncodeDate(2026, 12, 15)));
}

TEST_F(Calendar, TheLastMonthOfTheRangeShowsAndAsksNoMonthAfterIt) {
    std::vector<TDateTime> asked;
    cal->OnGetMonthInfo = [&](TObject*, TDateTime start, TDateTime, TMonthDayState&) { asked.push_back(start); };
    // Setting the date alone makes the calendar ask for the months it now shows. The last one
    // asked for must be December 9999, as a later month would lie outside the range of dates.
    cal->SetDate(EncodeDate(9999, 12, 20)); // two blocks: December 9999 and no month after it
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), EncodeDate(9999, 12, 1));
    form->Show();
    EXPECT_GT(GrabControl(cal)->Width(), 0);
    TSize m = cal->MonthSize();
    // The second block has no month to show, so its middle is plain calendar background and yields
    // no date.
    EXPECT_EQ(cal->HitTest(m.cx + m.cx / 2, m.cy / 2), MCHT_CALENDARBK);
    SimulateClick(cal, 2 * m.cx - 3, 2); // the next-month arrow stays put
    cal->SetFocus();
    SimulateKey(form, VK_NEXT);
    EXPECT_EQ(cal->Date(), EncodeDate(9999, 12, 20));
    form->Hide();
}

TEST_F(Calendar, DatesStayInsideTheRangeAndKeysMove) {
    cal->SetDate(EncodeDate(9999, 12, 31) + 5);
    EXPECT_EQ(cal->Date(), EncodeDate(9999, 12, 31));
    // Day -60000 falls in the 1730s, before the earliest date the calendar takes, so the date is
    // raised to 1 January 1753.
    cal->SetDate(-60000);
    EXPECT_EQ(cal->Date(), EncodeDate(1753, 1, 1));
    cal->SetDate(EncodeDate(2026, 12, 12));
    form->Show();
    cal->SetFocus();
    // Down moves by a week, from the 12th to the 19th; Page Down then moves by a month and keeps
    // the day, across the turn of the year.
    SimulateKey(form, VK_DOWN);
    EXPECT_EQ(cal->Date(), EncodeDate(2026, 12, 19));
    SimulateKey(form, VK_NEXT);
    EXPECT_EQ(cal->Date(), EncodeDate(2027, 1, 19));
    form->Hide();
}

} // namespace

// The maximum length limits typing only: a longer text put in by the program shows whole (a date shown in
// its long form in a box whose typing mask is shorter), and typing stops at the limit again.
TEST_F(Controls, MaxLengthLimitsTypingNotTheProgramsText) {
    auto* e = new TEdit(form);
    e->SetParent(form);
    form->Show();
    e->SetText("10 Jun 2025");
    // The text already there has 11 characters, one over the new limit, and is not cut.
    e->SetMaxLength(10);
    EXPECT_EQ(e->Text(), "10 Jun 2025");
    e->SetText("12 December 2025");
    EXPECT_EQ(e->Text(), "12 December 2025");
    e->SetText("");
    e->SetFocus();
    SimulateText(e, "123456789012345");
    EXPECT_EQ(e->Text(), "1234567890");
    form->Hide();
}

// The Delete key is a key, never a typed character, though the display hands it with the character 0x7F:
// a box that refuses characters it cannot take still deletes its selection.
TEST_F(Controls, DeleteIsAKeyNotATypedCharacter) {
    auto* e = new TEdit(form);
    e->SetParent(form);
    form->Show();
    std::vector<int> typed;
    e->OnKeyPress = [&typed](TObject*, char& key) {
        // Noted before the filter below, so a refused character is in this list although it never
        // reaches the text: "4x5" leaves three entries but the text "45".
        typed.push_back((unsigned char)key);
        if (key < '0' || key > '9') key = 0;
    };
    e->SetText("230.00");
    e->SetFocus();
    e->SelectAll();
    SimulateKey(e, VK_DELETE);
    EXPECT_EQ(e->Text(), "");
    // The message is only built when the check fails, and then the list has a first element to
    // read.
    EXPECT_TRUE(typed.empty()) << typed.front();
    SimulateText(e, "4x5");
    EXPECT_EQ(e->Text(), "45");
    EXPECT_EQ(typed, (std::vector<int>{'4', 'x', '5'}));
    form->Hide();
}
