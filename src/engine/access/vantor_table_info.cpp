// Table maintenance and information of the table component: deleting and renaming the table, its
// stored properties read from the table header without opening the table, the full-text settings, and
// the provider operations. Each runs on the open cursor or on a temporary cursor made for the call.

#include "engine/access/access_messages.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/cursor/data_directory.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// Deleting and renaming

void TVANTORTable::DeleteTable() {
    // The temporary cursor asks for exclusive use, which the component's own open cursor would
    // stand against.
    CheckInactive();
    WithTableInfo([&] { NewTempCursor(true)->DeleteTable(); });
}

// Renames through an unopened exclusive cursor, then lets the component follow the table to its
// new name.
void TVANTORTable::RenameTable(const AnsiString& newName) {
    CheckInactive();
    WithTableInfo([&] { NewTempCursor(true)->RenameTable(newName); });
    // Assigned after the engine has succeeded; if the rename throws, the component still names the
    // existing table.
    fTableName = newName;
    DataEvent(dePropertyChange, 0);
}

// ---------------------------------------------------------------------------------------------------
// Maintenance

void TVANTORTable::EmptyTable() {
    // A pending edit belongs to a record that is about to vanish, so it is settled first.
    if (Active()) CheckBrowseMode();
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        // The exclusive flag matters for a temporary cursor only. An open table is emptied through
        // its own handle, in the mode that handle already has.
        TableOrTempCursor(temporary, true, true).EmptyTable();
    });
    if (Active()) {
        // The buffers of an open dataset still hold removed records; they are cleared before the
        // controls are told to read again.
        ClearBuffers();
        Notify(deDataSetChange, 0);
    }
}

void TVANTORTable::CopyTable(const AnsiString& databaseName, const AnsiString& tableName) {
    // Resolved before WithTableInfo is entered, so a database name that cannot be resolved fails
    // before a cursor is made.
    const AnsiString destination = DestinationDirectory(databaseName);
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        // Copying reads the source, so a temporary cursor is opened shared.
        TDataCursor& cursor = TableOrTempCursor(temporary, true, false);
        TRelayScope relays(*this, cursor);
        relays.Progress(OnCopyProgress);
        cursor.CopyTable(destination, tableName, true, bool(OnCopyProgress));
    });
    if (Active()) FollowCursorOperation(false);
}

void TVANTORTable::OptimizeTable(const AnsiString& indexName, bool suppressBackups) {
    CheckInactive();
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        // The scope is declared after the cursor and ends first. The same order is kept in the
        // verify, repair and upgrade methods below.
        TRelayScope relays(*this, *cursor);
        relays.Progress(OnOptimizeProgress);
        cursor->OptimizeTable(indexName, suppressBackups, bool(OnOptimizeProgress));
    });
}

// Shares the engine's RepairTable with the method of that name below. The first argument, true
// here and false there, tells the two apart, and the result of the engine call is returned through
// WithTableInfo.
bool TVANTORTable::VerifyTable() {
    CheckInactive();
    return WithTableInfo([&] {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        TRelayScope relays(*this, *cursor);
        relays.SteppedProgress(OnVerifyProgress);
        relays.Log(OnVerifyLog);
        return cursor->RepairTable(true, false, bool(OnVerifyProgress), bool(OnVerifyLog), false);
    });
}

bool TVANTORTable::RepairTable(bool forceIndexRebuild) {
    CheckInactive();
    return WithTableInfo([&] {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        // Repairing writes to the table, so the read-only setting copied by NewTempCursor is
        // lifted; VerifyTable leaves it in place.
        cursor->ReadOnly = false;
        TRelayScope relays(*this, *cursor);
        relays.SteppedProgress(OnRepairProgress);
        relays.Log(OnRepairLog);
        return cursor->RepairTable(false, false, bool(OnRepairProgress), bool(OnRepairLog), forceIndexRebuild);
    });
}

