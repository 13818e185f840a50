#pragma once
// Forms, the application object, the screen and the mouse.

#include <functional>
#include <vector>

#include "platform/vcl/controls.h"

class TButton;
class TMainMenu;
class QEventLoop;

using TModalResult = int;
enum : TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderIcons = Byte;
enum : TBorderIcons { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TFormState = unsigned;
enum : TFormState { fsCreating = 1, fsVisible = 2, fsShowing = 4, fsModal = 8, fsActivated = 32 };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = std::function<void(TMessage& Msg, bool& Handled)>;

struct TSizeConstraints {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

class TCustomForm : public TScrollingWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // A window named like another component of its owner (a second list, or a window made again while
    // the first one of its kind is still closing) takes the first free name of name_1, name_2, ...
    // instead of failing: two windows of one kind may live side by side, and FindComponent(name) still
    // finds the first one.
    void SetName(const AnsiString& name) override;

    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return fBorderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TFormStyle FormStyle() const { return fFormStyle; }
    void SetFormStyle(TFormStyle v);
    TPosition Position() const { return fPosition; }
    void SetPosition(TPosition v) { fPosition = v; }
    TWindowState WindowState() const { return fWindowState; }
    void SetWindowState(TWindowState v);
    bool KeyPreview() const { return fKeyPreview; }
    void SetKeyPreview(bool v) { fKeyPreview = v; }
    TWinControl* ActiveControl() const { return fActiveControl; }
    void SetActiveControl(TWinControl* c);
    bool AlphaBlend() const { return fAlphaBlend; }
    void SetAlphaBlend(bool v);
    Byte AlphaBlendValue() const { return fAlphaBlendValue; }
    void SetAlphaBlendValue(Byte v);
    TSizeConstraints& Constraints() { return fConstraints; }
    void ApplyConstraints();
    TMainMenu* Menu() const { return fMenu; }
    void SetMenu(TMainMenu* m);
    TFormState FormState() const { return fFormState; }
    bool Active() const { return fActive; }

    TModalResult ModalResult() const { return fModalResult; }
    void SetModalResult(TModalResult r);
    // Shows the form and runs a local event loop until ModalResult is set or the form is closed; other
    // forms are disabled meanwhile.
    virtual TModalResult ShowModal();
    void Show();
    void Hide();
    void Close();
    // Frees the form once the events being handled are done.
    void Release();
    bool CloseQuery();
    void SetFocus() override;
    void BringToFront();
    void FocusControl(TWinControl* c);

    // The buttons clicked by Enter and Esc.
    TButton* DefaultButton() const;
    TButton* CancelButton() const;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TShortCutEvent OnShortCut;
    TNotifyEvent OnPaint;

    void Dispatch(TMessage& m) override;
    // Form-level key handling: menu shortcuts, OnShortCut, Enter/Esc, Tab, accelerators.
    bool IsShortCut(Word key, TShiftState shift);
    bool DialogKey(Word key, TShiftState shift, TWinControl* from);
    // Esc reached no control, button or key handler that wanted it: a form run modally (or by a local
    // loop as if modal) ends with mrCancel, a tool window closes; true when the key did something.
    // Windows with their own rule for Esc give it here.
    virtual bool EscapeUnclaimed();
    // A local message loop runs the form as if modal, until its ModalResult is set or it is hidden.
    bool LocalModal() const { return fLocalModal; }
    void SetLocalModal(bool v) { fLocalModal = v; }
    // The program's window this window belongs to while it shows (the window manager keeps it above that
    // one and minimises it with it); null for the main window and windows inside others.
    TCustomForm* WindowOwner() const;
    bool DialogChar(char ch);
    void SetVisible(bool v) override;

    TCanvas* Canvas() { return ControlCanvas(); }
    TRect ClientRect() const override;
    void SetBounds(int l, int t, int w, int h) override;
    // Places the menu bar and the client area inside the window.
    void LayoutClient();
    QWidget* EventWidget() override { return fContent; }
    QWidget* SurfaceWidget() override { return fContent; }
    // Rebuilds the menu bar from the main menu (after items changed).
    void MenuChanged();
    // Gives every button its look for the control that has the focus (see TButton::SetButtonStyle).
    void UpdateButtonStyles();
    // A control left the form: references to it are cleared.
    void ControlRemoved(TControl* c);

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;

