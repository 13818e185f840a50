#pragma once
// The base object family and the general containers: string lists with the duplicates rule and sorted
// search, pointer and owning object lists, and collections of items that notify their owner.

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

class TStream;

// Root of the class tree. ClassName() answers the most derived class name ("TStringList") unless a class
// overrides it.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    virtual AnsiString ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// An object whose published state can be copied from another object by Assign. A class that knows how
// to take another's state overrides Assign; a class that knows how to give its own to another overrides
// AssignTo. When neither does, EConvertError "Cannot assign a <source> to a <destination>" is raised.
class TPersistent : public TObject {
public:
    virtual void Assign(const TPersistent* source);
    // The object that owns this one (a collection's owner, an item's collection), or null.
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// ---------------------------------------------------------------------------------------------------
// String lists

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of texts, each with a non-owning object pointer. The storage belongs to the subclasses; this
// class builds text forms, name/value access, searching and file transfer on the virtual accessors.
class TStrings : public TPersistent {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    int Count() const { return GetCount(); }
    AnsiString Strings(int index) const { return Get(index); }
    void SetStrings(int index, const AnsiString& s) { Put(index, s); }
    AnsiString operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* obj) { PutObject(index, obj); }
    int Capacity() const { return GetCapacity(); }
    virtual void SetCapacity(int newCapacity);

    // Every item followed by CR LF. Setting splits at CR LF, CR or LF; a final line break adds no item.
    AnsiString Text() const { return GetTextStr(); }
    void SetText(const AnsiString& text) { SetTextStr(text); }
    // Items joined by ',' ; an item with blanks, control characters, commas or quotes is quoted with '"'
    // (quotes inside doubled). Setting also splits at blanks outside quotes.
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& text);
    // Like CommaText with the list's Delimiter and QuoteChar; with StrictDelimiter only the delimiter
    // separates items and blanks are kept.
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& text);
    char Delimiter() const { return fDelimiter; }
    void SetDelimiter(char c) { fDelimiter = c; }
    char QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(char c) { fQuoteChar = c; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool v) { fStrictDelimiter = v; }
    char NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(char c) { fNameValueSeparator = c; }

    // Name/value items "name=value". Names(i) is empty for an item without the separator.
    AnsiString Names(int index) const;
    AnsiString Values(const AnsiString& name) const;
    // Replaces the value of the first item with that name, adds "name=value" when there is none, and
    // deletes the item when the value is empty.
    void SetValues(const AnsiString& name, const AnsiString& value);
    AnsiString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const AnsiString& value);

    virtual int Add(const AnsiString& s);
    virtual int AddObject(const AnsiString& s, TObject* obj);
    void Append(const AnsiString& s) { Add(s); }
    virtual void AddStrings(const TStrings& strings);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void InsertObject(int index, const AnsiString& s, TObject* obj);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual int IndexOf(const AnsiString& s) const;
    virtual int IndexOfName(const AnsiString& name) const;
    virtual int IndexOfObject(const TObject* obj) const;
    // Same count and byte-equal items in the same order.
    bool Equals(const TStrings& strings) const;

    void Assign(const TPersistent* source) override;
    void Assign(const TStrings& source) { Assign(static_cast<const TPersistent*>(&source)); }

    // Nested brackets: change notifications are held back until the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The file and stream forms are Text: the bytes as they are, lines ended by CR LF.
    virtual void LoadFromFile(const AnsiString& fileName);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToFile(const AnsiString& fileName) const;
    virtual void SaveToStream(TStream& stream) const;

protected:
    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* obj);
    virtual int GetCount() const = 0;
    virtual int GetCapacity() const { return GetCount(); }
    virtual AnsiString GetTextStr() const;
    virtual void SetTextStr(const AnsiString& text);
    virtual void SetUpdateState(bool updating);
    // 0 when equal; the base compares without regard to case.
    virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;

    int UpdateCount() const { return fUpdateCount; }
    [[noreturn]] static void Error(const char* fmt, int data);
    [[noreturn]] static void IndexError(int index);

private:
    AnsiString GetDelimited(char delimiter, char quote, bool strict) const;
    void SetDelimited(const AnsiString& text, char delimiter, char quote, bool strict);

    int fUpdateCount = 0;
    char fDelimiter = ',';
    char fQuoteChar = '"';
    char fNameValueSeparator = '=';
    bool fStrictDelimiter = false;
};

