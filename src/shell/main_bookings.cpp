// The Bookings menu: new and edit on the selected cell, copying a booking or a week to the following
// weeks, delete and cancel, one-click series and test bookings, do-not-book periods and the locking of
// lessons against changes by replication.

#include "face/fcmenu.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/dlg_base.h"
#include "shell/dlg_input.h"
#include "shell/dlg_progress.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"
#include "shell/sesn_seam.h"

namespace {

// A lesson list of the data module, freed when it goes out of scope.
class TOwnedLessonList {
public:
    TOwnedLessonList() : fList(DmNeighbour().NewLessonList()) {}
    ~TOwnedLessonList() { DmNeighbour().FreeLessonList(fList); }
    // A copy would hold the same pointer and free the list a second time.
    TOwnedLessonList(const TOwnedLessonList&) = delete;
    TOwnedLessonList& operator=(const TOwnedLessonList&) = delete;
    TLessonList* get() const { return fList; }

private:
    TLessonList* fList;
};

// Waits while the progress window and the other windows handle their messages.
void Pause(DWord ms) {
    static const volatile bool never = false;
    Delay(ms, never);
}

} // namespace

void TFMain::TOPMENU_BookingClick(TObject*) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    const bool open = DmNeighbour().IsDiaryOpen();
    // This general pass comes first because the lines below refine single items; run last, it
    // could undo them.
    MainMenu1->EnabMenuItems(TOPMENU_Booking, "db", open);
    TCell* cell = diary.RSelected();
    const bool booked = open && cell && diary.CellHasBooking(cell);
    // Stays null when the diary is closed or the cell has no booking, so the uses below test it
    // before asking about the lesson.
    TLesson* lesson = booked ? diary.CellLesson(cell) : nullptr;
    CancelBooking1->SetChecked(lesson && diary.LessonStatus(lesson) == lsCancelled);
    // A do-not-book period can be deleted but not cancelled.
    CancelBooking1->SetEnabled(booked && !(lesson && diary.LessonKind(lesson) == lkDNB));
    DeleteLesson1->SetEnabled(booked);
    // Ctrl+Enter belongs to whichever of New and Edit fits the cell.
    const TShortCut ctrlEnter = ShortCut(VK_RETURN, ssCtrl);
    // A free cell, or no selected cell at all, offers New, and a booked one offers Edit. The other
    // item gets shortcut 0, so the two never hold Ctrl+Enter together; with the diary closed
    // neither has it.
    NewLesson1->SetEnabled(open && !booked);
    NewLesson1->WShortCut(open && !booked ? ctrlEnter : 0);
    EditLesson1->SetEnabled(booked);
    EditLesson1->WShortCut(booked ? ctrlEnter : 0);
    Locked1->SetChecked(lesson && diary.RLocked(lesson));
    Locked1->SetEnabled(booked);
    CopyBooking1->SetEnabled(booked);
}

void TFMain::NewLesson1Click(TObject*) {
    DiaryNeighbour().OpenCell();
}

void TFMain::DeleteLesson1Click(TObject*) {
    DiaryNeighbour().DeleteLesson();
}

void TFMain::CancelBooking1Click(TObject*) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    TLesson* lesson = cell ? diary.IfDblBookGetDblLesson(cell) : nullptr;
    if (!lesson) return;
    DmNeighbour().ToggleCancelled(lesson);
    // The week is loaded again so that the grid shows the changed status.
    diary.LoadWeekData();
}

void TFMain::SeriesBook1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (!pupil.empty()) DiaryNeighbour().SeriesBookingON(pupil, DmNeighbour().GetPupilName(pupil));
}

void TFMain::QuickTest1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (!pupil.empty()) DiaryNeighbour().QuickNewTestPopup(pupil, DmNeighbour().GetPupilName(pupil), 0);
}

void TFMain::BookTest1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (pupil.empty()) return;
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    // The time is that of the selected cell, or the diary's own time when no cell is selected; the
    // date is the diary's in both cases. The cell opens only if the test was booked.
    if (diary.BookDrivingTest(pupil, cell ? diary.RTimeSlot(cell) : diary.GetTime(), diary.GetDate()))
        diary.OpenCell();
}

void TFMain::DNB1Click(TObject*) {
    // "D" takes the place of a pupil key, and the name stays empty because a do-not-book period
    // has no pupil.
    DiaryNeighbour().SeriesBookingON("D", "");
}

