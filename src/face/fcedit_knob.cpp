// Boxed edits: the frame box, the knob button, the knob edit and the two ready knob edits.

#include "face/face_theme.h"
#include "face/fcctrl_calendar.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {
// The system's border height, four of which stand round a knob's image in its box.
constexpr int BorderHeight = 1;
// The knob stands this far inside its box.
constexpr int KnobInset = 2;
// Milliseconds: a step goes out on the press, the next after 400, then one every 100. A knob held
// for one second gives 8 steps, at 0, 400, 500 and so on to 1000.
constexpr Cardinal FirstRepeat = 400, NextRepeat = 100;

// Fills x0 up to but not including x1, so two lines that share an end meet without overlapping. An
// empty or reversed range draws nothing. The canvas brush stays changed, so callers set it again
// before their own fills.
void HLine(TCanvas& c, int x0, int x1, int y, TColor color) {
    if (x1 <= x0) return;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(color);
    c.FillRect(TRect{x0, y, x1, y + 1});
}

void VLine(TCanvas& c, int x, int y0, int y1, TColor color) {
    if (y1 <= y0) return;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(color);
    c.FillRect(TRect{x, y0, x + 1, y1});
}

// While the component is being streamed in, its properties arrive one by one; WKnopkaKind then
// only stores the kind and Loaded builds the knob.
bool Reading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading);
}

// The kinds whose knob has an up and a down half. They must stay the same kinds that KnopkaBitmap
// maps to bkeScroll; knopRolDate is absent because its knob opens a calendar.
bool RollingKind(TKnopkaKind k) {
    return k == knopRolNumber || k == knopRolMoney || k == knopRolHMTime || k == knopRolDuration ||
           k == knopRolYear;
}
} // namespace

