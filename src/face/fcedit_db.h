#pragma once
// Data-aware themed edits. TDBEditCo binds the mask edit to a field of a dataset (or to two fields shown
// as one full name), refuses typing into calculated and lookup fields, reports a record that cannot be
// edited instead of raising, and searches through the records. It reads money as the checked money
// reader does, and a text its field does not take (no amount, no item of an enumeration) is refused
// under the edit, once, with nothing written. JFakeDb gives the same edit a private
// one-field dataset when there is no dataset to bind. JDbEditScroll is the checked editor of a money
// amount, a date, a whole number, a year, a time of day or a duration: it rolls its value with the arrow
// keys held with Ctrl, Shift or Alt and with the spin knob, and refuses a typed text that is no value of
// its kind or lies outside its range.
//
// How a window uses the checked editor of each kind. Make a TfcDbEditScroll, give it its bounds and the
// name of its value, then its knob kind (the kind makes the private field; a label is needed for it):
//     eAmount = new TfcDbEditScroll(this);
//     eAmount->SetParent(this);
//     eAmount->SetBounds(110, 82, 110, 22);
//     eAmount->WFakeMin(0);                      // bounds in the kind's unit: whole pounds for money,
//     eAmount->WFakeMax(100000);                 // minutes for times and durations
//     eAmount->SetFakeDisplayLabel("Amount");    // names the value in messages
//     eAmount->SetKnopkaKind(knopRolMoney);      // the spin knob and a currency field
//     eAmount->WFakeValue("25");                 // a starting value (or write eAmount->Field())
// and read it only through a checked call, which answers false after the reason shows under the edit
// with the focus back in it (nothing is written and the window stops there):
//     Currency amount;
//     if (!eAmount->TryGetAsMoney(amount)) return;
// The kinds and their reads:
//     knopRolMoney     TryGetAsMoney(Currency&)   bounds FakeMin..FakeMax whole units; a money edit has
//                                                 no open range: 0..0 takes only 0, so always bound it
//     knopRolNumber    TryGetAsInteger(int&)      FakeMin..FakeMax; 0..0 is any 32-bit number
//     knopRolYear      TryGetAsInteger(int&)      FakeMin..FakeMax; 0..0 is 1..9999
//     knopRolDate      TryGetAsDate(TDateTime&)   "dd/mm/yyyy" typed whole, 01/01/1753..31/12/9999
//     knopRolHMTime    TryGetAsShortTime(int&)    minutes, "hh:mm"; 0..0 is 00:00..23:59
//     knopRolDuration  TryGetAsShortTime(int&)    minutes, "hh:mm"; 0..0 is 00:00..99:59
// An empty box is refused ("Field 'Amount' must have a value") unless SetAllowEmpty(true); then the reads
// answer true with 0 (the empty date) and IsValueEmpty() tells. CheckValue() checks without reading.
// An edit bound to a real field (SetDataSource/SetDataField, then SetKnopkaKind) takes the field's
// MinValue/MaxValue as its range and reads the same way; leaving it, Enter and a Post of its record make
// the same check and refuse the same way, so a refused text is never written to the field. A themed
// button whose click leaves a refusing edit does not click. For a plain box see face/fcedit_value.h.

#include <array>
#include <functional>
#include <memory>

#include "face/fcctrl_buttons.h"
#include "face/fcedit_mask.h"
#include "face/fcedit_value.h"
#include "platform/dataset/db.h"
#include "platform/rtl/currency.h"

class TDBEditCo;
class TFieldDataSet;

// The order of two-field full names: true puts the second field (the surname) first. The data layer sets
// it from the diary's name order.
extern bool OrderBy;
// The text of a field, or of two fields as a full name (trimmed), in OrderBy's order.
AnsiString FULL_NAME(const TField* field, const TField* field2);

// The link of a data-aware themed edit: one field, or two joined by ";" in the field name.
class TFieldDataLinkCo : public TDataLink {
public:
    explicit TFieldDataLinkCo(TDBEditCo* control);
    TDBEditCo* Control() const { return fControl; }
    const AnsiString& FieldName() const { return fFieldName; }
    void SetFieldName(const AnsiString& name);
    TField* Field() const { return fField; }
    TField* Field2() const { return fField2; }
    // Not read-only, with a field that may change.
    bool CanModify() const;
    // Puts the dataset into editing when the link may modify; a failure is shown (an abort goes to the
    // edit's OnEditAbort) and swallowed. Answers the link's editing flag.
    bool Edit();
    bool Editing() const { return fEditing; }
    void Modified() { fModified = true; }
    bool IsModified() const { return fModified; }
    // Shows the field's value again, dropping the edit's change.
    void Reset();

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void SetEditing(bool v);
    TDBEditCo* fControl;
    AnsiString fFieldName;
    TField* fField = nullptr;
    TField* fField2 = nullptr;
    bool fEditing = false;
    bool fModified = false;
};

