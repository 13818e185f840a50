// Backup and restore of a database's tables through one backup file: a head with the engine's
// signature, the time, a description and the table names, then per table its file names, sizes and
// block-copy images. A restore writes a table's images beside the table and switches them in whole.

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/database_files.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/open_table.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

// Stored as eight bytes after the signature. ReadBackupHead reads past it without comparing, so
// changing the number alone refuses no file.
constexpr Int64 kBackupVersion = 42900;
// More table names than this in a head is a damaged file, not a database.
constexpr Integer kMaxBackupTables = 65535;

// Little-endian items of the backup file.
class TBackupWriter {
public:
    explicit TBackupWriter(TEngineFile& file) : fFile(file) {}
    void Bytes(const void* data, Integer count) { fFile.Write(data, count); }
    template <class T>
    void Value(T value) {
        // The value goes out as it lies in memory, so the type named at the call fixes the width
        // in the file and TBackupReader must name the same one.
        Bytes(&value, Integer(sizeof value));
    }
    void Text(const AnsiString& text) {
        // The length is stored in one byte, so longer text is cut: a description of 300 characters
        // keeps its first 255. Empty text is a single zero byte.
        const AnsiString cut = text.substr(0, 255);
        Value<Byte>(Byte(cut.size()));
        Bytes(cut.data(), Integer(cut.size()));
    }

private:
    TEngineFile& fFile;
};

// Nothing in the file marks where an item starts or what type it has, so the calls here must
// follow the writer's in the same order and with the same types.
class TBackupReader {
public:
    explicit TBackupReader(TEngineFile& file) : fFile(file) {}
    void Bytes(void* data, Integer count) { fFile.Read(data, count); }
    template <class T>
    T Value() {
        T value{};
        Bytes(&value, Integer(sizeof value));
        return value;
    }
    AnsiString Text() {
        AnsiString text(Value<Byte>(), '\0');
        if (!text.empty())
            Bytes(text.data(), Integer(text.size()));
        return text;
    }

private:
    TEngineFile& fFile;
};

AnsiString NowText() { return DateTimeToStr(Now()); }

// Cuts after the last slash, backslash or colon: "C:\db\orders.x" gives "orders.x". A name without
// any of them comes back whole, and one that ends in a separator gives an empty string.
AnsiString LastPart(const AnsiString& name) {
    const std::size_t slash = name.find_last_of("\\/:");
    return slash == AnsiString::npos ? name : name.substr(slash + 1);
}

bool SameName(const AnsiString& a, const AnsiString& b) { return OSCompareFileNames(a.c_str(), b.c_str()) == 0; }

// Rethrows the stored exception to get at its type. Anything that is neither an Exception nor a
// std::exception falls through to the fixed text.
AnsiString MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

} // namespace

// --- Callbacks ----------------------------------------------------------------------------------------

void TDataDirectory::SetSteppedProgressCallback(std::function<void(void*, const AnsiString&, Word)> callback,
                                                void* userData) {
    // An empty function turns the reports off, because DoSteppedProgress tests for one before it
    // does anything else.
    OnSteppedProgress = std::move(callback);
    SteppedProgressUserData = userData;
}

void TDataDirectory::SetLogCallback(std::function<void(void*, const AnsiString&)> callback, void* userData) {
    OnLog = std::move(callback);
    LogUserData = userData;
}

void TDataDirectory::DoLog(const AnsiString& text) {
    if (OnLog)
        OnLog(LogUserData, text);
}

void TDataDirectory::DoSteppedProgress(const AnsiString& fileName, Word percent) {
    if (!OnSteppedProgress)
        return;
    // For a remote database the name is passed on as it came; the shortening below is for local
    // files only.
    if (GetIsRemote()) {
        OnSteppedProgress(SteppedProgressUserData, fileName, percent);
        return;
    }
    const TDataEngine& engine = fSession->Engine();
    // A local file is shown as its table and kind: if the data extension were ".x",
    // "C:\db\orders.x" would be reported as "orders (data)". A file with none of the three
    // extensions gives no report.
    const AnsiString name = LastPart(fileName);
    const AnsiString extension = ExtractFileExt(name);
    const AnsiString root = name.substr(0, name.size() - extension.size());
    const char* kind = SameName(extension, engine.TableDataExtension)    ? " (data)"
                       : SameName(extension, engine.TableIndexExtension) ? " (indexes)"
                       : SameName(extension, engine.TableBlobExtension)  ? " (BLOBs)"
                                                                             : nullptr;
    if (kind)
        OnSteppedProgress(SteppedProgressUserData, root + kind, percent);
}

// --- Backup -------------------------------------------------------------------------------------------

