#pragma once
// The five drawing elements a face is built from: the background brush, the outline pen, the shade (a
// drop shadow or a rounded backdrop), the two-frame 3D border and the font. Each keeps its values within
// their limits, paints on a canvas, and reads and writes its own block of the theme text. Every element
// knows the element bits of its face, because those decide how much of it the theme file holds.

#include <memory>

#include "foundation/fn_canvas.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

// Element bits of a face: which elements it has and how much of them the theme file holds.
using TElementBits = Word;
enum : TElementBits {
    ebFont = 0x1,
    ebFontColor = 0x2,        // the font colour belongs to the face
    ebBrush = 0x4,
    ebBrushColorOnly = 0x8,   // with ebBrush: only the colour is written
    ebPen = 0x10,
    ebPenColorOnly = 0x20,    // with ebPen: only the colour is written
    ebShade = 0x40,
    ebShadeWidth = 0x80,      // the shade's width is written
    ebShadeWidthColor = 0x100, // the shade is written and read as a width and one colour
    ebBorder = 0x200,
    ebCorners = 0x800,        // the face has a corner radius
};

// Shade directions are the first three gradient directions (none, left, right).
using TGradShadeDir = TGradDirection;
// Pen styles 0 .. 4 of the platform pen (solid, dash, dot, dash-dot, dash-dot-dot).
using TExPenStyle = TPenStyle;
enum TExtPenEndCap { ecRound, ecSquare, ecFlat };

// The screen density theme fonts are read at: 0 (the default) takes the screen's. Tests set it to see
// how fonts behave away from 96 pixels per inch.
extern int ThemeFontDensity;
// Whether a font family counts as installed: the screen lists it, or the built-in preset names it (its
// names stay as data and the font system substitutes a family when drawing).
bool IsThemeFontInstalled(const AnsiString& name);

// ---------------------------------------------------------------------------------------------- brush

class TBkground : public TBrush {
public:
    TBkground();
    ~TBkground() override;

    // The hatch is the brush style; writing bsClear stores bsSolid.
    TBrushStyle Hatch() const { return Style(); }
    void WHatch(TBrushStyle v);
    TColor HatchColor() const { return fHatchColor; }
    void SetHatchColor(TColor v) { fHatchColor = v; }
    // 64 colours separated by ",", each "RRGGBB"; a non-empty pattern turns the gradient off.
    const AnsiString& Pattern() const { return fPattern; }
    void WPattern(const AnsiString& v);
    TGradDirection GradDirection() const { return fGradDirection; }
    void SetGradDirection(TGradDirection v) { fGradDirection = v; }
    int GradDepth() const { return fGradDepth; }
    void WGradDepth(int v); // -255 .. 255
    int GradRed() const { return fGradRed; }
    int GradGreen() const { return fGradGreen; }
    int GradBlue() const { return fGradBlue; }
    void WGradRed(int v); // -1 .. 255; -1 follows the ramp
    void WGradGreen(int v);
    void WGradBlue(int v);

    TElementBits OwnerBits = 0;

    void Assign(const TPersistent* source) override;
    // Fills the rectangle: the gradient when the brush has one and no override colour is given, else a
    // plain, hatched or pattern fill (in the override colour when it is not clNone).
    void Paint(TCanvas& canvas, const TRect& rect, TColor color = clNone) const;
    // The 8 x 8 pattern bitmap rebuilt from the pattern text.
    TBitmap* GetPatternBmpForEdit();
    void Init(const AnsiString& text, const AnsiString& name);
    AnsiString Collect(const AnsiString& name) const;

private:
    void BuildPattern();
    TColor fHatchColor = 0;
    AnsiString fPattern;
    TGradDirection fGradDirection = gdNone;
    int fGradDepth = 0, fGradRed = 0, fGradGreen = 0, fGradBlue = 0;
    std::unique_ptr<TBitmap> fPatternBmp;
};

// ------------------------------------------------------------------------------------------------ pen

class TExPen : public TPersistent {
public:
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    int Width() const { return fWidth; }
    void SetWidth(int v); // 0 .. 100
    TColor HatchColor() const { return fHatchColor; }
    void SetHatchColor(TColor v);
    TExPenStyle PenStyle() const { return fPenStyle; }
    void SetPenStyle(TExPenStyle v);
    TBrushStyle Hatch() const { return fHatch; }
    void SetHatch(TBrushStyle v); // bsClear stores bsSolid
    TExtPenEndCap EndCap() const { return fEndCap; }
    void SetEndCap(TExtPenEndCap v);

