#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/sysutils.h"

namespace {

// A walk of the stored records reads at most this many records in one window of the file.
constexpr Integer StoredWindowRecords = 1024;

// Whether two records give an index the same key without building it: every key field's null flag and
// bytes alike, and for an index that is not unique (whose keys end with the record's ID) the IDs alike. A
// key of the record's ID or digest, or of a full-text index, is left to be built.
bool SameKeyFields(const TKeyLayout& layout, const Byte* a, const Byte* b) {
    if (layout.FullText) return false;
    for (const TKeyField& field : layout.Fields) {
        const TFieldDefinition& d = *field.Definition;
        if (d.FieldNumber == RecordIDFieldNumber || d.FieldNumber == RecordHashFieldNumber) return false;
        if (std::memcmp(a + d.Offset, b + d.Offset, std::size_t(d.DataSize) + 1) != 0) return false;
    }
    return layout.Unique || std::memcmp(a + offsetof(TRecordHeader, RecordID), b + offsetof(TRecordHeader, RecordID),
                                        sizeof(TRecordHeader::RecordID)) == 0;
}

Integer DayNumber(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

Integer MillisecondsOfDay(TDateTime value) { return DateTimeToTimeStamp(value).Time; }

template <class T>
void Store(Byte* into, T value) {
    std::memcpy(into, &value, sizeof value);
}

template <class T>
T Load(const Byte* from) {
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// The stored form of a default or limit text for the field's type: the keywords CURRENT_DATE,
// CURRENT_TIME and CURRENT_TIMESTAMP (any case) for the clock's values, else the text read as the type's
// literal. False when the text does not convert, or for a type that takes no such text (BLOB, bytes).
bool FieldValueOfText(const TFieldDefinition& field, const AnsiString& text, Byte* value) {
    const TDateTime now = Now();
    try {
        switch (field.DataType) {
        case ntBoolean:
            Store<Word>(value, StrToAnsiBoolean(text) ? 1 : 0);
            return true;
        case ntSmallInt:
        case ntInteger:
        case ntWord:
        case ntLargeInt: {
            Int64 n = 0;
            if (!TryStrToInt64(Trim(text), n))
                return false;
            if (field.DataType == ntSmallInt)
                Store<SmallInt>(value, SmallInt(n));
            else if (field.DataType == ntInteger)
                Store<Integer>(value, Integer(n));
            else if (field.DataType == ntWord)
                Store<Word>(value, Word(n));
            else
                Store<Int64>(value, n);
            return true;
        }
        case ntFloat:
            Store<double>(value, StrToAnsiFloat(Trim(text)));
            return true;
        case ntBCD: {
            TBCD bcd = CurrToTBCD(field.DataDecimals, StrToAnsiCurr(Trim(text)));
            std::memcpy(value, &bcd, sizeof bcd);
            return true;
        }
        case ntDate:
            Store<Integer>(value,
                           DayNumber(SameText(text, "CURRENT_DATE") ? now : StrToAnsiDate(Trim(text))));
            return true;
        case ntTime:
            Store<Integer>(
                value, MillisecondsOfDay(SameText(text, "CURRENT_TIME") ? now : StrToAnsiTime(Trim(text))));
            return true;
        case ntTimeStamp: {
            double stamp;
            if (SameText(text, "CURRENT_TIMESTAMP"))
                stamp = TimeStampToMSecs(DateTimeToTimeStamp(now));
            else if (SameText(text, "CURRENT_DATE"))
                stamp = double(DayNumber(now)) * 86400000.0;
            else if (SameText(text, "CURRENT_TIME"))
                stamp = MillisecondsOfDay(now);
            else
                stamp = TimeStampToMSecs(DateTimeToTimeStamp(StrToAnsiDateTime(Trim(text))));
            Store<double>(value, stamp);
            return true;
        }
        default:
            return false;
        }
    } catch (const EConvertError&) {
        return false;
    } catch (const EOverflow&) {
        return false;
    }
}

template <class T>
int Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The order of a stored field value against a stored limit of the same type; 0 for types without order.
int CompareFieldValues(const TFieldDefinition& field, const Byte* a, const Byte* b) {
    switch (field.DataType) {
    case ntBoolean:
        // True counts as below false.
        return Order(Load<Word>(a) ? 0 : 1, Load<Word>(b) ? 0 : 1);
    case ntSmallInt:
        return Order(Load<SmallInt>(a), Load<SmallInt>(b));
    case ntInteger:
    case ntDate:
    case ntTime:
        return Order(Load<Integer>(a), Load<Integer>(b));
    case ntWord:
        return Order(Load<Word>(a), Load<Word>(b));
    case ntLargeInt:
        return Order(Load<Int64>(a), Load<Int64>(b));
    case ntFloat:
    case ntTimeStamp:
        return Order(Load<double>(a), Load<double>(b));
    case ntBCD:
        return Order(TBCDToCurr(Load<TBCD>(a)), TBCDToCurr(Load<TBCD>(b)));
    default:
        return 0;
    }
}

} // namespace

// --- Record preparation ------------------------------------------------------------------------------

void TDataCursor::ClearRecord(Byte* record) const { std::memset(record, 0, std::size_t(fRecordSize)); }

void TDataCursor::InitRecord(Byte* record) const {
    ClearRecord(record);
    if (!fHasDefaults || !fTable)
        return;
    // Every field of the table, also those the cursor's field mapping leaves out.
    const Integer count = PhysicalFieldCount();
    for (Integer number = 1; number <= count; ++number) {
        const TFieldDefinition& field = GetPhysicalFieldDefinition(number);
        AnsiString text = field.DefaultValueText();
        if (text.empty() || field.DataType == ntBlob)
            continue;
        if (field.DataType == ntString) {
            AnsiString s = SameText(text, "CURRENT_GUID") ? OSCreateGUIDString() : text;
            PutPhysicalField(number, record, s.c_str());
            continue;
        }
        std::vector<Byte> value(std::max<std::size_t>(field.DataSize, 8), 0);
        if (FieldValueOfText(field, text, value.data()))
            PutPhysicalField(number, record, value.data());
    }
}

bool TDataCursor::CheckField(const AnsiString& limit, TFieldExpressionType kind, const Byte* value,
                             const TFieldDefinition& field) const {
    int order;
    if (field.DataType == ntString) {
        const char* text = reinterpret_cast<const char*>(value);
        AnsiString stored(text, strnlen(text, field.DataSize));
        Cardinal locale = fTable ? fTable->DataFile().GetLocaleID() : 0;
        order = OSCompareStrings(locale, stored.c_str(), limit.c_str(), -1, false);
    } else {
        std::vector<Byte> bound(std::max<std::size_t>(field.DataSize, 8), 0);
        if (!FieldValueOfText(field, limit, bound.data()))
            return true;
        order = CompareFieldValues(field, value, bound.data());
    }
    return kind == feMinimum ? order >= 0 : order <= 0;
}

void TDataCursor::CheckRecordValidity(const Byte* record) const {
    for (const TFieldDefinition& field : fFields) {
        AnsiString minimum = field.MinValueText(), maximum = field.MaxValueText();
        if (!field.Required && minimum.empty() && maximum.empty())
            continue;
        const bool present = record[field.Offset] != 0;
        if (field.Required && !present)
            RaiseError(VANTOR_REQDERR, field.Name());
        if (!present && field.DataType != ntString)
            continue;
        const Byte* data = record + field.Offset + 1;
        if (!minimum.empty() && !CheckField(minimum, feMinimum, data, field))
            RaiseError(VANTOR_MINVALERR, field.Name());
        if (!maximum.empty() && !CheckField(maximum, feMaximum, data, field))
            RaiseError(VANTOR_MAXVALERR, field.Name());
    }
}

// The MD5 digest of the record's fields. With BLOB fields (or for a query's live result) the digest is
// taken over a copy that holds the other fields only, so a BLOB counts as null: its reference changes
// whenever its blocks move, which is no change of the record. Fields marked hidden stay out as well.
void TDataCursor::CalcRecordHash(const Byte* record, TMD5Digest& digest) const {
    const Integer physical = fTable->DataFile().GetRecordSize();
    if (!fTable->HasBlobs() && !LiveResult) {
        digest = MD5Buffer(record + RecordHeaderSize, std::size_t(physical - RecordHeaderSize));
        return;
    }
    std::vector<Byte> scratch(std::size_t(physical), 0);
    for (const TFieldDefinition& field : fFields)
        if (field.DataType != ntBlob && !field.Calculated && !field_mapping::Hidden(field) &&
            field.Offset + field.DataSize < physical)
            std::memcpy(scratch.data() + field.Offset, record + field.Offset,
                        std::size_t(field.DataSize) + 1);
    digest = MD5Buffer(scratch.data() + RecordHeaderSize, std::size_t(physical - RecordHeaderSize));
}

void TDataCursor::SetAutoIncFields(Byte* record, bool afterStore) {
    TDataFile& file = fTable->DataFile();
    for (const TFieldDefinition& field : fFields) {
        if (field.DataType != ntInteger || field.SubType != sbAutoInc)
            continue;
        Integer value;
        if (!afterStore) {
            if (record[field.Offset] == 0) {
                value = WrapIncInteger(file.GetLastAutoIncID());
                std::memcpy(record + field.Offset + 1, &value, sizeof value);
                record[field.Offset] = 1;
            }
            continue;
        }
        std::memcpy(&value, record + field.Offset + 1, sizeof value);
        if (value > file.GetLastAutoIncID())
            file.SetLastAutoIncID(value);
        Session().LastAutoIncValue = file.GetLastAutoIncID();
    }
}

void TDataCursor::SetRecordID(Byte* record, bool afterStore) {
    TDataFile& file = fTable->DataFile();
    if (!afterStore) {
        if (!KeepRecordIDs)
            detail::SetRecordIDOf(record, WrapIncInteger(file.GetLastRecordID()));
        return;
    }
    Integer id = detail::RecordIDOf(record);
    if (id > file.GetLastRecordID())
        file.SetLastRecordID(id);
}

// --- Reading -----------------------------------------------------------------------------------------

Word TDataCursor::GetCurrentRecord(Byte* record, bool lock) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::GetCurrentRecord(*this, record, lock);
    return Reading(!lock, [&] {
        if (lock) {
            fOriginal = fCurrent;
            const bool locking = !Exclusive && !fNoLock;
            if (Session().LockProtocol() == lpPessimistic && locking && !(fBof && fEof)) {
                Integer number = GetPhysicalRecordNumber();
                const bool changed = fTable->LockRecord(number);
                fHeldLocks.insert(number);
                if (changed || StampsChanged())
                    RefreshAfterChange();
                ReadTableRecord(number, fCurrent);
                if (!detail::SameHash(record, fCurrent.data()) || fCurrent[0] == RecordFree) {
                    fTable->UnlockRecord(number);
                    fHeldLocks.erase(number);
                    RaiseError(VANTOR_KEYORRECDELETED);
                }
                fOriginal = fCurrent;
            } else if (locking && !(fBof && fEof)) {
                ReadTableRecord(GetPhysicalRecordNumber(), fCurrent);
                if (!detail::SameHash(record, fCurrent.data()) || fCurrent[0] == RecordFree)
                    RaiseError(VANTOR_KEYORRECDELETED);
            }
        }
        Word result = fBof && fEof ? VANTOR_NOCURRREC : fBof ? VANTOR_BOF : fEof ? VANTOR_EOF : ResultOK;
        if (result != ResultOK)
            ClearRecord(record);
        else
            std::memcpy(record, fCurrent.data(), std::size_t(fRecordSize));
        return result;
    });
}

// The next (prior) record: from before the first (after the last) record the first (last) one.
Word TDataCursor::StepRecord(Byte* record, bool forward) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::Step(*this, record, forward);
    return Reading(true, [&] {
        bool& fromEnd = forward ? fBof : fEof;
        bool& atEnd = forward ? fEof : fBof;
        // Straight after SetToBegin (nothing read, written, caught up or moved since but this read) the
        // cursor already stands on the first key, on a fresh leaf, with the record read: what going down
        // the index and reading the record would give again. Only without filters and calculated fields,
        // which a read may answer differently.
        const bool begun = forward && fromEnd && !fEof && fBeginSerial + 1 == fMoveSerial && fLeafFresh &&
                           fPosition.Valid() && fIndexSlot != PhysicalOrder && !fFilterActive && !fHasCalculated;
        if (begun)
            fBof = false;
        else if (fromEnd)
            forward ? GotoFirstIndexPosition() : GotoLastIndexPosition();
        else if (!atEnd)
            SkipIndexKeys(forward ? 1 : -1);
        TakeAheadFinding();
        PrefetchLeafRecords(forward);
        PrefetchAheadInLeaf(forward);
        if (!begun)
            RefreshCurrentRecord();
        VerifyCurrentRecord(forward ? 1 : 2);
        if (atEnd) {
            if (record)
                ClearRecord(record);
            return forward ? VANTOR_EOF : VANTOR_BOF;
        }
        if (record)
            std::memcpy(record, fCurrent.data(), std::size_t(fRecordSize));
        return ResultOK;
    });
}

