// The Qt event bridge: turns Qt events of the widgets into the controls' messages and handlers, paints
// self-drawn controls through their canvas, and runs the queue of posted messages.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cstring>
#include <deque>

#include "platform/rtl/ansi.h"
#include "platform/vcl/edittext.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_private.inl"

namespace detail {

namespace {
QHash<const QObject*, TControl*>& Map() {
    static QHash<const QObject*, TControl*> map;
    return map;
}
TShiftState gShift = 0;
// The mouse buttons held as the last mouse event told (simulated events included).
Qt::MouseButtons gHeld;
TWinControl* gFocused = nullptr;
bool gResending = false;
// The widget whose own painting runs inside our paint hooks.
QWidget* gNestedPaint = nullptr;
// The widget whose right press dropped a menu of the program's own (a control's colour-scheme menu,
// say): that menu answered the press, and the widget's own context menu that follows it stays away.
QPointer<QWidget> gContextMenuAnswered;
// The mouse event a control took last, and the widget it took it at. Qt passes an event that a widget
// did not accept on to the widgets around it: a control made of nested widgets (a memo's text area
// inside its frame) would take it a second time, and the control it stands on (a paged container that
// drops its page list on a right press) would take it too. A mouse event goes to the control under the
// mouse alone, once.
struct TMouseTaken {
    QPointer<QWidget> at;
    QEvent::Type type = QEvent::None;
    Qt::MouseButton button = Qt::NoButton;
    QPoint global;
    quint64 time = 0;
} gMouseTaken;

LPARAM PackPoint(int x, int y) {
    return MakeLParam(Word(SmallInt(x)), Word(SmallInt(y)));
}

// Position of a mouse event in the control's own coordinates.
QPoint ControlPos(TControl* c, QObject* watched, QPointF local) {
    QPoint p = local.toPoint();
    auto* w = qobject_cast<QWidget*>(watched);
    QWidget* cw = c->SurfaceWidget();
    if (!w || !cw || w == cw || cw->window() != w->window()) return p;
    // The event's widget may lie inside the surface or hold it (a scroll area's frame around its
    // viewport, a form's frame around its content): mapping walks up from the inner one.
    if (cw->isAncestorOf(w)) return w->mapTo(cw, p);
    if (w->isAncestorOf(cw)) return cw->mapFrom(w, p);
    return cw->mapFromGlobal(w->mapToGlobal(p));
}
} // namespace

Bridge& Bridge::Instance() {
    static Bridge* b = new Bridge;
    return *b;
}

void Bridge::Attach(QWidget* w, TControl* c) {
    Map().insert(w, c);
    w->installEventFilter(&Instance());
    w->setMouseTracking(true);
}

void Bridge::Detach(QWidget* w) {
    if (!w) return;
    Map().remove(w);
    w->removeEventFilter(&Instance());
    if (gFocused && gFocused->WidgetIfAllocated() == w) gFocused = nullptr;
}

TControl* Bridge::ControlOf(const QObject* o) {
    for (; o; o = o->parent()) {
        auto it = Map().find(o);
        if (it != Map().end()) return it.value();
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
    }
    return nullptr;
}

TShiftState Bridge::CurrentShift() {
    return gShift;
}
void Bridge::SetCurrentShift(TShiftState s) {
    gShift = s;
}
TWinControl* Bridge::FocusedControl() {
    return gFocused;
}
namespace {
QPoint gLastMouse;
bool gMouseSeen = false;

// A key pressed or released in any window goes to the application's message hook first, as every
// window message does; true when the hook handled it.
bool AppKeyMessage(Cardinal msg, Word vk) {
    if (!Application || !Application->OnMessage) return false;
    TMessage m{msg, vk, 0, 0};
    bool handled = false;
    Application->OnMessage(m, handled);
    return handled;
}
} // namespace

bool Bridge::LastMouseGlobal(QPoint& p) {
    p = gLastMouse;
    return gMouseSeen;
}

Qt::MouseButtons Bridge::HeldButtons() {
    return gHeld;
}

bool Bridge::HandleKeyDown(TWinControl* c, Word key, TShiftState shift, bool) {
    gShift = shift;
    TCustomForm* form = GetParentForm(c);
    // Esc in a control whose drop-down list is open closes the list and nothing else: no shortcut,
    // preview or cancel button of the form sees it.
    if (key == VK_ESCAPE && c->Perform(CB_GETDROPPEDSTATE) != 0) {
        TMessage m{WM_KEYDOWN, key, 0, 0};
        c->WndProc(m);
        return true;
    }
    // Esc that the control claims for itself (a box undoing the text typed into it, a text it refused
    // among them) is the control's alone: no shortcut, key preview or cancel button of the form sees it,
    // so the window stays open. A second Esc, with nothing left to undo, reaches the form.
    if (key == VK_ESCAPE && (shift & (ssShift | ssCtrl | ssAlt)) == 0 && form && form != c &&
        c->Perform(CM_WANTSPECIALKEY, key) != 0) {
        TMessage m{WM_KEYDOWN, key, 0, 0};
        c->WndProc(m);
        return true;
    }
    if (form && form->IsShortCut(key, shift)) return true;
    // Shift+F1 stands for a press on the title bar's help button, which a window of this display does not
    // show: the window hears it as that press, whichever of its controls has the focus and whether or not
    // it previews keys, and the key goes no further.
    if (form && key == VK_F1 && (shift & (ssShift | ssCtrl | ssAlt)) == ssShift) {
        form->Perform(WM_NCLBUTTONDOWN, WPARAM(HTHELP));
        return true;
    }
    int mask = 0;
    switch (key) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
        mask = DLGC_WANTALLKEYS | DLGC_WANTRETURN;
        break;
    case VK_ESCAPE:
    case VK_CANCEL:
        mask = DLGC_WANTALLKEYS;
        break;
    default:
        break;
    }
    // Whether the control left the key to its form (it does not want it for itself).
    bool leftToForm = false;
    if (mask && form && !(c->Perform(WM_GETDLGCODE) & mask) && c->Perform(CM_WANTSPECIALKEY, key) == 0) {
        if (form->DialogKey(key, shift, c)) return true;
        leftToForm = true;
    }
    if ((shift & ssAlt) && form && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) &&
        form->DialogChar(char(key)))
        return true;
    TMessage m{WM_KEYDOWN, key, 0, 0};
    if (form && form != c && form->KeyPreview()) {
        form->WndProc(m);
        if (m.WParam == 0) return true;
    }
    c->WndProc(m);
    if (m.WParam == VK_F1 && shift == 0) return c->Perform(WM_HELP) != 0;
    // Esc that no button, key handler or control took leaves the window by its own rule.
    if (m.WParam == VK_ESCAPE && shift == 0 && leftToForm && form->EscapeUnclaimed()) return true;
    return m.WParam == 0;
}

