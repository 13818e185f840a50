// The day header above the week grid.

#include "diary/diary_header.h"

#include "diary/diary.h"
#include "diary/diarydef.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

TDiaryHeader::TDiaryHeader(TComponent* owner) : TCustomControl(owner), fBitmap(std::make_unique<TBitmap>()) {
    // No day is crossed out until UpdateWorkDays reports otherwise.
    WorkDays.fill(true);
    SetColor(0x00C8D7D6);
    // Loads the stored colours and formats over the one just set. Without an options file the call
    // returns at once and that colour stays.
    AutoOptions(true, false);
    AlarmColorOn = clRed;
    // Button indexes run from 0 to 6 for the days, with -1 for the corner above the time column
    // and -2 for no button.
    fPressed = fHover = -2;
}

TDiaryHeader::~TDiaryHeader() {
    // The timer's handler captures this, so the timer has to go before the header does.
    delete fAlarmTimer;
    fAlarmTimer = nullptr;
    if (fDiary) {
        // The diary's pointer is cleared only if it still names this header, since another one may
        // have been attached in the meantime.
        if (fDiary->Header == this) fDiary->Header = nullptr;
        fDiary->RemoveFreeNotification(this);
    }
}

void TDiaryHeader::WDiary(TDiaryMatrix* diary) {
    // Setting the same diary again changes nothing, so the notification is not registered twice.
    // Otherwise the old link is undone on both sides before the new one is made.
    if (fDiary == diary) return;
    if (fDiary) {
        if (fDiary->Header == this) fDiary->Header = nullptr;
        fDiary->RemoveFreeNotification(this);
    }
    fDiary = diary;
    if (fDiary) {
        fDiary->FreeNotification(this);
        fDiary->Header = this;
    }
    Invalidate();
}

void TDiaryHeader::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // The diary may be freed first. Dropping the pointer here keeps painting and the destructor
    // from touching it; the methods that need a diary test for null.
    if (operation == opRemove && fDiary && component == fDiary) fDiary = nullptr;
}

namespace {

// A one-pixel frame: top and left in one colour, bottom and right in the other; the rectangle then
// shrinks by one pixel.
void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight) {
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetColor(topLeft);
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    canvas.Pen()->SetColor(bottomRight);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    // LineTo leaves out its end point, so the line aims one pixel past the left edge to fill the
    // bottom left corner.
    canvas.LineTo(r.Left - 1, r.Bottom - 1);
    ++r.Left;
    ++r.Top;
    --r.Right;
    --r.Bottom;
}

