// The road of a user booking a block of lessons: the program started through its entry with main()'s
// installs on a fresh home makes a diary; a lesson stands on Thursday at 10:00. A double click on a free
// cell opens "Block Booking": three lessons with no weekday are refused, four on Mondays and Thursdays
// from that Wednesday go to the preview, which books the rows that are free; the overlapping Thursday
// row is dropped on a booked cell (refused), then on a free hour of Thursday, where it is booked. The
// week is then copied to the next with Copy Week.
// The run is a child process that writes what it saw, line by line, and pictures of its windows.

#include <cstdlib>
#include <string>
#include <vector>

#include "data/dat_sum.h"
#include "data/dm_tabfun.h"
#include "diary/blockbook.h"
#include "diary/blockbookpreview.h"
#include "diary/booktest.h"
#include "diary_road.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_msgbox.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

void Rows(TDiaryRoad& road, TFBlockBookPreview* p, const std::string& step) {
    TBookmark here = p->LoT->GetBookmark();
    for (p->LoT->First(); !p->LoT->Eof(); p->LoT->Next())
        road.Note(step + " row " + std::string(p->ItemID->AsString()) + ": " + std::string(p->WkDay->DisplayText()) +
                  " " + std::string(p->LsnDate->DisplayText()) + " " + std::string(p->LsnTime->DisplayText()) + "+" +
                  std::string(p->Duration->DisplayText()) + " " + std::string(p->PayKind->DisplayText()) +
                  " overlap " + std::string(p->Overlap->DisplayText()) +
                  (p->BookedLsnSID->AsString().empty() ? " not booked" : " booked"));
    p->LoT->GotoBookmark(here);
    road.Note(step + " links: all " + (p->lBookAll->Enabled() ? "on" : "off") + ", selected " +
              (p->lBookSelected->Enabled() ? "on" : "off"));
}

// The current row of the preview's grid dragged with the mouse to the diary cell at minutes and date.
void DragRow(TDiaryRoad& road, TFBlockBookPreview* p, int minutes, TDateTime date) {
    TControl* source = p->Grid;
    const int y = 40;
    SimulateMouseDown(source, 60, y);
    SimulateMouseMove(source, 64, y + 4, ssLeft);
    SimulateMouseMove(source, 70, y + 8, ssLeft);
    const TPoint at = source->ScreenToClient(road.Grid()->PaintBox->ClientToScreen(road.Middle(minutes, date)));
    SimulateMouseMove(source, at.X, at.Y, ssLeft);
    SimulateMouseUp(source, at.X, at.Y);
    ProcessPendingEvents();
}

// The diary's instructor Bob Baker works Monday to Friday; the pupil Amy Pond is current. Her key.
AnsiString BobAndAmy() {
    TbOvu->Edit(true);
    TbOvu->WkDays->SetAsInteger(0x1F);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    TbOvu->ReselectInstructor();
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->SelectPupil(amy);
    return amy;
}

// Amy's lesson on Thursday at 10:00; the grid shows its week from the top.
void BookThursday(TDiaryRoad& road, const AnsiString& amy) {
    TBooking thursday;
    thursday.Clear();
    thursday.PupSID = amy;
    thursday.LsnDate = Day(13);
    thursday.LsnTime = 600;
    thursday.Dura = 60;
    road.Note(std::string("thursday booked: ") + (TbLsn->BookLesson(thursday) ? "yes" : "no"));
    road.Grid()->LoadWeekData();
    road.Grid()->ResetDate(Day(12));
}

// Runs the road program of that name on a fresh home; whether it ended well, and its lines.
std::pair<bool, std::string> RunRoad(const char* programTest, const char* folderName) {
    test_support::TTempFolder folder{folderName};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    return LaunchAndReadRoad(programTest, home);
}

