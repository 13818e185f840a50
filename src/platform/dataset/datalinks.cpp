/*
 * Carries dataset events to whatever shows or follows the data. A dataset calls its TDataSource,
 * which keeps a copy of the dataset's state and passes events to its links; each TDataLink turns
 * them into active and editing flags, a window of rows and virtual handler calls. TFieldDataLink
 * narrows this to one field for a control, and TMasterDataLink uses it to keep a second dataset in
 * step with the first. State travels by deUpdateState, which must refresh the source before its
 * links, because links work out their flags from the source.
 */
#include <algorithm>

#include "platform/dataset/db.h"

// ---------------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    // Handlers are dropped before the dataset is detached, so the state change that follows cannot
    // call into code that expects a whole source.
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    OnUpdateData = nullptr;
    SetDataSet(nullptr);
    while (!fDataLinks.empty())
        fDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == fDataSet) return;
    // The cycle test runs while the old dataset is still attached and nothing has changed.
    if (dataSet && IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink, this);
    if (fDataSet) {
        fDataSet->RemoveDataSource(this);
        RemoveFreeNotification(fDataSet);
    }
    fDataSet = dataSet;
    if (fDataSet) {
        FreeNotification(fDataSet);
        fDataSet->AddDataSource(this);
    }
    // Runs after fDataSet is replaced, since the state is read from the new dataset, or becomes
    // dsInactive when there is none.
    UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The notice also comes when the dataset merely leaves the owner tree, and the source lets go
    // of it then too.
    if (operation == opRemove && component == fDataSet) SetDataSet(nullptr);
}

void TDataSource::SetEnabled(bool v) {
    fEnabled = v;
    UpdateState();
}

void TDataSource::Edit() {
    // dsBrowse implies a dataset: UpdateState gives dsInactive whenever fDataSet is null.
    if (fAutoEdit && fState == dsBrowse) fDataSet->Edit();
}

// Climbs from a detail to its master: the dataset's source, that source's dataset, and so on. If
// D2 follows S2, S2 shows D1 and D1 follows this source, then attaching D2 here would close a
// loop, and the walk returns true at its second step.
bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    while (dataSet) {
        TDataSource* src = dataSet->DataSource();
        if (!src) break;
        if (src == this) return true;
        dataSet = src->DataSet();
    }
    return false;
}

void TDataSource::SetState(TDataSetState value) {
    if (fState == value) return;
    TDataSetState prior = fState;
    fState = value;
    // fState is already the new value, because links read State() while handling this event. They
    // are also up to date before the source's own handlers run.
    NotifyDataLinks(deUpdateState, 0);
    if (!ComponentState().Contains(csDestroying)) {
        if (OnStateChange) OnStateChange(this);
        // Opening counts as a change of data with no particular field. The early return above
        // ensures that a prior dsInactive means the source has just become active.
        if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
    }
}

void TDataSource::UpdateState() {
    if (fEnabled && fDataSet)
        SetState(fDataSet->State());
    else
        SetState(dsInactive);
}

// Kept out of line: the single link that most sources have is told by DataEvent itself, without the
// registers this loop needs.
[[gnu::noinline]] void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info) {
    // A single link is told once, whichever kind it is.
    if (fDataLinks.size() == 1) {
        fDataLinks[0]->DataEvent(event, info);
        return;
    }
    // Controls first, then links that move other datasets (details follow what controls show).
    for (int pass = 0; pass < 2; ++pass) {
        bool visual = pass == 0;
        for (size_t i = fDataLinks.size(); i-- > 0;) {
            // A link's handler may detach links during the walk, so the index is checked against
            // the current size.
            if (i >= fDataLinks.size()) continue;
            TDataLink* link = fDataLinks[i];
            if (link->fVisualControl == visual) link->DataEvent(event, info);
        }
    }
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    // Without handlers of its own a source with one link only passes the event on, by a jump.
    if (fLoneLink && event != deUpdateState && fState != dsInactive && !OnDataChange && !OnUpdateData)
        return fLoneLink->DataEvent(event, info);
    FullDataEvent(event, info);
}

