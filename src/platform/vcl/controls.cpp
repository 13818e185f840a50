// The control tree: bounds, parents, alignment, fonts and colours, messages and the Qt event bridge.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <unordered_map>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_private.inl"

namespace {
// Keeps a tree of controls in step with a tree of Qt widgets made on demand. A control holds its
// own bounds, font, colour and text, and pushes them to its widget once CreateHandle has made one,
// so the setters work before and after that moment. Layout runs downwards: a size change calls
// Realign, AlignControls places the children through SetBounds, and fAligning stops those calls
// from starting the same layout again. Input and change notices arrive as messages through
// Perform, WndProc and Dispatch, which call the virtual methods and their handlers. The map here
// lets message functions find a windowed control by its number.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}
// Numbers count up from 0x100, so none of the first ones is 0, the value fHandle has while no
// number was given.
HWND gNextHandle = 0x100;
} // namespace

namespace detail {

namespace {
// SignalContext and CutSignals find the same object by this name, so both must use it.
const char* const kSignalContextName = "control-signals";
}

// Returns a child object of the widget to use as the context of signal connections, made on first
// use. Qt drops a connection when its context object dies, so one deletion cuts them together
// while the widget itself lives on. The search stays with direct children; a deeper one could
// return the context of a nested control's widget.
QObject* SignalContext(QWidget* widget) {
    QObject* context = widget->findChild<QObject*>(kSignalContextName, Qt::FindDirectChildrenOnly);
    if (!context) {
        context = new QObject(widget);
        context->setObjectName(kSignalContextName);
    }
    return context;
}

// The control destructors call this first, so signals connected through the context can't reach an
// object that is partly torn down. Without a context there is nothing to cut: deleting a null
// pointer does nothing.
void CutSignals(QWidget* widget) {
    if (widget) delete widget->findChild<QObject*>(kSignalContextName, Qt::FindDirectChildrenOnly);
}

} // namespace detail

// ---------------------------------------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), fFont(std::make_unique<TFont>()) {
    // A change to the control's own font ends its following of the parent's font.
    // ParentFontChanged sets csReadingState while it copies the parent's font, so that copy passes
    // here unnoticed and the following goes on.
    fFont->OnChange = [this](TObject*) {
        if (fControlState & csReadingState) return;
        fParentFont = false;
        ApplyFont();
        Perform(CM_FONTCHANGED);
    };
}

// Destroying comes before RemoveControl, which looks at csDestroying to leave the widget where it
// is, since DestroyHandle deletes it anyway. For a windowed control ~TWinControl has already left
// the parent and dropped the widget, so those steps find nothing more to do here.
TControl::~TControl() {
    detail::CutSignals(fWidget);
    Destroying();
    detail::Bridge::ForgetDrag(this);
    detail::ForgetFocusLeft(this);
    if (fParent) fParent->RemoveControl(this);
    if (fPopupMenu) fPopupMenu->RemoveFreeNotification(this);
    DestroyHandle();
}

// RemoveControl clears fParent before InsertControl sets the new one, so a control is in at most
// one parent's list. A null parent just takes it out.
void TControl::SetParent(TWinControl* p) {
    if (p == fParent) return;
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (fParent) fParent->RemoveControl(this);
    if (p) p->InsertControl(this);
}

QWidget* TControl::Widget() {
    if (!fWidget) CreateHandle();
    return fWidget;
}

QWidget* TControl::CreateQtWidget(QWidget* parent) {
    return new QWidget(parent);
}

