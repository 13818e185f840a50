// Panels, bevels, shapes, images, paint boxes, splitters, radio groups, scroll boxes and timers.

#include <QFrame>
#include <QScrollArea>
#include <QTimer>
#include <cmath>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/qt_private.inl"

// --------------------------------------------------------------------------------------------- TPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetControlStyle(ControlStyle() | csAcceptsControls | csSetCaption | csOpaque);
}

// The bevels and the border decide how far ClientRect is inset, so the setters for them realign
// the children as well as repaint. Without Realign, aligned children would keep places worked out
// from the old inset.
void TCustomPanel::SetBevelInner(TBevelCut v) {
    fBevelInner = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
    fBevelOuter = v;
    Realign();
    Invalidate();
}

// Widths below 1 become 1, so a bevel is removed by setting its cut to bvNone and not by a width
// of 0.
void TCustomPanel::SetBevelWidth(int v) {
    fBevelWidth = std::max(1, v);
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
    fBorderWidth = std::max(0, v);
    Realign();
    Invalidate();
}

// Only the caption moves with the alignment and ClientRect does not depend on it, so a repaint is
// enough here.
void TCustomPanel::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}

// The area left for children: the whole panel less the border and one bevel width for each cut
// other than bvNone. bvSpace counts too, as it takes room without drawing. With a border of 2, one
// bevel of width 1 and a size of 185 by 41, the inset is 3 and the result is (3, 3, 182, 38).
TRect TCustomPanel::ClientRect() const {
    TRect r = Rect(0, 0, Width(), Height());
    int inset =
        fBorderWidth + (fBevelOuter != bvNone ? fBevelWidth : 0) + (fBevelInner != bvNone ? fBevelWidth : 0);
    InflateRect(r, -inset, -inset);
    // A panel smaller than twice its inset would give crossed edges: at width 4 and inset 3, Left
    // is 3 and Right is 1. Such a side is cut to zero length instead.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    // Works on r by reference, one pixel ring per pass, so the border and the inner bevel start
    // from what the outer one has left. The order outer, border, inner must match the sum in
    // ClientRect.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        for (int i = 0; i < fBevelWidth; ++i) {
            if (cut == bvSpace) {
                InflateRect(r, -1, -1);
                continue;
            }
            c->DrawEdge(r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | 0x2000);
        }
    };
    bevel(fBevelOuter);
    InflateRect(r, -fBorderWidth, -fBorderWidth);
    bevel(fBevelInner);
    if (!Caption().empty()) {
        // The canvas gets a copy of the font, so the grey set below for a disabled panel does not
        // touch the panel's own Font.
        c->Font()->Assign(*Font());
        c->Brush()->SetStyle(bsClear);
        Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
        if (fAlignment == taCenter)
            flags |= DT_CENTER;
        else if (fAlignment == taRightJustify)
            flags |= DT_RIGHT;
        if (!Enabled()) c->Font()->SetColor(clGrayText);
        c->DrawText(Caption(), r, flags);
    }
}

// --------------------------------------------------------------------------------------------- TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    fShape = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
    fStyle = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* c = Canvas();
    // c1 is the colour for the top and left edges, c2 for the bottom and right. Swapping shadow
    // and highlight is all that tells a lowered bevel from a raised one.
    TColor c1 = fStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor c2 = fStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    auto hline = [&](int y, TColor col) {
        c->Brush()->SetColor(col);
        c->FillRect(Rect(0, y, w, y + 1));
    };
    auto vline = [&](int x, TColor col) {
        c->Brush()->SetColor(col);
        c->FillRect(Rect(x, 0, x + 1, h));
    };
    c->Brush()->SetStyle(bsSolid);
    switch (fShape) {
    case bsBox: {
        c->Brush()->SetColor(c1);
        c->FillRect(Rect(0, 0, w, 1));
        c->FillRect(Rect(0, 0, 1, h));
        // Painted second, so c2 owns the two corners where the colours meet, top right and bottom
        // left.
        c->Brush()->SetColor(c2);
        c->FillRect(Rect(0, h - 1, w, h));
        c->FillRect(Rect(w - 1, 0, w, h));
        break;
    }
    // Two one-pixel frames, the second shifted by one pixel right and down, make a groove or a
    // ridge. At 50 by 50 the first covers 0 to 48 and the second 1 to 49, and the second wins
    // where they cross.
    case bsFrame: {
        c->Brush()->SetColor(c1);
        c->FrameRect(Rect(0, 0, w - 1, h - 1));
        c->Brush()->SetColor(c2);
        c->FrameRect(Rect(1, 1, w, h));
        break;
    }
    case bsTopLine:
        hline(0, c1);
        hline(1, c2);
        break;
    case bsBottomLine:
        hline(h - 2, c1);
        hline(h - 1, c2);
        break;
    case bsLeftLine:
        vline(0, c1);
        vline(1, c2);
        break;
    case bsRightLine:
        vline(w - 2, c1);
        vline(w - 1, c2);
        break;
    // Draws nothing; the control only takes up room.
    case bsSpacer:
        break;
    }
}

