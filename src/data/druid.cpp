/*
 * Builds record keys from an instructor number, a database number, a generation time and a
 * per-table counter, keeping counter and generation in one small file per diary. OpenCounterFile
 * comes first, because MakeRecordID gives no key while the file is closed. A key passes through
 * GetDatabaseNumber, NextCounter, GetCounterFileTimeID and FormatSID. A slot that reads as zero is
 * seeded from the table's highest counter, and the file gets a later generation time so that
 * repeated counters still give new keys. Writes meet in WriteBytes, which flushes at once or
 * leaves the flush to ReleaseFlushes while a hold is active.
 */
#include "data/druid.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/dat.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/net_seam.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_table.h"
#include "engine/storage/write_batch.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/udp/sntp.h"
#include "shell/dlg_status.h"
#include "shell/quiet_note.h"

TDruid* Druid = nullptr;

namespace {

constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as a date-time
constexpr double kMsPerDay = 86400000.0;
constexpr const char* kDefaultTimeServer = "pool.ntp.org";
constexpr DWord kTimeServerWait = 2500;

// Days are the unit, so 43200000 ms adds half a day and gives 25569.5, noon on 1970-01-01.
TDateTime MsToDateTime(Int64 ms) {
    return kUnixEpochDays + double(ms) / kMsPerDay;
}

// Rounds because a day fraction in a double seldom hits a whole millisecond. The 9.0e15 limit
// stays below 2^53, where doubles still hold every whole number, and keeps the cast within Int64;
// NaN and infinity are refused too. On false, ms is left untouched.
bool DateTimeToMs(TDateTime utc, Int64& ms) {
    const double value = std::round((utc - kUnixEpochDays) * kMsPerDay);
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15) return false;
    ms = static_cast<Int64>(value);
    return true;
}

// Reads base-36 digits (either case) up to the first other character.
UInt64 ReadBase36(const AnsiString& text) {
    // Each digit shifts the earlier ones up by a factor of 36: "1Z" gives 1 * 36 + 35 = 71. Empty
    // text gives 0, and a value too large for 64 bits wraps around.
    UInt64 value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 36 + UInt64(digit);
    }
    return value;
}

} // namespace

TDruid::TDruid() {
    // Without the ini object, the switch and the port keep their defaults from the class, so only
    // the host has to be set here.
    if (Lif) {
        UseTimeServer = Lif->rBool("sntp", "auto", true);
        TimeServerHost = Trim(Lif->rStr("sntp", "host", kDefaultTimeServer));
        TimeServerPort = Lif->rInt("sntp", "port", 123);
    } else {
        TimeServerHost = kDefaultTimeServer;
    }
}

TDruid::~TDruid() {
    CloseCounterFile();
    // The global pointer is cleared only by the object it points to, so destroying another
    // instance leaves the program's service in place.
    if (Druid == this) Druid = nullptr;
}

void TDruid::Report(const AnsiString& code, const AnsiString& text) {
    LastJixError = FmtECode(code, text);
    WnStat_Error(LastJixError);
}

// The text comes from the system's last error, so this must run straight after the failing call,
// before another call can replace that error. Checks that fail without a system call set
// ERROR_INVALID_PARAMETER first, to give the message a matching reason.
void TDruid::ReportFileError(const AnsiString& code) {
    Report(code, Format("%s\nFilename: %s", {GetLastErrorStr(), fFileName}));
}

bool TDruid::OpenCounterFile() {
    // An open file is kept without comparing diary names, so the file of one diary must be closed
    // before another diary's is opened.
    if (IsOpen()) return true;
    const AnsiString diary = SESN ? SESN->GetDiaryName() : AnsiString();
    if (diary.empty()) return false;
    fFileName = diary + ".counter";
    const AnsiString folder = MeFname("Druids/");
    fFilePath = folder + fFileName;
    if (!ForceDir(folder)) return false;

    const bool existed = FileExists(fFilePath);
    // Exclusive access matters because NextCounter reads, increments and writes a slot without any
    // lock of its own; two programs doing so at once could take the same number.
    fFile = existed ? FileOpen(fFilePath, fmOpenReadWrite | fmShareExclusive)
                    : FileCreate(fFilePath, fmShareExclusive);
    if (fFile == INVALID_HANDLE_VALUE) {
        // Another program on this computer holds it, or the folder cannot be written.
        LastJixError = FmtECode("DR-001", Format("%s\nFilename: %s", {GetLastErrorStr(), fFileName}));
        return false;
    }
    if (existed) {
        Int64 stamp = 0;
        // A file that was never stamped has no generation time: its keys could repeat a generation.
        if (ReadStamp(stamp, "DR-161", "DR-161") && stamp != 0 && ReadDatabaseTag() == GetDatabaseTag())
            return true;
    }
    return ResetCounters();
}

