// Forms, modal runs, the application object, the screen and the mouse.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/modal_hook.h"
#include "platform/vcl/windowframe.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/resources.h"
#include "platform/vcl/stdctrls.h"

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);
std::function<void(TCustomForm*, int)> OnModalClosed;
TMouse* Mouse = new TMouse;

TCustomForm* GetParentForm(const TControl* c) {
    if (!c) return nullptr;
    const TControl* top = c;
    while (top->Parent())
        top = top->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

bool IsAnyFormModal() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->FormState() & fsModal) return true;
    return false;
}

namespace {
void KeepInsideWorkArea(TCustomForm* form);
} // namespace

namespace detail {
bool gTakingWindowGeometry = false;

// ------------------------------------------------------------------------------ freeing closed windows
//
// A window closed to be freed (Release) is never freed while a routine of the program is still running
// under it: its own handler that closed it, a routine of its own waiting on a modal window it opened, or
// a loop pumping messages. It is freed once control is back in the event loop with no event being
// handled and no modal window running. Until then it is hidden and no longer one of the screen's forms.

namespace {

int gEventDepth = 0;      // events being handled by the program's application, one inside another
int gModalDepth = 0;      // modal windows running their loops
bool gCountsEvents = false; // whether the application counts its events (the program's own does)
bool gFreeArmed = false;  // a pass that frees the closed windows is queued
bool gFreeWanted = false; // a pass came at a moment when freeing was not safe

std::vector<TCustomForm*>& ClosedToFree() {
    // Never destroyed: windows freed at the program's end still take themselves out of it.
    static auto* forms = new std::vector<TCustomForm*>;
    return *forms;
}

void ArmFree();

// Frees the closed windows when nothing of the program runs under this pass (the pass is the only event
// being handled); otherwise waits for control to come back to the event loop.
void FreeClosedWindows() {
    gFreeArmed = false;
    if (ClosedToFree().empty()) return;
    if (gModalDepth > 0 || gEventDepth > (gCountsEvents ? 1 : 0)) {
        gFreeWanted = true;
        return;
    }
    gFreeWanted = false;
    // A window's destructor may close and release others: they are freed in the same pass.
    while (!ClosedToFree().empty()) {
        TCustomForm* form = ClosedToFree().front();
        ClosedToFree().erase(ClosedToFree().begin());
        delete form;
    }
}

} // namespace

// The program's loop has ended: the windows closed on the way out are freed now, while what they refer to
// still exists (the program's modules are torn down after the loop).
void FreeClosedWindowsAtEnd() {
    if (gEventDepth == 0 && gModalDepth == 0) {
        gFreeArmed = false;
        FreeClosedWindows();
    }
}

namespace {

void ArmFree() {
    if (gFreeArmed || !QCoreApplication::instance()) return;
    gFreeArmed = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { FreeClosedWindows(); });
}

// Back in the event loop: a pass that found the program busy is queued again. (Freeing here, at the end
// of whatever event was handled, could pull a window from under Qt's own handling of that event.)
void ControlBack() {
    if (gFreeWanted && gEventDepth == 0 && gModalDepth == 0) {
        gFreeWanted = false;
        ArmFree();
    }
}

struct TModalDepth {
    TModalDepth() { ++gModalDepth; }
    ~TModalDepth() {
        --gModalDepth;
        ControlBack();
    }
    TModalDepth(const TModalDepth&) = delete;
    TModalDepth& operator=(const TModalDepth&) = delete;
};

class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) { gCountsEvents = true; }
    ~TQtApplication() override { gCountsEvents = false; }
    bool notify(QObject* receiver, QEvent* event) override {
        struct TDepth {
            TDepth() { ++gEventDepth; }
            ~TDepth() {
                --gEventDepth;
                ControlBack();
            }
        } depth;
        return QApplication::notify(receiver, event);
    }
};

void WantFree(TCustomForm* form) {
    if (std::find(ClosedToFree().begin(), ClosedToFree().end(), form) == ClosedToFree().end())
        ClosedToFree().push_back(form);
    ArmFree();
}

void ForgetFree(TCustomForm* form) {
    auto& forms = ClosedToFree();
    forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

} // namespace

QApplication* NewQtApplication(int& argc, char** argv) {
    return new TQtApplication(argc, argv);
}

} // namespace detail

// ------------------------------------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    TControl::SetVisible(false);
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetOwnPaint(true);
    SetBounds(0, 0, 320, 240);
    Screen->AddForm(this);
}

void TCustomForm::SetName(const AnsiString& name) {
    AnsiString free = name;
    if (TComponent* owner = Owner(); owner && !name.empty()) {
        for (int n = 1;; ++n) {
            TComponent* other = owner->FindComponent(free);
            if (!other || other == this) break;
            free = name + "_" + std::to_string(n);
        }
    }
    TScrollingWinControl::SetName(free);
}

TCustomForm::~TCustomForm() {
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (const std::exception& e) {
            Application->HandleException(this, e);
        }
    }
    if (fModalLoop) fModalLoop->quit();
    detail::ForgetFree(this);
    detail::ForgetFocusLeft(this);
    Screen->RemoveForm(this);
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
    Destroying();
    DestroyComponents();
}

QWidget* TCustomForm::CreateQtWidget(QWidget* parent) {
    auto* w = new QWidget(parent, parent ? Qt::Widget : Qt::Window);
    w->setAutoFillBackground(false);
    w->setFocusPolicy(Qt::NoFocus);
    fContent = new QWidget(w);
    fContent->setFocusPolicy(Qt::NoFocus);
    fContent->setGeometry(0, 0, Width(), Height());
    return w;
}

TRect TCustomForm::ClientRect() const {
    int menuH = fMenuBar ? fMenuBar->height() : 0;
    return Rect(0, 0, Width(), std::max(0, Height() - menuH));
}

