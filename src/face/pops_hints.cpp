// The themed hint window and the error hint of edits.

#include <cstring>

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/pops.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// Shows themed tooltips that a timer or a mouse press hides again. The ShowHint overloads all end
// in the one taking a screen point, which hides the current hint, picks a face, breaks and
// measures the text, places the window and starts the timer. The error hint hooks into that path
// by overriding StartHintTimer and HideHint, so its showing state follows the timer. HW and
// ErrHint are null until InitPops and again after DonePops.
TfcHintWindow* HW = nullptr;
TfcErrorHint* ErrHint = nullptr;

namespace {
constexpr int SystemEdgeHeight = 2;
// The widest a hint's text runs before it wraps.
constexpr int MaxHintWidth = 500;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

THintFace* FaceOf(TfcHintStyle style) {
    // Without a theme there is no face, and the callers use zero margins.
    if (!THEME) return nullptr;
    switch (style) {
    case hsError:
        return THEME->HintErr;
    case hsEditTrimVal:
        return THEME->HintTrim;
    case hsInfo:
        return THEME->HintInfo;
    default:
        return THEME->Hint;
    }
}
} // namespace

// Copies the text in one pass, turning "/" into a line break except inside a path. "Yes/No"
// becomes two lines; "Open '/tmp/a'/Retry" keeps the quoted path and breaks before Retry; in "See
// /tmp/a/Retry" the unquoted path runs to the end, so nothing breaks.
AnsiString HintLines(const AnsiString& text) {
    AnsiString out;
    out.reserve(text.size());
    bool inPath = false;
    char closer = 0; // the quote or bracket that ends the path; 0: the end of its line
    std::size_t closedAt = AnsiString::npos; // where the last path's closing quote or bracket stands
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inPath) {
            // A line end closes the path even if its quote or bracket never came.
            if (c == '\r' || c == '\n') inPath = false;
            if (closer != 0 && c == closer) {
                inPath = false;
                closedAt = i;
            }
            out += c;
            continue;
        }
        // For "~/" the test looks at the slash after the tilde, while the character before is
        // still the one ahead of the tilde.
        const std::size_t slash = c == '~' && i + 1 < text.size() && text[i + 1] == '/' ? i + 1 : i;
        if (text[slash] == '/') {
            // The start of the text counts as a line start, and the end as a blank, so a trailing
            // "/" is a break and not a path.
            const char before = i == 0 ? '\n' : text[i - 1];
            const char after = slash + 1 < text.size() ? text[slash + 1] : ' ';
            // The two strings pair up by index: "(" and ")" both stand at 2. A zero character is
            // kept from strchr below, which would match the string's terminator.
            static const char kOpeners[] = "\"'([<";
            static const char kClosers[] = "\"')]>";
            // A quote that closed a path opens none.
            const char* opener = before != 0 && i - 1 != closedAt ? std::strchr(kOpeners, before) : nullptr;
            if ((IsBlank(before) || opener) && !IsBlank(after) && after != '/') {
                inPath = true;
                closer = opener ? kClosers[opener - kOpeners] : 0;
                out += c;
                continue;
            }
        }
        out += c == '/' ? '\r' : c;
    }
    return out;
}

// ------------------------------------------------------------------------------------- TfcHintWindow

TfcHintWindow::TfcHintWindow(TComponent* owner) : THintWindow(owner), fTimer(new TTimer(this)) {
    fTimer->SetEnabled(false);
    fTimer->SetOnTimer([this](TObject*) { HideHint(); });
}

TfcHintWindow::~TfcHintWindow() = default;

void TfcHintWindow::ShowHint(const AnsiString& text, TControl* control, TfcHintStyle style, int time) {
    if (!control || !control->Parent()) {
        ShowHint(text, style, time, false, false);
        return;
    }
    // Left and Top are in the parent's coordinates, so the parent does the conversion.
    const TPoint below = control->Parent()->ClientToScreen(TPoint{control->Left(), control->Top() + control->Height()});
    ShowHint(text, below, style, time, false, false);
}

void TfcHintWindow::ShowHint(const AnsiString& text, TfcHintStyle style, int time, bool above, bool toLeft) {
    ShowHint(text, Mouse->CursorPos(), style, time, above, toLeft);
}

