/*
 * Lookups that move a cursor to a record by key or by field values. Locate looks for an index led
 * by the wanted fields and hands over to IndexLocate, which switches to that index, runs Find
 * there and then puts the cursor back in its own order; with no usable index it filters instead.
 * The searches share the cursor's state: a search sets fPosition in the active index, the record
 * is then read into fCurrent, and result is copied from there. Keys are built in fLayout, the
 * layout of the active index, so they must be built after any switch of index.
 */
#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_session.h"

bool TDataCursor::CheckForKeyViolation(const Byte* key) {
    CheckOpen();
    return Tree(fIndexSlot).Tree.SearchKey(key, fLayout.KeySize);
}

void TDataCursor::RaiseKeyViolationError() const { RaiseKeyViolationError(fIndex); }

void TDataCursor::RaiseKeyViolationError(const TIndexDefinition& index) const {
    AnsiString name = index.Name();
    RaiseError(VANTOR_KEYVIOL, "", name.empty() ? AnsiString("Primary") : name);
}

bool TDataCursor::Find(bool isKey, const Byte* keyOrRecord, Integer fieldCount, bool nearest,
                       Integer partialLength, Byte* result) {
    CheckOpen();
    if (!keyOrRecord || fIndexSlot == PhysicalOrder)
        return false;
    if (fRemote)
        return TRemoteCursor::Find(*this, isKey, keyOrRecord, fieldCount, nearest, partialLength, result);
    return Reading(false, [&] {
        const Integer fields = Integer(fLayout.Fields.size());
        TKeyBuffer key;
        if (isKey)
            std::memcpy(key.data(), keyOrRecord, std::size_t(fLayout.KeySize));
        else
            GetKeyValues(keyOrRecord, key.data());
        Integer length = fLayout.KeySize;
        bool found;
        // With three key fields in a unique index, a count of 2 is a prefix search, and so is a
        // count of 0 with a partial length; a count of 3 searches the whole key. A non-unique
        // index takes the prefix path whatever the count.
        const bool prefix = (fieldCount > 0 && fieldCount < fields) || !fLayout.Unique ||
                            (fieldCount == 0 && partialLength > 0);
        if (prefix) {
            if (!fLayout.Unique && fieldCount == 0 && partialLength == 0)
                fieldCount = fields;
            length = PrefixLength(fieldCount, partialLength);
            // The part behind the prefix is set low so that the nearest search stops at the first
            // key beginning with it. The padded key itself need not exist, so the answer of
            // FindIndexKey is dropped and the first length bytes are compared instead.
            SetLowBytes(key.data(), length);
            FindIndexKey(key.data(), true);
            found = GetRecordCount() != 0 && fPosition.Valid() &&
                    CompareKeys(fLayout, fPosition.Key(), key.data(), length) == 0;
        } else {
            found = FindIndexKey(key.data(), nearest);
        }
        // Searches that stand on records one after another in the file (keys looked up in the order the
        // table was filled) read the records of the next keys with this one.
        const Integer number = fBof && fEof ? 0 : GetPhysicalRecordNumber();
        // After record 41, finding 42 passes true. A zero fLastFound means no earlier hit, so
        // record 1 found first does not count as a successor of 0.
        RefreshCurrentRecord(fLastFound != 0 && number == fLastFound + 1);
        fLastFound = number;
        VerifyCurrentRecord(1);
        // A search past the last key leaves the cursor on the last record, with fEof set again
        // after the moves so that the caller still sees that the end was reached.
        if (fEof) {
            GotoLastIndexPosition();
            RefreshCurrentRecord();
            VerifyCurrentRecord(2);
            if (fPosition.Valid())
                fEof = true;
        }
        // Up to here found speaks of the index key; an exact search must also match the key
        // rebuilt from the record now in fCurrent.
        if (found && !nearest) {
            TKeyBuffer current;
            GetKeyValues(fCurrent.data(), current.data());
            found = CompareKeys(fLayout, current.data(), key.data(), length) == 0;
        }
        if (result && fPosition.Valid())
            std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
        return found;
    });
}

bool TDataCursor::CompareCurrentRecordToKey(const Byte* key, Integer length) {
    TKeyBuffer current;
    GetKeyValues(fCurrent.data(), current.data());
    return CompareKeys(fLayout, current.data(), key, length) == 0;
}

