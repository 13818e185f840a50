#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_dataset.h"
#include "engine/cursor/field_mapping.h"
#include "engine/storage/crypto.h"
#include "engine/storage/data_file.h"

TVANTORDataSet::TVANTORDataSet(TComponent* owner) : TVANTORBaseDataSet(owner) {}

TVANTORDataSet::~TVANTORDataSet() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    SetUpdateObject(nullptr);
    FreeSpareBuffers();
}

// ---------------------------------------------------------------------------------------------------
// Handle

void TVANTORDataSet::OpenCursor(bool infoQuery) {
    fHandle = CreateHandle();
    if (!fHandle) DatabaseError(SHandleError, this);
    TVANTORBaseDataSet::OpenCursor(infoQuery);
}

void TVANTORDataSet::CloseCursor() {
    if (fCaching) {
        // Closing ends caching: the copy's changes are dropped with it.
        EndCachedUpdates();
        RestoreRangeAndFilterData();
    }
    TVANTORBaseDataSet::CloseCursor();
    if (fHandle) DestroyHandle();
    fHandle = nullptr;
}

void TVANTORDataSet::DestroyHandle() {
    if (OwnsHandle()) delete fHandle;
    fHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Opening and closing

void TVANTORDataSet::ComputeBufferLayout() {
    // The record information is read in place, so it starts at its own alignment behind the record and
    // the calculated area, whatever their sizes.
    constexpr Integer infoAlign = Integer(alignof(TRecordInfo));
    fRecordInfoOffset = (fRecordSize + CalcFieldsSize() + infoAlign - 1) / infoAlign * infoAlign;
    fBookmarkOffset = fRecordInfoOffset + Integer(sizeof(TRecordInfo));
    fRecordBufferSize = fBookmarkOffset + fBookmarkSize;
}

void TVANTORDataSet::InternalOpen() {
    ForgetLocateFields();
    fRecordSize = fHandle->RecordSize();
    fBookmarkSize = fHandle->GetBookmarkSize();
    fCanModify = !fHandle->ReadOnly;
    const bool defsCurrent = FieldDefsCurrent();
    if (!defsCurrent) {
        TDataSet::FieldDefs().SetUpdated(false);
        TDataSet::FieldDefs().Update();
        FieldDefsMade();
    }
    GetIndexInfo();
    // A statement run again with the result it gave before takes back the fields its last close kept,
    // as new ones would be made from the same definitions.
    if (!(DefaultFields() && defsCurrent && RestoreKeptFields())) {
        DiscardKeptFields();
        if (DefaultFields()) CreateFields();
    }
    BindFields(true);
    BuildFieldAccess(false);
    SetBrowseSlots();
    SetFieldDisplayLabels();
    SetFieldOrigins();
    ComputeBufferLayout();
    fOldRecord.assign(std::size_t(fRecordBufferSize), 0);
    AllocKeyBuffers();
    fHandle->SetRemoteReadSize(fRemoteReadSize);
    PrepareCursor();
    if (Filtered()) {
        fFiltersActive = true;
        ActivateFilters();
    }
    InternalFirst();
    MarkFieldsOpened();
}

void TVANTORDataSet::InternalInitFieldDefs() {
    InternalClearFieldDefs();
    for (Integer position = 1; position <= fHandle->FieldCount(); ++position) {
        const TFieldDefinition& definition = fHandle->GetFieldDefinitionByPos(position);
        if (field_mapping::Hidden(definition)) continue;
        TVANTORFieldInfo info = ConvertFieldDefinition(definition);
        AddFieldDefinition(info);
    }
}

void TVANTORDataSet::InternalClearFieldDefs() {
    TDataSet::FieldDefs().Clear();
}

void TVANTORDataSet::SetBrowseSlots() {
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        const TFieldAccess* access = field->FieldNo() > 0 ? AccessOf(field->FieldNo()) : nullptr;
        // Dates and times convert between their native forms and TDateTime on the way: they keep the
        // road through GetFieldData, as do values of another form or size than the field's buffer.
        const TFieldType type = field->DataType();
        const bool direct = access && access->Direct && access->DataSize == field->DataSize() &&
                            type != ftDate && type != ftTime && type != ftDateTime && !field->IsBlob();
        SetBrowseSlot(field, direct ? access->Offset : -1);
        // Numbers and Booleans, which the cursor's store copies as they are, and texts of one byte a
        // character that it keeps in their own case, may be stored by their setters in place when the
        // cursor has no calculated field to work out again after a store: SetFieldData's road for them
        // in the insert and edit states is the cursor's store and the change's notice.
        const TFieldDefinition* definition = access ? access->Definition : nullptr;
        const bool plain = definition && (IsPlainIntegerType(definition->DataType) ||
                                          definition->DataType == ntFloat || definition->DataType == ntBoolean);
        const bool text = definition && definition->DataType == ntString && definition->SubType != sbWide &&
                          definition->CharCase == 0 && (type == ftString || type == ftFixedChar);
        const bool store = direct && (plain || text) && access->Position > 0 && field->FieldKind() == fkData &&
                           !definition->Calculated && !fHandle->HasCalculatedFields();
        SetStoreSlot(field, store ? access->Offset : -1, text && definition->SubType != sbFixed);
    }
}