// Null, without a theme or for a kind with no image, makes TKnopka hide itself. The bitmap stays
// the theme's: the knob keeps only the pointer.
TBtnBitmap* KnopkaBitmap(TKnopkaKind kind) {
    if (!THEME) return nullptr;
    switch (kind) {
    case knopEllipsis:
        return THEME->bkeEllipsis;
    case knopRolNumber:
    case knopRolMoney:
    case knopRolHMTime:
    case knopRolDuration:
    case knopRolYear:
        return THEME->bkeScroll;
    case knopRolDate:
        return THEME->bkeDate;
    case knopPickString:
    case knopPickLookup:
    case knopPickRecord:
        return THEME->bkeCombo;
    case knopFind:
        return THEME->bkeFind;
    case knopFilter:
        return THEME->bkeFilter;
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------------------------------------ TVistaBox

TVistaBox::TVistaBox(TComponent* owner, JEditVista* edit) : TCustomControl(owner), fEdit(edit) {
    SetParentColor(false);
    SetTabStop(false);
    if (const TFaceSet* face = edit->GetFace()) SetColor(face->Brush()->Color());
}

// Either side may go first. Clearing the edit's fBox here stops the edit's destructor from
// deleting the box a second time.
TVistaBox::~TVistaBox() {
    Destroying();
    // The edit forgets its box; the box's children (the edit among them) go with it.
    if (fEdit) fEdit->fBox = nullptr;
    fEdit = nullptr;
}

JEditButton* TVistaBox::GetJEditButton() const {
    return dynamic_cast<JEditButton*>(fEdit);
}

// Box and edit pass visibility to each other; fLayingOut is set around the forwarded call so that
// it does not come back.
void TVistaBox::SetVisible(bool v) {
    TCustomControl::SetVisible(v);
    if (fEdit && !fEdit->fLayingOut) {
        fEdit->fLayingOut = true;
        fEdit->SetVisible(v);
        fEdit->fLayingOut = false;
    }
}

// Covers a size change that did not come through the edit, such as alignment in the window.
void TVistaBox::Resize() {
    TCustomControl::Resize();
    if (fEdit && !fEdit->fLayingOut) fEdit->LayoutInBox();
}

void TVistaBox::AlignControls(TControl*, TRect&) {
    // The box places its edit and knob itself.
}

void TVistaBox::Dispatch(TMessage& m) {
    // The box paints its whole area in Paint; erasing does nothing more.
    if (m.Msg == WM_ERASEBKGND) {
        m.Result = 1;
        return;
    }
    TCustomControl::Dispatch(m);
}

void TVistaBox::Paint() {
    TCanvas& c = *Canvas();
    const TFaceSet* face = fEdit ? fEdit->GetFace() : nullptr;
    if (!face) return;
    const int w = Width(), h = Height();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(face->Brush()->Color());
    c.FillRect(TRect{0, 0, w, h});
    if (fEdit->InGrid() || !fEdit->Knopka() || !face->Border()) return;
    // The frame round the knob area continues the edit's frame: the edit ends where the knob area starts.
    const TBorder& b = *face->Border();
    // The edit stands at the box's left end, so its width is the x where the knob area begins.
    const int x0 = fEdit->Width();
    HLine(c, x0, w, 0, b.OutLT);
    HLine(c, x0, w - 1, 1, b.InsLT);
    HLine(c, x0, w, h - 1, b.OutRB);
    HLine(c, x0, w - 1, h - 2, b.InsRB);
    // Drawn last, the right-hand lines own the corners they share with the horizontal ones.
    VLine(c, w - 1, 0, h, b.OutRB);
    VLine(c, w - 2, 1, h - 1, b.InsRB);
}

// -------------------------------------------------------------------------------------------- TKnopka

TKnopka::TKnopka(TComponent* owner, JEditButton* edit) : TCustomControl(owner), fEdit(edit) {
    SetCursor(crHandPoint);
    SetTabStop(false);
    // Without this a quick second press would arrive as a double click instead of a press, and
    // fast clicking on a spin knob would lose steps.
    SetControlStyle(ControlStyle() & ~csDoubleClicks);
}

void TKnopka::SetBitmap(TBtnBitmap* bitmap) {
    fBitmap = bitmap;
    SetVisible(bitmap != nullptr);
    SetBtnBounds();
    Invalidate();
}

// The image dictates the height, whatever SetBounds asked for. With an image 16 wide and 18 high
// in a box 110 wide, the box becomes 22 high and the knob stands at x 92, y 2, exactly where
// LayoutInBox ends the edit (110 - 18), with 2 pixels left on the right for the frame.
void TKnopka::SetBtnBounds() {
    TWinControl* p = Parent();
    if (!fBitmap || !p) return;
    const int ih = fBitmap->RImageHeight();
    const int h = ih + 4 * BorderHeight;
    int inset = 0;
    if (auto* box = dynamic_cast<TVistaBox*>(p)) {
        inset = KnobInset;
        if (box->Height() != h) box->SetBounds(box->Left(), box->Top(), box->Width(), h);
    } else if (p->Height() != h) {
        p->SetHeight(h);
    }
    SetBounds(p->ClientWidth() - fBitmap->Width() - inset, inset, fBitmap->Width(), ih);
}

void TKnopka::wOff(bool v) {
    if (fOff == v) return;
    fOff = v;
    Invalidate();
    fEdit->KnopkaStateChanged();
}

void TKnopka::wMarked(bool v) {
    if (fMarked == v) return;
    fMarked = v;
    Invalidate();
}

void TKnopka::SetEnabled(bool v) {
    if (v == Enabled()) return;
    TCustomControl::SetEnabled(v);
    Invalidate();
    fEdit->KnopkaStateChanged();
}

// 1 is the upper half, -1 the lower, 0 outside. For an odd height the lower half gets the extra
// row: of 17 rows, 0 to 7 are upper and 8 to 16 lower.
int TKnopka::PartAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return y < Height() / 2 ? 1 : -1;
}

void TKnopka::Paint() {
    if (!fBitmap) return;
    // Marking inverts the highlight: a marked knob looks hot while the pointer is away and plain
    // while it is over the knob.
    const bool hot = (fHot != 0) != fMarked;
    const int row = fBitmap->DrawRow(KnobEnabled(), hot, fPressed, false);
    const int w = fBitmap->Width(), ih = fBitmap->RImageHeight();
    TBitmap image(w, ih);
    // The bitmap holds the state images one below another; row 2 of images 18 high is copied from
    // y 36 to 54.
    image.Canvas()->CopyRect(TRect{0, 0, w, ih}, fBitmap->Canvas(), TRect{0, row * ih, w, (row + 1) * ih});
    image.SetTransparent(fBitmap->TransparentFlag());
    Canvas()->Draw(0, 0, &image);
}

void TKnopka::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_ERASEBKGND:
        m.Result = 1;
        return;
    case CM_MOUSEENTER: {
        const TPoint p = ScreenToClient(Mouse->CursorPos());
        fHot = PartAt(p.X, p.Y);
        // The pointer may have moved off again before the message is handled; the upper half is
        // then taken, so that the knob still counts as hot until CM_MOUSELEAVE.
        if (fHot == 0) fHot = 1;
        Invalidate();
        break;
    }
    case CM_MOUSELEAVE:
        fHot = 0;
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
}

