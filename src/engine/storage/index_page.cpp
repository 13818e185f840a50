/*
 * Keeps one index page expanded in memory and converts it to and from its stored bytes. Entries
 * lie in one array at equal width and are numbered from 1; decoding rebuilds whole keys from the
 * duplicate and trailing counts, and encoding leaves the counted bytes out again. The layout (key
 * size, uniqueness, compression) must be set before a decode, because the stored page does not
 * tell it. Changes to entries mark the page modified and note the first entry affected, so that a
 * later rendering can start there. Inserting, appending, updating and deleting keep CompressedSize
 * in step, while moving entries to another page leaves it to be recalculated.
 */
#include "engine/storage/index_page.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/engine_numeric.h"

namespace {

// Goes through memcpy because the numbers follow keys of arbitrary length and so may be unaligned:
// after a 5-byte key the number starts at offset 5.
Integer LoadInteger(const Byte* p) {
    Integer v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreInteger(Byte* p, Integer v) {
    std::memcpy(p, &v, sizeof v);
}

// Copies the few bytes of a key (n >= 0) with fixed-size moves that overlap, instead of a call per
// piece: decoding a page moves a few hundred such pieces.
inline void CopyShort(Byte* to, const Byte* from, Integer n) {
    // The last move is aligned to the end of the piece and may write some bytes twice: for n = 11,
    // bytes 0 to 7 and then 3 to 10. Source and target must not overlap.
    if (n >= 16) {
        if (n > 64) {
            std::memcpy(to, from, static_cast<std::size_t>(n));
            return;
        }
        std::memcpy(to, from, 16);
        // For n = 40 the four moves cover bytes 0 to 15, 16 to 31, 8 to 23 and 24 to 39.
        if (n > 32) {
            std::memcpy(to + 16, from + 16, 16);
            std::memcpy(to + n - 32, from + n - 32, 16);
        }
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (Integer i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

} // namespace

void TPageData::InitializePage(const TIndexDefinition* index) {
    fHeader = TPageHeader{};
    // Without a definition the key size is 0. LaidOutFor tests for that, and DecodePage then
    // refuses a page with entries unless it is a data page.
    fKeySize = index ? index->KeySize : 0;
    fUnique = index && index->Unique;
    fCompression = index ? index->Compression : 0;
    fNoKeyStatistics = index && index->NoKeyStatistics;
    fEntries.clear();
    fFirstChanged = 1;
    SetModified(false);
}

bool TPageData::LaidOutFor(const TIndexDefinition* index) const {
    if (!index) return fKeySize == 0;
    // Compares just what InitializePage took from the definition, so a page laid out for one index
    // also fits another that agrees in these four values.
    return fKeySize == index->KeySize && fUnique == (index->Unique != 0) && fCompression == index->Compression &&
           fNoKeyStatistics == (index->NoKeyStatistics != 0);
}

void TPageData::CopyLayout(const TPageData& other) {
    fPageSize = other.fPageSize;
    SetModified(other.Modified());
    fHeader = other.fHeader;
    fKeySize = other.fKeySize;
    fUnique = other.fUnique;
    fCompression = other.fCompression;
    fNoKeyStatistics = other.fNoKeyStatistics;
    // The copy has no rendering of its own to build on, so its next one must start at entry 1.
    fFirstChanged = 1;
}

void TPageData::CopyPage(const TPageData& other) {
    CopyLayout(other);
    fEntries = other.fEntries;
}

void TPageData::CopyEntriesInUse(const TPageData& other) {
    CopyLayout(other);
    if (fEntries.size() != other.fEntries.size()) fEntries.resize(other.fEntries.size());
    // Bounded by the source array as well as by the key count. Bytes beyond the entries in use are
    // not copied and keep what this page held there before.
    const std::size_t used =
        std::min(other.fEntries.size(), std::size_t(fHeader.KeyCount) * std::size_t(EntryWidth()));
    if (used > 0) std::memcpy(fEntries.data(), other.fEntries.data(), used);
}

void TPageData::AllocateBuffer() {
    fEntries.assign(static_cast<std::size_t>(std::max(fPageSize - PageHeaderSize, 0)), 0);
}

void TPageData::SetPageType(Byte type) {
    if (fHeader.PageType != type) {
        fHeader.PageType = type;
        // A node stores its entries whole and a leaf may compress them, so a new type can change
        // the stored form from the first entry on.
        fFirstChanged = 1;
        SetModified(true);
    }
    // A data page uses the array as its raw area, so it must span the whole area whatever the key
    // count is.
    if (type == ptData && fEntries.size() < static_cast<std::size_t>(fPageSize - PageHeaderSize))
        fEntries.resize(static_cast<std::size_t>(fPageSize - PageHeaderSize), 0);
}

void TPageData::SetNumberOfKeys(Integer count) {
    if (fHeader.KeyCount != count) {
        // The entries up to the smaller count stay as they were: going from 10 to 7 or from 7 to
        // 10, the first change is entry 8.
        NoteChange(std::min<Integer>(fHeader.KeyCount, count) + 1);
        fHeader.KeyCount = static_cast<Word>(count);
        SetModified(true);
    }
    // CompressedSize is not adjusted here, and entries added by the resize are zeros until they
    // are filled.
    if (fHeader.PageType != ptData) fEntries.resize(static_cast<std::size_t>(count) * EntryWidth(), 0);
}

void TPageData::SetLeftNumber(Integer n) {
    // No entry change is noted for the page links: they lie in the header, which every rendering
    // writes anew.
    if (fHeader.LeftPage != n) {
        fHeader.LeftPage = n;
        SetModified(true);
    }
}

void TPageData::SetRightNumber(Integer n) {
    if (fHeader.RightPage != n) {
        fHeader.RightPage = n;
        SetModified(true);
    }
}

void TPageData::SetCompressedSize(Integer size) {
    if (fHeader.CompressedSize != size) {
        fHeader.CompressedSize = static_cast<Word>(std::max(size, 0));
        SetModified(true);
    }
}

void TPageData::SetRecordNumber(Integer n, Integer value) {
    // Storing the number already there leaves the page unmodified, which spares a write.
    if (n < 1 || n > fHeader.KeyCount || LoadInteger(Entry(n) + fKeySize) == value) return;
    StoreInteger(Entry(n) + fKeySize, value);
    NoteChange(n);
    SetModified(true);
}

void TPageData::InsertKey(const Byte* key, Integer& position) {
    // On entry, position is the entry the key goes after, 0 for the front; on return it is the new
    // entry itself. With 5 entries and position 2 the key becomes entry 3, and the old 3 to 5
    // become 4 to 6.
    position = std::clamp<Integer>(position, 0, fHeader.KeyCount);
    // A page that takes keys is given room for a full page at once, rather than growing key by key.
    const std::size_t full = static_cast<std::size_t>(std::max(fPageSize - PageHeaderSize + EntryWidth(), 0));
    if (fEntries.capacity() < full) fEntries.reserve(full);
    const auto at = fEntries.begin() + static_cast<std::ptrdiff_t>(position) * EntryWidth();
    fEntries.insert(at, static_cast<std::size_t>(EntryWidth()), 0);
    ++fHeader.KeyCount;
    ++position;
    std::memcpy(Entry(position), key, static_cast<std::size_t>(fKeySize));
    NoteChange(position);
    SetModified(true);
    // Runs after the key and the key count are in place, since it reads the new entry and its
    // neighbours. The record number and lower count are still 0 and are for the caller to set.
    CalculateCompressedSize(position, true);
}

// Does InsertKey's work for the last position in one step, number and lower count included. The
// key order is not checked, so the caller must pass a key that belongs after the present last one.
void TPageData::AppendEntry(const Byte* key, Integer number, Integer lowerCount) {
    const std::size_t width = static_cast<std::size_t>(EntryWidth());
    const std::size_t full = static_cast<std::size_t>(std::max(fPageSize - PageHeaderSize + EntryWidth(), 0));
    if (fEntries.capacity() < full) fEntries.reserve(full);
    const std::size_t used = static_cast<std::size_t>(fHeader.KeyCount) * width;
    // The array can be longer than the entries in use; the new entry then goes directly after
    // them, not at the array's end.
    if (fEntries.size() == used)
        fEntries.resize(used + width, 0);
    else
        fEntries.insert(fEntries.begin() + static_cast<std::ptrdiff_t>(used), width, 0);
    const Integer n = ++fHeader.KeyCount;
    Byte* entry = Entry(n);
    std::memcpy(entry, key, static_cast<std::size_t>(fKeySize));
    StoreInteger(entry + fKeySize, number);
    if (IsNode() && !fNoKeyStatistics) StoreInteger(entry + fKeySize + 4, lowerCount);
    NoteChange(n);
    if (Compressed()) {
        // The entry follows the one before it; nothing follows it to be counted again.
        const Integer d = fCompression == icTrailingByte ? 0 : CalculateDuplicateByteCount(n - 1, n);
        entry[fKeySize + 8] = static_cast<Byte>(d);
        entry[fKeySize + 9] =
            static_cast<Byte>(fCompression == icDuplicateByte ? 0 : CalculateTrailingByteCount(n, d));
        fHeader.CompressedSize = static_cast<Word>(std::max(fHeader.CompressedSize + StoredEntrySize(n), 0));
    } else {
        fHeader.CompressedSize = 0;
    }
    SetModified(true);
}

void TPageData::UpdateKey(const Byte* key, Integer n) {
    if (n < 1 || n > fHeader.KeyCount) return;
    // The old key's size must be taken off while the old key is still in place. The following
    // entry is recounted twice, first against entry n - 1 and then against the new key.
    if (Compressed()) CalculateCompressedSize(n, false);
    std::memcpy(Entry(n), key, static_cast<std::size_t>(fKeySize));
    NoteChange(n);
    SetModified(true);
    if (Compressed()) CalculateCompressedSize(n, true);
}

void TPageData::DeleteKey(Integer& position) {
    if (position < 1 || position > fHeader.KeyCount) return;
    // Must come before the erase: it reads the entry that goes and recounts the one after it
    // against the one before it.
    CalculateCompressedSize(position, false);
    NoteChange(position);
    const auto at = fEntries.begin() + static_cast<std::ptrdiff_t>(position - 1) * EntryWidth();
    fEntries.erase(at, at + EntryWidth());
    --fHeader.KeyCount;
    // Position stays on the entry that moved up. Deleting entry 5 of 5 gives 4, and deleting the
    // sole entry gives 0.
    position = std::min<Integer>(position, fHeader.KeyCount);
    SetModified(true);
}

// Moves entry first and those after it to the end of the other page. With 10 entries here, 3 there
// and first 7, four entries move, become 4 to 7 there, and 6 stay. Neither page's CompressedSize
// is adjusted, so RecalculateTotalCompressedSize has to follow on both when they are compressed.
void TPageData::MoveEntriesTo(Integer first, TPageData& to) {
    first = std::max<Integer>(first, 1);
    // Entries are copied byte for byte, so both pages need the same entry width. The target must
    // be a different page, because the iterators taken below have to survive the insertion into
    // it.
    if (first > fHeader.KeyCount || to.EntryWidth() != EntryWidth()) return;
    const Integer moving = fHeader.KeyCount - first + 1;
    const std::size_t width = static_cast<std::size_t>(EntryWidth());
    const auto from = fEntries.begin() + static_cast<std::ptrdiff_t>(first - 1) * EntryWidth();
    const auto end = from + static_cast<std::ptrdiff_t>(moving) * EntryWidth();
    // A page that takes keys is given room for a full page at once, as InsertKey gives it.
    const std::size_t full = static_cast<std::size_t>(std::max(to.fPageSize - PageHeaderSize + EntryWidth(), 0));
    const std::size_t used = static_cast<std::size_t>(to.fHeader.KeyCount) * width;
    to.fEntries.reserve(std::max(full, used + static_cast<std::size_t>(moving) * width));
    to.fEntries.insert(to.fEntries.begin() + static_cast<std::ptrdiff_t>(std::min(used, to.fEntries.size())), from, end);
    const Integer at = to.fHeader.KeyCount + 1;
    to.NoteChange(at);
    NoteChange(first);
    to.fHeader.KeyCount = static_cast<Word>(to.fHeader.KeyCount + moving);
    fEntries.erase(from, end);
    fHeader.KeyCount = static_cast<Word>(fHeader.KeyCount - moving);
    if (to.Compressed()) {
        // Only the first entry moved has a new predecessor; the others keep theirs and so keep
        // their counts. On a page that was empty, at - 1 is 0 and the duplicate count becomes 0.
        const Integer d = to.fCompression == icTrailingByte ? 0 : to.CalculateDuplicateByteCount(at - 1, at);
        to.SetDuplicateByteCount(at, d);
        to.SetTrailingByteCount(at, to.fCompression == icDuplicateByte ? 0 : to.CalculateTrailingByteCount(at, d));
    }
    SetModified(true);
    to.SetModified(true);
}

Integer TPageData::GetLowerKeyCount(Integer n) const {
    // A leaf entry stands for one key, so callers can add up leaves and nodes alike.
    if (IsLeaf()) return 1;
    if (n < 1 || n > fHeader.KeyCount) return 0;
    return LoadInteger(Entry(n) + fKeySize + 4);
}

void TPageData::SetLowerKeyCount(Integer n, Integer value) {
    if (IsLeaf() || fNoKeyStatistics || n < 1 || n > fHeader.KeyCount) return;
    if (LoadInteger(Entry(n) + fKeySize + 4) != value) {
        StoreInteger(Entry(n) + fKeySize + 4, value);
        NoteChange(n);
        SetModified(true);
    }
}

void TPageData::IncLowerKeyCount(Integer n) {
    // Added in 64 bits, because a stored count may already be the largest 32-bit value.
    SetLowerKeyCount(n, ClampCount(Int64(GetLowerKeyCount(n)) + 1));
}

void TPageData::DecLowerKeyCount(Integer n, Integer count) {
    SetLowerKeyCount(n, ClampCount(Int64(GetLowerKeyCount(n)) - count));
}

// The sums below are taken wide and kept within the 32-bit range: the counts of a damaged page may be
// anything.
Integer TPageData::GetTotalLowerKeyCount() const {
    if (IsLeaf()) return fHeader.KeyCount;
    Int64 total = 0;
    for (Integer n = 1; n <= fHeader.KeyCount; ++n)
        total += GetLowerKeyCount(n);
    return ClampCount(total);
}

// Gives the number of keys that come before entry n below this page. In a node with lower counts
// 40, 35 and 50, entry 3 has 75 keys before it; in a leaf it has 2.
Integer TPageData::GetPageKeyCount(Integer n) const {
    if (IsLeaf()) return n - 1;
    // The counts lie one entry width apart: read in a straight loop, as every descent that wants an
    // ordinal sums them.
    const Integer last = std::min<Integer>(n - 1, fHeader.KeyCount);
    const std::size_t width = std::size_t(EntryWidth());
    const Byte* count = fEntries.data() + fKeySize + 4;
    Int64 total = 0;
    for (Integer i = 1; i <= last; ++i, count += width)
        total += LoadInteger(count);
    return ClampCount(total);
}

Integer TPageData::GetMaximumKeys() const {
    const Integer area = fPageSize - PageHeaderSize;
    // With 4096-byte pages and 5-byte keys the area is 4083 bytes: 4083 / 13 = 314 entries in a
    // node with key counts, 4083 / 9 = 453 in a leaf.
    if (IsNode() && !fNoKeyStatistics) return area / (fKeySize + 8);
    return area / (fKeySize + 4);
}

bool TPageData::PageDataOverflowed() const {
    // Compressed entries differ in size, so the page is judged by its bytes; otherwise the number
    // of entries decides. An insertion can take the page over the limit, so this is asked
    // afterwards.
    if (Compressed()) return fHeader.CompressedSize > fPageSize - PageHeaderSize;
    return fHeader.KeyCount > GetMaximumKeys();
}

void TPageData::SetDuplicateByteCount(Integer n, Integer count) {
    if (Entry(n)[fKeySize + 8] != count) {
        Entry(n)[fKeySize + 8] = static_cast<Byte>(count);
        // The count is part of the stored entry, so a new count alters the rendered bytes even
        // when the key itself is unchanged.
        NoteChange(n);
        SetModified(true);
    }
}

void TPageData::SetTrailingByteCount(Integer n, Integer count) {
    if (Entry(n)[fKeySize + 9] != count) {
        Entry(n)[fKeySize + 9] = static_cast<Byte>(count);
        NoteChange(n);
        SetModified(true);
    }
}

Integer TPageData::CalculateDuplicateByteCount(Integer previous, Integer n) const {
    // The first entry of a page has no predecessor and shares nothing.
    if (previous < 1 || n < 1) return 0;
    return GetDuplicateCount(Entry(previous), Entry(n), fKeySize);
}

Integer TPageData::CalculateTrailingByteCount(Integer n, Integer duplicates) const {
    // Unique keys end with their last byte; the others end before the 4-byte suffix.
    if (fUnique) return GetTrailingCount(Entry(n) + fKeySize - 1, fKeySize - duplicates);
    if (fKeySize - duplicates < 5) return 0;
    // The duplicate bytes are left out of the search so that no byte is counted both ways. For a
    // 25-byte key with 8 duplicates, 13 bytes are looked at, backwards from offset 20, the last
    // one before the suffix. When fewer than 5 bytes remain, nothing is left in front of the
    // suffix.
    return GetTrailingCount(Entry(n) + fKeySize - 5, fKeySize - duplicates - 4);
}

Integer TPageData::StoredEntrySize(Integer n) const {
    // Node entries are stored whole, so their duplicate and trailing counts save nothing.
    if (IsNode()) return fKeySize + (fNoKeyStatistics ? 4 : 8);
    switch (fCompression) {
    case icDuplicateByte:
        return fKeySize - GetDuplicateByteCount(n) + 5;
    case icTrailingByte:
        return fKeySize - GetTrailingByteCount(n) + 5;
    case icFull:
        // The 6 is two count bytes and the 4-byte record number. A 20-byte key with 6 duplicates
        // and 3 trailing bytes takes 20 - 6 - 3 + 6 = 17 bytes.
        return fKeySize - GetDuplicateByteCount(n) - GetTrailingByteCount(n) + 6;
    default:
        return fKeySize + 4;
    }
}

// Adjusts the size for one entry instead of adding up the page. Entry n must be in the array in
// both cases: already inserted, or not yet erased.
void TPageData::CalculateCompressedSize(Integer n, bool inserting) {
    if (!Compressed()) {
        SetCompressedSize(0);
        return;
    }
    // Sets the counts of entry m as it follows entry previous (0 = first of the page).
    auto recount = [this](Integer m, Integer previous) {
        // The trailing count depends on the duplicate count, so the duplicates are worked out
        // first.
        const Integer d = fCompression == icTrailingByte ? 0 : CalculateDuplicateByteCount(previous, m);
        SetDuplicateByteCount(m, d);
        SetTrailingByteCount(m, fCompression == icDuplicateByte ? 0 : CalculateTrailingByteCount(m, d));
    };
    Integer size = fHeader.CompressedSize;
    const bool hasNext = n + 1 <= fHeader.KeyCount;
    if (inserting) {
        recount(n, n - 1);
        size += StoredEntrySize(n);
        // An entry's duplicates depend on its direct predecessor alone, so no entry beyond n + 1
        // can change. With trailing compression alone, not even that one does.
        if (hasNext && fCompression != icTrailingByte) {
            // The old size must come off before the recount, because StoredEntrySize reads the
            // counts that the recount overwrites.
            size -= StoredEntrySize(n + 1);
            recount(n + 1, n);
            size += StoredEntrySize(n + 1);
        }
    } else {
        size -= StoredEntrySize(n);
        if (hasNext && fCompression != icTrailingByte) {
            size -= StoredEntrySize(n + 1);
            // Counts the next entry against n - 1, as though entry n were already gone.
            recount(n + 1, n - 1);
            size += StoredEntrySize(n + 1);
        }
    }
    SetCompressedSize(size);
}

void TPageData::RecalculateTotalCompressedSize() {
    if (!Compressed()) {
        SetCompressedSize(0);
        return;
    }
    // Adds up sizes from the counts kept in the entries and does not recount them, so those must
    // be right beforehand.
    Integer size = 0;
    for (Integer n = 1; n <= fHeader.KeyCount; ++n)
        size += StoredEntrySize(n);
    SetCompressedSize(size);
}

// Expands a stored page into entries of full width. On false the header has already been replaced
// and the entries may be partly filled, so the page must not be used.
bool TPageData::DecodePage(const Byte* raw) {
    std::memcpy(&fHeader, raw, sizeof fHeader);
    fFirstChanged = 1;
    SetModified(false);
    const Integer area = fPageSize - PageHeaderSize;
    const Byte* in = raw + PageHeaderSize;
    if (fHeader.PageType > ptData || area <= 0) return false;
    if (fHeader.PageType == ptData) {
        fEntries.assign(in, in + area);
        return true;
    }
    const Integer count = fHeader.KeyCount;
    if (count == 0) {
        fEntries.clear();
        return fHeader.CompressedSize <= area;
    }
    if (fKeySize <= 0) return false;
    const Integer width = EntryWidth();
    // Every byte of every entry is set below: the entries are not cleared first.
    if (!Compressed() || IsNode()) {
        // Stored whole: the key and its numbers; the counts an entry keeps besides are 0.
        const Integer stored = IsNode() ? fKeySize + (fNoKeyStatistics ? 4 : 8) : fKeySize + 4;
        // Multiplied in 64 bits, as a damaged key count could overflow 32. Once this passes, the
        // loop cannot read beyond the page.
        if (Int64(count) * stored > area) return false;
        fEntries.resize(static_cast<std::size_t>(count) * width);
        Byte* e = fEntries.data();
        for (Integer n = 1; n <= count; ++n, e += width, in += stored) {
            // Must precede the copy: in a node with key counts the copy is 8 bytes longer than the
            // key and fills the first 4 of these 6 bytes with the lower count.
            std::memset(e + fKeySize + 4, 0, 6);
            CopyShort(e, in, stored);
        }
        return true;
    }
    if (fHeader.CompressedSize > area) return false;
    fEntries.resize(static_cast<std::size_t>(count) * width);
    const Byte* end = in + area;
    // Of the key bytes before the suffix, those of the previous entry from this one on are zero.
    Integer previousEnd = 0;
    for (Integer n = 1; n <= count; ++n) {
        Byte* e = Entry(n);
        Integer d = 0, t = 0;
        if (fCompression == icDuplicateByte || fCompression == icFull) {
            if (in >= end) return false;
            // The first entry has a count byte too; it is read past but its value is ignored,
            // since there is no previous key to copy from.
            d = n == 1 ? 0 : *in;
            ++in;
        }
        if (fCompression == icTrailingByte || fCompression == icFull) {
            if (in >= end) return false;
            t = *in++;
        }
        // Bytes of the key stored in the entry, and where the trailing zeros sit.
        const bool suffix = !fUnique && fKeySize - d >= 5;
        // Refuses counts that would make the middle negative or let the trailing zeros reach into
        // the suffix.
        if (d > fKeySize || t > fKeySize || d + t > fKeySize || (suffix && d + t > fKeySize - 4) ||
            (!fUnique && !suffix && t != 0) || (!fUnique && fKeySize < 5 && t != 0))
            return false;
        const Integer middle = (suffix ? fKeySize - 4 : fKeySize) - d - t;
        // For a 25-byte non-unique key with 8 duplicates and 3 trailing bytes the middle is 21 - 8
        // - 3 = 10, so 10 + 4 + 4 = 18 bytes must still lie within the page.
        const Integer stored = middle + (suffix ? 4 : 0) + 4;
        if (end - in < stored) return false;
        // The key begins as the previous one did (all of it, zeros included: one move of a few blocks
        // rather than a call per piece), then takes its stored bytes; what the previous key held beyond
        // them is cleared.
        const Integer keyEnd = suffix ? fKeySize - 4 : fKeySize;
        if (n == 1)
            std::memset(e, 0, static_cast<std::size_t>(keyEnd));
        else
            CopyShort(e, e - width, keyEnd);
        CopyShort(e + d, in, middle);
        in += middle;
        // If the previous key was filled up to byte 12 and this one ends at 2 + 5 = 7, bytes 7 to
        // 11 still hold the previous key and are cleared.
        if (previousEnd > d + middle)
            std::memset(e + d + middle, 0, static_cast<std::size_t>(previousEnd - d - middle));
        previousEnd = d + middle;
        // Written after the clearing on purpose: when the previous entry had no separate suffix,
        // previousEnd is the full key size and the clearing runs over these 4 bytes.
        if (suffix) {
            std::memcpy(e + fKeySize - 4, in, 4);
            in += 4;
        }
        std::memcpy(e + fKeySize, in, 4);
        in += 4;
        std::memset(e + fKeySize + 4, 0, 4);
        e[fKeySize + 8] = static_cast<Byte>(d);
        e[fKeySize + 9] = static_cast<Byte>(t);
    }
    // Catches counts that stayed within bounds but consumed a different number of bytes than the
    // header states.
    if (in - (raw + PageHeaderSize) != fHeader.CompressedSize) return false;
    return true;
}

// Works out how an entry is split when stored. It must agree with the split in DecodePage, or
// pages written here could not be read back.
TPageData::TStoredLayout TPageData::CompressedLayout(Integer n) const {
    const Byte* e = Entry(n);
    TStoredLayout l;
    l.Duplicate =
        fCompression == icDuplicateByte || fCompression == icFull ? (n == 1 ? 0 : e[fKeySize + 8]) : 0;
    l.Trailing = fCompression == icTrailingByte || fCompression == icFull ? e[fKeySize + 9] : 0;
    l.Suffix = !fUnique && fKeySize - l.Duplicate >= 5;
    l.Middle = (l.Suffix ? fKeySize - 4 : fKeySize) - l.Duplicate - l.Trailing;
    l.Size = (fCompression == icFull ? 2 : fCompression == icNone ? 0 : 1) + l.Middle + (l.Suffix ? 4 : 0) + 4;
    return l;
}

Integer TPageData::RenderedEntrySize(Integer n) const {
    if (!Compressed() || IsNode()) return IsNode() ? fKeySize + (fNoKeyStatistics ? 4 : 8) : fKeySize + 4;
    return CompressedLayout(n).Size;
}

// Only the bytes after the entries are cleared: the page is written once, not cleared and then written.
void TPageData::EncodePage(Byte* raw) {
    std::memcpy(raw, &fHeader, sizeof fHeader);
    if (fHeader.PageType == ptData) {
        Byte* out = raw + PageHeaderSize;
        const Integer area = fPageSize - PageHeaderSize;
        const std::size_t used = std::min<std::size_t>(fEntries.size(), static_cast<std::size_t>(area));
        std::memcpy(out, fEntries.data(), used);
        std::memset(out + used, 0, static_cast<std::size_t>(area) - used);
        // The whole area is content in a data page, so its rendering ends at the page's end.
        fRenderedEnd = fPageSize;
    } else {
        EndRendering(raw, EncodeEntries(raw, 1, 0));
    }
    // One past the last entry means that no entry has changed since this rendering.
    fFirstChanged = fHeader.KeyCount + 1;
    SetModified(false);
}

void TPageData::EndRendering(Byte* raw, Integer end) {
    std::memset(raw + end, 0, static_cast<std::size_t>(fPageSize - end));
    // Remembered so that EncodeChangedPart knows how far old entries reach in the stored page.
    fRenderedEnd = end;
}

// Gives the bytes of the entry area that the last rendering and the next one have in common, or 0
// when the page must be rendered whole. If entry 7 is the first changed one and entries are stored
// whole in 9 bytes, that is 6 * 9 = 54.
Integer TPageData::UnchangedBytes() const {
    if (fHeader.PageType == ptData || fFirstChanged <= 1) return 0;
    const Integer area = fPageSize - PageHeaderSize;
    // Entries may have been removed since, so the count is kept to those still present.
    const Integer before = std::min<Integer>(fFirstChanged - 1, fHeader.KeyCount);
    if (!Compressed() || IsNode()) {
        const Int64 used = Int64(before) * RenderedEntrySize(1);
        return used <= area ? Integer(used) : 0;
    }
    // A rendering stops at the first entry that does not fit; the entries before the first changed one
    // must all have been rendered.
    Integer used = 0;
    for (Integer n = 1; n <= before; ++n) {
        const Integer stored = RenderedEntrySize(n);
        if (area - used < stored) return 0;
        used += stored;
    }
    return used;
}

// The buffer must already hold the last rendering's bytes for the entries before the first changed
// one; unchanged is their length, as UnchangedBytes gives it. The header is written in any case,
// since links and counts can change without any entry changing.
void TPageData::EncodeChanged(Byte* raw, Integer unchanged) {
    if (unchanged <= 0) {
        EncodePage(raw);
        return;
    }
    std::memcpy(raw, &fHeader, sizeof fHeader);
    EndRendering(raw, EncodeEntries(raw, fFirstChanged, unchanged));
    fFirstChanged = fHeader.KeyCount + 1;
    SetModified(false);
}

// Renders the header and the entries from the first changed one, and leaves the bytes between them
// untouched in the buffer. The result is the offset where the changed stretch ends. There is no
// fallback to a whole rendering here, so unchanged must match the entries skipped.
Integer TPageData::EncodeChangedPart(Byte* raw, Integer unchanged) {
    std::memcpy(raw, &fHeader, sizeof fHeader);
    const Integer end = EncodeEntries(raw, fFirstChanged, unchanged);
    // The last rendering's bytes beyond the new end were entries; beyond its own end they are zeros.
    const Integer cleared = std::max(end, fRenderedEnd);
    std::memset(raw + end, 0, static_cast<std::size_t>(cleared - end));
    fRenderedEnd = end;
    fFirstChanged = fHeader.KeyCount + 1;
    SetModified(false);
    return cleared;
}

// Writes entries from first on, behind the used bytes, and returns the end as an offset from the
// page's start, header included.
Integer TPageData::EncodeEntries(Byte* raw, Integer first, Integer used) {
    Byte* out = raw + PageHeaderSize + used;
    Byte* const end = raw + fPageSize;
    if (!Compressed() || IsNode()) {
        // Stored whole: the key and its numbers, as the entry begins.
        const Integer stored = RenderedEntrySize(1);
        const std::size_t width = std::size_t(EntryWidth());
        // An entry is written whole or not at all, so an overfull page never runs past the buffer.
        for (Integer n = first; n <= fHeader.KeyCount && end - out >= stored; ++n, out += stored)
            CopyShort(out, fEntries.data() + std::size_t(n - 1) * width, stored);
        return Integer(out - raw);
    }
    for (Integer n = first; n <= fHeader.KeyCount; ++n) {
        const Byte* e = Entry(n);
        const TStoredLayout l = CompressedLayout(n);
        if (end - out < l.Size) break;
        // The order of duplicate count, trailing count, middle, suffix and record number is the
        // one in which DecodePage reads them.
        if (fCompression == icDuplicateByte || fCompression == icFull) *out++ = static_cast<Byte>(l.Duplicate);
        if (fCompression == icTrailingByte || fCompression == icFull) *out++ = static_cast<Byte>(l.Trailing);
        CopyShort(out, e + l.Duplicate, l.Middle);
        out += l.Middle;
        if (l.Suffix) {
            std::memcpy(out, e + fKeySize - 4, 4);
            out += 4;
        }
        // The record number alone follows the key: entries with a lower count belong to nodes,
        // which were handled above.
        std::memcpy(out, e + fKeySize, 4);
        out += 4;
    }
    return Integer(out - raw);
}
