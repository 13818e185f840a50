/*
 * Gives objects their class names and a way to copy state, and builds string lists, pointer lists
 * and item collections on that base. Text forms, name/value access and searching are written once
 * over virtual accessors such as Get, Put, Insert and Delete, while a vector-backed subclass
 * supplies storage, sort order and change events. Compound changes run inside a counted update
 * bracket, so listeners hear of them once, at the outermost end. Pointer lists report arrivals and
 * departures through Notify, and ownership hangs on that hook. Collection items link themselves in
 * when constructed and unlink when destroyed, so deleting an item is also how it leaves its
 * collection.
 */
#include "platform/rtl/classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace {
// Assign of a list class: a source of the same class replaces the content (cleared, then filled by
// `fill` inside one update bracket); the list itself changes nothing; any other source goes to
// TPersistent::Assign.
template <class List, class Fill> void AssignList(List& list, const TPersistent* source, Fill&& fill) {
    // The cast gives null both for a null source and for one of another class, so both take the
    // fallback. The call there is qualified because a virtual Assign would lead straight back
    // here.
    auto* src = dynamic_cast<const List*>(source);
    if (src == nullptr) {
        list.TPersistent::Assign(source);
        return;
    }
    // Clearing the list would empty the source too if both are the same object, leaving nothing to
    // copy.
    if (src == &list) return;
    detail::WithinUpdate(list, [&] {
        list.Clear();
        fill(*src);
    });
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// TObject, TPersistent

AnsiString TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it must be released with free and not delete.
    // If demangling fails, the raw mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    AnsiString name = (status == 0 && demangled) ? AnsiString(demangled.get()) : AnsiString(mangled);
    // Drop any namespace qualification of the class itself.
    auto tmpl = name.find('<');
    // The search for "::" starts at the first '<' and runs backwards, so qualifiers inside
    // template arguments are not mistaken for the class's own: "ns::TBox<ns::TItem>" becomes
    // "TBox<ns::TItem>". Without a '<' the whole name is searched.
    auto colon = name.rfind("::", tmpl);
    if (colon != AnsiString::npos) name.erase(0, colon + 2);
    return name;
}

// Turns the request round: the destination does not know the source's class, so the source is
// asked to write itself into the destination. A null source has nothing to ask and raises with the
// name "nil".
void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

// The error is raised on the destination, so that AssignError's own ClassName names the target and
// the argument names the source.
void TPersistent::AssignTo(TPersistent* dest) const {
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    AnsiString sourceName = source != nullptr ? source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

// ---------------------------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const char* fmt, int data) {
    throw EStringListError(Format(fmt, {data}));
}

void TStrings::IndexError(int index) {
    Error("List index out of bounds (%d)", index);
}

void TStrings::SetCapacity(int) {}

// Replaces an item for subclasses that have no direct way to do so. The object is fetched before
// Delete, which drops it along with the old text, and the bracket makes the two steps one change.
void TStrings::Put(int index, const AnsiString& s) {
    TObject* obj = GetObject(index);
    detail::WithinUpdate(*this, [&] {
        Delete(index);
        InsertObject(index, s, obj);
    });
}

// A list without object storage answers null for any index, and its PutObject counterpart drops
// what it is given.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const AnsiString& s) {
    int index = GetCount();
    Insert(index, s);
    return index;
}

// The object goes to the index Add returned, not to the end, because an overriding Add may place
// the text elsewhere.
int TStrings::AddObject(const AnsiString& s, TObject* obj) {
    int index = Add(s);
    PutObject(index, obj);
    return index;
}

void TStrings::AddStrings(const TStrings& strings) {
    detail::WithinUpdate(*this, [&] {
        // The count is read once, before anything is added. Adding a list to itself would
        // otherwise chase its own growing end.
        int n = strings.Count();
        for (int i = 0; i < n; ++i)
            AddObject(strings.Get(i), strings.GetObject(i));
    });
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* obj) {
    Insert(index, s);
    PutObject(index, obj);
}

void TStrings::Exchange(int index1, int index2) {
    detail::WithinUpdate(*this, [&] {
        AnsiString s = Get(index1);
        TObject* obj = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, obj);
    });
}