Word TDataCursor::FirstRecord(Byte* record) {
    CheckOpen();
    if (fRemote) {
        SetToBegin();
        return GetNextRecord(record);
    }
    return Reading(true, [&] {
        GotoFirstIndexPosition();
        RefreshCurrentRecord();
        VerifyCurrentRecord(1);
        if (fBof && fEof) {
            if (record)
                ClearRecord(record);
            return Word(VANTOR_EOF);
        }
        if (record)
            std::memcpy(record, fCurrent.data(), std::size_t(fRecordSize));
        return Word(ResultOK);
    });
}

bool TDataCursor::ReadRangeRecords(const std::function<void()>& start, const std::function<void(const Byte*)>& each) {
    CheckOpen();
    if (fRemote || fFilterActive || !fRangeActive || fHasCalculated || fIndexSlot == PhysicalOrder ||
        fIndexSlot == NoIndexYet)
        return false;
    Reading(false, [&] { ReadKeysRecords(fRangeBegin.data(), fRangeEnd.data(), start, each); });
    return true;
}

bool TDataCursor::ReadKeyRange(const Byte* low, Integer lowFieldCount, const Byte* high, Integer highFieldCount,
                               const std::function<void()>& start, const std::function<void(const Byte*)>& each) {
    CheckOpen();
    if (fRemote || fFilterActive || fHasCalculated || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    // Only the index's key length of each bound is written and read, so the bounds are not cleared first:
    // clearing the whole largest key twice cost more than the walk of a short range.
    std::array<Byte, MaxKeySize> begin, end;
    Reading(false, [&] {
        MakeRangeBound(false, low, lowFieldCount, begin.data(), true);
        MakeRangeBound(false, high, highFieldCount, end.data(), false);
        ReadKeysRecords(begin.data(), end.data(), start, each);
    });
    return true;
}

namespace {

// Copies the record numbers[i] from the table's cache into `into`, asking for the records a few places
// on in the list meanwhile; false, with nothing copied, when the record is free.
bool CopyListedRecord(TDataCursor& cursor, TDataTable& table, const std::vector<Integer>& numbers, std::size_t i,
                      Byte* into) {
    const TDataFile& file = table.DataFile();
    if (i + 8 < numbers.size())
        file.PrefetchEntry(numbers[i + 8]);
    if (i + 4 < numbers.size())
        file.PrefetchBuffer(numbers[i + 4]);
    TRecord* stored = nullptr;
    if (!table.GetRecord(&cursor, numbers[i], false, 1, stored))
        throw TRestartRead{};
    const bool inUse = stored->GetStatus() != RecordFree;
    if (inUse)
        std::memcpy(into, stored->Data(), std::size_t(cursor.RecordSize()));
    table.PutRecord(stored);
    return inUse;
}

} // namespace

bool TDataCursor::ReadFilteredRecords(const std::function<void()>& start,
                                      const std::function<void(const Byte*)>& each) {
    CheckOpen();
    if (fRemote || !fFilterActive || fHasCalculated || (fRangeActive && fIndexSlot == PhysicalOrder))
        return false;
    std::vector<Integer> numbers;
    std::vector<Byte> record(static_cast<std::size_t>(fRecordSize));
    // The read lock brings the filters' result up to date with the table first; every index holds every
    // record, so the records the result names are the ones a walk along the index shows.
    Reading(false, [&] {
        start();
        numbers.clear();
        numbers.reserve(std::size_t(fFilterRecordCount));
        for (Integer n = 0; fFilterBitmap.GetNextBitsSet(n, 1);)
            numbers.push_back(n);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            // A free record is in no index, so a walk would not show it either.
            if (CopyListedRecord(*this, *fTable, numbers, i, record.data()))
                each(record.data());
    });
    return true;
}

void TDataCursor::ReadKeysRecords(const Byte* low, const Byte* high, const std::function<void()>& start,
                                  const std::function<void(const Byte*)>& each) {
    std::vector<Integer> numbers;
    start();
    // The keys first (the walk holds its leaf), then their records from the table's cache. The first
    // entries are asked for while the keys are walked.
    const TDataFile& file = fTable->DataFile();
    WalkRange(low, high, [&](Integer number) {
        if (numbers.size() < 8)
            file.PrefetchEntry(number);
        numbers.push_back(number);
    });
    ReadNumberedRecords(numbers, [&](std::size_t, const Byte* record) { each(record); });
}

bool TDataCursor::ReadKeyRanges(const std::vector<TKeyBounds>& ranges, const std::function<void()>& start,
                                const std::function<void(std::size_t, const Byte*)>& each,
                                const std::vector<Integer>& readOffsets) {
    CheckOpen();
    if (fRemote || fFilterActive || fHasCalculated || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    // Only the index's key length of each bound is written and read.
    const std::size_t keyLength = std::size_t(std::clamp<Integer>(fLayout.KeySize, 1, MaxKeySize));
    std::vector<Byte> bounds(ranges.size() * 2 * keyLength);
    std::vector<const Byte*> lows(ranges.size()), highs(ranges.size());
    std::vector<Integer> numbers;
    std::vector<std::size_t> owners;
    Reading(false, [&] {
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            Byte* low = bounds.data() + 2 * r * keyLength;
            Byte* high = low + keyLength;
            MakeRangeBound(false, ranges[r].Low, ranges[r].LowFieldCount, low, true);
            MakeRangeBound(false, ranges[r].High, ranges[r].HighFieldCount, high, false);
            lows[r] = low;
            highs[r] = high;
        }
        start();
        numbers.clear();
        owners.clear();
        const TDataFile& file = fTable->DataFile();
        // At most one entry a record in each range (the full-text index: one a word of a record): a longer
        // walk means a damaged chain.
        const Integer budget = fLayout.FullText ? -1 : file.GetPhysicalRecords() + 1;
        std::size_t current = ranges.size();
        Integer left = budget;
        Tree(fIndexSlot).Tree.WalkKeyRanges(lows, highs, fLayout.KeySize, [&](std::size_t range, Integer number) {
            if (range != current) {
                current = range;
                left = budget;
            }
            if (numbers.size() < 8)
                file.PrefetchEntry(number);
            numbers.push_back(number);
            owners.push_back(range);
            if (budget >= 0 && --left < 0)
                RaiseError(VANTOR_INDEXCORRUPT);
        });
        ReadNumberedRecords(numbers, [&](std::size_t i, const Byte* record) { each(owners[i], record); }, readOffsets);
    });
    return true;
}

void TDataCursor::ReadNumberedRecords(const std::vector<Integer>& numbers,
                                      const std::function<void(std::size_t, const Byte*)>& each,
                                      const std::vector<Integer>& readOffsets) {
    // The records of an index range lie scattered over the table's cache: while one is read, the memory
    // of those a few places on is asked for (the table entry farther ahead, the buffer nearer), so that
    // their cache lines arrive together instead of one after another. A reader of a few fields has only
    // the lines that hold them asked for (and the first, with the status byte): the others would take
    // room in the processor's caches and its outstanding loads for nothing.
    const TDataFile& file = fTable->DataFile();
    std::vector<Integer> lines;
    if (!readOffsets.empty()) {
        const Integer size = file.GetRecordSize();
        lines.push_back(0);
        for (const Integer offset : readOffsets)
            if (offset > 0 && offset < size)
                lines.push_back(offset / 64 * 64);
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    auto ask = [&](Integer number) {
        if (lines.empty())
            file.PrefetchBuffer(number);
        else
            file.PrefetchBufferParts(number, lines);
    };
    for (std::size_t i = 0; i < 4 && i < numbers.size(); ++i)
        ask(numbers[i]);
    // Each record is handed over where the cache holds it, kept in use until each returns: a reader of a
    // few fields touches only their lines instead of a copy of the whole record.
    struct THeld {
        TDataTable& Table;
        TRecord* Record = nullptr;
        ~THeld() {
            if (Record)
                Table.PutRecord(Record);
        }
    } held{*fTable};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i + 8 < numbers.size())
            file.PrefetchEntry(numbers[i + 8]);
        if (i + 4 < numbers.size())
            ask(numbers[i + 4]);
        if (!fTable->GetRecord(this, numbers[i], false, 1, held.Record))
            throw TRestartRead{};
        // A key whose record is gone: the index and the records disagree until the change is caught up.
        if (held.Record->GetStatus() == RecordFree)
            throw TRestartRead{};
        each(i, held.Record->Data());
        fTable->PutRecord(held.Record);
        held.Record = nullptr;
    }
}

