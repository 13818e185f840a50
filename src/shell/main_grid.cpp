// The main window's answers to the diary grid's and the day header's events: the new booking, the
// lesson editor, the pass-through events, the week's totals, the information cards and the lesson
// popup.

#include <algorithm>

#include "face/face_theme.h"
#include "face/fcctrl_calendar.h"
#include "face/fcmenu.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"

namespace {

// A lesson popup line that can also draw itself the themed way.
class TLessonPopupItem : public TfcMenuItem {
public:
    using TfcMenuItem::TfcMenuItem;
    using TfcMenuItem::DrawItem;
};

// One gap serves both CalcTabula in the measuring and DrawTabula in the painting. If the two used
// different gaps, the text would no longer fit the size the menu reserved for it.
constexpr int kTabulaGap = 2;

} // namespace

// Fills the table of callbacks through which the diary reaches this form. Each lambda captures
// this, so none of them may be called once the form is gone. A handler added to the form does
// nothing for the diary until it is also assigned here.
void TFMain::BindDiaryEvents() {
    TDiaryEvents& e = DiaryEvents;
    e.OnBookNew = [this](TBooking& b) { return DiaryBookNew(b); };
    e.OnEditLesson = [this](TCell* c) { DiaryEditLesson(c); };
    e.OnDeleteLesson = [this](const AnsiString& key) { return DiaryDeleteLesson(key); };
    e.OnMoveLesson = [this](const AnsiString& key, TLessonMove* move) { return DiaryMoveLesson(key, move); };
    e.OnAddPupToGroup = [this](const AnsiString& key, TBooking& b) { return DiaryAddPupToGroup(key, b); };
    e.OnQuickTest = [this](AnsiString& key, AnsiString& name) { DiaryQuickTest(key, name); };
    e.OnGetLsnDuration = [this](int& a, int& b) { DiaryGetLsnDuration(a, b); };
    e.OnGetLesson = [this](TLesson* l, bool a, bool b, bool c) { DiaryGetLesson(l, a, b, c); };
    e.BeforeLoadWeek = [this] { DiaryBeforeLoadWeek(); };
    e.AfterLoadWeek = [this] { DiaryAfterLoadWeek(); };
    e.AfterOvuChanged = [this] { DiaryAfterOvuChanged(); };
    e.OnCellChange = [this](TCell* c) { DiaryCellChange(c); };
    e.BeforeDropDblBook = [this](TCell* c, TDblBookDrop& d) { DiaryBeforeDropDblBook(c, d); };
    e.AfterDropDblBook = [this](TCell* c, TDblBookDrop* d) { DiaryAfterDropDblBook(c, d); };
    e.OnShowOverlap = [this](const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d,
                             const AnsiString& f) { return DiaryShowOverlap(a, b, c, d, f); };
    e.OnPupilDragOpt = [this] { return DiaryPupilDragOpt(); };
    e.CreateSeriesBookingForm = [this](TComponent* owner) { return DiaryCreateSeriesBookingForm(owner); };
    e.OnWantLessonPopup = [this](TPoint at, TLesson* l) { DiaryWantLessonPopup(at, l); };
    e.OnWantEmptyCellPopup = [this](TPoint at) { DiaryWantEmptyCellPopup(at); };
    e.PopupRequest = [this](TStrings* items, int selected) { return DiaryPopupRequest(items, selected); };
    e.PopupQuickTest = [this](TStrings* items, TControl* align,
                              const std::function<void(TMenuItem*, const AnsiString&)>& onChosen,
                              const AnsiString& pupKey) { DiaryPopupQuickTest(items, align, onChosen, pupKey); };
    e.OnEditCellFormat = [this](TCellFormatArgs* args) { return DiaryEditCellFormat(args); };
    e.OnErrors = [this](TStrings* errors) { DiaryErrors(errors); };
    e.OnDateClick = [this](TDateTime d) { HeaderDateClick(d); };
    // The alarm mark receives the waiting updates, as the Network command "&Receive" does.
    e.OnAlarmClick = [this] { RunMenuCommand("ReceiveUpdates1"); };
    e.OnUpdateMemoMarks = [this](TDateTime start, bool marks[7]) { HeaderUpdateMemoMarks(start, marks); };
    e.OnDropCalendar = [this](TDateTime& d) { return HeaderDropCalendar(d); };
    // The table goes over by address and last, after the assignments above, so the diary receives
    // it filled. It is DiaryEvents itself that is passed, not a copy.
    DiaryNeighbour().SetEvents(&DiaryEvents);
}