// newIndex is the position after the item has been taken out: moving 0 to 2 in A, B, C first
// leaves B, C, then inserts at 2 to give B, C, A.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    detail::WithinUpdate(*this, [&] {
        AnsiString s = Get(curIndex);
        TObject* obj = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, obj);
    });
}

// Equality is whatever CompareStrings says, so a subclass changes the case rule here and in
// IndexOfName by overriding that one method.
int TStrings::IndexOf(const AnsiString& s) const {
    int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const {
    int n = GetCount();
    for (int i = 0; i < n; ++i) {
        AnsiString s = Get(i);
        // The first separator ends the name, so "a=b=c" has the name "a" and the value "b=c".
        // Items without a separator never match, not even an empty name.
        auto p = s.find(fNameValueSeparator);
        if (p != AnsiString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
    int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// Compares raw bytes and not through CompareStrings, so "A" and "a" differ here even in a list
// whose searches ignore case. The attached objects play no part.
bool TStrings::Equals(const TStrings& strings) const {
    int n = GetCount();
    if (n != strings.GetCount()) return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != strings.Get(i)) return false;
    return true;
}

void TStrings::Assign(const TPersistent* source) {
    // Only the settings held by TStrings travel with the items. The sort flag, duplicates rule and
    // case switch of a TStringList stay as the destination has them, and its own AddObject applies
    // them to the incoming texts.
    AssignList(*this, source, [this](const TStrings& src) {
        fDelimiter = src.fDelimiter;
        fQuoteChar = src.fQuoteChar;
        fNameValueSeparator = src.fNameValueSeparator;
        fStrictDelimiter = src.fStrictDelimiter;
        AddStrings(src);
    });
}

void TStrings::BeginUpdate() {
    // The hook runs before the counter rises, because TStringList::Changing stays silent unless
    // the count is zero. Swapping the two lines would lose the event that announces the change.
    if (fUpdateCount == 0) SetUpdateState(true);
    ++fUpdateCount;
}

// The counter drops before the hook runs, so Changed sees zero and fires. An EndUpdate without a
// matching BeginUpdate is ignored and cannot drive the counter negative.
void TStrings::EndUpdate() {
    if (fUpdateCount <= 0) return;
    --fUpdateCount;
    if (fUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return AnsiCompareText(s1, s2);
}

AnsiString TStrings::GetTextStr() const {
    AnsiString result;
    int n = GetCount();
    for (int i = 0; i < n; ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

// Each pass takes the text up to a line break, then steps over one CR and one LF if present, so CR
// LF counts as a single break. "a\r\n\nb" gives "a", an empty item and "b", while "a\r\n" gives
// just "a" because the loop ends with the text.
void TStrings::SetTextStr(const AnsiString& text) {
    detail::WithinUpdate(*this, [&] {
        Clear();
        size_t i = 0;
        const size_t n = text.size();
        while (i < n) {
            size_t start = i;
            while (i < n && text[i] != '\r' && text[i] != '\n')
                ++i;
            Add(text.substr(start, i - start));
            if (i < n && text[i] == '\r') ++i;
            if (i < n && text[i] == '\n') ++i;
        }
    });
}

AnsiString TStrings::Names(int index) const {
    AnsiString s = Get(index);
    auto p = s.find(fNameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::Values(const AnsiString& name) const {
    int i = IndexOfName(name);
    if (i < 0) return AnsiString();
    AnsiString s = Get(i);
    // IndexOfName matches only items that hold a separator, so find cannot fail here. A missing
    // name and a name with an empty value both answer an empty string.
    return s.substr(s.find(fNameValueSeparator) + 1);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
    int i = IndexOfName(name);
    if (!value.empty()) {
        // An empty item is added first to obtain an index, so that new and existing names share
        // the same Put.
        if (i < 0) i = Add(AnsiString());
        Put(i, name + fNameValueSeparator + value);
    } else if (i >= 0) {
        Delete(i);
    }
}

AnsiString TStrings::ValueFromIndex(int index) const {
    AnsiString s = Get(index);
    auto p = s.find(fNameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

// A negative index adds a new item, which has no name and so becomes "=value". An empty value
// deletes the item at the index, or does nothing when the index is negative.
void TStrings::SetValueFromIndex(int index, const AnsiString& value) {
    if (!value.empty()) {
        if (index < 0) index = Add(AnsiString());
        Put(index, Names(index) + fNameValueSeparator + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

AnsiString TStrings::CommaText() const {
    return GetDelimited(',', '"', false);
}

void TStrings::SetCommaText(const AnsiString& text) {
    SetDelimited(text, ',', '"', false);
}

AnsiString TStrings::DelimitedText() const {
    return GetDelimited(fDelimiter, fQuoteChar, fStrictDelimiter);
}

void TStrings::SetDelimitedText(const AnsiString& text) {
    SetDelimited(text, fDelimiter, fQuoteChar, fStrictDelimiter);
}

AnsiString TStrings::GetDelimited(char delimiter, char quote, bool strict) const {
    int n = GetCount();
    // One empty item would otherwise be written as empty text, which reads back as a list with no
    // items. A pair of quotes keeps the two cases apart.
    if (n == 1 && Get(0).empty()) return AnsiString(2, quote);
    AnsiString result;
    for (int i = 0; i < n; ++i) {
        AnsiString s = Get(i);
        bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char ch) {
            // Plain char may be signed, so accented letters from 0x80 up could compare as negative
            // and pass for blanks. The unsigned copy prevents that.
            auto c = static_cast<unsigned char>(ch);
            return ch == quote || ch == delimiter || c == 0 || (!strict && c <= ' ');
        });
        if (needsQuotes) {
            AnsiString q(1, quote);
            for (char ch : s) {
                // Quotes inside the item are doubled, so with '"' as the quote the item say "x" is
                // written as "say ""x""", which SetDelimited turns back into the same text.
                q += ch;
                if (ch == quote) q += ch;
            }
            q += quote;
            s = q;
        }
        if (i > 0) result += delimiter;
        result += s;
    }
    return result;
}

// Clears the list and then reads one item per round, quoted or plain, followed by optional blanks
// and at most one delimiter. Outside strict mode a blank also ends a plain item: the text a "b,c",
// with its trailing comma gives three items, namely a, then b,c, then an empty one.
void TStrings::SetDelimited(const AnsiString& text, char delimiter, char quote, bool strict) {
    // Outside strict mode every control byte is a blank, NUL included: an unquoted item ends at the
    // first of them, and the skipper must pass over each one, or a NUL would end items without the
    // parser ever moving on.
    auto isBlank = [&](size_t i) { return !strict && static_cast<unsigned char>(text[i]) <= ' '; };
    detail::WithinUpdate(*this, [&] {
        Clear();
        const size_t n = text.size();
        size_t i = 0;
        while (i < n && isBlank(i))
            ++i;
        while (i < n) {
            AnsiString item;
            if (text[i] == quote) {
                // A quoted item runs to the closing quote; a doubled quote stands for one.
                ++i;
                // If the closing quote is missing, the item simply runs to the end of the text.
                while (i < n) {
                    if (text[i] == quote) {
                        if (i + 1 < n && text[i + 1] == quote) {
                            item += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text[i++];
                }
            } else {
                size_t start = i;
                while (i < n && text[i] != delimiter && (strict || static_cast<unsigned char>(text[i]) > ' '))
                    ++i;
                item = text.substr(start, i - start);
            }
            Add(item);
            // Blanks before a delimiter are skipped first, so "a , b" gives two items and not an
            // extra empty one. No delimiter is required after an item: outside strict mode, blanks
            // alone separate two.
            while (i < n && isBlank(i))
                ++i;
            // Just one delimiter is consumed, so "a,,b" yields an empty item in the middle. A
            // delimiter at the very end adds the last empty item here, since the outer loop would
            // stop before reading it.
            if (i < n && text[i] == delimiter) {
                ++i;
                if (i == n) Add(AnsiString());
                while (i < n && isBlank(i))
                    ++i;
            }
        }
    });
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
    detail::WithinUpdate(*this, [&] {
        // Loading starts at the stream's current position, not at its beginning. With nothing left
        // to read the text is empty, and the list is cleared.
        Int64 size = stream.Size() - stream.Position();
        AnsiString text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        // The buffer is cut to the number of bytes Read reports, so a short read leaves no
        // trailing NULs in the last item.
        if (size > 0) text.resize(static_cast<size_t>(stream.Read(text.data(), size)));
        SetTextStr(text);
    });
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TStrings::SaveToStream(TStream& stream) const {
    AnsiString text = GetTextStr();
    stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

// ---------------------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
    // Only the event handlers are dropped; the objects attached to the texts are not deleted, as
    // the list does not own them.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) IndexError(index);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// TStrings calls this with the counter at zero at both ends of the outermost bracket, which is why
// Changing and Changed get through their own test of UpdateCount here.
void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return fCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

AnsiString TStringList::Get(int index) const {
    CheckIndex(index);
    return fItems[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const AnsiString& s) {
    // Replacing a text in place could break the order on which Find's bisection depends. PutObject
    // has no such check, because objects do not affect the order.
    if (fSorted) Error("Operation not allowed on sorted list", 0);
    CheckIndex(index);
    Changing();
    fItems[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return fItems[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* obj) {
    CheckIndex(index);
    Changing();
    fItems[static_cast<size_t>(index)].object = obj;
    Changed();
}

void TStringList::SetCapacity(int newCapacity) {
    // A capacity below the item count is refused. One that lies between the count and the present
    // capacity has no effect, since reserve does not shrink the vector.
    if (newCapacity < GetCount()) Error("List capacity out of bounds (%d)", newCapacity);
    fItems.reserve(static_cast<size_t>(newCapacity));
}

int TStringList::Add(const AnsiString& s) {
    return AddObject(s, nullptr);
}

int TStringList::Add(AnsiString&& s) {
    return AddObject(std::move(s), nullptr);
}

// An unsorted list appends without looking, so the duplicates rule acts on sorted lists only. On a
// sorted list Find sets the index whether or not it succeeds, and an accepted duplicate goes in
// front of its equals.
bool TStringList::AddPlace(const AnsiString& s, int& index) const {
    if (!fSorted) {
        index = GetCount();
    } else if (Find(s, index)) {
        switch (fDuplicates) {
        case dupIgnore:
            return false;
        case dupError:
            // Error does not return, so control cannot fall through into the accepting case.
            Error("String list does not allow duplicates", 0);
        case dupAccept:
            break;
        }
    }
    return true;
}

// When a duplicate is ignored, the result is the index of the item already there, and obj is not
// stored: that item keeps its own object.
int TStringList::AddObject(const AnsiString& s, TObject* obj) {
    int index;
    if (AddPlace(s, index)) InsertItem(index, s, obj);
    return index;
}

int TStringList::AddObject(AnsiString&& s, TObject* obj) {
    int index;
    // The text is moved from only after AddPlace has agreed, so an ignored duplicate leaves the
    // caller's string intact.
    if (AddPlace(s, index)) InsertItem(index, std::move(s), obj);
    return index;
}

// Expects an index already checked by AddPlace or CheckInsert. Changing is raised while the list
// still has its old content, Changed once the new item is in.
void TStringList::InsertItem(int index, AnsiString&& s, TObject* obj) {
    Changing();
    fItems.insert(fItems.begin() + index, Item{std::move(s), obj});
    Changed();
}

void TStringList::Insert(int index, const AnsiString& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::Insert(int index, AnsiString&& s) {
    InsertObject(index, std::move(s), nullptr);
}

void TStringList::CheckInsert(int index) const {
    if (fSorted) Error("Operation not allowed on sorted list", 0);
    // Unlike CheckIndex, this lets the index equal the count, which means appending.
    if (index < 0 || index > GetCount()) IndexError(index);
}

void TStringList::InsertObject(int index, const AnsiString& s, TObject* obj) {
    CheckInsert(index);
    InsertItem(index, s, obj);
}

void TStringList::InsertObject(int index, AnsiString&& s, TObject* obj) {
    CheckInsert(index);
    InsertItem(index, std::move(s), obj);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    fItems.erase(fItems.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list is no change, so no events are raised.
    if (fItems.empty()) return;
    Changing();
    fItems.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    // Both indexes are checked before Changing, so a bad one raises without an event or a
    // half-done swap.
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

void TStringList::ExchangeItems(int index1, int index2) {
    std::swap(fItems[static_cast<size_t>(index1)], fItems[static_cast<size_t>(index2)]);
}

void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    if (fSorted) Error("Operation not allowed on sorted list", 0);
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Changing();
    Item item = std::move(fItems[static_cast<size_t>(curIndex)]);
    fItems.erase(fItems.begin() + curIndex);
    // After the erase one item fewer remains, so a newIndex at the old last position is now the
    // end of the vector, which insert accepts.
    fItems.insert(fItems.begin() + newIndex, std::move(item));
    Changed();
}

int TStringList::IndexOf(const AnsiString& s) const {
    int index;
    if (fSorted) return Find(s, index) ? index : -1;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (CompareStrings(fItems[i].text, s) == 0) return static_cast<int>(i);
    return -1;
}

// Needs a list ordered by the same CompareStrings it uses. In A, B, B, C a search for "B" hits
// index 1, sets hi to 0, finds "A" smaller and ends with lo at 1, the first "B". A search for "BB"
// ends at 3, where it would be inserted.
bool TStringList::Find(const AnsiString& s, int& index) const {
    bool found = false;
    int lo = 0;
    int hi = GetCount() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareStrings(fItems[static_cast<size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // Keep going left on a match so the first of several equal items is found.
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

void TStringList::SetSorted(bool value) {
    if (fSorted == value) return;
    // Sorting comes before the flag, because CustomSort returns at once on a list flagged as
    // sorted. Clearing the flag leaves the items in their current order.
    if (value) Sort();
    fSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (fCaseSensitive == value) return;
    fCaseSensitive = value;
    // A sorted list must follow the new order, or Find would search a list out of order. Sort only
    // works on a list not flagged sorted, so the flag is lifted around it.
    if (fSorted) {
        fSorted = false;
        try {
            Sort();
        } catch (...) {
            // The flag goes back up even when a comparison or an event handler throws, so the list
            // does not silently turn into an unsorted one.
            fSorted = true;
            throw;
        }
        fSorted = true;
    }
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.fItems[static_cast<size_t>(a)].text,
                                   list.fItems[static_cast<size_t>(b)].text);
    });
}

// The callback receives the list and two indexes, so it must not add, remove or reorder items
// while the sort is running.
void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (fSorted || GetCount() < 2) return;
    Changing();
    // The comparison works on item indexes of the live list, so the items are sorted in place.
    QuickSortIndexRange(
        0, GetCount() - 1, [&](int a, int b) { return compare(*this, a, b); },
        [this](int a, int b) { ExchangeItems(a, b); });
    Changed();
}

void QuickSortIndexRange(int lo, int hi, const std::function<int(int, int)>& compare,
                         const std::function<void(int, int)>& exchange) {
    while (lo < hi) {
        int i = lo;
        int j = hi;
        // The pivot is an index, not a copy of the item. In 3, 1, 2 it starts at 1; swapping 0 and
        // 1 gives 1, 3, 2 and moves the pivot to 0, so later comparisons still use the value 1.
        int pivot = lo + (hi - lo) / 2;
        do {
            // The scans have no bounds check and rely on compare answering zero for an item
            // against itself and ordering the items consistently. Otherwise i or j could run
            // outside lo..hi.
            while (compare(i, pivot) < 0)
                ++i;
            while (compare(j, pivot) > 0)
                --j;
            if (i <= j) {
                // An item is not swapped with itself, but i and j still step past it below, which
                // is what ends the loop.
                if (i != j) exchange(i, j);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part, loop over the larger, to bound the stack depth.
        if (j - lo < hi - i) {
            if (lo < j) QuickSortIndexRange(lo, j, compare, exchange);
            lo = i;
        } else {
            if (i < hi) QuickSortIndexRange(i, hi, compare, exchange);
            hi = j;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// TList, TObjectList

TList::~TList() {
    Clear();
}

void TList::Error(const char* fmt, int data) {
    throw EListError(Format(fmt, {data}));
}

void TList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
}

void TList::Notify(void*, TListNotification) {}

// Nulls added by growing raise no Notify. Shrinking goes through Delete from the end, so each
// non-null item dropped is reported and, in an owning list, destroyed.
void TList::SetCount(int newCount) {
    if (newCount < 0) Error("List count out of bounds (%d)", newCount);
    if (newCount > Count()) {
        fItems.resize(static_cast<size_t>(newCount), nullptr);
    } else {
        for (int i = Count() - 1; i >= newCount; --i)
            Delete(i);
    }
}

void TList::SetCapacity(int newCapacity) {
    if (newCapacity < Count()) Error("List capacity out of bounds (%d)", newCapacity);
    fItems.reserve(static_cast<size_t>(newCapacity));
}

void* TList::Items(int index) const {
    CheckIndex(index);
    return fItems[static_cast<size_t>(index)];
}

void TList::SetItems(int index, void* item) {
    CheckIndex(index);
    void* old = fItems[static_cast<size_t>(index)];
    // Storing the same pointer again must do nothing, or an owning list would delete the object it
    // still holds.
    if (old == item) return;
    // The new pointer is stored before the old one is reported, as the lnDeleted notice may free
    // the old object and the list must no longer refer to it.
    fItems[static_cast<size_t>(index)] = item;
    if (old != nullptr) Notify(old, lnDeleted);
    if (item != nullptr) Notify(item, lnAdded);
}

int TList::Add(void* item) {
    fItems.push_back(item);
    if (item != nullptr) Notify(item, lnAdded);
    return Count() - 1;
}

void TList::Insert(int index, void* item) {
    if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
    fItems.insert(fItems.begin() + index, item);
    if (item != nullptr) Notify(item, lnAdded);
}

void TList::Delete(int index) {
    CheckIndex(index);
    void* item = fItems[static_cast<size_t>(index)];
    // The pointer leaves the vector before Notify, so code run by an object's destructor does not
    // find the dying object in the list.
    fItems.erase(fItems.begin() + index);
    if (item != nullptr) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void* TList::Extract(void* item) {
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    void* result = fItems[static_cast<size_t>(index)];
    // Erases directly instead of calling Delete, because Delete would report lnDeleted and an
    // owning list would destroy the object the caller asked to keep.
    fItems.erase(fItems.begin() + index);
    Notify(result, lnExtracted);
    return result;
}

void TList::Clear() {
    // Remove from the end so each notification sees a consistent list.
    while (!fItems.empty())
        Delete(Count() - 1);
    fItems.shrink_to_fit();
}

int TList::IndexOf(const void* item) const {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

void TList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    // No Notify here or in Move: the order changes, but no item enters or leaves the list.
    std::swap(fItems[static_cast<size_t>(index1)], fItems[static_cast<size_t>(index2)]);
}

void TList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void* item = fItems[static_cast<size_t>(curIndex)];
    fItems.erase(fItems.begin() + curIndex);
    fItems.insert(fItems.begin() + newIndex, item);
}

// Null items raised no notice when they were added, so dropping them raises none either.
void TList::Pack() {
    fItems.erase(std::remove(fItems.begin(), fItems.end(), nullptr), fItems.end());
}

void TList::Sort(const TListSortCompare& compare) {
    // Stable, so items that compare equal keep their relative order, unlike in
    // QuickSortIndexRange. The comparison must be a consistent ordering, as the standard sort
    // requires.
    std::stable_sort(fItems.begin(), fItems.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

TObjectList::~TObjectList() {
    // The base destructor cannot reach this class's Notify any more, so owned objects go here.
    Clear();
}

void TObjectList::Notify(void* item, TListNotification action) {
    // The cast from void* is valid only if the pointer was stored as a TObject*. The typed Add,
    // Insert and SetItems ensure this by converting before the pointer loses its type.
    if (fOwnsObjects && action == lnDeleted) delete static_cast<TObject*>(item);
    TList::Notify(item, action);
}

// ---------------------------------------------------------------------------------------------------
// TCollectionItem, TCollection

TCollectionItem::TCollectionItem(TCollection* collection) {
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
    SetCollection(nullptr);
}

// Leaves the old collection before entering the new one. RemoveItem and InsertItem set
// fCollection, and InsertItem also hands out a new ID, so an item that changes collections does
// not keep its old one.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (fCollection == collection) return;
    if (fCollection != nullptr) fCollection->RemoveItem(this);
    if (collection != nullptr) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (fCollection == nullptr) return -1;
    const auto& items = fCollection->fItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int value) {
    if (fCollection == nullptr || value == Index()) return;
    fCollection->MoveItem(this, value);
    // Moving one item shifts the positions of others, so the whole collection is reported as
    // changed.
    Changed(true);
}

// The base has nowhere to keep a name: the text is ignored and just the change notice is sent.
void TCollectionItem::SetDisplayName(const AnsiString&) {
    Changed(false);
}

AnsiString TCollectionItem::GetDisplayName() const {
    return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const {
    return fCollection;
}

// Update receives null for a change to the whole collection, or this item for a change to it
// alone. Inside a bracket nothing is sent, and the outermost EndUpdate reports the whole
// collection instead.
void TCollectionItem::Changed(bool allItems) {
    if (fCollection == nullptr || fCollection->fUpdateCount != 0) return;
    fCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemFactory itemClass, TPersistent* owner)
    : fItemClass(std::move(itemClass)), fOwner(owner) {}

TCollection::~TCollection() {
    // No notifications while tearing down: the subclass part is already gone.
    fUpdateCount = 1;
    // Each deleted item removes itself from fItems through its destructor, which is what brings
    // this loop to an end.
    while (!fItems.empty())
        delete fItems.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return fItems[static_cast<size_t>(index)];
}

void TCollection::SetItems(int index, const TCollectionItem* value) {
    Items(index)->Assign(value);
}

TCollectionItem* TCollection::Add() {
    // The item's constructor inserts it into this collection; the change is reported once the item is
    // whole, since an owner reading it from inside its base constructor would see its own members unset.
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = fItemClass(this);
    } catch (...) {
        // The counter is lowered directly because EndUpdate would announce a change that did not
        // succeed. If a derived item's constructor threw, the base destructor has already unlinked
        // the item.
        --fUpdateCount;
        throw;
    }
    EndUpdate();
    return item;
}

// The item is appended first and then moved, so outside a bracket a listener may get two updates:
// one for the addition and one for the new position.
TCollectionItem* TCollection::Insert(int index) {
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = Items(index);
    // cnDeleting goes out while the item is still whole. The cnExtracting that follows comes from
    // the base destructor, when the item's derived part is already gone.
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (fItems.empty()) return;
    detail::WithinUpdate(*this, [&] {
        while (!fItems.empty()) {
            TCollectionItem* item = fItems.back();
            Notify(item, cnDeleting);
            delete item;
        }
    });
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : fItems)
        if (item->fID == id) return item;
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++fUpdateCount;
}

// The outermost call reports a change whether or not anything was altered inside the bracket.
void TCollection::EndUpdate() {
    if (fUpdateCount <= 0) return;
    --fUpdateCount;
    Changed();
}

void TCollection::Changed() {
    if (fUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Assign(const TPersistent* source) {
    AssignList(*this, source, [this](const TCollection& src) {
        // New items come from this collection's own factory and get fresh IDs; each then takes
        // over the source item's state through its own Assign.
        for (TCollectionItem* item : src.fItems)
            Add()->Assign(item);
    });
}

void TCollection::InsertItem(TCollectionItem* item) {
    fItems.push_back(item);
    item->fCollection = this;
    // The counter only rises, and Clear does not reset it, so the ID of a removed item is not
    // handed out again by this collection.
    item->fID = fNextID++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    // The notice precedes the removal, so a handler can still ask the item for its Index and
    // Collection.
    Notify(item, cnExtracting);
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it != fItems.end()) fItems.erase(it);
    item->fCollection = nullptr;
    Changed();
}

// Called through SetIndex by an item that is in this collection, so the find succeeds. The range
// is checked before the erase, and newIndex is the final position. Reporting the change is left to
// the caller.
void TCollection::MoveItem(TCollectionItem* item, int newIndex) {
    int n = Count();
    if (newIndex < 0 || newIndex >= n) throw EListError(Format("List index out of bounds (%d)", {newIndex}));
    auto it = std::find(fItems.begin(), fItems.end(), item);
    fItems.erase(it);
    fItems.insert(fItems.begin() + newIndex, item);
}
