// The drawing elements of faces: values, painting and their blocks in the theme text.

#include "face/face_elements.h"

#include <algorithm>
#include <set>

#include "face/face_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

// Holds the values of a face's brush, pen, shade, border and font, paints with them, and turns
// them into named blocks of theme text and back. Init looks up an element's block by name and
// stores the values found there, painting uses the stored values, and Collect writes them out
// under the same tags. A missing block leaves the element as it was, so a theme can be read over
// defaults. OwnerBits, where an element has it, decides how much Collect writes and, for the
// shade, also how Init reads. The pen needs SetTo before drawing and Restore after it.
int ThemeFontDensity = 0;

namespace {

int Density() {
    if (ThemeFontDensity > 0) return ThemeFontDensity;
    return Screen ? Screen->PixelsPerInch() : 96;
}

// Value lines stand three blanks in, element tags two.
constexpr int kTagIndent = 2;
constexpr int kValueIndent = 3;

bool IsHatchStyle(TBrushStyle s) {
    return s >= bsHorizontal && s <= bsDiagCross;
}

} // namespace

bool IsThemeFontInstalled(const AnsiString& name) {
    static const char* const presetNames[] = {"Verdana", "Tahoma", "MS Sans Serif", "Courier New", "Arial"};
    for (const char* n : presetNames)
        if (SameText(name, n)) return true;
    // Built once, by the first name that is not a preset, and kept for the rest of the run, so
    // families added later are not seen. Upper case on both sides makes the match ignore case, as
    // SameText does above.
    static const std::set<AnsiString> installed = [] {
        std::set<AnsiString> s;
        if (Screen)
            for (const AnsiString& f : Screen->Fonts())
                s.insert(UpperCase(f));
        return s;
    }();
    return installed.count(UpperCase(name)) > 0;
}

// ---------------------------------------------------------------------------------------------- brush

TBkground::TBkground() = default;
// The base brush is destroyed after fPatternBmp, so it must let go of that bitmap first or it
// would be left pointing at freed memory.
TBkground::~TBkground() {
    SetBitmap(nullptr);
}

void TBkground::WHatch(TBrushStyle v) {
    SetStyle(v == bsClear ? bsSolid : v);
}

// Takes the old bitmap out of the brush first, because BuildPattern replaces fPatternBmp and that
// frees the bitmap the brush was using. An empty text drops the pattern but leaves the gradient
// direction alone; a non-empty one clears it, since Paint looks at the gradient before the brush
// bitmap.
void TBkground::WPattern(const AnsiString& v) {
    SetBitmap(nullptr);
    fPattern = v;
    if (v.empty()) {
        fPatternBmp.reset();
        return;
    }
    fGradDirection = gdNone;
    BuildPattern();
    SetBitmap(fPatternBmp.get());
}

// Fills the tile row by row: entry 0 is the top left pixel and entry 10 lands at x 2, y 1. Missing
// entries come out white and entries past the 64th are ignored. Attaching the new bitmap to the
// brush is left to the caller.
void TBkground::BuildPattern() {
    TStringList entries;
    entries.SetDelimiter(',');
    entries.SetStrictDelimiter(true);
    entries.SetDelimitedText(fPattern);
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(8, 8);
    for (int i = 0; i < 64; ++i) {
        // Each entry is a red-green-blue value with red in the high byte; anything unreadable is white.
        Int64 rgb = 0xFFFFFF;
        // The entry is read as hexadecimal, so FF8000 gives red 255, green 128 and blue 0. A
        // failed conversion may have touched rgb, so white is set again.
        if (i < entries.Count() && !TryStrToInt64("$" + Trim(entries[i]), rgb)) rgb = 0xFFFFFF;
        const auto v = static_cast<std::uint32_t>(rgb);
        bmp->Canvas()->SetPixel(i % 8, i / 8, RGB(Byte(v >> 16), Byte(v >> 8), Byte(v)));
    }
    fPatternBmp = std::move(bmp);
}

// An empty pattern gives an all-white bitmap that is not attached to the brush. The brush owns the
// result, so the pointer holds only until the pattern is next built or cleared.
TBitmap* TBkground::GetPatternBmpForEdit() {
    BuildPattern();
    if (!fPattern.empty()) SetBitmap(fPatternBmp.get());
    return fPatternBmp.get();
}