void TControl::CreateHandle() {
    if (fWidget) return;
    QWidget* pw = nullptr;
    if (fParent) {
        pw = fParent->ClientWidget();
        if (fWidget) return; // made while the parent made its children
    }
    detail::EnsureApp();
    fWidget = CreateQtWidget(pw);
    fWidget->setAttribute(Qt::WA_DeleteOnClose, false);
    detail::Bridge::Attach(fWidget, this);
    // Where events arrive at an inner widget and not at the outer one, both lead to this control.
    if (QWidget* ew = EventWidget(); ew && ew != fWidget) detail::Bridge::Attach(ew, this);
    ApplyGeometry();
    fWidget->setEnabled(fEnabled);
    ApplyFont();
    ApplyColor();
    if (fCursor != crDefault) fWidget->setCursor(detail::MakeCursor(fCursor));
    if (!fHint.empty() && fShowHint) fWidget->setToolTip(detail::ToQ(GetShortHint(fHint)));
    InitWidget();
    // A windowed self-painted control covers its surface with its whole picture: nothing behind it needs
    // painting first.
    if (fOwnPaint && dynamic_cast<TWinControl*>(this))
        if (QWidget* s = SurfaceWidget()) s->setAttribute(Qt::WA_OpaquePaintEvent);
    // Comes after InitWidget, so the text reaches a widget that is already set up.
    TextChanged();
    // A control without a parent isn't shown merely because its widget was made.
    if (fParent) fWidget->setVisible(fVisible);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TControl::DestroyHandle() {
    detail::Bridge::ForgetControl(this);
    if (!fWidget) return;
    QWidget* w = fWidget;
    // Cleared before the deletion, so code that runs while Qt tears the widget down sees a control
    // without one.
    fWidget = nullptr;
    detail::Bridge::Detach(w);
    // Qt deletes the descendant widgets along with w, so their links to controls are cut too,
    // before hide and delete can send them events.
    for (QWidget* child : w->findChildren<QWidget*>())
        detail::Bridge::Detach(child);
    w->hide();
    delete w;
}

void TControl::ApplyGeometry() {
    if (!fWidget) return;
    if (fWidget->isWindow()) {
        // A window's Left and Top are the place of its frame, as the window manager reports it back
        // (QWidget::pos), and its Width and Height the size of its client area. A maximized or
        // minimized window keeps the place its window manager gave it.
        if (fWidget->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
        if (fWidget->pos() != QPoint(fLeft, fTop)) fWidget->move(fLeft, fTop);
        if (fWidget->size() != QSize(std::max(0, fWidth), std::max(0, fHeight)))
            fWidget->resize(std::max(0, fWidth), std::max(0, fHeight));
        return;
    }
    fWidget->setGeometry(fLeft, fTop, std::max(0, fWidth), std::max(0, fHeight));
}

// Negative sizes become 0 and unchanged bounds do nothing. Resize runs only when the size changes,
// not for a mere move.
void TControl::SetBounds(int l, int t, int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    bool sized = w != fWidth || h != fHeight;
    if (l == fLeft && t == fTop && !sized) return;
    fLeft = l;
    fTop = t;
    fWidth = w;
    fHeight = h;
    // The distances to the parent's right and bottom edges are taken from a placement made outside
    // a layout. With a client width of 200, a control at 120 that is 60 wide gets fAnchorRight =
    // 200 - 180 = 20. During the parent's layout they must stay as they are, because AlignControls
    // computes the new bounds from them.
    if (fParent && !fParent->fAligning) {
        TRect pc = fParent->ClientRect();
        fAnchorRight = pc.Right - (l + w);
        fAnchorBottom = pc.Bottom - (t + h);
    }
    ApplyGeometry();
    if (sized) {
        fInvalidated = true;
        Resize();
    }
    RequestAlign();
}

// A change of bounds makes the parent lay out again only when this control is aligned, as it then
// takes room from its siblings. Changes made by the parent's own layout start nothing. While the
// parent's layout is locked, Realign returns at once and EnableAlign catches up later.
void TControl::RequestAlign() {
    if (fParent && !fParent->fAligning && (fAlign != alNone || fParent->fAlignLock == 0)) {
        if (fAlign != alNone) fParent->Realign();
    }
}

TRect TControl::ClientRect() const {
    return Rect(0, 0, fWidth, fHeight);
}

void TControl::SetClientWidth(int v) {
    // The difference between the outer and the client width is the border, which is kept: with 104
    // outside, 100 inside and 150 wanted, the width becomes 154.
    SetWidth(fWidth - ClientWidth() + v);
}
void TControl::SetClientHeight(int v) {
    SetHeight(fHeight - ClientHeight() + v);
}

// Asks Qt for the screen position, which needs a widget, so this makes one if there is none yet;
// hence the const_cast. Without a surface widget the control's own Left and Top stand in.
TPoint TControl::ClientOrigin() const {
    auto* self = const_cast<TControl*>(this);
    if (self->Widget(); QWidget* w = self->SurfaceWidget()) {
        QPoint p = w->mapToGlobal(QPoint(0, 0));
        return TPoint{p.x(), p.y()};
    }
    return TPoint{fLeft, fTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint o = ClientOrigin();
    return TPoint{p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint o = ClientOrigin();
    return TPoint{p.X - o.X, p.Y - o.Y};
}

// Adds up the offsets on the way to the given parent. A point (1, 1) in a control at (5, 5),
// inside a panel at (10, 20), is (6, 6) in the panel and (16, 26) in the panel's parent. A null
// parent means the direct parent, so the loop stops after one step. If the given parent isn't an
// ancestor, the sum runs up to the root.
TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) const {
    const TControl* c = this;
    while (c && c != parent) {
        p.X += c->fLeft;
        p.Y += c->fTop;
        c = c->fParent;
        if (!parent) break;
    }
    return p;
}

void TControl::SetAlign(TAlign a) {
    if (a == fAlign) return;
    fAlign = a;
    // An aligned control is anchored to the edges it touches. Going back to alNone keeps the
    // anchors it had.
    if (a == alLeft || a == alRight)
        fAnchors = akLeft | akTop | akBottom;
    else if (a == alTop || a == alBottom)
        fAnchors = akLeft | akTop | akRight;
    else if (a == alClient)
        fAnchors = akLeft | akTop | akRight | akBottom;
    // Runs for alNone as well, so the remaining aligned controls take over the room this one gives
    // up.
    if (fParent) fParent->Realign();
}

void TControl::SetAnchors(TAnchors a) {
    fAnchors = a;
    // The distances are measured from where the control stands now, so new anchors don't move it
    // until the parent's next layout.
    if (fParent) {
        TRect pc = fParent->ClientRect();
        fAnchorRight = pc.Right - (fLeft + fWidth);
        fAnchorBottom = pc.Bottom - (fTop + fHeight);
    }
}

void TControl::SetVisible(bool v) {
    if (v == fVisible) return;
    VisibleChanging();
    fVisible = v;
    if (fWidget) fWidget->setVisible(v);
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    // AlignControls skips hidden controls, so an aligned one gives up its room when hidden and
    // takes it back when shown.
    if (fParent && fAlign != alNone) fParent->Realign();
}

// Every ancestor must be visible as well. The control at the top of the tree answers by its
// widget, so a tree whose root has no widget isn't showing.
bool TControl::Showing() const {
    if (!fVisible) return false;
    if (fParent) return fParent->Showing();
    return fWidget && fWidget->isVisible();
}

void TControl::SetEnabled(bool v) {
    if (v == fEnabled) return;
    // A focused control turned off hands the focus on; its form gives it back when it is turned on again
    // (a button that turns itself off while it works keeps Enter for itself, not for Cancel).
    auto* self = dynamic_cast<TWinControl*>(this);
    TCustomForm* form = self ? GetParentForm() : nullptr;
    // Worked out before the widget is disabled, because Qt moves the focus off a disabled widget,
    // which could change the form's active control first.
    const bool hadFocus = !v && form && form != this && form->ActiveControl() == self;
    fEnabled = v;
    if (fWidget) fWidget->setEnabled(v);
    if (hadFocus)
        detail::FocusLeftDisabled(form, self);
    else if (v && form && form != this)
        detail::FocusBackEnabled(form, self);
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor c) {
    // Setting a colour ends the following of the parent's colour, even when the colour is the same
    // as before.
    fParentColor = false;
    if (c == fColor) return;
    fColor = c;
    ApplyColor();
    Perform(CM_COLORCHANGED);
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < wc->ControlCount(); ++i)
            wc->Controls(i)->ParentColorChanged();
}

void TControl::SetParentColor(bool v) {
    fParentColor = v;
    if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!fParentColor || !fParent) return;
    TColor c = fParent->Color();
    SetColor(c);
    // SetColor has just cleared the flag; without setting it again the control would follow its
    // parent for one change only.
    fParentColor = true;
}

void TControl::SetParentFont(bool v) {
    fParentFont = v;
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!fParentFont || !fParent) return;
    // Tells the font's OnChange handler that this change comes from the parent, so it neither
    // clears fParentFont nor applies the font a first time. Applying and notifying happen once,
    // below, after the copy.
    fControlState |= csReadingState;
    fFont->Assign(*fParent->Font());
    fControlState &= ~csReadingState;
    ApplyFont();
    Perform(CM_FONTCHANGED);
}

