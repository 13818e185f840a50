// The administration port's thread: the handshake of encrypted connections, the log-in of administrators
// and every administration request. Each handler reads its fields, asks the server object (which checks
// the names and raises the engine's errors) and packs its reply; a raised error becomes the error reply.

#include <cstring>

#include "engine/cursor/remote_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

// Passing this thread matters: if a reconnection has already given the session to another thread,
// DisconnectAdminSession sees the difference and leaves it alone.
void TAdminThread::ReleaseSession(TBaseSession& session) { fServer->DisconnectAdminSession(session.ID, this); }

// Judges the text of the address alone. "::1" and whatever begins with "127." are this computer,
// and a text in any other form counts as another one. DoLogin relies on this for the default
// password.
bool IsLoopbackAddress(const AnsiString& address) {
    AnsiString text = address;
    if (text.rfind("::ffff:", 0) == 0)
        text = text.substr(7);
    return text == "::1" || text.rfind("127.", 0) == 0;
}

// --- Handshake, log-in, reconnect and log-out ---------------------------------------------------------------

// Administration travels encrypted, whatever the main port requires, and counts against no maximum.
bool TAdminThread::DoConnectionParams() {
    // The session is created inside the function handed over, so it exists only if AcceptHandshake
    // gets as far as calling it. At that point the session has an ID but no user.
    return AcceptHandshake({true, false, "Admin connection", "Admin re-connection"}, [&] { return fServer->ConnectAdminSession(*this)->ID; });
}

bool TAdminThread::DoReconnect() {
    // The options are those of DoConnectionParams. The function handed over may take as long as
    // the receive timeout, because ReconnectAdminSession waits for the old connection to let go.
    return AcceptReconnection({true, false, "Admin connection", "Admin re-connection"},
                              [&](Cardinal sessionID) { return fServer->ReconnectAdminSession(*this, sessionID); });
}

// Goes through the tests in a fixed order: password, administrator right, default password, the
// user's connection count. Only when all have passed is the session given its user name, so a
// refused log-in leaves a session that cannot be reconnected.
void TAdminThread::DoLogin(TBaseSession& session) {
    AnsiString user;
    AnsiString password;
    if (!UnpackLogin(user, password))
        return;
    TConfiguration& configuration = fServer->Configuration();
    // Writes the log entry before the refusal is sent. The user is captured by reference and has
    // been read by the time this is called.
    auto refuse = [&](Word code, TLogEventType event, const AnsiString& text) {
        Log(lcWarning, event, text, REQUEST_LOGIN, user, session.ID);
        Refuse(code);
    };
    if (!configuration.LoginUser(user, password)) {
        // Each of the three refusals below goes through DelayAfterFailure before its code is sent,
        // so the client learns of the failure only afterwards.
        DelayAfterFailure();
        return refuse(VANTOR_REMOTEINVLOGIN, leInvalidLogin, "Invalid admin login");
    }
    // Tested after the password, so only somebody who gave the right one learns that the user is
    // not an administrator.
    if (!configuration.CheckForAdministrator(user)) {
        DelayAfterFailure();
        return refuse(VANTOR_REMOTENOTADMIN, leInvalidLogin, "Invalid admin login");
    }
    // Every copy of the server starts with the same administrator password: while it stands, anybody
    // who knows it could administer the server from anywhere, so only this computer may.
    if (!IsLoopbackAddress(RemoteAddress()) && configuration.DefaultAdministratorStands()) {
        // The client gets the same code as a user without administrator rights; the real reason
        // stands only in the log.
        DelayAfterFailure();
        return refuse(VANTOR_REMOTENOTADMIN, leInvalidLogin,
                      "Admin login from another computer refused: the administrator Admin still has the default "
                      "password");
    }
    // The count is taken before the session gets its name. If it is refused, the method ends here
    // and the session stays without a user.
    if (!TakeUserCount(session, user))
        return;
    // The cast holds because this thread's sessions come from ConnectAdminSession or
    // ReconnectAdminSession, which both set a TAdminSession. The name is set through the server so
    // that it changes under fAdminLock, under which a reconnection reads it.
    fServer->LoginAdminSession(static_cast<TAdminSession&>(session), user);
    // Comes last: when the client hears that it is logged in, its session already has the name
    // that a reconnection requires.
    AcceptLogin("Admin login", user, session.ID);
}

