// The data port's table maintenance, index and stream requests. Each works through a cursor the client
// made: on a closed table named in the request (create, restructure, repair, upgrade, delete, rename,
// optimize) or on the cursor's open table (empty, copy, import, export, streams, indexes). Long work
// reports to the client through the callbacks its flags ask for; client-chosen table and file names stay
// inside the database's folder.

#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/remote_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

namespace {

// Index slots of a table besides the full-text one: the primary index and 30 secondary ones.
constexpr Integer MaxTableIndexes = 31;

void UnpackTextParams(TFieldReader& request, TTextIndexParams& text);

// The table options of a create or restructure, in their order on the wire, and the full-text
// parameters that follow them.
void UnpackTableOptions(TFieldReader& request, TTableStructure& structure, TTextIndexParams& text) {
    structure.LocaleID = request.UnpackCardinal();
    structure.UserMajorVersion = request.UnpackWord();
    structure.UserMinorVersion = request.UnpackWord();
    structure.Encrypted = request.UnpackBool();
    structure.Password = request.UnpackText();
    structure.Description = request.UnpackText();
    structure.IndexPageSize = Integer(request.UnpackCardinal());
    structure.BlobBlockSize = Integer(request.UnpackCardinal());
    structure.LastAutoIncValue = Integer(request.UnpackCardinal());
    UnpackTextParams(request, text);
}

void UnpackTextParams(TFieldReader& request, TTextIndexParams& text) {
    Cardinal count = request.UnpackCardinal();
    text.HasStopWords = count != 0xFFFFFFFFu;
    if (text.HasStopWords) {
        if (count > Cardinal(request.Remaining() / 4))
            RaiseBadMessage();
        for (Cardinal i = 0; i < count; ++i)
            text.StopWords.push_back(request.UnpackText());
    }
    text.SpaceChars = StringToCharSet(request.UnpackText(256));
    text.IncludeChars = StringToCharSet(request.UnpackText(256));
}

} // namespace

