/*
 * Opens one engine table through a data cursor and keeps the dataset's index, key searches, ranges
 * and master link in step with that cursor. Opening runs through CreateHandle and then
 * PrepareCursor, which settle the index before any master range is laid over it. Field and index
 * definitions are read from the open cursor, or from a briefly opened shared one when the table is
 * closed, and a property change marks them stale. Searches and ranges fill key buffers first, then
 * move or limit the cursor, then bring the dataset's records back in line with it. The fFilling
 * and fClearing flags separate the table's own definition changes from those made by its user.
 */
#include "engine/access/vantor_table.h"

#include <algorithm>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_database.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/field_mapping.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/sysutils.h"

TVANTORTable::TVANTORTable(TComponent* owner)
    : TVANTORDBDataSet(owner), fFieldDefs(std::make_unique<TVANTORFieldDefs>(this)),
      fIndexDefs(std::make_unique<TVANTORIndexDefs>(this)), fMasterLink(std::make_unique<TMasterDataLink>(this)) {
    // Both handlers capture this, so they must not outlive the table; the destructor clears them
    // before it frees the link.
    fMasterLink->OnMasterChange = [this](TDataLink*) { MasterChanged(); };
    fMasterLink->OnMasterDisable = [this](TDataLink*) { MasterDisabled(); };
}

TVANTORTable::~TVANTORTable() {
    Destroying();
    // An exception that left a destructor would end the program, so a failing Close is swallowed
    // and the rest of the teardown still runs.
    try {
        Close();
    } catch (...) {
    }
    // The handlers go before the link does, so that nothing the link reports while it is freed can
    // call back into a table that is half destroyed.
    fMasterLink->OnMasterChange = nullptr;
    fMasterLink->OnMasterDisable = nullptr;
    fMasterLink.reset();
}

// ---------------------------------------------------------------------------------------------------
// Properties

void TVANTORTable::SetTableName(const AnsiString& name) {
    // While the component is loading, the name is stored as it stands: no slash conversion, no
    // split into folder and name, and no check that the table is closed.
    if (ComponentState().Contains(csLoading)) {
        fTableName = name;
        return;
    }
    AnsiString converted = ConvertSlashes(name);
    if (converted == fTableName) return;
    CheckInactive();
    if (ContainsDirectory(converted)) {
        const std::size_t cut = converted.find_last_of("\\:");
        SetDatabaseName(converted.substr(0, cut + 1));
        fTableName = converted.substr(cut + 1);
    } else {
        fTableName = converted;
    }
    DataEvent(dePropertyChange, 0);
}

void TVANTORTable::SetExclusive(bool value) {
    if (value == fExclusive) return;
    CheckInactive();
    fExclusive = value;
}

void TVANTORTable::SetReadOnly(bool value) {
    if (value == fReadOnly) return;
    CheckInactive();
    fReadOnly = value;
}

bool TVANTORTable::GetCanModify() const {
    return TVANTORDBDataSet::GetCanModify() && !fReadOnly;
}

void TVANTORTable::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == dePropertyChange) {
        // Another name or database may mean another structure, so both lists are marked stale
        // before the event is passed on.
        fFieldDefs->SetUpdated(false);
        fIndexDefs->SetUpdated(false);
    }
    TVANTORDBDataSet::DataEvent(event, info);
}

void TVANTORTable::DefChanged(TDefCollection*) {
    // Definitions are to be stored once someone other than the table itself changes them. Lists
    // read from the engine or cleared by the table must not count, which is why the code that
    // fills or clears them raises a flag first.
    if (!fFilling && !fClearing) fStoreDefs = true;
}

// ---------------------------------------------------------------------------------------------------
// Handle

bool TVANTORTable::DesignMemoryTable() const {
    return ComponentState().Contains(csDesigning) && GetDBHandle() && GetDBHandle()->GetInMemory();
}

