#pragma once
// Combos: the data-aware rolling edit that drops a list window under itself and writes the chosen value
// back. JDbCombo holds the drop-down mechanism; the string combo lists texts (split into stored value and
// description), the lookup combo the rows of a lookup field's dataset, the record combo a grid of records
// that moves the bound dataset or writes the chosen key, and the postcode combo a grid over the postcode
// table that narrows as the user types and fills the address fields.

#include <functional>
#include <memory>

#include "face/fcctrl_lists.h"
#include "face/fcedit_db.h"
#include "platform/vcl/dblists.h"

class TfcDbGrid;
class TPickStrs;
class TPickLook;
class TPickReco;
class TPickZip;

enum TPkStrsSplitValue { svLeft, svRight, svBoth };

// The tick count the record combo's type-ahead reads; tests set their own clock.
extern std::function<unsigned()> ComboTickCount;

class JDbCombo : public JDbEditScroll {
public:
    explicit JDbCombo(TComponent* owner);
    ~JDbCombo() override;
    int DropDownRows = 16;
    // 0: as wide as the combo with its knob.
    int DropDownWidth = 0;
    std::function<void(JDbCombo* combo, const AnsiString& value, TObject* object, int index)> OnComboValueSet;

    bool Dropped() const { return fDropped; }
    TWinControl* ListWindow() const { return fList; }
    void DropDown();
    void CloseUp(bool accept);
    void KnopkaClicked(TObject* sender) override;
    void ListMouseUp(TObject* list, TMouseButton b, TShiftState s, int x, int y);
    bool IsNoCaret() const override;
    static bool IsPickKind(TKnopkaKind kind) {
        return kind == knopPickString || kind == knopPickLookup || kind == knopPickRecord;
    }
    // The combo's width with its knob.
    int FullWidth() const;

protected:
    virtual void PreparePickList(int& left) { (void)left; }
    virtual void GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) {
        (void)value, (void)object, (void)accept, (void)index;
    }
    virtual void SetComboValue(const AnsiString& value, TObject* object, int index);
    virtual void SearchList(char ch) { (void)ch; }
    // An arrow or page key for the dropped list.
    virtual void ListKey(Word key) { (void)key; }
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void DoExit() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    int DialogCode() const override;
    void Dispatch(TMessage& m) override;
    // The combo itself, its box, its knob, its list or a control inside one of them.
    bool IsOwnPart(const TControl* c) const;
    TWinControl* fList = nullptr;
    bool fDropped = false;
    AnsiString fSavedText;
};

class JDbStringCombo : public JDbCombo {
public:
    explicit JDbStringCombo(TComponent* owner);
    ~JDbStringCombo() override;
    TStrings* PkStrsItems();
    bool PkStrsSorted = false;
    int PkStrsSplitWidth = 50;
    AnsiString PkStrsSplitChars = "=";
    TPkStrsSplitValue PkStrsSplitValue = svLeft;
    std::function<void(JDbStringCombo* combo, TStrings* items)> PkStrsBeforeDrop;

    AnsiString GetSplitValue(const AnsiString& text) const;
    // The first item whose split value equals the field's text (-1 when none).
    int RPkStrsItemIndex();
    void WPkStrsItemIndex(int index);
    void DoPickBoxItems(TStrings* strings);
    TPickStrs* PickStrs() const { return fPickStrs; }

protected:
    void PreparePickList(int& left) override;
    void GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) override;
    void SetComboValue(const AnsiString& value, TObject* object, int index) override;
    void SearchList(char ch) override;
    void ListKey(Word key) override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void DblClick() override;
    // The base step of a combo, without the string combo's write through the edit.
    void ComboValueSet(const AnsiString& value, TObject* object, int index) {
        JDbCombo::SetComboValue(value, object, index);
    }

private:
    void ChooseItem(int index);
    std::unique_ptr<TStringList> fItems;
    TPickStrs* fPickStrs = nullptr;
};

class TfcDbStringCombo : public JDbStringCombo {
public:
    explicit TfcDbStringCombo(TComponent* owner) : JDbStringCombo(owner) {}
};

