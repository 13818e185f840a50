// The themed calendar and the drop-down calendar window.

#include "face/fcctrl_calendar.h"

#include <cmath>
#include <memory>

#include "face/face_theme.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/dateutils.h"

// ------------------------------------------------------------------------------------------ TCalendar

TCalendar::TCalendar(TComponent* owner) : TMonthCalendar(owner) {
    // Days are counted from 1899-12-30, so earlier dates are negative numbers.
    SetMinDate(-53688);  // 1753-01-01
    SetMaxDate(2958465); // 9999-12-31
    // The owner's day states are asked for month by month as the calendar shows new months.
    OnGetMonthInfo = [this](TObject*, TDateTime start, TDateTime end, TMonthDayState& state) {
        // Without a handler the state goes back as it came. With one, the mask passes through a
        // DWord, the type the handler fills, and is then written back.
        if (!OnGetDayState) return;
        DWord mask = state;
        OnGetDayState(this, TPeriod{start, end}, mask);
        state = mask;
    };
    UpdateFace();
}

// Turning the flag on leaves the present font and colours alone. Turning it off takes the theme's
// at once, because UpdateFace returns early only while the flag is set or no calendar face exists.
void TCalendar::SetLocalFace(bool v) {
    fLocalFace = v;
    UpdateFace();
}

void TCalendar::UpdateFace() {
    if (fLocalFace || !THEME || !THEME->Calendar) return;
    const TFaceCalendar* face = THEME->Calendar;
    if (face->Font()) Font()->Assign(*face->Font());
    TMonthCalColors& colors = CalColors();
    // A face without a brush or a font falls back to the system window colours.
    colors.BackColor = face->Brush() ? face->Brush()->Color() : clWindow;
    colors.TextColor = face->Font() ? face->Font()->Color() : clWindowText;
    colors.TitleBackColor = face->TitleBk;
    colors.TitleTextColor = face->TitleTx;
    colors.MonthBackColor = face->MonthBk;
    colors.TrailingTextColor = face->TrailTx;
    Invalidate();
}

// Stored properties read with the form can replace what the constructor set, so the theme is
// applied again once they are in.
void TCalendar::Loaded() {
    TMonthCalendar::Loaded();
    UpdateFace();
}

void TCalendar::HitTestEvent(Cardinal code, int result) {
    if (OnHitTest) OnHitTest(this, code, result);
}

void TCalendar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case UM_THEMECHANGED:
        if (NeedUpdate(m, THEME ? THEME->Calendar : nullptr)) UpdateFace();
        break;
    case WM_CANCELMODE:
        TMonthCalendar::Dispatch(m);
        // The code is that of a day here too, so a handler must tell a cancel from a choice by the
        // result.
        HitTestEvent(MCHT_CALENDARDATE, 2);
        break;
    case CM_CANCELMODE:
        TMonthCalendar::Dispatch(m);
        // Another control takes the mouse away.
        if (reinterpret_cast<TControl*>(m.LParam) != this) HitTestEvent(MCHT_CALENDARDATE, 2);
        break;
    default:
        TMonthCalendar::Dispatch(m);
    }
}

void TCalendar::DoExit() {
    TMonthCalendar::DoExit();
    HitTestEvent(MCHT_CALENDARDATE, 2);
}

void TCalendar::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TMonthCalendar::MouseUp(b, s, x, y);
    const Cardinal code = HitTest(x, y);
    // The NEXT and PREV codes are the days of the neighbouring months shown in the same grid.
    const bool onDate = code == MCHT_CALENDARDATE || code == MCHT_CALENDARDATENEXT || code == MCHT_CALENDARDATEPREV;
    HitTestEvent(code, onDate ? 1 : 0);
}

// Esc and Enter are reported and then still reach the base with the key unchanged, while an arrow
// arrives there as 0.
void TCalendar::KeyDown(Word& key, TShiftState s) {
    switch (key) {
    case VK_ESCAPE:
        HitTestEvent(MCHT_CALENDARDATE, 2);
        break;
    case VK_RETURN:
        HitTestEvent(MCHT_CALENDARDATE, 1);
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (!(s & ssShift)) {
            TDateTime d = Date();
            // ScrollDate changes only the local copy, and the range is checked before and after
            // the step. A step out of range is dropped and the calendar keeps its date.
            if (CalendarMinMaxDate(d) && ScrollDate(d, key, s) != 0 && CalendarMinMaxDate(d)) SetDate(d);
        }
        // With Shift too: the arrow never reaches the plain calendar's own handling.
        key = 0;
        break;
    default:
        break;
    }
    TMonthCalendar::KeyDown(key, s);
}