bool Bridge::HandleKeyUp(TWinControl* c, Word key, TShiftState shift) {
    gShift = shift;
    TCustomForm* form = GetParentForm(c);
    TMessage m{WM_KEYUP, key, 0, 0};
    if (form && form != c && form->KeyPreview()) {
        form->WndProc(m);
        if (m.WParam == 0) return true;
    }
    c->WndProc(m);
    return m.WParam == 0;
}

bool Bridge::HandleChar(TWinControl* c, char& ch) {
    TCustomForm* form = GetParentForm(c);
    TMessage m{WM_CHAR, WPARAM((unsigned char)ch), 0, 0};
    if (form && form != c && form->KeyPreview()) {
        form->WndProc(m);
        if (m.WParam == 0) return true;
        m.Result = 0;
    }
    c->WndProc(m);
    ch = char(m.WParam);
    return m.WParam == 0;
}

void Bridge::SendCancelMode(TControl* sender) {
    QPointer<QObject> alive(sender->WidgetIfAllocated());
    const bool hadWidget = alive;
    std::vector<TWinControl*> told;
    for (TControl* c = sender; c; c = c->Parent()) {
        auto* form = dynamic_cast<TCustomForm*>(c);
        TWinControl* active = form ? form->ActiveControl() : nullptr;
        if (!active || std::find(told.begin(), told.end(), active) != told.end()) continue;
        told.push_back(active);
        active->Perform(CM_CANCELMODE, 0, LPARAM(sender));
        // The answer may have closed windows: a sender gone ends the walk.
        if (hadWidget && !alive) return;
    }
}