void TKnopka::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseDown(b, s, x, y);
    if (!KnobEnabled() || !fBitmap) return;
    if (b == mbRight) {
        RightMouseButton();
        return;
    }
    if (b != mbLeft) return;
    // The edit must have the focus before the knob acts on it. If the focus does not arrive, the
    // press is dropped and no value changes.
    if (fEdit->CanFocus() && !fEdit->Focused()) fEdit->SetFocus();
    if (!fEdit->Focused()) return;
    fPressed = y < Height() / 2 ? 1 : -1;
    fCaptured = true;
    Invalidate();
    switch (fBitmap->Kind()) {
    case bkeCombo:
        // A combo knob acts on the press. It leaves fClickArmed alone, so the Click that follows
        // does not act again.
        fEdit->KnopkaClicked(fEdit);
        break;
    case bkeScroll:
        // Remembers the half that was pressed; fPressed goes on following the pointer, and
        // RepeatTick compares the two.
        fRepeatPart = fPressed;
        SendSpinKey();
        if (!fTimer) {
            fTimer = new TTimer(this);
            fTimer->SetEnabled(false);
            fTimer->SetOnTimer([this](TObject*) { RepeatTick(); });
        }
        fTimer->SetInterval(FirstRepeat);
        fTimer->SetEnabled(true);
        break;
    default:
        // The other kinds act on the completed click, in Click.
        fClickArmed = true;
        break;
    }
}

void TKnopka::MouseMove(TShiftState s, int x, int y) {
    TCustomControl::MouseMove(s, x, y);
    const int part = PartAt(x, y);
    bool changed = false;
    // Part 0 is ignored here because CM_MOUSELEAVE clears the highlight.
    if (part != 0 && part != fHot) {
        fHot = part;
        changed = true;
    }
    // While the button is held, sliding off the pressed half or off the knob changes fPressed, and
    // the next RepeatTick ends the repeat. Sliding back does not restart the timer; that takes a
    // new press.
    if (fCaptured && (s & ssLeft) && part != fPressed) {
        fPressed = part;
        changed = true;
    }
    if (changed) Invalidate();
}

void TKnopka::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseUp(b, s, x, y);
    if (b != mbLeft) return;
    fPressed = 0;
    fCaptured = false;
    StopRepeat();
    Invalidate();
}

void TKnopka::Click() {
    TCustomControl::Click();
    if (!fClickArmed) return;
    // Cleared before the call, because the handler may open a popup or a window and must not be
    // entered again by the same click.
    fClickArmed = false;
    if (KnobEnabled()) fEdit->KnopkaClicked(fEdit);
}

// The step travels the same road as an arrow key, so the edit has one place that rolls values.
// KnopkaKeyBit tells it that the knob sent the key, and the modifiers are read afresh for each
// step, so pressing Ctrl during a repeat changes the following steps.
void TKnopka::SendSpinKey() {
    Word key = Word((fRepeatPart > 0 ? VK_UP : VK_DOWN) | KnopkaKeyBit);
    fEdit->KeyDown(key, EventShiftState());
}