int TCalendar::ScrollDate(TDateTime& date, Word key, TShiftState shift) {
    // Ctrl takes the larger step: a month instead of a day, a year instead of a week.
    const bool ctrl = shift & ssCtrl;
    int direction = 0, days = 0, months = 0;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        direction = key == VK_LEFT ? -1 : 1;
        if (ctrl)
            months = direction;
        else
            days = direction;
        break;
    case VK_UP:
    case VK_DOWN:
        direction = key == VK_UP ? -1 : 1;
        if (ctrl)
            months = 12 * direction;
        else
            days = 7 * direction;
        break;
    default:
        return 0;
    }
    // At most one of days and months is set. Ctrl+Up gives months = -12 and goes on to IncMonth;
    // plain Up gives days = -7 and ends here, answering -1, the direction and not the size.
    if (days != 0) {
        date += days;
        return direction;
    }
    try {
        // A day missing from the target month becomes its last day: January 31 and one month on is
        // the end of February.
        date = IncMonth(date, months);
    } catch (const EConvertError&) {
        date = direction < 0 ? EncodeDate(1, 1, 1) : EncodeDate(9999, 12, 31);
    }
    return direction;
}

// ------------------------------------------------------------------------------------- TFDropCalendar

TFDropCalendar::TFDropCalendar(TComponent* owner) : TForm(owner) {
    // DropCalendar looks for this name among the control's components to see that a calendar is
    // already down.
    SetName("FDropCalendar");
    SetCaption("Select Date");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetColor(clGray);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-13);
    Calendar1 = new TCalendar(this);
    Calendar1->SetName("Calendar1");
    Calendar1->SetParent(this);
    // Set before the colours below, so that a later theme change can't replace them. The title
    // text colour is not set here and stays as the calendar's constructor left it.
    Calendar1->SetLocalFace(true);
    TMonthCalColors& colors = Calendar1->CalColors();
    colors.BackColor = clBlue;
    colors.TextColor = clBlack;
    colors.TitleBackColor = clNavy;
    colors.MonthBackColor = clCream;
    colors.TrailingTextColor = clSilver;
    Calendar1->Font()->SetName("MS Sans Serif");
    Calendar1->Font()->SetHeight(-11);
    Calendar1->SetMinDate(-53688);
    Calendar1->SetMaxDate(2958465);
    Calendar1->SetBounds(1, 1, 176, 153);
    Calendar1->SetAutoSize(true);
    // The window fits round its calendar with a border of one pixel.
    SetClientWidth(Calendar1->Width() + 2);
    SetClientHeight(Calendar1->Height() + 2);
    OnDeactivate = [this](TObject*) { Close(); };
    // Esc puts the calendar away without a date, as any drop-down goes; the calendar itself keeps it.
    SetKeyPreview(true);
    OnKeyDown = [this](TObject*, Word& key, TShiftState shift) {
        if (key != VK_ESCAPE || (shift & (ssShift | ssCtrl | ssAlt))) return;
        key = 0;
        SetModalResult(mrCancel);
    };
    Calendar1->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
    // A release or Enter does not close the window; mrOk comes from the double click above.
    Calendar1->OnHitTest = [](TObject*, Cardinal, int) {};
}

// The caller's date is written only when a date was chosen; until then all work is done on the
// copy.
bool DropCalendar(TDateTime& date, TControl* control, TOnGetDayState dayState) {
    TDateTime d = date == -693594.0 ? Date() : date;
    if (!control || control->FindComponent("FDropCalendar") || !CalendarMinMaxDate(d)) return false;
    // The control owns the form, which makes the name check above work. The pointer frees the form
    // on return, and the name is free for the next call.
    std::unique_ptr<TFDropCalendar> form(new TFDropCalendar(control));
    TCalendar* cal = form->Calendar1;
    cal->SetFirstDayOfWeek(TCalDayOfWeek(Global.FirstDayOfWeek));
    // The handler is in place before the date is set and the bold days are refreshed, so both can
    // ask it.
    cal->OnGetDayState = std::move(dayState);
    cal->SetDate(d);
    cal->UpdateBoldDays();
    TPoint at{control->Left(), control->Top() + control->Height()};
    if (control->Parent()) at = control->Parent()->ClientToScreen(at);
    // With the control's top at 700, its height 20, a form 160 high and a screen of 800, 720 + 160
    // passes 800, so the form goes to 700 - 160 = 540.
    if (at.Y + form->Height() > Screen->Height()) {
        TPoint top{control->Left(), control->Top()};
        if (control->Parent()) top = control->Parent()->ClientToScreen(top);
        at.Y = top.Y - form->Height();
    }
    form->SetBounds(at.X, at.Y, form->Width(), form->Height());
    const bool chosen = MessageLoop(form.get()) == mrOk;
    // Read before the form, and the calendar with it, is freed at the end of the function.
    if (chosen) date = cal->Date();
    return chosen;
}
