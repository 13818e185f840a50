// Full-text indexes: the words of the text-indexed fields of every record in index slot 31, one entry per
// distinct word of a field, kept current by the record writes; the word search over one record's field
// (TEXTSEARCH, TEXTOCCURS); and the set of records holding a set of words, read from the index.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_file.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/sort_keys.h"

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

// --- Entries of records ----------------------------------------------------------------------------------

// The entry key of a word: the field number, the word upper-cased (at most 61 characters), the record ID.
static void TextEntryKey(Word fieldNumber, const AnsiString& word, Integer recordID, Cardinal locale, Byte* key) {
    std::memset(key, 0, FullTextKeySize);
    key[0] = 1;
    key[1] = Byte(fieldNumber >> 8);
    key[2] = Byte(fieldNumber & 0xFF);
    std::vector<char> upper(word.begin(), word.begin() + std::min<std::size_t>(word.size(), MaxWordLength));
    const std::size_t length = upper.size();
    upper.push_back(0);
    OSUpperString(locale, upper.data());
    std::memcpy(key + 3, upper.data(), length);
    FlipIntegerBits(recordID, key + 64);
}

// The full-text words of a text by the table's rules, after the engine's text filter.
void TDataCursor::TextWords(const TFieldDefinition& field, const AnsiString& text, TLocaleStringList& words) {
    const AnsiString filtered = Session().Engine().TextIndexFilter(fTableName, field.Name(), text);
    CreateWordsList(fTableName, field.Name(), filtered.data(), Integer(filtered.size()), words, false, false);
}

// Adds (or removes) the entries of the words of the list that the index keeps (not stop words); true
// when any entry changed. A removed word without an entry is passed over.
bool TDataCursor::ChangeTextEntries(const TFieldDefinition& field, const TLocaleStringList& words, Integer recordID,
                                    Integer number, bool add) {
    auto access = Tree(FullTextSlot);
    const Cardinal locale = fTable->DataFile().GetLocaleID();
    TKeyBuffer key;
    bool changed = false;
    for (int i = 0; i < words.Count(); ++i) {
        if (IsTextStopWord(words.Strings(i)))
            continue;
        TextEntryKey(field.FieldNumber, words.Strings(i), recordID, locale, key.data());
        if (add) {
            access.Tree.AddKey(key.data(), number);
        } else {
            if (!access.Tree.SearchKey(key.data(), FullTextKeySize))
                continue;
            access.Tree.RemoveKey(key.data());
        }
        changed = true;
        Probe("text");
    }
    return changed;
}

// The text-indexed fields of the table, each with the texts a write takes its words from: a string
// field's value (none when NULL); for a memo the changed open values of the field (their current value,
// or with saved their value as opened).
// The table's definitions of the full-text index's fields, in the index's order.
void TDataCursor::ForEachTextField(const std::function<void(const TFieldDefinition&)>& visit) const {
    const TIndexDefinition& index = fTable->IndexFile().GetIndexDefinition(FullTextSlot);
    const std::vector<TFieldDefinition>& fields = fTable->DataFile().Fields();
    for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i)
        if (const TFieldDefinition* field = FindFieldByNumber(fields.data(), Integer(fields.size()), index.KeyFields[i]))
            visit(*field);
}

void TDataCursor::ForEachIndexedText(const Byte* record, bool saved,
                                     const std::function<void(const TFieldDefinition&, const AnsiString&)>& visit) {
    ForEachTextField([&](const TFieldDefinition& definition) {
        const TFieldDefinition* field = &definition;
        if (field->DataType == ntString) {
            if (record[field->Offset] != 0)
                visit(*field, StringFieldText(*field, record));
            return;
        }
        for (const TOpenBlob& open : fBlobs) {
            const TBlobBuffer& buffer = *open.Buffer;
            if (buffer.Field.FieldNumber != field->FieldNumber || !buffer.Modified || buffer.OpenMode == BlobOpenCopy)
                continue;
            const std::vector<Byte>& value = saved ? buffer.Saved : buffer.Value;
            visit(*field, AnsiString(value.begin(), value.end()));
        }
    });
}

void TDataCursor::AddTextIndexes(const Byte* record, Integer number) {
    if (!HasTextIndex())
        return;
    ForEachIndexedText(record, false, [&](const TFieldDefinition& field, const AnsiString& text) {
        TLocaleStringList words;
        TextWords(field, text, words);
        ChangeTextEntries(field, words, detail::RecordIDOf(record), number, true);
    });
}

void TDataCursor::RemoveTextIndexes(const Byte* record) {
    if (!HasTextIndex())
        return;
    ForEachIndexedText(record, true, [&](const TFieldDefinition& field, const AnsiString& text) {
        TLocaleStringList words;
        TextWords(field, text, words);
        ChangeTextEntries(field, words, detail::RecordIDOf(record), 0, false);
    });
}

