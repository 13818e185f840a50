// Data-aware checks, radio groups and texts, the button navigator and the data-source functions.

#include "face/datctrl.h"

#include <algorithm>

#include "face/face_theme.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"

namespace {

bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading);
}

bool Designing(const TComponent* c) {
    return c->ComponentState().Contains(csDesigning);
}

// Bits outside bit stay as they are: 5 with bit 2 on gives 7, and 7 with bit 4 off gives 3.
std::uint32_t WithBit(std::uint32_t value, std::uint32_t bit, bool on) {
    return on ? value | bit : value & ~bit;
}

} // namespace

// ---------------------------------------------------------------------------------- TFieldDataLinkEx

namespace {

// A field's value as text for a comparison; a value that cannot be read compares as unreadable.
AnsiString ComparableValue(TField* field) {
    try {
        // Null gets a marker text of its own, so a field that goes from null to an empty string,
        // or back, still counts as changed.
        return field->IsNull() ? AnsiString("\x01") : field->AsString();
    } catch (const std::exception&) {
        return "\x02";
    }
}

// The stored fields whose value the record itself holds.
bool IsComparedField(const TField* field) {
    // The snapshot and the later comparison match values by position, so both must pick fields
    // through this same test.
    return field->FieldKind() == fkData && !field->IsBlob();
}

} // namespace

// Takes the snapshot only of a record being browsed. With no dataset, a closed or empty one, or
// one already in edit or insert state, it stops before noting the dataset, and there is nothing to
// compare later.
TShownRecord::TShownRecord(TDataSet* dataSet) {
    if (!dataSet || !dataSet->Active() || dataSet->State() != dsBrowse || dataSet->IsEmpty()) return;
    fDataSet = dataSet;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (TField* f = dataSet->Fields(i); IsComparedField(f)) fValues.push_back(ComparableValue(f));
}

// Meant to be called right after the dataset went into edit state. It walks the fields in the
// snapshot's order, and at counts only the compared ones: with a stored field, a blob and another
// stored field, the third is checked against fValues[1]. On the first difference the edit is
// cancelled, the user is told and true is returned.
bool TShownRecord::ChangedMeanwhile() {
    if (!fDataSet || fDataSet->State() != dsEdit) return false;
    std::size_t at = 0;
    bool changed = false;
    for (int i = 0; i < fDataSet->FieldCount() && !changed; ++i) {
        TField* f = fDataSet->Fields(i);
        if (!IsComparedField(f)) continue;
        // More compared fields than the snapshot holds also counts as a change, which keeps the
        // index within fValues.
        changed = at >= fValues.size() || ComparableValue(f) != fValues[at];
        ++at;
    }
    if (!changed) return false;
    fDataSet->Cancel();
    TellRecordChangedMeanwhile();
    return true;
}

void TellRecordChangedMeanwhile() {
    Exclaim("This record was changed on another computer after it was shown here.\r"
            "It now shows what is saved: please check it before you change it.");
}

// The snapshot has to be taken before the inherited Edit, which may bring in the record as it is
// now saved. If the dataset was already editing, the snapshot is empty and the answer is true.
// False means the caller must leave the field alone; the user has been told by then.
bool TFieldDataLinkEx::Edit() {
    TShownRecord shown(DataSet());
    try {
        if (!TFieldDataLink::Edit()) return false;
        return !shown.ChangedMeanwhile();
    } catch (const EAbort&) {
        // Whoever stopped the edit (a record another computer holds, no right to change it) has said why.
        return false;
    } catch (const Exception& e) {
        // EAbort is caught ahead of this handler because it is itself an Exception: in the other
        // order a silent stop would show a message.
        ErrorMsg(e.Message());
        return false;
    }
}

// --------------------------------------------------------------------------------------- JChainCheck

JChainCheck::~JChainCheck() {
    Destroying();
    // Takes this check off the next one's notification list, so that the next check does not
    // notify a destroyed component when it goes later.
    SetNextCheck(nullptr);
}