bool TDataDirectory::Backup(const AnsiString& fileName, const AnsiString& description, Byte compression,
                            const std::vector<AnsiString>& tableNames, bool steppedProgressWanted, bool logWanted) {
    if (GetIsRemote())
        return fSession->RunRemote([&](TRemoteLink& link) {
            return link.Backup(*this, fileName, description, compression, tableNames, steppedProgressWanted,
                               logWanted);
        });
    // A backup file never replaces a file of a database.
    RefuseFileOfDatabase(*this, fileName);
    // Refusals up to this point are raised to the caller. Failures inside the try block below are
    // logged and come back as false.
    CheckTransaction();
    TDataEngine& engine = fSession->Engine();
    const AnsiString database = GetProperDataDirectoryName();
    DoLog("Backup of database " + database + " started at " + NowText());
    TEngineFile backup(&engine);
    backup.FileName = fileName;
    backup.Exclusive = true;
    // These tell the catch block what there is to undo. A compression of 10, for example, fails
    // before CreateFile, so a file that already has this name is not deleted.
    bool created = false, locked = false;
    try {
        if (compression > 9)
            engine.RaiseError(VANTOR_COMPRESS, "", "", database, fileName);
        // Taken once, before the file is made, and held until the last table is copied, so all
        // tables are read under the same lock.
        fLockFile->TransLockDataDirectory();
        locked = true;
        backup.CreateFile();
        created = true;
        DoLog("Backup file " + fileName + " created");
        TBackupWriter out(backup);
        // The head is signature, version, time, description, table count and names. With an empty
        // description and the single table "orders" that is 16 + 8 + 8 + 1 + 4 + 7 = 44 bytes.
        const TMD5Digest& signature = engine.EngineSignatureDigest();
        out.Bytes(signature.data(), Integer(signature.size()));
        out.Value<Int64>(kBackupVersion);
        out.Value<double>(Now());
        out.Text(description);
        out.Value<Integer>(Integer(tableNames.size()));
        for (const AnsiString& name : tableNames)
            out.Text(name);
        const TCopyProgressInfo progress{
            [this](Integer, const AnsiString& file, Word percent) { DoSteppedProgress(file, percent); }, 0,
            GetProgressPercent()};
        for (const AnsiString& name : tableNames) {
            DoLog("Starting backup of table " + name);
            const AnsiString root = TableFileRoot(name, engine.TableDataExtension);
            TDirectoryTable* shared = OpenDataTable(root, "", false, false, false, false, true, true);
            try {
                TDataTable* table = shared->Storage();
                if (!table)
                    RaiseTableError(VANTOR_OSENOENT, root);
                // This process's own unwritten changes go to the files first.
                if (!table->InTransaction())
                    table->FlushBuffers(false, false, false, false);
                // Writes one file of the table: its name without folder, for the data file also
                // the BLOB field count, then its size and image. The size is that of the table's
                // file before compression, which a restore compares with what it has unpacked.
                auto part = [&](TEngineFile& file, const char* kind, bool withBlobCount) {
                    out.Text(LastPart(file.FileName));
                    if (withBlobCount)
                        out.Value<Integer>(table->DataFile().GetBlobFieldCount());
                    const Int64 size = file.GetSize();
                    out.Value<Int64>(size);
                    DoLog("Backing up table " + root + " (" + kind + ") " + IntToStr(size) + " bytes");
                    file.CopyTo(backup, compression, progress);
                };
                // RestoreTablePart relies on this order. It learns from the BLOB field count alone
                // whether a third file follows, so that count must be above zero exactly when
                // HasBlobs() is true.
                part(table->DataFile(), "data", true);
                part(table->IndexFile(), "index", false);
                if (table->HasBlobs())
                    part(table->BlobFile(), "BLOBs", false);
            } catch (...) {
                // The table is closed here, before the outer handler deletes the backup file and
                // gives up the lock.
                CloseDataTable(shared, false, false, false, true);
                throw;
            }
            CloseDataTable(shared, false, false, false, true);
            DoLog("Backup of table " + root + " completed");
        }
        // Closed inside the try block, so that an error raised while closing makes the backup fail
        // instead of being reported as complete.
        backup.CloseFile();
        fLockFile->TransUnlockDataDirectory();
        // Cleared at once, so that an exception from the log callback below does not unlock a
        // second time.
        locked = false;
        DoLog("Backup of database " + database + " completed at " + NowText());
        return true;
    } catch (...) {
        // The text is taken before the cleanup, which may run into errors of its own.
        const AnsiString message = MessageOf(std::current_exception());
        backup.CloseFile();
        // An unfinished backup is removed, but only if this call created it.
        if (created)
            engine.DeleteFile(fileName, false);
        if (locked) {
            // A failing unlock is swallowed so that the first error is still logged and the caller
            // still gets false.
            try {
                fLockFile->TransUnlockDataDirectory();
            } catch (...) {
            }
        }
        DoLog("Error during backup of database " + database + " - " + message);
        return false;
    }
}

