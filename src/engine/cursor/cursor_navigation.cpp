#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "platform/rtl/sysutils.h"

// --- Index selection ---------------------------------------------------------------------------------

Integer TDataCursor::GetIndexCount() const { return fTable ? fTable->IndexFile().GetIndexCount() : 0; }

const TIndexDefinition& TDataCursor::GetIndexDefinition(Integer slot) const {
    CheckOpen();
    if (slot < 0 || slot >= IndexSlotCount)
        RaiseError(VANTOR_INVALIDINDEXNAME, "", IntToStr(slot));
    return fTable->IndexFile().GetIndexDefinition(slot);
}

TDataCursor::TTreeAccess TDataCursor::Tree(Byte slot) {
    const TIndexDefinition& definition = fTable->IndexFile().GetIndexDefinition(slot);
    return TTreeAccess(*this, *fTable, slot, fSlotLayouts[slot], definition.NoKeyStatistics != 0);
}

void TDataCursor::InternalSetIndexPos(Byte slot) {
    if (slot == fIndexSlot)
        return;
    fIndexSlot = slot;
    fPosition = TIndexPosition{};
    if (slot == PhysicalOrder || slot == NoIndexYet) {
        fIndex = TIndexDefinition{};
        fLayout = TKeyLayout{};
        return;
    }
    fIndex = fTable->IndexFile().GetIndexDefinition(slot);
    fLayout = fSlotLayouts[slot];
}

void TDataCursor::SetIndexPos(Byte slot) {
    CheckOpen();
    if (slot == fIndexSlot)
        return;
    if (fRemote)
        return TRemoteCursor::SetIndexPos(*this, slot);
    if (slot != PhysicalOrder && (slot > GetIndexCount() && slot != FullTextSlot))
        RaiseError(VANTOR_INVALIDINDEXNAME, "", IntToStr(slot));
    return Reading(false, [&] {
        // Re-find the current record in the new order by the record itself.
        fRangeActive = false;
        InternalSetIndexPos(slot);
        RefreshRangeAndFilters(true);
        RepositionCurrentRecord();
    });
}

void TDataCursor::SetIndexName(const AnsiString& name) {
    CheckOpen();
    if (fIndexSlot != PhysicalOrder && fIndexSlot != NoIndexYet && SameText(Trim(fIndex.Name()), Trim(name)))
        return;
    if (fRemote)
        return TRemoteCursor::SetIndexName(*this, name);
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        if (SameText(Trim(fTable->IndexFile().GetIndexDefinition(slot).Name()), Trim(name))) {
            SetIndexPos(Byte(slot));
            return;
        }
    }
    RaiseError(VANTOR_INVALIDINDEXNAME, "", name);
}

void TDataCursor::GetKeyValues(const Byte* record, Byte* key) const { BuildRecordKey(fLayout, record, key); }

// --- Position state ----------------------------------------------------------------------------------

void TDataCursor::ResetIndexPosition() {
    fLeafFresh = false;
    ++fMoveSerial;
    fPosition = TIndexPosition{};
    fPhysical = 0;
    fBof = fEof = true;
}

Integer TDataCursor::GetRecordCount() {
    if (!fOpen)
        return 0;
    if (fRemote)
        return fRemote->RecordCount;
    if (fFilterActive)
        return fFilterRecordCount;
    if (fIndexSlot == PhysicalOrder || !fRangeActive)
        return fTable->DataFile().GetRecordCount();
    CountRangeOrdinals();
    return fFirstOrdinal > 0 && fLastOrdinal >= fFirstOrdinal ? fLastOrdinal - fFirstOrdinal + 1 : 0;
}

Integer TDataCursor::GetRecordNumber() {
    // A position on a whole index, as every step of a walk asks: its ordinal, with no range to count.
    if (fOpen && !fRemote && !fRangeActive && !fFilterActive && !fPosition.Detached()) {
        if (fIndexSlot == PhysicalOrder || !fPosition.Valid() || fTable->DataFile().GetRecordCount() == 0)
            return 0;
        return fPosition.Ordinal > 0 ? fPosition.Ordinal : 0;
    }
    if (fPosition.Detached() && fOpen && !fRemote && fPosition.Ordinal == 0 && !OrdinalOfDetachedKey())
        AttachPosition();
    if (fRemote)
        return fOpen ? fRemote->RecordNumber : 0;
    if (GetRecordCount() == 0 || fIndexSlot == PhysicalOrder || !fPosition.Valid())
        return 0;
    // With a filter the numbers stay ordinals in the whole index.
    CountRangeOrdinals();
    Integer first = fRangeActive && !fFilterActive ? fFirstOrdinal : 1;
    return fPosition.Ordinal > 0 ? fPosition.Ordinal - first + 1 : 0;
}

Integer TDataCursor::GetPhysicalRecordNumber() const {
    if (fRemote)
        return fRemote->PhysicalRecordNumber;
    if (fIndexSlot == PhysicalOrder)
        return fPhysical;
    return fPosition.Valid() ? fPosition.RecordNumber() : 0;
}

// A key lies inside the active range (every key does without one).
bool TDataCursor::KeyVisible(const Byte* key) const {
    if (!fRangeActive)
        return true;
    const Integer size = fLayout.KeySize;
    return CompareKeys(fLayout, key, fRangeBegin.data(), size) >= 0 &&
           CompareKeys(fLayout, key, fRangeEnd.data(), size) <= 0;
}

namespace {
// The most records one cache miss of an index walk reads ahead, and the most leaves it reads them from.
constexpr Integer MaxPrefetchRecords = 1024;
constexpr Integer MaxPrefetchLeaves = 8;
} // namespace

// --- Physical order ----------------------------------------------------------------------------------