namespace detail {
// Runs body inside BeginUpdate/EndUpdate of a list, closing the bracket also when body throws.
template <class List, class Body> void WithinUpdate(List& list, Body&& body) {
    list.BeginUpdate();
    try {
        body();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}
} // namespace detail

// Sorts the items lo..hi of any indexed list in place: compare(a, b) orders the items at two indexes,
// exchange(a, b) swaps them. Quicksort with the middle item as pivot; the pivot is followed by its index
// through exchanges. Stack depth stays logarithmic. Not stable.
void QuickSortIndexRange(int lo, int hi, const std::function<int(int, int)>& compare,
                         const std::function<void(int, int)>& exchange);

class TStringList;
// Compares two items of the list by index: negative, zero or positive.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

// The concrete string list: optionally sorted (then Add places each text and Find/IndexOf search by
// bisection), with a duplicates rule and a case-sensitivity switch (off by default).
class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates value) { fDuplicates = value; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool value);

    // The forms taking an rvalue keep the text's own storage instead of copying it; they follow the same
    // rules. A subclass that overrides one form of Add or Insert overrides the other as well, so that a
    // temporary reaches its code too.
    int Add(const AnsiString& s) override;
    virtual int Add(AnsiString&& s);
    int AddObject(const AnsiString& s, TObject* obj) override;
    virtual int AddObject(AnsiString&& s, TObject* obj);
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const AnsiString& s) override;
    virtual void Insert(int index, AnsiString&& s);
    void InsertObject(int index, const AnsiString& s, TObject* obj) override;
    virtual void InsertObject(int index, AnsiString&& s, TObject* obj);
    void Exchange(int index1, int index2) override;
    // Refused on a sorted list; both indexes are checked before anything moves.
    void Move(int curIndex, int newIndex) override;
    int IndexOf(const AnsiString& s) const override;
    void SetCapacity(int newCapacity) override;

    // Bisection over a sorted list: true when found, with index at the first of the equal items;
    // otherwise index is the place where s belongs.
    virtual bool Find(const AnsiString& s, int& index) const;
    // Both sort only a list that is not flagged sorted (SetSorted(true) sorts before it sets the flag).
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    int GetCount() const override { return static_cast<int>(fItems.size()); }
    int GetCapacity() const override { return static_cast<int>(fItems.capacity()); }
    void SetUpdateState(bool updating) override;
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;

    virtual void Changed();
    virtual void Changing();
    // Every insertion ends in the rvalue form, the one subclasses override; the other stores a copy.
    void InsertItem(int index, const AnsiString& s, TObject* obj) { InsertItem(index, AnsiString(s), obj); }
    virtual void InsertItem(int index, AnsiString&& s, TObject* obj);

private:
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    // Where Add puts s: the end, or its place in a sorted list. False for a duplicate the list ignores
    // (index then at the item found); a refused duplicate raises.
    bool AddPlace(const AnsiString& s, int& index) const;
    // InsertObject's checks: refused on a sorted list, index from 0 to Count.
    void CheckInsert(int index) const;
    void ExchangeItems(int index1, int index2);

    std::vector<Item> fItems;
    TDuplicates fDuplicates = dupIgnore;
    bool fSorted = false;
    bool fCaseSensitive = false;
};

// ---------------------------------------------------------------------------------------------------
// Pointer and object lists

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
using TListSortCompare = std::function<int(void* item1, void* item2)>;

// A list of untyped pointers. Subclasses learn of every addition and removal through Notify. The
// destructor empties the list with this class's Clear and Notify, so a subclass that overrides either
// calls Clear in its own destructor.
class TList : public TObject {
public:
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() override;

    int Count() const { return static_cast<int>(fItems.size()); }
    // Growing fills with null pointers; shrinking deletes the items beyond the new count.
    void SetCount(int newCount);
    int Capacity() const { return static_cast<int>(fItems.capacity()); }
    void SetCapacity(int newCapacity);
    void* Items(int index) const;
    void SetItems(int index, void* item);
    void* operator[](int index) const { return Items(index); }

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; answers its former index or -1.
    int Remove(void* item);
    // Removes the first occurrence without deleting it (lnExtracted); answers it, or null.
    void* Extract(void* item);
    virtual void Clear();
    int IndexOf(const void* item) const;
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    // Removes every null item.
    void Pack();
    void Sort(const TListSortCompare& compare);
    // The raw storage, valid until the next change.
    void* const* List() const { return fItems.data(); }

protected:
    virtual void Notify(void* item, TListNotification action);
    [[noreturn]] static void Error(const char* fmt, int data);
    void CheckIndex(int index) const;

private:
    std::vector<void*> fItems;
};

