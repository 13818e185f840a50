/*
 * Turns engine error codes into messages and exceptions. A code is looked up in a sorted table
 * whose row holds a constant name, a message template and the kinds of context that fill its
 * placeholders; FormatErrorString takes their text from a TErrorContexts. EVANTOREngineError
 * carries the finished message, with contexts given by the caller or copied from the data engine
 * under its lock, so they have to be set there before VANTORError is called. Further functions
 * name request codes and versions, map operating-system errors to engine codes and raise
 * conversion errors.
 */
#include "engine/storage/engine_errors.h"

#include <algorithm>
#include <string>

#include "engine/storage/data_engine.h"
#include "platform/rtl/format.h"

namespace {

// Says which member of TErrorContexts fills a placeholder. ContextText does the translation, so a
// new kind needs a case there or it prints as nothing.
enum TContextKind : Byte {
    // Has to keep the value 0. Rows list fewer than four kinds, and the language sets the omitted
    // array elements to zero: {ecTable} is stored as ecTable followed by three ecNone.
    ecNone, // end of a placeholder list
    ecServer,
    ecUser,
    ecDatabase,
    ecTable,
    ecField,
    ecIndex,
    ecMessage,
    ecProcedure,
    ecEvent,
    // This kind, ecColumn and ecOSError stand for numbers, which ContextText turns into decimal
    // text; the other contexts are text already.
    ecLine,
    ecColumn,
    ecOSError
};

// One row of the error table. The strings are literals held by pointer, so a row owns nothing, and
// a pointer to a row stays valid as long as the program runs.
struct TErrorEntry {
    // The key of the binary search in FindError. A row inserted out of order can become impossible
    // to find, or hide its neighbours, and a repeated code would return its first row only.
    Word Code;
    // The symbolic name given out by TranslateErrorConstant. It does not depend on Message: the
    // row 11284 has a name but no message.
    const char* Constant;
    // Only %s and %u are replaced, and both in the same way, because each context arrives as text.
    // The template does not go through printf, so other percent signs are ordinary characters.
    const char* Message;          // nullptr: no message of its own
    // The order has to follow the template: 9729 names the index before the table, so its list is
    // ecIndex, ecTable. The row 10051 uses all four elements and has no ecNone at its end, so a
    // reader must also stop at the end of the array.
    TContextKind Placeholders[4]; // in template order, ecNone after the last
};

// Sorted by code.
const TErrorEntry kErrors[] = {

    {8705, "VANTOR_BOF", "Beginning of table '%s' unexpectedly encountered", {ecTable}},
    {8706, "VANTOR_EOF", "End of table '%s' unexpectedly encountered", {ecTable}},
    {8708,
     "VANTOR_KEYORRECDELETED",
     "Record has been changed or deleted by another user, session, or table cursor in the table '%s'",
     {ecTable}},
    {8709, "VANTOR_NOCURRREC", "No current record in the table '%s'", {ecTable}},
    {8710, "VANTOR_RECNOTFOUND", "Record not found in the table '%s'", {ecTable}},
    {8711, "VANTOR_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely", {ecTable}},
    {8961, "VANTOR_HEADERCORRUPT", "Header information corrupt in the table '%s'", {ecTable}},
    {8962, "VANTOR_FILECORRUPT", "Data record buffers corrupt in the table '%s'", {ecTable}},
    {8963, "VANTOR_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", {ecTable}},
    {8965, "VANTOR_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", {ecTable}},
    {9217, "VANTOR_READERR", "Error reading from the table or backup file '%s'", {ecTable}},
    {9218, "VANTOR_WRITEERR", "Error writing to the table or backup file '%s'", {ecTable}},
    {9477, "VANTOR_RECTOOBIG", "Maximum record size exceeded in the table '%s'", {ecTable}},
    {9479, "VANTOR_TABLEFULL", "The table '%s' is full and cannot contain any more data", {ecTable}},
    {9480,
     "VANTOR_DATABASEFULL",
     "The database '%s' is full and cannot contain any more tables",
     {ecDatabase}},
    {9482, "VANTOR_INTERNALLIMIT", "Too many filters defined for the table '%s'", {ecTable}},
    {9487,
     "VANTOR_INDEXLIMIT",
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an "
     "index exceeded in the table '%s'",
     {ecTable}},
    {9492,
     "VANTOR_FLDLIMIT",
     "Maximum or minimum limits on number of fields exceeded in the table '%s'",
     {ecTable}},
    {9494, "VANTOR_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", {ecTable}},
    {9498,
     "VANTOR_BLOBLIMIT",
     "Too many BLOB fields or invalid BLOB block size specified for the table '%s'",
     {ecTable}},
    {9729, "VANTOR_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", {ecIndex, ecTable}},
    {9730,
     "VANTOR_MINVALERR",
     "The value for the field '%s' in the table '%s' is below the minimum allowable value",
     {ecField, ecTable}},
    {9731,
     "VANTOR_MAXVALERR",
     "The value for the field '%s' in the table '%s' is above the maximum allowable value",
     {ecField, ecTable}},
    {9732,
     "VANTOR_REQDERR",
     "A value must be provided for the field '%s' in the table '%s'",
     {ecField, ecTable}},
    {9985,
     "VANTOR_OUTOFRANGE",
     "Invalid field number or name '%s' specified for the table '%s'",
     {ecField, ecTable}},
    {9993,
     "VANTOR_PRIMARYKEYREDEFINE",
     "A primary index is already defined for the table '%s' and cannot be added again",
     {ecTable}},
    {9998, "VANTOR_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table '%s' specified", {ecTable}},
    {10000,
     "VANTOR_INVALIDFLDTYPE",
     "Invalid field definition specified for the field '%s' in the table '%s'",
     {ecField, ecTable}},
    {10006,
     "VANTOR_INVALIDVCHKSTRUCT",
     "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'",
     {ecField, ecTable}},
    {10010,
     "VANTOR_INDEXNAMEREQUIRED",
     "The secondary index name is missing or not specified for the table '%s'",
     {ecTable}},
    {10015, "VANTOR_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", {ecTable}},
    {10022,
     "VANTOR_INVALIDINDEXNAME",
     "Invalid secondary index name '%s' specified for the table '%s'",
     {ecIndex, ecTable}},
    {10023,
     "VANTOR_INVALIDIDXDESC",
     "Invalid field number '%s' specified in the index '%s' for the table '%s'",
     {ecField, ecIndex, ecTable}},
    {10026,
     "VANTOR_INVALIDKEY",
     "Invalid key size specified in the index '%s' for the table '%s'",
     {ecIndex, ecTable}},
    {10027,
     "VANTOR_INDEXEXISTS",
     "The secondary index '%s' already exists for the table '%s'",
     {ecIndex, ecTable}},
    {10029, "VANTOR_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", {ecTable}},
    {10030, "VANTOR_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table '%s' specified", {ecTable}},
    {10031, "VANTOR_TABLEOPEN", "The table '%s' is already in use", {ecTable}},
    {10038,
     "VANTOR_INVALIDFIELDNAME",
     "Invalid or duplicate field name '%s' specified for the table '%s'",
     {ecField, ecTable}},
    {10050, "VANTOR_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", {ecTable}},
    {10051,
     "VANTOR_INVALIDFILTER",
     "Filter error for the table '%s' - %s at line %u, column %u",
     {ecTable, ecMessage, ecLine, ecColumn}},
    {10221, "VANTOR_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", {ecDatabase}},
    {10222, "VANTOR_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", {ecDatabase}},
    {10223, "VANTOR_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", {ecDatabase}},
    {10224,
     "VANTOR_LOCKWRITEUNLOCK",
     "Cannot write unlock the lock file for the database '%s'",
     {ecDatabase}},
    {10225, "VANTOR_READLOCK", "Cannot read lock the table '%s'", {ecTable}},
    {10226, "VANTOR_READUNLOCK", "Cannot read unlock the table '%s'", {ecTable}},
    {10227, "VANTOR_WRITELOCK", "Cannot write lock the table '%s'", {ecTable}},
    {10228, "VANTOR_WRITEUNLOCK", "Cannot write unlock the table '%s'", {ecTable}},
    {10229, "VANTOR_TRANSLOCK", "Transaction cannot lock the database '%s'", {ecDatabase}},
    {10230, "VANTOR_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", {ecDatabase}},
    {10241, "VANTOR_LOCKED", "Cannot lock the table '%s'", {ecTable}},
    {10242, "VANTOR_UNLOCKFAILED", "Cannot unlock the table or record in the table '%s'", {ecTable}},
    {10253, "VANTOR_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", {ecTable}},
    {10258, "VANTOR_RECLOCKFAILED", "Cannot lock record in the table '%s'", {ecTable}},
    {10498,
     "VANTOR_NOTSUFFTABLERIGHTS",
     "Insufficient rights to the table '%s', a password is required",
     {ecTable}},
    {10753, "VANTOR_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", {ecField, ecTable}},
    {11010, "VANTOR_OSENOENT", "Table or backup file '%s' does not exist", {ecTable}},
    {11012,
     "VANTOR_OSEMFILE",
     "Too many operating system files open while attempting to open the table '%s'",
     {ecTable}},
    {11013, "VANTOR_OSEACCES", "Access denied to table or backup file '%s'", {ecTable}},
    {11014, "VANTOR_OSEBADF", "Invalid operating system file handle for the table '%s'", {ecTable}},
    {11016,
     "VANTOR_OSENOMEM",
     "There is insufficient operating system memory available for the current operation",
     {}},
    {11023,
     "VANTOR_OSENODEV",
     "Access denied to logical operating system device for the table '%s'",
     {ecTable}},
    {11025, "VANTOR_OSENOTSAM", "The table or backup file '%s' has been moved", {ecTable}},
    {11047,
     "VANTOR_OSUNKNOWN",
     "An unknown operating system error %u occurred with the table or backup file '%s'",
     {ecOSError, ecTable}},
    {11276,
     "VANTOR_REMOTECOMMLOST",
     "The connection to the database server at '%s' has been lost",
     {ecServer}},
    {11277,
     "VANTOR_REMOTEENCRYPTREQ",
     "The database server at '%s' requires an encrypted connection",
     {ecServer}},
    {11279,
     "VANTOR_REMOTEUNKNOWN",
     "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the "
     "server log",
     {ecMessage, ecServer}},
    {11280,
     "VANTOR_REMOTECONNECT",
     "A connection to the database server at '%s' cannot be established",
     {ecServer}},
    {11281,
     "VANTOR_REMOTENOLOGIN",
     "A connection to the database server at '%s' cannot be established, the server is not accepting new "
     "logins",
     {ecServer}},
    {11282,
     "VANTOR_REMOTEMAXCONNECT",
     "A connection to the database server at '%s' cannot be established, the maximum number of server or "
     "user connections has been reached",
     {ecServer}},
    {11283,
     "VANTOR_REMOTEADDRESSBLOCK",
     "A connection to the database server at '%s' cannot be established, the client address is blocked",
     {ecServer}},
    {11284, "VANTOR_REMOTECALLBACK", nullptr, {}},
    {11285,
     "VANTOR_REMOTECALLBACKERR",
     "A server callback error occurred for the database server at '%s'",
     {ecServer}},
    {11286,
     "VANTOR_REMOTEVERSION",
     "A call to the database server at '%s' failed, the client engine version does not match the server",
     {ecServer}},
    {11287,
     "VANTOR_REMOTEINVLOGIN",
     "A connection to the database server at '%s' cannot be established, the login information provided is "
     "invalid",
     {ecServer}},
    {11288,
     "VANTOR_REMOTENOTAUTH",
     "The user '%s' is not authorized to perform this operation with the database '%s' on the database "
     "server at '%s'",
     {ecUser, ecDatabase, ecServer}},
    {11289,
     "VANTOR_REMOTENOTADMIN",
     "The user '%s' is not authorized to perform administration functions on the database server at '%s'",
     {ecUser, ecServer}},
    {11290, "VANTOR_REMOTEINVUSER", "The user name is either invalid or blank", {}},
    {11291,
     "VANTOR_REMOTENOUSER",
     "The user '%s' does not exist on the database server at '%s'",
     {ecUser, ecServer}},
    {11292,
     "VANTOR_REMOTEDUPUSER",
     "The user '%s' already exists on the database server at '%s'",
     {ecUser, ecServer}},
    {11293, "VANTOR_REMOTEINVDB", "The database name or directory is either invalid or blank", {}},
    {11294,
     "VANTOR_REMOTENODB",
     "The database '%s' does not exist on the database server at '%s'",
     {ecDatabase, ecServer}},
    {11295,
     "VANTOR_REMOTEDUPDB",
     "The database '%s' already exists on the database server at '%s'",
     {ecDatabase, ecServer}},
    {11296, "VANTOR_REMOTEINVDBUSER", "The database user name is either invalid or blank", {}},
    {11297,
     "VANTOR_REMOTENODBUSER",
     "The database user '%s' does not exist for the database '%s' on the database server at '%s'",
     {ecUser, ecDatabase, ecServer}},
    {11298,
     "VANTOR_REMOTEDUPDBUSER",
     "The database user '%s' already exists for the database '%s' on the database server at '%s'",
     {ecUser, ecDatabase, ecServer}},
    {11299, "", "The procedure name is either invalid or blank", {}},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", {ecProcedure, ecServer}},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", {ecProcedure, ecServer}},
    {11302, "", "The procedure user name is either invalid or blank", {}},
    {11303,
     "",
     "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'",
     {ecUser, ecProcedure, ecServer}},
    {11304,
     "",
     "The procedure user '%s' already exists for the database '%s' on the database server at '%s'",
     {ecUser, ecProcedure, ecServer}},
    {11305, "", "The event name is either invalid or blank", {}},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", {ecEvent, ecServer}},
    {11307, "", "The event '%s' already exists on the database server at '%s'", {ecEvent, ecServer}},
    {11308,
     "VANTOR_REMOTEINVREQUEST",
     "An invalid or unknown request was made to the database server at '%s'",
     {ecServer}},
    {11309,
     "VANTOR_IMPORTERROR",
     "An error occurred during the import into the table '%s' - %s",
     {ecTable, ecMessage}},
    {11310,
     "VANTOR_EXPORTERROR",
     "An error occurred during the export from the table '%s' - %s",
     {ecTable, ecMessage}},
    {11312,
     "VANTOR_LOADSTREAMERROR",
     "An error occurred during the loading of a stream into the table '%s' - %s",
     {ecTable, ecMessage}},
    {11313,
     "VANTOR_SAVESTREAMERROR",
     "An error occurred during the saving of the table '%s' to a stream - %s",
     {ecTable, ecMessage}},
    {11314,
     "VANTOR_TRIGGERERROR",
     "An error occurred during a trigger on the table '%s' - %s",
     {ecTable, ecMessage}},
    {11949, "VANTOR_SQLPARSE", "SQL parsing error - %s at line %u, column %u", {ecMessage, ecLine, ecColumn}},
    {11950, "VANTOR_SQLEXEC", "SQL execution error - %s", {ecMessage}},
    {12035, "VANTOR_OLDVERSION", "The table '%s' is not the correct version", {ecTable}},
    {12036, "VANTOR_BADSIGNATURE", "The table or backup file '%s' is not valid", {ecTable}},
    {12292,
     "VANTOR_SEARCHCOLREQD",
     "Invalid field '%s' specified for the index '%s' in the table '%s'",
     {ecField, ecIndex, ecTable}},
    {13060, "VANTOR_TABLEEXISTS", "The table '%s' already exists", {ecTable}},
    {15001, "VANTOR_COMPRESS", "Error compressing data", {}},
    {15002, "VANTOR_UNCOMPRESS", "Error uncompressing data", {}},
    {15878,
     "VANTOR_CANNOTLOADLDDRV",
     "The locale support for the table '%s' is not available or installed",
     {ecTable}},
};