void Bridge::FocusIn(TWinControl* c) {
    if (gFocused == c) return;
    gFocused = c;
    if (TCustomForm* f = GetParentForm(c); f && f != c) f->SetActiveControl(c);
    Screen->SetActiveControlInternal(c);
    c->Perform(WM_SETFOCUS);
    c->Perform(CM_ENTER);
}

void Bridge::FocusOut(TWinControl* c) {
    if (gFocused != c) return;
    gFocused = nullptr;
    // As on the platform, the notice names the window that takes the focus (0 for none or another
    // program's).
    auto* to = dynamic_cast<TWinControl*>(ControlOf(QApplication::focusWidget()));
    c->Perform(WM_KILLFOCUS, to && to != c ? to->Handle() : 0);
    c->Perform(CM_EXIT);
}

void Bridge::ActivateModalInstead(TCustomForm* f) {
    // Only a window that takes keys can take the activation: with dialogs opened from dialogs, the outer
    // ones are modal too but disabled, and handing the activation from one disabled dialog to another
    // would bounce it between them for ever (the window manager's focus with it), while the window that
    // runs on top (the innermost dialog, or a progress window that disabled them all) never got it.
    TCustomForm* to = nullptr;
    for (int i = 0; i < Screen->FormCount() && !to; ++i) {
        TCustomForm* m = Screen->Forms(i);
        QWidget* mw = m->WidgetIfAllocated();
        if (m != f && (m->FormState() & fsModal) && m->Showing() && mw && mw->isEnabled()) to = m;
    }
    for (int i = 0; i < Screen->FormCount() && !to; ++i) {
        TCustomForm* m = Screen->Forms(i);
        QWidget* mw = m->WidgetIfAllocated();
        if (m != f && !m->Parent() && mw && mw->isVisible() && mw->isEnabled()) to = m;
    }
    if (!to) return;
    QPointer<QWidget> target(to->WidgetIfAllocated());
    QTimer::singleShot(0, QCoreApplication::instance(), [target] {
        if (!target || !target->isVisible() || !target->isEnabled()) return;
        target->raise();
        target->activateWindow();
    });
}

void Bridge::SetActive(TCustomForm* f, bool active) {
    if (f->fActive == active) return;
    f->fActive = active;
    if (active) {
        Screen->FormActivated(f);
        f->Perform(CM_ACTIVATE);
    } else {
        f->Perform(CM_DEACTIVATE);
    }
}

namespace {
struct PaintState {
    QImage buffer;
    // The parts invalidated since the picture was last brought up to date.
    QRegion dirty;
};
QHash<const TControl*, PaintState>& Buffers() {
    static QHash<const TControl*, PaintState> map;
    return map;
}
} // namespace

void Bridge::PaintWithCanvas(TControl* c, QWidget* w) {
    TCanvas* canvas = c->ControlCanvas();
    if (dynamic_cast<TGraphicControl*>(c)) {
        // Graphic controls draw straight onto the parent's picture: no background of their own.
        QPainter p(w);
        canvas->Font()->Assign(*c->Font());
        PaintBound(c, &p, nullptr);
        return;
    }
    QImage* buffer = ControlBuffer(c);
    QPainter wp(w);
    if (buffer) wp.drawImage(0, 0, *buffer);
}

bool Bridge::ScrollBuffer(TControl* c, int dx, int dy, const TRect& area) {
    auto it = Buffers().find(c);
    if (it == Buffers().end() || it->buffer.isNull()) return false;
    QImage& img = it->buffer;
    QRect a = ToQRect(area).intersected(img.rect());
    // A part waiting to be painted moves with the pixels: it is painted at its new place, with what
    // belongs there by then (its old place is painted too, which does no harm).
    if (!it->dirty.isEmpty()) it->dirty += (it->dirty & a).translated(dx, dy) & a;
    QRect src = a.translated(-dx, -dy).intersected(a);
    if (src.isEmpty()) return true;
    // The pixels move line by line inside the picture, in the order that reads each line before it is
    // written over.
    const int bytes = int(sizeof(QRgb)) * src.width();
    auto moveLine = [&](int y) {
        const uchar* from = img.constScanLine(y) + sizeof(QRgb) * size_t(src.left());
        uchar* to = img.scanLine(y + dy) + sizeof(QRgb) * size_t(src.left() + dx);
        std::memmove(to, from, size_t(bytes));
    };
    if (dy > 0)
        for (int y = src.bottom(); y >= src.top(); --y)
            moveLine(y);
    else
        for (int y = src.top(); y <= src.bottom(); ++y)
            moveLine(y);
    return true;
}