TDataCursor* TVANTORTable::CreateHandle() {
    if (fTableName.empty()) DatabaseError(SNoTableName, this);
    if (DesignMemoryTable()) {
        // In the form designer an in-memory table is made from its definitions when it is opened.
        if (fFieldDefs->Count() == 0) DatabaseError(SMemoryTableNoFields, this);
        try {
            // A failure to create the table is dropped here, and control goes on to the normal
            // open below. The page size, block size and auto-increment arguments equal the
            // defaults of CreateTable.
            if (!GetDBHandle()->DataTableExists(fTableName, false, false))
                InternalCreateTable(0, 1, 0, false, "", "", 4096, 512, -1, "", nullptr, "", "");
        } catch (const Exception&) {
        }
    }
    // Marked stale so that GetIndexParams works from the table now being opened and not from a
    // list read earlier.
    fIndexDefs->SetUpdated(false);
    auto cursor = std::make_unique<TDataCursor>(*GetDBHandle());
    cursor->SetTableName(fTableName);
    cursor->Exclusive = fExclusive;
    cursor->ReadOnly = fReadOnly;
    cursor->OpenCursor();
    // The cursor's setting after the open is taken over, so opening can change ReadOnly, and with
    // it GetCanModify.
    fReadOnly = cursor->ReadOnly;
    // The index text resolves against the definitions, which the open cursor gives.
    fHandle = cursor.get();
    // fHandle is only lent the cursor here, so that InfoCursor finds it and does not open a second
    // one. The unique_ptr still owns it, so fHandle must be null again on both ways out; after a
    // failure it would otherwise point to a freed cursor.
    try {
        AnsiString indexName = GetIndexParams(fIndexText, fIndexByFields);
        if (!indexName.empty()) cursor->SetIndexName(indexName);
    } catch (...) {
        fHandle = nullptr;
        throw;
    }
    fHandle = nullptr;
    return cursor.release();
}

void TVANTORTable::DestroyHandle() {
    TVANTORDBDataSet::DestroyHandle();
    if (!DesignMemoryTable()) return;
    // The designer's in-memory table goes with its cursor.
    try {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        cursor->DeleteTable();
    } catch (const Exception&) {
    }
}

void TVANTORTable::PrepareCursor() {
    // The index comes first and the master range last, because the range's values belong to the
    // fields of the active index. An empty index name leaves the cursor on the index it already
    // has.
    AnsiString indexName = GetIndexParams(fIndexText, fIndexByFields);
    if (!indexName.empty()) {
        fHandle->SetIndexName(indexName);
        GetIndexInfo();
    }
    CheckMasterRange();
}

TDataCursor* TVANTORTable::InfoCursor(bool& temporary) {
    temporary = false;
    if (fHandle) return fHandle;
    auto cursor = std::make_unique<TDataCursor>(*GetDBHandle());
    cursor->SetTableName(fTableName);
    cursor->Exclusive = false;
    cursor->OpenCursor();
    // Set only after the open has succeeded. If OpenCursor raises, the unique_ptr frees the cursor
    // and the caller, still seeing false, has nothing to delete.
    temporary = true;
    return cursor.release();
}

// ---------------------------------------------------------------------------------------------------
// Definitions

void TVANTORTable::InternalClearFieldDefs() {
    // The earlier value is put back instead of false, so a call made while the flag is already up
    // does not lower it for the outer one.
    const bool clearing = fClearing;
    fClearing = true;
    try {
        TVANTORDBDataSet::InternalClearFieldDefs();
        fFieldDefs->Clear();
    } catch (...) {
        fClearing = clearing;
        throw;
    }
    fClearing = clearing;
}

void TVANTORTable::AddFieldDefinition(TVANTORFieldInfo& info) {
    TVANTORDBDataSet::AddFieldDefinition(info);
    // A field of unknown type goes to the base class but gets no item in FieldDefs.
    if (info.DataType == ftUnknown) return;
    const bool filling = fFilling;
    fFilling = true;
    try {
        fFieldDefs->Add(info.FieldNo, info.Name, info.DataType, info.Size, info.Required, info.DefaultValue,
                        info.MinValue, info.MaxValue, info.Description, info.CharCase, info.Compression);
    } catch (...) {
        fFilling = filling;
        throw;
    }
    fFilling = filling;
}

