/*
 * Creates, renames and deletes tables and builds, drops and verifies their indexes for a cursor.
 * Creation first brings the structure into its final form, with numbered fields and computed key
 * sizes, and only then touches the database or the remote side. Index builds all follow one
 * pattern: settle the definition, refresh the cursor's key layouts, then walk the physical records
 * from 1 and add a key for each one in use. The layouts are shared state and must be refreshed
 * after each change of the index definitions, before a key is built. Operations that change the
 * indexes finally set the cursor on a valid slot again.
 */
#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/sysutils.h"

namespace {

// Multiples of 8 stay as they are, anything else goes up: 4096 gives 4096, and 4097 gives 4104 / 8
// * 8 = 4104.
Integer RoundUpTo8(Integer n) { return (n + 7) / 8 * 8; }

// The types whose declared size counts. VerifyFieldInformation sets it to 0 for the others.
bool SizedType(Byte type) { return type == ntString || type == ntBytes || type == ntVarBytes; }

} // namespace

// --- Guards ------------------------------------------------------------------------------------------

void TDataCursor::CheckExclusive() const {
    if (!Exclusive)
        RaiseError(VANTOR_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() const {
    if (ReadOnly)
        RaiseError(VANTOR_OSEACCES);
}

void TDataCursor::CheckNotOpen() const {
    if (fOpen)
        RaiseError(VANTOR_TABLEOPEN);
}

void TDataCursor::CheckTransaction() {
    // Passed on to the database except for a live result without a source cursor, which skips the
    // check.
    if (!LiveResult || SourceCursor)
        fDatabase->CheckTransaction();
}

// --- Structure checks --------------------------------------------------------------------------------

void TDataCursor::VerifyFieldInformation(bool assignOffsets, std::vector<TFieldDefinition>& fields,
                                         bool allowCalculated) {
    if (fields.empty() || fields.size() > MaxFieldCount)
        RaiseError(VANTOR_FLDLIMIT);
    // All names are trimmed and cut before any are compared. Two long names that differ only
    // beyond the limit become equal here and are then refused as duplicates.
    for (TFieldDefinition& field : fields)
        field.SetName(Trim(field.Name()).substr(0, MaxFieldNameLength));
    // Field data starts behind the record header, and the offset grows as the stored fields are
    // passed in list order.
    Integer offset = RecordHeaderSize;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TFieldDefinition& field = fields[i];
        const AnsiString name = field.Name();
        // The two refused names belong to the built-in record columns, which indexes reach by
        // their own field numbers.
        if (name.empty() || SameText(name, "RecordID") || SameText(name, "RecordHash") || !IsAlpha(name[0]))
            RaiseError(VANTOR_INVALIDFIELDNAME, name);
        for (std::size_t j = 0; j < fields.size(); ++j) {
            if (j == i)
                continue;
            if (SameText(fields[j].Name(), name))
                RaiseError(VANTOR_INVALIDFIELDNAME, name);
            // Field numbers must be unique, because index definitions refer to fields by number.
            // The two built-in numbers are exempt.
            if (fields[j].FieldNumber == field.FieldNumber && field.FieldNumber != RecordIDFieldNumber &&
                field.FieldNumber != RecordHashFieldNumber)
                RaiseError(VANTOR_INVALIDFLDTYPE, name);
        }
        if (!IsKnownDataType(field.DataType) || !IsKnownSubType(field.DataType, field.SubType))
            RaiseError(VANTOR_INVALIDFLDTYPE, name);
        if (SizedType(field.DataType)) {
            // Wide text may declare up to 256, the other sized types up to 512. A wide string
            // declared with 257 is refused, as is a size of 0.
            const Word limit = field.SubType == sbWide ? 256 : 512;
            if (field.DeclaredSize < 1 || field.DeclaredSize > limit)
                RaiseError(VANTOR_INVALIDFLDTYPE, name);
        } else {
            field.DeclaredSize = 0;
        }
        for (const AnsiString& text : {field.DefaultValueText(), field.MinValueText(), field.MaxValueText()})
            if (!VerifyBasicExpression(text, field.DataType))
                RaiseError(VANTOR_INVALIDVCHKSTRUCT, name);
        // Level 0 stands for no compression and suits any type. Levels 1 to 9 are for BLOB fields
        // alone.
        if (field.CompressionLevel != 0 && (field.DataType != ntBlob || field.CompressionLevel > 9))
            RaiseError(VANTOR_INVALIDFLDTYPE, name);
        if (field.Calculated && !allowCalculated)
            RaiseError(VANTOR_INVALIDFLDTYPE, name);
        if (field.DataType != ntBCD)
            field.DeclaredDecimals = 0;
        // Must come after the declared size and decimals have been settled, and before DataSize
        // goes into the offset sum below.
        UpdateFieldSize(field);
        UpdateFieldDecimals(field);
        // A calculated field is checked like the others but takes no room in the stored record, so
        // it gets no offset and does not move the fields behind it.
        if (field.Calculated)
            continue;
        if (assignOffsets)
            field.Offset = Word(offset);
        // Each stored field takes one byte more than its data. With data sizes 20 and 4 the second
        // field starts 21 bytes after the first, and a third one 26 bytes after it.
        offset += field.DataSize + 1;
    }
}

void TDataCursor::VerifyIndexInformation(Integer indexPageSize, const std::vector<TFieldDefinition>& fields,
                                         std::vector<TIndexDefinition>& indexes) {
    // Slot 0 must exist in each table, so an empty list gets one definition to stand for the
    // primary index.
    if (indexes.empty())
        indexes.push_back(TIndexDefinition{});
    if (indexes.size() > std::size_t(MaxSecondaryIndexes) + 1)
        RaiseError(VANTOR_INDEXLIMIT);
    for (std::size_t slot = 0; slot < indexes.size(); ++slot) {
        TIndexDefinition& index = indexes[slot];
        if (slot == 0) {
            index.SetName("");
            index.Unique = 1;
            // A primary index without key fields means the automatic one. Its definition is taken
            // ready-made, so the key check below is skipped for it.
            if (index.KeyFields[0] == 0) {
                index = MakeAutoPrimaryIndex();
                continue;
            }
        } else {
            index.SetName(Trim(index.Name()).substr(0, MaxFieldNameLength));
            const AnsiString name = index.Name();
            if (name.empty() || !IsAlpha(name[0]))
                RaiseError(VANTOR_INVALIDINDEXNAME, "", name);
            // Starts at 1 because the primary index has no name. The other names are trimmed for
            // the comparison, since those in later slots have not been through this loop yet.
            for (std::size_t other = 1; other < indexes.size(); ++other)
                if (other != slot && SameText(Trim(indexes[other].Name()), name))
                    RaiseError(VANTOR_INDEXEXISTS, "", name);
        }
        const AnsiString indexName = slot == 0 ? AnsiString("Primary") : index.Name();
        Integer size = 0, count = 0;
        for (Integer i = 0; i < MaxIndexFields; ++i) {
            const Word number = index.KeyFields[i];
            if (number == 0) {
                // The key fields end at the first 0, and a gap is refused: 3, 5, 0 is a key of two
                // fields, while 3, 0, 5 is an error.
                if (i + 1 < MaxIndexFields && index.KeyFields[i + 1] != 0)
                    RaiseError(VANTOR_INVALIDIDXDESC, "0", indexName);
                break;
            }
            ++count;
            if (number == RecordIDFieldNumber) {
                // Each part of a key takes its data and one byte more: 4 + 1 for the record ID,
                // and 16 + 1 for the record hash below.
                size += 5;
                continue;
            }
            if (number == RecordHashFieldNumber) {
                size += 17;
                continue;
            }
            auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.FieldNumber == number; });
            if (field == fields.end())
                RaiseError(VANTOR_INVALIDIDXDESC, IntToStr(number), indexName);
            if (field->DataType == ntBlob)
                RaiseError(VANTOR_SEARCHCOLREQD, field->Name(), indexName);
            size += GetIndexedSize(*field) + 1;
        }
        // At least three keys must fit on an index page behind its header. With 3000 bytes left
        // after the header a key may take up to 1000, if MaxKeySize allows it.
        if (size < 1 || size > MaxKeySize || size > (indexPageSize - PageHeaderSize) / 3)
            RaiseError(VANTOR_INVALIDKEY, "", indexName);
        // Keys of a non-unique index are 4 bytes wider. A record ID with a field of indexed size
        // 20 gives 5 + 21 = 26, stored as 30.
        if (!index.Unique)
            size += 4;
        // Both values are derived here and replace whatever the caller had put into the
        // definition.
        index.FieldCount = Byte(count);
        index.KeySize = Word(size);
    }
}

