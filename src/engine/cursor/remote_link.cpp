/*
 * Packs the backup, backup-information and restore requests of one database, unpacks their
 * replies, and decides by code which requests may go out twice. The three methods hand their
 * fields to DatabaseCall, which frames the request, serves the callbacks that arrive meanwhile and
 * raises the reply's error. When it returns, Reply() stands at the first result field. Fields
 * carry neither name nor type, so the order of the Pack and Unpack calls is itself the message
 * format.
 */
#include "engine/cursor/remote_link.h"

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_requests.h"
#include "engine/storage/engine_errors.h"

namespace {

// A request on the database whose stepped progress and log lines reach the database's own callbacks. A
// backup or restore is never sent again after a reconnection: the server may have done it already.
template <class F>
void DatabaseCall(TRemoteLink& link, TDataDirectory& database, Word code, TResend resend, F&& pack) {
    link.CheckForConnection(true);
    link.BeginPack(code);
    link.PackCardinal(database.ServerHandle());
    pack();
    // TRemoteLink::Call passes an empty handler, so the exchange is spelled out here to receive
    // callbacks while the server works.
    link.SendReceive(
        [&](Word kind) {
            TFieldReader& reply = link.Reply();
            if (kind == CallbackSteppedProgress) {
                // Read into a variable first: C++ leaves the order of argument evaluation open, so
                // two unpack calls in one argument list could take the percentage before the text.
                AnsiString step = reply.UnpackText();
                database.DoSteppedProgress(step, reply.UnpackWord());
                return true;
            }
            if (kind == CallbackLog) {
                database.DoLog(reply.UnpackText());
                return true;
            }
            return false;
        },
        resend);
    // SendReceive does not raise the reply's error; without this check the callers would read
    // result fields out of an error reply.
    link.CheckForException();
}

} // namespace

bool TRemoteLink::Backup(TDataDirectory& database, const AnsiString& fileName, const AnsiString& description,
                         Byte compression, const std::vector<AnsiString>& tableNames, bool steppedProgressWanted,
                         bool logWanted) {
    DatabaseCall(*this, database, REQUEST_BACKUP, TResend::Never, [&] {
        PackText(fileName);
        PackText(description);
        PackByte(compression);
        PackTextList(tableNames);
        PackBool(steppedProgressWanted);
        PackBool(logWanted);
    });
    return Reply().UnpackBool();
}

bool TRemoteLink::BackupInfo(TDataDirectory& database, const AnsiString& fileName, AnsiString& description,
                             TDateTime& backupTime, std::vector<AnsiString>& tableNames) {
    // Always has to be given here: RequestMayResend does not list this code, so ByCode would
    // refuse a second sending.
    DatabaseCall(*this, database, REQUEST_BACKUPINFO, TResend::Always, [&] { PackText(fileName); });
    TFieldReader& reply = Reply();
    // All four fields are read whatever the result says, so the output parameters are overwritten
    // even when it is false.
    bool result = reply.UnpackBool();
    description = reply.UnpackText();
    backupTime = reply.UnpackDouble();
    tableNames = reply.UnpackTextList();
    return result;
}

// Packs the same fields as Backup, less the description and the compression.
bool TRemoteLink::Restore(TDataDirectory& database, const AnsiString& fileName,
                          const std::vector<AnsiString>& tableNames, bool steppedProgressWanted, bool logWanted) {
    DatabaseCall(*this, database, REQUEST_RESTORE, TResend::Never, [&] {
        PackText(fileName);
        PackTextList(tableNames);
        PackBool(steppedProgressWanted);
        PackBool(logWanted);
    });
    return Reply().UnpackBool();
}

// A code not listed counts as unsafe to repeat, so a new request stays single until it is added
// here. Relative moves are left out: if the reply to a next-record request from record 5 is lost,
// sending it again could end on 7 instead of 6.
bool RequestMayResend(Word code) {
    switch (code) {
    case REQUEST_PING:
    case REQUEST_LOGOUT:
    case REQUEST_SESSIONPARAMS:
    case REQUEST_GETTABLENAMES:
    case REQUEST_TABLEEXISTS:
    case REQUEST_SETTOBEGIN:
    case REQUEST_SETTOEND:
    case REQUEST_SETTORECNO:
    case REQUEST_SETTOBOOKMARK:
    case REQUEST_TABLESIZE:
    case REQUEST_GETBLOB:
    case REQUEST_GETBLOBSIZE:
    case REQUEST_TEXTINDEXPARAMS:
    // These block reads name their own starting place; the next and prior block reads start from
    // the cursor's place and are therefore missing.
    case REQUEST_READFIRSTRECORDBLOCK:
    case REQUEST_READLASTRECORDBLOCK:
    case REQUEST_READABSOLUTERECORDBLOCK:
    case REQUEST_READBOOKMARKRECORDBLOCK:
    case REQUEST_REFRESHRECORDBLOCK:
    case REQUEST_GETUSERNAMES:
    case REQUEST_GETUSER:
    case REQUEST_GETDBNAMES:
    case REQUEST_GETPROCNAMES:
    case REQUEST_GETDB:
    case REQUEST_GETPROC:
    case REQUEST_GETDBUSERNAMES:
    case REQUEST_GETPROCUSERNAMES:
    case REQUEST_GETDBUSER:
    case REQUEST_GETPROCUSER:
    case REQUEST_GETEVENTNAMES:
    case REQUEST_GETEVENT:
    case REQUEST_GETCONFIG:
    case REQUEST_GETLOGCOUNT:
    case REQUEST_GETLOGRECORD:
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_GETUPTIME:
    case REQUEST_GETMEMORYUSAGE:
    case REQUEST_GETMAINPORT:
    case REQUEST_GETADMINPORT:
    case REQUEST_GETMAINADDRESS:
    case REQUEST_GETMAINTHREADCACHESIZE:
    case REQUEST_GETADMINADDRESS:
    case REQUEST_GETADMINTHREADCACHESIZE:
    case REQUEST_GETSESSIONS:
    case REQUEST_GETCONNECTEDSESSIONS:
    case REQUEST_GETSESSIONINFO:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
        return true;
    default:
        return false;
    }
}
