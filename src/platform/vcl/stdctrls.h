#pragma once
// Standard controls: labels, buttons, check boxes, radio buttons, edits, memos, list and combo boxes,
// group boxes. Buttons, boxes and labels paint themselves with the platform look; text editing and
// lists use Qt's widgets underneath.

#include <functional>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

class QWidget;
class TStrings;
class TStringList;
class TAction;
class TBasicAction;

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TBorderStyle { bsNoneStyle = 0, bsSingleStyle = 1 };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return fLayout; }
    void SetLayout(TTextLayout v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    bool ShowAccelChar() const { return fShowAccelChar; }
    void SetShowAccelChar(bool v);
    TWinControl* FocusControl() const { return fFocusControl; }
    void SetFocusControl(TWinControl* c);
    void AdjustBounds();
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
    void TextChanged() override;
    void Notification(TComponent* c, TOperation op) override;
    Cardinal TextFlags() const;

private:
    TAlignment fAlignment = taLeftJustify;
    TTextLayout fLayout = tlTop;
    bool fAutoSize = true;
    bool fWordWrap = false;
    bool fTransparent = false;
    bool fShowAccelChar = true;
    TWinControl* fFocusControl = nullptr;
};

// Push button: clicking sets the form's ModalResult when the button has one.
class TButton : public TCustomControl {
public:
    explicit TButton(TComponent* AOwner);
    TModalResult ModalResult() const { return fModalResult; }
    void SetModalResult(TModalResult v) { fModalResult = v; }
    bool Default() const { return fDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return fCancel; }
    void SetCancel(bool v) { fCancel = v; }
    // The form tells the button whether Enter would click it now: the focused button, or the default
    // button while the focus is on a control that is not a button.
    virtual void SetButtonStyle(bool isDefault);
    bool Active() const { return fActive; }
    // Pressed look while the mouse or the space bar holds it down.
    bool Down() const { return fDown; }
    void Click() override;
    void Dispatch(TMessage& m) override;
    TAction* Action() const { return fAction; }
    void SetAction(TAction* a);
    // Owner drawing: when set, Paint leaves the whole look to it.
    std::function<void(TButton* Sender, TCanvas* Canvas, const TRect& Rect, bool Down, bool Focused)>
        OnDrawButton;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyUp(Word& key, TShiftState s) override;
    void DoEnter() override;
    void DoExit() override;
    void InitWidget() override;
    void Notification(TComponent* c, TOperation op) override;
    bool fDown = false;

private:
    TModalResult fModalResult = mrNone;
    bool fDefault = false;
    bool fActive = false;
    bool fCancel = false;
    TAction* fAction = nullptr;
};

// Check box and radio button share the box-and-caption look.
class TButtonControl : public TCustomControl {
public:
    explicit TButtonControl(TComponent* AOwner);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    void Dispatch(TMessage& m) override;

protected:
    void PaintBox(bool radio, TCheckBoxState state);
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyUp(Word& key, TShiftState s) override;
    void InitWidget() override;
    virtual void Toggle() = 0;

private:
    TAlignment fAlignment = taRightJustify;
    bool fWordWrap = false;
};

class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return fState == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return fState; }
    void SetState(TCheckBoxState v);
    bool AllowGrayed() const { return fAllowGrayed; }
    void SetAllowGrayed(bool v) { fAllowGrayed = v; }

protected:
    void Paint() override;
    void Toggle() override;

private:
    TCheckBoxState fState = cbUnchecked;
    bool fAllowGrayed = false;
};

class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return fChecked; }
    // Checking one radio button clears the others of the same parent.
    void SetChecked(bool v);

protected:
    void Paint() override;
    void Toggle() override;