SmallInt TVANTORDataSet::GetIndexInfo() {
    fIndexFieldCount = 0;
    fKeySize = 0;
    fCaseInsIndex = false;
    fIndexFieldMap.fill(0);
    if (!fHandle || !OwnsHandle()) return 0;
    const Byte slot = fHandle->IndexPos();
    if (slot == PhysicalOrder || slot == NoIndexYet) return 0;
    const TIndexDefinition& index = fHandle->GetIndexDefinition(slot);
    fCaseInsIndex = index.CaseInsensitive != 0;
    fIndexFieldCount = index.FieldCount;
    // The definition is packed: its field numbers may sit at odd addresses, so they are copied as bytes.
    static_assert(sizeof index.KeyFields == sizeof fIndexFieldMap);
    std::memcpy(fIndexFieldMap.data(), index.KeyFields, sizeof index.KeyFields);
    fKeySize = SmallInt(fHandle->KeySize());
    return fKeySize;
}

void TVANTORDataSet::DoBeforeClose() {
    const TDataSetState state = State();
    if (state == dsEdit || state == dsInsert || state == dsSetKey) Cancel();
    TVANTORBaseDataSet::DoBeforeClose();
}

void TVANTORDataSet::InternalClose() {
    ForgetLocateFields();
    for (int i = 0; i < FieldCount(); ++i) {
        SetBrowseSlot(Fields(i), -1);
        SetStoreSlot(Fields(i), -1);
    }
    fExprFilter = 0;
    fFuncFilter = 0;
    FreeKeyBuffers();
    fOldRecord.clear();
    BindFields(false);
    if (DefaultFields()) {
        if (FieldsKeptForReopen())
            KeepDefaultFields();
        else
            DestroyFields();
    }
    ClearFieldAccess();
    fIndexFieldCount = 0;
    fKeySize = 0;
    fCanModify = false;
    fCaseInsIndex = false;
    fFiltersActive = false;
}

void TVANTORDataSet::InternalHandleException() {
    PassExceptionToApplication();
}

// ---------------------------------------------------------------------------------------------------
// Buffers and records

namespace {

// A record buffer is preceded by its size; the head keeps the record at the allocation's alignment.
constexpr std::size_t kBufferHead = 16;
static_assert(kBufferHead >= sizeof(std::size_t) && kBufferHead % alignof(std::max_align_t) == 0);
// At most this many buffers wait for the next open: the one or two of a dataset without a grid.
constexpr std::size_t kSpareBuffers = 8;

std::size_t& BufferSize(TRecordBuffer buffer) {
    return *reinterpret_cast<std::size_t*>(buffer - kBufferHead);
}

void DeleteBuffer(TRecordBuffer buffer) {
    delete[] (buffer - kBufferHead);
}

// A read's error raised out of line: the read's frame, every step of a walk, holds none of the error's
// temporaries.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseReadError(const TDataCursor& cursor, Word code) {
    cursor.RaiseError(code);
}

} // namespace

