// Margins, alignment, captions, glyphs and frames of the themed controls.

#include "face/fcctrl_layout.h"

#include <cstdlib>

#include "face/face_theme.h"
#include "foundation/fn_canvas.h"
#include "platform/rtl/sysutils.h"

// ------------------------------------------------------------------------------------------ TaMargin

TaMargin::TaMargin(TControl* control, std::function<void()> onChange)
    : fControl(control), fOnChange(std::move(onChange)) {}

void TaMargin::SetMargin(int& field, int v) {
    // The stored value is compared before the sign is dropped, so -5 after 5 still counts as a change.
    if (field == v) return;
    // Stored margins are never negative, so DoMargin moves edges only inwards.
    field = std::abs(v);
    Invalidate();
}
void TaMargin::SetMarginLeft(int v) {
    SetMargin(fLeft, v);
}
void TaMargin::SetMarginTop(int v) {
    SetMargin(fTop, v);
}
void TaMargin::SetMarginRight(int v) {
    SetMargin(fRight, v);
}
void TaMargin::SetMarginBottom(int v) {
    SetMargin(fBottom, v);
}

// Works on the caller's rectangle and clamps nothing: with margins of 6 left and right, a span of
// 0 to 10 becomes 6 to 4, so callers must cope with a negative width.
void TaMargin::DoMargin(TRect& rect) const {
    rect.Left += fLeft;
    rect.Top += fTop;
    rect.Right -= fRight;
    rect.Bottom -= fBottom;
}

// The callback replaces the repaint, so a control that passes one has to repaint itself when its
// layout changes.
void TaMargin::Invalidate() {
    if (fOnChange)
        fOnChange();
    else if (fControl)
        fControl->Invalidate();
}

// Copies the four values directly instead of through the setters, so the control is notified once
// and not up to four times. The target keeps its own control and callback; a source of another
// type is left to the base class.
void TaMargin::Assign(const TPersistent* source) {
    auto* m = dynamic_cast<const TaMargin*>(source);
    if (!m) {
        TPersistent::Assign(source);
        return;
    }
    fLeft = m->fLeft;
    fTop = m->fTop;
    fRight = m->fRight;
    fBottom = m->fBottom;
    Invalidate();
}

// ------------------------------------------------------------------------------------------- TaAlign

void TaAlign::SetAlignHorz(THAlignment v) {
    if (fHorz == v) return;
    fHorz = v;
    Invalidate();
}

void TaAlign::SetAlignVert(TVAlignment v) {
    if (fVert == v) return;
    fVert = v;
    Invalidate();
}

// The base step already notifies while the old alignments are still in place. The second
// Invalidate lets the control lay itself out again with the final values.
void TaAlign::Assign(const TPersistent* source) {
    TaMargin::Assign(source);
    if (auto* a = dynamic_cast<const TaAlign*>(source)) {
        fHorz = a->fHorz;
        fVert = a->fVert;
        Invalidate();
    }
}

// -------------------------------------------------------------------------------------------- TaText

void TaText::SetMultiLine(bool v) {
    if (fMultiLine == v) return;
    fMultiLine = v;
    Invalidate();
}

void TaText::SetShowAccelChar(bool v) {
    if (fShowAccelChar == v) return;
    fShowAccelChar = v;
    Invalidate();
}

// DT_VCENTER and DT_BOTTOM take effect in the text call only together with DT_SINGLELINE. With
// word break they merely tell DrawCaption which placement to work out itself.
Cardinal TaText::GetFlags() const {
    Cardinal f = 0;
    f |= AlignHorz() == aCenter ? DT_CENTER : AlignHorz() == aRight ? DT_RIGHT : DT_LEFT;
    f |= AlignVert() == aMiddle ? DT_VCENTER : AlignVert() == aBottom ? DT_BOTTOM : DT_TOP;
    f |= fMultiLine ? DT_WORDBREAK : DT_SINGLELINE;
    if (!fShowAccelChar) f |= DT_NOPREFIX;
    return f;
}