void TBkground::WGradDepth(int v) {
    fGradDepth = std::clamp(v, -255, 255);
}
void TBkground::WGradRed(int v) {
    fGradRed = std::clamp(v, -1, 255);
}
void TBkground::WGradGreen(int v) {
    fGradGreen = std::clamp(v, -1, 255);
}
void TBkground::WGradBlue(int v) {
    fGradBlue = std::clamp(v, -1, 255);
}

// Copies value by value instead of through TBrush::Assign, so this brush gets a pattern bitmap of
// its own. OwnerBits stays, since it describes the face this brush belongs to.
void TBkground::Assign(const TPersistent* source) {
    auto* b = dynamic_cast<const TBkground*>(source);
    if (!b) {
        TBrush::Assign(source);
        return;
    }
    SetColor(b->Color());
    SetStyle(b->Style());
    fHatchColor = b->fHatchColor;
    fGradDepth = b->fGradDepth;
    fGradRed = b->fGradRed;
    fGradGreen = b->fGradGreen;
    fGradBlue = b->fGradBlue;
    // WPattern clears the gradient direction when there is a pattern, so the direction is copied
    // after it.
    WPattern(b->fPattern);
    fGradDirection = b->fGradDirection;
}

// The canvas brush is not put back afterwards: it keeps the settings made here, so later drawing
// on the canvas must set its own.
void TBkground::Paint(TCanvas& canvas, const TRect& rect, TColor color) const {
    if (fGradDirection != gdNone && color == clNone) {
        Gradiant(canvas, fGradDirection, rect, fGradDepth, fGradRed, fGradGreen, fGradBlue);
        return;
    }
    TBrush* cb = canvas.Brush();
    cb->Assign(static_cast<const TBrush&>(*this));
    if (color != clNone && color != Color()) {
        // With a bitmap in place the fill would show the pattern and not the override colour.
        cb->SetBitmap(nullptr);
        cb->SetColor(color);
    }
    cb->SetHatchBackground(IsHatchStyle(Style()) ? fHatchColor : clNone);
    canvas.FillRect(rect);
}

// The pattern is read last, so if the block holds both a gradient direction and a non-empty
// pattern, WPattern switches the gradient off and the pattern wins. Depth and intensities go
// through the setters, which pull them to the nearest limit: a depth of 300 is stored as 255.
void TBkground::Init(const AnsiString& text, const AnsiString& name) {
    if (!HasThemeBlock(text, name)) return;
    const AnsiString b = ThemeBlock(text, name);
    int v = 0;
    if (ReadThemeEnum(b, "GGradDirection", gdNone, gdDown, v)) fGradDirection = TGradDirection(v);
    if (ReadThemeInt(b, "iGradDepth", v)) WGradDepth(v);
    if (ReadThemeInt(b, "iGradRed", v)) WGradRed(v);
    if (ReadThemeInt(b, "iGradGreen", v)) WGradGreen(v);
    if (ReadThemeInt(b, "iGradBlue", v)) WGradBlue(v);
    TColor c = 0;
    if (ReadThemeColor(b, "cHatchColor", c)) fHatchColor = c;
    if (ReadThemeEnum(b, "BHatch", bsSolid, bsDiagCross, v)) WHatch(TBrushStyle(v));
    if (ReadThemeColor(b, "cColor", c)) {
        // Setting the colour may alter the style, so the hatch read just above is saved and put
        // back.
        const TBrushStyle keep = Style();
        SetColor(c);
        SetStyle(keep);
    }
    AnsiString p;
    if (ReadThemeText(b, "pPattern", p)) WPattern(p);
}

