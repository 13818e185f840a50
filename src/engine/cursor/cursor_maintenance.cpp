// Table maintenance of the cursor: emptying a table or its indexes, rewriting a table in the order of an
// index (optimize), copying it into another table, the header of a table that is not open, and the
// statistics and header updates that the maintenance uses.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/cursor/progress_steps.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/sysutils.h"

// --- Emptying -----------------------------------------------------------------------------------------

void TDataCursor::EmptyTable() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::EmptyTable(*this);
    CheckExclusive();
    CheckWritable();
    // The word-splitting parameters live in the index file: they are kept and written again.
    GetTextIndexParams();
    fTable->EmptyTable();
    fTable->FlushBuffers(false, true, true, true);
    WriteTextIndexParams();
    fTable->FlushBuffers(false, true, true, false);
    fTextParamsModified = false;
    fRangeActive = false;
    RefreshLayouts();
    SynchLastUpdateStamps();
    const Byte slot = fIndexSlot;
    fIndexSlot = NoIndexYet;
    InternalSetIndexPos(slot == NoIndexYet ? 0 : slot);
    RefreshRangeAndFilters();
    SetToBegin();
}

// The index file loses every key; the definitions stay (used by a repair that builds the indexes anew).
void TDataCursor::EmptyIndex() {
    CheckOpen();
    if (fRemote)
        RaiseRemoteNotBuilt();
    fTable->EmptyIndex();
    fTextParamsModified = true;
    RefreshLayouts();
}

// --- Rewriting through a second cursor ------------------------------------------------------------------

detail::TWorkDatabase::~TWorkDatabase() {
    if (Own)
        Session.CloseDataDirectory(Database);
}

// The table's options, fields and indexes as CreateTable takes them, with its word-splitting parameters.
void TDataCursor::CurrentStructure(TTableStructure& structure, TTextIndexParams& text) {
    const TDataHeader header = fTable->GetDataHeader();
    structure.LocaleID = header.LocaleID;
    structure.UserMajorVersion = header.UserMajorVersion;
    structure.UserMinorVersion = header.UserMinorVersion;
    structure.Encrypted = header.Encrypted != 0;
    structure.Password = structure.Encrypted ? fTable->GetPassword() : AnsiString();
    structure.Description = fTable->DataFile().GetDescription();
    structure.IndexPageSize = header.IndexPageSize;
    structure.BlobBlockSize = header.BlobBlockSize;
    structure.LastAutoIncValue = header.LastAutoIncID;
    structure.Fields = fTable->DataFile().Fields();
    structure.Indexes.clear();
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot)
        structure.Indexes.push_back(fTable->IndexFile().GetIndexDefinition(slot));
    structure.FullTextIndex = fTable->IndexFile().GetIndexDefinition(FullTextSlot);
    text.HasStopWords = true;
    text.StopWords = GetTextStopWords();
    text.SpaceChars = GetTextSpaceChars();
    text.IncludeChars = GetTextIncludeChars();
}