void Bridge::AddDirty(TControl* c, const TRect& r) {
    auto it = Buffers().find(c);
    if (it != Buffers().end()) it->dirty += ToQRect(r);
}

void Bridge::ForgetControl(const TControl* c) {
    Buffers().remove(c);
    // A focused control going away leaves no focus behind (its window is gone before it is detached).
    if (gFocused && static_cast<const TControl*>(gFocused) == c) gFocused = nullptr;
}

QImage* Bridge::ControlBuffer(TControl* c) {
    QWidget* w = c->SurfaceWidget();
    if (!w) return nullptr;
    TCanvas* canvas = c->ControlCanvas();
    // Windowed self-drawn controls keep their picture in a buffer; drawing on the canvas outside a paint
    // stays visible until the next invalidation.
    PaintState& st = Buffers()[c];
    QSize sz(std::max(1, w->width()), std::max(1, w->height()));
    if (c->fInvalidated || st.buffer.size() != sz) {
        // A buffer of the right size is painted over rather than made anew.
        if (st.buffer.size() != sz) st.buffer = QImage(sz, QImage::Format_RGB32);
        st.buffer.fill(ToQColor(c->Color()));
        c->fInvalidated = false;
        st.dirty = QRegion();
        QPainter p(&st.buffer);
        canvas->Font()->Assign(*c->Font());
        canvas->Brush()->SetColor(c->Color());
        canvas->Brush()->SetStyle(bsSolid);
        PaintBound(c, &p, &st.buffer);
    } else if (!st.dirty.isEmpty()) {
        // Only the invalidated parts are painted again; the painter's clip tells the control which.
        const QRegion dirty = st.dirty;
        st.dirty = QRegion();
        QPainter p(&st.buffer);
        p.setClipRegion(dirty);
        for (const QRect& r : dirty)
            p.fillRect(r, ToQColor(c->Color()));
        canvas->Font()->Assign(*c->Font());
        canvas->Brush()->SetColor(c->Color());
        canvas->Brush()->SetStyle(bsSolid);
        PaintBound(c, &p, &st.buffer);
    }
    return &st.buffer;
}

void Bridge::PaintBound(TControl* c, QPainter* p, QImage* image) {
    TCanvas* canvas = c->ControlCanvas();
    PaintingControl painting(c, canvas, c->SurfaceWidget());
    canvas->BindPainter(p, image);
    try {
        c->PaintControl();
    } catch (...) {
        canvas->Unbind();
        throw;
    }
    canvas->Unbind();
}

