#pragma once
// The journal that makes each write of a table's files whole: after a process dies at any point of a
// write (and, with forced flushes, after a power cut), the next user of the table finds all of it in
// the data, index and BLOB files or none of it.
//
// A write of the table (the end of a change, the commit of a transaction, a checkpoint) goes like this:
//  1. Blocks beyond those that the headers on disk count are written to the files at once: nothing on
//     disk refers to them yet. Before the first of them the journal records the sizes the headers count.
//     (The first few, up to 64 KB, are collected with the writes of step 2 instead.)
//  2. Every other write (changed blocks, headers, definitions) is collected, then written to the journal
//     in one piece with its checksums. Once that piece is complete the write is decided.
//  3. The collected writes go to the files, the data header first: its update stamp is what other
//     processes watch, so a write that stops half-way is seen by the next reader.
//  4. The journal is emptied: an ended header is written over its header (a large journal is cut to
//     nothing instead).
// A journal left complete by a writer that is gone is written to the files again (step 3 repeats
// harmlessly); one that is not complete is thrown away and the files are cut back to the sizes it
// records. (One whose own header does not check is thrown away as it is: a writer that dies never leaves
// one, since its header reaches the journal before anything else reaches the files.) Recovery runs
// under the table's write region, before the files are read: when a table is opened, and when a lock
// finds the data header changed.
//
// The journal is the file beside the data file with the extension ".jnl". It stays (empty, or ended) while
// the table is in use and is removed when an exclusive user closes the table; other programs, table lists,
// backups and copies pass it by.
//
// Layout (little-endian): a 64-byte header, then the entries.
//   0  8  "TBLJRNL1"
//   8  4  state: 1 sizes recorded, 2 complete, 3 ended (nothing to recover; the bytes after the header
//          are a former write's)
//  12  4  reserved (0)
//  16 24  the sizes the headers counted when the write began: data, index, BLOB file (-1: no such file)
//  40  8  length of the entries in bytes
//  48  8  sum of the entries (each entry's 13-byte head, then its bytes)
//  56  8  sum of bytes 0 to 55
// Each entry: the file (1 byte: 0 data, 1 index, 2 BLOB), its offset (8), the byte count (4), the bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/rtl/types.h"

class TBufferedFile;
class TDataTable;

namespace detail {
// Gives new elements of a vector no value: bytes that are written over at once are not cleared first.
template <class T>
struct TUnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TUnclearedAllocator<U>;
    };
    TUnclearedAllocator() = default;
    template <class U>
    TUnclearedAllocator(const TUnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... TArgs>
    void construct(U* p, TArgs&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
    }
};
} // namespace detail

extern const char* const TableJournalExtension; // ".jnl"

class TTableJournal {
public:
    explicit TTableJournal(TDataTable& table) : fTable(table) {}
    ~TTableJournal();
    TTableJournal(const TTableJournal&) = delete;
    TTableJournal& operator=(const TTableJournal&) = delete;

    void SetFileName(const AnsiString& name);
    const AnsiString& FileName() const { return fFileName; }