// The full-text index: "Sys Text" with its fixed key, over string and memo fields only (none is allowed).
void TDataCursor::VerifyFullTextIndex(const std::vector<TFieldDefinition>& fields, TIndexDefinition& index) {
    Word numbers[MaxIndexFields] = {};
    Integer count = 0;
    for (Integer i = 0; i < MaxIndexFields; ++i) {
        const Word number = index.KeyFields[i];
        // The same rule as for other indexes: the list ends at the first 0, and nothing may follow
        // it.
        if (number == 0) {
            if (i + 1 < MaxIndexFields && index.KeyFields[i + 1] != 0)
                RaiseError(VANTOR_INVALIDIDXDESC, "0", FullTextIndexName);
            break;
        }
        auto field = std::find_if(fields.begin(), fields.end(),
                                  [&](const auto& f) { return f.FieldNumber == number; });
        if (field == fields.end())
            RaiseError(VANTOR_INVALIDIDXDESC, IntToStr(number), FullTextIndexName);
        // Among the BLOBs only memos are accepted.
        if (field->DataType != ntString && !(field->DataType == ntBlob && field->SubType == sbMemo))
            RaiseError(VANTOR_SEARCHCOLREQD, field->Name(), FullTextIndexName);
        numbers[count++] = number;
    }
    // The caller's definition is replaced as a whole. Only the field numbers gathered above
    // survive from it.
    index = MakeFullTextIndex(numbers, count);
}