void TVANTORTable::UpgradeTable() {
    CheckInactive();
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> cursor = NewTempCursor(true);
        // Lifted for the same reason as in RepairTable.
        cursor->ReadOnly = false;
        TRelayScope relays(*this, *cursor);
        relays.SteppedProgress(OnUpgradeProgress);
        relays.Log(OnUpgradeLog);
        cursor->UpgradeTable(bool(OnUpgradeProgress), bool(OnUpgradeLog));
    });
}

// Runs on the open cursor or on a shared temporary one, which keeps the component's read-only
// setting. ImportData does the actual work; ExportTable, LoadFromStream and SaveToStream are built
// the same way around their own helpers.
void TVANTORTable::ImportTable(const AnsiString& fileName, char delimiter, bool readHeaders,
                               const TStrings* fieldNames, const AnsiString& dateFormat,
                               const AnsiString& timeFormat, char decimalSeparator) {
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        ImportData(TableOrTempCursor(temporary, true, false), fileName, delimiter, readHeaders, fieldNames,
                   dateFormat, timeFormat, decimalSeparator);
    });
}

void TVANTORTable::ExportTable(const AnsiString& fileName, char delimiter, bool readHeaders,
                               const TStrings* fieldNames, const AnsiString& dateFormat,
                               const AnsiString& timeFormat, char decimalSeparator) {
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        ExportData(TableOrTempCursor(temporary, true, false), fileName, delimiter, readHeaders, fieldNames,
                   dateFormat, timeFormat, decimalSeparator);
    });
}

void TVANTORTable::LoadFromStream(TStream& stream) {
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        LoadDataFromStream(TableOrTempCursor(temporary, true, false), stream);
    });
}

void TVANTORTable::SaveToStream(TStream& stream) {
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        SaveDataToStream(TableOrTempCursor(temporary, true, false), stream);
    });
}

// ---------------------------------------------------------------------------------------------------
// Information

bool TVANTORTable::GetExists() {
    // An open table needs no lookup, and an empty name is answered with false rather than with the
    // error NewTempCursor would raise.
    if (Active()) return true;
    if (fTableName.empty()) return false;
    return WithTableInfo([&] {
        // Asks the directory by name and makes no cursor. Without a directory the answer is false.
        TDataDirectory* directory = GetDBHandle();
        return directory && directory->DataTableExists(fTableName, false, false);
    });
}

// ReadTableInfo supplies the cursor and hands back what the callback returns, so this getter and
// the similar ones below need not know whether the table is open.
Integer TVANTORTable::GetIndexPageSize() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetIndexPageSize(); });
}

Integer TVANTORTable::GetBlobBlockSize() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetBlobBlockSize(); });
}

Integer TVANTORTable::GetLastAutoIncValue() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetLastAutoIncID(); });
}

AnsiString TVANTORTable::GetVersionNum() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetVersionNum(); });
}

Word TVANTORTable::GetUserMajorVersion() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetUserMajorVersion(); });
}

Word TVANTORTable::GetUserMinorVersion() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetUserMinorVersion(); });
}

Cardinal TVANTORTable::GetLocaleID() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetLocaleID(); });
}

AnsiString TVANTORTable::GetDescription() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetDescription(); });
}

TDateTime TVANTORTable::GetLastUpdated() {
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetLastUpdated(); });
}

// While caching, the table's own cursor answers (the copy is never encrypted).
bool TVANTORTable::GetEncrypted() {
    if (CachingUpdates()) return BaseCursor()->GetEncrypted();
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetEncrypted(); });
}

// Follows GetEncrypted: while updates are cached, the base cursor is asked, so that both answers
// describe the same table.
AnsiString TVANTORTable::GetPassword() {
    if (CachingUpdates()) return BaseCursor()->GetPassword();
    return ReadTableInfo(false, [](TDataCursor& cursor) { return cursor.GetPassword(); });
}