// Pairs a request code with its name. These numbers are separate from the error codes: 0 is a
// request here, but stands for VANTOR_NONE in TranslateErrorConstant.
struct TRequestEntry {
    Word Code;
    const char* Name;
};

// The rows are in ascending order, but the lookup scans from the start and does not rely on that.
// It stops at the first match, so a code should appear once.
const TRequestEntry kRequests[] = {
    {0, "REQUEST_CONNECTPARAMS"},
    {1, "REQUEST_PING"},
    {10, "REQUEST_RECONNECT"},
    {20, "REQUEST_LOGIN"},
    {30, "REQUEST_LOGOUT"},
    {40, "REQUEST_SESSIONPARAMS"},
    {41, "REQUEST_DELALLMEMTABLES"},
    {50, "REQUEST_GETTABLENAMES"},
    {60, "REQUEST_OPENDATADIR"},
    {70, "REQUEST_CLOSEDATADIR"},
    {80, "REQUEST_ADDPASSWORD"},
    {90, "REQUEST_DELPASSWORD"},
    {100, "REQUEST_DELALLPASSWORDS"},
    {110, "REQUEST_STARTTRANS"},
    {120, "REQUEST_COMMITTRANS"},
    {130, "REQUEST_ROLLBACKTRANS"},
    {131, "REQUEST_BACKUP"},
    {132, "REQUEST_BACKUPINFO"},
    {133, "REQUEST_RESTORE"},
    {140, "REQUEST_CREATECURSOR"},
    {150, "REQUEST_OPENCURSOR"},
    {160, "REQUEST_CLOSECURSOR"},
    {170, "REQUEST_FREECURSOR"},
    {180, "REQUEST_SETINDEXNAME"},
    {190, "REQUEST_SETTOBEGIN"},
    {200, "REQUEST_SETTOEND"},
    {210, "REQUEST_SETTORECNO"},
    {220, "REQUEST_SETTOCURSOR"},
    {230, "REQUEST_GETCURRECORD"},
    {240, "REQUEST_CLONECURRECORD"},
    {250, "REQUEST_GETNEXTRECORD"},
    {260, "REQUEST_GETPRIORRECORD"},
    {270, "REQUEST_APPENDRECORD"},
    {280, "REQUEST_MODIFYRECORD"},
    {290, "REQUEST_DELETERECORD"},
    {300, "REQUEST_CANCELRECORD"},
    {310, "REQUEST_FLUSHBUFFERS"},
    {320, "REQUEST_FLUSHOSBUFFERS"},
    {330, "REQUEST_REFRESH"},
    {340, "REQUEST_SETTOBOOKMARK"},
    {350, "REQUEST_FIND"},
    {360, "REQUEST_LOCATE"},
    {370, "REQUEST_SETRANGE"},
    {380, "REQUEST_RESETRANGE"},
    {390, "REQUEST_LOCKTABLE"},
    {400, "REQUEST_UNLOCKTABLE"},
    {410, "REQUEST_UNLOCKRECORD"},
    {420, "REQUEST_LOCKSEMAPHORE"},
    {430, "REQUEST_UNLOCKSEMAPHORE"},
    {440, "REQUEST_GETDATAHEADER"},
    {450, "REQUEST_TABLEEXISTS"},
    {451, "REQUEST_TABLESIZE"},
    {470, "REQUEST_CREATETABLE"},
    {480, "REQUEST_ALTERTABLE"},
    {490, "REQUEST_REPAIRTABLE"},
    {500, "REQUEST_UPGRADETABLE"},
    {510, "REQUEST_EMPTYTABLE"},
    {520, "REQUEST_DELETETABLE"},
    {530, "REQUEST_RENAMETABLE"},
    {540, "REQUEST_OPTIMIZETABLE"},
    {550, "REQUEST_COPYTABLE"},
    {560, "REQUEST_IMPORTTABLE"},
    {570, "REQUEST_EXPORTTABLE"},
    {580, "REQUEST_LOADFROMSTREAM"},
    {590, "REQUEST_SAVETOSTREAM"},
    {600, "REQUEST_ADDPRIMARYINDEX"},
    {610, "REQUEST_ADDSECONDARYINDEX"},
    {620, "REQUEST_DELETEINDEX"},
    {630, "REQUEST_DELETEALLINDEXES"},
    {640, "REQUEST_OPENBLOB"},
    {650, "REQUEST_FREEBLOB"},
    {660, "REQUEST_FREEALLBLOBS"},
    {670, "REQUEST_GETBLOB"},
    {680, "REQUEST_PUTBLOB"},
    {690, "REQUEST_TRUNCATEBLOB"},
    {700, "REQUEST_GETBLOBSIZE"},
    {710, "REQUEST_TEXTINDEXPARAMS"},
    {720, "REQUEST_ADDEXPRFILTER"},
    {730, "REQUEST_ADDCALLBACKFILTER"},
    {740, "REQUEST_DROPFILTER"},
    {750, "REQUEST_ACTIVATEFILTER"},
    {760, "REQUEST_DEACTIVATEFILTER"},
    {770, "REQUEST_GETFILTEROPTIMIZELEVEL"},
    {780, "REQUEST_CALLBACKRESPONSE"},
    {790, "REQUEST_CREATESTMT"},
    {800, "REQUEST_PREPARESTMT"},
    {810, "REQUEST_EXECUTESTMT"},
    {820, "REQUEST_FREESTMT"},
    {830, "REQUEST_SAVERESULT"},
    {850, "REQUEST_GETUSERNAMES"},
    {860, "REQUEST_ADDUSER"},
    {870, "REQUEST_MODIFYUSER"},
    {880, "REQUEST_DELETEUSER"},
    {890, "REQUEST_GETUSER"},
    {900, "REQUEST_GETDBNAMES"},
    {901, "REQUEST_GETPROCNAMES"},
    {910, "REQUEST_ADDDB"},
    {911, "REQUEST_ADDPROC"},
    {920, "REQUEST_MODIFYDB"},
    {921, "REQUEST_MODIFYPROC"},
    {930, "REQUEST_DELETEDB"},
    {931, "REQUEST_DELETEPROC"},
    {940, "REQUEST_GETDB"},
    {941, "REQUEST_GETPROC"},
    {950, "REQUEST_GETDBUSERNAMES"},
    {951, "REQUEST_GETPROCUSERNAMES"},
    {960, "REQUEST_ADDDBUSER"},
    {961, "REQUEST_ADDPROCUSER"},
    {970, "REQUEST_MODIFYDBUSER"},
    {971, "REQUEST_MODIFYPROCUSER"},
    {980, "REQUEST_DELETEDBUSER"},
    {981, "REQUEST_DELETEPROCUSER"},
    {990, "REQUEST_GETDBUSER"},
    {991, "REQUEST_GETPROCUSER"},
    {1000, "REQUEST_GETEVENTNAMES"},
    {1010, "REQUEST_ADDEVENT"},
    {1020, "REQUEST_MODIFYEVENT"},
    {1030, "REQUEST_DELETEEVENT"},
    {1040, "REQUEST_GETEVENT"},
    {1050, "REQUEST_MODIFYCONFIG"},
    {1060, "REQUEST_GETCONFIG"},
    {1070, "REQUEST_GETLOGCOUNT"},
    {1080, "REQUEST_GETLOGRECORD"},
    {1090, "REQUEST_GETSERVERNAME"},
    {1100, "REQUEST_GETSERVERDESC"},
    {1110, "REQUEST_STARTSERVER"},
    {1120, "REQUEST_STOPSERVER"},
    {1130, "REQUEST_GETUPTIME"},
    {1140, "REQUEST_GETMEMORYUSAGE"},
    {1150, "REQUEST_GETMAINPORT"},
    {1160, "REQUEST_GETADMINPORT"},
    {1170, "REQUEST_GETMAINADDRESS"},
    {1171, "REQUEST_GETMAINTHREADCACHESIZE"},
    {1180, "REQUEST_GETADMINADDRESS"},
    {1181, "REQUEST_GETADMINTHREADCACHESIZE"},
    {1190, "REQUEST_GETSESSIONS"},
    {1200, "REQUEST_GETCONNECTEDSESSIONS"},
    {1210, "REQUEST_GETSESSIONINFO"},
    {1220, "REQUEST_DISCONNECTSESSION"},
    {1230, "REQUEST_REMOVESESSION"},
    {1240, "REQUEST_GETDATETIME"},
    {1250, "REQUEST_GETUTCDATETIME"},
    {1251, "REQUEST_PROCEDURE"},
    {1270, "REQUEST_READNEXTRECORDBLOCK"},
    {1280, "REQUEST_READPRIORRECORDBLOCK"},
    {1290, "REQUEST_READFIRSTRECORDBLOCK"},
    {1300, "REQUEST_READLASTRECORDBLOCK"},
    {1310, "REQUEST_READABSOLUTERECORDBLOCK"},
    {1320, "REQUEST_READBOOKMARKRECORDBLOCK"},
    {1330, "REQUEST_REFRESHRECORDBLOCK"},
    {1340, "REQUEST_ADDRECORDBLOCK"},
    {1350, "REQUEST_UPDATERECORDBLOCK"},
    {1360, "REQUEST_DELETERECORDBLOCK"},
};

