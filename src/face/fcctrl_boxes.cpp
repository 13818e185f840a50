// Group boxes, form bands, boxes and the image with its "No Image".

#include "face/fcctrl_boxes.h"

#include "face/face_theme.h"

namespace {
// Draws decorations in the colours, pens and fonts of face sets taken from the global THEME. A
// control's GetFace picks its set, its setters store a value and call Invalidate, and the drawing
// waits for the next Paint. Both group box classes end up in PaintGroupBox, which takes the
// frame's body colour from the control; ThemeChanged copies it there from the face beforehand.
// Without a theme the bands and the group box frame are skipped, while the image placeholder is
// still drawn.
constexpr TColor Silver = 0xC0C0C0;

// LineTo leaves out its end pixel, so the last line runs to Left - 1 to cover the bottom left
// corner. That corner and the top right one end up in the bottomRight colour.
void Frame3D(TCanvas& c, const TRect& r, TColor topLeft, TColor bottomRight) {
    c.Pen()->SetWidth(1);
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetColor(topLeft);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right - 1, r.Top);
    c.Pen()->SetColor(bottomRight);
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left - 1, r.Bottom - 1);
}
} // namespace

void PaintGroupBox(TControl& control, TCanvas& c, THAlignment captionAlign, int captionMargin, int corners) {
    const auto* face = THEME ? THEME->GroupBox : nullptr;
    if (!face) return;
    const int w = control.Width(), h = control.Height();
    const AnsiString caption = control.Caption();
    // The font has to be set before the caption is measured, as the gap and the frame's top depend
    // on its size.
    if (face->Font()) c.Font()->Assign(*face->Font());
    const int cx = caption.empty() ? 0 : c.TextWidth(caption);
    // An empty caption is measured as "Wg", so the frame's top stays at a text line's middle
    // instead of depending on an empty string. A height of 13 gives y0 = 7.
    const int cy = c.TextHeight(caption.empty() ? AnsiString("Wg") : caption);
    const int y0 = cy / 2 + 1;
    // A negative value takes the face's radius; 0 is a real choice and gives square corners.
    const int r = corners < 0 ? face->RCorners() : corners;
    const TColor color = control.Color();
    const bool classic = ThemeID == tiW98;
    if (classic) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(color);
        c.FillRect(TRect{0, y0, w, h});
        const TRect outer{0, y0, w, h};
        Frame3D(c, outer, clBtnShadow, clBtnHighlight);
        // The same frame one pixel further in with the colours swapped makes the two look like an
        // etched groove.
        Frame3D(c, TRect{1, y0 + 1, w - 1, h - 1}, clBtnHighlight, clBtnShadow);
    } else {
        const int sw = face->ShadeWidth();
        c.Pen()->SetWidth(1);
        c.Pen()->SetStyle(psSolid);
        // The shade is drawn first, shifted by sw, and the body then covers all but its right and
        // bottom edges. With w = 185 and sw = 2 the body ends at 183 and the shade at 185.
        if (sw > 0) {
            const TColor shade = face->Shade()->RColor();
            c.Pen()->SetColor(shade);
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(shade);
            if (r > 0)
                c.RoundRect(sw, sw + y0, w, h, r, r);
            else
                c.Rectangle(sw, sw + y0, w, h);
        }
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(color);
        c.Pen()->SetColor(face->Pen() ? face->Pen()->Color() : clGray);
        if (r > 0)
            c.RoundRect(0, y0, w - sw, h - sw, r, r);
        else
            c.Rectangle(0, y0, w - sw, h - sw);
    }
    if (cx > 0) {
        // The caption's gap in the top line.
        int x = captionMargin;
        // x must agree with the alignment given to DrawText below, or the gap and the text part.
        // With w = 185, cx = 40 and a margin of 16, right alignment gives 129, so the gap ends at
        // 169, the text rectangle's right edge.
        if (captionAlign == aCenter)
            x = w / 2 - cx / 2;
        else if (captionAlign == aRight)
            x = w - cx - captionMargin;
        c.Pen()->SetColor(color);
        c.MoveTo(x, y0);
        c.LineTo(x + cx, y0);
        // The classic groove is two pixels thick, so its second row is erased too.
        if (classic) {
            c.MoveTo(x, y0 + 1);
            c.LineTo(x + cx, y0 + 1);
        }
        TRect tr{captionMargin, 0, w - captionMargin, cy};
        const Cardinal align = captionAlign == aCenter ? DT_CENTER : captionAlign == aRight ? DT_RIGHT : DT_LEFT;
        c.SetTextTransparent(true);
        c.DrawText(caption, tr, align | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// ------------------------------------------------------------------------------------------ group boxes

template <class Base> JGroupBox<Base>::JGroupBox(TComponent* owner) : Base(owner) {
    this->SetBounds(0, 0, 185, 105);
    // During construction this call runs JGroupBox's own version, which gives a new box the face's
    // colour at once.
    ThemeChanged();
}

template <class Base> TFaceSet* JGroupBox<Base>::GetFace() const {
    return THEME ? THEME->GroupBox : nullptr;
}

template <class Base> void JGroupBox<Base>::SetCaptionAlign(THAlignment v) {
    fCaptionAlign = v;
    this->Invalidate();
}

template <class Base> void JGroupBox<Base>::SetCaptionMargin(int v) {
    fCaptionMargin = v;
    this->Invalidate();
}

template <class Base> void JGroupBox<Base>::SetCorners(int v) {
    fCorners = v;
    this->Invalidate();
}

template <class Base> void JGroupBox<Base>::ThemeChanged() {
    // A colour set by hand lasts only until the next call; without a face the present colour
    // stays.
    if (const TFaceSet* face = GetFace()) this->SetColor(face->Brush()->Color());
    this->Invalidate();
}

template <class Base> void JGroupBox<Base>::Paint() {
    PaintGroupBox(*this, *this->Canvas(), fCaptionAlign, fCaptionMargin, fCorners);
}

// The template's bodies are in this file and the header declares these two instances extern, so
// another Base needs its own line here.
template class JGroupBox<JFaceGrfControl>;
template class JGroupBox<JFaceWinControl>;

TfcGroupBox::TfcGroupBox(TComponent* owner) : JGroupBox(owner) {
    SetControlStyle(ControlStyle() & ~TControlStyle(csDoubleClicks));
}

TfcWinGroupBox::TfcWinGroupBox(TComponent* owner) : JGroupBox(owner) {
    // Replaces the inherited style set as a whole. csOpaque holds because Paint fills the entire
    // client area.
    SetControlStyle(csAcceptsControls | csClickEvents | csOpaque);
}

void TfcWinGroupBox::Dispatch(TMessage& m) {
    // A result of 1 reports the background as erased; Paint fills it anyway, and erasing first
    // would flicker.
    if (m.Msg == WM_ERASEBKGND) {
        m.Result = 1;
        return;
    }
    JFaceWinControl::Dispatch(m);
}

void TfcWinGroupBox::Paint() {
    TCanvas& c = *Canvas();
    c.Brush()->SetStyle(bsSolid);
    // The frame leaves the strip above its top line and the outside of rounded corners unpainted,
    // so this fill must come first.
    c.Brush()->SetColor(Parent() ? Parent()->Color() : THEME ? THEME->cFormBk : clBtnFace);
    c.FillRect(TRect{0, 0, Width(), Height()});
    JGroupBox::Paint();
}

// ---------------------------------------------------------------------------------------------- bands

THead::THead(TComponent* owner) : JFaceGrfControl(owner), fCaption(std::make_unique<TaCaption>(this)) {
    SetBounds(0, 0, 200, 33);
    SetAlign(alTop);
}

THead::~THead() = default;

TFaceSet* THead::GetFace() const {
    return THEME ? THEME->FormHeader : nullptr;
}

void THead::SetLine(bool v) {
    fLine = v;
    Invalidate();
}

void THead::Paint() {
    const TFaceSet* face = GetFace();
    if (!face) return;
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    // With the line on, the fill leaves the bottom row to it: at a height of 33 it covers rows 0
    // to 31 and the line lies on row 32.
    face->Brush()->Paint(c, TRect{0, 0, w, fLine ? h - 1 : h});
    if (fLine && face->Pen()) {
        face->Pen()->SetTo(c);
        c.MoveTo(0, h - 1);
        c.LineTo(w, h - 1);
        face->Pen()->Restore(c);
    }
    fCaption->DrawTxt(c, false, face);
}

TFoot::TFoot(TComponent* owner) : JFaceGrfControl(owner) {
    SetBounds(0, 0, 200, 33);
    SetAlign(alBottom);
}

TFaceSet* TFoot::GetFace() const {
    return THEME ? THEME->FormFooter : nullptr;
}

void TFoot::SetLine(bool v) {
    fLine = v;
    Invalidate();
}

void TFoot::Paint() {
    const TFaceSet* face = GetFace();
    if (!face) return;
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    // Mirrors THead: here the line takes row 0, so the fill starts at row 1.
    face->Brush()->Paint(c, TRect{0, fLine ? 1 : 0, w, h});
    if (fLine && face->Pen()) {
        face->Pen()->SetTo(c);
        c.MoveTo(0, 0);
        c.LineTo(w, 0);
        face->Pen()->Restore(c);
    }
}

// ----------------------------------------------------------------------------------------- TBox, image

TBox::TBox(TComponent* owner) : JFaceGrfJanus(owner, J_Box1), fFrame(std::make_unique<TaFrame>(this)) {
    SetBounds(0, 0, 185, 105);
}

TBox::~TBox() = default;

void TBox::Paint() {
    fFrame->DrawFrm(*Canvas(), GetFace());
}

void TImageEx::Paint() {
    const TGraphic* g = Picture()->Graphic();
    // A graphic with no width or no height counts as no picture and gets the placeholder.
    if (g && g->Width() > 0 && g->Height() > 0) {
        TImage::Paint();
        return;
    }
    TCanvas& c = *ControlCanvas();
    if (THEME && THEME->Label1 && THEME->Label1->Font()) c.Font()->Assign(*THEME->Label1->Font());
    // Set after Assign, which would otherwise replace the colour with the label font's.
    c.Font()->SetColor(Silver);
    c.SetTextTransparent(true);
    TRect r{0, 0, Width(), Height()};
    c.DrawText("No Image", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    c.Brush()->SetStyle(bsSolid);
    // FrameRect draws its border with the brush, not the pen.
    c.Brush()->SetColor(Silver);
    c.FrameRect(r);
}
