// The grid under the mouse and the keys that change bookings: double clicks booking in and out of series
// mode, the wheel, pupils dropped from another window, bookings moved by drag and drop, deletion with
// Ctrl+Delete, the right-click menus and the sounds. The host's answers are recorded.

#include "diary/diarydef.h"
#include "diary/seriesbooking.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_system.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"
#include "grid_fixture.h"
#include "platform/vcl/extctrls.h"

namespace diary_test {
namespace {

// What the host was asked.
struct THost {
    std::vector<TBooking> Booked;
    std::vector<std::pair<AnsiString, TBooking>> Joined;
    std::vector<AnsiString> Deleted;
    std::vector<std::tuple<AnsiString, TDateTime, int>> Moved;
    std::vector<AnsiString> Edited;
    std::vector<std::string> Popups;
    TPupDragOp DropChoice = pdoCancel;
    bool Answer = true;
};

class Mouse : public TGridTest {
protected:
    void SetUp() override {
        TGridTest::SetUp();
        Grid->OnBookNew = [this](TBooking& b) {
            host.Booked.push_back(b);
            b.LsnSID = "L-new";
            return host.Answer;
        };
        Grid->OnAddPupToGroup = [this](const AnsiString& key, TBooking& b) {
            host.Joined.push_back({key, b});
            return host.Answer;
        };
        Grid->OnDeleteLesson = [this](const AnsiString& key) {
            host.Deleted.push_back(key);
            return host.Answer;
        };
        Grid->OnMoveLesson = [this](const AnsiString& key, TDateTime date, int time) {
            host.Moved.push_back({key, date, time});
            return host.Answer;
        };
        Grid->OnEditLesson = [this](TCell* cell) { host.Edited.push_back(cell->Lesson.LsnSID); };
        Grid->OnPupilDragOpt = [this](TPupDragOp& op) { op = host.DropChoice; };
        Grid->OnWantLessonPopup = [this](int, int, TLesson* l) {
            host.Popups.push_back("lesson " + std::string(l ? l->LsnSID : AnsiString("none")));
        };
        Grid->OnWantEmptyCellPopup = [this](int, int) { host.Popups.push_back("empty"); };
    }
    void DoubleClick(int minutes, int column, TShiftState shift = 0) {
        const TPoint p = CellMiddle(RowOf(minutes), column);
        SimulateDblClick(Grid->PaintBox, p.X, p.Y, shift);
    }
    THost host;
};

TEST_F(Mouse, ADoubleClickOnAnEmptyCellAsksTheHostToBookIt) {
    struct TCase {
        const char* Series;
        TShiftState Shift;
        int Start, Duration;
        const char* Pupil;
    };
    for (const TCase& c : {TCase{"", 0, 600, 60, ""}, TCase{"", ssCtrl, 600, 120, ""}, TCase{"P7", 0, 600, 60, "P7"},
                           TCase{"P7", ssCtrl, 600, 120, "P7"}, TCase{"D", 0, 600, 60, "D"},
                           TCase{"D", ssCtrl, 480, 540, "D"}}) {
        if (*c.Series) Grid->SeriesBookingON(c.Series, "Amy Pond");
        host.Booked.clear();
        DoubleClick(600, 2, c.Shift);
        ASSERT_EQ(host.Booked.size(), 1u) << c.Series << " " << c.Shift;
        const TBooking& b = host.Booked[0];
        EXPECT_EQ(b.LsnDate, Day(12));
        EXPECT_EQ(b.LsnTime, c.Start) << c.Series << " " << c.Shift;
        EXPECT_EQ(b.Dura, c.Duration) << c.Series << " " << c.Shift;
        EXPECT_EQ(b.PupSID, c.Pupil);
        EXPECT_EQ(b.HourRate, Currency(-1));
        Grid->CancelSeriesBooking();
    }
    // The host's default durations replace 60 and 120; a booked cell opens its booking instead.
    Grid->OnGetLsnDuration = [](int& a, int& b) {
        a = 45;
        b = 90;
    };
    host.Booked.clear();
    DoubleClick(600, 2, ssCtrl);
    EXPECT_EQ(host.Booked.at(0).Dura, 90);
    Book(Day(12), 600, 60);
    Grid->LoadWeekData();
    DoubleClick(615, 2);
    EXPECT_EQ(host.Edited, (std::vector<AnsiString>{"L1"}));
    EXPECT_EQ(host.Booked.size(), 1u);
}

TEST_F(Mouse, TheSeriesPanelCountsWhatTheDoubleClicksBooked) {
    Grid->CreateSeriesBookingForm = [](TComponent* owner) { return CreateSeriesBookingForm(owner); };
    Grid->SeriesBookingON("P7", "Amy Pond");
    DoubleClick(600, 0);
    DoubleClick(720, 1, ssCtrl);
    auto* panel = dynamic_cast<TFSeriesBooking*>(Grid->Find_FSeriesBooking());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->LabHours->Caption(), "Number of hours booked:  03:00");
    // A refused booking counts nothing.
    host.Answer = false;
    DoubleClick(900, 1);
    EXPECT_EQ(panel->Minutes(), 180);
    EXPECT_EQ(host.Booked.size(), 3u);
}

TEST_F(Mouse, TheWheelScrollsByItsStepAndTheOtherWayForANegativeStep) {
    const TPoint p = CellMiddle(2, 2);
    EXPECT_EQ(Grid->VertScrollPos(), 0);
    SimulateWheel(Grid->PaintBox, p.X, p.Y, -120);
    EXPECT_EQ(Grid->VertScrollPos(), 120);
    SimulateWheel(Grid->PaintBox, p.X, p.Y, 120);
    EXPECT_EQ(Grid->VertScrollPos(), 0);
    Grid->WWheelScroll(-60);
    SimulateWheel(Grid->PaintBox, p.X, p.Y, 120);
    EXPECT_EQ(Grid->VertScrollPos(), 60);
}

// A window with a pupil to drag onto the grid, answering the grid's three questions.
class TPupilWindow : public TForm {
public:
    TPupilWindow() : TForm(nullptr) {
        SetBounds(950, 40, 200, 120);
        Pupil = new TPanel(this);
        Pupil->SetParent(this);
        Pupil->SetBounds(10, 10, 120, 40);
        Pupil->SetCaption("Zoe Zane");
        Pupil->SetDragMode(dmAutomatic);
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg != UM_DIARYDRAG) {
            TForm::Dispatch(m);
            return;
        }
        Asked.push_back(int(m.WParam) * 10 + int(m.WParam == 1 ? m.LParam : 0));
        auto* booking = reinterpret_cast<TBooking*>(m.LParam);
        if (m.WParam == 1) m.Result = Accept ? 1 : 0;
        if (m.WParam == 2) booking->PupSID = "P9";
        if (m.WParam == 3) Written = booking->LsnSID;
    }
    TPanel* Pupil;
    bool Accept = true;
    std::vector<int> Asked; // 10 + lessons count, 20, 30
    AnsiString Written;
};