void TControl::ApplyFont() {
    if (fWidget) {
        fWidget->setFont(detail::ToQFont(*fFont));
        // A QFont carries no colour, so the font's colour goes into the palette. Widgets draw
        // their text with different roles depending on their kind, hence the three.
        QPalette p = fWidget->palette();
        QColor fc = detail::ToQColor(fFont->Color());
        p.setColor(QPalette::WindowText, fc);
        p.setColor(QPalette::Text, fc);
        p.setColor(QPalette::ButtonText, fc);
        fWidget->setPalette(p);
    }
    // Children that follow this font copy it in ParentFontChanged, which calls ApplyFont for them
    // in turn, so the change runs down the tree, also where no widgets exist yet.
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < wc->ControlCount(); ++i)
            wc->Controls(i)->ParentFontChanged();
    Invalidate();
}

void TControl::ApplyColor() {
    if (!fWidget) return;
    QPalette p = fWidget->palette();
    QColor c = detail::ToQColor(fColor);
    // Window, Base and Button are the background roles of different kinds of widget. The text
    // roles set by ApplyFont stay, because the palette is read first and only changed in part.
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    fWidget->setPalette(p);
    Invalidate();
}

void TControl::SetText(const AnsiString& s) {
    if (GetText() == s) return;
    fText = s;
    TextChanged();
    Perform(CM_TEXTCHANGED);
    Invalidate();
}

void TControl::SetCursor(TCursor c) {
    fCursor = c;
    if (fWidget) {
        // Unsetting lets the parent widget's cursor show through, which setting an arrow would
        // not.
        if (c == crDefault)
            fWidget->unsetCursor();
        else
            fWidget->setCursor(detail::MakeCursor(c));
    }
}

void TControl::SetHint(const AnsiString& h) {
    fHint = h;
    if (fWidget) fWidget->setToolTip(fShowHint ? detail::ToQ(GetShortHint(h)) : QString());
}

void TControl::SetShowHint(bool v) {
    fShowHint = v;
    fParentShowHint = false;
    SetHint(fHint);
}

// The free notification makes the menu tell this control when it is destroyed, and Notification
// then clears fPopupMenu, so no dangling pointer stays behind. The old menu's notification is
// withdrawn first.
void TControl::SetPopupMenu(TPopupMenu* m) {
    if (fPopupMenu) fPopupMenu->RemoveFreeNotification(this);
    fPopupMenu = m;
    if (m) m->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component && component == fPopupMenu) fPopupMenu = nullptr;
}

void TControl::Invalidate() {
    // update() only schedules a paint, so several calls before the next one lead to a single
    // repaint.
    fInvalidated = true;
    // A self-painted control's picture is its client area: the frame and scroll bars around it stay.
    if (QWidget* w = fOwnPaint && fWidget ? SurfaceWidget() : fWidget) w->update();
}

