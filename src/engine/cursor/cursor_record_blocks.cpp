// Record blocks: many records read, refreshed, added, changed or deleted in one call, each slot with its
// record (logical record size) and its bookmark (bookmark size) in the caller's arrays. Reads fill the
// slots in order and end at the first end of the table; the other operations report per slot in the
// record's header: status 0 done, 1 gone (8708 in the record-number field), 2 failed (the error code).
// Also the read-ahead counts that tell the buffer cache how many records are worth reading in one go.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/engine_errors.h"

namespace {

constexpr Byte SlotDone = 0;
constexpr Byte SlotGone = 1;
constexpr Byte SlotFailed = 2;

void SetSlotResult(Byte* record, Byte status, Integer code) {
    record[0] = status;
    std::memcpy(record + 1, &code, sizeof code);
}

Word CodeOfCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return ConvertExceptionToCode(error);
    } catch (...) {
        return VANTOR_OSUNKNOWN;
    }
}

} // namespace

// --- Filling ------------------------------------------------------------------------------------------

// One slot of a block read: one key on (or onto the first/last key from an end), the record read, and
// the record and its bookmark copied into the slot; false at the end of the table (slot cleared).
bool TDataCursor::FillSlot(bool forward, Byte* record, Byte* bookmark) {
    if (StepRecord(record, forward) != ResultOK) {
        std::memset(bookmark, 0, std::size_t(GetBookmarkSize()));
        return false;
    }
    GetBookmark(bookmark);
    return true;
}

Word TDataCursor::PopulateRecordBlockForward(Integer start, Integer& count, Byte* records, Byte* bookmarks) {
    if (count < start) {
        count = start - 1;
        return ResultOK;
    }
    const Integer bookmarkSize = GetBookmarkSize();
    Integer slot = start;
    for (; slot <= count; ++slot) {
        if (!FillSlot(true, records + std::size_t(slot - 1) * fRecordSize,
                      bookmarks + std::size_t(slot - 1) * bookmarkSize)) {
            count = slot - 1;
            return VANTOR_EOF;
        }
    }
    return ResultOK;
}

// Fills from the last slot down; the filled slots end up at the front of the arrays, in key order.
Word TDataCursor::PopulateRecordBlockBackward(Integer start, Integer& count, Byte* records, Byte* bookmarks) {
    if (count < start) {
        count = start - 1;
        return ResultOK;
    }
    const Integer bookmarkSize = GetBookmarkSize();
    Word result = ResultOK;
    Integer slot = count;
    for (; slot >= start; --slot) {
        if (!FillSlot(false, records + std::size_t(slot - 1) * fRecordSize,
                      bookmarks + std::size_t(slot - 1) * bookmarkSize)) {
            result = VANTOR_BOF;
            break;
        }
    }
    const Integer filled = count - slot;
    if (filled < count - start + 1) {
        std::memmove(records + std::size_t(start - 1) * fRecordSize,
                     records + std::size_t(slot) * fRecordSize, std::size_t(filled) * fRecordSize);
        std::memmove(bookmarks + std::size_t(start - 1) * bookmarkSize,
                     bookmarks + std::size_t(slot) * bookmarkSize, std::size_t(filled) * bookmarkSize);
    }
    count = start - 1 + filled;
    return result;
}

// --- Block reads --------------------------------------------------------------------------------------

Word TDataCursor::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READFIRSTRECORDBLOCK, 0, 0, nullptr, false, count, records, bookmarks);
    Reading(false, [&] {
        GotoFirstIndexPosition();
        SkipIndexKeys(-1);
        fBof = true;
    });
    return PopulateRecordBlockForward(1, count, records, bookmarks);
}

Word TDataCursor::ReadNextRecordBlock(Integer& count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READNEXTRECORDBLOCK, 0, 0, nullptr, false, count, records, bookmarks);
    return PopulateRecordBlockForward(1, count, records, bookmarks);
}

Word TDataCursor::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READPRIORRECORDBLOCK, 0, 0, nullptr, false, count, records, bookmarks);
    return PopulateRecordBlockBackward(1, count, records, bookmarks);
}

Word TDataCursor::ReadLastRecordBlock(Integer& count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READLASTRECORDBLOCK, 0, 0, nullptr, false, count, records, bookmarks);
    Reading(false, [&] {
        GotoLastIndexPosition();
        SkipIndexKeys(1);
        fEof = true;
    });
    return PopulateRecordBlockBackward(1, count, records, bookmarks);
}