bool TDataCursor::PhysicalRecordInUse(Integer number, Byte direction) {
    if (number < 1 || number > fTable->DataFile().GetPhysicalRecords())
        return false;
    TRecord* record = nullptr;
    if (direction != 0)
        record = FetchWalkRecord(number, 0, direction);
    else if (!fTable->GetRecord(this, number, false, 1, record))
        throw TRestartRead{};
    // A record changed in a cached-updates table is as much in use as any other.
    bool inUse = record->GetStatus() != RecordFree;
    fTable->PutRecord(record);
    return inUse;
}

// The next record in use from (and including) the given number in the direction; 0 when none. With a
// filter, the next record of the filtered set.
Integer TDataCursor::NextPhysical(Integer from, Integer step) {
    if (fFilterActive) {
        Integer n = step > 0 ? from - 1 : from + 1;
        const bool found = step > 0 ? fFilterBitmap.GetNextBitsSet(n, 1) : fFilterBitmap.GetPreviousBitsSet(n, 1);
        return found ? n : 0;
    }
    const Integer last = fTable->DataFile().GetPhysicalRecords();
    for (Integer n = from; n >= 1 && n <= last; n += step)
        if (PhysicalRecordInUse(n, step > 0 ? 1 : 2))
            return n;
    return 0;
}

// --- First, last, steps ------------------------------------------------------------------------------

// Stands on the first (last) visible key, or nowhere when the visible set is empty.
void TDataCursor::GotoEndIndexPosition(bool last) {
    // A filter that leaves nothing has no end to stand on; looking for a visible key along the index
    // would step over every key of the table.
    if (fFilterActive && fFilterRecordCount == 0)
        return ResetIndexPosition();
    if (fIndexSlot == PhysicalOrder) {
        Integer at = last ? NextPhysical(fTable->DataFile().GetPhysicalRecords(), -1) : NextPhysical(1, 1);
        if (at == 0)
            return ResetIndexPosition();
        fPhysical = at;
        fBof = fEof = false;
        return;
    }
    if (FilterKeysInUse()) {
        if (!StandOnFilterKey(last ? Integer(fFilterKeys.size()) - 1 : 0))
            return ResetIndexPosition();
        fBof = fEof = false;
        return;
    }
    auto access = Tree(fIndexSlot);
    TIndexTree& tree = access.Tree;
    const Integer size = fLayout.KeySize;
    if (!fRangeActive) {
        if (!tree.Descend(last ? isLast : isFirst, nullptr, 0, false, fPosition))
            return ResetIndexPosition();
    } else {
        const Byte* bound = last ? fRangeEnd.data() : fRangeBegin.data();
        // An empty range leaves the key reached outside it (tested below).
        if (!tree.Descend(last ? isEnd : isBegin, bound, size, false, fPosition))
            return ResetIndexPosition();
        // The leaf reached may end before the bound; the key sought is then on the sibling.
        const int order = tree.Compare(fPosition.Key(), bound, size);
        if ((last ? order > 0 : order < 0) && !(last ? tree.StepBackward(fPosition) : tree.StepForward(fPosition)))
            return ResetIndexPosition();
        if (!KeyVisible(fPosition.Key()))
            return ResetIndexPosition();
        // Without a filter the key reached is the range's first: its ordinal is the range's first, which
        // record numbers count from while the range's count waits (a detail entered at its start then
        // numbers its records without counting the range).
        if (!last && !fFilterActive && fOrdinalsPending)
            fRangeStartOrdinal = fPosition.Ordinal;
    }
    if (!RecordVisible(fPosition.RecordNumber()) && !StepVisible(tree, !last))
        return ResetIndexPosition();
    fLeafFresh = true;
    fBof = fEof = false;
}

// Stands on the kept filter key at that place of the list. A walk needs only the key and its record:
// the position is detached (no leaf, no ordinal). With attach the index is searched for the key, which
// gives the position its ordinal; a key no longer in the index is then dropped from the list and the
// next one taken.
bool TDataCursor::StandOnFilterKey(Integer index, bool attach) {
    if (!attach) {
        if (fFilterKeys.empty())
            return false;
        index = std::clamp<Integer>(index, 0, Integer(fFilterKeys.size()) - 1);
        const std::vector<Byte>& entry = fFilterKeys[std::size_t(index)];
        const Integer size = fLayout.KeySize;
        fPosition.DetachedKey.assign(entry.begin(), entry.begin() + size);
        std::memcpy(&fPosition.DetachedNumber, entry.data() + size, sizeof fPosition.DetachedNumber);
        fPosition.LeafNumber = fPosition.Entry = fPosition.Ordinal = 0;
        fLeafFresh = false;
        fFilterKeyPos = index;
        return true;
    }
    auto access = Tree(fIndexSlot);
    TIndexTree& tree = access.Tree;
    while (!fFilterKeys.empty()) {
        index = std::clamp<Integer>(index, 0, Integer(fFilterKeys.size()) - 1);
        TIndexPosition position;
        const std::vector<Byte>& key = fFilterKeys[std::size_t(index)];
        if (tree.Descend(isFind, key.data(), fLayout.KeySize, false, position) && position.Valid()) {
            fPosition = std::move(position);
            fFilterKeyPos = index;
            fLeafFresh = true;
            return true;
        }
        if (!position.Valid() && tree.Empty())
            return false;
        fFilterKeys.erase(fFilterKeys.begin() + index);
    }
    return false;
}

Integer TDataCursor::RecordNumberOfBookmark(const Byte* bookmark) {
    if (!fOpen || fRemote || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet || GetRecordCount() == 0)
        return 0;
    return Reading(true, [&] {
        auto access = Tree(fIndexSlot);
        Integer ordinal = 0;
        if (!access.Tree.KeyOrdinal(bookmark, fLayout.KeySize, ordinal))
            return Integer(0);
        CountRangeOrdinals();
        const Integer first = fRangeActive && !fFilterActive ? fFirstOrdinal : 1;
        return ordinal - first + 1;
    });
}