void Drive(TDiaryRoad& road) {
    const AnsiString amy = BobAndAmy();
    TDiary* grid = road.Grid();
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);

    // Copy Week on a week without lessons says so.
    AnswerNextModalWith(mrOk);
    road.Box(mrOk);
    road.Click("CopyWeek1");

    BookThursday(road, amy);

    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(mrCancel);
            return;
        }
        ProcessPendingEvents();
        road.Note("dialog: " + std::string(d->Caption()) + "; instructor " + std::string(d->OvuCombo->Text()) +
                  "; pupil " + std::string(d->PupCombo->Text()) + "; " + std::string(d->eDate->Text()) + " " +
                  std::string(d->eTime->Text()) + " for " + std::string(d->eDuration->Text()) + ", " +
                  std::string(d->eLsnCount->Text()) + " lesson(s); days " + std::to_string(d->WeekDays()));
        // Three lessons with no weekday: warned, the dialog stays.
        d->eLsnCount->Field()->SetAsInteger(3);
        d->LSelectAllClick(false);
        road.Box(mrOk);
        d->BtnPreview->Click();
        road.Note(std::string("after warning: ") + (d->ModalResult() == mrNone ? "open" : "closed"));
        // Four lessons on Mondays and Thursdays from the Wednesday.
        d->eLsnCount->Field()->SetAsInteger(4);
        d->Days[0]->SetSelected(true);
        d->Days[3]->SetSelected(true);
        road.Picture("road-block-booking", d);
        d->BtnPreview->Click();
    });
    road.DoubleClick(600, Day(12));
    if (PendingModalAnswers() != 0) road.Note("unanswered block booking");
    ClearTestAnswers();

    auto* p = dynamic_cast<TFBlockBookPreview*>(FMain->FindComponent("FBlockBookPreview"));
    road.Note(std::string("preview: ") + (p ? std::string(p->Caption()) + (p->Visible() ? " shown" : " hidden") : "none"));
    if (!p) return;
    ProcessPendingEvents();
    road.Note("preview people: " + std::string(p->LabOvu->Caption()) + " / " + std::string(p->LabPup->Caption()));
    Rows(road, p, "planned");
    road.Picture("road-block-preview-planned", p);

    road.Box(mrOk);
    p->lBookAll->Click();
    ProcessPendingEvents();
    Rows(road, p, "booked");
    road.Week("book all");

    // The Thursday row that overlaps: onto Wednesday's new booking (refused), then Thursday at 12:00. The
    // window is made small in the screen's lower right corner first, off the cells it is dragged to, as a
    // user would (a window is kept inside the screen's work area).
    const TRect area = Screen->WorkAreaRect();
    p->SetBounds(area.Right - 420, area.Bottom - 260, 400, 220);
    ProcessPendingEvents();
    p->LoT->Locate("ItemID", Variant(2), {});
    DragRow(road, p, 600, Day(12));
    Rows(road, p, "dropped on booked");
    DragRow(road, p, 720, Day(13));
    Rows(road, p, "dropped on free");
    // The row now booked, dragged to another free hour, stays where its lesson is: no second lesson.
    DragRow(road, p, 840, Day(12));
    Rows(road, p, "booked row dragged");
    road.Week("dragged");
    road.Picture("road-block-preview-booked", p);
    road.Picture("road-block-week");

    // Bookings > Book a Practical Test on the selected Thursday: the test at 15:00 in Leeds, then its page.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBookTest*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        road.Note("test dialog: " + std::string(d->Caption()) + "; " + std::string(d->eDate->Text()) + " " +
                  std::string(d->eTestTime->Text()));
        d->eCentre->Field()->SetAsString("Leeds");
        d->eTestTime->Field()->SetAsInteger(900);
        road.Picture("road-book-test", d);
        d->BtnOK->Click();
    });
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("after the test: " + std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
    road.Click("BookTest1");
    road.Week("test");

    // Copy Week now finds the week's lessons: the copies are planned and the page asks to confirm.
    AnswerNextModalWith(mrOk);
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("copy week asks: " + std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
    road.Click("CopyWeek1");
    p->Close();
    ProcessPendingEvents();
}

// Types the start into the block booking dialog and presses "Book all".
void BookAllAt(TFBlockBook* d, const char* time) {
    ProcessPendingEvents();
    d->eTime->SetFocus();
    d->eTime->SelectAll();
    SimulateKey(d->eTime, VK_DELETE);
    SimulateText(d->eTime, time);
    SimulateClick(d->BtnOK, 4, 4);
}

int OpenPreviews() {
    int n = 0;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (dynamic_cast<TFBlockBookPreview*>(Screen->Forms(i))) ++n;
    return n;
}

// A block booked at a time that overlaps leaves its preview open; "Edit" there opens the dialog again
// while that preview is still closing, and "Book all" at another time books the lesson.
void DriveEdit(TDiaryRoad& road) {
    road.Grid()->SetVertScrollPos(0);
    BookThursday(road, BobAndAmy());

    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        road.Box(mrOk);
        BookAllAt(d, "1000");
    });
    road.DoubleClick(540, Day(13));
    if (PendingModalAnswers() != 0) road.Note("unanswered block booking");
    ClearTestAnswers();
    auto* p = dynamic_cast<TFBlockBookPreview*>(FMain->FindComponent("FBlockBookPreview"));
    road.Note("previews after the overlap: " + std::to_string(OpenPreviews()));
    if (!p) return;
    Rows(road, p, "overlapping");

    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        road.Note("edit dialog: " + std::string(d->eDate->Text()) + " " + std::string(d->eTime->Text()));
        // Any message this raises is noted.
        road.Box(mrOk);
        BookAllAt(d, "1130");
    });
    SimulateClick(p->BtnEdit, 4, 4);
    ProcessPendingEvents();
    ClearTestAnswers();
    road.Note("previews after the edit: " + std::to_string(OpenPreviews()));
    road.Week("edited");
}

