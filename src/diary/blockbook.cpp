// The block booking dialog: the request of a block of lessons, handed to the preview window.

#include "diary/blockbook.h"

#include <algorithm>
#include <cmath>

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/blockbookpreview.h"
#include "diary/celledit.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

namespace {

// Gathers the request for a block of lessons in a modal dialog and hands it to
// ShowBlockBookPreview. Both constructors create the controls through BuildOwnPart and then fill
// them, one from a date and time, the other from an earlier request. Either booking button runs
// BtnOKClick, which has MakeRequest check and collect the edits before it tests weekdays and
// midnight. Weekdays travel as a bit mask with Monday in bit 0, while instructor and pupil come
// from the current table rows.
constexpr const char* kSection = "FBlockBook";
constexpr const char* kBlockHelp = "Q_2000-Insert_New_Lesson.htm";
// The order fixes the mask bits, Monday first. Thursday and Sunday use their second letter as the
// shortcut because Tuesday and Saturday already take T and S.
constexpr const char* kDayCaptions[7] = {"&Monday", "&Tuesday", "&Wednesday", "T&hursday",
                                         "&Friday", "&Saturday", "S&unday"};

TLabel* NewText(TWinControl* parent, TComponent* owner, const AnsiString& caption, int left, int top, int width) {
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top + 3, width, 18);
    return l;
}

TMiniDiary* Grid() {
    return DM ? DM->Diary : nullptr;
}

} // namespace

TFBlockBook::TFBlockBook(TComponent* owner, int start, TDateTime date, const AnsiString& pupKey)
    : TFBookBase(owner, "FBlockBook", pupKey) {
    // Must come first: the lines below use edits that it creates.
    BuildOwnPart();
    eDate->Field()->SetAsDateTime(std::floor(date));
    eTime->Field()->SetAsInteger(start);
    const int defaultDura = TbDef ? TbDef->Lsn1Duration : 60;
    // The limits repeat those of the eDuration edit, so a stored 5 is offered as 15. The upper
    // one, 1425, is 15 minutes short of a full day.
    eDuration->Field()->SetAsInteger(std::clamp(Lif ? Lif->rInt(kSection, "Dura", defaultDura) : defaultDura, 15, 1425));
    eLsnCount->Field()->SetAsInteger(std::clamp(Lif ? Lif->rInt(kSection, "Count", 1) : 1, 1, 99));
    if (TbPup && TbPup->DataSet()) eCourse->Field()->SetAsString(TbPup->GetPupilCourse(TbPup->CurrentPupSID()));
    // The weekday of the date the diary shows, which need not be the starting date's.
    const TDateTime shown = Grid() ? Grid()->GetDate() : date;
    SetWeekDays(1 << GetWeekDay(shown));
}

TFBlockBook::TFBlockBook(TComponent* owner, const TBooking& request)
    : TFBookBase(owner, "FBlockBook", request.PupSID) {
    BuildOwnPart();
    // MakeRequest reads instructor and pupil from the tables, so both must be made current again
    // for a reopened request to keep them.
    if (TbOvu) TbOvu->SelectInstructor(request.OvuID);
    if (TbPup) TbPup->SelectPupil(request.PupSID);
    eDate->Field()->SetAsDateTime(request.LsnDate);
    eTime->Field()->SetAsInteger(request.LsnTime);
    eDuration->Field()->SetAsInteger(request.Dura);
    // A count of 0 is raised to 1, the lowest value the edit accepts.
    eLsnCount->Field()->SetAsInteger(std::max<int>(1, request.Count));
    // Cut to the 50 characters that the course box is limited to.
    eCourse->Field()->SetAsString(request.Course.substr(0, 50));
    SetWeekDays(request.WeekDays);
}

TFBlockBook::~TFBlockBook() {
    // The duration and count last used, also in a dialog the preview reopened, are offered the next time.
    // An edit left empty or holding no value keeps what was stored before.
    if (!Lif) return;
    // Being in the destructor, this also stores the values after Cancel.
    int value = 0;
    if (eDuration->HasValidValue() && eDuration->TryGetAsShortTime(value)) Lif->wInt(kSection, "Dura", value);
    if (eLsnCount->HasValidValue() && eLsnCount->TryGetAsInteger(value)) Lif->wInt(kSection, "Count", value);
}

