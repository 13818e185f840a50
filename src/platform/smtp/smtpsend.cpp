// The SMTP client over libcurl's SMTP transfer.

#include "platform/smtp/smtpsend.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/rtl/sysutils.h"

// Sends one message over SMTP through libcurl. Login, MailFrom and MailTo only check and collect
// data, and Login comes first because it empties the recipient list; MailData then makes the whole
// exchange. During it libcurl calls ReadLines for the next bytes and DebugLines for the commands
// and replies, and both work on the same TState, which lives on MailData's stack. LogLine picks
// the refused recipients out of that dialogue, so it matters to the result as well as to the log.
struct TSMTPSend::TState {
    TSMTPSend* self = nullptr;
    const TStrings* lines = nullptr;
    std::function<bool()> onLine;
    int line = 0;          // next line to send
    size_t offset = 0;     // bytes of the current line (with its CR LF) already sent
    std::string current;
    bool cancelled = false;
    bool inAuth = false;   // the authentication exchange is running: client lines are hidden
    AnsiString pendingRcpt; // the recipient of the last RCPT command, until its reply
    std::string partialIn, partialOut;
};

namespace {

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

AnsiString Upper(const AnsiString& s) {
    AnsiString u = s;
    for (char& c : u) c = char(std::toupper((unsigned char)c));
    return u;
}

} // namespace

// Feeds the message, a line at a time, telling the caller after each line.
size_t TSMTPSend::ReadLines(char* buffer, size_t size, size_t count, void* user) {
    auto* st = static_cast<TState*>(user);
    const size_t room = size * count;
    size_t written = 0;
    while (written < room) {
        if (st->offset >= st->current.size()) {
            if (st->line >= st->lines->Count()) break;
            st->current = (*st->lines)[st->line++] + "\r\n";
            st->offset = 0;
        }
        const size_t n = std::min(room - written, st->current.size() - st->offset);
        std::memcpy(buffer + written, st->current.data() + st->offset, n);
        st->offset += n;
        written += n;
        if (st->offset == st->current.size() && st->onLine && !st->onLine()) {
            st->cancelled = true;
            return CURL_READFUNC_ABORT;
        }
    }
    return written;
}

void TSMTPSend::LogLine(TState& st, const AnsiString& line, bool sent) {
    AnsiString shown = line;
    if (sent) {
        const AnsiString upper = Upper(line);
        if (upper.compare(0, 5, "AUTH ") == 0) {
            // The mechanism stays readable; what follows it may hold the credentials.
            AnsiString mech = line.substr(5);
            if (const size_t blank = mech.find(' '); blank != AnsiString::npos) mech.resize(blank);
            shown = "AUTH " + mech + " ***";
            st.inAuth = true;
        } else if (st.inAuth) {
            shown = "***";
        } else if (upper.compare(0, 8, "RCPT TO:") == 0) {
            st.pendingRcpt = line.substr(8);
            if (!st.pendingRcpt.empty() && st.pendingRcpt.front() == '<') st.pendingRcpt.erase(0, 1);
            if (const size_t gt = st.pendingRcpt.find('>'); gt != AnsiString::npos) st.pendingRcpt.resize(gt);
        }
    } else if (line.size() >= 3 && std::isdigit((unsigned char)line[0])) {
        const int code = StrToIntDef(line.substr(0, 3), 0);
        const bool last = line.size() == 3 || line[3] != '-';
        // 334 asks the client for more, so its next line must stay hidden too; another final
        // reply, such as 235, ends the exchange. A "-" after the code marks a reply line that is
        // not the last.
        if (st.inAuth && code != 334 && last) st.inAuth = false;
        if (!st.pendingRcpt.empty() && last) {
            if (code >= 400) fRefused.Add(st.pendingRcpt);
            st.pendingRcpt.clear();
        }
    }
    if (fLog) fLog->Add(shown);
}

int TSMTPSend::DebugLines(void*, int type, char* data, size_t size, void* user) {
    auto* st = static_cast<TState*>(user);
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;
    std::string& partial = type == CURLINFO_HEADER_OUT ? st->partialOut : st->partialIn;
    partial.append(data, size);
    // A call may bring part of a line or several lines, so only complete ones are taken out and
    // the rest waits, separately for each direction.
    for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
        std::string line = partial.substr(0, nl);
        partial.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        st->self->LogLine(*st, line, type == CURLINFO_HEADER_OUT);
    }
    return 0;
}