void TDruid::HoldFlushes() {
    ++fHolds;
}

bool TDruid::ReleaseFlushes(std::vector<THandle> with) {
    // Only the release that brings the count to zero adds the counter file. With two holds, the
    // first release leaves one and flushes just the files passed in, while the counter goes on
    // waiting for the second.
    if (fHolds > 0) --fHolds;
    if (fHolds == 0 && fFlushWaiting) {
        fFlushWaiting = false;
        if (IsOpen()) with.insert(with.begin(), fFile);
    }
    if (with.empty() || FlushFiles(with)) return true;
    ReportFileError("DR-191");
    return false;
}

bool TDruid::FlushTogether(const std::vector<THandle>& files) {
    return OSFileFlushBatch(files.data(), Integer(files.size()));
}

bool TDruid::FlushRound(const std::vector<THandle>& files) {
    return files.empty() || (Druid ? Druid->FlushFiles(files) : FlushTogether(files));
}

void TDruid::CloseCounterFile() {
    if (!IsOpen()) return;
    // A flush still owed under a hold is done now, since the handle is gone afterwards and
    // ReleaseFlushes could no longer reach the file. A failure is reported, but the file is closed
    // all the same.
    if (fFlushWaiting) {
        fFlushWaiting = false;
        if (!FlushFiles({fFile})) ReportFileError("DR-191");
    }
    FileClose(fFile);
    fFile = INVALID_HANDLE_VALUE;
}

Integer TDruid::MakeRecordID(SmallInt table, char prefix, AnsiString& sid) {
    sid.clear();
    // The database number is settled first, so that a failure to get one does not use up a
    // counter.
    const Integer database = GetDatabaseNumber();
    if (database < 0) return 0;
    const Integer counter = NextCounter(table);
    if (counter == 0) return 0;
    // Read after the counter: taking it may have re-seeded the slot and stamped the file.
    const Int64 timeID = GetCounterFileTimeID();
    if (timeID == 0) return 0;
    // A negative instructor number becomes 0, as the cast to an unsigned 64-bit value would
    // otherwise turn it into a huge owner part.
    const int owner = DataDmNeighbour().InstructorNumber();
    sid = FormatSID(prefix, UInt64(owner < 0 ? 0 : owner), UInt64(database), UInt64(timeID),
                    UInt64(Cardinal(counter)));
    return counter;
}

// No dash separates the prefix from the owner. Prefix 'A' with 12, 3, 1000 and 37 gives
// "AC-3-RS-11".
AnsiString TDruid::FormatSID(char prefix, UInt64 owner, UInt64 database, UInt64 timeID, UInt64 counter) {
    return AnsiString(1, prefix) + utoa62(owner, 36) + "-" + utoa62(database, 36) + "-" + utoa62(timeID, 36) +
           "-" + utoa62(counter, 36);
}

// Splits at the dashes and leaves the generation time out, so "AC-3-RS-11" shows as "12.3.37".
// Keys that differ only in generation therefore show the same number, and the result cannot serve
// as a key.
AnsiString TDruid::SIDToDisplayNumber(const AnsiString& sid) {
    if (sid.empty()) return AnsiString();
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = sid.find('-', start);
        parts.push_back(sid.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (at == AnsiString::npos) break;
        start = at + 1;
    }
    const auto number = [](const AnsiString& part) { return IntToStr(Int64(ReadBase36(part))); };
    // The prefix is dropped by skipping one character, which an empty first part does not have; a
    // key starting with a dash gets owner 0.
    const AnsiString owner = number(parts[0].empty() ? AnsiString() : parts[0].substr(1));
    if (parts.size() == 4) return owner + "." + number(parts[1]) + "." + number(parts[3]);
    if (parts.size() == 3) return owner + "." + number(parts[2]);
    return AnsiString();
}

