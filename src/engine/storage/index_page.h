#pragma once
// The contents of one index page in memory: the 13-byte page header and the keys expanded to fixed-width
// entries of (key size + 10) bytes: key, record or child page number, lower-key count, duplicate count,
// trailing count. Read expands the compressed on-disk page, Write compresses it back; the compressed size of
// a leaf is kept up to date on every insertion, update and removal.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/index_format.h"
#include "platform/rtl/types.h"

// A key count or ordinal computed from the counts of pages. No index holds more keys than a table holds
// records (at most 10^9), so sums and differences of counts kept within 0..2^30 never overflow, whatever
// a damaged page claims.
constexpr Integer MaxKeyCount = 0x40000000;
inline Integer ClampCount(Int64 count) {
    return Integer(std::clamp<Int64>(count, 0, MaxKeyCount));
}

class TPageData {
public:
    explicit TPageData(Integer pageSize = 0) : fPageSize(pageSize) {}
    virtual ~TPageData() = default;

    Integer PageSize() const { return fPageSize; }
    void SetPageSize(Integer pageSize) {
        if (fPageSize != pageSize) fFirstChanged = 1;
        fPageSize = pageSize;
    }
    // Every change marks the page modified; a cached page forwards the mark to its buffer.
    virtual void SetModified(bool modified) { fModified = modified; }
    virtual bool Modified() const { return fModified; }

    // Zeroes the page and takes key size, unique, compression and statistics from the definition; a null
    // definition (index numbers 128 and 255) sets all four to 0.
    void InitializePage(const TIndexDefinition* index);
    // Copies another page (header, entries and key parameters).
    void CopyPage(const TPageData& other);
    // Copies another page for reading: header, key parameters and the entries in use; the bytes of the
    // entries area beyond them keep whatever they held.
    void CopyEntriesInUse(const TPageData& other);
    // The page was laid out for the definition (its key size, uniqueness, compression and statistics).
    bool LaidOutFor(const TIndexDefinition* index) const;

    // Expands a deciphered raw page of page size bytes. False when the page does not decode within its
    // bounds (type, key count, counts beyond the key size, entries beyond the page): the page is corrupt.
    bool DecodePage(const Byte* raw);
    // Renders the raw page (page size bytes; the bytes after the last entry are zero).
    void EncodePage(Byte* raw);

    // Rendering a changed page again from its first changed entry. Every change of the entries lowers the
    // number of the first entry whose stored bytes may differ from the page's last rendering; a rendering
    // raises it past the last entry, and a page read, copied, laid out anew or opened as a raw data area
    // counts as changed from its first entry. The entries before it render to the bytes they rendered to
    // last time.
    Integer FirstChangedEntry() const { return fFirstChanged; }
    // How many bytes after the header the entries before the first changed one take as stored: the bytes
    // a rendering from that entry on leaves as they are. 0 when the page must be rendered whole (a data
    // page, or entries that do not fit the page, where a rendering stops early).
    Integer UnchangedBytes() const;
    // Renders the header and the entries from the first changed one on, and clears the rest of the page,
    // over raw whose first unchanged (= UnchangedBytes()) bytes after the header hold the last
    // rendering's: the same page size bytes as EncodePage.
    void EncodeChanged(Byte* raw, Integer unchanged);
    // Renders only what may differ from the page's last rendering, for a raw page that stands for it
    // (unchanged = UnchangedBytes() > 0): the header, the entries from the first changed one on behind
    // the unchanged bytes, and zeros over what is left of the last rendering's entries. Returns the end
    // of the bytes rendered; the bytes after the header and before PageHeaderSize + unchanged, and those
    // from the end on, are left alone: the last rendering's entries and its cleared tail.
    Integer EncodeChangedPart(Byte* raw, Integer unchanged);

    Byte GetPageType() const { return fHeader.PageType; }
    void SetPageType(Byte type);
    bool IsNode() const { return fHeader.PageType < ptLeaf; }
    bool IsLeaf() const { return fHeader.PageType == ptLeaf || fHeader.PageType == ptRootLeaf; }
    Integer GetNumberOfKeys() const { return fHeader.KeyCount; }
    void SetNumberOfKeys(Integer count);
    Integer GetLeftNumber() const { return fHeader.LeftPage; }
    void SetLeftNumber(Integer n);
    Integer GetRightNumber() const { return fHeader.RightPage; }
    void SetRightNumber(Integer n);
    Integer GetCompressedSize() const { return fHeader.CompressedSize; }

    Integer KeySize() const { return fKeySize; }
    bool Unique() const { return fUnique; }
    Byte Compression() const { return fCompression; }
    bool NoKeyStatistics() const { return fNoKeyStatistics; }

