// Helpers over the browser control's document.

#include "mail/ie.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_strlists.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

// Moves HTML between the browser control's document and plain strings, and prepares that text for
// storing and mailing. Reading goes through GetHtmlData(), to which GetHtmlDataFmt() adds link
// targets; both ShowHtml() forms end in the stream version, which loads the document. A null
// browser or a missing document gives an empty result or no action, and ShowHtml() reports a
// document it cannot obtain. InsertTargetToHref() and FixCid() work on text alone. FixCid() may
// run several times over one text with the same images list, which carries the identifiers from
// pass to pass.
Variant GetHtmlProperty(TCppWebBrowser* browser, const AnsiString& command) {
    THtmlDocument* doc = browser ? browser->Document() : nullptr;
    return doc ? doc->queryCommandValue(command) : Variant();
}

void SetHtmlProperty(TCppWebBrowser* browser, const AnsiString& command, const Variant& value, bool showUI) {
    if (THtmlDocument* doc = browser ? browser->Document() : nullptr) doc->execCommand(command, showUI, value);
}

AnsiString GetHtmlData(TCppWebBrowser* browser) {
    THtmlDocument* doc = browser ? browser->Document() : nullptr;
    if (!doc) return AnsiString();
    TMemoryStream stream;
    doc->Save(stream, true);
    AnsiString html(size_t(stream.Size()), '\0');
    // Saving leaves the stream at its end, so it is rewound before the read.
    stream.SetPosition(0);
    if (!html.empty()) stream.Read(html.data(), Int64(html.size()));
    return html;
}

AnsiString GetHtmlDataFmt(TCppWebBrowser* browser) {
    return InsertTargetToHref(GetHtmlData(browser));
}

namespace {

// Goes through the text once and does not search what it has inserted, so "to" may contain "from".
// "from" must not be empty: the position would then never advance.
void ReplaceAll(AnsiString& s, const AnsiString& from, const AnsiString& to) {
    AnsiString out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != AnsiString::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out += to;
    }
    out.append(s, pos, AnsiString::npos);
    s.swap(out);
}

bool StartsWithNoCase(const AnsiString& s, size_t at, const AnsiString& prefix) {
    // "at" must not be beyond the end of s, or the unsigned subtraction wraps round. An empty
    // prefix matches.
    if (s.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AnsiLowerCase(s[at + i]) != AnsiLowerCase(prefix[i])) return false;
    return true;
}

// A name that reaches outside the folder it is read in.
bool LeavesFolder(std::string_view name) {
    // The test is deliberately coarse: ".." is refused anywhere, so "a..b.png" is left alone as
    // well, and ":" covers drive letters.
    return name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string_view::npos ||
           name.find(':') != std::string_view::npos;
}

} // namespace

AnsiString InsertTargetToHref(const AnsiString& html) {
    AnsiString s = html;
    ReplaceAll(s, "<a", "<A");
    // Gives "TARGET=" and "target=" one spelling, as the search further down is case-sensitive.
    ReplaceAll(s, "TARGET", "target");
    AnsiString out;
    out.reserve(s.size() + 64);
    size_t pos = 0;
    for (;;) {
        const size_t open = s.find("<A", pos);
        if (open == AnsiString::npos) break;
        const size_t close = s.find('>', open);
        // A tag that is never closed ends the loop, and the rest of the text is copied unchanged.
        if (close == AnsiString::npos) break;
        // Copies up to the bracket but not the bracket itself, leaving room for the attribute: <a
        // href="x"> becomes <A href="x" target="_blank">.
        out.append(s, pos, close - pos);
        if (s.substr(open, close - open).find("target=") == AnsiString::npos)
            out += " target=\"_blank\"";
        out += '>';
        pos = close + 1;
    }
    out.append(s, pos, AnsiString::npos);
    return out;
}

