#pragma once
// Helpers shared by the parts of the table cursor: the page access of one index and the read lock of
// one read operation.

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/lock_file.h"

class TDataCursor::TPages : public TIndexPageSource {
public:
    TPages(TDataCursor& cursor, TDataTable& table, Byte slot);
    Integer RootPageNumber() override;
    void SetRootPageNumber(Integer number) override;
    TPageData* GetPage(Integer number) override;
    void PutPage(TPageData* page) override;
    TPageData* NewPage(Integer& number) override;
    void FreePage(TPageData* page, Integer number) override;
    Integer PagesInUse() override;
    [[noreturn]] void RaiseError(Word code) override;
    void PrefetchPageEntry(Integer number) override;
    void PrefetchPageHead(Integer number) override;
    void KeysChanging() override { ++fTable.KeyChanges; }

private:
    TDataCursor& fCursor;
    TDataTable& fTable;
    Byte fSlot;
};

// Takes the table read lock for one read operation (unless the cursor is exclusive or takes no locks),
// which brings the cursor up to date when others changed the table, and releases it at the end. A step
// of a walk (next, prior, the current record) takes it only under strict change detection; otherwise
// it compares the table's update stamps with the cursor's, which shows the changes made through this
// process at once and those of other processes at the walk's next positioning.
class TDataCursor::TReadLock {
public:
    explicit TReadLock(TDataCursor& cursor, bool step = false);
    ~TReadLock();
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    TDataCursor& fCursor;
    bool fHeld = false;
};

// Thrown by a page or record fetch when the table's cache found the table changed by another process
// (and dropped its buffers): the read starts again from the root.
struct TRestartRead {};

// A flag given a value for the length of a scope, then its old value again.
struct TFlagValue {
    TFlagValue(bool& flag, bool value) : Flag(flag), Was(flag) { flag = value; }
    ~TFlagValue() { Flag = Was; }
    TFlagValue(const TFlagValue&) = delete;
    TFlagValue& operator=(const TFlagValue&) = delete;
    bool& Flag;
    bool Was;
};

// Runs a read under its read lock; a read that meets a change by another process starts again after
// the cursor caught up with it (by then the read lock is held, so it does not happen twice in a row).
template <class F>
decltype(auto) TDataCursor::Reading(bool step, F&& body) {
    TFlagValue inRead(fInRead, true);
    ++fMoveSerial;
    TReadLock lock(*this, step);
    for (int attempt = 0;; ++attempt) {
        try {
            return body();
        } catch (const TRestartRead&) {
            if (attempt >= 8)
                RaiseError(VANTOR_INDEXCORRUPT);
            CatchUp();
        }
    }
}

// The working room of StoreTogether (and of key removals done together), kept by the cursor from one
// batch to the next.
struct TDataCursor::TAppendBatch {
    // The first eight bytes of a key read as one number (which orders as the bytes do), and the key's
    // place in the batch.
    struct TEntry {
        std::uint64_t Head;
        Integer Index;
    };
    std::vector<const Byte*> Bodies;
    std::vector<TMD5Digest> Digests;
    std::vector<std::vector<Byte>> Keys;
    std::vector<std::vector<Integer>> Orders;
    std::vector<Integer> Slots;
    std::vector<const Byte*> SortedKeys;
    std::vector<Integer> SortedSlots;
    std::vector<TEntry> Entries, Spare;
    // The auto-increment fields the batch filled: the record's place in the batch and the field's offset.
    std::vector<std::pair<Integer, Integer>> GivenAutoInc;
};

struct TDataCursor::TTreeAccess {
    TTreeAccess(TDataCursor& cursor, TDataTable& table, Byte slot, const TKeyLayout& layout,
                bool noKeyStatistics)
        : Pages(cursor, table, slot), Tree(Pages, layout, noKeyStatistics) {}
    TTreeAccess(const TTreeAccess&) = delete;
    TTreeAccess& operator=(const TTreeAccess&) = delete;
    TPages Pages;
    TIndexTree Tree;
};