bool Bridge::eventFilter(QObject* watched, QEvent* e) {
    TControl* c = Map().value(watched, nullptr);
    if (!c) return false;
    auto* wc = dynamic_cast<TWinControl*>(c);
    auto* w = static_cast<QWidget*>(watched);
    try {
        switch (e->type()) {
        case QEvent::Paint:
            if (c->UsesOwnPaint() && w == c->SurfaceWidget()) {
                PaintWithCanvas(c, w);
                return true;
            }
            if (c->PaintHooks() && w == c->WidgetIfAllocated() && w != c->SurfaceWidget() &&
                gNestedPaint != w) {
                gNestedPaint = w;
                QCoreApplication::sendEvent(w, e);
                gNestedPaint = nullptr;
                TCanvas* cv = c->ControlCanvas();
                QPainter p(w);
                PaintingControl painting(c, cv, w);
                cv->BindPainter(&p, nullptr);
                Guarded(c, [&] { c->PaintFrame(cv); });
                cv->Unbind();
                return true;
            }
            if (c->PaintHooks() && w == c->SurfaceWidget() && gNestedPaint != w) {
                TCanvas* cv = c->ControlCanvas();
                auto hook = [&](auto&& fn) {
                    QPainter p(w);
                    PaintingControl painting(c, cv, w);
                    cv->Font()->Assign(*c->Font());
                    cv->BindPainter(&p, nullptr);
                    bool r = false;
                    Guarded(c, [&] { r = fn(); });
                    cv->Unbind();
                    return r;
                };
                if (hook([&] { return c->PaintInstead(cv); })) return true;
                gNestedPaint = w;
                QCoreApplication::sendEvent(w, e);
                gNestedPaint = nullptr;
                hook([&] {
                    c->PaintAfter(cv);
                    return true;
                });
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            gHeld = me->buttons();
            gLastMouse = me->globalPosition().toPoint();
            gMouseSeen = true;
            // A control of a disabled window (one below a modal dialog) takes no clicks, whatever its own
            // setting: the widget's state counts its parents and its window.
            if (!c->Enabled() || !w->isEnabled()) return false;
            {
                const QPoint global = me->globalPosition().toPoint();
                TMouseTaken& t = gMouseTaken;
                if (t.at && t.at != w && w->isAncestorOf(t.at) && t.type == e->type() &&
                    t.button == me->button() && t.global == global && t.time == me->timestamp())
                    return false;
                t = {w, e->type(), me->button(), global, me->timestamp()};
            }
            if (Bridge::DragMouse(c, e->type(), me->button(), me->buttons(), me->globalPosition().toPoint()))
                return true;
            QPoint p = ControlPos(c, watched, me->position());
            TShiftState s =
                TShiftState(QtModifiersToShift(me->modifiers()) | QtButtonsToShift(me->buttons()));
            gShift = s;
            Cardinal msg = WM_MOUSEMOVE;
            bool left = me->button() == Qt::LeftButton, right = me->button() == Qt::RightButton;
            if (e->type() == QEvent::MouseButtonPress)
                msg = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            else if (e->type() == QEvent::MouseButtonRelease)
                msg = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
            else if (e->type() == QEvent::MouseButtonDblClick)
                msg = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
            if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::MiddleButton)
                msg = WM_MBUTTONUP;
            QPointer<QWidget> guard(w);
            // A press tells the active control of each form around the control that the mouse is taken
            // (a dropped list closes, unless the press is its own).
            if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
                SendCancelMode(c);
                if (!guard) return true;
            }
            if (msg == WM_LBUTTONDOWN && wc && wc->TabStop() && c->UsesOwnPaint() && wc->CanFocus())
                wc->SetFocus();
            if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) c->fControlState |= csClicked;
            // A handler that answers the message with a non-zero result keeps the widget from seeing it.
            const unsigned popupsBefore = detail::PopupsDropped();
            const bool handled = c->Perform(msg, s, PackPoint(p.x(), p.y())) != 0;
            // The press passed on to the widgets around (the form's) keeps the mark of the inner one.
            if (msg == WM_RBUTTONDOWN) {
                if (detail::PopupsDropped() != popupsBefore)
                    gContextMenuAnswered = w;
                else if (gContextMenuAnswered && (gContextMenuAnswered == w || !w->isAncestorOf(gContextMenuAnswered)))
                    gContextMenuAnswered = nullptr;
            }
            if (guard && msg == WM_LBUTTONUP && (c->fControlState & csClicked)) {
                c->fControlState &= ~csClicked;
                if (c->UsesOwnPaint() && (c->ControlStyle() & csClickEvents) &&
                    c->ClientRect().Contains({p.x(), p.y()}))
                    c->Click();
            }
            if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::RightButton && guard) {
                QPoint g = w->mapToGlobal(me->position().toPoint());
                c->Perform(WM_CONTEXTMENU, 0, PackPoint(g.x(), g.y()));
            }
            return c->UsesOwnPaint() || handled;
        }
        case QEvent::Wheel: {
            if (!w->isEnabled()) return false;
            auto* we = static_cast<QWheelEvent*>(e);
            const QPoint g = we->globalPosition().toPoint();
            bool handled = false;
            Guarded(c, [&] {
                handled = c->DoMouseWheel(QtModifiersToShift(we->modifiers()), we->angleDelta().y(), {g.x(), g.y()});
            });
            return handled;
        }
        case QEvent::Enter:
            if (!c->fMouseInside) {
                c->fMouseInside = true;
                c->Perform(CM_MOUSEENTER);
            }
            return false;
        case QEvent::Leave:
            if (c->fMouseInside) {
                c->fMouseInside = false;
                c->Perform(CM_MOUSELEAVE);
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            if (!wc || gResending) return false;
            // Keys that reach a disabled window (the window manager may keep the focus on the window
            // below a modal dialog) do nothing there: no shortcut, no menu command, no typing.
            if (!w->isEnabled()) return true;
            if (ControlOf(QApplication::focusWidget()) != wc &&
                !(QApplication::focusWidget() == nullptr && dynamic_cast<TCustomForm*>(wc)))
                return false;
            auto* ke = static_cast<QKeyEvent*>(e);
            if (e->type() == QEvent::ShortcutOverride) return false;
            TShiftState s = QtModifiersToShift(ke->modifiers());
            Word vk = QtKeyEventToVK(*ke);
            if (ke->key() == Qt::Key_Backtab) s |= ssShift;
            QPointer<QWidget> guard(w);
            if (vk && AppKeyMessage(WM_KEYDOWN, vk)) return true;
            if (!guard) return true;
            if (vk && HandleKeyDown(wc, vk, s, ke->isAutoRepeat())) return true;
            if (!guard || !wc->WidgetIfAllocated()) return true;
            QString text = ke->text();
            // Alt with a character is a caption's or a menu's key, never typing: when none claimed it,
            // the character does not reach the focused box either.
            if ((s & ssAlt) && !(s & ssCtrl) && text.size() == 1 && text[0].unicode() >= 0x20) return true;
            // A character the program's text cannot hold is offered to the box first, which may refuse it.
            if (!(s & (ssCtrl | ssAlt))) {
                const QList<uint> typed = text.toUcs4();
                char mapped = 0;
                if (typed.size() == 1 && typed[0] >= 0x20 && !TryUnicodeToChar(char32_t(typed[0]), mapped) &&
                    wc->Perform(CM_UNMAPPEDCHAR, WPARAM(typed[0])) != 0)
                    return true;
            }
            // The Delete key carries the character 0x7F on some displays: it is a key, not typing.
            if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F && !(s & (ssCtrl | ssAlt))) {
                AnsiString a = FromQ(text);
                char ch = a.empty() ? 0 : a[0];
                char before = ch;
                if (ch && HandleChar(wc, ch)) return true;
                if (!guard) return true;
                if (ch != before) {
                    // The handler replaced the character: the widget gets the new one instead.
                    QKeyEvent repl(QEvent::KeyPress, ke->key(), ke->modifiers(), ToQ(AnsiString(1, ch)));
                    gResending = true;
                    QCoreApplication::sendEvent(w, &repl);
                    gResending = false;
                    return true;
                }
            }
            return c->UsesOwnPaint() && !dynamic_cast<TCustomForm*>(wc) ? true : false;
        }
        case QEvent::KeyRelease: {
            if (!wc) return false;
            if (!w->isEnabled()) return true;
            if (ControlOf(QApplication::focusWidget()) != wc &&
                !(QApplication::focusWidget() == nullptr && dynamic_cast<TCustomForm*>(wc)))
                return false;
            auto* ke = static_cast<QKeyEvent*>(e);
            Word vk = QtKeyEventToVK(*ke);
            QPointer<QWidget> guard(w);
            if (vk && AppKeyMessage(WM_KEYUP, vk)) return true;
            if (!guard) return true;
            if (vk && HandleKeyUp(wc, vk, QtModifiersToShift(ke->modifiers()))) return true;
            return false;
        }
        case QEvent::InputMethod: {
            // A composition starting in a window of the program's own drawing: the control may open an
            // editor of its own for it, which then takes the composition.
            if (!wc || w != wc->WidgetIfAllocated() || !c->UsesOwnPaint()) return false;
            auto* ie = static_cast<QInputMethodEvent*>(e);
            if (ie->preeditString().isEmpty() && ie->commitString().isEmpty()) return false;
            QPointer<QWidget> guard(w);
            wc->Perform(WM_IME_STARTCOMPOSITION);
            QWidget* now = QApplication::focusWidget();
            if (!guard || !now || now == w) return !guard;
            QInputMethodEvent passed(ie->preeditString(), ie->attributes());
            passed.setCommitString(ie->commitString(), ie->replacementStart(), ie->replacementLength());
            QCoreApplication::sendEvent(now, &passed);
            return true;
        }
        case QEvent::FocusIn:
            if (wc && w == wc->WidgetIfAllocated()) FocusIn(wc);
            return false;
        case QEvent::FocusOut:
            if (wc && w == wc->WidgetIfAllocated()) FocusOut(wc);
            return false;
        case QEvent::WindowActivate:
            if (auto* f = dynamic_cast<TCustomForm*>(c); f && w->isWindow()) {
                if (!w->isEnabled()) {
                    // A window below a modal dialog was clicked or given the focus: the dialog takes
                    // it, as the window that keys and clicks go to.
                    ActivateModalInstead(f);
                    return false;
                }
                SetActive(f, true);
            }
            return false;
        case QEvent::WindowDeactivate:
            if (auto* f = dynamic_cast<TCustomForm*>(c); f && w->isWindow()) SetActive(f, false);
            return false;
        case QEvent::Close:
            if (auto* f = dynamic_cast<TCustomForm*>(c); f && w->isWindow()) {
                f->DoCloseEvent();
                e->ignore();
                return true;
            }
            return false;
        case QEvent::Move:
            if (auto* f = dynamic_cast<TCustomForm*>(c); f && w == c->WidgetIfAllocated() && w->isWindow()) {
                f->FrameKnown();
                // The window's place changed on the screen (the window manager or the user moved it).
                f->Perform(WM_MOVE, 0, 0);
            }
            return false;
        case QEvent::Resize:
            if (w == c->WidgetIfAllocated() && w->isWindow()) {
                if (auto* f = dynamic_cast<TCustomForm*>(c)) {
                    f->FrameKnown();
                    f->LayoutClient();
                }
                QSize sz = w->size();
                if (sz.width() != c->Width() || sz.height() != c->Height()) {
                    QPoint pos = w->pos();
                    gTakingWindowGeometry = true;
                    try {
                        c->SetBounds(pos.x(), pos.y(), sz.width(), sz.height());
                    } catch (...) {
                        gTakingWindowGeometry = false;
                        throw;
                    }
                    gTakingWindowGeometry = false;
                }
            }
            return false;
        case QEvent::ContextMenu:
            if (gContextMenuAnswered == w) {
                gContextMenuAnswered = nullptr;
                return true;
            }
            return c->PopupMenu() != nullptr || c->OnContextPopup != nullptr;
        default:
            return false;
        }
    } catch (const std::exception& ex) {
        Application->HandleException(c, ex);
        return true;
    }
}

