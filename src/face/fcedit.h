#pragma once
// The themed edit chain. Every single-line text box of the program is one of these edits or one of their
// data-aware descendants: colours and frame come from the theme, a caret kind makes a box a picker that
// takes no typing, a grey label stands in an empty box, and a frame box lets a small knob button sit
// inside the right end of the box. The knob spins values, drops pick popups or opens dialogs. A text
// search runs in an edit's own text (or, in data-aware edits, through the records).

#include <functional>
#include <memory>

#include "face/face_faces.h"
#include "foundation/glob.h"
#include "platform/vcl/stdctrls.h"

class TTimer;
class TBtnBitmap;
class TVistaBox;
class TKnopka;
class JEditButton;
class JEditVista;

// The caret kinds: an ordinary edit; a picker (no caret, typing refused, the value comes from the knob
// or a list); a picker drawn on the static colour and never highlighted.
enum TCaret { cCaret, cNoCaret, cStatic };

enum TKnopkaKind {
    knopNone,
    knopEllipsis,
    knopRolNumber,
    knopRolMoney,
    knopRolDate,
    knopRolHMTime,
    knopRolDuration,
    knopPickString,
    knopPickLookup,
    knopPickRecord,
    knopRolYear,
    knopFind,
    knopFilter
};

// The knob sends the edit the arrow keys with this bit added.
constexpr Word KnopkaKeyBit = 0x8000;

// The theme strip of a knob kind (none for knopNone).
TBtnBitmap* KnopkaBitmap(TKnopkaKind kind);

class JEdit : public TCustomEdit {
public:
    explicit JEdit(TComponent* owner);

    TVersionFace VersionFace() const { return fVersionFace; }
    virtual void SetVersionFace(TVersionFace v);
    // Set by the data grid on its in-place editor: the grid's face, no boxed frame, colours kept on focus.
    bool InGrid() const { return fInGrid; }
    void SetInGrid(bool v);
    // The grid column face in a grid, else the edit box face of the colour scheme.
    virtual TFaceSet* GetFace() const;
    // Colours and font from the face.
    void UpdateFace();
    virtual void UpdateFaceAndFrame();
    // The frame drawn on the edit's surface.
    virtual void DrawFrame(TCanvas& canvas);

    void Loaded() override;
    void Dispatch(TMessage& m) override;
    // Told that the text it shows was refused (RefuseEditValue): an edit that can show its stored value
    // again keeps the text, so that Esc undoes it.
    virtual void TextRefused() {}

protected:
    // The colours of the box now: the face's, or the static colour; carets widen this.
    virtual void ApplyColors();
    // The rectangle (in the parent's client area) of the grid cell the in-grid edit works on.
    virtual TRect GridCellRect() const { return BoundsRect(); }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void PaintAfter(TCanvas* canvas) override;
    TCaret fCaret = cCaret;

private:
    void HandleKeyDown(TMessage& m);
    TVersionFace fVersionFace = Face1;
    bool fInGrid = false;
};

class JSearch : public JEdit {
public:
    explicit JSearch(TComponent* owner);
    ~JSearch() override;
    // Whether the record dialogs' Find and Find Next work while this edit has the focus.
    bool Searchable() const { return fSearchable; }
    void SetSearchable(bool v) { fSearchable = v; }
    // Searches the text; answers the match position (0 not found, -1 cancelled).
    virtual int SearchText(const AnsiString& text);

private:
    bool fSearchable = true;
};

class JCaretEdit : public JSearch {
public:
    explicit JCaretEdit(TComponent* owner);
    TCaret Caret() const { return fCaret; }
    void WCaret(TCaret kind);
    void SetCaret(TCaret kind) { WCaret(kind); }
    // The box takes no typing (descendants widen this).
    virtual bool IsNoCaret() const { return fCaret != cCaret; }
    void Dispatch(TMessage& m) override;

protected:
    void ApplyColors() override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    // Whether a refused character beeps (string combos use the keys themselves).
    virtual bool BeepOnRefusedChar() const { return true; }
    void DoEnter() override;
    void DoExit() override;
};

class JEditEmptyText : public JCaretEdit {
public:
    explicit JEditEmptyText(TComponent* owner);
    const AnsiString& EmptyTextLabel() const { return fEmptyTextLabel; }
    void WEmptyTextLabel(const AnsiString& text);
    void SetEmptyTextLabel(const AnsiString& text) { WEmptyTextLabel(text); }
    // Draws the label in place of the text; answers whether it drew.
    virtual bool DrawEmptyTextLabel(TCanvas& canvas);
    void Dispatch(TMessage& m) override;

protected:
    // The label in place of the text, or the text: a paint that shows the other of the two than the last
    // one did repaints the whole box, since a change of text repaints only the lines it touched.
    bool PaintInstead(TCanvas* canvas) override;
    AnsiString fEmptyTextLabel;

private:
    bool fLabelShown = false;
};