// --- Creating, deleting, renaming --------------------------------------------------------------------

void TDataCursor::CreateTable(TTableStructure& structure, bool overwrite, bool openAfterwards,
                              const TTextIndexParams* textParams) {
    CheckTransaction();
    CheckExclusive();
    CheckNotReadOnly();
    CheckNotOpen();
    // The caller's structure is changed in place, so after the call it holds the rounded sizes,
    // field numbers and index definitions as they were used.
    TTableStructure& s = structure;
    s.IndexPageSize = RoundUpTo8(s.IndexPageSize);
    s.BlobBlockSize = RoundUpTo8(s.BlobBlockSize);
    // Fields are numbered by their position, as the table files keep them.
    for (std::size_t i = 0; i < s.Fields.size(); ++i)
        if (s.Fields[i].FieldNumber == 0)
            s.Fields[i].FieldNumber = Word(i + 1);
    VerifyStructureInformation(s.LocaleID, s.Encrypted, s.Password, s.IndexPageSize, s.BlobBlockSize,
                               s.Fields, s.Indexes, false);
    // Looks its fields up by number, so it has to wait until the fields without a number have been
    // given one.
    VerifyFullTextIndex(s.Fields, s.FullTextIndex);
    // A remote table is created on the other side from the structure already checked here.
    if (fRemote) {
        TRemoteCursor::CreateTable(*this, s, overwrite, textParams);
        if (openAfterwards)
            OpenCursor();
        return;
    }
    if (fDatabase->DataTableExists(fTableName, false, Temporary) && !overwrite)
        RaiseError(VANTOR_TABLEEXISTS);
    TTableCreateParams params;
    params.Structure = s;
    fShared = fDatabase->CreateDataTable(fTableName, params, Temporary);
    // Marked open right after the creation, so that the handler below can close the cursor
    // properly if a later step fails.
    fOpen = true;
    try {
        if (textParams) {
            AttachTable();
            GetTextIndexParams();
            // What the caller leaves out comes from the parameters just read: the stop words when
            // the flag is not set, a character set when it has no member.
            const std::vector<AnsiString>* words =
                textParams->HasStopWords ? &textParams->StopWords : &fStopWords;
            // The pointer may lead to the cursor's own fStopWords. A copy keeps the list unchanged
            // while SetTextIndexParams works on the cursor.
            const std::vector<AnsiString> kept = *words;
            SetTextIndexParams(&kept, textParams->SpaceChars.any() ? textParams->SpaceChars : fSpaceChars,
                               textParams->IncludeChars.any() ? textParams->IncludeChars : fIncludeChars);
        }
        // The table stays created, and only the cursor is closed again.
        if (!openAfterwards) {
            CloseCursor(false);
            return;
        }
        // With text parameters the table has been attached above already.
        if (!textParams)
            AttachTable();
        InternalSetIndexPos(0);
        SetToBegin();
    } catch (...) {
        CloseCursor(true);
        throw;
    }
}