bool TDataCursor::ReadStoredRecords(Integer& next, Byte* records, Integer count, Integer& copied) {
    CheckOpen();
    copied = 0;
    if (fRemote || fFilterActive || fRangeActive || fHasCalculated || count <= 0)
        return false;
    const std::size_t size = std::size_t(fRecordSize);
    TDataFile& file = fTable->DataFile();
    if (Integer(size) != file.GetRecordSize())
        return false;
    next = std::max<Integer>(next, 1);
    // What was copied before a restart stays copied, as a walk record by record would have read it
    // before the other process's change; the walk goes on from where it stood.
    Reading(true, [&] {
        const Integer last = file.GetIOBlocksUsed();
        const bool cacheMayBeNewer = (file.Exclusive || fTable->InTransaction()) && fTable->WrittenSinceOpen();
        const bool enciphered = fTable->Enciphered();
        auto fromCache = [&](Integer number, Byte* into) {
            TRecord* cached = nullptr;
            if (!fTable->GetRecord(this, number, false, 1, cached))
                throw TRestartRead{};
            std::memcpy(into, cached->Data(), size);
            fTable->PutRecord(cached);
        };
        while (copied < count && next <= last) {
            Byte* window = records + std::size_t(copied) * size;
            const Integer wanted = std::min(std::min(count - copied, last - next + 1), StoredWindowRecords);
            Integer read = file.ReadImages(this, next, wanted, window);
            if (read < 0)
                throw TRestartRead{};
            if (read == 0) {
                // Beyond what the file holds yet: a record the cache keeps until its commit.
                fromCache(next, window);
                read = 1;
            } else {
                for (Integer i = 0; i < read; ++i) {
                    Byte* image = window + std::size_t(i) * size;
                    if (cacheMayBeNewer && file.Cached(next + i))
                        fromCache(next + i, image);
                    else if (enciphered)
                        fTable->Decrypt(image, Integer(size));
                }
            }
            // The records in use move up over the free ones.
            Byte* to = window;
            for (Integer i = 0; i < read; ++i) {
                const Byte* image = window + std::size_t(i) * size;
                if (image[0] == RecordFree)
                    continue;
                if (to != image)
                    std::memmove(to, image, size);
                to += size;
                ++copied;
            }
            next += read;
        }
    });
    return true;
}

bool TDataCursor::ReadFilteredStoredRecords(Integer& next, Byte* records, Integer count, Integer& copied) {
    CheckOpen();
    copied = 0;
    if (fRemote || !fFilterActive || fRangeActive || fHasCalculated || fIndexSlot != PhysicalOrder || count <= 0 ||
        AsksCallbacksAgain())
        return false;
    const std::size_t size = std::size_t(fRecordSize);
    next = std::max<Integer>(next, 1);
    std::vector<Integer> numbers;
    // The read lock brings the filters' set up to date with the table first. A restart keeps what was
    // copied, as a walk would have read it before the other process's change, and goes on from `next`.
    Reading(true, [&] {
        numbers.clear();
        for (Integer n = next - 1; Integer(numbers.size()) < count - copied && fFilterBitmap.GetNextBitsSet(n, 1);)
            numbers.push_back(n);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // A record freed since its bit was set is left out, as the walk leaves it out.
            if (CopyListedRecord(*this, *fTable, numbers, i, records + std::size_t(copied) * size))
                ++copied;
            next = numbers[i] + 1;
        }
    });
    return true;
}