bool TDataCursor::OrdinalOfDetachedKey() {
    if (!FilterKeysInUse())
        return false;
    auto access = Tree(fIndexSlot);
    Integer ordinal = 0;
    if (!access.Tree.KeyOrdinal(fPosition.DetachedKey.data(), fLayout.KeySize, ordinal))
        return false;
    fPosition.Ordinal = ordinal;
    return true;
}

// A detached position takes its place in the index again (for its ordinal).
void TDataCursor::AttachPosition() {
    if (!fPosition.Detached())
        return;
    if (FilterKeysInUse() && StandOnFilterKey(fFilterKeyPos, true))
        return;
    const std::vector<Byte> key = fPosition.DetachedKey;
    auto access = Tree(fIndexSlot);
    TIndexPosition position;
    access.Tree.Descend(isFind, key.data(), fLayout.KeySize, true, position);
    fPosition = std::move(position);
    fLeafFresh = fPosition.Valid();
}

bool TDataCursor::StepVisible(TIndexTree& tree, bool forward) {
    Integer moved = 0;
    bool found = false;
    for (;;) {
        if (!fRangeActive && fPosition.Leaf && !fPosition.Detached()) {
            // Without a range every key is visible: the keys of this leaf whose records lie outside the
            // set are passed over in one loop, as the steps below would pass them one by one.
            const TPageData& leaf = *fPosition.Leaf;
            const Integer from = fPosition.Entry;
            Integer entry = from;
            // The set's reads and the entries' places held in locals: this loop runs once for every key
            // of the index in a walk of a filter too large for its kept keys.
            const TRecordsBitmap::TReader set(fFilterBitmap);
            const Integer bits = fFilterActive ? fFilterBitmap.NumOfBits() : -1;
            const Integer keySize = leaf.KeySize();
            const auto visible = [&](Integer at) {
                if (bits < 0)
                    return true;
                Integer number;
                std::memcpy(&number, leaf.GetKey(at) + keySize, sizeof number);
                return number >= 1 && number <= bits && set.IsBitSet(number);
            };
            if (forward) {
                for (const Integer keys = leaf.GetNumberOfKeys(); entry < keys && !visible(entry + 1);)
                    ++entry;
            } else {
                while (entry > 1 && !visible(entry - 1))
                    --entry;
            }
            fPosition.Entry = entry;
            fPosition.Ordinal = ClampCount(Int64(fPosition.Ordinal) + (entry - from));
            moved += std::abs(entry - from);
        }
        if (!(forward ? tree.StepForward(fPosition) : tree.StepBackward(fPosition)))
            break;
        ++moved;
        if (!KeyVisible(fPosition.Key()))
            break; // beyond the range: nothing further that way
        if (RecordVisible(fPosition.RecordNumber())) {
            found = true;
            break;
        }
    }
    if (found)
        return true;
    for (; moved > 0; --moved)
        forward ? tree.StepBackward(fPosition) : tree.StepForward(fPosition);
    return false;
}

// After a search or a jump: the key reached, else the next visible key that way, else the previous one
// (with EOF set when moving forward); none at all resets the position.
void TDataCursor::SettleOnVisibleKey(TIndexTree& tree, bool forward) {
    if (!fPosition.Valid())
        return ResetIndexPosition();
    if (KeyVisible(fPosition.Key()) && RecordVisible(fPosition.RecordNumber()))
        return;
    if (StepVisible(tree, forward))
        return;
    if (!StepVisible(tree, !forward))
        return ResetIndexPosition();
    (forward ? fEof : fBof) = true;
}

// Moves n keys (n > 0 forward, n < 0 back). At an end the cursor stays on the last (first) visible key
// with EOF (BOF) set and the result is false.
bool TDataCursor::SkipIndexKeys(Integer n) {
    if (n == 0)
        return true;
    // A range whose first key a move to its start stood on has records: its count is left waiting.
    const bool rangeStartKnown = fRangeActive && fOrdinalsPending && fRangeStartOrdinal > 0 && !fFilterActive;
    if (!rangeStartKnown && GetRecordCount() == 0) {
        ResetIndexPosition();
        return false;
    }
    const Integer step = n > 0 ? 1 : -1;
    if (fIndexSlot == PhysicalOrder) {
        Integer at = fPhysical;
        for (Integer i = 0; i < std::abs(n); ++i) {
            Integer next = NextPhysical(at + step, step);
            if (next == 0) {
                fPhysical = at;
                (step > 0 ? fEof : fBof) = true;
                return false;
            }
            at = next;
        }
        fPhysical = at;
        fBof = fEof = false;
        return true;
    }
    if (FilterKeysInUse()) {
        // The place in the list comes from the current key: entries may have come and gone since.
        Integer target = fFilterKeyPos + n;
        if (fPosition.Valid()) {
            bool found = false;
            const Integer at = FilterKeyPlace(fPosition.Key(), found);
            target = found || n < 0 ? at + n : at + n - 1;
        }
        const Integer count = Integer(fFilterKeys.size());
        const bool inside = target >= 0 && target < count;
        if (!StandOnFilterKey(std::clamp<Integer>(target, 0, count - 1))) {
            ResetIndexPosition();
            return false;
        }
        fBof = fEof = false;
        if (!inside)
            (step > 0 ? fEof : fBof) = true;
        return inside;
    }
    // One step inside the current leaf needs neither the tree nor a page: the common case of a walk.
    if (!fFilterActive && (n == 1 || n == -1) && fLeafFresh && fPosition.Valid() &&
        (n > 0 ? fPosition.Entry < fPosition.Leaf->GetNumberOfKeys() : fPosition.Entry > 1)) {
        fPosition.Entry += n;
        fPosition.Ordinal = ClampCount(Int64(fPosition.Ordinal) + n);
        if (!KeyVisible(fPosition.Key())) {
            fPosition.Entry -= n;
            fPosition.Ordinal = ClampCount(Int64(fPosition.Ordinal) - n);
            (n > 0 ? fEof : fBof) = true;
            return false;
        }
        fBof = fEof = false;
        return true;
    }
    auto access = Tree(fIndexSlot);
    TIndexTree& tree = access.Tree;
    // The leaf is fetched again when the table may have changed since it was copied.
    if (!fLeafFresh || !fPosition.Valid()) {
        std::vector<Byte> key;
        if (fPosition.Valid())
            key.assign(fPosition.Key(), fPosition.Key() + fLayout.KeySize);
        if (key.empty() || !tree.RefreshLeaf(fPosition) ||
            tree.Compare(fPosition.Key(), key.data(), fLayout.KeySize) != 0) {
            RepositionCurrentRecord();
            if (!fPosition.Valid())
                return false;
        }
        fLeafFresh = true;
    }
    for (Integer i = 0; i < std::abs(n); ++i) {
        if (fFilterActive) {
            if (!StepVisible(tree, step > 0)) {
                // The key it stays on must be visible, else the nearest visible one the other way.
                if (!RecordVisible(fPosition.RecordNumber()) && !StepVisible(tree, step < 0)) {
                    ResetIndexPosition();
                    return false;
                }
                (step > 0 ? fEof : fBof) = true;
                return false;
            }
            continue;
        }
        bool moved = step > 0 ? tree.StepForward(fPosition) : tree.StepBackward(fPosition);
        if (!moved || !KeyVisible(fPosition.Key())) {
            // Past the end of the visible keys: back onto the last visible one.
            if (moved)
                step > 0 ? tree.StepBackward(fPosition) : tree.StepForward(fPosition);
            (step > 0 ? fEof : fBof) = true;
            return false;
        }
    }
    fBof = fEof = false;
    return true;
}