void TCustomForm::SetBounds(int l, int t, int w, int h) {
    // The constraints hold for every size asked, a remembered one included: a window never opens below
    // its minimum nor above its maximum.
    if (fConstraints.MinWidth > 0) w = std::max(w, fConstraints.MinWidth);
    if (fConstraints.MinHeight > 0) h = std::max(h, fConstraints.MinHeight);
    if (fConstraints.MaxWidth > 0) w = std::min(w, fConstraints.MaxWidth);
    if (fConstraints.MaxHeight > 0) h = std::min(h, fConstraints.MaxHeight);
    // A window of fixed size takes its new size as its fixed one: the window manager would keep the old.
    if (fWidget && !Parent() && HasFixedSize() && (w != Width() || h != Height())) fWidget->setFixedSize(w, h);
    TScrollingWinControl::SetBounds(l, t, w, h);
    LayoutClient();
    // A window on the screen that the program moves (a saved place restored, a window put beside another)
    // stays inside the work area, as it opens inside it.
    if (fWidget && !Parent() && fWidget->isVisible() && !(fFormState & fsShowing) && fWindowState == wsNormal &&
        !detail::gTakingWindowGeometry)
        KeepInsideWorkArea(this);
}

bool TCustomForm::HasFixedSize() const {
    return fBorderStyle == bsSingle || fBorderStyle == bsDialog || fBorderStyle == bsToolWindow;
}

void TCustomForm::LayoutClient() {
    if (!fWidget || !fContent) return;
    int menuH = 0;
    if (fMenuBar) {
        menuH = fMenuBar->sizeHint().height();
        fMenuBar->setGeometry(0, 0, Width(), menuH);
    }
    QRect g(0, menuH, Width(), std::max(0, Height() - menuH));
    if (fContent->geometry() != g) {
        fContent->setGeometry(g);
        fInvalidated = true;
        Realign();
    }
}

void TCustomForm::TextChanged() {
    if (fWidget) fWidget->setWindowTitle(detail::ToQ(fText));
}

void TCustomForm::Notification(TComponent* c, TOperation op) {
    TScrollingWinControl::Notification(c, op);
    if (op != opRemove) return;
    if (c == fMenu) {
        fMenu = nullptr;
        if (!ComponentState().Contains(csDestroying)) MenuChanged();
    }
    if (auto* ctl = dynamic_cast<TControl*>(c)) ControlRemoved(ctl);
}

void TCustomForm::ControlRemoved(TControl* c) {
    detail::ForgetFocusLeft(c);
    if (fActiveControl &&
        (fActiveControl == c ||
         (dynamic_cast<TWinControl*>(c) && static_cast<TWinControl*>(c)->ContainsControl(fActiveControl))))
        fActiveControl = nullptr;
    if (TWinControl* sc = Screen->ActiveControl();
        sc &&
        (sc == c || (dynamic_cast<TWinControl*>(c) && static_cast<TWinControl*>(c)->ContainsControl(sc))))
        Screen->SetActiveControlInternal(nullptr);
}

void TCustomForm::MenuChanged() {
    if (!fWidget) return;
    bool want = fMenu && !Parent();
    if (want && !fMenuBar) fMenuBar = new QMenuBar(fWidget);
    if (!want && fMenuBar) {
        delete fMenuBar;
        fMenuBar = nullptr;
    }
    if (fMenuBar) {
        detail::BuildMenuBar(static_cast<QMenuBar*>(fMenuBar), fMenu);
        fMenuBar->show();
    }
    LayoutClient();
}

void TCustomForm::InitWidget() {
    ApplyWindowFlags();
    fWidget->setWindowTitle(detail::ToQ(fText));
    if (fAlphaBlend) fWidget->setWindowOpacity(fAlphaBlendValue / 255.0);
    MenuChanged();
}

namespace {

// Whether the form is a window of its own that belongs to another window of the program: every window
// but the main window, once there is one. Such a window is a dialog to the window manager, which then
// keeps it above the window it belongs to.
bool IsOwnedWindow(const TCustomForm* form) {
    if (form->Parent() || !Application) return false;
    const TCustomForm* main = Application->MainForm();
    return main && main != form;
}

// Tells the window manager which window the form belongs to (none with null). Read when the window is
// mapped: set before it is shown.
void SetTransientOwner(TCustomForm* form, TCustomForm* owner) {
    QWidget* w = form->WidgetIfAllocated();
    QWidget* ow = owner ? owner->WidgetIfAllocated() : nullptr;
    if (!w) return;
    w->winId();
    if (ow) ow->winId();
    if (QWindow* h = w->windowHandle()) h->setTransientParent(ow ? ow->windowHandle() : nullptr);
}

} // namespace

TCustomForm* TCustomForm::WindowOwner() const {
    QWindow* h = fWidget ? fWidget->windowHandle() : nullptr;
    QWindow* parent = h ? h->transientParent() : nullptr;
    if (!parent) return nullptr;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (QWidget* w = Screen->Forms(i)->WidgetIfAllocated(); w && w->windowHandle() == parent)
            return Screen->Forms(i);
    return nullptr;
}