using TEditTextEvent = std::function<void(TObject* sender, AnsiString& text)>;

class TDBEditCo : public TCustomMaskEditCo, public TRequiredValueQuery {
public:
    explicit TDBEditCo(TComponent* owner);
    ~TDBEditCo() override;

    TFieldDataLinkCo* DataLink() const { return fDataLink.get(); }
    TField* Field() const { return fDataLink->Field(); }
    TField* GetField() const { return Field(); }
    TDataSource* DataSource() const { return fDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    const AnsiString& DataField() const { return fDataLink->FieldName(); }
    void SetDataField(const AnsiString& name);
    // The link's read-only flag (the edit itself is read-only whenever the link is not editing).
    bool ReadOnly() const { return fDataLink->ReadOnly(); }
    void SetReadOnly(bool v);
    // A value is required: a themed button's click stops while the edit is empty.
    bool NeedValue() const { return fNeedValue; }
    void SetNeedValue(bool v) { fNeedValue = v; }
    // MaxLength back to 0 when it equals the size of the bound string field.
    void ResetMaxLength();
    // The room left of the text: the border, the knob without a frame box, the edit's own margin.
    int GetTextMargins() const;

    // Writes the edit's value into the field (called by the link when modified).
    virtual bool UpdateEditData();
    virtual void DataChangeGetText(AnsiString& text);
    virtual void DataChangeGetDisplayText(AnsiString& text);
    bool EditCanModify() override;
    // Whether a typed character may go into the text: the field's own rule here.
    virtual bool TakesChar(char c) const;
    // Searches the field's texts record by record from the current one.
    int SearchText(const AnsiString& text) override;

    bool RequiresValue() const override;
    AnsiString RequiredFieldLabel() const override;
    AnsiString RequiredText() const override;
    TWinControl* RequiredControl() override { return this; }

    void Loaded() override;
    void Dispatch(TMessage& m) override;
    // Esc, while the edit still shows the text it refused, shows the field's value again and leaves the
    // window open; the next Esc goes to the window as ever.
    void TextRefused() override;
    bool ShowsRefusedText() const;

    TEditTextEvent OnGetText;
    TEditTextEvent OnDisplayText;
    TNotifyEvent OnEditAbort;

protected:
    friend class TFieldDataLinkCo;
    virtual void DataChange();
    virtual void EditingChange();
    virtual void ActiveChange();
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void Change() override;
    bool PaintInstead(TCanvas* canvas) override;
    void Notification(TComponent* c, TOperation op) override;
    // The user is cancelling the window: a refused text is dropped without a word.
    bool Cancelling() const;

    std::unique_ptr<TFieldDataLinkCo> fDataLink;

private:
    void SetFocused(bool v);
    TAlignment fAlignment = taLeftJustify;
    bool fFocused = false;
    bool fNeedValue = false;
    bool fRefused = false;
    AnsiString fRefusedText;
};

// The record search of the data edits: from the current record on, the field's texts are searched for
// the text and the edit selects the match (asks to wrap at the end). Answers the match position, 0 with
// no field, -1 when cancelled.
int SearchFieldRecords(TCustomEdit* edit, TField* field, const AnsiString& text);

// A data edit that works without a dataset: with a display label it binds itself to a private one-field
// dataset made for its knob kind.
class JFakeDb : public TDBEditCo {
public:
    explicit JFakeDb(TComponent* owner);
    ~JFakeDb() override;
    int FakeMax() const { return fFakeMax; }
    int FakeMin() const { return fFakeMin; }
    void WFakeMax(int v);
    void WFakeMin(int v);
    const AnsiString& FakeDisplayLabel() const { return fFakeDisplayLabel; }
    void SetFakeDisplayLabel(const AnsiString& v);
    const AnsiString& FakeValue() const { return fFakeValue; }
    void WFakeValue(const AnsiString& v);
    // The private dataset (none without a display label).
    TFieldDataSet* FakeDataSet() const { return fFakeDataSet.get(); }
    // The field's bounds for integer, small-integer and currency fields, else 0.
    int RFieldMinValue() const;
    int RFieldMaxValue() const;