// ---- The booking road ----

int TFMain::DiaryBookNew(TBooking& booking) {
    // Two kinds of booking come through here. Without a test centre it is a lesson, with one it is
    // a test. Both end in BookLesson, except a lesson without a pupil, which takes the block
    // booking road.
    if (!DmNeighbour().IsDiaryOpen()) {
        Exclaim("The diary is closed, please go to File menu and click Open");
        return 0;
    }
    if (booking.TestCentre.empty()) {
        // A lesson without a pupil goes to BookLessonBlock with the pupil from GetBookingPupilSID.
        // The answer is 0 because nothing has passed through BookLesson for this booking.
        if (booking.PupSID.empty()) {
            DiaryNeighbour().BookLessonBlock(GetBookingPupilSID(), booking.LsnTime, booking.LsnDate);
            return 0;
        }
    } else {
        // The booking is the caller's own object, so the pupil, the start and the duration filled
        // in here are visible to the diary after the call.
        if (booking.PupSID.empty()) booking.PupSID = GetBookingPupilSID();
        // No duration is given, so the default test-booking duration applies.
        int start = booking.LsnTime, duration = 0;
        // The start is seeded with the lesson time and the duration with 0. Both pass through int
        // locals because the booking holds them as Word, so the results must fit that type before
        // they are written back.
        SesnNeighbour().GetTestBookingStart(booking.TestTime, start, duration);
        booking.LsnTime = Word(start);
        booking.Dura = Word(duration);
    }
    return DmNeighbour().BookLesson(booking);
}

// The editor needs at least one instructor and one pupil. When either table is empty, the matching
// command for a new record runs instead and the method ends there, so the user has to ask for the
// lesson again afterwards.
void TFMain::DiaryEditLesson(TCell* cell) {
    TSesnNeighbour& sesn = SesnNeighbour();
    if (sesn.IsEmpty(tbOvu)) {
        StopMsg("Instructors list is empty");
        Instr_New_ovu1Click(this);
        return;
    }
    if (sesn.IsEmpty(tbPup)) {
        StopMsg("Pupils list is empty");
        Pup_New_Pupil1Click(this);
        return;
    }
    TDiaryNeighbour& diary = DiaryNeighbour();
    // A null cell gives a null lesson, and then nothing opens.
    TLesson* lesson = cell ? diary.IfDblBookGetDblLesson(cell) : nullptr;
    // EditBooking takes no argument, so the lesson table is first placed on the right record. If
    // the record is not found, no editor opens.
    if (lesson && sesn.LocateSID(tbLsn, diary.LessonSID(lesson))) diary.EditBooking();
}

// ---- Pass-through events ----

int TFMain::DiaryDeleteLesson(const AnsiString& lessonKey) {
    return DmNeighbour().DeleteLesson(lessonKey, 1);
}

int TFMain::DiaryMoveLesson(const AnsiString& lessonKey, TLessonMove* move) {
    return DmNeighbour().MoveLesson(lessonKey, move);
}

int TFMain::DiaryAddPupToGroup(const AnsiString& lessonKey, TBooking& booking) {
    return DmNeighbour().AddPupilToLesson(lessonKey, booking);
}

bool TFMain::DiaryShowOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3,
                              const AnsiString& t4, const AnsiString& t5) {
    return DiaryNeighbour().AskAcceptOverlap(t1, t2, t3, t4, t5);
}

