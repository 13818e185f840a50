#include "engine/cursor/index_tree.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/storage/engine_errors.h"
#include "engine/storage/prefetch.h"

// The pages a hold keeps: a descent and a split hold a handful, so they live in the object itself and
// only a deeper walk moves them to the heap.
namespace {
class TPageList {
public:
    using TEntry = std::pair<TPageData*, Integer>;
    TEntry* begin() { return fHeap.empty() ? fInline.data() : fHeap.data(); }
    TEntry* end() { return begin() + fCount; }
    const TEntry* begin() const { return fHeap.empty() ? fInline.data() : fHeap.data(); }
    const TEntry* end() const { return begin() + fCount; }
    void emplace_back(TPageData* page, Integer number) {
        if (fHeap.empty() && fCount == fInline.size())
            fHeap.assign(fInline.begin(), fInline.end());
        if (fHeap.empty())
            fInline[fCount] = {page, number};
        else if (fCount < fHeap.size())
            fHeap[fCount] = {page, number};
        else
            fHeap.emplace_back(page, number);
        ++fCount;
    }
    // Drops the entries from newEnd on.
    void Truncate(TEntry* newEnd) { fCount = std::size_t(newEnd - begin()); }

private:
    std::array<TEntry, 16> fInline{};
    std::vector<TEntry> fHeap;
    std::size_t fCount = 0;
};
} // namespace

