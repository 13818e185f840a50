#pragma once
// Data-aware themed edits. TDBEditCo binds the mask edit to a field of a dataset (or to two fields shown
// as one full name), refuses typing into calculated and lookup fields, reports a record that cannot be
// edited instead of raising, and searches through the records. JFakeDb gives the same edit a private
// one-field dataset when there is no dataset to bind. JDbEditScroll rolls numbers, money, dates, times of
// day, durations and years with the arrow keys held with Ctrl, Shift or Alt and with the spin knob, and
// trims a value written back into the field's range with a message in the error hint.

#include <array>
#include <functional>
#include <memory>

#include "face/fcctrl_buttons.h"
#include "face/fcedit_mask.h"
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
    // Searches the field's texts record by record from the current one.
    int SearchText(const AnsiString& text) override;

    bool RequiresValue() const override;
    AnsiString RequiredFieldLabel() const override;
    AnsiString RequiredText() const override;
    TWinControl* RequiredControl() override { return this; }

    void Loaded() override;
    void Dispatch(TMessage& m) override;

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

    std::unique_ptr<TFieldDataLinkCo> fDataLink;

private:
    void SetFocused(bool v);
    TAlignment fAlignment = taLeftJustify;
    bool fFocused = false;
    bool fNeedValue = false;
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
    int GetAsInteger() const;
    Currency GetAsMoney() const;
    int GetAsShortTime() const;
    // The text as a date; false when it is none.
    bool GetAsDate(TDateTime& date) const;
    // When focused, writes the value into the field at once (with the range check); answers the focus.
    bool CheckTrim();

    bool UpdateEditData() override;
    void KnopkaClicked(TObject* sender) override;
    void DropValuePopup(TControl* control) override;
    void Dispatch(TMessage& m) override;

protected:
    void KeyDown(Word& key, TShiftState s) override;

private:
    void TrimMessage(const AnsiString& min, const AnsiString& max);
};

class TfcDbEdit : public TDBEditCo {
public:
    explicit TfcDbEdit(TComponent* owner) : TDBEditCo(owner) {}
};

class TfcDbEditScroll : public JDbEditScroll {
public:
    explicit TfcDbEditScroll(TComponent* owner) : JDbEditScroll(owner) {}
};