TRecordBuffer TVANTORDataSet::AllocRecordBuffer() {
    const std::size_t size = std::size_t(fRecordBufferSize);
    while (!fSpareBuffers.empty()) {
        TRecordBuffer buffer = fSpareBuffers.back();
        fSpareBuffers.pop_back();
        if (BufferSize(buffer) == size) {
            std::memset(buffer, 0, size);
            return buffer;
        }
        DeleteBuffer(buffer);
    }
    TRecordBuffer buffer = new Byte[kBufferHead + size]() + kBufferHead;
    BufferSize(buffer) = size;
    return buffer;
}

void TVANTORDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    if (!buffer) return;
    bool kept = false;
    if (fSpareBuffers.size() < kSpareBuffers && !ComponentState().Contains(csDestroying)) {
        try {
            fSpareBuffers.reserve(kSpareBuffers);
            fSpareBuffers.push_back(buffer);
            kept = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!kept) DeleteBuffer(buffer);
    buffer = nullptr;
}

void TVANTORDataSet::FreeSpareBuffers() {
    for (TRecordBuffer buffer : fSpareBuffers)
        DeleteBuffer(buffer);
    fSpareBuffers.clear();
}

// Inlined into both callers: the step of a walk pays no call of its own.
[[gnu::always_inline]] inline TGetResult TVANTORDataSet::ReadRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck, bool taken) {
    Word code = 0;
    try {
        switch (getMode) {
        case gmCurrent:
            code = taken ? ResultOK : fHandle->GetCurrentRecord(buffer, false);
            break;
        case gmNext:
            code = fHandle->GetNextRecord(buffer);
            break;
        case gmPrior:
            code = fHandle->GetPriorRecord(buffer);
            break;
        }
    } catch (const std::exception& error) {
        code = ConvertExceptionToCode(error);
        if (code == VANTOR_BOF) return grBOF;
        if (code == VANTOR_EOF) return grEOF;
        if (!doCheck) return grError;
        if (code == VANTOR_NOCURRREC) RaiseReadError(*fHandle, code);
        throw;
    }
    switch (code) {
    case ResultOK: {
        TRecordInfo& info = InfoOf(buffer);
        info.BookmarkFlag = bfCurrent;
        // On a filter's kept keys the number needs a search of the index: it is looked up when asked.
        // The bookmark first: calculated fields may ask for the record number, which it gives.
        info.RecordNumber = fHandle->GetPositionMarks(buffer + fBookmarkOffset, PendingRecordNumber);
        GetCalcFields(buffer);
        return grOK;
    }
    case VANTOR_BOF:
        return grBOF;
    case VANTOR_EOF:
        return grEOF;
    default:
        if (doCheck) RaiseReadError(*fHandle, code);
        return grError;
    }
}

TGetResult TVANTORDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
    if (!fHandle) return grError;
    // A search's read of the current record into this buffer stands unless a put-off move comes first.
    const bool taken = fReadRecord == buffer && getMode == gmCurrent && fInsertMove <= TInsertMove::Armed;
    fReadRecord = nullptr;
    if (fInsertMove > TInsertMove::Armed) TakeInsertMove();
    return ReadRecord(buffer, getMode, doCheck, taken);
}

bool TVANTORDataSet::GetNextRecord() {
    const int count = BufferRecordCount();
    if (count > 0 && CurrentRecord() == count - 1 && State() != dsInsert && fHandle &&
        fInsertMove <= TInsertMove::Armed) {
        fReadRecord = nullptr;
        const bool ok = ReadRecord(Buffers(count), gmNext, true, false) == grOK;
        NextRecordRead(ok);
        return ok;
    }
    return TVANTORBaseDataSet::GetNextRecord();
}

void TVANTORDataSet::InternalFirst() {
    if (fInsertMove > TInsertMove::Armed) fInsertMove = TInsertMove::Armed; // this move replaces it
    if (std::exchange(fHandleAtBegin, false)) return;
    fHandle->SetToBegin();
}

