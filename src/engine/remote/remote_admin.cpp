// The administration requests of a remote session: users, databases, procedures and their users,
// scheduled events, the server settings, the log, the main listener and the server's sessions. Fields
// that a server version does not know are neither sent nor read.

#include <cstring>

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_session.h"
#include "engine/remote/param_wire.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

// Runs one request and its answer as a unit inside RunRemote: pack adds the request's fields, read
// takes the answer's fields from the reader that Reply gives. Fields carry no names, so both
// callables must keep to the order the server uses. Both are used as lvalues, so a reply object
// passed in by a caller is filled itself and not a copy of it.
template <class FPack, class FRead>
void TRemoteSession::Administer(Word code, FPack&& pack, FRead&& read) {
    fSession->RunRemote([&](TRemoteLink&) {
        Call(code, pack);
        read(Reply());
    });
}

// Shared body of the requests that answer with a list of names. The list is emptied before the
// request goes out, so a request that raises leaves it empty and not with stale names. The names
// keep the order in which the server sent them.
void TRemoteSession::AdministerList(Word code, const AnsiString* name, TStrings& list) {
    list.Clear();
    Administer(
        code,
        [&] {
            // A null name means a request without fields; an empty name is still packed as a
            // field.
            if (name)
                PackText(*name);
        },
        [&](TFieldReader& reply) {
            for (const AnsiString& item : reply.UnpackTextList())
                list.Add(item);
        });
}

namespace {

// For requests whose answer holds no field the caller needs; the reader is left untouched.
auto NoReply = [](TFieldReader&) {};

} // namespace

// --- Users ----------------------------------------------------------------------------------------------------

void TRemoteSession::GetRemoteUserNames(TStrings& list) { AdministerList(REQUEST_GETUSERNAMES, nullptr, list); }

// The outputs are assigned one by one as the fields are read, so an exception partway leaves the
// earlier ones changed.
void TRemoteSession::GetRemoteUser(const AnsiString& name, AnsiString& password, AnsiString& description,
                                   bool& administrator, Word& maxConnections) {
    Administer(
        REQUEST_GETUSER, [&] { PackText(name); },
        [&](TFieldReader& reply) {
            password = reply.UnpackText();
            description = reply.UnpackText();
            administrator = reply.UnpackBool();
            // Servers before 4.09 know no limit; a new user there has 100.
            maxConnections = fSession->RemoteEngineVersion >= 40900 ? reply.UnpackWord() : Word(100);
        });
}

// Adding and modifying a user send the same fields and differ only in the request code. Keep the
// order in step with GetRemoteUser, which reads the same fields back without the name.
void TRemoteSession::UserRequest(Word code, const AnsiString& name, const AnsiString& password,
                                 const AnsiString& description, bool administrator, Word maxConnections) {
    Administer(
        code,
        [&] {
            PackText(name);
            PackText(password);
            PackText(description);
            PackBool(administrator);
            // Versions are numbers such as 40900 for 4.09. A server at 40800 gets four fields and
            // the limit is dropped; one at 41200 gets five. GetRemoteUser tests the same bound, so
            // the two must change together.
            if (fSession->RemoteEngineVersion >= 40900)
                PackWord(maxConnections);
        },
        NoReply);
}

void TRemoteSession::AddRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                                   bool administrator, Word maxConnections) {
    UserRequest(REQUEST_ADDUSER, name, password, description, administrator, maxConnections);
}

// Replaces the whole entry: password, description, administrator flag and limit all go out, so a
// caller who changes one of them passes the current values of the rest.
void TRemoteSession::ModifyRemoteUser(const AnsiString& name, const AnsiString& password,
                                      const AnsiString& description, bool administrator, Word maxConnections) {
    UserRequest(REQUEST_MODIFYUSER, name, password, description, administrator, maxConnections);
}

// Sends just the name and the new password, so the caller needs none of the user's other settings,
// unlike ModifyRemoteUser.
void TRemoteSession::ModifyRemoteUserPassword(const AnsiString& name, const AnsiString& password) {
    Administer(
        REQUEST_CHANGEPASSWORD,
        [&] {
            PackText(name);
            PackText(password);
        },
        NoReply);
}