// Walks this cursor's current index from its first record and appends each record to the target: target
// field k takes source field sourcePositions[k - 1], BLOB values whole; the record ID goes along and the
// hash too when carryHash is set (else it is computed for the target's fields). Answers the records
// written.
Integer TDataCursor::CopyRecordsTo(TDataCursor& target, bool carryHash, bool skipDeleted,
                                   const std::vector<Integer>& sourcePositions, Integer total) {
    std::vector<Byte> record(std::size_t(fRecordSize), 0), copy(std::size_t(target.RecordSize()), 0);
    std::vector<Byte> value;
    TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
    Integer written = 0;
    SetToBegin();
    while (GetNextRecord(record.data()) == ResultOK) {
        if (skipDeleted && record[0] == RecordFree)
            continue;
        target.InitRecord(copy.data());
        try {
            for (std::size_t k = 0; k < sourcePositions.size(); ++k) {
                const Integer from = sourcePositions[k];
                const Integer to = Integer(k) + 1;
                const TFieldDefinition& field = GetFieldDefinitionByPos(from);
                if (field.DataType == ntBlob) {
                    const Integer size = record[field.Offset] != 0 ? OpenBlob(from, record.data(), BlobOpenRead, false, true) : 0;
                    if (size > 0) {
                        value.resize(std::size_t(size));
                        GetBlob(from, record.data(), 0, value.data(), size);
                        target.OpenBlob(to, copy.data(), BlobOpenReadWrite, false, true);
                        target.PutBlob(to, copy.data(), 0, value.data(), size);
                    } else {
                        target.PutField(to, copy.data(), nullptr, true);
                    }
                    continue;
                }
                value.assign(std::size_t(field.DataSize) + 1, 0);
                target.PutField(to, copy.data(), GetField(from, record.data(), value.data()) ? value.data() : nullptr,
                                true);
            }
            std::memcpy(copy.data() + 5, record.data() + 5, 4);
            if (carryHash)
                std::memcpy(copy.data() + 9, record.data() + 9, 16);
            target.AppendRecord(copy.data(), false, !carryHash, false, true, false);
        } catch (...) {
            FreeAllBlobs(false);
            target.FreeAllBlobs(false);
            throw;
        }
        FreeAllBlobs(false);
        target.FreeAllBlobs(false);
        ++written;
        progress.Done(written, total);
    }
    progress.Finish();
    return written;
}

// A table rewritten into new files: a closed, exclusive, writable local cursor outside a transaction.
void TDataCursor::CheckReadyForRewrite() {
    if (fRemote)
        RaiseRemoteNotBuilt();
    CheckTransaction();
    CheckNotOpen();
    CheckExclusive();
    CheckNotReadOnly();
}

// Where the new files of a rewrite are made: the in-memory database's temporary one, this database when
// temporary tables belong in it, else the session's private folder (the caller closes what it opened).
TDataDirectory* TDataCursor::OpenRewriteDatabase() {
    if (fDatabase->GetInMemory())
        return Session().OpenDataDirectory("Memory", "Temp", false);
    if (Session().Engine().CreateTempTablesInDatabase)
        return fDatabase;
    return Session().OpenDataDirectory(Session().GetPrivateDirectory(), Session().GetPrivateDirectory(), false);
}

Integer TDataCursor::OptimizeTable(const AnsiString& indexName, bool suppressBackups, bool progressWanted) {
    if (fRemote) {
        CheckNotOpen();
        TRemoteCursor::OptimizeTable(*this, indexName, suppressBackups, progressWanted);
        return 0;
    }
    CheckReadyForRewrite();
    TDataEngine& engine = Session().Engine();
    TDataDirectory* work = fDatabase->GetInMemory() ? Session().OpenDataDirectory("Memory", "Temp", false) : fDatabase;
    const detail::TWorkDatabase workDatabase{Session(), work, work != fDatabase};
    const AnsiString workName = TableFileRoot(work->GetTempDataTableName(), engine.TableDataExtension);
    Integer written = 0;
    {
        detail::TWorkCursor target(*work);
        OpenCursor();
        try {
            target->SetTableName(workName);
            target->SetErrorTableName(TableName());
            target->Exclusive = true;
            TTableStructure structure;
            TTextIndexParams text;
            CurrentStructure(structure, text);
            target->CreateTable(structure, true, false, &text);
            target->OpenCursor();
            target->KeepRecordIDs = true;
            target->NoTriggers = true;
            target->SetIndexPos(PhysicalOrder);
            SetIndexName(indexName);
            std::vector<Integer> positions;
            for (Integer p = 1; p <= FieldCount(); ++p)
                positions.push_back(p);
            written = CopyRecordsTo(*target.Cursor, true, false, positions, GetRecordCount());
            target->SetLastAutoIncID(fTable->DataFile().GetLastAutoIncID());
            target->Table()->DataFile().SetLastRecordID(fTable->DataFile().GetLastRecordID());
            target->CloseCursor();
            CloseCursor();
        } catch (...) {
            CloseCursor(true);
            target->CloseCursor(true);
            if (work->DataTableExists(workName, false, false))
                work->DeleteDataTable(workName);
            throw;
        }
    }
    const AnsiString backups[3] = {engine.TableDataBackupExtension, engine.TableIndexBackupExtension,
                                   engine.TableBlobBackupExtension};
    const AnsiString none[3];
    fDatabase->SwitchDataTable(TableName(), *work, workName, suppressBackups || fDatabase->GetInMemory() ? none : backups);
    return written;
}

