#pragma once
// Drawing objects: font, pen, brush, the canvas with the platform's drawing rules (right and bottom edges
// exclusive, one-pixel cosmetic pens, no antialiasing) and the pictures drawn on it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/vcl/messages.h"
#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"

TARVELIX_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

// The value Pixels gives for a point outside the surface.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

class QPainter;
class QImage;
class QPaintDevice;
class TCanvas;
class TBitmap;
namespace detail {
struct CanvasPriv;
struct BitmapPriv;
} // namespace detail

// Font style bits.
using TFontStyles = Byte;
enum : TFontStyles { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// Base of the three drawing tools: tells its owner after every change.
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
    // Sets a property and reports the change, when the value differs.
    template <class T> void ChangeTo(T& field, const T& v) {
        if (field == v) return;
        field = v;
        Changed();
    }
};

class TFont : public TGraphicsObject {
public:
    TFont();
    const AnsiString& Name() const { return fName; }
    void SetName(const AnsiString& v);
    // Size in points at 96 dpi; Height is the negative character height in pixels.
    int Size() const;
    void SetSize(int points);
    int Height() const { return fHeight; }
    void SetHeight(int v);
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    TFontStyles Style() const { return fStyle; }
    void SetStyle(TFontStyles v);
    TFontPitch Pitch() const { return fPitch; }
    void SetPitch(TFontPitch v);
    // Rotation of the text base line in tenths of a degree, counter-clockwise.
    int Orientation() const { return fOrientation; }
    void SetOrientation(int v);
    // The stroke weight, 1 to 1000 (400 regular, 700 bold). While none is given (0) the bold style
    // decides; a weight given marks the style bold from 600 up, and a change of the bold style drops it.
    int Weight() const { return fWeight ? fWeight : (fStyle & fsBold) ? 700 : 400; }
    void SetWeight(int v);
    // The average character width in pixels the letters are stretched or narrowed to; 0 keeps the
    // font's own proportions.
    int CharWidth() const { return fCharWidth; }
    void SetCharWidth(int v);
    // Density the point size is reckoned at: 96 on screen, the printer's resolution on its canvas.
    int PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(int v) { fPixelsPerInch = v > 0 ? v : 96; }
    void Assign(const TFont& other);
    void Assign(const TPersistent* source) override;
    bool operator==(const TFont& o) const {
        return fName == o.fName && fHeight == o.fHeight && fColor == o.fColor && fStyle == o.fStyle &&
               fPitch == o.fPitch && fOrientation == o.fOrientation && fWeight == o.fWeight &&
               fCharWidth == o.fCharWidth;
    }

private:
    AnsiString fName = "Tahoma";
    int fHeight = -11;
    TColor fColor = clWindowText;
    TFontStyles fStyle = 0;
    TFontPitch fPitch = fpDefault;
    int fOrientation = 0;
    int fWeight = 0;
    int fCharWidth = 0;
    int fPixelsPerInch = 96;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

// How the ends of a wide geometric line are drawn: a half circle, a half square, or cut at the end point.
enum TPenEndCap { pecRound, pecSquare, pecFlat };

class TPen : public TGraphicsObject {
public:
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    int Width() const { return fWidth; }
    void SetWidth(int v);
    TPenStyle Style() const { return fStyle; }
    void SetStyle(TPenStyle v);
    TPenMode Mode() const { return fMode; }
    void SetMode(TPenMode v);
    // A geometric pen draws its lines as areas of its width: dashes as long as the width makes them, the
    // ends cut by EndCap, filled by its brush (the colour, or a hatch of the colour over HatchBackground).
    // A plain pen draws wide lines with round ends and dashes only at one pixel.
    bool Geometric() const { return fGeometric; }
    void SetGeometric(bool v);
    TPenEndCap EndCap() const { return fEndCap; }
    void SetEndCap(TPenEndCap v);
    // The hatch of a geometric pen's brush (bsSolid: none; bsClear counts as none).
    TBrushStyle Hatch() const { return fHatch; }
    void SetHatch(TBrushStyle v);
    // The colour between the hatch lines; clNone leaves what lies under them.
    TColor HatchBackground() const { return fHatchBackground; }
    void SetHatchBackground(TColor v);
    bool Hatched() const { return fHatch >= bsHorizontal && fHatch <= bsDiagCross; }
    void Assign(const TPen& o);
    void Assign(const TPersistent* source) override;

private:
    TColor fColor = clBlack;
    int fWidth = 1;
    TPenStyle fStyle = psSolid;
    TPenMode fMode = pmCopy;
    bool fGeometric = false;
    TPenEndCap fEndCap = pecRound;
    TBrushStyle fHatch = bsSolid;
    TColor fHatchBackground = clNone;
};

class TBrush : public TGraphicsObject {
public:
    TBrush();
    ~TBrush() override;
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return fStyle; }
    void SetStyle(TBrushStyle v);
    // An 8x8 pattern bitmap replaces colour and style while assigned (not owned).
    TBitmap* Bitmap() const { return fBitmap; }
    void SetBitmap(TBitmap* v);
    // Colour behind hatch lines; clNone leaves the background showing through.
    TColor HatchBackground() const { return fHatchBackground; }
    void SetHatchBackground(TColor v);
    void Assign(const TBrush& o);
    void Assign(const TPersistent* source) override;

private:
    TColor fColor = clWhite;
    TBrushStyle fStyle = bsSolid;
    TBitmap* fBitmap = nullptr;
    TColor fHatchBackground = clNone;
};