// Another index made current for a piece of internal work; the cursor's index, key information and
// position come back when the work ends, whatever happens.
struct TDataCursor::TIndexSwitch {
    explicit TIndexSwitch(TDataCursor& cursor)
        : Cursor(cursor), Slot(cursor.fIndexSlot), Index(cursor.fIndex), Layout(cursor.fLayout),
          Position(std::move(cursor.fPosition)), LeafFresh(cursor.fLeafFresh) {
        cursor.fPosition = TIndexPosition{};
    }
    ~TIndexSwitch() {
        Cursor.fIndexSlot = Slot;
        Cursor.fIndex = Index;
        Cursor.fLayout = std::move(Layout);
        Cursor.fPosition = std::move(Position);
        Cursor.fLeafFresh = LeafFresh;
    }
    TIndexSwitch(const TIndexSwitch&) = delete;
    TIndexSwitch& operator=(const TIndexSwitch&) = delete;
    void To(Byte slot) {
        Cursor.fIndexSlot = slot;
        Cursor.fIndex = Cursor.fTable->IndexFile().GetIndexDefinition(slot);
        Cursor.fLayout = Cursor.fSlotLayouts[slot];
        Cursor.fPosition = TIndexPosition{};
        Cursor.fLeafFresh = false;
    }

    TDataCursor& Cursor;
    Byte Slot;
    TIndexDefinition Index;
    TKeyLayout Layout;
    TIndexPosition Position;
    bool LeafFresh;
};

// What the expression functions of a filter need of the cursor (TEXTSEARCH over a record's field).
class TDataCursor::TFilterServices : public TExpSourceTable, public TExpCursorServices {
public:
    explicit TFilterServices(TDataCursor& cursor) : fCursor(cursor) {}
    bool IsQuerySourceTable() const override { return false; }
    TExpCursorServices* SourceCursor() override { return this; }
    AnsiString SourceTableName() const override { return fCursor.TableName(); }
    bool TextSearch(Word fieldNumber, const AnsiString& fieldName, const char* words, Integer wordsLength,
                    const char* value, Integer valueLength) override {
        return fCursor.TextSearch(fieldNumber, fieldName, words, wordsLength, value, valueLength);
    }
    Integer TextOccurs(Word fieldNumber, const AnsiString& fieldName, const char* words, Integer wordsLength,
                       const char* value, Integer valueLength) override {
        return fCursor.TextOccurs(fieldNumber, fieldName, words, wordsLength, value, valueLength);
    }
    Integer GetLastAutoIncID() override {
        return fCursor.fTable ? fCursor.fTable->DataFile().GetLastAutoIncID() : 0;
    }
    AnsiString CursorTableName() const override { return fCursor.TableName(); }

private:
    TDataCursor& fCursor;
};

// A key on the stack: the hot write and lookup paths build keys without a heap allocation. It is left
// uninitialised (it is large): every user fills the key size of its layout first (BuildRecordKey).
using TKeyBuffer = std::array<Byte, MaxKeySize>;

namespace detail {
// The record header fields of a record image.
inline Integer RecordIDOf(const Byte* record) {
    Integer id;
    std::memcpy(&id, record + 5, sizeof id);
    return id;
}
inline void SetRecordIDOf(Byte* record, Integer id) { std::memcpy(record + 5, &id, sizeof id); }
inline void SetRecordNumberOf(Byte* record, Integer n) { std::memcpy(record + 1, &n, sizeof n); }
inline Integer RecordNumberOf(const Byte* record) {
    Integer n;
    std::memcpy(&n, record + 1, sizeof n);
    return n;
}
inline bool SameHash(const Byte* a, const Byte* b) { return std::memcmp(a + 9, b + 9, 16) == 0; }
// A cursor made for a piece of work and freed with it (it unregisters itself from its database).
struct TWorkCursor {
    explicit TWorkCursor(TDataDirectory& database) : Cursor(new TDataCursor(database)) {}
    ~TWorkCursor() { delete Cursor; }
    TWorkCursor(const TWorkCursor&) = delete;
    TWorkCursor& operator=(const TWorkCursor&) = delete;
    TDataCursor* operator->() const { return Cursor; }
    TDataCursor* Cursor;
};

// A database opened for a piece of work, closed with it when it is not the cursor's own.
struct TWorkDatabase {
    TDataSession& Session;
    TDataDirectory* Database;
    bool Own;
    ~TWorkDatabase();
};

} // namespace detail
