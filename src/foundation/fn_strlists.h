#pragma once
// String-list classes: a unique sorted list, texts with integers, texts of two or three parts joined by
// control characters, an own string list whose comparisons subclasses can replace, a key/value list, a
// tokenizer, and a quicksort and bisection search over callbacks for other containers.

#include <functional>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"

// Sorted, case-insensitive, duplicates ignored: every text once.
class TUniqList : public TStringList {
public:
    TUniqList();
    // Removes oldText when present and adds newText unless it is empty.
    void Replace(const AnsiString& oldText, const AnsiString& newText);
    void Remove(const AnsiString& text);
};

// Every text carries an integer in its object slot.
class TStrIntList : public TStringList {
public:
    int AddInteger(const AnsiString& s, int value);
    int GetInteger(int index) const;
    void PutInteger(int index, int value);
};

// Items "part1 <char 1> part2".
class TString2List : public TStringList {
public:
    int Add2(const AnsiString& s1, const AnsiString& s2);
    AnsiString rStrings1(int index) const; // the whole item when it has no character 1
    AnsiString rStrings2(int index) const; // empty when it has none
    AnsiString rText1() const;             // every first part followed by CR LF
};

// Items "part1 <char 1> part2 <char 2> part3".
class TString3List : public TStringList {
public:
    int Add3(const AnsiString& s1, const AnsiString& s2, const AnsiString& s3);
    AnsiString rStrings1(int index) const;
    AnsiString rStrings2(int index) const;
    AnsiString rStrings3(int index) const;
    AnsiString rText1() const;
};

// An own list of texts (no objects) with a sorted flag, the duplicates rule and a case-sensitivity switch
// (off by default). Sorting and searching go through SortCompareStrings and FindCompareStrings, which
// subclasses replace.
class TStrList : public TStrings {
public:
    TStrList() = default;
    ~TStrList() override;

    int Add(const AnsiString& s) override;
    void AddStrings(const TStrings& strings) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const AnsiString& s) const override;
    void Insert(int index, const AnsiString& s) override;
    void Move(int curIndex, int newIndex) override;
    void SetCapacity(int newCapacity) override;
    // Loads through the shared-file stream (a locked file is retried); a missing file gives an empty list.
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) const override;

    // Bisection: true when found (under dupAccept the first of equal items), with index at the match or
    // where the text belongs.
    virtual bool Find(const AnsiString& s, int& index) const;
    virtual void Sort();

    void Replace(const AnsiString& oldText, const AnsiString& newText);
    void Remove(const AnsiString& text);

    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates value) { fDuplicates = value; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool value) { fCaseSensitive = value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    int GetCount() const override { return static_cast<int>(fItems.size()); }
    int GetCapacity() const override { return fCapacity; }
    void SetUpdateState(bool updating) override;

    virtual void Changed();
    virtual void Changing();
    virtual int SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const;
    // item: the listed text; s: the searched text.
    virtual int FindCompareStrings(const AnsiString& item, const AnsiString& s) const;
    virtual void InsertItem(int index, const AnsiString& s);

    // Adds under the sorted and duplicates rules, searching with key.
    int AddWithKey(const AnsiString& key, const AnsiString& s);
    // The listed text itself, for subclasses that search or read it in place.
    const AnsiString& Item(int index) const {
        CheckIndex(index);
        return fItems[static_cast<std::size_t>(index)];
    }
    int CompareTexts(const AnsiString& a, const AnsiString& b) const;

private:
    void CheckIndex(int index) const;
    void Grow();

    std::vector<AnsiString> fItems;
    int fCapacity = 0;
    bool fSorted = false;
    TDuplicates fDuplicates = dupIgnore;
    bool fCaseSensitive = false;
};

// Items "key <separator> value"; sorting and searching compare keys only.
class TStr2List : public TStrList {
public:
    explicit TStr2List(char separator = '\x01') : fSeparator(separator) {}
    int Add2(const AnsiString& key, const AnsiString& value);
    AnsiString rStrings1(int index) const;
    AnsiString rStrings2(int index) const;
    AnsiString rText1() const;
    AnsiString rText2() const;

protected:
    int SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    int FindCompareStrings(const AnsiString& item, const AnsiString& s) const override;

private:
    AnsiString Key(const AnsiString& item) const;
    char fSeparator;
};

// The tokens of a text split at a separator (line breaks separate too; a final separator adds nothing).
class TStrToken : public TStrList {
public:
    TStrToken(const AnsiString& text, char separator);
    AnsiString AsString(int index, const AnsiString& def) const; // def when outside or empty
    int AsInteger(int index, int def) const;
    Currency AsCurrency(int index, Currency def) const;
};

// Quicksort and bisection over callbacks.
class TQuick : public TObject {
public:
    using TCompare = std::function<int(TObject* obj, int index1, int index2)>;
    using TExchange = std::function<void(TObject* obj, int index1, int index2)>;
    // Compares the item at index with the searched value: negative when the item is smaller.
    using TFindCompare = std::function<int(TObject* obj, int index)>;

    TQuick(TCompare compare, TObject* compareObj, TExchange exchange, TObject* exchangeObj,
           TFindCompare findCompare, TObject* findObj);
    void Sort(int first, int last);
    bool Find(int count, int& index) const;

private:
    TCompare fCompare;
    TObject* fCompareObj;
    TExchange fExchange;
    TObject* fExchangeObj;
    TFindCompare fFindCompare;
    TObject* fFindObj;
};