void TfcHintWindow::ShowHint(const AnsiString& text, TPoint point, TfcHintStyle style, int time, bool above,
                             bool toLeft) {
    // Hiding comes before the empty check, so showing an empty text just removes the current hint.
    HideHint();
    if (text.empty()) return;
    fFace = FaceOf(style);
    if (fFace) {
        SetColor(fFace->Bkgrd);
        if (fFace->Font()) Font()->Assign(*fFace->Font());
    }
    fText = HintLines(text);
    const int mx = fFace ? fFace->MarginX : 0, my = fFace ? fFace->MarginY : 0;
    TCanvas measure;
    measure.Font()->Assign(*Font());
    // The height is worked out for at most 500 pixels of width, with the same wrapping flags as
    // Paint. Text measuring 120 x 16 with margins 4 and 2 gives a window of 128 x 20.
    TRect r{0, 0, MaxHintWidth, 0};
    measure.DrawText(fText, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    r = TRect{0, 0, r.Width() + 2 * mx, r.Height() + 2 * my};
    // A strip without width, 3 pixels high, that ends at the point: for (200, 100) it runs from y
    // 97 to 100.
    const TRect anchor{point.X, point.Y - (SystemEdgeHeight + 1), point.X, point.Y};
    TRect placed;
    AlignD2(toLeft ? d2LeftOUT : d2LeftIN, above ? d2TopOUT : d2TopIN, r, placed, 0, anchor);
    ActivateHint(placed, fText);
    // If the face's time is 0 too, or there is no face, StartHintTimer falls back to the
    // application's pause.
    StartHintTimer(time != 0 ? time : fFace ? fFace->ShowTime : 0);
}

void TfcHintWindow::KeepClearOf(const TRect& area) {
    if (!IsShowing() || area.IsEmpty()) return;
    TRect r = BoundsRect(), overlap;
    if (!IntersectRect(overlap, r, area)) return;
    constexpr int gap = 4;
    // For a 20 pixel high hint and an area starting at y 300 the top becomes 276, leaving the gap
    // of 4. An area starting at 10 would give -14, so the hint goes below. The left edge and the
    // running timer are not touched.
    int top = area.Top - gap - r.Height();
    if (top < 0) top = area.Bottom + gap;
    OffsetRect(r, 0, top - r.Top);
    ActivateHint(r, fText);
}

void TfcHintWindow::StartHintTimer(int ms) {
    StopHintTimer();
    // 0 means the default pause, 2500 ms without an application; if the result is still not
    // positive, the hint is hidden at once.
    if (ms == 0) ms = Application ? Application->HintHidePause() : 2500;
    if (ms <= 0) {
        HideHint();
        return;
    }
    fTimer->SetInterval(Cardinal(ms));
    fTimer->SetEnabled(true);
}

void TfcHintWindow::StopHintTimer() {
    fTimer->SetEnabled(false);
}

int TfcHintWindow::HideTime() const {
    return fTimer->Enabled() ? int(fTimer->Interval()) : 0;
}

void TfcHintWindow::HideHint() {
    StopHintTimer();
    ReleaseHandle();
}

void TfcHintWindow::Paint() {
    TCanvas& c = *Canvas();
    TRect r = ClientRect();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(r);
    const int mx = fFace ? fFace->MarginX : 0, my = fFace ? fFace->MarginY : 0;
    // Takes off the margins that ShowHint added, which leaves the text the area it was measured
    // for.
    InflateRect(r, -mx, -my);
    c.Font()->Assign(*Font());
    c.SetTextTransparent(true);
    c.DrawText(fText, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

void TfcHintWindow::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    THintWindow::MouseDown(b, s, x, y);
    // Any press on the hint hides it. The press was meant for what lies under the hint (a refusal's hint
    // hangs over the next field): a field there takes the focus as the click would have given it, and a
    // field whose value is still refused keeps it by its own check.
    const TPoint at = ClientToScreen(TPoint{x, y});
    // The point was converted while the window still had its handle; with the hint gone, the
    // search finds the window beneath it.
    HideHint();
    if (b != mbLeft) return;
    if (TWinControl* under = FindVCLWindow(at); under && under->CanFocus() && !under->Focused()) under->SetFocus();
}

// -------------------------------------------------------------------------------------- TfcErrorHint

void TfcErrorHint::ShowErrHint(TWinControl* edit, const AnsiString& text) {
    if (!CanShow() || !edit) return;
    // A pause other than 0 overrides the face's show time.
    const int pause = Application ? Application->HintHidePause() : 0;
    if (edit->Perform(WM_JIX_REQUEST, 1, 0) != 0) {
        // An edit inside a grid names the screen point under its cell.
        const LPARAM packed = edit->Perform(WM_JIX_REQUEST, 2, 0);
        // The point comes packed with x in the low and y in the high word. Both are read as
        // signed, since screens left of or above the main one have negative coordinates: 0xFF9C is
        // -100.
        const TPoint at{int(SmallInt(LoWord(std::uintptr_t(packed)))), int(SmallInt(HiWord(std::uintptr_t(packed))))};
        ShowHint(text, at, hsEditTrimVal, pause, false, false);
        return;
    }
    ShowHint(text, edit, hsEditTrimVal, pause);
}

bool TfcErrorHint::CanShow() const {
    if (!(GetMouseDown() & ssLeft)) return true;
    auto* button = dynamic_cast<TfcButton*>(FindDragTarget(Mouse->CursorPos(), false));
    return !(button && button->Cancel());
}

void TfcErrorHint::StartHintTimer(int ms) {
    TfcHintWindow::StartHintTimer(ms);
    // The base may have hidden the hint instead of starting the timer, so the timer itself is
    // asked, and only a hint that really runs is counted.
    fShowing = HideTime() != 0;
    if (fShowing) ++fShows;
}

void TfcErrorHint::HideHint() {
    TfcHintWindow::HideHint();
    // Replacing a hint passes through here as well, so the flag drops and rises again; Shows tells
    // the two hints apart.
    fShowing = false;
}

// ------------------------------------------------------------------------------------------ start-up

void InitPops() {
    // A repeated call frees the earlier pair first, so pointers copied from HW or ErrHint before
    // it are no longer valid.
    DonePops();
    HW = new TfcHintWindow(nullptr);
    ErrHint = new TfcErrorHint(nullptr);
}

void DonePops() {
    // The windows have no owner, so they must be deleted here; the null pointers make a second
    // call do nothing.
    delete HW;
    HW = nullptr;
    delete ErrHint;
    ErrHint = nullptr;
}
