// Fonts and drawing routines on the platform canvas.

#include "foundation/fn_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/fn_forms.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// Fonts

Byte FontStylesToBits(TFontStyles styles) {
    // Only the low four bits are kept, so the style set must carry its four styles in bits 0 to 3.
    // BitsToFontStyles reads them back with the same mask.
    return static_cast<Byte>(styles & 0x0F);
}
TFontStyles BitsToFontStyles(Byte bits) {
    return static_cast<TFontStyles>(bits & 0x0F);
}

void FontToMiniFont(const TFont& font, TMiniFont& mini) {
    // Clearing first leaves every unused byte of the name zero. At most 32 bytes are copied into
    // the 33, so the last one stays as the terminator.
    std::memset(&mini, 0, sizeof mini);
    const AnsiString name = font.Name().substr(0, 32);
    std::memcpy(mini.Name, name.data(), name.size());
    // The size has one byte: a negative one is stored as 0, and 300 would be stored as 255.
    mini.Size = static_cast<Byte>(std::clamp(font.Size(), 0, 255));
    mini.Style = FontStylesToBits(font.Style());
    mini.Color = font.Color();
}

void MiniFontToFont(TFont& font, const TMiniFont& mini) {
    // strnlen stops after 33 bytes, so a record whose name has no terminator is still read within
    // the array.
    font.SetName(AnsiString(mini.Name, strnlen(mini.Name, sizeof mini.Name)));
    font.SetSize(mini.Size);
    font.SetStyle(BitsToFontStyles(mini.Style));
    font.SetColor(mini.Color);
}

int GetFontHeight(const TFont& font) {
    // Measuring text needs a canvas, so a one-pixel bitmap lends one. It takes over the font's
    // settings and the caller's font stays as it is. "Wg" has both a tall letter and one that
    // reaches below the base line.
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(font);
    return probe.Canvas()->TextHeight("Wg");
}

namespace {

const char* const Alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

int AverageCharWidth(TCanvas& canvas) {
    const int w = canvas.TextWidth(Alphabet);
    // Alphabet has 52 letters, so w / 26 is the width of two letters, and adding 1 before halving
    // rounds to the nearest pixel. A width of 312 gives (12 + 1) / 2 = 6, and 338 gives (13 + 1) /
    // 2 = 7. The lower limit of 1 keeps the tab stops, which are multiples of this width, from
    // collapsing to 0.
    return std::max(1, (w / 26 + 1) / 2);
}

} // namespace

int GetFontWidth(const TFont& font) {
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(font);
    return AverageCharWidth(*probe.Canvas());
}

bool IsFontMono(TCanvas& canvas) {
    // Compares a narrow letter with a wide one; in a proportional font four of each differ clearly
    // in width.
    return canvas.TextWidth("iiii") == canvas.TextWidth("WWWW");
}

void TFontEx::SetBkColor(TColor v) {
    if (v == fBkColor) return;
    fBkColor = v;
    // The background colour is kept in this class and not handed to TFont, so the change has to be
    // reported here.
    if (OnChange) OnChange(this);
}

void TFontEx::SetRotation(int degrees) {
    // Setting the value already held does nothing, which spares making the font again; SetWeight
    // and SetWidth do the same.
    if (degrees == fRotation) return;
    fRotation = degrees;
    SetFontRotation(*this, degrees);
}

void TFontEx::SetWeight(int weight) {
    if (weight == fWeight) return;
    fWeight = weight;
    SetFontWeight(*this, weight);
}

void TFontEx::SetWidth(int width) {
    if (width == fWidth) return;
    fWidth = width;
    SetFontWidth(*this, width);
}

void TFontEx::Assign(const TFontEx& other) {
    TFont::Assign(other);
    // The fields are copied directly and not through the setters, so no font is made anew for each
    // of them.
    fBkColor = other.fBkColor;
    fRotation = other.fRotation;
    fWeight = other.fWeight;
    fWidth = other.fWidth;
}

void SetFontRotation(TFont& font, int degrees) {
    // The orientation counts in tenths of a degree: 45 degrees become 450.
    font.SetOrientation(degrees * 10);
}
void SetFontWeight(TFont& font, int weight) {
    font.SetWeight(weight);
}
void SetFontWidth(TFont& font, int width) {
    font.SetCharWidth(width);
}