// Logs the user out for good, unlike a dropped connection, whose session stays listed for a while.
// Without a session it still writes the log entry and closes the connection.
void TAdminThread::DoLogout() {
    // This pointer keeps the session alive through the steps below, after the server's list and
    // the thread have let go of it.
    std::shared_ptr<TBaseSession> session = BaseSession();
    // The name is copied now because RemoveAdminSession clears it.
    AnsiString user = session ? session->UserName : AnsiString();
    Log(lcInformation, leLogout, "Logout", REQUEST_LOGOUT, user, session ? session->ID : 0);
    if (session) {
        // The lock covers only the release of the user's count and is given up before
        // RemoveAdminSession, which takes the same lock itself.
        session->Lock();
        ReleaseUserCount(*session);
        session->Unlock();
        fServer->RemoveAdminSession(session->ID);
        SetSession(nullptr);
    }
    CloseConnection();
}

// --- Requests -----------------------------------------------------------------------------------------------

void TAdminThread::Dispatch(TBaseSession&, Word code) {
    // Sends each code to the handler of its group, which then tells the codes apart again. Most
    // handlers treat their last code as the default case, so a new code added to a group here also
    // needs its own case there, or it would be answered as that last one.
    switch (code) {
    case REQUEST_SESSIONPARAMS:
        // The administration port keeps no session settings; the fields are not read.
        Serve([&] { BeginReply(); });
        return;
    case REQUEST_GETUSERNAMES:
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER:
    case REQUEST_DELETEUSER:
    case REQUEST_GETUSER:
        return DoUsers(code);
    // The codes for the user entries of a database go the same way; DoDatabases passes them on to
    // DoEntries.
    case REQUEST_GETDBNAMES:
    case REQUEST_ADDDB:
    case REQUEST_MODIFYDB:
    case REQUEST_DELETEDB:
    case REQUEST_GETDB:
    case REQUEST_GETDBUSERNAMES:
    case REQUEST_ADDDBUSER:
    case REQUEST_MODIFYDBUSER:
    case REQUEST_DELETEDBUSER:
    case REQUEST_GETDBUSER:
        return DoDatabases(code);
    case REQUEST_GETPROCNAMES:
    case REQUEST_ADDPROC:
    case REQUEST_MODIFYPROC:
    case REQUEST_DELETEPROC:
    case REQUEST_GETPROC:
    case REQUEST_GETPROCUSERNAMES:
    case REQUEST_ADDPROCUSER:
    case REQUEST_MODIFYPROCUSER:
    case REQUEST_DELETEPROCUSER:
    case REQUEST_GETPROCUSER:
        return DoProcedures(code);
    case REQUEST_GETEVENTNAMES:
    case REQUEST_ADDEVENT:
    case REQUEST_MODIFYEVENT:
    case REQUEST_DELETEEVENT:
    case REQUEST_GETEVENT:
        return DoEvents(code);
    case REQUEST_MODIFYCONFIG:
    case REQUEST_GETCONFIG:
    case REQUEST_GETLOGCOUNT:
    case REQUEST_GETLOGRECORD:
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_STARTSERVER:
    case REQUEST_STOPSERVER:
    case REQUEST_GETUPTIME:
    case REQUEST_GETMEMORYUSAGE:
    case REQUEST_GETMAINPORT:
    case REQUEST_GETADMINPORT:
    case REQUEST_GETMAINADDRESS:
    case REQUEST_GETADMINADDRESS:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
        // Four of these codes have no case in DoServer and end in ReplyServerInformation: the
        // server's name, its description and the two for the date and time.
        return DoServer(code);
    case REQUEST_GETSESSIONS:
    case REQUEST_GETCONNECTEDSESSIONS:
    case REQUEST_GETSESSIONINFO:
    case REQUEST_DISCONNECTSESSION:
    case REQUEST_REMOVESESSION:
        return DoSessions(code);
    default:
        DoInvalidRequest();
    }
}

// Packs the count first, so the client knows how many texts follow; an empty list is a single
// zero. The reply must have been begun before.
void TAdminThread::PackNames(TStrings& names) {
    fCodec.PackCardinal(Cardinal(names.Count()));
    for (Integer i = 0; i < names.Count(); ++i)
        fCodec.PackText(names[i]);
}

