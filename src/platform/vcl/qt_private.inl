// Private declarations shared by the .cpp files of the UI layer; never included by a header, so the rest
// of the program stays free of Qt.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QEvent>
#include <QString>
#include <functional>
#include <vector>

#include "platform/vcl/controls.h"

class QApplication;
class QPainter;
class QKeyEvent;
class QMenu;
class QMenuBar;
class TMenuItem;
class TPopupMenu;
class TMainMenu;
class TCommonDialog;

namespace detail {

// Makes the Qt application on first use: 96 dpi, no scaling, offscreen when no display.
void EnsureApp();
// The program's Qt application: it counts the events being handled, so that a closed window is freed only
// once control is back in the event loop (see TCustomForm::Release).
QApplication* NewQtApplication(int& argc, char** argv);
// Set while a form takes the place and size its window was given by the user or the window manager
// (not by the program): such a place is left as it is.
extern bool gTakingWindowGeometry;
// Makes a dialog of Qt's own (a file, colour, font or page dialog, the system message box) belong to
// the program's window it opens from, so that the window manager shows it in front of that window.
// Answers that window (null for none).
QWidget* OwnByActiveWindow(QWidget* dialog);
// A dialog of Qt's own for the time of its run: owned as above, and once it has closed the window it
// opened from is active again, as an owned dialog's owner is on Windows; the window manager would
// otherwise hand the keys to a window of its choosing (the main window rather than a tool window).
class TOwnedDialog {
public:
    explicit TOwnedDialog(QWidget* dialog);
    ~TOwnedDialog();
    TOwnedDialog(const TOwnedDialog&) = delete;
    TOwnedDialog& operator=(const TOwnedDialog&) = delete;

private:
    QObject* fGuard = nullptr; // a child of the owner: gone when the owner is
    QWidget* fOwner = nullptr;
};
// Hands every memo's kept-back log lines to its window (before painting now, or a picture of a window).
void SettleMemoText();
// Runs the drawing with a painter on what the canvas draws on (its bound painter, or one opened on its
// picture for the time of it), with the canvas's clip.
void PaintOnCanvas(TCanvas& canvas, const std::function<void(QPainter&)>& draw);

QString ToQ(const AnsiString& s);
AnsiString FromQ(const QString& s);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
QFont ToQFont(const TFont& f);
inline QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
inline TRect FromQRect(const QRect& r) {
    return Bounds(r.x(), r.y(), r.width(), r.height());
}
inline QPoint ToQPoint(TPoint p) {
    return QPoint(p.X, p.Y);
}
inline TPoint FromQPoint(QPoint p) {
    return TPoint{p.x(), p.y()};
}

Word QtKeyToVK(int qtKey, bool keypad);
// The virtual key of the key a key event reports: the physical key, whatever Shift made of its character.
Word QtKeyEventToVK(const QKeyEvent& e);
int VKToQtKey(Word vk);
TShiftState QtModifiersToShift(Qt::KeyboardModifiers m);
Qt::KeyboardModifiers ShiftToQtModifiers(TShiftState s);
TShiftState QtButtonsToShift(Qt::MouseButtons b);
Qt::CursorShape CursorShape(TCursor c);
// The cursor of that number: one of the screen's own cursors when it has one, else the system shape.
QCursor MakeCursor(TCursor c);

// Connects Qt widgets to their controls: maps widgets to controls and turns Qt events into the
// control's messages and virtual handlers.
class Bridge : public QObject {
public:
    static Bridge& Instance();
    static void Attach(QWidget* w, TControl* c);
    static void Detach(QWidget* w);
    static TControl* ControlOf(const QObject* o);
    bool eventFilter(QObject* watched, QEvent* e) override;