// A list of objects that deletes them when they leave the list (unless OwnsObjects is false).
class TObjectList : public TList {
public:
    explicit TObjectList(bool ownsObjects = true) : fOwnsObjects(ownsObjects) {}
    ~TObjectList() override;

    bool OwnsObjects() const { return fOwnsObjects; }
    void SetOwnsObjects(bool v) { fOwnsObjects = v; }

    TObject* Items(int index) const { return static_cast<TObject*>(TList::Items(index)); }
    void SetItems(int index, TObject* obj) { TList::SetItems(index, obj); }
    TObject* operator[](int index) const { return Items(index); }
    int Add(TObject* obj) { return TList::Add(obj); }
    void Insert(int index, TObject* obj) { TList::Insert(index, obj); }
    int Remove(TObject* obj) { return TList::Remove(obj); }
    TObject* Extract(TObject* obj) { return static_cast<TObject*>(TList::Extract(obj)); }
    int IndexOf(const TObject* obj) const { return TList::IndexOf(obj); }
    TObject* First() const { return static_cast<TObject*>(TList::First()); }
    TObject* Last() const { return static_cast<TObject*>(TList::Last()); }

protected:
    void Notify(void* item, TListNotification action) override;

private:
    bool fOwnsObjects;
};

// A typed view of an object list for items of class T.
template <class T> class TObjectListOf : public TObjectList {
public:
    using TObjectList::TObjectList;
    T* Items(int index) const { return static_cast<T*>(TObjectList::Items(index)); }
    T* operator[](int index) const { return Items(index); }
    T* First() const { return static_cast<T*>(TObjectList::First()); }
    T* Last() const { return static_cast<T*>(TObjectList::Last()); }
};

// ---------------------------------------------------------------------------------------------------
// Collections

class TCollection;
class TCollectionItem;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };
// Makes a new item of the collection's item class inside the given collection.
using TCollectionItemFactory = std::function<TCollectionItem*(TCollection* collection)>;

// An item that lives in a collection. Creating it with a collection adds it there; deleting it removes
// it. Its ID is unique within the collection for the collection's lifetime.
class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return fCollection; }
    void SetCollection(TCollection* collection);
    int ID() const { return fID; }
    // The position in the collection, -1 when in none. Setting moves the item there.
    int Index() const;
    virtual void SetIndex(int value);
    AnsiString DisplayName() const { return GetDisplayName(); }
    virtual void SetDisplayName(const AnsiString& value);
    TPersistent* GetOwner() const override;

protected:
    // Reports a change of this item (or, with allItems, of the whole collection) to the collection.
    void Changed(bool allItems);
    // The class name unless a subclass names its items.
    virtual AnsiString GetDisplayName() const;

private:
    friend class TCollection;
    TCollection* fCollection = nullptr;
    int fID = 0;
};

// An ordered set of items of one class, made by the factory given to the constructor.
class TCollection : public TPersistent {
public:
    explicit TCollection(TCollectionItemFactory itemClass, TPersistent* owner = nullptr);
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    ~TCollection() override;

    // A factory for items of class T, whose constructor takes the collection.
    template <class T> static TCollectionItemFactory ItemClassOf() {
        return [](TCollection* c) -> TCollectionItem* { return new T(c); };
    }

    int Count() const { return static_cast<int>(fItems.size()); }
    TCollectionItem* Items(int index) const;
    // Copies the state of value into the item at index.
    void SetItems(int index, const TCollectionItem* value);
    TCollectionItem* operator[](int index) const { return Items(index); }
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    const TCollectionItemFactory& ItemClass() const { return fItemClass; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return fUpdateCount; }

    // From another collection: clears this one and adds an item assigned from each of the source's.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return fOwner; }
    TPersistent* Owner() const { return GetOwner(); }

protected:
    // The collection or one item (item non-null) changed; called outside update brackets only.
    virtual void Update(TCollectionItem* item);
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    // Announces a change of the whole collection unless inside an update bracket.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void MoveItem(TCollectionItem* item, int newIndex);

    TCollectionItemFactory fItemClass;
    TPersistent* fOwner;
    std::vector<TCollectionItem*> fItems;
    int fNextID = 0;
    int fUpdateCount = 0;
};