// Finds the row with exactly this code, or gives nullptr. The pointer leads into the constant
// table and must not be freed.
const TErrorEntry* FindError(Word code) {
    // lower_bound stops at the first row whose code is not smaller, which need not be the code
    // asked for: 8707 has no row, so the search stops at 8708.
    auto it = std::lower_bound(std::begin(kErrors), std::end(kErrors), code,
                               [](const TErrorEntry& e, Word c) { return e.Code < c; });
    // The end test has to come first, because a code above the last row, 15878, leaves no row to
    // read. Array iterators are plain pointers, so the position can be returned as it is.
    return it != std::end(kErrors) && it->Code == code ? it : nullptr;
}

// Gives the text for one placeholder. It does not check that the context was filled in: with an
// empty table name, the message for 8709 ends in a pair of empty quotes.
AnsiString ContextText(TContextKind kind, const TErrorContexts& c) {
    switch (kind) {
    // FormatErrorString stops at ecNone before calling, so this case only completes the switch.
    case ecNone:
        return {};
    case ecServer:
        return c.Server;
    case ecUser:
        return c.User;
    case ecDatabase:
        return c.Database;
    case ecTable:
        return c.Table;
    case ecField:
        return c.Field;
    case ecIndex:
        return c.Index;
    case ecMessage:
        return c.Message;
    case ecProcedure:
        return c.Procedure;
    case ecEvent:
        return c.Event;
    case ecLine:
        // The cast matches the unsigned %u in the templates; a stored -1 would print as
        // 4294967295.
        return std::to_string(static_cast<Cardinal>(c.Line));
    case ecColumn:
        return std::to_string(static_cast<Cardinal>(c.Column));
    case ecOSError:
        return std::to_string(static_cast<Cardinal>(c.OSError));
    }
    // Each enumerator returns above, so only a value outside the enumeration gets here.
    return {};
}