class PupilDrop : public Mouse {
protected:
    void SetUp() override {
        Mouse::SetUp();
        window = std::make_unique<TPupilWindow>();
        window->Show();
        ProcessPendingEvents();
    }
    void TearDown() override {
        window.reset();
        Mouse::TearDown();
    }
    // Drags the pupil from the window onto the middle of the cell and drops it.
    void DropOn(int minutes, int column) {
        TControl* source = window->Pupil;
        SimulateMouseDown(source, 20, 20);
        SimulateMouseMove(source, 40, 30, ssLeft);
        const TPoint target = CellMiddle(RowOf(minutes), column);
        const TPoint at = source->ScreenToClient(Grid->PaintBox->ClientToScreen(target));
        SimulateMouseMove(source, at.X, at.Y, ssLeft);
        Shown = DragCursorShown();
        SimulateMouseUp(source, at.X, at.Y);
    }
    std::unique_ptr<TPupilWindow> window;
    TCursor Shown = crDefault;
};

TEST_F(PupilDrop, APupilDroppedOnAFreeCellIsBookedThereAndItsWindowHearsTheKey) {
    DropOn(600, 3);
    EXPECT_EQ(Shown, crDrag);
    ASSERT_EQ(host.Booked.size(), 1u);
    EXPECT_EQ(host.Booked[0].PupSID, "P9");
    EXPECT_EQ(host.Booked[0].LsnDate, Day(13));
    EXPECT_EQ(host.Booked[0].LsnTime, 600);
    EXPECT_EQ(host.Booked[0].Dura, 60);
    EXPECT_EQ(window->Asked, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(window->Written, "L-new");
    EXPECT_EQ(Grid->SelCol(), 3);
    EXPECT_EQ(Grid->GetTime().Minutes(), 600);
    // A window that refuses the cell gets no drop.
    window->Accept = false;
    window->Asked.clear();
    DropOn(720, 3);
    EXPECT_EQ(Shown, crNoDrop);
    EXPECT_EQ(host.Booked.size(), 1u);
    EXPECT_EQ(window->Asked.back(), 10);
}

TEST_F(PupilDrop, APupilDroppedOnABookingJoinsItMakesAnotherOrNothingAsTheUserChooses) {
    TLesson& lesson = Book(Day(11), 540, 90, {"Amy Pond"});
    lesson.Course = "Motorway";
    Grid->LoadWeekData();
    struct TCase {
        TPupDragOp Choice;
        size_t Joined, Booked;
    };
    for (const TCase& c : {TCase{pdoAsGroup, 1, 0}, TCase{pdoMakeDiff, 1, 1}, TCase{pdoCancel, 1, 1}}) {
        host.DropChoice = c.Choice;
        window->Asked.clear();
        DropOn(570, 1); // a cell the booking covers: the booking's own cell answers
        EXPECT_EQ(window->Asked.front(), 11) << "one booking in the cell";
        EXPECT_EQ(host.Joined.size(), c.Joined) << int(c.Choice);
        EXPECT_EQ(host.Booked.size(), c.Booked) << int(c.Choice);
    }
    const TBooking& joined = host.Joined[0].second;
    EXPECT_EQ(host.Joined[0].first, "L1");
    EXPECT_EQ(joined.PupSID, "P9");
    EXPECT_EQ(joined.LsnTime, 540);
    EXPECT_EQ(joined.Dura, 90);
    EXPECT_EQ(joined.Course, "Motorway");
    EXPECT_EQ(host.Booked[0].LsnTime, 540) << "the separate booking starts at the booking's cell";
}

class Move : public Mouse {
protected:
    // Presses on the booking's start cell and drags to the cell; the cursor the drag shows there.
    TCursor DragTo(int fromMinutes, int fromColumn, int minutes, int column) {
        const TPoint from = CellMiddle(RowOf(fromMinutes), fromColumn);
        SimulateMouseDown(Grid->PaintBox, from.X, from.Y);
        SimulateMouseMove(Grid->PaintBox, from.X + 1, from.Y + 1, ssLeft);
        SimulateMouseMove(Grid->PaintBox, from.X + 6, from.Y + 4, ssLeft); // past the drag distance
        const TPoint to = CellMiddle(RowOf(minutes), column);
        SimulateMouseMove(Grid->PaintBox, to.X, to.Y, ssLeft);
        return DragCursorShown();
    }
    void Release(int minutes, int column) {
        const TPoint to = CellMiddle(RowOf(minutes), column);
        SimulateMouseUp(Grid->PaintBox, to.X, to.Y);
    }
};

TEST_F(Move, ABookingDropsOnlyOnAFreeCellThatNoBookingCovers) {
    Book(Day(10), 540, 60);
    Book(Day(11), 600, 60);
    Grid->LoadWeekData();
    struct TCase {
        int Minutes, Column;
        TCursor Cursor;
    };
    for (const TCase& c : {TCase{540, 0, crNoDrop}, TCase{570, 0, crNoDrop}, TCase{600, 1, crNoDrop},
                           TCase{615, 1, crNoDrop}, TCase{600, 0, crDrag}, TCase{720, 4, crDrag}}) {
        EXPECT_EQ(DragTo(540, 0, c.Minutes, c.Column), c.Cursor) << c.Minutes << " " << c.Column;
        Grid->PaintBox->EndDrag(false);
    }
    EXPECT_TRUE(host.Moved.empty());
    // Series booking drags nothing.
    Grid->SeriesBookingON("P1", "Amy");
    EXPECT_EQ(DragCursorShown(), crDefault);
    EXPECT_FALSE(Grid->PaintBox->Dragging());
    EXPECT_EQ(DragTo(540, 0, 720, 4), crDefault);
    Release(720, 4);
    EXPECT_TRUE(host.Moved.empty());
}

TEST_F(Move, AMoveIsAskedAndTheGridSelectsTheBookingAtItsNewPlace) {
    Book(Day(10), 540, 60);
    Book(Day(11), 660, 60);
    Grid->LoadWeekData();
    Boxes.Answers = {false};
    DragTo(540, 0, 600, 1);
    Release(600, 1);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back(), "Move lesson from:\nMonday, 10 March 2025 - 09:00\nTo:\nTuesday, 11 March 2025 - 10:00");
    EXPECT_TRUE(host.Moved.empty()) << "answered Cancel";
    DragTo(540, 0, 600, 1);
    Release(600, 1);
    ASSERT_EQ(host.Moved.size(), 1u);
    EXPECT_EQ(std::get<0>(host.Moved[0]), "L1");
    EXPECT_EQ(std::get<1>(host.Moved[0]), Day(11));
    EXPECT_EQ(std::get<2>(host.Moved[0]), 600);
    EXPECT_EQ(Grid->SelCol(), 1);
    EXPECT_EQ(Grid->GetTime().Minutes(), 600);
    // A place where the hour would run into another booking asks about the overlap first; declined,
    // nothing more is asked or moved.
    int overlaps = 0;
    Grid->OnShowOverlap = [&](const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&,
                              const AnsiString&) {
        ++overlaps;
        return false;
    };
    const size_t boxes = Boxes.Shown.size();
    DragTo(540, 0, 630, 1);
    Release(630, 1);
    EXPECT_EQ(overlaps, 1);
    EXPECT_EQ(Boxes.Shown.size(), boxes);
    EXPECT_EQ(host.Moved.size(), 1u);
}