void TKnopka::RepeatTick() {
    fTimer->SetInterval(NextRepeat);
    if (fPressed != fRepeatPart || !fCaptured || !KnobEnabled()) {
        StopRepeat();
        return;
    }
    try {
        SendSpinKey();
    } catch (const std::exception& e) {
        // The timer stops before the error is shown; otherwise it would go on stepping, and
        // failing, behind the message.
        StopRepeat();
        if (Application) Application->HandleException(this, e);
    }
}

void TKnopka::StopRepeat() {
    if (fTimer) fTimer->SetEnabled(false);
}

void TKnopka::RightMouseButton(TControl* control) {
    if (!KnobEnabled()) return;
    // With no control given, the popup belongs to the knob's parent, normally the box, so it lines
    // up with the whole field and not with the knob.
    fEdit->DropValuePopup(control ? control : Parent());
    // The pointer may have moved while the popup was open, so the highlight is worked out again
    // from where it is now.
    const TPoint p = ScreenToClient(Mouse->CursorPos());
    fHot = PartAt(p.X, p.Y);
    Invalidate();
}

// ----------------------------------------------------------------------------------------- JEditVista

JEditVista::JEditVista(TComponent* owner) : JEditEmptyText(owner) {
    // In the designer there is no box, so fBox stays null and the methods below act on the edit
    // itself. Each use of fBox has to allow for that.
    if (ComponentState().Contains(csDesigning)) return;
    // The box belongs to the edit's owner, not to the edit, which is why the destructor has to
    // deal with it.
    fBox = new TVistaBox(owner, this);
    fBox->SetBounds(Left(), Top(), Width(), Height());
    fLayingOut = true;
    JEditEmptyText::SetParent(fBox);
    fLayingOut = false;
    LayoutInBox();
}

JEditVista::~JEditVista() {
    Destroying();
    if (fKnopka) {
        TKnopka* k = fKnopka;
        // Cleared before the delete, so that nothing called during it reaches a half-destroyed
        // knob.
        fKnopka = nullptr;
        delete k;
    }
    if (fBox) {
        TVistaBox* box = fBox;
        fBox = nullptr;
        box->fEdit = nullptr;
        // The edit leaves the box first; otherwise deleting the box would take along the edit that
        // is already being destroyed.
        JEditEmptyText::SetParent(nullptr);
        // A box already marked as being destroyed, as when its owner is going, is left to whoever
        // is destroying it.
        if (!box->ComponentState().Contains(csDestroying)) delete box;
    }
}

void JEditVista::Notification(TComponent* c, TOperation op) {
    JEditEmptyText::Notification(c, op);
    // The knob can be freed by others; this keeps the pointer from dangling.
    if (op == opRemove && c == fKnopka) fKnopka = nullptr;
}

// The width the window sees; Width() is only the text part, without the knob area.
int JEditVista::VistaWidth() const {
    return fBox ? fBox->Width() : Width();
}

int JEditVista::KnopkaWidth() const {
    if (fKnopkaKind == knopNone || !fKnopka || !fKnopka->Bitmap()) return 0;
    return fKnopka->Bitmap()->Width();
}

int JEditVista::KnopkaWidthMargin() const {
    const int w = KnopkaWidth();
    // The extra 2 matches KnobInset, the strip kept for the frame to the right of the knob. Change
    // both together, or edit and knob will overlap or gap.
    return w > 0 ? w + 2 : 0;
}

TRect JEditVista::RBounds() const {
    return fBox ? fBox->BoundsRect() : BoundsRect();
}

// Gives the edit all of the box but the knob area, clamped at 0 for a box narrower than its knob.
// fLayingOut goes off before SetBtnBounds, which may correct the box's height and so bring the
// layout back here through the box's Resize; this ends because the second pass finds the height
// right.
void JEditVista::LayoutInBox() {
    if (!fBox) return;
    fLayingOut = true;
    JEditEmptyText::SetBounds(0, 0, std::max(0, fBox->Width() - KnopkaWidthMargin()), fBox->Height());
    fLayingOut = false;
    if (fKnopka) fKnopka->SetBtnBounds();
    fBox->Invalidate();
}