// Reading the data header first proves that the table exists and is sound, and makes the password of an
// encrypted table known (the session is asked for it when needed).
void TDataCursor::DeleteTable() {
    CheckTransaction();
    CheckNotOpen();
    if (fRemote)
        return TRemoteCursor::DeleteTable(*this);
    if (!fDatabase->DataTableExists(fTableName, false, Temporary))
        RaiseError(VANTOR_OSENOENT);
    TableHeader();
    fDatabase->DeleteDataTable(fTableName);
}

void TDataCursor::RenameTable(const AnsiString& newName) {
    CheckTransaction();
    CheckNotOpen();
    if (fRemote)
        return TRemoteCursor::RenameTable(*this, newName);
    if (!fDatabase->DataTableExists(fTableName, false, Temporary))
        RaiseError(VANTOR_OSENOENT);
    TableHeader();
    fDatabase->RenameDataTable(fTableName, *fDatabase, newName, false);
}

// --- Internal backup and restore -----------------------------------------------------------------------

// The table's files take the backup extensions (the table is closed).
void TDataCursor::InternalBackupTable() {
    fDatabase->RenameDataTable(fTableName, *fDatabase, fTableName, true);
}

// The cursor's table (usually a work table just built) becomes the named table of the target database.
void TDataCursor::InternalRestoreTable(TDataDirectory& target, const AnsiString& name) {
    fDatabase->RenameDataTable(fTableName, target, name, false);
}

// A flushed copy of the open table's index file under the index backup extension in the database's folder.
void TDataCursor::InternalBackupIndex(TDataDirectory& database) {
    CheckOpen();
    fTable->InternalBackupIndex(database.Path());
}

void TDataCursor::InternalRestoreIndex(TDataDirectory& database, bool doNotCopyBack, bool deleteBackup) {
    CheckOpen();
    fTable->InternalRestoreIndex(database.Path(), doNotCopyBack, deleteBackup);
    // The index file's content has been replaced, so the key layouts and the remembered update
    // stamps are taken from it again.
    RefreshLayouts();
    SynchLastUpdateStamps();
}

// --- Index maintenance -------------------------------------------------------------------------------

// Builds slot 0, the automatic RecordID index, from the records and counts them again.
void TDataCursor::AddAutoPrimaryIndex() {
    TDataFile& file = fTable->DataFile();
    // The count starts from zero and grows with each record in use, so it is right afterwards
    // whatever it was before. The slot's tree must hold no keys when this is called.
    file.SetRecordCount(0);
    auto access = Tree(0);
    std::vector<Byte> record, key(MaxKeySize);
    for (Integer n = 1; n <= file.GetPhysicalRecords(); ++n) {
        ReadTableRecord(n, record);
        // Free slots have no key. Their numbers are passed over, so n remains the physical record
        // number that the key has to lead to.
        if (record[0] == RecordFree)
            continue;
        file.IncRecordCount();
        BuildRecordKey(fSlotLayouts[0], record.data(), key.data());
        access.Tree.AddKey(key.data(), n);
    }
}

// Runs work that changes the table under its write lock (none for an exclusive cursor or inside a
// transaction), released also on failure.
void TDataCursor::UnderWriteLock(const std::function<void()>& work) {
    TDataTable& table = *fTable;
    // Decided once, before the work runs. Asking again afterwards could give another answer, and
    // the unlock would no longer match the lock.
    const bool locked = !Exclusive && !fNoLock && table.LockEntry() && !table.InTransaction();
    if (locked)
        table.WriteLockTable();
    try {
        work();
    } catch (...) {
        if (locked)
            table.WriteUnlockTable();
        throw;
    }
    if (locked)
        table.WriteUnlockTable();
}

