#pragma once
// A string list sorted and searched with the engine's locale comparison (whole texts, case-insensitive),
// with prefix searches: full-text word lists and stop words.

#include "platform/rtl/classes.h"

class TLocaleStringList : public TStringList {
public:
    TLocaleStringList();

    Cardinal GetLocaleID() const { return fLocaleID; }
    void SetLocaleID(Cardinal id) { fLocaleID = id; }

    bool Find(const AnsiString& s, int& index) const override;
    void Sort() override;
    // As Find, except that an item ending in '*' equals every text that begins with what precedes it.
    virtual bool FindUsingPartials(const AnsiString& s, int& index) const;
    // Binary search over the first `length` characters, with the lower bound starting at the incoming
    // index so a caller can continue behind an earlier position.
    virtual bool FindPartial(const AnsiString& s, int& index, int length) const;

protected:
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;

private:
    template <class TCompare> bool Search(int low, int& index, TCompare compareItem) const;

    Cardinal fLocaleID = 0;
};

// The comparison that TLocaleStringList::Sort uses: items a and b under the list's locale.
int LocaleListSortCompare(TStringList& list, int a, int b);