void TControl::InvalidateRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // When the whole picture is already stale, a single rectangle adds nothing to it.
    if (!fInvalidated) detail::Bridge::AddDirty(this, r);
    if (QWidget* w = SurfaceWidget()) w->update(detail::ToQRect(r));
}

// Moves what is already drawn and repaints just the strips that came free. With an area from 0 to
// 100 in height, dy = 10 leaves 0 to 10 to paint and dy = -10 leaves 90 to 100; a move longer than
// the area is cut to the area. If the picture is stale, there is no widget or the move fails, the
// whole control is invalidated instead.
void TControl::ScrollRect(int dx, int dy, const TRect& area) {
    if (area.IsEmpty() || (dx == 0 && dy == 0)) return;
    if (fInvalidated || !fWidget) {
        Invalidate();
        return;
    }
    if (!detail::Bridge::ScrollBuffer(this, dx, dy, area)) {
        Invalidate();
        return;
    }
    // The strips the move uncovered.
    if (dy > 0) InvalidateRect(TRect{area.Left, area.Top, area.Right, std::min(area.Bottom, area.Top + dy)});
    if (dy < 0) InvalidateRect(TRect{area.Left, std::max(area.Top, area.Bottom + dy), area.Right, area.Bottom});
    if (dx > 0) InvalidateRect(TRect{area.Left, area.Top, std::min(area.Right, area.Left + dx), area.Bottom});
    if (dx < 0) InvalidateRect(TRect{std::max(area.Left, area.Right + dx), area.Top, area.Right, area.Bottom});
    // The moved part needs no new drawing but still has to reach the screen, so the whole area is
    // updated, not just the strips.
    if (QWidget* w = SurfaceWidget()) w->update(detail::ToQRect(area));
}

void TControl::Update() {
    // What waits to be painted in the control's window is painted now, and nothing more.
    detail::SettleMemoText();
    // Qt posts pending repaints as an UpdateRequest to the top-level widget, so sending that one
    // kind of event there paints without letting other events, such as input, run in between.
    if (fWidget) QCoreApplication::sendPostedEvents(fWidget->window(), QEvent::UpdateRequest);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// The parent's list runs from the bottom control to the top one; ControlAtPos searches it from the
// end and relies on that. Widget and list therefore change together. The erase needs this control
// to be in the list, which InsertControl and RemoveControl keep true while fParent is set.
void TControl::BringToFront() {
    if (fWidget) fWidget->raise();
    if (fParent) {
        auto& v = fParent->fControls;
        v.erase(std::find(v.begin(), v.end(), this));
        v.push_back(this);
    }
}

void TControl::SendToBack() {
    if (fWidget) fWidget->lower();
    if (fParent) {
        auto& v = fParent->fControls;
        v.erase(std::find(v.begin(), v.end(), this));
        v.insert(v.begin(), this);
    }
}

// Runs the message at once, without a queue, and returns the result its handler left, or 0 if none
// was set.
LRESULT TControl::Perform(Cardinal msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    Dispatch(m);
}

// Turns messages into calls of the virtual methods. An override handles its own messages and
// passes the rest on here, or mouse, hint and menu handling stops for that control.
void TControl::Dispatch(TMessage& m) {
    // A point is packed as x in the low and y in the high 16 bits, both signed, so positions left
    // of or above the control survive: 0xFFFE0003 is x = 3, y = -2.
    auto x = [&] { return int(SmallInt(LoWord(std::uintptr_t(m.LParam)))); };
    auto y = [&] { return int(SmallInt(HiWord(std::uintptr_t(m.LParam)))); };
    TShiftState s = TShiftState(m.WParam);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        MouseDown(mbLeft, s, x(), y());
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, s, x(), y());
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, s, x(), y());
        break;
    // The second press counts as a press too: MouseDown follows with ssDouble, whether or not the
    // style lets DblClick run. A double press of the right button gives just the MouseDown.
    case WM_LBUTTONDBLCLK:
        if (fControlStyle & csDoubleClicks) DblClick();
        MouseDown(mbLeft, s | ssDouble, x(), y());
        break;
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, s | ssDouble, x(), y());
        break;
    case WM_LBUTTONUP:
        MouseUp(mbLeft, s, x(), y());
        break;
    case WM_RBUTTONUP:
        MouseUp(mbRight, s, x(), y());
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, s, x(), y());
        break;
    case WM_MOUSEMOVE:
        MouseMove(s, x(), y());
        break;
    // The long part of the hint goes to the application while the mouse is over the control; the
    // short part is the widget's tooltip.
    case CM_MOUSEENTER:
        if (!fHint.empty() && Application) Application->SetHint(GetLongHint(fHint));
        if (OnMouseEnter) OnMouseEnter(this);
        break;
    case CM_MOUSELEAVE:
        if (!fHint.empty() && Application) Application->SetHint("");
        if (OnMouseLeave) OnMouseLeave(this);
        break;
    case WM_HELP: {
        // The nearest control with a help topic, up to the form, opens it.
        for (TControl* c = this; c; c = c->Parent()) {
            if (c->HelpType() == htKeyword && !c->HelpKeyword().empty()) {
                Application->HelpKeyword(c->HelpKeyword());
                m.Result = 1;
                break;
            }
            if (c->HelpType() == htContext && c->HelpContext() != 0) {
                Application->HelpContext(c->HelpContext());
                m.Result = 1;
                break;
            }
        }
        break;
    }
    // The position comes in screen coordinates, which Popup takes as they are, while the handler
    // gets client coordinates. The handler goes first and can keep the control's own menu from
    // opening. When neither acts, the result stays 0.
    case WM_CONTEXTMENU: {
        bool handled = false;
        TPoint p{int(SmallInt(LoWord(std::uintptr_t(m.LParam)))),
                 int(SmallInt(HiWord(std::uintptr_t(m.LParam))))};
        DoContextPopup(ScreenToClient(p), handled);
        if (handled)
            m.Result = 1;
        else if (fPopupMenu && fPopupMenu->AutoPopup()) {
            fPopupMenu->SetPopupComponent(this);
            fPopupMenu->Popup(p.X, p.Y);
            m.Result = 1;
        }
        break;
    }
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    default:
        DefaultHandler(m);
    }
}