// The short form limits only what is written; Init still takes any value it finds in the block.
AnsiString TBkground::Collect(const AnsiString& name) const {
    AnsiString body;
    if ((OwnerBits & ebBrush) && (OwnerBits & ebBrushColorOnly)) {
        body = ThemeColorLine(kValueIndent, "cColor", Color());
    } else {
        body += ThemeIntLine(kValueIndent, "GGradDirection", fGradDirection);
        body += ThemeIntLine(kValueIndent, "iGradDepth", fGradDepth);
        body += ThemeIntLine(kValueIndent, "iGradRed", fGradRed);
        body += ThemeIntLine(kValueIndent, "iGradGreen", fGradGreen);
        body += ThemeIntLine(kValueIndent, "iGradBlue", fGradBlue);
        body += ThemeColorLine(kValueIndent, "cHatchColor", fHatchColor);
        body += ThemeIntLine(kValueIndent, "BHatch", Style());
        body += ThemeColorLine(kValueIndent, "cColor", Color());
        body += ThemeValueLine(kValueIndent, "pPattern", fPattern);
    }
    return ThemeBlockText(kTagIndent, name, body);
}

// ------------------------------------------------------------------------------------------------ pen

void TExPen::Changed() {
    if (OnChange) OnChange(this);
}

// Each setter calls Changed even when the value is the same as before, so a listener on OnChange
// must cope with repeats.
void TExPen::SetColor(TColor v) {
    fColor = v;
    Changed();
}
void TExPen::SetWidth(int v) {
    fWidth = std::clamp(v, 0, 100);
    Changed();
}
void TExPen::SetHatchColor(TColor v) {
    fHatchColor = v;
    Changed();
}
void TExPen::SetPenStyle(TExPenStyle v) {
    fPenStyle = TExPenStyle(std::clamp(int(v), int(psSolid), int(psDashDotDot)));
    Changed();
}
void TExPen::SetHatch(TBrushStyle v) {
    fHatch = v == bsClear ? bsSolid : v;
    Changed();
}
void TExPen::SetEndCap(TExtPenEndCap v) {
    fEndCap = TExtPenEndCap(std::clamp(int(v), int(ecRound), int(ecFlat)));
    Changed();
}

// Copies the fields directly, so listeners get one notice for the whole pen, not six. OnChange and
// OwnerBits stay those of this pen.
void TExPen::Assign(const TPersistent* source) {
    auto* p = dynamic_cast<const TExPen*>(source);
    if (!p) {
        TPersistent::Assign(source);
        return;
    }
    fColor = p->fColor;
    fWidth = p->fWidth;
    fHatchColor = p->fHatchColor;
    fPenStyle = p->fPenStyle;
    fHatch = p->fHatch;
    fEndCap = p->fEndCap;
    Changed();
}

// Only one replaced pen is kept, so calls must not be nested: a second SetTo before Restore would
// save this pen's own settings as the ones to put back.
void TExPen::SetTo(TCanvas& canvas) {
    // A geometric pen: its lines are filled with its colour, or hatched in its colour over HatchColor,
    // and their ends are cut as EndCap says.
    fReplaced.Assign(*canvas.Pen());
    fSelected = true;
    TPen* p = canvas.Pen();
    p->SetColor(fColor);
    p->SetWidth(fWidth);
    p->SetStyle(fPenStyle);
    p->SetMode(pmCopy);
    p->SetGeometric(true);
    p->SetEndCap(fEndCap == ecSquare ? pecSquare : fEndCap == ecFlat ? pecFlat : pecRound);
    const bool hatched = fHatch >= bsHorizontal && fHatch <= bsDiagCross;
    p->SetHatch(hatched ? fHatch : bsSolid);
    p->SetHatchBackground(hatched ? fHatchColor : clNone);
}

// Does nothing without a preceding SetTo, and must get the same canvas, since the saved pen came
// from there.
void TExPen::Restore(TCanvas& canvas) {
    if (!fSelected) return;
    canvas.Pen()->Assign(fReplaced);
    fSelected = false;
}

// Goes through the setters, so their limits apply and each value found raises its own OnChange: a
// full block gives six.
void TExtPen::Init(const AnsiString& text, const AnsiString& name) {
    if (!HasThemeBlock(text, name)) return;
    const AnsiString b = ThemeBlock(text, name);
    TColor c = 0;
    int v = 0;
    if (ReadThemeColor(b, "cColor", c)) SetColor(c);
    if (ReadThemeInt(b, "iWidth", v)) SetWidth(v);
    if (ReadThemeColor(b, "cHatchColor", c)) SetHatchColor(c);
    if (ReadThemeEnum(b, "PPenStyle", psSolid, psDashDotDot, v)) SetPenStyle(TExPenStyle(v));
    if (ReadThemeEnum(b, "BHatch", bsSolid, bsDiagCross, v)) SetHatch(TBrushStyle(v));
    if (ReadThemeEnum(b, "EEndCap", ecRound, ecFlat, v)) SetEndCap(TExtPenEndCap(v));
}

