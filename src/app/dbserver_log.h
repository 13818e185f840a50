#pragma once
// The database server program's log: the newest records in memory (a ring of fixed size, numbered from 1
// for the oldest kept), and every record as one line appended to the log file.

#include <cstdio>
#include <deque>
#include <mutex>

#include "engine/storage/server_log.h"

class TDbServerLog {
public:
    TDbServerLog(const AnsiString& fileName, std::size_t ringSize);
    ~TDbServerLog();
    TDbServerLog(const TDbServerLog&) = delete;
    TDbServerLog& operator=(const TDbServerLog&) = delete;

    void Add(const TDataLogRecord& record);
    Integer Count();
    // Record number (1 the oldest kept); false outside the ring.
    bool Get(Integer number, TDataLogRecord& record);
    // The line a record takes in the log file.
    static AnsiString FormatLine(const TDataLogRecord& record);

private:
    std::mutex fLock;
    std::deque<TDataLogRecord> fRing;
    std::size_t fRingSize;
    std::FILE* fFile = nullptr;
    AnsiString fFileName;
};