// Only the words that differ between the old and the new text change their entries (all of them when the
// record took another ID).
bool TDataCursor::ModifyTextIndexes(const Byte* newRecord, const Byte* oldRecord, Integer number) {
    if (!HasTextIndex())
        return false;
    const Integer newID = detail::RecordIDOf(newRecord), oldID = detail::RecordIDOf(oldRecord);
    bool changed = false;
    auto change = [&](const TFieldDefinition& field, const AnsiString& newText, const AnsiString& oldText) {
        TLocaleStringList added, removed;
        TextWords(field, newText, added);
        TextWords(field, oldText, removed);
        if (newID == oldID) {
            for (int i = removed.Count() - 1; i >= 0; --i) {
                int at;
                if (added.Find(removed.Strings(i), at)) {
                    added.Delete(at);
                    removed.Delete(i);
                }
            }
        }
        changed = ChangeTextEntries(field, removed, oldID, 0, false) || changed;
        changed = ChangeTextEntries(field, added, newID, number, true) || changed;
    };
    ForEachTextField([&](const TFieldDefinition& field) {
        if (field.DataType == ntString) {
            const bool hasNew = newRecord[field.Offset] != 0, hasOld = oldRecord[field.Offset] != 0;
            if (hasNew || hasOld)
                change(field, hasNew ? StringFieldText(field, newRecord) : AnsiString(),
                       hasOld ? StringFieldText(field, oldRecord) : AnsiString());
            return;
        }
        for (const TOpenBlob& open : fBlobs) {
            const TBlobBuffer& buffer = *open.Buffer;
            if (buffer.Field.FieldNumber == field.FieldNumber && buffer.Modified && buffer.OpenMode != BlobOpenCopy)
                change(field, AnsiString(buffer.Value.begin(), buffer.Value.end()),
                       AnsiString(buffer.Saved.begin(), buffer.Saved.end()));
        }
    });
    return changed;
}

// The words of a stored record's text fields, memos read from their chains.
void TDataCursor::StoredTexts(const Byte* record,
                              const std::function<void(const TFieldDefinition&, const AnsiString&)>& visit) {
    ForEachTextField([&](const TFieldDefinition& field) {
        if (record[field.Offset] == 0)
            return;
        if (field.DataType == ntString) {
            visit(field, StringFieldText(field, record));
            return;
        }
        TExpToken value;
        BlobFieldValue(field, record, &value);
        visit(field, AnsiString(value.AsText(), std::size_t(std::max(value.DataSize - 1, 0))));
    });
}

AnsiString TDataCursor::StringFieldText(const TFieldDefinition& field, const Byte* record) {
    const char* text = reinterpret_cast<const char*>(record + field.Offset + 1);
    return AnsiString(text, strnlen(text, field.DataSize));
}

void TDataCursor::CreateTextIndexes(const Byte* record) {
    CheckOpen();
    if (!HasTextIndex())
        return;
    StoredTexts(record, [&](const TFieldDefinition& field, const AnsiString& text) {
        TLocaleStringList words;
        TextWords(field, text, words);
        ChangeTextEntries(field, words, detail::RecordIDOf(record), detail::RecordNumberOf(record), true);
    });
}

bool TDataCursor::VerifyTextIndexes(const Byte* record) {
    CheckOpen();
    if (!HasTextIndex())
        return true;
    bool sound = true;
    const Cardinal locale = fTable->DataFile().GetLocaleID();
    Reading(false, [&] {
        auto access = Tree(FullTextSlot);
        StoredTexts(record, [&](const TFieldDefinition& field, const AnsiString& text) {
            TLocaleStringList words;
            TextWords(field, text, words);
            TKeyBuffer key;
            for (int i = 0; i < words.Count() && sound; ++i) {
                if (IsTextStopWord(words.Strings(i)))
                    continue;
                TextEntryKey(field.FieldNumber, words.Strings(i), detail::RecordIDOf(record), locale, key.data());
                TIndexPosition position;
                sound = access.Tree.Descend(isSearch, key.data(), FullTextKeySize, false, position) &&
                        position.Valid() && position.RecordNumber() == detail::RecordNumberOf(record);
            }
        });
    });
    return sound;
}

bool TDataCursor::HasTextIndex() const {
    return fTable && fTable->IndexFile().GetIndexDefinition(FullTextSlot).KeyFields[0] != 0;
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
        Reading(false, [&] { CollectRange(low, high, counted); });
        const Integer count = counted.GetTotalBitsSet();
        smallest = smallest < 0 ? count : std::min(smallest, count);
    });
    return std::max(smallest, 0);
}