void TCustomForm::ApplyWindowFlags() {
    if (!fWidget || Parent()) return;
    const bool owned = IsOwnedWindow(this);
    // A window that belongs to another is a dialog to the window manager: only that type makes it keep
    // the window above its owner. Its buttons are those of its border icons all the same.
    const Qt::WindowFlags type = owned ? Qt::WindowFlags(Qt::Dialog) : Qt::WindowFlags(Qt::Window);
    Qt::WindowFlags f = type;
    switch (fBorderStyle) {
    case bsNone:
        f |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // A dialog's title bar has the close button only, as its border says: no minimise or maximise;
        // and not that one either when the window has no system menu.
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (fBorderIcons & biSystemMenu) f |= Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (fBorderIcons & biSystemMenu) f |= Qt::WindowCloseButtonHint;
        break;
    default:
        f |= Qt::WindowTitleHint;
        if (owned) f |= Qt::CustomizeWindowHint;
        if (fBorderIcons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (fBorderIcons & biMinimize) f |= Qt::WindowMinimizeButtonHint;
        if (fBorderIcons & biMaximize) f |= Qt::WindowMaximizeButtonHint;
        break;
    }
    if (fBorderIcons & biHelp) f |= Qt::WindowContextHelpButtonHint;
    // A window that belongs to another stays above it by that alone; above every other program's window
    // it would also cover the program's own dialogs (a save dialog it opens, a modal picker).
    if (fFormStyle == fsStayOnTop && !owned) f |= Qt::WindowStaysOnTopHint;
    bool vis = fWidget->isVisible();
    TCustomForm* owner = vis ? WindowOwner() : nullptr;
    if (fWidget->windowFlags() != f) fWidget->setWindowFlags(f);
    if (HasFixedSize())
        fWidget->setFixedSize(Width(), Height());
    else {
        fWidget->setMinimumSize(fConstraints.MinWidth, fConstraints.MinHeight);
        fWidget->setMaximumSize(fConstraints.MaxWidth > 0 ? fConstraints.MaxWidth : QWIDGETSIZE_MAX,
                                fConstraints.MaxHeight > 0 ? fConstraints.MaxHeight : QWIDGETSIZE_MAX);
    }
    if (vis && !fWidget->isVisible()) {
        // Changing the flags took the window off the screen: it comes back belonging where it did.
        if (owner) SetTransientOwner(this, owner);
        fWidget->show();
    }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    fBorderStyle = v;
    ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    fBorderIcons = v;
    ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
    fFormStyle = v;
    ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState v) {
    fWindowState = v;
    if (!fWidget || !fWidget->isVisible()) return;
    if (v == wsMinimized)
        fWidget->showMinimized();
    else if (v == wsMaximized)
        fWidget->showMaximized();
    else
        fWidget->showNormal();
}

void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c == fActiveControl) return;
    if (c && (c == this || !ContainsControl(c)))
        throw EInvalidOperation("Invalid control for the active control of a form");
    fActiveControl = c;
    UpdateButtonStyles();
    if (c && Showing() && c->WidgetIfAllocated() && !c->Focused() && c->CanFocus()) c->SetFocus();
}

namespace detail {
namespace {
// The control turned off while it had the focus, its form and the control the focus went to.
struct TFocusLeft {
    TCustomForm* Form = nullptr;
    TWinControl* By = nullptr;
    TWinControl* To = nullptr;
} gFocusLeft;
} // namespace

void FocusLeftDisabled(TCustomForm* f, TWinControl* c) {
    gFocusLeft = {f, c, f->ActiveControl()};
}

void FocusBackEnabled(TCustomForm* f, TWinControl* c) {
    if (!c || c != gFocusLeft.By || f != gFocusLeft.Form) return;
    TWinControl* heldBy = gFocusLeft.To;
    gFocusLeft = {};
    // Moved on meanwhile (by the user or by the program), the focus stays where it is now.
    if (f->ActiveControl() != heldBy || !c->CanFocus() || !f->Showing()) return;
    QWidget* w = c->WidgetIfAllocated();
    if (!w) return;
    if (w->window() && w->window()->isActiveWindow()) {
        c->SetFocus();
        return;
    }
    // Another window is the active one: the control is made the window's focus for when it is active
    // again, without bringing the window forward.
    w->setFocus(Qt::OtherFocusReason);
}

void ForgetFocusLeft(TComponent* c) {
    // Compared by address only: what is remembered may be gone already.
    if (c && (c == gFocusLeft.Form || c == gFocusLeft.By || c == gFocusLeft.To)) gFocusLeft = {};
}
} // namespace detail

void TCustomForm::SetAlphaBlend(bool v) {
    fAlphaBlend = v;
    if (fWidget) fWidget->setWindowOpacity(v ? fAlphaBlendValue / 255.0 : 1.0);
}

void TCustomForm::SetAlphaBlendValue(Byte v) {
    fAlphaBlendValue = v;
    SetAlphaBlend(fAlphaBlend);
}

void TCustomForm::ApplyConstraints() {
    int w = Width(), h = Height();
    if (fConstraints.MinWidth > 0) w = std::max(w, fConstraints.MinWidth);
    if (fConstraints.MinHeight > 0) h = std::max(h, fConstraints.MinHeight);
    if (fConstraints.MaxWidth > 0) w = std::min(w, fConstraints.MaxWidth);
    if (fConstraints.MaxHeight > 0) h = std::min(h, fConstraints.MaxHeight);
    SetBounds(Left(), Top(), w, h);
    ApplyWindowFlags();
}

void TCustomForm::SetMenu(TMainMenu* m) {
    fMenu = m;
    if (m) m->FreeNotification(this);
    MenuChanged();
}

void TCustomForm::SetModalResult(TModalResult r) {
    fModalResult = r;
    if (r != mrNone && fModalLoop) fModalLoop->quit();
}

void TCustomForm::SetVisible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

namespace {
// The largest frame the window manager has given a window of the program so far.
TSize gFrameSeen{0, 0};
// Before the window manager has framed any window (the first windows of the program's start), a frame
// of a title bar and thin borders is assumed: a window placed against the foot of the screen then keeps
// its bottom on it, where a frame taken as none would push it below by the title bar's height.
constexpr TSize kFrameAssumed{8, 32};
} // namespace

