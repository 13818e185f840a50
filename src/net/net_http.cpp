// The HTTP client over the TCP client: one GET or POST, the whole reply read until the server closes,
// its status line checked and the reply split into header and body lines.

#include "foundation/fn_text.h"
#include "net/net_sock.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// The Content-Length a reply's header declares, or -1.
long long DeclaredLength(const AnsiString& reply) {
    const std::size_t headEnd = reply.find("\r\n\r\n");
    const AnsiString head = LowerCase(reply.substr(0, headEnd));
    const std::size_t key = head.find("\r\ncontent-length:");
    if (key == AnsiString::npos) return -1;
    const std::size_t start = key + 17;
    const std::size_t end = head.find("\r\n", start);
    return StrToInt64Def(Trim(head.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start)), -1);
}

} // namespace

int net::SplitHeadBody(const TStrings& full, TStrings& head, TStrings& page) {
    bool body = false;
    for (int i = 0; i < full.Count(); ++i) {
        const AnsiString& line = full[i];
        if (line.empty() && !body) {
            body = true;
        } else if (line == ".") {
            body = false;
        } else if (body) {
            page.Add(line);
        } else {
            head.Add(line);
        }
    }
    return full.Count();
}

TwHTTP::TwHTTP(TComponent* owner) : TwTCP(owner) {
    Port = 80;
}

signed char TwHTTP::Get(AnsiString host, const AnsiString& path, const AnsiString& query,
                        const AnsiString& version) {
    AnsiString target = DelFirstSlash(DelSlash(path));
    if (!query.empty()) target = Format("%s?%s", {target, query});
    AnsiString name = host;
    SplitHost(name); // the Host header names the host alone
    return Exchange(host, Format("GET /%s HTTP/%s\r\n", {target, version}) + Format("Host: %s\r\n\r\n", {name}));
}

signed char TwHTTP::Post(AnsiString host, const AnsiString& path, const AnsiString& body,
                         const AnsiString& version) {
    const AnsiString target = DelFirstSlash(DelSlash(path));
    AnsiString name = host;
    SplitHost(name);
    return Exchange(host, Format("POST /%s HTTP/%s\r\n", {target, version}) + Format("Host: %s\r\n", {name}) +
                             "Content-Type: application/x-www-form-urlencoded\r\n" +
                             Format("Content-Length: %d\r\n\r\n", {int(body.size())}) + body);
}

signed char TwHTTP::ProcessPage() {
    Head.Clear();
    Page.Clear();
    Full.SetText(fReceived);
    const std::size_t eol = fReceived.find("\r\n");
    const AnsiString status = fReceived.substr(0, eol);
    if (status.find(" 200 ") == AnsiString::npos) return wsHttpNot200;
    // A reply cut before the length its header declares is not whole.
    const long long declared = DeclaredLength(fReceived);
    const std::size_t headEnd = fReceived.find("\r\n\r\n");
    if (declared >= 0 && headEnd != AnsiString::npos &&
        static_cast<long long>(fReceived.size() - headEnd - 4) < declared) {
        DoError("NET-130", "Reply is incomplete");
        return wsFailed;
    }
    DoStatus(status, false);
    net::SplitHeadBody(Full, Head, Page);
    return wsHttpOk;
}

void TwHTTP::DoRecvSuccess() {
    if (OnPageSuccess) OnPageSuccess(this, &Full, &Head, &Page);
}