void TVANTORDataSet::InternalLast() {
    if (fInsertMove != TInsertMove::None && State() == dsInsert) {
        fInsertMove = TInsertMove::ToEnd;
        return;
    }
    fHandle->SetToEnd();
}

void TVANTORDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    if (fInsertMove != TInsertMove::None && State() == dsInsert) {
        fInsertMove = TInsertMove::ToRecord;
        fInsertMoveBuffer = buffer;
        return;
    }
    InternalGotoBookmark(buffer + fBookmarkOffset);
}

void TVANTORDataSet::TakeInsertMove() {
    const TInsertMove move = fInsertMove;
    fInsertMove = TInsertMove::None;
    if (move == TInsertMove::ToEnd)
        fHandle->SetToEnd();
    else if (move == TInsertMove::ToRecord)
        InternalGotoBookmark(fInsertMoveBuffer + fBookmarkOffset);
}

void TVANTORDataSet::InternalGotoBookmark(const void* bookmark) {
    if (fInsertMove > TInsertMove::Armed) fInsertMove = TInsertMove::Armed; // this move replaces it
    fHandle->SetToBookmark(static_cast<const Byte*>(bookmark));
}

void TVANTORDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    std::memcpy(data, buffer + fBookmarkOffset, std::size_t(fBookmarkSize));
}

void TVANTORDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(buffer + fBookmarkOffset, data, std::size_t(fBookmarkSize));
}

TBookmarkFlag TVANTORDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return TBookmarkFlag(InfoOf(buffer).BookmarkFlag);
}

void TVANTORDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
    InfoOf(buffer).BookmarkFlag = Byte(value);
}

void TVANTORDataSet::InitRecord(TRecordBuffer buffer) {
    TVANTORBaseDataSet::InitRecord(buffer);
    InfoOf(buffer).RecordNumber = 0;
    InfoOf(buffer).BookmarkFlag = bfInserted;
}

void TVANTORDataSet::InternalInitRecord(TRecordBuffer buffer) {
    fHandle->InitRecord(buffer);
}

void TVANTORDataSet::ClearCalcFields(TRecordBuffer buffer) {
    if (CalcFieldsSize() > 0) std::memset(buffer + fRecordSize, 0, std::size_t(CalcFieldsSize()));
}

bool TVANTORDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    if (!fHandle || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    UpdateCursorPos();
    if (fInsertMove > TInsertMove::Armed) TakeInsertMove();
    return fHandle->GetCurrentRecord(buffer, false) == ResultOK;
}