// --- Writing -----------------------------------------------------------------------------------------

// The frame of one write: the table write lock outside a transaction, and the undoing of a write that
// fails after it began changing the table (Changing), so that nothing of it remains:
// - outside a transaction the table's buffers hold this write's changes alone (every write flushes its
//   own; an exclusive table, which keeps them in memory, has the earlier ones written first), so they
//   are dropped and the headers read again, which leaves the files and the cache as before the write;
// - inside a transaction the buffers also hold the transaction's earlier changes, which cannot be told
//   apart from this write's: the table is marked as holding a failed write, refuses further writes and
//   its commit with the failure's code, and the caller's rollback drops them all.
class TDataCursor::TWriteGuard {
public:
    explicit TWriteGuard(TDataCursor& cursor) : fCursor(cursor) {
        TDataTable& table = *cursor.fTable;
        fInTransaction = table.InTransaction();
        if (fInTransaction && cursor.fShared && cursor.fShared->FailedWriteCode != 0)
            cursor.RaiseError(cursor.fShared->FailedWriteCode);
        bool changed = false;
        if (!fInTransaction && !cursor.Exclusive && table.LockEntry()) {
            changed = table.WriteLockTable();
            fLocked = true;
        }
        if (!fInTransaction && cursor.fUnflushedWrites) {
            table.FlushBuffers(false, true, true, true);
            cursor.fUnflushedWrites = false;
            cursor.SynchLastUpdateStamps();
        }
        if (changed || cursor.StampsChanged())
            cursor.RefreshAfterChange();
    }
    ~TWriteGuard() {
        TDataTable& table = *fCursor.fTable;
        if (!fDone && fChanging) {
            if (fInTransaction) {
                if (fCursor.fShared)
                    fCursor.fShared->FailedWriteCode = fCode != 0 ? fCode : Word(VANTOR_WRITELOCK);
            } else {
                try {
                    table.FreeBuffers(false, true, true);
                    fCursor.fUnflushedWrites = false;
                    fCursor.RefreshLayouts();
                    fCursor.SynchLastUpdateStamps();
                } catch (...) {
                }
            }
        }
        if (fLocked) {
            try {
                table.WriteUnlockTable();
            } catch (...) {
            }
        }
    }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;
    // The write is about to make its first change to the table.
    void Changing() { fChanging = true; }
    // Notes the failure under way (called from a handler) for the mark of a failed write.
    void Failing() {
        try {
            throw;
        } catch (const std::exception& error) {
            fCode = ConvertExceptionToCode(error);
        } catch (...) {
        }
    }
    void Done() { fDone = true; }

private:
    TDataCursor& fCursor;
    bool fInTransaction = false;
    bool fLocked = false;
    bool fChanging = false;
    bool fDone = false;
    Word fCode = 0;
};

void TDataCursor::Probe(const char* step) {
    if (WriteProbe)
        WriteProbe(step);
}

// Runs a write between its before and after triggers; a failure goes to the engine's error hook, which
// may ask for the whole write again.
void TDataCursor::RunWrite(Integer triggerBefore, Integer triggerAfter, Integer errorKind, Integer recordNumber,
                           Byte* newRecord, const std::function<void()>& body) {
    TDataEngine& engine = Session().Engine();
    fLeafFresh = false;
    ++fMoveSerial;
    for (;;) {
        Byte action = 0;
        if (!NoTriggers)
            engine.Trigger(triggerBefore, &Session(), fDatabase, this, recordNumber, newRecord, fOriginal.data());
        try {
            body();
        } catch (const std::exception& error) {
            if (NoTriggers)
                throw;
            engine.Error(errorKind, &Session(), fDatabase, this, recordNumber, newRecord, error, action);
            if (action == 1)
                Abort();
            if (action == 2)
                continue;
            throw;
        }
        break;
    }
    if (!NoTriggers)
        engine.Trigger(triggerAfter, &Session(), fDatabase, this, GetPhysicalRecordNumber(),
                       triggerAfter == 5 ? fWork.data() : fCurrent.data(), fOriginal.data());
}

// Every unique index whose key the record would take (and, for a change, whose key differs from the
// old record's) must not hold that key yet.
void TDataCursor::CheckUniqueKeys(const Byte* record, const Byte* oldRecord) {
    TKeyBuffer key, oldKey; // filled over the key size by BuildRecordKey
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        const TIndexDefinition& definition = fTable->IndexFile().GetIndexDefinition(slot);
        if (!definition.Unique)
            continue;
        const TKeyLayout& layout = fSlotLayouts[std::size_t(slot)];
        if (oldRecord && SameKeyFields(layout, record, oldRecord))
            continue;
        BuildRecordKey(layout, record, key.data());
        if (oldRecord) {
            BuildRecordKey(layout, oldRecord, oldKey.data());
            if (CompareKeys(layout, key.data(), oldKey.data(), layout.KeySize) == 0)
                continue;
        }
        auto access = Tree(Byte(slot));
        if (access.Tree.SearchKey(key.data(), layout.KeySize))
            RaiseKeyViolationError(definition);
    }
}

// The stored record becomes the current one and goes back to the caller; the table's buffers are written.
// The current record shows what reading it shows (its own number, or on a cached-updates cursor its
// original number); the caller's buffer takes the record's number.
void TDataCursor::FinishStoredRecord(Byte* record, Integer number, bool indexChanged, bool blobChanged) {
    if (!CachedUpdates)
        detail::SetRecordNumberOf(fWork.data(), number);
    fCurrent = fWork;
    std::memcpy(record, fWork.data(), std::size_t(fRecordSize));
    detail::SetRecordNumberOf(record, number);
    FlushBuffers(false, false, true, indexChanged, blobChanged);
}

// Copies a record image into the table's slot of that number (the slot's header status and links as
// the image has them).
void TDataCursor::StoreSlot(Integer number, const Byte* image) {
    TRecord* stored = nullptr;
    if (!fTable->GetRecord(this, number, false, 1, stored))
        fTable->RaiseError(VANTOR_FILECORRUPT);
    std::memcpy(stored->Data(), image, std::size_t(stored->Size()));
    stored->SetDirty(true);
    fTable->PutRecord(stored);
}

// The BLOB steps of a write, after the record and its index entries: new signatures for the changed
// values, their chains written, and every open value's first block in the record, which is stored
// again; the engine's own open values are freed. True when the BLOB file changed.
bool TDataCursor::WriteRecordBlobs(Integer number, Byte* record, const std::vector<Integer>& handles) {
    if (!fTable->HasBlobs())
        return false;
    UpdateBlobSignatures(record, handles);
    const bool written = FlushBlobBuffers(handles);
    UpdateBlobBlocks(record, false, handles);
    StoreSlot(number, record);
    FreeAllBlobs(false);
    return written;
}