TBtnBitmap* JChainCheck::GetFaceBitmap() const {
    return THEME ? THEME->bkbCheck : nullptr;
}

// Refuses a link that would close a ring and then keeps the old one. With A linked to B and B to
// C, giving C the next check A finds C in A's chain and is refused. A check cannot follow itself
// either, since its chain starts with itself.
void JChainCheck::SetNextCheck(JChainCheck* check) {
    if (check == fNextCheck) return;
    // A chain that comes back to this check would have every walk along it go round for ever.
    if (check) {
        const std::vector<JChainCheck*> onward = check->Chain();
        if (std::find(onward.begin(), onward.end(), this) != onward.end()) {
            StopMsg("Cannot assign NextCheck to itself");
            return;
        }
    }
    // The free notification moves with the link: taken back from the old check, asked of the new
    // one, so Notification hears of the check that fNextCheck points to.
    if (fNextCheck) fNextCheck->RemoveFreeNotification(this);
    fNextCheck = check;
    if (check) check->FreeNotification(this);
}

// Starts with this check and follows the links until there is none or one comes up a second time,
// so the walk ends even on a ring.
std::vector<JChainCheck*> JChainCheck::Chain() {
    std::vector<JChainCheck*> chain;
    for (JChainCheck* c = this; c && std::find(chain.begin(), chain.end(), c) == chain.end(); c = c->fNextCheck)
        chain.push_back(c);
    return chain;
}

void JChainCheck::Notification(TComponent* c, TOperation op) {
    JRadioBase::Notification(c, op);
    // Only the link is cut, and what hung behind the destroyed check is not joined on: of A, B and
    // C, destroying B leaves A a chain of one.
    if (op == opRemove && c == fNextCheck) fNextCheck = nullptr;
}

// --------------------------------------------------------------------------------------- JFieldBound