bool TVANTORDataSet::ResyncOnCursor(TRecordBuffer read) {
    // The resync reads the current record into TempBuffer() first; what the search read there is it.
    fReadRecord = read == TempBuffer() ? read : nullptr;
    try {
        Resync({rmExact, rmCenter});
    } catch (const EVANTOREngineError& error) {
        fReadRecord = nullptr;
        if (error.ErrorCode() == VANTOR_NOCURRREC) return false;
        throw;
    } catch (...) {
        fReadRecord = nullptr;
        throw;
    }
    fReadRecord = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Editing

void TVANTORDataSet::InternalEdit() {
    TRecordBuffer buffer = ActiveBuffer();
    Word code = ResultOK;
    try {
        code = fHandle->GetCurrentRecord(buffer, true);
    } catch (...) {
        std::memcpy(fOldRecord.data(), buffer, std::size_t(fRecordSize));
        throw;
    }
    std::memcpy(fOldRecord.data(), buffer, std::size_t(fRecordSize));
    if (code != ResultOK) fHandle->RaiseError(code);
}

void TVANTORDataSet::InternalPost() {
    if (fInsertMove != TInsertMove::None && State() == dsInsert) {
        // The new record's write places the cursor on it; the move put off is made only if it fails.
        const bool moved = fInsertMove != TInsertMove::Armed;
        const TRecordBuffer movedTo = fInsertMoveBuffer;
        const TInsertMove move = fInsertMove;
        fInsertMove = TInsertMove::None;
        try {
            TVANTORBaseDataSet::InternalPost();
            fHandle->AppendRecord(ActiveBuffer(), true, true, false, false, false);
        } catch (...) {
            if (moved) {
                fInsertMove = move;
                fInsertMoveBuffer = movedTo;
                TakeInsertMove();
            }
            throw;
        }
        fHandle->FreeAllBlobs(true);
        return;
    }
    TVANTORBaseDataSet::InternalPost();
    if (State() == dsEdit)
        fHandle->ModifyRecord(ActiveBuffer(), true, true, false);
    else if (State() == dsInsert)
        fHandle->AppendRecord(ActiveBuffer(), true, true, false, false, false);
    // The record now holds the stored values; the ones opened for writing are let go.
    fHandle->FreeAllBlobs(true);
}

void TVANTORDataSet::InternalAddRecord(const void* buffer, bool) {
    std::vector<Byte> record(static_cast<const Byte*>(buffer), static_cast<const Byte*>(buffer) + fRecordSize);
    fHandle->AppendRecord(record.data(), true, true, false, false, false);
}

void TVANTORDataSet::InternalCancel() {
    if (State() == dsEdit) fHandle->CancelRecord();
    if (!IsEmpty() || State() == dsInsert) {
        fHandle->CancelAllBlobs(ActiveBuffer());
        FreeWrittenBlobs();
    }
}

void TVANTORDataSet::DoBeforeDelete() {
    if (!IsEmpty()) std::memcpy(fOldRecord.data(), ActiveBuffer(), std::size_t(fRecordSize));
    TVANTORBaseDataSet::DoBeforeDelete();
}

void TVANTORDataSet::InternalDelete() {
    InternalCancel();
    FreeFieldBuffers();
    fHandle->DeleteRecord(ActiveBuffer(), true);
}

void TVANTORDataSet::InternalRefresh() {
    if (fCaching) {
        // The copy is filled again from the table as it is now.
        fBaseCursor->Refresh();
        fBaseCursor->PopulateCachedUpdates();
        return;
    }
    fHandle->Refresh();
}

void TVANTORDataSet::Post() {
    const bool keyEdit = State() == dsSetKey;
    if (State() == dsInsert && !fCaching && fHandle) {
        fInsertMove = TInsertMove::Armed;
        try {
            TVANTORBaseDataSet::Post();
        } catch (...) {
            TakeInsertMove();
            throw;
        }
        TakeInsertMove();
        return;
    }
    TVANTORBaseDataSet::Post();
    if (keyEdit) PostKeyBuffer(true);
}

void TVANTORDataSet::Cancel() {
    const bool keyEdit = State() == dsSetKey;
    TVANTORBaseDataSet::Cancel();
    if (keyEdit) PostKeyBuffer(false);
}

void TVANTORDataSet::DoOnNewRecord() {
    if (fCopyOnAppend && !fOldRecord.empty()) {
        // The record the dataset stood on before the insert began, if any.
        TRecordBuffer buffer = ActiveBuffer();
        bool copied = false;
        if (!fCopySource.empty() && fHandle->SetToBookmark(reinterpret_cast<const Byte*>(fCopySource.data())))
            copied = fHandle->CloneCurrentRecord(buffer) == ResultOK;
        CursorPosChanged();
        if (copied)
            std::memcpy(fOldRecord.data(), buffer, std::size_t(fRecordSize));
        else
            fHandle->ClearRecord(fOldRecord.data());
    } else if (!fOldRecord.empty()) {
        fHandle->ClearRecord(fOldRecord.data());
    }
    fCopySource.clear();
    TVANTORBaseDataSet::DoOnNewRecord();
}

void TVANTORDataSet::DoBeforeInsert() {
    fCopySource = fCopyOnAppend ? GetBookmark() : TBookmark();
    TVANTORBaseDataSet::DoBeforeInsert();
}

// ---------------------------------------------------------------------------------------------------
// Positions and counts

int TVANTORDataSet::GetRecNo() const {
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (!buffer || fRecordBufferSize == 0) return 0;
    Integer& number = InfoOf(buffer).RecordNumber;
    if (number == PendingRecordNumber) number = fHandle ? fHandle->RecordNumberOfBookmark(buffer + fBookmarkOffset) : 0;
    return number;
}

void TVANTORDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    if (value == RecNo()) return;
    DoBeforeScroll();
    fHandle->SetToRecordNumber(value);
    Resync({rmCenter});
    DoAfterScroll();
}

