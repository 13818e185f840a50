#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr Integer DaysBeforeDelphiEpoch = 693594; // 1 January of year 1 to 30 December 1899, plus one

Integer DayNumber(TDateTime value) { return Integer(std::floor(value)) + DaysBeforeDelphiEpoch; }

Integer MillisecondsOfDay(TDateTime value) {
    double fraction = value - std::floor(value);
    return Integer(std::llround(fraction * 86400000.0)) % 86400000;
}

// The numeric value of a stored field of an ordered type, for limit checks.
bool NumericValue(const TFieldDefinition& field, const Byte* data, double& value) {
    switch (field.DataType) {
    case ntSmallInt: {
        SmallInt v;
        std::memcpy(&v, data, sizeof v);
        value = v;
        return true;
    }
    case ntInteger: {
        Integer v;
        std::memcpy(&v, data, sizeof v);
        value = v;
        return true;
    }
    case ntWord: {
        Word v;
        std::memcpy(&v, data, sizeof v);
        value = v;
        return true;
    }
    case ntLargeInt: {
        Int64 v;
        std::memcpy(&v, data, sizeof v);
        value = double(v);
        return true;
    }
    case ntFloat:
        std::memcpy(&value, data, sizeof value);
        return true;
    default:
        return false;
    }
}

} // namespace

// --- Record preparation ------------------------------------------------------------------------------

void TDataCursor::ClearRecord(Byte* record) const { std::memset(record, 0, std::size_t(fRecordSize)); }

void TDataCursor::InitRecord(Byte* record) const {
    ClearRecord(record);
    if (!fHasDefaults)
        return;
    for (Integer position = 1; position <= FieldCount(); ++position) {
        const TFieldDefinition& field = fFields[std::size_t(position - 1)];
        AnsiString text = field.DefaultValueText();
        if (text.empty() || field.DataType == ntBlob)
            continue;
        Byte value[64] = {};
        bool ok = true;
        switch (field.DataType) {
        case ntString: {
            AnsiString s = SameText(text, "CURRENT_GUID") ? OSCreateGUIDString() : text;
            PutField(position, record, s.c_str());
            continue;
        }
        case ntBoolean: {
            Word flag = SameText(text, "TRUE") ? 1 : 0;
            ok = SameText(text, "TRUE") || SameText(text, "FALSE");
            std::memcpy(value, &flag, sizeof flag);
            break;
        }
        case ntSmallInt: case ntInteger: case ntWord: case ntLargeInt: {
            Int64 n = 0;
            ok = TryStrToInt64(text, n);
            if (field.DataType == ntSmallInt) {
                SmallInt v = SmallInt(n);
                std::memcpy(value, &v, sizeof v);
            } else if (field.DataType == ntInteger) {
                Integer v = Integer(n);
                std::memcpy(value, &v, sizeof v);
            } else if (field.DataType == ntWord) {
                Word v = Word(n);
                std::memcpy(value, &v, sizeof v);
            } else {
                std::memcpy(value, &n, sizeof n);
            }
            break;
        }
        case ntFloat: {
            double d = 0;
            ok = TryStrToFloat(text, d);
            std::memcpy(value, &d, sizeof d);
            break;
        }
        case ntDate: {
            ok = SameText(text, "CURRENT_DATE");
            Integer day = DayNumber(Date());
            std::memcpy(value, &day, sizeof day);
            break;
        }
        case ntTime: {
            ok = SameText(text, "CURRENT_TIME");
            Integer ms = MillisecondsOfDay(Now());
            std::memcpy(value, &ms, sizeof ms);
            break;
        }
        case ntTimeStamp: {
            TDateTime now = Now();
            double stamp;
            if (SameText(text, "CURRENT_TIMESTAMP"))
                stamp = double(DayNumber(now)) * 86400000.0 + MillisecondsOfDay(now);
            else if (SameText(text, "CURRENT_DATE"))
                stamp = double(DayNumber(now)) * 86400000.0;
            else if (SameText(text, "CURRENT_TIME"))
                stamp = MillisecondsOfDay(now);
            else
                ok = false;
            if (ok)
                std::memcpy(value, &stamp, sizeof stamp);
            break;
        }
        default:
            ok = false;
        }
        if (ok)
            PutField(position, record, value);
    }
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
        for (int kind = 1; kind <= 2; ++kind) {
            const AnsiString& limit = kind == 1 ? minimum : maximum;
            if (limit.empty())
                continue;
            int order = 0;
            double number = 0, bound = 0;
            if (field.DataType == ntString) {
                AnsiString text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), field.DataSize));
                order = OSCompareStrings(fTable->DataFile().GetLocaleID(), text.c_str(), limit.c_str(), -1, false);
            } else if (field.DataType == ntBoolean) {
                // True counts as below false.
                Word flag;
                std::memcpy(&flag, data, sizeof flag);
                int v = flag ? 0 : 1, b = SameText(limit, "TRUE") ? 0 : 1;
                order = v < b ? -1 : (v > b ? 1 : 0);
            } else if (NumericValue(field, data, number) && TryStrToFloat(limit, bound)) {
                order = number < bound ? -1 : (number > bound ? 1 : 0);
            }
            if (kind == 1 && order < 0)
                RaiseError(VANTOR_MINVALERR, field.Name());
            if (kind == 2 && order > 0)
                RaiseError(VANTOR_MAXVALERR, field.Name());
        }
    }
}