TSize WindowFrameSize(const TCustomForm* form) {
    const QWidget* w = form ? form->WidgetIfAllocated() : nullptr;
    if (!w || !w->isVisible()) return TSize{0, 0};
    const TSize frame{std::max(0, w->frameGeometry().width() - w->width()),
                      std::max(0, w->frameGeometry().height() - w->height())};
    gFrameSeen.cx = std::max(gFrameSeen.cx, frame.cx);
    gFrameSeen.cy = std::max(gFrameSeen.cy, frame.cy);
    return frame;
}

namespace {

// The size the window manager's frame adds to the form's client size. Before the window is first on the
// screen its frame is not known yet: the frame of the program's other windows stands for it, else the
// largest frame seen, else the assumed one (on a screen whose windows have frames at all).
TSize KnownFrameSize(const TCustomForm* form) {
    if (form->BorderStyle() == bsNone) return TSize{0, 0};
    TSize frame = WindowFrameSize(form);
    if (frame.cx == 0 && frame.cy == 0)
        for (int i = 0; i < Screen->FormCount(); ++i) {
            const TSize other = WindowFrameSize(Screen->Forms(i));
            frame.cx = std::max(frame.cx, other.cx);
            frame.cy = std::max(frame.cy, other.cy);
        }
    if (frame.cx == 0 && frame.cy == 0) frame = gFrameSeen;
    if (frame.cx == 0 && frame.cy == 0 && QGuiApplication::platformName() == "xcb") frame = kFrameAssumed;
    return frame;
}

void KeepInsideWorkArea(TCustomForm* form) {
    // A window opens inside the available area of the screen it falls on (the primary screen when its
    // place is off every screen), so that its title and menu bar can always be reached.
    const QPoint middle(form->Left() + form->Width() / 2, form->Top() + form->Height() / 2);
    QScreen* screen = QGuiApplication::screenAt(middle);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The window manager's frame adds to the client size: keep room for it.
    const TSize frame = KnownFrameSize(form);
    const int frameW = frame.cx, frameH = frame.cy;
    const int width = std::min(form->Width(), std::max(1, area.width() - frameW));
    const int height = std::min(form->Height(), std::max(1, area.height() - frameH));
    const int right = std::max(area.left(), area.right() + 1 - width - frameW);
    const int bottom = std::max(area.top(), area.bottom() + 1 - height - frameH);
    const int left = std::clamp(form->Left(), area.left(), right);
    const int top = std::clamp(form->Top(), area.top(), bottom);
    if (left != form->Left() || top != form->Top() || width != form->Width() || height != form->Height())
        form->SetBounds(left, top, width, height);
}

} // namespace

TSize ExpectedFrameSize(const TCustomForm* form) {
    return form && Screen ? KnownFrameSize(form) : TSize{0, 0};
}

namespace {

// The form's window once it was created on the screen (shown at least once); null before.
const QWidget* CreatedWindow(const TCustomForm* form) {
    const QWidget* w = form ? form->WidgetIfAllocated() : nullptr;
    return w && w->isWindow() && w->testAttribute(Qt::WA_WState_Created) ? w : nullptr;
}

} // namespace

TWindowState ShownWindowState(const TCustomForm* form) {
    const QWidget* w = CreatedWindow(form);
    if (!w) return form ? form->WindowState() : wsNormal;
    const Qt::WindowStates s = w->windowState();
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return wsMaximized;
    return (s & Qt::WindowMinimized) ? wsMinimized : wsNormal;
}

TRect ShownBounds(const TCustomForm* form) {
    if (!form) return TRect{};
    const QWidget* w = CreatedWindow(form);
    if (!w || ShownWindowState(form) != wsNormal)
        return TRect{form->Left(), form->Top(), form->Left() + form->Width(), form->Top() + form->Height()};
    const QPoint at = w->pos();
    return TRect{at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
}

namespace {

bool ShowsOnScreen(const TCustomForm* f) {
    const QWidget* w = f ? f->WidgetIfAllocated() : nullptr;
    return w && w->isVisible();
}

// Whether owner is the form itself or a window that belongs to it, at any depth.
bool BelongsTo(const TCustomForm* form, const TCustomForm* owner) {
    for (int depth = 0; owner && depth < 64; ++depth, owner = owner->WindowOwner())
        if (owner == form) return true;
    return false;
}

// The innermost modal dialog running that the form is not part of (neither the dialog nor a window that
// belongs to it); null when none.
TCustomForm* BlockingModal(const TCustomForm* form) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f == form || !(f->FormState() & fsModal) || !ShowsOnScreen(f)) continue;
        return BelongsTo(f, form) ? nullptr : f;
    }
    return nullptr;
}

// The window a form shown now belongs to. A window opened from a window that stays above the others (a
// report, a floating list) or from a modal dialog belongs to that opener, so it opens in front of it and
// the click that opened it is seen to work; a modal dialog belongs to the window it was opened from. A
// window that stays above the others by itself, and any other, belongs to the main window, which keeps
// it above the main window and never behind it. Before the main window exists, only the first rule holds.
TCustomForm* ChooseWindowOwner(TCustomForm* form) {
    if (form->Parent() || !Screen) return nullptr;
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (form == main) return nullptr;
    auto usable = [&](TCustomForm* f) { return f && !f->Parent() && ShowsOnScreen(f) && !BelongsTo(form, f); };
    TCustomForm* opener = Screen->ActiveForm();
    const bool stays = form->FormStyle() == fsStayOnTop;
    if (!stays && usable(opener)) {
        if (opener->FormStyle() == fsStayOnTop || (opener->FormState() & fsModal) || opener->LocalModal())
            return opener;
        if ((form->FormState() & fsModal) && opener != main) return opener;
    }
    return usable(main) ? main : nullptr;
}

} // namespace