// Tells whether a window has been freed.
class TFreeWatch : public TComponent {
public:
    explicit TFreeWatch(TComponent* watched) : TComponent(nullptr) { watched->FreeNotification(this); }
    bool Freed = false;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove) Freed = true;
    }
};

// The answer to the next message box: noted, and OK pressed with Enter.
void EnterOnBox(TDiaryRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* box = dynamic_cast<TFMsg*>(form);
        road.Note(box ? "box: " + OneLine(box->fcParagraph1->Lines()->Text())
                      : "unexpected form: " + std::string(form->Name()));
        ProcessPendingEvents();
        if (TWinControl* focused = form->ActiveControl())
            SimulateKey(focused, VK_RETURN);
        else
            SimulateKey(form, VK_RETURN);
        if (form->ModalResult() == mrNone) {
            road.Note("box not answered by Enter");
            form->SetModalResult(mrOk);
        }
    });
}

// The preview on the screen now (the last one made), or none.
TFBlockBookPreview* ShownPreview() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* p = dynamic_cast<TFBlockBookPreview*>(Screen->Forms(i)); p && p->Visible()) return p;
    return nullptr;
}

// Ctrl+D in the preview opens the block booking dialog again; the answer types the start and presses the
// button (Preview or Book all) with the mouse. While the dialog is still running, the preview that opened
// it (and waits on it) is closed by the new preview, but must not be freed yet.
void EditFromPreview(TDiaryRoad& road, TFBlockBookPreview* p, const std::string& step, const char* time,
                     bool bookAll) {
    TFreeWatch watch(p);
    AnswerNextModal([&road, &watch, step, time, bookAll](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        ProcessPendingEvents();
        road.Note(step + " dialog: " + std::string(d->eDate->Text()) + " " + std::string(d->eTime->Text()));
        d->eTime->SetFocus();
        d->eTime->SelectAll();
        SimulateKey(d->eTime, VK_DELETE);
        SimulateText(d->eTime, time);
        if (bookAll) EnterOnBox(road);
        SimulateClick(bookAll ? static_cast<TControl*>(d->BtnOK) : static_cast<TControl*>(d->BtnPreview), 4, 4);
        ProcessPendingEvents();
        road.Note(step + " old preview freed while its Edit runs: " + (watch.Freed ? "yes" : "no"));
    });
    ProcessPendingEvents();
    SimulateKey(p->Grid, 'D', ssCtrl);
    if (PendingModalAnswers() != 0) road.Note(step + ": unanswered block booking");
    ClearTestAnswers();
    // Back in the preview's Edit, which closed it: it is gone from the screen (the road runs inside one
    // event of the program, so the window is freed only once the road has ended).
    bool listed = false;
    for (int i = 0; i < Screen->FormCount() && !watch.Freed; ++i) listed = listed || Screen->Forms(i) == p;
    road.Note(step + " old preview closed: " + (watch.Freed || (!listed && !p->Visible()) ? "yes" : "no"));
    ProcessPendingEvents();
    road.Note(step + " previews: " + std::to_string(OpenPreviews()));
    if (TFBlockBookPreview* now = ShownPreview()) Rows(road, now, step);
}

