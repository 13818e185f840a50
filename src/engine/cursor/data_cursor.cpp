/*
 * Opens and closes a cursor on one table, keeps it in step with changes made by others, and moves
 * field values in and out of record buffers. OpenCursor gets the shared table, AttachTable sizes
 * buffers and layouts from it, and an index is then chosen before the cursor is positioned. Reads
 * run under TReadLock, which compares the table's update stamps with those last seen and calls
 * CatchUp when they differ. Index page access throws TRestartRead when the table changed
 * underneath, and CatchUp starts again on it. A remote cursor branches off early in the methods
 * that support it.
 */
#include "engine/cursor/data_cursor.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_parser.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/field_helpers.h"
#include "engine/expr/exp_verifier.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/read_ahead.h"
#include "platform/rtl/sysutils.h"

// --- Page access of one index ------------------------------------------------------------------------

TDataCursor::TPages::TPages(TDataCursor& cursor, TDataTable& table, Byte slot)
    : fCursor(cursor), fTable(table), fSlot(slot) {}

// The root is looked up by slot in the index file for each call, so a root replaced during a tree
// change is seen at once.
Integer TDataCursor::TPages::RootPageNumber() { return fTable.IndexFile().GetRootPageNumber(fSlot); }

void TDataCursor::TPages::SetRootPageNumber(Integer number) { fTable.IndexFile().SetRootPageNumber(fSlot, number); }

// Fetches a page through the table's cache on behalf of this cursor. A failed fetch becomes an
// exception, so tree code needs no check after each page and the read unwinds to a point that can
// start over. The page stays with the caller until PutPage.
TPageData* TDataCursor::TPages::GetPage(Integer number) {
    TPage* page = nullptr;
    if (!fTable.GetPage(&fCursor, fSlot, number, page))
        throw TRestartRead{};
    return page;
}

void TDataCursor::TPages::PutPage(TPageData* page) { fTable.PutPage(static_cast<TPage*>(page)); }

// The number is allocated first because the page is then fetched by it like an existing one.
// Marking it modified gets it written even if the caller changes nothing more; the caller hands it
// back with PutPage.
TPageData* TDataCursor::TPages::NewPage(Integer& number) {
    number = fTable.AllocatePageNumber(fSlot);
    TPageData* page = GetPage(number);
    page->SetModified(true);
    return page;
}

// Also hands the page back, so the caller must not call PutPage for it again or use the pointer
// afterwards.
void TDataCursor::TPages::FreePage(TPageData* page, Integer number) {
    fTable.ReleasePageNumber(fSlot, number);
    PutPage(page);
}

// The header holds the next page number, one above the last: a NextPage of 8 gives 7.
Integer TDataCursor::TPages::PagesInUse() { return fTable.IndexFile().Header().NextPage - 1; }

void TDataCursor::TPages::RaiseError(Word code) { fTable.RaiseError(code); }

void TDataCursor::TPages::PrefetchPageEntry(Integer number) { fTable.IndexFile().PrefetchEntry(number); }

void TDataCursor::TPages::PrefetchPageHead(Integer number) { fTable.IndexFile().PrefetchBufferHead(number); }

// --- Read lock of one read operation -----------------------------------------------------------------