// The booking pressed on is the one dragged, whatever the mouse passes over before the drag begins: a
// diagonal drag over another booking, and a drag whose moves arrive as one (a busy program).
TEST_F(Move, TheBookingPressedOnIsDraggedWhateverTheMousePassesOver) {
    Book(Day(13), 900, 60);  // L1: Thursday 15:00
    Book(Day(14), 660, 120); // L2: Friday 11:00 to 13:00
    Grid->LoadWeekData();
    const TPoint thursday = CellMiddle(RowOf(900), 3), friday = CellMiddle(RowOf(690), 4),
                 saturday = CellMiddle(RowOf(615), 5);
    struct TCase {
        const char* What;
        std::vector<TPoint> Path; // the moves after the press, the last one where the button is released
    };
    const TCase cases[] = {
        {"diagonal over Friday's lesson", {{thursday.X + 1, thursday.Y}, friday, saturday}},
        {"first move already on Friday's lesson", {friday, saturday}},
        {"one move straight to Saturday", {saturday}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        host.Moved.clear();
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        SimulateMouseDown(Grid->PaintBox, thursday.X, thursday.Y);
        for (const TPoint& p : c.Path) SimulateMouseMove(Grid->PaintBox, p.X, p.Y, ssLeft);
        SimulateMouseUp(Grid->PaintBox, saturday.X, saturday.Y);
        ProcessPendingEvents();
        ASSERT_FALSE(Boxes.Shown.empty()) << "no question for the move";
        EXPECT_EQ(Boxes.Shown.back(),
                  "Move lesson from:\nThursday, 13 March 2025 - 15:00\nTo:\nSaturday, 15 March 2025 - 10:15");
        ASSERT_EQ(host.Moved.size(), 1u);
        EXPECT_EQ(std::get<0>(host.Moved[0]), "L1");
    }
    // A press on an empty cell drags nothing, also when the mouse then passes over a booking.
    host.Moved.clear();
    Boxes.Shown.clear();
    const TPoint empty = CellMiddle(RowOf(600), 3);
    SimulateMouseDown(Grid->PaintBox, empty.X, empty.Y);
    SimulateMouseMove(Grid->PaintBox, friday.X, friday.Y, ssLeft);
    SimulateMouseMove(Grid->PaintBox, saturday.X, saturday.Y, ssLeft);
    SimulateMouseUp(Grid->PaintBox, saturday.X, saturday.Y);
    EXPECT_FALSE(Grid->PaintBox->Dragging());
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_TRUE(host.Moved.empty());
}

// Esc pressed while a booking is dragged, the button still held, ends the drag: the release drops nothing
// and asks nothing, wherever the drag was (a free cell, a refused one). The next drag moves as before.
TEST_F(Move, EscDuringADragDropsNothingAndTheNextDragStillMoves) {
    Book(Day(11), 840, 60); // L1: Tuesday 14:00
    Book(Day(13), 600, 60); // L2: Thursday 10:00
    Grid->LoadWeekData();
    struct TCase {
        const char* What;
        int Minutes, Column; // where the drag is when Esc is pressed and the button released
        TCursor Cursor;      // the cursor the drag shows there
    };
    for (const TCase& c : {TCase{"over a free cell", 780, 0, crDrag}, TCase{"over a booking", 600, 3, crNoDrop}}) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        EXPECT_EQ(DragTo(840, 1, c.Minutes, c.Column), c.Cursor);
        ASSERT_TRUE(Grid->PaintBox->Dragging());
        SimulateKey(Grid, VK_ESCAPE);
        EXPECT_FALSE(Grid->PaintBox->Dragging());
        EXPECT_EQ(DragCursorShown(), crDefault);
        // The mouse goes on with the button held, then lets go.
        const TPoint on = CellMiddle(RowOf(c.Minutes), c.Column);
        SimulateMouseMove(Grid->PaintBox, on.X + 2, on.Y + 2, ssLeft);
        EXPECT_FALSE(Grid->PaintBox->Dragging()) << "a drag begun again without a new press";
        Release(c.Minutes, c.Column);
        ProcessPendingEvents();
        EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
        EXPECT_TRUE(host.Moved.empty());
    }
    Boxes.Answers = {true};
    DragTo(840, 1, 780, 0);
    Release(780, 0);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.back(), "Move lesson from:\nTuesday, 11 March 2025 - 14:00\nTo:\nMonday, 10 March 2025 - 13:00");
    ASSERT_EQ(host.Moved.size(), 1u);
    EXPECT_EQ(std::get<0>(host.Moved[0]), "L1");
}

