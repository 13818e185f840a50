// Full-text indexes: the words of the text-indexed fields of every record in index slot 31, one entry per
// distinct word of a field, kept current by the record writes; the word search over one record's field
// (TEXTSEARCH, TEXTOCCURS); and the set of records holding a set of words, read from the index.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/data_file.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/os_layer.h"

namespace {

constexpr Integer MaxWordLength = 61;

// The number a word list keeps with each word (first offset or occurrences).
Integer NumberOf(const TLocaleStringList& list, int index) {
    return Integer(reinterpret_cast<std::uintptr_t>(list.Objects(index)));
}

} // namespace

bool TDataCursor::IsTextIndexed(Word fieldNumber) const {
    if (!fTable || fieldNumber == 0)
        return false;
    const TIndexDefinition& index = fTable->IndexFile().GetIndexDefinition(FullTextSlot);
    for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i)
        if (index.KeyFields[i] == fieldNumber)
            return true;
    return false;
}

void TDataCursor::CreateWordsList(const AnsiString& tableName, const AnsiString& fieldName, const char* text,
                                  Integer length, TLocaleStringList& list, bool countMode, bool searchMode) {
    GetTextIndexParams();
    list.SetLocaleID(fTable->DataFile().GetLocaleID());
    Session().Engine().BuildWordList(tableName, fieldName, text, std::max<Integer>(length, 0), list, fSpaceChars,
                                     fIncludeChars, countMode, searchMode);
}

bool TDataCursor::IsTextStopWord(const AnsiString& word) {
    if (!fStopWordList) {
        GetTextIndexParams();
        auto list = std::make_unique<TLocaleStringList>();
        list->SetLocaleID(fTable->DataFile().GetLocaleID());
        for (const AnsiString& stop : fStopWords)
            list->Add(stop);
        list->Sort();
        fStopWordList = std::move(list);
    }
    int index;
    return fStopWordList->Find(word, index);
}

bool TDataCursor::TextSearch(Word, const AnsiString& fieldName, const char* search, Integer searchLength,
                             const char* text, Integer textLength) {
    CheckOpen();
    TLocaleStringList words;
    CreateWordsList(fTableName, fieldName, search, searchLength, words, false, true);
    if (words.Count() == 0)
        return true;
    const AnsiString filtered =
        Session().Engine().TextIndexFilter(fTableName, fieldName, AnsiString(text, std::size_t(std::max(textLength, 0))));
    TLocaleStringList found;
    CreateWordsList(fTableName, fieldName, filtered.data(), Integer(filtered.size()), found, false, false);
    for (int i = 0; i < words.Count(); ++i) {
        const AnsiString& word = words.Strings(i);
        if (!word.empty() && word.back() == '*') {
            // A prefix: some word of the field that the index keeps (not a stop word) begins with it.
            const AnsiString prefix = word.substr(0, word.find_last_not_of('*') + 1);
            if (prefix.empty() || word.find_last_not_of('*') == AnsiString::npos)
                continue; // "*" alone asks for nothing
            int at = 0;
            bool any = false;
            if (found.FindPartial(prefix, at, int(prefix.size())))
                for (int j = at; j < found.Count() && !any; ++j) {
                    const AnsiString& candidate = found.Strings(j);
                    if (OSCompareStrings(found.GetLocaleID(), candidate.c_str(), prefix.c_str(), Integer(prefix.size()),
                                         true) != 0)
                        break;
                    any = !IsTextStopWord(candidate);
                }
            if (!any)
                return false;
            continue;
        }
        if (IsTextStopWord(word))
            continue;
        int at;
        if (!found.Find(word, at))
            return false;
    }
    return true;
}