AnsiString TExtPen::Collect(const AnsiString& name) const {
    AnsiString body;
    if ((OwnerBits & ebPen) && (OwnerBits & ebPenColorOnly)) {
        body = ThemeColorLine(kValueIndent, "cColor", Color());
    } else {
        body += ThemeColorLine(kValueIndent, "cColor", Color());
        body += ThemeIntLine(kValueIndent, "iWidth", Width());
        body += ThemeColorLine(kValueIndent, "cHatchColor", HatchColor());
        body += ThemeIntLine(kValueIndent, "PPenStyle", PenStyle());
        body += ThemeIntLine(kValueIndent, "BHatch", Hatch());
        body += ThemeIntLine(kValueIndent, "EEndCap", EndCap());
    }
    return ThemeBlockText(kTagIndent, name, body);
}

// ---------------------------------------------------------------------------------------------- shade

void TShade::WWidth(int v) {
    fWidth = std::clamp(v, 0, 100);
}
void TShade::SetGradDirection(TGradShadeDir v) {
    fGradDirection = TGradShadeDir(std::clamp(int(v), int(gdNone), int(gdRight)));
}
void TShade::WGradDepth(int v) {
    fGradDepth = std::clamp(v, -255, 255);
}
void TShade::WGradRed(int v) {
    fGradRed = std::clamp(v, -1, 255);
}
void TShade::WGradGreen(int v) {
    fGradGreen = std::clamp(v, -1, 255);
}
void TShade::WGradBlue(int v) {
    fGradBlue = std::clamp(v, -1, 255);
}

// Keeping the low byte turns -1 into 255, so intensities -1, 128, 0 give a colour with red 255,
// green 128 and blue 0.
TColor TShade::RColor() const {
    return RGB(Byte(fGradRed & 0xFF), Byte(fGradGreen & 0xFF), Byte(fGradBlue & 0xFF));
}

// ColorToRGB turns a system colour into its present red, green and blue, so later changes of the
// system colours do not reach the shade.
void TShade::WColor(TColor color) {
    const TColor c = ColorToRGB(color);
    fGradRed = GetRValue(c);
    fGradGreen = GetGValue(c);
    fGradBlue = GetBValue(c);
}

void TShade::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TShade*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    fWidth = s->fWidth;
    fGradDirection = s->fGradDirection;
    fGradDepth = s->fGradDepth;
    fGradRed = s->fGradRed;
    fGradGreen = s->fGradGreen;
    fGradBlue = s->fGradBlue;
}

void TShade::SquareShade(TCanvas& canvas, const TRect& rect) const {
    if (fWidth < 1) return;
    if (fGradDirection == gdNone) {
        // A solid shade takes the shade colour whole, a -1 intensity included.
        const TColor c = RColor();
        GradShade(canvas, gdNone, rect, fGradDepth, GetRValue(c), GetGValue(c), GetBValue(c), fWidth);
        return;
    }
    GradShade(canvas, fGradDirection, rect, fGradDepth, fGradRed, fGradGreen, fGradBlue, fWidth);
}

// Draws at fixed canvas coordinates, so the face must start at the canvas origin. Pen and brush
// are copied beforehand and put back, so the caller's drawing settings survive.
void TShade::RoundShade(TCanvas& canvas, int right, int bottom, int radius) const {
    if (fWidth <= 0) return;
    TPen keepPen;
    keepPen.Assign(*canvas.Pen());
    TBrush keepBrush;
    keepBrush.Assign(*canvas.Brush());
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetColor(RColor());
    canvas.Brush()->SetBitmap(nullptr);
    canvas.Brush()->SetColor(RColor());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.RoundRect(fWidth, fWidth, right, bottom, radius, radius);
    canvas.Pen()->Assign(keepPen);
    canvas.Brush()->Assign(keepBrush);
}

