/*
 * Keeps log records in a bounded queue and, when a file could be opened, appends each one to it as
 * text. One mutex guards the queue and the file writes, so both hold the records in the same order
 * whichever threads add them.
 */
#include "app/dbserver_log.h"

#include "engine/cursor/database_files.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

const char* const kCategories[] = {"Information", "Warning", "Error"};

} // namespace

// A ring size of 0 becomes 1. When the file can't be opened, the log goes on in memory alone.
TDbServerLog::TDbServerLog(const AnsiString& fileName, std::size_t ringSize) : fRingSize(std::max<std::size_t>(ringSize, 1)) {
    if (!fileName.empty())
        fFile = std::fopen(ToOSPath(fileName).c_str(), "a");
    // No file that a client names (an export, a backup) may replace the log.
    if (fFile) {
        fFileName = fileName;
        RegisterOwnFile(fFileName);
    }
}

TDbServerLog::~TDbServerLog() {
    if (fFile) {
        UnregisterOwnFile(fFileName);
        std::fclose(fFile);
    }
}

AnsiString TDbServerLog::FormatLine(const TDataLogRecord& record) {
    AnsiString line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", record.DateTime);
    // A category beyond the table prints as "?" instead of reading past the array. Empty parts are
    // left out further on: a line may end in "Warning [text] ann@host session 7".
    line += AnsiString(" ") + (record.Category < 3 ? kCategories[record.Category] : "?");
    line += " [" + TDataLogRecord::GetText(record.Text) + "]";
    AnsiString user = TDataLogRecord::GetText(record.UserName);
    AnsiString address = TDataLogRecord::GetText(record.UserAddress);
    if (!user.empty() || !address.empty())
        line += " " + user + "@" + address;
    if (record.SessionID != 0)
        line += " session " + IntToStr(Int64(record.SessionID));
    AnsiString request = TDataLogRecord::GetText(record.RequestName);
    if (!request.empty())
        line += " " + request;
    return line;
}

void TDbServerLog::Add(const TDataLogRecord& record) {
    std::lock_guard<std::mutex> guard(fLock);
    fRing.push_back(record);
    while (fRing.size() > fRingSize)
        fRing.pop_front();
    if (fFile) {
        AnsiString line = FormatLine(record) + "\n";
        std::fwrite(line.data(), 1, line.size(), fFile);
        // Flushed per record, so a line is out of the program's buffer before Add returns.
        std::fflush(fFile);
    }
}

Integer TDbServerLog::Count() {
    std::lock_guard<std::mutex> guard(fLock);
    return Integer(fRing.size());
}

// With a ring of 3, adding A, B, C, D leaves B as number 1 and D as number 3; 0 and 4 return false
// and leave record untouched. Numbers shift as old records drop out.
bool TDbServerLog::Get(Integer number, TDataLogRecord& record) {
    std::lock_guard<std::mutex> guard(fLock);
    if (number < 1 || std::size_t(number) > fRing.size())
        return false;
    record = fRing[std::size_t(number - 1)];
    return true;
}