    // --- One write of the table (the caller holds the table's write region, or the table exclusively) --
    // From here on the table's file writes come to Space or Take. flushOS: each step reaches the disk
    // before the next (the journal before the files are written, the files before it is emptied).
    void Begin(bool flushOS);
    // Where the count bytes to be written at offset of the file are to be put for the journal; null when
    // the caller writes them to the file itself (the journal is not collecting, or they are a block
    // beyond the counted ones, which may be written now that the sizes are recorded).
    Byte* Space(TBufferedFile& file, Int64 offset, Integer count);
    // The same for bytes that are ready: true when the journal took a copy.
    bool Take(TBufferedFile& file, Int64 offset, const void* bytes, Integer count);
    // Right after Space: whether its bytes may be rendered in part, only the stretches that may differ
    // from what the file holds, each then given to AddStretch (from the space's start, in order). The
    // space's other bytes are left unset; the journal takes the file's where it keeps any of them.
    bool TakesStretches();
    void AddStretch(Integer from, Integer to);
    // Steps 2 to 4. A failure before the journal is complete leaves the files as they were; one after it
    // leaves the journal for recovery (after one more attempt to finish). With finishLater, once the
    // journal is complete only the data header reaches its file and the rest of steps 3 and 4 waits for
    // FinishCommit (true then; a write without a data header is finished at once). With joined (and
    // forced flushes) the complete journal is not flushed yet: its flush and all that follows wait for
    // FinishJoined, which does them for several tables' journals together (true then), or for
    // FinishCommit, which does them for this one alone.
    bool Commit(bool finishLater = false, bool joined = false);
    // The rest of a commit that Commit left to finish: the other writes reach the files and the journal
    // is emptied. A failure leaves the journal for recovery, as in Commit.
    void FinishCommit();
    bool Finishing() const { return fFinishing; }
    // The rest of the commits that Commit left waiting for a joined flush: one flush of all the journals,
    // the writes of every table's files, one flush of all those files, and the journals emptied; each
    // flush waits on the disk once for all the tables instead of once for each. A failure leaves every
    // journal not yet emptied for recovery (as in Commit) and is raised once all are left so.
    static void FinishJoined(const std::vector<TTableJournal*>& journals);
    // Ends a write that failed: before its journal was complete, nothing collected reaches the files and
    // blocks already written beyond the counted sizes are cut off again. True when the journal was
    // complete (the write is decided and stays in the journal for recovery).
    bool Abandon();

    // --- Recovery ------------------------------------------------------------------------------------
    // The journal file holds a write (complete or not), as another process may have left it.
    bool Pending();
    // Finishes the complete write the journal holds, or throws away an incomplete one, and empties the
    // journal. The caller holds the table's write region (or the table exclusively), and the table's
    // files are open. True when the files were changed.
    bool Recover();

    // Closes the journal; with remove, an empty journal file is deleted as well.
    void Close(bool remove);
    // The journal file goes with its table (the table is closed).
    void DeleteFile();
    void RenameFile(const AnsiString& newName);
    // --- Writes whose renderings are in the files --------------------------------------------------------
    // The number of the write collecting now; 0 when none is.
    Int64 CollectingWrite() const { return fCollecting ? fWriteNumber : 0; }
    // While a write collects: blocks rendered while an earlier write, number, collected are in the files
    // as rendered, as that write and every one after it ended with its writes in the files and its
    // journal emptied, and no recovery changed the files since. (Other users' writes are the caller's to
    // notice: a table another user changed has its cache read anew.)
    bool WriteInFiles(Int64 number) const {
        return fCollecting && number >= fTrustedFrom && number < fWriteNumber;
    }
    // Recoveries that changed the table's files through this object (for tests and statistics).
    Integer Recoveries() const { return fRecoveries; }

