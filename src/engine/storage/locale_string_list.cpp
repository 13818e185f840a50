/*
 * Keeps strings ordered by the operating system's locale comparison and looks them up by binary
 * search. All three lookups share Search and differ only in how an item is compared, so the order
 * must come from the same locale ID: after changing it on a filled list, sort again before
 * searching.
 */
#include "engine/storage/locale_string_list.h"

#include "engine/storage/os_layer.h"

TLocaleStringList::TLocaleStringList() {
    SetSorted(true);
    SetDuplicates(dupIgnore);
}

int TLocaleStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    return OSCompareStrings(fLocaleID, s1.c_str(), s2.c_str(), 0, true);
}

int LocaleListSortCompare(TStringList& list, int a, int b) {
    // The cast is valid only for a TLocaleStringList; any other list passed here is undefined
    // behaviour.
    auto& localeList = static_cast<TLocaleStringList&>(list);
    return OSCompareStrings(localeList.GetLocaleID(), list[a].c_str(), list[b].c_str(), 0, true);
}

void TLocaleStringList::Sort() {
    CustomSort(LocaleListSortCompare);
}

// Binary search from the lower bound `low`: true when an item compares equal, with index at the first
// such item; otherwise index is where the text belongs.
template <class TCompare> bool TLocaleStringList::Search(int low, int& index, TCompare compareItem) const {
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = compareItem((*this)[mid]);
        if (c < 0) {
            low = mid + 1;
        } else {
            // An equal item also moves the upper bound down, so the first match wins: for b in a,
            // b, b, c, mid 1 matches, mid 0 is less, and index ends at 1.
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

bool TLocaleStringList::Find(const AnsiString& s, int& index) const {
    return Search(0, index, [&](const AnsiString& item) { return CompareStrings(item, s); });
}

bool TLocaleStringList::FindUsingPartials(const AnsiString& s, int& index) const {
    return Search(0, index, [&](const AnsiString& item) {
        if (item.empty() || item.back() != '*') return CompareStrings(item, s);
        // The star is left out of the compared length: "run*" compares three characters and so
        // equals "running".
        return OSCompareStrings(fLocaleID, item.c_str(), s.c_str(), Integer(item.size() - 1), true);
    });
}

bool TLocaleStringList::FindPartial(const AnsiString& s, int& index, int length) const {
    return Search(std::max(index, 0), index, [&](const AnsiString& item) {
        return OSCompareStrings(fLocaleID, item.c_str(), s.c_str(), length, true);
    });
}
