#pragma once
// Controls: the visual component tree. Every control owns one Qt widget, made on first need; its state
// lives here so that properties can be set before the widget exists.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/messages.h"
#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"

class QWidget;
class QObject;
class QEvent;
class TWinControl;
class TPopupMenu;
class TCustomForm;
namespace detail {
class Bridge;
}

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using TAnchors = Byte;
enum : TAnchors { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

using TCursor = SmallInt;
enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

using TControlStyle = unsigned;
enum : TControlStyle {
    csAcceptsControls = 1,
    csCaptureMouse = 2,
    csClickEvents = 8,
    csFramed = 16,
    csSetCaption = 32,
    csOpaque = 64,
    csDoubleClicks = 128,
    csFixedWidth = 256,
    csFixedHeight = 512,
    csNoStdEvents = 4096,
    csActionClient = 0x10000,
    csMenuEvents = 0x20000,
    // The control can be painted as a copy of itself for other records (csPaintCopy).
    csReplicatable = 0x40000,
};
using TControlState = unsigned;
enum : TControlState {
    csLButtonDown = 1,
    csClicked = 2,
    csPalette = 4,
    csReadingState = 8,
    csFocusing = 32,
    csCreating = 64,
    csCustomPaint = 128,
    // The control is being painted as a copy (a data grid painting its controls for several records):
    // it shows what its field holds for the record current now, not what its window holds.
    csPaintCopy = 256
};

enum THelpType { htKeyword, htContext };
// Dragging: automatic drags start when the mouse moves a few pixels with the left button held down.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TBorderStyleBasic { bsNoneBorder, bsSingleBorder };

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return fParent; }
    virtual void SetParent(TWinControl* p);

    int Left() const { return fLeft; }
    int Top() const { return fTop; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    void SetLeft(int v) { SetBounds(v, fTop, fWidth, fHeight); }
    void SetTop(int v) { SetBounds(fLeft, v, fWidth, fHeight); }
    void SetWidth(int v) { SetBounds(fLeft, fTop, v, fHeight); }
    void SetHeight(int v) { SetBounds(fLeft, fTop, fWidth, v); }
    virtual void SetBounds(int l, int t, int w, int h);
    TRect BoundsRect() const { return Bounds(fLeft, fTop, fWidth, fHeight); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;
    // Where the control is on its parent's client area (for TGraphicControl drawing and hit tests).
    TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr) const;

    TAlign Align() const { return fAlign; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return fAnchors; }
    void SetAnchors(TAnchors a);

    bool Visible() const { return fVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and every parent visible up to a shown form.
    bool Showing() const;
    bool Enabled() const { return fEnabled; }
    virtual void SetEnabled(bool v);

    TColor Color() const { return fColor; }
    void SetColor(TColor c);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool v);
    TFont* Font() const { return fFont.get(); }
    void SetFont(const TFont& f) { fFont->Assign(f); }
    bool ParentFont() const { return fParentFont; }
    void SetParentFont(bool v);

    // Caption and Text are one property, as on the platform.
    AnsiString Caption() const { return GetText(); }
    void SetCaption(const AnsiString& s) { SetText(s); }
    AnsiString Text() const { return GetText(); }
    void SetText(const AnsiString& s);

    TCursor Cursor() const { return fCursor; }
    void SetCursor(TCursor c);
    const AnsiString& Hint() const { return fHint; }
    void SetHint(const AnsiString& h);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return fParentShowHint; }
    void SetParentShowHint(bool v) { fParentShowHint = v; }
    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int v) { fHelpContext = v; }
    const AnsiString& HelpKeyword() const { return fHelpKeyword; }
    void SetHelpKeyword(const AnsiString& v) { fHelpKeyword = v; }
    THelpType HelpType() const { return fHelpType; }
    void SetHelpType(THelpType v) { fHelpType = v; }
    TPopupMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(TPopupMenu* m);
    // Forgets the popup menu when it is freed first (a form's own popup goes with the form's components,
    // before the form itself).
    void Notification(TComponent* component, TOperation operation) override;

    TControlStyle ControlStyle() const { return fControlStyle; }
    void SetControlStyle(TControlStyle s) { fControlStyle = s; }
    TControlState ControlState() const { return fControlState; }
    void SetControlState(TControlState s) { fControlState = s; }

    void Invalidate();
    // Invalidates a part of the client area: a self-drawn windowed control then paints only that part
    // (its canvas's ClipRect tells which), keeping the rest of its picture.
    void InvalidateRect(const TRect& r);
    // Moves the pixels of the area of the client picture by dx, dy and invalidates the part uncovered.
    void ScrollRect(int dx, int dy, const TRect& area);
    void Update();
    void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // Messages: Perform hands the message to WndProc at once and returns its result. A mouse message
    // answered with a non-zero result is not passed on to the widget underneath.
    LRESULT Perform(Cardinal msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& m);
    virtual void Dispatch(TMessage& m);
    virtual void DefaultHandler(TMessage& m);

    // Runs the click as if the user had clicked.
    virtual void Click();
    // The mouse wheel turned over the control (delta in eighths of a degree, 120 a notch); true when it
    // was used. Here: OnMouseWheel decides. A control that scrolls with the wheel overrides it.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);

    TDragMode DragMode() const { return fDragMode; }
    void SetDragMode(TDragMode v) { fDragMode = v; }
    // The cursor shown while this control is dragged over a control that takes it (crNoDrop elsewhere).
    TCursor DragCursor() const { return fDragCursor; }
    void SetDragCursor(TCursor v) { fDragCursor = v; }
    // Starts dragging the control: at once, or once the mouse has moved threshold pixels (-1: the
    // platform's distance) with the left button held.
    void BeginDrag(bool immediate, int threshold = -1);
    // Ends a drag of this control, dropping on the control under the mouse when drop is set and it accepts.
    void EndDrag(bool drop);
    bool Dragging() const;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;
    // Dragging: the control under the dragged one is asked whether it accepts (no handler: it does not)
    // and gets the drop; the dragged control hears when the drag starts and ends.
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TNotifyEvent OnStartDrag;
    TEndDragEvent OnEndDrag;

    // The form this control sits on (the control itself for a form).
    TCustomForm* GetParentForm() const;
    bool HasParent() const { return fParent != nullptr; }

    // The Qt widget; made on first call.
    QWidget* Widget();
    QWidget* WidgetIfAllocated() const { return fWidget; }
    bool HandleAllocated() const { return fWidget != nullptr; }
    // The widget that receives events on behalf of this control (scroll areas use their viewport).
    virtual QWidget* EventWidget() { return fWidget; }
    // The widget whose area is the control's client area: painting and mouse positions refer to it.
    virtual QWidget* SurfaceWidget() { return fWidget; }
    void HandleNeeded() { Widget(); }