void JEditVista::Resize() {
    JEditEmptyText::Resize();
    if (fKnopka && !fLayingOut) fKnopka->SetBtnBounds();
}

void JEditVista::SetParent(TWinControl* p) {
    // A window's parent is meant for the box; only the box itself, or an edit without one, is set
    // directly.
    if (!fBox || p == fBox) {
        JEditEmptyText::SetParent(p);
        return;
    }
    fBox->SetParent(p);
    JEditEmptyText::SetParent(p ? fBox : nullptr);
}

// Outside a layout the bounds are in the window's coordinates and go to the box. The edit's own
// Left and Top stay 0, so use RBounds for the place in the window.
void JEditVista::SetBounds(int l, int t, int w, int h) {
    if (!fBox || fLayingOut) {
        JEditEmptyText::SetBounds(l, t, w, h);
        return;
    }
    fBox->SetBounds(l, t, w, h);
    LayoutInBox();
}

void JEditVista::SetVisible(bool v) {
    JEditEmptyText::SetVisible(v);
    if (fBox && !fLayingOut) {
        fLayingOut = true;
        fBox->SetVisible(v);
        fLayingOut = false;
    }
}

void JEditVista::SetEnabled(bool v) {
    if (v == Enabled()) return;
    JEditEmptyText::SetEnabled(v);
    if (fKnopka) fKnopka->SetEnabled(v);
}

// The box is what stands among the window's controls. Aligning the edit inside it would do
// nothing, since the box's AlignControls is empty.
void JEditVista::SetAlign(TAlign a) {
    if (fBox)
        fBox->SetAlign(a);
    else
        JEditEmptyText::SetAlign(a);
}

// Both carry the tag, so code that walks the window's controls and meets the box finds the same
// value.
void JEditVista::SetTag(std::intptr_t tag) {
    JEditEmptyText::SetTag(tag);
    if (fBox) fBox->SetTag(tag);
}

void JEditVista::SetTabOrder(int v) {
    // The window orders its direct children, and that is the box.
    if (fBox)
        fBox->SetTabOrder(v);
    else
        JEditEmptyText::SetTabOrder(v);
}

void JEditVista::SetHelpContext(int v) {
    JEditEmptyText::SetHelpContext(v);
    if (fBox) fBox->SetHelpContext(v);
}

void JEditVista::SetHelpType(THelpType v) {
    JEditEmptyText::SetHelpType(v);
    if (fBox) fBox->SetHelpType(v);
}

void JEditVista::UpdateFaceAndFrame() {
    UpdateFace();
    if (fBox) {
        if (const TFaceSet* face = GetFace()) fBox->SetColor(face->Brush()->Color());
        fBox->Invalidate();
    }
    Invalidate();
}

void JEditVista::DrawFrame(TCanvas& canvas) {
    if (InGrid()) return;
    const TFaceSet* face = GetFace();
    if (!face || !face->Border() || OwnFrame() == 0 || BorderStyle() == bsNoneStyle) return;
    const TBorder& b = *face->Border();
    const int w = Width(), h = Height();
    if (fKnopkaKind != knopNone) {
        // The right end runs on into the knob area: edit and knob read as one field.
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(face->Brush()->Color());
        // Clears the right end before the horizontal lines are drawn, so they run across it to the
        // edge, where TVistaBox::Paint takes them on.
        canvas.FillRect(TRect{w - 2, 0, w, h - 3});
    } else {
        VLine(canvas, w - 1, 0, h, b.OutRB);
        VLine(canvas, w - 2, 1, h - 1, b.InsRB);
    }
    HLine(canvas, 0, w, 0, b.OutLT);
    VLine(canvas, 0, 0, h, b.OutLT);
    HLine(canvas, 0, w, h - 1, b.OutRB);
    HLine(canvas, 1, w, 1, b.InsLT);
    VLine(canvas, 1, 1, h - 1, b.InsLT);
    HLine(canvas, 1, w, h - 2, b.InsRB);
}

// ---------------------------------------------------------------------------------------- JEditButton