// ---------------------------------------------------------------------------------------------- TShape

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), fPen(std::make_unique<TPen>()), fBrush(std::make_unique<TBrush>()) {
    SetBounds(0, 0, 65, 65);
    // The shape owns its pen and brush, and Paint copies them to the canvas. These hooks make a
    // change to either one show.
    fPen->OnChange = [this](TObject*) { Invalidate(); };
    fBrush->OnChange = [this](TObject*) { Invalidate(); };
}

void TShape::SetShape(TShapeType v) {
    fShape = v;
    Invalidate();
}

void TShape::Paint() {
    TCanvas* c = Canvas();
    c->Pen()->Assign(*fPen);
    c->Brush()->Assign(*fBrush);
    int pw = fPen->Width();
    // Pulls the outline in by half the pen so that a thick line stays inside the control. A pen of
    // 3 on a 65 by 65 shape gives x = 1 and w = 63, so the figure runs from 1 to 64.
    int x = pw / 2, y = pw / 2, w = Width() - pw + 1, h = Height() - pw + 1;
    // A pen of width 0 would make w one larger than the control; taking 1 off gives the same box
    // as a pen of width 1.
    if (pw == 0) {
        --w;
        --h;
    }
    // The equal-sided shapes use the shorter side and are centred along the longer one: in a box
    // 65 wide and 41 high, s is 41 and x moves by 12.
    if (fShape == stSquare || fShape == stRoundSquare || fShape == stCircle) {
        int s = std::min(w, h);
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    switch (fShape) {
    case stRectangle:
    case stSquare:
        c->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare:
        c->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4);
        break;
    case stEllipse:
    case stCircle:
        c->Ellipse(x, y, x + w, y + h);
        break;
    }
}

// ---------------------------------------------------------------------------------------------- TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), fPicture(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 105, 105);
    // Shared by the picture and its bitmap, so that a change made through either one resizes an
    // auto-sized image and repaints it. A picture without width leaves the bounds alone, or the
    // control would shrink to nothing.
    auto changed = [this](TObject*) {
        if (fAutoSize && fPicture->Width() > 0)
            SetBounds(Left(), Top(), fPicture->Width(), fPicture->Height());
        Invalidate();
    };
    fPicture->OnChange = changed;
    fPicture->Bitmap()->OnChange = changed;
    // Lets a program draw on the bitmap's canvas with no picture loaded: an empty bitmap first
    // gets the control's current size, 105 by 105 by default. The second function repaints the
    // control.
    fPicture->Bitmap()->Canvas()->SetLazyTarget(
        [this]() -> QImage* {
            TBitmap* b = fPicture->Bitmap();
            if (b->Empty()) b->SetSize(Width(), Height());
            return b->MutableImage();
        },
        [this] { Invalidate(); });
}

TImage::~TImage() = default;

void TImage::SetStretch(bool v) {
    fStretch = v;
    Invalidate();
}

void TImage::SetCenter(bool v) {
    fCenter = v;
    Invalidate();
}

void TImage::SetProportional(bool v) {
    fProportional = v;
    Invalidate();
}

void TImage::SetTransparent(bool v) {
    fTransparent = v;
    fPicture->Bitmap()->SetTransparent(v);
    Invalidate();
}

// Turning this on fits the control to the picture at once; turning it off keeps the size it has by
// then.
void TImage::SetAutoSize(bool v) {
    fAutoSize = v;
    if (v && fPicture->Width() > 0) SetBounds(Left(), Top(), fPicture->Width(), fPicture->Height());
}

// Where the picture goes within the control. Stretch alone fills the control and ignores the
// picture's shape; Proportional alone only shrinks a picture that is too large; both together also
// enlarge it. A 210 by 100 picture, proportional in 105 by 105, gets the scale 0.5 and becomes 105
// by 50, and Center then puts it at y = 27.
TRect TImage::DestRect() const {
    int pw = fPicture->Width(), ph = fPicture->Height(), w = Width(), h = Height();
    if (fStretch || (fProportional && (pw > w || ph > h))) {
        // A picture with no width or height takes the other branch, which avoids dividing by zero.
        if (fProportional && pw > 0 && ph > 0) {
            double xs = double(w) / pw, ys = double(h) / ph, s = std::min(xs, ys);
            pw = int(std::lround(pw * s));
            ph = int(std::lround(ph * s));
        } else {
            pw = w;
            ph = h;
        }
    }
    int x = 0, y = 0;
    if (fCenter) {
        // Negative for a picture larger than the control, which then shows its middle part: 200
        // wide in 105 starts at -47.
        x = (w - pw) / 2;
        y = (h - ph) / 2;
    }
    return Bounds(x, y, pw, ph);
}