void TControl::DefaultHandler(TMessage&) {}

// Like the event methods after it, this is where the assigned handler is called; an override that
// doesn't call its base version silences that handler.
void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}

void TControl::MouseMove(TShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

// Made on first use with a copy of the font the control has at that time.
TCanvas* TControl::ControlCanvas() {
    if (!fCanvas) {
        fCanvas = std::make_unique<TCanvas>();
        fCanvas->Font()->Assign(*fFont);
        // Outside a paint, a windowed control's canvas draws on its picture, shown at the next repaint
        // and kept until the control is invalidated.
        if (fOwnPaint && dynamic_cast<TWinControl*>(this))
            fCanvas->SetLazyTarget(
                [this]() -> QImage* { return fWidget ? detail::Bridge::ControlBuffer(this) : nullptr; },
                [this] {
                    // Only schedules a repaint. Invalidate would mark the picture stale and so
                    // throw away what was just drawn on it.
                    if (fWidget) fWidget->update();
                });
    }
    return fCanvas.get();
}

TCustomForm* TControl::GetParentForm() const {
    // The :: picks the free function, which this member's name would otherwise hide.
    return ::GetParentForm(this);
}

// ------------------------------------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Owned components go first; their destructors take them out of fControls. Children still in the
// list belong to other owners or to none and are deleted here, each removed beforehand so that the
// loop comes to an end. The number leaves the map before the widget goes, so FindControl no longer
// returns this control.
TWinControl::~TWinControl() {
    detail::CutSignals(fWidget);
    Destroying();
    DestroyComponents();
    while (!fControls.empty()) {
        TControl* c = fControls.back();
        RemoveControl(c);
        delete c;
    }
    if (fHandle) HandleMap().erase(fHandle);
    fHandle = 0;
    if (Parent()) Parent()->RemoveControl(this);
    DestroyHandle();
}

// Expects a control that has left its old parent, as SetParent sees to. One that is already in the
// list is ignored, so it can't appear twice.
void TWinControl::InsertControl(TControl* c) {
    if (std::find(fControls.begin(), fControls.end(), c) != fControls.end()) return;
    fControls.push_back(c);
    c->fParent = this;
    // Only windowed controls can take the focus, so only they enter the tab order, at its end.
    if (auto* wc = dynamic_cast<TWinControl*>(c)) fTabList.push_back(wc);
    TRect pc = ClientRect();
    c->fAnchorRight = pc.Right - (c->fLeft + c->fWidth);
    c->fAnchorBottom = pc.Bottom - (c->fTop + c->fHeight);
    if (c->fParentFont) c->ParentFontChanged();
    if (c->fParentColor) c->ParentColorChanged();
    // While this control has no widget the child waits as well; CreateHandle makes or moves the
    // child's widget later.
    if (fWidget) {
        if (c->fWidget) {
            c->fWidget->setParent(ClientWidget());
            c->ApplyGeometry();
            // Qt hides a widget when it gets a new parent, so the visibility has to be set again.
            c->fWidget->setVisible(c->fVisible);
        } else {
            c->CreateHandle();
        }
    }
    // The last argument is 1 for a control that came and 0 for one that left.
    Perform(CM_CONTROLCHANGE, WPARAM(c), 1);
    if (c->fAlign != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(fControls.begin(), fControls.end(), c);
    if (it == fControls.end()) return;
    fControls.erase(it);
    fTabList.erase(std::remove(fTabList.begin(), fTabList.end(), c), fTabList.end());
    if (TCustomForm* f = ::GetParentForm(this)) f->ControlRemoved(c);
    c->fParent = nullptr;
    // The widget of a control that lives on is hidden first, because a widget without a parent is
    // a window of its own. A dying control's widget is left to DestroyHandle.
    if (c->fWidget && !c->ComponentState().Contains(csDestroying)) {
        c->fWidget->hide();
        c->fWidget->setParent(nullptr);
    }
    // A parent that is being destroyed neither announces the removal nor lays out its remaining
    // children.
    if (!ComponentState().Contains(csDestroying)) {
        Perform(CM_CONTROLCHANGE, WPARAM(c), 0);
        if (c->Align() != alNone) Realign();
    }
}

// A control contains itself; null is contained in nothing.
bool TWinControl::ContainsControl(const TControl* c) const {
    for (; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

// Searches from the end of the list, so of overlapping children the topmost one wins. The point is
// in client coordinates and only direct children are looked at.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
    for (auto it = fControls.rbegin(); it != fControls.rend(); ++it) {
        TControl* c = *it;
        if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p)) return c;
    }
    return nullptr;
}

TControl* TWinControl::FindChildControl(const AnsiString& name) const {
    for (TControl* c : fControls)
        if (c->Name() == name) return c;
    return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
    // Loops over a copy, so a handler that adds or moves children doesn't upset the iteration. The
    // first control to set a result ends the round.
    for (TControl* c : std::vector<TControl*>(fControls)) {
        c->WndProc(m);
        if (m.Result != 0) return;
    }
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    auto& v = Parent()->fTabList;
    return int(std::find(v.begin(), v.end(), this) - v.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (!Parent()) return;
    auto& list = Parent()->fTabList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Clamped after the control was taken out, so the largest position is the end of the shorter
    // list: moving A of A, B, C to 5 gives 2, and the order becomes B, C, A.
    v = std::clamp(v, 0, int(list.size()));
    list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool v) {
    fTabStop = v;
    Perform(CM_TABSTOPCHANGED);
}

// A single hidden or disabled ancestor, the form included, is enough to refuse the focus.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* f = GetParentForm();
    if (f && f != this && f->ActiveControl() != this) {
        f->SetActiveControl(this);
        // A showing form focuses its new active control itself; a second try would only make the control
        // being left (which may refuse to let the focus go) object twice.
        if (f->Showing() && fWidget) return;
    }
    if (QWidget* w = Widget()) {
        // Qt gives the keyboard focus only inside the active window, so a showing form's window is
        // activated first.
        if (f && f->Showing() && w->window() && !w->window()->isActiveWindow()) w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    }
}

bool TWinControl::Focused() const {
    return fWidget && detail::Bridge::FocusedControl() == this;
}

// Lists a control before its own children, so tabbing goes through a panel's contents before it
// reaches the panel's next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : fTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = int(list.size());
    int start = int(std::find(list.begin(), list.end(), cur) - list.begin());
    // An unknown or null current control starts just outside the list, so the first step lands on
    // the first entry going forward and on the last going back.
    if (start == n) start = goForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        // Wraps at both ends: with three entries, 2 is followed by 0 going forward, and 0 by 2
        // going back. Adding n keeps the value from turning negative before the remainder is
        // taken.
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[i];
        if (c == cur) break;
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus())
            return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* cur, bool goForward, bool checkTabStop) {
    if (TWinControl* c = FindNextControl(cur, goForward, checkTabStop, false)) c->SetFocus();
}