    struct TJournalHeader;

private:
    static constexpr Integer HeaderSize = 64;
    struct TEntry {
        Integer Kind;
        Int64 Offset;
        const Byte* Bytes; // the entry's bytes (its 13-byte header lies just before them)
        Integer Count;
    };
    struct TChunk {
        std::unique_ptr<Byte[]> Bytes;
        std::size_t Capacity = 0;
    };
    // What a journal file holds: nothing, bytes that are no journal, a write that is not complete (its
    // header gives the sizes to cut back to), or a complete write with its entries.
    enum class TFound { Nothing, Unreadable, Incomplete, Complete };
    TFound Read(std::vector<Byte>& image, TJournalHeader& header, std::vector<TEntry>& entries);
    static std::uint64_t EntrySum(std::uint64_t sum, const TEntry& e);
    static std::uint64_t EntriesSum(const std::vector<TEntry>& entries);
    // Adds the entries collected since the last call to the running sum: each right after its bytes were
    // put in, while they are near.
    void SumCollected();
    // Cuts the last entry down to the bytes that differ from what its file holds now (see the .cpp).
    void TrimLast();
    bool MayTrim(const TEntry& e) const;
    bool ReachedFiles(const std::vector<TEntry>& entries) const;
    TBufferedFile* FileOfKind(Integer kind) const;
    Integer KindOf(const TBufferedFile& file) const;
    bool OpenHandle(bool create);
    void WriteJournal(Int64 offset, const void* bytes, std::size_t count);
    void EmptyJournal();
    bool HoldsWrite();
    void SyncJournal();
    // Before the first write of a write: a journal another writer left behind is dealt with.
    void Prepare();
    void RecordSizes();
    Byte* Reserve(std::size_t count);
    // The writes of the entries: the data header's (Part::Header), the others (Part::Rest) or all of
    // them, the data header first.
    enum class TPart { All, Header, Rest };
    void Apply(const std::vector<TEntry>& entries, bool join, TPart part = TPart::All);
    // One write of Apply: an entry's bytes where they lie (Direct), or entries joined with the unchanged
    // bytes between them, copied to fJoined from JoinedAt.
    struct TRun {
        TBufferedFile* File;
        Int64 Offset;
        const Byte* Direct;
        std::size_t JoinedAt;
        Integer Count;
    };
    void WriteRuns(bool together);
    bool FlushFiles(const std::array<bool, 3>& kinds);
    // The files the commit wrote (ahead or from its journal), by kind.
    std::array<bool, 3> WrittenKinds() const;
    void EndCommit();
    // The end of a commit once its files are on the disk.
    void EmptyAfterCommit();
    bool CutBack(const std::array<Int64, 3>& sizes);
    void Reset();
    [[noreturn]] void Raise(Word code) const;

    TDataTable& fTable;
    AnsiString fFileName;
    Integer fHandle = -1;
    bool fCollecting = false;
    bool fFlushOS = false;
    bool fPrepared = false;
    bool fSizesWritten = false;
    bool fDecided = false;
    bool fFinishing = false; // Commit left the rest of the write to FinishCommit
    bool fFlushWaits = false; // ... with the journal's flush (FinishJoined), the data header not yet written
    Integer fAheadCollected = 0; // bytes beyond the counted sizes collected rather than written ahead
    std::array<Int64, 3> fSizes{};
    std::array<bool, 3> fWrittenAhead{};
    std::array<bool, 3> fHeaderTaken{};
    // The journal as it is collected: the header and the entries, in pieces written one after another.
    std::vector<TChunk> fChunks;
    std::vector<std::size_t> fUsed; // bytes used of each piece in use
    std::vector<TEntry> fEntries;
    std::uint64_t fSum = 0;      // of the entries up to fSummed
    std::size_t fSummed = 0;
    std::array<Int64, 3> fSummedEnds{}; // by kind, the furthest end of an entry up to fSummed
    std::array<Int64, 3> fSummedStarts{INT64_MAX, INT64_MAX, INT64_MAX}; // ... and the nearest start
    std::vector<Byte, detail::TUnclearedAllocator<Byte>> fJoined; // writes being joined into one
    std::vector<Byte, detail::TUnclearedAllocator<Byte>> fFileBytes; // what the file holds under an entry
    std::vector<TRun> fRuns;
    // The newest entry was rendered in part, in these stretches (see TakesStretches).
    bool fInStretches = false;
    std::vector<std::pair<std::size_t, std::size_t>> fStretches;
    std::vector<std::size_t> fRanges; // TrimLast's stretches, from and to by turns
    Integer fRecoveries = 0;
    // Writes numbered from 1 as they begin; the first whose renderings may be trusted to be in the files,
    // and whether the last one ended with its writes in the files and its journal emptied.
    Int64 fWriteNumber = 0;
    Int64 fTrustedFrom = 1;
    bool fEndedWhole = true;
    // The last write ended with its files flushed (forced flushes), so that the files' bytes are on the
    // disk; and the same when the write collecting now began.
    bool fFilesFlushed = false;
    bool fComparedFlushed = false;
};