void TDataCursor::RebuildMissingIndex() {
    // The index file was made anew with the automatic primary index: its keys come from the records.
    UnderWriteLock([&] {
        // AddAutoPrimaryIndex builds its keys with the layout of slot 0, which must describe the
        // new index file by then.
        RefreshLayouts();
        AddAutoPrimaryIndex();
        // Flushed while the write lock is still held, so the rebuilt index is written out before
        // others can get in.
        fTable->FlushBuffers(false, true, true, false);
    });
}

void TDataCursor::RebuildOldWideIndexes() {
    // An older engine cut wide-text keys at the text's first zero byte (one character as a rule): such an
    // index orders and finds by that alone. Its keys come again from the records, and its definition
    // takes the mark of the keys built now. A cursor that may not write leaves them.
    TIndexFile& index = fTable->IndexFile();
    // Used twice: first without a lock, to leave quickly when nothing needs rebuilding, then again
    // under the lock, because another user may have rebuilt the indexes in between.
    auto oldSlots = [&] {
        std::vector<Byte> slots;
        for (Integer slot = 0; slot <= index.GetIndexCount(); ++slot)
            if (index.HasOldWideKeys(slot))
                slots.push_back(Byte(slot));
        return slots;
    };
    if (ReadOnly || oldSlots().empty())
        return;
    UnderWriteLock([&] {
        RefreshLayouts();
        const std::vector<Byte> slots = oldSlots();
        // The old trees are emptied first. New keys added among the old ones would leave each
        // record in the index twice.
        for (Byte slot : slots)
            Tree(slot).Tree.FreeAllPages();
        const Integer physical = fTable->DataFile().GetPhysicalRecords();
        std::vector<Byte> record;
        TKeyBuffer key;
        for (Integer n = 1; n <= physical; ++n) {
            ReadTableRecord(n, record);
            if (record[0] == RecordFree)
                continue;
            for (Byte slot : slots) {
                // One pass over the records serves all the slots, so a record is read once however
                // many indexes are rebuilt.
                BuildRecordKey(fSlotLayouts[slot], record.data(), key.data());
                Tree(slot).Tree.AddKey(key.data(), n);
            }
        }
        // The mark is set only after all the keys are in. An exception before this point leaves
        // the slots marked as old.
        for (Byte slot : slots)
            index.MarkWideKeysRebuilt(slot);
        fTable->FlushBuffers(false, true, true, false);
    });
}

void TDataCursor::AddSecondaryIndex(TIndexDefinition& definition, bool removeDuplicates) {
    AddIndex(definition, false, removeDuplicates);
}

// Replaces the automatic primary index by a declared one built from the records.
void TDataCursor::AddPrimaryIndex(TIndexDefinition& definition, bool removeDuplicates) {
    AddIndex(definition, true, removeDuplicates);
}