    // Keys are numbered from 1.
    const Byte* GetKey(Integer n) const { return Entry(n); }
    Integer GetRecordNumber(Integer n) const {
        if (n < 1 || n > fHeader.KeyCount) return 0;
        Integer number;
        std::memcpy(&number, Entry(n) + fKeySize, sizeof number);
        return number;
    }
    void SetRecordNumber(Integer n, Integer value);
    // Inserts the key after the first position entries and sets position to the new key's number.
    void InsertKey(const Byte* key, Integer& position);
    // Adds an entry after the last one: what InsertKey at the end, SetRecordNumber and SetLowerKeyCount
    // leave, with the compressed size counted for the last entry alone.
    void AppendEntry(const Byte* key, Integer number, Integer lowerCount);
    void UpdateKey(const Byte* key, Integer n);
    // Removes entry position; the position is clamped to the new count.
    void DeleteKey(Integer& position);
    // Moves the entries from first on, whole (key, record number, lower-key count), behind the entries of
    // another page of the same index, as deleting them one by one and inserting them there would; the
    // first entry moved is counted anew after its new neighbour. Both pages' compressed sizes are then
    // RecalculateTotalCompressedSize's.
    void MoveEntriesTo(Integer first, TPageData& to);

    Integer GetLowerKeyCount(Integer n) const;
    void SetLowerKeyCount(Integer n, Integer value);
    void IncLowerKeyCount(Integer n);
    void DecLowerKeyCount(Integer n, Integer count);
    Integer GetTotalLowerKeyCount() const;
    Integer GetPageKeyCount(Integer n) const;

    Integer GetMaximumKeys() const;
    bool PageDataOverflowed() const;

    Integer GetDuplicateByteCount(Integer n) const { return Entry(n)[fKeySize + 8]; }
    void SetDuplicateByteCount(Integer n, Integer count);
    Integer GetTrailingByteCount(Integer n) const { return Entry(n)[fKeySize + 9]; }
    void SetTrailingByteCount(Integer n, Integer count);
    Integer CalculateDuplicateByteCount(Integer previous, Integer n) const;
    Integer CalculateTrailingByteCount(Integer n, Integer duplicates) const;
    // Keeps the compressed size after entry n was inserted (true) or before it is removed (false).
    void CalculateCompressedSize(Integer n, bool inserting);
    void RecalculateTotalCompressedSize();

    // The raw data area of a data page (page size - 13 bytes). Written through this, the page is rendered
    // whole next time.
    Byte* PageData() {
        fFirstChanged = 1;
        return fEntries.data();
    }
    const Byte* PageData() const { return fEntries.data(); }

private:
    Integer EntryWidth() const { return fKeySize + 10; }
    // Takes another page's header, size, modified mark and key parameters.
    void CopyLayout(const TPageData& other);
    Byte* Entry(Integer n) { return fEntries.data() + (n - 1) * EntryWidth(); }
    const Byte* Entry(Integer n) const { return fEntries.data() + (n - 1) * EntryWidth(); }
    bool Compressed() const { return IsLeaf() && fCompression != icNone; }
    Integer StoredEntrySize(Integer n) const;
    void SetCompressedSize(Integer size);
    void AllocateBuffer();
    // Entry n (and perhaps those after it) may no longer render as it did.
    void NoteChange(Integer n) { fFirstChanged = std::max(std::min(fFirstChanged, n), 1); }
    // How a compressed leaf stores entry n: the bytes shared with the entry before it, the trailing
    // bytes left off, the key bytes written, whether the record number's suffix follows, and the total.
    struct TStoredLayout {
        Integer Duplicate = 0;
        Integer Trailing = 0;
        Integer Middle = 0;
        Integer Size = 0;
        bool Suffix = false;
    };
    TStoredLayout CompressedLayout(Integer n) const;
    // Bytes entry n takes as a rendering stores it.
    Integer RenderedEntrySize(Integer n) const;
    // Renders the entries from first on behind the used bytes the entries before it take; returns the
    // end of the last one rendered (from the page's start).
    Integer EncodeEntries(Byte* raw, Integer first, Integer used);
    // After a rendering that ended at end: the page's tail is cleared, and the end kept.
    void EndRendering(Byte* raw, Integer end);

    Integer fPageSize;
    bool fModified = false;
    TPageHeader fHeader{};
    Integer fKeySize = 0;
    bool fUnique = false;
    Byte fCompression = 0;
    bool fNoKeyStatistics = false;
    std::vector<Byte> fEntries;
    Integer fFirstChanged = 1;
    // Where the last rendering's entries ended (its bytes after them were cleared).
    Integer fRenderedEnd = 0;
};