TEST_F(Mouse, CtrlDeleteAsksAndDeletesTheSelectedBookingAndIsTakenOnAnEmptyCell) {
    Book(Day(10), 540, 60);
    Grid->LoadWeekData();
    Grid->MoveSelected(RowOf(600), 0);
    Word key = VK_DELETE;
    EXPECT_TRUE(Grid->DoDiaryKeys(key, ssCtrl));
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(Boxes.Shown.empty()) << "an empty cell asks nothing";
    Grid->MoveSelected(RowOf(540), 0);
    Boxes.Answers = {false, true};
    key = VK_DELETE;
    Grid->DoDiaryKeys(key, ssCtrl);
    EXPECT_TRUE(host.Deleted.empty());
    key = VK_DELETE;
    Grid->DoDiaryKeys(key, ssCtrl);
    EXPECT_EQ(host.Deleted, (std::vector<AnsiString>{"L1"}));
    EXPECT_EQ(Boxes.Shown.back(),
              "Are you sure you want to delete selected lesson?\rDate: Monday, 10 March 2025\rTime: 09:00\rPlease Confirm!");
}

TEST_F(Mouse, TheRightButtonOffersTheMenuOfTheCellAndWithCtrlTheQuickTest) {
    Book(Day(10), 540, 60, {"Amy Pond"});
    Book(Day(11), 540, 60);
    Book(Day(11), 540, 60);
    Grid->LoadWeekData();
    Grid->RTestCntrList()->AddCentre("Leeds", "09:30\r\n11:00");
    Grid->RTestCntrList()->AddCentre("York", "");
    for (auto [minutes, column] : {std::pair{600, 2}, {540, 0}, {540, 1}}) {
        const TPoint p = CellMiddle(RowOf(minutes), column);
        SimulateClick(Grid->PaintBox, p.X, p.Y, mbRight);
    }
    EXPECT_EQ(host.Popups, (std::vector<std::string>{"empty", "lesson L1", "lesson none"}));
    // Ctrl and the right button: one pop-up of the test centres, each with its test times as a submenu
    // (its own, or the built-in ones); the time chosen books the test at its centre.
    std::vector<std::vector<AnsiString>> offered;
    int requests = 0;
    Grid->PopupRequest = [&](TStrings*, TControl*) {
        ++requests;
        return -1;
    };
    Grid->PopupQuickTest = [&](TStrings* items, TControl* align, const TDiary::TQuickTestChosen& onChosen,
                               const AnsiString& key) {
        std::vector<AnsiString> lines;
        for (int i = 0; i < items->Count(); ++i) {
            AnsiString line = items->Strings(i);
            if (auto* times = dynamic_cast<TStrings*>(items->Objects(i)))
                line += " > " + StringReplace(Trim(times->Text()), "\r\n", " ", rfReplaceAll);
            lines.push_back(line);
        }
        offered.push_back(lines);
        Popup(items, align, -1, [onChosen](TMenuItem* item, const AnsiString& k) { onChosen(item, k); }, key);
    };
    const TPoint empty = CellMiddle(RowOf(600), 2), amy = CellMiddle(RowOf(540), 0);
    AnswerNextPopup("");
    SimulateMouseDown(Grid->PaintBox, empty.X, empty.Y, mbRight, ssCtrl);
    SimulateMouseUp(Grid->PaintBox, empty.X, empty.Y, mbRight, ssCtrl);
    ASSERT_EQ(offered.size(), 1u);
    ASSERT_EQ(offered[0].size(), 3u);
    EXPECT_EQ(offered[0][0], "-^Book Test on 12 Mar 2025");
    EXPECT_EQ(offered[0][1], "Leeds > 09:30 11:00");
    EXPECT_EQ(offered[0][2].substr(0, 7), "York > ") << "the built-in times";
    EXPECT_TRUE(host.Booked.empty()) << "nothing chosen";
    // Amy's lesson: her name under the title; Leeds at 11:00 chosen in the submenu.
    AnswerNextPopupWith([](TPopupMenu* menu) {
        TMenuItem* leeds = menu->Items()->Find("Leeds");
        return leeds ? leeds->Find("11:00") : nullptr;
    });
    SimulateMouseDown(Grid->PaintBox, amy.X, amy.Y, mbRight, ssCtrl);
    SimulateMouseUp(Grid->PaintBox, amy.X, amy.Y, mbRight, ssCtrl);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1][1], "-^for Amy Pond");
    EXPECT_EQ(requests, 0) << "a second pop-up for the times";
    ASSERT_EQ(host.Booked.size(), 1u);
    EXPECT_EQ(host.Booked[0].TestCentre, "Leeds");
    EXPECT_EQ(host.Booked[0].TestTime, 660);
    EXPECT_EQ(host.Booked[0].PupSID, "P1");
    EXPECT_EQ(host.Booked[0].LsnDate, Day(10));
}

TEST_F(Mouse, SoundsPlayOnlyWhileTheGridsSoundsAreOn) {
    std::vector<AnsiString> played;
    PlaySoundHook = [&](const AnsiString& name) {
        played.push_back(name);
        return true;
    };
    const int beeps = BeepsHeard();
    DoubleClick(600, 2);
    EXPECT_TRUE(played.empty());
    Grid->SoundsOn = true;
    DoubleClick(660, 2);
    EXPECT_EQ(played, (std::vector<AnsiString>{"WAV_NEW"}));
    EXPECT_EQ(BeepsHeard(), beeps);
    // A sound that cannot play beeps instead.
    PlaySoundHook = [](const AnsiString&) { return false; };
    int beeped = 0;
    BeepHook = [&] { ++beeped; };
    DoubleClick(720, 2);
    EXPECT_EQ(beeped, 1);
    PlaySoundHook = nullptr;
    BeepHook = nullptr;
}

} // namespace
} // namespace diary_test