// Builds a new index from the records. Duplicates of a unique index go to the data-lost callback, which
// may remove the record or stop the build; without a callback the build stops. A build that stops leaves
// the index file as it was: the whole build runs in the table's cache and is dropped.
void TDataCursor::AddIndex(TIndexDefinition& definition, bool primary, bool removeDuplicates) {
    CheckOpen();
    CheckTransaction();
    if (fRemote)
        return TRemoteCursor::ChangeIndexes(*this, primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX,
                                            &definition, "");
    CheckExclusive();
    CheckWritable();
    TDataTable& table = *fTable;
    if (primary) {
        // Only the automatic primary index can be replaced. A declared one has to be deleted
        // first, which brings the automatic one back.
        if (!table.IndexFile().GetAutoPrimaryIndex())
            RaiseError(VANTOR_PRIMARYKEYREDEFINE);
        // VerifyIndexInformation would take an empty key as a wish for the automatic index and
        // accept it, so it is refused here.
        if (definition.KeyFields[0] == 0)
            RaiseError(VANTOR_INVALIDKEY, "", "Primary");
        // As the only entry of the list the definition sits in slot 0 and is checked by the rules
        // of a primary index.
        std::vector<TIndexDefinition> check{definition};
        VerifyIndexInformation(fTable->DataFile().GetIndexPageSize(), fFields, check);
        definition = check[0];
    } else {
        // The present primary index fills slot 0, so that the new definition in slot 1 is checked
        // by the rules of a secondary one.
        std::vector<TIndexDefinition> check{fTable->IndexFile().GetIndexDefinition(0), definition};
        VerifyIndexInformation(fTable->DataFile().GetIndexPageSize(), fFields, check);
        definition = check[1];
    }
    const Byte remembered = fIndexSlot;
    table.StartTransaction(true);
    bool completed = false;
    try {
        if (primary) {
            // The pages of the automatic index go before its definition is replaced, while the
            // slot still describes the tree they belong to.
            Tree(0).Tree.FreeAllPages();
            table.IndexFile().AddPrimaryIndex(definition);
        } else {
            table.IndexFile().AddSecondaryIndex(definition);
        }
        RefreshLayouts();
        // A new secondary index is the last one, so the index count is its slot: with two before
        // it, the count is now 3 and so is the slot.
        const Byte slot = primary ? Byte(0) : Byte(table.IndexFile().GetIndexCount());
        const TKeyLayout& layout = fSlotLayouts[slot];
        bool stopAsking = false, continueWork = true;
        const Integer physical = table.DataFile().GetPhysicalRecords();
        Word lastPercent = 0;
        const Word step = Session().GetProgressPercent();
        std::vector<Byte> record, key(MaxKeySize);
        for (Integer n = 1; n <= physical && continueWork; ++n) {
            ReadTableRecord(n, record);
            if (record[0] == RecordFree)
                continue;
            try {
                BuildRecordKey(layout, record.data(), key.data());
                // Lives only inside this try block, so the tree access has ended before the
                // handler below removes a record.
                auto access = Tree(slot);
                // The search runs before the key is added, so the first record with a given key
                // stays and a later one counts as the duplicate. The error raised is caught just
                // below.
                if (definition.Unique && access.Tree.SearchKey(key.data(), layout.KeySize))
                    RaiseKeyViolationError(definition);
                access.Tree.AddKey(key.data(), n);
            } catch (const EVANTOREngineError& error) {
                const bool duplicate = error.ErrorCode() == VANTOR_KEYVIOL;
                // A duplicate is removed without a question when the caller asked for that from
                // the start or the callback has set stopAsking on an earlier record.
                bool removeIt = duplicate && (removeDuplicates || stopAsking);
                // The callback can stop the build through keepGoing. If it lets the build go on, a
                // duplicate record is removed from the table. With no callback the first failure
                // stops the build.
                if (!removeIt && fDataLost.Function) {
                    bool keepGoing = true;
                    DoDataLost(duplicate ? 1 : 0, duplicate ? AnsiString(error.Message()) : AnsiString(),
                               stopAsking, keepGoing);
                    continueWork = keepGoing;
                    removeIt = duplicate && keepGoing;
                } else if (!removeIt) {
                    continueWork = false;
                }
                if (!continueWork)
                    break;
                if (removeIt)
                    RemoveDuplicateRecord(record.data(), slot);
            }
            // Multiplied in 64 bits: record 30,000,000 times 100 is 3,000,000,000, more than a
            // signed 32-bit number holds.
            Word percent = Word(Int64(n) * 100 / std::max<Integer>(physical, 1));
            // Reports only after a full step. With a step of 10 and 1000 records the callback runs
            // at records 100, 200 and so on.
            if (percent >= lastPercent + step) {
                DoProgress(percent);
                lastPercent = percent;
            }
        }
        completed = continueWork;
        if (completed && lastPercent != 100)
            DoProgress(100);
    } catch (...) {
        table.RollbackTransaction();
        RefreshLayouts();
        // The slot is marked as not set, so the remembered one is set up anew against the layouts
        // just refreshed.
        fIndexSlot = NoIndexYet;
        InternalSetIndexPos(remembered);
        throw;
    }
    if (completed)
        table.CommitTransaction(false, true);
    else
        table.RollbackTransaction();
    RefreshLayouts();
    fRangeActive = false;
    fIndexSlot = NoIndexYet;
    InternalSetIndexPos(remembered);
    SetToBegin();
    // Raised last, when the rollback is done and the cursor stands at the beginning of its former
    // index, so the caller can go on using it.
    if (!completed)
        RaiseError(VANTOR_KEYVIOL, "", primary ? AnsiString("Primary") : definition.Name());
}