Integer TDataCursor::TextOccurs(Word, const AnsiString& fieldName, const char* search, Integer searchLength,
                                const char* text, Integer textLength) {
    CheckOpen();
    TLocaleStringList words;
    CreateWordsList(fTableName, fieldName, search, searchLength, words, false, true);
    const AnsiString filtered =
        Session().Engine().TextIndexFilter(fTableName, fieldName, AnsiString(text, std::size_t(std::max(textLength, 0))));
    TLocaleStringList counted;
    CreateWordsList(fTableName, fieldName, filtered.data(), Integer(filtered.size()), counted, true, false);
    Integer total = 0;
    for (int i = 0; i < words.Count(); ++i) {
        const AnsiString& word = words.Strings(i);
        if (!word.empty() && word.back() == '*') {
            const AnsiString prefix = word.substr(0, word.find_last_not_of('*') + 1);
            int at = 0;
            if (counted.FindPartial(prefix, at, int(prefix.size())))
                for (int j = at; j < counted.Count(); ++j) {
                    if (OSCompareStrings(counted.GetLocaleID(), counted.Strings(j).c_str(), prefix.c_str(),
                                         Integer(prefix.size()), true) != 0)
                        break;
                    total += NumberOf(counted, j);
                }
            continue;
        }
        int at;
        if (!IsTextStopWord(word) && counted.Find(word, at))
            total += NumberOf(counted, at);
    }
    return total;
}

// The key range of one search word in the full-text index (the current index): the field number, the
// word upper-cased; a trailing "*" makes it a prefix.
static void TextWordKey(Word fieldNumber, const AnsiString& word, Cardinal locale, Byte* key, Integer& prefix) {
    std::memset(key, 0, FullTextKeySize);
    key[0] = 1;
    key[1] = Byte(fieldNumber >> 8);
    key[2] = Byte(fieldNumber & 0xFF);
    AnsiString text = word;
    prefix = 0;
    if (!text.empty() && text.back() == '*') {
        text = text.substr(0, text.find_last_not_of('*') + 1);
        prefix = std::max<Integer>(Integer(text.size()), 0);
    }
    if (text.size() > std::size_t(MaxWordLength))
        text.resize(std::size_t(MaxWordLength));
    std::vector<char> upper(text.begin(), text.end());
    upper.push_back(0);
    OSUpperString(locale, upper.data());
    std::memcpy(key + 3, upper.data(), text.size());
}

// The key range of each search word the index can look for: stop words (which it never holds) and "*"
// alone (which asks for nothing) are passed over.
void TDataCursor::ForEachSearchWordRange(Word fieldNumber, const AnsiString& fieldName, const char* text,
                                         Integer length, const std::function<void(const Byte*, const Byte*)>& visit) {
    TLocaleStringList words;
    CreateWordsList(fTableName, fieldName, text, length, words, false, true);
    const Cardinal locale = fTable->DataFile().GetLocaleID();
    TKeyBuffer low, high;
    for (int i = 0; i < words.Count(); ++i) {
        const AnsiString& item = words.Strings(i);
        const bool isPrefix = !item.empty() && item.back() == '*';
        if (!isPrefix && IsTextStopWord(item))
            continue;
        Integer prefix = 0;
        TextWordKey(fieldNumber, item, locale, low.data(), prefix);
        if (isPrefix && prefix == 0)
            continue;
        BuildRangeFromConstant(eoEQ, ntString, FullTextKeySize - 5, prefix, low.data(), high.data(), false, false);
        visit(low.data(), high.data());
    }
}

void TDataCursor::BuildTextSearchBitmap(TRecordsBitmap& bitmap, Word fieldNumber, const AnsiString& fieldName,
                                        const char* text, Integer length) {
    TRecordsBitmap word;
    word.SetNumOfBits(bitmap.NumOfBits());
    bool first = true;
    ForEachSearchWordRange(fieldNumber, fieldName, text, length, [&](const Byte* low, const Byte* high) {
        CollectRange(low, high, word);
        if (first)
            bitmap.Assign(word);
        else
            bitmap.AndBits(word);
        first = false;
    });
    if (first) {
        // Only stop words: every record holds them as far as the search can tell.
        bitmap.SetBits();
        NavigateNonDeletedRecords(bitmap);
    }
}

Integer TDataCursor::GetTextSearchOptimizationCount(Word fieldNumber, const AnsiString& fieldName, Integer length,
                                                    const char* text) {
    CheckOpen();
    TIndexSwitch keep(*this);
    keep.To(FullTextSlot);
    TRecordsBitmap counted;
    counted.SetNumOfBits(fTable->DataFile().GetPhysicalRecords());
    Integer smallest = -1;
    ForEachSearchWordRange(fieldNumber, fieldName, text, length, [&](const Byte* low, const Byte* high) {
        // The full-text index keeps no key counts: its range is walked.
        CollectRange(low, high, counted);
        const Integer count = counted.GetTotalBitsSet();
        smallest = smallest < 0 ? count : std::min(smallest, count);
    });
    return std::max(smallest, 0);
}