// From logical record n on: the cursor stands on record n - 1 (before the first for n = 1).
Word TDataCursor::ReadAbsoluteRecordBlock(Integer n, Integer& count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READABSOLUTERECORDBLOCK, n, 0, nullptr, false, count,
                                              records, bookmarks);
    // Numbers below 1 all stand before the first record (n - 1 must not pass the smallest number).
    n = std::max<Integer>(n, 1);
    if (LiveResult && SourceCursor) {
        // A live result shows the rows of its table that its condition keeps, whose record numbers are
        // ordinals in the table's whole index: its n-th row is reached by counting its own rows, from the
        // nearer end.
        Reading(false, [&] {
            const Integer rows = GetRecordCount();
            if (n > rows / 2) {
                GotoLastIndexPosition();
                SkipIndexKeys(n - 1 - rows);
            } else if (n > 1) {
                GotoFirstIndexPosition();
                SkipIndexKeys(n - 2);
            } else {
                GotoFirstIndexPosition();
                SkipIndexKeys(-1);
                fBof = true;
            }
        });
    } else {
        SetToRecordNumber(n - 1);
    }
    return PopulateRecordBlockForward(1, count, records, bookmarks);
}

// From the record offset - 1 keys after the bookmark's, the next records; with stay the cursor goes back
// to the bookmark (or nearest to it) afterwards.
Word TDataCursor::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, bool stay, Integer& count,
                                          Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ReadRecordBlock(*this, REQUEST_READBOOKMARKRECORDBLOCK, 0, offset, bookmark, stay, count,
                                              records, bookmarks);
    const std::vector<Byte> mark(bookmark, bookmark + GetBookmarkSize());
    if (!SetToBookmark(mark.data())) {
        count = 0;
        return VANTOR_EOF;
    }
    Word result;
    try {
        Reading(false, [&] {
            SkipIndexKeys(offset - 1);
            fEof = false;
        });
        result = PopulateRecordBlockForward(1, count, records, bookmarks);
    } catch (...) {
        if (stay)
            SetToBookmark(mark.data(), true);
        throw;
    }
    if (stay)
        SetToBookmark(mark.data(), true);
    return result;
}

// Each slot's record read again by its bookmark; a record that is gone gets status 1 and 8708.
void TDataCursor::RefreshRecordBlock(Integer count, Byte* records, Byte* bookmarks) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::RefreshRecordBlock(*this, count, records, bookmarks);
    if (!Session().StrictChangeDetection())
        Refresh();
    const Integer bookmarkSize = GetBookmarkSize();
    for (Integer slot = 0; slot < count; ++slot) {
        Byte* record = records + std::size_t(slot) * fRecordSize;
        Byte* bookmark = bookmarks + std::size_t(slot) * bookmarkSize;
        try {
            if (!SetToBookmark(bookmark)) {
                ClearRecord(record);
                SetSlotResult(record, SlotGone, VANTOR_KEYORRECDELETED);
                continue;
            }
            GetCurrentRecord(record);
            record[0] = SlotDone;
            GetBookmark(bookmark);
        } catch (...) {
            SetSlotResult(record, SlotFailed, CodeOfCurrentException());
        }
    }
}

// --- Block writes -------------------------------------------------------------------------------------

// Puts the field values of a field stream into the record: per logical field its null byte and its data
// (field data size + 1 bytes); a BLOB field's entry (BlobStreamEntrySize bytes: a flag, the length and
// the address of the bytes) gives the field's new value, through a value the engine opens for itself.
void TDataCursor::PutFieldStream(const Byte* stream, Byte* record) {
    for (Integer position = 1; position <= FieldCount(); ++position) {
        const TFieldDefinition& field = fFields[std::size_t(position - 1)];
        if (field.DataType == ntBlob) {
            Integer length = 0;
            const Byte* bytes = nullptr;
            std::memcpy(&length, stream + 1, sizeof length);
            std::memcpy(&bytes, stream + 5, sizeof bytes);
            OpenBlob(position, record, BlobOpenReadWrite, false, true);
            TruncateBlob(position, record, 0);
            if (stream[0] != 0 && length > 0 && bytes)
                PutBlob(position, record, 0, bytes, length);
            stream += BlobStreamEntrySize;
            continue;
        }
        PutField(position, record, stream[0] != 0 ? stream + 1 : nullptr);
        stream += field.DataSize + 1;
    }
}