// --- Copying into another table -------------------------------------------------------------------------

// The destination database: this one when empty; in a database server's session a database by name, whose
// folder and the user's rights the session gives (the right to create is required); an in-memory
// database's name; otherwise a folder.
TDataDirectory* TDataCursor::CopyDestination(const AnsiString& destination, bool& opened) {
    TDataSession& session = Session();
    AnsiString name = destination;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    opened = false;
    if (session.GetIsServer()) {
        name = StringReplace(name, "\\", "", rfReplaceAll);
        if (name.empty())
            name = fDatabase->Name();
        AnsiString folder = name;
        session.DoGetPath(name, folder);
        TDataDirectory* database = session.OpenDataDirectory(name, folder, false);
        opened = true;
        Cardinal rights = database->Rights;
        session.DoGetRights(name, rights);
        database->Rights = rights;
        try {
            session.DoCheckRights(*database, 4 /* the right to create */);
        } catch (...) {
            session.CloseDataDirectory(database);
            throw;
        }
        return database;
    }
    if (Trim(name).empty())
        return fDatabase;
    if (MemoryDirectory(name)) {
        name = StringReplace(name, "\\", "", rfReplaceAll);
        AnsiString folder;
        session.DoGetPath(name, folder);
        opened = true;
        return session.OpenDataDirectory(Trim(name), folder, false);
    }
    opened = true;
    return session.OpenDataDirectory(name, name, false);
}

// The structure of a copy of what the cursor shows: its logical fields that are not hidden, numbered anew by
// position, calculated values becoming stored ones; with copyIndexes each index whose fields are all copied
// (its field numbers following the new numbering), else the record-ID index alone. positions receives the
// cursor's position of each copied field.
void TDataCursor::CopyStructure(TTableStructure& structure, TTextIndexParams& text, std::vector<Integer>& positions,
                                bool copyIndexes) {
    CurrentStructure(structure, text);
    structure.Fields.clear();
    positions.clear();
    std::vector<Word> physicalNumbers;
    for (Integer p = 1; p <= FieldCount(); ++p) {
        TFieldDefinition field = GetFieldDefinitionByPos(p);
        if (field_mapping::Hidden(field))
            continue;
        physicalNumbers.push_back(field.Calculated ? 0 : field_mapping::SourceNumber(field));
        field.Calculated = 0;
        std::memset(field.InMemory, 0, sizeof field.InMemory);
        field.FieldNumber = Word(structure.Fields.size() + 1);
        field.Offset = 0;
        structure.Fields.push_back(field);
        positions.push_back(p);
    }
    auto remap = [&](const TIndexDefinition& index, TIndexDefinition& copy) {
        copy = index;
        for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i) {
            const Word number = index.KeyFields[i];
            if (number == RecordIDFieldNumber || number == RecordHashFieldNumber)
                continue;
            const auto at = std::find(physicalNumbers.begin(), physicalNumbers.end(), number);
            if (at == physicalNumbers.end())
                return false;
            copy.KeyFields[i] = Word(at - physicalNumbers.begin() + 1);
        }
        return true;
    };
    structure.Indexes.clear();
    structure.FullTextIndex = MakeFullTextIndex();
    if (!copyIndexes) {
        structure.Indexes.push_back(TIndexDefinition{});
        return;
    }
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        TIndexDefinition copy;
        if (remap(fTable->IndexFile().GetIndexDefinition(slot), copy))
            structure.Indexes.push_back(copy);
        else if (slot == 0)
            structure.Indexes.push_back(TIndexDefinition{});
    }
    TIndexDefinition fullText;
    if (remap(fTable->IndexFile().GetIndexDefinition(FullTextSlot), fullText))
        structure.FullTextIndex = fullText;
}