void TImage::Paint() {
    TBitmap* b = fPicture->Bitmap();
    if (b->Empty()) return;
    TCanvas* c = ControlCanvas();
    TRect d = DestRect();
    if (d.Width() == b->Width() && d.Height() == b->Height())
        c->Draw(d.Left, d.Top, b);
    else
        c->StretchDraw(d, b);
}

// -------------------------------------------------------------------------------------------- TPaintBox

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
    // Set before each OnPaint, so the handler starts from the control's font and colour whatever
    // it left on the canvas last time. The pen is not reset.
    ControlCanvas()->Font()->Assign(*Font());
    ControlCanvas()->Brush()->SetColor(Color());
    if (OnPaint) OnPaint(this);
}

// -------------------------------------------------------------------------------------------- TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

void TSplitter::Paint() {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

// Finds the control to resize: a visible sibling with the splitter's own alignment whose edge
// touches it exactly. For alLeft, a panel at 0 of width 120 matches a splitter at 120; a gap of
// one pixel does not. The first match in the parent's order wins, and other alignments give null,
// which leaves dragging without effect.
TControl* TSplitter::FindTarget() const {
    TWinControl* p = Parent();
    if (!p) return nullptr;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        switch (Align()) {
        case alLeft:
            if (c->Left() + c->Width() == Left()) return c;
            break;
        case alRight:
            if (c->Left() == Left() + Width()) return c;
            break;
        case alTop:
            if (c->Top() + c->Height() == Top()) return c;
            break;
        case alBottom:
            if (c->Top() == Top() + Height()) return c;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    TGraphicControl::MouseDown(b, s, x, y);
    if (b != mbLeft) return;
    fTarget = FindTarget();
    if (!fTarget) return;
    bool horz = Align() == alLeft || Align() == alRight;
    // Measured in the parent's coordinates, since the splitter itself moves as its neighbour is
    // resized and its own coordinates would shift under the mouse.
    TPoint p = ClientToParent({x, y});
    fDownPos = horz ? p.X : p.Y;
    fStartSize = horz ? fTarget->Width() : fTarget->Height();
}

void TSplitter::MouseMove(TShiftState s, int x, int y) {
    TGraphicControl::MouseMove(s, x, y);
    if (!fTarget || !(s & ssLeft)) return;
    bool horz = Align() == alLeft || Align() == alRight;
    TPoint p = ClientToParent({x, y});
    int delta = (horz ? p.X : p.Y) - fDownPos;
    // A target on the right or at the bottom grows as the mouse moves towards the left or the top.
    // Dragging from 500 to 480 beside a right-aligned target of 200 gives a delta of 20 and a size
    // of 220.
    if (Align() == alRight || Align() == alBottom) delta = -delta;
    // Counted from the size at the press and not from the present one, so repeated moves do not
    // add up and the edge meets the mouse again after being held at fMinSize.
    int size = std::max(fMinSize, fStartSize + delta);
    bool accept = true;
    if (OnCanResize) OnCanResize(this, size, accept);
    // A refusal skips this move only; the drag goes on and the next move asks again.
    if (!accept) return;
    if (horz)
        fTarget->SetWidth(size);
    else
        fTarget->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TGraphicControl::MouseUp(b, s, x, y);
    // Told once for each press that found a target, even when the mouse never moved.
    if (fTarget && OnMoved) OnMoved(this);
    fTarget = nullptr;
}

// ----------------------------------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), fItems(std::make_unique<TStringList>()) {
    fItems->OnChange = [this](TObject*) { UpdateButtons(); };
}

TRadioGroup::~TRadioGroup() {
    // Cuts the hook so that changes to the list during destruction cannot reach UpdateButtons.
    fItems->OnChange = nullptr;
}

TStrings* TRadioGroup::Items() const {
    return fItems.get();
}

// Makes the buttons match Items, reusing those that exist: going from 5 items to 3 deletes the
// last two and sets the captions of the rest. The selection is kept by position and not by text,
// so inserting an item above it leaves the same index on another caption.
void TRadioGroup::UpdateButtons() {
    // Keeps the SetChecked calls below from being taken for clicks by the buttons' handlers.
    fUpdating = true;
    while (int(fButtons.size()) > fItems->Count()) {
        delete fButtons.back();
        fButtons.pop_back();
    }
    while (int(fButtons.size()) < fItems->Count()) {
        auto* b = new TRadioButton(nullptr);
        b->SetParent(this);
        // The captured index stays right because buttons are added and removed only at the end of
        // fButtons.
        size_t index = fButtons.size();
        b->OnClick = [this, index](TObject*) {
            if (fUpdating) return;
            // fItemIndex is set before Click, so handlers read the new choice. Clicking the button
            // already chosen reports nothing.
            if (fButtons[index]->Checked() && fItemIndex != int(index)) {
                fItemIndex = int(index);
                Click();
            }
        };
        fButtons.push_back(b);
    }
    for (size_t i = 0; i < fButtons.size(); ++i) {
        fButtons[i]->SetCaption(fItems->Strings(int(i)));
        fButtons[i]->SetChecked(int(i) == fItemIndex);
    }
    // An index past the end has matched no button in the loop above, so all are unchecked and the
    // selection becomes -1, without a Click.
    if (fItemIndex >= int(fButtons.size())) fItemIndex = -1;
    fUpdating = false;
    ArrangeButtons();
}

// Fills column by column. Five buttons in 2 columns make 3 rows, rounded up, so button 3 starts
// the second column at row 0. The early return for no buttons also keeps rows from being a zero
// divisor.
void TRadioGroup::ArrangeButtons() {
    if (fButtons.empty()) return;
    TRect cr = ClientRect();
    int cols = std::max(1, fColumns);
    int rows = (int(fButtons.size()) + cols - 1) / cols;
    int colWidth = (cr.Width() - 8) / cols;
    int rowHeight = std::max(1, (cr.Height() - 4) / rows);
    for (size_t i = 0; i < fButtons.size(); ++i) {
        int col = int(i) / rows, row = int(i) % rows;
        fButtons[i]->SetBounds(cr.Left + 6 + col * colWidth, cr.Top + 2 + row * rowHeight, colWidth - 2,
                               std::min(rowHeight, 17));
    }
}

// An index outside the list means no selection, so Items must be filled before this is set. A
// change made here does not call Click, as fUpdating silences the buttons.
void TRadioGroup::SetItemIndex(int v) {
    if (v < -1 || v >= fItems->Count()) v = -1;
    fItemIndex = v;
    fUpdating = true;
    for (size_t i = 0; i < fButtons.size(); ++i)
        fButtons[i]->SetChecked(int(i) == v);
    fUpdating = false;
}

void TRadioGroup::SetColumns(int v) {
    fColumns = std::clamp(v, 1, 16);
    ArrangeButtons();
}

void TRadioGroup::Resize() {
    ArrangeButtons();
    TCustomGroupBox::Resize();
}

// ------------------------------------------------------------------------------------------ TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetControlStyle(ControlStyle() | csAcceptsControls);
}