void TFMain::Locked1Click(TObject*) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    TLesson* lesson = cell ? diary.IfDblBookGetDblLesson(cell) : nullptr;
    // The record has to be located first, because IsLocked and SetLocked work on the data module's
    // current lesson. If it is not found, neither the grid's lesson nor the record changes.
    if (lesson && SesnNeighbour().LocateSID(tbLsn, diary.LessonSID(lesson))) {
        const bool locked = !diary.RLocked(lesson);
        diary.WLocked(lesson, locked);
        // The record is written only when its lock differs from the new state.
        if (DmNeighbour().IsLocked() != locked) DmNeighbour().SetLocked(locked);
    }
    Diary->Invalidate();
}

void TFMain::LockLessons1Click(TObject*) {
    DmNeighbour().LockLessonsInPeriod(true);
}

void TFMain::UnlockLessons1Click(TObject*) {
    DmNeighbour().LockLessonsInPeriod(false);
}

// ---- Copies ----

bool TFMain::AskCopies(int& copies) {
    copies = 1;
    return InputNumber(copies, "Replicate Bookings|Number of copies", "Q_2081-Replicate_Bookings.htm", false, 99, 1);
}

// Both copy commands end here. Nothing is written until the user accepts the report. The count is
// announced even when it is 0, but the jump to the first copy and the list of changes need at
// least one written lesson.
void TFMain::FinishCopies(TLessonList* list) {
    TDmNeighbour& dm = DmNeighbour();
    if (!dm.ShowCopyReport(list)) return;
    const int copied = dm.CopyLessons(list);
    if (copied != 0)
        if (TLessonItem* first = dm.FirstCopiedItem(list)) dm.GotoLesson(first);
    Inform(Format("%d lesson(s) has been copied", {copied}));
    if (copied != 0) NetNeighbour().ShowDiaryChanges(dm.ChangesLogName(list));
}

void TFMain::CopyBooking1Click(TObject*) {
    // Reminders and schedules wait while a copy runs; the count goes down on every way out.
    TDialogCount count;
    count.Raise();
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    if (!cell || !diary.CellHasBooking(cell)) return;
    TLesson* lesson = diary.IfDblBookGetDblLesson(cell);
    if (!lesson) return;
    SesnNeighbour().LocateSID(tbLsn, diary.LessonSID(lesson));
    if (diary.LessonKind(lesson) == lkTest) {
        Exclaim("Practical Tests cannot be copied. Please use 'Book a Practical Test' from Bookings Menu");
        return;
    }
    int copies = 1;
    if (!AskCopies(copies)) return;
    TOwnedLessonList list;
    {
        // The busy state ends with this block, before the report waits for the user.
        TAutoBusy busy;
        // A single copy shows no progress window; the same test guards EndProgress, so opening and
        // closing stay paired.
        if (copies > 1) MakeProgress("Copying...", "", copies + 1);
        DmNeighbour().PrepareCopies(list.get(), lesson, copies, 0);
        if (copies > 1) {
            Pause(200);
            StepIt();
            EndProgress();
        }
    }
    FinishCopies(list.get());
}

void TFMain::CopyWeek1Click(TObject*) {
    int copies = 1;
    if (!AskCopies(copies)) return;
    TDialogCount count;
    // Raised only after the number is confirmed, so a dismissed question does not hold back
    // reminders.
    count.Raise();
    CopyWeekLessons(copies);
}

void TFMain::CopyWeekLessons(int copies) {
    TDmNeighbour& dm = DmNeighbour();
    // This list holds the lessons found in the week, while the second one collects their planned
    // copies; both are freed on every return.
    TOwnedLessonList week;
    DiaryNeighbour().GetWeekLessons(week.get());
    const int lessons = dm.LessonCount(week.get());
    if (lessons == 0) {
        Exclaim("No lessons found in this week");
        return;
    }
    TOwnedLessonList list;
    // One step before the loop, one per lesson and one after it: 5 lessons make 7 steps.
    MakeProgress("Copying...", "", lessons + 2);
    Pause(100);
    StepIt();
    for (int i = 0; i < lessons; ++i) {
        // Each pass adds to the same list, so 5 lessons with 3 copies each give up to 15 planned
        // items under one report.
        dm.PrepareCopies(list.get(), dm.LessonAt(week.get(), i), copies, 1);
        StepIt();
    }
    Pause(200);
    StepIt();
    // The progress window closes before the report comes up.
    EndProgress();
    FinishCopies(list.get());
}