void TRemoteSession::DeleteRemoteUser(const AnsiString& name) {
    Administer(REQUEST_DELETEUSER, [&] { PackText(name); }, NoReply);
}

// --- Databases --------------------------------------------------------------------------------------------

void TRemoteSession::GetRemoteDatabaseNames(TStrings& list) { AdministerList(REQUEST_GETDBNAMES, nullptr, list); }

// The answer does not repeat the name; description comes before directory, the order in which the
// add and modify requests send them.
void TRemoteSession::GetRemoteDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) {
    Administer(
        REQUEST_GETDB, [&] { PackText(name); },
        [&](TFieldReader& reply) {
            description = reply.UnpackText();
            directory = reply.UnpackText();
        });
}

void TRemoteSession::AddRemoteDatabase(const AnsiString& name, const AnsiString& description,
                                       const AnsiString& directory) {
    Administer(
        REQUEST_ADDDB,
        [&] {
            PackText(name);
            PackText(description);
            PackText(directory);
        },
        NoReply);
}

// Sends both description and directory each time, so a value the caller means to keep has to be
// passed again.
void TRemoteSession::ModifyRemoteDatabase(const AnsiString& name, const AnsiString& description,
                                          const AnsiString& directory) {
    Administer(
        REQUEST_MODIFYDB,
        [&] {
            PackText(name);
            PackText(description);
            PackText(directory);
        },
        NoReply);
}

void TRemoteSession::DeleteRemoteDatabase(const AnsiString& name) {
    Administer(REQUEST_DELETEDB, [&] { PackText(name); }, NoReply);
}

// Passing the database's address makes AdministerList send it as the one field of the request.
void TRemoteSession::GetRemoteDatabaseUserNames(const AnsiString& database, TStrings& list) {
    AdministerList(REQUEST_GETDBUSERNAMES, &database, list);
}

// Serves the user entries of databases and procedures alike: item is the database or the
// procedure, and code tells which and what to do. A null rights leaves the field out, as reading
// and deleting do; adding and modifying pass a pointer, so rights of 0 are still sent.
Cardinal TRemoteSession::EntryRequest(Word code, const AnsiString& item, const AnsiString& user,
                                     const Cardinal* rights) {
    Cardinal answer = 0;
    Administer(
        code,
        [&] {
            PackText(item);
            PackText(user);
            if (rights)
                PackCardinal(*rights);
        },
        [&](TFieldReader& reply) {
            // Only the two reading requests answer with rights. For the other codes nothing is
            // unpacked and the result stays 0, which their callers ignore. A new reading code has
            // to be added to this test, or it would return 0 for every user.
            if (code == REQUEST_GETDBUSER || code == REQUEST_GETPROCUSER)
                answer = reply.UnpackCardinal();
        });
    return answer;
}

Cardinal TRemoteSession::GetRemoteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    return EntryRequest(REQUEST_GETDBUSER, database, user, nullptr);
}

// The address of the local parameter is enough, since EntryRequest packs the value before it
// returns.
void TRemoteSession::AddRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    EntryRequest(REQUEST_ADDDBUSER, database, user, &rights);
}

void TRemoteSession::ModifyRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    EntryRequest(REQUEST_MODIFYDBUSER, database, user, &rights);
}

void TRemoteSession::DeleteRemoteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    EntryRequest(REQUEST_DELETEDBUSER, database, user, nullptr);
}

// --- Procedures -------------------------------------------------------------------------------------------

void TRemoteSession::GetRemoteProcedureNames(TStrings& list) { AdministerList(REQUEST_GETPROCNAMES, nullptr, list); }

void TRemoteSession::GetRemoteProcedure(const AnsiString& name, AnsiString& description) {
    Administer(
        REQUEST_GETPROC, [&] { PackText(name); }, [&](TFieldReader& reply) { description = reply.UnpackText(); });
}