Integer TDruid::NextCounter(SmallInt table) {
    if (!IsOpen()) return 0;
    // Nine bytes are read into ten, so the last one stays zero and ends the text for strlen. A
    // slot beyond the end of a short file reads as empty text and counts as zero below.
    char slot[10] = {};
    if (FileSeek(fFile, Int64(table) * 9, 0) < 0) {
        ReportFileError("DR-181");
        return 0;
    }
    if (FileRead(fFile, slot, 9) < 0) {
        ReportFileError("DR-180");
        return 0;
    }
    // The leading "$" marks hexadecimal for the conversion: "$0000001f" gives 31, and the call
    // then stores "$00000020" and returns 32.
    Integer value = StrToIntDef(AnsiString(slot, std::strlen(slot)), 0);
    if (value == 0) {
        // A fresh or damaged slot starts again above the table's highest counter.
        value = QueryMaxCounter(table);
        if (value < 0) return 0;
        // The new generation must be stored before a number is given out, because records deleted
        // since may have carried counters above the table's present highest. If stamping fails, no
        // key is made.
        if (!StampCounterFile()) return 0;
    }
    ++value;
    // A number is returned only once its write has succeeded, so 0 is free to mean failure.
    return WriteCounter(table, value) ? value : 0;
}

bool TDruid::WriteCounter(SmallInt table, Integer value) {
    char slot[16];
    // A 32-bit value fills exactly eight hexadecimal digits, so with "$" the text matches the
    // nine-byte slot and cannot run into the next one. The terminating zero is not written.
    std::snprintf(slot, sizeof slot, "$%08x", static_cast<unsigned>(value));
    return WriteBytes(Int64(table) * 9, slot, 9, "DR-192", "DR-191", "DR-190");
}

bool TDruid::WriteBytes(Int64 offset, const void* bytes, Cardinal count, const char* seekCode, const char* writeCode,
                        const char* endCode) {
    if (FileSeek(fFile, offset, 0) < 0) {
        ReportFileError(seekCode);
        return false;
    }
    // Written through: the slot's bytes are on disk before the key is handed out, or, while a
    // transaction holds the flushes, before it commits.
    const bool written = FileWrite(fFile, bytes, count) == Integer(count);
    // Under a hold the write only marks the flush as owed, and success then means that the system
    // accepted the bytes, not that they are on disk.
    if (written && fHolds > 0) fFlushWaiting = true;
    if (!written || (fHolds == 0 && !FlushFiles({fFile}))) {
        ReportFileError(writeCode);
        return false;
    }
    // The position rests after the file's last byte.
    if (FileSeek(fFile, CounterFileSize, 0) < 0) {
        ReportFileError(endCode);
        return false;
    }
    return true;
}

// The stamp is written last on purpose: in a new file it stays zero until slots and tag are done,
// so a reset cut short is recognised and repeated at the next opening.
bool TDruid::ResetCounters() {
    for (SmallInt n = 0; n < DiaryTableCount; ++n) {
        Integer highest = QueryMaxCounter(n);
        if (highest < 0) {
            CloseCounterFile();
            return false;
        }
        // An empty table is seeded with 1, since NextCounter takes a zero slot for a damaged one
        // and would query and stamp again. The first key after a reset thus has counter 2.
        if (highest == 0) highest = 1;
        WriteCounter(n, highest);
    }
    if (WriteDatabaseTag(GetDatabaseTag()) && StampCounterFile()) return true;
    CloseCounterFile();
    return false;
}

bool TDruid::TableHasCounter(SmallInt table) {
    try {
        TVANTORTable component;
        component.SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
        component.SetDatabaseName(SESN ? SESN->GetDatabaseName() : AnsiString());
        component.SetTableName(DataDmNeighbour().DiaryTable(table).Name);
        // Updating the definitions gives the field list without opening the table. An error is
        // reported and answers false, which QueryMaxCounter turns into 1.
        component.FieldDefs().Update();
        return component.FieldDefs().IndexOf("Counter") >= 0;
    } catch (const std::exception& e) {
        Report("DR-102", e.what());
        return false;
    }
}

