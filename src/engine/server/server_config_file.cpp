// The configuration file: an 8-byte version, then the body of the store compressed at level 9 and
// enciphered in whole 8-byte blocks with the key of the configuration password. A save writes a
// temporary file, forces it to disk and renames it over the old file, after copying the old one to the
// backup. A file that cannot be read (another configuration password, a damaged body) is refused and
// left exactly as it is: neither replaced, moved nor deleted, since it holds the school's users and
// databases.

#include <cstdio>
#include <cstring>

#include "engine/server/server_config.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/files.h"

namespace {

// The lowest version ReadFromFile accepts: 40000 passes and 39999 is refused. The upper bound is
// fVersion, 42900, so a file written by a newer server is refused as well.
constexpr Int64 LegacyVersionLimit = 40000;
// The longest text in bytes, shared by both sides: TBodyWriter cuts at this length and TBodyReader
// refuses anything above it. Lowering it would make files that already hold longer texts
// unreadable.
constexpr std::size_t MaxText = 255;

// Appends values to a growing byte buffer with no tags or padding between them. Only the order of
// the calls gives the bytes their meaning, so BuildBody and ParseBody must name the same fields in
// the same order.
class TBodyWriter {
public:
    std::vector<Byte> Bytes;

    // Copies the value as it lies in memory, so its C++ type fixes its width in the file: a Word
    // takes 2 bytes and a double takes 8. Changing the type of a stored field therefore changes
    // the file layout.
    template <class T>
    void Value(T value) {
        const Byte* p = reinterpret_cast<const Byte*>(&value);
        Bytes.insert(Bytes.end(), p, p + sizeof value);
    }
    void Count(std::size_t count) { Value(Cardinal(count)); }
    // A text is a 4-byte length followed by its bytes without a terminator: "Admin" takes 9 bytes.
    // A text of 300 bytes is stored as its first 255, so the reader does not refuse a file this
    // writer made.
    void Text(const AnsiString& text) {
        std::size_t length = std::min(text.size(), MaxText);
        Value(Cardinal(length));
        Bytes.insert(Bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
    }
    void Raw(const void* data, std::size_t length) {
        const Byte* p = static_cast<const Byte*>(data);
        Bytes.insert(Bytes.end(), p, p + length);
    }
};

// Reads the body; a value past its end, a text above 255 bytes or a count that the bytes left cannot hold
// makes the whole file unreadable.
class TBodyReader {
public:
    TBodyReader(const Byte* data, std::size_t length) : fData(data), fLength(length) {}

