#pragma once
// The record-key service: every diary record gets a text key SID that stays unique across all computers
// and diaries exchanging changes, made from the table's key prefix, the installation's instructor and
// database numbers, the generation time of this computer's counter file for the diary, and a counter per
// table kept in that file. The service also turns keys back into readable numbers.
//
// The counter file ("<diary>.counter" in "Druids" in the program home) is 126 bytes when complete:
//   0 + 9n  slot n (table 0 to 8): "$" and the last counter as "%08x"
//   81      the generation time: UTC milliseconds since 1970-01-01 as a little-endian 64-bit number
//           (zero in a file that was never stamped)
//   90      the database tag: the Instructors table's description (a UUID text), 36 bytes
// It is opened without sharing for as long as the diary is open, and every write goes through to disk.

#include <functional>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/types.h"

constexpr int CounterFileSize = 126;
constexpr int CounterStampOffset = 81;
constexpr int CounterTagOffset = 90;
constexpr int CounterTagSize = 36;

class TDruid {
public:
    // No file open; reads the time-server settings of local.ini section "sntp": "auto" (default on),
    // "host" (default pool.ntp.org), "port" (default 123).
    TDruid();
    ~TDruid();
    TDruid(const TDruid&) = delete;
    TDruid& operator=(const TDruid&) = delete;

    // Opens or creates the open diary's counter file; re-seeds it when it is new, was never stamped or
    // belongs to another database.
    bool OpenCounterFile();
    void CloseCounterFile();
    bool IsOpen() const { return fFile != INVALID_HANDLE_VALUE; }

    // A new key for a record of the table: the counter, 0 on failure.
    Integer MakeRecordID(SmallInt table, char prefix, AnsiString& sid);
    // "owner.database.counter" in decimal ("owner.counter" for keys of three parts); empty for an empty
    // key or any other shape.
    static AnsiString SIDToDisplayNumber(const AnsiString& sid);
    // The key of the parts (each but the prefix in upper-case base 36).
    static AnsiString FormatSID(char prefix, UInt64 owner, UInt64 database, UInt64 timeID, UInt64 counter);

    Integer NextCounter(SmallInt table);
    bool ResetCounters();
    Integer QueryMaxCounter(SmallInt table);
    bool TableHasCounter(SmallInt table);
    bool StampCounterFile();
    bool GetNetworkTime(TDateTime& utc, const AnsiString& host, int port);
    // The generation time (UTC); a file never stamped counts as made now.
    TDateTime GetCounterFileTime();
    Int64 GetCounterFileTimeID();
    AnsiString GetDatabaseTag();
    AnsiString ReadDatabaseTag();
    bool WriteDatabaseTag(const AnsiString& tag);
    bool WriteCounter(SmallInt table, Integer value);
    Integer GetDatabaseNumber();
    void ReportFileError(const AnsiString& code);

    // While a transaction holds the flushes, a counter written waits in the system's cache and
    // ReleaseFlushes writes it to disk, once for all the keys the transaction took; the transaction
    // releases before its commit, so a key is on disk before any record holding it is stored. The
    // files the transaction wrote beside it (its audit lines) go to disk in the same wait (the handles
    // stay the caller's). Holds nest; false when the flush failed (the reason reported).
    void HoldFlushes();
    bool ReleaseFlushes(std::vector<THandle> with = {});
    // How the counter file, with any files joining its flush, is written to disk: all of them with one
    // wait (tests count it).
    static bool FlushTogether(const std::vector<THandle>& files);
    std::function<bool(const std::vector<THandle>&)> FlushFiles = FlushTogether;
    // A round of files written through under a hold, to disk with one wait: by the program's key
    // service's routine when there is one, else together; an empty round is done at once.
    static bool FlushRound(const std::vector<THandle>& files);

    const AnsiString& CounterFileName() const { return fFileName; }
    const AnsiString& CounterFilePath() const { return fFilePath; }

    bool UseTimeServer = true;
    AnsiString TimeServerHost;
    int TimeServerPort = 123;

private:
    // Reads the stored stamp: false on a failed seek or read (reported under the code unless it is
    // null), else true with the milliseconds (0 when never stamped).
    bool ReadStamp(Int64& ms, const char* seekCode, const char* readCode);
    void Report(const AnsiString& code, const AnsiString& text);
    // Writes the bytes at the offset through to disk and rests the position at the file's end; each failing
    // step reports its code.
    bool WriteBytes(Int64 offset, const void* bytes, Cardinal count, const char* seekCode, const char* writeCode,
                    const char* endCode);

    int fHolds = 0;
    bool fFlushWaiting = false;
    THandle fFile = INVALID_HANDLE_VALUE;
    AnsiString fFileName;
    AnsiString fFilePath;
};

// The record-key service of the program; the main data module creates and frees it.
extern TDruid* Druid;

// Holds this thread's write-through flushes for its lifetime (inside a transaction's hold it only
// nests): the files written meanwhile then go to disk in their two rounds, one wait each, through the
// record-key service's flush routine. A flush that fails is shown.
class TWriteThroughHold {
public:
    TWriteThroughHold();
    ~TWriteThroughHold();
    TWriteThroughHold(const TWriteThroughHold&) = delete;
    TWriteThroughHold& operator=(const TWriteThroughHold&) = delete;
};