namespace {
// In a multi-line caption "|" marks a line break; in a single-line one it is drawn as it stands.
// Drawing and measuring both go through here, so the measured size fits the drawn lines.
AnsiString CaptionLines(const AnsiString& text, bool multiLine) {
    return multiLine ? StringReplace(text, "|", "\r", rfReplaceAll) : text;
}
} // namespace

// Draws with the font the canvas already has, so callers select it first. For disabled text the
// font colour is changed and not put back.
int TaText::DrawCaption(TCanvas& canvas, const AnsiString& text, const TRect& rect, bool pressed, bool enabled) {
    const AnsiString s = CaptionLines(text, fMultiLine);
    TRect r = rect;
    DoMargin(r);
    if (pressed && fPressable) OffsetRect(r, 1, 1);
    canvas.SetTextTransparent(true);
    const Cardinal flags = GetFlags();
    if ((flags & DT_WORDBREAK) && (flags & (DT_VCENTER | DT_BOTTOM))) {
        // The platform places single lines only; several lines are moved down here.
        TRect calc = r;
        // DT_CALCRECT writes the needed size into its rectangle instead of drawing. It gets a
        // copy, because r must keep its full width for the horizontal alignment.
        canvas.DrawText(s, calc, flags | DT_CALCRECT);
        // In a height of 40, text 26 high leaves d = 14: bottom alignment moves it down by 14,
        // middle by 7. Text taller than the space gives a negative d and moves up.
        int d = r.Height() - calc.Height();
        if (flags & DT_VCENTER) d /= 2;
        OffsetRect(r, 0, d);
    }
    if (!enabled) {
        // The engraved look takes two passes: the highlight copy one pixel right and down goes
        // first, so that the shadow-coloured text lies on top of it.
        if (ThemeID == tiW98) {
            TRect light = r;
            OffsetRect(light, 1, 1);
            canvas.Font()->SetColor(clBtnHighlight);
            canvas.DrawText(s, light, flags);
            canvas.Font()->SetColor(clBtnShadow);
        } else if (THEME) {
            canvas.Font()->SetColor(THEME->cDisabledTx);
        }
    }
    return canvas.DrawText(s, r, flags);
}

// The shade takes a strip at the right and bottom, which is cut off so that the caption is aligned
// on the body alone: a client area of 100 by 30 with a shade of 4 leaves 96 by 26. Without a face
// nothing is cut.
int TaText::DrawInternal(TCanvas& canvas, bool pressed, const TFaceSet* face) {
    TControl* c = Control();
    if (!c) return 0;
    TRect r = c->ClientRect();
    const int sw = face ? face->ShadeWidth() : 0;
    if (sw > 0) {
        r.Right -= sw;
        r.Bottom -= sw;
    }
    return DrawCaption(canvas, c->Caption(), r, pressed, c->Enabled());
}

void TaText::DrawTxt(TCanvas& canvas, bool pressed, const TFaceSet* face) {
    TControl* c = Control();
    if (!c || c->Caption().empty()) return;
    if (face && face->Font()) canvas.Font()->Assign(*face->Font());
    DrawInternal(canvas, pressed, face);
}

// The font has to be assigned before the state colours, because assigning it afterwards would
// overwrite them. A disabled control skips the state colours, as DrawCaption picks the disabled
// ones.
void TaText::DrawAct(TCanvas& canvas, bool mouseOver, bool pressed, bool selected, const THover* face) {
    TControl* c = Control();
    if (!c) return;
    if (!c->Caption().empty() && face && face->Font()) canvas.Font()->Assign(*face->Font());
    if (c->Enabled() && face) face->GetActiveTxColors(*canvas.Font(), mouseOver, pressed, selected);
    DrawInternal(canvas, pressed, face);
}

// A single line is measured at its natural width, while multi-line text wraps at the control's
// present client width. The canvas is left with the given font.
TRect TaText::GetAdjustBounds(TCanvas& canvas, const TFont& font) {
    TControl* c = Control();
    const AnsiString s = CaptionLines(c ? c->Caption() : AnsiString(), fMultiLine);
    TRect r = c ? c->ClientRect() : TRect{};
    canvas.Font()->Assign(font);
    canvas.DrawText(s, r, GetFlags() | DT_CALCRECT);
    // The height comes from a fixed sample with a capital and a descender, so single-line captions
    // in one font get equal heights whatever their letters, even when empty.
    if (!fMultiLine) r.Bottom = r.Top + canvas.TextHeight("Wg");
    r.Right += MarginLeft() + MarginRight();
    r.Bottom += MarginTop() + MarginBottom();
    return r;
}