    void InitWidget() override;
    void PaintControl() override;
    // Called each time the form is about to become visible, before it is placed by Position: a form that
    // places itself (from a saved position) does it here, once its whole class is known.
    virtual void BeforeShowing() {}
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    void ApplyWindowFlags();
    // Places a window by its Position, a maximised one over the work area, and keeps it inside the work
    // area of its screen; before it is first shown.
    void PlaceOnScreen();
    // The window manager has framed or moved the shown window: the first time in a showing, a window
    // whose frame runs off the work area is brought back inside.
    void FrameKnown();
    void TextChanged() override;
    void Notification(TComponent* c, TOperation op) override;
    friend class detail::Bridge;
    friend class TApplication;
    void DoCloseEvent();

private:
    // The border style keeps the window at its size (single, dialog and tool window borders).
    bool HasFixedSize() const;
    TFormBorderStyle fBorderStyle = bsSizeable;
    TBorderIcons fBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle fFormStyle = fsNormal;
    TPosition fPosition = poDesigned;
    TWindowState fWindowState = wsNormal;
    bool fKeyPreview = false;
    TWinControl* fActiveControl = nullptr;
    bool fAlphaBlend = false;
    Byte fAlphaBlendValue = 255;
    TSizeConstraints fConstraints;
    TMainMenu* fMenu = nullptr;
    TFormState fFormState = 0;
    bool fActive = false;
    bool fFrameFitted = false;
    TModalResult fModalResult = mrNone;
    QEventLoop* fModalLoop = nullptr;
    bool fReleased = false;
    bool fLocalModal = false;
    QWidget* fMenuBar = nullptr;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using THelpEvent = std::function<bool(Word Command, intptr_t Data, bool& CallHelp)>;
using TMessageEvent = std::function<void(TMessage& Msg, bool& Handled)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Makes the Qt application when none exists yet (tests and the program's main()).
    void Initialize();
    const AnsiString& Title() const { return fTitle; }
    void SetTitle(const AnsiString& t);
    TCustomForm* MainForm() const { return fMainForm; }
    void SetMainForm(TCustomForm* f) { fMainForm = f; }
    // Creates a form owned by the application; the first one becomes the main form.
    template <class F> F* CreateForm() {
        auto* f = new F(this);
        if (!fMainForm) fMainForm = f;
        return f;
    }
    // Shows the main form and runs the event loop until Terminate or the main form closes.
    void Run();
    void Terminate();
    bool Terminated() const { return fTerminated; }
    // Handles every pending event, then returns.
    void ProcessMessages();
    // Handles the events waiting; when none was waiting, runs the idle handlers and then waits for the
    // next event and handles it.
    void HandleMessage();
    void HandleException(TObject* sender, const std::exception& e);
    void ShowException(const std::exception& e);
    // The system message box; flags are MB_ constants. Returns the ID of the button.
    int MessageBox(const AnsiString& text, const AnsiString& caption, Cardinal flags);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool v) { fShowHint = v; }
    int HintHidePause() const { return fHintHidePause; }
    void SetHintHidePause(int v) { fHintHidePause = v; }
    int HintPause() const { return fHintPause; }
    void SetHintPause(int v) { fHintPause = v; }
    const AnsiString& Hint() const { return fHint; }
    void SetHint(const AnsiString& h);
    AnsiString ExeName() const;
    void BringToFront();
    void Minimize();
    void Restore();
    bool Active() const;
    // Runs idle handlers as if the queue had become empty.
    void Idle();
    bool HelpContext(int context);
    bool HelpKeyword(const AnsiString& keyword);

    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TNotifyEvent OnHint;
    THelpEvent OnHelp;
    TMessageEvent OnMessage;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    // Runs a posted message through OnMessage and then to its window.
    void DeliverMessage(HWND h, TMessage& m);

private:
    AnsiString fTitle;
    TCustomForm* fMainForm = nullptr;
    bool fTerminated = false;
    bool fShowHint = true;
    int fHintHidePause = 2500;
    int fHintPause = 500;
    AnsiString fHint;
};

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner) : TComponent(AOwner) {}
    // Open forms, the most recently active first.
    int FormCount() const { return int(fForms.size()); }
    TCustomForm* Forms(int i) const { return fForms.at(i); }
    TCustomForm* ActiveForm() const;
    TWinControl* ActiveControl() const { return fActiveControl; }
    TNotifyEvent OnActiveControlChange;
    TNotifyEvent OnActiveFormChange;
    TCursor Cursor() const { return fCursor; }
    void SetCursor(TCursor c);
    // The program's own cursors by number, loaded from a cursor resource: a cursor file (whose hot spot
    // it keeps) or any picture (hot spot at its top-left corner). A resource that is missing or cannot
    // be read removes the number, which then shows the default cursor.
    void SetCursors(int index, const AnsiString& resourceName);
    bool HasCursor(int index) const { return fCustomCursors.count(index) != 0; }
    // The picture of one of the program's own cursors (null when the number has none) and its hot spot.
    const TBitmap* CursorImage(int index) const;
    TPoint CursorHotSpot(int index) const;
    std::vector<AnsiString> Fonts() const;
    // Whether the installed font family gives every character the same width.
    bool IsFixedPitch(const AnsiString& family) const;
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return 96; }
    TRect WorkAreaRect() const;

    // Internal: kept up to date by the forms.
    void AddForm(TCustomForm* f);
    void RemoveForm(TCustomForm* f);
    void FormActivated(TCustomForm* f);
    void SetActiveControlInternal(TWinControl* c);

private:
    struct TCustomCursor {
        std::shared_ptr<TBitmap> Image;
        TPoint HotSpot;
    };
    std::vector<TCustomForm*> fForms;
    TWinControl* fActiveControl = nullptr;
    TCursor fCursor = crDefault;
    std::map<int, TCustomCursor> fCustomCursors;
};

class TMouse {
public:
    TPoint CursorPos() const;
    void SetCursorPos(TPoint p);
    TControl* Capture() const { return fCapture; }
    void SetCapture(TControl* c);
    bool IsDragging() const { return false; }

private:
    TControl* fCapture = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;
extern TMouse* Mouse;

// The form of a control (its top-most form parent), or null.
TCustomForm* GetParentForm(const TControl* c);
// Whether some form is showing modally.
bool IsAnyFormModal();
// Runs the answer a test queued for the next modal run (AnswerNextModal), when there is one. ShowModal
// calls it, and so do the local message loops that run a form as if modal.
void RunModalTestAnswer(TCustomForm* form);

// Message box flags and results.
enum : Cardinal {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