[[gnu::noinline]] void TDataSource::FullDataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event except the state update handled above.
    if (fState == dsInactive) return;
    if (fDataLinks.size() == 1) {
        // Without handlers of its own the source only passes the event to its single link.
        if (!OnDataChange && !OnUpdateData) return fDataLinks[0]->DataEvent(event, info);
        fDataLinks[0]->DataEvent(event, info);
    } else if (!fDataLinks.empty()) {
        NotifyDataLinks(event, info);
    }
    if (!OnDataChange && !OnUpdateData) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    fDataLinks.push_back(link);
    UpdateLoneLink();
    // Set before UpdateState, which derives the link's active and editing flags from its source.
    link->fDataSource = this;
    if (fDataSet) fDataSet->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    // With the back pointer cleared, UpdateState below finds no source, so the link turns inactive
    // and its handlers run. The buffer count is refreshed last, once the link is off the list.
    link->fDataSource = nullptr;
    EraseDataLink(link);
    link->UpdateState();
    if (fDataSet) fDataSet->UpdateBufferCount();
}

void TDataSource::EraseDataLink(TDataLink* link) {
    fDataLinks.erase(std::remove(fDataLinks.begin(), fDataLinks.end(), link), fDataLinks.end());
    UpdateLoneLink();
}

// DataEvent jumps through fLoneLink without looking at the list, so this must follow every change
// to fDataLinks. With two links, or none, the pointer is null and events take the full path.
void TDataSource::UpdateLoneLink() {
    fLoneLink = fDataLinks.size() == 1 ? fDataLinks[0] : nullptr;
    if (fDataSet) fDataSet->UpdateLoneLink();
}

// ---------------------------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    fDataSourceFixed = false;
    if (fDataSource) {
        TDataSource* src = fDataSource;
        // Erases the entry without RemoveDataLink, whose UpdateState would make virtual calls on
        // an object whose derived part is already destroyed.
        src->EraseDataLink(this);
        fDataSource = nullptr;
        if (src->fDataSet) src->fDataSet->UpdateBufferCount();
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == fDataSource) return;
    if (fDataSourceFixed) DatabaseError(SDataSourceChange, source);
    if (fDataSource) fDataSource->RemoveDataLink(this);
    if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return fDataSource ? fDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool v) {
    if (fReadOnly == v) return;
    fReadOnly = v;
    UpdateState();
}

void TDataLink::UpdateState() {
    // Active is settled before editing: a field link binds its field in ActiveChanged, and the
    // editing step then asks that field whether it can be modified.
    SetActive(fDataSource && fDataSource->State() != dsInactive);
    SetEditing(fDataSource && dsEditModes.Contains(fDataSource->State()) && !fReadOnly);
}

void TDataLink::SetActive(bool v) {
    if (fActive == v) return;
    fActive = v;
    if (v)
        UpdateRange();
    else
        fFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool v) {
    if (fEditing == v) return;
    fEditing = v;
    EditingChanged();
}

int TDataLink::ActiveRecord() const {
    if (!fDataSource || fDataSource->State() == dsSetKey || !DataSet()) return 0;
    // Converts the dataset's buffer index to a row of this link's window: active record 7 with
    // first record 5 is row 2. SetActiveRecord does the reverse, 2 + 5 = 7.
    return DataSet()->fActiveRecord - fFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    if (fDataSource && fDataSource->State() != dsSetKey && DataSet())
        DataSet()->fActiveRecord = value + fFirstRecord;
}

