#pragma once
// Data-aware check boxes, radio groups and texts, the button navigator, and the functions that hand one
// data source to the data controls of a form or take it away.
//
// Three bindings: a boolean field shown by one check box; an integer field used as a bit set, shown by a
// master check box and the chain of checks that follows it through NextCheck, each check standing for one
// bit; an integer field shown by a group of radio buttons, the selected button's RadioIndex being the
// value. A data text shows a field's display text; its framed variant shows "label:value".
//
// The navigator is not a control: it binds ordinary buttons anywhere on a form to the record actions
// (first, prior, next, last, new, refresh, edit, save, undo, delete), enables them from the dataset's
// state, asks before deleting and repeats prior and next while a button is held.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "platform/dataset/db.h"

class TTimer;

// What a record shows when a user begins to change it from a control. Going into editing reads again a
// record that another computer saved since it was read, and every control then shows what is stored now:
// the change that began the edit must not go on as if it were made over what was shown before.
class TShownRecord {
public:
    // Notes the values of the dataset's stored fields while it browses (BLOBs aside: their text is read
    // from the table afresh, so the control that shows one compares what it shows itself).
    explicit TShownRecord(TDataSet* dataSet);
    // After the edit began: true when it read the record again with other values. The edit is then given
    // up (the record stays as now read, which the controls show) and the user is told.
    bool ChangedMeanwhile();

private:
    TDataSet* fDataSet = nullptr;
    std::vector<AnsiString> fValues;
};

// Tells the user that the record was changed on another computer since it was shown, and that what is
// stored now shows.
void TellRecordChangedMeanwhile();

// A field link whose Edit reports a failure to the user instead of raising.
class TFieldDataLinkEx : public TFieldDataLink {
public:
    TFieldDataLinkEx() { SetVisualControl(true); }
    // Enters editing; an error is shown in an error box and answers false. An edit stopped on purpose
    // (its reason already told) answers false without a second box; so does one that read the record
    // again with values another computer saved meanwhile (TShownRecord).
    bool Edit();
};

// What the data-source functions ask of a data control of this folder: its data source and the field it
// needs in the source's dataset (empty for a control that takes any dataset).
class TDataSourceTaker {
public:
    virtual ~TDataSourceTaker() = default;
    virtual TDataSource* TakerDataSource() const = 0;
    virtual void TakerSetDataSource(TDataSource* source) = 0;
    virtual AnsiString TakerDataField() const = 0;
    // Whether the control takes a data source only when its dataset has the control's field (a grid
    // and a navigator show whatever dataset they are given).
    virtual bool TakerNeedsField() const { return true; }
};

