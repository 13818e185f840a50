// The period chooser, the letter chooser and the year calendar.

#include "shell/dlg_period.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

// Picks dates and letters: a modal period chooser, a modal letter chooser and a year calendar that
// stays open beside the program. In the period chooser fPeriod is the state: SetPeriod stores a
// period and ShowPeriod copies it to the two edits, while typed text comes back only through
// TakeEdits, which OK and the Previous and Next links call first. The edits show dates without
// times, so the times of day live in fPeriod alone. The year calendar is found again by its form
// name and reused.
const TDateTime kEndOfDay = EncodeTime(23, 59, 59, 999);

// Day 0 counts as empty just as NullDate does; SetPeriod turns both into NullDate before storing
// them.
bool IsNull(TDateTime d) {
    return d == NullDate || d == 0;
}

TfcLabel* FieldLabel(TForm* form, const char* caption, int left, int top, TWinControl* focus) {
    auto* l = new TfcLabel(form);
    l->SetParent(form);
    l->SetAutoSize(true);
    l->SetCaption(caption);
    l->SetBounds(left, top, 40, 16);
    l->SetFocusControl(focus);
    return l;
}

TfcDbEditScroll* DateEdit(TForm* form, const char* name, const char* label, int left, int top) {
    auto* e = new TfcDbEditScroll(form);
    e->SetName(name);
    e->SetParent(form);
    // Wide enough for the longest date it shows ("Wed, 29 Sep 2027") beside its knob.
    e->SetBounds(left, top, 134, 22);
    e->SetFakeDisplayLabel(label);
    e->SetAllowEmpty(true);
    e->SetKnopkaKind(knopRolDate);
    return e;
}

TfcButton* Command(TForm* form, const char* name, const char* caption, int left, int top) {
    auto* b = new TfcButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, 90, 25);
    return b;
}

} // namespace

TFSelectPeriod::TFSelectPeriod(TComponent* owner, const AnsiString& help, const AnsiString& caption)
    : TFDlgBasePas1(owner, help, caption) {
    SetClientWidth(430);
    SetClientHeight(210);
    EditFrom = DateEdit(this, "EditFrom", "From", 60, 49);
    EditTill = DateEdit(this, "EditTill", "Till", 60, 79);
    FieldLabel(this, "&From:", 16, 52, EditFrom);
    FieldLabel(this, "&Till:", 16, 82, EditTill);

    static const char* const units[] = {"Year", "Month", "Week"};
    static const char* const moves[] = {"Previous", "This", "Next"};
    for (int u = 0; u < 3; ++u) {
        auto* row = new TfcLabel(this);
        row->SetParent(this);
        row->SetCaption(units[u]);
        row->SetBounds(208, 52 + u * 24, 50, 16);
        for (int m = 0; m < 3; ++m) {
            auto* link = new TfcLink(this);
            link->SetName(AnsiString(moves[m]) + units[u]);
            link->SetParent(this);
            link->SetAutoSize(true);
            link->SetCaption(moves[m]);
            link->SetLeft(264 + m * 62);
            link->SetTop(52 + u * 24);
            // The cast needs units[] and TUnit in the same order: row 0 is "Year" and puYear.
            const TUnit unit = TUnit(u);
            // Column 1 is "This"; columns 0 and 2 become the directions -1 and 1. The handlers run
            // long after the loop, so they capture unit and m by value.
            if (m == 1)
                link->OnClick = [this, unit](TObject*) { ThisClick(unit); };
            else
                link->OnClick = [this, unit, m](TObject*) { MoveClick(unit, m == 0 ? -1 : 1); };
            Links[u][m] = link;
        }
    }
    BtnSetPeriod = Command(this, "BtnSetPeriod", "Set Period", 16, 120);
    BtnClearPeriod = Command(this, "BtnClearPeriod", "Clear Period", 112, 120);
    // Replaces the left of 112 given above, so the gap is 8 whatever the width of the first
    // button.
    BtnClearPeriod->SetLeft(BtnSetPeriod->Left() + BtnSetPeriod->Width() + 8);
    BtnSetPeriod->OnClick = [this](TObject*) {
        TPeriod p;
        if (PopupPeriod(BtnSetPeriod, p)) SetPeriod(p);
    };
    BtnClearPeriod->OnClick = [this](TObject*) { ClearPeriod(); };

    BtnAll = new TfcButton(this);
    BtnAll->SetName("BtnAll");
    BtnAll->SetParent(this);
    BtnAll->SetCaption("All records");
    BtnAll->SetModalResult(mrAllRecords);
    BtnAll->SetVisible(false);
    PlaceButtons();
    // Takes its top from BtnOK, so it has to follow PlaceButtons.
    BtnAll->SetBounds(8, BtnOK->Top(), BtnAll->Width(), BtnAll->Height());
    SetActiveControl(BtnCancel);
    // OK must not close the window by itself: OkClick sets mrOk only after both dates have been
    // read and found present.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    ShowPeriod();
    // The date editors are made ready for typing as the window shows: they show the period then.
    OnShow = [this](TObject*) { ShowPeriod(); };
}