// DrawText format flags.
enum : Cardinal {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
    DT_HIDEPREFIX = 0x100000,
};

// Shapes for DrawEdge and DrawFrameControl.
enum : Cardinal {
    BDR_RAISEDOUTER = 1,
    BDR_SUNKENOUTER = 2,
    BDR_RAISEDINNER = 4,
    BDR_SUNKENINNER = 8,
    EDGE_RAISED = 5,
    EDGE_SUNKEN = 10,
    EDGE_ETCHED = 6,
    EDGE_BUMP = 9,
    BF_LEFT = 1,
    BF_TOP = 2,
    BF_RIGHT = 4,
    BF_BOTTOM = 8,
    BF_RECT = 15,
    BF_MIDDLE = 0x800,
    BF_FLAT = 0x4000,
    BF_MONO = 0x8000,
    DFC_CAPTION = 1,
    DFC_MENU = 2,
    DFC_SCROLL = 3,
    DFC_BUTTON = 4,
    DFCS_BUTTONCHECK = 0,
    DFCS_BUTTONRADIO = 4,
    DFCS_BUTTONPUSH = 0x10,
    DFCS_SCROLLUP = 0,
    DFCS_SCROLLDOWN = 1,
    DFCS_SCROLLLEFT = 2,
    DFCS_SCROLLRIGHT = 3,
    DFCS_SCROLLCOMBOBOX = 5,
    DFCS_CAPTIONCLOSE = 0,
    DFCS_INACTIVE = 0x100,
    DFCS_PUSHED = 0x200,
    DFCS_CHECKED = 0x400,
    DFCS_FLAT = 0x4000,
    DFCS_MONO = 0x8000,
};