// Shows the pattern of all the handlers: read the fields, ask the server, and only then begin the
// reply. A raised error leaves the function before BeginReply, and Serve answers it with the error
// reply.
void TAdminThread::DoUsers(Word code) {
    Serve([&] {
        TFieldReader& request = Request();
        // This request carries no name, so it has to be answered before the name is read below.
        if (code == REQUEST_GETUSERNAMES) {
            TStringList names;
            fServer->GetUserNames(names);
            BeginReply();
            PackNames(names);
            return;
        }
        // All the other user requests begin with the user's name.
        AnsiString name = request.UnpackText();
        switch (code) {
        case REQUEST_ADDUSER:
        case REQUEST_MODIFYUSER: {
            AnsiString password = request.UnpackText();
            AnsiString description = request.UnpackText();
            bool administrator = request.UnpackBool();
            // The field exists only from client version 40900 on. For a client reporting 40899
            // nothing is read and 100 is used; reading anyway would look for a field the request
            // does not hold.
            Word maxConnections = fClientVersion >= 40900 ? request.UnpackWord() : Word(100);
            if (code == REQUEST_ADDUSER)
                fServer->AddUser(name, password, description, administrator, maxConnections);
            else
                fServer->ModifyUser(name, password, description, administrator, maxConnections);
            BeginReply();
            return;
        }
        case REQUEST_DELETEUSER:
            fServer->DeleteUser(name);
            BeginReply();
            return;
        // Only REQUEST_GETUSER is left, since Dispatch sends no other code here.
        default: {
            AnsiString password;
            AnsiString description;
            bool administrator = false;
            Word maxConnections = 100;
            // Raises the engine's error if the user is missing, so the reply below is always built
            // from a user that was found.
            fServer->GetUser(name, password, description, administrator, maxConnections);
            BeginReply();
            // Passwords never leave the server: the field stays, empty.
            fCodec.PackText("");
            fCodec.PackText(description);
            fCodec.PackBool(administrator);
            // The same limit as for reading: an older client does not expect the field and must
            // not be sent it.
            if (fClientVersion >= 40900)
                fCodec.PackWord(maxConnections);
            return;
        }
        }
    });
}

// Answers the requests about databases themselves and hands those about a single user entry to
// DoEntries.
void TAdminThread::DoDatabases(Word code) {
    Serve([&] {
        TFieldReader& request = Request();
        if (code == REQUEST_GETDBNAMES) {
            TStringList names;
            fServer->GetDatabaseNames(names);
            BeginReply();
            PackNames(names);
            return;
        }
        AnsiString name = request.UnpackText();
        switch (code) {
        case REQUEST_ADDDB:
        case REQUEST_MODIFYDB: {
            // For an add, the name is checked before the remaining fields are read, so a reserved
            // or blank name is reported first. AddDatabase makes the same check again for its
            // other callers.
            if (code == REQUEST_ADDDB)
                TDataServer::CheckDatabaseName(fServer->Engine(), name);
            AnsiString description = request.UnpackText();
            AnsiString directory = request.UnpackText();
            if (code == REQUEST_ADDDB)
                fServer->AddDatabase(name, description, directory);
            else
                fServer->ModifyDatabase(name, description, directory);
            BeginReply();
            return;
        }
        case REQUEST_DELETEDB:
            fServer->DeleteDatabase(name);
            BeginReply();
            return;
        case REQUEST_GETDB: {
            AnsiString description;
            AnsiString directory;
            fServer->GetDatabase(name, description, directory);
            BeginReply();
            fCodec.PackText(description);
            fCodec.PackText(directory);
            return;
        }
        case REQUEST_GETDBUSERNAMES: {
            TStringList names;
            // Fetched before the reply is begun, because a missing database raises an error here.
            fServer->GetDatabaseUserNames(name, names);
            BeginReply();
            PackNames(names);
            return;
        }
        // The four codes to add, modify, delete and get a user entry leave the switch here and go
        // on to DoEntries.
        default:
            break;
        }
        // Called inside Serve, so that its errors also become error replies. The database's name
        // has been read already, and DoEntries goes on with the next field of the same request.
        DoEntries(code, name, true);
    });
}