JEditButton::JEditButton(TComponent* owner) : JEditVista(owner) {}

// Stores the kind, then makes, reuses or deletes the knob. The bitmap has to be set before
// LayoutInBox, because the edit's width depends on the image's. A kind with no image keeps a
// hidden knob and the edit fills the box.
void JEditButton::WKnopkaKind(TKnopkaKind kind) {
    fKnopkaKind = kind;
    if (Reading(this)) return;
    if (kind == knopNone) {
        if (fKnopka) {
            TKnopka* k = fKnopka;
            fKnopka = nullptr;
            delete k;
        }
    } else {
        if (!fKnopka) {
            fKnopka = new TKnopka(this, this);
            fKnopka->SetParent(fBox ? static_cast<TWinControl*>(fBox) : this);
        }
        fKnopka->SetBitmap(KnopkaBitmap(kind));
        fKnopka->SetEnabled(Enabled());
    }
    LayoutInBox();
    if (fKnopka) {
        fKnopka->SetBtnBounds();
        fKnopka->Invalidate();
    }
    Invalidate();
}

void JEditButton::Loaded() {
    JEditVista::Loaded();
    WKnopkaKind(fKnopkaKind);
}

// An edit that has a click handler but was given no kind gets the ellipsis knob, so that the
// handler can be reached.
void JEditButton::InitWidget() {
    JEditVista::InitWidget();
    // A grid's editor takes its knob from the column it edits.
    if (OnKnopkaClick && fKnopkaKind == knopNone && !InGrid() && !ComponentState().Contains(csDesigning))
        WKnopkaKind(knopEllipsis);
}

void JEditButton::ClickKnopku() {
    KnopkaClicked(this);
}

void JEditButton::KnopkaClicked(TObject* sender) {
    (void)sender;
    // A handler replaces the built-in calendar entirely.
    if (OnKnopkaClick) {
        OnKnopkaClick(this);
        return;
    }
    // The date knob of a data box over a date field drops the calendar and takes the day picked.
    auto* box = dynamic_cast<TDBEditCo*>(this);
    TField* f = box ? box->Field() : nullptr;
    if (fKnopkaKind != knopRolDate || !f || f->DataType() != ftDate) return;
    TDateTime d = f->IsNull() ? NullDate : f->AsDateTime();
    // An empty field opens the calendar at today.
    if (d == 0 || d == NullDate) d = Date();
    if (!DropCalendar(d, this, nullptr)) return;
    // The record must be in editing before the field is set. Edit reports a failure itself, so
    // here it is enough to stop.
    if (!box->DataLink()->Edit()) return;
    f->SetAsDateTime(DateOf(d));
}

void JEditButton::DropValuePopup(TControl* control) {
    (void)control;
}

void JEditButton::KeyDown(Word& key, TShiftState s) {
    if (fKnopka && fKnopka->KnobEnabled()) {
        // Masks out the mouse button bits, so that a held button does not spoil the comparison
        // with the modifiers.
        const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
        const bool insert = key == VK_INSERT && mods == 0;
        // Insert, Alt+Down and Ctrl+Enter stand for a click on the knob. A rolling kind takes only
        // Insert, which opens its popup; its arrow keys pass on.
        const bool shortcut = insert || (key == VK_DOWN && mods == ssAlt) || (key == VK_RETURN && mods == ssCtrl);
        switch (fKnopkaKind) {
        case knopEllipsis:
        case knopRolDate:
        case knopFind:
        case knopFilter:
            if (shortcut) {
                BeepOff();
                key = 0;
                KnopkaClicked(this);
                return;
            }
            break;
        default:
            if (insert && RollingKind(fKnopkaKind)) {
                key = 0;
                fKnopka->RightMouseButton();
                return;
            }
            break;
        }
    }
    JEditVista::KeyDown(key, s);
}

// ------------------------------------------------------------------------------------ TfcEditEllipsis

void TfcEditEllipsis::wID(int id) {
    IdText = IntToStr(id);
    SetText(IdText);
}