class TGraphic;

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() const { return fPen.get(); }
    TBrush* Brush() const { return fBrush.get(); }
    TFont* Font() const { return fFont.get(); }
    TPoint PenPos() const { return fPenPos; }
    void SetPenPos(TPoint p) { fPenPos = p; }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& pts);
    void Polygon(const std::vector<TPoint>& pts);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int cx, int cy);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void DrawFocusRect(const TRect& r);
    void TextOut(int x, int y, const AnsiString& text);
    void TextRect(const TRect& r, int x, int y, const AnsiString& text);
    // Text given in UTF-16, so characters outside code page 1252 (box-drawing lines) can be drawn; no
    // options and no clipping.
    void ExtTextOutW(int x, int y, const std::u16string& text);
    // The platform's DrawText; returns the height of the text. With DT_CALCRECT nothing is drawn and r
    // receives the size the text needs.
    int DrawText(const AnsiString& text, TRect& r, Cardinal flags);
    int TextWidth(const AnsiString& text);
    int TextHeight(const AnsiString& text);
    TSize TextExtent(const AnsiString& text);
    void Draw(int x, int y, TGraphic* g);
    void StretchDraw(const TRect& r, TGraphic* g);
    void CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect);
    TColor Pixels(int x, int y) const;
    void SetPixel(int x, int y, TColor c);
    // 3D edges and frame controls drawn by our own code.
    void DrawEdge(TRect& r, Cardinal edge, Cardinal flags);
    void DrawFrameControl(const TRect& r, Cardinal type, Cardinal state);
    // Clipping to one rectangle; an empty rectangle turns clipping off.
    TRect ClipRect() const;
    // Whether any part of the rectangle lies where the canvas draws now (inside its clip).
    bool RectVisible(const TRect& r) const;
    void SetClipRect(const TRect& r);
    void ClearClip();
    // Transparent text background (SetBkMode TRANSPARENT) or filled with the brush colour.
    bool TextTransparent() const { return fTextTransparent; }
    void SetTextTransparent(bool v) { fTextTransparent = v; }
    bool HandleAllocated() const;
    void Lock() {}
    void Unlock() {}

    // Bound by the owner of the surface (widget, bitmap, printer page).
    detail::CanvasPriv* Priv() const { return fPriv.get(); }
    void BindPainter(QPainter* painter, QImage* image);
    void Unbind();
    // The surface drawn on when no painter is bound (a bitmap's image, a control's picture buffer), and
    // what to do after each drawing on it.
    void SetLazyTarget(std::function<QImage*()> target, std::function<void()> after);

private:
    // DrawText of one plain line during a paint; false when the general road must draw it.
    bool DrawOneLine(const AnsiString& text, const TRect& r, Cardinal flags);
    std::unique_ptr<TPen> fPen;
    std::unique_ptr<TBrush> fBrush;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<detail::CanvasPriv> fPriv;
    TPoint fPenPos;
    bool fTextTransparent = false;
};

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    virtual void LoadFromFile(const AnsiString& fileName) = 0;
    virtual void SaveToFile(const AnsiString& fileName) const = 0;
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v) { fTransparent = v; }
    TNotifyEvent OnChange;
    // The picture as an image in the given target (for drawing by the canvas).
    virtual const QImage* Image() const = 0;

protected:
    bool fTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf8bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

// A picture in memory: BMP, PNG, JPEG, GIF and ICO files load into it.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int w, int h);
    ~TBitmap() override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int w, int h);
    bool Empty() const override;
    TPixelFormat PixelFormat() const { return fFormat; }
    void SetPixelFormat(TPixelFormat f);
    TCanvas* Canvas();
    TColor TransparentColor() const;
    void SetTransparentColor(TColor c);
    TTransparentMode TransparentMode() const { return fTransparentMode; }
    void SetTransparentMode(TTransparentMode m) { fTransparentMode = m; }
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) const override;
    // Loads a picture from an in-memory file image (any supported format).
    bool LoadFromBytes(const std::string& bytes);
    // Loads a bitmap registered under a name in the resource registry.
    void LoadFromResourceName(const AnsiString& name);
    void Assign(const TBitmap& o);
    // 0x00BBGGRR pixel access.
    TColor Pixel(int x, int y) const;
    bool SameAs(const TBitmap& o) const;
    const QImage* Image() const override;
    QImage* MutableImage();

private:
    std::unique_ptr<detail::BitmapPriv> fPriv;
    TPixelFormat fFormat = pf24bit;
    TTransparentMode fTransparentMode = tmAuto;
    TColor fTransparentColor = clDefault;
};

// Holder of one graphic of any kind.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TGraphic* Graphic() const { return fBitmap.get(); }
    TBitmap* Bitmap();
    int Width() const;
    int Height() const;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    void Assign(TGraphic* g);
    void Clear();
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> fBitmap;
};

// Strips "&" prefixes: "&&" stays one "&".
AnsiString StripHotkey(const AnsiString& text);
// The character after a single "&", upper-cased; 0 when none.
char GetHotkey(const AnsiString& text);