void TDataCursor::AppendRecord(Byte* record, bool reposition, bool computeHash, bool skipKeyCheck,
                               bool keepAutoInc, bool keepOriginalNumber) {
    CheckWritable();
    if (fRemote)
        return TRemoteCursor::AppendRecord(*this, record, reposition);
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
    Integer written = 0;
    // On a unique current index the new key's place is taken from its insertion (see StandOnAppended).
    const bool standOnNew = reposition && !skipKeyCheck && StandsOnAppended();
    TIndexPosition appended;
    bool stood = false;
    Cardinal keyChanges = 0; // the table's count of key changes once the write's own were made
    RunWrite(0, 1, 0, -1, record, [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        const Integer number = table.DataFile().GetNextFreeRecordNumber();
        // Inside a transaction the new record is invisible to others until the commit: no lock needed.
        const bool locking = !Exclusive && !fNoLock && !table.InTransaction();
        if (locking)
            table.LockRecord(number);
        stood = false;
        try {
            std::memcpy(fWork.data(), record, std::size_t(fRecordSize));
            if (!keepOriginalNumber)
                detail::SetRecordNumberOf(fWork.data(), 0);
            fWork[0] = CachedUpdates ? RecordCached : RecordInUse;
            if (fHasAutoInc && !keepAutoInc)
                SetAutoIncFields(fWork.data(), false);
            if (fHasConstraints)
                CheckRecordValidity(fWork.data());
            SetRecordID(fWork.data(), false);
            if (computeHash) {
                TMD5Digest digest;
                CalcRecordHash(fWork.data(), digest);
                std::memcpy(fWork.data() + 9, digest.data(), digest.size());
            }
            if (!skipKeyCheck)
                CheckUniqueKeys(fWork.data(), nullptr);

            guard.Changing();
            const Integer slot = table.AllocateRecordNumber();
            if (slot != number)
                table.RaiseError(VANTOR_FILECORRUPT);
            TRecord* stored = nullptr;
            if (!table.GetRecord(this, slot, false, 1, stored))
                table.RaiseError(VANTOR_FILECORRUPT);
            const std::vector<Integer> values = BlobHandlesOf(fWork.data());
            if (table.HasBlobs()) {
                // The slot's old chains are used again; open values without a chain take them.
                CopyBlobBlocks(stored->Data(), fWork.data(), true);
                UpdateBlobBlocks(fWork.data(), true, values);
            }
            std::memcpy(stored->Data(), fWork.data(), std::size_t(stored->Size()));
            stored->SetDirty(true);
            table.PutRecord(stored);
            Probe("record");
            table.DataFile().IncRecordCount();
            if (fHasAutoInc)
                SetAutoIncFields(fWork.data(), true);
            SetRecordID(fWork.data(), true);
            TKeyBuffer key;
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                BuildRecordKey(fSlotLayouts[std::size_t(index)], fWork.data(), key.data());
                if (standOnNew && index == fIndexSlot) {
                    appended.Leaf = std::move(fSpareLeaf);
                    stood = Tree(Byte(index)).Tree.AddKeyAndStand(key.data(), slot, appended);
                } else {
                    Tree(Byte(index)).Tree.AddKey(key.data(), slot);
                }
                Probe("index");
            }
            AddTextIndexes(fWork.data(), slot);
            keyChanges = table.KeyChanges;
            const bool blobChanged = WriteRecordBlobs(slot, fWork.data(), values);
            FinishStoredRecord(record, slot, true, blobChanged);
            written = slot;
            // In physical order the cursor stands on the new record as well (an index position is
            // found again from the current record's key).
            if (fIndexSlot == PhysicalOrder) {
                fPhysical = slot;
                fBof = fEof = false;
            }
            guard.Done();
        } catch (...) {
            guard.Failing();
            if (locking && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            throw;
        }
        if (locking)
            table.UnlockRecord(number);
    });
    if (stood && !fBof && !fEof && fTable->KeyChanges == keyChanges && StandsOnAppended()) {
        // What RepositionCurrentRecord's descent to the new key would find: the key is the only one of
        // its value, in the leaf copied right after its insertion, and no key changed since.
        Reading(false, [&] {
            UpdateRange();
            std::swap(fPosition, appended);
            fLeafFresh = true;
            RefreshCurrentRecord();
        });
        std::fill(fOriginal.begin(), fOriginal.end(), 0);
    } else {
        AfterWrite(reposition, [&] { RefreshRangeAndFilterUpdate(written, nullptr, fCurrent.data()); });
    }
    if (appended.Leaf)
        fSpareLeaf = std::move(appended.Leaf);
}

// Whether an append may stand on its new key from the insertion into the current index instead of a
// descent to it: a local cursor in index order with neither range nor filter (whose ends and visible set
// a descent tests), on a unique index (with equal keys a descent could find another), in a transaction
// or held alone (so that no other program writes the table before the cursor reads it again). A change
// of keys after the insertion within this program (an after-insert trigger) is told by the table's
// count of key changes.
bool TDataCursor::StandsOnAppended() const {
    return !fRemote && fIndexSlot != PhysicalOrder && fIndexSlot != NoIndexYet && !fFilterActive &&
           !fRangeActive && !CachedUpdates && !WriteProbe && (fTable->InTransaction() || Exclusive) &&
           fTable->IndexFile().GetIndexDefinition(fIndexSlot).Unique;
}

namespace {

// The order of count keys of the layout laid one after the other: by key, records with equal keys in
// the order they came. Keys of plain bytes are sorted on their first eight bytes by a radix sort (a
// byte at a time from the last, each pass keeping the order of the one before; bytes all keys share
// are passed over), then the keys whose first eight bytes agree on the rest. True when the sort saw on
// the way that no two keys are equal (false says nothing).
bool SortKeys(const TKeyLayout& layout, const Byte* keys, Integer count, std::vector<Integer>& order,
              std::vector<TDataCursor::TAppendBatch::TEntry>& entries,
              std::vector<TDataCursor::TAppendBatch::TEntry>& spare) {
    using TEntry = TDataCursor::TAppendBatch::TEntry;
    const std::size_t width = std::size_t(layout.KeySize);
    auto keyOf = [&](Integer i) { return keys + std::size_t(i) * width; };
    const std::size_t n = static_cast<std::size_t>(count);
    order.resize(n);
    for (Integer i = 0; i < count; ++i)
        order[std::size_t(i)] = i;
    // Keys that come in order (a result filled along an index, a copy of a table) stay as they are.
    bool ascending = true;
    bool distinct = true;
    for (Integer i = 1; i < count && ascending; ++i) {
        const int sign = CompareKeys(layout, keyOf(i - 1), keyOf(i), layout.KeySize);
        ascending = sign <= 0;
        distinct = distinct && sign < 0;
    }
    if (ascending)
        return distinct;
    if (!layout.PlainBytes || width == 0) {
        std::stable_sort(order.begin(), order.end(), [&](Integer a, Integer b) {
            return CompareKeys(layout, keyOf(a), keyOf(b), layout.KeySize) < 0;
        });
        return false;
    }
    const std::size_t head = std::min<std::size_t>(width, 8);
    entries.resize(n);
    spare.resize(n);
    for (Integer i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        for (std::size_t b = 0; b < head; ++b)
            value = value << 8 | keyOf(i)[b];
        entries[std::size_t(i)] = {value << (8 * (8 - head)), i};
    }
    // The counts of every byte position are taken in one pass (a pass keeps them, only moving entries).
    std::array<std::array<std::size_t, 257>, 8> counts{};
    for (const TEntry& entry : entries)
        for (std::size_t b = 0; b < head; ++b)
            ++counts[b][((entry.Head >> (56 - 8 * b)) & 0xFF) + 1];
    for (std::size_t b = head; b-- > 0;) {
        const int shift = 56 - 8 * int(b);
        std::array<std::size_t, 257>& offsets = counts[b];
        if (offsets[((entries[0].Head >> shift) & 0xFF) + 1] == n)
            continue;
        for (int digit = 0; digit < 256; ++digit)
            offsets[std::size_t(digit) + 1] += offsets[std::size_t(digit)];
        for (const TEntry& entry : entries)
            spare[offsets[(entry.Head >> shift) & 0xFF]++] = entry;
        entries.swap(spare);
    }
    // Keys of at most eight bytes are whole in their heads.
    distinct = width <= head;
    for (std::size_t i = 1; i < n && distinct; ++i)
        distinct = entries[i].Head != entries[i - 1].Head;
    // Runs that agree on the first eight bytes go on to the rest of the key.
    if (width > head) {
        for (std::size_t from = 0; from < n;) {
            std::size_t to = from + 1;
            while (to < n && entries[to].Head == entries[from].Head)
                ++to;
            if (to - from > 1)
                std::stable_sort(entries.begin() + std::ptrdiff_t(from), entries.begin() + std::ptrdiff_t(to),
                                 [&](const TEntry& a, const TEntry& b) {
                                     return std::memcmp(keyOf(a.Index) + head, keyOf(b.Index) + head, width - head) < 0;
                                 });
            from = to;
        }
    }
    for (Integer i = 0; i < count; ++i)
        order[std::size_t(i)] = entries[std::size_t(i)].Index;
    return distinct;
}

} // namespace