void TVANTORTable::InitFieldDefs() {
    // The result tells whether the flag was already held. Only the call that raised it lowers it
    // again, so nested calls do not release it too early.
    const bool held = SetDBFlag(dbfFieldDefs, true);
    TDataCursor* cursor = nullptr;
    bool temporary = false;
    const bool filling = fFilling;
    try {
        if (fTableName.empty()) DatabaseError(SNoTableName, this);
        cursor = InfoCursor(temporary);
        fFilling = true;
        InternalClearFieldDefs();
        for (Integer position = 1; position <= cursor->FieldCount(); ++position) {
            const TFieldDefinition& definition = cursor->GetFieldDefinitionByPos(position);
            // A hidden field is left out, but the others keep their engine field numbers, so item
            // positions and field numbers can differ.
            if (field_mapping::Hidden(definition)) continue;
            TVANTORFieldInfo info = ConvertFieldDefinition(definition);
            AddFieldDefinition(info);
        }
        // Reached only when the whole list has been built, so a failure part way through does not
        // mark it as current.
        fFieldDefs->SetUpdated(true);
    } catch (...) {
        fFilling = filling;
        if (temporary) delete cursor;
        if (!held) SetDBFlag(dbfFieldDefs, false);
        throw;
    }
    fFilling = filling;
    if (temporary) delete cursor;
    if (!held) SetDBFlag(dbfFieldDefs, false);
}

// Joins the key fields' names with semicolons in key order. With keys City and Name, of which only
// City is descending, the full list is City;Name and the descending list is City.
AnsiString TVANTORTable::IndexFieldNames(const TIndexDefinition& definition, bool descendingOnly) const {
    AnsiString names;
    for (int i = 0; i < definition.FieldCount && i < MaxIndexFields; ++i) {
        if (descendingOnly && !definition.DescendingFields[i]) continue;
        const Word number = definition.KeyFields[i];
        AnsiString name;
        // The two system fields are known by their reserved numbers and named here, without a
        // search of FieldDefs.
        if (number == RecordIDFieldNumber) {
            name = "RecordID";
        } else if (number == RecordHashFieldNumber) {
            name = "RecordHash";
        } else {
            for (int k = 0; k < fFieldDefs->Count(); ++k)
                if (fFieldDefs->Items(k)->FieldNo() == number) name = fFieldDefs->Items(k)->Name();
            // A key whose number has no item in FieldDefs, such as a hidden field, is skipped and
            // leaves no empty name between semicolons.
            if (name.empty()) continue;
        }
        if (!names.empty()) names += ';';
        names += name;
    }
    return names;
}

void TVANTORTable::AddIndexDefinition(const TIndexDefinition& definition, Integer slot) {
    TIndexOptions options;
    // Slot 0 holds the primary index; the definition itself is not asked.
    if (slot == 0) options.Include(ixPrimary);
    if (definition.Descending) options.Include(ixDescending);
    if (definition.CaseInsensitive) options.Include(ixCaseInsensitive);
    if (definition.Unique) options.Include(ixUnique);
    const bool filling = fFilling;
    fFilling = true;
    try {
        // A compression value above icFull is cut down to icFull before the cast, so the result
        // does not exceed that enumerator.
        fIndexDefs->Add(definition.Name(), IndexFieldNames(definition, false), options,
                        IndexFieldNames(definition, true), TIndexCompression(std::min<Byte>(definition.Compression, icFull)),
                        definition.NoKeyStatistics != 0);
    } catch (...) {
        fFilling = filling;
        throw;
    }
    fFilling = filling;
}