void TCustomForm::PlaceOnScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect scr = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    TCustomForm* mf = Application->MainForm();
    switch (fPosition) {
    case poScreenCenter:
    case poDesktopCenter:
        SetBounds(scr.x() + (scr.width() - Width()) / 2, scr.y() + (scr.height() - Height()) / 2, Width(),
                  Height());
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        auto* ref = dynamic_cast<TCustomForm*>(Owner());
        if (fPosition == poMainFormCenter || !ref) ref = mf;
        if (ref && ref != this)
            SetBounds(ref->Left() + (ref->Width() - Width()) / 2, ref->Top() + (ref->Height() - Height()) / 2,
                      Width(), Height());
        break;
    }
    default:
        break;
    }
    if (fWindowState == wsMaximized && !HasFixedSize()) {
        // A maximised window has the work area's size from the start (the window manager confirms it
        // later): what is placed against it meanwhile (a card at its foot) reads its real place.
        QScreen* screen = QGuiApplication::screenAt(QPoint(Left() + Width() / 2, Top() + Height() / 2));
        if (!screen) screen = primary;
        if (screen) {
            const QRect area = screen->availableGeometry();
            const TSize frame = KnownFrameSize(this);
            SetBounds(area.x(), area.y(), std::max(1, area.width() - frame.cx), std::max(1, area.height() - frame.cy));
        }
    }
    KeepInsideWorkArea(this);
}

void TCustomForm::Show() {
    if (fReleased) {
        // A closed window shown again before it was freed (found again by its name) is kept.
        fReleased = false;
        detail::ForgetFree(this);
        Screen->AddForm(this);
    }
    QWidget* w = Widget();
    bool wasVisible = Visible() && w->isVisible();
    if (!wasVisible) BeforeShowing();
    // Activating the window gives the focus to its first control, which then becomes the active control:
    // the one chosen before showing gets the focus back afterwards.
    TWinControl* wanted = fActiveControl;
    // The window manager reads whose window this is, and where it goes, when the window is first mapped,
    // which making the control visible does: the owner and the place are set before.
    if (!wasVisible && !Parent()) {
        // A form made before the main window was chosen takes the type that fits it now.
        ApplyWindowFlags();
        SetTransientOwner(this, ChooseWindowOwner(this));
        PlaceOnScreen();
        w->move(Left(), Top());
        w->resize(Width(), Height());
        if (fWindowState == wsMaximized) w->setWindowState(w->windowState() | Qt::WindowMaximized);
    }
    TControl::SetVisible(true);
    if (!wasVisible) {
        fFormState |= fsShowing;
        w->resize(Width(), Height());
        if (fWindowState == wsMaximized)
            w->showMaximized();
        else if (fWindowState == wsMinimized)
            w->showMinimized();
        else
            w->show();
        fFormState &= ~unsigned(fsShowing);
        fFormState |= fsVisible;
        if (!Parent()) {
            if (TCustomForm* modal = BlockingModal(this); modal && fBorderStyle == bsToolWindow) {
                // A floating card shown while a modal dialog runs stays below the dialog and leaves it the
                // keys: it never covers the fields the dialog waits on.
                if (QWidget* mw = modal->WidgetIfAllocated()) mw->raise();
            } else {
                w->raise();
                w->activateWindow();
                QApplication::setActiveWindow(w);
                detail::Bridge::SetActive(this, true);
            }
        }
        if (wanted && wanted != fActiveControl && ContainsControl(wanted) && wanted->CanFocus())
            wanted->SetFocus();
        else if (fActiveControl && fActiveControl->CanFocus())
            fActiveControl->SetFocus();
        else if (!fActiveControl)
            SelectFirst();
        // The form is on the screen now, in its place: what a form does when it comes to show (a main
        // window places its floating cards against itself) runs with its real place.
        Perform(CM_SHOWINGCHANGED);
        DoShow();
    } else if (!Parent()) {
        // Shown again while a modal dialog runs, a window that does not belong to the dialog does not come
        // in front of it.
        if (!BlockingModal(this)) {
            w->raise();
            w->activateWindow();
        }
    }
}

void TCustomForm::FrameKnown() {
    // Once per showing: the window manager has framed the window, so its real frame decides whether it
    // runs off the work area (a place chosen before the frame was known may have left too little room).
    const QWidget* w = WidgetIfAllocated();
    if (fFrameFitted || Parent() || !w || !w->isVisible()) return;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const TSize frame = WindowFrameSize(this);
    if (frame.cx == 0 && frame.cy == 0) return;
    fFrameFitted = true;
    KeepInsideWorkArea(this);
}