namespace {

} // namespace

TSMTPSend::TSMTPSend(TStrings* log) : fLog(log) {
    InitCurl();
    if (fLog) fLog->Clear();
}

TSMTPSend::~TSMTPSend() = default;

// No connection is made here. A port that is not a number becomes 0 and is refused like an empty
// host.
bool TSMTPSend::Login() {
    fRecipients.Clear();
    fRefused.Clear();
    fResult.clear();
    return !Trim(TargetHost).empty() && StrToIntDef(TargetPort, 0) > 0;
}

bool TSMTPSend::MailFrom(const AnsiString& address, Int64 size) {
    fFrom = address;
    fSize = size;
    return !Trim(address).empty();
}

bool TSMTPSend::MailTo(const AnsiString& address) {
    if (Trim(address).empty()) return false;
    fRecipients.Add(Trim(address));
    return true;
}

bool TSMTPSend::MailData(const TStrings& lines, std::function<bool()> onLine) {
    fRefused.Clear();
    fResult.clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        fResult = "The mail library could not start";
        return false;
    }
    TState st;
    st.self = this;
    st.lines = &lines;
    st.onLine = std::move(onLine);
    char error[CURL_ERROR_SIZE] = {0};
    const AnsiString url = AnsiString(FullSSL ? "smtps://" : "smtp://") + Trim(TargetHost) + ":" + Trim(TargetPort);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // CURLUSESSL_ALL makes the transfer fail when STARTTLS is not available, instead of going on
    // unencrypted. An smtps connection uses TLS from the start and needs no upgrade.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(AutoTLS && !FullSSL ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, CAFile.c_str());
    if (!UserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
    }
    // Timeout is in milliseconds, and the lower limits matter because libcurl takes 0 as its
    // default or as no limit. 2500 gives 2 seconds here and 2500 ms for connecting; 300 gives 1
    // second and 1000 ms.
    const long seconds = std::max(1, Timeout / 1000);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1000, Timeout)));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    // Gives up after that many seconds below 1 byte per second. No total time is set, so a long
    // message may go on while it moves.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    const AnsiString from = "<" + Trim(fFrom) + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* rcpt = nullptr;
    for (int i = 0; i < fRecipients.Count(); ++i) rcpt = curl_slist_append(rcpt, ("<" + fRecipients[i] + ">").c_str());
    // libcurl does not copy this list, so it is freed only after the easy handle is gone.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Refused recipients do not stop the message going to the others.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TSMTPSend::ReadLines);
    curl_easy_setopt(curl, CURLOPT_READDATA, &st);
    if (fSize > 0) curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(fSize));
    // Needed even without a log: the debug callback runs only in verbose mode, and fRefused is
    // filled from it.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TSMTPSend::DebugLines);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &st);

    // The exchange runs in steps so that the caller's windows stay alive while it waits.
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, curl);
    int running = 1;
    CURLcode code = CURLE_OK;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Waits at most 50 ms, less when the connection has something to do, so OnIdle keeps
        // running while the server is silent.
        if (running) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        if (OnIdle) OnIdle();
    }
    int left = 0;
    // Must come before the handle is removed, as the message is not valid afterwards.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
    curl_slist_free_all(rcpt);

    if (code == CURLE_OK) {
        // With three recipients, two refusals still count as sent and fRefused names them; three
        // make it a failure.
        if (fRefused.Count() >= fRecipients.Count() && fRecipients.Count() > 0) {
            fResult = "No recipient was accepted";
            return false;
        }
        return true;
    }
    // Tested first because a cancel reaches libcurl as an aborted read, whose own error text would
    // otherwise be shown.
    if (st.cancelled) fResult = "Cancelled";
    else if (code == CURLE_USE_SSL_FAILED) fResult = "The server does not offer a secure connection (STARTTLS)";
    else if (code == CURLE_LOGIN_DENIED) fResult = "The server did not accept the user name and password";
    else fResult = error[0] ? AnsiString(error) : AnsiString(curl_easy_strerror(code));
    if (fLog) fLog->Add(fResult);
    return false;
}

// Nothing is left to close: MailData releases its connection with the handles.
void TSMTPSend::Logout() {}