Integer TDataCursor::FieldStreamSize() const {
    Integer size = 0;
    for (const TFieldDefinition& field : fFields)
        size += field.DataType == ntBlob ? BlobStreamEntrySize : field.DataSize + 1;
    return size;
}

void TDataCursor::AddRecordBlock(Integer& count, const Byte* stream, Byte* bookmark, Byte* record) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ChangeRecordBlock(*this, REQUEST_ADDRECORDBLOCK, count, stream, bookmark, record);
    count = 0;
    try {
        ClearRecord(record);
        PutFieldStream(stream, record);
        AppendRecord(record, true, true);
        record[0] = SlotDone;
        GetBookmark(bookmark);
        count = 1;
    } catch (...) {
        const Word code = CodeOfCurrentException();
        CancelAllBlobs(record);
        CancelRecord();
        SetSlotResult(record, SlotFailed, code);
    }
}

void TDataCursor::UpdateRecordBlock(Integer& count, const Byte* stream, Byte* bookmark, Byte* record) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ChangeRecordBlock(*this, REQUEST_UPDATERECORDBLOCK, count, stream, bookmark, record);
    count = 0;
    const std::vector<Byte> mark(bookmark, bookmark + GetBookmarkSize());
    try {
        if (!SetToBookmark(mark.data())) {
            ClearRecord(record);
            SetSlotResult(record, SlotGone, VANTOR_KEYORRECDELETED);
            return;
        }
        std::memcpy(record, fCurrent.data(), std::size_t(fRecordSize));
        GetCurrentRecord(record, true);
        try {
            PutFieldStream(stream, record);
        } catch (...) {
            CancelAllBlobs(record);
            CancelRecord();
            throw;
        }
        try {
            ModifyRecord(record, true, true);
        } catch (...) {
            CancelAllBlobs(record);
            throw;
        }
        record[0] = SlotDone;
        GetBookmark(bookmark);
        count = 1;
    } catch (...) {
        SetSlotResult(record, SlotFailed, CodeOfCurrentException());
    }
}

// Each slot's record deleted by its bookmark; count in: the slots, out: the records deleted.
void TDataCursor::DeleteRecordBlock(Integer& count, Byte* bookmarks, Byte* records) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::DeleteRecordBlock(*this, count, bookmarks, records);
    const Integer slots = count;
    const Integer bookmarkSize = GetBookmarkSize();
    count = 0;
    for (Integer slot = 0; slot < slots; ++slot) {
        Byte* record = records + std::size_t(slot) * fRecordSize;
        const Byte* bookmark = bookmarks + std::size_t(slot) * bookmarkSize;
        try {
            if (!SetToBookmark(bookmark)) {
                ClearRecord(record);
                SetSlotResult(record, SlotGone, VANTOR_KEYORRECDELETED);
                continue;
            }
            std::memcpy(record, fCurrent.data(), std::size_t(fRecordSize));
            DeleteRecord(record, true);
            Reading(false, [&] { SkipIndexKeys(-1); });
            record[0] = SlotGone;
            ++count;
        } catch (...) {
            SetSlotResult(record, SlotFailed, CodeOfCurrentException());
        }
    }
}

// --- Read-ahead -----------------------------------------------------------------------------------------

// How many records, from the one being read on, are worth reading in one go: in physical order the run
// of records in use next to the current one, along an index the run of consecutive record numbers in the
// current leaf. A walk that reads ahead of its position counts from the record it reads. Each call is
// counted.
Integer TDataCursor::GetNumReadAheadRecords(Integer maximum, Byte direction) {
    if (fReadAheadCap > 0)
        maximum = std::min(maximum, fReadAheadCap);
    Integer result = 1;
    if (fOpen && fTable) {
        if (fScanning)
            result = CountSequentialPhysicalRecords(maximum, direction, [this](Integer n) {
                return !fScanBitmap || (n <= fScanBitmap->NumOfBits() && fScanBitmap->IsBitSet(n));
            });
        else if (fIndexSlot == PhysicalOrder)
            result = CountSequentialPhysicalRecords(
                maximum, direction, fFilterActive ? std::function<bool(Integer)>([this](Integer n) { return RecordVisible(n); })
                                                  : std::function<bool(Integer)>());
        else if (fPosition.Valid() && !fPosition.Detached())
            result = CountSequentialRecords(
                *fPosition.Leaf, maximum, fReadAheadEntry > 0 ? fReadAheadEntry : fPosition.Entry, direction);
    }
    ++fReadAheadRequests;
    fReadAheadRecords += result;
    return result;
}