void TWinControl::SelectFirst() {
    if (TWinControl* c = FindNextControl(nullptr, true, true, false)) c->SetFocus();
}

HWND TWinControl::Handle() {
    HandleNeeded();
    // Tested after HandleNeeded, because CreateHandle calls Handle itself and may have given the
    // number by now. A second number would leave a stale entry in the map.
    if (!fHandle) {
        fHandle = gNextHandle++;
        HandleMap()[fHandle] = this;
    }
    return fHandle;
}

TWinControl* TWinControl::FindControl(HWND h) {
    auto it = HandleMap().find(h);
    return it == HandleMap().end() ? nullptr : it->second;
}

void TWinControl::CreateHandle() {
    if (fWidget) return;
    TControl::CreateHandle();
    Handle();
    // Children are made in list order, so later ones lie above earlier ones, as in fControls.
    // Those that already have a widget are moved into this one.
    for (TControl* c : std::vector<TControl*>(fControls)) {
        if (c->fWidget) {
            c->fWidget->setParent(ClientWidget());
            c->ApplyGeometry();
            c->fWidget->setVisible(c->Visible());
        } else {
            c->CreateHandle();
        }
    }
    // Comes last, as the client area can depend on the widget, as it does for a scrolling control.
    Realign();
}

void TWinControl::PaintTo(TCanvas* canvas, int x, int y) {
    if (!canvas) return;
    QWidget* w = Widget();
    detail::PaintOnCanvas(*canvas, [&](QPainter& p) { w->render(&p, QPoint(x, y)); });
}

void TWinControl::EnableAlign() {
    // Locks can nest: only the call that brings the count to 0 lays out, and a call at 0 does
    // nothing.
    if (fAlignLock > 0 && --fAlignLock == 0) Realign();
}

void TWinControl::Realign() {
    if (fAlignLock > 0 || fAligning) return;
    DoAlign();
}

void TWinControl::DoAlign() {
    TRect r = ClientRect();
    // Makes Realign and RequestAlign return early while the children are being moved. It is reset
    // on an exception too, or this control would never lay out again.
    fAligning = true;
    try {
        AlignControls(nullptr, r);
    } catch (...) {
        fAligning = false;
        throw;
    }
    fAligning = false;
}