template <class Base>
template <class... Args>
JFieldBound<Base>::JFieldBound(TComponent* owner, Args... args)
    : Base(owner, args...), fDataLink(std::make_unique<TFieldDataLinkEx>()) {
    // The link drives the control in both directions: DataChange brings the field's value to the
    // control, and UpdateData takes the control's state back to the field when the link asks for
    // it. Both handlers hold a bare pointer to this control, which is why the destructor clears
    // them.
    fDataLink->SetControl(this);
    fDataLink->OnDataChange = [this](TObject*) { DataChange(); };
    fDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

template <class Base> JFieldBound<Base>::~JFieldBound() {
    this->Destroying();
    // Leaving the source must not call back into a control half gone.
    fDataLink->OnDataChange = nullptr;
    fDataLink->OnUpdateData = nullptr;
    fDataLink.reset();
}

template <class Base> void JFieldBound<Base>::SetDataSource(TDataSource* source) {
    // A source marked as fixed is not replaced by the one that arrives while the control is being
    // loaded; after loading it can be changed.
    if (fDataLink->DataSourceFixed() && Loading(this)) return;
    if (fDataLink->DataSource()) fDataLink->DataSource()->RemoveFreeNotification(this);
    fDataLink->SetDataSource(source);
    if (source) source->FreeNotification(this);
}

template <class Base> void JFieldBound<Base>::Notification(TComponent* c, TOperation op) {
    Base::Notification(c, op);
    // The link is cleared directly, because this class's SetDataSource would call back into the
    // source being destroyed and could also return early while loading.
    if (op == opRemove && fDataLink && c == fDataLink->DataSource()) fDataLink->SetDataSource(nullptr);
}

// The template's bodies are in this source file, so each base needs its instantiation here for
// other units to link. Instantiating the class does not instantiate its constructor template, so a
// new base also needs a constructor line with its exact argument types, as JLabel has with
// TFaceID.
template class JFieldBound<JChainCheck>;
template class JFieldBound<TfcRadio>;
template class JFieldBound<JLabel>;
template class JFieldBound<TCustomMemoCo>;
template JFieldBound<JChainCheck>::JFieldBound(TComponent*);
template JFieldBound<TfcRadio>::JFieldBound(TComponent*);
template JFieldBound<JLabel>::JFieldBound(TComponent*, TFaceID);
template JFieldBound<TCustomMemoCo>::JFieldBound(TComponent*);

// ------------------------------------------------------------------------------------------ JDbCheck

void JDbCheck::KeyDown(Word& key, TShiftState s) {
    // The inherited handler runs first and gets the key by reference, so the tests below see the
    // key as it left it.
    JChainCheck::KeyDown(key, s);
    // Backspace or Space starts editing the record; Esc shows the field's value again.
    if (key == VK_BACK || key == VK_SPACE)
        DataLink()->Edit();
    else if (key == VK_ESCAPE)
        DataLink()->Reset();
}

void JDbCheck::Dispatch(TMessage& m) {
    // While the record is being edited, Esc shows the field's value again instead of closing the form.
    if (m.Msg == CM_WANTSPECIALKEY && m.WParam == VK_ESCAPE && DataLink()->Editing()) {
        // A result of 1 claims Esc for this control, so it arrives in KeyDown, which resets the
        // link. When nothing is being edited, the message takes the inherited way.
        m.Result = 1;
        return;
    }
    JChainCheck::Dispatch(m);
}

void JDbCheck::DoExit() {
    try {
        // Writes a pending change to the field while the control is being left. If that throws,
        // the focus comes back here, the error goes on to the caller and the inherited DoExit is
        // skipped.
        DataLink()->UpdateRecord();
    } catch (...) {
        SetFocus();
        throw;
    }
    JChainCheck::DoExit();
}

// ---------------------------------------------------------------------------------------- TfcDbCheck

void TfcDbCheck::DataChange() {
    const TField* f = Field();
    // No field and a null value both show as unchecked.
    SetSelected(f && !f->IsNull() && f->AsBoolean());
}

void TfcDbCheck::UpdateData() {
    Field()->SetAsBoolean(Selected());
}

void TfcDbCheck::Click() {
    // Edit comes before the flip: it can refuse, and it can bring newer data into the control, so
    // the state to be flipped is read only afterwards. The field is written before the inherited
    // Click, which thus runs with the new value in place.
    if (!DataLink()->Edit()) return;
    SetSelected(!Selected());
    Field()->SetAsBoolean(Selected());
    JChainCheck::Click();
}

// ---------------------------------------------------------------------------------- TfcDbMasterCheck

std::uint32_t TfcDbMasterCheck::ChainMask() {
    // Collects the bits the chain is responsible for: checks with bits 1 and 4 give 5.
    std::uint32_t mask = 0;
    for (const JChainCheck* c : Chain())
        mask |= c->Bit();
    return mask;
}

void TfcDbMasterCheck::DataChange() {
    const TField* f = Field();
    // One integer field feeds the whole chain: a value of 6 selects the checks with bits 2 and 4
    // and clears the one with bit 1. Without a field all are cleared.
    const auto v = std::uint32_t(f ? f->AsInteger() : 0);
    for (JChainCheck* c : Chain())
        c->SetSelected(v & c->Bit());
}

void TfcDbMasterCheck::UpdateData() {
    std::uint32_t bits = 0;
    for (const JChainCheck* c : Chain())
        bits = WithBit(bits, c->Bit(), c->Selected());
    const auto old = std::uint32_t(Field()->AsInteger());
    // Bits of the field that no check in the chain stands for are kept. With 11 stored, a chain of
    // bits 1 and 2 and only bit 2 selected, the result is (11 & ~3) | 2 = 10.
    Field()->SetAsInteger(int((old & ~ChainMask()) | bits));
}

void TfcDbMasterCheck::Click() {
    if (!DataLink()->Edit()) return;
    SetSelected(!Selected());
    // A click changes this check's own bit alone, in the value the field holds after Edit, and
    // leaves the rest of the chain to its stored bits.
    Field()->SetAsInteger(int(WithBit(std::uint32_t(Field()->AsInteger()), Bit(), Selected())));
    JChainCheck::Click();
}

// ----------------------------------------------------------------------------------- TfcDbSlaveCheck

TfcDbSlaveCheck::~TfcDbSlaveCheck() {
    Destroying();
    SetMasterCheck(nullptr);
}

// Setting the master does not put this check into the master's chain. The master's DataChange
// reaches it only if the NextCheck links lead here.
void TfcDbSlaveCheck::SetMasterCheck(TfcDbMasterCheck* master) {
    if (fMaster) fMaster->RemoveFreeNotification(this);
    fMaster = master;
    if (master) master->FreeNotification(this);
}

void TfcDbSlaveCheck::Click() {
    // This check has no link of its own: the edit, the field and any refusal are the master's, and
    // without a master a click does nothing.
    if (!fMaster || !fMaster->DataLink()->Edit()) return;
    SetSelected(!Selected());
    TField* f = fMaster->Field();
    f->SetAsInteger(int(WithBit(std::uint32_t(f->AsInteger()), Bit(), Selected())));
    JChainCheck::Click();
}

void TfcDbSlaveCheck::Notification(TComponent* c, TOperation op) {
    JChainCheck::Notification(c, op);
    if (op == opRemove && c == fMaster) fMaster = nullptr;
}

// ---------------------------------------------------------------------------------- TfcDbRadioMaster

void TfcDbRadioMaster::DataChange() {
    // Without a field the current selection stays as it is.
    if (const TField* f = Field()) SetRadioIndex(f->AsInteger());
}

void TfcDbRadioMaster::UpdateData() {
    // A stored value that no button stands for shows no selection; the user selects a button to change
    // it, so with none selected the field keeps what it holds.
    const int index = GetRadioIndex();
    if (index >= 0) Field()->SetAsInteger(index);
}

void TfcDbRadioMaster::SelectOnClick() {
    TfcRadio::SelectOnClick();
    if (DataLink()->Edit()) Field()->SetAsInteger(RadioIndex());
}

// ----------------------------------------------------------------------------------- TfcDbRadioSlave

TfcDbRadioSlave::~TfcDbRadioSlave() {
    Destroying();
    SetRadioMaster(nullptr);
}

void TfcDbRadioSlave::SetRadioMaster(TfcDbRadioMaster* master) {
    if (fMaster) fMaster->RemoveFreeNotification(this);
    fMaster = master;
    if (master) master->FreeNotification(this);
}

void TfcDbRadioSlave::Click() {
    if (!fMaster || !fMaster->DataLink()->Edit()) return;
    // The master's field takes this button's index before the inherited Click runs, so whatever
    // that sets off finds the new value.
    fMaster->Field()->SetAsInteger(RadioIndex());
    TfcRadio::Click();
}

void TfcDbRadioSlave::Notification(TComponent* c, TOperation op) {
    TfcRadio::Notification(c, op);
    if (op == opRemove && c == fMaster) fMaster = nullptr;
}

// ----------------------------------------------------------------------------------------- TfcDbText

TfcDbText::TfcDbText(TComponent* owner, TFaceID firstFace) : JFieldBound(owner, firstFace) {
    // An '&' in the data is shown as a character and does not underline the next one.
    aCaption()->SetShowAccelChar(false);
}

void TfcDbText::DataChange() {
    if (const TField* f = Field())
        SetCaption(f->DisplayText());
    else
        SetCaption(Designing(this) ? Name() : AnsiString());
}

void TfcDbText::Loaded() {
    JLabel::Loaded();
    // Run again after loading, so that a text without a field shows the component's name in the
    // designer.
    if (Designing(this)) DataChange();
}

// ------------------------------------------------------------------------------------ TfcDbTextFrame

TfcDbTextFrame::TfcDbTextFrame(TComponent* owner)
    : TfcDbText(owner, J_FramedLabel1), fFrame(std::make_unique<TaFrame>(this)) {}

TfcDbTextFrame::~TfcDbTextFrame() = default;

void TfcDbTextFrame::SetSplit(int v) {
    fSplit = v;
    Invalidate();
}

void TfcDbTextFrame::SetSplitAlign(THAlignment v) {
    fSplitAlign = v;
    Invalidate();
}

void TfcDbTextFrame::DataChange() {
    TfcDbText::DataChange();
    // Paint also draws the field's label, so a repaint is needed even where the new caption equals
    // the old one.
    Invalidate();
}

void TfcDbTextFrame::Paint() {
    TCanvas& c = *Canvas();
    TFaceSet* face = GetFace();
    fFrame->DrawFrm(c, face);
    if (face && face->Font()) c.Font()->Assign(*face->Font());
    const TField* f = Field();
    // Without a field the component's name and a "0" stand in, so that the frame and the split can
    // still be seen.
    const AnsiString label = f ? f->DisplayLabel() : Name();
    const AnsiString value = f ? f->DisplayText() : AnsiString("0");
    // A split of 0 draws the value alone over the whole area. Otherwise label and value are drawn
    // as two parts, such as "Price:" and "12.50".
    if (fSplit == 0) {
        aCaption()->DrawCaption(c, value, TRect{0, 0, Width(), Height()}, false, Enabled());
        return;
    }
    DrawSplitCaption(*aCaption(), c, ClientRect(), label + ":", value, fSplit, fSplitAlign, Enabled());
}

// ------------------------------------------------------------------------------------- the navigator

void TNavBtnDataLink::ActiveChanged() {
    // Opening or closing, moving or changing rows, and entering or leaving edit state all end in
    // the same full recalculation of the buttons.
    fNavig->EnableButtons();
}

void TNavBtnDataLink::DataSetChanged() {
    fNavig->EnableButtons();
}

void TNavBtnDataLink::EditingChanged() {
    fNavig->EnableButtons();
}

namespace {
// Milliseconds: a button held for one second ticks at 400, 500 and so on up to 1000, seven times.
constexpr Cardinal FirstRepeat = 400, NextRepeat = 100;
}

TDbNavig::TDbNavig(TComponent* owner) : TComponent(owner), fDataLink(std::make_unique<TNavBtnDataLink>(this)) {}

TDbNavig::~TDbNavig() {
    Destroying();
    // The buttons can outlive the navigator and their handlers point to it, so each is released
    // before the link goes.
    for (int k = 0; k < NavigBtnCount; ++k)
        SetButton(TNavigBtn(k), nullptr);
    fDataLink.reset();
}

const char* TDbNavig::Caption(TNavigBtn kind) {
    // Indexed by TNavigBtn, so the order must follow that enumeration, as must the enable table in
    // EnableButtons.
    static const char* const captions[NavigBtnCount] = {"First", "Prior", "Next", "Last",  "New",
                                                        "Refresh", "Edit", "Save", "Undo", "Delete"};
    return captions[kind];
}

// The navigator takes over the control's click and mouse handlers: those set before are replaced,
// and on release they are left empty, not restored. Null only releases the button.
void TDbNavig::SetButton(TNavigBtn kind, TControl* control) {
    TControl*& slot = fButtons[kind];
    if (slot == control) return;
    if (slot) {
        slot->RemoveFreeNotification(this);
        slot->OnClick = nullptr;
        slot->OnMouseDown = nullptr;
        slot->OnMouseMove = nullptr;
        slot->OnMouseUp = nullptr;
    }
    slot = control;
    if (!control) return;
    control->FreeNotification(this);
    control->OnClick = [this](TObject* sender) { BtnClick(sender); };
    control->OnMouseDown = [this](TObject* sender, TMouseButton b, TShiftState, int, int) { BtnMouseDown(sender, b); };
    // While the button is held its pointer is watched, but the repeat runs until the release.
    control->OnMouseMove = [](TObject*, TShiftState, int, int) {};
    control->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { BtnMouseUp(); };
    // While loading, the buttons wait for Loaded, which sets them all once.
    if (Loading(this)) return;
    EnableButtons();
    if (Designing(this)) {
        control->SetCaption(Caption(kind));
        EnableButtons();
    }
}

void TDbNavig::SetEnabled(bool v) {
    if (fEnabled == v) return;
    fEnabled = v;
    EnableButtons();
}

void TDbNavig::SetDataSource(TDataSource* source) {
    if (fDataLink->DataSource()) fDataLink->DataSource()->RemoveFreeNotification(this);
    fDataLink->SetDataSource(source);
    if (source) source->FreeNotification(this);
    if (!Loading(this)) EnableButtons();
}

void TDbNavig::Loaded() {
    TComponent::Loaded();
    EnableButtons();
}

void TDbNavig::EnableButtons() {
    const TDataSet* ds = fDataLink ? fDataLink->DataSet() : nullptr;
    if (!ds) return;
    const bool on = fEnabled && ds->Active();
    const bool modify = on && ds->CanModify();
    const bool editing = modify && (ds->State() == dsEdit || ds->State() == dsInsert);
    // An empty dataset is at its beginning and its end at once, so all four movement buttons go
    // off, and Delete as well.
    const bool notFirst = on && !ds->Bof(), notLast = on && !ds->Eof();
    const bool enable[NavigBtnCount] = {notFirst, notFirst, notLast, notLast, modify, modify,
                                        editing,  editing,  editing, modify && !(ds->Bof() && ds->Eof())};
    for (int k = 0; k < NavigBtnCount; ++k)
        if (fButtons[size_t(k)]) fButtons[size_t(k)]->SetEnabled(enable[k]);
}

int TDbNavig::KindOf(TObject* control) const {
    // Empty slots are skipped, so a null control gives -1. A control put in two slots counts as
    // the lower kind.
    for (int k = 0; k < NavigBtnCount; ++k)
        if (fButtons[size_t(k)] && fButtons[size_t(k)] == control) return k;
    return -1;
}

void TDbNavig::BtnClick(TObject* sender) {
    TDataSet* ds = fDataLink->DataSet();
    const int kind = KindOf(sender);
    if (!ds || !fDataLink->Active() || kind < 0) return;
    auto* button = static_cast<TControl*>(fButtons[size_t(kind)]);
    bool allow = true;
    // The handler can veto the action by clearing allow; AfterAct is then not called either.
    if (BeforeAct) BeforeAct(button, allow);
    if (!allow) return;
    switch (TNavigBtn(kind)) {
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbFirst: ds->First(); break;
    case nbLast: ds->Last(); break;
    // The new record is appended at the end of the dataset, not inserted at the current row.
    case nbInsert: ds->Append(); break;
    case nbEdit:
        if (ds->State() != dsEdit && ds->State() != dsInsert) {
            try {
                ds->Edit();
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ErrorMsg(e.Message());
            }
        }
        break;
    case nbCancel: ds->Cancel(); break;
    case nbPost: ds->Post(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete: {
        // 0 deletes, 2 asks the user, and other values leave the record alone. BeforeDelete can
        // change the preset 2 to settle the matter without a question.
        int action = 2;
        if (BeforeDelete) BeforeDelete(button, action);
        if (action == 2) action = Ask("Delete record?") ? 0 : 1;
        if (action == 0) ds->Delete();
        break;
    }
    }
    // Also reached when the delete was declined or the edit refused with a caught error; an
    // exception from another action skips it.
    if (AfterAct) AfterAct(button);
}

void TDbNavig::BtnMouseDown(TObject* sender, TMouseButton b) {
    if (b != mbLeft) return;
    const int kind = KindOf(sender);
    fPressed = kind < 0 ? nullptr : fButtons[size_t(kind)];
    // Any left press is remembered, but only Prior and Next repeat while held, and only with the
    // timer in use.
    if (!fUseTimer || (kind != nbPrior && kind != nbNext)) return;
    if (!fTimer) {
        fTimer = new TTimer(this);
        fTimer->SetEnabled(false);
        fTimer->SetOnTimer([this](TObject*) { RepeatTick(); });
    }
    // Set on every press, because the last repeat left the shorter interval behind.
    fTimer->SetInterval(FirstRepeat);
    fTimer->SetEnabled(true);
}

void TDbNavig::BtnMouseUp() {
    fPressed = nullptr;
    StopTimer();
}

void TDbNavig::RepeatTick() {
    fTimer->SetInterval(NextRepeat);
    // The pressed button may have been destroyed while held, in which case Notification has
    // cleared fPressed.
    if (!fPressed) {
        StopTimer();
        return;
    }
    try {
        BtnClick(fPressed);
    } catch (...) {
        // A step that throws ends the repeat, so the same error does not come back at every tick.
        StopTimer();
    }
}

void TDbNavig::StopTimer() {
    if (fTimer) fTimer->SetEnabled(false);
}

void TDbNavig::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op != opRemove) return;
    if (fDataLink && c == fDataLink->DataSource()) fDataLink->SetDataSource(nullptr);
    // Goes through all the slots without stopping, as one control may fill several of them.
    for (TControl*& b : fButtons)
        if (b == c) b = nullptr;
    if (c == fPressed) fPressed = nullptr;
    if (c == fTimer) fTimer = nullptr;
}