void TFSelectPeriod::OkClick() {
    // A text that is no date stops here, and the window stays open with fPeriod's refused date
    // unchanged.
    if (!TakeEdits()) return;
    if (IsNull(fPeriod.Start) || IsNull(fPeriod.End)) {
        Exclaim("Date period required");
        FocusRefusedBox(IsNull(fPeriod.Start) ? EditFrom : EditTill);
        return;
    }
    if (fPeriod.Start > fPeriod.End) std::swap(fPeriod.Start, fPeriod.End);
    SetModalResult(mrOk);
}

void TFSelectPeriod::ShowPeriod() {
    const auto show = [](TfcDbEditScroll* edit, TDateTime d) {
        if (IsNull(d))
            edit->Field()->Clear();
        else
            edit->Field()->SetAsDateTime(DateOf(d));
        // The date shown is the period's, not a text typed: it is read from the field until one is.
        edit->DataLink()->Reset();
    };
    show(EditFrom, fPeriod.Start);
    show(EditTill, fPeriod.End);
}

// Replaces both dates and, through ShowPeriod, whatever was typed in the edits. A caller that
// wants to keep typed dates calls TakeEdits first, as MoveClick does.
void TFSelectPeriod::SetPeriod(const TPeriod& p) {
    fPeriod.Start = IsNull(p.Start) ? NullDate : p.Start;
    fPeriod.End = IsNull(p.End) ? NullDate : p.End;
    ShowPeriod();
}

void TFSelectPeriod::ClearPeriod() {
    SetPeriod(TPeriod{NullDate, NullDate});
}

bool TFSelectPeriod::TakeEdits() {
    // A date typed anew keeps the time of day the period had there (a new end ends with its day).
    const auto take = [](TfcDbEditScroll* edit, TDateTime& value, bool end) {
        TDateTime d = NullDate;
        // Fails before value is touched, so a refused text leaves the old date in place.
        if (!edit->TryGetAsDate(d)) return false;
        if (IsNull(d)) {
            value = NullDate;
            return true;
        }
        // The same day means nothing new was typed. Keeping value whole preserves its time, which
        // the edit never showed.
        if (!IsNull(value) && DateOf(d) == DateOf(value)) return true;
        // With an old start of 08:30 on the 1st, typing the 3rd gives 08:30 on the 3rd. With no
        // old end, typing the 3rd gives the 3rd at 23:59:59.999.
        value = DateOf(d) + (IsNull(value) ? (end ? kEndOfDay : 0) : TimeOf(value));
        return true;
    };
    // The From date is taken first; if it is refused, Till is not read at all. If only Till is
    // refused, the new From date is already in fPeriod.
    return take(EditFrom, fPeriod.Start, false) && take(EditTill, fPeriod.End, true);
}