protected:
    friend class TWinControl;
    friend class detail::Bridge;
    virtual QWidget* CreateQtWidget(QWidget* parent);
    // Called once the widget exists with the stored state applied.
    virtual void InitWidget() {}
    virtual void CreateHandle();
    virtual void DestroyHandle();
    virtual AnsiString GetText() const { return fText; }
    virtual void TextChanged() {}
    virtual void ApplyFont();
    virtual void ApplyColor();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton b, TShiftState s, int x, int y);
    virtual void MouseUp(TMouseButton b, TShiftState s, int x, int y);
    virtual void MouseMove(TShiftState s, int x, int y);
    virtual void Resize();
    virtual void DoContextPopup(TPoint mousePos, bool& handled);
    virtual void DoStartDrag();
    // Whether the control accepts what is dragged over it (x, y in its client area).
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(TObject* source, int x, int y);
    // The drag of this control ended: target is the control dropped on, null when none took it.
    virtual void DoEndDrag(TObject* target, int x, int y);
    virtual void VisibleChanging() {}
    void RequestAlign();
    void ApplyGeometry();
    TCanvas* ControlCanvas();
    bool UsesOwnPaint() const { return fOwnPaint; }
    void SetOwnPaint(bool v) { fOwnPaint = v; }
    // Paints the control through the canvas; TCustomControl and TGraphicControl override.
    virtual void PaintControl() {}
    // For controls over a Qt widget that draw on it (after SetPaintHooks(true)): PaintInstead runs before
    // the widget's own painting and replaces it when it answers true; PaintAfter draws over it.
    virtual bool PaintInstead(TCanvas*) { return false; }
    virtual void PaintAfter(TCanvas*) {}
    // For scrolling controls whose client area is an inner viewport: draws on the outer widget (the
    // frame around the client area) after Qt painted it.
    virtual void PaintFrame(TCanvas*) {}
    void SetPaintHooks(bool v) { fPaintHooks = v; }
    bool PaintHooks() const { return fPaintHooks; }

    AnsiString fText;
    QWidget* fWidget = nullptr;
    // The whole picture must be painted again; otherwise the parts invalidated since the last paint are
    // kept, as a region, with the picture.
    bool fInvalidated = true;
    std::unique_ptr<TCanvas> fCanvas;