// ------------------------------------------------------------------------------------ posted messages

namespace {
std::deque<PostedMessage>& Queue() {
    static std::deque<PostedMessage> q;
    return q;
}

void DeliverOne() {
    while (!Queue().empty()) {
        PostedMessage pm = Queue().front();
        Queue().pop_front();
        if (pm.Removed) continue;
        Application->DeliverMessage(pm.Target, pm.Msg);
        return;
    }
}
} // namespace

} // namespace detail

bool PostMessage(HWND h, Cardinal msg, WPARAM w, LPARAM l) {
    if (!TWinControl::FindControl(h)) return false;
    detail::EnsureApp();
    detail::Queue().push_back(detail::PostedMessage{h, TMessage{msg, w, l, 0}, false});
    QTimer::singleShot(0, QCoreApplication::instance(), [] { detail::DeliverOne(); });
    return true;
}

bool RemovePendingMessage(HWND h, Cardinal msg) {
    for (auto& pm : detail::Queue())
        if (!pm.Removed && pm.Target == h && pm.Msg.Msg == msg) {
            pm.Removed = true;
            return true;
        }
    return false;
}

int PendingMessageCount() {
    int n = 0;
    for (auto& pm : detail::Queue())
        n += pm.Removed ? 0 : 1;
    return n;
}