// --- Reading a backup ---------------------------------------------------------------------------------

namespace {

// The head after the signature check; the signature of this engine or the default one is accepted.
void ReadBackupHead(TDataEngine& engine, TEngineFile& file, const AnsiString& database, AnsiString& description,
                    TDateTime& when, std::vector<AnsiString>& names) {
    // On return the file stands at the first table part, which is where Restore goes on reading.
    TBackupReader in(file);
    TMD5Digest signature{};
    in.Bytes(signature.data(), Integer(signature.size()));
    if (signature != engine.EngineSignatureDigest() && signature != MD5String("VANTOR_SIG"))
        engine.RaiseError(VANTOR_BADSIGNATURE, "", "", database, file.FileName);
    in.Value<Int64>();
    when = in.Value<double>();
    description = in.Text();
    const Integer count = in.Value<Integer>();
    // Checked before the loop, so that a damaged count cannot drive it: 65535 passes, while 65536
    // or a negative number is refused with the same error as a wrong signature.
    if (count < 0 || count > kMaxBackupTables)
        engine.RaiseError(VANTOR_BADSIGNATURE, "", "", database, file.FileName);
    names.clear();
    for (Integer i = 0; i < count; ++i)
        names.push_back(in.Text());
}

} // namespace

bool TDataDirectory::BackupInfo(const AnsiString& fileName, AnsiString& description, TDateTime& backupTime,
                                std::vector<AnsiString>& tableNames) {
    if (GetIsRemote())
        return fSession->RunRemote([&](TRemoteLink& link) {
            return link.BackupInfo(*this, fileName, description, backupTime, tableNames);
        });
    tableNames.clear();
    try {
        TEngineFile backup(&fSession->Engine());
        backup.FileName = fileName;
        backup.Exclusive = true;
        backup.ReadOnly = true;
        backup.OpenFile();
        ReadBackupHead(fSession->Engine(), backup, GetProperDataDirectoryName(), description, backupTime,
                       tableNames);
        return true;
    } catch (...) {
        // The head may have failed halfway through the names, so the partial list is dropped. The
        // description and time may already have been set and are left as they are.
        tableNames.clear();
        return false;
    }
}

// --- Restore ------------------------------------------------------------------------------------------

bool TDataDirectory::Restore(const AnsiString& fileName, const std::vector<AnsiString>& tableNames,
                             bool steppedProgressWanted, bool logWanted) {
    if (GetIsRemote())
        return fSession->RunRemote([&](TRemoteLink& link) {
            return link.Restore(*this, fileName, tableNames, steppedProgressWanted, logWanted);
        });
    CheckTransaction();
    TDataEngine& engine = fSession->Engine();
    const AnsiString database = GetProperDataDirectoryName();
    DoLog("Restore of database " + database + " started at " + NowText());
    TEngineFile backup(&engine);
    backup.FileName = fileName;
    backup.Exclusive = true;
    backup.ReadOnly = true;
    bool transLocked = false, writeLocked = false;
    // Undoes the steps in reverse: write lock, file, transaction lock. Each flag is cleared only
    // after its unlock has returned, so when an unlock raises, the catch block's second call tries
    // it again and skips what is already done.
    auto release = [&] {
        if (writeLocked)
            fLockFile->TransWriteUnlockDataDirectory();
        writeLocked = false;
        backup.CloseFile();
        if (transLocked)
            fLockFile->TransUnlockDataDirectory();
        transLocked = false;
    };
    try {
        CheckNotReadOnly(fileName);
        fLockFile->TransLockDataDirectory();
        transLocked = true;
        // Opened between the two locks, so a backup file that cannot be opened fails before the
        // write lock is taken.
        backup.OpenFile();
        DoLog("Backup file " + fileName + " read");
        fLockFile->TransWriteLockDataDirectory();
        writeLocked = true;
        AnsiString description;
        TDateTime when = 0;
        std::vector<AnsiString> parts;
        ReadBackupHead(engine, backup, database, description, when, parts);
        // Only the number of names in the head matters here, as each part carries its own file
        // names. Every call must read its part to the end, wanted or not, or the next would start
        // in the wrong place. Each table is switched in by itself: if the second of three fails,
        // the first stays restored and the third is not reached.
        for (std::size_t i = 0; i < parts.size(); ++i)
            RestoreTablePart(backup, tableNames);
        release();
        DoLog("Restore of database " + database + " completed at " + NowText());
        return true;
    } catch (...) {
        const AnsiString message = MessageOf(std::current_exception());
        try {
            release();
        } catch (...) {
        }
        DoLog("Error during restore of database " + database + " - " + message);
        return false;
    }
}