void TaText::Assign(const TPersistent* source) {
    TaAlign::Assign(source);
    if (auto* c = dynamic_cast<const TaCaption*>(source)) {
        fMultiLine = c->fMultiLine;
        fShowAccelChar = c->fShowAccelChar;
        fPressable = c->fPressable;
        Invalidate();
    }
}

// Without a control, GetFlags adds DT_NOPREFIX, so "&" is drawn as a character, and the pressed
// shift is off. Such a caption draws only through DrawCaption, since the other drawing methods
// return early.
TaCaption::TaCaption(TControl* control, std::function<void()> onChange) : TaText(control, std::move(onChange)) {
    fShowAccelChar = control != nullptr;
    fPressable = control != nullptr;
}

// ------------------------------------------------------------------------------------------- TaGlyph

TaGlyph::TaGlyph(TControl* control, std::function<void()> onChange)
    : TaAlign(control, std::move(onChange)), fPicture(std::make_unique<TPicture>()) {
    fPressable = true;
    // Catches changes made directly on the object that Picture() hands out. Capturing this is
    // possible because the glyph owns the picture.
    fPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

TaGlyph::~TaGlyph() = default;

void TaGlyph::PictureChanged() {
    Invalidate();
}

void TaGlyph::SetBmpNum(TGlyphNum v) {
    if (fBmpNum == v) return;
    fBmpNum = v;
    PictureChanged();
}

void TaGlyph::SetPicture(TGraphic* g) {
    fPicture->Assign(g);
    PictureChanged();
}

void TaGlyph::SetTransparent(bool v) {
    if (fTransparent == v) return;
    fTransparent = v;
    PictureChanged();
}

void TaGlyph::SetGlyphsArrangement(TGlyphsArrangement v) {
    if (fArrangement == v) return;
    fArrangement = v;
    PictureChanged();
}

// The images stand in the order enabled, disabled, mouse over, pressed. The index never exceeds
// BmpNum, which keeps CutImage within the picture; a pressed glyph without a pressed image falls
// back to the mouse-over or enabled one.
int TaGlyph::ImageIndex(bool mouseOver, bool pressed) const {
    const bool enabled = !Control() || Control()->Enabled();
    if (!enabled) return fBmpNum != gnOneImage ? 1 : 0;
    if (pressed && fBmpNum == gnEnabDisabOverPress) return 3;
    if (mouseOver && fBmpNum >= gnEnabDisabOver) return 2;
    return 0;
}

// The picture is a strip of equal images. At a width of 64 with gnEnabDisabOverPress each is 16
// wide, and index 2 covers x from 32 to 48. Pixels left over by the division are not used. The
// caller owns the new bitmap.
std::unique_ptr<TBitmap> TaGlyph::CutImage(int index) const {
    TBitmap* src = fPicture->Bitmap();
    const int n = int(fBmpNum) + 1;
    TRect from;
    if (fArrangement == gaVertical) {
        const int h = src->Height() / n;
        from = TRect{0, index * h, src->Width(), (index + 1) * h};
    } else {
        const int w = src->Width() / n;
        from = TRect{index * w, 0, (index + 1) * w, src->Height()};
    }
    auto out = std::make_unique<TBitmap>(from.Width(), from.Height());
    out->Canvas()->CopyRect(TRect{0, 0, from.Width(), from.Height()}, src->Canvas(), from);
    out->SetTransparent(fTransparent);
    return out;
}

// Aligns within the whole client area; unlike DrawInternal for captions, it does not take off the
// face's shade.
TPoint TaGlyph::ImagePlace(int width, int height, bool pressed) const {
    const TRect client = Control() ? Control()->ClientRect() : TRect{};
    TPoint p{AlignD1(AlignHorz(), width, client.Width(), MarginLeft(), MarginRight()),
             AlignD1(AlignVert(), height, client.Height(), MarginTop(), MarginBottom())};
    if (fPressable && pressed) {
        ++p.X;
        ++p.Y;
    }
    return p;
}

void TaGlyph::DrawImg(TCanvas& canvas, bool mouseOver, bool pressed) {
    if (fPicture->Width() == 0 || fPicture->Height() == 0) return;
    auto img = CutImage(ImageIndex(mouseOver, pressed));
    const TPoint at = ImagePlace(img->Width(), img->Height(), pressed);
    const bool enabled = !Control() || Control()->Enabled();
    // Only a lone image has to be grayed for a disabled control; with more images, ImageIndex has
    // already chosen the disabled one.
    if (enabled || fBmpNum != gnOneImage)
        canvas.Draw(at.X, at.Y, img.get());
    else
        GrayBmp(canvas, at.X, at.Y, *img);
}

void TaGlyph::Assign(const TPersistent* source) {
    TaAlign::Assign(source);
    if (auto* g = dynamic_cast<const TaGlyph*>(source)) {
        fBmpNum = g->fBmpNum;
        fPicture->Assign(g->fPicture->Graphic());
        fTransparent = g->fTransparent;
        fPressable = g->fPressable;
        PictureChanged();
    }
}

// ------------------------------------------------------------------------------------------- TaFrame

TaFrame::TaFrame(TControl* control)
    : fControl(control), fWindowed(dynamic_cast<TWinControl*>(control) != nullptr) {}

void TaFrame::Changed() {
    if (OnChange)
        OnChange(this);
    else if (fControl)
        fControl->Invalidate();
}

void TaFrame::SetSides(TSides v) {
    if (fSides == v) return;
    fSides = v;
    Changed();
}

void TaFrame::SetNoBkground(bool v) {
    if (fNoBkground == v) return;
    fNoBkground = v;
    Changed();
}

void TaFrame::SetCorners(int v) {
    if (fCorners == v) return;
    fCorners = v;
    Changed();
}

// Sides without a line keep their edge: with sLeft and sTop and a pen of 2, the rectangle 0, 0,
// 50, 20 becomes 2, 2, 50, 20. DrawFrame thus fills the background right up to an open side.
void TaFrame::ClientMinusPen(TRect& rect, int penWidth) const {
    if (fSides & sLeft) rect.Left += penWidth;
    if (fSides & sTop) rect.Top += penWidth;
    if (fSides & sRight) rect.Right -= penWidth;
    if (fSides & sBottom) rect.Bottom -= penWidth;
}

TColor TaFrame::ParentBackground() const {
    if (fControl && fControl->Parent()) return fControl->Parent()->Color();
    return THEME ? THEME->cFormBk : clBtnFace;
}

// A positive radius takes the rounded path, where one RoundRect call draws background and outline
// and Sides plays no part; otherwise the background and each side are drawn separately. The answer
// still includes the pen's width, which ClientMinusPen takes off. Without a control it is an empty
// rectangle.
TRect TaFrame::DrawFrame(TCanvas& canvas, TColor bkOverride, const TFaceSet* face) {
    if (!fControl) return TRect{};
    const TRect client = fControl->ClientRect();
    const int w = client.Width(), h = client.Height();
    const bool enabled = fControl->Enabled();
    const TColor disabledBk = THEME ? THEME->cDisabledBk : clBtnFace;
    const int sw = face ? face->ShadeWidth() : 0;
    int radius = fCorners;
    if (radius < 0) radius = face ? face->RCorners() : 0;
    TExtPen* pen = face ? face->Pen() : nullptr;
    TBkground* brush = face ? face->Brush() : nullptr;

    // The fills below change the canvas brush, so both paths put this copy back before they
    // return.
    TBrush keepBrush;
    keepBrush.Assign(*canvas.Brush());
    auto fillParent = [&] {
        canvas.Brush()->SetBitmap(nullptr);
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(ParentBackground());
        canvas.FillRect(client);
    };

    if (radius > 0) {
        // A windowed control has no parent painting behind it, so the areas outside the rounded
        // corners must be filled here. For windowless controls the parent has already drawn there.
        if (fWindowed) fillParent();
        // The round shade goes first because the body is then drawn over it; the square path draws
        // its shade last.
        if (face && face->Shade()) face->Shade()->RoundShade(canvas, w, h, radius);
        if (fNoBkground) {
            canvas.Brush()->SetStyle(bsClear);
        } else if (enabled && brush) {
            canvas.Brush()->Assign(static_cast<const TBrush&>(*brush));
            // A brush bitmap would win over the colour, so it is removed before the override is
            // set.
            if (bkOverride != clNone) {
                canvas.Brush()->SetBitmap(nullptr);
                canvas.Brush()->SetColor(bkOverride);
            }
        } else {
            canvas.Brush()->SetBitmap(nullptr);
            canvas.Brush()->SetStyle(bsSolid);
            // An enabled control without a face brush keeps the colour the canvas brush has at
            // this point, which is the parent's if fillParent has run.
            canvas.Brush()->SetColor(enabled ? canvas.Brush()->Color() : disabledBk);
        }
        const TRect inner{0, 0, w - sw, h - sw};
        if (pen) pen->SetTo(canvas);
        // RoundRect outlines with whatever pen is current, so without a face pen the outline has
        // to be switched off.
        if (!pen) canvas.Pen()->SetStyle(psClear);
        canvas.RoundRect(0, 0, w - sw, h - sw, radius, radius);
        if (pen)
            pen->Restore(canvas);
        else
            canvas.Pen()->SetStyle(psSolid);
        canvas.Brush()->Assign(keepBrush);
        return inner;
    }

    TRect r = client;
    if (sw > 0) {
        r.Right -= sw;
        r.Bottom -= sw;
    }
    // The parent's colour is needed only where nothing else will paint: the inside with
    // NoBkground, or the strip behind the shade.
    if (fWindowed && (fNoBkground || sw > 0)) fillParent();
    const int pw = pen ? pen->Width() : 0;
    if (!fNoBkground) {
        TRect inside = r;
        ClientMinusPen(inside, pw);
        if (!enabled) {
            canvas.Brush()->SetBitmap(nullptr);
            canvas.Brush()->SetStyle(bsSolid);
            canvas.Brush()->SetColor(disabledBk);
            canvas.FillRect(inside);
        } else if (brush) {
            brush->Paint(canvas, inside, bkOverride);
        }
    }
    if (pen && pw > 0) {
        // A wide pen is centred on its line, so the lines move inwards by half its width. With a
        // pen of 3 and r.Right at 100, x1 = 1 covers columns 0 to 2 and x2 = 98 covers 97 to 99.
        const int half = pw / 2;
        const int x1 = half, y1 = half, x2 = r.Right - half - 1, y2 = r.Bottom - half - 1;
        pen->SetTo(canvas);
        auto line = [&](int ax, int ay, int bx, int by) {
            canvas.MoveTo(ax, ay);
            canvas.LineTo(bx, by);
        };
        // LineTo leaves out the end point with a one-pixel pen. The sides run clockwise, each
        // starting where the one before ended, so a full frame has closed corners; keep these
        // directions.
        if (fSides & sLeft) line(x1, y2, x1, y1);
        if (fSides & sTop) line(x1, y1, x2, y1);
        if (fSides & sRight) line(x2, y1, x2, y2);
        if (fSides & sBottom) line(x2, y2, x1, y2);
        pen->Restore(canvas);
    }
    if (face && face->Shade()) face->Shade()->SquareShade(canvas, r);
    canvas.Brush()->Assign(keepBrush);
    return r;
}

// The state's colour shows only on an enabled control, as DrawFrame uses the disabled background
// otherwise. Without a face, clNone means no override.
TRect TaFrame::DrawAct(TCanvas& canvas, bool mouseOver, bool pressed, bool selected, const TFaceActive* face) {
    const TColor bk = face ? face->GetActiveBkColors(mouseOver, pressed, selected) : clNone;
    return DrawFrame(canvas, bk, face);
}

// Copies the look alone and notifies once; the target keeps its own control, its Windowed value
// and its OnChange handler.
void TaFrame::Assign(const TPersistent* source) {
    auto* f = dynamic_cast<const TaFrame*>(source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    fSides = f->fSides;
    fNoBkground = f->fNoBkground;
    fCorners = f->fCorners;
    Changed();
}