// Runs of records that pass (here: every slot in use, or at most within the file) counted across gaps of
// at most maximum div 4 + 2 slots that do not; only passing records count towards the maximum.
Integer TDataCursor::CountSequentialPhysicalRecords(Integer maximum, Byte direction,
                                                    const std::function<bool(Integer)>& passes) {
    const Integer last = fTable->DataFile().GetPhysicalRecords();
    const Integer step = direction == 1 ? 1 : -1;
    auto within = [&](Integer r) { return r >= 1 && r <= last; };
    auto pass = [&](Integer r) { return passes ? passes(r) : true; };
    Integer n = 1;
    Integer r = (fReadAheadNumber > 0 ? fReadAheadNumber : fPhysical) + step;
    while (n < maximum && within(r)) {
        while (n < maximum && within(r) && pass(r)) {
            ++n;
            r += step;
        }
        r += step;
        const Integer gap = r;
        while (n < maximum && within(r) && !pass(r) && std::abs(r - gap) <= maximum / 4)
            r += step;
        if (!(within(r) && pass(r)))
            break;
    }
    return n;
}

Integer TDataCursor::CountSequentialRecords(const TPageData& leaf, Integer limit, Integer entry,
                                            Byte direction) {
    if (leaf.GetNumberOfKeys() == 0)
        RaiseError(VANTOR_INDEXCORRUPT);
    const Integer step = direction == 1 ? 1 : -1;
    Integer n = 1;
    for (Integer e = entry + step; n < limit && e >= 1 && e <= leaf.GetNumberOfKeys(); e += step) {
        if (leaf.GetRecordNumber(e) != leaf.GetRecordNumber(e - step) + step)
            break;
        ++n;
    }
    return n;
}

Integer TDataCursor::GetNumReadAheadBlocks(Integer maximum) const {
    return std::min(maximum, fBlobReadAheadLimit);
}

TRecord* TDataCursor::FetchWalkRecord(Integer number, Integer entry, Byte direction) {
    // The walk position is noted only for the table's read; it is dropped however the read ends.
    struct TAhead {
        TDataCursor& Cursor;
        ~TAhead() { Cursor.fReadAheadNumber = Cursor.fReadAheadEntry = 0; }
    } ahead{*this};
    fReadAheadNumber = number;
    fReadAheadEntry = entry;
    TRecord* record = nullptr;
    if (!fTable->GetRecord(this, number, true, direction, record))
        throw TRestartRead{};
    return record;
}

// --- The table's records and blocks ---------------------------------------------------------------------

bool TDataCursor::GetRecord(Integer number, bool readAhead, Byte direction, bool originalNumber, Byte* into) {
    if (!fTable)
        CheckOpen();
    Integer copied = 0;
    if (number >= 1 && number <= fTable->DataFile().GetPhysicalRecords()) {
        TRecord* record = nullptr;
        // A walk's step whose record the look ahead found takes that buffer without looking it up again.
        if (fFound.Number == number && fTable->DataFile().TakeFoundBuffer(fFound.Buffer, fFound.Stamp, number))
            record = static_cast<TRecord*>(fFound.Buffer);
        else if (!fTable->GetRecord(this, number, readAhead, direction, record))
            return false;
        fFound.Number = 0;
        copied = std::min(fRecordSize, record->Size());
        std::memcpy(into, record->Data(), std::size_t(copied));
        fTable->PutRecord(record);
        // A cached-updates table keeps the number each record had in the table it was loaded from.
        if (originalNumber && !CachedUpdates && into[0] != RecordFree)
            detail::SetRecordNumberOf(into, number);
    }
    if (copied < fRecordSize)
        std::memset(into + copied, 0, std::size_t(fRecordSize - copied));
    return true;
}

bool TDataCursor::GetBlock(Integer number, Integer readAheadLimit, TBlock*& block) {
    if (!fTable)
        CheckOpen();
    fBlobReadAheadLimit = std::max(readAheadLimit, 1);
    return fTable->GetBlock(this, number, fBlobReadAheadLimit > 1, 1, block);
}

Integer TDataCursor::GetBlockCount(Int64 length, Int64 offset) const {
    if (length == 0 || offset >= length || !fTable)
        return 1;
    const Int64 buffer = fTable->DataFile().GetBlobBlockSize() - 18;
    return Integer((length - offset + buffer - 1) / buffer);
}