int TFMain::DiaryPupilDragOpt() {
    return DiaryNeighbour().AskPupilDropChoice();
}

AnsiString TFMain::DiaryCreateSeriesBookingForm(TComponent* owner) {
    return DiaryNeighbour().CreateSeriesBooking(owner);
}

int TFMain::DiaryPopupRequest(TStrings* items, int selected) {
    // Without a list nothing pops up and the answer is -1.
    return items ? Popup(items, selected) : -1;
}

void TFMain::DiaryPopupQuickTest(TStrings* items, TControl* alignControl,
                                 const std::function<void(TMenuItem* item, const AnsiString& pupKey)>& onChosen,
                                 const AnsiString& pupKey) {
    // The choice comes back only through onChosen, so a menu without a callback would be of no use
    // and is not shown.
    if (!items || !onChosen) return;
    Popup(items, alignControl, -1, onChosen, pupKey);
}

int TFMain::DiaryEditCellFormat(TCellFormatArgs* args) {
    return DiaryNeighbour().EditCellFormats(args);
}

void TFMain::DiaryErrors(TStrings* errors) {
    DiaryNeighbour().ShowDiaryErrors(errors);
}

// ---- Quick test and durations ----

void TFMain::DiaryQuickTest(AnsiString& pupKey, AnsiString& pupName) {
    // Both parameters are results, and their incoming values are overwritten. The name is looked
    // up only for a key that is not empty, so an empty key comes back with an empty name.
    pupKey = GetCommandPupilSID(0);
    pupName = pupKey.empty() ? AnsiString() : DmNeighbour().GetPupilName(pupKey);
}

void TFMain::DiaryGetLsnDuration(int& first, int& second) {
    SesnNeighbour().DefaultDurations(first, second);
}

// ---- Week loading ----

void TFMain::DiaryBeforeLoadWeek() {
    // The lesson table exists while a diary is open.
    if (DmNeighbour().IsDiaryOpen()) SesnNeighbour().ClearCache();
}

void TFMain::DiaryGetLesson(TLesson* lesson, bool show1, bool show2, bool show3) {
    SesnNeighbour().GetLesson(lesson, show1, show2, show3);
}

// Runs when the week is in place, as the totals are read from the diary at this moment. The panels
// are addressed by position, so inserting or removing one in the status bar means renumbering the
// lines below.
void TFMain::DiaryAfterLoadWeek() {
    if (PeopleNeighbour().CardVisible(1)) ShowPupilCardOnCell();
    const TWeekTotals t = DiaryNeighbour().WeekTotals();
    SBar->Panels(3)->SetText(IntToStr(t.Lessons));
    SBar->Panels(5)->SetText(MinutesToHours(t.Minutes));
    SBar->Panels(7)->SetText(CurrToStrF(t.Gross, ffCurrency, FormatSettings().CurrencyDecimals));
    SBar->Panels(9)->SetText(IntToStr(t.DblBookings));
    // Two counts share one panel: 3 cancelled and 1 chargeable show as "3/1".
    SBar->Panels(11)->SetText(Format("%d/%d", {t.Cancelled, t.Chargeable}));
}

// ---- Cards ----

void TFMain::ShowPupilCardOnCell() {
    // The card follows the selected cell, whichever event led here: a loaded week or a finished
    // drop.
    PeopleNeighbour().ShowCell(DiaryNeighbour().RSelected());
    // The focus is set after the card has been shown, so that the keyboard works on the grid again
    // whatever the card did with the focus.
    DiaryNeighbour().FocusGrid();
}

// An open pupil card follows the selection, but the focus is left alone here, unlike in
// ShowPupilCardOnCell. The cell may be null: the delete command is then disabled without asking
// the diary about it.
void TFMain::DiaryCellChange(TCell* cell) {
    if (PeopleNeighbour().CardVisible(1)) PeopleNeighbour().ShowCell(cell);
    DeleteLesson1->SetEnabled(cell && DiaryNeighbour().CellHasBooking(cell));
}

