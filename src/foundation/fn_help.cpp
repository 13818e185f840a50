// Help topic addresses and the fixed pages of the product's web site.

#include "foundation/fn_help.h"

#include "foundation/fn_install.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"

// Builds web addresses as text and opens them through the shell. The fixed pages grow out of
// web_HomePage, which reads Global.WebHost at each call, so a changed host shows in the next
// address built. Help topics hang below web_HelpDir, and HelpAddress chooses which one applies.
// The log-on pages take their host and folder from Installation instead, so the install settings
// must be loaded before those are asked for.
AnsiString web_HomePage() {
    return "http://" + Global.WebHost;
}
AnsiString web_Upgrades() {
    return web_HomePage() + "/upgrades.htm";
}
AnsiString web_Downloads() {
    return web_HomePage() + "/downloads.htm";
}
AnsiString web_WishList() {
    return web_HomePage() + "/internal_WishList.htm";
}
AnsiString web_ReportBugs() {
    return web_HomePage() + "/internal_BugsReport.htm";
}
AnsiString web_Support() {
    return web_HomePage() + "/support.htm";
}
AnsiString web_FAQ() {
    return web_HomePage() + "/faq.htm";
}
AnsiString web_HelpDir() {
    // The closing slash is needed, because the index and topic names are appended directly.
    return web_HomePage() + "/kb/";
}
AnsiString web_HelpIndex() {
    return web_HelpDir() + "index.htm";
}
AnsiString web_QuickStart() {
    return web_HelpDir() + "Q_0011-QuickStart.htm";
}
AnsiString web_Templates() {
    return web_HomePage() + "/download/templates.htm";
}
AnsiString web_Newsletter() {
    return web_HomePage() + "/newsletter/index.htm";
}
AnsiString web_Search() {
    return web_HomePage() + "/search.htm";
}

AnsiString UrlEncode(const AnsiString& value) {
    static const char* const hex = "0123456789ABCDEF";
    AnsiString out;
    for (const char ch : value) {
        // Without the unsigned cast, a byte such as 0xE9 could be negative and index outside the
        // digit table; here it gives "%E9". A space gives "%20".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// The format must take four strings in this order: host, script folder, customer part, whole
// account. For the account "acme_jo" the last two are "acme" and "acme_jo", as the underscore
// passes through UrlEncode unchanged.
AnsiString LoginAddress(const char* fmt) {
    const AnsiString account = Installation.UserAccount;
    return Format(fmt, {Installation.SwitchboardHost, Installation.SwitchboardCgiBin,
                        UrlEncode(GetBefore(account, "_")), UrlEncode(account)});
}

} // namespace

AnsiString web_CustomerLogin() {
    return LoginAddress("http://%s/%s/login.pl?%s&&%s");
}
AnsiString web_RuvoLogin() {
    return LoginAddress("http://%s/%s/login.pl?%s&%s&");
}

AnsiString GetTopicAddr(const AnsiString& topic) {
    // The topic is appended as it stands, without encoding, so it must already be a valid page
    // name.
    return web_HelpDir() + topic;
}

AnsiString HelpAddress(const AnsiString& controlKeyword, const AnsiString& formKeyword) {
    if (!controlKeyword.empty()) return GetTopicAddr(controlKeyword);
    if (!formKeyword.empty()) return GetTopicAddr(formKeyword);
    return web_HelpIndex();
}

void GotoHelp(const AnsiString& address) {
    DoShellExecute(seoOpen, address);
}
void GotoPage(const AnsiString& address) {
    DoShellExecute(seoOpen, address);
}
void GotoTopicHelp(const AnsiString& topic) {
    GotoHelp(GetTopicAddr(topic));
}

AnsiString web_MakeLocal(const AnsiString& address) {
    // The rest of the address starts with its own "/", so the program home goes in without a
    // closing one. An address that does not contain the home page comes back unchanged.
    return StringReplace(address, web_HomePage(), DelSlash(ProgramHome()), rfReplaceAll);
}