// Builds the full text of the exception. For code 8709 and the table "orders" it reads: VANTOR
// Engine Error # 8709 No current record in the table 'orders'. Both the number and the template
// come from c.Code, so that must be set first. The limit of 254 characters covers the message part
// alone, so the whole text can be longer.
AnsiString EngineErrorMessage(const TErrorContexts& c) {
    return "VANTOR Engine Error # " + std::to_string(c.Code) + " " + FormatErrorString(c.Code, c);
}

} // namespace

AnsiString FormatErrorString(Word code, const TErrorContexts& contexts) {
    const TErrorEntry* entry = FindError(code);
    // Two cases share this answer: a code without a row, and a row without a template, such as
    // 11284. The second test also keeps the loop below from reading through a null pointer.
    if (!entry || !entry->Message) return "An unknown error occurred";
    // Each "%s" or "%u" of the template takes the next context of the entry's list, in order.
    AnsiString result;
    // Placeholders and contexts are matched by position only. For 9729 with the index "ByName" and
    // the table "orders", the first %s takes ByName and the second takes orders.
    const TContextKind* next = entry->Placeholders;
    // The limit for rows that use all four elements and so have no ecNone to stop at.
    const TContextKind* end = entry->Placeholders + 4;
    for (const char* p = entry->Message; *p; ++p) {
        // Reading p[1] stays inside the string even when the percent sign is the last character,
        // because the terminating zero follows it. A percent sign before any other letter is
        // copied as it is.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) {
            // A placeholder with no kind left vanishes from the text. The inserted context is
            // appended to the result and not scanned again, so a table name that contains %s is
            // printed unchanged and uses up no further context.
            if (next != end && *next != ecNone) result += ContextText(*next++, contexts);
            // Steps over the percent sign; the loop's own increment then steps over the letter.
            ++p;
        } else {
            result += *p;
        }
    }
    // Cut after all contexts are in place, so a long one costs the end of the message. In 11309,
    // where the detail text comes last, it is that detail which gets shortened.
    if (result.size() > 254) result.resize(254);
    return result;
}