// The field binding the data controls share: an owned link whose control is this one, the data source
// (kept while a fixed link loads; dropped when the source is freed) and the field's name.
template <class Base> class JFieldBound : public Base, public TDataSourceTaker {
public:
    template <class... Args> explicit JFieldBound(TComponent* owner, Args... args);
    ~JFieldBound() override;
    TFieldDataLinkEx* DataLink() const { return fDataLink.get(); }
    TDataSource* DataSource() const { return fDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    const AnsiString& DataField() const { return fDataLink->FieldName(); }
    void SetDataField(const AnsiString& name) { fDataLink->SetFieldName(name); }
    TField* Field() const { return fDataLink->Field(); }

    TDataSource* TakerDataSource() const override { return DataSource(); }
    void TakerSetDataSource(TDataSource* source) override { SetDataSource(source); }
    AnsiString TakerDataField() const override { return DataField(); }

protected:
    // The record moved or the field changed.
    virtual void DataChange() {}
    // The record is being written with the control's value pending.
    virtual void UpdateData() {}
    void Notification(TComponent* c, TOperation op) override;

private:
    std::unique_ptr<TFieldDataLinkEx> fDataLink;
};

// A check of a chain: it stands for bit BitNumber (modulo 32) of an integer field.
class JChainCheck : public JRadioBase {
public:
    explicit JChainCheck(TComponent* owner) : JRadioBase(owner) {}
    ~JChainCheck() override;
    TBtnBitmap* GetFaceBitmap() const override;
    int BitNumber() const { return fBitNumber; }
    void SetBitNumber(int v) { fBitNumber = v; }
    std::uint32_t Bit() const { return std::uint32_t(1) << (unsigned(fBitNumber) & 31u); }
    JChainCheck* NextCheck() const { return fNextCheck; }
    // Refused with a stop message when the chain would come back to this check.
    void SetNextCheck(JChainCheck* check);
    // This check and those that follow it, each once (a walk stops at a check already met).
    std::vector<JChainCheck*> Chain();

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    int fBitNumber = 0;
    JChainCheck* fNextCheck = nullptr;
};

extern template class JFieldBound<JChainCheck>;

// A chain check bound to a field.
class JDbCheck : public JFieldBound<JChainCheck> {
public:
    explicit JDbCheck(TComponent* owner) : JFieldBound(owner) {}
    void Dispatch(TMessage& m) override;

protected:
    void KeyDown(Word& key, TShiftState s) override;
    void DoExit() override;
};

// A check box bound to a boolean field.
class TfcDbCheck : public JDbCheck {
public:
    explicit TfcDbCheck(TComponent* owner) : JDbCheck(owner) {}
    void Click() override;

protected:
    void DataChange() override;
    void UpdateData() override;
};

// The first check of a chain bound to an integer field holding a bit set.
class TfcDbMasterCheck : public JDbCheck {
public:
    explicit TfcDbMasterCheck(TComponent* owner) : JDbCheck(owner) {}
    void Click() override;
    // The bits of the checks of the chain.
    std::uint32_t ChainMask();

protected:
    void DataChange() override;
    // The chain's bits as shown; the field's other bits stay as stored.
    void UpdateData() override;
};

// A further check of a master's chain; it writes through its master's field.
class TfcDbSlaveCheck : public JChainCheck {
public:
    explicit TfcDbSlaveCheck(TComponent* owner) : JChainCheck(owner) {}
    ~TfcDbSlaveCheck() override;
    TfcDbMasterCheck* MasterCheck() const { return fMaster; }
    void SetMasterCheck(TfcDbMasterCheck* master);
    void Click() override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TfcDbMasterCheck* fMaster = nullptr;
};

extern template class JFieldBound<TfcRadio>;

// The radio button of a group that binds the group to an integer field: the selected button's
// RadioIndex is the value.
class TfcDbRadioMaster : public JFieldBound<TfcRadio> {
public:
    explicit TfcDbRadioMaster(TComponent* owner) : JFieldBound(owner) {}
    void SelectOnClick() override;

protected:
    void DataChange() override;
    // Only a selected button's value is written: a stored value no button stands for stays.
    void UpdateData() override;
};

// A further radio button of a master's group; it writes through its master's field.
class TfcDbRadioSlave : public TfcRadio {
public:
    explicit TfcDbRadioSlave(TComponent* owner) : TfcRadio(owner) {}
    ~TfcDbRadioSlave() override;
    TfcDbRadioMaster* RadioMaster() const { return fMaster; }
    void SetRadioMaster(TfcDbRadioMaster* master);
    void Click() override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TfcDbRadioMaster* fMaster = nullptr;
};

extern template class JFieldBound<JLabel>;

// A label showing a field's display text.
class TfcDbText : public JFieldBound<JLabel> {
public:
    explicit TfcDbText(TComponent* owner) : TfcDbText(owner, J_Label1) {}
    void Loaded() override;

protected:
    TfcDbText(TComponent* owner, TFaceID firstFace);
    void DataChange() override;
};

// A framed data text: the field's display label and ":" up to Split, its display text after it.
class TfcDbTextFrame : public TfcDbText {
public:
    explicit TfcDbTextFrame(TComponent* owner);
    ~TfcDbTextFrame() override;
    TaFrame* aFrame() const { return fFrame.get(); }
    int Split() const { return fSplit; }
    void SetSplit(int v);
    THAlignment SplitAlign() const { return fSplitAlign; }
    void SetSplitAlign(THAlignment v);

protected:
    void Paint() override;
    void DataChange() override;

private:
    std::unique_ptr<TaFrame> fFrame;
    int fSplit = 100;
    THAlignment fSplitAlign = aLeft;
};

// ------------------------------------------------------------------------------------ the navigator

class TDbNavig;

// The navigator's link: every change of the dataset's state re-enables the buttons.
class TNavBtnDataLink : public TDataLink {
public:
    explicit TNavBtnDataLink(TDbNavig* navig) : fNavig(navig) { SetVisualControl(true); }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TDbNavig* fNavig;
};

enum TNavigBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbRefresh, nbEdit, nbPost, nbCancel, nbDelete };
constexpr int NavigBtnCount = 10;