// Three kinds of answer must be kept apart: 1 or more is a seed, 0 means the table has no counters
// yet, and -1 means the query failed and nothing may be seeded from it.
Integer TDruid::QueryMaxCounter(SmallInt table) {
    if (!TableHasCounter(table)) return 1;
    try {
        std::unique_ptr<TVANTORQuery> query(
            Dat::QueryCreate(nullptr, SESN ? SESN->GetDatabaseType() : dtVANTOR,
                             Format("select MAX(Counter) as Counter from \"%s\"", {DataDmNeighbour().DiaryTable(table).Name})));
        query->SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
        query->SetDatabaseName(SESN ? SESN->GetDatabaseName() : AnsiString());
        query->Open();
        TField* field = query->FindField("Counter");
        if (!field) {
            Report("DR-100", "Counter Error");
            return -1;
        }
        // MAX over no rows still returns one row, holding null.
        return field->IsNull() ? 0 : field->AsInteger();
    } catch (const std::exception& e) {
        Report("DR-101", e.what());
        return -1;
    }
}

bool TDruid::StampCounterFile() {
    TDateTime t = 0;
    if (UseTimeServer)
        GetNetworkTime(t, TimeServerHost, TimeServerPort);
    else
        t = LocalToSysTime(Now());
    // The generation time never moves backwards, whatever the clock says.
    const TDateTime stored = GetCounterFileTime();
    // This also catches the zero time that GetNetworkTime leaves when the server gives no answer
    // without raising an exception: the stamp then becomes the stored time plus one second.
    if (t < stored) t = IncSecond(stored, 1);
    Int64 ms = 0, storedMs = 0;
    if (!DateTimeToMs(t, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportFileError("DR-111");
        return false;
    }
    // Keys carry the generation in whole seconds, and a re-seeded slot may hand out a counter again that
    // the previous generation gave already: a new generation therefore always starts in a later second
    // than the one the file holds (a file never stamped holds none).
    if (ReadStamp(storedMs, nullptr, nullptr) && storedMs != 0 && ms / 1000 <= storedMs / 1000)
        ms = storedMs + 1000;
    Byte bytes[8];
    // Shifting puts the lowest byte first whatever the machine's own byte order; ReadStamp
    // rebuilds the number from the last byte down.
    for (int i = 0; i < 8; ++i) bytes[i] = Byte(UInt64(ms) >> (8 * i));
    return WriteBytes(CounterStampOffset, bytes, 8, "DR-110", "DR-110", "DR-110");
}

// The two failures differ: a plain refusal by the client leaves utc at 0, while an exception fills
// in the computer's clock. Both return false, so a caller that ignores the result must cope with a
// zero time.
bool TDruid::GetNetworkTime(TDateTime& utc, const AnsiString& host, int port) {
    utc = 0;
    try {
        TSntpClient client;
        client.Host = Trim(host);
        client.Port = Word(port);
        client.Timeout = kTimeServerWait;
        if (!client.GetSNTP()) return false;
        utc = client.NTPTime;
        return true;
    } catch (const std::exception& e) {
        // No network, or no name service, is normal for a desktop computer: the key takes the computer's
        // own clock, and the failure is noted quietly instead of opening the error window.
        LastJixError = FmtECode("DR-200", e.what());
        WnStat_Quiet("No connection to the time server " + Trim(host) + ": the computer's own clock is used",
                     LastJixError);
        utc = LocalToSysTime(Now());
        return false;
    }
}

bool TDruid::ReadStamp(Int64& ms, const char* seekCode, const char* readCode) {
    ms = 0;
    Byte bytes[8] = {};
    if (!IsOpen() || FileSeek(fFile, CounterStampOffset, 0) < 0) {
        if (seekCode) ReportFileError(seekCode);
        return false;
    }
    // Only a negative count is a failure. After a short read the missing bytes stay zero, so a
    // file that ends before the stamp reads as never stamped.
    const Integer got = FileRead(fFile, bytes, 8);
    if (got < 0) {
        if (readCode) ReportFileError(readCode);
        return false;
    }
    UInt64 value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    ms = Int64(value);
    return true;
}

TDateTime TDruid::GetCounterFileTime() {
    // The fallback is an old date, so that a stamp that cannot be read does not hold back the time
    // StampCounterFile is about to write.
    const TDateTime fallback = EncodeDate(2000, 1, 1);
    try {
        Int64 ms = 0;
        if (!ReadStamp(ms, "DR-152", "DR-152")) return fallback;
        // A file never stamped was made just now.
        if (ms == 0) return LocalToSysTime(Now());
        const TDateTime utc = MsToDateTime(ms);
        if (!std::isfinite(utc) || utc < MinDateTime || utc > MaxDateTime) {
            SetLastError(ERROR_INVALID_PARAMETER);
            ReportFileError("DR-151");
            return fallback;
        }
        return utc;
    } catch (const std::exception& e) {
        Report("DR-150", e.what());
        return fallback;
    }
}

Int64 TDruid::GetCounterFileTimeID() {
    Int64 ms = 0;
    if (!ReadStamp(ms, "DR-161", "DR-161")) return 0;
    // Zero is the failure answer here, so unlike GetCounterFileTime this takes no substitute time
    // for an unstamped file; a key needs a stored generation.
    if (ms <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportFileError("DR-160");
        return 0;
    }
    // Whole seconds, as a system time carries them.
    const Int64 id = SystemTimeToDbTimeID(MsToDateTime(ms / 1000 * 1000));
    if (id == 0) ReportFileError("DR-160");
    return id;
}

// Failures are reported and give an empty tag, for which WriteDatabaseTag leaves the stored one as
// it is.
AnsiString TDruid::GetDatabaseTag() {
    const AnsiString name = DataDmNeighbour().DiaryTable(0).Name;
    try {
        TVANTORTable component;
        component.SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
        component.SetDatabaseName(SESN ? SESN->GetDatabaseName() : AnsiString());
        component.SetTableName(name);
        if (!Dat::TableExists(&component)) {
            Report("DR-140", Format("Table '%s' is not found", {name}));
            return AnsiString();
        }
        return Dat::GetTableDescription(&component);
    } catch (const std::exception& e) {
        Report("DR-141", e.what());
        return AnsiString();
    }
}

AnsiString TDruid::ReadDatabaseTag() {
    // The spare zero byte ends the text even when all 36 bytes are filled.
    char tag[CounterTagSize + 1] = {};
    if (FileSeek(fFile, CounterTagOffset, 0) < 0) {
        ReportFileError("DR-131");
        return AnsiString();
    }
    if (FileRead(fFile, tag, CounterTagSize) < 0) {
        ReportFileError("DR-130");
        return AnsiString();
    }
    return AnsiString(tag, std::strlen(tag));
}

bool TDruid::WriteDatabaseTag(const AnsiString& tag) {
    if (tag.empty()) return true;
    // The tag is the last field, so cutting it to its size keeps the file at 126 bytes.
    const AnsiString stored = tag.substr(0, CounterTagSize);
    return WriteBytes(CounterTagOffset, stored.data(), Cardinal(stored.size()), "DR-122", "DR-121", "DR-120");
}

Integer TDruid::GetDatabaseNumber() {
    TDataDmNeighbour& dm = DataDmNeighbour();
    const int number = dm.DatabaseNumber();
    if (number > 0) return number;
    AnsiString reply;
    // The server is asked only while no positive number is stored. Its answer must be stored
    // before it is used, so that later keys carry the same number.
    const int answer = DataNetNeighbour().RequestDatabaseNumber(reply);
    if (answer <= 0) {
        Report("DR-170", Format("Unable to contact server to obtain database ID\nServer reply: %s", {reply}));
        return -1;
    }
    if (!dm.StoreDatabaseNumber(answer)) {
        WnStat_Error(LastJixError);
        return -1;
    }
    return answer;
}

TWriteThroughHold::TWriteThroughHold() {
    HoldWriteThroughFlushes();
}

TWriteThroughHold::~TWriteThroughHold() {
    const THeldFiles files = ReleaseWriteThroughFlushes();
    // The second round is flushed only if the first succeeded, so its files are not forced to disk
    // ahead of those they follow.
    const bool ok = TDruid::FlushRound(files.First) && TDruid::FlushRound(files.Then);
    // The reason is fetched before the files are closed, because closing them may replace the
    // system's last error. They are closed whether or not the flush worked.
    const AnsiString why = ok ? AnsiString() : GetLastErrorStr();
    CloseHeldFiles(files);
    if (ok) return;
    // An exception leaving a destructor would end the program, so one raised while showing the
    // message is swallowed.
    try {
        ErrorMsg(FmtECode("FN-1024", "Cannot write the audit line or change record to disk\n" + why));
    } catch (...) {
    }
}