// Each aligned control cuts its strip from r, and the next gets what is left. In a 200 by 100
// area, a top control 20 high takes (0, 0, 200, 20), a left one 50 wide takes (0, 20, 50, 80) and
// a client control the remaining (50, 20, 150, 80). The order of the place calls decides who gets
// the corners: top and bottom span the full width.
void TWinControl::AlignControls(TControl*, TRect& r) {
    auto place = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : fControls)
            if (c->Align() == a && c->Visible()) list.push_back(c);
        // Several controls on one side keep the order in which they stand, the one nearest the
        // edge first; ties follow the list. A separate list is sorted because the order of
        // fControls is the stacking order.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop:
                return x->Top() < y->Top();
            case alBottom:
                return x->Top() + x->Height() > y->Top() + y->Height();
            case alLeft:
                return x->Left() < y->Left();
            case alRight:
                return x->Left() + x->Width() > y->Left() + y->Width();
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (a) {
            case alTop:
                c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
                // Reads the height again after SetBounds, since the control may have settled on
                // another one than it was given.
                r.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
                r.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
                r.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
                r.Right -= c->Width();
                break;
            case alClient:
                // r isn't reduced here, so several client controls share the same rectangle.
                c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
                break;
            default:
                break;
            }
        }
    };
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
    // Controls anchored to the right or bottom keep their distance from those edges (the edges of the
    // client area: a bordered panel's children keep theirs from inside its border).
    TRect pc = ClientRect();
    for (TControl* c : fControls) {
        // A control that reached past the right edge when its distances were taken (ending at 220
        // in a width of 200, so -20) keeps its bounds in both directions.
        if (c->Align() != alNone || c->fAnchorRight < 0) continue;
        TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        // With both sides anchored the control stretches, with the right side alone it moves. At
        // 120, 60 wide and 20 from the edge, a client width growing to 300 gives a width of 160 in
        // the first case and a left of 220 in the second.
        if (a & akRight) {
            if (a & akLeft)
                w = pc.Right - c->fAnchorRight - l;
            else
                l = pc.Right - c->fAnchorRight - w;
        }
        if (a & akBottom) {
            if (a & akTop)
                h = pc.Bottom - c->fAnchorBottom - t;
            else
                t = pc.Bottom - c->fAnchorBottom - h;
        }
        c->SetBounds(l, t, w, h);
    }
}

void TWinControl::SetBounds(int l, int t, int w, int h) {
    // Compared before the base call, which overwrites the old size, and clamped as there, so a
    // negative size counts as 0. A mere move leaves the children alone, as their positions are
    // relative to this control.
    bool sized = std::max(0, w) != Width() || std::max(0, h) != Height();
    TControl::SetBounds(l, t, w, h);
    if (sized) Realign();
}

void TWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        Word k = Word(m.WParam);
        // The key goes by reference. A handler that sets it to 0 swallows it, which the result
        // reports as 1; a changed key goes back to the sender in WParam.
        KeyDown(k, detail::Bridge::CurrentShift());
        m.WParam = k;
        m.Result = k == 0;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        Word k = Word(m.WParam);
        KeyUp(k, detail::Bridge::CurrentShift());
        m.WParam = k;
        m.Result = k == 0;
        break;
    }
    case WM_CHAR: {
        char ch = char(m.WParam);
        KeyPress(ch);
        // Without the cast a char above 127 could be sign-extended: 0xE9 would become a huge
        // number instead of 233.
        m.WParam = WPARAM((unsigned char)ch);
        m.Result = ch == 0;
        break;
    }
    case CM_ENTER:
        DoEnter();
        break;
    case CM_EXIT:
        DoExit();
        break;
    case WM_GETDLGCODE:
        m.Result = DialogCode();
        break;
    default:
        TControl::Dispatch(m);
    }
}

void TWinControl::KeyDown(Word& key, TShiftState s) {
    if (OnKeyDown) OnKeyDown(this, key, s);
}

void TWinControl::KeyUp(Word& key, TShiftState s) {
    if (OnKeyUp) OnKeyUp(this, key, s);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// ----------------------------------------------------------------------------- custom and graphic controls

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetOwnPaint(true);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
    // Paints itself but isn't windowed, so CreateHandle doesn't mark its surface opaque and its
    // parent's picture can show through where it draws nothing.
    SetOwnPaint(true);
}

// ---------------------------------------------------------------------------------- TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {}