// Searches with a local position, so a miss leaves fPosition alone unless the descent ended on no
// valid position at all.
bool TDataCursor::ExactFind(const Byte* record, Byte* result) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    return Reading(false, [&] {
        TKeyBuffer key;
        GetKeyValues(record, key.data());
        // A non-unique key is compared without its record-ID suffix.
        const Integer length = ExactKeyLength();
        auto access = Tree(fIndexSlot);
        TIndexPosition position;
        if (!access.Tree.Descend(isSearch, key.data(), length, false, position)) {
            if (!position.Valid())
                ResetIndexPosition();
            return false;
        }
        fPosition = std::move(position);
        fLeafFresh = true;
        fBof = fEof = false;
        RefreshCurrentRecord();
        if (result)
            std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
        return true;
    });
}

// For a prefix, true means that the key reached is not greater than the wanted one over the prefix
// length; for the full key it is the answer of FindIndexKey.
bool TDataCursor::CompareFind(const Byte* record, Integer fieldCount) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    return Reading(false, [&] {
        TKeyBuffer key;
        GetKeyValues(record, key.data());
        const Integer fields = Integer(fLayout.Fields.size());
        bool result;
        if (fieldCount > 0 && fieldCount < fields) {
            const Integer length = PrefixLength(fieldCount, 0);
            SetLowBytes(key.data(), length);
            FindIndexKey(key.data(), true);
            result = fPosition.Valid() && CompareKeys(fLayout, fPosition.Key(), key.data(), length) <= 0;
        } else {
            result = FindIndexKey(key.data(), true);
        }
        if (fEof) {
            GotoLastIndexPosition();
            fEof = fPosition.Valid();
        }
        ReadTableRecord(GetPhysicalRecordNumber(), fCurrent);
        return result;
    });
}

// The candidate index serves the wanted one: the same leading fields (all of them unless a prefix is
// enough), the same direction when asked, and the same case rule when a string field is involved.
bool TDataCursor::CompareIndexDefinitions(const TIndexDefinition& wanted, const TIndexDefinition& candidate,
                                          bool checkDescending, bool prefixAllowed) const {
    const Integer wantedCount = CountKeyFields(wanted);
    if (!prefixAllowed && wantedCount != CountKeyFields(candidate))
        return false;
    if (checkDescending && wanted.Descending != candidate.Descending)
        return false;
    bool hasString = false;
    for (Integer i = 0; i < wantedCount; ++i) {
        // Order counts: wanted fields 3, 1 are served by an index on 3, 1, 7 when a prefix is
        // allowed, but not by one on 1, 3.
        if (candidate.KeyFields[i] != wanted.KeyFields[i])
            return false;
        if (checkDescending && candidate.DescendingFields[i] != wanted.DescendingFields[i])
            return false;
        const TFieldDefinition* field = FindFieldByNumber(fFields.data(), FieldCount(), wanted.KeyFields[i]);
        if (field && field->DataType == ntString)
            hasString = true;
    }
    return !hasString || (wanted.CaseInsensitive != 0) == (candidate.CaseInsensitive != 0);
}

bool TDataCursor::IndexAvailableForFields(Integer fieldCount, const Word* fieldNumbers, Integer& slot,
                                          bool checkDescending, bool caseInsensitive) const {
    // The direction flags stay zero, so with checkDescending only ascending indexes can match.
    TIndexDefinition wanted{};
    for (Integer i = 0; i < std::min(fieldCount, MaxIndexFields); ++i)
        wanted.KeyFields[i] = fieldNumbers[i];
    wanted.FieldCount = Byte(std::min(fieldCount, MaxIndexFields));
    wanted.CaseInsensitive = caseInsensitive;
    // Slot 0 is tried too, and the lowest matching slot wins; the caller's slot is unchanged when
    // none matches.
    for (Integer s = 0; s <= GetIndexCount(); ++s) {
        if (CompareIndexDefinitions(wanted, fTable->IndexFile().GetIndexDefinition(s), checkDescending, true)) {
            slot = s;
            return true;
        }
    }
    return false;
}