void SetFont(TFontEx& font, int degrees, int weight, int width) {
    // Each setter skips a value that is unchanged, so calling this again with the same three
    // values leaves the font alone.
    font.SetRotation(degrees);
    font.SetWeight(weight);
    font.SetWidth(width);
}

// ---------------------------------------------------------------------------------------------------
// Drawing

namespace {

// Keeps the pen and brush of a canvas and puts them back when it goes.
class TKeepTools {
public:
    // Takes copies of the pen and brush, so later changes on the canvas do not reach the kept
    // ones. The font and the current drawing position are not kept.
    explicit TKeepTools(TCanvas& canvas) : fCanvas(canvas) {
        fPen.Assign(*canvas.Pen());
        fBrush.Assign(*canvas.Brush());
    }
    // Runs on every way out of the drawing routine, early returns and exceptions included. The
    // canvas must therefore outlive this object.
    ~TKeepTools() {
        fCanvas.Pen()->Assign(fPen);
        fCanvas.Brush()->Assign(fBrush);
    }
    // A copy would put the tools back a second time, at a moment nobody expects.
    TKeepTools(const TKeepTools&) = delete;
    TKeepTools& operator=(const TKeepTools&) = delete;

private:
    TCanvas& fCanvas;
    TPen fPen;
    TBrush fBrush;
};

void Line(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

} // namespace

void GrayBmp(TCanvas& canvas, int x, int y, TBitmap& bitmap) {
    const TColor light = ColorToRGB(clBtnHighlight);
    const TColor dark = ColorToRGB(clBtnShadow);
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    // The mask is complete before the first pixel is painted, so both passes work from the same
    // picture. The top byte of a pixel is ignored when it is compared with white.
    std::vector<bool> mask(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            mask[static_cast<std::size_t>(j) * w + i] = (bitmap.Pixel(i, j) & 0xFFFFFF) != 0xFFFFFF;
    // The highlight has to go first: where the two images overlap, the shadow colour of the second
    // pass must lie on top.
    for (int pass = 0; pass < 2; ++pass) {
        const int dx = pass == 0 ? x + 1 : x;
        const int dy = pass == 0 ? y + 1 : y;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (mask[static_cast<std::size_t>(j) * w + i])
                    canvas.SetPixel(dx + i, dy + j, pass == 0 ? light : dark);
    }
}

void GrowRect(TCanvas& canvas, const TRect& rect, int steps, int delay, TColor color) {
    // Also guards the divisions by steps below.
    if (steps <= 0) return;
    TKeepTools keep(canvas);
    canvas.Pen()->SetMode(pmXor);
    canvas.Pen()->SetColor(color);
    canvas.Brush()->SetStyle(bsClear);
    // Whole-pixel steps: a width of 100 with 8 steps gives dx = 50 / 8 = 6. The start is found by
    // going back from the full rectangle, here 48 pixels on each side, so the remainder goes into
    // the starting box (4 wide) and the last outline falls exactly on rect.
    const int dx = (rect.Width() / 2) / steps;
    const int dy = (rect.Height() / 2) / steps;
    const TRect first{rect.Left + steps * dx, rect.Top + steps * dy, rect.Right - steps * dx,
                      rect.Bottom - steps * dy};
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes must visit exactly the same outlines, since drawing one a second time with
        // the exclusive-or pen is what removes it. Only the first pass waits.
        TRect r = first;
        for (int i = 0; i < steps; ++i) {
            r = TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
            canvas.Rectangle(r);
            if (pass == 0 && delay > 0) Delay(static_cast<DWord>(delay));
        }
    }
}

void DrawCross(TCanvas& canvas, const TRect& rect, TColor color, int penWidth, int margin) {
    TKeepTools keep(canvas);
    canvas.Pen()->SetColor(color);
    canvas.Pen()->SetWidth(penWidth);
    const int l = rect.Left + margin, t = rect.Top + margin, r = rect.Right - margin,
              b = rect.Bottom - margin;
    Line(canvas, l, t, r, b);
    // The right side is exclusive, so this line starts at r - 1 and aims at l - 1. With l = 0 and
    // r = 10 the first line starts in column 0 and this one in column 9, which makes them mirror
    // images.
    Line(canvas, r - 1, t, l - 1, b);
}

void DrawTick(TCanvas& canvas, const TRect& rect, TColor color, int margin) {
    TKeepTools keep(canvas);
    canvas.Pen()->SetColor(color);
    // Pen and brush share the colour, so the outline and the inside of the tick form one shape.
    canvas.Brush()->SetColor(color);
    canvas.Brush()->SetStyle(bsSolid);
    const int l = rect.Left + margin, t = rect.Top + margin;
    const int w = rect.Width() - 2 * margin, h = rect.Height() - 2 * margin;
    // The corners go round the tick in thirds of the box. For a box of 30 by 30 at 0, 0 they are
    // (0,10), (0,20), (10,30), (30,10), (30,0) and (10,20): the short stroke goes down to the
    // lowest point at one third of the width, the long one up to the right edge.
    canvas.Polygon({{l, t + h / 3},
                    {l, t + 2 * h / 3},
                    {l + w / 3, t + h},
                    {l + w, t + h / 3},
                    {l + w, t},
                    {l + w / 3, t + 2 * h / 3}});
}

void DrawPie(TCanvas& canvas, const TRect& rect, double percent) {
    if (percent <= 0) return;
    const double pi = std::acos(-1.0);
    const int cx = rect.Width() / 2;
    const int cy = rect.Height() / 2;
    // Half a turn is 50 percent, and the added 0.5 moves the zero point to 12 o'clock. For 50
    // percent the angle is 1.5 pi, so the point becomes (cx, 2 * cy), which is 6 o'clock.
    const double a = (percent / 50.0 + 0.5) * pi;
    const int x3 = static_cast<int>(std::floor((1 - std::cos(a)) * cx));
    const int y3 = static_cast<int>(std::floor((1 - std::sin(a)) * cy));
    // The platform draws a pie counter-clockwise from its first point to its second. The computed
    // point therefore comes first and 12 o'clock second, which fills the part clockwise from the
    // top.
    canvas.Pie(rect.Left, rect.Top, rect.Right, rect.Bottom, x3, y3, cx, 0);
}

int DrawJustify(TCanvas& canvas, const TRect& rect, const AnsiString& text, bool justify, bool measureOnly) {
    // Splitting drops leading, trailing and repeated blanks, so the spacing of the source text is
    // not kept. Text without words draws nothing and answers rect.Top.
    std::vector<AnsiString> words;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    const int lineHeight = canvas.TextHeight("Wg");
    const int space = canvas.TextWidth(" ");
    const int room = rect.Width();
    int y = rect.Top;
    std::size_t next = 0;
    while (next < words.size()) {
        // Drawing stops at the first line that would not fit whole above the bottom. Measuring
        // goes on to the end, so its answer can lie below rect.Bottom.
        if (!measureOnly && y > rect.Bottom - lineHeight) break;
        // A line takes its first word without a width test. A word wider than the rectangle thus
        // gets a line of its own, and the loop moves forward each time.
        std::size_t end = next + 1;
        int width = canvas.TextWidth(words[next]);
        while (end < words.size() && width + space + canvas.TextWidth(words[end]) <= room)
            width += space + canvas.TextWidth(words[end++]);
        const bool last = end == words.size();
        if (!measureOnly) {
            const int gaps = static_cast<int>(end - next) - 1;
            if (justify && !last && gaps > 0) {
                // The spare pixels are shared among the gaps, and the remainder goes one pixel
                // each to the leftmost. With 11 spare pixels and 4 gaps, each gap gets 2 and the
                // first three get 1 more: 3 + 3 + 3 + 2 = 11.
                const int extra = room - width;
                int x = rect.Left;
                for (std::size_t k = next; k < end; ++k) {
                    canvas.TextOut(x, y, words[k]);
                    const int g = static_cast<int>(k - next);
                    x += canvas.TextWidth(words[k]) + space + extra / gaps + (g < extra % gaps ? 1 : 0);
                }
            } else {
                AnsiString line = words[next];
                for (std::size_t k = next + 1; k < end; ++k)
                    line += " " + words[k];
                canvas.TextOut(rect.Left, y, line);
            }
        }
        y += lineHeight;
        next = end;
    }
    return y;
}

namespace {

// Uses the string list's own splitting, so CalcTabula and DrawTabula see the same lines.
std::vector<AnsiString> Lines(const AnsiString& text) {
    TStringList list;
    list.SetText(text);
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}

// The stop is counted in characters, not pixels, and is capped at 255. CalcTabula and DrawTabula
// both take it from here and must be given the same gap for the measured size to fit the drawing.
int TabStop(const AnsiString& text, int gap) {
    return std::min(255, TabulaColumn1MaxLength(text) + gap);
}

} // namespace

bool CalcTabula(TCanvas& canvas, TRect& rect, const AnsiString& text, int gap) {
    const std::vector<AnsiString> lines = Lines(text);
    const int stop = TabStop(text, gap);
    const int avg = AverageCharWidth(canvas);
    int widest = 0;
    for (const AnsiString& line : lines) {
        const std::size_t tab = line.find('\t');
        int w = 0;
        if (tab == AnsiString::npos) {
            w = canvas.TextWidth(line);
        } else {
            // The tab is measured as one blank, then the characters missing up to the stop are
            // added at average width. With the stop at 12 and the tab at index 5, that is 12 - 6 =
            // 6 average widths. Later tabs in the line stay in the text.
            AnsiString flat = line;
            flat[tab] = ' ';
            w = canvas.TextWidth(flat) + (stop - static_cast<int>(tab + 1)) * avg;
        }
        widest = std::max(widest, w);
    }
    // These are plain sizes counted from 0; Left and Top are neither read nor changed.
    rect.Right = widest;
    rect.Bottom = static_cast<int>(lines.size()) * canvas.TextHeight("Wg");
    return !lines.empty();
}

int DrawTabula(TCanvas& canvas, const TRect& rect, const AnsiString& text, int gap) {
    const std::vector<AnsiString> lines = Lines(text);
    const int stopX = rect.Left + TabStop(text, gap) * AverageCharWidth(canvas);
    const int lineHeight = canvas.TextHeight("Wg");
    int y = rect.Top;
    for (const AnsiString& line : lines) {
        const std::size_t tab = line.find('\t');
        if (tab == AnsiString::npos) {
            canvas.TextOut(rect.Left, y, line);
        } else {
            canvas.TextOut(rect.Left, y, line.substr(0, tab));
            // The second column starts at the common stop however wide the first part was drawn.
            canvas.TextOut(stopX, y, line.substr(tab + 1));
        }
        y += lineHeight;
    }
    return y - rect.Top;
}

namespace {

// Runs from 0 up to the size of range over n steps; backwards turns that round, and a negative
// range then moves it to the bright end. Step 10 of 50 with range 100 gives 20, or 80 backwards;
// with range -100 it gives 20 - 100 + 255 = 175.
int Shade(int i, int n, int range, bool backwards) {
    const int r = std::abs(range);
    // A zero n, as with a shadow of a single edge, gives the starting shade instead of a division
    // by zero.
    int shade = n > 0 ? i * r / n : 0;
    if (backwards) shade = r - shade;
    if (range < 0) shade = shade - r + 255;
    return std::clamp(shade, 0, 255);
}

TColor Mix(int shade, int red, int green, int blue) {
    // A part of 0 or more is a fixed colour value, and a negative one follows the shade. Passing
    // -1, 0, 0 gives a gradient in red alone.
    auto part = [shade](int v) { return static_cast<Byte>(v < 0 ? shade : std::clamp(v, 0, 255)); };
    return RGB(part(red), part(green), part(blue));
}

} // namespace

void Gradiant(TCanvas& canvas, TGradDirection direction, const TRect& rect, int range, int red, int green,
              int blue) {
    TKeepTools keep(canvas);
    // Up and down draw horizontal lines, the other directions vertical ones. gdNone therefore runs
    // like gdRight.
    const bool rows = direction == gdUp || direction == gdDown;
    const bool backwards = direction == gdLeft || direction == gdUp;
    const int n = rows ? rect.Height() : rect.Width();
    for (int i = 0; i < n; ++i) {
        canvas.Pen()->SetColor(Mix(Shade(i, n, range, backwards), red, green, blue));
        if (rows)
            Line(canvas, rect.Left, rect.Top + i, rect.Right, rect.Top + i);
        else
            Line(canvas, rect.Left + i, rect.Top, rect.Left + i, rect.Bottom);
    }
}

void GradShade(TCanvas& canvas, TGradDirection direction, const TRect& rect, int range, int red, int green,
               int blue, int count) {
    TKeepTools keep(canvas);
    TRect r = rect;
    // One edge more than count, so the last one reaches the full shade: Shade gets i equal to n
    // there.
    for (int i = 0; i <= count; ++i) {
        const TColor c = direction == gdNone
                             ? Mix(0, std::max(red, 0), std::max(green, 0), std::max(blue, 0))
                             : Mix(Shade(i, count, range, direction == gdLeft), red, green, blue);
        canvas.Pen()->SetColor(c);
        Line(canvas, r.Right, r.Top, r.Right, r.Bottom);
        Line(canvas, r.Right, r.Bottom, r.Left, r.Bottom);
        // Each further edge lies one pixel lower and further right, with its length unchanged.
        r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    }
}

// ---------------------------------------------------------------------------------------------------
// Bitmaps

bool ResizeBitmap(const AnsiString& source, const AnsiString& target, int maxWidth, int maxHeight) {
    if (maxWidth == 0 || maxHeight == 0) return CopyFile(source, target, false);
    TBitmap picture;
    picture.LoadFromFile(source);
    const int w = picture.Width();
    const int h = picture.Height();
    if (w > maxWidth || h > maxHeight) {
        // The smaller of the two ratios makes both sides fit. An 800 x 600 picture with maximums
        // 400 and 200 gives min(0.5, 0.333), so 267 x 200. A smaller picture is never enlarged, as
        // it does not come here.
        const double scale = std::min(static_cast<double>(maxWidth) / w, static_cast<double>(maxHeight) / h);
        // A very flat or narrow picture could round to 0 on one side; it keeps at least one pixel.
        const int nw = std::max(1, static_cast<int>(std::lround(w * scale)));
        const int nh = std::max(1, static_cast<int>(std::lround(h * scale)));
        TBitmap scaled(nw, nh);
        scaled.Canvas()->StretchDraw(TRect{0, 0, nw, nh}, &picture);
        scaled.SaveToFile(target);
    } else {
        picture.SaveToFile(target);
    }
    return true;
}

namespace {

// target(x', y') = bitmap(x, y) through the mapping.
template <class Map> void Remap(TBitmap& bitmap, TBitmap& target, int tw, int th, Map map) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    // All pixels are read before the target is resized or written, so bitmap and target may be the
    // same object.
    std::vector<TColor> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * w + x] = bitmap.Pixel(x, y);
    target.SetSize(tw, th);
    TCanvas* c = target.Canvas();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int tx = 0, ty = 0;
            // The mapping must send every source pixel to a place of its own within tw x th;
            // otherwise target pixels stay unset.
            map(x, y, w, h, tx, ty);
            c->SetPixel(tx, ty, px[static_cast<std::size_t>(y) * w + x]);
        }
}

} // namespace