void TCustomForm::Hide() {
    fFrameFitted = false;
    if (!Visible()) return;
    TControl::SetVisible(false);
    fFormState &= ~unsigned(fsVisible);
    if (fActive) detail::Bridge::SetActive(this, false);
    Perform(CM_SHOWINGCHANGED);
    DoHide();
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close() {
    if (fFormState & fsModal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Hide();
        Application->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        Hide();
        Release();
    }
}

void TCustomForm::DoCloseEvent() {
    // A window without a system menu offers no close box, and Alt+F4 does not close it: only its own
    // commands do (the progress dialog stays until its operation ends it).
    if (!(fBorderIcons & biSystemMenu)) return;
    Close();
}

void TCustomForm::Release() {
    if (fReleased) return;
    fReleased = true;
    // The closed window is no open form any more (a search for a window of its kind must not find it),
    // and is freed once control is back in the event loop.
    Screen->RemoveForm(this);
    detail::WantFree(this);
}

TModalResult TCustomForm::ShowModal() {
    if ((Visible() && fWidget && fWidget->isVisible()) || (fFormState & fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    detail::EnsureApp();
    // Every other window of the program is disabled while the form runs. Disabling a window takes the
    // focus out of it: the control that had it gets it back when its window takes the keys again.
    std::vector<TCustomForm*> disabled;
    std::vector<std::pair<TCustomForm*, QPointer<QWidget>>> focused;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f != this && f->Enabled() && f->Visible()) {
            if (QWidget* w = f->WidgetIfAllocated(); w && w->focusWidget() && w->focusWidget() != w)
                focused.emplace_back(f, QPointer<QWidget>(w->focusWidget()));
            disabled.push_back(f);
            f->SetEnabled(false);
            f->FreeNotification(this);
        }
    }
    fFormState |= fsModal;
    fModalResult = mrNone;
    const detail::TModalDepth modalDepth;
    QEventLoop loop;
    fModalLoop = &loop;
    TModalResult result = mrNone;
    try {
        Show();
        detail::RunModalAnswer(this);
        for (;;) {
            if (fModalResult == mrNone) loop.exec();
            if (Application->Terminated() && fModalResult == mrNone) fModalResult = mrCancel;
            if (fModalResult == mrNone) continue;
            if (!CloseQuery()) {
                fModalResult = mrNone;
                continue;
            }
            TCloseAction action = caHide;
            DoClose(action);
            if (action == caNone) {
                fModalResult = mrNone;
                continue;
            }
            if (action == caFree) Release();
            break;
        }
        result = fModalResult;
    } catch (...) {
        fModalLoop = nullptr;
        fFormState &= ~unsigned(fsModal);
        for (TCustomForm* f : disabled)
            f->SetEnabled(true);
        throw;
    }
    fModalLoop = nullptr;
    Hide();
    fFormState &= ~unsigned(fsModal);
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (std::find(disabled.begin(), disabled.end(), f) != disabled.end()) f->SetEnabled(true);
    }
    // The keys go back to the innermost modal window still running (its loop is the one that resumes),
    // not to a window shown meanwhile beside it (a status log), else to the window active last.
    TCustomForm* next = nullptr;
    for (int i = 0; i < Screen->FormCount() && !next; ++i)
        if (TCustomForm* f = Screen->Forms(i); f != this && (f->FormState() & fsModal) && f->Showing()) next = f;
    if (!next && Screen->FormCount()) next = Screen->ActiveForm();
    if (next && next->Showing()) {
        next->BringToFront();
        for (const auto& [f, w] : focused)
            if (f == next && w && w->isEnabled() && w->isVisible() && w->window() == next->WidgetIfAllocated()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    if (OnModalClosed) OnModalClosed(this, result);
    return result;
}

void TCustomForm::SetFocus() {
    if (QWidget* w = Widget()) {
        w->activateWindow();
        w->raise();
    }
}

void TCustomForm::BringToFront() {
    if (fWidget) {
        fWidget->raise();
        fWidget->activateWindow();
        QApplication::setActiveWindow(fWidget);
    }
}

void TCustomForm::FocusControl(TWinControl* c) {
    if (c) c->SetFocus();
}

namespace {
TButton* FindButton(TWinControl* parent, bool wantDefault) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* b = dynamic_cast<TButton*>(c); b && (wantDefault ? b->Default() : b->Cancel())) return b;
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindButton(wc, wantDefault)) return b;
    }
    return nullptr;
}

bool SendDialogKey(TWinControl* parent, Word key, TShiftState shift) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->Perform(CM_DIALOGKEY, key, LPARAM(shift)) != 0) return true;
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            if (SendDialogKey(wc, key, shift)) return true;
    }
    return false;
}

bool SendDialogChar(TWinControl* parent, char ch) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->Perform(CM_DIALOGCHAR, WPARAM((unsigned char)ch)) != 0) return true;
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            if (SendDialogChar(wc, ch)) return true;
    }
    return false;
}
} // namespace

void TCustomForm::UpdateButtonStyles() {
    auto* focusedButton = dynamic_cast<TButton*>(fActiveControl);
    std::function<void(TWinControl*)> walk = [&](TWinControl* p) {
        for (int i = 0; i < p->ControlCount(); ++i) {
            TControl* c = p->Controls(i);
            if (auto* b = dynamic_cast<TButton*>(c))
                b->SetButtonStyle(focusedButton ? b == focusedButton : b->Default());
            if (auto* wc = dynamic_cast<TWinControl*>(c)) walk(wc);
        }
    };
    walk(this);
}

TButton* TCustomForm::DefaultButton() const {
    return FindButton(const_cast<TCustomForm*>(this), true);
}
TButton* TCustomForm::CancelButton() const {
    return FindButton(const_cast<TCustomForm*>(this), false);
}

bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
    if (OnShortCut) {
        // The key's data says whether Alt was held (bit 29), as a key message's does.
        TMessage m{WM_KEYDOWN, key, (shift & ssAlt) ? LPARAM(0x20000000) : LPARAM(0), 0};
        bool handled = false;
        OnShortCut(m, handled);
        if (handled) return true;
    }
    TShortCut sc = ShortCut(key, shift);
    if (sc == 0 || (sc & 0xFF) == 0) return false;
    if (fMenu && fMenu->IsShortCut(sc)) return true;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* pm = dynamic_cast<TPopupMenu*>(c); pm && pm->IsShortCut(sc)) return true;
        if (auto* al = dynamic_cast<TActionList*>(c); al && al->IsShortCut(sc)) return true;
    }
    return false;
}

bool TCustomForm::DialogKey(Word key, TShiftState shift, TWinControl* from) {
    switch (key) {
    case VK_TAB:
        if (shift & (ssCtrl | ssAlt)) return false;
        SelectNext(from, !(shift & ssShift), true);
        return true;
    case VK_RETURN:
    case VK_ESCAPE:
        // Every control hears the key in turn: the button that Enter or Esc belongs to clicks itself.
        return SendDialogKey(this, key, shift);
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        // From a push button, check box or radio button the arrow keys walk to the next or previous
        // control of the same parent (a group of choices, a row of buttons); Space then takes the one
        // reached. Other controls that leave the arrows unclaimed keep them for their own key handlers.
        if (shift & (ssCtrl | ssAlt)) return false;
        if (!from || !(dynamic_cast<TButton*>(from) || dynamic_cast<TButtonControl*>(from))) return false;
        if (TWinControl* parent = from->Parent())
            parent->SelectNext(from, key == VK_RIGHT || key == VK_DOWN, true);
        return true;
    }
    default:
        return false;
    }
}