// --- Searching ---------------------------------------------------------------------------------------

bool TDataCursor::FindIndexKey(const Byte* key, bool nearest, bool keepEnds) {
    ++fMoveSerial;
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    if (GetRecordCount() == 0) {
        ResetIndexPosition();
        return false;
    }
    const bool wasBof = fBof, wasEof = fEof;
    const Integer size = fLayout.KeySize;
    bool found = false;
    if (FilterKeysInUse()) {
        const Integer at = SearchFilterKeys(key, found);
        if (!found && !nearest)
            return false;
        const bool past = at >= Integer(fFilterKeys.size());
        if (!StandOnFilterKey(past ? Integer(fFilterKeys.size()) - 1 : at)) {
            ResetIndexPosition();
            return false;
        }
        fBof = false;
        fEof = past;
        return found;
    }
    auto access = Tree(fIndexSlot);
    TIndexTree& tree = access.Tree;
    if (fRangeActive && tree.Compare(key, fRangeBegin.data(), size) < 0) {
        GotoFirstIndexPosition();
    } else if (fRangeActive && tree.Compare(key, fRangeEnd.data(), size) > 0) {
        GotoLastIndexPosition();
    } else {
        TIndexPosition position;
        position.Leaf = std::move(fSpareLeaf);
        found = tree.Descend(isFind, key, size, nearest, position);
        if (!position.Valid()) {
            ResetIndexPosition();
            return false;
        }
        if (!found && !nearest) {
            fSpareLeaf = std::move(position.Leaf);
            return false; // the position stays where it was
        }
        std::swap(fPosition, position);
        fSpareLeaf = std::move(position.Leaf);
        fLeafFresh = true;
        fBof = fEof = false;
        if (!found && tree.Compare(fPosition.Key(), key, size) < 0 && !tree.StepForward(fPosition))
            fEof = true;
        if (!KeyVisible(fPosition.Key())) {
            tree.StepBackward(fPosition);
            fEof = true;
        }
        if (fFilterActive && !RecordVisible(fPosition.RecordNumber())) {
            // The key found is not in the filtered set: the next visible key, else the previous one.
            found = false;
            const bool wasAtEnd = fEof;
            SettleOnVisibleKey(tree, !wasAtEnd);
            if (wasAtEnd && fPosition.Valid())
                fEof = true;
        }
    }
    if (keepEnds) {
        if (wasBof) {
            if (SkipIndexKeys(-1))
                SkipIndexKeys(1);
        }
        if (wasEof && !fBof) {
            if (SkipIndexKeys(1))
                SkipIndexKeys(-1);
        }
    }
    return found;
}

bool TDataCursor::GotoRecordNumber(Integer n) {
    if (GetRecordCount() == 0) {
        ResetIndexPosition();
        return false;
    }
    if (fIndexSlot == PhysicalOrder) {
        fBof = fEof = false;
        Integer at = NextPhysical(1, 1);
        for (Integer i = 1; at != 0 && i < n; ++i)
            at = NextPhysical(at + 1, 1);
        if (at == 0 || n < 1) {
            (n < 1 ? fBof : fEof) = true;
            return false;
        }
        fPhysical = at;
        return true;
    }
    if (fFilterActive)
        return GotoFilteredRecordNumber(n);
    GotoFirstIndexPosition();
    if (n < 1 || !fPosition.Valid()) {
        fBof = true;
        return false;
    }
    if (n > GetRecordCount()) {
        GotoLastIndexPosition();
        fEof = true;
        return false;
    }
    CountRangeOrdinals();
    auto access = Tree(fIndexSlot);
    Integer first = fRangeActive ? fFirstOrdinal : 1;
    access.Tree.GotoOrdinal(first + n - 1, fPosition);
    fLeafFresh = true;
    fBof = fEof = false;
    return true;
}