    // Key handling shared with the test helpers: runs a key press through the control chain. Returns
    // true when the key was consumed and Qt must not see it.
    static bool HandleKeyDown(TWinControl* c, Word key, TShiftState shift, bool autoRepeat);
    static bool HandleKeyUp(TWinControl* c, Word key, TShiftState shift);
    static bool HandleChar(TWinControl* c, char& ch);
    static void PaintWithCanvas(TControl* c, QWidget* w);
    // The picture buffer of a windowed self-drawn control, brought up to date; null without a widget.
    static QImage* ControlBuffer(TControl* c);
    // Runs the control's painting with its canvas bound to the painter (and image) for the time of it.
    static void PaintBound(TControl* c, QPainter* p, QImage* image);
    static void ForgetControl(const TControl* c);
    // Moves pixels of the control's kept picture; false when it keeps none.
    static bool ScrollBuffer(TControl* c, int dx, int dy, const TRect& area);
    // Adds a part to paint again to the control's picture.
    static void AddDirty(TControl* c, const TRect& r);
    static void SetActive(TCustomForm* f, bool active);
    // A disabled window was activated: the modal dialog running (else the window that takes input) is
    // activated instead, once the current event is done.
    static void ActivateModalInstead(TCustomForm* f);
    // CM_CANCELMODE to the active control of every form the sender lies in, the sender in LParam.
    static void SendCancelMode(TControl* sender);
    static void FocusIn(TWinControl* c);
    static void FocusOut(TWinControl* c);
    static TWinControl* FocusedControl();
    // The mouse buttons held down as the last mouse event told.
    static Qt::MouseButtons HeldButtons();
    static TShiftState CurrentShift();
    static void SetCurrentShift(TShiftState s);
    // Drags: a mouse event of control c (screen position global, buttons held after it) first goes here;
    // true when dragging took it, so that neither the control nor Qt sees it.
    static bool DragMouse(TControl* c, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          QPoint global);
    static void BeginDrag(TControl* c, bool immediate, int threshold);
    // The screen position of the last mouse event handed to a control; false before the first.
    static bool LastMouseGlobal(QPoint& p);
    static void EndDrag(TControl* c, bool drop);
    static bool Dragging(const TControl* c);
    static void ForgetDrag(const TControl* c);
    static void DragOverOf(TControl* c, TObject* source, TPoint p, TDragState state, bool& accept);
    static void DragDropOf(TControl* c, TObject* source, TPoint p);
    static void EndDragOf(TControl* c, TObject* target, TPoint p);
    static void StartDragOf(TControl* c);
};

// The cp1252 text of a posted message queue entry.
struct PostedMessage {
    HWND Target;
    TMessage Msg;
    bool Removed = false;
};

// Fills a Qt menu with the visible items under a menu item; chosen receives the item picked.
void BuildQMenu(QMenu* menu, TMenuItem* parent, const std::function<void(TMenuItem*)>& chosen);
// Makes or refreshes the menu bar of a form.
void BuildMenuBar(QMenuBar* bar, TMainMenu* menu);
// Takes a queued answer for the next popup menu; true when one was queued (chosen is then the item
// picked, or null when the answer dismisses the menu).
bool TakePopupAnswer(TPopupMenu* menu, TMenuItem*& chosen);
// How many popup menus have dropped (or been answered) so far: a press whose handler dropped one has
// been answered by that menu.
unsigned PopupsDropped();
// The first visible item under parent, at any depth, whose caption matches ("&" and case ignored).
TMenuItem* FindMenuItemByCaption(TMenuItem* parent, const AnsiString& caption);

// Runs a queued test answer for a common dialog; true when one was queued.
bool TakeDialogAnswer(TCommonDialog* dialog, bool& answer);
// An action queued to run inside the next file dialog once it shows; true with the action.
bool TakeShownDialogAnswer(std::function<bool(TCommonDialog*)>& action);
// The file dialog running now (null when none), for the seam that moves its current file.
void SetShownFileDialog(QWidget* dialog);
// A queued folder for the folder chooser ("" cancels); true when one was queued.
bool TakeFolderAnswer(AnsiString& folder);

// Hands an exception raised by a handler that Qt called (signal, timer, paint) to the application's
// exception handler, so that it never unwinds through Qt's event loop.
void HandleCallbackException(TObject* sender, const std::exception& e);
template <class F> void Guarded(TObject* sender, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        HandleCallbackException(sender, e);
    }
}

// The Qt object a control connects its widget's signals to when the handlers reach the control's own
// members: a child of the widget, found or made on first use. A control frees it (CutSignals) as the first
// thing its destructor does, so the signals the widget and its parts still send while they are taken
// down (rows dropped, tabs removed, the widget destroyed) reach no control that is already half gone.
QObject* SignalContext(QWidget* widget);
void CutSignals(QWidget* widget);

// One button of a message box: its caption ("&" marks the accelerator) and the result it gives.
struct BoxButton {
    const char* Text;
    int Result;
};
// Runs Qt's message box with our buttons; `dismissed` is the result when it is closed without a button.
int RunMessageBox(const AnsiString& caption, const AnsiString& text, int icon,
                  const std::vector<BoxButton>& buttons, size_t defaultIndex, int dismissed);

// Called by the modal seam once a form shows modally.
void RunModalAnswer(TCustomForm* f);

// The focused control c of form f was turned off: the focus went on to the next control (often Cancel),
// and where it went is remembered. Turned on again while the focus is still there, c takes it back, so
// that the next Enter is c's own again and not the control's that only held the focus meanwhile.
void FocusLeftDisabled(TCustomForm* f, TWinControl* c);
void FocusBackEnabled(TCustomForm* f, TWinControl* c);
// A control or form going away is forgotten by the above.
void ForgetFocusLeft(TComponent* c);

// While a control paints on its own canvas: the control, so that the lines of text drawn meanwhile can be
// recorded for the layout tests (see RecordDrawnText). Set for the time of a paint by PaintingControl.
class PaintingControl {
public:
    PaintingControl(TControl* c, const TCanvas* canvas, const QWidget* surface);
    ~PaintingControl();
    PaintingControl(const PaintingControl&) = delete;
    PaintingControl& operator=(const PaintingControl&) = delete;

private:
    TControl* fControl;
    const TCanvas* fCanvas;
    QSize fSize;
};
// Notes a line of text the canvas drew with the painter, its baseline starting at origin in the painter's
// coordinates: the box of its letters, and where it can show (the painter's clip, the text's own clip
// and the surface); elided when the text was shortened to end in "...". Does nothing unless recording
// and the canvas belongs to the control painting now.
void NoteDrawnLine(const QPainter& p, const TCanvas& c, const QFontMetrics& fm, QPoint origin, const QString& text,
                   const QRect* clip, bool elided);
// Answers a message box from the seam, if one is queued: true with the answer. The answer must be one
// the box can give (one of its buttons, or the result of closing it), else std::logic_error tells the
// test that it answered a box that cannot answer so.
bool TakeMessageBoxAnswer(const AnsiString& text, const AnsiString& caption, const std::vector<BoxButton>& buttons,
                          int dismissed, int& answer);

} // namespace detail