// Follows the same course as DoDatabases, but a procedure has only a description besides its name,
// and its name is not checked ahead of the other fields.
void TAdminThread::DoProcedures(Word code) {
    Serve([&] {
        TFieldReader& request = Request();
        if (code == REQUEST_GETPROCNAMES) {
            TStringList names;
            fServer->GetProcedureNames(names);
            BeginReply();
            PackNames(names);
            return;
        }
        AnsiString name = request.UnpackText();
        switch (code) {
        case REQUEST_ADDPROC:
        case REQUEST_MODIFYPROC: {
            AnsiString description = request.UnpackText();
            if (code == REQUEST_ADDPROC)
                fServer->AddProcedure(name, description);
            else
                fServer->ModifyProcedure(name, description);
            BeginReply();
            return;
        }
        case REQUEST_DELETEPROC:
            fServer->DeleteProcedure(name);
            BeginReply();
            return;
        case REQUEST_GETPROC: {
            AnsiString description;
            fServer->GetProcedure(name, description);
            BeginReply();
            fCodec.PackText(description);
            return;
        }
        case REQUEST_GETPROCUSERNAMES: {
            TStringList names;
            fServer->GetProcedureUserNames(name, names);
            BeginReply();
            PackNames(names);
            return;
        }
        default:
            break;
        }
        // The false selects the operations for procedures and tells DoEntries to shift the code.
        DoEntries(code, name, false);
    });
}

// The user entries of a database or a procedure: the procedure's codes are those of the database's
// plus one.
void TAdminThread::DoEntries(Word code, const AnsiString& item, bool database) {
    // Plain functions given the server, which they call through its own type.
    struct TEntryOperations {
        // Add and Modify have the same signature, so the compiler would not notice if the two were
        // swapped in one of the tables below.
        void (*Add)(TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights);
        void (*Modify)(TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights);
        void (*Delete)(TDataServer& server, const AnsiString& item, const AnsiString& user);
        Cardinal (*Get)(TDataServer& server, const AnsiString& item, const AnsiString& user);
    };
    // The functions stand in the order of the struct's members: add, modify, delete, get. They
    // capture nothing, which is what lets them become plain function pointers.
    static const TEntryOperations databases{
        [](TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights) {
            server.AddDatabaseUser(item, user, rights);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights) {
            server.ModifyDatabaseUser(item, user, rights);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user) {
            server.DeleteDatabaseUser(item, user);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user) {
            return server.GetDatabaseUser(item, user);
        }};
    // The same four operations in the same order, for procedures.
    static const TEntryOperations procedures{
        [](TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights) {
            server.AddProcedureUser(item, user, rights);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user, Cardinal rights) {
            server.ModifyProcedureUser(item, user, rights);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user) {
            server.DeleteProcedureUser(item, user);
        },
        [](TDataServer& server, const AnsiString& item, const AnsiString& user) {
            return server.GetProcedureUser(item, user);
        }};
    const TEntryOperations& operations = database ? databases : procedures;
    TFieldReader& request = Request();
    AnsiString user = request.UnpackText();
    // Shifts a procedure's code down to that of the database, so one switch serves both:
    // REQUEST_ADDPROCUSER less one is REQUEST_ADDDBUSER. This holds only as long as the codes keep
    // that distance.
    Word base = database ? code : Word(code - 1);
    switch (base) {
    case REQUEST_ADDDBUSER:
    case REQUEST_MODIFYDBUSER: {
        // Only an add and a modify carry rights; they follow the user's name.
        Cardinal rights = request.UnpackCardinal();
        (base == REQUEST_ADDDBUSER ? operations.Add : operations.Modify)(*fServer, item, user, rights);
        BeginReply();
        return;
    }
    case REQUEST_DELETEDBUSER:
        operations.Delete(*fServer, item, user);
        BeginReply();
        return;
    // The remaining code asks for the rights. They are fetched before the reply is begun, because
    // a missing item or user raises an error.
    default: {
        Cardinal rights = operations.Get(*fServer, item, user);
        BeginReply();
        fCodec.PackCardinal(rights);
        return;
    }
    }
}

// The fields of an event after its name, as 1010 and 1020 carry them.
TConfigEvent TAdminThread::UnpackEvent() {
    // Reads in the order in which DoEvents packs an event, and the two must change together.
    // LastRun is not among these fields: it appears only in the reply.
    TFieldReader& request = Request();
    TConfigEvent event;
    event.Description = request.UnpackText();
    event.RunType = request.UnpackByte();
    event.StartDate = request.UnpackDouble();
    event.EndDate = request.UnpackDouble();
    event.StartTime = request.UnpackDouble();
    event.EndTime = request.UnpackDouble();
    event.Interval = request.UnpackWord();
    // The days travel as seven bytes, one for each, and any value but zero counts as set. The
    // bytes 0 1 0 0 0 1 0 set Days[1] and Days[5].
    Byte days[7] = {};
    request.Unpack(days, 7);
    for (std::size_t i = 0; i < 7; ++i)
        event.Days[i] = days[i] != 0;
    event.DayOfMonth = request.UnpackByte();
    event.DayOfWeek = request.UnpackByte();
    // The same form with twelve bytes: the first one belongs to Months[0].
    Byte months[12] = {};
    request.Unpack(months, 12);
    for (std::size_t i = 0; i < 12; ++i)
        event.Months[i] = months[i] != 0;
    return event;
}