    void WKnopkaKind(TKnopkaKind kind) override;
    void Loaded() override;

private:
    void MakeFake();
    void DropFake();
    // The bounds are applied to the field while they make a range: a minimum set before its maximum
    // (above the old one) leaves the field unbounded until the maximum follows.
    bool BoundsSet() const { return fFakeMin <= fFakeMax; }
    int fFakeMax = 0, fFakeMin = 0;
    AnsiString fFakeDisplayLabel, fFakeValue;
    std::unique_ptr<TDataSource> fFakeSource;
    std::unique_ptr<TFieldDataSet> fFakeDataSet;
};

// Steps by knob row and modifier column; money in units of 0.0001.
using TScrollAmounts = std::array<std::array<int, 7>, 5>;
extern const TScrollAmounts ScrollAmounts;

class JDbEditScroll : public JFakeDb {
public:
    explicit JDbEditScroll(TComponent* owner);

    void GetMinMaxNumber(int& min, int& max) const;
    void GetMinMaxMoney(Currency& min, Currency& max) const;
    void GetMinMaxTime(int& min, int& max) const;
    // The step of the key with the modifiers (0 when the key does not roll); bit $8000 marks a key of the
    // knob.
    int GetDelta(Word key, TShiftState shift) const;
    void ScrollNumber(Word& key, TShiftState shift);
    void ScrollMoney(Word& key, TShiftState shift);
    void ScrollDate(Word& key, TShiftState shift);
    void ScrollHMTime(Word& key, TShiftState shift);

    // ---- The checked reads (see the head of this file) ----
    // False, after the reason in the error hint and the focus back in the edit with its text selected,
    // when the text is no value of the edit's kind, lies outside its range, or is empty while a value is
    // needed; the variable is then unchanged.
    bool TryGetAsInteger(int& value);
    bool TryGetAsMoney(Currency& value);
    bool TryGetAsShortTime(int& minutes);
    bool TryGetAsDate(TDateTime& date);
    // The same check without reading.
    bool CheckValue();
    // The same check without a word and without moving the focus.
    bool HasValidValue() const;
    // An empty box is a value (the reads answer 0 or the empty date); off by default.
    bool AllowEmpty() const { return fAllowEmpty; }
    void SetAllowEmpty(bool v) { fAllowEmpty = v; }
    // The value read is the empty one (only with AllowEmpty).
    bool IsValueEmpty() const;
    // What the text must be: the kind of the knob, the field's display name and range.
    TValueRule ValueRule() const;

    // When focused, writes the value into the field at once (with the check); answers the focus.
    bool CheckTrim();

    bool UpdateEditData() override;
    // Numbers, years and money also take the thousands and decimal separators (and money its currency
    // symbol): the check of the whole text then says what is wrong, where dropping the character would
    // change the value ("12,50" would become 1250). Letters are not typed.
    bool TakesChar(char c) const override;
    void KnopkaClicked(TObject* sender) override;
    void DropValuePopup(TControl* control) override;
    void Dispatch(TMessage& m) override;

    // The text read loosely (a number or money 0 when it is none): what the steps start from. A window
    // reads through the checked reads above; these stay for the steps and are marked so that a silent
    // read shows in the build.
    [[deprecated("read through TryGetAsInteger")]] int GetAsInteger() const { return TextAsInteger(); }
    [[deprecated("read through TryGetAsMoney")]] Currency GetAsMoney() const { return TextAsMoney(); }
    [[deprecated("read through TryGetAsShortTime")]] int GetAsShortTime() const { return TextAsShortTime(); }
    [[deprecated("read through TryGetAsDate")]] bool GetAsDate(TDateTime& date) const { return TextAsDate(date); }

protected:
    void KeyDown(Word& key, TShiftState s) override;
    int TextAsInteger() const;
    Currency TextAsMoney() const;
    int TextAsShortTime() const;
    bool TextAsDate(TDateTime& date) const;

private:
    // The value now: the field's when the text was not changed since it was shown, else the text's.
    bool ReadValue(TTypedValue& value, AnsiString& message) const;
    // ReadValue, refusing aloud.
    bool ReadChecked(TTypedValue& value);
    bool fAllowEmpty = false;
};

class TfcDbEdit : public TDBEditCo {
public:
    explicit TfcDbEdit(TComponent* owner) : TDBEditCo(owner) {}
};

class TfcDbEditScroll : public JDbEditScroll {
public:
    explicit TfcDbEditScroll(TComponent* owner) : JDbEditScroll(owner) {}
};