// Card 0 is the one filled from CurrentOvuID, while card 1 follows the cells. A closed card stays
// closed.
void TFMain::DiaryAfterOvuChanged() {
    if (PeopleNeighbour().CardVisible(0)) PeopleNeighbour().ShowCard(0, PeopleNeighbour().CurrentOvuID());
}

// First half of a pair with DiaryAfterDropDblBook. An open card 1 is closed for the drop and the
// fact is noted in the drop record, which the second half reads to bring the card back.
void TFMain::DiaryBeforeDropDblBook(TCell*, TDblBookDrop& drop) {
    TPeopleNeighbour& people = PeopleNeighbour();
    if (people.CardVisible(1)) {
        people.CloseCard(1);
        // The flag is only ever raised here, not cleared, so the record must arrive with it false
        // for a closed card to stay closed.
        drop.CardWasOpen = true;
    }
    drop.Card = people.NewAvatarBase(this, 128);
}

// The card returns if it was open before the drop, or if there is no record to tell. With a record
// whose CardWasOpen is false nothing happens, and nothing happens either when the diary is not
// open.
void TFMain::DiaryAfterDropDblBook(TCell*, TDblBookDrop* drop) {
    if (DmNeighbour().IsDiaryOpen() && (!drop || drop->CardWasOpen)) ShowPupilCardOnCell();
}

// ---- The lesson popup ----

void TFMain::BuildLessonPopup() {
    // Creates the menu's six lasting items: the lesson's at index 0 and five for pupils at 1 to 5.
    // DiaryWantLessonPopup fills them afresh each time and relies on that number and order. The
    // form is the owner of the menu and of the items.
    LessonPopup = new TPopupMenu(this);
    LessonPopup->SetName("LessonPopup");
    // Owner drawing is what makes the menu call the measure and draw handlers given to the items.
    LessonPopup->SetOwnerDraw(true);
    auto measure = [this](TObject* s, TCanvas* c, int& w, int& h) { DiaryPopup_PopLsnInfo1MeasureItem(s, c, w, h); };
    auto draw = [this](TObject* s, TCanvas* c, const TRect& r, unsigned state) {
        DiaryPopup_PopLsnInfo1AdvancedDrawItem(s, c, r, state);
    };
    // The items must be of this class, since both handlers cast their sender to it and do nothing
    // for another type.
    PopLsnInfo1 = new TLessonPopupItem(this);
    PopLsnInfo1->SetName("PopLsnInfo1");
    PopLsnInfo1->OnMeasureItem = measure;
    PopLsnInfo1->OnAdvancedDrawItem = draw;
    LessonPopup->Items()->Add(PopLsnInfo1);
    for (int i = 0; i < 5; ++i) {
        PopPupInfo[i] = new TLessonPopupItem(this);
        // Names count from 1 but tags from 0: the first item is "PopPupInfo1" with tag 0. The tag
        // is the index into fPopupKeys when the item is clicked.
        PopPupInfo[i]->SetName(Format("PopPupInfo%d", {i + 1}));
        PopPupInfo[i]->SetTag(i);
        PopPupInfo[i]->OnMeasureItem = measure;
        PopPupInfo[i]->OnAdvancedDrawItem = draw;
        PopPupInfo[i]->OnClick = [this](TObject* s) { DiaryPopup_PopPupInfo1Click(s); };
        LessonPopup->Items()->Add(PopPupInfo[i]);
    }
}