// With a filter, record numbers are ordinals in the whole index: the key of that ordinal, or the next
// visible key after it (the previous one, with EOF, when there is none).
bool TDataCursor::GotoFilteredRecordNumber(Integer n) {
    fBof = fEof = false;
    if (n < 1) {
        GotoFirstIndexPosition();
        fBof = true;
        return false;
    }
    if (FilterKeysInUse()) {
        Integer low = 0, high = Integer(fFilterKeys.size()) - 1;
        while (low <= high) {
            const Integer middle = (low + high) / 2;
            if (!StandOnFilterKey(middle, true))
                break;
            if (fPosition.Ordinal == n)
                return true;
            if (fPosition.Ordinal < n)
                low = middle + 1;
            else
                high = middle - 1;
        }
        const bool past = low >= Integer(fFilterKeys.size());
        if (!StandOnFilterKey(past ? Integer(fFilterKeys.size()) - 1 : low, true)) {
            ResetIndexPosition();
            return false;
        }
        fEof = past;
        return false;
    }
    auto access = Tree(fIndexSlot);
    TIndexTree& tree = access.Tree;
    const Integer total = fTable->DataFile().GetRecordCount();
    if (total == 0 || !tree.GotoOrdinal(std::min(n, total), fPosition)) {
        ResetIndexPosition();
        return false;
    }
    fLeafFresh = true;
    const bool exact = fPosition.Ordinal == n;
    SettleOnVisibleKey(tree, true);
    if (n > total && fPosition.Valid())
        fEof = true;
    return exact && !fEof && fPosition.Valid() && fPosition.Ordinal == n;
}

bool TDataCursor::SetToRecordNumber(Integer n) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SetToRecordNumber(*this, n);
    return Reading(false, [&] {
        GotoRecordNumber(n);
        RefreshCurrentRecord();
        VerifyCurrentRecord(1);
        if (fIndexSlot == PhysicalOrder)
            return !fBof && !fEof;
        return GetRecordNumber() == n && !fBof && !fEof;
    });
}

void TDataCursor::SetToBegin() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SetToBegin(*this);
    return Reading(false, [&] {
        GotoFirstIndexPosition();
        RefreshCurrentRecord();
        VerifyCurrentRecord(1);
        fBof = true;
        fBeginSerial = fMoveSerial;
    });
}

void TDataCursor::SetToEnd() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SetToEnd(*this);
    return Reading(false, [&] {
        GotoLastIndexPosition();
        RefreshCurrentRecord();
        VerifyCurrentRecord(2);
        fEof = true;
    });
}

// --- Ranges ------------------------------------------------------------------------------------------

// The lowest (or highest) bytes in index order of every key byte from position on: per field the null
// flag, then the value bytes (the locale's first or last character for strings); a descending field the
// other way round; the record-ID suffix 0 (or 255).
void TDataCursor::FillKeyBytes(Byte* key, Integer position, bool high) const {
    Integer offset = 0;
    const TLocaleCharMap& map = Session().Engine().GetLocaleCharMap(fLayout.Locale);
    if (fLayout.FullText) {
        // The full-text key: the field number (bytes 1-2), the word (3-63) and the record ID (64-67).
        // A position of -1 fills the whole key.
        const Byte word = high ? map[255] : map[0];
        const Byte plain = high ? 255 : 0;
        if (position < 0) {
            std::fill(key, key + 3, plain);
            std::fill(key + 3, key + 64, word);
        } else if (position + 2 <= 64) {
            for (Integer at = std::max<Integer>(position, 1) + 2; at < 64; ++at)
                key[at] = word;
        }
        for (Integer at = 64; at < fLayout.KeySize; ++at)
            key[at] = plain;
        return;
    }
    position = std::max<Integer>(position, 0);
    for (const TKeyField& field : fLayout.Fields) {
        const bool up = high != field.Descending;
        for (Integer i = 0; i <= field.IndexedSize; ++i) {
            Integer at = offset + i;
            if (at < position)
                continue;
            if (i == 0)
                key[at] = up ? 1 : 0;
            else if (field.LocaleString)
                key[at] = up ? map[255] : map[0];
            else
                key[at] = up ? 255 : 0;
        }
        offset += field.IndexedSize + 1;
    }
    for (Integer at = std::max(offset, position); at < fLayout.KeySize; ++at)
        key[at] = high ? 255 : 0;
}

// Bytes of the first fieldCount key fields, plus the next field's indicator and partialLength bytes.
Integer TDataCursor::PrefixLength(Integer fieldCount, Integer partialLength) const {
    Integer length = 0;
    Integer n = 0;
    for (const TKeyField& field : fLayout.Fields) {
        if (n == fieldCount) {
            if (partialLength > 0)
                length += std::min(partialLength, field.IndexedSize) + 1;
            break;
        }
        length += field.IndexedSize + 1;
        ++n;
    }
    return length;
}

void TDataCursor::SetRange(bool isKey, const Byte* start, Integer startFieldCount, const Byte* end,
                           Integer endFieldCount, bool refind) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder)
        return;
    if (fRemote)
        return TRemoteCursor::SetRange(*this, isKey, start, startFieldCount, end, endFieldCount);
    return Reading(false, [&] {
        MakeRangeBound(isKey, start, startFieldCount, fRangeBegin.data(), true);
        MakeRangeBound(isKey, end, endFieldCount, fRangeEnd.data(), false);
        fRangeActive = true;
        RefreshRangeAndFilters();
        if (refind) {
            RepositionCurrentRecord();
        } else {
            // A step either way starts from the range's end: the search for the old record, the count
            // of the range and the read of the record found are left to the move that follows (a range
            // that is only walked is never counted). The position keeps its leaf's room (it stands on no
            // entry) for that move's descent to fill.
            std::unique_ptr<TPageData> leaf = std::move(fPosition.Leaf);
            ResetIndexPosition();
            fPosition.Leaf = std::move(leaf);
            RefreshCurrentRecord();
        }
    });
}