void TVANTORTable::UpdateIndexDefs() {
    if (fIndexDefs->Updated()) return;
    const bool held = SetDBFlag(dbfIndexDefs, true);
    TDataCursor* cursor = nullptr;
    bool temporary = false;
    const bool filling = fFilling;
    try {
        // Field definitions must be current first, since IndexFieldNames turns key field numbers
        // into names by looking them up there.
        fFieldDefs->Update();
        cursor = InfoCursor(temporary);
        fFilling = true;
        fIndexDefs->Clear();
        // The upper bound is included because the count leaves out the primary index in slot 0: a
        // count of 2 means slots 0, 1 and 2.
        for (Integer slot = 0; slot <= cursor->GetIndexCount(); ++slot)
            AddIndexDefinition(cursor->GetIndexDefinition(slot), slot);
        fIndexDefs->SetUpdated(true);
    } catch (...) {
        fFilling = filling;
        if (temporary) delete cursor;
        if (!held) SetDBFlag(dbfIndexDefs, false);
        throw;
    }
    fFilling = filling;
    if (temporary) delete cursor;
    if (!held) SetDBFlag(dbfIndexDefs, false);
}

// ---------------------------------------------------------------------------------------------------
// Index selection

AnsiString TVANTORTable::GetIndexParams(const AnsiString& indexText, bool byFields) {
    // No index text gives an empty name without touching the definitions; callers that open the
    // table then leave the cursor's index alone.
    if (indexText.empty()) return AnsiString();
    fIndexDefs->Update();
    if (byFields) return fIndexDefs->FindIndexForFields(indexText)->Name();
    return indexText;
}

void TVANTORTable::SetIndex(const AnsiString& text, bool byFields) {
    if (Active()) CheckBrowseMode();
    if (text == fIndexText && byFields == fIndexByFields) return;
    // On an open table the switch comes before the new text is stored, so a failing switch leaves
    // the index properties as they were. On a closed table the text is merely kept, and
    // CreateHandle resolves it at the next open.
    if (Active()) {
        AnsiString indexName = GetIndexParams(text, byFields);
        SwitchToIndex(indexName);
        CheckMasterRange();
    }
    fIndexText = text;
    fIndexByFields = byFields;
    if (Active()) Resync({});
}

void TVANTORTable::SetIndexName(const AnsiString& name) {
    // Index name and index field names share one text, so setting either replaces the other.
    SetIndex(name, false);
}

void TVANTORTable::SetIndexFieldNames(const AnsiString& names) {
    // Empty names are stored as an empty index name, so clearing by either property ends in the
    // same state.
    SetIndex(names, !names.empty());
}

void TVANTORTable::GetIndexNames(TStrings& list) {
    fIndexDefs->Update();
    list.Clear();
    for (int i = 0; i < fIndexDefs->Count(); ++i)
        list.Add(fIndexDefs->Items(i)->Name());
}

// ---------------------------------------------------------------------------------------------------
// Key search

bool TVANTORTable::FindKey(const std::vector<Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    return GotoKey();
}

bool TVANTORTable::FindKey(std::initializer_list<Variant> keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues.begin(), keyValues.size());
    return GotoKey();
}

void TVANTORTable::FindNearest(const std::vector<Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    GotoNearest();
}

void TVANTORTable::SetKey() {
    SetKeyBuffer(kiLookup, true);
}

void TVANTORTable::EditKey() {
    SetKeyBuffer(kiLookup, false);
}

bool TVANTORTable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    TKeyBufferHeader* buffer = GetKeyBuffer(kiLookup);
    bool found = false;
    // The cursor takes the key values from the key buffer's record itself, and gives the record found,
    // which the resync then takes.
    TRecordBuffer record = TempBuffer();
    // The first argument asks for an exact match here; GotoNearest passes true in the
    // nearest-match place instead. FieldCount lets a search use just the leading fields of the
    // key.
    if (fHandle) found = fHandle->Find(false, KeyRecord(buffer), buffer->FieldCount, false, 0, record);
    // A miss returns before the resync and DoAfterScroll, so the records on show are not reloaded.
    if (!found) return false;
    found = ResyncOnCursor(record);
    DoAfterScroll();
    return found;
}