// Whether AppendRecords may store its records together: a local table in a transaction (or held
// alone), whose appends call no hook, lock no record, write no full-text entry and follow no filter, so
// that nothing can tell the records went in together. Auto-increment values are given out one after the
// other as single appends would give them. On a table with BLOB fields the records must write no BLOB
// value either (see AppendRecords).
bool TDataCursor::AppendsTogether() const {
    return !fRemote && fTable && !CachedUpdates && !WriteProbe && !fFilterActive && !HasTextIndex() &&
           (fTable->InTransaction() || Exclusive) && (NoTriggers || !Session().Engine().HasWriteHooks());
}

void TDataCursor::AppendRecords(Byte* records, Integer count, bool computeHash, bool skipKeyCheck,
                                bool inKeyOrder) {
    CheckWritable();
    // Whether none of the records holds a BLOB value open for writing: stored one at a time, such a
    // record has its value written; the others only take the BLOB references their slot holds, which
    // storing them together gives them as well.
    auto writesNoBlob = [&] {
        if (!fTable->HasBlobs())
            return true;
        for (Integer i = 0; i < count; ++i)
            if (!BlobHandlesOf(records + std::size_t(i) * std::size_t(fRecordSize)).empty())
                return false;
        return true;
    };
    if (count > 1 && AppendsTogether() && writesNoBlob() &&
        StoreTogether(records, count, computeHash, skipKeyCheck, inKeyOrder))
        return;
    for (Integer i = 0; i < count; ++i)
        AppendRecord(records + std::size_t(i) * std::size_t(fRecordSize), false, computeHash, skipKeyCheck);
}

// False, with nothing changed, when a record fails its checks or a key of a unique index is met twice
// or is in the index already: the records then go one at a time, which fails the one where it stands.
bool TDataCursor::StoreTogether(Byte* records, Integer count, bool computeHash, bool skipKeyCheck,
                                bool inKeyOrder) {
    const std::size_t size = std::size_t(fRecordSize);
    const std::size_t n = std::size_t(count);
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
    fLeafFresh = false;
    ++fMoveSerial;
    TWriteGuard guard(*this);
    TDataTable& table = *fTable;
    if (!fAppendBatch)
        fAppendBatch = std::make_unique<TAppendBatch>();
    TAppendBatch& batch = *fAppendBatch;
    // The records made, in the callers' buffers, as AppendRecord stores them: header, record ID (given
    // out and registered one after the other as there), then the digests, several at a time. Going one
    // at a time instead sets all of these again.
    Byte* const images = records;
    // Each index's keys are built in the same pass (they read the fields and the record ID, not the
    // digest), so that the records are gone through once.
    const Integer indexes = GetIndexCount() + 1;
    const std::size_t slotCount = std::size_t(indexes);
    std::vector<std::vector<Byte>>& keys = batch.Keys;
    std::vector<std::vector<Integer>>& orders = batch.Orders;
    keys.resize(slotCount);
    orders.resize(slotCount);
    for (Integer index = 0; index < indexes; ++index)
        keys[std::size_t(index)].resize(std::size_t(fSlotLayouts[std::size_t(index)].KeySize) * n);
    Integer lastID = table.DataFile().GetLastRecordID();
    // Auto-increment fields left empty take the value a single append would give them: one past the
    // highest value stored before them. Those filled here are emptied again when the records go one at
    // a time after all, so that each is given its value there.
    std::vector<std::pair<Integer, Integer>>& given = batch.GivenAutoInc; // record, field offset
    given.clear();
    Integer lastAutoInc = table.DataFile().GetLastAutoIncID();
    auto takeBackAutoInc = [&] {
        for (const auto& [i, offset] : given) {
            Byte* field = images + std::size_t(i) * size + std::size_t(offset);
            std::memset(field, 0, 1 + sizeof(Integer));
        }
        given.clear();
    };
    // The digests are computed a run of records at a time, right after the run's records were made,
    // while their bytes are still near; they read the bodies, which nothing after the run changes.
    constexpr Integer DigestRun = 64;
    const std::size_t body = std::size_t(table.DataFile().GetRecordSize() - RecordHeaderSize);
    auto digestRun = [&](Integer from, Integer to) {
        std::vector<const Byte*>& bodies = batch.Bodies;
        std::vector<TMD5Digest>& digests = batch.Digests;
        const std::size_t length = std::size_t(to - from);
        bodies.resize(length);
        digests.resize(length);
        for (Integer i = from; i < to; ++i)
            bodies[std::size_t(i - from)] = images + std::size_t(i) * size + RecordHeaderSize;
        MD5Buffers(bodies.data(), length, body, digests.data());
        for (Integer i = from; i < to; ++i)
            std::memcpy(images + std::size_t(i) * size + 9, digests[std::size_t(i - from)].data(), 16);
    };
    try {
        for (Integer i = 0; i < count; ++i) {
            if (computeHash && i > 0 && i % DigestRun == 0)
                digestRun(i - DigestRun, i);
            Byte* image = images + std::size_t(i) * size;
            detail::SetRecordNumberOf(image, 0);
            image[0] = RecordInUse;
            if (fHasAutoInc) {
                const Integer next = WrapIncInteger(lastAutoInc);
                for (const TFieldDefinition& field : fFields) {
                    if (field.DataType != ntInteger || field.SubType != sbAutoInc)
                        continue;
                    Integer value = next;
                    if (image[field.Offset] == 0) {
                        std::memcpy(image + field.Offset + 1, &value, sizeof value);
                        image[field.Offset] = 1;
                        given.emplace_back(i, Integer(field.Offset));
                    } else {
                        std::memcpy(&value, image + field.Offset + 1, sizeof value);
                    }
                    lastAutoInc = std::max(lastAutoInc, value);
                }
            }
            if (fHasConstraints)
                CheckRecordValidity(image);
            if (!KeepRecordIDs)
                detail::SetRecordIDOf(image, WrapIncInteger(lastID));
            lastID = std::max(lastID, detail::RecordIDOf(image));
            for (Integer index = 0; index < indexes; ++index) {
                const TKeyLayout& layout = fSlotLayouts[std::size_t(index)];
                BuildRecordKey(layout, image, keys[std::size_t(index)].data() + std::size_t(i) * std::size_t(layout.KeySize));
            }
        }
    } catch (...) {
        takeBackAutoInc();
        return false;
    }
    if (computeHash)
        digestRun((count - 1) / DigestRun * DigestRun, count);
    // Each index's keys in key order (records with equal keys in the order they came).
    for (Integer index = 0; index < indexes; ++index) {
        const TKeyLayout& layout = fSlotLayouts[std::size_t(index)];
        const std::size_t width = std::size_t(layout.KeySize);
        std::vector<Byte>& built = keys[std::size_t(index)];
        auto keyOf = [&](Integer i) { return built.data() + std::size_t(i) * width; };
        std::vector<Integer>& order = orders[std::size_t(index)];
        const bool distinct = SortKeys(layout, built.data(), count, order, batch.Entries, batch.Spare);
        if (skipKeyCheck || !table.IndexFile().GetIndexDefinition(index).Unique)
            continue;
        for (Integer i = 1; i < count && !distinct; ++i)
            if (CompareKeys(layout, keyOf(order[std::size_t(i - 1)]), keyOf(order[std::size_t(i)]), layout.KeySize) == 0) {
                takeBackAutoInc();
                return false;
            }
        auto access = Tree(Byte(index));
        if (!access.Tree.AboveLastKey(keyOf(order[0]), layout.KeySize))
            for (Integer i = 0; i < count; ++i)
                if (access.Tree.SearchKey(keyOf(i), layout.KeySize)) {
                    takeBackAutoInc();
                    return false;
                }
    }

    std::vector<Integer>& slots = batch.Slots;
    slots.resize(n);
    try {
        guard.Changing();
        const std::vector<Integer>& placed = orders[0];
        TDataFile& dataFile = table.DataFile();
        // What each stored record leaves besides its block: the count, the last record ID, and the
        // caller's buffer showing the record's number.
        auto stored = [&](Integer i, Integer slot) {
            Byte* image = images + std::size_t(i) * size;
            dataFile.IncRecordCount();
            if (fHasAutoInc)
                SetAutoIncFields(image, true);
            SetRecordID(image, true);
            detail::SetRecordNumberOf(image, slot);
            slots[std::size_t(i)] = slot;
        };
        dataFile.ReserveBuffers(count);
        if (dataFile.GetFreeChainHead() == 0) {
            // No free slot to fill: the records take the numbers after the last one, their buffers made
            // a run at a time, each run's images finished while they are near. A single append gives a
            // record the BLOB references of its slot, which a slot never used holds none of.
            if (table.HasBlobs())
                for (Integer i = 0; i < count; ++i)
                    for (const TFieldDefinition& field : dataFile.Fields())
                        if (field.DataType == ntBlob)
                            std::memset(images + std::size_t(i) * size + field.Offset + 1, 0, 8);
            constexpr Integer Run = 256;
            std::vector<const Byte*>& run = batch.Bodies;
            run.resize(std::size_t(Run));
            for (Integer from = 0; from < count; from += Run) {
                const Integer length = std::min(Run, count - from);
                for (Integer k = 0; k < length; ++k) {
                    const Integer i = inKeyOrder ? placed[std::size_t(from + k)] : from + k;
                    run[std::size_t(k)] = images + std::size_t(i) * size;
                }
                Integer first = 0;
                if (!table.AppendNewRecords(run.data(), length, first))
                    table.RaiseError(VANTOR_FILECORRUPT);
                for (Integer k = 0; k < length; ++k)
                    stored(inKeyOrder ? placed[std::size_t(from + k)] : from + k, first + k);
            }
        } else {
            for (Integer k = 0; k < count; ++k) {
                const Integer i = inKeyOrder ? placed[std::size_t(k)] : k;
                const Integer slot = table.AllocateRecordNumber();
                TRecord* record = nullptr;
                if (!table.GetRecord(this, slot, false, 1, record))
                    table.RaiseError(VANTOR_FILECORRUPT);
                // As a single append: the slot's old BLOB chains stay with it for later values.
                if (table.HasBlobs())
                    CopyBlobBlocks(record->Data(), images + std::size_t(i) * size, true);
                std::memcpy(record->Data(), images + std::size_t(i) * size, std::size_t(record->Size()));
                record->SetDirty(true);
                table.PutRecord(record);
                stored(i, slot);
            }
        }
        std::vector<const Byte*>& sortedKeys = batch.SortedKeys;
        std::vector<Integer>& sortedSlots = batch.SortedSlots;
        sortedKeys.resize(n);
        sortedSlots.resize(n);
        for (Integer index = 0; index < indexes; ++index) {
            const std::size_t width = std::size_t(fSlotLayouts[std::size_t(index)].KeySize);
            for (Integer i = 0; i < count; ++i) {
                const Integer from = orders[std::size_t(index)][std::size_t(i)];
                sortedKeys[std::size_t(i)] = keys[std::size_t(index)].data() + std::size_t(from) * width;
                sortedSlots[std::size_t(i)] = slots[std::size_t(from)];
            }
            auto access = Tree(Byte(index));
            if (BuildKeysFull)
                access.Tree.BuildKeys(sortedKeys.data(), sortedSlots.data(), count);
            else
                access.Tree.AddKeys(sortedKeys.data(), sortedSlots.data(), count);
        }
        // The last record becomes the current one.
        std::memcpy(fWork.data(), images + std::size_t(count - 1) * size, size);
        fCurrent = fWork;
        FlushBuffers(false, false, true, true, false);
        if (fIndexSlot == PhysicalOrder) {
            fPhysical = slots.back();
            fBof = fEof = false;
        }
        guard.Done();
    } catch (...) {
        guard.Failing();
        throw;
    }
    return true;
}