AnsiString TVANTORTable::GetTextIndexFields() {
    return WithTableInfo([&] {
        // The slot stores field numbers, so the field definitions must be current before the
        // numbers are turned into names.
        fFieldDefs->Update();
        std::unique_ptr<TDataCursor> temporary;
        TDataCursor& cursor = TableOrTempCursor(temporary, true, false);
        return IndexFieldNames(cursor.GetIndexDefinition(FullTextSlot), false);
    });
}

// Returns a list owned by the component. Each call clears and refills the same object, so a
// reference kept from an earlier call shows the new words, and changes made to the list do not
// reach the table from here.
TStrings& TVANTORTable::GetTextIndexStopWords() {
    if (!fTextIndexStopWords) fTextIndexStopWords = std::make_unique<TStringList>();
    WithTableInfo([&] {
        std::unique_ptr<TDataCursor> temporary;
        TDataCursor& cursor = TableOrTempCursor(temporary, true, false);
        // A reference into the cursor: the words are copied inside the callback, before a
        // temporary cursor is destroyed. The old list is cleared only after the new words have
        // been obtained.
        const std::vector<AnsiString>& words = cursor.GetTextStopWords();
        fTextIndexStopWords->Clear();
        for (const AnsiString& word : words)
            fTextIndexStopWords->Add(word);
    });
    return *fTextIndexStopWords;
}

AnsiString TVANTORTable::GetTextIndexSpaceChars() {
    return ReadTableInfo(true, [](TDataCursor& cursor) { return CharSetToString(cursor.GetTextSpaceChars()); });
}

AnsiString TVANTORTable::GetTextIndexIncludeChars() {
    return ReadTableInfo(true, [](TDataCursor& cursor) { return CharSetToString(cursor.GetTextIncludeChars()); });
}

Integer TVANTORTable::GetPhysicalRecordCount() {
    CheckActive();
    // The count comes from the data file behind the cursor's table, not from the cursor. An active
    // dataset without a handle gives 0, as in GetTableSize.
    return fHandle ? fHandle->Table()->DataFile().GetRecordCount() : 0;
}

Int64 TVANTORTable::GetTableSize() {
    CheckActive();
    return fHandle ? fHandle->GetTableSize() : 0;
}

AnsiString TVANTORTable::GetFullTableName() {
    CheckActive();
    TVANTORDatabase* database = Database();
    // In a remote session the table is found under the remote database's name, since the local
    // directory does not apply; without a session the directory is used.
    if (database->Session() && database->Session()->SessionType() == stRemote)
        return AddBS(database->RemoteDatabase()) + fTableName;
    return AddBS(database->Directory()) + fTableName;
}

// ---------------------------------------------------------------------------------------------------
// Provider support

void TVANTORTable::PSSetCommandText(const AnsiString& text) {
    // An empty text leaves the current table name in place.
    if (!text.empty()) SetTableName(text);
}

// Fills target with copies of the index definitions that share at least one option with types. An
// empty set asks for them all.
void TVANTORTable::PSGetIndexDefs(TIndexDefs& target, TIndexOptions types) {
    fIndexDefs->Update();
    target.Clear();
    for (int i = 0; i < fIndexDefs->Count(); ++i) {
        const TVANTORIndexDef* item = fIndexDefs->Items(i);
        // Example: with ixPrimary and ixUnique asked for, an index that is merely descending is
        // left out, while a unique descending one is copied.
        bool wanted = types.Empty();
        for (TIndexOption option : {ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression})
            if (types.Contains(option) && item->Options().Contains(option)) wanted = true;
        if (!wanted) continue;
        TIndexDef* copy = target.AddIndexDef();
        item->AssignTo(*copy);
    }
}