private:
    void ParentFontChanged();
    void ParentColorChanged();
    TWinControl* fParent = nullptr;
    int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
    TAlign fAlign = alNone;
    TAnchors fAnchors = akLeft | akTop;
    // Distances kept by anchors from the right and bottom edges of the parent.
    int fAnchorRight = -1, fAnchorBottom = -1;
    bool fVisible = true;
    bool fEnabled = true;
    TColor fColor = clBtnFace;
    bool fParentColor = false;
    std::unique_ptr<TFont> fFont;
    bool fParentFont = true;
    TCursor fCursor = crDefault;
    AnsiString fHint;
    bool fShowHint = false;
    bool fParentShowHint = true;
    int fHelpContext = 0;
    AnsiString fHelpKeyword;
    THelpType fHelpType = htContext;
    TPopupMenu* fPopupMenu = nullptr;
    TControlStyle fControlStyle = csClickEvents | csCaptureMouse | csSetCaption | csDoubleClicks;
    TControlState fControlState = 0;
    bool fOwnPaint = false;
    bool fPaintHooks = false;
    bool fMouseInside = false;
    TDragMode fDragMode = dmManual;
    TCursor fDragCursor = crDrag;
    friend void detail_SetMouseInside(TControl*, bool);
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return int(fControls.size()); }
    TControl* Controls(int i) const { return fControls.at(i); }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    bool ContainsControl(const TControl* c) const;
    TControl* ControlAtPos(TPoint p, bool allowDisabled = false) const;
    TControl* FindChildControl(const AnsiString& name) const;
    // Sends the message to every child control.
    void Broadcast(TMessage& m);

    int TabOrder() const;
    void SetTabOrder(int v);
    bool TabStop() const { return fTabStop; }
    void SetTabStop(bool v);
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    // Windowed controls in tab order.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    TWinControl* FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(TWinControl* cur, bool goForward, bool checkTabStop);
    void SelectFirst();

    HWND Handle();
    // The control with the given window id while it exists.
    static TWinControl* FindControl(HWND h);
    // Named values attached to the window (0 when absent).
    void SetProp(const AnsiString& name, intptr_t value) { fProps[name] = value; }
    intptr_t GetProp(const AnsiString& name) const {
        auto it = fProps.find(name);
        return it == fProps.end() ? 0 : it->second;
    }
    void RemoveProp(const AnsiString& name) { fProps.erase(name); }

    // Paints the control as it shows, children included, on the canvas with its top-left corner at
    // (x, y); its window is created when it does not exist yet.
    void PaintTo(TCanvas* canvas, int x, int y);

    void DisableAlign() { ++fAlignLock; }
    void EnableAlign();
    void Realign();
    virtual void AlignControls(TControl* aControl, TRect& rect);
    void SetBounds(int l, int t, int w, int h) override;
    bool DoubleBuffered() const { return true; }
    void SetDoubleBuffered(bool) {}

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void Dispatch(TMessage& m) override;
    // The widget children are placed in (a scroll box's content widget).
    virtual QWidget* ClientWidget() { return Widget(); }

protected:
    friend class TControl;
    friend class detail::Bridge;
    void CreateHandle() override;
    virtual void KeyDown(Word& key, TShiftState s);
    virtual void KeyUp(Word& key, TShiftState s);
    virtual void KeyPress(char& key);
    virtual void DoEnter();
    virtual void DoExit();
    // Keys the control handles itself instead of the form's dialog navigation.
    virtual int DialogCode() const { return 0; }
    // Whether Qt should also see the key after our handlers (false for own-drawn controls).
    virtual void DoAlign();

private:
    std::vector<TControl*> fControls;
    std::vector<TWinControl*> fTabList;
    bool fTabStop = false;
    int fAlignLock = 0;
    bool fAligning = false;
    HWND fHandle = 0;
    std::map<AnsiString, intptr_t> fProps;
};

// A windowed control that paints itself on its Canvas in Paint.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    TCanvas* Canvas() { return ControlCanvas(); }

protected:
    virtual void Paint() {}
    void PaintControl() override { Paint(); }
};

// A control without focus that paints itself on its Canvas in Paint.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    TCanvas* Canvas() { return ControlCanvas(); }

protected:
    virtual void Paint() {}
    void PaintControl() override { Paint(); }
};

// A windowed control whose client area scrolls when its children reach past it.
class TScrollingWinControl : public TWinControl {
public:
    explicit TScrollingWinControl(TComponent* AOwner);
    int HorzScrollPos() const;
    int VertScrollPos() const;
    void SetHorzScrollPos(int v);
    void SetVertScrollPos(int v);
    void ScrollInView(TControl* c);
    // The width of the vertical scroll bar where one shows.
    int VertScrollBarWidth() const;
    QWidget* ClientWidget() override;
    TRect ClientRect() const override;
    void AlignControls(TControl* aControl, TRect& rect) override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    QWidget* fContent = nullptr;
};

class TFrame : public TScrollingWinControl {
public:
    explicit TFrame(TComponent* AOwner) : TScrollingWinControl(AOwner) {}
};

// The parts of a hint before and after "|" (the whole hint when there is none).
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);
// Shift state of the keyboard and mouse buttons now.
TShiftState GetShiftState();
// Modifier and button state carried by the event being handled.
TShiftState KeyDataToShiftState(LPARAM keyData);
// The modifier keys (ssShift, ssAlt, ssCtrl) of the last key or mouse event handed to a control.
TShiftState EventShiftState();
// Application-wide message helpers addressed by window id.
LRESULT SendMessage(HWND h, Cardinal msg, WPARAM w, LPARAM l);
// Queues the message; it is handed over by the event loop. False when the window does not exist.
bool PostMessage(HWND h, Cardinal msg, WPARAM w, LPARAM l);
// Removes one pending posted message of that kind for that window; true when one was removed.
bool RemovePendingMessage(HWND h, Cardinal msg);
// Number of messages waiting for the event loop.
int PendingMessageCount();

TWinControl* FindVCLWindow(TPoint screenPos);
TControl* FindDragTarget(TPoint screenPos, bool allowDisabled);