bool TCustomForm::EscapeUnclaimed() {
    if ((fFormState & fsModal) || fLocalModal) {
        SetModalResult(mrCancel);
        return true;
    }
    // A small tool window (a drop-down calendar, a floating card) goes away with Esc.
    if (!Parent() && (fBorderStyle == bsToolWindow || fBorderStyle == bsSizeToolWin) && Visible()) {
        Close();
        return true;
    }
    return false;
}

void RunModalTestAnswer(TCustomForm* form) {
    detail::RunModalAnswer(form);
}

bool TCustomForm::DialogChar(char ch) {
    return SendDialogChar(this, ch);
}

void TCustomForm::PaintControl() {
    if (OnPaint) OnPaint(this);
}

void TCustomForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_ACTIVATE:
        Activate();
        break;
    case CM_DEACTIVATE:
        Deactivate();
        break;
    case CM_RELEASE:
        Release();
        return;
    case WM_CLOSE:
        Close();
        break;
    default:
        TScrollingWinControl::Dispatch(m);
    }
}

// ------------------------------------------------------------------------------------------ TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() {
    detail::EnsureApp();
}

void TApplication::SetTitle(const AnsiString& t) {
    // The title names the program's boxes and task; it is not given to Qt as the display name, which the
    // desktop would append to every window's caption ("Select Date — ..."), cutting short the captions
    // of small windows.
    fTitle = t;
    detail::EnsureApp();
}

void TApplication::Run() {
    detail::EnsureApp();
    if (fMainForm) fMainForm->Show();
    while (!fTerminated)
        HandleMessage();
    detail::FreeClosedWindowsAtEnd();
}

void TApplication::Terminate() {
    fTerminated = true;
    if (QCoreApplication::instance()) QTimer::singleShot(0, QCoreApplication::instance(), [] {});
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->fModalLoop) Screen->Forms(i)->fModalLoop->quit();
}