void TDataCursor::ModifyRecord(Byte* record, bool unlock, bool reposition, bool skipKeyCheck) {
    CheckWritable();
    if (fRemote)
        return TRemoteCursor::ModifyRecord(*this, record, unlock, reposition);
    if (fBof && fEof)
        RaiseError(VANTOR_NOCURRREC);
    const Integer number = GetPhysicalRecordNumber();
    const bool locking = !Exclusive && !fNoLock;
    const bool optimistic = Session().LockProtocol() == lpOptimistic;
    std::vector<Byte> before;
    RunWrite(2, 3, 1, number, record, [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        ReadTableRecord(number, fCurrent);
        before = fCurrent;
        bool lockedHere = false;
        if (optimistic && locking) {
            if (!detail::SameHash(fOriginal.data(), fCurrent.data()) || fCurrent[0] == RecordFree)
                RaiseError(VANTOR_KEYORRECDELETED);
            table.LockRecord(number);
            lockedHere = true;
        }
        try {
            std::memcpy(fWork.data(), record, std::size_t(fRecordSize));
            // A cached-updates table keeps the record's original number and the hash it was loaded with.
            fWork[0] = CachedUpdates ? RecordCached : RecordInUse;
            const Integer originalNumber = CachedUpdates ? detail::RecordNumberOf(fCurrent.data()) : 0;
            detail::SetRecordNumberOf(fWork.data(), originalNumber);
            if (fHasConstraints)
                CheckRecordValidity(fWork.data());
            if (!KeepRecordIDs)
                detail::SetRecordIDOf(fWork.data(), detail::RecordIDOf(fCurrent.data()));
            if (!CachedUpdates) {
                TMD5Digest digest;
                CalcRecordHash(fWork.data(), digest);
                std::memcpy(fWork.data() + 9, digest.data(), digest.size());
            }
            if (!skipKeyCheck)
                CheckUniqueKeys(fWork.data(), fCurrent.data());

            guard.Changing();
            StoreSlot(number, fWork.data());
            Probe("record");
            SetRecordID(fWork.data(), true);
            TKeyBuffer oldKey, newKey;
            bool indexChanged = false;
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                const TKeyLayout& layout = fSlotLayouts[std::size_t(index)];
                if (SameKeyFields(layout, fCurrent.data(), fWork.data()))
                    continue;
                BuildRecordKey(layout, fCurrent.data(), oldKey.data());
                BuildRecordKey(layout, fWork.data(), newKey.data());
                if (CompareKeys(layout, oldKey.data(), newKey.data(), layout.KeySize) == 0 &&
                    std::memcmp(oldKey.data(), newKey.data(), std::size_t(layout.KeySize)) == 0)
                    continue;
                Tree(Byte(index)).Tree.UpdateKey(oldKey.data(), newKey.data(), number);
                indexChanged = true;
                Probe("index");
            }
            if (ModifyTextIndexes(fWork.data(), fCurrent.data(), number))
                indexChanged = true;
            const bool blobChanged = WriteRecordBlobs(number, fWork.data(), BlobHandlesOf(fWork.data()));
            FinishStoredRecord(record, number, indexChanged, blobChanged);
            guard.Done();
        } catch (...) {
            guard.Failing();
            if (lockedHere && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            throw;
        }
        // A post releases the lock of its own edit, never one another cursor holds on the record.
        if (lockedHere || (unlock && !optimistic && locking && fHeldLocks.count(number) && table.RecordIsLocked(number))) {
            table.UnlockRecord(number);
            fHeldLocks.erase(number);
        }
    });
    AfterWrite(reposition, [&] { RefreshRangeAndFilterUpdate(number, before.data(), fCurrent.data()); });
}