void TFSelectPeriod::ThisClick(TUnit unit) {
    const TDateTime today = Date();
    Word y, m, d;
    DecodeDate(today, y, m, d);
    TPeriod p;
    switch (unit) {
    case puYear:
        p = {EncodeDate(y, 1, 1), EncodeDate(y, 12, 31) + kEndOfDay};
        break;
    case puMonth:
        // DaysInAMonth gives the last day, so February ends on the 28th, or on the 29th in a leap
        // year.
        p = {EncodeDate(y, m, 1), EncodeDate(y, m, DaysInAMonth(y, m)) + kEndOfDay};
        break;
    case puWeek: {
        // The week runs from Monday here, whatever first day the year calendar is set to. On
        // Wednesday the 15th the Monday is the 13th, and adding 6 days reaches Sunday the 19th, up
        // to its last millisecond.
        const TDateTime monday = GetFirstDateOfWeek(today, dwMonday);
        p = {monday, monday + 6 + kEndOfDay};
        break;
    }
    }
    SetPeriod(p);
    // SetFocus raises an exception in the VCL when the control cannot take the focus, hence the
    // test.
    if (BtnOK->CanFocus()) BtnOK->SetFocus();
    SetActiveControl(BtnOK);
}

void TFSelectPeriod::MoveClick(TUnit unit, int direction) {
    // Typed dates are taken first, so the move starts from what the user sees and SetPeriod does
    // not overwrite them with older ones.
    if (!TakeEdits()) return;
    if (IsNull(fPeriod.Start) && IsNull(fPeriod.End)) {
        // ThisClick sends the focus to OK; it is put back so that the user can go on clicking or
        // typing where they were.
        const TWinControl* focus = ActiveControl();
        ThisClick(unit);
        SetActiveControl(const_cast<TWinControl*>(focus));
    }
    // Each date moves on its own, and an empty one stays empty, so a period with one date keeps
    // its open side. A week is 7 days; a year is 12 months. IncMonth cuts the day to the length of
    // the new month: 31 January plus 1 month is the last day of February.
    const auto move = [&](TDateTime d) {
        if (IsNull(d)) return d;
        try {
            return unit == puWeek ? d + 7 * direction : IncMonth(d, (unit == puYear ? 12 : 1) * direction);
        } catch (const EConvertError&) {
            return d; // beyond the first or the last date that can be written
        }
    };
    SetPeriod(TPeriod{move(fPeriod.Start), move(fPeriod.End)});
}

int SelectPeriod(TPeriod& period, const AnsiString& caption, const AnsiString& help, const AnsiString& extraCaption) {
    // The topic is the part before the bar. When it is empty the default topic takes its place and
    // the rest is kept: "|x" becomes "Q_0210-Select_Period.htm|x".
    const size_t bar = help.find('|');
    const AnsiString topic = bar == AnsiString::npos ? help : help.substr(0, bar);
    TFSelectPeriod dlg(Application, topic.empty() ? "Q_0210-Select_Period.htm" + (bar == AnsiString::npos ? AnsiString() : help.substr(bar)) : help,
                       caption.empty() ? AnsiString("Select Period") : caption);
    dlg.SetPeriod(period);
    if (!extraCaption.empty()) {
        dlg.BtnAll->SetCaption(extraCaption);
        dlg.BtnAll->SetVisible(true);
    }
    const int result = dlg.ShowModal();
    // After Cancel neither branch applies, and the caller's period stays as it was.
    if (result == mrAllRecords)
        period = TPeriod{NullDate, NullDate};
    else if (result == mrOk)
        period = dlg.Period();
    return result;
}

// ------------------------------------------------------------------------------------- letter chooser