private:
    bool fChecked = false;
};

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    AnsiString SelText() const;
    void SetSelText(const AnsiString& s);
    void SelectAll();
    int MaxLength() const { return fMaxLength; }
    void SetMaxLength(int v);
    char PasswordChar() const { return fPasswordChar; }
    void SetPasswordChar(char c);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v);
    TEditCharCase CharCase() const { return fCharCase; }
    void SetCharCase(TEditCharCase v);
    bool Modified() const { return fModified; }
    void SetModified(bool v) { fModified = v; }
    bool AutoSelect() const { return fAutoSelect; }
    void SetAutoSelect(bool v) { fAutoSelect = v; }
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool HideSelection() const { return fHideSelection; }
    void SetHideSelection(bool v) { fHideSelection = v; }
    void Clear() { SetText(""); }
    // The text caret can be hidden (picker boxes that take no typing show none).
    bool CaretVisible() const { return fCaretVisible; }
    void SetCaretVisible(bool v);
    // Room kept free inside the box at the left and right of the text (for a button inside the box).
    void SetTextMargins(int left, int right);
    // Drops the platform's frame and keeps width pixels free all round for a frame the control paints
    // itself (0: no frame at all).
    void SetOwnFrame(int width);
    int OwnFrame() const { return fOwnFrame; }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void ClearSelection();
    void Undo();
    bool CanUndo() const;
    TNotifyEvent OnChange;
    void Dispatch(TMessage& m) override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    int DialogCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    virtual void Change();
    // Replaces the text shown without passing through Text (masked input keeps its own value); Change
    // runs when change is set.
    void ReplaceText(const AnsiString& text, bool change);
    // A multi-line window for memos built on the edit: its lines show Text (CR LF breaks); typing stores
    // the window's text in Text, marks the edit modified and runs Change.
    QWidget* CreateMultiLineWidget(QWidget* parent);
    // Hands Text to the multi-line window (no Change).
    void ShowMultiLineText();
    void ApplyMultiLineStyle(bool wordWrap, TScrollStyle bars, bool wantTabs, TAlignment alignment);
    // Column and line of the multi-line window's caret.
    TPoint MultiLineCaret() const;
    void SetMultiLineCaret(const TPoint& p);
    // Stops or restarts the window's redrawing.
    void SetWindowUpdates(bool enabled);
    // Hands the window any text kept back for it (a memo's log lines) before the window is asked about
    // its caret, selection or contents.
    virtual void SettleWindowText() const {}
    // The multi-line window's mouse events arrive on its viewport.
    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override { return EventWidget(); }
    bool fSettingText = false;

private:
    void ApplyMargins();
    int fMaxLength = 0;
    char fPasswordChar = 0;
    bool fReadOnly = false;
    TEditCharCase fCharCase = ecNormal;
    bool fModified = false;
    bool fAutoSelect = true;
    TBorderStyle fBorderStyle = bsSingleStyle;
    bool fHideSelection = true;
    bool fCaretVisible = true;
    int fMarginLeft = 0, fMarginRight = 0;
    int fOwnFrame = -1;
    bool fMultiLine = false;
};

// A window of an edit's kind that never shows (the platform's painting window of class "EDIT"): it paints
// a text as the edit would show it, over the edit's text area. A grid painting copies of a data-aware edit
// for several records paints each record's text through it.
class TEditPainter {
public:
    explicit TEditPainter(TCustomEdit* edit);
    ~TEditPainter();
    // Paints the text on the canvas, the edit's text area starting at the canvas's (0, 0), in the edit's
    // font, colours, alignment and wrapping.
    void Paint(TCanvas* canvas, const AnsiString& text);

private:
    TCustomEdit* fEdit;
    std::unique_ptr<QWidget> fWindow;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    TStrings* Lines() const;
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool v) { fWantReturns = v; }
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool v) { fWantTabs = v; }
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    // Line and column of the caret, 0-based.
    TPoint CaretPos() const;
    // Adds the lines at the end in one step, without rewriting the text already shown, and scrolls to
    // the last line. Lines and Text hold them at once; a read-only memo's window gets them a little later
    // (at most a tenth of a second), together with any others added meanwhile, so that a log growing by
    // many lines a second is laid out and painted a few times a second instead of once a line.
    void AppendLines(const TStrings& lines);
    // Hands the lines kept back by AppendLines to the window now.
    void ShowPendingLines();
    // Puts the caret on the first line and scrolls to it.
    void CaretToTop();

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    int DialogCode() const override;
    void SyncFromWidget();
    void SettleWindowText() const override;