void TDataCursor::CopyTable(const AnsiString& destination, const AnsiString& tableName, bool copyIndexes,
                            bool progressWanted) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::CopyTable(*this, destination, tableName, copyIndexes, progressWanted);
    bool opened = false;
    TDataDirectory* target = CopyDestination(destination, opened);
    const bool locked = !Exclusive && !fNoLock && fTable->LockEntry() &&
                        !(fTable->LockEntry()->LockState() & TableReadLocked);
    try {
        // On a database server a copy made over a table that is already there drops that table: it needs the
        // right to drop besides the right to create.
        if (Session().GetIsServer() && target->DataTableExists(tableName, false, false))
            Session().DoCheckRights(*target, drDrop);
        if (locked && fTable->ReadLockTable())
            ForceRefresh();
        TTableStructure structure;
        TTextIndexParams text;
        std::vector<Integer> positions;
        CopyStructure(structure, text, positions, copyIndexes);
        detail::TWorkCursor copy(*target);
        copy->SetTableName(tableName);
        copy->SetErrorTableName(TableName());
        copy->Exclusive = true;
        copy->CreateTable(structure, true, false, &text);
        copy->OpenCursor();
        copy->KeepRecordIDs = true;
        copy->NoTriggers = true;
        copy->SetIndexPos(PhysicalOrder);
        try {
            CopyRecordsTo(*copy.Cursor, false, true, positions, GetRecordCount());
            copy->SetLastAutoIncID(fTable->DataFile().GetLastAutoIncID());
            copy->Table()->DataFile().SetLastRecordID(fTable->DataFile().GetLastRecordID());
            copy->CloseCursor();
        } catch (...) {
            copy->CloseCursor(true);
            throw;
        }
    } catch (...) {
        if (locked)
            fTable->ReadUnlockTable();
        if (opened)
            Session().CloseDataDirectory(target);
        throw;
    }
    if (locked)
        fTable->ReadUnlockTable();
    if (opened)
        Session().CloseDataDirectory(target);
}

// --- Headers and statistics -----------------------------------------------------------------------------

Int64 TDataCursor::GetBlobSpaceUsed() {
    CheckOpen();
    if (fRemote)
        RaiseRemoteNotBuilt();
    if (!fTable->HasBlobs())
        return 0;
    return Reading(false, [&] {
        const Integer blockSize = fTable->DataFile().GetBlobBlockSize();
        const Integer capacity = blockSize - BlockHeaderSize;
        Int64 bytes = 0;
        std::vector<Byte> record;
        for (Integer n = 1; n <= fTable->DataFile().GetPhysicalRecords(); ++n) {
            ReadTableRecord(n, record);
            for (const TFieldDefinition& field : fTable->DataFile().Fields()) {
                Integer first = 0;
                std::memcpy(&first, record.data() + field.Offset + 1, sizeof first);
                if (field.DataType != ntBlob || record[field.Offset] == 0 || first <= 0)
                    continue;
                TBlock* block = nullptr;
                if (!GetBlock(first, 1, block))
                    throw TRestartRead{};
                const Integer total = block->GetTotalLength();
                fTable->PutBlock(block);
                if (total > 0 && capacity > 0)
                    bytes += (Int64(total) + capacity - 1) / capacity * blockSize;
            }
        }
        return bytes;
    });
}

bool TDataCursor::GetIndexHeader(TIndexHeader& header) const {
    if (!fOpen || !fTable)
        return false;
    header = fTable->GetIndexHeader();
    return true;
}

bool TDataCursor::GetBlobHeader(TBlobHeader& header) const {
    if (!fOpen || !fTable)
        return false;
    header = fTable->GetBlobHeader();
    return true;
}

Integer TDataCursor::GetPhysicalRecordsUsed() const {
    CheckOpen();
    return fTable->DataFile().GetPhysicalRecords();
}

Integer TDataCursor::GetPhysicalPagesUsed() const {
    CheckOpen();
    return fTable->IndexFile().GetIOBlocksUsed();
}

Integer TDataCursor::GetPhysicalBlocksUsed() const {
    CheckOpen();
    return fTable->HasBlobs() ? fTable->BlobFile().GetIOBlocksUsed() : 0;
}

