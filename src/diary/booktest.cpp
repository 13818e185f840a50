// The driving-test booking dialog.

#include "diary/booktest.h"

#include <cmath>
#include <memory>

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_hilite.h"
#include "data/dm_tabfun.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/diary_seam.h"
#include "shell/dlg_parts.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"

namespace {

// Gives null without a data module, so callers test the result before using the diary.
TMiniDiary* Diary() {
    return DM ? DM->Diary : nullptr;
}

// The caption is set 3 pixels lower than the given top, to line up with the text of an edit placed
// at that same top.
TLabel* NewText(TWinControl* parent, const AnsiString& caption, int left, int top) {
    auto* l = new TLabel(parent);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top + 3, 100, 18);
    return l;
}

} // namespace

// When the body starts, the base has selected the pupil, restored the credit display and placed
// the buttons. The test's four rows go from 112 in steps of 30 and end at 224, clear of the credit
// title at 300.
TFBookTest::TFBookTest(TComponent* owner, const AnsiString& pupKey, int testTime, TDateTime date)
    : TFBookBase(owner, "FBookTest", pupKey) {
    SetCaption("Book Driving Test");
    Head1->SetCaption("Book Driving Test");
    // Replaces the topic set by the base; the HelpPrepaid link keeps its own.
    SetHelpTopic("Q_2030-Book_Test.htm");
    HelpTopic->SetCaption("Help on book driving test");
    const int top = kOwnTop;
    NewText(this, "Test &Centre:", 16, top);
    eCentre = new TfcDbStringCombo(this);
    eCentre->SetName("eCentre");
    eCentre->SetParent(this);
    eCentre->SetBounds(120, top, 220, 22);
    eCentre->WFakeMax(50);
    eCentre->SetFakeDisplayLabel("Test Centre");
    eCentre->SetKnopkaKind(knopPickString);
    // The diary's test centres, fresh before each drop.
    eCentre->PkStrsBeforeDrop = [](JDbStringCombo*, TStrings* items) {
        // Without this each drop would add the centres again. When there is no diary the list
        // stays empty.
        items->Clear();
        if (TMiniDiary* diary = Diary())
            if (TTestCentreList* centres = diary->RTestCntrList())
                for (int i = 0; i < centres->Count(); ++i) items->Add(centres->Name(i));
    };
    NewText(this, "&Date:", 16, top + 30);
    eDate = diary_dialogs::RollingEdit(this, "eDate", "Date", knopRolDate, 0, 0, 120, top + 30, 120);
    diary_dialogs::ShowMaskedDate(eDate);
    NewText(this, "&Test time:", 16, top + 60);
    // The limits are minutes of the day: 1439 is 23:59.
    eTestTime = diary_dialogs::RollingEdit(this, "eTestTime", "Test time", knopRolHMTime, 0, 1439, 120, top + 60, 80);
    NewText(this, "D&uration:", 16, top + 90);
    eDuration = diary_dialogs::RollingEdit(this, "eDuration", "Duration", knopRolDuration, 45, 600, 120, top + 90, 80);
    diary_dialogs::DialogLink(this, "lTimeList", "Time List - click here", 220, top + 62)->OnClick = [this](TObject*) { TimeListClick(); };
    diary_dialogs::DialogLink(this, "lTestCentres", "Test Centres", 360, top + 2)->OnClick = [](TObject*) {
        PeopleNeighbour().EditTestCentreList();
    };
    diary_dialogs::DialogLink(this, "lTestDuration", "Test Duration", 220, top + 92)->OnClick = [](TObject*) {
        MoneyNeighbour().EditDefaultRates(0);
    };
    eCentre->Field()->SetAsString(TbDef ? TbDef->TestCentre : AnsiString());
    // The time of day is cut off, leaving the day alone.
    eDate->Field()->SetAsDateTime(std::floor(date));
    // A test time of 0 counts as none given and opens at 520 minutes, which is 8:40.
    eTestTime->Field()->SetAsInteger(testTime == 0 ? 520 : testTime);
    eDuration->Field()->SetAsInteger(TbDef ? TbDef->TestDuration : 120);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    FindOVU->OnClick = [this](TObject*) { FindOvuClick(); };
    SetActiveControl(eCentre);
}