void TApplication::ProcessMessages() {
    detail::EnsureApp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    detail::EnsureApp();
    // The loop goes idle and waits only when nothing was waiting. Waiting after handling an event would
    // hold the caller until some later event (a timer's next tick) although what it waits for, say the
    // end of a reply, has just been handled.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    const bool handled = dispatcher->processEvents(QEventLoop::AllEvents);
    if (fTerminated || handled) return;
    bool done = true;
    if (OnIdle) OnIdle(this, done);
    if (done && !fTerminated && PendingMessageCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::Idle() {
    bool done = true;
    if (OnIdle) OnIdle(this, done);
}

void TApplication::HandleException(TObject*, const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (OnException)
        OnException(this, e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    AnsiString msg = e.what();
    if (!msg.empty() && msg.back() != '.') msg += '.';
    MessageBox(msg, fTitle, MB_OK | MB_ICONSTOP);
}

namespace detail {

QWidget* OwnByActiveWindow(QWidget* dialog) {
    if (!dialog || !Screen) return nullptr;
    TCustomForm* owner = nullptr;
    for (int i = 0; i < Screen->FormCount() && !owner; ++i)
        if (TCustomForm* f = Screen->Forms(i); (f->FormState() & fsModal) && ShowsOnScreen(f)) owner = f;
    if (!owner) {
        TCustomForm* active = Screen->ActiveForm();
        owner = active && !active->Parent() && ShowsOnScreen(active) ? active : Application->MainForm();
    }
    QWidget* ow = owner ? owner->WidgetIfAllocated() : nullptr;
    if (!ow || !ow->isVisible()) return nullptr;
    dialog->winId();
    ow->winId();
    if (dialog->windowHandle()) dialog->windowHandle()->setTransientParent(ow->windowHandle());
    return ow;
}

TOwnedDialog::TOwnedDialog(QWidget* dialog) : fOwner(OwnByActiveWindow(dialog)) {
    if (fOwner) {
        fGuard = new QObject(fOwner);
        QObject::connect(fGuard, &QObject::destroyed, [this] { fGuard = nullptr; });
    }
}

TOwnedDialog::~TOwnedDialog() {
    if (!fGuard) return;
    QObject* guard = fGuard;
    fGuard = nullptr;
    delete guard;
    if (fOwner->isVisible() && fOwner->isEnabled()) {
        fOwner->raise();
        fOwner->activateWindow();
        QApplication::setActiveWindow(fOwner);
    }
}

void HandleCallbackException(TObject* sender, const std::exception& e) {
    Application->HandleException(sender, e);
}

int RunMessageBox(const AnsiString& caption, const AnsiString& text, int icon,
                  const std::vector<BoxButton>& buttons, size_t defaultIndex, int dismissed) {
    int answer = 0;
    if (TakeMessageBoxAnswer(text, caption, buttons, dismissed, answer)) return answer;
    EnsureApp();
    QMessageBox box;
    box.setWindowTitle(ToQ(caption));
    box.setText(ToQ(text));
    box.setIcon(QMessageBox::Icon(icon));
    std::vector<QPushButton*> made;
    for (const BoxButton& b : buttons)
        made.push_back(box.addButton(QString::fromLatin1(b.Text), QMessageBox::ActionRole));
    if (defaultIndex < made.size()) box.setDefaultButton(made[defaultIndex]);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Result == dismissed || buttons.size() == 1) box.setEscapeButton(made[i]);
    const TOwnedDialog owned(&box);
    box.exec();
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return buttons[i].Result;
    return dismissed;
}

} // namespace detail

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, Cardinal flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    std::vector<detail::BoxButton> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        buttons = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{"&Yes", IDYES}, {"&No", IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
        break;
    default:
        buttons = {{"OK", IDOK}};
        break;
    }
    size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    int dismissed = (flags & 0xF) == MB_YESNO ? IDNO : (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
    return detail::RunMessageBox(caption.empty() ? fTitle : caption, text, icon, buttons, def, dismissed);
}

void TApplication::SetHint(const AnsiString& h) {
    fHint = h;
    if (OnHint) OnHint(this);
}

AnsiString TApplication::ExeName() const {
    detail::EnsureApp();
    return detail::FromQ(QCoreApplication::applicationFilePath());
}

void TApplication::BringToFront() {
    if (fMainForm) fMainForm->BringToFront();
}

void TApplication::Minimize() {
    if (fMainForm) fMainForm->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
    if (fMainForm) fMainForm->SetWindowState(wsNormal);
}

bool TApplication::Active() const {
    return QCoreApplication::instance() && QApplication::activeWindow() != nullptr;
}

bool TApplication::HelpContext(int context) {
    bool callHelp = true;
    return OnHelp ? OnHelp(0x0001, context, callHelp) : false;
}

bool TApplication::HelpKeyword(const AnsiString& keyword) {
    bool callHelp = true;
    return OnHelp ? OnHelp(0x0101, intptr_t(keyword.c_str()), callHelp) : false;
}

void TApplication::DeliverMessage(HWND h, TMessage& m) {
    bool handled = false;
    if (OnMessage) OnMessage(m, handled);
    if (handled) return;
    if (TWinControl* c = TWinControl::FindControl(h)) {
        try {
            c->WndProc(m);
        } catch (const std::exception& e) {
            HandleException(c, e);
        }
    }
}

// --------------------------------------------------------------------------------------------- TScreen

TCustomForm* TScreen::ActiveForm() const {
    for (TCustomForm* f : fForms)
        if (f->Active()) return f;
    for (TCustomForm* f : fForms)
        if (f->Visible()) return f;
    return nullptr;
}

void TScreen::AddForm(TCustomForm* f) {
    fForms.push_back(f);
}

void TScreen::RemoveForm(TCustomForm* f) {
    fForms.erase(std::remove(fForms.begin(), fForms.end(), f), fForms.end());
    if (fActiveControl && GetParentForm(fActiveControl) == f) fActiveControl = nullptr;
}

void TScreen::FormActivated(TCustomForm* f) {
    auto it = std::find(fForms.begin(), fForms.end(), f);
    if (it == fForms.end()) return;
    fForms.erase(it);
    fForms.insert(fForms.begin(), f);
    if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControlInternal(TWinControl* c) {
    if (c == fActiveControl) return;
    fActiveControl = c;
    if (OnActiveControlChange) OnActiveControlChange(this);
}

void TScreen::SetCursor(TCursor c) {
    detail::EnsureApp();
    if (fCursor != crDefault) QApplication::restoreOverrideCursor();
    fCursor = c;
    if (c != crDefault) QApplication::setOverrideCursor(detail::MakeCursor(c));
}

void TScreen::SetCursors(int index, const AnsiString& resourceName) {
    fCustomCursors.erase(index);
    std::string bytes;
    if (!FindResourceData(resourceName, bytes)) return;
    detail::EnsureApp();
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const int size = int(bytes.size());
    // A cursor file: a directory of type 2 whose first entry holds the hot spot.
    const bool cursorFile = size >= 22 && data[0] == 0 && data[1] == 0 && data[2] == 2 && data[3] == 0;
    QImage image = QImage::fromData(data, size, cursorFile ? "CUR" : nullptr);
    if (image.isNull()) return;
    TCustomCursor cursor;
    cursor.Image = std::make_shared<TBitmap>();
    *cursor.Image->MutableImage() = image.convertToFormat(QImage::Format_ARGB32);
    if (cursorFile) cursor.HotSpot = TPoint{data[10] | data[11] << 8, data[12] | data[13] << 8};
    fCustomCursors[index] = cursor;
}

const TBitmap* TScreen::CursorImage(int index) const {
    auto it = fCustomCursors.find(index);
    return it == fCustomCursors.end() ? nullptr : it->second.Image.get();
}

TPoint TScreen::CursorHotSpot(int index) const {
    auto it = fCustomCursors.find(index);
    return it == fCustomCursors.end() ? TPoint{0, 0} : it->second.HotSpot;
}

std::vector<AnsiString> TScreen::Fonts() const {
    detail::EnsureApp();
    std::vector<AnsiString> out;
    for (const QString& f : QFontDatabase::families())
        out.push_back(detail::FromQ(f));
    return out;
}

bool TScreen::IsFixedPitch(const AnsiString& family) const {
    detail::EnsureApp();
    return QFontDatabase::isFixedPitch(detail::ToQ(family));
}

int TScreen::Width() const {
    detail::EnsureApp();
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1024;
}

int TScreen::Height() const {
    detail::EnsureApp();
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : 768;
}

TRect TScreen::WorkAreaRect() const {
    detail::EnsureApp();
    if (!QGuiApplication::primaryScreen()) return Rect(0, 0, 1024, 768);
    return detail::FromQRect(QGuiApplication::primaryScreen()->availableGeometry());
}

// ---------------------------------------------------------------------------------------------- TMouse

TPoint TMouse::CursorPos() const {
    detail::EnsureApp();
    return detail::FromQPoint(QCursor::pos());
}

void TMouse::SetCursorPos(TPoint p) {
    detail::EnsureApp();
    QCursor::setPos(p.X, p.Y);
}

void TMouse::SetCapture(TControl* c) {
    if (fCapture && fCapture->WidgetIfAllocated()) fCapture->WidgetIfAllocated()->releaseMouse();
    fCapture = c;
    if (c && c->Widget()) c->Widget()->grabMouse();
}
