#pragma once
// The B-tree of one index: descents that compute the ordinal of the key they reach from the lower-key
// counts of the node entries, single steps along the leaf chain, and key insertion and deletion with
// page splits, merges and balancing. Every walk is bounded: at most 64 levels, child numbers within the
// pages in use, sibling walks no longer than the pages in use; a tree that breaks a bound is reported
// as a corrupt index, never followed.

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/sort_keys.h"
#include "platform/rtl/types.h"

constexpr Integer MaxIndexLevels = 64;

// The pages of one index, as the table's cache hands them out.
class TIndexPageSource {
public:
    virtual ~TIndexPageSource() = default;
    virtual Integer RootPageNumber() = 0;
    virtual void SetRootPageNumber(Integer number) = 0;
    // Page number (1..PagesInUse) with its use count raised.
    virtual TPageData* GetPage(Integer number) = 0;
    virtual void PutPage(TPageData* page) = 0;
    // A page from the free list (or a new one), initialised for the index, with its use count raised.
    virtual TPageData* NewPage(Integer& number) = 0;
    // Puts the page on the free list and hands it back.
    virtual void FreePage(TPageData* page, Integer number) = 0;
    virtual Integer PagesInUse() = 0;
    [[noreturn]] virtual void RaiseError(Word code) = 0;
    // Memory hints for a page about to be fetched: where the cache looks it up, then (once that has
    // arrived) its buffer's header and first bytes. A source without a cache of its own leaves them out.
    virtual void PrefetchPageEntry(Integer) {}
    virtual void PrefetchPageHead(Integer) {}
    // Told before every change of the index's keys.
    virtual void KeysChanging() {}
};

// A place in the index: a private copy of a leaf, the 1-based entry in it and the 1-based ordinal of
// that entry's key over the whole index.
struct TIndexPosition {
    std::unique_ptr<TPageData> Leaf;
    Integer LeafNumber = 0;
    Integer Entry = 0;
    Integer Ordinal = 0;
    // Leaves crossed since the descent, forward counting +1 and backward -1. Along a sound chain it
    // stays below the pages in use; a chain that leads further runs in a circle.
    Integer Hops = 0;
    // A place known only by its key and record number, without a leaf (a cursor moving over the sorted
    // keys of a filtered set): it has no ordinal and no neighbours until a descent finds the key.
    std::vector<Byte> DetachedKey;
    Integer DetachedNumber = 0;
    bool Detached() const { return !DetachedKey.empty(); }
    bool Valid() const { return Detached() || (Leaf && Entry >= 1 && Entry <= Leaf->GetNumberOfKeys()); }
    const Byte* Key() const { return Detached() ? DetachedKey.data() : Leaf->GetKey(Entry); }
    Integer RecordNumber() const { return Detached() ? DetachedNumber : Leaf->GetRecordNumber(Entry); }
};

// How a descent chooses its entry on a page.
enum TIndexScan {
    isFind,   // node: last entry <= key (1 when all are greater); leaf: equal, else nearest or not
    isFirst,  // entry 1
    isLast,   // last entry
    isBegin,  // node: last entry <= key; leaf: first entry >= key, else the last entry
    isEnd,    // node: last entry <= key; leaf: last entry <= key, else entry 1
    isSearch, // node: last entry <= key; leaf: equal entry over the compare length
};

class TIndexTree {
public:
    // compareLength is the key length that searches compare (the key size, or less for the search of
    // the key values of a non-unique index without its record-ID suffix).
    TIndexTree(TIndexPageSource& pages, const TKeyLayout& layout, bool noKeyStatistics);

    Integer KeySize() const { return fLayout.KeySize; }
    int Compare(const Byte* a, const Byte* b, Integer length) const { return CompareKeys(fLayout, a, b, length); }
    bool Empty() { return fPages.RootPageNumber() == 0; }

    // --- Descents and steps --------------------------------------------------------------------------
    // Descends with the scan and stands on the entry reached. False when the index is empty (position
    // cleared); for isFind and isSearch the result also tells whether an equal key was reached. nearest
    // only matters for isFind at the leaf.
    bool Descend(TIndexScan scan, const Byte* key, Integer compareLength, bool nearest, TIndexPosition& position);
    // To the neighbouring key along the leaf chain; false at the end of the chain (position unchanged).
    bool StepForward(TIndexPosition& position);
    bool StepBackward(TIndexPosition& position);
    // Refetches the position's leaf by its page number (another cursor may have changed it); false when
    // that page no longer is a leaf holding keys.
    bool RefreshLeaf(TIndexPosition& position);
    // Stands on the key with the given 1-based ordinal (clamped to the index); false when empty. Without
    // key statistics the counts in the nodes mean nothing, so the walk goes along the leaves instead.
    bool GotoOrdinal(Integer ordinal, TIndexPosition& position);
    // Keys in the whole index, from the root's counts (or by walking the leaves without statistics).
    Integer CountKeys();