// The preview's Edit run twice: the first time the new start goes to a new preview, the second time the
// block is booked over a lesson already in the diary and the message about the row not booked is
// answered with Enter. Each time the preview that opened the dialog closes while its Edit still waits.
void DriveEditAgain(TDiaryRoad& road) {
    road.Grid()->SetVertScrollPos(0);
    BookThursday(road, BobAndAmy());
    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        ProcessPendingEvents();
        SimulateClick(d->BtnPreview, 4, 4);
    });
    road.DoubleClick(540, Day(13));
    if (PendingModalAnswers() != 0) road.Note("unanswered block booking");
    ClearTestAnswers();
    TFBlockBookPreview* p = ShownPreview();
    road.Note(std::string("first preview: ") + (p ? "shown" : "none"));
    if (!p) return;
    Rows(road, p, "first");

    EditFromPreview(road, p, "preview", "1130", false);
    p = ShownPreview();
    if (!p) return;
    EditFromPreview(road, p, "book all", "1000", true);
    road.Week("booked");
    if ((p = ShownPreview())) p->Close();
    ProcessPendingEvents();
    road.Note("previews at the end: " + std::to_string(OpenPreviews()));
}

} // namespace

TEST(BlockEditAgainRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { DriveEditAgain(road); });
}

TEST(BlockRoad, APreviewWhoseEditOpensAnotherPreviewIsFreedOnlyAfterItsEditHasEnded) {
    const auto [ok, all] = RunRoad("BlockEditAgainRoadProgram.Runs", "tarvelix-block-edit-again-road");
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << "the program did not end well\n" << all;
    for (const char* line :
         {"thursday booked: yes", "first preview: shown",
          "first row 1: Thu 13 Mar 2025 09:00+01:00 Cash overlap No not booked",
          // Ctrl+D, a new start, Preview.
          "preview dialog: 13/03/2025 09:00", "preview old preview freed while its Edit runs: no",
          "preview old preview closed: yes", "preview previews: 1",
          "preview row 1: Thu 13 Mar 2025 11:30+01:00 Cash overlap No not booked",
          // Ctrl+D, a start over Thursday's lesson, Book all, Enter on the message.
          "book all dialog: 13/03/2025 11:30",
          "box: 1 lesson(s) not booked: they overlap lessons in the diary (the rows in red). Drag each one to a free "
          "time in the diary, or change the block with Edit.",
          "book all old preview freed while its Edit runs: no", "book all old preview closed: yes",
          "book all previews: 1", "book all row 1: Thu 13 Mar 2025 10:00+01:00 Cash overlap Yes not booked",
          "booked totals: 1 lessons, 0 double", "previews at the end: 0"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    for (const char* wrong : {"unexpected", "unanswered", "not answered", "already exists"})
        EXPECT_EQ(all.find(wrong), std::string::npos) << wrong << "\n" << all;
}

TEST(BlockEditRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { DriveEdit(road); });
}

TEST(BlockRoad, ABlockEditedAfterAnOverlapIsBookedAtItsNewTime) {
    const auto [ok, all] = RunRoad("BlockEditRoadProgram.Runs", "tarvelix-block-edit-road");
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    for (const char* line :
         {"thursday booked: yes",
          "box: 1 lesson(s) not booked: they overlap lessons in the diary (the rows in red). Drag each one to a free "
          "time in the diary, or change the block with Edit.",
          "previews after the overlap: 1", "overlapping row 1: Thu 13 Mar 2025 10:00+01:00 Cash overlap Yes not booked",
          "edit dialog: 13/03/2025 10:00", "previews after the edit: 0", "edited lesson: 3 10:00+60 Lesson Amy Pond",
          "edited lesson: 3 11:30+60 Lesson Amy Pond", "edited totals: 2 lessons, 0 double"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("already exists"), std::string::npos) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

TEST(BlockRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(BlockRoad, ABlockIsPlannedBookedAndItsOverlappingRowDraggedOntoTheDiary) {
    const auto [ok, all] = RunRoad("BlockRoadProgram.Runs", "tarvelix-block-road");
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    EXPECT_TRUE(has("diary open: yes")) << all;
    for (const char* line :
         {"box: No lessons found in this week", "thursday booked: yes",
          "dialog: Block Booking; instructor Bob Baker; pupil Amy Pond; 12/03/2025 10:00 for 01:00, 1 lesson(s); days 4",
          "box: You have chosen to book more than one lesson. Please select one or more days of the week to insert "
          "bookings.",
          "after warning: open", "preview: Lessons List shown", "preview people: Bob Baker / Amy Pond",
          // Wednesday, then the next Thursday, Monday and Thursday; the first Thursday clashes.
          "planned row 1: Wed 12 Mar 2025 10:00+01:00 Cash overlap No not booked",
          "planned row 2: Thu 13 Mar 2025 10:00+01:00 Cash overlap Yes not booked",
          "planned row 3: Mon 17 Mar 2025 10:00+01:00 Cash overlap No not booked",
          "planned row 4: Thu 20 Mar 2025 10:00+01:00 Cash overlap No not booked",
          // Book all leaves the clashing row, and says so.
          "box: 1 lesson(s) not booked: they overlap lessons in the diary (the rows in red). Drag each one to a free "
          "time in the diary, or change the block with Edit.",
          "booked row 1: Wed 12 Mar 2025 10:00+01:00 Cash overlap No booked",
          "booked row 2: Thu 13 Mar 2025 10:00+01:00 Cash overlap Yes not booked",
          "booked row 3: Mon 17 Mar 2025 10:00+01:00 Cash overlap No booked",
          "booked row 4: Thu 20 Mar 2025 10:00+01:00 Cash overlap No booked", "book all totals: 2 lessons, 0 double",
          // A booked cell refuses the row; a free one books it there.
          "dropped on booked row 2: Thu 13 Mar 2025 10:00+01:00 Cash overlap Yes not booked",
          "dropped on free row 2: Thu 13 Mar 2025 12:00+01:00 Cash overlap No booked",
          "dropped on free links: all off, selected off",
          "booked row dragged row 2: Thu 13 Mar 2025 12:00+01:00 Cash overlap No booked",
          "booked row dragged links: all off, selected off", "dragged lesson: 3 10:00+60 Lesson Amy Pond",
          "dragged lesson: 3 12:00+60 Lesson Amy Pond", "dragged totals: 3 lessons, 0 double",
          "test dialog: Book Driving Test; 13/03/2025 12:00", "after the test: Bookings",
          "test lesson: 3 14:00+120 Test Amy Pond",
          // Copy Week finds the lessons and asks to confirm the copies.
          "copy week asks: Tarvelix.NET"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace diary_test
