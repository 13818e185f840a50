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
    auto& localeList = static_cast<TLocaleStringList&>(list);
    return OSCompareStrings(localeList.GetLocaleID(), list[a].c_str(), list[b].c_str(), 0, true);
}

void TLocaleStringList::Sort() { CustomSort(LocaleListSortCompare); }

bool TLocaleStringList::Find(const AnsiString& s, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings((*this)[mid], s);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = low;
    return found;
}

bool TLocaleStringList::FindUsingPartials(const AnsiString& s, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        AnsiString item = (*this)[mid];
        int c;
        if (!item.empty() && item.back() == '*') {
            item.pop_back();
            c = OSCompareStrings(fLocaleID, item.c_str(), s.c_str(), Integer(item.size()), true);
        } else {
            c = CompareStrings(item, s);
        }
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = low;
    return found;
}

bool TLocaleStringList::FindPartial(const AnsiString& s, int& index, int length) const {
    int low = std::max(index, 0), high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = OSCompareStrings(fLocaleID, (*this)[mid].c_str(), s.c_str(), length, true);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = low;
    return found;
}