using EvNavigAct = std::function<void(TControl* button, bool& allow)>;
// Action 2 asks "Delete record?"; 0 deletes without asking; anything else keeps the record.
using EvDeleteAct = std::function<void(TControl* button, int& action)>;

class TDbNavig : public TComponent, public TDataSourceTaker {
public:
    explicit TDbNavig(TComponent* owner);
    ~TDbNavig() override;

    TControl* Button(TNavigBtn kind) const { return fButtons[kind]; }
    // Binds the control to the action: the navigator takes over its click and mouse events.
    void SetButton(TNavigBtn kind, TControl* control);
    TControl* BtnFirst() const { return Button(nbFirst); }
    TControl* BtnPrior() const { return Button(nbPrior); }
    TControl* BtnNext() const { return Button(nbNext); }
    TControl* BtnLast() const { return Button(nbLast); }
    TControl* BtnInsert() const { return Button(nbInsert); }
    TControl* BtnRefresh() const { return Button(nbRefresh); }
    TControl* BtnEdit() const { return Button(nbEdit); }
    TControl* BtnPost() const { return Button(nbPost); }
    TControl* BtnCancel() const { return Button(nbCancel); }
    TControl* BtnDelete() const { return Button(nbDelete); }
    // The caption the designer gives a button of that kind.
    static const char* Caption(TNavigBtn kind);

    bool UseTimer() const { return fUseTimer; }
    void SetUseTimer(bool v) { fUseTimer = v; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);
    TDataSource* DataSource() const { return fDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    TNavBtnDataLink* DataLink() const { return fDataLink.get(); }
    // The repeat timer (none before the first held prior or next).
    TTimer* RepeatTimer() const { return fTimer; }
    TControl* Pressed() const { return fPressed; }

    // Each bound button enabled by the dataset's state.
    void EnableButtons();
    // Runs the action of the bound button.
    void BtnClick(TObject* sender);
    void Loaded() override;

    TDataSource* TakerDataSource() const override { return DataSource(); }
    void TakerSetDataSource(TDataSource* source) override { SetDataSource(source); }
    AnsiString TakerDataField() const override { return AnsiString(); }
    bool TakerNeedsField() const override { return false; }

    EvNavigAct BeforeAct;
    EvDeleteAct BeforeDelete;
    TNotifyEvent AfterAct;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    int KindOf(TObject* control) const;
    void BtnMouseDown(TObject* sender, TMouseButton b);
    void BtnMouseUp();
    void RepeatTick();
    void StopTimer();
    std::unique_ptr<TNavBtnDataLink> fDataLink;
    std::array<TControl*, NavigBtnCount> fButtons{};
    TControl* fPressed = nullptr;
    TTimer* fTimer = nullptr;
    bool fUseTimer = false;
    bool fEnabled = true;
};

// ------------------------------------------------------------------------------ data-source functions

// A data control takes the source when it has none and the source's dataset has its field; a navigator
// takes it when it has none. Other components are left alone.
void SetDataSourceToControl(TComponent* component, TDataSource* source);
void SetDataSourceToOwner(TComponent* owner, TDataSource* source);
// A data control loses its source when none is given or when it is the one given.
void RemoveDataSourceFromControl(TComponent* component, TDataSource* source);
void RemoveDataSourceFromOwner(TComponent* owner, TDataSource* source);