int TfcEditEllipsis::rID() const {
    // The remembered id goes before the visible text, which is read only while IdText is empty. A
    // text that is no whole number gives 0: " 12 " gives 12, "12a" gives 0.
    return StrToIntDef(Trim(IdText.empty() ? Text() : IdText), 0);
}

// -------------------------------------------------------------------------------------- TfcEditPeriod

TfcEditPeriod::TfcEditPeriod(TComponent* owner) : JEditButton(owner) {
    // Nothing can be typed; the period changes through the selection window, the popup or code.
    SetReadOnly(true);
    WCaret(cNoCaret);
    WPeriod(TPeriod{NullDate, NullDate});
}

// Sets the period without raising OnPeriodChanged; ChangePeriod is the way that raises it. A label
// of one space is kept and so switches the prompt off; any other label, "Date Error" included, is
// replaced by the prompt.
void TfcEditPeriod::WPeriod(const TPeriod& p) {
    if (fEmptyTextLabel != " ") fEmptyTextLabel = "Double click here to set a period";
    fPeriod = p;
    SetText(PeriodToStr(p, fDateFormat));
    Invalidate();
}

void TfcEditPeriod::WDateFormat(TDateFormat v) {
    fDateFormat = v;
    WPeriod(fPeriod);
}

void TfcEditPeriod::Loaded() {
    JEditButton::Loaded();
    WPeriod(fPeriod);
}

void TfcEditPeriod::ChangePeriod(const TPeriod& p) {
    WPeriod(p);
    if (OnPeriodChanged) OnPeriodChanged(this);
}

void TfcEditPeriod::ClearDates() {
    ChangePeriod(TPeriod{NullDate, NullDate});
}

// The label shows only over an empty text, so the text is cleared along with the period. No event
// is raised.
void TfcEditPeriod::SetError() {
    fPeriod = TPeriod{NullDate, NullDate};
    fEmptyTextLabel = "Date Error";
    SetText("");
    Invalidate();
}

int TfcEditPeriod::DoSelectPeriod() {
    // The selection works on a copy, so cancelling leaves the period as it was. With no
    // OnSelectPeriod the answer is mrCancel.
    TPeriod p = fPeriod;
    const int result = OnSelectPeriod ? OnSelectPeriod(p, "", "", "Clear") : mrCancel;
    if (result == mrOk)
        ChangePeriod(p);
    else if (result == 5)
        ClearDates();
    return result;
}

void TfcEditPeriod::KnopkaClicked(TObject* sender) {
    (void)sender;
    // Unlike in the base class, OnKnopkaClick runs after the selection, and not when it was
    // cancelled.
    if (DoSelectPeriod() != mrCancel && OnKnopkaClick) OnKnopkaClick(this);
}

void TfcEditPeriod::DblClick() {
    if (fKnopka && fKnopka->KnobEnabled()) {
        if (DoSelectPeriod() != mrCancel) JEditButton::DblClick();
        return;
    }
    JEditButton::DblClick();
}

void TfcEditPeriod::KeyDown(Word& key, TShiftState s) {
    // Must come before the base class, whose ellipsis kind would take Insert as a knob click and
    // open the selection instead of the popup.
    if (key == VK_INSERT && (s & (ssShift | ssAlt | ssCtrl)) == 0 && fKnopka) {
        key = 0;
        fKnopka->RightMouseButton();
        return;
    }
    JEditButton::KeyDown(key, s);
}

void TfcEditPeriod::DropValuePopup(TControl* control) {
    TPeriod p;
    if (!PopupPeriod(control, p, paRight)) return;
    // Only the start decides: a period without one clears both dates. Either way OnPeriodChanged
    // is raised.
    if (p.Start != NullDate && p.Start != 0)
        ChangePeriod(p);
    else
        ClearDates();
}

bool TfcEditPeriod::DrawEmptyTextLabel(TCanvas& canvas) {
    // The prompt invites a double click, which opens nothing while the knob is missing or
    // disabled, so it is hidden then.
    if (!fKnopka || !fKnopka->KnobEnabled()) return false;
    return JEditButton::DrawEmptyTextLabel(canvas);
}