bool SelectAlpha(char& letter) {
    TFBaseWinPas dlg(Application, BsWin_MODAL);
    dlg.SetCaption("Print Filter");
    dlg.SetClientWidth(340);
    dlg.SetClientHeight(170);
    MakeHeadBar(&dlg, "Print Filter");
    // The choice goes to a copy, so letter changes only after the window has closed with mrOk.
    char chosen = letter;
    const auto add = [&](const AnsiString& caption, char value, int i) {
        auto* a = new TActiveLabel(&dlg);
        // A component name must be an identifier in the VCL, which "Lab0..9" would not be; that
        // entry gets a name of its own.
        a->SetName(value == 0 ? AnsiString("LabAll") : value == '9' ? AnsiString("Lab09") : "Lab" + caption);
        a->SetParent(&dlg);
        a->SetCaption(caption);
        // Nine entries fill a row. "N" is entry 13, so it stands in row 1, column 4, at left 156
        // and top 70.
        a->SetBounds(12 + (i % 9) * 36, 44 + (i / 9) * 26, caption.size() > 1 ? 60 : 30, 22);
        // The handler holds references to locals, which works because ShowModal returns before
        // they go out of scope.
        a->OnClick = [&dlg, &chosen, value](TObject*) {
            chosen = value;
            dlg.SetModalResult(mrOk);
        };
    };
    for (int i = 0; i < 26; ++i)
        add(AnsiString(1, char('A' + i)), char('A' + i), i);
    // Entry 27 starts row 3. A wide caption takes 60 pixels where a column has 36, so "All" skips
    // one column and uses entry 29.
    add("0..9", '9', 27);
    add("All", 0, 29);
    auto* cancel = new TfcButton(&dlg);
    cancel->SetName("BtnCancel");
    cancel->SetParent(&dlg);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBounds(dlg.ClientWidth() - 8 - cancel->Width(), dlg.ClientHeight() - 8 - cancel->Height(),
                      cancel->Width(), cancel->Height());
    if (dlg.ShowModal() != mrOk) return false;
    letter = chosen;
    return true;
}

// --------------------------------------------------------------------------------------- year calendar

TFYearCalendar::TFYearCalendar(TComponent* owner) : TFBaseWinPas(owner, BsWin_ONE) {
    SetName("FYearCalendar");
    SetCaption("Year Calendar - (resize the window)");
    SetHelpKeyword("Q_0600-Year_Calendar.htm");
    SetBorderStyle(bsSizeToolWin);
    SetClientWidth(560);
    SetClientHeight(420);
    Calendar1 = new TCalendar(this);
    Calendar1->SetName("Calendar1");
    Calendar1->SetParent(this);
    Calendar1->SetAlign(alClient);
    Calendar1->SetFirstDayOfWeek(TCalDayOfWeek(Global.FirstDayOfWeek));
    Calendar1->OnHitTest = [this](TObject*, Cardinal, int result) {
        // Calling an empty std::function throws, so OnSelect is tested before the call.
        if (result == 1 && OnSelect) OnSelect(this, Calendar1->Date());
    };
}

void TFYearCalendar::AlignToScreen() {
    AlignFormToScreen(d2LeftIN, d2BottomIN, this, 0);
}

TFYearCalendar* FindYearCalendar() {
    // The name has to match the one set in the constructor, or YearCalendar would open another
    // window each time. The cast gives null when no form is found or it is of another class.
    return dynamic_cast<TFYearCalendar*>(FindForm("FYearCalendar"));
}

void YearCalendar(TDateTime date, TYearCalendarSelect onSelect, TOnGetDayState onDayState) {
    const TDateTime shown = IsNull(date) ? Date() : date;
    // Checked before the window is looked up, so a refused date neither opens a calendar nor
    // changes an open one.
    if (!CalendarMinMaxDate(shown)) return;
    TFYearCalendar* form = FindYearCalendar();
    // The handlers are attached only when the window is made. A calendar already open gets the new
    // date but keeps its first handlers, so whatever they capture must live as long as the window.
    if (!form) {
        form = new TFYearCalendar(Application);
        form->OnSelect = std::move(onSelect);
        form->Calendar1->OnGetDayState = std::move(onDayState);
    }
    form->Calendar1->SetDate(DateOf(shown));
    form->Show();
    form->Calendar1->UpdateBoldDays();
}

void UpdateYearCalendar() {
    if (TFYearCalendar* form = FindYearCalendar()) form->Calendar1->UpdateBoldDays();
}
