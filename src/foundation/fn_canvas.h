#pragma once
// Font descriptions and changes, and the small drawing routines of themed
// controls, forms and reports: embossed disabled bitmaps, a growing rectangle,
// crosses, ticks, pies, justified and tabulated text, gradients and shadows,
// and bitmap resizing, rotation and mirroring. Every routine restores the pen
// and brush settings it changes.

#include "platform/vcl/graphics.h"

// ---- Fonts ----

// Style bits: bold 1, italic 2, underline 4, strike-out 8.
Byte FontStylesToBits(TFontStyles styles);
TFontStyles BitsToFontStyles(Byte bits);

#pragma pack(push, 1)
// A font kept for later restoring: 39 bytes.
struct TMiniFont {
    char Name[33]; // zero-terminated, at most 32 characters
    Byte Size;
    Byte Style;
    std::uint32_t Color;
};
#pragma pack(pop)
static_assert(sizeof(TMiniFont) == 39, "TMiniFont is a 39-byte record");

void FontToMiniFont(const TFont& font, TMiniFont& mini);
void MiniFontToFont(TFont& font, const TMiniFont& mini);

// The character height and the average character width of the font on the
// screen, in pixels.
int GetFontHeight(const TFont& font);
int GetFontWidth(const TFont& font);
// Whether the canvas's font is fixed-pitch.
bool IsFontMono(TCanvas& canvas);

// A font with a background colour, a rotation in degrees, a weight and a
// character width; each of the last three, set to a new value, makes the font
// anew with it.
class TFontEx : public TFont {
public:
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor v);
    int Rotation() const { return fRotation; }
    void SetRotation(int degrees);
    int Weight() const { return fWeight; }
    void SetWeight(int weight);
    int Width() const { return fWidth; }
    void SetWidth(int width);
    void Assign(const TFontEx& other);

private:
    TColor fBkColor = clWhite;
    int fRotation = 0;
    int fWeight = 0;
    int fWidth = 0;
};

// The font turned by degrees (text drawn along the turned base line).
void SetFontRotation(TFont& font, int degrees);
// The font made with that stroke weight (400 regular, 700 bold; 600 and above
// count as the bold style) or that average character width in pixels (0: the
// font's own).
void SetFontWeight(TFont& font, int weight);
void SetFontWidth(TFont& font, int width);
void SetFont(TFontEx& font, int degrees, int weight, int width);

// ---- Drawing ----

enum TGradDirection { gdNone, gdLeft, gdRight, gdUp, gdDown };

// The bitmap as a disabled, embossed image: its non-white pixels in the
// highlight colour one pixel down and right, then in the shadow colour at (x,
// y).
void GrayBmp(TCanvas& canvas, int x, int y, TBitmap& bitmap);
// An outline growing from the centre of the rectangle in steps (waiting delay
// ms after each), then the same outlines again, which erases them (exclusive-or
// pen).
void GrowRect(TCanvas& canvas, const TRect& rect, int steps, int delay, TColor color);
void DrawCross(TCanvas& canvas, const TRect& rect, TColor color, int penWidth, int margin);
void DrawTick(TCanvas& canvas, const TRect& rect, TColor color, int margin);
// A pie from 12 o'clock clockwise over percent of the circle of the rectangle
// (which starts at 0, 0).
void DrawPie(TCanvas& canvas, const TRect& rect, double percent);
// Word-wraps the text into the rectangle's width (justified unless on the last
// line); answers the vertical position after the last line. With measureOnly
// nothing is drawn.
int DrawJustify(TCanvas& canvas, const TRect& rect, const AnsiString& text, bool justify, bool measureOnly);
// The size DrawTabula needs (right and bottom of rect); whether the text has
// lines.
bool CalcTabula(TCanvas& canvas, TRect& rect, const AnsiString& text, int gap);
// The text with its first tab of each line expanded to the common tab stop;
// answers the height drawn.
int DrawTabula(TCanvas& canvas, const TRect& rect, const AnsiString& text, int gap);
// One-pixel lines shaded over range; each of red, green and blue that is
// negative takes the shade.
void Gradiant(TCanvas& canvas, TGradDirection direction, const TRect& rect, int range, int red, int green,
              int blue);
// A drop shadow of count + 1 right and bottom edges.
void GradShade(TCanvas& canvas, TGradDirection direction, const TRect& rect, int range, int red, int green,
               int blue, int count);

// ---- Bitmaps ----

// With a 0 maximum the file is copied; a larger picture is scaled to fit both
// maximums with its proportions; the result is saved as a bitmap file. Answers
// whether the target was written.
bool ResizeBitmap(const AnsiString& source, const AnsiString& target, int maxWidth, int maxHeight);
void RotateRight(TBitmap& bitmap, TBitmap& target);
void RotateLeft(TBitmap& bitmap, TBitmap& target);
void FlipVert(TBitmap& bitmap, TBitmap& target);
void FlipHorz(TBitmap& bitmap, TBitmap& target);