void TDataCursor::CalcRecordHash(const Byte* record, TMD5Digest& digest) const {
    const Integer physical = fTable->DataFile().GetRecordSize();
    digest = MD5Buffer(record + RecordHeaderSize, std::size_t(physical - RecordHeaderSize));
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
    return Reading(!lock, [&] {
        if (lock) {
            fOriginal = fCurrent;
            const bool locking = !Exclusive && !fNoLock;
            if (Session().LockProtocol() == lpPessimistic && locking && !(fBof && fEof)) {
                Integer number = GetPhysicalRecordNumber();
                if (fTable->LockRecord(number) || StampsChanged())
                    RefreshAfterChange();
                ReadTableRecord(number, fCurrent);
                if (!detail::SameHash(record, fCurrent.data()) || fCurrent[0] == RecordFree) {
                    fTable->UnlockRecord(number);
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
    return Reading(true, [&] {
        bool& fromEnd = forward ? fBof : fEof;
        bool& atEnd = forward ? fEof : fBof;
        if (fromEnd)
            forward ? GotoFirstIndexPosition() : GotoLastIndexPosition();
        else if (!atEnd)
            SkipIndexKeys(forward ? 1 : -1);
        PrefetchLeafRecords(forward);
        RefreshCurrentRecord();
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

// --- Writing -----------------------------------------------------------------------------------------

// The frame of one write: the table write lock outside a transaction, and on any failure before the write completed the table's unwritten buffers dropped and
// its headers read again, so that the files and the cache are as they were before the write.
class TDataCursor::TWriteGuard {
public:
    explicit TWriteGuard(TDataCursor& cursor) : fCursor(cursor) {
        TDataTable& table = *cursor.fTable;
        fInTransaction = table.InTransaction();
        bool changed = false;
        if (!fInTransaction && !cursor.Exclusive && table.LockEntry()) {
            changed = table.WriteLockTable();
            fLocked = true;
        }
        if (changed || cursor.StampsChanged())
            cursor.RefreshAfterChange();
        // Only this write's changes are unwritten when the table flushes after every write.
        fCanUndo = !fInTransaction && !table.Exclusive();
    }
    ~TWriteGuard() {
        TDataTable& table = *fCursor.fTable;
        if (!fDone && fCanUndo) {
            try {
                table.FreeBuffers(false, true, true);
                fCursor.RefreshLayouts();
                fCursor.SynchLastUpdateStamps();
            } catch (...) {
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
    void Done() { fDone = true; }

private:
    TDataCursor& fCursor;
    bool fInTransaction = false;
    bool fLocked = false;
    bool fCanUndo = false;
    bool fDone = false;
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
    TKeyBuffer key{}, oldKey{};
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        const TIndexDefinition& definition = fTable->IndexFile().GetIndexDefinition(slot);
        if (!definition.Unique)
            continue;
        const TKeyLayout& layout = fSlotLayouts[std::size_t(slot)];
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
void TDataCursor::FinishStoredRecord(Byte* record, Integer number, bool indexChanged) {
    detail::SetRecordNumberOf(fWork.data(), number);
    fCurrent = fWork;
    std::memcpy(record, fWork.data(), std::size_t(fRecordSize));
    FlushBuffers(false, false, true, indexChanged, false);
}

void TDataCursor::AppendRecord(Byte* record, bool reposition, bool computeHash, bool skipKeyCheck,
                               bool keepAutoInc) {
    CheckWritable();
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
    RunWrite(0, 1, 0, -1, record, [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        const Integer number = table.DataFile().GetNextFreeRecordNumber();
        // Inside a transaction the new record is invisible to others until the commit: no lock needed.
        const bool locking = !Exclusive && !fNoLock && !table.InTransaction();
        if (locking)
            table.LockRecord(number);
        try {
            std::memcpy(fWork.data(), record, std::size_t(fRecordSize));
            detail::SetRecordNumberOf(fWork.data(), 0);
            fWork[0] = RecordInUse;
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

            const Integer slot = table.AllocateRecordNumber();
            if (slot != number)
                table.RaiseError(VANTOR_FILECORRUPT);
            TRecord* stored = nullptr;
            if (!table.GetRecord(this, slot, false, 1, stored))
                table.RaiseError(VANTOR_FILECORRUPT);
            std::memcpy(stored->Data(), fWork.data(), std::size_t(stored->Size()));
            stored->SetDirty(true);
            table.PutRecord(stored);
            Probe("record");
            table.DataFile().IncRecordCount();
            if (fHasAutoInc)
                SetAutoIncFields(fWork.data(), true);
            SetRecordID(fWork.data(), true);
            TKeyBuffer key{};
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                BuildRecordKey(fSlotLayouts[std::size_t(index)], fWork.data(), key.data());
                Tree(Byte(index)).Tree.AddKey(key.data(), slot);
                Probe("index");
            }
            FinishStoredRecord(record, slot, true);
            guard.Done();
        } catch (...) {
            if (locking && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            throw;
        }
        if (locking)
            table.UnlockRecord(number);
    });
    if (reposition) {
        Reading(false, [&] {
            UpdateRange();
            RepositionCurrentRecord();
        });
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

void TDataCursor::ModifyRecord(Byte* record, bool unlock, bool reposition, bool skipKeyCheck) {
    CheckWritable();
    if (fBof && fEof)
        RaiseError(VANTOR_NOCURRREC);
    const Integer number = GetPhysicalRecordNumber();
    const bool locking = !Exclusive && !fNoLock;
    const bool optimistic = Session().LockProtocol() == lpOptimistic;
    RunWrite(2, 3, 1, number, record, [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        ReadTableRecord(number, fCurrent);
        bool lockedHere = false;
        if (optimistic && locking) {
            if (!detail::SameHash(fOriginal.data(), fCurrent.data()) || fCurrent[0] == RecordFree)
                RaiseError(VANTOR_KEYORRECDELETED);
            table.LockRecord(number);
            lockedHere = true;
        }
        try {
            std::memcpy(fWork.data(), record, std::size_t(fRecordSize));
            fWork[0] = RecordInUse;
            detail::SetRecordNumberOf(fWork.data(), 0);
            if (fHasConstraints)
                CheckRecordValidity(fWork.data());
            if (!KeepRecordIDs)
                detail::SetRecordIDOf(fWork.data(), detail::RecordIDOf(fCurrent.data()));
            TMD5Digest digest;
            CalcRecordHash(fWork.data(), digest);
            std::memcpy(fWork.data() + 9, digest.data(), digest.size());
            if (!skipKeyCheck)
                CheckUniqueKeys(fWork.data(), fCurrent.data());

            TRecord* stored = nullptr;
            if (!table.GetRecord(this, number, false, 1, stored))
                table.RaiseError(VANTOR_FILECORRUPT);
            std::memcpy(stored->Data(), fWork.data(), std::size_t(stored->Size()));
            stored->SetDirty(true);
            table.PutRecord(stored);
            Probe("record");
            SetRecordID(fWork.data(), true);
            TKeyBuffer oldKey{}, newKey{};
            bool indexChanged = false;
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                const TKeyLayout& layout = fSlotLayouts[std::size_t(index)];
                BuildRecordKey(layout, fCurrent.data(), oldKey.data());
                BuildRecordKey(layout, fWork.data(), newKey.data());
                if (CompareKeys(layout, oldKey.data(), newKey.data(), layout.KeySize) == 0 &&
                    std::memcmp(oldKey.data(), newKey.data(), std::size_t(layout.KeySize)) == 0)
                    continue;
                Tree(Byte(index)).Tree.UpdateKey(oldKey.data(), newKey.data(), number);
                indexChanged = true;
                Probe("index");
            }
            FinishStoredRecord(record, number, indexChanged);
            guard.Done();
        } catch (...) {
            if (lockedHere && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            throw;
        }
        if (lockedHere || (unlock && !optimistic && locking && table.RecordIsLocked(number)))
            table.UnlockRecord(number);
    });
    if (reposition) {
        Reading(false, [&] {
            UpdateRange();
            RepositionCurrentRecord();
        });
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

void TDataCursor::DeleteRecord(Byte* record, bool reposition) {
    CheckWritable();
    fOriginal = fCurrent;
    const Integer number = GetPhysicalRecordNumber();
    const bool locking = !Exclusive && !fNoLock;
    RunWrite(4, 5, 3, number, fCurrent.data(), [&] {
        TWriteGuard guard(*this);
        TDataTable& table = *fTable;
        if (fBof && fEof) {
            ClearRecord(record);
            RaiseError(VANTOR_NOCURRREC);
        }
        const bool alreadyLocked = table.RecordIsLocked(number);
        if (locking && !alreadyLocked)
            table.LockRecord(number);
        try {
            ReadTableRecord(number, fCurrent);
            if (locking && (!detail::SameHash(record, fCurrent.data()) || fCurrent[0] == RecordFree))
                RaiseError(VANTOR_KEYORRECDELETED);
            TKeyBuffer key{};
            for (Integer index = 0; index <= GetIndexCount(); ++index) {
                BuildRecordKey(fSlotLayouts[std::size_t(index)], fCurrent.data(), key.data());
                Tree(Byte(index)).Tree.RemoveKey(key.data());
                Probe("index");
            }
            table.DataFile().DecRecordCount();
            table.ReleaseRecordNumber(number);
            Probe("record");
            FlushBuffers(false, false, true, true, false);
            guard.Done();
        } catch (...) {
            if (locking && table.RecordIsLocked(number))
                table.UnlockRecord(number);
            throw;
        }
        if (locking && table.RecordIsLocked(number))
            table.UnlockRecord(number);
        std::fill(fWork.begin(), fWork.end(), 0);
        detail::SetRecordNumberOf(fWork.data(), number);
    });
    if (reposition) {
        Reading(false, [&] {
            UpdateRange();
            RepositionCurrentRecord();
        });
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

void TDataCursor::CancelRecord() {
    CheckOpen();
    if (Session().LockProtocol() == lpPessimistic && !Exclusive && !fNoLock) {
        Integer number = GetPhysicalRecordNumber();
        if (number != 0 && fTable->RecordIsLocked(number))
            fTable->UnlockRecord(number);
    }
    std::fill(fOriginal.begin(), fOriginal.end(), 0);
}

// --- Other record services -----------------------------------------------------------------------------

// A copy of the current record fit for appending: its values without the header, and an auto-increment
// field left empty so that the copy gets a value of its own.
Word TDataCursor::CloneCurrentRecord(Byte* record) {
    CheckOpen();
    return Reading(false, [&] {
        RefreshCurrentRecord();
        if (fBof && fEof)
            return VANTOR_NOCURRREC;
        if (record) {
            ClearRecord(record);
            for (const TFieldDefinition& field : fFields) {
                if (fCurrent[field.Offset] == 0 || (field.DataType == ntInteger && field.SubType == sbAutoInc))
                    continue;
                std::memcpy(record + field.Offset, fCurrent.data() + field.Offset, std::size_t(field.DataSize) + 1);
            }
        }
        return ResultOK;
    });
}

Int64 TDataCursor::GetTableSize() const {
    if (!fOpen || !fTable)
        return 0;
    Int64 size = fTable->DataFile().GetFileSize() + fTable->IndexFile().GetFileSize();
    if (fTable->HasBlobs())
        size += fTable->BlobFile().GetFileSize();
    return size;
}

// Stands on the other cursor's current record in this cursor's order; 8710 when it is not there.
void TDataCursor::SetToDataCursor(TDataCursor& other) {
    CheckOpen();
    Reading(false, [&] {
        if (fIndexSlot == PhysicalOrder) {
            fPhysical = other.GetPhysicalRecordNumber();
            fBof = fEof = false;
            RefreshCurrentRecord();
            if (fPhysical == 0 || fCurrent[0] == RecordFree)
                RaiseError(VANTOR_RECNOTFOUND);
            return;
        }
        TKeyBuffer key{};
        GetKeyValues(other.fCurrent.data(), key.data());
        bool found = FindIndexKey(key.data(), true);
        RefreshCurrentRecord();
        if (!found || !CompareCurrentRecordToKey(key.data(), fLayout.KeySize))
            RaiseError(VANTOR_RECNOTFOUND);
    });
}