// The header's other members follow the table; the password and the encryption cannot change here, as
// the stored bytes would stay enciphered under the old key.
void TDataCursor::UpdateDataHeader(Cardinal localeID, Word userMajorVersion, Word userMinorVersion,
                                   Integer lastAutoIncValue, const AnsiString& description, const AnsiString& password,
                                   bool encrypted, Integer indexPageSize) {
    CheckWritable();
    if (fRemote)
        RaiseRemoteNotBuilt();
    TDataFile& file = fTable->DataFile();
    if (encrypted != file.GetEncrypted() || (encrypted && password != fTable->GetPassword()))
        RaiseError(VANTOR_INVALIDPASSWORD);
    const TMD5Digest check = encrypted ? TDataTable::GetDigestForPassword(password) : TMD5Digest{};
    file.UpdateHeader(localeID, userMajorVersion, userMinorVersion, encrypted, check, description, indexPageSize,
                      file.GetBlobBlockSize(), lastAutoIncValue);
    FlushBuffers(false, false, true, false, false);
}

void TDataCursor::GetDataHeader(TDataHeader& header, AnsiString& password) {
    password.clear();
    if (fRemote)
        return TRemoteCursor::GetDataHeader(*this, header, password);
    if (fOpen && fTable) {
        header = fTable->GetDataHeader();
        if (header.Encrypted)
            if (TDataPassword* known = Session().CheckForDigest(header.PasswordCheck))
                password = known->Password();
        return;
    }
    ReadClosedDataHeader(header, password);
}

AnsiString TDataCursor::GetDescription() {
    TDataHeader header;
    AnsiString password;
    GetDataHeader(header, password);
    return GetShortText(header.Description, MaxDescriptionLength);
}

TDateTime TDataCursor::GetLastUpdated() {
    TDataHeader header;
    AnsiString password;
    GetDataHeader(header, password);
    return header.LastUpdated + LastUpdatedShift;
}

bool TDataCursor::GetEncrypted() {
    TDataHeader header;
    AnsiString password;
    GetDataHeader(header, password);
    return header.Encrypted != 0;
}

AnsiString TDataCursor::GetPassword() {
    TDataHeader header;
    AnsiString password;
    GetDataHeader(header, password);
    return password;
}

// The first 512 bytes of a closed table's data file: a current header must carry the engine's signature
// (or the default one); an older one is converted as the upgrade reads it. An encrypted table needs a
// password the session holds or is given.
void TDataCursor::ReadClosedDataHeader(TDataHeader& header, AnsiString& password) {
    TDataEngine& engine = Session().Engine();
    fDatabase->RecoverDataTable(fTableName);
    TEngineFile file(&engine);
    file.FileName = fDatabase->Path() + fTableName + engine.TableDataExtension;
    file.InMemory = fDatabase->GetInMemory();
    file.ReadOnly = true;
    if (!file.Exists())
        RaiseError(VANTOR_OSENOENT);
    file.OpenFile();
    Byte image[DataHeaderSize] = {};
    file.LockFile();
    const Integer got = file.ReadFrom(0, image, DataHeaderSize, true);
    file.UnlockFile();
    file.CloseFile();
    const Byte version = got > 8 ? image[8] : 0xFF;
    if (!ValidVersion(version))
        RaiseError(VANTOR_BADSIGNATURE);
    if (version == TableFormatVersion) {
        if (got < DataHeaderSize)
            RaiseError(VANTOR_BADSIGNATURE);
        std::memcpy(&header, image, DataHeaderSize);
        const TMD5Digest& signature = engine.EngineSignatureDigest();
        const TMD5Digest standard = MD5String("VANTOR_SIG");
        if (std::memcmp(header.Signature, signature.data(), 16) != 0 &&
            std::memcmp(header.Signature, standard.data(), 16) != 0)
            RaiseError(VANTOR_BADSIGNATURE);
    } else {
        ConvertOldDataHeader(image, got, header);
    }
    while (header.Encrypted) {
        if (TDataPassword* known = Session().CheckForDigest(header.PasswordCheck)) {
            password = known->Password();
            return;
        }
        if (!Session().AskForPassword())
            RaiseError(VANTOR_NOTSUFFTABLERIGHTS);
    }
}
