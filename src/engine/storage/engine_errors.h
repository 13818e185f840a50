#pragma once
// Numbered engine errors: the code list with constant names and message templates, the exception that
// carries an engine failure to the application, and the names of the client/server request codes.

#include <exception>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

// The contexts that a raiser supplies with an error code and that fill the message template.
struct TErrorContexts {
    Word Code = 0;
    Integer OSError = 0;     // engine code (11010..11047) of the failed operating-system call, else 0
    Integer SocketError = 0; // socket error number recorded by the remote client, else 0
    AnsiString Server;
    AnsiString User;
    AnsiString Database;
    AnsiString Table;
    AnsiString Field;
    AnsiString Index;
    AnsiString Message;
    AnsiString Procedure;
    AnsiString Event;
    Integer Line = 0;
    Integer Column = 0;
};

// The one exception type of engine failures, a database error of the dataset framework's kind. Its message
// is "VANTOR Engine Error # <code> <text>".
class EVANTOREngineError : public EDatabaseError {
public:
    // Copies the contexts of the engine's last raised error (empty contexts without an engine).
    explicit EVANTOREngineError(Word code);
    // Builds the error from explicit contexts (remote replies carry their own texts).
    explicit EVANTOREngineError(const TErrorContexts& contexts);
    const char* ClassName() const noexcept override { return "EVANTOREngineError"; }

    Word ErrorCode() const { return fContexts.Code; }
    Integer OSErrorCode() const { return fContexts.OSError; }
    Integer SocketErrorCode() const { return fContexts.SocketError; }
    const AnsiString& ErrorRemoteName() const { return fContexts.Server; }
    const AnsiString& ErrorUserName() const { return fContexts.User; }
    const AnsiString& ErrorDatabaseName() const { return fContexts.Database; }
    const AnsiString& ErrorTableName() const { return fContexts.Table; }
    const AnsiString& ErrorFieldName() const { return fContexts.Field; }
    const AnsiString& ErrorIndexName() const { return fContexts.Index; }
    const AnsiString& ErrorMessage() const { return fContexts.Message; }
    const AnsiString& ErrorProcedureName() const { return fContexts.Procedure; }
    const AnsiString& ErrorEventName() const { return fContexts.Event; }
    Integer ErrorLine() const { return fContexts.Line; }
    Integer ErrorColumn() const { return fContexts.Column; }
    const TErrorContexts& Contexts() const { return fContexts; }

private:
    TErrorContexts fContexts;
};

// Raises a new EVANTOREngineError for the code with the engine's current contexts.
[[noreturn]] void VANTORError(Word code);

// The message of a code filled from the given contexts, at most 254 characters;
// "An unknown error occurred" for a code without a template.
AnsiString FormatErrorString(Word code, const TErrorContexts& contexts);
// The constant name of an error code; "VANTOR_NONE" for 0, empty for a code without a name.
AnsiString TranslateErrorConstant(Word code);
// The name of a client/server request code; empty for an unknown code.
AnsiString TranslateRequestConstant(Word code);
// Table format versions 0..6 and their names ("1.00" .. "4.00").
bool ValidVersion(Byte version);
AnsiString VersionToStr(Byte version);
// Engine code for an operating-system error number (numbers as the file layer reports them).
Word MapOSErrorToEngineCode(Integer osError);
// The code of an engine error, 11047 for any other exception.
Word ConvertExceptionToCode(const std::exception& e);
// Raises the runtime's conversion error with a message "<format>" filled with one text.
[[noreturn]] void ConvertErrorFmt(const AnsiString& format, const AnsiString& argument);