// The names request has no fields; the others begin with the event's name.
void TAdminThread::DoEvents(Word code) {
    Serve([&] {
        if (code == REQUEST_GETEVENTNAMES) {
            TStringList names;
            fServer->GetEventNames(names);
            BeginReply();
            PackNames(names);
            return;
        }
        AnsiString name = Request().UnpackText();
        switch (code) {
        case REQUEST_ADDEVENT:
        case REQUEST_MODIFYEVENT: {
            // The whole event is read before the server is asked to store it.
            TConfigEvent event = UnpackEvent();
            if (code == REQUEST_ADDEVENT)
                fServer->AddEvent(name, event);
            else
                fServer->ModifyEvent(name, event);
            BeginReply();
            return;
        }
        case REQUEST_DELETEEVENT:
            fServer->DeleteEvent(name);
            BeginReply();
            return;
        // Answers REQUEST_GETEVENT. The name is not sent back, and the fields follow in the order
        // of UnpackEvent, with LastRun added at the end.
        default: {
            TConfigEvent event;
            fServer->GetEvent(name, event);
            BeginReply();
            fCodec.PackText(event.Description);
            fCodec.PackByte(event.RunType);
            fCodec.PackDouble(event.StartDate);
            fCodec.PackDouble(event.EndDate);
            fCodec.PackDouble(event.StartTime);
            fCodec.PackDouble(event.EndTime);
            fCodec.PackWord(event.Interval);
            // The flags are turned into bytes of 0 or 1, the form that UnpackEvent reads.
            Byte days[7];
            for (std::size_t i = 0; i < 7; ++i)
                days[i] = event.Days[i] ? 1 : 0;
            fCodec.Pack(days, 7);
            fCodec.PackByte(event.DayOfMonth);
            fCodec.PackByte(event.DayOfWeek);
            Byte months[12];
            for (std::size_t i = 0; i < 12; ++i)
                months[i] = event.Months[i] ? 1 : 0;
            fCodec.Pack(months, 12);
            fCodec.PackDouble(event.LastRun);
            return;
        }
        }
    });
}