// The field and index definitions of a create or restructure. Counts the table files cannot hold are
// refused with the engine's limit errors before any definition is read.
void TServerThread::UnpackStructure(TDataCursor& cursor, TTableStructure& structure) {
    TFieldReader& request = Request();
    Word fieldCount = request.UnpackWord();
    if (fieldCount > MaxFieldCount)
        fServer->Engine().RaiseError(VANTOR_FLDLIMIT, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
    structure.Fields.resize(fieldCount);
    for (TFieldDefinition& field : structure.Fields) {
        request.UnpackExact(&field, FieldDefinitionSize);
        std::memset(field.InMemory, 0, sizeof field.InMemory);
    }
    Integer indexCount = Integer(request.UnpackByte()) + 1;
    if (indexCount > MaxTableIndexes)
        fServer->Engine().RaiseError(VANTOR_INDEXLIMIT, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
    structure.Indexes.resize(std::size_t(indexCount));
    for (TIndexDefinition& index : structure.Indexes)
        request.UnpackExact(&index, IndexDefinitionSize);
    request.UnpackExact(&structure.FullTextIndex, IndexDefinitionSize);
    // A primary slot left empty asks for the automatic primary index.
    if (structure.Indexes.size() == 1 && structure.Indexes[0].FieldCount == 0)
        structure.Indexes.clear();
}

// The progress, stepped progress, log, data-lost and cache-error callbacks of the cursor: each set to
// reach the client when its flag is on, cleared otherwise.
void TServerThread::SetCursorCallbacks(TDataCursor& cursor, bool progress, bool stepped, bool log, bool dataLost) {
    cursor.SetProgressCallback(progress ? TDataCursor::TProgressCallback([this](void*, Word percent) {
        ProgressCallback(percent);
    }) : TDataCursor::TProgressCallback(), this);
    cursor.SetSteppedProgressCallback(
        stepped ? TDataCursor::TSteppedProgressCallback([this](void*, const AnsiString& step, Word percent) {
            SteppedProgressCallback(step, percent);
        }) : TDataCursor::TSteppedProgressCallback(), this);
    cursor.SetLogCallback(log ? TDataCursor::TLogCallback([this](void*, const AnsiString& text) {
        LogCallback(text);
    }) : TDataCursor::TLogCallback(), this);
    cursor.SetDataLostCallback(
        dataLost ? TDataCursor::TDataLostCallback([this](void*, Byte cause, const AnsiString& context, bool& stopAsking,
                                                         bool& continueWork) {
            DataLostCallback(cause, context, continueWork, stopAsking);
        }) : TDataCursor::TDataLostCallback(), this);
}

// A table name for an operation on a closed table: the cursor takes it, exclusive and writable.
void TServerThread::TakeTableName(TDataCursor& cursor, const AnsiString& name) {
    CheckTableName(cursor.Database(), name);
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    cursor.ReadOnly = false;
}

// A file name of an import, an export or a backup: inside the database's folder, never a drive, a root or
// a step up. The in-memory database has no folder on the server (its name for one is the client's own
// text), so it takes no file names. That the name is no file of the database is checked where the file is
// opened.
AnsiString TServerThread::DatabaseFileName(TDataDirectory& database, const AnsiString& name) {
    AnsiString path = StringReplace(name, "\\", "/", rfReplaceAll);
    // A zero byte would end the name early: the file made would not be the one named.
    bool refused = database.GetInMemory() || path.empty() ||
                   path.find_first_of(AnsiString(":\0", 2)) != AnsiString::npos || path[0] == '/';
    std::size_t start = 0;
    while (!refused && start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (path.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start) == "..")
            refused = true;
        if (end == AnsiString::npos)
            break;
        start = end + 1;
    }
    if (refused)
        fServer->Engine().RaiseError(VANTOR_OSEACCES, "", "", database.Name(), name);
    return IncludeTrailingPathDelimiter(database.Path()) + path;
}

void TServerThread::DoTableRequest(TServerSession& session, TDataCursor& cursor, Word code) {
    // The callbacks a request sets reach this connection only while the request runs.
    struct TClear {
        TServerThread& Thread;
        TDataCursor& Cursor;
        ~TClear() { Thread.SetCursorCallbacks(Cursor, false, false, false, false); }
    } clear{*this, cursor};
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    switch (code) {
    case REQUEST_GETDATAHEADER: {
        AnsiString name = request.UnpackText();
        CheckTableName(database, name);
        if (!cursor.Active())
            cursor.SetTableName(name);
        TDataHeader header{};
        AnsiString password;
        cursor.GetDataHeader(header, password);
        BeginReply();
        fCodec.Pack(&header, DataHeaderSize);
        fCodec.PackText(password);
        return;
    }
    case REQUEST_CREATETABLE:
        return DoCreateTable(session, cursor);
    case REQUEST_ALTERTABLE:
        return DoAlterTable(session, cursor);
    case REQUEST_REPAIRTABLE: {
        CheckRight(session, database, drMaintain);
        AnsiString name = request.UnpackText();
        bool verifyOnly = request.UnpackBool();
        bool renew = request.UnpackBool();
        bool stepped = request.UnpackBool();
        bool log = request.UnpackBool();
        bool forceIndexRebuild = request.UnpackBool();
        TakeTableName(cursor, name);
        SetCursorCallbacks(cursor, false, stepped, log, false);
        bool result = cursor.RepairTable(verifyOnly, renew, stepped, log, forceIndexRebuild);
        BeginReply();
        fCodec.PackBool(result);
        return;
    }
    case REQUEST_UPGRADETABLE: {
        CheckRight(session, database, drMaintain);
        AnsiString name = request.UnpackText();
        bool stepped = request.UnpackBool();
        bool log = request.UnpackBool();
        TakeTableName(cursor, name);
        SetCursorCallbacks(cursor, false, stepped, log, false);
        cursor.UpgradeTable(stepped, log);
        BeginReply();
        return;
    }
    case REQUEST_EMPTYTABLE:
        CheckRight(session, database, drDelete);
        cursor.EmptyTable();
        BeginReply();
        PackCursorInfo(cursor);
        return;
    case REQUEST_DELETETABLE: {
        CheckRight(session, database, drDrop);
        TakeTableName(cursor, request.UnpackText());
        cursor.DeleteTable();
        BeginReply();
        return;
    }
    case REQUEST_RENAMETABLE: {
        CheckRight(session, database, drRename);
        AnsiString name = request.UnpackText();
        AnsiString newName = request.UnpackText();
        CheckTableName(database, newName);
        TakeTableName(cursor, name);
        cursor.RenameTable(newName);
        BeginReply();
        return;
    }
    case REQUEST_OPTIMIZETABLE: {
        CheckRight(session, database, drMaintain);
        AnsiString name = request.UnpackText();
        AnsiString index = request.UnpackText();
        bool suppressBackups = request.UnpackBool();
        bool progress = request.UnpackBool();
        TakeTableName(cursor, name);
        SetCursorCallbacks(cursor, progress, false, false, false);
        cursor.OptimizeTable(index, suppressBackups, progress);
        BeginReply();
        return;
    }
    case REQUEST_COPYTABLE: {
        CheckRight(session, database, drCreate);
        AnsiString destination = request.UnpackText();
        AnsiString table = request.UnpackText();
        bool copyIndexes = request.UnpackBool();
        bool progress = request.UnpackBool();
        CheckTableName(database, table);
        SetCursorCallbacks(cursor, progress, false, false, false);
        // The destination is a database of the server by its name (the engine asks the server for its
        // folder and the user's rights there).
        cursor.CopyTable(destination, table, copyIndexes, progress);
        BeginReply();
        PackCursorInfo(cursor);
        return;
    }
    case REQUEST_IMPORTTABLE:
    case REQUEST_EXPORTTABLE: {
        if (code == REQUEST_IMPORTTABLE)
            CheckRight(session, database, drInsert);
        else
            CheckRight(session, database, drRead);
        UnpackClientPosition(cursor);
        AnsiString file = DatabaseFileName(database, request.UnpackText());
        AnsiString delimiter = request.UnpackText(1);
        Word count = request.UnpackWord();
        if (count > MaxFieldCount)
            RaiseBadMessage();
        std::vector<TFieldDefinition> definitions(count);
        for (TFieldDefinition& definition : definitions)
            request.UnpackExact(&definition, FieldDefinitionSize);
        AnsiString dateFormat = request.UnpackText();
        AnsiString timeFormat = request.UnpackText();
        AnsiString separator = request.UnpackText(1);
        bool names = request.UnpackBool();
        bool progress = request.UnpackBool();
        // The columns are the cursor's own fields of those numbers.
        std::vector<const TFieldDefinition*> fields;
        for (const TFieldDefinition& definition : definitions)
            fields.push_back(&cursor.GetFieldDefinitionByNumber(definition.FieldNumber));
        SetCursorCallbacks(cursor, progress, false, false, false);
        char delimiterChar = delimiter.empty() ? ',' : delimiter[0];
        char separatorChar = separator.empty() ? '.' : separator[0];
        if (code == REQUEST_IMPORTTABLE)
            cursor.ImportTable(file, delimiterChar, fields, dateFormat, timeFormat, separatorChar, names, progress);
        else
            cursor.ExportTable(file, delimiterChar, fields, dateFormat, timeFormat, separatorChar, names, progress);
        BeginReply();
        PackCursorInfo(cursor);
        return;
    }
    case REQUEST_LOADFROMSTREAM:
        return DoLoadFromStream(session, cursor);
    case REQUEST_SAVETOSTREAM: {
        CheckRight(session, database, drRead);
        UnpackClientPosition(cursor);
        Byte mode = ClientVersion() >= 41700 ? request.UnpackByte() : 0;
        bool progress = request.UnpackBool();
        SetCursorCallbacks(cursor, progress, false, false, false);
        std::vector<Byte> stream;
        cursor.SaveToStream(stream, mode, progress);
        // The reply must fit one message.
        if (stream.size() + 4096 > fServer->Limits.MaxMessageSize)
            fServer->Engine().RaiseError(VANTOR_BLOBLIMIT, "", "", database.Name(), cursor.GetProperTableName());
        BeginReply();
        fCodec.PackCardinal(Cardinal(stream.size()));
        fCodec.Pack(stream.data(), Integer(stream.size()));
        PackCursorInfo(cursor);
        return;
    }
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX: {
        CheckRight(session, database, drCreate);
        UnpackClientPosition(cursor);
        TIndexDefinition definition{};
        request.UnpackExact(&definition, IndexDefinitionSize);
        bool progress = request.UnpackBool();
        bool dataLost = ClientVersion() >= 42500 && request.UnpackBool();
        SetCursorCallbacks(cursor, progress, false, false, dataLost);
        if (code == REQUEST_ADDPRIMARYINDEX)
            cursor.AddPrimaryIndex(definition);
        else
            cursor.AddSecondaryIndex(definition);
        BeginReply();
        PackCursorInfo(cursor);
        return;
    }
    case REQUEST_DELETEINDEX:
        CheckRight(session, database, drDrop);
        UnpackClientPosition(cursor);
        cursor.DeleteIndex(request.UnpackText());
        BeginReply();
        PackCursorInfo(cursor);
        return;
    case REQUEST_DELETEALLINDEXES:
        CheckRight(session, database, drDrop);
        UnpackClientPosition(cursor);
        cursor.DeleteAllIndexes();
        BeginReply();
        PackCursorInfo(cursor);
        return;
    default:
        RaiseInvalidRequest();
    }
}

// Request 470: a new table of the structure and options sent, on the cursor, which takes its name.
void TServerThread::DoCreateTable(TServerSession& session, TDataCursor& cursor) {
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    CheckRight(session, database, drCreate);
    AnsiString name = request.UnpackText();
    bool temporary = request.UnpackBool();
    TTableStructure structure;
    TTextIndexParams text;
    UnpackTableOptions(request, structure, text);
    bool overwrite = request.UnpackBool();
    UnpackStructure(cursor, structure);
    TakeTableName(cursor, name);
    cursor.Temporary = temporary;
    cursor.CreateTable(structure, overwrite, false, &text);
    BeginReply();
}

// Request 480: the table named restructured to the structure and options sent; progress and questions
// about lost data go to the client when it asked for them.
void TServerThread::DoAlterTable(TServerSession& session, TDataCursor& cursor) {
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    CheckRight(session, database, drAlter);
    AnsiString name = request.UnpackText();
    TTableStructure structure;
    TTextIndexParams text;
    UnpackTableOptions(request, structure, text);
    bool suppressBackups = request.UnpackBool();
    bool progress = request.UnpackBool();
    bool dataLost = request.UnpackBool();
    UnpackStructure(cursor, structure);
    TakeTableName(cursor, name);
    SetCursorCallbacks(cursor, progress, false, false, dataLost);
    cursor.AlterTable(structure, &text, suppressBackups, progress, dataLost);
    BeginReply();
}

// Request 580: a table stream loaded into the cursor's open table; with a change set (mode 2) each
// record that fails to apply goes to the client when it asked for that.
void TServerThread::DoLoadFromStream(TServerSession& session, TDataCursor& cursor) {
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    CheckRight(session, database, drInsert);
    UnpackClientPosition(cursor);
    Cardinal size = request.UnpackCardinal();
    Integer length = 0;
    const Byte* bytes = request.UnpackView(length);
    if (Cardinal(length) != size)
        RaiseBadMessage();
    Byte mode = ClientVersion() >= 41700 ? request.UnpackByte() : 0;
    bool progress = request.UnpackBool();
    bool cacheError = ClientVersion() >= 41700 ? request.UnpackBool() : false;
    SetCursorCallbacks(cursor, progress, false, false, false);
    // Each record of a change set that fails to apply goes to the client, which chooses what follows.
    bool relay = cacheError && mode == 2;
    struct TClearCacheError {
        TDataCursor& Cursor;
        ~TClearCacheError() { Cursor.SetCacheErrorCallback({}, nullptr); }
    } clearCacheError{cursor};
    cursor.SetCacheErrorCallback(
        relay ? TDataCursor::TCacheErrorCallback([this](void*, Integer number, Word size, Byte* newValues,
                                                        Byte* oldValues, const std::exception& failure,
                                                        Byte updateType, bool retry, Byte& action) {
            CacheErrorCallback(number, size, newValues, oldValues, failure, updateType, retry, action);
        })
              : TDataCursor::TCacheErrorCallback(),
        this);
    cursor.LoadFromStream(bytes, length, mode, progress, relay);
    BeginReply();
    PackCursorInfo(cursor);
}

// Backup, backup information and restore of a database: the backup file lies inside the database's
// folder; the database's stepped progress and log lines reach the client when asked for.
void TServerThread::DoBackupRequest(TServerSession& session, Word code) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        TFieldReader& request = Request();
        CheckRight(session, database, code == REQUEST_BACKUP ? drBackup : drRestore);
        AnsiString file = DatabaseFileName(database, request.UnpackText());
        struct TClear {
            TDataDirectory& Database;
            ~TClear() {
                Database.SetSteppedProgressCallback({}, nullptr);
                Database.SetLogCallback({}, nullptr);
            }
        } clear{database};
        auto setCallbacks = [&](bool stepped, bool log) {
            if (stepped)
                database.SetSteppedProgressCallback(
                    [this](void*, const AnsiString& step, Word percent) { SteppedProgressCallback(step, percent); },
                    this);
            if (log)
                database.SetLogCallback([this](void*, const AnsiString& text) { LogCallback(text); }, this);
        };
        if (code == REQUEST_BACKUPINFO) {
            AnsiString description;
            TDateTime time = 0;
            std::vector<AnsiString> tables;
            bool result = database.BackupInfo(file, description, time, tables);
            BeginReply();
            fCodec.PackBool(result);
            fCodec.PackText(description);
            fCodec.PackDouble(time);
            fCodec.PackTextList(tables);
            return;
        }
        if (code == REQUEST_BACKUP) {
            AnsiString description = request.UnpackText();
            Byte compression = request.UnpackByte();
            std::vector<AnsiString> tables = request.UnpackTextList();
            bool stepped = request.UnpackBool();
            bool log = request.UnpackBool();
            setCallbacks(stepped, log);
            bool result = database.Backup(file, description, compression, tables, stepped, log);
            BeginReply();
            fCodec.PackBool(result);
            return;
        }
        std::vector<AnsiString> tables = request.UnpackTextList();
        bool stepped = request.UnpackBool();
        bool log = request.UnpackBool();
        setCallbacks(stepped, log);
        bool result = database.Restore(file, tables, stepped, log);
        BeginReply();
        fCodec.PackBool(result);
    });
}
