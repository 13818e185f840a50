#pragma once
// Themed memos: the multi-line edit on the themed edit chain (edit-box faces, empty-text label, caret
// kinds, text search) and the memo bound to a field, which loads a BLOB field's text on demand.
#include <memory>
#include "face/datctrl.h"
#include "face/fcedit.h"

class TCustomMemoCo;

// The lines of one memo, read and written through its text.
class TMemoStringsCo : public TStrings {
public:
    explicit TMemoStringsCo(TCustomMemoCo* memo) : fMemo(memo) {}
    // An existing line gets the text and a line break before it; the index after the last line appends a
    // line break and the text, but only after a last line that is not empty.
    void Insert(int index, const AnsiString& s) override;
    // The line and its line break (the last line up to its end).
    void Delete(int index) override;
    void Clear() override;

protected:
    // At most 4096 characters of the line.
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    // The memo's lines, one less when the last is empty.
    int GetCount() const override;
    AnsiString GetTextStr() const override;
    // Line breaks become CR LF; an unchanged text is not sent again; a text over the memo's capacity
    // raises "Text exceeds memo capacity".
    void SetTextStr(const AnsiString& text) override;
    void SetUpdateState(bool updating) override;

private:
    TCustomMemoCo* fMemo;
};

class TCustomMemoCo : public JEditEmptyText {
public:
    explicit TCustomMemoCo(TComponent* owner);
    ~TCustomMemoCo() override;
    TStrings* Lines() const { return fLines.get(); }
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool v) { fWantReturns = v; }
    bool WantTabs() const { return fWantTabs; }
    void SetWantTabs(bool v);
    // Column and line of the caret.
    TPoint GetCaretPos() const;
    void SetCaretPos(const TPoint& p);
    // How often the text was handed to the window.
    int WindowTextSets() const { return fWindowTextSets; }
    void Loaded() override;
    void Dispatch(TMessage& m) override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    void KeyPress(char& key) override;
    void DoExit() override;
    int DialogCode() const override;
    void ApplyWindowStyle();
    friend class TMemoStringsCo;

private:
    friend class TMemoStringsCo;
    std::unique_ptr<TMemoStringsCo> fLines;
    TAlignment fAlignment = taLeftJustify;
    TScrollStyle fScrollBars = ssNone;
    bool fWordWrap = true;
    bool fWantReturns = true;
    bool fWantTabs = false;
    int fWindowTextSets = 0;
};

class TfcMemo : public TCustomMemoCo {
public:
    explicit TfcMemo(TComponent* owner) : TCustomMemoCo(owner) {}
};

extern template class JFieldBound<TCustomMemoCo>;

// A memo bound to a field. It starts read-only; typing puts the record into editing. A BLOB field's text
// is loaded at once with AutoDisplay, else on Enter or a double click, the memo showing "(label)" till
// then. Painted as a copy (csPaintCopy) it shows the field's text for the record current then.
class TDBMemoCo : public JFieldBound<TCustomMemoCo> {
public:
    explicit TDBMemoCo(TComponent* owner);
    ~TDBMemoCo() override;
    // What a copy of the memo shows: the field's display text, or a BLOB's text with AutoDisplay, else
    // its label in brackets.
    AnsiString CopyText() const;
    void Dispatch(TMessage& m) override;
    bool AutoDisplay() const { return fAutoDisplay; }
    void SetAutoDisplay(bool v);
    // The link's read-only flag (the memo itself is read-only whenever it may not be edited).
    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool v) { DataLink()->SetReadOnly(v); }
    bool MemoLoaded() const { return fLoaded; }
    // Loads a BLOB field's text that is not loaded yet.
    void LoadMemo();
    // Searches the field's texts record by record (-1 once after a cancellation).
    int SearchText(const AnsiString& text) override;

protected:
    void DataChange() override;
    void UpdateData() override;
    void EditingChange();
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DblClick() override;
    void DoEnter() override;
    void DoExit() override;
    bool PaintInstead(TCanvas* canvas) override;

private:
    void SetFocused(bool v);
    // Puts the record into editing for a change typed, pasted or undone in the memo. False when it may
    // not be changed now, or when going into editing read it again with another text (another computer
    // saved it meanwhile): the memo then shows what is stored and the change does not go in.
    bool BeginEdit();
    std::unique_ptr<TEditPainter> fPaintWindow;
    bool fAutoDisplay = true;
    bool fLoaded = false;
    bool fFocused = false;
    bool fShowing = false;
};

class TfcDbMemo : public TDBMemoCo {
public:
    explicit TfcDbMemo(TComponent* owner) : TDBMemoCo(owner) {}
};