void TDataCursor::DeleteIndex(const AnsiString& name) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ChangeIndexes(*this, REQUEST_DELETEINDEX, nullptr, name);
    CheckExclusive();
    CheckWritable();
    TDataTable& table = *fTable;
    Integer slot = -1;
    // Slot 0 is searched too, and the primary index has an empty name, so an empty name deletes a
    // declared primary index. The loop ends at the first match.
    for (Integer s = 0; s <= GetIndexCount() && slot < 0; ++s)
        if (SameText(Trim(table.IndexFile().GetIndexDefinition(s).Name()), Trim(name)))
            slot = s;
    if (slot < 0)
        RaiseError(VANTOR_INVALIDINDEXNAME, "", name);
    fRangeActive = false;
    DeleteIndexByPos(Byte(slot), true, true);
    table.FlushBuffers(false, true, true, false);
    // The deleted index may have been the current one, and the slots behind it may have moved, so
    // the cursor goes to the primary index.
    fIndexSlot = NoIndexYet;
    InternalSetIndexPos(0);
    SetToBegin();
}

// Every secondary index and the declared primary index go; the automatic primary index takes slot 0.
void TDataCursor::DeleteAllIndexes() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ChangeIndexes(*this, REQUEST_DELETEALLINDEXES, nullptr, "");
    CheckExclusive();
    CheckWritable();
    fRangeActive = false;
    // From the last slot down, so that closing a gap cannot move a slot still to be deleted. The
    // primary index comes last, and the automatic one is built once at most.
    for (Integer slot = GetIndexCount(); slot >= 0; --slot)
        DeleteIndexByPos(Byte(slot), true, true);
    fTable->FlushBuffers(false, true, true, false);
    fIndexSlot = NoIndexYet;
    InternalSetIndexPos(0);
    SetToBegin();
}

// Frees the slot's pages (the automatic primary index stays as it is) and drops its definition; a
// declared primary index is replaced by the automatic one, built from the records when rebuild is set.
void TDataCursor::DeleteIndexByPos(Byte slot, bool rebuild, bool shift) {
    TDataTable& table = *fTable;
    // Asked before the deletion, which changes the answer for slot 0.
    const bool declaredPrimary = slot == 0 && !table.IndexFile().GetAutoPrimaryIndex();
    if (slot != 0 || declaredPrimary) {
        // The pages are freed while the definition still exists, since the tree is reached through
        // its slot.
        Tree(slot).Tree.FreeAllPages();
        table.IndexFile().DeleteIndex(slot, shift);
    }
    // Needed before the rebuild, which takes the layout of slot 0 for its keys.
    RefreshLayouts();
    if (declaredPrimary && rebuild)
        AddAutoPrimaryIndex();
}

bool TDataCursor::VerifyIndexes() {
    CheckOpen();
    return Reading(false, [&] {
        TDataTable& table = *fTable;
        const Integer records = table.DataFile().GetRecordCount();
        const Integer physical = table.DataFile().GetPhysicalRecords();
        std::vector<Byte> record, key(MaxKeySize);
        for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
            auto access = Tree(Byte(slot));
            // The tree's own structure is checked first, against both record counts. Only then is
            // a key built for each record in use and looked up, which finds records the index has
            // lost.
            if (!access.Tree.VerifyTree(records, physical))
                return false;
            const TKeyLayout& layout = fSlotLayouts[std::size_t(slot)];
            for (Integer n = 1; n <= physical; ++n) {
                ReadTableRecord(n, record);
                if (record[0] == RecordFree)
                    continue;
                BuildRecordKey(layout, record.data(), key.data());
                // The first missing key settles the answer, and the remaining records and indexes
                // are not read.
                if (!access.Tree.SearchKey(key.data(), layout.KeySize))
                    return false;
            }
        }
        return true;
    });
}
