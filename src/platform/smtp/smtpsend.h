#pragma once
// The SMTP client: one message handed to a server, over plain SMTP, upgraded with STARTTLS, or over TLS
// from the start. The steps are asked for in the order of an SMTP session (Login, MailFrom, MailTo for
// each recipient, MailData, Logout); the exchange itself runs during MailData, and afterwards tells
// which recipients the server refused.
//
// With TLS asked for, a server that does not offer STARTTLS is left before anything is authenticated;
// certificates and host names are always checked. The log holds every command sent and reply received,
// with the authentication exchange shown as "AUTH … ***".

#include <functional>

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TSMTPSend {
public:
    // The log is filled during the exchange and emptied first; the client does not own it.
    explicit TSMTPSend(TStrings* log);
    ~TSMTPSend();

    AnsiString TargetHost;
    AnsiString TargetPort = "25";
    AnsiString UserName;
    AnsiString Password;
    bool AutoTLS = false;   // upgrade with STARTTLS, which the server must offer
    bool FullSSL = false;   // TLS from the first byte
    int Timeout = 60000;    // milliseconds without progress before giving up
    AnsiString CAFile;      // certificates to trust instead of the system's
    // Runs often while the exchange waits, so the caller can keep its windows alive.
    std::function<void()> OnIdle;

    // True when the settings make a session (a host and a port); the connection is made by MailData.
    bool Login();
    bool MailFrom(const AnsiString& address, Int64 size);
    // Queues a recipient; the server's answer is known after MailData (Refused).
    bool MailTo(const AnsiString& address);
    // Sends the lines of the message; onLine runs after each line and stops the transfer by returning
    // false. True when the server accepted the message for at least one recipient.
    bool MailData(const TStrings& lines, std::function<bool()> onLine = nullptr);
    void Logout();

    // The queued addresses the server refused.
    const TStringList& Refused() const { return fRefused; }
    // The failure of the last MailData in words; empty after success.
    const AnsiString& ResultString() const { return fResult; }

    struct TState;

private:
    static size_t ReadLines(char* buffer, size_t size, size_t count, void* user);
    static int DebugLines(void* handle, int type, char* data, size_t size, void* user);
    void LogLine(TState& st, const AnsiString& line, bool sent);
    TStrings* fLog;
    AnsiString fFrom;
    Int64 fSize = 0;
    TStringList fRecipients;
    TStringList fRefused;
    AnsiString fResult;
};