void TScrollBox::InitWidget() {
    if (auto* a = dynamic_cast<QScrollArea*>(fWidget))
        a->setFrameShape(fBorderStyle == bsNoneStyle ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
    fBorderStyle = v;
    // Before the widget exists the style is only stored.
    if (fWidget) InitWidget();
}

// ---------------------------------------------------------------------------------------------- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
    // The connection made in Update has the QTimer as its context, so it goes with the timer and
    // cannot call into a destroyed object.
    delete fTimer;
}

// Called by each setter, so they may come in any order: the timer runs once it is enabled and has
// an interval above 0 and a handler. Losing one of these stops the QTimer but keeps it for the
// next start.
void TTimer::Update() {
    bool run = fEnabled && fInterval > 0 && fOnTimer;
    if (!run) {
        if (fTimer) static_cast<QTimer*>(fTimer)->stop();
        return;
    }
    // The application object must exist before a QTimer can run.
    detail::EnsureApp();
    if (!fTimer) {
        auto* t = new QTimer;
        QObject::connect(t, &QTimer::timeout, t, [this] {
            detail::Guarded(this, [&] {
                if (fOnTimer) fOnTimer(this);
            });
        });
        fTimer = t;
    }
    auto* t = static_cast<QTimer*>(fTimer);
    // Starting a running QTimer begins its interval afresh, so setting a property halfway through
    // puts off the next tick by a full interval.
    t->start(int(fInterval));
}

void TTimer::SetEnabled(bool v) {
    fEnabled = v;
    Update();
}

void TTimer::SetInterval(Cardinal v) {
    fInterval = v;
    Update();
}

// An empty handler stops the timer, though Enabled keeps its value.
void TTimer::SetOnTimer(TNotifyEvent e) {
    fOnTimer = std::move(e);
    Update();
}