void TDataCursor::MakeRangeBound(bool isKey, const Byte* given, Integer count, Byte* into, bool low) {
    const Integer fields = Integer(fLayout.Fields.size());
    // Only the current key's length of a bound is ever read (a change of index drops the range).
    const std::size_t keyLength = std::size_t(std::clamp<Integer>(fLayout.KeySize, 0, MaxKeySize));
    std::fill_n(into, keyLength, 0);
    if (given) {
        if (isKey)
            std::memcpy(into, given, std::size_t(fLayout.KeySize));
        else
            GetKeyValues(given, into);
    } else if (!low) {
        SetHighBytes(into, 0);
        return;
    }
    if ((count >= 1 && count < fields) || !fLayout.Unique) {
        Integer length = PrefixLength(count == 0 ? fields : count, 0);
        if (low)
            SetLowBytes(into, length);
        else
            SetHighBytes(into, length);
    }
}

void TDataCursor::ResetRange() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::ResetRange(*this);
    return Reading(false, [&] {
        fRangeActive = false;
        const std::size_t keyLength = std::size_t(std::clamp<Integer>(fLayout.KeySize, 0, MaxKeySize));
        std::fill_n(fRangeBegin.begin(), keyLength, 0);
        std::fill_n(fRangeEnd.begin(), keyLength, 0);
        RefreshRangeAndFilters();
        RepositionCurrentRecord();
    });
}

void TDataCursor::UpdateRange() {
    fOrdinalsPending = false;
    fRangeStartOrdinal = 0;
    if (fIndexSlot == PhysicalOrder || !fRangeActive || fFilterActive) {
        fFirstOrdinal = 1;
        fLastOrdinal = fTable->DataFile().GetRecordCount();
        return;
    }
    // The places of the range's ends in the index are counted when first asked for (a record count or
    // number): a range that is only walked needs none.
    fOrdinalsPending = true;
}

void TDataCursor::CountRangeOrdinals() {
    if (!fOrdinalsPending)
        return;
    // Asked for outside a read (a record count or number), the count is a read of its own: the read lock
    // that a cache miss takes is let go at its end, and a miss that finds the table changed by another
    // process catches up with the change and counts again.
    if (!fInRead)
        return Reading(true, [&] { CountRangeOrdinals(); });
    fOrdinalsPending = false;
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet || !fRangeActive || fFilterActive)
        return;
    auto access = Tree(fIndexSlot);
    try {
        KeyOrdinals(access.Tree, fRangeBegin.data(), fRangeEnd.data(), fFirstOrdinal, fLastOrdinal);
    } catch (...) {
        fOrdinalsPending = true;
        throw;
    }
}

// --- The current record ------------------------------------------------------------------------------

void TDataCursor::ReadTableRecord(Integer number, std::vector<Byte>& into, bool readAhead) {
    into.resize(std::size_t(fRecordSize));
    if (!GetRecord(number, readAhead, 1, true, into.data()))
        throw TRestartRead{};
}

// A walk in index order that misses the cache for its current record reads, in the same read lock, the
// records of the next visible keys as well, on the current leaf and on as many following leaves as the
// batch needs: one lock and one change check for the lot instead of a lock, a change check and a read
// for each step. Records that follow each other in both the file and the walk are read as one window,
// so a leaf whose keys point to consecutive records costs one file read.
void TDataCursor::PrefetchLeafRecords(bool forward) {
    // A filtered walk skips most of a leaf's keys: their records are not worth reading ahead.
    if (fIndexSlot == PhysicalOrder || !fPosition.Valid() || fPosition.Detached() || fBof || fEof || fFilterActive)
        return;
    const Integer step = forward ? 1 : -1;
    // A record the look ahead found cached eight steps ago, with nothing gone from the cache since, is
    // not looked up again here: a walk over cached records looks each up once, for the hint, and its read
    // takes what the hint found. Should anything have left the cache since, the record is looked for.
    TDataFile& file = fTable->DataFile();
    if (fFound.Number == fPosition.RecordNumber() && fFound.Stamp == file.RemovalStamp())
        return;
    if (file.Cached(fPosition.RecordNumber()))
        return;
    // Most of the cache may take the batch: the walk reads these records next.
    const Integer limit =
        std::max<Integer>(1, std::min<Integer>(MaxPrefetchRecords, file.Capacity() - file.Capacity() / 8));
    fLeafBatch.clear();
    fLeafBatch.push_back(fPosition.RecordNumber());
    auto access = Tree(fIndexSlot);
    struct THeld {
        TPages& Pages;
        TPageData* Page = nullptr;
        ~THeld() {
            if (Page)
                Pages.PutPage(Page);
        }
    } held{access.Pages};
    const TPageData* leaf = fPosition.Leaf.get();
    Integer entry = fPosition.Entry + step;
    // Whether the walk ends within the batch: at the range's end or at the index's.
    bool walkEnds = false;
    for (Integer leaves = 1;; ++leaves) {
        const Integer keys = leaf->GetNumberOfKeys();
        for (; entry >= 1 && entry <= keys && Integer(fLeafBatch.size()) < limit; entry += step) {
            if (!KeyVisible(leaf->GetKey(entry))) {
                walkEnds = true;
                break;
            }
            fLeafBatch.push_back(leaf->GetRecordNumber(entry));
        }
        const Integer next = forward ? leaf->GetRightNumber() : leaf->GetLeftNumber();
        if (next < 1 && !(entry >= 1 && entry <= keys))
            walkEnds = true;
        if (Integer(fLeafBatch.size()) >= limit || (entry >= 1 && entry <= keys) ||
            leaves >= MaxPrefetchLeaves || next < 1 || next > access.Pages.PagesInUse())
            break;
        TPageData* page = access.Pages.GetPage(next);
        if (held.Page)
            access.Pages.PutPage(held.Page);
        held.Page = page;
        if (!page->IsLeaf() || page->GetNumberOfKeys() == 0)
            break;
        leaf = page;
        entry = forward ? 1 : page->GetNumberOfKeys();
    }
    // The batch holds record numbers only: the leaf goes back to the index cache before the records are
    // read, since a read that finds the table changed by another program drops the cached pages.
    if (held.Page) {
        access.Pages.PutPage(held.Page);
        held.Page = nullptr;
    }
    if (!file.LoadBlocks(this, 0, fLeafBatch.data(), Integer(fLeafBatch.size()), forward ? 1 : 2, walkEnds))
        throw TRestartRead{};
}