    void Raw(void* into, std::size_t length) {
        // fPosition never passes fLength, so the subtraction cannot wrap. Comparing fPosition +
        // length with fLength instead could overflow for a huge length and let the copy run past
        // the end.
        if (length > fLength - fPosition)
            throw EReadError("The configuration ends early");
        std::memcpy(into, fData + fPosition, length);
        fPosition += length;
    }
    template <class T>
    T Value() {
        T value{};
        Raw(&value, sizeof value);
        return value;
    }
    // A count of items each taking at least minimumItemSize bytes.
    std::size_t Count(std::size_t minimumItemSize) {
        Cardinal count = Value<Cardinal>();
        // Dividing avoids the overflow a product could have. With 100 bytes left and items of at
        // least 17 bytes, a count of 5 passes and 6 is refused, before any loop starts on a
        // damaged count.
        if (count > (fLength - fPosition) / minimumItemSize)
            throw EReadError("The configuration counts more items than it holds");
        return count;
    }
    AnsiString Text() {
        Cardinal length = Value<Cardinal>();
        // Tested before the string is made, so a damaged length cannot ask for a huge allocation.
        if (length > MaxText)
            throw EReadError("The configuration holds a text that is too long");
        AnsiString text(length, '\0');
        Raw(text.data(), length);
        return text;
    }

private:
    const Byte* fData;
    std::size_t fLength;
    std::size_t fPosition = 0;
};

// The same layout serves databases and procedures: the count, then per entry the name and the
// 4-byte rights. ReadRights is its counterpart.
void WriteRights(TBodyWriter& body, const TConfigUserRights& users) {
    body.Count(users.size());
    for (const auto& [name, rights] : users) {
        body.Text(name);
        body.Value(rights);
    }
}

void ReadRights(TBodyReader& body, TConfigUserRights& users) {
    // The smallest entry is an empty name, 4 bytes of length, plus 4 bytes of rights.
    std::size_t count = body.Count(8);
    for (std::size_t i = 0; i < count; ++i) {
        AnsiString name = body.Text();
        Cardinal rights = body.Value<Cardinal>();
        // Names compare without regard to case and emplace keeps what is there, so of two entries
        // "Bob" and "BOB" the first one read stands.
        users.emplace(name, rights);
    }
}

std::vector<Byte> ReadWholeFile(const AnsiString& name) {
    THandle handle = FileOpen(name, fmOpenRead | fmShareDenyNone);
    if (handle == INVALID_HANDLE_VALUE)
        throw EFOpenError("Cannot open " + name + ": " + SysErrorMessage(GetLastError()));
    Int64 size = FileGetSize(handle);
    // FileGetSize may report a failure as a negative size. The buffer is then empty and nothing is
    // read, and the check below raises after the handle has been closed.
    std::vector<Byte> bytes(size > 0 ? std::size_t(size) : 0);
    Integer read = bytes.empty() ? 0 : FileRead(handle, bytes.data(), Cardinal(bytes.size()));
    FileClose(handle);
    if (size < 0 || read != Integer(bytes.size()))
        throw EReadError("Cannot read " + name);
    return bytes;
}

// Writes the bytes into a new file and forces them to disk.
void WriteNewFile(const AnsiString& name, const std::vector<Byte>& bytes) {
    THandle handle = FileCreate(name);
    if (handle == INVALID_HANDLE_VALUE)
        throw EFCreateError("Cannot create " + name + ": " + SysErrorMessage(GetLastError()));
    // The flush runs only after a complete write; a short write already counts as a failure.
    bool ok = FileWrite(handle, bytes.data(), Cardinal(bytes.size())) == Integer(bytes.size()) && FileFlush(handle);
    // Taken before FileClose, which may set an error of its own and hide the reason of the failed
    // write.
    DWord error = GetLastError();
    FileClose(handle);
    if (!ok) {
        // A partly written file is removed, so no broken copy stays behind under the temporary
        // name.
        DeleteFile(name);
        throw EWriteError("Cannot write " + name + ": " + SysErrorMessage(error));
    }
}

void ReplaceFile(const AnsiString& from, const AnsiString& to) {
    // On POSIX systems rename replaces an existing target in one step, so a reader finds either
    // the old file or the new one, and never a half-written one.
    if (std::rename(ToOSPath(from).c_str(), ToOSPath(to).c_str()) != 0)
        throw EWriteError("Cannot rename " + from + " to " + to);
}

// The backup of the configuration file: its name with the extension ".scb".
AnsiString BackupFileName(const AnsiString& fileName) { return EnsureFileExt(fileName, ".scf", ".scb"); }

// Files are first written under the name with this ending, then renamed.
const char* const kTemporaryEnding = ".tmp";

} // namespace

// Follows the names WriteToFile uses. A change to the temporary ending or to the backup name
// reaches both through the same helpers.
std::vector<AnsiString> TConfiguration::OwnFileNames() const {
    const AnsiString backup = BackupFileName(fFileName);
    return {fFileName, fFileName + kTemporaryEnding, backup, backup + kTemporaryEnding};
}

// Takes no lock itself: SetDefault and ParseBody call it while they hold the lock. Connection
// counts kept in the user entries are lost with them.
void TConfiguration::Clear() {
    fUsers.clear();
    fDatabases.clear();
    fProcedures.clear();
    fEvents.clear();
    fServer = TConfigServer{};
    fServer.TempDirectory = OSGetTempDirectory();
}

// Leaves fModified alone, so calling it does not by itself cause a save. The lock is recursive,
// which lets ReadFromFile call this while it holds the lock.
void TConfiguration::SetDefault() {
    TLock guard(fLock);
    Clear();
    TConfigUser admin;
    admin.FullName = "Server Administrator";
    admin.Password = DefaultAdministratorPassword;
    admin.Description =
        "Default Administrator - For security reasons please remove after establishing existing users and "
        "administrators";
    admin.Administrator = true;
    admin.MaxConnections = 100;
    fUsers.emplace(DefaultAdministratorName, admin);
}

// Writes the layout of the current version only; the version tests for older layouts stand in
// ParseBody alone. A new field needs a higher fVersion and a matching test there, or existing
// files would be read out of step.
std::vector<Byte> TConfiguration::BuildBody() {
    TLock guard(fLock);
    TBodyWriter body;
    body.Count(fServer.AuthorizedAddresses.size());
    for (const AnsiString& address : fServer.AuthorizedAddresses)
        body.Text(address);
    body.Count(fServer.BlockedAddresses.size());
    for (const AnsiString& address : fServer.BlockedAddresses)
        body.Text(address);
    body.Value(Byte(fServer.DenyLogins ? 1 : 0));
    body.Value(fServer.MaxConnections);
    body.Value(fServer.ReceiveTimeout);
    body.Value(fServer.DeadSessionInterval);
    body.Value(fServer.DeadSessionExpires);
    body.Value(fServer.MaxDeadSessions);
    body.Text(fServer.TempDirectory);
    body.Count(fUsers.size());
    for (const auto& [name, user] : fUsers) {
        body.Text(name);
        body.Text(user.FullName);
        body.Text(user.Password);
        body.Text(user.Description);
        body.Value(Byte(user.Administrator ? 1 : 0));
        // ConnectionCount is left out on purpose: it describes connections of the running server
        // and starts at 0 after a read.
        body.Value(user.MaxConnections);
    }
    body.Count(fDatabases.size());
    for (const auto& [name, database] : fDatabases) {
        body.Text(name);
        body.Text(database.Description);
        body.Text(database.Directory);
        WriteRights(body, database.Users);
    }
    body.Count(fProcedures.size());
    for (const auto& [name, procedure] : fProcedures) {
        body.Text(name);
        body.Text(procedure.Description);
        WriteRights(body, procedure.Users);
    }
    body.Count(fEvents.size());
    for (const auto& [name, event] : fEvents) {
        body.Text(name);
        body.Text(event.Description);
        body.Value(event.RunType);
        body.Value(event.StartDate);
        body.Value(event.EndDate);
        body.Value(event.StartTime);
        body.Value(event.EndTime);
        // The interval's second word repeats the first two day flags.
        body.Value(event.Interval);
        body.Value(Byte(event.Days[0]));
        body.Value(Byte(event.Days[1]));
        for (bool day : event.Days)
            body.Value(Byte(day));
        body.Value(event.DayOfMonth);
        body.Value(event.DayOfWeek);
        for (bool month : event.Months)
            body.Value(Byte(month));
        body.Value(event.LastRun);
    }
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // body would be copied.
    return std::move(body.Bytes);
}

// Replaces the whole store and may raise halfway, leaving it partly filled; ReadFromFile answers
// that by going back to the defaults. The number given to each Count is the smallest size of one
// item in the oldest layout accepted.
void TConfiguration::ParseBody(const Byte* data, std::size_t length, Int64 version) {
    TLock guard(fLock);
    Clear();
    TBodyReader body(data, length);
    // Drops whatever addresses a fresh TConfigServer starts with, so that the list holds those of
    // the file alone.
    fServer.AuthorizedAddresses.clear();
    for (std::size_t i = 0, n = body.Count(4); i < n; ++i)
        fServer.AuthorizedAddresses.push_back(body.Text());
    for (std::size_t i = 0, n = body.Count(4); i < n; ++i)
        fServer.BlockedAddresses.push_back(body.Text());
    fServer.DenyLogins = body.Value<Byte>() != 0;
    fServer.MaxConnections = body.Value<Word>();
    fServer.ReceiveTimeout = body.Value<Word>();
    fServer.DeadSessionInterval = body.Value<Word>();
    fServer.DeadSessionExpires = body.Value<Word>();
    fServer.MaxDeadSessions = body.Value<Word>();
    fServer.TempDirectory = body.Text();
    // Four texts of at least 4 bytes each and the administrator byte make 17. The 2-byte
    // connection limit is not counted, because files before 40900 lack it.
    for (std::size_t i = 0, n = body.Count(17); i < n; ++i) {
        AnsiString name = body.Text();
        TConfigUser user;
        user.FullName = body.Text();
        user.Password = body.Text();
        user.Description = body.Text();
        user.Administrator = body.Value<Byte>() != 0;
        // Files before 40900 carry no limit, so their users get 100, the same value a new
        // TConfigUser has.
        user.MaxConnections = version >= 40900 ? body.Value<Word>() : Word(100);
        fUsers.emplace(name, user);
    }
    // Name, directory and the count of rights make 12 bytes. The description, present from 42200
    // on, is left out of the minimum so that older files pass.
    for (std::size_t i = 0, n = body.Count(12); i < n; ++i) {
        AnsiString name = body.Text();
        TConfigDatabase database;
        if (version >= 42200)
            database.Description = body.Text();
        database.Directory = body.Text();
        ReadRights(body, database.Users);
        fDatabases.emplace(name, database);
    }
    // Files up to and including 40400 have no procedure section at all. Reading a count there
    // would take the first bytes of the events for it.
    if (version > 40400) {
        for (std::size_t i = 0, n = body.Count(8); i < n; ++i) {
            AnsiString name = body.Text();
            TConfigProcedure procedure;
            if (version >= 42300)
                procedure.Description = body.Text();
            ReadRights(body, procedure.Users);
            fProcedures.emplace(name, procedure);
        }
    }
    // Two texts (8), run type (1), four times (32), interval and repeated flags (4), seven days
    // (7), the two day numbers (2), twelve months (12) and the last run (8) add up to 74.
    for (std::size_t i = 0, n = body.Count(74); i < n; ++i) {
        AnsiString name = body.Text();
        TConfigEvent event;
        event.Description = body.Text();
        event.RunType = body.Value<Byte>();
        event.StartDate = body.Value<double>();
        event.EndDate = body.Value<double>();
        event.StartTime = body.Value<double>();
        event.EndTime = body.Value<double>();
        event.Interval = body.Value<Word>();
        body.Value<Word>(); // the repeated day flags
        for (bool& day : event.Days)
            day = body.Value<Byte>() != 0;
        event.DayOfMonth = body.Value<Byte>();
        event.DayOfWeek = body.Value<Byte>();
        for (bool& month : event.Months)
            month = body.Value<Byte>() != 0;
        event.LastRun = body.Value<double>();
        fEvents.emplace(name, event);
    }
}

// Every way out leaves fModified false, so a read does not itself lead to a write. A missing file
// is no error and none is created here; the defaults reach the disk only with a later change.
void TConfiguration::ReadFromFile() {
    TLock guard(fLock);
    fUnreadable = false;
    if (!FileExists(fFileName)) {
        SetDefault();
        fModified = false;
        return;
    }
    try {
        std::vector<Byte> file = ReadWholeFile(fFileName);
        if (file.size() < sizeof(Int64))
            throw EReadError("The configuration file is too short");
        Int64 version = 0;
        // The version stands in front of the enciphered part and is read as it is, so it can be
        // checked before the password is used.
        std::memcpy(&version, file.data(), sizeof version);
        // Files older than 4.00 are in a scrambled layout this server does not read.
        if (version < LegacyVersionLimit || version > fVersion)
            throw EReadError("The configuration file's version is not supported");
        Byte* body = file.data() + sizeof(Int64);
        Integer bodyLength = Integer(file.size() - sizeof(Int64));
        // Works in place on the file buffer. The password is not checked here: with a wrong one
        // the bytes come out as nonsense, and the failure shows only in Decompress or ParseBody.
        fEngine->Decrypt(fCipher, body, bodyLength);
        std::vector<Byte> plain;
        fEngine->Decompress(body, bodyLength, plain, Integer(DefaultMaxConfigurationSize));
        if (plain.size() > DefaultMaxConfigurationSize)
            throw EReadError("The configuration file inflates past its limit");
        ParseBody(plain.data(), plain.size(), version);
    } catch (const std::exception& failure) {
        Log(lcError, "Configuration file corrupted or invalid, server not started");
        // Throws away what ParseBody may already have stored, so the store never holds half of a
        // damaged file.
        SetDefault();
        fModified = false;
        // From here on WriteToFile refuses to save, until another ReadFromFile resets the mark.
        // Without it the next change would replace the unreadable file with the defaults.
        fUnreadable = true;
        throw EConfigurationUnreadable("The configuration file " + fFileName +
                                       " cannot be read with the configuration password given, or it is damaged (" +
                                       failure.what() + "); it is left as it is");
    }
    fModified = false;
}

// Failures are logged and not raised, so callers do not learn of them from the call. fModified
// stays set then, and the next call tries again.
void TConfiguration::WriteToFile() {
    TLock guard(fLock);
    if (!fModified)
        return;
    if (fUnreadable) {
        Log(lcError, "Server could not save configuration file to disk - the file " + fFileName +
                         " could not be read and is kept as it is");
        return;
    }
    try {
        std::vector<Byte> plain = BuildBody();
        std::vector<Byte> compressed;
        fEngine->Compress(plain.data(), Integer(plain.size()), 9, compressed);
        fEngine->Encrypt(fCipher, compressed.data(), Integer(compressed.size()));
        std::vector<Byte> file(sizeof(Int64));
        // Only the compressed body is enciphered; the version goes in front of it in plain form,
        // as ReadFromFile expects.
        std::memcpy(file.data(), &fVersion, sizeof fVersion);
        file.insert(file.end(), compressed.begin(), compressed.end());
        AnsiString temporary = fFileName + kTemporaryEnding;
        // The new content is complete on disk before the old file or the backup is touched, so a
        // full disk at this point costs neither.
        WriteNewFile(temporary, file);
        // On the first save there is nothing to back up. The backup takes the same route through a
        // temporary name, so the previous backup stands until its successor is complete.
        if (FileExists(fFileName)) {
            AnsiString backup = BackupFileName(fFileName);
            AnsiString backupTemporary = backup + kTemporaryEnding;
            WriteNewFile(backupTemporary, ReadWholeFile(fFileName));
            ReplaceFile(backupTemporary, backup);
        }
        // This comes last: if any earlier step raises, the configuration file still has its old
        // content.
        ReplaceFile(temporary, fFileName);
        fModified = false;
    } catch (const std::exception& failure) {
        Log(lcError, AnsiString("Server could not save configuration file to disk - ") + failure.what());
    }
}