    // --- Reads without a position: the leaves are read in the cache, never copied ---------------------
    // The ordinals of the first key not below low and the last key not above high over the length;
    // both 0 when no key lies between them.
    void RangeOrdinals(const Byte* low, const Byte* high, Integer length, Integer& first, Integer& last);
    // The ordinal of the key equal to key over the length; false when the index holds no such key.
    bool KeyOrdinal(const Byte* key, Integer length, Integer& ordinal);
    // Hands over the record numbers of the keys from the first not below low to the last not above high,
    // in key order. The callback must not change the index.
    void WalkKeys(const Byte* low, const Byte* high, Integer length, const std::function<void(Integer)>& each);
    // WalkKeys for several ranges at once, each range's record numbers handed over with its place in the
    // lists, range after range. The descents go level by level side by side: the pages of one level are
    // asked for together before any is searched, so that their memory arrives at once instead of one page
    // after another.
    void WalkKeyRanges(const std::vector<const Byte*>& lows, const std::vector<const Byte*>& highs, Integer length,
                       const std::function<void(std::size_t, Integer)>& each);

    // --- Maintenance ---------------------------------------------------------------------------------
    void AddKey(const Byte* key, Integer recordNumber);
    // AddKey that also stands the position on the new key, as a descent to it would, where that comes
    // without a descent of its own: true then; false (position unchanged) when the key's leaf split or
    // the index keeps no key statistics.
    bool AddKeyAndStand(const Byte* key, Integer recordNumber, TIndexPosition& position);
    // Keys in ascending order with their record numbers: the tree AddKey would build from them one by
    // one, with a descent only where a key leaves the leaf of the key before it.
    void AddKeys(const Byte* const* keys, const Integer* numbers, Integer count);
    // Keys in ascending order with their record numbers into an empty index (AddKeys otherwise): the
    // tree is built a level at a time from the bottom, each page filled until the next entry would not
    // fit, with the links, separators and lower-key counts of a tree built by insertions, whose splits
    // leave pages half full instead.
    void BuildKeys(const Byte* const* keys, const Integer* numbers, Integer count);
    // True when the index is empty or every key in it is below the key over the length.
    bool AboveLastKey(const Byte* key, Integer length);
    // The key must exist (corrupt index otherwise); nothing is changed before that is known.
    void RemoveKey(const Byte* key);
    void UpdateKey(const Byte* oldKey, const Byte* newKey, Integer recordNumber);
    // True when an entry equal over the length exists.
    bool SearchKey(const Byte* key, Integer length);
    // Frees every page of the index onto the free list and clears the root.
    void FreeAllPages();

    // --- Checks --------------------------------------------------------------------------------------
    // The repair check of a subtree: fetchable pages with keys, separators equal to the first key of
    // their child, leaf record numbers within 1..maxRecord, key counts that add up, and leaves chained
    // both ways in key order. The root is checked with no separator and the expected number of keys.
    bool VerifyTree(Integer expectedCount, Integer maxRecord);

private:
    struct TLevel {
        TPageData* Page = nullptr;
        Integer Counter = 0;
    };
    class THold;

    bool Step(TIndexPosition& position, bool forward);
    // A leaf entry reached by a descent, its leaf kept in a hold.
    struct TSpot {
        TPageData* Leaf = nullptr;
        Integer Number = 0;
        Integer Entry = 0;
        Integer Ordinal = 0;
        Integer Hops = 0;
    };
    bool DescendHeld(THold& hold, TIndexScan scan, const Byte* key, Integer length, TSpot& spot,
                     bool ordinals = true, bool nearest = false, bool* equal = nullptr);
    bool StepHeld(THold& hold, TSpot& spot, bool forward);
    TPageData* Sibling(THold& hold, const TPageData& leaf, Integer number, Integer hops, bool forward,
                       Integer& sibling);
    bool DescendTo(TIndexScan scan, const Byte* key, Integer compareLength, bool nearest,
                   TIndexPosition* position);
    static void StandOn(TIndexPosition& position, const TPageData& leaf, Integer number, Integer entry,
                        Integer ordinal);
    void CheckLevel(Integer level);
    Integer ChildOf(const TPageData& page, Integer entry, Integer self);
    TPageData* FetchChecked(THold& hold, Integer number, Integer level);
    Integer Choose(TIndexScan scan, const TPageData& page, const Byte* key, Integer length, bool nearest,
                   bool& equal) const;
    Integer LastNotAbove(const TPageData& page, const Byte* key, Integer length, bool& equal) const;
    Integer FirstNotBelow(const TPageData& page, const Byte* key, Integer length, bool& equal) const;
    void DescendForWrite(THold& hold, const Byte* key, bool forInsert, std::vector<TLevel>& path);
    bool InsertKey(const Byte* key, Integer recordNumber, TIndexPosition* position);
    void InsertAt(THold& hold, std::vector<TLevel>& path, Integer level, const Byte* key, Integer lowerCount,
                  Integer number);
    void SplitPage(THold& hold, TPageData& full, TPageData& fresh);
    void UpdateUpperKeys(std::vector<TLevel>& path, Integer level, const Byte* key);
    void DeleteAt(THold& hold, std::vector<TLevel>& path, Integer level);
    void UnlinkAndFree(THold& hold, TPageData* page);
    static void MoveEntry(TPageData& from, Integer entry, TPageData& to, Integer after);
    // The last leaf a check met, its right link, and the keys of the leaves met so far.
    struct TLeafChain {
        Integer Previous = 0;
        Integer PreviousRight = 0;
        Integer Keys = 0;
    };
    bool VerifyPage(THold& hold, Integer number, const Byte* separator, Integer expected, Integer maxRecord,
                    Integer depth, Integer& budget, TLeafChain& chain);

    TIndexPageSource& fPages;
    const TKeyLayout& fLayout;
    bool fNoKeyStatistics;
};