// The results are written after both edits have given a value, so a refusal leaves the caller's
// variables untouched; a refused test time returns before the duration is read. TbDef may then
// change both to fit the booking. Without it the booking equals the test: 520 and 120 stay as they
// are.
bool TFBookTest::GetStart(int& start, int& duration) {
    int testTime = 0, length = 0;
    if (!eTestTime->TryGetAsShortTime(testTime) || !eDuration->TryGetAsShortTime(length)) return false;
    duration = length;
    start = testTime;
    if (TbDef) TbDef->GetTestBookingStart(testTime, start, duration);
    return true;
}

void TFBookTest::TimeListClick() {
    TMiniDiary* diary = Diary();
    if (!diary) return;
    // The link is found by the name the constructor gave it; failing that, the list drops at the
    // time edit.
    auto* link = dynamic_cast<TControl*>(FindComponent("lTimeList"));
    const int time = diary->DropTestCentreTime(link ? link : eTestTime, eCentre->Text());
    // 0 means no time was chosen, and the edit keeps its value.
    if (time != 0) eTestTime->Field()->SetAsInteger(time);
}

void TFBookTest::FindOvuClick() {
    int start = 0, duration = 0;
    TDateTime date = NullDate;
    if (!GetStart(start, duration) || !eDate->TryGetAsDate(date)) return;
    // The search covers the whole booking, not the test alone: a start of 520 with a duration of
    // 120 ends at 640, or 10:40.
    FindAvailable(start, start + duration, std::floor(date));
}

// Every refusal returns without a modal result, so the dialog stays open with its entries and the
// user can correct them.
void TFBookTest::OkClick() {
    const AnsiString centre = eCentre->Text();
    if (centre.empty()) {
        Exclaim("Please select a Test Centre");
        FocusRefusedBox(eCentre);
        return;
    }
    // The date, test time and duration each need a value of their kind: a refused one says why at its
    // edit and nothing is booked.
    int start = 0, duration = 0, testTime = 0;
    TDateTime date = NullDate;
    // The test time is read separately because GetStart may return an earlier start; the booking
    // stores both, as TestTime and LsnTime.
    if (!eDate->TryGetAsDate(date) || !eTestTime->TryGetAsShortTime(testTime) || !GetStart(start, duration)) return;
    if (!TbOvu || !TbLsn || !TbPup) return;
    date = std::floor(date);
    // Asked with the booking's start and length, before anything is written.
    if (FindOverlappingLessons(TbOvu->OvuID->AsInteger(), AnsiString(), date, start, duration, true)) return;
    TBooking b;
    // Resets the fields that are not filled in below.
    b.Clear();
    b.OvuID = TbOvu->OvuID->AsInteger();
    b.PupSID = TbPup->CurrentPupSID();
    b.LsnDate = date;
    b.LsnTime = Word(start);
    b.Dura = Word(duration);
    b.TestTime = Word(testTime);
    b.TestCentre = centre;
    if (!TbLsn->BookLesson(b)) return;
    if (TMiniDiary* diary = Diary()) {
        diary->ResetDate(date);
        diary->SetTime(THMTime(start));
    }
    // Done after the diary's reload, since loading a week walks the Lessons table and would lose
    // the row. LsnSID is not set here: it is the key BookLesson left in the booking.
    TbLsn->LocateSID(b.LsnSID);
    SetModalResult(mrOk);
}

bool BookDrivingTest(const AnsiString& pupKey, int testTime, TDateTime date) {
    Application->ProcessMessages();
    // The dialog is deleted on return although the main form owns it, because a component takes
    // itself off its owner's list when destroyed. Its destructor stores the credit display after a
    // cancel too.
    auto dialog = std::make_unique<TFBookTest>(Application->MainForm(), pupKey, testTime, date);
    return dialog->ShowModal() == mrOk;
}