void TRemoteSession::AddRemoteProcedure(const AnsiString& name, const AnsiString& description) {
    Administer(
        REQUEST_ADDPROC,
        [&] {
            PackText(name);
            PackText(description);
        },
        NoReply);
}

void TRemoteSession::ModifyRemoteProcedure(const AnsiString& name, const AnsiString& description) {
    Administer(
        REQUEST_MODIFYPROC,
        [&] {
            PackText(name);
            PackText(description);
        },
        NoReply);
}

void TRemoteSession::DeleteRemoteProcedure(const AnsiString& name) {
    Administer(REQUEST_DELETEPROC, [&] { PackText(name); }, NoReply);
}

void TRemoteSession::GetRemoteProcedureUserNames(const AnsiString& procedure, TStrings& list) {
    AdministerList(REQUEST_GETPROCUSERNAMES, &procedure, list);
}

// Goes through the same EntryRequest as the database form; REQUEST_GETPROCUSER is one of the two
// codes for which the rights are read.
Cardinal TRemoteSession::GetRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    return EntryRequest(REQUEST_GETPROCUSER, procedure, user, nullptr);
}

void TRemoteSession::AddRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    EntryRequest(REQUEST_ADDPROCUSER, procedure, user, &rights);
}

void TRemoteSession::ModifyRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user,
                                               Cardinal rights) {
    EntryRequest(REQUEST_MODIFYPROCUSER, procedure, user, &rights);
}

void TRemoteSession::DeleteRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    EntryRequest(REQUEST_DELETEPROCUSER, procedure, user, nullptr);
}

// --- Events -----------------------------------------------------------------------------------------------

namespace {

// Turns flags into one byte each, 1 or 0: true, false, true becomes the bytes 1, 0, 1. The string
// serves as a byte buffer of exactly N bytes, zeros included, so it has to be packed by its size
// and not as a terminated text.
template <std::size_t N>
AnsiString FlagBytes(const std::array<bool, N>& flags) {
    AnsiString bytes(N, '\0');
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = flags[i] ? 1 : 0;
    return bytes;
}

// The reverse of FlagBytes. The bytes start at zero, so flags that the field does not fill come
// out false, and any nonzero byte counts as true.
template <std::size_t N>
void ReadFlags(TFieldReader& reply, std::array<bool, N>& flags) {
    Byte bytes[N] = {};
    reply.Unpack(bytes, Integer(N));
    for (std::size_t i = 0; i < N; ++i)
        flags[i] = bytes[i] != 0;
}

} // namespace

void TRemoteSession::GetRemoteEventNames(TStrings& list) { AdministerList(REQUEST_GETEVENTNAMES, nullptr, list); }

// Fills the event field by field in wire order. The name is not part of the answer and is not
// stored in the event here. An exception partway leaves a mix of old and new values.
void TRemoteSession::GetRemoteEvent(const AnsiString& name, TConfigEvent& event) {
    Administer(
        REQUEST_GETEVENT, [&] { PackText(name); },
        [&](TFieldReader& reply) {
            event.Description = reply.UnpackText();
            event.RunType = reply.UnpackByte();
            event.StartDate = reply.UnpackDouble();
            event.EndDate = reply.UnpackDouble();
            event.StartTime = reply.UnpackDouble();
            event.EndTime = reply.UnpackDouble();
            event.Interval = reply.UnpackWord();
            ReadFlags(reply, event.Days);
            event.DayOfMonth = reply.UnpackByte();
            event.DayOfWeek = reply.UnpackByte();
            ReadFlags(reply, event.Months);
            event.LastRun = reply.UnpackDouble();
        });
}