private:
    void DropPendingLines();
    std::unique_ptr<TStringList> fLines;
    bool fWordWrap = true;
    TScrollStyle fScrollBars = ssNone;
    bool fWantReturns = true;
    bool fWantTabs = false;
    TAlignment fAlignment = taLeftJustify;
    bool fSyncing = false;
};

using TOwnerDrawState = unsigned;
enum : TOwnerDrawState {
    odSelected = 1,
    odGrayed = 2,
    odDisabled = 4,
    odChecked = 8,
    odFocused = 16,
    odDefault = 32,
    odComboBoxEdit = 4096
};
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
using TLBGetDataEvent = std::function<void(TWinControl* Control, int Index, AnsiString& Data)>;

using TLBFindDataEvent = std::function<int(TWinControl* Control, const AnsiString& FindString)>;
using TLBGetDataObjectEvent = std::function<void(TWinControl* Control, int Index, TObject*& DataObject)>;

class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;
    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override;
    TStrings* Items() const;
    TListBoxStyle Style() const { return fStyle; }
    void SetStyle(TListBoxStyle v);
    int ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int v);
    int ItemIndex() const;
    void SetItemIndex(int v);
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool v);
    bool Selected(int i) const;
    void SetSelected(int i, bool v);
    int SelCount() const;
    int TopIndex() const;
    void SetTopIndex(int v);
    // Item count of a virtual list (styles lbVirtual and lbVirtualOwnerDraw).
    int Count() const;
    void SetCount(int n);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool v);
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Index of the item under a client point; -1 (or the count when not exact) when none.
    int ItemAtPos(TPoint p, bool existing) const;
    TRect ItemRect(int index) const;
    void Clear();
    TCanvas* Canvas() { return ControlCanvas(); }
    TDrawItemEvent OnDrawItem;
    TLBGetDataEvent OnData;
    TLBFindDataEvent OnDataFind;
    TLBGetDataObjectEvent OnDataObject;
    TNotifyEvent OnChange;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    void KeyPress(char& key) override;
    int DialogCode() const override { return DLGC_WANTARROWS; }
    void Rebuild();
    AnsiString ItemText(int i) const;

public:
    // Draws one item through the canvas bound to the item's surface, with the brush and font colours
    // set for its state; owner-drawn styles call OnDrawItem, others draw the text.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);

private:
    std::unique_ptr<TStringList> fItems;
    TListBoxStyle fStyle = lbStandard;
    int fItemHeight = 16;
    bool fMultiSelect = false;
    bool fSorted = false;
    int fCount = 0;
    bool fRebuilding = false;
    int fPendingIndex = -1;
    TBorderStyle fBorderStyle = bsSingleStyle;
};

class TListBox : public TCustomListBox {
public:
    explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TStrings* Items() const;
    TComboBoxStyle Style() const { return fStyle; }
    void SetStyle(TComboBoxStyle v);
    int ItemIndex() const;
    void SetItemIndex(int v);
    int DropDownCount() const { return fDropDownCount; }
    void SetDropDownCount(int v);
    bool DroppedDown() const;
    void SetDroppedDown(bool v);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool v);
    int MaxLength() const { return fMaxLength; }
    void SetMaxLength(int v);
    int ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int v) { fItemHeight = v; }
    void Clear();
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    int DialogCode() const override;
    void Rebuild();

private:
    std::unique_ptr<TStringList> fItems;
    TComboBoxStyle fStyle = csDropDown;
    int fDropDownCount = 8;
    bool fSorted = false;
    int fMaxLength = 0;
    int fItemHeight = 16;
    bool fRebuilding = false;
};

class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* AOwner);
    TRect ClientRect() const override;

protected:
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
public:
    explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

enum TScrollBarKind { sbHorizontal, sbVertical };