    TNotifyEvent OnChange;
    TElementBits OwnerBits = 0;

    void Assign(const TPersistent* source) override;
    // Selects the pen into the canvas, keeping the one it replaces; Restore puts that one back. Callers
    // pair them around their drawing.
    void SetTo(TCanvas& canvas);
    void Restore(TCanvas& canvas);

private:
    void Changed();
    TColor fColor = 0;
    int fWidth = 1;
    TColor fHatchColor = 0xFFFFFF;
    TExPenStyle fPenStyle = psSolid;
    TBrushStyle fHatch = bsSolid;
    TExtPenEndCap fEndCap = ecRound;
    TPen fReplaced;
    bool fSelected = false;
};

// The pen with its block in the theme text.
class TExtPen : public TExPen {
public:
    void Init(const AnsiString& text, const AnsiString& name);
    AnsiString Collect(const AnsiString& name) const;
};

// ---------------------------------------------------------------------------------------------- shade

class TShade : public TPersistent {
public:
    int Width() const { return fWidth; }
    void WWidth(int v); // 0 .. 100; 0 draws no shade
    TGradShadeDir GradDirection() const { return fGradDirection; }
    void SetGradDirection(TGradShadeDir v);
    int GradDepth() const { return fGradDepth; }
    void WGradDepth(int v); // -255 .. 255
    int GradRed() const { return fGradRed; }
    int GradGreen() const { return fGradGreen; }
    int GradBlue() const { return fGradBlue; }
    void WGradRed(int v); // -1 .. 255
    void WGradGreen(int v);
    void WGradBlue(int v);
    // The shade colour: the low bytes of the three intensities.
    TColor RColor() const;
    void WColor(TColor color);

    TElementBits OwnerBits = 0;

    void Assign(const TPersistent* source) override;
    // Width + 1 one-pixel lines along the right and bottom edges of the rectangle, each one pixel further
    // out; nothing when the width is below 1.
    void SquareShade(TCanvas& canvas, const TRect& rect) const;
    // A rounded rectangle in the shade colour from (Width, Width) to (right, bottom); the face body is
    // drawn over it, offset up and left.
    void RoundShade(TCanvas& canvas, int right, int bottom, int radius) const;
    void Init(const AnsiString& text, const AnsiString& name);
    AnsiString Collect(const AnsiString& name) const;

private:
    int fWidth = 0;
    TGradShadeDir fGradDirection = gdNone;
    int fGradDepth = 255, fGradRed = 192, fGradGreen = 192, fGradBlue = 192;
};

// --------------------------------------------------------------------------------------------- border

class TBorder : public TPersistent {
public:
    TColor OutLT = clSkyBlue;
    TColor OutRB = clSkyBlue;
    TColor InsLT = clWhite;
    TColor InsRB = clWhite;

    void Assign(const TPersistent* source) override;
    // Two one-pixel 3D frames along the edges of the rectangle: the outer one in OutLT (left and top)
    // and OutRB (right and bottom), the inner one a pixel further in with InsLT and InsRB.
    void Draw(TCanvas& canvas, const TRect& rect) const;
    // Along the whole area of the control (the themed control keeps that margin free for it).
    void Draw(TControl* control) const;
    void Init(const AnsiString& text, const AnsiString& name);
    AnsiString Collect(const AnsiString& name) const;
};

// ----------------------------------------------------------------------------------------------- font

class TExtFont : public TFont {
public:
    bool RBold() const { return Style() & fsBold; }
    void WBold(bool v);
    bool RItalic() const { return Style() & fsItalic; }
    void WItalic(bool v);
    bool RUnder() const { return Style() & fsUnderline; }
    void WUnder(bool v);

    TElementBits OwnerBits = 0;

    void Assign(const TPersistent* source) override;
    // Reads the block: the name only when the family is installed, the size clamped to smallest ..
    // largest, then colour and style. Away from 96 pixels per inch the drawing height is scaled so the
    // text keeps its 96-dpi pixel size, while the size stays what the theme says.
    void Init(const AnsiString& text, const AnsiString& name, int largest, int smallest);
    AnsiString Collect(const AnsiString& name) const;
    // The size in points as the theme text holds it (at 96 pixels per inch).
    int ThemeSize() const;

private:
    void SetStyleBit(TFontStyles bit, bool on);
    int fThemeSize = 0;   // the size last read, 0 when none
    int fThemeHeight = 0; // the drawing height that size was given
};