// A live result reads its base table itself; a result made into a table of its own is counted and
// numbered as any table.
static bool LiveOverBaseTable(const TDataCursor& cursor) {
    return cursor.LiveResult && cursor.SourceCursor;
}

int TVANTORDataSet::GetRecordCount() const {
    CheckActive();
    if (!fHandle) return 0;
    if (!Engine()->FilterRecordCounts && (fFiltersActive || LiveOverBaseTable(*fHandle)))
        return fHandle->Table()->DataFile().GetRecordCount();
    return fHandle->GetRecordCount();
}

Integer TVANTORDataSet::GetFilterRecordCount() {
    return fHandle ? fHandle->GetRecordCount() : 0;
}

bool TVANTORDataSet::IsSequenced() const {
    if (!Engine()->FilterRecordCounts) return fHandle != nullptr;
    return fHandle && !fFiltersActive && !LiveOverBaseTable(*fHandle);
}

int TVANTORDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    if (!fHandle) return 0;
    const int result = fHandle->CompareBookmarks(reinterpret_cast<const Byte*>(a.data()),
                                                 reinterpret_cast<const Byte*>(b.data()));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

bool TVANTORDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!fHandle || bookmark.size() != std::size_t(fBookmarkSize)) return false;
    CursorPosChanged();
    return fHandle->SetToBookmark(reinterpret_cast<const Byte*>(bookmark.data()));
}

void TVANTORDataSet::FlushBuffers() {
    CheckActive();
    if (fHandle->Exclusive && !fHandle->Table()->InTransaction())
        fHandle->FlushBuffers(true, false, false, false, false);
    fHandle->FlushOSBuffers();
}

Integer TVANTORDataSet::GetRecordID() {
    CheckActive();
    TRecordBuffer buffer;
    if (!GetActiveRecBuf(buffer)) return 0;
    Integer id = 0;
    fHandle->GetField(RecordIDPosition, buffer, &id);
    return id;
}

AnsiString TVANTORDataSet::GetRecordHash() {
    CheckActive();
    TMD5Digest digest{};
    TRecordBuffer buffer;
    if (GetActiveRecBuf(buffer)) fHandle->GetField(RecordHashPosition, buffer, digest.data());
    return MD5DigestToString(digest);
}

void TVANTORDataSet::SetRemoteReadSize(Integer value) {
    // Local cursors read one record at a time; a cursor on a database server fetches this many per request.
    if (value <= 0 || value == fRemoteReadSize) return;
    fRemoteReadSize = value;
    if (fHandle) fHandle->SetRemoteReadSize(value);
}

namespace {
// Raises the cursor's read-ahead to at least count for the duration of a fill, and puts it back.
template <class F>
int WithReadAhead(TDataCursor* cursor, int count, F&& fill) {
    if (!cursor) return fill();
    Integer saved = cursor->RemoteReadSize();
    cursor->SetRemoteReadSize(std::max<Integer>(count, saved));
    try {
        int filled = fill();
        cursor->SetRemoteReadSize(saved);
        return filled;
    } catch (...) {
        cursor->SetRemoteReadSize(saved);
        throw;
    }
}
} // namespace

// With every buffer filled there is nothing to fetch: the read-ahead is left alone (a resync after a
// search or a post, and every move of a dataset of one buffer, come here with the buffers full).
int TVANTORDataSet::GetNextRecords() {
    if (BufferRecordCount() >= BufferCount()) return 0;
    return WithReadAhead(fHandle, BufferCount(), [&] { return TVANTORBaseDataSet::GetNextRecords(); });
}

int TVANTORDataSet::GetPriorRecords() {
    if (BufferRecordCount() >= BufferCount()) return 0;
    return WithReadAhead(fHandle, BufferCount(), [&] { return TVANTORBaseDataSet::GetPriorRecords(); });
}

