// The Switchboard's reply protocol: the reply word decides the result of an exchange.

#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "net/net_sock.h"
#include "platform/rtl/sysutils.h"

TwPerl::TwPerl(TComponent* owner) : TwHTTP(owner) {
    CreateConnection();
}

bool TwPerl::GetReply() {
    if (Page.Count() > 0 && Page[0].rfind("+NOTI", 0) == 0) {
        // The notice parts after the first "|", shown to the user between two empty lines.
        const AnsiString notice = Page[0];
        Page.Delete(0);
        DoStatus(AnsiString(), true);
        std::size_t start = notice.find('|');
        while (start != AnsiString::npos) {
            const std::size_t end = notice.find('|', start + 1);
            DoStatus(notice.substr(start + 1, end == AnsiString::npos ? AnsiString::npos : end - start - 1), true);
            start = end;
        }
        DoStatus(AnsiString(), true);
    }
    // A notice with nothing after it has no reply line either.
    if (Page.Count() == 0) {
        DoError("NET-301", "Server did not reply");
        return false;
    }
    const AnsiString line = Page[0];
    Page.Delete(0);
    DoStatus("Server Reply:<br>" + line, false);
    const std::size_t blank = line.find(' ');
    fReply = line.substr(0, blank);
    fReplyText = blank == AnsiString::npos ? AnsiString() : line.substr(blank + 1);
    return true;
}

AnsiString TwPerl::rReplyStr() const {
    return StringReplace(fReplyText, "<br>", "\n", rfReplaceAll);
}

signed char TwPerl::ProcessPage() {
    fReply.clear();
    fReplyText.clear();
    signed char result = TwHTTP::ProcessPage();
    if (result == wsHttpNot200) {
        if (OnPageBad) OnPageBad(this, &Full);
        return result;
    }
    if (result != wsHttpOk) return result;
    // A reply without a reply line is a failed exchange.
    if (!GetReply()) return wsFailed;
    if (fReply == "+OK") return wsDone;
    if (fReply == "-ERR") {
        if (OnPageBad) OnPageBad(this, &Full);
        return wsSwbErr;
    }
    fReply = fReplyText = "Carp";
    if (OnPageDebug) OnPageDebug(this, &Full);
    return wsSwbOther;
}

void TwPerl::ShowPage() {
    if (Full.Count() == 0) {
        Warning("HTTP 404 File not found");
        return;
    }
    TStringList head, body;
    net::SplitHeadBody(Full, head, body);
    AnsiString folder;
    if (!TempPath(folder)) return;
    const AnsiString path = IncludeTrailingPathDelimiter(folder) + "error.htm";
    body.SaveToFile(path);
    DoShellExecute(seoOpen, path);
}