template <class T> bool Changed(T& field, const T& value) {
    // Tells the colour setters whether a repaint is needed; an equal value causes none.
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

void TDiaryHeader::WMidweekCl(TColor value) {
    if (Changed(fMidweekCl, value)) Invalidate();
}
void TDiaryHeader::WWeekendCl(TColor value) {
    if (Changed(fWeekendCl, value)) Invalidate();
}
void TDiaryHeader::WWeekendCross(TColor value) {
    if (Changed(fWeekendCross, value)) Invalidate();
}
void TDiaryHeader::WLessonsCountSpotCl(TColor value) {
    if (Changed(fLessonsCountSpotCl, value)) Invalidate();
}
void TDiaryHeader::WLessontCountTextCl(TColor value) {
    if (Changed(fLessontCountTextCl, value)) Invalidate();
}
void TDiaryHeader::WDateFmt(const AnsiString& value) {
    // The format is taken as given. Lower-casing and checking against the known formats happen
    // only when AutoOptions loads it.
    fDateFmt = value;
    Invalidate();
}
void TDiaryHeader::WDayFmt(const AnsiString& value) {
    fDayFmt = value;
    Invalidate();
}

void TDiaryHeader::WBitmap(const TBitmap* picture) {
    // A null picture removes the current one by putting an empty bitmap in its place, so
    // PaintButton can test fBitmap for emptiness without a null check.
    if (picture)
        fBitmap->Assign(*picture);
    else
        fBitmap = std::make_unique<TBitmap>();
    InvalidateButton(-1);
}

int TDiaryHeader::GetTimeColWidth() const {
    return fDiary ? fDiary->TimeColWidth() : 0;
}

int TDiaryHeader::GetColWidth() const {
    return fDiary ? fDiary->GetColWidth() : 0;
}

TRect TDiaryHeader::ButtonRect(int index) const {
    const int height = ClientHeight();
    // Any index outside 0 to 6, and every index while no diary is attached, falls through to the
    // corner button.
    if (index >= 0 && index <= 6 && fDiary) {
        int left = 0, right = 0;
        fDiary->GetColCoord(index, left, right);
        // Equal column widths can leave a few pixels over at the right; the last day takes them.
        if (index == 6) right = ClientWidth();
        return TRect{left, 0, right, height};
    }
    return TRect{0, 0, GetTimeColWidth(), height};
}

int TDiaryHeader::ColumnToWeekDay(int column) {
    int first = Global.FirstDayOfWeek;
    // A setting of 7 or more means that the first day comes from the locale. The result wraps
    // round the week: with first day 6, column 0 is weekday 6 and column 1 is weekday 0.
    if (first >= 7) first = GetLocaleFirstDayOfWeek();
    return (column + first) % 7;
}

int TDiaryHeader::MouseToButtonIndex(int x) const {
    const int width = GetColWidth();
    // Without a diary the column width is 0, and this test also avoids the division by it.
    if (width <= 0) return -2;
    if (x < GetTimeColWidth()) return -1;
    // The leftover pixels at the right belong to the last day. With a time column of 50 and
    // columns of 100, x = 780 gives 730 / 100 = 7, which is cut to 6.
    return std::min(6, (x - GetTimeColWidth()) / width);
}

bool TDiaryHeader::IsMouseInsideButton(int index, int x, int y) const {
    // ButtonRect would turn -2 into the corner button, so "no button" has to be refused first.
    if (index == -2) return false;
    const TRect r = ButtonRect(index);
    return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

void TDiaryHeader::ClearLessonCount() {
    // Only the values are reset; the caller has to invalidate the header for the change to show.
    LessonCounts.fill(0);
    MemoMarks.fill(false);
}

void TDiaryHeader::UpdateWorkDays(unsigned short bits) {
    std::array<bool, 7> days{};
    // Bit i stands for weekday i, not for column i: 0x1F sets weekdays 0 to 4. PaintButton
    // converts its column with ColumnToWeekDay before looking up the day.
    for (int i = 0; i < 7; ++i) days[size_t(i)] = (bits >> i) & 1;
    if (days == WorkDays) return;
    WorkDays = days;
    Invalidate();
}

void TDiaryHeader::UpdateMemoMarks() {
    if (!OnUpdateMemoMarks || !fDiary) return;
    bool marks[7];
    // The handler gets the current marks as a plain array, so a day it leaves alone keeps its
    // mark. No repaint is requested here.
    for (int i = 0; i < 7; ++i) marks[i] = MemoMarks[size_t(i)];
    OnUpdateMemoMarks(fDiary->WeekStart(), marks);
    for (int i = 0; i < 7; ++i) MemoMarks[size_t(i)] = marks[i];
}

void TDiaryHeader::SetCalendarDate() {
    if (!fDiary) return;
    TDateTime date = fDiary->GetDate();
    // The week changes only if a handler is set and returns true; AfterDropCalendar then runs when
    // the diary already stands on the new date.
    if (OnDropCalendar && OnDropCalendar(date)) {
        fDiary->ResetDate(date);
        if (AfterDropCalendar) AfterDropCalendar(this);
    }
}

// ---------------------------------------------------------------------------------------------- alarm

void TDiaryHeader::WAlarm(int count) {
    // The existence of the timer is what marks the alarm as active: PaintButton and MouseUp test
    // for it, not for the count. A further non-zero count keeps the running timer, restarts the
    // blink and plays the sound again, while zero ends the alarm.
    fAlarm = count;
    if (count != 0) {
        if (!fAlarmTimer) {
            fAlarmTimer = new TTimer(nullptr);
            fAlarmTimer->SetInterval(400);
            fAlarmTimer->SetOnTimer([this](TObject*) { AlarmTimer(); });
        }
        fBlink = true;
        InvalidateButton(-1);
        PlayResWav(wavRECV);
        return;
    }
    delete fAlarmTimer;
    fAlarmTimer = nullptr;
    InvalidateButton(-1);
}

void TDiaryHeader::AlarmTimer() {
    // The timer merely asks for a repaint; the colour is switched in DrawAlarm.
    InvalidateButton(-1);
}

void TDiaryHeader::DrawAlarm(TCanvas& canvas) {
    TRect r{0, 0, GetTimeColWidth(), ClientHeight()};
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(TColor(0x00A4A0A0));
    canvas.FillRect(r);
    canvas.Font()->SetName("Arial");
    canvas.Font()->SetSize(8);
    canvas.Font()->SetStyle(0);
    // Each painting flips the state for the next one. WAlarm sets it to true, so the first
    // painting uses the header's own colour and the second AlarmColorOn, changing about every 400
    // milliseconds with the timer.
    const bool was = fBlink;
    fBlink = !fBlink;
    canvas.Font()->SetColor(was ? Color() : AlarmColorOn);
    canvas.SetTextTransparent(true);
    canvas.DrawText(Format("%d updates waiting", {fAlarm}), r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------- painting

void TDiaryHeader::InvalidateButton(int index) {
    // The value -2 is ignored here, so callers can pass fPressed or fHover without checking them
    // first.
    if (index < -1 || index > 6) return;
    InvalidateRect(ButtonRect(index));
}

void TDiaryHeader::Paint() {
    PaintOn(*Canvas());
}

void TDiaryHeader::PaintOn(TCanvas& canvas) {
    // Serves both the window and the print pictures, so it draws on the canvas it is given and
    // relies on the diary for column positions and line style.
    if (!fDiary) return;
    const TRect client{0, 0, ClientWidth(), ClientHeight()};
    if (fDiary->LineVertStyle() == lnEtched) {
        // Frame3D shrinks r by a pixel, so the second call lies just inside the first. With the
        // colours swapped the two form a groove.
        TRect r = client;
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight);
        Frame3D(canvas, r, clBtnHighlight, clBtnShadow);
    } else {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(fDiary->LineVertColor());
        canvas.FrameRect(client);
    }
    for (int i = -1; i < 7; ++i)
        if (canvas.RectVisible(ButtonRect(i))) PaintButton(canvas, i);
}

void TDiaryHeader::PaintButton(TCanvas& canvas, int index) {
    if (!fDiary) return;
    const bool printing = fDiary->Printing;
    // The font is set afresh for each button, because the previous one may have left the mark or
    // alarm font behind, and it must be set before the text is measured.
    canvas.Font()->Assign(*Font());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(printing ? clWhite : index == fHover ? MouseOver : Color());
    const int cx = canvas.TextWidth("Wg"), cy = canvas.TextHeight("Wg");
    TRect r = ButtonRect(index);
    const int e = fDiary->LineVertStyle() == lnEtched ? 1 : 0;
    // Keeps the frame drawn by PaintOn: two pixels at the top and bottom for an etched frame, one
    // otherwise.
    canvas.FillRect(TRect{r.Left, r.Top + e + 1, r.Right, r.Bottom - e - 1});
    if (index >= 0) {
        if (e) {
            canvas.Pen()->SetColor(clBtnShadow);
            canvas.MoveTo(r.Left, r.Top);
            canvas.LineTo(r.Left, r.Bottom);
            canvas.Pen()->SetColor(clBtnHighlight);
            canvas.MoveTo(r.Left + 1, r.Top);
            canvas.LineTo(r.Left + 1, r.Bottom);
        } else {
            canvas.Pen()->SetStyle(psSolid);
            canvas.Pen()->SetColor(fDiary->LineVertColor());
            canvas.MoveTo(r.Left, r.Top);
            canvas.LineTo(r.Left, r.Bottom);
        }
    }
    const bool down = fDown && index == fPressed;
    // The contents of a pressed button move one pixel right and down. The background and the
    // dividing line are already drawn and stay in place.
    if (down) {
        ++r.Left;
        ++r.Right;
        ++r.Top;
        ++r.Bottom;
    }
    if (index < 0) {
        // A running alarm takes the place of the picture in the corner. Neither is printed, and
        // the corner has no date, so the rest is skipped.
        if (fAlarmTimer && !printing)
            DrawAlarm(canvas);
        else if (!fBitmap->Empty() && !printing)
            canvas.Draw((r.Left + r.Right) / 2 - fBitmap->Width() / 2, (r.Top + r.Bottom) / 2 - fBitmap->Height() / 2,
                        fBitmap.get());
        return;
    }
    const TDateTime date = fDiary->WeekStart() + index;
    const int weekDay = GetWeekDay(date);
    canvas.SetTextTransparent(true);
    // The colour depends on the weekday itself: 5 and 6 count as weekend even if they are marked
    // as work days.
    canvas.Font()->SetColor(weekDay >= 5 ? fWeekendCl : fMidweekCl);
    canvas.TextOut(r.Left + 8, r.Top + 3, FormatDateTime(fDateFmt, date));
    canvas.TextOut(r.Left + 8, r.Top + 3 + cy, FormatDateTime(fDayFmt, date));

    // The lessons-count spot in the bottom right corner.
    const int right = r.Right - 4, bottom = r.Bottom - 4;
    // The spot is a square with the width of "Wg" as its side, set 4 pixels in from the corner.
    // With cx 18 and a button ending at 200 and 40 it runs from 178 to 196 and from 18 to 36.
    const TRect spot{right - cx, bottom - cx, right, bottom};
    canvas.Brush()->SetColor(fLessonsCountSpotCl);
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetColor(fLessonsCountSpotCl);
    canvas.Ellipse(spot);
    canvas.Font()->SetColor(fLessontCountTextCl);
    TRect text = spot;
    canvas.DrawText(IntToStr(LessonCounts[size_t(index)]), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    if (MemoMarks[size_t(index)]) {
        // The mark font is made at the first mark and kept for later paintings.
        if (!fMarkFont) {
            fMarkFont = std::make_unique<TFont>();
            fMarkFont->SetName("Arial");
            fMarkFont->SetSize(7);
            fMarkFont->SetStyle(fsBold);
            fMarkFont->SetColor(clWhite);
        }
        canvas.Font()->Assign(*fMarkFont);
        canvas.Brush()->SetColor(printing ? clWhite : clRed);
        // Opaque text fills the background of the letter with the brush colour. Transparent mode
        // is put back afterwards.
        canvas.SetTextTransparent(false);
        // The mark is placed from the top of the header and not from r.Top, so the shift of a
        // pressed button has to be added here; the right edge already has it.
        const int d = down ? 1 : 0;
        TRect mark{right - cx, d + 1, right - 1, d + cy + 1};
        canvas.DrawText("R", mark, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
        canvas.SetTextTransparent(true);
    }
    // The cross comes last and lies over the texts. It takes a fresh rectangle, so it does not
    // move when the button is pressed.
    if (!WorkDays[size_t(ColumnToWeekDay(index))]) DrawCross(canvas, ButtonRect(index), fWeekendCross, 3, 10);
}

// ---------------------------------------------------------------------------------------------- mouse

void TDiaryHeader::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    // The press is remembered by index. MouseUp completes the click only if the button is released
    // over the same part.
    fPressed = MouseToButtonIndex(x);
    fDown = true;
    InvalidateButton(fPressed);
}

void TDiaryHeader::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (shift & ssLeft) {
        // While the left button is held, only the pressed part reacts: it springs up when the
        // mouse leaves it and goes down again when it returns. Hovering is not tracked meanwhile.
        const bool inside = IsMouseInsideButton(fPressed, x, y);
        if (inside != fDown) {
            fDown = inside;
            InvalidateButton(fPressed);
        }
        return;
    }
    TCustomForm* form = GetParentForm();
    if (form && !form->Active()) return;
    const int index = MouseToButtonIndex(x);
    if (index == fHover) return;
    // Dispatch handles this message by clearing fHover and repainting the old button, so the new
    // index must be stored after it.
    Perform(CM_MOUSELEAVE);
    fHover = index;
    InvalidateButton(index);
}

void TDiaryHeader::Dispatch(TMessage& message) {
    // Runs for a real leave as well as for the one MouseMove sends. The index is cleared before
    // the repaint, so the button is painted in its normal colour.
    if (message.Msg == CM_MOUSELEAVE) {
        const int old = fHover;
        fHover = -2;
        if (old != -2) InvalidateButton(old);
    }
    TCustomControl::Dispatch(message);
}

void TDiaryHeader::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    fDown = false;
    // The press state is cleared before any handler runs, so a handler that opens a window or
    // repaints finds the header at rest.
    const int pressed = fPressed;
    fPressed = -2;
    InvalidateButton(pressed);
    if (!fDiary || pressed == -2 || button != mbLeft || !IsMouseInsideButton(pressed, x, y)) return;
    if (pressed == -1) {
        // With an alarm running, a click in the corner goes to OnAlarmClick; without one it opens
        // the date choice.
        if (!fAlarmTimer)
            SetCalendarDate();
        else if (OnAlarmClick)
            OnAlarmClick(this);
        return;
    }
    if (OnDateClick) OnDateClick(fDiary->WeekStart() + pressed, ButtonRect(pressed), pressed);
}

// ---------------------------------------------------------------------------------------------- options

void TDiaryHeader::AutoOptions(bool load, bool flush) {
    // Without an options file nothing is loaded or saved, and the current values stay. The flush
    // argument matters only when saving.
    if (!Lif) return;
    const char* s = "DiaryHead";
    if (!load) {
        Lif->wCol(s, "Color", Color());
        Lif->wCol(s, "MouseOver", MouseOver);
        Lif->wCol(s, "MidweekCl", fMidweekCl);
        Lif->wCol(s, "WeekendCl", fWeekendCl);
        Lif->wCol(s, "WeekendCross", fWeekendCross);
        Lif->wCol(s, "LessonsCountSpotCl", fLessonsCountSpotCl);
        Lif->wCol(s, "LessontCountTextCl", fLessontCountTextCl);
        Lif->wStr(s, "DateFmt", fDateFmt);
        Lif->wStr(s, "DayFmt", fDayFmt);
        if (flush) Lif->UpdateFile();
        return;
    }
    SetColor(Lif->rCol(s, "Color", 0x00C8D7D6));
    MouseOver = Lif->rCol(s, "MouseOver", 0x00DAE4E3);
    fMidweekCl = Lif->rCol(s, "MidweekCl", 0x00000000);
    fWeekendCl = Lif->rCol(s, "WeekendCl", 0x00000080);
    fWeekendCross = Lif->rCol(s, "WeekendCross", 0x00808080);
    fLessonsCountSpotCl = Lif->rCol(s, "LessonsCountSpotCl", 0x004D6062);
    fLessontCountTextCl = Lif->rCol(s, "LessontCountTextCl", 0x00FFFFFF);
    // Stored formats are lower-cased first, so differences in case do not make a known format look
    // unknown.
    AnsiString dateFmt = LowerCase(Lif->rStr(s, "DateFmt", "d mmm yyyy"));
    AnsiString dayFmt = LowerCase(Lif->rStr(s, "DayFmt", "ddd"));
    TStringList formats;
    formats.SetText(rsHeaderDateFormats);
    bool known = false;
    for (int i = 0; i < formats.Count(); ++i) known = known || formats[i] == dateFmt;
    // A date format outside the known list is replaced by "d mmm yy". Day formats are limited to
    // two: "DDDD" becomes "dddd" and is kept, while "dd" is replaced by "ddd".
    fDateFmt = known ? dateFmt : AnsiString("d mmm yy");
    fDayFmt = dayFmt == "ddd" || dayFmt == "dddd" ? dayFmt : AnsiString("ddd");
    Invalidate();
}