void TDataCursor::DeleteRecord(Byte* record, bool reposition) {
    CheckWritable();
    if (fRemote)
        return TRemoteCursor::DeleteRecord(*this, record, reposition);
    fOriginal = fCurrent;
    const Integer number = GetPhysicalRecordNumber();
    const bool locking = !Exclusive && !fNoLock;
    std::vector<Byte> deleted;
    RunWrite(4, 5, 3, number, fCurrent.data(), [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        if (fBof && fEof) {
            ClearRecord(record);
            RaiseError(VANTOR_NOCURRREC);
        }
        // A lock this cursor holds (its edit begun with a lock) serves the delete. Otherwise the delete
        // takes the record's lock itself: a lock held by another cursor of the table (an edit in
        // progress, a record kept locked) refuses it, and that cursor keeps its lock.
        if (locking && !(fHeldLocks.count(number) && table.RecordIsLocked(number)))
            table.LockRecord(number);
        try {
            ReadTableRecord(number, fCurrent);
            if (locking && (!detail::SameHash(record, fCurrent.data()) || fCurrent[0] == RecordFree))
                RaiseError(VANTOR_KEYORRECDELETED);
            deleted = fCurrent;
            guard.Changing();
            TKeyBuffer key;
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                const TKeyLayout& layout = fSlotLayouts[std::size_t(index)];
                BuildRecordKey(layout, fCurrent.data(), key.data());
                if (fKeysTogether) {
                    std::vector<Byte>& pending = fPendingKeys[std::size_t(index)];
                    pending.insert(pending.end(), key.data(), key.data() + layout.KeySize);
                    continue;
                }
                Tree(Byte(index)).Tree.RemoveKey(key.data());
                Probe("index");
            }
            bool blobChanged = false;
            if (table.HasBlobs()) {
                // The values are emptied (their words leave the full-text index with them); the slot keeps
                // its chains for the next record that lands in it.
                std::vector<Byte> emptied = fCurrent;
                DeleteAllBlobs(emptied.data());
                RemoveTextIndexes(emptied.data());
                blobChanged = WriteRecordBlobs(number, emptied.data(), BlobHandlesOf(emptied.data()));
            } else {
                RemoveTextIndexes(fCurrent.data());
            }
            table.DataFile().DecRecordCount();
            table.ReleaseRecordNumber(number, !CachedUpdates);
            Probe("record");
            FlushBuffers(false, false, true, true, blobChanged);
            guard.Done();
        } catch (...) {
            guard.Failing();
            if (locking && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            fHeldLocks.erase(number);
            throw;
        }
        if (locking && table.RecordIsLocked(number))
            table.UnlockRecord(number);
        fHeldLocks.erase(number);
        std::fill(fWork.begin(), fWork.end(), 0);
        detail::SetRecordNumberOf(fWork.data(), number);
    });
    AfterWrite(reposition, [&] { RefreshRangeAndFilterDelete(number, deleted.data()); });
}

bool TDataCursor::BeginKeyRemovals() {
    if (fKeysTogether)
        return true;
    if (fRemote || !fTable || CachedUpdates || WriteProbe || fIndexSlot != PhysicalOrder || fTable->HasBlobs() ||
        HasTextIndex() || !fTable->InTransaction() || (!NoTriggers && Session().Engine().HasWriteHooks()))
        return false;
    fPendingKeys.assign(std::size_t(GetIndexCount() + 1), {});
    fKeysTogether = true;
    return true;
}

// The removals are a write of their own: one that fails half-way condemns the transaction, as a delete
// that fails among its removals does.
void TDataCursor::FlushKeyRemovals() {
    if (!fKeysTogether ||
        std::all_of(fPendingKeys.begin(), fPendingKeys.end(), [](const std::vector<Byte>& keys) { return keys.empty(); }))
        return;
    if (!fAppendBatch)
        fAppendBatch = std::make_unique<TAppendBatch>();
    TAppendBatch& batch = *fAppendBatch;
    TWriteGuard guard(*this);
    guard.Changing();
    try {
        RemovePendingKeys(batch);
        FlushBuffers(false, false, false, true, false);
        guard.Done();
    } catch (...) {
        guard.Failing();
        throw;
    }
}

void TDataCursor::RemovePendingKeys(TAppendBatch& batch) {
    for (std::size_t index = 0; index < fPendingKeys.size(); ++index) {
        std::vector<Byte>& pending = fPendingKeys[index];
        const TKeyLayout& layout = fSlotLayouts[index];
        const std::size_t width = std::size_t(layout.KeySize);
        if (pending.empty() || width == 0) {
            pending.clear();
            continue;
        }
        const Integer count = Integer(pending.size() / width);
        std::vector<Integer>& order = batch.SortedSlots;
        SortKeys(layout, pending.data(), count, order, batch.Entries, batch.Spare);
        auto access = Tree(Byte(index));
        for (Integer i = 0; i < count; ++i)
            access.Tree.RemoveKey(pending.data() + std::size_t(order[std::size_t(i)]) * width);
        pending.clear();
    }
}

void TDataCursor::EndKeyRemovals() {
    if (!fKeysTogether)
        return;
    // A write that failed half-way has condemned the transaction: it is rolled back, keys and all.
    const bool condemned = fShared && fShared->FailedWriteCode != 0;
    try {
        if (!condemned)
            FlushKeyRemovals();
    } catch (...) {
        fKeysTogether = false;
        fPendingKeys.clear();
        throw;
    }
    fKeysTogether = false;
    fPendingKeys.clear();
}

// After a write: the filters follow the record written (whether or not the cursor repositions, so that
// its count and moves stay right), then, when asked, the range and the position.
void TDataCursor::AfterWrite(bool reposition, const std::function<void()>& followRecord) {
    if (reposition || fFilterActive) {
        Reading(false, [&] {
            followRecord();
            if (reposition) {
                UpdateRange();
                RepositionCurrentRecord();
            }
        });
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

void TDataCursor::CancelRecord() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::CancelRecord(*this);
    if (Session().LockProtocol() == lpPessimistic && !Exclusive && !fNoLock) {
        Integer number = GetPhysicalRecordNumber();
        // Only the lock of this cursor's own edit: another cursor's lock on the record stays.
        if (number != 0 && fHeldLocks.count(number) && fTable->RecordIsLocked(number))
            fTable->UnlockRecord(number);
        fHeldLocks.erase(number);
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

// --- Other record services -----------------------------------------------------------------------------

// A copy of the current record fit for appending: its values without the header, an auto-increment
// field left empty so that the copy gets a value of its own, and each BLOB a new value (open for
// writing on the copy) holding a copy of the bytes.
Word TDataCursor::CloneCurrentRecord(Byte* record) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::CloneCurrentRecord(*this, record);
    return Reading(false, [&] {
        RefreshCurrentRecord();
        VerifyCurrentRecord(0);
        if (fBof && fEof)
            return VANTOR_NOCURRREC;
        if (record) {
            ClearRecord(record);
            for (Integer position = 1; position <= FieldCount(); ++position) {
                const TFieldDefinition& field = fFields[std::size_t(position - 1)];
                if (fCurrent[field.Offset] == 0 || (field.DataType == ntInteger && field.SubType == sbAutoInc))
                    continue;
                if (field.DataType == ntBlob) {
                    TExpToken value;
                    BlobFieldValue(field, fCurrent.data(), &value);
                    const Integer length = field.SubType == sbMemo ? value.DataSize - 1 : value.DataSize;
                    OpenBlob(position, record, BlobOpenReadWrite);
                    PutBlob(position, record, 0, value.Value(), length);
                    continue;
                }
                std::memcpy(record + field.Offset, fCurrent.data() + field.Offset, std::size_t(field.DataSize) + 1);
            }
        }
        return ResultOK;
    });
}

Int64 TDataCursor::GetTableSize() const {
    if (!fOpen || !fTable)
        return 0;
    if (fRemote)
        return TRemoteCursor::GetTableSize(*this);
    Int64 size = fTable->DataFile().GetFileSize() + fTable->IndexFile().GetFileSize();
    if (fTable->HasBlobs())
        size += fTable->BlobFile().GetFileSize();
    return size;
}

// Stands on the other cursor's current record in this cursor's order; 8710 when it is not there.
void TDataCursor::SetToDataCursor(TDataCursor& other) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SetToDataCursor(*this, other);
    Reading(false, [&] {
        if (fIndexSlot == PhysicalOrder) {
            fPhysical = other.GetPhysicalRecordNumber();
            fBof = fEof = false;
            RefreshCurrentRecord();
            if (fPhysical == 0 || fCurrent[0] == RecordFree)
                RaiseError(VANTOR_RECNOTFOUND);
            return;
        }
        TKeyBuffer key;
        GetKeyValues(other.fCurrent.data(), key.data());
        bool found = FindIndexKey(key.data(), true);
        RefreshCurrentRecord();
        if (!found || !CompareCurrentRecordToKey(key.data(), fLayout.KeySize))
            RaiseError(VANTOR_RECNOTFOUND);
    });
}