void TVANTORTable::GotoNearest() {
    CheckBrowseMode();
    CursorPosChanged();
    TKeyBufferHeader* buffer = GetKeyBuffer(kiLookup);
    // No record buffer is handed over, and the result is not looked at: wherever the cursor lands,
    // the resync reads the records around it.
    if (fHandle) fHandle->Find(false, KeyRecord(buffer), buffer->FieldCount, true, 0, nullptr);
    Resync({rmCenter});
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------------
// Ranges

void TVANTORTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, startValues);
    SetKeyFields(kiRangeEnd, endValues);
    ApplyRange();
}

void TVANTORTable::SetRangeStart() {
    SetKeyBuffer(kiRangeStart, true);
}

void TVANTORTable::SetRangeEnd() {
    SetKeyBuffer(kiRangeEnd, true);
}

void TVANTORTable::EditRangeStart() {
    SetKeyBuffer(kiRangeStart, false);
}

void TVANTORTable::EditRangeEnd() {
    SetKeyBuffer(kiRangeEnd, false);
}

void TVANTORTable::ApplyRange() {
    CheckBrowseMode();
    // First moves the cursor to the new range's start: the record shown before is not looked for in it.
    if (SetCursorRange(false)) First();
}

void TVANTORTable::CancelRange() {
    CheckBrowseMode();
    // The cursor is put on the current record while the range still stands, so that the resync can
    // stay there once the range is gone. ApplyRange, in contrast, moves to the first record.
    UpdateCursorPos();
    if (ResetCursorRange()) Resync({});
}

bool TVANTORTable::GetRanged() const {
    return fHandle && fHandle->RangeActive();
}

// ---------------------------------------------------------------------------------------------------
// Master and detail

void TVANTORTable::SetMasterSource(TDataSource* source) {
    // A source that depends on this table would make the two follow each other without end. Null
    // is let through and detaches the table.
    if (source && IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    fMasterLink->SetDataSource(source);
}

void TVANTORTable::SetMasterFields(const AnsiString& names) {
    fMasterLink->SetFieldNames(names);
}

void TVANTORTable::MasterChanged() {
    CheckBrowseMode();
    // The master's current values become the range, and ApplyRange then moves to its first record,
    // so each change of master starts the detail from the top.
    SetLinkRanges(fMasterLink->Fields());
    ApplyRange();
}

void TVANTORTable::MasterDisabled() {
    CancelRange();
}

void TVANTORTable::CheckMasterRange() {
    if (fMasterLink->Active() && !fMasterLink->Fields().empty()) {
        SetLinkRanges(fMasterLink->Fields());
        // Sets the range without moving to a record, because the callers position the dataset
        // themselves: PrepareCursor during the open, SetIndex by its resync.
        SetCursorRange();
    }
}

void TVANTORTable::DoOnNewRecord() {
    if (fMasterLink->Active()) {
        const std::vector<TField*>& masters = fMasterLink->Fields();
        // Master fields pair with index fields by position, and the shorter list ends the loop.
        // With master field CustNo and an index on CustNo;OrderNo, only CustNo is filled in. The
        // values are in place before the base method runs.
        for (std::size_t i = 0; i < masters.size() && int(i) < GetIndexFieldCount(); ++i)
            GetIndexField(int(i))->SetAsVariant(masters[i]->AsVariant());
    }
    TVANTORDBDataSet::DoOnNewRecord();
}

void TVANTORTable::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    TDataSource* source = MasterSource();
    if (!source || !source->DataSet() || MasterFields().empty()) return;
    source->DataSet()->GetFieldList(masterFields, MasterFields());
    fIndexDefs->Update();
    TVANTORIndexDef* index = nullptr;
    if (!GetIndexName().empty()) {
        index = fIndexDefs->Find(GetIndexName());
    } else if (!GetIndexFieldNames().empty()) {
        index = fIndexDefs->GetIndexForFields(GetIndexFieldNames(), false);
    } else {
        // With neither an index name nor field names, the primary index orders the table, so its
        // fields are the detail side. If no index is found, detailFields stays empty although
        // masterFields has been filled.
        for (int i = 0; i < fIndexDefs->Count() && !index; ++i)
            if (fIndexDefs->Items(i)->Options().Contains(ixPrimary)) index = fIndexDefs->Items(i);
    }
    if (index) GetFieldList(detailFields, index->Fields());
}