TDataCursor::TReadLock::TReadLock(TDataCursor& cursor, bool step) : fCursor(cursor) {
    TDataTable* table = cursor.fTable;
    // A closed cursor, exclusive use, a read-only file or a table without a lock entry needs no
    // read lock. Counting it as held makes the destructor leave everything alone.
    if (!table || cursor.Exclusive || cursor.fNoLock || !table->LockEntry()) {
        fHeld = true; // nothing to release
        return;
    }
    // Remembers whether the lock was there before this read. Nested reads under HoldReadLock find
    // it set, so only the outermost lock releases it.
    fHeld = table->LockEntry()->LockState() & TableReadLocked;
    bool changed = false;
    // Strict change detection takes the lock for every read. Otherwise a step trusts the stamps in memory,
    // and another read takes the lock only when the data header's stamp on disk has moved (or a callback
    // filter is to be asked again): what the caches hold is then current, and a read of the file takes
    // the lock first (the caches ask for it on a miss). Under this table's table lock no other process
    // writes it.
    const bool callbacksAgain = cursor.AsksCallbacksAgain();
    // Example without strict detection: a step gives false here and relies on the stamp comparison
    // below, while another read locks if the lock is held, a callback must be asked again, or the
    // unlocked table's stamp moved on disk.
    const bool locking =
        cursor.Session().StrictChangeDetection() ||
        (!step && (fHeld || callbacksAgain || (!table->TableIsLocked() && table->DataFile().StampMovedOnDisk())));
    if (locking)
        changed = table->ReadLockTable();
    // A callback's answer can change at any time: its filter is run again on every read lock, unless its
    // result is kept (then, like an expression's, it is rebuilt when the table changed).
    const bool callbacks =
        locking && !fHeld && !cursor.fUpdatingFilters && !cursor.fFilterCommand && callbacksAgain;
    // StampsChanged is needed besides the lock's own answer: another cursor on the same shared
    // table may have moved the stamps in memory without this read locking anything.
    if (changed || cursor.StampsChanged() || callbacks)
        cursor.CatchUp();
}

// Releases the read lock when this read took it, at its start or on a cache miss.
TDataCursor::TReadLock::~TReadLock() {
    TDataTable* table = fCursor.fTable;
    if (!fHeld && table && table->LockEntry() && (table->LockEntry()->LockState() & TableReadLocked))
        table->ReadUnlockTable();
}

// Keeps a TReadLock object alive beyond one read. A second call while one is held changes nothing,
// so holds do not nest and one ReleaseReadLock ends them.
void TDataCursor::HoldReadLock() {
    if (!fReadHold && fOpen && !fRemote)
        fReadHold = std::make_unique<TReadLock>(*this);
}

void TDataCursor::ReleaseReadLock() {
    fReadHold.reset();
}

// The lock must really go before it is taken again, or waiting writers would stay blocked. Taking
// it again catches up with what they wrote, so the range, filters and position may have been
// refreshed on return.
void TDataCursor::PauseReadLock() {
    if (!fReadHold)
        return;
    fReadHold.reset();
    HoldReadLock();
}

// --- Construction ------------------------------------------------------------------------------------

namespace {
// The table caches ask the cursor that reads how far to read ahead.
Integer ReadAheadRecordsOf(TDataCursor* cursor, Integer maximum, Byte direction) {
    return cursor->GetNumReadAheadRecords(maximum, direction);
}
Integer ReadAheadBlocksOf(TDataCursor* cursor, Integer maximum) {
    return cursor->GetNumReadAheadBlocks(maximum);
}
} // namespace

TDataCursor::TDataCursor(TDataDirectory& database)
    : fDatabase(&database), fRangeBegin(MaxKeySize, 0), fRangeEnd(MaxKeySize, 0),
      fFilterServices(std::make_unique<TFilterServices>(*this)) {
    // A function-local static is initialised once per process, so the first cursor installs the
    // two read-ahead functions and later ones skip it. The functions serve all cursors because the
    // reading cursor is passed to them.
    static const bool readAheadInstalled =
        (SetReadAheadFunctions(ReadAheadRecordsOf, ReadAheadBlocksOf), true);
    (void)readAheadInstalled;
    database.AddDataCursor(this);
    if (database.GetIsRemote()) {
        try {
            TRemoteCursor::Create(*this);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the
            // registration made above has to be undone here; otherwise the database would keep a
            // pointer to a dead cursor.
            database.RemoveDataCursor(this);
            throw;
        }
    }
}

TDataCursor::~TDataCursor() {
    fDatabase->RemoveDataCursor(this);
    try {
        Reset();
    } catch (...) {
        // A close that fails while the cursor goes leaves nothing to report to.
    }
}

// The close comes first because a remote close still uses the remote state. CloseCursor returns
// early on a closed cursor, so callbacks set while it was closed are cleared here.
void TDataCursor::Reset() {
    CloseCursor(true);
    if (fRemote)
        TRemoteCursor::Free(*this);
    ClearCallbacks();
}

TDataSession& TDataCursor::Session() const { return fDatabase->Session(); }

AnsiString TDataCursor::GetProperDataDirectoryName() const { return fDatabase->GetProperDataDirectoryName(); }

