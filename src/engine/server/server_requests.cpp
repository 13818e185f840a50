// The data port's session and database requests, and the handles, rights and table names that every
// request that names an object goes through.

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/param_wire.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "engine/storage/base_file.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

// Throws an engine error that carries a code and no names. It does not return, so the handle
// lookups below can use the entry right after their null check. DoOpenDataDirectory also raises it
// when the session's handle table is full.
void RaiseInvalidRequest() {
    TErrorContexts contexts;
    contexts.Code = VANTOR_REMOTEINVREQUEST;
    throw EVANTOREngineError(contexts);
}

namespace {

// Spaces around the name and its letter case do not count, so " memory " matches too.
bool IsMemoryName(const AnsiString& name) { return SameText(Trim(name), "Memory"); }

} // namespace

// Tests the rights that DoOpenDataDirectory stored in the database record, without asking the
// configuration again.
void TServerThread::CheckRight(TServerSession& session, TDataDirectory& database, Integer right) {
    if (!IsRightSet(database.Rights, right))
        fServer->Engine().RaiseError(VANTOR_REMOTENOTAUTH, fServer->ServerName, session.UserName, database.Name());
}

// Handlers call this before a table name from the client reaches the database. The set of refused
// characters is built with an explicit length of 4 because its last character is the zero byte,
// which a plain C string would lose. A name such as "a..b" is refused although it has no
// separator. The error names the database and the table.
void TServerThread::CheckTableName(TDataDirectory& database, const AnsiString& name) {
    // A client names tables of its databases only: a folder part or a step up would reach other files, a
    // zero byte would end the file's name early, and a name past the longest a table has would be cut so
    // that two names meet in one table.
    if (name.find_first_of(AnsiString("\\/:\0", 4)) != AnsiString::npos || name.find("..") != AnsiString::npos ||
        TableFileRootIsCut(name, fServer->Engine().TableDataExtension))
        fServer->Engine().RaiseError(VANTOR_OSEACCES, "", "", database.Name(), name);
}

// Takes the next field of the request as a handle, so it must be called exactly where the handle
// stands in the field order. In the handlers here that is before any other field is read.
TDataDirectory& TServerThread::UnpackDatabase(TServerSession& session) {
    // The kind is part of the lookup: a cursor's handle sent here fails just as an unknown number
    // does.
    const THandleEntry* entry = session.Handles.Find(Request().UnpackCardinal(), THandleKind::Database);
    if (!entry)
        RaiseInvalidRequest();
    // Object is an untyped pointer. The cast holds because entries of kind Database are stored
    // with a TDataDirectory pointer, as DoOpenDataDirectory does.
    return *static_cast<TDataDirectory*>(entry->Object);
}

// The counterpart of UnpackDatabase for cursors. Whoever adds a Cursor entry must store the object
// as a TDataCursor pointer, since the cast back from void cannot adjust a pointer of another type.
TDataCursor& TServerThread::UnpackCursor(TServerSession& session) {
    const THandleEntry* entry = session.Handles.Find(Request().UnpackCardinal(), THandleKind::Cursor);
    if (!entry)
        RaiseInvalidRequest();
    return *static_cast<TDataCursor*>(entry->Object);
}

// Selects the handler for a request code. Where several codes share a handler, the code is passed
// on and the handler branches on it again, so a new code in such a group needs a change in both
// places.
void TServerThread::Dispatch(TBaseSession& baseSession, Word code) {
    // The cast is not checked at run time: the session passed in must be a TServerSession.
    auto& session = static_cast<TServerSession&>(baseSession);
    switch (code) {
    case REQUEST_SESSIONPARAMS:
        return DoSessionParams(session);
    case REQUEST_DELALLMEMTABLES:
        return DoRemoveAllMemoryTables(session);
    case REQUEST_PROCEDURE:
        return DoServerProcedure(session);
    case REQUEST_CREATESTMT:
        return DoCreateStatement(session);
    case REQUEST_PREPARESTMT:
        return DoPrepareStatement(session);
    case REQUEST_EXECUTESTMT:
        return DoExecuteStatement(session);
    case REQUEST_FREESTMT:
        return DoFreeStatement(session);
    case REQUEST_SAVERESULT:
        return DoSaveResult(session);
    case REQUEST_GETTABLENAMES:
        return DoGetTableNames(session);
    case REQUEST_OPENDATADIR:
        return DoOpenDataDirectory(session);
    case REQUEST_CLOSEDATADIR:
        return DoCloseDataDirectory(session);
    case REQUEST_ADDPASSWORD:
    case REQUEST_DELPASSWORD:
    case REQUEST_DELALLPASSWORDS:
        return DoPassword(session, code);
    case REQUEST_STARTTRANS:
    case REQUEST_COMMITTRANS:
    case REQUEST_ROLLBACKTRANS:
        return DoTransaction(session, code);
    case REQUEST_TABLEEXISTS:
        return DoTableExists(session);
    case REQUEST_BACKUP:
    case REQUEST_BACKUPINFO:
    case REQUEST_RESTORE:
        return DoBackupRequest(session, code);
    case REQUEST_CREATECURSOR:
        return DoCreateCursor(session);
    case REQUEST_CHANGEPASSWORD:
    case REQUEST_GETDBNAMES:
    case REQUEST_GETPROCNAMES:
    case REQUEST_GETDBUSER:
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
        return DoServerInformation(session, code);
    // Every code without a case above is handed to the cursor requests, so a new session or
    // database request needs its own case here.
    default:
        return DoCursorRequest(session, code);
    }
}