void FixCid(AnsiString& html, const AnsiString& folder, TStr2List& images, const AnsiString& prefix,
            const AnsiString& attr, const AnsiString& equals, const AnsiString& quote1, const AnsiString& quote2) {
    // The identifiers of this folder's files already listed (from earlier passes), by file name, and every
    // identifier taken. A repeated reference is looked up by the name as it stands in the text, so it
    // costs no copy of the name, its path or its identifier.
    struct TNameHash {
        using is_transparent = void;
        // Together with std::equal_to<> this lets find() take a string_view directly.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<AnsiString, AnsiString, TNameHash, std::equal_to<>> idOfName;
    std::unordered_set<AnsiString> taken;
    for (int i = 0; i < images.Count(); ++i) {
        const AnsiString path = images.rStrings1(i);
        // Names are reused within this folder alone, but identifiers from all folders count as
        // taken. If an earlier pass listed logo.gif of another folder, this folder's logo.png
        // still gets a counter.
        if (path.compare(0, folder.size(), folder) == 0) idOfName.emplace(path.substr(folder.size()), images.rStrings2(i));
        // Kept in lower case, so identifiers differing only in case count as the same.
        taken.insert(AnsiLowerCase(images.rStrings2(i)));
    }
    // An empty search text would match at any position; the HTML is then left as it is.
    if (attr.empty() || quote1.empty() || quote2.empty()) return;
    AnsiString out;
    out.reserve(html.size() + html.size() / 8);
    size_t pos = 0;   // where the scan goes on in html
    size_t copied = 0; // html before this is in out
    for (;;) {
        const size_t a = html.find(attr, pos);
        if (a == AnsiString::npos) break;
        const size_t e = html.find(equals, a + attr.size());
        if (e == AnsiString::npos) break;
        const size_t q = html.find(quote1, e + equals.size());
        if (q == AnsiString::npos) break;
        const size_t value = q + quote1.size();
        // The scan moves past the opening quote before the value is judged, so a rejected value
        // cannot be found again. "copied" stays behind, and the skipped text is taken over with
        // the next append.
        pos = value;
        if (!StartsWithNoCase(html, value, prefix)) continue;
        const size_t nameStart = value + prefix.size();
        const size_t end = html.find(quote2, nameStart);
        if (end == AnsiString::npos) continue;
        // A view into html, valid because html is not changed until the final swap.
        const std::string_view fileName(html.data() + nameStart, end - nameStart);
        if (LeavesFolder(fileName)) continue;
        auto hit = idOfName.find(fileName);
        if (hit == idOfName.end()) {
            const AnsiString name(fileName);
            const AnsiString base = ChangeFileExt(name, "");
            // On a computer named HOST, logo.gif becomes "logo@HOST"; logo.png after it finds that
            // taken and becomes "logo-2@HOST".
            AnsiString id = base + "@" + ThisHost;
            // Another file of the same name without extension (logo.gif, logo.png) gets a counter.
            for (int n = 2; taken.count(AnsiLowerCase(id)); ++n) id = base + "-" + IntToStr(n) + "@" + ThisHost;
            images.Add2(folder + name, id);
            taken.insert(AnsiLowerCase(id));
            // This moves the identifier away, so it must come after the two lines that still use
            // it.
            hit = idOfName.emplace(name, std::move(id)).first;
        }
        // Copies through the opening quote, then writes the new value; copying resumes at the
        // closing quote. src="../images/logo.gif" with prefix "../images/" becomes
        // src="cid:logo@HOST".
        out.append(html, copied, value - copied);
        out += "cid:";
        out += hit->second;
        copied = end;
        pos = end;
    }
    out.append(html, copied, AnsiString::npos);
    html.swap(out);
}

void ShowHtml(TCppWebBrowser* browser, const AnsiString& html) {
    TMemoryStream stream;
    TStringList lines;
    lines.SetText(html);
    for (int i = 0; i < lines.Count(); ++i) {
        // Splitting into lines and ending each with CR LF evens out mixed line ends; the last line
        // gets one too.
        const AnsiString line = lines[i] + "\r\n";
        stream.Write(line.data(), Int64(line.size()));
    }
    ShowHtml(browser, stream);
}

void ShowHtml(TCppWebBrowser* browser, TMemoryStream& stream) {
    if (!browser) return;
    // The caller has usually just written the stream, which leaves its position at the end.
    stream.SetPosition(0);
    // The control makes its document at once; one that stays without (a refused navigation) never loads.
    if (!browser->Document()) browser->Navigate("about:blank");
    // Asked for again, since the navigation above may have created it.
    THtmlDocument* doc = browser->Document();
    if (!doc) {
        ErrorMsg("Cannot load document");
        return;
    }
    doc->Load(stream);
}
