#pragma once
// Services that fit nowhere else: a new UUID, desktop links, an HTTP download with progress and
// cancel, fitting a picture box to a picture's proportions, and a growable array of fixed-size records
// with an optional sorted mode.

#include <functional>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TQuick;

// A new random UUID: 36 characters, lower-case hexadecimal with four hyphens.
AnsiString GetUUID();

// Links are desktop entry files (".desktop") that open the target. The start menu link goes into the
// folder under the user's "Programs" shell folder, the desktop link onto the "Desktop" shell folder.
bool CreateStartMenuLink(const AnsiString& target, const AnsiString& folder, const AnsiString& name);
bool CreateDesktopLink(const AnsiString& target, const AnsiString& name);
// Writes the link file; false on any failure, without a message.
bool CreateLink(const AnsiString& target, const AnsiString& linkFile);

// What a download reports its progress to: the expected size once the headers are in (0 when not
// given), then the number of bytes received.
class TDownloadBar {
public:
    virtual ~TDownloadBar() = default;
    virtual void SetMax(Int64 max) = 0;
    virtual void SetPosition(Int64 position) = 0;
};

// Downloads the address into the file. True only when the whole body arrived: a transfer error, an
// HTTP error status or a body shorter than its Content-Length fails (with a message) and removes the
// file; setting cancel while the transfer runs stops it (false, the part received stays). An output
// file that cannot be made shows "Cannot open output file".
bool DownloadFile(const AnsiString& url, const AnsiString& fileName, TDownloadBar* bar, bool& cancel);

// Gives the box (width and height) the picture's proportions within a square of size; true when the
// picture's size could be read (a picture with a zero side counts as having none: landscape, 1.5).
bool FitImage(const AnsiString& fileName, int& boxWidth, int& boxHeight, int size);

// ---- Records ----

class TStructList : public TObject {
public:
    using TCompareFind = std::function<int(TStructList* list, const void* record)>;
    using TCompareSort = std::function<int(TStructList* list, const void* a, const void* b)>;

    explicit TStructList(TCompareFind compareFind = nullptr, TCompareSort compareSort = nullptr);
    ~TStructList() override;
    TStructList(const TStructList&) = delete;
    TStructList& operator=(const TStructList&) = delete;

    // Record i, or null outside the list or with no record size.
    void* RItems(int index) const;
    int ItemSize() const { return fItemSize; }
    // A change frees every record.
    void WItemSize(int size);
    int Capacity() const { return fCapacity; }
    void WCapacity(int capacity);
    int Count() const { return fCount; }
    // Only shortens.
    void WCount(int count);
    // Four more records of room when full.
    void Grow();
    // A new record (at its sorted place when sorted), or null; the caller fills it.
    void* Add();
    void* Insert(int index);
    // Null when a record with the search key exists and NoDuplicates is set.
    void* InsertSorted();
    // Opens slot index (appending when index >= count); null for a negative index or no record size.
    void* InsertElement(int index);
    void Delete(int index);
    bool Sorted() const { return fSorted; }
    // A change stores the flag and sorts.
    void WSorted(bool sorted);
    void Sort();
    // Bisection with DoCompareFind: the record found, or null; index is its place or the insertion
    // place.
    void* Find();
    void* Find(int& index);

    bool NoDuplicates = false;

protected:
    // Record index against the search key / record a against record b: negative when smaller.
    virtual int DoCompareFind(int index);
    virtual int DoCompareSort(int a, int b);
    void DoExchange(int a, int b);

private:
    std::unique_ptr<char[]> fExchange;
    int fCapacity = 0;
    int fGrowBy = 4;
    bool fSorted = false;
    TCompareFind fCompareFind;
    TCompareSort fCompareSort;
    std::unique_ptr<TQuick> fQuick;
    std::unique_ptr<char[]> fItems;
    int fItemSize = 0;
    int fCount = 0;
};

struct TTwinInts {
    Integer Key;
    Integer Twin;
};

struct TTriInts {
    Integer Key;
    Integer Second;
    Integer Third;
};

// Records of two integers compared by the first.
class TTwinIntsList : public TStructList {
public:
    TTwinIntsList();
    TTwinInts* AddItem(Integer key, Integer twin);
    TTwinInts* InsertItem(int index, Integer key, Integer twin);
    TTwinInts* FindItem(Integer key);
    TTwinInts* FindItem(Integer key, int& index);
    TTwinInts* RTwin(int index) const { return static_cast<TTwinInts*>(RItems(index)); }

    Integer SearchKey = 0;

protected:
    int DoCompareFind(int index) override;
    int DoCompareSort(int a, int b) override;
};

// Records of three integers compared by the first.
class TTriIntsList : public TStructList {
public:
    TTriIntsList();
    TTriInts* AddItem(Integer key, Integer second, Integer third);
    TTriInts* InsertItem(int index, Integer key, Integer second, Integer third);
    TTriInts* FindItem(Integer key);
    TTriInts* FindItem(Integer key, int& index);
    TTriInts* RThree(int index) const { return static_cast<TTriInts*>(RItems(index)); }

    Integer SearchKey = 0;

protected:
    int DoCompareFind(int index) override;
    int DoCompareSort(int a, int b) override;
};