// The outer control of a boxed edit: it holds the edit and the knob, takes the edit's place on the form
// and draws the frame round the knob.
class TVistaBox : public TCustomControl {
public:
    TVistaBox(TComponent* owner, JEditVista* edit);
    ~TVistaBox() override;
    JEditVista* GetJEdit() const { return fEdit; }
    JEditButton* GetJEditButton() const;
    void SetVisible(bool v) override;
    void AlignControls(TControl* control, TRect& rect) override;
    void Dispatch(TMessage& m) override;

protected:
    friend class JEditVista;
    void Paint() override;
    void Resize() override;

private:
    JEditVista* fEdit;
};

// The small button inside the right end of a boxed edit.
class TKnopka : public TCustomControl {
public:
    TKnopka(TComponent* owner, JEditButton* edit);
    TBtnBitmap* Bitmap() const { return fBitmap; }
    void SetBitmap(TBtnBitmap* bitmap);
    // Sizes the parent to the bitmap and puts the knob in its right end.
    void SetBtnBounds();
    bool rOff() const { return fOff; }
    void wOff(bool v);
    bool Marked() const { return fMarked; }
    void wMarked(bool v);
    // The off flag is clear and the control enabled.
    bool KnobEnabled() const { return !fOff && Enabled(); }
    void SetEnabled(bool v) override;
    // Drops the value popup of a rolling data edit (or a period edit) at the control (the knob's parent
    // when none).
    void RightMouseButton(TControl* control = nullptr);
    // The hot and the pressed part: 1 upper half, -1 lower half, 0 none.
    int HotPart() const { return fHot; }
    int PressedPart() const { return fPressed; }
    // The auto-repeat timer (made at the first spin press).
    TTimer* RepeatTimer() const { return fTimer; }
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void Click() override;

private:
    int PartAt(int x, int y) const;
    void SendSpinKey();
    void RepeatTick();
    void StopRepeat();
    JEditButton* fEdit;
    TBtnBitmap* fBitmap = nullptr;
    TTimer* fTimer = nullptr;
    bool fOff = false;
    bool fMarked = false;
    bool fCaptured = false;
    bool fClickArmed = false;
    int fHot = 0;
    int fPressed = 0;
    int fRepeatPart = 0;
};

class JEditVista : public JEditEmptyText {
public:
    explicit JEditVista(TComponent* owner);
    ~JEditVista() override;
    TVistaBox* Box() const { return fBox; }
    TKnopka* Knopka() const { return fKnopka; }
    TKnopkaKind KnopkaKind() const { return fKnopkaKind; }

    // The box's width, else the edit's.
    int VistaWidth() const;
    // The knob's bitmap width (0 without a kind or a bitmap), and that plus 2 (or 0).
    int KnopkaWidth() const;
    int KnopkaWidthMargin() const;
    // The bounds of the box when there is one.
    TRect RBounds() const;
    void WBounds(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }

    // Forwarded to the box.
    void SetParent(TWinControl* p) override;
    void SetBounds(int l, int t, int w, int h) override;
    void SetVisible(bool v) override;
    void SetEnabled(bool v) override;
    void SetAlign(TAlign a);
    void SetTag(std::intptr_t tag);
    void SetTabOrder(int v);
    void SetHelpContext(int v);
    void SetHelpType(THelpType v);

    void UpdateFaceAndFrame() override;
    void DrawFrame(TCanvas& canvas) override;

protected:
    friend class TVistaBox;
    friend class TKnopka;
    // Places the edit in the box after the box changed its size.
    void LayoutInBox();
    void Resize() override;
    // The knob's enabled state changed (period edits repaint their label).
    virtual void KnopkaStateChanged() {}
    void Notification(TComponent* c, TOperation op) override;
    TVistaBox* fBox = nullptr;
    TKnopka* fKnopka = nullptr;
    TKnopkaKind fKnopkaKind = knopNone;
    bool fLayingOut = false;
};