// One table part: skipped unless its table is asked for; otherwise its images are staged beside the
// table, checked to be whole, and switched in (the old files discarded).
// A stored name counts by its last part only; it must carry the table's name and its file's extension.
void TDataDirectory::RestoreTablePart(TEngineFile& backup, const std::vector<AnsiString>& tableNames) {
    TDataEngine& engine = fSession->Engine();
    const AnsiString database = GetProperDataDirectoryName();
    // The reader holds no position of its own, so a new one for each part carries on where the
    // file stands.
    TBackupReader in(backup);
    auto invalid = [&] { engine.RaiseError(VANTOR_BADSIGNATURE, "", "", database, backup.FileName); };
    const AnsiString extensions[3] = {engine.TableDataExtension, engine.TableIndexExtension,
                                      engine.TableBlobExtension};
    const char* kinds[3] = {"data", "indexes", "BLOBs"};

    AnsiString names[3];
    Int64 sizes[3] = {};
    names[tfData] = LastPart(in.Text());
    const Integer blobFields = in.Value<Integer>();
    sizes[tfData] = in.Value<Int64>();
    // Checked before either number is used, since the count decides how many files are read and
    // the size how much is copied or skipped.
    if (blobFields < 0 || blobFields > MaxBlobFieldCount || sizes[tfData] < 0)
        invalid();
    // The data and index files are always there; a BLOB field count of 2 makes three files, a
    // count of 0 two.
    const Integer roles = blobFields > 0 ? 3 : 2;
    const AnsiString extension = ExtractFileExt(names[tfData]);
    const AnsiString root = names[tfData].substr(0, names[tfData].size() - extension.size());
    // The caller's names are brought to the same root form as the stored one before comparing. A
    // part whose first name lacks the data extension, or is nothing but the extension, is passed
    // over like a table not asked for.
    const bool wanted = SameName(extension, engine.TableDataExtension) && !root.empty() &&
                        std::any_of(tableNames.begin(), tableNames.end(), [&](const AnsiString& name) {
                            return SameName(TableFileRoot(name, engine.TableDataExtension), root);
                        });
    auto readName = [&](Integer role) {
        names[role] = LastPart(in.Text());
        sizes[role] = in.Value<Int64>();
        if (sizes[role] < 0)
            invalid();
    };
    if (!wanted) {
        // The images still have to be passed over, and each further name and size read, to bring
        // the file to the next part.
        backup.SkipFrom(backup, sizes[tfData]);
        for (Integer role = 1; role < roles; ++role) {
            readName(role);
            backup.SkipFrom(backup, sizes[role]);
        }
        return;
    }
    DoLog("Starting restore of table " + root);
    TTableSwitch request;
    request.Folder = fPath;
    request.TableName = root;
    request.DatabaseName = database;
    request.InMemory = GetInMemory();
    for (Integer role = 0; role < TableFileRoles; ++role)
        request.Extensions[role] = extensions[role];
    // The images are written under the switch's staged names, so that a kill leaves nothing behind
    // that the next open does not clear.
    TTableSwitcher switcher(request);
    for (Integer role = 0; role < roles; ++role) {
        if (role > 0)
            readName(role);
        // Refused before a target is created: each file must bear the root taken from the data
        // file's name and the extension of its own role, so one part cannot mix files of two
        // tables.
        if (!SameName(names[role], root + extensions[role]))
            invalid();
        TEngineFile target(&engine);
        target.FileName = switcher.StagedName(role);
        target.InMemory = GetInMemory();
        target.Exclusive = true;
        target.CreateFile();
        DoLog("Restoring table " + root + " (" + kinds[role] + ") " + IntToStr(sizes[role]) + " bytes");
        // Progress is reported under the final name, because DoSteppedProgress tells the kind of
        // file by its extension and drops names it does not know.
        const AnsiString shownName = root + extensions[role];
        target.CopyFrom(backup, sizes[role],
                        {[&](Integer, const AnsiString&, Word percent) { DoSteppedProgress(shownName, percent); },
                         0, GetProgressPercent()});
        // A short or damaged image never reaches the table.
        const Int64 written = target.GetSize();
        target.CloseFile();
        if (written != sizes[role])
            invalid();
        switcher.SetNewFile(role, target.FileName);
    }
    // Done once all images are staged and checked. It raises an error if the table is in use or in
    // a transaction, and the switch is then not committed.
    ForgetDataTable(root);
    switcher.Commit();
    DoLog("Restore of table " + root + " completed");
}
