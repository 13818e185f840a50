#pragma once
// The database server's log record and the notifications that a server engine hands to its host: the
// record is a wire format (the administration port sends it unchanged), 416 bytes, byte-packed.

#include <cstring>
#include <functional>

#include "platform/rtl/types.h"

enum TLogCategory : Byte { lcInformation, lcWarning, lcError };

enum TLogEventType : Byte {
    leNone,
    leServerStart,
    leServerStop,
    leConnect,
    leReconnect,
    leDisconnect,
    leLogin,
    leLogout,
    leDeadSession,
    leNoSession,
    leAddressBlock,
    leMaxConnect,
    leInvalidLogin,
    leLoginDenied,
    leConfiguration,
    leScheduledEvent,
    leEncryptionMismatch,
    leVersionMismatch
};

#pragma pack(push, 1)
struct TDataLogRecord {
    double DateTime;
    Byte Category;
    Byte EventType;
    Byte Text[256];         // length byte and up to 255 characters
    Int64 ServerVersion;
    Int64 ClientVersion;
    Byte UserAddress[61];   // length byte and up to 60 characters
    Byte Encrypted;
    Byte UserName[31];      // length byte and up to 30 characters
    Word RequestCode;
    Byte RequestName[31];   // length byte and up to 30 characters
    Cardinal ThreadID;
    Cardinal SessionID;

    // Puts text into a length-prefixed field of the record, cut to its room.
    template <std::size_t N>
    static void SetText(Byte (&field)[N], const AnsiString& text) {
        std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
        field[0] = Byte(length);
        std::memcpy(field + 1, text.data(), length);
    }
    template <std::size_t N>
    static AnsiString GetText(const Byte (&field)[N]) {
        std::size_t length = field[0] < N - 1 ? field[0] : N - 1;
        return AnsiString(reinterpret_cast<const char*>(field + 1), length);
    }
};
#pragma pack(pop)
static_assert(sizeof(TDataLogRecord) == 416);

// The host's side of a server engine's notifications; each is optional.
class TDataSession;
struct TParamRecord;

struct TServerCallbacks {
    std::function<void()> Start;
    std::function<void()> Stop;
    std::function<void(const TDataLogRecord& record)> LogEvent;
    std::function<Integer()> LogCount;
    std::function<void(Integer number, TDataLogRecord& record)> LogRecord;
    // Returns the host's display object for the session, handed back to the later notifications.
    std::function<void*(bool encrypted, const AnsiString& address)> Connect;
    std::function<void(bool encrypted, const AnsiString& address, void* display)> Reconnect;
    std::function<void(const AnsiString& user, void* display)> Login;
    std::function<void(void* display)> Logout;
    std::function<void(void* display, const AnsiString& lastAddress)> Disconnect;
    // Runs the scheduled event of that name and says whether it completed.
    std::function<void(const AnsiString& name, bool& completed)> ScheduledEvent;
    // Runs the server procedure of that name for the session; the parameters come in with the call's
    // values and go back with the results.
    std::function<void(TDataSession& session, const AnsiString& name, TParamRecord& params)> Procedure;
};