class JEditButton : public JEditVista {
public:
    explicit JEditButton(TComponent* owner);
    // Makes, re-skins or destroys the knob for the kind.
    virtual void WKnopkaKind(TKnopkaKind kind);
    void SetKnopkaKind(TKnopkaKind kind) { WKnopkaKind(kind); }
    // KnopkaClicked with the edit as sender.
    void ClickKnopku();
    // The key being handled shall neither type nor beep: the caller takes the key, so no character
    // follows it; nothing more is left to drop here.
    virtual void BeepOff() {}
    // The knob was clicked (or its key pressed): OnKnopkaClick here.
    virtual void KnopkaClicked(TObject* sender);
    // The value popup of the knob's right button at the control; nothing here.
    virtual void DropValuePopup(TControl* control);
    void Loaded() override;

    // The knob's handler. An edit given one without a knob kind (not a grid's) shows the ellipsis knob
    // when its window is made, so that what the handler opens can be reached.
    TNotifyEvent OnKnopkaClick;

protected:
    friend class TKnopka;
    void InitWidget() override;
    // Knob shortcuts (Insert, Alt+Down, Ctrl+Enter), then the caret kind's keys.
    void KeyDown(Word& key, TShiftState s) override;
};

class TfcEdit : public JEditEmptyText {
public:
    explicit TfcEdit(TComponent* owner) : JEditEmptyText(owner) {}
};

// An edit holding an identifier behind an ellipsis knob. The identifier is kept in IdText, so that the
// text can show a name for it; until one is written the text itself is read as the identifier.
class TfcEditEllipsis : public JEditButton {
public:
    explicit TfcEditEllipsis(TComponent* owner) : JEditButton(owner) {}
    // Writes the integer identifier (also as the text).
    void wID(int id);
    // The identifier as an integer, 0 when it is not one.
    int rID() const;
    // The identifier text (a number or a record key); empty until one is written.
    AnsiString IdText;
};

// A read-only picker of a date period: the knob opens the period dialog, Insert drops the period popup.
class TfcEditPeriod : public JEditButton {
public:
    explicit TfcEditPeriod(TComponent* owner);
    const TPeriod& Period() const { return fPeriod; }
    TDateFormat DateFormat() const { return fDateFormat; }
    void WDateFormat(TDateFormat v);
    void WPeriod(const TPeriod& p);
    // WPeriod, then OnPeriodChanged.
    void ChangePeriod(const TPeriod& p);
    void ClearDates();
    void SetError();
    // Opens the period dialog with the extra button "Clear"; answers its modal result.
    int DoSelectPeriod();
    void KnopkaClicked(TObject* sender) override;
    void DropValuePopup(TControl* control) override;
    bool DrawEmptyTextLabel(TCanvas& canvas) override;
    void Loaded() override;

    TNotifyEvent OnPeriodChanged;

protected:
    void DblClick() override;
    void KeyDown(Word& key, TShiftState s) override;
    void KnopkaStateChanged() override { Invalidate(); }

private:
    TPeriod fPeriod{NullDate, NullDate};
    TDateFormat fDateFormat = dfMedium;
};

// ---- Text search (one at a time for the whole program) ----

// True while no search runs.
extern bool CancelSearch;
extern bool Searching;
// The 1-based position of the last hit (0 none) and the last text searched for.
extern int SearchPosition;
extern AnsiString SearchLastText;

void SearchReset();
// Asks for the text ("Find Text") and searches from the start; -1 when cancelled or a search was running.
int SearchNew(TWinControl* edit);
// Searches for the last text again, or asks for a new one.
int SearchNext(TWinControl* edit, bool isNew);
// Searches for the text: a themed edit by its own rule, any other edit in its text.
int SearchText(TWinControl* edit, const AnsiString& text);
// Searches the edit's own text from one character after the last hit's start.
int DoSearchText(TWinControl* edit, const AnsiString& text);
// The match of text (both lower-cased) in content from the position; the new position (0 none).
int MatchText(const AnsiString& content, const AnsiString& text, int position);

// Whether the control is the frame box of an edit of class E.
template <class E> bool IsVista(const TControl* control) {
    auto* box = dynamic_cast<const TVistaBox*>(control);
    return box && dynamic_cast<const E*>(box->GetJEdit()) != nullptr;
}

// ---- Hooks the shell fills (its dialogs lie above this unit) ----

// The text input dialog: caption, help topic, maximum length (0 none), placed at the control when given;
// false when cancelled. Empty: every request counts as cancelled.
extern std::function<bool(AnsiString& text, const AnsiString& caption, const AnsiString& help, int maxLength,
                          TControl* control)>
    OnInputString;
// The period dialog with an extra button of that caption: 1 OK (the period written back), 2 Cancel, 5 the
// extra button. Empty: 2.
extern std::function<int(TPeriod& period, const AnsiString& caption, const AnsiString& help,
                         const AnsiString& extraCaption)>
    OnSelectPeriod;