void TDataCursor::RaiseError(Word code, const AnsiString& field, const AnsiString& index) const {
    Session().Engine().RaiseError(code, Session().GetRemoteLocation(), "", GetProperDataDirectoryName(),
                                  GetProperTableName(), field, index);
}

// The name decides which files are opened, so it cannot change under an open cursor. It is reduced
// to its root using the engine's data extension.
void TDataCursor::SetTableName(const AnsiString& name) {
    if (fOpen)
        RaiseError(VANTOR_TABLEOPEN);
    fTableName = TableFileRoot(name, Session().Engine().TableDataExtension);
}

// Sets the name that errors show instead of the real one, for instance for a work table standing
// in for a user's table. GetProperTableName falls back to the real name while this is empty.
void TDataCursor::SetErrorTableName(const AnsiString& name) {
    fDisplayName = TableFileRoot(name, Session().Engine().TableDataExtension);
}

void TDataCursor::RaiseRemoteNotBuilt() const {
    Session().Engine().RaiseError(VANTOR_REMOTEINVREQUEST, Session().GetRemoteLocation(), "",
                                  GetProperDataDirectoryName(), GetProperTableName());
}

void TDataCursor::CheckOpen() const {
    if (!fOpen || !fTable)
        RaiseError(VANTOR_NOCURRREC);
}

// fNoLock comes from the file's read-only attribute, so such a table is refused even if ReadOnly
// was set back to false after opening.
void TDataCursor::CheckWritable() const {
    CheckOpen();
    if (ReadOnly || fNoLock)
        RaiseError(VANTOR_OSEACCES);
}

// --- Opening and closing -----------------------------------------------------------------------------

void TDataCursor::OpenCursor() {
    if (fOpen)
        return;
    if (fRemote)
        return TRemoteCursor::Open(*this);
    // Until an index is selected this value makes RefreshAfterChange skip range, filters and
    // position, none of which exist yet.
    fIndexSlot = NoIndexYet;
    fShared = fRepairing ? fDatabase->OpenDataTableForRepair(fTableName, fDisplayName, fRepairReadOnly)
                         : fDatabase->OpenDataTable(fTableName, fDisplayName, Exclusive, Temporary, LiveResult,
                                                    SourceCursor, Internal, true);
    // Set before the table is attached because CloseCursor does nothing on a cursor that is not
    // open; the catch block below relies on it to hand the shared table back.
    fOpen = true;
    try {
        AttachTable();
        // A table opened for repair is not positioned: its headers and indexes are not trusted yet.
        if (fRepairing) {
            ReadOnly = fTable->ReadOnly();
            return;
        }
        if (fTable->ReadOnly() || fNoLock)
            ReadOnly = true;
        // Missing or old indexes are rebuilt before one is selected, since positioning reads the
        // index tree.
        if (fTable->IndexMissing())
            RebuildMissingIndex();
        RebuildOldWideIndexes();
        // A source cursor walks in physical record order; any other starts on slot 0, the primary
        // index.
        InternalSetIndexPos(SourceCursor ? PhysicalOrder : 0);
        SetToBegin();
    } catch (...) {
        // Discarding also suppresses a pending word-parameter error, so the exception that stopped
        // the opening is the one rethrown.
        CloseCursor(true);
        throw;
    }
}

void TDataCursor::AttachTable() {
    fTable = fShared->Storage();
    if (!fTable)
        RaiseError(VANTOR_OSENOENT);
    fNoLock = fTable->ReadOnlyAttribute();
    // Must come before the buffers are made, as it sets fRecordSize. The stamps are taken next,
    // before any record or index is read, so a later change shows up as a difference.
    GetPhysicalFields();
    SynchLastUpdateStamps();
    fCurrent.assign(std::size_t(fRecordSize), 0);
    fOriginal.assign(std::size_t(fRecordSize), 0);
    fWork.assign(std::size_t(fRecordSize), 0);
    fRangeActive = false;
    fIndexSlot = NoIndexYet;
}