void RotateRight(TBitmap& bitmap, TBitmap& target) {
    Remap(bitmap, target, bitmap.Height(), bitmap.Width(), [](int x, int y, int, int h, int& tx, int& ty) {
        // The top row becomes the right column. In a bitmap 3 wide and 2 high, the pixel at (0, 0)
        // goes to (1, 0) of the 2 x 3 target.
        tx = h - 1 - y;
        ty = x;
    });
}

void RotateLeft(TBitmap& bitmap, TBitmap& target) {
    Remap(bitmap, target, bitmap.Height(), bitmap.Width(), [](int x, int y, int w, int, int& tx, int& ty) {
        // The top row becomes the left column, read from the bottom up: in a 3 x 2 bitmap (0, 0)
        // goes to (0, 2).
        tx = y;
        ty = w - 1 - x;
    });
}

void FlipVert(TBitmap& bitmap, TBitmap& target) {
    Remap(bitmap, target, bitmap.Width(), bitmap.Height(), [](int x, int y, int, int h, int& tx, int& ty) {
        tx = x;
        ty = h - 1 - y;
    });
}

void FlipHorz(TBitmap& bitmap, TBitmap& target) {
    Remap(bitmap, target, bitmap.Width(), bitmap.Height(), [](int x, int y, int w, int, int& tx, int& ty) {
        tx = w - 1 - x;
        ty = y;
    });
}