void TDataLink::SetBufferCount(int value) {
    if (value < 1) value = 1;
    if (fBufferCount == value) return;
    fBufferCount = value;
    if (fActive) {
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int TDataLink::RecordCount() const {
    if (!fActive) return 0;
    if (fDataSource->State() == dsSetKey) return 1;
    // Rows from the window's start to the last buffered record, capped by the window size. With 12
    // records and a first record of 5, 7 remain: a window of 4 reports 4, a window of 10 reports
    // 7.
    int n = DataSet()->fRecordCount - fFirstRecord;
    return n > fBufferCount ? fBufferCount : n;
}

bool TDataLink::Edit() {
    if (!fReadOnly && fDataSource) fDataSource->Edit();
    // The source may decline, for example when fAutoEdit is off, so the answer is the flag and not
    // the fact of having asked.
    return fEditing;
}

void TDataLink::UpdateRecord() {
    // While this is set, FullDataEvent holds back RecordChanged, so values written by UpdateData
    // do not come back as changes. It is reset on an exception too, or later changes would stay
    // muted.
    fUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        fUpdating = false;
        throw;
    }
    fUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    // The two notices of every move, the check and the scroll, go straight to the link's handlers.
    if (event == deCheckBrowseMode) {
        if (fActive) return CheckBrowseMode();
        return;
    }
    if (event == deDataSetScroll && fActive && fDataSource->fState != dsSetKey) {
        // The window moves by info, then UpdateRange may adjust it, and the handler gets only that
        // adjustment. With first record 5 and info -1, first is 4; if UpdateRange leaves 4 the
        // handler gets 0, if it sets 5 the handler gets 1. FullDataEvent has the same arithmetic,
        // so change both together.
        const int first = fFirstRecord + static_cast<int>(info);
        fFirstRecord = first;
        UpdateRange();
        return DataSetScrolled(fFirstRecord - first);
    }
    FullDataEvent(event, info);
}

[[gnu::noinline]] void TDataLink::FullDataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!fActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!fUpdating) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int count = 0;
        if (fDataSource->State() != dsSetKey) {
            int first = fFirstRecord + (event == deDataSetScroll ? static_cast<int>(info) : 0);
            fFirstRecord = first;
            UpdateRange();
            count = fFirstRecord - first;
        } else {
            // In dsSetKey the window starts at 0 and the scroll count stays 0.
            fFirstRecord = 0;
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// TFieldDataLink

void TFieldDataLink::SetFieldName(const AnsiString& name) {
    if (fFieldName == name) return;
    fFieldName = name;
    UpdateField();
}

void TFieldDataLink::SetField(TField* field) {
    if (fField == field) return;
    // Assigned before the two calls below, which read it: one asks whether the field can be
    // modified, the other treats null as a change of the whole record and refreshes the display.
    fField = field;
    EditingChanged();
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    if (Active() && !fFieldName.empty()) {
        // Clearing first makes SetField see a change even when the lookup returns the same field,
        // so the handlers run again after a layout change. It also leaves no old pointer behind if
        // the name is not found.
        fField = nullptr;
        TField* f = DataSet()->FindField(fFieldName);
        if (!f) DatabaseErrorFmt(SFieldNotFound, {fFieldName}, fControl);
        SetField(f);
    } else {
        SetField(nullptr);
    }
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && fField && fField->CanModify();
}

bool TFieldDataLink::Edit() {
    // Asked first, so that a field that cannot be modified does not put the dataset into edit
    // mode.
    if (CanModify()) TDataLink::Edit();
    return fEditing;
}

void TFieldDataLink::SetFieldEditing(bool v) {
    if (fEditing == v) return;
    fEditing = v;
    // Both entering and leaving edit mode start from an unmodified state.
    fModified = false;
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
    SetFieldEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A null field stands for the whole record; otherwise only a change to this link's own field
    // counts.
    if (!field || field == fField) {
        if (OnDataChange) OnDataChange(this);
        // Cleared after the handler, so loading the new value into a control does not leave the
        // link marked as modified.
        fModified = false;
    }
}

void TFieldDataLink::UpdateData() {
    if (!fModified) return;
    if (fField && OnUpdateData) OnUpdateData(this);
    // Reached only if the handler returns; after an exception the link stays modified and a later
    // UpdateData tries again.
    fModified = false;
}

// ---------------------------------------------------------------------------------------------------
// TMasterDataLink

void TMasterDataLink::SetFieldNames(const AnsiString& names) {
    if (fFieldNames == names) return;
    fFieldNames = names;
    // Activity has not changed, but this rebuilds the field list from the new names and tells the
    // follower.
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    fFields.clear();
    if (Active()) {
        try {
            // DataSet() is the master seen through the source, while fDataSet is the dataset that
            // follows it. A failed lookup empties the list, so no partial set of fields remains.
            DataSet()->GetFieldList(fFields, fFieldNames);
        } catch (...) {
            fFields.clear();
            throw;
        }
    }
    if (fDataSet->Active() && !fDataSet->ComponentState().Contains(csDestroying)) {
        // An active master with at least one link field drives the follower; a closed master or an
        // empty list goes to OnMasterDisable instead. Nothing is sent to a follower that is closed
        // or being destroyed.
        if (Active() && !fFields.empty()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    // A check on the master is handed on to the follower.
    if (fDataSet->Active()) fDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
    // Changes to master fields outside the link list are ignored: with only "CustNo" linked,
    // editing "Name" does nothing, while a null field, meaning the whole record, passes.
    if (DataSource()->State() != dsSetKey && fDataSet->Active() && !fFields.empty() &&
        (!field || std::find(fFields.begin(), fFields.end(), field) != fFields.end()) && OnMasterChange)
        OnMasterChange(this);
}
