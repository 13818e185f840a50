// The grid's settings (geometry, lines, colours, fonts, slot length, working periods) and the lists and
// pop-up requests the host serves (highlights, courses, test centres, cell formats).

#include <algorithm>

#include "data/dm_hilite.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/diarydef.h"
#include "foundation/fn_dates.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

// ---------------------------------------------------------------------------------------------- paint box

TDiaryPaintBox::TDiaryPaintBox(TComponent* owner) : TCustomControl(owner) {
    // Capturing the mouse keeps its moves coming to the page while a button is held, even outside
    // the page's edges.
    SetControlStyle(ControlStyle() | csClickEvents | csDoubleClicks | csCaptureMouse);
}

void TDiaryPaintBox::Paint() {
    if (OnPaint) OnPaint(this);
}

// The form is asked first, then the inherited handling, and the diary scrolls only if both
// decline. Returning true ends the search for a handler, so one turn of the wheel is not handled
// twice.
bool TDiaryPaintBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    TCustomForm* form = GetParentForm();
    if (form && form->DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    if (auto* diary = dynamic_cast<TDiarySeriesBook*>(Parent())) {
        diary->DoWheel(wheelDelta);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------- TDiaryOptions

TDiaryOptions::TDiaryOptions(TComponent* owner) : TScrollBox(owner), fLessonsFont(std::make_unique<TFont>()) {
    SetBorderStyle(bsNoneStyle);
    SetColor(clWhite);
    // The page is both owned by this box and placed in it, so it needs no deletion in the
    // destructor.
    PaintBox = new TDiaryPaintBox(this);
    PaintBox->SetName("PaintBox");
    PaintBox->SetParent(this);
    PaintBox->SetColor(clWhite);
    PaintBox->SetBounds(0, 0, Width(), RPageHeight());
}

TDiaryOptions::~TDiaryOptions() = default;

// The header and the page can be freed before this box. Clearing the pointers is what makes the
// null tests in InvalidatePage and PlacePaintBox work.
void TDiaryOptions::Notification(TComponent* component, TOperation operation) {
    TScrollBox::Notification(component, operation);
    if (operation != opRemove) return;
    if (Header && component == Header) Header = nullptr;
    if (component == PaintBox) PaintBox = nullptr;
}

// May be null, which AutoOptions and CellFormatIni both check.
TNetIniFile* TDiaryOptions::Settings() const {
    return Lif;
}

void TDiaryOptions::InvalidatePage() {
    if (PaintBox) PaintBox->Invalidate();
    if (Header) Header->Invalidate();
}

int TDiaryOptions::RPageHeight() const {
    return PaintBox ? PaintBox->Height() : 0;
}

void TDiaryOptions::Resize() {
    TScrollBox::Resize();
    PlacePaintBox();
}

// Fits the page's width to the box and leaves its height and scrolled position alone. In a client
// area 800 wide and 600 high, a page 960 high with a scroll bar 17 wide becomes 783 wide; a page
// 500 high gets the full 800.
void TDiaryOptions::PlacePaintBox() {
    if (!PaintBox) return;
    const TRect client = ClientRect();
    int width = client.Width();
    // A page taller than the box shows the vertical scroll bar, which the page must not run under.
    if (PaintBox->Height() > client.Height()) width -= VertScrollBarWidth();
    if (width < 0) width = 0;
    // The bounds are set only when the width really differs.
    if (PaintBox->Width() != width) PaintBox->SetBounds(0, PaintBox->Top(), width, PaintBox->Height());
    // The scrolled area follows the page.
    Realign();
}

namespace {

// Reports whether the value changed, so the setters below repaint only when there is something new
// to show.
template <class T> bool Store(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

// Accepts slots of 10, 15, 20 or 30 minutes, all of which divide an hour evenly; 12, for instance,
// becomes 15. A new slot length changes the number of cells, so the matrix is allocated again.
void TDiaryOptions::WTimeInterval(int value) {
    if (value != 10 && value != 15 && value != 20 && value != 30) value = 15;
    if (value == fTimeInterval) return;
    // Zero means that no interval has been set yet, and AllocateMatrix is told so.
    const bool first = fTimeInterval == 0;
    fTimeInterval = Word(value);
    AllocateMatrix(first);
}

// Unlike its neighbours, this updates the page height and repaints even if the value is the same.
void TDiaryOptions::WRowHeight(int value) {
    fRowHeight = Word(std::clamp(value, 10, 100));
    UpdatePageHeight();
    InvalidatePage();
}

void TDiaryOptions::WTimeColWidth(int value) {
    if (Store(fTimeColWidth, Word(std::clamp(value, 0, 100)))) InvalidatePage();
}

void TDiaryOptions::WTimeColBk(TColor value) {
    if (Store(fTimeColBk, value)) InvalidatePage();
}

// The number may come from the ini file, so it is limited to the known styles before the cast:
// anything above lnClear becomes lnClear, and a negative number becomes the first style.
void TDiaryOptions::WLineHourStyle(int value) {
    if (Store(fLineHourStyle, TLineStyle(std::clamp(value, 0, int(lnClear))))) InvalidatePage();
}

void TDiaryOptions::WLineMinuStyle(int value) {
    if (Store(fLineMinuStyle, TLineStyle(std::clamp(value, 0, int(lnClear))))) InvalidatePage();
}

void TDiaryOptions::WLineVertStyle(int value) {
    if (Store(fLineVertStyle, TLineStyle(std::clamp(value, 0, int(lnClear))))) InvalidatePage();
}

void TDiaryOptions::WLineHourColor(TColor value) {
    if (Store(fLineHourColor, value)) InvalidatePage();
}

void TDiaryOptions::WLineMinuColor(TColor value) {
    if (Store(fLineMinuColor, value)) InvalidatePage();
}

void TDiaryOptions::WLineVertColor(TColor value) {
    if (Store(fLineVertColor, value)) InvalidatePage();
}

void TDiaryOptions::WLsnHeadHeight(int value) {
    if (Store(fLsnHeadHeight, Word(std::clamp(value, 16, 100)))) InvalidatePage();
}

// Negative values are allowed. No repaint follows, since the value affects scrolling and not the
// picture.
void TDiaryOptions::WWheelScroll(int value) {
    fWheelScroll = std::clamp(value, -500, 500);
}

// The page has a font of its own, so it gets a copy along with the stored one.
void TDiaryOptions::WLessonsFont(const TFont& font) {
    fLessonsFont->Assign(font);
    if (PaintBox) PaintBox->Font()->Assign(font);
    InvalidatePage();
}

// Widens a period, in minutes after midnight, to whole slots. With 15-minute slots, 545 to 1010
// becomes 540 to 1020, that is 9:00 to 17:00.
void TDiaryOptions::RoundPeriod(int slot, int& start, int& end) {
    // The interval is still zero until WTimeInterval has run, and dividing by it would fail.
    if (slot <= 0) slot = 15;
    start = std::max(0, start / slot * slot);
    if (end % slot != 0) end = (end / slot + 1) * slot;
    // The last minute of a day is 1439, so an end at midnight, 1440, is pulled back by one.
    end = std::min(end, 1439);
    // Keeps at least an hour to show: 600 to 615 becomes 600 to 660.
    if (end - start < 60) end = start + 60;
}

// Rounds by the interval in force now, so set the interval first. A later change of interval does
// not round the stored period again.
void TDiaryOptions::SetDefWkTimePeriod(int start, int end) {
    RoundPeriod(fTimeInterval, start, end);
    fDefStart = Word(start);
    fDefEnd = Word(end);
}

void TDiaryOptions::SetCurWkTimePeriod(int start, int end) {
    RoundPeriod(fTimeInterval, start, end);
    fCurStart = Word(start);
    fCurEnd = Word(end);
}

// One method for both directions, so the key names for loading and saving sit together and must be
// kept in step. Loading uses the setters where there are any, which brings bad file values into
// range.
void TDiaryOptions::AutoOptions(bool load, bool flush) {
    TNetIniFile* ini = Settings();
    if (!ini) return;
    const char* s = "Diary";
    if (load) {
        ini->rFont(s, "ClmFont", Font());
        // Starts as a copy of the present font and goes through WLessonsFont, so that the page's
        // font changes along with the stored one.
        TFont lessons;
        lessons.Assign(*fLessonsFont);
        ini->rFont(s, "LsnFont", &lessons);
        WLessonsFont(lessons);
        SetColor(ini->rCol(s, "Color", 0x00FFFFFF));
        if (PaintBox) PaintBox->SetColor(Color());
        WTimeInterval(ini->rInt(s, "TimeInterval", 15));
        WRowHeight(ini->rInt(s, "RowHeight", 20));
        WTimeColWidth(ini->rInt(s, "TimeColWidth", 46));
        WTimeColBk(ini->rCol(s, "TimeColBk", 0x00C8D7D6));
        WLineHourStyle(ini->rInt(s, "LineHourStyle", lnSolid));
        WLineMinuStyle(ini->rInt(s, "LineMinuStyle", exDot));
        WLineVertStyle(ini->rInt(s, "LineVertStyle", lnSolid));
        WLineHourColor(ini->rCol(s, "LineHourColor", 0x00C2C8B9));
        WLineMinuColor(ini->rCol(s, "LineMinuColor", 0x00E8E8E8));
        WLineVertColor(ini->rCol(s, "LineVertColor", 0x00E8E8E8));
        OvertimeTx = ini->rCol(s, "OvertimeTx", 0x000000FF);
        WLsnHeadHeight(ini->rInt(s, "LsnHeadHeight", 20));
        LsnHeadBk = ini->rCol(s, "LsnHeadBk2", 0x008F9CCD);
        LsnHeadTx = ini->rCol(s, "LsnHeadTx", 0x00000000);
        LsnHeadSelectedBk = ini->rCol(s, "LsnHeadSelectedBk", 0x00800000);
        LsnHeadSelectedTx = ini->rCol(s, "LsnHeadSelectedTx", 0x00FFFFFF);
        DblBookSpotBk = ini->rCol(s, "DblBookSpotBk", 0x00000000);
        DblBookSpotTx = ini->rCol(s, "DblBookSpotTx", 0x00FFFFFF);
        CancelledCross = ini->rCol(s, "CancelledCross", 0x00A4A0A0);
        DefaultCourse = ini->rStr(s, "DefaultCourse", "");
        WWheelScroll(ini->rInt(s, "WheelScroll", 120));
        // Several colours above are plain fields that trigger no repaint of their own.
        InvalidatePage();
        return;
    }
    ini->wFont(s, "ClmFont", Font());
    ini->wFont(s, "LsnFont", fLessonsFont.get());
    ini->wCol(s, "Color", Color());
    ini->wInt(s, "TimeInterval", fTimeInterval);
    ini->wInt(s, "RowHeight", fRowHeight);
    ini->wInt(s, "TimeColWidth", fTimeColWidth);
    ini->wCol(s, "TimeColBk", fTimeColBk);
    ini->wInt(s, "LineHourStyle", fLineHourStyle);
    ini->wInt(s, "LineMinuStyle", fLineMinuStyle);
    ini->wInt(s, "LineVertStyle", fLineVertStyle);
    ini->wCol(s, "LineHourColor", fLineHourColor);
    ini->wCol(s, "LineMinuColor", fLineMinuColor);
    ini->wCol(s, "LineVertColor", fLineVertColor);
    ini->wCol(s, "OvertimeTx", OvertimeTx);
    ini->wInt(s, "LsnHeadHeight", fLsnHeadHeight);
    ini->wCol(s, "LsnHeadBk2", LsnHeadBk);
    ini->wCol(s, "LsnHeadTx", LsnHeadTx);
    ini->wCol(s, "LsnHeadSelectedBk", LsnHeadSelectedBk);
    ini->wCol(s, "LsnHeadSelectedTx", LsnHeadSelectedTx);
    ini->wCol(s, "DblBookSpotBk", DblBookSpotBk);
    ini->wCol(s, "DblBookSpotTx", DblBookSpotTx);
    ini->wCol(s, "CancelledCross", CancelledCross);
    ini->wStr(s, "DefaultCourse", DefaultCourse);
    ini->wInt(s, "WheelScroll", fWheelScroll);
    // Without flush the values are handed to the ini object, but UpdateFile is left to someone
    // else.
    if (flush) ini->UpdateFile();
}

// ---------------------------------------------------------------------------------------------- TDiaryDlg

TDiaryDlg::TDiaryDlg(TComponent* owner) : TDiaryOptions(owner) {
    // The built-in formats go in first, because CellFormatIni uses the present contents as
    // defaults for keys the file lacks.
    CellFormatFromText(LsnFrm, DefaultLessonFormat);
    CellFormatFromText(TstFrm, DefaultTestFormat);
    // In the form designer the settings are not read, and the built-in formats stay.
    if (!ComponentState().Contains(csDesigning)) {
        CellFormatIni(LsnFrm, true, "LF", false, Settings());
        CellFormatIni(TstFrm, true, "TF", false, Settings());
    }
    UpdateFormatNeeds();
}

TDiaryDlg::~TDiaryDlg() = default;

// Works out which extra lesson data the two formats call for: item 7 needs the hours, anything
// higher the pupil's details. The default lesson format contains 7, so it asks for hours. Call
// this again after changing either format, or the flags will describe the old one.
void TDiaryDlg::UpdateFormatNeeds() {
    NeedHoursCount = NeedPupilDetails = false;
    for (const TCellFormat* f : {&LsnFrm, &TstFrm})
        for (Integer item : f->Items) {
            if (item == 7) NeedHoursCount = true;
            if (item > 7) NeedPupilDetails = true;
        }
}

// Points into the highlight's own list, so the caller must not free it. Null means the course has
// no highlight.
TStrings* TDiaryDlg::GetSubjects(const AnsiString& course) {
    THilite* hilite = fHilites.FindHilite(course);
    return hilite ? &hilite->Subjects : nullptr;
}

TBitmap* TDiaryDlg::GetCourseHiliteIcon(const AnsiString& course) {
    THilite* hilite = fHilites.FindHilite(course);
    return hilite ? hilite->Icon() : nullptr;
}

// The arguments carry pointers to this diary's own formats, not copies, so whoever answers can
// change them directly.
bool TDiaryDlg::EditBookFormat() {
    if (!OnEditCellFormat) return false;
    TCellFormatArgs args;
    args.Owner = this;
    args.LsnFrm = &LsnFrm;
    args.TstFrm = &TstFrm;
    return OnEditCellFormat(args);
}

// The result is an index into items, or -1 when nobody answers.
int TDiaryDlg::DoPopupRequest(TStrings* items, TControl* alignControl) {
    return PopupRequest ? PopupRequest(items, alignControl) : -1;
}

void TDiaryDlg::TestCentreTimes(const AnsiString& centre, TStrings& times) const {
    const int at = fCentres.IndexOf(centre);
    // A centre's own times count only if it is known and has at least one. Otherwise the built-in
    // list is used, so the pop-up is not left empty by an unknown centre.
    if (at >= 0 && fCentres.Times(at)->Count() > 0)
        times.Assign(*fCentres.Times(at));
    else
        times.SetText(StringReplace(rsBuiltInTestTimes, "\r", "", rfReplaceAll));
}

// Returns the chosen time in minutes. Zero covers no choice, an index outside the list and a text
// that gives a negative result, so callers can treat it as no time.
int TDiaryDlg::DropTestCentreTime(TControl* alignControl, const AnsiString& centre) {
    TStringList items;
    TestCentreTimes(centre, items);
    const int chosen = DoPopupRequest(&items, alignControl);
    if (chosen < 0 || chosen >= items.Count()) return 0;
    return std::max(0, TestTimeMinutes(items[chosen]));
}

// An empty text means nothing was chosen.
AnsiString TDiaryDlg::DropTestCentres(TControl* alignControl) {
    TStringList items;
    for (int i = 0; i < fCentres.Count(); ++i) items.Add(fCentres.Name(i));
    const int chosen = DoPopupRequest(&items, alignControl);
    return chosen >= 0 && chosen < items.Count() ? items[chosen] : AnsiString();
}