void TShade::Init(const AnsiString& text, const AnsiString& name) {
    if (!HasThemeBlock(text, name)) return;
    const AnsiString b = ThemeBlock(text, name);
    int v = 0;
    if (ReadThemeInt(b, "iWidth", v)) WWidth(v);
    // The short form ends here with a width and one colour, and the gradient direction and depth
    // keep their values. In the long form the width is read even when Collect would not write it.
    if ((OwnerBits & ebShade) && (OwnerBits & ebShadeWidthColor)) {
        TColor c = 0;
        if (ReadThemeColor(b, "cColor", c)) WColor(c);
        return;
    }
    if (ReadThemeEnum(b, "SGradShadeDir", gdNone, gdRight, v)) SetGradDirection(TGradShadeDir(v));
    if (ReadThemeInt(b, "iGradDepth", v)) WGradDepth(v);
    if (ReadThemeInt(b, "iGradRed", v)) WGradRed(v);
    if (ReadThemeInt(b, "iGradGreen", v)) WGradGreen(v);
    if (ReadThemeInt(b, "iGradBlue", v)) WGradBlue(v);
}

// The tags must match what Init reads for the same bits. M_MenuItem, with bits 0x47, has ebShade
// but not ebShadeWidth, so its shade block carries no width.
AnsiString TShade::Collect(const AnsiString& name) const {
    AnsiString body;
    if ((OwnerBits & ebShade) && (OwnerBits & ebShadeWidthColor)) {
        body += ThemeIntLine(kValueIndent, "iWidth", fWidth);
        body += ThemeColorLine(kValueIndent, "cColor", RColor());
    } else {
        if (OwnerBits & ebShadeWidth) body += ThemeIntLine(kValueIndent, "iWidth", fWidth);
        body += ThemeIntLine(kValueIndent, "SGradShadeDir", fGradDirection);
        body += ThemeIntLine(kValueIndent, "iGradDepth", fGradDepth);
        body += ThemeIntLine(kValueIndent, "iGradRed", fGradRed);
        body += ThemeIntLine(kValueIndent, "iGradGreen", fGradGreen);
        body += ThemeIntLine(kValueIndent, "iGradBlue", fGradBlue);
    }
    return ThemeBlockText(kTagIndent, name, body);
}

// --------------------------------------------------------------------------------------------- border

void TBorder::Assign(const TPersistent* source) {
    auto* b = dynamic_cast<const TBorder*>(source);
    if (!b) {
        TPersistent::Assign(source);
        return;
    }
    OutLT = b->OutLT;
    OutRB = b->OutRB;
    InsLT = b->InsLT;
    InsRB = b->InsRB;
}

namespace {
// A one-pixel 3D frame along the inside of the rectangle.
void Frame3D(TCanvas& canvas, const TRect& r, TColor lt, TColor rb) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    TPen* p = canvas.Pen();
    // LineTo leaves out its end pixel. For a rectangle from 0,0 to 10,10 the first colour runs up
    // the left side and along the top to x 8; the second takes the right side from 9,0 down, then
    // the bottom row to x 0, so it owns the top right and bottom left corners.
    p->SetColor(lt);
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    p->SetColor(rb);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Left - 1, r.Bottom - 1);
}
} // namespace

void TBorder::Draw(TCanvas& canvas, const TRect& rect) const {
    TPen keep;
    keep.Assign(*canvas.Pen());
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetMode(pmCopy);
    Frame3D(canvas, rect, OutLT, OutRB);
    Frame3D(canvas, TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, InsLT, InsRB);
    canvas.Pen()->Assign(keep);
}

// Windowed custom controls and graphic controls hold their canvas in different classes, so both
// are tried; null and other kinds of control draw nothing.
void TBorder::Draw(TControl* control) const {
    if (!control) return;
    auto* cc = dynamic_cast<TCustomControl*>(control);
    auto* gc = dynamic_cast<TGraphicControl*>(control);
    TCanvas* canvas = cc ? cc->Canvas() : gc ? gc->Canvas() : nullptr;
    if (canvas) Draw(*canvas, TRect{0, 0, control->Width(), control->Height()});
}