// Walking an index touches records scattered over the cache; while one record is copied, the memory of
// the next few is requested, so that their cache lines arrive in parallel instead of one after another.
// A walk in file order asks the same for the records that follow in the file: their entries in the cache's
// table lie scattered just the same.
void TDataCursor::PrefetchAheadInLeaf(bool forward) {
    if (fIndexSlot == PhysicalOrder) {
        if (fPhysical < 1 || fBof || fEof)
            return;
        const TDataFile& file = fTable->DataFile();
        if (fFilterActive) {
            // A filtered walk in file order goes to the next members of the set, wherever they lie: the
            // same distances ahead in the set. A step forward from the member the hints were last found
            // for to one before the nearer hint moves each hint on to the next member (a look at a word or
            // two); anything else finds them afresh, the farther from the nearer on, so that no bit is read
            // twice. They are hints only: a walk that passed over a member gets them a little near.
            Integer near = fAheadNear, far = fAheadFar;
            const bool onward = forward && fAheadFrom > 0 && fPhysical > fAheadFrom && fPhysical < near;
            fAheadFrom = forward ? fPhysical : 0;
            if (onward) {
                if (!fFilterBitmap.GetNextBitsSet(near, 1))
                    near = 0;
                if (far > 0 && !fFilterBitmap.GetNextBitsSet(far, 1))
                    far = 0;
            } else {
                near = fPhysical;
                if (!(forward ? fFilterBitmap.GetNextBitsSet(near, 4) : fFilterBitmap.GetPreviousBitsSet(near, 4)))
                    near = 0;
                far = near;
                if (near > 0 && !(forward ? fFilterBitmap.GetNextBitsSet(far, 4) : fFilterBitmap.GetPreviousBitsSet(far, 4)))
                    far = 0;
            }
            fAheadNear = near;
            fAheadFar = far;
            if (near <= 0)
                return;
            if (TBuffer* buffer = file.PrefetchFoundBuffer(near))
                fAheadFound[std::size_t(near) % AheadRing] = {buffer, file.RemovalStamp(), near};
            if (far > 0)
                file.PrefetchEntry(far);
            return;
        }
        const Integer step = forward ? 1 : -1;
        file.PrefetchEntry(fPhysical + 16 * step);
        const Integer far = fPhysical + 8 * step;
        if (far >= 1)
            if (TBuffer* buffer = file.PrefetchFoundBuffer(far))
                fAheadFound[std::size_t(far) % AheadRing] = {buffer, file.RemovalStamp(), far};
        // The chain links of the record four on, whose buffer object was asked for four steps ago.
        const Integer near = fPhysical + 4 * step;
        if (near >= 1) {
            const TAheadFinding& found = fAheadFound[std::size_t(near) % AheadRing];
            if (found.Number == near)
                file.PrefetchChainLinks(found.Buffer, found.Stamp);
        }
        return;
    }
    if (fPosition.Detached() && !fBof && !fEof && FilterKeysInUse()) {
        // A walk over a filter's kept keys reads records scattered over the table: the cache's entries
        // of those eight keys on and the buffers of those four on are asked for while this one is read.
        const TDataFile& file = fTable->DataFile();
        const Integer count = Integer(fFilterKeys.size());
        const auto numberAt = [&](Integer distance) -> Integer {
            const Integer at = fFilterKeyPos + (forward ? distance : -distance);
            Integer number = 0;
            if (at >= 0 && at < count)
                std::memcpy(&number, fFilterKeys[std::size_t(at)].data() + fLayout.KeySize, sizeof number);
            return number;
        };
        if (const Integer number = numberAt(8); number > 0)
            file.PrefetchEntry(number);
        if (const Integer number = numberAt(4); number > 0)
            file.PrefetchBuffer(number);
        return;
    }
    if (!fPosition.Valid() || fPosition.Detached() || fBof || fEof || fFilterActive)
        return;
    const TDataFile& file = fTable->DataFile();
    const TPageData& leaf = *fPosition.Leaf;
    const Integer step = forward ? 1 : -1;
    const Integer keys = leaf.GetNumberOfKeys();
    auto numberAt = [&](Integer distance) -> Integer {
        Integer entry = fPosition.Entry + step * distance;
        return entry >= 1 && entry <= keys ? leaf.GetRecordNumber(entry) : 0;
    };
    if (Integer number = numberAt(16))
        file.PrefetchEntry(number);
    if (Integer number = numberAt(8))
        if (TBuffer* buffer = file.PrefetchFoundBuffer(number))
            fAheadFound[std::size_t(fPosition.Entry + 8 * step) % AheadRing] = {buffer, file.RemovalStamp(), number};
    // The chain links of the record four keys on, whose buffer object was asked for four steps ago: the
    // hit's move to the head of the chain finds them at hand.
    if (Integer number = numberAt(4)) {
        const TAheadFinding& found = fAheadFound[std::size_t(fPosition.Entry + 4 * step) % AheadRing];
        if (found.Number == number)
            file.PrefetchChainLinks(found.Buffer, found.Stamp);
    }
}

void TDataCursor::TakeAheadFinding() {
    fFound = {};
    if (fBof || fEof)
        return;
    Integer place, number;
    if (fIndexSlot == PhysicalOrder) {
        if (fPhysical < 1)
            return;
        place = number = fPhysical;
    } else {
        if (!fPosition.Valid() || fPosition.Detached())
            return;
        place = fPosition.Entry;
        number = fPosition.RecordNumber();
    }
    if (place < 1)
        return;
    const TAheadFinding& found = fAheadFound[std::size_t(place) % AheadRing];
    if (found.Number == number)
        fFound = found;
}