void TDataCursor::CloseCursor(bool discard) {
    if (!fOpen)
        return;
    fHeldLocks.clear();
    FreeCachedUpdates();
    if (fRemote)
        TRemoteCursor::Close(*this);
    // Changed word-splitting parameters go to the table; a failure is reported once the cursor is closed.
    std::exception_ptr failure;
    // The parameters must be written while the table is still attached. This is tried on a
    // discarding close too, but its error is then dropped; otherwise the error waits until
    // everything has been released.
    if (fTextParamsModified && fTable && !ReadOnly && !fNoLock && !fRemote) {
        try {
            WriteTextIndexParams();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    fTextParamsLoaded = fTextParamsModified = false;
    fStopWords.clear();
    // Has to go before fTable is cleared: the lock's destructor reaches the table through the
    // cursor and would release nothing without it.
    fReadHold.reset();
    DropAllFilters();
    FreeAllBlobs(true, true); // a server's cursor lets its values go as it closes
    fOpen = false;
    fUnflushedWrites = false;
    fPosition = TIndexPosition{};
    fCurrent.clear();
    fOriginal.clear();
    fWork.clear();
    fRangeActive = false;
    fBof = fEof = true;
    // The pointer is moved to a local and the members are cleared first, so the cursor is already
    // in its closed state if closing the shared table throws.
    TDirectoryTable* shared = fShared;
    fShared = nullptr;
    fTable = nullptr;
    fFields.clear();
    fFieldsByNumber.clear();
    fSlotLayouts.clear();
    fRecordSize = 0;
    fIndexSlot = NoIndexYet;
    ClearCallbacks();
    if (shared)
        fDatabase->CloseDataTable(shared, discard, LiveResult, SourceCursor, Internal);
    if (failure && !discard)
        std::rethrow_exception(failure);
}

void TDataCursor::Refresh() {
    CheckOpen();
    // The local branch needs little work of its own, since starting a read already compares stamps
    // and catches up.
    if (fRemote)
        return TRemoteCursor::Refresh(*this);
    return Reading(false, [&] {
        // A refresh asks the callbacks whose results are kept again (the others were asked by the lock).
        if (HasCallbackFilters() && !AsksCallbacksAgain())
            CatchUp();
    });
}

void TDataCursor::GetPhysicalFields() {
    // Takes a copy, because the cursor's logical field list can later be mapped differently while
    // the table's own definitions stay as they are.
    fFields = fTable->DataFile().Fields();
    fRecordSize = fTable->DataFile().GetRecordSize();
    fHasConstraints = fHasDefaults = fHasAutoInc = false;
    SetFieldOrigins();
    for (const TFieldDefinition& field : fFields) {
        if (field.DataType == ntInteger && field.SubType == sbAutoInc)
            fHasAutoInc = true;
        if (field.Required || !field.MinValueText().empty() || !field.MaxValueText().empty())
            fHasConstraints = true;
        if (!field.DefaultValueText().empty())
            fHasDefaults = true;
    }
    // Needed after fFields is replaced: the map holds pointers into that vector.
    MapFieldNumbers();
    RefreshLayouts();
}

// The logical fields by their numbers, for the field nodes of filters.
void TDataCursor::MapFieldNumbers() {
    fFieldsByNumber.clear();
    for (const TFieldDefinition& field : fFields) {
        // Numbers may have gaps, so the map grows to the highest one and leaves null in between.
        // Fields numbered 1, 2 and 5 give six entries, with null at 0, 3 and 4; a lookup must
        // allow for null.
        if (field.FieldNumber >= fFieldsByNumber.size())
            fFieldsByNumber.resize(std::size_t(field.FieldNumber) + 1, nullptr);
        fFieldsByNumber[field.FieldNumber] = &field;
    }
}

void TDataCursor::RefreshLayouts() {
    // Keys are built from stored records, so the layouts use the table's physical fields and not
    // the cursor's mapping.
    const auto& fields = fTable->DataFile().Fields();
    Cardinal locale = fTable->DataFile().GetLocaleID();
    fSlotLayouts.assign(IndexSlotCount, TKeyLayout{});
    // The bound is inclusive because slot 0 is the primary index: an index count of 2 fills slots
    // 0, 1 and 2. Unused slots keep an empty layout.
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot)
        fSlotLayouts[std::size_t(slot)] =
            MakeKeyLayout(fTable->IndexFile().GetIndexDefinition(slot), fields.data(), Integer(fields.size()), locale);
    fSlotLayouts[FullTextSlot] = MakeKeyLayout(fTable->IndexFile().GetIndexDefinition(FullTextSlot), fields.data(),
                                               Integer(fields.size()), locale, true);
}

void TDataCursor::SynchLastUpdateStamps() {
    fStamps[0] = fTable->GetLastDataUpdateStamp();
    fStamps[1] = Cardinal(fTable->GetLastIndexUpdateStamp());
    fStamps[2] = fTable->GetLastBlobUpdateStamp();
}

bool TDataCursor::StampsChanged() const {
    // Nobody else can change an exclusive table, and a read-only one is not watched, so both skip
    // the comparison.
    if (Exclusive || fNoLock)
        return false;
    // Tests for difference rather than for a greater value, so the stamps need no order. Any one
    // of data, index or BLOB moving is enough.
    return fStamps[0] != fTable->GetLastDataUpdateStamp() ||
           fStamps[1] != Cardinal(fTable->GetLastIndexUpdateStamp()) ||
           fStamps[2] != fTable->GetLastBlobUpdateStamp();
}

void TDataCursor::CatchUp() {
    // Starts over when pages change during the refresh. Attempts 0 to 8 make nine tries; a restart
    // on the ninth raises index corruption instead of looping for ever. Other exceptions pass
    // straight through.
    for (int attempt = 0;; ++attempt) {
        try {
            RefreshAfterChange();
            return;
        } catch (const TRestartRead&) {
            if (attempt >= 8)
                RaiseError(VANTOR_INDEXCORRUPT);
        }
    }
}

void TDataCursor::RefreshAfterChange() {
    // The old leaf copy and the remembered first-record read may no longer match the table;
    // clearing the flag and moving the serial keeps later steps from using them.
    fLeafFresh = false;
    ++fMoveSerial;
    // Taken before the rebuild, so a change that arrives while it runs differs from these stamps
    // and causes another catch-up.
    SynchLastUpdateStamps();
    if (fIndexSlot == NoIndexYet)
        return;
    // The range and filters come first because the current record is looked for among the records
    // they leave visible.
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
}

// --- Fields ------------------------------------------------------------------------------------------

const TFieldDefinition& TDataCursor::GetFieldDefinitionByPos(Integer position) const {
    // Positions count from 1, so 0 and the negative pseudo-field positions are refused; callers
    // handle the pseudo-fields first.
    if (position < 1 || position > FieldCount())
        RaiseError(VANTOR_OUTOFRANGE, IntToStr(position));
    return fFields[std::size_t(position - 1)];
}

const TFieldDefinition& TDataCursor::GetFieldDefinitionByName(const AnsiString& name) const {
    for (const TFieldDefinition& field : fFields)
        if (SameText(field.Name(), name))
            return field;
    RaiseError(VANTOR_OUTOFRANGE, name);
}

bool TDataCursor::FieldExists(const AnsiString& name) const {
    return std::any_of(fFields.begin(), fFields.end(), [&](const auto& f) { return SameText(f.Name(), name); });
}

namespace {

bool IsPseudoField(Integer position) { return position == RecordIDPosition || position == RecordHashPosition; }

// The record ID or the record hash of the header, never null.
bool ReadPseudoField(Integer position, const Byte* record, void* value) {
    // The header keeps the 4-byte record ID at bytes 5 to 8 and the 16-byte hash at bytes 9 to 24.
    // A null destination copies nothing.
    if (value)
        std::memcpy(value, record + (position == RecordIDPosition ? 5 : 9), position == RecordIDPosition ? 4 : 16);
    return true;
}

// A field is one flag byte at its offset followed by DataSize bytes of data. The data is copied
// even when the flag says null, so callers must go by the result. A null destination asks for the
// flag alone.
bool ReadField(const TFieldDefinition& field, const Byte* record, void* value) {
    if (value)
        std::memcpy(value, record + field.Offset + 1, field.DataSize);
    return record[field.Offset] != 0;
}

} // namespace

bool TDataCursor::GetField(Integer position, const Byte* record, void* value) const {
    if (IsPseudoField(position))
        return ReadPseudoField(position, record, value);
    return ReadField(GetFieldDefinitionByPos(position), record, value);
}

void TDataCursor::PutField(Integer position, Byte* record, const void* value, bool internal) const {
    if (IsPseudoField(position))
        return; // kept by the engine
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    if (field.Calculated && !internal)
        return;
    StoreField(field, record, value);
    // Skipped when the field written is itself calculated, so storing a calculated result does not
    // set off another calculation.
    if (fHasCalculated && !field.Calculated)
        CalculateExpressionFields(record);
}

Integer TDataCursor::PhysicalFieldCount() const {
    CheckOpen();
    return Integer(fTable->DataFile().Fields().size());
}

const TFieldDefinition& TDataCursor::GetPhysicalFieldDefinition(Integer number) const {
    CheckOpen();
    const std::vector<TFieldDefinition>& fields = fTable->DataFile().Fields();
    if (number < 1 || number > Integer(fields.size()))
        RaiseError(VANTOR_OUTOFRANGE, IntToStr(number));
    return fields[std::size_t(number - 1)];
}

bool TDataCursor::GetPhysicalField(Integer number, const Byte* record, void* value) const {
    if (IsPseudoField(number))
        return ReadPseudoField(number, record, value);
    return ReadField(GetPhysicalFieldDefinition(number), record, value);
}

void TDataCursor::PutPhysicalField(Integer number, Byte* record, const void* value) const {
    if (IsPseudoField(number))
        return; // kept by the engine
    // A table's own fields are never calculated.
    StoreField(GetPhysicalFieldDefinition(number), record, value);
    // The cursor may map calculated fields on top of the physical ones, and these depend on the
    // bytes just written.
    if (fHasCalculated)
        CalculateExpressionFields(record);
}

// Wide text is written as the characters up to its closing zero character, without trailing blanks
// (as an ordinary string), in the field's character case.
void TDataCursor::StoreWideText(const TFieldDefinition& field, Byte* data, const Byte* text) const {
    // Lengths here are in bytes, two to a character. "AB" with two trailing blanks is 8 bytes; the
    // loop drops the pairs at 6 and 4 and leaves 4. No closing zero is written, so the caller must
    // have cleared the field first.
    Integer length = WideTextLength(text, std::max<Integer>(field.DataSize - 1, 0));
    while (length > 0 && WideCharAt(text, length - 2) == u' ')
        length -= 2;
    std::memcpy(data, text, std::size_t(length));
    if (field.CharCase == 1 || field.CharCase == 2)
        ChangeWideTextCase(data, length, field.CharCase == 2);
}

void TDataCursor::StoreField(const TFieldDefinition& field, Byte* record, const void* value) const {
    Byte* data = record + field.Offset + 1;
    // A null pointer stores NULL. Other types are zeroed so that equal NULLs have equal bytes; a
    // BLOB field's bytes name its block chain or open value and are left in place.
    if (!value) {
        if (field.DataType != ntBlob)
            std::memset(data, 0, field.DataSize);
        record[field.Offset] = 0;
        return;
    }
    switch (field.DataType) {
    case ntString: {
        // Clearing the whole field first supplies the closing zero and leaves no remains of a
        // longer old value behind the new text.
        std::memset(data, 0, field.DataSize);
        if (field.SubType == sbWide) {
            StoreWideText(field, data, static_cast<const Byte*>(value));
            // An empty wide text is stored as NULL; both bytes are checked because either half of
            // a valid first character may be zero.
            record[field.Offset] = data[0] != 0 || data[1] != 0 ? 1 : 0;
            break;
        }
        const char* text = static_cast<const char*>(value);
        // One byte is kept for the closing zero: with a DataSize of 11, a 14-character text is cut
        // to 10.
        std::size_t length = strnlen(text, std::size_t(std::max<Integer>(field.DataSize - 1, 0)));
        // Trailing blanks are dropped except in a fixed-length field: "ab" followed by two blanks
        // is stored as "ab".
        if (field.SubType != sbFixed)
            while (length > 0 && text[length - 1] == ' ')
                --length;
        std::memcpy(data, text, length);
        if (field.CharCase == 1 || field.CharCase == 2) {
            // Without an attached table there is no locale to ask, so 0 is used.
            Cardinal locale = fTable ? fTable->DataFile().GetLocaleID() : 0;
            if (field.CharCase == 1)
                OSLowerString(locale, reinterpret_cast<char*>(data));
            else
                OSUpperString(locale, reinterpret_cast<char*>(data));
        }
        // Text that is empty, or was all blanks before trimming, counts as NULL.
        record[field.Offset] = data[0] != 0 ? 1 : 0;
        break;
    }
    case ntBoolean: {
        Word flag = 0;
        // Copied through a local because a field's place in the record need not be aligned. Any
        // non-zero value becomes 1, so true has a single stored form: 0xFFFF is stored as 1.
        std::memcpy(&flag, value, sizeof flag);
        flag = flag != 0 ? 1 : 0;
        std::memcpy(data, &flag, sizeof flag);
        record[field.Offset] = 1;
        break;
    }
    case ntFloat: {
        // Negative zero is stored as zero: equal values keep equal bytes, which keys, DISTINCT and the
        // set operations compare.
        double number = 0;
        std::memcpy(&number, value, sizeof number);
        if (number == 0.0) number = 0.0;
        std::memcpy(data, &number, sizeof number);
        record[field.Offset] = 1;
        break;
    }
    default:
        // Copies the declared size without looking at the value, so the caller's buffer must hold
        // at least DataSize bytes.
        std::memcpy(data, value, field.DataSize);
        record[field.Offset] = 1;
        break;
    }
}

// --- Callbacks ---------------------------------------------------------------------------------------

void TDataCursor::ClearCallbacks() {
    fSteppedProgress = {};
    fLog = {};
    fProgress = {};
    fDataLost = {};
}

void TDataCursor::SetSteppedProgressCallback(TSteppedProgressCallback cb, void* userData) {
    fSteppedProgress = {std::move(cb), userData};
}

void TDataCursor::SetLogCallback(TLogCallback cb, void* userData) { fLog = {std::move(cb), userData}; }

void TDataCursor::SetProgressCallback(TProgressCallback cb, void* userData) {
    fProgress = {std::move(cb), userData};
}

void TDataCursor::SetDataLostCallback(TDataLostCallback cb, void* userData) {
    fDataLost = {std::move(cb), userData};
}

void TDataCursor::DoSteppedProgress(const AnsiString& message, Word percent) {
    if (fSteppedProgress.Function)
        fSteppedProgress.Function(fSteppedProgress.UserData, message, percent);
}

void TDataCursor::DoLog(const AnsiString& message) {
    if (fLog.Function)
        fLog.Function(fLog.UserData, message);
}

void TDataCursor::DoProgress(Word percent) {
    if (fProgress.Function)
        fProgress.Function(fProgress.UserData, percent);
}

void TDataCursor::DoDataLost(Byte cause, const AnsiString& message, bool& stopAsking, bool& continueWork) {
    // Without a callback both flags keep the values the caller put in, so the caller's starting
    // values decide what happens.
    if (fDataLost.Function)
        fDataLost.Function(fDataLost.UserData, cause, message, stopAsking, continueWork);
}

// Callbacks that are not set are skipped, so their user data stays as it was.
void TDataCursor::CheckCallbacks(void* userData) {
    if (fSteppedProgress.Function)
        fSteppedProgress.UserData = userData;
    if (fLog.Function)
        fLog.UserData = userData;
    if (fProgress.Function)
        fProgress.UserData = userData;
    if (fDataLost.Function)
        fDataLost.UserData = userData;
}

// --- Locks and flushing ------------------------------------------------------------------------------

void TDataCursor::LockRecord(Integer number) {
    CheckOpen();
    if (Exclusive || fNoLock)
        return;
    return Reading(false, [&] {
        // Number 0 means the current record. It is resolved inside the read, and the number found
        // is also the one noted below.
        if (number == 0)
            number = GetPhysicalRecordNumber();
        bool changed = fTable->LockRecord(number);
        // Noted after the table granted the lock, so a failed attempt leaves no claim behind.
        // DeleteRecord needs the note to tell this cursor's lock from another's.
        fHeldLocks.insert(number);
        // Another writer may have changed the table before the lock was granted; refreshing now
        // lets the caller edit current values.
        if (changed || StampsChanged())
            RefreshAfterChange();
    });
}

void TDataCursor::UnlockRecord(Integer number) {
    CheckOpen();
    if (Exclusive || fNoLock)
        return;
    if (fRemote)
        return TRemoteCursor::UnlockRecord(*this, number);
    if (number == 0)
        number = GetPhysicalRecordNumber();
    fTable->UnlockRecord(number);
    fHeldLocks.erase(number);
}

bool TDataCursor::RecordIsLocked() const {
    if (fRemote)
        return fRemote->LockedRecords.count(GetPhysicalRecordNumber()) != 0;
    // The table's locks are shared by its cursors, so this is also true for a record that another
    // cursor on the same table locked.
    return fTable && fTable->RecordIsLocked(GetPhysicalRecordNumber());
}

void TDataCursor::LockTable() {
    CheckOpen();
    if (Exclusive || fNoLock)
        return;
    if (fRemote)
        return TRemoteCursor::LockTable(*this);
    // A change can be reported by the lock itself or show only in the stamps; either way the
    // cursor must catch up before the caller writes.
    if (fTable->LockTable() || StampsChanged())
        RefreshAfterChange();
}

bool TDataCursor::TryLockTable() {
    CheckOpen();
    // Success without a lock: exclusive and read-only tables need none, and UnlockTable skips them
    // in the same way.
    if (Exclusive || fNoLock) return true;
    if (fRemote) return false;
    bool changed = false;
    if (!fTable->TryLockTable(changed)) return false;
    if (changed || StampsChanged()) RefreshAfterChange();
    return true;
}

void TDataCursor::UnlockTable() {
    CheckOpen();
    if (Exclusive || fNoLock)
        return;
    if (fRemote)
        return TRemoteCursor::UnlockTable(*this);
    fTable->UnlockTable();
}

bool TDataCursor::TableIsLocked() const {
    if (fRemote)
        return fRemote->TableLocked;
    return fTable && fTable->TableIsLocked();
}

bool TDataCursor::LockSemaphore(Integer number) {
    CheckOpen();
    // Unlike the record and table locks, semaphores are not skipped for an exclusive or read-only
    // cursor. Remote locking and unlocking share one request, told apart by the last argument.
    if (fRemote)
        return TRemoteCursor::LockSemaphore(*this, number, true);
    return fTable->LockSemaphore(number);
}

bool TDataCursor::UnlockSemaphore(Integer number) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::LockSemaphore(*this, number, false);
    return fTable->UnlockSemaphore(number);
}