void TServerThread::DoSessionParams(TServerSession& session) {
    Serve([&] {
        TFieldReader& request = Request();
        // The values are told apart by position alone, so this read order is the request's format.
        // All six are read before the first setter runs; if a read throws, no setting has changed.
        bool forceFlush = request.UnpackBool();
        bool strict = request.UnpackBool();
        Byte retries = request.UnpackByte();
        Word wait = request.UnpackWord();
        Byte protocol = request.UnpackByte();
        Word steps = request.UnpackWord();
        TDataSession& engineSession = session.EngineSession();
        engineSession.SetForceBufferFlush(forceFlush);
        engineSession.SetStrictChangeDetection(strict);
        engineSession.SetLockRetries(retries);
        engineSession.SetLockWait(wait);
        engineSession.SetLockProtocol(protocol);
        engineSession.SetProgress(steps);
        BeginReply();
    });
}

// Deletes the in-memory table files of the client's computer: those in folders whose name begins with
// the computer name given, when that name begins the session's own client identity. The name is taken
// literally, so it reaches no other computer's tables.
void TServerThread::DoRemoveAllMemoryTables(TServerSession& session) {
    Serve([&] {
        AnsiString computer = Request().UnpackText();
        // The reply is begun before the name is tested, so a name that does not match gets a plain
        // empty reply and no error.
        BeginReply();
        // An empty name has to be refused explicitly, because it would count as the beginning of
        // every identity and of every file name.
        if (computer.empty() || session.ClientIdentity.size() < computer.size() ||
            !SameText(session.ClientIdentity.substr(0, computer.size()), computer))
            return;
        TDataEngine& engine = fServer->Engine();
        // The data, index and BLOB extensions in their normal, backup, upgrade and temporary
        // forms. Memory files with other endings are left alone.
        const AnsiString extensions[] = {
            engine.TableDataExtension,        engine.TableIndexExtension,        engine.TableBlobExtension,
            engine.TableDataBackupExtension,  engine.TableIndexBackupExtension,  engine.TableBlobBackupExtension,
            engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension, engine.TableBlobUpgradeExtension,
            engine.TableDataTempExtension,    engine.TableIndexTempExtension,    engine.TableBlobTempExtension};
        std::vector<AnsiString> names;
        // Names are only copied while the list is locked. The files are deleted after the unlock,
        // so the loop does not walk a list that its own deletions are changing.
        engine.LockMemoryFileList();
        for (TBaseFile* file : engine.MemoryFiles()) {
            const AnsiString& name = file->Name();
            std::size_t slash = name.find_last_of("\\/");
            // The last separator must not come before the end of the computer name, so the match
            // lies in the folder part. With "ALPHA", five characters long, "ALPHA\t.dat" has its
            // separator at 5 and passes; "ALP\HA.dat" has it at 3 and is skipped, as is a name
            // with no separator.
            if (slash == AnsiString::npos || slash < computer.size() || !SameText(name.substr(0, computer.size()), computer))
                continue;
            for (const AnsiString& extension : extensions) {
                // The name must be longer than the extension, which keeps the subtraction from
                // going below zero and skips a name that is nothing but an extension.
                if (name.size() > extension.size() &&
                    SameText(name.substr(name.size() - extension.size()), extension)) {
                    names.push_back(name);
                    // Stops at the first match, so a file is listed for deletion once even if two
                    // extensions fit it.
                    break;
                }
            }
        }
        engine.UnlockMemoryFileList();
        for (const AnsiString& name : names)
            engine.DeleteFile(name, true);
    });
}