void TDataCursor::RefreshCurrentRecord(bool readAhead) {
    if (fBof && fEof) {
        std::fill(fCurrent.begin(), fCurrent.end(), 0);
        return;
    }
    constexpr Integer SearchReadAhead = 32;
    struct TCap {
        Integer& Cap;
        ~TCap() { Cap = 0; }
    } cap{fReadAheadCap};
    fReadAheadCap = readAhead ? SearchReadAhead : 0;
    ReadTableRecord(GetPhysicalRecordNumber(), fCurrent, readAhead);
    if (fHasCalculated)
        CalculateExpressionFields(fCurrent.data());
}

// Finds the current record again after the table or the range changed.
void TDataCursor::RepositionCurrentRecord() {
    if (GetRecordCount() == 0) {
        ResetIndexPosition();
        RefreshCurrentRecord();
        return;
    }
    const bool hadRecord = std::any_of(fCurrent.begin(), fCurrent.end(), [](Byte b) { return b != 0; });
    if (fIndexSlot == PhysicalOrder) {
        Integer at = fPhysical > 0 ? NextPhysical(fPhysical, 1) : 0;
        if (at == 0)
            at = NextPhysical(std::max<Integer>(fPhysical, 1), -1);
        if (at == 0)
            at = NextPhysical(1, 1);
        if (at == 0)
            ResetIndexPosition();
        else
            fPhysical = at;
    } else if (!hadRecord) {
        const bool wasBof = fBof, wasEof = fEof;
        if (wasEof && !wasBof)
            GotoLastIndexPosition(), fEof = true;
        else
            GotoFirstIndexPosition(), fBof = fPosition.Valid();
    } else {
        std::vector<Byte> key(std::size_t(std::max(fLayout.KeySize, 1)), 0);
        GetKeyValues(fCurrent.data(), key.data());
        FindIndexKey(key.data(), true, true);
    }
    RefreshCurrentRecord();
    VerifyCurrentRecord(1);
}

// Makes the current record one of the visible set: a record deleted since the bitmap was built, and a
// callback that answers otherwise now, are things the bitmap cannot tell, so those are tested; a record
// that fails is left out and the walk goes on in the direction (1 forward, 2 backward), turning at the
// end. The expression filters' bitmaps are current (the cursor's own writes update them, a change by
// another cursor or process rebuilds them before the record is read), so their answer is the bit; so is
// a callback filter's whose result is kept. Nothing to do without a filter.
void TDataCursor::VerifyCurrentRecord(Byte direction) {
    if (!fFilterActive)
        return;
    bool forward = direction != 2;
    bool turned = false;
    for (Integer guard = fTable->DataFile().GetPhysicalRecords() + 2; guard > 0; --guard) {
        if (fBof && fEof)
            return;
        const Integer number = GetPhysicalRecordNumber();
        bool passes = number > 0 && fCurrent[0] != RecordFree && RecordVisible(number);
        if (passes && AsksCallbacksAgain())
            passes = VerifyRecordInSet(number, fCurrent.data());
        if (passes) {
            // Found on the way back: nothing lies further the first way.
            if (turned)
                (forward ? fBof : fEof) = true;
            return;
        }
        DeleteRecordInBitmap(number);
        DeleteRecordFilterKey(fCurrent.data());
        if (!SkipIndexKeys(forward ? 1 : -1)) {
            // At the end it stays on the nearest visible record the other way, if any.
            if (turned || (fBof && fEof)) {
                ResetIndexPosition();
                RefreshCurrentRecord();
                return;
            }
            forward = !forward;
            turned = true;
        }
        RefreshCurrentRecord();
    }
    ResetIndexPosition();
    RefreshCurrentRecord();
}

bool TDataCursor::SetToBookmark(const Byte* bookmark, bool acceptNearest) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SetToBookmark(*this, bookmark, acceptNearest);
    return Reading(false, [&] {
        if (fIndexSlot == PhysicalOrder) {
            Integer number;
            std::memcpy(&number, bookmark, sizeof number);
            bool inUse = PhysicalRecordInUse(number) && RecordVisible(number);
            if (inUse) {
                fPhysical = number;
                fBof = fEof = false;
            } else {
                fPhysical = std::max<Integer>(number, 1);
                RepositionCurrentRecord();
            }
            RefreshCurrentRecord();
            return inUse || acceptNearest;
        }
        FindIndexKey(bookmark, true);
        RefreshCurrentRecord();
        VerifyCurrentRecord(1);
        if (acceptNearest)
            return true;
        return fPosition.Valid() && !fBof && !fEof &&
               CompareKeys(fLayout, fPosition.Key(), bookmark, fLayout.KeySize) == 0;
    });
}

void TDataCursor::GetBookmark(Byte* bookmark) const {
    if (fRemote)
        return TRemoteCursor::GetBookmark(*this, bookmark);
    if (fIndexSlot == PhysicalOrder) {
        std::memcpy(bookmark, &fPhysical, sizeof fPhysical);
        return;
    }
    if (fPosition.Valid())
        std::memcpy(bookmark, fPosition.Key(), std::size_t(fLayout.KeySize));
    else
        std::memset(bookmark, 0, std::size_t(fLayout.KeySize));
}

// The positions GetPositionMarks does not answer itself: in physical order, on a filter's kept keys, in a
// range not counted yet, away from any key.
Integer TDataCursor::PositionMarks(Byte* bookmark, Integer pending) {
    const Integer number = RecordNumberPending() ? pending : GetRecordNumber();
    GetBookmark(bookmark);
    return number;
}

int TDataCursor::CompareBookmarks(const Byte* a, const Byte* b) const {
    if (fIndexSlot == PhysicalOrder) {
        Integer x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return CompareKeys(fLayout, a, b, fLayout.KeySize);
}