// ------------------------------------------------------------------------------ data-source functions

namespace {

// The field a data control needs; a full-name edit needs the first of its two.
AnsiString NeededField(TComponent* component, TDataSourceTaker** taker, TDBEditCo** edit) {
    *taker = dynamic_cast<TDataSourceTaker*>(component);
    *edit = dynamic_cast<TDBEditCo*>(component);
    if (*edit) {
        const AnsiString name = (*edit)->DataField();
        // "Last; First" gives "Last"; a name without ';' is taken whole, trimmed.
        return Trim(name.substr(0, name.find(';')));
    }
    return *taker ? (*taker)->TakerDataField() : AnsiString();
}

} // namespace

void SetDataSourceToControl(TComponent* component, TDataSource* source) {
    TDataSourceTaker* taker = nullptr;
    TDBEditCo* edit = nullptr;
    const AnsiString field = NeededField(component, &taker, &edit);
    if (!taker && !edit) return;
    const TDataSource* current = edit ? edit->DataSource() : taker->TakerDataSource();
    // A control that already has a source keeps it, so repeated calls only fill in the ones still
    // without.
    if (current) return;
    if (edit || taker->TakerNeedsField()) {
        const TDataSet* ds = source ? source->DataSet() : nullptr;
        // FindField answers null for an unknown name, so a control whose field this dataset lacks
        // is passed over without an error.
        if (!ds || field.empty() || !ds->FindField(field)) return;
    }
    if (edit)
        edit->SetDataSource(source);
    else
        taker->TakerSetDataSource(source);
}

void SetDataSourceToOwner(TComponent* owner, TDataSource* source) {
    // Only components owned directly by owner are visited, not those that they own in turn.
    for (int i = 0; i < owner->ComponentCount(); ++i)
        SetDataSourceToControl(owner->Components(i), source);
}

// A null source removes whatever source the control has; otherwise only a link to that very source
// is cut.
void RemoveDataSourceFromControl(TComponent* component, TDataSource* source) {
    if (auto* edit = dynamic_cast<TDBEditCo*>(component)) {
        if (!source || edit->DataSource() == source) edit->SetDataSource(nullptr);
    } else if (auto* taker = dynamic_cast<TDataSourceTaker*>(component)) {
        if (!source || taker->TakerDataSource() == source) taker->TakerSetDataSource(nullptr);
    }
}

void RemoveDataSourceFromOwner(TComponent* owner, TDataSource* source) {
    for (int i = 0; i < owner->ComponentCount(); ++i)
        RemoveDataSourceFromControl(owner->Components(i), source);
}