QWidget* TScrollingWinControl::CreateQtWidget(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content keeps the size AlignControls gives it; otherwise the scroll area would fit it to
    // the viewport.
    area->setWidgetResizable(false);
    fContent = new QWidget;
    fContent->setAutoFillBackground(false);
    // The scroll area takes ownership of the content widget, so it is deleted along with the area.
    area->setWidget(fContent);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QWidget* TScrollingWinControl::ClientWidget() {
    // CreateQtWidget sets fContent, so the widget has to exist before it is read. Children go into
    // the content and so scroll with it.
    Widget();
    return fContent ? fContent : fWidget;
}

TRect TScrollingWinControl::ClientRect() const {
    if (auto* a = dynamic_cast<QScrollArea*>(fWidget)) {
        // The viewport size without scroll bars: a bar that appears doesn't change the client
        // area, so the layout doesn't swing back and forth.
        QSize vs = a->maximumViewportSize();
        return Rect(0, 0, vs.width(), vs.height());
    }
    return Rect(0, 0, Width(), Height());
}

void TScrollingWinControl::AlignControls(TControl* aControl, TRect& rect) {
    TWinControl::AlignControls(aControl, rect);
    // The scrolled content reaches as far as the furthest child.
    if (auto* a = dynamic_cast<QScrollArea*>(fWidget); a && fContent) {
        TRect cr = ClientRect();
        int w = 0, h = 0;
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            // Aligned children are fitted to the client area and don't widen the content.
            if (!c->Visible() || c->Align() != alNone) continue;
            w = std::max(w, c->Left() + c->Width());
            h = std::max(h, c->Top() + c->Height());
        }
        // A scroll bar that shows takes its room from the other direction's visible part, so content that
        // fits beside it makes no second scroll bar.
        int visibleW = cr.Width(), visibleH = cr.Height();
        // With a client area of 200 by 100 and bars 15 thick, content of 100 by 150 needs the
        // vertical bar; the content becomes 185 wide, not 200, and no horizontal bar appears.
        if (h > visibleH) visibleW -= a->verticalScrollBar()->sizeHint().width();
        if (w > visibleW) visibleH -= a->horizontalScrollBar()->sizeHint().height();
        // Asked again, because the horizontal bar may have taken the height that was just enough:
        // content of 250 by 90 leaves 85 visible, so the vertical bar is needed after all.
        if (h > visibleH) visibleW = cr.Width() - a->verticalScrollBar()->sizeHint().width();
        fContent->resize(std::max(w, visibleW), std::max(h, visibleH));
    }
}

int TScrollingWinControl::HorzScrollPos() const {
    auto* a = dynamic_cast<QScrollArea*>(fWidget);
    return a ? a->horizontalScrollBar()->value() : 0;
}

int TScrollingWinControl::VertScrollPos() const {
    auto* a = dynamic_cast<QScrollArea*>(fWidget);
    return a ? a->verticalScrollBar()->value() : 0;
}

void TScrollingWinControl::SetHorzScrollPos(int v) {
    // Makes the widget if needed, unlike the getter, which answers 0 without one. The scroll bar
    // limits the value to its range, so the content must have its size first.
    if (auto* a = dynamic_cast<QScrollArea*>(Widget())) a->horizontalScrollBar()->setValue(v);
}

void TScrollingWinControl::SetVertScrollPos(int v) {
    if (auto* a = dynamic_cast<QScrollArea*>(Widget())) a->verticalScrollBar()->setValue(v);
}

int TScrollingWinControl::VertScrollBarWidth() const {
    // The room the bar takes when it shows, given whether or not it shows now.
    auto* a = dynamic_cast<QScrollArea*>(fWidget);
    return a ? a->verticalScrollBar()->sizeHint().width() : 0;
}

void TScrollingWinControl::ScrollInView(TControl* c) {
    if (auto* a = dynamic_cast<QScrollArea*>(Widget()); a && c && c->WidgetIfAllocated())
        a->ensureWidgetVisible(c->WidgetIfAllocated(), 0, 0);
}

// ------------------------------------------------------------------------------------ message functions

LRESULT SendMessage(HWND h, Cardinal msg, WPARAM w, LPARAM l) {
    // A number that belongs to no control gives 0, the same as a message nobody answered.
    TWinControl* c = TWinControl::FindControl(h);
    return c ? c->Perform(msg, w, l) : 0;
}

// Climbs from the Qt widget under the screen point until one belongs to a windowed control,
// passing inner widgets and controls that aren't windowed. Null when the point is over none of the
// application's widgets.
TWinControl* FindVCLWindow(TPoint p) {
    QWidget* w = QApplication::widgetAt(p.X, p.Y);
    for (; w; w = w->parentWidget())
        if (auto* c = dynamic_cast<TWinControl*>(detail::Bridge::ControlOf(w))) return c;
    return nullptr;
}

TControl* FindDragTarget(TPoint p, bool allowDisabled) {
    // The windowed control comes first, then its topmost child at that point, which may be one
    // that isn't windowed. Without such a child the windowed control itself is the target.
    TWinControl* w = FindVCLWindow(p);
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(p), allowDisabled);
    return c ? c : w;
}

// A hint holds a short and a long text around the first bar: "Save|Saves the file" gives "Save"
// here and "Saves the file" from GetLongHint. Without a bar both return the whole hint.
AnsiString GetShortHint(const AnsiString& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

AnsiString GetLongHint(const AnsiString& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// The keys and buttons as they are at this moment, whereas EventShiftState gives the keys the
// bridge holds as current, without the mouse buttons.
TShiftState GetShiftState() {
    detail::EnsureApp();
    return TShiftState(detail::QtModifiersToShift(QGuiApplication::queryKeyboardModifiers()) |
                       detail::QtButtonsToShift(QGuiApplication::mouseButtons() | detail::Bridge::HeldButtons()));
}

TShiftState EventShiftState() {
    return TShiftState(detail::Bridge::CurrentShift() & (ssShift | ssAlt | ssCtrl));
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
    TShiftState s = 0;
    // Alt comes from bit 29 of the message's own key data; the event state below adds only Shift
    // and Ctrl.
    if (keyData & 0x20000000) s |= ssAlt;
    // Shift and Ctrl as they were when the key went down, not as the keyboard holds them now: a key typed
    // ahead, or read by a busy program, often comes after Ctrl was let go, and Ctrl+Home must stay
    // Ctrl+Home.
    return TShiftState(s | (EventShiftState() & (ssShift | ssCtrl)));
}
