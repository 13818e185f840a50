// The string-list classes.

#include "foundation/fn_strlists.h"

#include <cstdint>

#include "foundation/fn_bisect.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// Bisection: compare(index) < 0 when the item at index is smaller than the searched value. With
// firstOfEqual the search goes on to the left after a match.
bool BisectIndexes(int count, const std::function<int(int)>& compare, bool firstOfEqual, int& index) {
    // The index comes back on a miss as well, as the place where the value belongs; AddWithKey
    // inserts there.
    return BisectBy(count, compare, firstOfEqual, index);
}

// The part is a callback so that one loop serves first and second parts alike. The last item gets
// its CR LF too, and an empty list gives an empty text.
AnsiString FirstParts(const TStrings& list, const std::function<AnsiString(int)>& part) {
    AnsiString out;
    for (int i = 0; i < list.Count(); ++i)
        out += part(i) + "\r\n";
    return out;
}

} // namespace

// ---- TUniqList ----

TUniqList::TUniqList() {
    // The duplicates rule works only in a sorted TStringList, so dupIgnore takes effect through
    // SetSorted(true).
    SetDuplicates(dupIgnore);
    SetCaseSensitive(false);
    SetSorted(true);
}

// The old text goes first: if the new one differs only in case, adding it first would be ignored
// as a duplicate. When oldText is absent, newText is still added.
void TUniqList::Replace(const AnsiString& oldText, const AnsiString& newText) {
    Remove(oldText);
    if (!newText.empty()) Add(newText);
}

void TUniqList::Remove(const AnsiString& text) {
    const int i = IndexOf(text);
    if (i >= 0) Delete(i);
}

// ---- TStrIntList ----

int TStrIntList::AddInteger(const AnsiString& s, int value) {
    // The number itself sits in the pointer slot, widened through intptr_t so that negative values
    // survive the round trip. The slot must not be dereferenced or freed as an object.
    return AddObject(s, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(value)));
}

int TStrIntList::GetInteger(int index) const {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Objects(index)));
}

void TStrIntList::PutInteger(int index, int value) {
    SetObjects(index, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(value)));
}

// ---- TString2List, TString3List ----

int TString2List::Add2(const AnsiString& s1, const AnsiString& s2) {
    // Nothing escapes the separator, so a part must not contain character 1 itself.
    return Add(s1 + '\x01' + s2);
}
AnsiString TString2List::rStrings1(int index) const {
    return GetBefore(Strings(index), '\x01');
}
AnsiString TString2List::rStrings2(int index) const {
    return GetAfter(Strings(index), '\x01');
}
AnsiString TString2List::rText1() const {
    return FirstParts(*this, [this](int i) { return rStrings1(i); });
}

int TString3List::Add3(const AnsiString& s1, const AnsiString& s2, const AnsiString& s3) {
    return Add(s1 + '\x01' + s2 + '\x02' + s3);
}
AnsiString TString3List::rStrings1(int index) const {
    return GetBefore(Strings(index), '\x01');
}
AnsiString TString3List::rStrings2(int index) const {
    return GetBetween(Strings(index), '\x01', '\x02');
}
AnsiString TString3List::rStrings3(int index) const {
    return GetAfter(Strings(index), '\x02');
}
AnsiString TString3List::rText1() const {
    return FirstParts(*this, [this](int i) { return rStrings1(i); });
}

// ---- TStrList ----

TStrList::~TStrList() = default;

// Valid are 0 to GetCount() - 1. Insert makes its own check because it also accepts GetCount().
void TStrList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount()) IndexError(index);
}

AnsiString TStrList::Get(int index) const {
    CheckIndex(index);
    return fItems[static_cast<std::size_t>(index)];
}

void TStrList::Put(int index, const AnsiString& s) {
    // Overwriting in place could break the order that the bisection in Find depends on.
    if (fSorted) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    fItems[static_cast<std::size_t>(index)] = s;
    Changed();
}

// Brackets a whole batch: while the update count is above zero the nested Changing and Changed
// calls stay silent, so listeners hear of the batch once.
void TStrList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

void TStrList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStrList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// Sorting and searching both end here. They have to agree on the order, or the bisection would
// miss items that are in the list.
int TStrList::CompareTexts(const AnsiString& a, const AnsiString& b) const {
    return fCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int TStrList::SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return CompareTexts(s1, s2);
}

int TStrList::FindCompareStrings(const AnsiString& item, const AnsiString& s) const {
    return CompareTexts(item, s);
}

void TStrList::Grow() {
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: small fixed steps first, then a
    // quarter more each time, so that long lists are seldom reallocated.
    const int delta = fCapacity > 64 ? fCapacity / 4 : fCapacity > 8 ? 16 : 4;
    SetCapacity(fCapacity + delta);
}

