// Dragging one control onto another with the mouse: the control dragged, the control under the mouse
// that is asked whether it accepts, and the drop.

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <cstdlib>

#include "platform/vcl/controls.h"
#include "platform/vcl/qt_private.inl"

namespace detail {

namespace {
constexpr int DefaultThreshold = 5;

struct TDrag {
    TControl* source = nullptr;
    bool active = false;
    QPoint start;
    int threshold = DefaultThreshold;
    TControl* target = nullptr;
    bool accepted = false;
};

TDrag& Drag() {
    static TDrag d;
    return d;
}

// The cursor a running drag shows over the control under the mouse: the source's drag cursor where the
// drop would be taken, "no drop" elsewhere; crDefault while no drag runs.
TCursor gShown = crDefault;

void ShowDragCursor(TCursor cursor) {
    if (cursor == gShown) return;
    if (gShown == crDefault)
        QApplication::setOverrideCursor(MakeCursor(cursor));
    else if (cursor == crDefault)
        QApplication::restoreOverrideCursor();
    else
        QApplication::changeOverrideCursor(MakeCursor(cursor));
    gShown = cursor;
}

// Where the mouse is: the place of the mouse event being handled (simulated input never moves the
// system's cursor), else the system's cursor.
QPoint MousePlace() {
    QPoint p;
    return Bridge::LastMouseGlobal(p) ? p : QCursor::pos();
}

TPoint LocalPoint(const TControl* c, QPoint global) {
    return c->ScreenToClient(TPoint{global.x(), global.y()});
}

void DragTo(QPoint global) {
    TDrag& d = Drag();
    TControl* now = FindDragTarget(TPoint{global.x(), global.y()}, false);
    if (now != d.target) {
        if (d.target) {
            const TPoint p = LocalPoint(d.target, global);
            bool ignored = false;
            Guarded(d.target, [&] { Bridge::DragOverOf(d.target, d.source, p, dsDragLeave, ignored); });
        }
        d.target = now;
        d.accepted = false;
        if (now) {
            const TPoint p = LocalPoint(now, global);
            Guarded(now, [&] { Bridge::DragOverOf(now, d.source, p, dsDragEnter, d.accepted); });
        }
    } else if (now) {
        const TPoint p = LocalPoint(now, global);
        d.accepted = false;
        Guarded(now, [&] { Bridge::DragOverOf(now, d.source, p, dsDragMove, d.accepted); });
    }
    // The handlers may have ended the drag.
    if (Drag().source) ShowDragCursor(Drag().accepted ? Drag().source->DragCursor() : TCursor(crNoDrop));
}

void Finish(QPoint global, bool drop) {
    TDrag d = Drag();
    Drag() = TDrag{};
    ShowDragCursor(crDefault);
    if (!d.source) return;
    if (!d.active) return;
    TControl* target = drop && d.accepted ? d.target : nullptr;
    const TPoint p = target ? LocalPoint(target, global) : TPoint{};
    if (target) Guarded(target, [&] { Bridge::DragDropOf(target, d.source, p); });
    const TPoint s = target ? p : LocalPoint(d.source, global);
    Guarded(d.source, [&] { Bridge::EndDragOf(d.source, target, s); });
}

// Esc ends a drag, begun or waiting for its first moves, with nothing dropped: the release that follows is a
// plain release. The key goes no further (it would close the window otherwise).
class TEscapeWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !Drag().source)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) return QObject::eventFilter(watched, event);
        if (type == QEvent::ShortcutOverride) {
            // Taken as a key press, which cancels the drag, never as a shortcut.
            event->accept();
            return true;
        }
        Finish(MousePlace(), false);
        return true;
    }
};

// Watches the keys from the first drag on.
void WatchEscape() {
    static TEscapeWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance()) return;
    watch = new TEscapeWatch;
    QCoreApplication::instance()->installEventFilter(watch);
}

void Start() {
    TDrag& d = Drag();
    d.active = true;
    ShowDragCursor(crNoDrop);
    TControl* source = d.source;
    Guarded(source, [&] { Bridge::StartDragOf(source); });
}
} // namespace

void Bridge::DragOverOf(TControl* c, TObject* source, TPoint p, TDragState state, bool& accept) {
    c->DragOver(source, p.X, p.Y, state, accept);
}
void Bridge::DragDropOf(TControl* c, TObject* source, TPoint p) {
    c->DragDrop(source, p.X, p.Y);
}
void Bridge::EndDragOf(TControl* c, TObject* target, TPoint p) {
    c->DoEndDrag(target, p.X, p.Y);
}
void Bridge::StartDragOf(TControl* c) {
    c->DoStartDrag();
}

bool Bridge::DragMouse(TControl* c, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                       QPoint global) {
    TDrag& d = Drag();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (button == Qt::LeftButton && !d.source && c->DragMode() == dmAutomatic && c->Enabled()) {
            WatchEscape();
            d = TDrag{};
            d.source = c;
            d.start = global;
        }
        return false;
    case QEvent::MouseMove:
        if (!d.source) return false;
        if (!(held & Qt::LeftButton)) {
            Finish(global, false);
            return false;
        }
        if (!d.active) {
            const QPoint moved = global - d.start;
            if (std::abs(moved.x()) < d.threshold && std::abs(moved.y()) < d.threshold) return false;
            Start();
        }
        DragTo(global);
        return true;
    case QEvent::MouseButtonRelease:
        if (!d.source || button != Qt::LeftButton) return false;
        if (!d.active) {
            d = TDrag{};
            return false;
        }
        Finish(global, true);
        return true;
    default:
        return false;
    }
}

void Bridge::BeginDrag(TControl* c, bool immediate, int threshold) {
    TDrag& d = Drag();
    if (d.source) return;
    WatchEscape();
    d = TDrag{};
    d.source = c;
    d.start = MousePlace();
    d.threshold = threshold < 0 ? DefaultThreshold : threshold;
    if (!immediate) return;
    Start();
    // A drag started at once is over the control under the mouse already: a release that follows with
    // no further move (a busy program may get the moves of a quick drag as one) drops there.
    if (Drag().source == c) DragTo(Drag().start);
}

void Bridge::EndDrag(TControl* c, bool drop) {
    if (Drag().source == c) Finish(MousePlace(), drop);
}

bool Bridge::Dragging(const TControl* c) {
    return Drag().source == c && Drag().active;
}

void Bridge::ForgetDrag(const TControl* c) {
    TDrag& d = Drag();
    if (d.source == c) {
        d = TDrag{};
        ShowDragCursor(crDefault);
    }
    if (d.target == c) {
        d.target = nullptr;
        d.accepted = false;
    }
}

} // namespace detail

TCursor DragCursorShown() {
    return detail::gShown;
}

// ------------------------------------------------------------------------------------------- TControl

void TControl::BeginDrag(bool immediate, int threshold) {
    detail::Bridge::BeginDrag(this, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
    detail::Bridge::EndDrag(this, drop);
}

bool TControl::Dragging() const {
    return detail::Bridge::Dragging(this);
}

void TControl::DoStartDrag() {
    if (OnStartDrag) OnStartDrag(this);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}