void TVANTORDataSet::SetBlockReadSize(int value) {
    TVANTORBaseDataSet::SetBlockReadSize(value);
    SetRemoteReadSize(value);
}

// ---------------------------------------------------------------------------------------------------
// Labels and origins

void TVANTORDataSet::SetAutoDisplayLabels(bool value) {
    if (value == fAutoDisplayLabels) return;
    fAutoDisplayLabels = value;
    SetFieldDisplayLabels();
}

void TVANTORDataSet::SetCopyOnAppend(bool value) {
    fCopyOnAppend = value;
}

void TVANTORDataSet::SetFieldDisplayLabels() {
    if (!fAutoDisplayLabels || !fHandle) return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) continue;
        const TFieldAccess* access = AccessOf(field->FieldNo());
        if (!access) continue;
        // A default field without a description has no label, as a new one has none: a field kept from
        // the last open holds no label of another statement's. A persistent field keeps its own.
        AnsiString description = access->Definition->GetDescription();
        if (!description.empty() || DefaultFields()) field->SetDisplayLabel(description);
    }
}

void TVANTORDataSet::SetFieldOrigins() {
    if (!fHandle) return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        if (field->FieldKind() != fkData) continue;
        if (const TFieldAccess* access = AccessOf(field->FieldNo()))
            field->SetOrigin(field_mapping::OriginName(*access->Definition));
    }
}

// ---------------------------------------------------------------------------------------------------
// Field values

bool TVANTORDataSet::GetActiveRecBuf(TRecordBuffer& buffer) const {
    switch (State()) {
    case dsBrowse:
    case dsBlockRead:
        buffer = IsEmpty() ? nullptr : ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        buffer = ActiveBuffer();
        break;
    case dsSetKey:
        buffer = fKeyBuffer ? KeyRecord(fKeyBuffer) : nullptr;
        break;
    case dsCalcFields:
        buffer = CalcBuffer();
        break;
    case dsFilter:
        buffer = fFilterBuffer;
        break;
    case dsOldValue:
        buffer = fOldRecord.empty() ? nullptr : const_cast<Byte*>(fOldRecord.data());
        break;
    default:
        buffer = nullptr;
        break;
    }
    return buffer != nullptr;
}

bool TVANTORDataSet::GetFieldData(int fieldNo, void* buffer) {
    TRecordBuffer record;
    if (!GetActiveRecBuf(record)) return false;
    return ReadRecordField(fieldNo, record, buffer);
}

bool TVANTORDataSet::GetFieldData(TField* field, void* buffer) {
    if (field->FieldNo() > 0) {
        // Browsing, the common case of grids and reports, needs no dispatch on the state.
        if (State() == dsBrowse) return !IsEmpty() && ReadRecordField(field->FieldNo(), ActiveBuffer(), buffer);
        return GetFieldData(field->FieldNo(), buffer);
    }
    switch (State()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsCalcFields:
    case dsBlockRead: {
        TRecordBuffer record;
        if (!GetActiveRecBuf(record)) return false;
        return ReadCalcField(record + fRecordSize, field, buffer);
    }
    default:
        return false;
    }
}