AnsiString TranslateErrorConstant(Word code) {
    // 0 has no row in the table, so it has to be answered before the lookup.
    if (code == 0) return "VANTOR_NONE";
    const TErrorEntry* entry = FindError(code);
    // Reads the same rows as FormatErrorString but needs no template, so 11284 still gives
    // VANTOR_REMOTECALLBACK.
    return entry ? entry->Constant : "";
}

AnsiString TranslateRequestConstant(Word code) {
    // 0 needs no special treatment here: it is an ordinary row and gives REQUEST_CONNECTPARAMS.
    for (const TRequestEntry& r : kRequests)
        if (r.Code == code) return r.Name;
    // The numbering has gaps, and a code in one of them, such as 2, gives an empty text instead of
    // an error.
    return {};
}

// Accepts 0 to 6; a Byte cannot be negative, so the upper bound is enough. The 7 equals the number
// of names in VersionToStr, and the two have to be changed together.
bool ValidVersion(Byte version) {
    return version < 7;
}

AnsiString VersionToStr(Byte version) {
    // The position in the list is the version number: 0 is 1.00, 3 is 1.08 and 6 is 4.00. A name
    // inserted in the middle would rename all versions after it.
    static const char* const kNames[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
    // The check comes before the array access, because a Byte can be as large as 255 while the
    // list has seven names.
    return ValidVersion(version) ? kNames[version] : "";
}

// Reduces an operating-system error number to an engine code. Several numbers can share one code,
// so the number cannot be recovered from the result; whoever needs it has to keep it, for instance
// in the OSError context.
Word MapOSErrorToEngineCode(Integer osError) {
    switch (osError) {
    case 2:
    case 3:
        return VANTOR_OSENOENT;
    case 4:
        return VANTOR_OSEMFILE;
    // Four different numbers end in this one code, so the message for it cannot tell them apart.
    case 5:
    case 32:
    case 65:
    case 183:
        return VANTOR_OSEACCES;
    case 6:
        return VANTOR_OSEBADF;
    case 8:
    case 14:
        return VANTOR_OSENOMEM;
    case 15:
        return VANTOR_OSENODEV;
    case 17:
        return VANTOR_OSENOTSAM;
    // Takes all numbers not listed, including 0, so the function is meaningful only after a
    // failure. The template of the VANTOR_OSUNKNOWN row prints the number itself, which it takes
    // from the OSError context and not from this call.
    default:
        return VANTOR_OSUNKNOWN;
    }
}

Word ConvertExceptionToCode(const std::exception& e) {
    // The pointer form of dynamic_cast gives nullptr for an unrelated exception instead of
    // throwing, and it also matches classes derived from EVANTOREngineError.
    if (auto* engineError = dynamic_cast<const EVANTOREngineError*>(&e)) return engineError->ErrorCode();
    // Other exceptions are reduced to this one code and their own text is lost. This covers the
    // bad_alloc of ResizeBuffer as well as an EConvertError.
    return VANTOR_OSUNKNOWN;
}

// Ends in a throw and does not return. The date and time parsers rely on that: they call it while
// their result is still unset and have no return of their own on that path. With the template for
// dates and the text 2024-13-01, the message is: '2024-13-01' is not a valid date.
void ConvertErrorFmt(const AnsiString& format, const AnsiString& argument) {
    throw EConvertError(Format(format, {argument}));
}

// For callers that have already gathered the contexts, Code included. The base class is
// constructed before fContexts, so the message has to be built from the parameter; the member does
// not exist yet at that point.
EVANTOREngineError::EVANTOREngineError(const TErrorContexts& contexts)
    : EDatabaseError(EngineErrorMessage(contexts)), fContexts(contexts) {}

// The base class starts with a provisional message, because the real one needs contexts that are
// only collected in the body.
EVANTOREngineError::EVANTOREngineError(Word code) : EDatabaseError("") {
    // Without an engine the contexts keep their initial values, and the message is still built
    // from the code.
    if (TDataEngine* engine = DataEngine()) {
        // The contexts belong to the engine, so they are copied between lock and unlock. The copy
        // keeps them as they were when the error was raised, whatever the engine records later,
        // and the message is formatted from it after the lock is released.
        engine->LockErrorInformation();
        fContexts = engine->ErrorContexts();
        engine->UnlockErrorInformation();
    }
    // Must follow the copy, which would otherwise overwrite it with the code that the engine held.
    fContexts.Code = code;
    // Comes last because the text depends on both the copied contexts and the code just set.
    SetMessage(EngineErrorMessage(fContexts));
}

// Raises the engine error for this code and does not return. Only the code is passed, so the names
// that the message should show, such as table, index or field, have to be in the engine's contexts
// before the call.
void VANTORError(Word code) {
    throw EVANTOREngineError(code);
}
