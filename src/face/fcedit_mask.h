#pragma once
// The themed mask edit: masked input on top of the knob edit. A mask fixes, position by position, what may
// be typed, which characters are fixed literals and how the value is stored ("!99/99/9999;1;_"). In masked
// mode the cursor is always a one-character selection on an input position; typing fills positions and
// skips literals, and leaving an edit whose required positions are blank is refused.

#include "face/fcedit.h"
#include "platform/vcl/mask.h"

// Input that does not fit the mask.
TARVELIX_DECLARE_EXCEPTION(EDBEditErrorCo, Exception)

class TCustomMaskEditCo : public JEditButton {
public:
    explicit TCustomMaskEditCo(TComponent* owner);

    const AnsiString& EditMask() const { return fEditMask; }
    void SetEditMask(const AnsiString& v);
    bool IsMasked() const { return !fEngine.Empty(); }
    const TEditMaskEngine& Engine() const { return fEngine; }
    // The text with literals and blank characters.
    AnsiString EditText() const;
    void SetEditText(const AnsiString& v);

    void GetSel(int& start, int& stop) const;
    void SetSel(int start, int stop);
    // Masked: a one-character selection at pos (an empty one at the end); unmasked: the caret.
    void SetCursor(int pos);
    // Masked and without a selection: SetCursor at the caret.
    void CheckCursor();
    void Clear();
    // The first and last input positions, and the nearest at or after / at or before pos.
    int GetFirstEditChar() const;
    int GetLastEditChar() const;
    int GetNextEditChar(int pos) const;
    int GetPriorEditChar(int pos) const;

    // Back to the text saved on entering (or on the last change of Text).
    virtual void Reset();
    // Whether every required position is filled; pos is the first one that is not.
    virtual bool Validate(const AnsiString& text, int& pos);
    // Whether the text may change now (data-aware edits put their record into editing here).
    virtual bool EditCanModify() { return true; }
    // Beeps and raises the mask error.
    virtual void ValidateError();
    // Masked, modified and invalid: the focus comes back, the cursor goes to the offending position and
    // the mask error is raised.
    virtual void ValidateEdit();

    void Dispatch(TMessage& m) override;

protected:
    AnsiString GetText() const override;
    void TextChanged() override;
    void InitWidget() override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyUp(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    // Replaces the edit text (Change runs when it differs).
    void PutEditText(const AnsiString& text);
    // Blanks the input positions from start to stop.
    void DeleteSelection(int start, int stop);
    void PasteMasked();
    // The data layer is writing the text (no checks).
    bool fDataSetting = false;

private:
    void CharKeys(char& key);
    AnsiString fEditMask;
    TEditMaskEngine fEngine;
    AnsiString fEditText; // the edit text while there is no widget
    bool fWidgetStarting = false; // the widget was just made: it takes the edit text as it stands
    AnsiString fOldValue;
    bool fReEntered = false;
    bool fSettingCursor = false;
    int fBtnDownX = 0;
};

class TfcMaskEdit : public TCustomMaskEditCo {
public:
    explicit TfcMaskEdit(TComponent* owner) : TCustomMaskEditCo(owner) {}
};