void TVANTORDataSet::SetFieldData(TField* field, const void* buffer) {
    // The engine recomputes its expression-calculated fields on every store; their controls show the
    // new values.
    const auto notifyCalculated = [this, field] {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* other = Fields(i);
            const TFieldAccess* access = AccessOf(other->FieldNo());
            if (other != field && access && access->Definition->Calculated)
                Notify(deFieldChange, reinterpret_cast<std::intptr_t>(other));
        }
    };
    const TDataSetState state = State();
    if ((state == dsEdit || state == dsInsert || state == dsSetKey) && field->FieldNo() > 0) {
        // A stored field set while editing, inserting or filling a key, the setters' common case: the
        // checks of the other states are left out, and a value in the engine's own form goes to the
        // cursor's store without the conversion road.
        TRecordBuffer record;
        if (state == dsSetKey) {
            if (fIndexFieldCount > 0 && !GetIsIndexField(field))
                DatabaseErrorFmt(SNotInCurrentIndex, {field->DisplayName()}, this);
            record = fKeyBuffer ? KeyRecord(fKeyBuffer) : nullptr;
        } else {
            record = ActiveBuffer();
        }
        if (!record) DatabaseError(SNotEditing, this);
        if (field->ReadOnly() && state != dsSetKey)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
        if (field->OnValidate) field->Validate(buffer);
        if (field->FieldKind() != fkInternalCalc) {
            const TFieldAccess* access = AccessOf(field->FieldNo());
            if (access && (access->Direct || !buffer || access->FrameworkSize <= 0))
                fHandle->PutField(access->Position, record, buffer);
            else
                WriteRecordField(field->FieldNo(), record, buffer);
        }
        Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
        if (fHandle->HasCalculatedFields()) notifyCalculated();
        return;
    }
    if (!dsWriteModes.Contains(state)) DatabaseError(SNotEditing, this);
    const bool dataField = field->FieldNo() > 0;
    if (state == dsSetKey && (!dataField || (fIndexFieldCount > 0 && !GetIsIndexField(field))))
        DatabaseErrorFmt(SNotInCurrentIndex, {field->DisplayName()}, this);
    TRecordBuffer record = nullptr;
    if (!GetActiveRecBuf(record)) DatabaseError(SNotEditing, this);
    if (!dataField) {
        WriteCalcField(record + fRecordSize, field, buffer);
    } else {
        if (state == dsCalcFields) DatabaseError(SNotEditing, this);
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
        field->Validate(buffer);
        if (field->FieldKind() != fkInternalCalc) WriteRecordField(field->FieldNo(), record, buffer);
    }
    if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
    Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    if (dataField && fHandle->HasCalculatedFields()) notifyCalculated();
}

Variant TVANTORDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    return TVANTORBaseDataSet::GetStateFieldValue(state, field);
}

void TVANTORDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    if (state == dsOldValue) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    TVANTORBaseDataSet::SetStateFieldValue(state, field, value);
}

int TVANTORDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
    TRecordBuffer record;
    if (!GetActiveRecBuf(record)) return 0;
    return ReadRecordBlob(fieldNo, record, buffer);
}

void TVANTORDataSet::SetBlobFieldData(TField* field, const AnsiString& data) {
    CheckFieldWrite(field);
    TRecordBuffer record;
    const TFieldAccess* access = AccessOf(field->FieldNo());
    if (!access || !GetActiveRecBuf(record) || State() == dsSetKey || State() == dsFilter)
        DatabaseError(SNotEditing, this);
    const Integer position = access->Position;
    // Opened once for writing; the value stays open until the record is posted or cancelled.
    if (!fHandle->ValidBlobHandle(position, record)) fHandle->OpenBlob(position, record, BlobOpenReadWrite);
    fHandle->TruncateBlob(position, record, 0);
    if (!data.empty()) fHandle->PutBlob(position, record, 0, data.data(), Integer(data.size()));
    Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TVANTORDataSet::FreeWrittenBlobs() {
    TRecordBuffer record = ActiveBuffer();
    if (!record || !fHandle) return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        const TFieldAccess* access = field->IsBlob() ? AccessOf(field->FieldNo()) : nullptr;
        while (access && fHandle->ValidBlobHandle(access->Position, record))
            fHandle->FreeBlob(access->Position, record);
    }
}

void TVANTORDataSet::CloseBlob(TField* field) {
    TRecordBuffer record;
    const TFieldAccess* access = AccessOf(field->FieldNo());
    if (!access || !GetActiveRecBuf(record)) return;
    if (fHandle->ValidBlobHandle(access->Position, record)) fHandle->FreeBlob(access->Position, record);
}

bool TVANTORDataSet::GetIsIndexField(const TField* field) const {
    const int number = field->FieldNo();
    if (number <= 0) return false;
    for (int i = 0; i < fIndexFieldCount; ++i)
        if (fIndexFieldMap[std::size_t(i)] == number) return true;
    return false;
}