// Finds a record by field values: through an index that leads with those fields when there is one
// (and no range on another index is active), else through a temporary filter of those values.
bool TDataCursor::Locate(Integer fieldCount, const Word* fieldNumbers, Byte* result, bool caseInsensitive,
                         Integer partialLength, const Byte* search) {
    CheckOpen();
    if (!search || fieldCount <= 0)
        return false;
    if (fRemote)
        return TRemoteCursor::Locate(*this, fieldCount, fieldNumbers, result, caseInsensitive, partialLength, search);
    Integer slot = 0;
    // The search in the other index and the return to the cursor's own order run under one read lock.
    if (IndexAvailableForFields(fieldCount, fieldNumbers, slot, false, caseInsensitive) &&
        (!fRangeActive || slot == fIndexSlot))
        return Reading(false, [&] {
            // A partial length applies to the last field: two fields with a partial length of 3
            // become one whole field plus that part of the second.
            return IndexLocate(Byte(slot), search, result, partialLength, partialLength > 0,
                               partialLength > 0 ? fieldCount - 1 : fieldCount);
        });
    return FilterLocate(fieldCount, fieldNumbers, result, partialLength, caseInsensitive, search);
}

// Reads the record number straight from the unique index without switching the cursor to it, so a
// miss on this path leaves the position as it was. Remote cursors and other slots go through
// IndexLocate.
bool TDataCursor::FindUniqueRecord(Byte slot, const Byte* record, Byte* result) {
    CheckOpen();
    if (fRemote || slot > GetIndexCount() || !IsUniqueIndex(slot))
        return IndexLocate(slot, record, result, 0, false, 0);
    return Reading(false, [&] {
        // The cursor stays in its own order, so the key needs the layout of the searched slot, not
        // fLayout.
        const TKeyLayout& layout = fSlotLayouts[std::size_t(slot)];
        TKeyBuffer key;
        BuildRecordKey(layout, record, key.data());
        // The leaf is read in the cache; a unique index holds the key once at most.
        Integer number = 0;
        Tree(slot).Tree.WalkKeys(key.data(), key.data(), layout.KeySize, [&](Integer found) {
            if (number == 0)
                number = found;
        });
        if (number < 1 || number > fTable->DataFile().GetPhysicalRecords())
            return false;
        std::vector<Byte>& image = fFoundRecord;
        ReadTableRecord(number, image);
        // With a filter the bitmap decides by record number, and a number beyond its size counts
        // as hidden; without one the record is tested against the range.
        const bool visible = fFilterActive ? number <= fFilterBitmap.NumOfBits() && fFilterBitmap.IsBitSet(number)
                                           : RangeTest(image.data());
        if (image[0] != RecordInUse || !visible)
            return false;
        // In physical order the record number is the position. The swap saves a copy but leaves
        // the old record in image, so result must be taken from fCurrent.
        if (fIndexSlot == PhysicalOrder) {
            fPhysical = number;
            fCurrent.swap(image);
        } else {
            TKeyBuffer own;
            GetKeyValues(image.data(), own.data());
            FindIndexKey(own.data(), true);
            RefreshCurrentRecord();
        }
        fBof = fEof = false;
        if (result)
            std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
        return true;
    });
}

// If slot is already active, the cursor stays where Find left it, even on a miss. After a switch,
// a miss puts it back on its former record.
bool TDataCursor::IndexLocate(Byte slot, const Byte* search, Byte* result, Integer partialLength, bool nearest,
                              Integer fieldCount) {
    const Byte remembered = fIndexSlot;
    bool found = false;
    // Keeps the found record across the switch back, which the cursor's own buffer may not
    // survive.
    std::vector<Byte> foundRecord(std::size_t(fRecordSize), 0);
    try {
        if (slot != fIndexSlot) {
            InternalSetIndexPos(slot);
            UpdateRange();
        }
        found = Find(false, search, fieldCount, nearest, partialLength, foundRecord.data());
    } catch (...) {
        // The error may have come midway through the switch, so the slot is marked unset before
        // the remembered order is restored.
        fIndexSlot = NoIndexYet;
        InternalSetIndexPos(remembered);
        throw;
    }
    if (slot != remembered) {
        fIndexSlot = NoIndexYet;
        InternalSetIndexPos(remembered);
        UpdateRange();
        if (found && remembered == PhysicalOrder) {
            // The bytes from offset 1 of a record image hold its physical number.
            std::memcpy(&fPhysical, foundRecord.data() + 1, sizeof fPhysical);
            fBof = fEof = false;
            Reading(false, [&] { RefreshCurrentRecord(); });
        } else if (found) {
            // The same record in the cursor's own order.
            TKeyBuffer key;
            GetKeyValues(foundRecord.data(), key.data());
            Reading(false, [&] {
                FindIndexKey(key.data(), true);
                RefreshCurrentRecord();
            });
        } else {
            Reading(false, [&] { RepositionCurrentRecord(); });
        }
    }
    // Unlike in Find, the caller's buffer is untouched on a miss.
    if (found && result)
        std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
    return found;
}