class TfcDbLookupCombo : public JDbStringCombo {
public:
    explicit TfcDbLookupCombo(TComponent* owner);
    ~TfcDbLookupCombo() override;
    AnsiString PkLookFields;
    std::function<void(const AnsiString& lookupFields, int& left, int& width)> PkLookOnGetFieldsWidth;
    void DoPkLookOnGetFieldsWidth(int& left, int& width);
    TPickLook* PickLook() const { return fPickLook; }
    bool IsNoCaret() const override;

protected:
    void PreparePickList(int& left) override;
    void GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) override;
    void SetComboValue(const AnsiString& value, TObject* object, int index) override;
    void ListKey(Word key) override;
    // Sets the list's width by PkLookOnGetFieldsWidth, DropDownWidth or the combo's full width.
    int ListWidth(int& left);

private:
    TPickLook* fPickLook = nullptr;
    std::unique_ptr<TDataSource> fLookSource;
};

class TfcDbRecordCombo : public TfcDbLookupCombo {
public:
    explicit TfcDbRecordCombo(TComponent* owner);
    ~TfcDbRecordCombo() override;
    TDataSet* PkRecoDataSet() const { return fRecoDataSet; }
    void WPkRecoDataSet(TDataSet* ds);
    bool PkRecoDataSetOriginal = false;
    AnsiString PkRecoFields;
    AnsiString PkRecoIndexFieldName;
    std::function<void(TfcDbRecordCombo* combo, Variant& value)> OnSynchronizeValue;
    std::function<void(TfcDbRecordCombo* combo, const AnsiString& value)> OnLocateRecord;
    AnsiString GetLookFieldsDisplayText();
    TPickReco* PickReco() const { return fPickReco; }
    // The dataset the dropped grid shows (the source itself or a second cursor over it).
    TDataSet* ListDataSet() const;

protected:
    void PreparePickList(int& left) override;
    void GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) override;
    void SetComboValue(const AnsiString& value, TObject* object, int index) override;
    void SearchList(char ch) override;
    void ListKey(Word key) override;
    void KeyPress(char& key) override;
    void DataChangeGetDisplayText(AnsiString& text) override;
    void Notification(TComponent* c, TOperation op) override;

private:
    TDataSet* MakeSecondCursor(TDataSet* source, TComponent* owner);
    TDataSet* fRecoDataSet = nullptr;
    TPickReco* fPickReco = nullptr;
    TDataSource* fGridSource = nullptr;
    bool fBusy = false;
};

class TfcDbPostCode : public TfcDbLookupCombo {
public:
    explicit TfcDbPostCode(TComponent* owner);
    ~TfcDbPostCode() override;
    TDataSource* PkZipDataSource() const { return fZipSource; }
    void WPkZipDataSource(TDataSource* source);
    bool CanZip() const;
    TPickZip* PickZip() const { return fPickZip; }

protected:
    void PreparePickList(int& left) override;
    void GetPickListValue(AnsiString& value, TObject*& object, bool& accept, int& index) override;
    void SetComboValue(const AnsiString& value, TObject* object, int index) override;
    void ListKey(Word key) override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyUp(Word& key, TShiftState s) override;
    void Notification(TComponent* c, TOperation op) override;

private:
    TDataSource* fZipSource = nullptr;
    TPickZip* fPickZip = nullptr;
    bool fBusy = false;
};

// ---------------------------------------------------------------------------------- drop-down windows

class TPickStrs : public JSplitListBox {
public:
    explicit TPickStrs(TComponent* owner);
    bool InGrid = false;
    TFaceSet* GetFace() const override;
    std::function<void(TObject*, TMouseButton, TShiftState, int, int)> OnListMouseUp;

protected:
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

class TPickLook : public TPopupDataList {
public:
    explicit TPickLook(TComponent* owner);
    // Column widths by the list fields' display widths, the last filling the rest.
    std::vector<int> ColumnWidths();

protected:
    void Paint() override;
};
