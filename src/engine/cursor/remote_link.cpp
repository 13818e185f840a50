#include "engine/cursor/remote_link.h"

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_requests.h"
#include "engine/storage/engine_errors.h"

namespace {

[[noreturn]] void RefuseRequest(TDataDirectory& database) {
    TDataSession& session = database.Session();
    session.Engine().RaiseError(VANTOR_REMOTEINVREQUEST, session.GetRemoteLocation(), "",
                                database.GetProperDataDirectoryName());
}

} // namespace

bool TRemoteLink::Backup(TDataDirectory& database, const AnsiString&, const AnsiString&, Byte,
                         const std::vector<AnsiString>&, bool, bool) {
    RefuseRequest(database);
}

bool TRemoteLink::BackupInfo(TDataDirectory& database, const AnsiString&, AnsiString&, TDateTime&,
                             std::vector<AnsiString>&) {
    RefuseRequest(database);
}

bool TRemoteLink::Restore(TDataDirectory& database, const AnsiString&, const std::vector<AnsiString>&, bool,
                          bool) {
    RefuseRequest(database);
}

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