// Shared by adding and modifying. The fields follow the name in the order GetRemoteEvent reads
// them, up to the months; LastRun is not sent, so a value set there by the caller has no effect on
// the request.
void TRemoteSession::EventRequest(Word code, const AnsiString& name, const TConfigEvent& event) {
    auto pack = [&] {
        PackText(name);
        PackText(event.Description);
        PackByte(event.RunType);
        PackDouble(event.StartDate);
        PackDouble(event.EndDate);
        PackDouble(event.StartTime);
        PackDouble(event.EndTime);
        PackWord(event.Interval);
        // The bytes are kept in a named string so that the pointer given to Pack stays valid
        // during the call.
        AnsiString days = FlagBytes(event.Days);
        Pack(days.data(), Integer(days.size()));
        PackByte(event.DayOfMonth);
        PackByte(event.DayOfWeek);
        AnsiString months = FlagBytes(event.Months);
        Pack(months.data(), Integer(months.size()));
    };
    Administer(code, pack, NoReply);
}

void TRemoteSession::AddRemoteEvent(const AnsiString& name, const TConfigEvent& event) {
    EventRequest(REQUEST_ADDEVENT, name, event);
}

void TRemoteSession::ModifyRemoteEvent(const AnsiString& name, const TConfigEvent& event) {
    EventRequest(REQUEST_MODIFYEVENT, name, event);
}

void TRemoteSession::DeleteRemoteEvent(const AnsiString& name) {
    Administer(REQUEST_DELETEEVENT, [&] { PackText(name); }, NoReply);
}

// --- Server settings, log and listener --------------------------------------------------------------------

TConfigServer TRemoteSession::GetRemoteConfig() {
    // Collected in a local and returned only after the whole answer was read, so a failed request
    // yields no half-read settings.
    TConfigServer settings;
    Administer(
        REQUEST_GETCONFIG, [] {},
        [&](TFieldReader& reply) {
            // These nine reads must match the packing in ModifyRemoteConfig in order and width; a
            // field added to one side alone would shift every field after it.
            settings.DenyLogins = reply.UnpackBool();
            settings.MaxConnections = reply.UnpackWord();
            settings.ReceiveTimeout = reply.UnpackWord();
            settings.DeadSessionInterval = reply.UnpackWord();
            settings.DeadSessionExpires = reply.UnpackWord();
            settings.MaxDeadSessions = reply.UnpackWord();
            settings.TempDirectory = reply.UnpackText();
            settings.AuthorizedAddresses = reply.UnpackTextList();
            settings.BlockedAddresses = reply.UnpackTextList();
        });
    return settings;
}

// Sends all nine settings, changed or not. To alter one, start from the result of GetRemoteConfig,
// or the others are overwritten with whatever the structure holds.
void TRemoteSession::ModifyRemoteConfig(const TConfigServer& settings) {
    Administer(
        REQUEST_MODIFYCONFIG,
        [&] {
            PackBool(settings.DenyLogins);
            PackWord(settings.MaxConnections);
            PackWord(settings.ReceiveTimeout);
            PackWord(settings.DeadSessionInterval);
            PackWord(settings.DeadSessionExpires);
            PackWord(settings.MaxDeadSessions);
            PackText(settings.TempDirectory);
            PackTextList(settings.AuthorizedAddresses);
            PackTextList(settings.BlockedAddresses);
        },
        NoReply);
}

// The count travels unsigned and is converted to the signed type of the interface.
Integer TRemoteSession::GetRemoteLogCount() {
    Integer count = 0;
    Administer(REQUEST_GETLOGCOUNT, [] {}, [&](TFieldReader& reply) { count = Integer(reply.UnpackCardinal()); });
    return count;
}

// The record crosses the wire as its raw memory image, so the layout of TDataLogRecord is part of
// the protocol, and a change of its members or padding changes what is read. It is zeroed first,
// so bytes that the answer does not fill are 0 and not left from an earlier record.
void TRemoteSession::GetRemoteLogRecord(Integer number, TDataLogRecord& record) {
    std::memset(&record, 0, sizeof record);
    Administer(
        REQUEST_GETLOGRECORD, [&] { PackCardinal(Cardinal(number)); },
        [&](TFieldReader& reply) { reply.Unpack(&record, Integer(sizeof record)); });
}

void TRemoteSession::StartRemoteServer() { Administer(REQUEST_STARTSERVER, [] {}, NoReply); }

void TRemoteSession::StopRemoteServer() { Administer(REQUEST_STOPSERVER, [] {}, NoReply); }