void TDataCursor::FlushBuffers(bool evenIfExclusive, bool adjust, bool dataChanged, bool indexChanged,
                               bool blobChanged) {
    if (fRemote)
        return TRemoteCursor::FlushBuffers(*this, evenIfExclusive, adjust, dataChanged, indexChanged, blobChanged);
    CheckOpen();
    // A shared table writes its buffers now so that others can see the change; an exclusive one
    // may put it off.
    if (!Exclusive || evenIfExclusive) {
        fTable->FlushBuffers(adjust, dataChanged, indexChanged, blobChanged);
        // Inside a transaction the flag keeps its value, since changes may still be waiting;
        // outside one the flush has settled them.
        fUnflushedWrites = fUnflushedWrites && fTable->InTransaction();
    } else {
        // Only the header stamps move here. The changed buffers stay in memory, and the flag
        // records that a later flush is due.
        fTable->UpdateHeaderStamps(dataChanged, indexChanged, blobChanged);
        fUnflushedWrites = true;
        // An exclusive table keeps its changes in its caches, which write only as a whole table write;
        // once they have outgrown their size, the changes so far are written here, at the end of a
        // change, and the caches shrink back.
        if (!fTable->InTransaction() && fTable->CachesOutgrown()) {
            fTable->FlushBuffers(true, dataChanged, indexChanged, blobChanged);
            fUnflushedWrites = false;
        }
    }
    // Takes over the stamps this write has just moved, so the next read does not mistake the
    // cursor's own change for another's and refresh needlessly.
    SynchLastUpdateStamps();
}