// The pages one maintenance operation fetched; each is fetched once and handed back at the end.
class TIndexTree::THold {
public:
    explicit THold(TIndexPageSource& source) : fSource(source) {}
    ~THold() {
        for (auto& held : fPages)
            fSource.PutPage(held.first);
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

    TPageData* Get(Integer number) {
        for (auto& held : fPages)
            if (held.second == number)
                return held.first;
        TPageData* page = fSource.GetPage(number);
        fPages.emplace_back(page, number);
        return page;
    }
    TPageData* New() {
        Integer number = 0;
        TPageData* page = fSource.NewPage(number);
        fPages.emplace_back(page, number);
        return page;
    }
    // The page number of a held page.
    Integer Num(const TPageData* page) const {
        for (auto& held : fPages)
            if (held.first == page)
                return held.second;
        return 0;
    }
    void Free(TPageData* page) {
        Integer number = Num(page);
        Forget(page);
        fSource.FreePage(page, number);
    }
    // Hands a page back early (read-only walks keep few pages).
    void Release(TPageData* page) {
        if (Num(page) != 0) {
            Forget(page);
            fSource.PutPage(page);
        }
    }

private:
    void Forget(TPageData* page) {
        fPages.Truncate(
            std::remove_if(fPages.begin(), fPages.end(), [page](const auto& h) { return h.first == page; }));
    }
    TIndexPageSource& fSource;
    TPageList fPages;
};

TIndexTree::TIndexTree(TIndexPageSource& pages, const TKeyLayout& layout, bool noKeyStatistics)
    : fPages(pages), fLayout(layout), fNoKeyStatistics(noKeyStatistics) {}

void TIndexTree::CheckLevel(Integer level) {
    if (level > MaxIndexLevels)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
}

Integer TIndexTree::ChildOf(const TPageData& page, Integer entry, Integer self) {
    Integer child = page.GetRecordNumber(entry);
    if (child < 1 || child > fPages.PagesInUse() || child == self)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    return child;
}

// A page met at the given level must hold keys and have the type of its place: the root a root node or
// root leaf, every other page a node or leaf.
TPageData* TIndexTree::FetchChecked(THold& hold, Integer number, Integer level) {
    CheckLevel(level);
    if (number < 1 || number > fPages.PagesInUse())
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    TPageData* page = hold.Get(number);
    Byte type = page->GetPageType();
    bool typeFits = level == 1 ? (type == ptRootNode || type == ptRootLeaf) : (type == ptNode || type == ptLeaf);
    if (!typeFits || page->GetNumberOfKeys() == 0)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    return page;
}

// --- Choosing entries ----------------------------------------------------------------------------------

// A binary search over a page that the processor's caches do not hold waits for each entry it compares,
// one after another. The entries of its first four steps are asked for together before it begins.
static void PrefetchSearch(const TPageData& page) {
    const Integer count = page.GetNumberOfKeys();
    if (count < 16)
        return;
    for (Integer parts = 2; parts <= 16; parts *= 2)
        for (Integer i = 1; i < parts; i += 2)
            PrefetchLine(page.GetKey(1 + Integer(Int64(count - 1) * i / parts)));
}

Integer TIndexTree::LastNotAbove(const TPageData& page, const Byte* key, Integer length, bool& equal) const {
    Integer lo = 1, hi = page.GetNumberOfKeys(), result = 0;
    equal = false;
    while (lo <= hi) {
        Integer mid = (lo + hi) / 2;
        int order = Compare(page.GetKey(mid), key, length);
        if (order == 0) {
            equal = true;
            return mid;
        }
        if (order < 0) {
            result = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return result;
}

Integer TIndexTree::FirstNotBelow(const TPageData& page, const Byte* key, Integer length, bool& equal) const {
    Integer count = page.GetNumberOfKeys();
    Integer lo = 1, hi = count, result = count + 1;
    equal = false;
    while (lo <= hi) {
        Integer mid = (lo + hi) / 2;
        int order = Compare(page.GetKey(mid), key, length);
        if (order >= 0) {
            if (order == 0)
                equal = true;
            result = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    if (result <= count && equal)
        equal = Compare(page.GetKey(result), key, length) == 0;
    return result;
}

Integer TIndexTree::Choose(TIndexScan scan, const TPageData& page, const Byte* key, Integer length, bool nearest,
                           bool& equal) const {
    const Integer count = page.GetNumberOfKeys();
    equal = false;
    if (scan == isFirst)
        return 1;
    if (scan == isLast)
        return count;
    if (page.IsNode()) {
        Integer entry = LastNotAbove(page, key, length, equal);
        return std::max<Integer>(entry, 1);
    }
    switch (scan) {
    case isBegin: {
        Integer entry = FirstNotBelow(page, key, length, equal);
        return std::min(entry, count);
    }
    case isEnd: {
        Integer entry = LastNotAbove(page, key, length, equal);
        return std::max<Integer>(entry, 1);
    }
    case isSearch: {
        Integer entry = FirstNotBelow(page, key, length, equal);
        return std::min(entry, count);
    }
    default: { // isFind
        Integer first = FirstNotBelow(page, key, length, equal);
        if (equal)
            return first;
        if (nearest)
            return std::min(first, count);
        return std::max<Integer>(first - 1, 1);
    }
    }
}

// --- Descents ------------------------------------------------------------------------------------------

// The position takes a copy of the leaf and the entry on it.
void TIndexTree::StandOn(TIndexPosition& position, const TPageData& leaf, Integer number, Integer entry,
                         Integer ordinal) {
    if (!position.Leaf)
        position.Leaf = std::make_unique<TPageData>(leaf.PageSize());
    position.Leaf->CopyEntriesInUse(leaf);
    position.LeafNumber = number;
    position.Entry = entry;
    position.Ordinal = ordinal;
    position.Hops = 0;
    position.DetachedKey.clear();
}

bool TIndexTree::Descend(TIndexScan scan, const Byte* key, Integer compareLength, bool nearest,
                         TIndexPosition& position) {
    return DescendTo(scan, key, compareLength, nearest, &position);
}

// Without a position only the answer is wanted, and the leaf is not copied.
bool TIndexTree::DescendTo(TIndexScan scan, const Byte* key, Integer compareLength, bool nearest,
                           TIndexPosition* position) {
    THold hold(fPages);
    TSpot spot;
    bool equal = false;
    // The ordinal is only wanted for a position; it sums the nodes' key counts.
    if (!DescendHeld(hold, scan, key, compareLength, spot, position != nullptr, nearest, &equal)) {
        if (position) {
            position->Leaf.reset();
            position->Entry = 0;
            position->Ordinal = 0;
        }
        return false;
    }
    if (position)
        StandOn(*position, *spot.Leaf, spot.Number, spot.Entry, spot.Ordinal);
    return scan == isFind || scan == isSearch ? equal : true;
}

bool TIndexTree::StepForward(TIndexPosition& position) { return Step(position, true); }

bool TIndexTree::StepBackward(TIndexPosition& position) { return Step(position, false); }

// One key along the leaf chain, onto the checked sibling (Sibling) at the end of the leaf.
bool TIndexTree::Step(TIndexPosition& position, bool forward) {
    if (!position.Leaf || position.Detached())
        return false;
    const Integer delta = forward ? 1 : -1;
    if (forward ? position.Entry < position.Leaf->GetNumberOfKeys() : position.Entry > 1) {
        position.Entry += delta;
        position.Ordinal = ClampCount(Int64(position.Ordinal) + delta);
        return true;
    }
    THold hold(fPages);
    Integer sibling = 0;
    TPageData* page = Sibling(hold, *position.Leaf, position.LeafNumber, position.Hops, forward, sibling);
    if (!page)
        return false;
    position.Leaf->CopyEntriesInUse(*page);
    position.LeafNumber = sibling;
    position.Hops += delta;
    position.Entry = forward ? 1 : page->GetNumberOfKeys();
    position.Ordinal = ClampCount(Int64(position.Ordinal) + delta);
    return true;
}

// The leaf's neighbour that way, held: null at the end of the chain. A neighbour that is not a leaf with
// keys, or whose link back does not name the leaf, is a damaged chain; so is a walk that has crossed
// more leaves (hops) than there are pages.
TPageData* TIndexTree::Sibling(THold& hold, const TPageData& leaf, Integer number, Integer hops, bool forward,
                               Integer& sibling) {
    sibling = forward ? leaf.GetRightNumber() : leaf.GetLeftNumber();
    if (sibling == 0)
        return nullptr;
    const Integer pages = fPages.PagesInUse();
    if (sibling < 1 || sibling > pages || sibling == number || std::abs(hops + (forward ? 1 : -1)) >= pages)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    TPageData* page = hold.Get(sibling);
    if (!page->IsLeaf() || page->GetNumberOfKeys() == 0 ||
        (forward ? page->GetLeftNumber() : page->GetRightNumber()) != number)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    return page;
}

bool TIndexTree::RefreshLeaf(TIndexPosition& position) {
    if (!position.Leaf || position.Detached())
        return false;
    Integer number = position.LeafNumber;
    if (number < 1 || number > fPages.PagesInUse())
        return false;
    THold hold(fPages);
    TPageData* page = hold.Get(number);
    if (!page->IsLeaf() || page->GetNumberOfKeys() == 0)
        return false;
    position.Leaf->CopyEntriesInUse(*page);
    position.Entry = std::clamp<Integer>(position.Entry, 1, page->GetNumberOfKeys());
    return true;
}

bool TIndexTree::GotoOrdinal(Integer target, TIndexPosition& position) {
    Integer number = fPages.RootPageNumber();
    if (number == 0) {
        position.Leaf.reset();
        position.Entry = position.Ordinal = 0;
        return false;
    }
    target = std::max<Integer>(target, 1);
    if (fNoKeyStatistics) {
        Descend(isFirst, nullptr, 0, false, position);
        while (position.Ordinal < target && StepForward(position)) {
        }
        return true;
    }
    THold hold(fPages);
    Integer ordinal = 1;
    for (Integer level = 1;; ++level) {
        TPageData* page = FetchChecked(hold, number, level);
        const Integer count = page->GetNumberOfKeys();
        if (page->IsLeaf()) {
            Integer entry = Integer(std::clamp<Int64>(Int64(target) - ordinal + 1, 1, count));
            StandOn(position, *page, number, entry, ClampCount(Int64(ordinal) + entry - 1));
            return true;
        }
        Integer entry = 1;
        while (entry < count && Int64(ordinal) + page->GetLowerKeyCount(entry) <= target) {
            ordinal = ClampCount(Int64(ordinal) + page->GetLowerKeyCount(entry));
            ++entry;
        }
        number = ChildOf(*page, entry, number);
        hold.Release(page);
    }
}

Integer TIndexTree::CountKeys() {
    Integer number = fPages.RootPageNumber();
    if (number == 0)
        return 0;
    if (fNoKeyStatistics) {
        TIndexPosition position;
        Descend(isLast, nullptr, 0, false, position);
        return position.Ordinal;
    }
    THold hold(fPages);
    return FetchChecked(hold, number, 1)->GetTotalLowerKeyCount();
}

// --- Reads in the cache -----------------------------------------------------------------------------

// Descends with the scan; the leaf reached stays held. Without ordinals the node counts are not summed
// (the spot's ordinal is then meaningless). equal, when wanted, tells whether the leaf entry chosen
// equals the key (isFind, isSearch). False when the index is empty.
bool TIndexTree::DescendHeld(THold& hold, TIndexScan scan, const Byte* key, Integer length, TSpot& spot,
                             bool ordinals, bool nearest, bool* equalOut) {
    Integer number = fPages.RootPageNumber();
    if (number == 0)
        return false;
    Integer ordinal = 1;
    bool equal = false;
    for (Integer level = 1;; ++level) {
        TPageData* page = FetchChecked(hold, number, level);
        if (scan != isFirst && scan != isLast)
            PrefetchSearch(*page);
        Integer entry = Choose(scan, *page, key, length, nearest, equal);
        if (equalOut)
            *equalOut = equal;
        if (page->IsLeaf()) {
            spot = TSpot{page, number, entry, ClampCount(Int64(ordinal) + entry - 1), 0};
            return true;
        }
        if (ordinals)
            ordinal = ClampCount(Int64(ordinal) + page->GetPageKeyCount(entry));
        number = ChildOf(*page, entry, number);
        hold.Release(page);
    }
}

// As Step, on the held leaf: the sibling is checked the same way and held in its place.
bool TIndexTree::StepHeld(THold& hold, TSpot& spot, bool forward) {
    const Integer delta = forward ? 1 : -1;
    if (forward ? spot.Entry < spot.Leaf->GetNumberOfKeys() : spot.Entry > 1) {
        spot.Entry += delta;
        spot.Ordinal = ClampCount(Int64(spot.Ordinal) + delta);
        return true;
    }
    Integer sibling = 0;
    TPageData* page = Sibling(hold, *spot.Leaf, spot.Number, spot.Hops, forward, sibling);
    if (!page)
        return false;
    hold.Release(spot.Leaf);
    spot.Leaf = page;
    spot.Number = sibling;
    spot.Hops += delta;
    spot.Entry = forward ? 1 : page->GetNumberOfKeys();
    spot.Ordinal = ClampCount(Int64(spot.Ordinal) + delta);
    return true;
}

namespace {
// The keys a range count steps over before it descends to the range's end instead.
constexpr Integer ShortRangeSteps = 32;
} // namespace

bool TIndexTree::KeyOrdinal(const Byte* key, Integer length, Integer& ordinal) {
    THold hold(fPages);
    TSpot spot;
    bool equal = false;
    if (!DescendHeld(hold, isFind, key, length, spot, true, false, &equal) || !equal)
        return false;
    ordinal = spot.Ordinal;
    return true;
}

void TIndexTree::RangeOrdinals(const Byte* low, const Byte* high, Integer length, Integer& first,
                               Integer& last) {
    first = last = 0;
    if (Compare(low, high, length) > 0)
        return;
    THold hold(fPages);
    TSpot spot;
    if (!DescendHeld(hold, isBegin, low, length, spot))
        return;
    if (Compare(spot.Leaf->GetKey(spot.Entry), low, length) < 0 && !StepHeld(hold, spot, true))
        return;
    if (Compare(spot.Leaf->GetKey(spot.Entry), high, length) > 0)
        return;
    const Integer from = spot.Ordinal;
    // A short range ends a few keys on: stepping there costs less than a second descent.
    for (Integer steps = 0, at = from; steps < ShortRangeSteps; ++steps) {
        if (!StepHeld(hold, spot, true) || Compare(spot.Leaf->GetKey(spot.Entry), high, length) > 0) {
            first = from;
            last = at;
            return;
        }
        at = spot.Ordinal;
    }
    hold.Release(spot.Leaf);
    if (!DescendHeld(hold, isEnd, high, length, spot))
        return;
    if (Compare(spot.Leaf->GetKey(spot.Entry), high, length) > 0 && !StepHeld(hold, spot, false))
        return;
    if (spot.Ordinal < from)
        return;
    first = from;
    last = spot.Ordinal;
}

void TIndexTree::WalkKeys(const Byte* low, const Byte* high, Integer length,
                          const std::function<void(Integer)>& each) {
    if (Compare(low, high, length) > 0)
        return;
    THold hold(fPages);
    TSpot spot;
    if (!DescendHeld(hold, isBegin, low, length, spot, false))
        return;
    if (Compare(spot.Leaf->GetKey(spot.Entry), low, length) < 0 && !StepHeld(hold, spot, true))
        return;
    do {
        if (Compare(spot.Leaf->GetKey(spot.Entry), high, length) > 0)
            break;
        each(spot.Leaf->GetRecordNumber(spot.Entry));
    } while (StepHeld(hold, spot, true));
}

void TIndexTree::WalkKeyRanges(const std::vector<const Byte*>& lows, const std::vector<const Byte*>& highs,
                               Integer length, const std::function<void(std::size_t, Integer)>& each) {
    const std::size_t count = std::min(lows.size(), highs.size());
    const Integer root = fPages.RootPageNumber();
    if (root == 0 || count == 0)
        return;
    // Each range's page on the level being read, and once a leaf is reached, its entry there.
    struct TDescent {
        Integer Number = 0;
        Integer Entry = 0;
        TPageData* Page = nullptr;
        bool Walks = false;
        bool AtLeaf = false;
    };
    std::vector<TDescent> descents(count);
    for (std::size_t r = 0; r < count; ++r) {
        descents[r].Number = root;
        descents[r].Walks = Compare(lows[r], highs[r], length) <= 0;
    }
    // The leaves stay held until every range is walked (ranges may share one); node pages are handed back
    // level by level.
    THold leaves(fPages);
    for (Integer level = 1;; ++level) {
        CheckLevel(level);
        bool descending = false;
        for (const TDescent& d : descents)
            if (d.Walks && !d.AtLeaf) {
                fPages.PrefetchPageEntry(d.Number);
                descending = true;
            }
        if (!descending)
            break;
        for (const TDescent& d : descents)
            if (d.Walks && !d.AtLeaf)
                fPages.PrefetchPageHead(d.Number);
        THold nodes(fPages);
        for (TDescent& d : descents)
            if (d.Walks && !d.AtLeaf) {
                d.Page = FetchChecked(nodes, d.Number, level);
                PrefetchSearch(*d.Page);
            }
        for (TDescent& d : descents) {
            if (!d.Walks || d.AtLeaf)
                continue;
            bool equal = false;
            const Integer entry = Choose(isBegin, *d.Page, lows[std::size_t(&d - descents.data())], length, false, equal);
            if (d.Page->IsLeaf()) {
                d.AtLeaf = true;
                d.Entry = entry;
                d.Page = leaves.Get(d.Number);
            } else {
                d.Number = ChildOf(*d.Page, entry, d.Number);
                d.Page = nullptr;
            }
        }
    }
    for (std::size_t r = 0; r < count; ++r) {
        TDescent& d = descents[r];
        if (!d.Walks || !d.AtLeaf)
            continue;
        // The walk's own hold takes the siblings; the leaf reached stays with the leaves.
        THold walk(fPages);
        TSpot spot{d.Page, d.Number, d.Entry, 0, 0};
        if (Compare(spot.Leaf->GetKey(spot.Entry), lows[r], length) < 0 && !StepHeld(walk, spot, true))
            continue;
        do {
            if (Compare(spot.Leaf->GetKey(spot.Entry), highs[r], length) > 0)
                break;
            each(r, spot.Leaf->GetRecordNumber(spot.Entry));
        } while (StepHeld(walk, spot, true));
    }
}

bool TIndexTree::SearchKey(const Byte* key, Integer length) {
    return DescendTo(isSearch, key, length, false, nullptr);
}

// --- Insertion -----------------------------------------------------------------------------------------

// Descends to the leaf that holds (or would hold) the key, keeping the path. Nothing is changed.
void TIndexTree::DescendForWrite(THold& hold, const Byte* key, bool forInsert, std::vector<TLevel>& path) {
    path.clear();
    Integer number = fPages.RootPageNumber();
    const Integer size = KeySize();
    for (Integer level = 1;; ++level) {
        TPageData* page = FetchChecked(hold, number, level);
        PrefetchSearch(*page);
        bool equal = false;
        Integer entry;
        if (page->IsNode()) {
            entry = std::max<Integer>(LastNotAbove(*page, key, size, equal), 1);
        } else if (forInsert) {
            entry = FirstNotBelow(*page, key, size, equal) - 1; // keys smaller than the new one
        } else {
            entry = FirstNotBelow(*page, key, size, equal);
            if (!equal)
                fPages.RaiseError(VANTOR_INDEXCORRUPT);
        }
        path.push_back({page, entry});
        if (page->IsLeaf())
            return;
        number = ChildOf(*page, entry, number);
    }
}

void TIndexTree::AddKey(const Byte* key, Integer recordNumber) { InsertKey(key, recordNumber, nullptr); }

bool TIndexTree::AddKeyAndStand(const Byte* key, Integer recordNumber, TIndexPosition& position) {
    return InsertKey(key, recordNumber, &position);
}

bool TIndexTree::InsertKey(const Byte* key, Integer recordNumber, TIndexPosition* position) {
    fPages.KeysChanging();
    THold hold(fPages);
    if (fPages.RootPageNumber() == 0) {
        TPageData* root = hold.New();
        root->SetPageType(ptRootLeaf);
        Integer entry = 0;
        root->InsertKey(key, entry);
        root->SetRecordNumber(entry, recordNumber);
        root->RecalculateTotalCompressedSize();
        fPages.SetRootPageNumber(hold.Num(root));
        return false;
    }
    // The path's levels stay allocated between insertions (an insertion calls no other).
    thread_local std::vector<TLevel> path;
    DescendForWrite(hold, key, true, path);
    const Integer depth = Integer(path.size());
    // The key's ordinal as a descent finds it: the nodes' counts of the keys before the entries taken
    // (the raised count of a taken entry is not among them), then its place on the leaf.
    Integer ordinal = 1;
    for (Integer level = 0; level + 1 < depth; ++level) {
        TLevel& node = path[std::size_t(level)];
        if (position && !fNoKeyStatistics)
            ordinal = ClampCount(Int64(ordinal) + node.Page->GetPageKeyCount(node.Counter));
        node.Page->IncLowerKeyCount(node.Counter);
    }
    TPageData* leaf = path.back().Page;
    const Integer before = leaf->GetNumberOfKeys();
    const Integer leafNumber = hold.Num(leaf);
    InsertAt(hold, path, depth, key, 0, recordNumber);
    // A split moves entries to another page, so the place is found by a descent instead.
    if (!position || fNoKeyStatistics || leaf->GetNumberOfKeys() != before + 1 || path.back().Page != leaf)
        return false;
    const Integer entry = path.back().Counter;
    StandOn(*position, *leaf, leafNumber, entry, ClampCount(Int64(ordinal) + entry - 1));
    return true;
}

// Keys in ascending order go in as AddKey would put them one after the other, but a key that lands on
// the leaf of the key before it is placed there without a descent of its own: the leaf is the key's
// while the key stays below the separator that follows the path at the deepest node that has one (above
// it the path took the last entries). A split ends the run; the next key descends afresh.
void TIndexTree::AddKeys(const Byte* const* keys, const Integer* numbers, Integer count) {
    fPages.KeysChanging();
    const Integer size = KeySize();
    std::vector<TLevel> path;
    path.reserve(16); // one allocation for the usual depths
    std::array<Byte, MaxKeySize> bound;
    for (Integer i = 0; i < count;) {
        if (fPages.RootPageNumber() == 0) {
            AddKey(keys[i], numbers[i]);
            ++i;
            continue;
        }
        THold hold(fPages);
        DescendForWrite(hold, keys[i], true, path);
        const Integer depth = Integer(path.size());
        bool bounded = false;
        for (Integer level = depth - 1; level >= 1 && !bounded; --level) {
            const TLevel& node = path[std::size_t(level - 1)];
            if (node.Counter < node.Page->GetNumberOfKeys()) {
                std::memcpy(bound.data(), node.Page->GetKey(node.Counter + 1), std::size_t(size));
                bounded = true;
            }
        }
        TPageData* leaf = path.back().Page;
        for (bool first = true; i < count; first = false) {
            const Byte* key = keys[i];
            if (!first) {
                if (bounded && Compare(key, bound.data(), size) >= 0)
                    break;
                // Past the leaf's last key (as ascending keys mostly are) it goes at the end.
                const Integer last = leaf->GetNumberOfKeys();
                bool equal = false;
                path.back().Counter =
                    Compare(leaf->GetKey(last), key, size) < 0 ? last : FirstNotBelow(*leaf, key, size, equal) - 1;
            }
            const Integer before = leaf->GetNumberOfKeys();
            for (Integer level = 0; level + 1 < depth; ++level)
                path[std::size_t(level)].Page->IncLowerKeyCount(path[std::size_t(level)].Counter);
            InsertAt(hold, path, depth, key, 0, numbers[i]);
            ++i;
            if (leaf->GetNumberOfKeys() != before + 1)
                break; // split: the path no longer holds
        }
    }
}

void TIndexTree::BuildKeys(const Byte* const* keys, const Integer* numbers, Integer count) {
    if (count <= 0)
        return;
    if (fPages.RootPageNumber() != 0)
        return AddKeys(keys, numbers, count);
    // A page of the level just filled, as its parent's entry: its first key, its number and the keys
    // beneath it.
    struct TChild {
        const Byte* Key;
        Integer Number;
        Integer Below;
    };
    std::vector<TChild> below, above;
    // Only the page being filled and the one before it (to be linked to it) are held at a time, so that a
    // large index does not keep the cache's pages from going.
    struct TFilling {
        TIndexPageSource& Pages;
        TPageData* Page = nullptr;
        TPageData* Previous = nullptr;
        ~TFilling() {
            if (Page)
                Pages.PutPage(Page);
            if (Previous)
                Pages.PutPage(Previous);
        }
    } filling{fPages};
    // Fills one level with n entries, the i-th given by entry(i, key, number, below), and leaves its
    // pages in above.
    auto fillLevel = [&](bool leaves, Integer n, auto&& entry) {
        above.clear();
        Integer number = 0;
        auto startPage = [&] {
            Integer fresh = 0;
            TPageData* page = fPages.NewPage(fresh);
            if (filling.Previous)
                fPages.PutPage(std::exchange(filling.Previous, nullptr));
            filling.Previous = filling.Page;
            filling.Page = page;
            page->SetPageType(leaves ? ptLeaf : ptNode);
            if (filling.Previous) {
                filling.Previous->SetRightNumber(fresh);
                page->SetLeftNumber(number);
            }
            number = fresh;
            above.push_back({nullptr, fresh, 0});
        };
        for (Integer i = 0; i < n; ++i) {
            const Byte* key;
            Integer child, keysBelow;
            entry(i, key, child, keysBelow);
            if (!filling.Page)
                startPage();
            filling.Page->AppendEntry(key, child, keysBelow);
            if (filling.Page->PageDataOverflowed()) {
                Integer last = filling.Page->GetNumberOfKeys();
                if (last == 1)
                    fPages.RaiseError(VANTOR_INDEXCORRUPT);
                filling.Page->DeleteKey(last);
                startPage();
                filling.Page->AppendEntry(key, child, keysBelow);
            }
            TChild& page = above.back();
            if (!page.Key)
                page.Key = key;
            page.Below = ClampCount(Int64(page.Below) + keysBelow);
        }
        if (filling.Previous)
            fPages.PutPage(std::exchange(filling.Previous, nullptr));
        const bool root = above.size() == 1;
        if (root) {
            filling.Page->SetPageType(leaves ? ptRootLeaf : ptRootNode);
            fPages.SetRootPageNumber(number);
        }
        fPages.PutPage(std::exchange(filling.Page, nullptr));
        return root;
    };
    if (fillLevel(true, count, [&](Integer i, const Byte*& key, Integer& number, Integer& keysBelow) {
            key = keys[i];
            number = numbers[i];
            keysBelow = 1;
        }))
        return;
    for (Integer level = 2;; ++level) {
        if (level > MaxIndexLevels)
            fPages.RaiseError(VANTOR_TABLEFULL);
        below.swap(above);
        if (fillLevel(false, Integer(below.size()), [&](Integer i, const Byte*& key, Integer& number, Integer& keysBelow) {
                const TChild& child = below[std::size_t(i)];
                key = child.Key;
                number = child.Number;
                keysBelow = child.Below;
            }))
            return;
    }
}

bool TIndexTree::AboveLastKey(const Byte* key, Integer length) {
    if (fPages.RootPageNumber() == 0)
        return true;
    THold hold(fPages);
    TSpot spot;
    if (!DescendHeld(hold, isLast, key, length, spot, false))
        return true;
    return Compare(spot.Leaf->GetKey(spot.Entry), key, length) < 0;
}

void TIndexTree::MoveEntry(TPageData& from, Integer entry, TPageData& to, Integer after) {
    std::array<Byte, MaxKeySize> key;
    const Integer size = std::clamp<Integer>(from.KeySize(), 0, MaxKeySize);
    std::memcpy(key.data(), from.GetKey(entry), std::size_t(size));
    Integer number = from.GetRecordNumber(entry);
    Integer lower = from.GetLowerKeyCount(entry);
    Integer position = after;
    to.InsertKey(key.data(), position);
    to.SetRecordNumber(position, number);
    to.SetLowerKeyCount(position, lower);
    from.DeleteKey(entry);
}

// Inserts an entry on the page of the level after its key counter, splitting upward as needed.
void TIndexTree::InsertAt(THold& hold, std::vector<TLevel>& path, Integer level, const Byte* key,
                          Integer lowerCount, Integer number) {
    TLevel& at = path[level - 1];
    TPageData& page = *at.Page;
    Integer position = at.Counter;
    page.InsertKey(key, position);
    page.SetRecordNumber(position, number);
    page.SetLowerKeyCount(position, lowerCount);
    at.Counter = position;
    if (position == 1)
        UpdateUpperKeys(path, level, key);
    if (!page.PageDataOverflowed())
        return;
    const bool wasRoot = page.GetPageType() == ptRootNode || page.GetPageType() == ptRootLeaf;
    if (wasRoot && level != 1)
        fPages.RaiseError(VANTOR_TABLEFULL);
    TPageData& fresh = *hold.New();
    SplitPage(hold, page, fresh);
    if (wasRoot) {
        if (Integer(path.size()) >= MaxIndexLevels)
            fPages.RaiseError(VANTOR_TABLEFULL);
        TPageData& root = *hold.New();
        root.SetPageType(ptRootNode);
        Integer entry = 0;
        root.InsertKey(page.GetKey(1), entry);
        root.SetRecordNumber(entry, hold.Num(&page));
        root.SetLowerKeyCount(entry, page.GetTotalLowerKeyCount());
        root.InsertKey(fresh.GetKey(1), entry);
        root.SetRecordNumber(entry, hold.Num(&fresh));
        root.SetLowerKeyCount(entry, fresh.GetTotalLowerKeyCount());
        fPages.SetRootPageNumber(hold.Num(&root));
        return;
    }
    TLevel& parent = path[level - 2];
    parent.Page->SetLowerKeyCount(parent.Counter, page.GetTotalLowerKeyCount());
    std::vector<Byte> firstKey(fresh.GetKey(1), fresh.GetKey(1) + KeySize());
    InsertAt(hold, path, level - 1, firstKey.data(), fresh.GetTotalLowerKeyCount(), hold.Num(&fresh));
}

void TIndexTree::SplitPage(THold& hold, TPageData& full, TPageData& fresh) {
    const bool node = full.IsNode();
    const Integer count = full.GetNumberOfKeys();
    const Integer moving = count / 2;
    full.SetPageType(node ? ptNode : ptLeaf);
    fresh.SetPageType(node ? ptNode : ptLeaf);
    // The last entries move, the first of them becoming the new page's entry 1.
    full.MoveEntriesTo(count - moving + 1, fresh);
    fresh.SetRightNumber(full.GetRightNumber());
    fresh.SetLeftNumber(hold.Num(&full));
    if (full.GetRightNumber() != 0) {
        TPageData* right = hold.Get(full.GetRightNumber());
        right->SetLeftNumber(hold.Num(&fresh));
    }
    full.SetRightNumber(hold.Num(&fresh));
    full.RecalculateTotalCompressedSize();
    fresh.RecalculateTotalCompressedSize();
    full.SetModified(true);
    fresh.SetModified(true);
    // A compressed leaf is balanced by its compressed size rather than its key count.
    while (full.PageDataOverflowed() && full.GetNumberOfKeys() > 1)
        MoveEntry(full, full.GetNumberOfKeys(), fresh, 0);
    while (fresh.PageDataOverflowed() && fresh.GetNumberOfKeys() > 1)
        MoveEntry(fresh, 1, full, full.GetNumberOfKeys());
    if (full.PageDataOverflowed() || fresh.PageDataOverflowed())
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
}

// A new first key of a page replaces the separator of the page in its parent, and further up while the
// page is its parent's first child.
void TIndexTree::UpdateUpperKeys(std::vector<TLevel>& path, Integer level, const Byte* key) {
    while (level > 1 && path[level - 1].Counter == 1) {
        TLevel& parent = path[level - 2];
        parent.Page->UpdateKey(key, std::max<Integer>(parent.Counter, 1));
        --level;
    }
}

// --- Deletion ------------------------------------------------------------------------------------------

void TIndexTree::RemoveKey(const Byte* key) {
    fPages.KeysChanging();
    if (fPages.RootPageNumber() == 0)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    THold hold(fPages);
    std::vector<TLevel> path;
    path.reserve(16); // one allocation for the usual depths
    DescendForWrite(hold, key, false, path);
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        path[i].Page->DecLowerKeyCount(path[i].Counter, 1);
    DeleteAt(hold, path, Integer(path.size()));
}

// The old key must exist (corrupt index otherwise, found before anything changes). A new key that sorts
// between the old one's neighbours on its leaf takes its place there: the key counts above stay as they
// are. Otherwise, or when the leaf would overflow with it, the old key is removed and the new one added.
void TIndexTree::UpdateKey(const Byte* oldKey, const Byte* newKey, Integer recordNumber) {
    fPages.KeysChanging();
    if (fPages.RootPageNumber() == 0)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    {
        THold hold(fPages);
        std::vector<TLevel> path;
        path.reserve(16);
        DescendForWrite(hold, oldKey, false, path);
        TPageData& leaf = *path.back().Page;
        const Integer entry = path.back().Counter;
        const Integer size = KeySize();
        if (entry > 1 && entry < leaf.GetNumberOfKeys() && Compare(leaf.GetKey(entry - 1), newKey, size) < 0 &&
            Compare(newKey, leaf.GetKey(entry + 1), size) < 0) {
            std::array<Byte, MaxKeySize> old;
            std::memcpy(old.data(), leaf.GetKey(entry), std::size_t(std::clamp<Integer>(size, 0, MaxKeySize)));
            leaf.UpdateKey(newKey, entry);
            if (!leaf.PageDataOverflowed()) {
                leaf.SetRecordNumber(entry, recordNumber);
                return;
            }
            leaf.UpdateKey(old.data(), entry);
        }
    }
    RemoveKey(oldKey);
    AddKey(newKey, recordNumber);
}

void TIndexTree::UnlinkAndFree(THold& hold, TPageData* page) {
    if (page->GetRightNumber() != 0)
        hold.Get(page->GetRightNumber())->SetLeftNumber(page->GetLeftNumber());
    if (page->GetLeftNumber() != 0)
        hold.Get(page->GetLeftNumber())->SetRightNumber(page->GetRightNumber());
    page->SetLeftNumber(0);
    page->SetRightNumber(0);
    hold.Free(page);
}

void TIndexTree::DeleteAt(THold& hold, std::vector<TLevel>& path, Integer level) {
    TLevel& at = path[level - 1];
    TPageData* page = at.Page;
    Integer entry = at.Counter;
    page->DeleteKey(entry);
    at.Counter = entry;
    const Integer count = page->GetNumberOfKeys();
    if (count > 0 && entry == 1) {
        std::vector<Byte> first(page->GetKey(1), page->GetKey(1) + KeySize());
        UpdateUpperKeys(path, level, first.data());
    }
    const Byte type = page->GetPageType();
    if (type == ptRootNode) {
        if (count == 0) {
            hold.Free(page);
            fPages.SetRootPageNumber(0);
        } else if (count == 1 && count < page->GetMaximumKeys() / 2) {
            // The only child becomes the root.
            TPageData* child = hold.Get(ChildOf(*page, 1, hold.Num(page)));
            child->SetPageType(child->IsLeaf() ? ptRootLeaf : ptRootNode);
            child->SetLeftNumber(0);
            child->SetRightNumber(0);
            fPages.SetRootPageNumber(hold.Num(child));
            hold.Free(page);
        }
        return;
    }
    if (type == ptRootLeaf) {
        if (count == 0) {
            page->SetLeftNumber(0);
            page->SetRightNumber(0);
            hold.Free(page);
            fPages.SetRootPageNumber(0);
        }
        return;
    }
    if (level < 2)
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    TLevel& parentLevel = path[level - 2];
    TPageData* parent = parentLevel.Page;
    const Integer k = parentLevel.Counter;
    if (type == ptLeaf) {
        if (count > 0)
            return;
        // An empty leaf leaves the chain and its parent entry goes.
        UnlinkAndFree(hold, page);
        DeleteAt(hold, path, level - 1);
        return;
    }
    if (count == 0) {
        // A node that lost its last child goes like an empty leaf.
        UnlinkAndFree(hold, page);
        DeleteAt(hold, path, level - 1);
        return;
    }
    // A node below half its capacity is merged with or balanced against a sibling under the same parent.
    const Integer maximum = page->GetMaximumKeys();
    if (count >= maximum / 2)
        return;
    const Integer siblings = parent->GetNumberOfKeys();
    if (siblings < 2)
        return; // an only child has no sibling to share with; it stays under-full
    const bool useLeft = k > 1;
    if (useLeft) {
        TPageData* left = hold.Get(ChildOf(*parent, k - 1, hold.Num(parent)));
        if (!left->IsNode() || left->GetRightNumber() != hold.Num(page))
            fPages.RaiseError(VANTOR_INDEXCORRUPT);
        if (count + left->GetNumberOfKeys() < maximum) {
            while (page->GetNumberOfKeys() > 0)
                MoveEntry(*page, 1, *left, left->GetNumberOfKeys());
            left->SetRightNumber(page->GetRightNumber());
            if (page->GetRightNumber() != 0)
                hold.Get(page->GetRightNumber())->SetLeftNumber(hold.Num(left));
            hold.Free(page);
            parent->SetLowerKeyCount(k - 1, left->GetTotalLowerKeyCount());
            DeleteAt(hold, path, level - 1);
        } else {
            const Integer total = left->GetNumberOfKeys() + count;
            const Integer keep = total - total / 2;
            while (left->GetNumberOfKeys() > keep)
                MoveEntry(*left, left->GetNumberOfKeys(), *page, 0);
            parent->UpdateKey(page->GetKey(1), k);
            parent->SetLowerKeyCount(k, page->GetTotalLowerKeyCount());
            parent->SetLowerKeyCount(k - 1, left->GetTotalLowerKeyCount());
        }
        return;
    }
    TPageData* right = hold.Get(ChildOf(*parent, k + 1, hold.Num(parent)));
    if (!right->IsNode() || right->GetLeftNumber() != hold.Num(page))
        fPages.RaiseError(VANTOR_INDEXCORRUPT);
    if (count + right->GetNumberOfKeys() < maximum) {
        while (page->GetNumberOfKeys() > 0)
            MoveEntry(*page, page->GetNumberOfKeys(), *right, 0);
        right->SetLeftNumber(page->GetLeftNumber());
        if (page->GetLeftNumber() != 0)
            hold.Get(page->GetLeftNumber())->SetRightNumber(hold.Num(right));
        hold.Free(page);
        parent->UpdateKey(right->GetKey(1), k + 1);
        parent->SetLowerKeyCount(k + 1, right->GetTotalLowerKeyCount());
        DeleteAt(hold, path, level - 1);
    } else {
        const Integer total = right->GetNumberOfKeys() + count;
        const Integer keep = total / 2;
        while (page->GetNumberOfKeys() < keep)
            MoveEntry(*right, 1, *page, page->GetNumberOfKeys());
        parent->SetLowerKeyCount(k, page->GetTotalLowerKeyCount());
        parent->UpdateKey(right->GetKey(1), k + 1);
        parent->SetLowerKeyCount(k + 1, right->GetTotalLowerKeyCount());
    }
}

// --- Whole-tree walks ----------------------------------------------------------------------------------

void TIndexTree::FreeAllPages() {
    fPages.KeysChanging();
    Integer root = fPages.RootPageNumber();
    if (root == 0)
        return;
    // Breadth-first over the levels; every page is freed once and the walk is bounded by the pages in use.
    std::vector<Integer> level{root};
    Integer budget = fPages.PagesInUse();
    for (Integer depth = 1; !level.empty(); ++depth) {
        CheckLevel(depth);
        std::vector<Integer> next;
        for (Integer number : level) {
            if (--budget < 0)
                fPages.RaiseError(VANTOR_INDEXCORRUPT);
            THold hold(fPages);
            TPageData* page = FetchChecked(hold, number, depth);
            if (page->IsNode())
                for (Integer e = 1; e <= page->GetNumberOfKeys(); ++e)
                    next.push_back(ChildOf(*page, e, number));
            page->SetNumberOfKeys(0);
            page->SetLeftNumber(0);
            page->SetRightNumber(0);
            hold.Free(page);
        }
        level.swap(next);
    }
    fPages.SetRootPageNumber(0);
}

bool TIndexTree::VerifyTree(Integer expectedCount, Integer maxRecord) {
    Integer root = fPages.RootPageNumber();
    if (root == 0)
        return expectedCount == 0;
    Integer budget = fPages.PagesInUse();
    try {
        THold hold(fPages);
        TLeafChain chain;
        return VerifyPage(hold, root, nullptr, fNoKeyStatistics ? -1 : expectedCount, maxRecord, 1, budget,
                          chain) &&
               chain.PreviousRight == 0 && chain.Keys == expectedCount;
    } catch (const EVANTOREngineError&) {
        return false;
    }
}

// expected < 0: the page's key count is not known (an index without key statistics).
bool TIndexTree::VerifyPage(THold& hold, Integer number, const Byte* separator, Integer expected,
                            Integer maxRecord, Integer depth, Integer& budget, TLeafChain& chain) {
    if (depth > MaxIndexLevels || --budget < 0 || number < 1 || number > fPages.PagesInUse())
        return false;
    TPageData* page = FetchChecked(hold, number, depth);
    const Integer count = page->GetNumberOfKeys();
    if (separator && Compare(separator, page->GetKey(1), KeySize()) != 0)
        return false;
    for (Integer e = 2; e <= count; ++e)
        if (Compare(page->GetKey(e - 1), page->GetKey(e), KeySize()) >= 0)
            return false;
    if (page->IsLeaf()) {
        for (Integer e = 1; e <= count; ++e) {
            Integer record = page->GetRecordNumber(e);
            if (record < 1 || record > maxRecord)
                return false;
        }
        // The leaves, met in key order, are chained both ways in that order.
        const bool linked =
            page->GetLeftNumber() == chain.Previous && (chain.Previous == 0 || chain.PreviousRight == number);
        chain.Previous = number;
        chain.PreviousRight = page->GetRightNumber();
        chain.Keys += count;
        hold.Release(page);
        return linked && (expected < 0 || count == expected);
    }
    Int64 sum = 0;
    std::vector<std::pair<std::vector<Byte>, std::pair<Integer, Integer>>> children;
    for (Integer e = 1; e <= count; ++e) {
        children.push_back({std::vector<Byte>(page->GetKey(e), page->GetKey(e) + KeySize()),
                            {ChildOf(*page, e, number), page->GetLowerKeyCount(e)}});
        sum += page->GetLowerKeyCount(e);
    }
    hold.Release(page);
    if (expected >= 0 && sum != expected)
        return false;
    for (auto& child : children)
        if (!VerifyPage(hold, child.second.first, child.first.data(),
                        fNoKeyStatistics ? -1 : child.second.second, maxRecord, depth + 1, budget, chain))
            return false;
    return true;
}
