// The month calendar, drawn by our own code.

#include <algorithm>
#include <cmath>

#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/comctrls.h"

namespace {
TDateTime FirstOfMonth(TDateTime d) {
    Word y, m, dd;
    DecodeDate(d, y, m, dd);
    return EncodeDate(y, m, 1);
}

int DaysOf(TDateTime firstOfMonth) {
    Word y, m, d;
    DecodeDate(firstOfMonth, y, m, d);
    return DaysInAMonth(y, m);
}

// The first of the month n months on; false past the last month a date can have (December 9999) or
// before the first (January of year 1).
bool MonthsOn(TDateTime firstOfMonth, int n, TDateTime& out) {
    // The output is written only when IncMonth succeeds, so a caller may pass one variable as both
    // arguments: at either end of the range it keeps its old month, which MouseDown relies on.
    try {
        out = IncMonth(firstOfMonth, n);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The text of the today line under the months.
AnsiString TodayLine() {
    return "Today: " + FormatDateTime(FormatSettings().ShortDateFormat, std::floor(::Date()));
}

// How light a colour looks, 0 (black) to 255 (white).
int Lightness(TColor color) {
    // ColorToRGB first turns a system colour such as clWindow into a plain value, whose lowest
    // byte is red. The weights add up to 1000, so white gives exactly 255, while pure green gives
    // 587 * 255 / 1000 = 149.
    const TColor rgb = ColorToRGB(color);
    const int r = int(rgb & 0xFF), g = int((rgb >> 8) & 0xFF), b = int((rgb >> 16) & 0xFF);
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// The text colour that reads on the background: the one asked for, or black or white where it would
// hardly stand out (black text on a dark blue).
TColor ReadableOn(TColor text, TColor back) {
    const int t = Lightness(text), b = Lightness(back);
    // Black text on clNavy (lightness 14) differs by 14 only, so it becomes white. The replacement
    // is at least 128 away from the background: 127 gets white (255), 128 gets black (0).
    if (std::abs(t - b) >= 96) return text;
    return b < 128 ? clWhite : clBlack;
}

// Months between two first-of-month dates.
int MonthsBetween(TDateTime a, TDateTime b) {
    Word ya, ma, da, yb, mb, db;
    DecodeDate(a, ya, ma, da);
    DecodeDate(b, yb, mb, db);
    // The result is signed and negative when b is the earlier month, which callers test before
    // using it as an index. November 2023 to February 2024 gives 12 + (2 - 11) = 3.
    return (int(yb) - int(ya)) * 12 + (int(mb) - int(ma));
}
} // namespace

// Pixel measures that Measure works out afresh on each call. Paint and HitTest both place things
// by them, so a change to the geometry has to be made in both or clicks will miss what is drawn.
struct TMonthCalendar::Layout {
    // cw and rh are the size of one day cell, th and dh the heights of the title and of the day
    // names; cols and rows count whole months.
    int cw, rh, th, dh, monthW, monthH, cols, rows, todayH, todayW, margin;
    int left, top; // the months and the today line, centred in room left over beside and below them
};

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    fDate = std::floor(::Date());
    // This has to stay the first day of a month: Lead and the cell arithmetic in Paint and HitTest
    // count from it.
    fFirstMonth = FirstOfMonth(fDate);
    SetBounds(0, 0, 191, 154);
}

TMonthCalendar::Layout TMonthCalendar::Measure() const {
    auto* self = const_cast<TMonthCalendar*>(this);
    TCanvas* c = self->ControlCanvas();
    // The control's own font must be on the canvas before any text is measured, or the cells would
    // not fit what Paint draws.
    c->Font()->Assign(*Font());
    int fh = c->TextHeight("0");
    Layout l;
    l.margin = 4;
    l.cw = std::max(c->TextWidth("00"), c->TextWidth("Wed")) + 6;
    l.rh = fh + 2;
    l.th = fh + 8;
    l.dh = fh + 4;
    l.monthW = 7 * l.cw + 2 * l.margin;
    // Six week rows are reserved whatever the month needs, so that all blocks are equally high.
    // With a text height of 13 this is 21 + 17 + 6 * 15 + 4 = 132.
    l.monthH = l.th + l.dh + 6 * l.rh + l.margin;
    l.todayH = 0;
    l.todayW = 0;
    if (fShowToday) {
        // The today line is bold: measured so, it is never cut at the bottom or on the right.
        c->Font()->SetStyle(fsBold);
        l.todayH = c->TextHeight("0") + 6;
        l.todayW = c->TextWidth(TodayLine()) + 2 * l.margin;
        c->Font()->SetStyle(0);
    }
    // At least one month is laid out even in a control too small for it, which also keeps Paint
    // from dividing by zero columns.
    l.cols = std::max(1, Width() / l.monthW);
    l.rows = std::max(1, (Height() - l.todayH) / l.monthH);
    l.left = std::max(0, (Width() - l.cols * l.monthW) / 2);
    l.top = std::max(0, (Height() - l.todayH - l.rows * l.monthH) / 2);
    return l;
}

TSize TMonthCalendar::MonthSize() const {
    Layout l = Measure();
    return TSize{l.monthW, l.monthH};
}

void TMonthCalendar::SetAutoSize(bool v) {
    fAutoSize = v;
    if (v) {
        Layout l = Measure();
        // The automatic size holds a single month, widened when the today line needs more room
        // than the month does.
        SetBounds(Left(), Top(), std::max(l.monthW, l.todayW), l.monthH + l.todayH);
    }
}

void TMonthCalendar::SetShowToday(bool v) {
    fShowToday = v;
    Invalidate();
}

void TMonthCalendar::SetFirstDayOfWeek(TCalDayOfWeek v) {
    // The locale default is stored as Monday, because Lead and Paint use the stored value as a
    // number counted from Monday = 0.
    fFirstDayOfWeek = v == dowLocaleDefault ? dowMonday : v;
    Invalidate();
}

namespace {
// Cells before the 1st of the month in its first row.
int Lead(TDateTime firstOfMonth, TCalDayOfWeek fdw) {
    // DayOfWeek counts from Sunday = 1; adding 5 modulo 7 makes Monday 0 and Sunday 6. A month
    // starting on a Wednesday gives 2, so it has two cells before it in weeks from Monday and (2 -
    // 6 + 7) % 7 = 3 in weeks from Sunday.
    int monday0 = (int(DayOfWeek(firstOfMonth)) + 5) % 7;
    return (monday0 - int(fdw) + 7) % 7;
}
} // namespace

TDateTime TMonthCalendar::FirstVisibleMonth() const {
    TDateTime before = fFirstMonth;
    // Cells before the 1st show days of the previous month, which then counts as the first visible
    // one. In January of year 1 there is no such month and the first full one is returned.
    return Lead(fFirstMonth, fFirstDayOfWeek) > 0 && MonthsOn(fFirstMonth, -1, before) ? before : fFirstMonth;
}

int TMonthCalendar::VisibleMonthCount() const {
    Layout l = Measure();
    int n = l.cols * l.rows;
    // The extra months are the one before, if the first row shows days of it, and the one after
    // the last block. Two blocks whose first month starts midweek give 2 + 1 + 1 = 4.
    return n + (Lead(fFirstMonth, fFirstDayOfWeek) > 0 ? 1 : 0) + 1;
}

void TMonthCalendar::SetDayStates(const std::vector<TMonthDayState>& states) {
    fStates = states;
    Invalidate();
}

void TMonthCalendar::GetDayStates(TDateTime firstMonth, int count, std::vector<TMonthDayState>& states) {
    // Everything starts at zero, so months without an answer, and all of them when there is no
    // handler, have no bold days.
    states.assign(size_t(count), 0);
    if (!OnGetMonthInfo) return;
    TDateTime m = firstMonth;
    for (int i = 0; i < count; ++i) {
        Word y, mo, d;
        DecodeDate(m, y, mo, d);
        // The range given to the handler runs to the last millisecond of the month, so times on
        // its last day fall inside it.
        const TDateTime end = EncodeDate(y, mo, DaysInAMonth(y, mo)) + EncodeTime(23, 59, 59, 999);
        OnGetMonthInfo(this, m, end, states[size_t(i)]);
        if (!MonthsOn(m, 1, m)) break;
    }
}

void TMonthCalendar::UpdateBoldDays() {
    std::vector<TMonthDayState> states;
    GetDayStates(FirstVisibleMonth(), VisibleMonthCount(), states);
    SetDayStates(states);
}

bool TMonthCalendar::IsBold(TDateTime d) const {
    // Element 0 of the states belongs to FirstVisibleMonth, the month UpdateBoldDays starts from.
    // Within a month bit 0 stands for the 1st and bit 30 for the 31st.
    int idx = MonthsBetween(FirstVisibleMonth(), FirstOfMonth(d));
    if (idx < 0 || idx >= int(fStates.size())) return false;
    Word y, m, day;
    DecodeDate(d, y, m, day);
    return (fStates[size_t(idx)] >> (day - 1)) & 1u;
}

void TMonthCalendar::SetDate(TDateTime d) {
    // The time of day is dropped from the date and from both limits, so the selection is a whole
    // day and Paint can compare it with a cell by equality.
    d = std::clamp(std::floor(d), std::floor(fMinDate), std::floor(fMaxDate));
    bool changed = d != fDate;
    fDate = d;
    Layout l = Measure();
    int shown = l.cols * l.rows;
    int idx = MonthsBetween(fFirstMonth, FirstOfMonth(d));
    // The view moves only when the new date's month is not among the full blocks; that month then
    // becomes the first one.
    if (idx < 0 || idx >= shown) {
        fFirstMonth = FirstOfMonth(d);
        // Without a handler UpdateBoldDays would replace the states set through SetDayStates with
        // zeros, hence the test here and at the other calls.
        if (OnGetMonthInfo) UpdateBoldDays();
    }
    Invalidate();
    // The handler runs last, when the date and the view are already up to date, and not at all if
    // the clamped date equals the old one.
    if (changed && OnChange) OnChange(this);
}

void TMonthCalendar::ChangeDate(TDateTime d) {
    SetDate(d);
}

Cardinal TMonthCalendar::HitTest(int x, int y, TDateTime* date) const {
    Layout l = Measure();
    x -= l.left;
    y -= l.top;
    int shown = l.cols * l.rows;
    // The today line is tested first, because it lies below the last row of months and would
    // otherwise count as nowhere.
    if (fShowToday && y >= l.rows * l.monthH && y < l.rows * l.monthH + l.todayH && x < l.cols * l.monthW)
        return MCHT_TODAYLINK;
    int col = x / l.monthW, row = y / l.monthH;
    // Division rounds towards zero, so a point just left of or above the months still gives column
    // or row 0; the signs are therefore tested separately.
    if (x < 0 || y < 0 || col >= l.cols || row >= l.rows) return MCHT_NOWHERE;
    int index = row * l.cols + col;
    int mx = x - col * l.monthW, my = y - row * l.monthH;
    if (my < l.th) {
        if (index == 0 && mx < l.margin + 16) return MCHT_TITLEBTNPREV;
        if (index == l.cols - 1 && mx >= l.monthW - l.margin - 16) return MCHT_TITLEBTNNEXT;
        return MCHT_TITLEBK;
    }
    if (my < l.th + l.dh) return MCHT_CALENDARDAY;
    int cx = mx - l.margin, cy = my - l.th - l.dh;
    if (cx < 0 || cx >= 7 * l.cw || cy >= 6 * l.rh) return MCHT_CALENDARBK;
    // Cells are numbered along the weeks: the third column of the second row is 7 + 2 = 9. With a
    // lead of 2 that is the 8th of the month.
    int cell = (cy / l.rh) * 7 + cx / l.cw;
    TDateTime first = 0;
    if (!MonthsOn(fFirstMonth, index, first)) return MCHT_CALENDARBK;
    int lead = Lead(first, fFirstDayOfWeek);
    int days = DaysOf(first);
    TDateTime d = first + (cell - lead);
    if (cell < lead) {
        // Neighbouring days are drawn only before the first block and after the last, so elsewhere
        // these cells are plain background, as in Paint.
        if (index != 0) return MCHT_CALENDARBK;
        if (date) *date = d;
        return MCHT_CALENDARDATEPREV;
    }
    if (cell >= lead + days) {
        if (index != shown - 1) return MCHT_CALENDARBK;
        if (date) *date = d;
        return MCHT_CALENDARDATENEXT;
    }
    if (date) *date = d;
    return MCHT_CALENDARDATE;
}

void TMonthCalendar::Resize() {
    // A new size can show a different number of months, so the states are asked for again.
    if (OnGetMonthInfo) UpdateBoldDays();
    TCustomControl::Resize();
}

void TMonthCalendar::Paint() {
    Layout l = Measure();
    TCanvas* c = Canvas();
    const TFormatSettings& fs = FormatSettings();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fColors.BackColor);
    c->FillRect(Rect(0, 0, Width(), Height()));
    int shown = l.cols * l.rows;
    for (int index = 0; index < shown; ++index) {
        int ox = l.left + (index % l.cols) * l.monthW, oy = l.top + (index / l.cols) * l.monthH;
        TDateTime first = 0;
        if (!MonthsOn(fFirstMonth, index, first)) break; // no months after December 9999
        Word year, month, dummy;
        DecodeDate(first, year, month, dummy);
        // Title with the month and year, and the scroll arrows at the outer corners.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fColors.TitleBackColor);
        c->FillRect(Rect(ox + 1, oy + 1, ox + l.monthW - 1, oy + l.th - 1));
        c->Font()->Assign(*Font());
        c->Font()->SetColor(fColors.TitleTextColor);
        c->Font()->SetStyle(fsBold);
        TRect tr = Rect(ox, oy, ox + l.monthW, oy + l.th);
        c->Brush()->SetStyle(bsClear);
        c->DrawText(fs.LongMonthNames[size_t(month - 1)] + " " + std::to_string(year), tr,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        auto arrow = [&](int x, bool left) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(fColors.TitleTextColor);
            int cy = oy + l.th / 2;
            for (int i = 0; i < 4; ++i) {
                // Each pass draws a column one pixel wide and 1, 3, 5 or 7 pixels high. The
                // tallest lies on the right for the left arrow and on the left for the right one.
                int cx = left ? x + i : x + 3 - i;
                c->FillRect(Rect(cx, cy - i, cx + 1, cy + i + 1));
            }
        };
        if (index == 0) arrow(ox + l.margin + 4, true);
        if (index == l.cols - 1) arrow(ox + l.monthW - l.margin - 8, false);
        // Day names.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fColors.MonthBackColor);
        c->FillRect(Rect(ox + 1, oy + l.th, ox + l.monthW - 1, oy + l.monthH - 1));
        c->Font()->SetStyle(0);
        c->Font()->SetColor(fColors.TitleBackColor);
        c->Brush()->SetStyle(bsClear);
        for (int k = 0; k < 7; ++k) {
            int dow = (int(fFirstDayOfWeek) + k) % 7; // 0 = Monday
            TRect dr = Bounds(ox + l.margin + k * l.cw, oy + l.th, l.cw, l.dh);
            // The names are stored from Sunday while dow counts from Monday, so Monday (0) takes
            // entry 1 and Sunday (6) entry 0.
            c->DrawText(fs.ShortDayNames[size_t((dow + 1) % 7)], dr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clGrayText);
        c->FillRect(Rect(ox + l.margin, oy + l.th + l.dh - 1, ox + l.margin + 7 * l.cw, oy + l.th + l.dh));
        // Days, with the trailing days of the neighbouring months in the first and last block.
        int lead = Lead(first, fFirstDayOfWeek);
        int days = DaysOf(first);
        // Six weeks are enough for any month: the largest lead of 6 plus 31 days makes 37 cells.
        for (int cell = 0; cell < 42; ++cell) {
            bool trailing = cell < lead || cell >= lead + days;
            if (trailing && !((cell < lead && index == 0) || (cell >= lead + days && index == shown - 1)))
                continue;
            TDateTime d = first + (cell - lead);
            if (d < fMinDate || d > fMaxDate) continue;
            Word dy, dm, dd;
            DecodeDate(d, dy, dm, dd);
            TRect cr =
                Bounds(ox + l.margin + (cell % 7) * l.cw, oy + l.th + l.dh + (cell / 7) * l.rh, l.cw, l.rh);
            bool selected = d == fDate && !trailing;
            c->Font()->SetStyle(IsBold(d) ? fsBold : 0);
            if (selected) {
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(fColors.TitleBackColor);
                c->FillRect(cr);
                c->Font()->SetColor(fColors.TitleTextColor);
            } else {
                c->Font()->SetColor(trailing ? fColors.TrailingTextColor : fColors.TextColor);
            }
            c->Brush()->SetStyle(bsClear);
            c->DrawText(std::to_string(dd), cr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (selected && Focused()) c->DrawFocusRect(cr);
        }
    }
    if (fShowToday) {
        c->Font()->Assign(*Font());
        c->Font()->SetStyle(fsBold);
        // The line lies on the calendar's background, not on a month's: its colour must read there.
        c->Font()->SetColor(ReadableOn(fColors.TextColor, fColors.BackColor));
        c->Brush()->SetStyle(bsClear);
        TRect r = Rect(l.left + l.margin, l.top + l.rows * l.monthH, l.left + l.cols * l.monthW,
                       l.top + l.rows * l.monthH + l.todayH);
        // The line may be wider than the months above it, so the rectangle is stretched to the
        // measured width of the bold text.
        r.Right = std::max(r.Right, r.Left + l.todayW);
        c->DrawText(TodayLine(), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void TMonthCalendar::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft) return;
    if (TabStop() && CanFocus() && !Focused()) SetFocus();
    TDateTime d = 0;
    switch (HitTest(x, y, &d)) {
    case MCHT_TITLEBTNPREV:
        // The arrows move the view only; the selected date stays and may go out of sight.
        MonthsOn(fFirstMonth, -1, fFirstMonth);
        if (OnGetMonthInfo) UpdateBoldDays();
        Invalidate();
        break;
    case MCHT_TITLEBTNNEXT:
        MonthsOn(fFirstMonth, 1, fFirstMonth);
        if (OnGetMonthInfo) UpdateBoldDays();
        Invalidate();
        break;
    case MCHT_CALENDARDATE:
    case MCHT_CALENDARDATEPREV:
    case MCHT_CALENDARDATENEXT:
        // HitTest fills d for exactly these three results. A neighbouring day lies outside the
        // full blocks, so SetDate also scrolls to its month.
        ChangeDate(d);
        break;
    case MCHT_TODAYLINK:
        ChangeDate(::Date());
        break;
    default:
        break;
    }
}

void TMonthCalendar::KeyDown(Word& key, TShiftState s) {
    TCustomControl::KeyDown(key, s);
    switch (key) {
    case VK_LEFT:
        ChangeDate(fDate - 1);
        break;
    case VK_RIGHT:
        ChangeDate(fDate + 1);
        break;
    case VK_UP:
        ChangeDate(fDate - 7);
        break;
    case VK_DOWN:
        ChangeDate(fDate + 7);
        break;
    case VK_PRIOR:
        // Here MonthsOn gets the selected day itself, not a first of the month. IncMonth shortens
        // the day where needed, so one month back from 31 March is the last day of February.
        if (TDateTime d = fDate; MonthsOn(fDate, -1, d)) ChangeDate(d);
        break;
    case VK_NEXT:
        if (TDateTime d = fDate; MonthsOn(fDate, 1, d)) ChangeDate(d);
        break;
    default:
        return;
    }
    // A handled key is cleared even if the date could not move; other keys have returned above
    // with their value intact.
    key = 0;
}
