// Views of a whole index: a text dump of its pages and the space its pages use and leave free. Both
// walk the tree from the root depth-first, a node before its children, within the same bounds as every
// other walk (64 levels, child numbers within the pages in use, no more pages than are in use).

#include <functional>

#include "engine/cursor/cursor_internal.h"
#include "platform/rtl/sysutils.h"

namespace {

// Walks one index from its root and turns each page that can be read into either lines of text or
// totals of used and free bytes. The walker does the page handling and hands each page to a
// callback, so the dump and the space count differ only in what that callback adds up. Both run
// inside Reading and give an empty failure callback, so a damaged branch is left out of the result
// without an error. The two stats getters at the end each copy part of the same totals.
struct TWalkBounds {
    Integer PagesInUse = 0;
    Integer Budget = 0;
};

} // namespace

// Calls visit for every page of the slot's index, depth-first. A page that cannot be read, or a child
// number that breaks the bounds, ends the walk below it (visitFailed hears of it); the rest goes on.
void TDataCursor::WalkIndexPages(Byte slot, const std::function<void(const TPageData&, Integer)>& visit,
                                 const std::function<void(Integer)>& visitFailed) {
    TPages pages(*this, *fTable, slot);
    TWalkBounds bounds{pages.PagesInUse(), pages.PagesInUse()};
    std::function<void(Integer, Integer)> walk = [&](Integer number, Integer depth) {
        // The budget is tested last, so a number refused by the earlier tests costs nothing. With
        // 3 pages in use the budget falls to 2, 1 and 0, and a fourth page is refused; this ends a
        // walk whose child numbers form a loop.
        if (number < 1 || number > bounds.PagesInUse || depth > MaxIndexLevels || --bounds.Budget < 0) {
            visitFailed(number);
            return;
        }
        // Child numbers are copied out so that the page can be put back before the descent; the
        // recursion then holds no page while it reads the levels below.
        std::vector<Integer> children;
        TPageData* page = nullptr;
        try {
            page = pages.GetPage(number);
            visit(*page, number);
            if (page->IsNode())
                for (Integer entry = 1; entry <= page->GetNumberOfKeys(); ++entry)
                    children.push_back(page->GetRecordNumber(entry));
            pages.PutPage(page);
        } catch (const TRestartRead&) {
            // Not a failed page: Reading catches this and runs its whole body again.
            throw;
        } catch (const std::exception&) {
            // The page is still null when GetPage itself threw, and then there is nothing to put
            // back.
            if (page)
                pages.PutPage(page);
            visitFailed(number);
            return;
        }
        for (Integer child : children)
            walk(child, depth + 1);
    };
    const Integer root = pages.RootPageNumber();
    // A root number of 0 means no pages: neither callback runs, and the caller keeps its empty
    // text or zero totals.
    if (root != 0)
        walk(root, 1);
}

AnsiString TDataCursor::DumpIndex(Byte slot) {
    CheckOpen();
    if (slot > GetIndexCount() && slot != FullTextSlot)
        RaiseError(VANTOR_INVALIDINDEXNAME, "", IntToStr(slot));
    const AnsiString rule(30, '=');
    return Reading(false, [&] {
        // Created inside the body, so a restarted read begins with empty text and does not repeat
        // pages already dumped.
        AnsiString text;
        WalkIndexPages(
            slot,
            [&](const TPageData& page, Integer number) {
                static const char* const kinds[] = {"Root Page # ", "Internal Page # ", "External Page # ",
                                                    "Root/External Page # "};
                text += "\r\n\r\n";
                // A page type outside the four titles gets no title line, but its counts and
                // entries are still written.
                if (page.GetPageType() < 4)
                    text += AnsiString(kinds[page.GetPageType()]) + IntToStr(number);
                text += "\r\n" + rule;
                text += "\r\nKey Count: " + IntToStr(page.GetNumberOfKeys());
                text += "\r\nTotal Page Size: " + IntToStr(page.GetCompressedSize());
                text += "\r\n" + rule + "\r\n";
                for (Integer entry = 1; entry <= page.GetNumberOfKeys(); ++entry) {
                    const Byte* key = page.GetKey(entry);
                    Integer length = 0;
                    // The key is shown up to its first zero byte, or in full when it has none.
                    while (length < page.KeySize() && key[length] != 0)
                        ++length;
                    text.append(reinterpret_cast<const char*>(key), std::size_t(length));
                    // On a node this number is the child page that the walk follows next.
                    text += "\r\n\r\nRow/Page Pointer: " + IntToStr(page.GetRecordNumber(entry)) + "\r\n\r\n";
                }
            },
            [](Integer) {});
        return text;
    });
}

TDataCursor::TIndexSpace TDataCursor::IndexSpace(Byte slot) {
    CheckOpen();
    if (slot > GetIndexCount() && slot != FullTextSlot)
        RaiseError(VANTOR_INVALIDINDEXNAME, "", IntToStr(slot));
    const Int64 keySize = fTable->IndexFile().GetIndexDefinition(slot).KeySize;
    return Reading(false, [&] {
        // Fresh totals for each attempt, so a restart counts no page twice.
        TIndexSpace stats;
        WalkIndexPages(
            slot,
            [&](const TPageData& page, Integer) {
                const Int64 keys = page.GetNumberOfKeys();
                const Int64 room = page.PageSize() - PageHeaderSize;
                if (page.IsNode()) {
                    ++stats.NodePages;
                    // With a key size of 20, 50 entries take 50 * 28 = 1400 bytes in a node, but
                    // 50 * 24 = 1200 in an uncompressed leaf.
                    stats.NodeBytes += keys * (keySize + 8);
                    stats.NodeFreeBytes += room - keys * (keySize + 8);
                    return;
                }
                const bool compressed = page.Compression() != icNone;
                ++stats.LeafPages;
                stats.LeafKeys += keys;
                stats.LeafBytes += compressed ? page.GetCompressedSize() : keys * (keySize + 4);
                // A compressed leaf is measured by its compressed size only when it holds more
                // keys than GetMaximumKeys; otherwise its free room is reckoned as if its keys
                // were stored in full, so its used and free bytes need not add up to the room.
                stats.LeafFreeBytes += compressed && keys > page.GetMaximumKeys()
                                           ? room - page.GetCompressedSize()
                                           : room - keys * (keySize + 4);
            },
            [](Integer) {});
        return stats;
    });
}

void TDataCursor::GetIndexSpaceStats(Byte slot, Integer& nodePages, Int64& leafKeys, Int64& leafBytes,
                                     Integer& leafPages, Int64& nodeBytes) {
    // Every call walks the whole index again, as nothing is kept between calls.
    const TIndexSpace space = IndexSpace(slot);
    nodePages = space.NodePages;
    leafKeys = space.LeafKeys;
    leafBytes = space.LeafBytes;
    leafPages = space.LeafPages;
    nodeBytes = space.NodeBytes;
}

void TDataCursor::GetIndexFreeSpaceStats(Byte slot, Integer& nodePages, Int64& leafFreeBytes,
                                         Integer& leafPages, Int64& nodeFreeBytes) {
    const TIndexSpace space = IndexSpace(slot);
    nodePages = space.NodePages;
    leafFreeBytes = space.LeafFreeBytes;
    leafPages = space.LeafPages;
    nodeFreeBytes = space.NodeFreeBytes;
}