void TVANTORTable::SaveRangeAndFilterData() {
    // The base class saves first, because dropping the link can run MasterDisabled, which cancels
    // the range. The field names and source are copied before the two calls that blank them.
    TVANTORDBDataSet::SaveRangeAndFilterData();
    fSavedMasterFields = MasterFields();
    fSavedMasterSource = MasterSource();
    fMasterLink->SetFieldNames("");
    fMasterLink->SetDataSource(nullptr);
}

void TVANTORTable::RestoreRangeAndFilterData() {
    TVANTORDBDataSet::RestoreRangeAndFilterData();
    // The link is rebuilt only after the base class has restored its own state, and the saved
    // copies are then emptied so that no stale source pointer is kept.
    fMasterLink->SetDataSource(fSavedMasterSource);
    fMasterLink->SetFieldNames(fSavedMasterFields);
    fSavedMasterSource = nullptr;
    fSavedMasterFields.clear();
}

// ---------------------------------------------------------------------------------------------------
// Going to another component's record

void TVANTORTable::GotoCurrent(TVANTORTable* other) {
    CheckActive();
    CheckBrowseMode();
    other->CheckBrowseMode();
    const AnsiString& mine = DatabaseName();
    const AnsiString& theirs = other->DatabaseName();
    // Plain database names and the in-memory directory are compared as text without regard to
    // case; folders are compared by the operating system's file name rules.
    bool same = (!ContainsDirectory(mine) || MemoryDirectory(mine)) ? SameText(mine, theirs)
                                                                    : OSCompareFileNames(mine.c_str(), theirs.c_str()) == 0;
    if (same) {
        const AnsiString extension = Engine()->TableDataExtension();
        // Both names are brought to the same extension first, so that a name written with it
        // matches one written without.
        AnsiString a = EnsureFileExt(fTableName, extension, extension);
        AnsiString b = EnsureFileExt(other->TableName(), extension, extension);
        same = OSCompareFileNames(a.c_str(), b.c_str()) == 0;
    }
    if (!same) DatabaseError(STableMismatch, this);
    // The other table's cursor may stand away from the record it shows, so it is put there before
    // its position is copied.
    other->UpdateCursorPos();
    fHandle->SetToDataCursor(*other->Handle());
    DoBeforeScroll();
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// ---------------------------------------------------------------------------------------------------
// Locks

void TVANTORTable::LockTable() {
    CheckActive();
    fHandle->LockTable();
}

void TVANTORTable::UnlockTable() {
    CheckActive();
    fHandle->UnlockTable();
}

bool TVANTORTable::RecordIsLocked() {
    CheckActive();
    // The cursor must stand on the current record, or the answer would concern a different one.
    UpdateCursorPos();
    return fHandle->RecordIsLocked();
}

bool TVANTORTable::TableIsLocked() const {
    // A closed table answers false here, whereas RecordIsLocked and the semaphore calls go through
    // CheckActive first.
    return fHandle && fHandle->TableIsLocked();
}

bool TVANTORTable::LockSemaphore(Integer number) {
    CheckActive();
    return fHandle ? fHandle->LockSemaphore(number) : false;
}

bool TVANTORTable::UnlockSemaphore(Integer number) {
    CheckActive();
    return fHandle ? fHandle->UnlockSemaphore(number) : false;
}