void TServerThread::DoGetTableNames(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        TStringList names;
        // The names are collected before the reply begins, so an error while listing is raised
        // with no reply started.
        database.ListTableNames(names);
        BeginReply();
        // The count goes first and tells the client how many texts follow; with no tables it is 0
        // and nothing follows.
        fCodec.PackCardinal(Cardinal(names.Count()));
        for (Integer i = 0; i < names.Count(); ++i)
            fCodec.PackText(names[i]);
    });
}

// Opens a database for the session, or finds the one already open, and replies with its handle and
// whether it is read-only. The name is resolved to a directory and rights first, then the engine
// session opens it, then the handle table is consulted.
void TServerThread::DoOpenDataDirectory(TServerSession& session) {
    Serve([&] {
        TFieldReader& request = Request();
        AnsiString name = request.UnpackText();
        // Only clients from version 41700 on are taken to send this field. For older ones it is
        // not read and counts as false.
        bool keepTablesOpen = fClientVersion >= 41700 ? request.UnpackBool() : false;
        TDataSession& engineSession = session.EngineSession();
        TConfiguration& configuration = fServer->Configuration();
        AnsiString directory;
        // These rights stay in force for the memory database alone; for a configured database they
        // are replaced by the user's own below.
        Cardinal rights = TConfiguration::GetAdminRights();
        bool memory = IsMemoryName(name);
        if (memory) {
            // The memory database has no entry in the configuration. Its directory is the client's
            // identity, which is also what DoRemoveAllMemoryTables compares the computer name
            // with.
            directory = session.ClientIdentity;
        } else {
            // A successful check also fills in the directory that the open below uses.
            if (!configuration.CheckForDatabase(session.UserName, name, directory))
                fServer->Engine().RaiseError(VANTOR_REMOTENODB, fServer->ServerName, session.UserName, name);
            rights = configuration.GetDatabaseRights(session.UserName, name);
        }
        // The open call does not say whether it found an open database, so the list size tells: 2
        // before and 2 after means reused, 2 before and 3 after means newly opened.
        std::size_t before = engineSession.DataDirectories().size();
        TDataDirectory* database = engineSession.OpenDataDirectory(name, directory, keepTablesOpen, false, !memory);
        bool reused = engineSession.DataDirectories().size() == before;
        // The client closes a database once however often it opened it, so a reused one keeps its count.
        if (reused)
            database->DecUseCount();
        // If a step below fails, the client never learns a handle with which it could close the
        // database, so a newly opened one is closed here. A reused one stays open for its earlier
        // opening.
        try {
            // Set on each open, so opening a database again replaces the rights stored by the
            // earlier open.
            database->Rights = rights;
            // A database that already has a handle keeps it, so opening it twice yields the same
            // number. 0 can mean "none" because Add does not give 0 to an object.
            Cardinal handle = session.Handles.HandleOf(THandleKind::Database, database);
            if (handle == 0) {
                // The database is entered both as the object and as its own owner, so
                // RemoveDatabase drops this entry along with those of the objects inside it.
                handle = session.Handles.Add({THandleKind::Database, database, database, nullptr, 0},
                                             std::size_t(fServer->Limits.MaxHandlesPerSession));
                if (handle == 0)
                    RaiseInvalidRequest();
            }
            BeginReply();
            fCodec.PackCardinal(handle);
            fCodec.PackBool(database->ReadOnly());
        } catch (...) {
            if (!reused)
                engineSession.CloseDataDirectory(database, true);
            throw;
        }
    });
}

void TServerThread::DoCloseDataDirectory(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        TDataSession& engineSession = session.EngineSession();
        TDataDirectory* closing = &database;
        engineSession.CloseDataDirectory(closing, true);
        const auto& open = engineSession.DataDirectories();
        // The handles go only when the session no longer lists the database; while it is still
        // listed, its handle stays usable. Just the pointer's value is compared, because the
        // object may be gone after the close.
        if (std::find(open.begin(), open.end(), closing) == open.end())
            session.Handles.RemoveDatabase(closing);
        BeginReply();
    });
}

void TServerThread::DoPassword(TServerSession& session, Word code) {
    Serve([&] {
        TDataSession& engineSession = session.EngineSession();
        // A password text is read only for adding or deleting one; the request to delete all is
        // served without reading a field.
        if (code == REQUEST_ADDPASSWORD)
            engineSession.AddPassword(Request().UnpackText());
        else if (code == REQUEST_DELPASSWORD)
            engineSession.DeletePassword(Request().UnpackText());
        else
            engineSession.DeleteAllPasswords();
        BeginReply();
    });
}