namespace {

// Takes an answer of one fixed-size value and keeps it for the caller, who reads Value after
// Administer returns. T has to be the type on the wire, not that of the method's result: ports,
// for example, are read as Cardinal and then converted to Integer.
template <class T>
struct TValueReply {
    T Value{};
    void operator()(TFieldReader& reply) { Value = reply.UnpackValue<T>(); }
};

} // namespace

// The date and time travel as a double, so the reply is read as one and returned as TDateTime.
TDateTime TRemoteSession::GetRemoteDateTime() {
    TValueReply<double> reply;
    Administer(REQUEST_GETDATETIME, [] {}, reply);
    return reply.Value;
}

TDateTime TRemoteSession::GetRemoteUTCDateTime() {
    TValueReply<double> reply;
    Administer(REQUEST_GETUTCDATETIME, [] {}, reply);
    return reply.Value;
}

Int64 TRemoteSession::GetRemoteUpTime() {
    TValueReply<Int64> reply;
    Administer(REQUEST_GETUPTIME, [] {}, reply);
    return reply.Value;
}

double TRemoteSession::GetRemoteMemoryUsage() {
    TValueReply<double> reply;
    Administer(REQUEST_GETMEMORYUSAGE, [] {}, reply);
    return reply.Value;
}

namespace {

// The counterpart of TValueReply for text, which is read with UnpackText because its length
// varies.
struct TTextReply {
    AnsiString Value;
    void operator()(TFieldReader& reply) { Value = reply.UnpackText(); }
};

} // namespace

AnsiString TRemoteSession::GetRemoteServerName() {
    TTextReply reply;
    Administer(REQUEST_GETSERVERNAME, [] {}, reply);
    return reply.Value;
}

AnsiString TRemoteSession::GetRemoteServerDescription() {
    TTextReply reply;
    Administer(REQUEST_GETSERVERDESC, [] {}, reply);
    return reply.Value;
}

AnsiString TRemoteSession::GetRemoteMainAddress() {
    TTextReply reply;
    Administer(REQUEST_GETMAINADDRESS, [] {}, reply);
    return reply.Value;
}

AnsiString TRemoteSession::GetRemoteAdminAddress() {
    TTextReply reply;
    Administer(REQUEST_GETADMINADDRESS, [] {}, reply);
    return reply.Value;
}

// The wire type is Cardinal; the conversion to Integer happens only on return. The other ports,
// cache sizes and session counts below follow the same pattern.
Integer TRemoteSession::GetRemoteMainPort() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETMAINPORT, [] {}, reply);
    return Integer(reply.Value);
}

Integer TRemoteSession::GetRemoteMainThreadCacheSize() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETMAINTHREADCACHESIZE, [] {}, reply);
    return Integer(reply.Value);
}

Integer TRemoteSession::GetRemoteAdminPort() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETADMINPORT, [] {}, reply);
    return Integer(reply.Value);
}

Integer TRemoteSession::GetRemoteAdminThreadCacheSize() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETADMINTHREADCACHESIZE, [] {}, reply);
    return Integer(reply.Value);
}

// --- The server's sessions --------------------------------------------------------------------------------

Integer TRemoteSession::GetRemoteSessionCount() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETSESSIONS, [] {}, reply);
    return Integer(reply.Value);
}

Integer TRemoteSession::GetRemoteConnectedSessionCount() {
    TValueReply<Cardinal> reply;
    Administer(REQUEST_GETCONNECTEDSESSIONS, [] {}, reply);
    return Integer(reply.Value);
}

