// The words and character sets by which text is split into words for the full-text index: the stop
// words, the space characters and the include characters. A table keeps them in the data pages of the
// full-text slot of its index file, a chain of pages linked by their right-page numbers: the stop-word
// count (32 bits), then items of a 32-bit length and that many bytes (each stop word, then the 32 bytes
// of the space characters and of the include characters). No item spans two pages. A table without
// them uses the engine's defaults.

#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_session.h"

namespace {

constexpr Integer CharSetBytes = 32;

// A character set in its stored form: bit c mod 8 of byte c div 8.
void CharSetToBytes(const TCharSet& set, Byte* bytes) {
    std::memset(bytes, 0, CharSetBytes);
    for (std::size_t c = 0; c < 256; ++c)
        if (set.test(c))
            bytes[c / 8] = Byte(bytes[c / 8] | (1 << (c % 8)));
}

TCharSet BytesToCharSet(const Byte* bytes) {
    TCharSet set;
    for (std::size_t c = 0; c < 256; ++c)
        if (bytes[c / 8] & (1 << (c % 8)))
            set.set(c);
    return set;
}

} // namespace

void TDataCursor::GetTextIndexParams() {
    if (fTextParamsLoaded)
        return;
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::GetTextIndexParams(*this);
    ReadTextIndexParams();
    fTextParamsLoaded = true;
}

const std::vector<AnsiString>& TDataCursor::GetTextStopWords() {
    GetTextIndexParams();
    return fStopWords;
}

TCharSet TDataCursor::GetTextSpaceChars() {
    GetTextIndexParams();
    return fSpaceChars;
}

TCharSet TDataCursor::GetTextIncludeChars() {
    GetTextIndexParams();
    return fIncludeChars;
}

void TDataCursor::SetTextIndexParams(const std::vector<AnsiString>* stopWords, const TCharSet& spaceChars,
                                     const TCharSet& includeChars) {
    CheckOpen();
    fStopWords = stopWords ? *stopWords : std::vector<AnsiString>{};
    fSpaceChars = spaceChars;
    fIncludeChars = includeChars;
    fTextParamsLoaded = true;
    fTextParamsModified = true;
}

void TDataCursor::ReadTextIndexParams() {
    Reading(false, [&] {
        fStopWords.clear();
        fSpaceChars.reset();
        fIncludeChars.reset();
        fTextParamsModified = false;
        Integer number = fTable->IndexFile().GetDataRootPageNumber(FullTextSlot);
        if (number == 0) {
            TStringList words;
            Session().Engine().GetDefaultTextIndexParams(words, fSpaceChars, fIncludeChars);
            for (int i = 0; i < words.Count(); ++i)
                fStopWords.push_back(words.Strings(i));
            return;
        }
        TPages pages(*this, *fTable, FullTextSlot);
        const Integer pagesInUse = pages.PagesInUse();
        Integer visited = 0;
        std::vector<Byte> buffer;
        Integer right = 0;
        // Reads the page of the chain into the buffer; a missing page or one of another kind is damage.
        auto load = [&](Integer n) {
            if (n < 1 || n > pagesInUse || ++visited > pagesInUse)
                RaiseError(VANTOR_INDEXCORRUPT);
            TPageData* page = pages.GetPage(n);
            const bool data = page->GetPageType() == ptData;
            if (data) {
                buffer.assign(page->PageData(), page->PageData() + (page->PageSize() - PageHeaderSize));
                right = page->GetRightNumber();
            }
            pages.PutPage(page);
            if (!data)
                RaiseError(VANTOR_INDEXCORRUPT);
        };
        load(number);
        Integer at = 0;
        // The next n bytes, from the next page of the chain when they do not fit in this one.
        auto take = [&](Integer n) -> const Byte* {
            if (n < 0 || n > Integer(buffer.size()))
                RaiseError(VANTOR_INDEXCORRUPT);
            if (at + n > Integer(buffer.size())) {
                if (right == 0)
                    RaiseError(VANTOR_INDEXCORRUPT);
                load(right);
                at = 0;
            }
            const Byte* bytes = buffer.data() + at;
            at += n;
            return bytes;
        };
        auto takeLength = [&] {
            Integer length;
            std::memcpy(&length, take(4), sizeof length);
            return length;
        };
        Integer count;
        std::memcpy(&count, take(4), sizeof count);
        if (count < 0)
            RaiseError(VANTOR_INDEXCORRUPT);
        for (Integer i = 0; i < count; ++i) {
            const Integer length = takeLength();
            const Byte* word = take(length);
            fStopWords.emplace_back(reinterpret_cast<const char*>(word), std::size_t(length));
        }
        for (TCharSet* set : {&fSpaceChars, &fIncludeChars}) {
            if (takeLength() != CharSetBytes)
                RaiseError(VANTOR_INDEXCORRUPT);
            *set = BytesToCharSet(take(CharSetBytes));
        }
    });
}

// Writes the parameters into the chain of data pages (extended with new pages as needed) and the pages
// out with the index file's buffers.
void TDataCursor::WriteTextIndexParams() {
    TDataTable& table = *fTable;
    UnderWriteLock([&] {
        TPages pages(*this, table, FullTextSlot);
        Integer number = table.IndexFile().GetDataRootPageNumber(FullTextSlot);
        TPageData* page = nullptr;
        auto fresh = [&](Integer& n) {
            TPageData* made = pages.NewPage(n);
            made->SetPageType(ptData);
            made->SetModified(true);
            return made;
        };
        if (number == 0) {
            page = fresh(number);
            table.IndexFile().SetDataRootPageNumber(FullTextSlot, number);
        } else {
            page = pages.GetPage(number);
            page->SetPageType(ptData);
        }
        page->SetModified(true);
        const Integer room = page->PageSize() - PageHeaderSize;
        Integer at = 0;
        // Places n bytes, moving to the next page of the chain (or a new one) when they do not fit.
        auto put = [&](const void* bytes, Integer n) {
            n = std::min(n, room);
            if (at + n > room) {
                Integer next = page->GetRightNumber();
                TPageData* following = next != 0 ? pages.GetPage(next) : fresh(next);
                following->SetPageType(ptData);
                following->SetModified(true);
                page->SetRightNumber(next);
                pages.PutPage(page);
                page = following;
                at = 0;
            }
            std::memcpy(page->PageData() + at, bytes, std::size_t(n));
            at += n;
        };
        auto putItem = [&](const void* bytes, Integer n) {
            n = std::min(n, room);
            put(&n, 4);
            put(bytes, n);
        };
        const Integer count = Integer(fStopWords.size());
        put(&count, 4);
        for (const AnsiString& word : fStopWords)
            putItem(word.data(), Integer(word.size()));
        Byte set[CharSetBytes];
        CharSetToBytes(fSpaceChars, set);
        putItem(set, CharSetBytes);
        CharSetToBytes(fIncludeChars, set);
        putItem(set, CharSetBytes);
        pages.PutPage(page);
        table.FlushBuffers(false, false, true, false);
    });
    fTextParamsModified = false;
}
