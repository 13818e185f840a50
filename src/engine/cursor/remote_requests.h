/*
 * Fixes the numbers by which client and server name a request or a callback, as compile-time
 * constants without state. A request code goes into TRemoteLink::BeginPack, and RequestMayResend
 * looks at the same code after a broken connection. A callback kind reaches the handler given to
 * SendReceive, which decides by it which fields to read. Both ends must agree on every value, so
 * changing one breaks the exchange with a peer that was built with the old one. The groups follow
 * purpose and not numeric order, so look through all of them before choosing a new number.
 */
#pragma once
// The request codes of the client/server protocol, the server callback kinds and the protocol versions.
// Their constant names for traces and logs come from TranslateRequestConstant.

#include "platform/rtl/types.h"

// Engine versions travel as fixed-point numbers: the version times 10,000.
constexpr Int64 RemoteEngineVersion = 42900;
constexpr Cardinal RemoteEngineBuild = 4;
constexpr const char* RemoteServerTag = "VANTORVCLCS";

// Connection and session.
constexpr Word REQUEST_CONNECTPARAMS = 0;
// Sent through SendOnly, without waiting for a reply, as the log-out is.
constexpr Word REQUEST_PING = 1;
constexpr Word REQUEST_RECONNECT = 10;
constexpr Word REQUEST_LOGIN = 20;
constexpr Word REQUEST_LOGOUT = 30;
// Carries settings, not changes to them, so a second sending leaves the session as the first did.
constexpr Word REQUEST_SESSIONPARAMS = 40;
constexpr Word REQUEST_DELALLMEMTABLES = 41;
constexpr Word REQUEST_OPENDATADIR = 60;
constexpr Word REQUEST_ADDPASSWORD = 80;
constexpr Word REQUEST_DELPASSWORD = 90;
constexpr Word REQUEST_DELALLPASSWORDS = 100;
constexpr Word REQUEST_CALLBACKRESPONSE = 780;
constexpr Word REQUEST_CHANGEPASSWORD = 840;
// Database.
constexpr Word REQUEST_GETTABLENAMES = 50;
constexpr Word REQUEST_CLOSEDATADIR = 70;
constexpr Word REQUEST_STARTTRANS = 110;
// Not sent again after a reconnection, since the server may have finished the commit before its
// reply was lost.
constexpr Word REQUEST_COMMITTRANS = 120;
constexpr Word REQUEST_ROLLBACKTRANS = 130;
constexpr Word REQUEST_BACKUP = 131;
// Missing from RequestMayResend; BackupInfo itself passes TResend::Always.
constexpr Word REQUEST_BACKUPINFO = 132;
constexpr Word REQUEST_RESTORE = 133;
// Grouped with the database requests although its number lies among the cursor codes, right before
// REQUEST_TABLESIZE.
constexpr Word REQUEST_TABLEEXISTS = 450;
// Cursor.
constexpr Word REQUEST_CREATECURSOR = 140;
constexpr Word REQUEST_OPENCURSOR = 150;
constexpr Word REQUEST_CLOSECURSOR = 160;
constexpr Word REQUEST_FREECURSOR = 170;
constexpr Word REQUEST_SETINDEXNAME = 180;
// This code and the next two name a fixed place, so repeating them ends at the same record.
constexpr Word REQUEST_SETTOBEGIN = 190;
constexpr Word REQUEST_SETTOEND = 200;
constexpr Word REQUEST_SETTORECNO = 210;
constexpr Word REQUEST_SETTOCURSOR = 220;
constexpr Word REQUEST_GETCURRECORD = 230;
constexpr Word REQUEST_CLONECURRECORD = 240;
// Moves relative to the cursor's place, as the prior-record request does; a repeat could skip a
// record, so neither is sent again.
constexpr Word REQUEST_GETNEXTRECORD = 250;
constexpr Word REQUEST_GETPRIORRECORD = 260;
// A repeat could store the same record twice, so this one is left to the default of
// RequestMayResend.
constexpr Word REQUEST_APPENDRECORD = 270;
constexpr Word REQUEST_MODIFYRECORD = 280;
constexpr Word REQUEST_DELETERECORD = 290;
constexpr Word REQUEST_CANCELRECORD = 300;
constexpr Word REQUEST_FLUSHBUFFERS = 310;
constexpr Word REQUEST_FLUSHOSBUFFERS = 320;
constexpr Word REQUEST_REFRESH = 330;
constexpr Word REQUEST_SETTOBOOKMARK = 340;
constexpr Word REQUEST_FIND = 350;
constexpr Word REQUEST_LOCATE = 360;
constexpr Word REQUEST_SETRANGE = 370;
constexpr Word REQUEST_RESETRANGE = 380;
constexpr Word REQUEST_LOCKTABLE = 390;
constexpr Word REQUEST_UNLOCKTABLE = 400;
constexpr Word REQUEST_UNLOCKRECORD = 410;
constexpr Word REQUEST_LOCKSEMAPHORE = 420;
constexpr Word REQUEST_UNLOCKSEMAPHORE = 430;
constexpr Word REQUEST_GETDATAHEADER = 440;
constexpr Word REQUEST_TABLESIZE = 451;
constexpr Word REQUEST_CREATETABLE = 470;
constexpr Word REQUEST_ALTERTABLE = 480;
constexpr Word REQUEST_REPAIRTABLE = 490;
constexpr Word REQUEST_UPGRADETABLE = 500;
constexpr Word REQUEST_EMPTYTABLE = 510;
constexpr Word REQUEST_DELETETABLE = 520;
constexpr Word REQUEST_RENAMETABLE = 530;
constexpr Word REQUEST_OPTIMIZETABLE = 540;
constexpr Word REQUEST_COPYTABLE = 550;
constexpr Word REQUEST_IMPORTTABLE = 560;
constexpr Word REQUEST_EXPORTTABLE = 570;
constexpr Word REQUEST_LOADFROMSTREAM = 580;
constexpr Word REQUEST_SAVETOSTREAM = 590;
constexpr Word REQUEST_ADDPRIMARYINDEX = 600;
constexpr Word REQUEST_ADDSECONDARYINDEX = 610;
constexpr Word REQUEST_DELETEINDEX = 620;
constexpr Word REQUEST_DELETEALLINDEXES = 630;
// Lower bound of IsBlobRequest.
constexpr Word REQUEST_OPENBLOB = 640;
constexpr Word REQUEST_FREEBLOB = 650;
constexpr Word REQUEST_FREEALLBLOBS = 660;
// Of the BLOB requests, only this one and REQUEST_GETBLOBSIZE are listed as repeatable.
constexpr Word REQUEST_GETBLOB = 670;
constexpr Word REQUEST_PUTBLOB = 680;
constexpr Word REQUEST_TRUNCATEBLOB = 690;
// Upper bound of IsBlobRequest; a BLOB code added above it would not be recognized until the bound
// moves.
constexpr Word REQUEST_GETBLOBSIZE = 700;
// 640 to 700: the requests on BLOB values.
constexpr bool IsBlobRequest(Word code) {
    // The remainder test admits only the tens: 670 passes, 675 lies in the range but fails, and
    // 710 is already past the upper bound.
    return code >= REQUEST_OPENBLOB && code <= REQUEST_GETBLOBSIZE && code % 10 == 0;
}
constexpr Word REQUEST_TEXTINDEXPARAMS = 710;
constexpr Word REQUEST_ADDEXPRFILTER = 720;
constexpr Word REQUEST_ADDCALLBACKFILTER = 730;
constexpr Word REQUEST_DROPFILTER = 740;
constexpr Word REQUEST_ACTIVATEFILTER = 750;
constexpr Word REQUEST_DEACTIVATEFILTER = 760;
// SQL statements.
constexpr Word REQUEST_CREATESTMT = 790;
// The reply describes the result set and brings the handle of the server's cursor, so the client
// does not ask for a cursor of its own.
constexpr Word REQUEST_PREPARESTMT = 800;
// Leaves the result before its first record, which lets a read of the next records go out right
// behind it in the same round trip.
constexpr Word REQUEST_EXECUTESTMT = 810;
// The server's result cursor belongs to the statement, so the client sends no close or free for
// that cursor.
constexpr Word REQUEST_FREESTMT = 820;
constexpr Word REQUEST_SAVERESULT = 830;
// Starts from the cursor's place, like the prior block below, so neither is repeated after a
// reconnection.
constexpr Word REQUEST_READNEXTRECORDBLOCK = 1270;
constexpr Word REQUEST_READPRIORRECORDBLOCK = 1280;
// From here to REQUEST_REFRESHRECORDBLOCK the block reads may be sent again.
constexpr Word REQUEST_READFIRSTRECORDBLOCK = 1290;
constexpr Word REQUEST_READLASTRECORDBLOCK = 1300;
constexpr Word REQUEST_READABSOLUTERECORDBLOCK = 1310;
constexpr Word REQUEST_READBOOKMARKRECORDBLOCK = 1320;
constexpr Word REQUEST_REFRESHRECORDBLOCK = 1330;
// This code and the next two change rows and are not repeated.
constexpr Word REQUEST_ADDRECORDBLOCK = 1340;
constexpr Word REQUEST_UPDATERECORDBLOCK = 1350;
constexpr Word REQUEST_DELETERECORDBLOCK = 1360;
// Server administration and information; the data port serves 840, 900, 901, 990, 1090, 1100, 1240,
// 1250 and 1251 of them, the administration port the rest.
constexpr Word REQUEST_GETUSERNAMES = 850;
// In the administration group the requests that add, modify or delete are not repeatable, while
// those that get something are listed in RequestMayResend.
constexpr Word REQUEST_ADDUSER = 860;
constexpr Word REQUEST_MODIFYUSER = 870;
constexpr Word REQUEST_DELETEUSER = 880;
constexpr Word REQUEST_GETUSER = 890;
constexpr Word REQUEST_GETDBNAMES = 900;
constexpr Word REQUEST_GETPROCNAMES = 901;
constexpr Word REQUEST_ADDDB = 910;
constexpr Word REQUEST_ADDPROC = 911;
constexpr Word REQUEST_MODIFYDB = 920;
constexpr Word REQUEST_MODIFYPROC = 921;
constexpr Word REQUEST_DELETEDB = 930;
constexpr Word REQUEST_DELETEPROC = 931;
constexpr Word REQUEST_GETDB = 940;
constexpr Word REQUEST_GETPROC = 941;
constexpr Word REQUEST_GETDBUSERNAMES = 950;
constexpr Word REQUEST_GETPROCUSERNAMES = 951;
constexpr Word REQUEST_ADDDBUSER = 960;
constexpr Word REQUEST_ADDPROCUSER = 961;
constexpr Word REQUEST_MODIFYDBUSER = 970;
constexpr Word REQUEST_MODIFYPROCUSER = 971;
constexpr Word REQUEST_DELETEDBUSER = 980;
constexpr Word REQUEST_DELETEPROCUSER = 981;
constexpr Word REQUEST_GETDBUSER = 990;
// Served by the administration port, unlike its database counterpart 990, which the data port
// serves.
constexpr Word REQUEST_GETPROCUSER = 991;
constexpr Word REQUEST_GETEVENTNAMES = 1000;
constexpr Word REQUEST_ADDEVENT = 1010;
constexpr Word REQUEST_MODIFYEVENT = 1020;
constexpr Word REQUEST_DELETEEVENT = 1030;
constexpr Word REQUEST_GETEVENT = 1040;
constexpr Word REQUEST_MODIFYCONFIG = 1050;
constexpr Word REQUEST_GETCONFIG = 1060;
constexpr Word REQUEST_GETLOGCOUNT = 1070;
constexpr Word REQUEST_GETLOGRECORD = 1080;
constexpr Word REQUEST_GETSERVERNAME = 1090;
constexpr Word REQUEST_GETSERVERDESC = 1100;
constexpr Word REQUEST_STARTSERVER = 1110;
constexpr Word REQUEST_STOPSERVER = 1120;
constexpr Word REQUEST_GETUPTIME = 1130;
constexpr Word REQUEST_GETMEMORYUSAGE = 1140;
constexpr Word REQUEST_GETMAINPORT = 1150;
constexpr Word REQUEST_GETADMINPORT = 1160;
constexpr Word REQUEST_GETMAINADDRESS = 1170;
constexpr Word REQUEST_GETMAINTHREADCACHESIZE = 1171;
constexpr Word REQUEST_GETADMINADDRESS = 1180;
constexpr Word REQUEST_GETADMINTHREADCACHESIZE = 1181;
constexpr Word REQUEST_GETSESSIONS = 1190;
constexpr Word REQUEST_GETCONNECTEDSESSIONS = 1200;
constexpr Word REQUEST_GETSESSIONINFO = 1210;
constexpr Word REQUEST_DISCONNECTSESSION = 1220;
constexpr Word REQUEST_REMOVESESSION = 1230;
constexpr Word REQUEST_GETDATETIME = 1240;
constexpr Word REQUEST_GETUTCDATETIME = 1250;
// Not repeatable, because the procedure may already have run when the connection broke.
constexpr Word REQUEST_PROCEDURE = 1251;

// Kinds of the server callbacks (result code 11284), the first field of the callback message.
constexpr Word CallbackPassword = 0;
constexpr Word CallbackFilter = 1;
constexpr Word CallbackProgress = 2;
constexpr Word CallbackAbortProgress = 3;
// Its fields are the step's text and then a Word percentage. DatabaseCall passes them to the
// database and waits on without sending an answer.
constexpr Word CallbackSteppedProgress = 4;
// Carries one text field, the log line, and is not answered by DatabaseCall either.
constexpr Word CallbackLog = 5;
// Needs an answer: AnswerDataLost reads the cause, the context and two proposed answers, then
// sends both answers back as one-byte fields.
constexpr Word CallbackDataLost = 6;
constexpr Word CallbackProcedureProgress = 7;
constexpr Word CallbackCacheError = 8;