void TStrList::SetCapacity(int newCapacity) {
    // A request below the item count is raised to it, so no item is lost. As reserve never shrinks
    // a vector, a smaller value lowers only the reported capacity.
    if (newCapacity < GetCount()) newCapacity = GetCount();
    fItems.reserve(static_cast<std::size_t>(newCapacity));
    fCapacity = newCapacity;
}

// Checks neither the index nor the sorted flag; callers must pass 0 to GetCount() and, in a sorted
// list, the place Find gave.
void TStrList::InsertItem(int index, const AnsiString& s) {
    Changing();
    if (GetCount() == fCapacity) Grow();
    fItems.insert(fItems.begin() + index, s);
    Changed();
}

// Needs the items in the order of FindCompareStrings and does not test the sorted flag itself.
// Without dupAccept it may stop at any of several equal items.
bool TStrList::Find(const AnsiString& s, int& index) const {
    return BisectIndexes(
        GetCount(), [&](int i) { return FindCompareStrings(fItems[static_cast<std::size_t>(i)], s); },
        fDuplicates == dupAccept, index);
}

int TStrList::AddWithKey(const AnsiString& key, const AnsiString& s) {
    // An unsorted list keeps this start value and appends, without looking at duplicates. A sorted
    // one takes the place from Find: "b" goes to index 1 of "a", "c".
    int index = GetCount();
    if (fSorted && Find(key, index)) {
        // The listed item stays as it is, and its index is the answer; a new value under an
        // existing key is dropped.
        if (fDuplicates == dupIgnore) return index;
        if (fDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(index, s);
    return index;
}

int TStrList::Add(const AnsiString& s) {
    return AddWithKey(s, s);
}

void TStrList::AddStrings(const TStrings& strings) {
    detail::WithinUpdate(*this, [&] {
        for (int i = 0; i < strings.Count(); ++i)
            Add(strings[i]);
    });
}

void TStrList::Clear() {
    // An empty list stays silent: no change events.
    if (fItems.empty()) return;
    Changing();
    fItems.clear();
    fCapacity = 0;
    fItems.shrink_to_fit();
    Changed();
}

void TStrList::Delete(int index) {
    CheckIndex(index);
    Changing();
    fItems.erase(fItems.begin() + index);
    Changed();
}

void TStrList::Exchange(int index1, int index2) {
    // Both indexes are checked before Changing, so a bad one neither raises an event nor swaps
    // anything.
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(fItems[static_cast<std::size_t>(index1)], fItems[static_cast<std::size_t>(index2)]);
    Changed();
}

int TStrList::IndexOf(const AnsiString& s) const {
    if (fSorted) {
        int index;
        // On a miss the index is only an insertion point, so it must not be returned.
        return Find(s, index) ? index : -1;
    }
    // Uses the search comparison rather than plain equality, so that subclasses which compare keys
    // find their items in unsorted lists too.
    for (int i = 0; i < GetCount(); ++i)
        if (FindCompareStrings(fItems[static_cast<std::size_t>(i)], s) == 0) return i;
    return -1;
}

void TStrList::Insert(int index, const AnsiString& s) {
    if (fSorted) throw EStringListError("Operation not allowed on sorted list");
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetCount()) IndexError(index);
    InsertItem(index, s);
}

void TStrList::Move(int curIndex, int newIndex) {
    // On a sorted list this does nothing, while Insert raises an error there.
    if (fSorted || curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    detail::WithinUpdate(*this, [&] {
        // The copy is needed because Delete destroys the item. newIndex counts after the removal:
        // moving 0 to 2 in "a", "b", "c" gives "b", "c", "a".
        const AnsiString s = fItems[static_cast<std::size_t>(curIndex)];
        Delete(curIndex);
        InsertItem(newIndex, s);
    });
}

void TStrList::Sort() {
    // With the flag set the order is already kept by AddWithKey.
    if (fSorted || GetCount() < 2) return;
    Changing();
    QuickSortIndexRange(
        0, GetCount() - 1,
        [this](int a, int b) {
            return SortCompareStrings(fItems[static_cast<std::size_t>(a)],
                                      fItems[static_cast<std::size_t>(b)]);
        },
        [this](int a, int b) {
            std::swap(fItems[static_cast<std::size_t>(a)], fItems[static_cast<std::size_t>(b)]);
        });
    Changed();
}

void TStrList::SetSorted(bool value) {
    if (value == fSorted) return;
    // Sort must run before the flag is set, because it returns at once on a list already marked as
    // sorted.
    if (value) Sort();
    fSorted = value;
}

void TStrList::Replace(const AnsiString& oldText, const AnsiString& newText) {
    // In an unsorted list only the first match is removed, and the new text goes to the end, not
    // to the old place.
    Remove(oldText);
    if (!newText.empty()) Add(newText);
}

void TStrList::Remove(const AnsiString& text) {
    const int i = IndexOf(text);
    if (i >= 0) Delete(i);
}

void TStrList::LoadFromFile(const AnsiString& fileName) {
    detail::WithinUpdate(*this, [&] {
        Clear();
        // Leaves only the lambda; the list has just been cleared, so a missing file ends as an
        // empty list.
        if (!FileExists(fileName)) return;
        TFileStreamEx stream(fileName, fmRead);
        // A failed open shows as a negative handle and is turned into an exception here. The old
        // items are already gone by then.
        if (stream.Handle() < 0) throw EFOpenError(LastJixError);
        LoadFromStream(stream);
    });
}

void TStrList::SaveToFile(const AnsiString& fileName) const {
    TFileStreamEx stream(fileName, fmWrite);
    if (stream.Handle() < 0) throw EFCreateError(LastJixError);
    SaveToStream(stream);
}

// ---- TStr2List ----

AnsiString TStr2List::Key(const AnsiString& item) const {
    // An item without the separator is its own key.
    return GetBefore(item, fSeparator);
}

int TStr2List::Add2(const AnsiString& key, const AnsiString& value) {
    // Searches with the bare key but stores the joined item: with '=' as separator, "b" and "2"
    // search for "b" and store "b=2".
    return AddWithKey(key, key + fSeparator + value);
}

AnsiString TStr2List::rStrings1(int index) const {
    return Key(Strings(index));
}
AnsiString TStr2List::rStrings2(int index) const {
    return GetAfter(Strings(index), fSeparator);
}
AnsiString TStr2List::rText1() const {
    return FirstParts(*this, [this](int i) { return rStrings1(i); });
}
AnsiString TStr2List::rText2() const {
    return FirstParts(*this, [this](int i) { return rStrings2(i); });
}

int TStr2List::SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    // Both texts are whole items here, so both are cut to their keys.
    return CompareTexts(Key(s1), Key(s2));
}

int TStr2List::FindCompareStrings(const AnsiString& item, const AnsiString& s) const {
    // Only the listed item is cut; s must already be a bare key. IndexOf("b") finds "b=2",
    // IndexOf("b=2") does not.
    return CompareTexts(Key(item), s);
}

// ---- TStrToken ----

TStrToken::TStrToken(const AnsiString& text, char separator) {
    // Each separator becomes a line break and SetText does the splitting: "a;;b" gives "a", an
    // empty token and "b".
    SetText(StringReplace(text, AnsiString(1, separator), "\r\n", rfReplaceAll));
}

AnsiString TStrToken::AsString(int index, const AnsiString& def) const {
    if (index < 0 || index >= Count()) return def;
    const AnsiString s = Strings(index);
    // An empty token counts as missing: for "a;;b", index 1 gives def.
    return s.empty() ? def : s;
}

int TStrToken::AsInteger(int index, int def) const {
    if (index < 0 || index >= Count()) return def;
    // Text that is no integer gives def as well, just like an index outside the list.
    return StrToIntDef(Strings(index), def);
}

Currency TStrToken::AsCurrency(int index, Currency def) const {
    if (index < 0 || index >= Count()) return def;
    Currency value;
    // The value is read only after a successful conversion; it is not set before.
    return TryStrToCurr(Strings(index), value) ? value : def;
}

// ---- TQuick ----

TQuick::TQuick(TCompare compare, TObject* compareObj, TExchange exchange, TObject* exchangeObj,
               TFindCompare findCompare, TObject* findObj)
    : fCompare(std::move(compare)), fCompareObj(compareObj), fExchange(std::move(exchange)),
      fExchangeObj(exchangeObj), fFindCompare(std::move(findCompare)), fFindObj(findObj) {}

// Both bounds are inclusive. The exchange callback must swap the very data the compare callback
// reads, since the sort knows items by index only.
void TQuick::Sort(int first, int last) {
    if (first >= last) return;
    QuickSortIndexRange(
        first, last, [this](int a, int b) { return fCompare(fCompareObj, a, b); },
        [this](int a, int b) { fExchange(fExchangeObj, a, b); });
}

bool TQuick::Find(int count, int& index) const {
    // The container must already be in the order the find callback assumes; with equal items any
    // of them may be the match.
    return BisectIndexes(
        count, [this](int i) { return fFindCompare(fFindObj, i); }, false, index);
}