// Fills the lasting items from the lesson, appends copies of main menu items, shows the menu and
// then takes the copies away again. A null lesson is allowed and gives a notice in place of the
// lesson's details.
void TFMain::DiaryWantLessonPopup(TPoint at, TLesson* lesson) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    {
        // The inner block ends the life of busy before the menu opens, so the busy state does not
        // last while the user is choosing.
        TAutoBusy busy;
        // Cleared first, so that a null lesson does not keep the flag of the previous popup.
        fPopupDNB = false;
        if (lesson) {
            const int pupils = diary.GroupCount(lesson);
            // The menu has room for five pupils. A group of 7 gives shown = 5 and five visible
            // items. A group of 2 shows the first two, and the other three are hidden with their
            // keys cleared.
            const int shown = std::min(pupils, 5);
            fPopupDNB = diary.LessonKind(lesson) == lkDNB;
            PopLsnInfo1->SetCaption(diary.InfoStr(lesson, shown));
            for (int i = 0; i < 5; ++i) {
                TMenuItem* item = PopPupInfo[i];
                item->SetVisible(i < pupils);
                if (i >= pupils) {
                    fPopupKeys[i].clear();
                } else if (fPopupDNB) {
                    // For this kind the key is the lesson's and not a pupil's. The click handler
                    // tells the two apart by fPopupDNB, so flag and keys must be set together.
                    fPopupKeys[i] = diary.LessonSID(lesson);
                    item->SetCaption("DNB");
                } else {
                    fPopupKeys[i] = diary.GroupItemPupSID(lesson, i);
                    item->SetCaption(DmNeighbour().GetPupilInfoText(fPopupKeys[i], 1));
                }
            }
        } else {
            PopLsnInfo1->SetCaption("The double bookings selection will appear\rafter an item below is selected");
            // The keys are emptied as well as the items hidden, so no key of an earlier lesson
            // remains behind.
            for (int i = 0; i < 5; ++i) {
                PopPupInfo[i]->SetVisible(false);
                fPopupKeys[i].clear();
            }
        }
        // The clean-up after the popup removes items from the end, so it counts on these copies
        // standing behind the six lasting items.
        CopyMenuItems(LessonPopup->Items(), MainMenu1->Items(), "lsn1");
        CopyMenuItems(LessonPopup->Items(), MainMenu1->Items(), "lsn2");
    }
    LessonPopup->SetPopupComponent(Diary);
    // PopupDropped points to the menu only while it is on the screen.
    PopupDropped = LessonPopup;
    LessonPopup->Popup(at.X, at.Y);
    PopupDropped = nullptr;
    // A chosen item's click can still be waiting in the message queue when Popup returns. It has
    // to be handled before the copies are deleted, or the click would find its item gone.
    Application->ProcessMessages();
    // The copied items go; the lesson's item and its pupil items stay for the next time.
    TMenuItem* root = LessonPopup->Items();
    // Six is the lesson's item plus the five pupil items. With nine items, those at 8, 7 and 6 go
    // in that order, and each is taken out of the menu before it is deleted.
    while (root->Count() > 6) {
        TMenuItem* copy = root->Items(root->Count() - 1);
        root->Remove(copy);
        delete copy;
    }
}

void TFMain::DiaryPopup_PopPupInfo1Click(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    // The tag is used as an array index, so anything outside 0 to 4 is turned away.
    if (!item || item->Tag() < 0 || item->Tag() > 4) return;
    // A copy is taken, so the key stays the same for this click even if another popup refills
    // fPopupKeys while a window is open.
    const AnsiString key = fPopupKeys[item->Tag()];
    if (key.empty()) return;
    // Here the key names a lesson, so the lesson table is placed on it and the booking editor
    // opens. Otherwise the key is a pupil's and leads to the profile.
    if (fPopupDNB) {
        if (SesnNeighbour().LocateSID(tbLsn, key)) DiaryNeighbour().EditBooking();
        return;
    }
    PeopleNeighbour().ShowPupilProfile(key, 0);
}

