#pragma once
// The layout objects themed controls share: margins, alignment, caption, glyph and frame. Each belongs
// to one control, keeps only layout values and draws on the canvas the control hands it, with the
// colours, font, pen, brush and shade of the control's face. A change of a value re-lays the control
// (through its change callback) or repaints it.

#include <functional>
#include <memory>

#include "face/face_faces.h"
#include "foundation/fn_forms.h"
#include "platform/vcl/controls.h"

class TaMargin : public TPersistent {
public:
    explicit TaMargin(TControl* control, std::function<void()> onChange = nullptr);
    TControl* Control() const { return fControl; }

    int MarginLeft() const { return fLeft; }
    int MarginTop() const { return fTop; }
    int MarginRight() const { return fRight; }
    int MarginBottom() const { return fBottom; }
    // A value equal to the stored one changes nothing; any other is stored without its sign.
    void SetMarginLeft(int v);
    void SetMarginTop(int v);
    void SetMarginRight(int v);
    void SetMarginBottom(int v);

    // left += MarginLeft, top += MarginTop, right -= MarginRight, bottom -= MarginBottom.
    void DoMargin(TRect& rect) const;
    // The change callback when one was given, else the control repaints.
    void Invalidate();
    void Assign(const TPersistent* source) override;

private:
    void SetMargin(int& field, int v);
    TControl* fControl;
    std::function<void()> fOnChange;
    int fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
};

class TaAlign : public TaMargin {
public:
    using TaMargin::TaMargin;
    THAlignment AlignHorz() const { return fHorz; }
    void SetAlignHorz(THAlignment v);
    TVAlignment AlignVert() const { return fVert; }
    void SetAlignVert(TVAlignment v);
    // The caption or glyph moves one pixel right and down while the control is pressed.
    bool Pressable() const { return fPressable; }
    void SetPressable(bool v) { fPressable = v; }
    void Assign(const TPersistent* source) override;

protected:
    bool fPressable = false;

private:
    THAlignment fHorz = aCenter;
    TVAlignment fVert = aMiddle;
};

class TaText : public TaAlign {
public:
    using TaAlign::TaAlign;
    bool MultiLine() const { return fMultiLine; }
    void SetMultiLine(bool v);
    bool ShowAccelChar() const { return fShowAccelChar; }
    void SetShowAccelChar(bool v);

    // The text-drawing flags of the alignments, MultiLine (word break, else single line) and
    // ShowAccelChar (no prefix when off).
    Cardinal GetFlags() const;
    // Draws text in rect (margins, pressed shift, multi-line placement, disabled colours); answers the
    // height the text call reported.
    int DrawCaption(TCanvas& canvas, const AnsiString& text, const TRect& rect, bool pressed, bool enabled);
    // The control's caption in its client area less the face's shade.
    int DrawInternal(TCanvas& canvas, bool pressed, const TFaceSet* face);
    // The caption in the face's font.
    void DrawTxt(TCanvas& canvas, bool pressed, const TFaceSet* face);
    // The caption in the face's font adjusted for the state (faces with state colours).
    void DrawAct(TCanvas& canvas, bool mouseOver, bool pressed, bool selected, const THover* face);
    // The size the caption needs in the font, margins included.
    TRect GetAdjustBounds(TCanvas& canvas, const TFont& font);
    void Assign(const TPersistent* source) override;

protected:
    bool fMultiLine = false;
    bool fShowAccelChar = false;
};

class TaCaption : public TaText {
public:
    // With an owning control, accelerators show and the caption is pressable.
    explicit TaCaption(TControl* control, std::function<void()> onChange = nullptr);
};

enum TGlyphNum { gnOneImage, gnEnabDisab, gnEnabDisabOver, gnEnabDisabOverPress };
enum TGlyphsArrangement { gaHorizontal, gaVertical };

class TaGlyph : public TaAlign {
public:
    // A change of the picture, its layout or a margin calls onChange when given, else repaints.
    explicit TaGlyph(TControl* control, std::function<void()> onChange = nullptr);
    ~TaGlyph() override;

    // The number of state images less one: enabled, disabled, mouse over, pressed.
    TGlyphNum BmpNum() const { return fBmpNum; }
    void SetBmpNum(TGlyphNum v);
    TPicture* Picture() const { return fPicture.get(); }
    void SetPicture(TGraphic* g);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    TGlyphsArrangement GlyphsArrangement() const { return fArrangement; }
    void SetGlyphsArrangement(TGlyphsArrangement v);

    // The image index for the control's state.
    int ImageIndex(bool mouseOver, bool pressed) const;
    // The one image at that index.
    std::unique_ptr<TBitmap> CutImage(int index) const;
    // Where the image's top left stands in the client area (pressed shift included).
    TPoint ImagePlace(int width, int height, bool pressed) const;
    void DrawImg(TCanvas& canvas, bool mouseOver, bool pressed);
    void Assign(const TPersistent* source) override;

private:
    void PictureChanged();
    TGlyphNum fBmpNum = gnOneImage;
    std::unique_ptr<TPicture> fPicture;
    bool fTransparent = false;
    TGlyphsArrangement fArrangement = gaHorizontal;
};

using TSides = Byte;
enum : TSides { sLeft = 1, sTop = 2, sRight = 4, sBottom = 8 };
constexpr TSides AllSides = sLeft | sTop | sRight | sBottom;

class TaFrame : public TPersistent {
public:
    explicit TaFrame(TControl* control);
    TControl* Control() const { return fControl; }
    bool Windowed() const { return fWindowed; }

    TSides Sides() const { return fSides; }
    void SetSides(TSides v);
    // The inside is left unpainted.
    bool NoBkground() const { return fNoBkground; }
    void SetNoBkground(bool v);
    // -1 takes the face's radius, 0 is square, a positive value the radius in pixels.
    int Corners() const { return fCorners; }
    void SetCorners(int v);
    // Fired instead of a repaint when set.
    TNotifyEvent OnChange;

    // Background, frame lines and shade; answers the rectangle inside the shade. The override colour
    // (clNone for none) replaces the face's brush colour.
    TRect DrawFrame(TCanvas& canvas, TColor bkOverride, const TFaceSet* face);
    TRect DrawFrm(TCanvas& canvas, const TFaceSet* face) { return DrawFrame(canvas, clNone, face); }
    // With the background the face gives the state.
    TRect DrawAct(TCanvas& canvas, bool mouseOver, bool pressed, bool selected, const TFaceActive* face);
    // Insets the rectangle by the pen width on the sides in Sides.
    void ClientMinusPen(TRect& rect, int penWidth) const;
    void Assign(const TPersistent* source) override;

private:
    void Changed();
    TColor ParentBackground() const;
    TControl* fControl;
    bool fWindowed;
    TSides fSides = AllSides;
    bool fNoBkground = false;
    int fCorners = -1;
};