// The colour fields are handed straight to the reader, so a missing tag keeps its colour only as
// long as ReadThemeColor leaves its argument alone in that case.
void TBorder::Init(const AnsiString& text, const AnsiString& name) {
    if (!HasThemeBlock(text, name)) return;
    const AnsiString b = ThemeBlock(text, name);
    ReadThemeColor(b, "cOLT", OutLT);
    ReadThemeColor(b, "cORB", OutRB);
    ReadThemeColor(b, "cILT", InsLT);
    ReadThemeColor(b, "cIRB", InsRB);
}

AnsiString TBorder::Collect(const AnsiString& name) const {
    AnsiString body;
    body += ThemeColorLine(kValueIndent, "cOLT", OutLT);
    body += ThemeColorLine(kValueIndent, "cORB", OutRB);
    body += ThemeColorLine(kValueIndent, "cILT", InsLT);
    body += ThemeColorLine(kValueIndent, "cIRB", InsRB);
    return ThemeBlockText(kTagIndent, name, body);
}

// ----------------------------------------------------------------------------------------------- font

void TExtFont::SetStyleBit(TFontStyles bit, bool on) {
    SetStyle(on ? TFontStyles(Style() | bit) : TFontStyles(Style() & ~bit));
}
void TExtFont::WBold(bool v) {
    SetStyleBit(fsBold, v);
}
void TExtFont::WItalic(bool v) {
    SetStyleBit(fsItalic, v);
}
void TExtFont::WUnder(bool v) {
    SetStyleBit(fsUnderline, v);
}

// The size and height pair is copied only from another TExtFont. After a plain TFont the old pair
// stays, and ThemeSize ignores it once the height differs.
void TExtFont::Assign(const TPersistent* source) {
    TFont::Assign(source);
    if (auto* f = dynamic_cast<const TExtFont*>(source)) {
        fThemeSize = f->fThemeSize;
        fThemeHeight = f->fThemeHeight;
    }
}

int TExtFont::ThemeSize() const {
    // A font changed since it was read (a plain assignment) reports the size its height has at 96.
    if (fThemeSize > 0 && Height() == fThemeHeight) return fThemeSize;
    return Size();
}

// A family that is not installed is skipped and the current one stays. The size starts from
// ThemeSize for blocks without iSize; smallest must not exceed largest, or std::clamp is
// undefined.
void TExtFont::Init(const AnsiString& text, const AnsiString& name, int largest, int smallest) {
    if (!HasThemeBlock(text, name)) return;
    const AnsiString b = ThemeBlock(text, name);
    AnsiString family;
    if (ReadThemeText(b, "fName", family) && IsThemeFontInstalled(family)) SetName(family);
    int size = ThemeSize();
    ReadThemeInt(b, "iSize", size);
    size = std::clamp(size, smallest, largest);
    const int density = Density();
    if (density == 96) {
        SetSize(size);
    } else {
        // The height the size has at this density, scaled back so the text keeps its 96-dpi pixel size.
        const int height = -MulDiv(size, density, 72);
        // Size 10 at 144 pixels per inch gives -20 and is scaled back to -13, the same height that
        // size 10 has at 96.
        SetHeight(MulDiv(height, 96, density));
    }
    fThemeSize = size;
    // Taken after the height is set: ThemeSize trusts fThemeSize only while the height still
    // equals this one.
    fThemeHeight = Height();
    TColor c = 0;
    if (ReadThemeColor(b, "cColor", c)) SetColor(c);
    bool on = false;
    if (ReadThemeBool(b, "bBold", on)) WBold(on);
    if (ReadThemeBool(b, "bItalic", on)) WItalic(on);
    if (ReadThemeBool(b, "bUnder", on)) WUnder(on);
}

// Writes ThemeSize and not Size, so the size taken from a theme goes back unchanged whatever the
// screen density.
AnsiString TExtFont::Collect(const AnsiString& name) const {
    AnsiString body;
    body += ThemeValueLine(kValueIndent, "fName", Name());
    body += ThemeIntLine(kValueIndent, "iSize", ThemeSize());
    if (OwnerBits & ebFontColor) body += ThemeColorLine(kValueIndent, "cColor", Color());
    body += ThemeBoolLine(kValueIndent, "bBold", RBold());
    body += ThemeBoolLine(kValueIndent, "bItalic", RItalic());
    body += ThemeBoolLine(kValueIndent, "bUnder", RUnder());
    return ThemeBlockText(kTagIndent, name, body);
}