// Error code constants.
constexpr Word VANTOR_BOF = 8705;
constexpr Word VANTOR_EOF = 8706;
constexpr Word VANTOR_KEYORRECDELETED = 8708;
constexpr Word VANTOR_NOCURRREC = 8709;
constexpr Word VANTOR_RECNOTFOUND = 8710;
constexpr Word VANTOR_ENDOFBLOB = 8711;
constexpr Word VANTOR_HEADERCORRUPT = 8961;
constexpr Word VANTOR_FILECORRUPT = 8962;
constexpr Word VANTOR_MEMOCORRUPT = 8963;
constexpr Word VANTOR_INDEXCORRUPT = 8965;
constexpr Word VANTOR_READERR = 9217;
constexpr Word VANTOR_WRITEERR = 9218;
constexpr Word VANTOR_RECTOOBIG = 9477;
constexpr Word VANTOR_TABLEFULL = 9479;
constexpr Word VANTOR_DATABASEFULL = 9480;
constexpr Word VANTOR_INTERNALLIMIT = 9482;
constexpr Word VANTOR_INDEXLIMIT = 9487;
constexpr Word VANTOR_FLDLIMIT = 9492;
constexpr Word VANTOR_OPENBLOBLIMIT = 9494;
constexpr Word VANTOR_BLOBLIMIT = 9498;
constexpr Word VANTOR_KEYVIOL = 9729;
constexpr Word VANTOR_MINVALERR = 9730;
constexpr Word VANTOR_MAXVALERR = 9731;
constexpr Word VANTOR_REQDERR = 9732;
constexpr Word VANTOR_OUTOFRANGE = 9985;
constexpr Word VANTOR_PRIMARYKEYREDEFINE = 9993;
constexpr Word VANTOR_INVALIDBLOBOFFSET = 9998;
constexpr Word VANTOR_INVALIDFLDTYPE = 10000;
constexpr Word VANTOR_INVALIDVCHKSTRUCT = 10006;
constexpr Word VANTOR_INDEXNAMEREQUIRED = 10010;
constexpr Word VANTOR_INVALIDPASSWORD = 10015;
constexpr Word VANTOR_INVALIDINDEXNAME = 10022;
constexpr Word VANTOR_INVALIDIDXDESC = 10023;
constexpr Word VANTOR_INVALIDKEY = 10026;
constexpr Word VANTOR_INDEXEXISTS = 10027;
constexpr Word VANTOR_INVALIDBLOBLEN = 10029;
constexpr Word VANTOR_INVALIDBLOBHANDLE = 10030;
constexpr Word VANTOR_TABLEOPEN = 10031;
constexpr Word VANTOR_INVALIDFIELDNAME = 10038;
constexpr Word VANTOR_NOSUCHFILTER = 10050;
constexpr Word VANTOR_INVALIDFILTER = 10051;
constexpr Word VANTOR_LOCKREADLOCK = 10221;
constexpr Word VANTOR_LOCKREADUNLOCK = 10222;
constexpr Word VANTOR_LOCKWRITELOCK = 10223;
constexpr Word VANTOR_LOCKWRITEUNLOCK = 10224;
constexpr Word VANTOR_READLOCK = 10225;
constexpr Word VANTOR_READUNLOCK = 10226;
constexpr Word VANTOR_WRITELOCK = 10227;
constexpr Word VANTOR_WRITEUNLOCK = 10228;
constexpr Word VANTOR_TRANSLOCK = 10229;
constexpr Word VANTOR_TRANSUNLOCK = 10230;
constexpr Word VANTOR_LOCKED = 10241;
constexpr Word VANTOR_UNLOCKFAILED = 10242;
constexpr Word VANTOR_NEEDEXCLACCESS = 10253;
constexpr Word VANTOR_RECLOCKFAILED = 10258;
constexpr Word VANTOR_NOTSUFFTABLERIGHTS = 10498;
constexpr Word VANTOR_NOTABLOB = 10753;
constexpr Word VANTOR_OSENOENT = 11010;
constexpr Word VANTOR_OSEMFILE = 11012;
constexpr Word VANTOR_OSEACCES = 11013;
constexpr Word VANTOR_OSEBADF = 11014;
constexpr Word VANTOR_OSENOMEM = 11016;
constexpr Word VANTOR_OSENODEV = 11023;
constexpr Word VANTOR_OSENOTSAM = 11025;
constexpr Word VANTOR_OSUNKNOWN = 11047;
constexpr Word VANTOR_REMOTECOMMLOST = 11276;
constexpr Word VANTOR_REMOTEENCRYPTREQ = 11277;
constexpr Word VANTOR_REMOTEUNKNOWN = 11279;
constexpr Word VANTOR_REMOTECONNECT = 11280;
constexpr Word VANTOR_REMOTENOLOGIN = 11281;
constexpr Word VANTOR_REMOTEMAXCONNECT = 11282;
constexpr Word VANTOR_REMOTEADDRESSBLOCK = 11283;
constexpr Word VANTOR_REMOTECALLBACK = 11284;
constexpr Word VANTOR_REMOTECALLBACKERR = 11285;
constexpr Word VANTOR_REMOTEVERSION = 11286;
constexpr Word VANTOR_REMOTEINVLOGIN = 11287;
constexpr Word VANTOR_REMOTENOTAUTH = 11288;
constexpr Word VANTOR_REMOTENOTADMIN = 11289;
constexpr Word VANTOR_REMOTEINVUSER = 11290;
constexpr Word VANTOR_REMOTENOUSER = 11291;
constexpr Word VANTOR_REMOTEDUPUSER = 11292;
constexpr Word VANTOR_REMOTEINVDB = 11293;
constexpr Word VANTOR_REMOTENODB = 11294;
constexpr Word VANTOR_REMOTEDUPDB = 11295;
constexpr Word VANTOR_REMOTEINVDBUSER = 11296;
constexpr Word VANTOR_REMOTENODBUSER = 11297;
constexpr Word VANTOR_REMOTEDUPDBUSER = 11298;
constexpr Word VANTOR_REMOTEINVREQUEST = 11308;
constexpr Word VANTOR_IMPORTERROR = 11309;
constexpr Word VANTOR_EXPORTERROR = 11310;
constexpr Word VANTOR_LOADSTREAMERROR = 11312;
constexpr Word VANTOR_SAVESTREAMERROR = 11313;
constexpr Word VANTOR_TRIGGERERROR = 11314;
constexpr Word VANTOR_SQLPARSE = 11949;
constexpr Word VANTOR_SQLEXEC = 11950;
constexpr Word VANTOR_OLDVERSION = 12035;
constexpr Word VANTOR_BADSIGNATURE = 12036;
constexpr Word VANTOR_SEARCHCOLREQD = 12292;
constexpr Word VANTOR_TABLEEXISTS = 13060;
constexpr Word VANTOR_COMPRESS = 15001;
constexpr Word VANTOR_UNCOMPRESS = 15002;
constexpr Word VANTOR_CANNOTLOADLDDRV = 15878;
constexpr Word VANTOR_NONE = 0;