// The database handle comes first for all three codes; the fields after it depend on the code, and
// a rollback reads none.
void TServerThread::DoTransaction(TServerSession& session, Word code) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        TFieldReader& request = Request();
        if (code == REQUEST_STARTTRANS) {
            std::vector<AnsiString> names;
            // Clients below version 40600 are taken to send no table list, and the transaction is
            // then started with an empty one.
            if (fClientVersion >= 40600)
                names = request.UnpackTextList();
            // All names are checked before the transaction starts, so one refused name rejects the
            // request with nothing begun.
            for (const AnsiString& name : names)
                CheckTableName(database, name);
            database.StartTransaction(false, names);
        } else if (code == REQUEST_COMMITTRANS) {
            // The value is unused but must be read, or the next call would take this field for the
            // flush flag.
            request.UnpackBool(); // whether to end it: a commit always does
            bool forceFlush = request.UnpackBool();
            database.CommitTransaction(forceFlush, true);
        } else {
            database.RollbackTransaction();
        }
        BeginReply();
    });
}

void TServerThread::DoTableExists(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        AnsiString name = Request().UnpackText();
        // The check comes before the lookup, so a refused name gives an error and not a yes or no.
        CheckTableName(database, name);
        bool exists = database.DataTableExists(name, false, false);
        BeginReply();
        fCodec.PackBool(exists);
    });
}

void TServerThread::DoServerInformation(TServerSession& session, Word code) {
    Serve([&] {
        TConfiguration& configuration = fServer->Configuration();
        TFieldReader& request = Request();
        switch (code) {
        case REQUEST_CHANGEPASSWORD: {
            AnsiString user = request.UnpackText();
            AnsiString password = request.UnpackText();
            // A name other than the session's own stops at the first test and never reaches the
            // configuration. Both failures raise the same error.
            if (!SameText(user, session.UserName) || !configuration.ModifyUserPassword(user, password))
                fServer->Engine().RaiseError(VANTOR_REMOTENOUSER, fServer->ServerName, user);
            BeginReply();
            return;
        }
        case REQUEST_GETDBNAMES:
        case REQUEST_GETPROCNAMES: {
            TStringList names;
            // Both lists are asked for with the session's user, not with a name taken from the
            // request.
            if (code == REQUEST_GETDBNAMES)
                configuration.GetDatabaseList(session.UserName, true, names);
            else
                configuration.GetProcedureList(session.UserName, true, names);
            BeginReply();
            fCodec.PackCardinal(Cardinal(names.Count()));
            for (Integer i = 0; i < names.Count(); ++i)
                fCodec.PackText(names[i]);
            return;
        }
        case REQUEST_GETDBUSER: {
            AnsiString database = request.UnpackText();
            AnsiString user = request.UnpackText();
            AnsiString description;
            AnsiString directory;
            Cardinal rights = 0;
            // The user is compared before the database is looked up, so asking about another user
            // gives the same error whether or not the database exists.
            if (!SameText(user, session.UserName))
                fServer->Engine().RaiseError(VANTOR_REMOTENODBUSER, fServer->ServerName, user, database);
            // The description and directory are fetched only because the call returns them; the
            // reply carries the rights alone.
            if (!configuration.GetDatabase(database, description, directory))
                fServer->Engine().RaiseError(VANTOR_REMOTENODB, fServer->ServerName, user, database);
            if (!configuration.GetDatabaseUser(database, user, rights))
                fServer->Engine().RaiseError(VANTOR_REMOTENODBUSER, fServer->ServerName, user, database);
            BeginReply();
            fCodec.PackCardinal(rights);
            return;
        }
        default:
            ReplyServerInformation(code);
            return;
        }
    });
}

// The engine error of a procedure that does not exist or that the user may not run.
constexpr Word kMissingProcedure = 11300;

// A server procedure: the user must be an administrator or hold the procedure's execute right (a missing
// procedure answers the same), then the host runs it with the call's parameters and the results go back.
void TServerThread::DoServerProcedure(TServerSession& session) {
    Serve([&] {
        AnsiString name = Request().UnpackText();
        if (!fServer->Configuration().CheckForProcedure(session.UserName, name))
            fServer->Engine().RaiseError(kMissingProcedure, fServer->ServerName, session.UserName, "", "", "", "", "",
                                         name);
        // One record serves both directions: it is filled from the request, handed to the host,
        // and packed into the reply as it stands after the call.
        TParamRecord params;
        UnpackParams(Request(), params);
        fServer->Engine().ServerProcedure(session.EngineSession(), name, params);
        // Begun only after the host has returned, so a procedure that throws leaves no
        // half-written reply.
        BeginReply();
        PackParams(fCodec, params);
    });
}