// Returns false when the server has no information for that number, and info then keeps what the
// caller had in it.
bool TRemoteSession::GetRemoteSessionInfo(Integer number, TServerSessionInfo& info) {
    bool found = false;
    Administer(
        REQUEST_GETSESSIONINFO, [&] { PackCardinal(Cardinal(number)); },
        [&](TFieldReader& reply) {
            found = reply.UnpackBool();
            // A false flag ends the reading: the session's fields are taken only after a true one.
            if (!found)
                return;
            // Read into a local and assigned at the end, so an exception in the middle of the
            // fields leaves the caller's info as it was.
            TServerSessionInfo read;
            read.SessionID = reply.UnpackCardinal();
            read.Created = reply.UnpackDouble();
            read.LastActivity = reply.UnpackDouble();
            read.UserName = reply.UnpackText();
            read.Address = reply.UnpackText();
            read.Encrypted = reply.UnpackBool();
            read.LastAddress = reply.UnpackText();
            info = read;
        });
    return found;
}

// The server's answer is one byte, and any nonzero value means success.
bool TRemoteSession::DisconnectRemoteSession(Cardinal sessionID) {
    TValueReply<Byte> reply;
    Administer(REQUEST_DISCONNECTSESSION, [&] { PackCardinal(sessionID); }, reply);
    return reply.Value != 0;
}

// Same exchange as DisconnectRemoteSession under another request code, with the session again
// named by its ID and not by the number that GetRemoteSessionInfo takes.
bool TRemoteSession::RemoveRemoteSession(Cardinal sessionID) {
    TValueReply<Byte> reply;
    Administer(REQUEST_REMOVESESSION, [&] { PackCardinal(sessionID); }, reply);
    return reply.Value != 0;
}

// Formats the version already held by the session; no request is sent.
AnsiString TRemoteSession::GetRemoteEngineVersion() const {
    Int64 version = fSession->RemoteEngineVersion;
    AnsiString text = IntToStr(version / 10000) + ".";
    // Adding 10000 and cutting the first digit keeps leading zeros: for 40900 the remainder 900
    // becomes 10900 and then 0900, where plain conversion would give 900.
    AnsiString fraction = IntToStr(version % 10000 + 10000).substr(1);
    // Drops trailing zeros but keeps at least two digits: 40900 gives 4.09, 41200 gives 4.12,
    // 40000 gives 4.00, and 40905 stays 4.0905.
    while (fraction.size() > 2 && fraction.back() == '0')
        fraction.pop_back();
    text += fraction;
    return text + " Build " + IntToStr(Int64(fSession->RemoteEngineBuildNumber));
}

// --- Server procedures -----------------------------------------------------------------------------------

void TRemoteSession::CallRemoteProcedure(const AnsiString& name, TParamRecord& params) {
    // Does not go through Administer, because the server may send progress callbacks before the
    // result. The caller's params supply the input and are replaced by the server's list at the
    // end.
    fSession->RunRemote([&](TRemoteLink&) {
        CheckForConnection(true);
        BeginPack(REQUEST_PROCEDURE);
        PackText(name);
        // The session itself acts as the packer, through its Pack and PackWord.
        PackParams(*this, params);
        // The first argument handles messages that arrive before the final answer. TResend::Never
        // matters because a procedure can have effects that a second run would repeat.
        SendReceive(
            [&](Word kind) {
                // False reports that this kind of callback was not handled here.
                if (kind != CallbackProcedureProgress)
                    return false;
                // The same Reply reader gives the callback's fields now and the results later, so
                // the three fields are copied into locals before the response goes out.
                TFieldReader& callback = Reply();
                AnsiString status = callback.UnpackText();
                Word percent = callback.UnpackWord();
                bool abort = callback.UnpackBool();
                // The handler is optional; without one, the abort flag received from the server is
                // sent back unchanged.
                if (OnProcedureProgress)
                    OnProcedureProgress(status, percent, abort);
                // The response is a single field of one byte, 1 to abort and 0 to go on. It is
                // sent whether or not a handler is set.
                SendCallbackResponse({AnsiString(1, char(abort ? 1 : 0))});
                return true;
            },
            TResend::Never);
        // Must come before UnpackParams: an answer that reports an error does not carry a
        // parameter list to decode.
        CheckForException();
        // Decoded into a separate record and moved over at the end, since UnpackParams clears its
        // target first and can raise midway. A refused list thus leaves the caller's parameters
        // intact.
        TParamRecord results;
        UnpackParams(Reply(), results);
        params = std::move(results);
    });
}