void TFBlockBook::BuildOwnPart() {
    SetCaption("Block Booking");
    Head1->SetCaption("Block Booking");
    SetHelpTopic(kBlockHelp);
    // The picture beside the heading opens the dialog's help page; the heading's text starts after it.
    Head1->aCaption()->SetMarginLeft(36);
    HelpImage = new TImage(this);
    HelpImage->SetName("HelpImage");
    HelpImage->SetParent(this);
    HelpImage->SetBounds(12, (Head1->Height() - 16) / 2, 16, 16);
    HelpImage->SetTransparent(true);
    HelpImage->SetCursor(crHandPoint);
    HelpImage->SetHint("Help on book new lesson");
    HelpImage->SetShowHint(true);
    HelpImage->Picture()->Bitmap()->Assign(*diary_dialogs::HelpGlyph(16));
    HelpImage->OnClick = [](TObject*) { GotoTopicHelp(kBlockHelp); };
    HelpTopic->SetCaption("Help on book new lesson");
    const int top = kOwnTop;
    NewText(this, this, "Starting Date:", 16, top, 100);
    eDate = diary_dialogs::RollingEdit(this, "eDate", "Starting Date", knopRolDate, 0, 0, 120, top, 120);
    diary_dialogs::ShowMaskedDate(eDate);
    NewText(this, this, "&Time:", 16, top + 30, 100);
    eTime = diary_dialogs::RollingEdit(this, "eTime", "Time", knopRolHMTime, 0, 1425, 120, top + 30, 80);
    NewText(this, this, "Duration:", 16, top + 60, 100);
    eDuration = diary_dialogs::RollingEdit(this, "eDuration", "Duration", knopRolDuration, 15, 1425, 120, top + 60, 80);
    NewText(this, this, "Lessons:", 16, top + 90, 100);
    eLsnCount = diary_dialogs::RollingEdit(this, "eLsnCount", "Lessons", knopRolNumber, 1, 99, 120, top + 90, 80);
    NewText(this, this, "Course:", 16, top + 120, 100);
    eCourse = new TfcDbStringCombo(this);
    eCourse->SetName("eCourse");
    eCourse->SetParent(this);
    eCourse->SetBounds(120, top + 120, 200, 22);
    eCourse->WFakeMax(50);
    eCourse->SetFakeDisplayLabel("Course");
    eCourse->SetKnopkaKind(knopPickString);
    if (TMiniDiary* grid = Grid()) eCourse->PkStrsItems()->Assign(*grid->RCourseList());

    NewText(this, this, "Make booking every", 340, top - 4, 160)->Font()->SetStyle(fsBold);
    for (int d = 0; d < 7; ++d) {
        auto* c = new TfcCheck(this);
        c->SetName(AnsiString("cDay") + IntToStr(d + 1));
        c->SetParent(this);
        c->SetCaption(kDayCaptions[d]);
        // Four boxes fill the first column and three the second: Thursday (3) lands at left 340 in
        // the fourth row, Friday (4) at left 440 in the first.
        c->SetBounds(340 + (d / 4) * 100, top + 20 + (d % 4) * 24, 96, 22);
        Days[size_t(d)] = c;
    }
    auto link = [this](const char* name, const char* caption, int left, bool all) {
        auto* l = new TfcLink(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetAutoSize(true);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(kOwnTop + 120);
        // The flag is captured by value because the click comes long after this call has ended.
        l->OnClick = [this, all](TObject*) { LSelectAllClick(all); };
    };
    link("LSelectAll", "Select all", 340, true);
    link("LClearAll", "Clear all", 420, false);
    NewText(this, this, "Ignored if number of lessons is one", 340, kOwnTop + 144, 240);

    BtnOK->SetCaption("Book all");
    // Enter is moved from booking at once to Preview, which becomes the default button below.
    BtnOK->SetDefault(false);
    BtnOK->OnClick = [this](TObject*) { BtnOKClick(false); };
    BtnOK->SetLeft(165);
    BtnPreview = diary_dialogs::DialogButton(this, "BtnPreview", "Preview", 375, BtnOK->Top(), mrNone);
    BtnPreview->SetDefault(true);
    BtnPreview->OnClick = [this](TObject*) { BtnOKClick(true); };
    BtnCancel->SetLeft(270);
    FindOVU->OnClick = [this](TObject*) { FindOVUClick(); };
    SetActiveControl(eTime);
}

// Monday and Wednesday ticked give 1 + 4 = 5; no box ticked gives 0, which BtnOKClick refuses for
// two or more lessons.
int TFBlockBook::WeekDays() const {
    int days = 0;
    for (int d = 0; d < 7; ++d)
        if (Days[size_t(d)]->Selected()) days |= 1 << d;
    return days;
}

// Sets all seven boxes, so days missing from the mask are cleared: 5 leaves only Monday and
// Wednesday ticked.
void TFBlockBook::SetWeekDays(int days) {
    for (int d = 0; d < 7; ++d) Days[size_t(d)]->SetSelected((days & (1 << d)) != 0);
}

void TFBlockBook::LSelectAllClick(bool all) {
    SetWeekDays(all ? 0x7F : 0);
}

bool TFBlockBook::MakeRequest(TBooking& request) {
    // Each edit must hold a value of its kind in its range: an emptied or wrong one is refused with the
    // reason under it and the focus back in it, and nothing is asked of the diary.
    TDateTime date = NullDate;
    int time = 0, dura = 0, count = 0;
    // The chain stops at the first edit that fails, so one refusal is shown at a time.
    if (!eDate->TryGetAsDate(date) || !eTime->TryGetAsShortTime(time) || !eDuration->TryGetAsShortTime(dura) ||
        !eLsnCount->TryGetAsInteger(count))
        return false;
    TBooking r;
    r.Clear();
    r.OvuID = TbOvu ? TbOvu->OvuID->AsInteger() : 0;
    r.PupSID = TbPup ? TbPup->CurrentPupSID() : AnsiString();
    r.Course = eCourse->Text();
    r.LsnDate = std::floor(date);
    r.LsnTime = Word(time);
    r.Dura = Word(dura);
    r.Count = Word(count);
    r.WeekDays = Word(WeekDays());
    // Copied out only after every edit has passed; on failure the caller's request is untouched.
    request = r;
    return true;
}

// An empty result means that the whole duration fits. If 30 of 60 minutes are kept for a start at
// 1410, the text gets the start, the 60 and the 30, in that order, so the format needs its
// placeholders in the same order.
AnsiString CutAtMidnightText(int start, int duration, const char* format) {
    const int kept = DurationWithinDay(start, duration);
    if (kept == duration) return AnsiString();
    return Format(format, {MinutesToHours(start), MinutesToHours(duration), MinutesToHours(kept)});
}

void TFBlockBook::BtnOKClick(bool preview) {
    TBooking request;
    if (!MakeRequest(request)) return;
    // A single lesson takes its day from the starting date, so an empty mask matters only from two
    // lessons on.
    if (request.Count >= 2 && request.WeekDays == 0) {
        Exclaim(kNoWeekDays);
        FocusRefusedBox(Days[0]);
        return;
    }
    // A lesson is never booked past its day: the user hears what it is cut to first, and may change it.
    if (const AnsiString cut = CutAtMidnightText(request.LsnTime, request.Dura); !cut.empty() && !Warning(cut)) {
        // Declining the warning keeps the dialog open with the duration ready to change; nothing
        // has been handed on yet.
        eDuration->SetFocus();
        return;
    }
    // The second argument is the reverse of the button's flag: true for "Book all", false for
    // "Preview".
    ShowBlockBookPreview(request, !preview);
    // Set whatever the preview call did, so OK means that the request was handed over, not that
    // lessons were booked.
    SetModalResult(mrOk);
}

void TFBlockBook::FindOVUClick() {
    TBooking r;
    // The search needs the same valid edits as a booking, weekdays aside. A start of 600 with 60
    // minutes searches from 600 to 660.
    if (MakeRequest(r)) FindAvailable(r.LsnTime, r.LsnTime + r.Dura, r.LsnDate);
}

bool BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date) {
    // The dialog is destroyed on return, and that is when its duration and count are stored.
    auto dialog = std::make_unique<TFBlockBook>(Application->MainForm(), start, date, pupKey);
    return dialog->ShowModal() == mrOk;
}