// Shared by all six lasting items. The text is measured as a table only if the selected cell has a
// booking, and the draw handler makes the same test. The two must agree, or an item would be
// painted in one way and sized in the other.
void TFMain::DiaryPopup_PopLsnInfo1MeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height) {
    auto* item = dynamic_cast<TLessonPopupItem*>(sender);
    if (!item) return;
    TCell* cell = DiaryNeighbour().RSelected();
    if (!cell || !DiaryNeighbour().CellHasBooking(cell)) {
        item->DefaultMeasureItem(canvas, width, height);
        return;
    }
    // The font has to be the one used for painting, as the width depends on it.
    if (THEME && THEME->MenuInfo && THEME->MenuInfo->Font()) canvas->Font()->Assign(*THEME->MenuInfo->Font());
    TRect r{0, 0, 0, 0};
    // The 8 added to the height, and to the width in the second case, are the 4 pixels the draw
    // handler keeps free on each side. A table of 200 by 40 becomes 228 by 48 when CalcTabula
    // answers true and 208 by 48 when it answers false.
    if (CalcTabula(*canvas, r, item->Caption(), kTabulaGap)) {
        width = r.Right + 28;
        height = r.Bottom + 8;
    } else {
        width = r.Right + 8;
        height = r.Bottom + 8;
    }
}

// Paints frame, background and text itself for a cell with a booking, and leaves the item to its
// own DrawItem otherwise. Colours come from the menu theme, with fixed ones standing in when there
// is no theme.
void TFMain::DiaryPopup_PopLsnInfo1AdvancedDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect,
                                                    unsigned state) {
    auto* item = dynamic_cast<TLessonPopupItem*>(sender);
    if (!item) return;
    TCell* cell = DiaryNeighbour().RSelected();
    if (!cell || !DiaryNeighbour().CellHasBooking(cell)) {
        item->DrawItem(*canvas, rect, state, false);
        return;
    }
    const TFaceMenuInfo* face = THEME ? THEME->MenuInfo : nullptr;
    const bool selected = state & odMenuSelected;
    if (face && face->Font()) canvas->Font()->Assign(*face->Font());
    TColor back = face ? face->Background : clInfoBk;
    if (selected && face) {
        back = face->SelectedBk;
        canvas->Font()->SetColor(face->SelectedTx);
    }
    // Rectangle fills with the brush and frames with the pen in one call, so both are set before
    // it.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(back);
    canvas->Pen()->SetColor(face ? face->FrameColor : clGray);
    canvas->Rectangle(rect);
    TRect text = rect;
    // This margin of 4 is included in the size reported by the measure handler, so change both
    // together.
    text.Left += 4;
    text.Top += 4;
    text.Right -= 4;
    text.Bottom -= 4;
    // The text must not paint its own background over the fill just drawn.
    canvas->SetTextTransparent(true);
    DrawTabula(*canvas, text, item->Caption(), kTabulaGap);
}

void TFMain::DiaryWantEmptyCellPopup(TPoint) {
    MainMenu1->PopupDrop("emp1;emp2", nullptr, paLeft);
}

// ---- The day header ----

void TFMain::HeaderDateClick(TDateTime date) {
    // Memos are edited only while a diary is open; otherwise the click is ignored.
    if (DmNeighbour().IsDiaryOpen()) DiaryNeighbour().EditMemos(0, date);
}

void TFMain::HeaderUpdateMemoMarks(TDateTime start, bool marks[7]) {
    // A TDateTime counts in days, so start + d is d days later: marks[0] belongs to start and
    // marks[6] to the sixth day after it. All seven are written, so no old mark survives.
    for (int d = 0; d < 7; ++d) marks[d] = SesnNeighbour().FindMemoDate(start + d);
}

bool TFMain::HeaderDropCalendar(TDateTime& date) {
    // The calendar asks for its day marks through this callback, and GetDayState gets the mask by
    // reference to fill in for the given period.
    return DropCalendar(date, Header, [](TObject* sender, const TPeriod& period, DWord& mask) {
        DmNeighbour().GetDayState(sender, period, mask);
    });
}