// Serves the requests about the server as a whole: its settings, log, start and stop, ports,
// addresses and state.
void TAdminThread::DoServer(Word code) {
    Serve([&] {
        TFieldReader& request = Request();
        switch (code) {
        case REQUEST_MODIFYCONFIG: {
            // The fields are read in the order in which REQUEST_GETCONFIG packs them below. They
            // are gathered in one object and handed over together, so a change always sends the
            // full set.
            TConfigServer settings;
            settings.DenyLogins = request.UnpackBool();
            settings.MaxConnections = request.UnpackWord();
            settings.ReceiveTimeout = request.UnpackWord();
            settings.DeadSessionInterval = request.UnpackWord();
            settings.DeadSessionExpires = request.UnpackWord();
            settings.MaxDeadSessions = request.UnpackWord();
            settings.TempDirectory = request.UnpackText();
            settings.AuthorizedAddresses = request.UnpackTextList();
            settings.BlockedAddresses = request.UnpackTextList();
            fServer->ModifyServerConfig(settings);
            BeginReply();
            return;
        }
        case REQUEST_GETCONFIG: {
            // A copy is taken first, so the whole reply is built from one state of the settings.
            TConfigServer settings = fServer->GetServerConfig();
            BeginReply();
            fCodec.PackBool(settings.DenyLogins);
            fCodec.PackWord(settings.MaxConnections);
            fCodec.PackWord(settings.ReceiveTimeout);
            fCodec.PackWord(settings.DeadSessionInterval);
            fCodec.PackWord(settings.DeadSessionExpires);
            fCodec.PackWord(settings.MaxDeadSessions);
            fCodec.PackText(settings.TempDirectory);
            fCodec.PackTextList(settings.AuthorizedAddresses);
            fCodec.PackTextList(settings.BlockedAddresses);
            return;
        }
        case REQUEST_GETLOGCOUNT: {
            Integer count = fServer->GetLogCount();
            BeginReply();
            fCodec.PackCardinal(Cardinal(count));
            return;
        }
        case REQUEST_GETLOGRECORD: {
            Integer number = Integer(request.UnpackCardinal());
            // The braces set the record to zero, so a member that GetLogRecord leaves alone does
            // not carry stray memory to the client.
            TDataLogRecord record{};
            fServer->GetLogRecord(number, record);
            BeginReply();
            // The record goes out as its bytes in memory, so its size, member order and byte order
            // are part of what the client must agree on. A change to TDataLogRecord changes the
            // protocol.
            fCodec.Pack(&record, Integer(sizeof record));
            return;
        }
        case REQUEST_STARTSERVER:
            fServer->StartMainServer();
            BeginReply();
            return;
        case REQUEST_STOPSERVER:
            // Concerns the main server only; this thread goes on and sends its reply after the
            // call has returned.
            fServer->StopMainServer();
            BeginReply();
            return;
        case REQUEST_GETUPTIME:
            BeginReply();
            fCodec.PackInt64(fServer->GetUpTime());
            return;
        case REQUEST_GETMEMORYUSAGE:
            BeginReply();
            fCodec.PackDouble(fServer->GetMemoryUsage());
            return;
        case REQUEST_GETMAINPORT:
            BeginReply();
            // Reports the port in use if there is one. A bound port of 0 means that none is, and
            // the configured port is sent instead.
            fCodec.PackCardinal(fServer->BoundMainPort() != 0 ? fServer->BoundMainPort() : fServer->ServerMainPort);
            return;
        case REQUEST_GETADMINPORT:
            BeginReply();
            // The same choice for the administration port.
            fCodec.PackCardinal(fServer->BoundAdminPort() != 0 ? fServer->BoundAdminPort() : fServer->ServerAdminPort);
            return;
        case REQUEST_GETMAINADDRESS:
            BeginReply();
            fCodec.PackText(fServer->ServerMainAddress);
            return;
        case REQUEST_GETADMINADDRESS:
            BeginReply();
            fCodec.PackText(fServer->ServerAdminAddress);
            return;
        // The four codes without a case of their own are answered by ReplyServerInformation, which
        // is given the code to tell them apart.
        default:
            ReplyServerInformation(code);
            return;
        }
    });
}

// These requests look at the server's ordinary sessions, not at the administration sessions that
// this thread itself uses.
void TAdminThread::DoSessions(Word code) {
    Serve([&] {
        TFieldReader& request = Request();
        switch (code) {
        case REQUEST_GETSESSIONS:
            BeginReply();
            fCodec.PackCardinal(Cardinal(fServer->GetServerSessionCount()));
            return;
        case REQUEST_GETCONNECTEDSESSIONS:
            BeginReply();
            fCodec.PackCardinal(Cardinal(fServer->GetServerConnectedSessionCount()));
            return;
        case REQUEST_GETSESSIONINFO: {
            // The client asks by number and learns the session's ID from the reply.
            Integer number = Integer(request.UnpackCardinal());
            TServerSessionInfo info;
            bool found = fServer->GetServerSessionInfo(number, info);
            BeginReply();
            // The flag comes first and tells whether more fields follow. A number without a
            // session is a normal answer and raises no error, as sessions may end between the
            // request for their count and this one.
            fCodec.PackBool(found);
            if (!found)
                return;
            fCodec.PackCardinal(info.SessionID);
            fCodec.PackDouble(info.Created);
            fCodec.PackDouble(info.LastActivity);
            fCodec.PackText(info.UserName);
            fCodec.PackText(info.Address);
            fCodec.PackBool(info.Encrypted);
            fCodec.PackText(info.LastAddress);
            return;
        }
        case REQUEST_DISCONNECTSESSION: {
            // A failure is sent back as false and not as an engine error, unlike a missing user or
            // database.
            bool done = fServer->DisconnectServerSession(request.UnpackCardinal());
            BeginReply();
            fCodec.PackBool(done);
            return;
        }
        // Only REQUEST_REMOVESESSION is left; it is answered in the same form as a disconnect.
        default: {
            bool done = fServer->RemoveServerSession(request.UnpackCardinal());
            BeginReply();
            fCodec.PackBool(done);
            return;
        }
        }
    });
}