// Chooses the order in three steps: the index the component is using, then a primary index, then
// the first unique one. A candidate counts only if the dataset has a field for each of its key
// names. The caller owns the returned copy; null means nothing fitted.
std::unique_ptr<TIndexDef> TVANTORTable::PSGetDefaultOrder() {
    fIndexDefs->Update();
    auto allFieldsPresent = [&](const TVANTORIndexDef* index) {
        for (const AnsiString& name : SplitNameList(index->Fields()))
            if (!FindField(name)) return false;
        return true;
    };
    const TVANTORIndexDef* chosen = nullptr;
    try {
        const TVANTORIndexDef* candidate = nullptr;
        // The index name takes precedence; the field names are consulted only when it is empty.
        if (!GetIndexName().empty())
            candidate = fIndexDefs->Find(GetIndexName());
        else if (!GetIndexFieldNames().empty())
            candidate = fIndexDefs->GetIndexForFields(GetIndexFieldNames(), false);
        if (candidate && allFieldsPresent(candidate)) chosen = candidate;
    } catch (const Exception&) {
        // A failed lookup is not an error here: the search goes on with the primary index.
        chosen = nullptr;
    }
    // Skipped at once when the index in use was accepted, as is the next loop when a primary was
    // found.
    for (int i = 0; i < fIndexDefs->Count() && !chosen; ++i)
        if (fIndexDefs->Items(i)->Options().Contains(ixPrimary) && allFieldsPresent(fIndexDefs->Items(i)))
            chosen = fIndexDefs->Items(i);
    for (int i = 0; i < fIndexDefs->Count() && !chosen; ++i)
        if (fIndexDefs->Items(i)->Options().Contains(ixUnique) && allFieldsPresent(fIndexDefs->Items(i)))
            chosen = fIndexDefs->Items(i);
    if (!chosen) return nullptr;
    auto result = std::make_unique<TIndexDef>(nullptr);
    chosen->AssignTo(*result);
    return result;
}

// Fields flagged pfInKey decide when there are any, joined as in "OrderNo;LineNo". Otherwise the
// key is taken from the first suitable unique index.
AnsiString TVANTORTable::PSGetKeyFields() {
    AnsiString keys;
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i)->ProviderFlags().Contains(pfInKey)) keys += (keys.empty() ? "" : ";") + Fields(i)->FieldName();
    // The existence check comes before Update, so that a table not yet created gives an empty key
    // instead of an attempt to read its indexes.
    if (!keys.empty() || !GetExists()) return keys;
    fIndexDefs->Update();
    for (int i = 0; i < fIndexDefs->Count(); ++i) {
        const TVANTORIndexDef* index = fIndexDefs->Items(i);
        // The test is for ixUnique alone; being primary gives an index no preference here.
        if (!index->Options().Contains(ixUnique)) continue;
        bool present = true;
        // With no fields in the dataset there is nothing to compare, and the first unique index is
        // accepted as it is.
        if (FieldCount() > 0)
            for (const AnsiString& name : SplitNameList(index->Fields()))
                if (!FindField(name)) present = false;
        if (present) return index->Fields();
    }
    return AnsiString();
}

// Turns parameters into a range on the current index. The same values are assigned to both ends,
// so a single parameter of 12 selects the records whose key field equals 12.
void TVANTORTable::PSSetParams(const TParams& params) {
    if (params.Count() > 0) {
        Open();
        auto assign = [&] {
            for (int i = 0; i < params.Count(); ++i) {
                const TParam* param = params.Items(i);
                // A named parameter goes to the field of that name, an unnamed one to the index
                // field at its own position in the list. Named parameters count towards that
                // position: an unnamed second parameter goes to index field 1.
                TField* field = !param->Name().empty() ? FieldByName(param->Name()) : GetIndexField(i);
                param->AssignTo(field);
            }
        };
        // The assignments must follow the call that selects the end they fill, and nothing takes
        // effect until ApplyRange.
        SetRangeStart();
        assign();
        SetRangeEnd();
        assign();
        ApplyRange();
    } else if (Active()) {
        // No parameters means no restriction, so a range left from an earlier call is removed. A
        // closed table is not opened for this.
        CancelRange();
    }
    PSReset();
}
