// MIME composition: the part tree, header encoding and the transfer encodings.

#include "platform/smtp/mimemess.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace {

// Builds an e-mail as a tree of parts owned from fTop and turns it, with the header fields, into
// the text lines an SMTP transfer sends. Callers add parts, giving the pointer from an earlier
// call as parent, and fill Header; EncodeMessage then writes the message headers and walks the
// tree through EncodePart. AsText only joins Lines, so a later change shows up there after
// EncodeMessage has run again. The HTML, subject, display names and file names are converted from
// cp1252 to UTF-8 before they are encoded, while file bytes go to Base64 unchanged.
const char* const kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters of six bits each; a last group of one or two bytes is padded
// with "==" or "=". For example "A" (0x41) makes v = 0x410000, whose two top groups are both 16,
// so the result is "QQ==". Empty input gives an empty string.
std::string Base64(const std::string& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i < data.size()) {
        unsigned v = (unsigned char)data[i] << 16;
        if (i + 1 < data.size()) v |= (unsigned char)data[i + 1] << 8;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < data.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Quoted-printable lines of at most 76 characters; line breaks of the text stay line breaks.
void QuotedPrintable(const std::string& text, std::vector<AnsiString>& out) {
    static const char* hex = "0123456789ABCDEF";
    size_t start = 0;
    // The test is <= so that empty text, and text ending in a line break, still produce their
    // final empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string cur;
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = (unsigned char)line[i];
            std::string chunk;
            const bool atEnd = i + 1 == line.size();
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atEnd))
                chunk = std::string(1, char(c));
            else
                chunk = std::string("=") + hex[c >> 4] + hex[c & 15];
            // A leading dot is encoded too, so no line can look like the end of the data.
            if (cur.empty() && c == '.') chunk = "=2E";
            // 75 leaves room for the "=" of a soft break, which keeps the line at 76. With 73
            // characters in cur, "=3D" would make 76, so cur goes out with "=" and the escape
            // starts the next line unsplit.
            if (cur.size() + chunk.size() > 75) {
                out.push_back(cur + "=");
                cur.clear();
                if (c == '.') chunk = "=2E";
            }
            cur += chunk;
        }
        out.push_back(cur);
        if (last) break;
        start = end + 1;
    }
}

// A literal "=?" needs encoding although it is ASCII, because a reader could take it for the start
// of an encoded word. Control characters count too, so callers turn CR and LF into blanks first.
bool NeedsEncoding(const std::string& utf8) {
    for (unsigned char c : utf8)
        if (c >= 0x80 || c < 0x20) return true;
    return utf8.find("=?") != std::string::npos;
}

// UTF-8 text as encoded words of at most 75 characters, cut only between characters.
std::string EncodedWords(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t n = 0;
        // 45 bytes give 60 characters of Base64, inside the 75 of one word.
        while (i + n < utf8.size()) {
            // The lead byte of a UTF-8 character tells its length. With 44 bytes taken, a two-byte
            // character would reach 46, so it moves whole to the next word. The first character
            // always fits, so the outer loop always advances.
            size_t len = 1;
            const unsigned char c = (unsigned char)utf8[i + n];
            if (c >= 0xF0) len = 4;
            else if (c >= 0xE0) len = 3;
            else if (c >= 0xC0) len = 2;
            if (n + len > 45) break;
            n += len;
        }
        if (!out.empty()) out += " ";
        out += "=?UTF-8?B?" + Base64(utf8.substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

AnsiString NoLineBreaks(const AnsiString& s) {
    AnsiString out = s;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Header lines longer than 78 characters folded at blanks.
void AddHeader(std::vector<AnsiString>& out, const AnsiString& name, const AnsiString& value) {
    AnsiString line = name + ": " + value;
    while (line.size() > 78) {
        // The blank at name.size() + 1 follows the colon; a cut there would leave the name alone
        // on its line. On a continuation line the same test rejects the leading blank at 0, where
        // a cut would write an empty line, which ends the headers, and loop without progress.
        // Failing an earlier blank, the first from 77 on is used.
        size_t cut = line.rfind(' ', 76);
        if (cut == AnsiString::npos || cut <= name.size() + 1) cut = line.find(' ', 77);
        if (cut == AnsiString::npos) break;
        out.push_back(line.substr(0, cut));
        line = line.substr(cut); // the blank starts the continuation line
    }
    out.push_back(line);
}

std::mt19937_64& MailRandom();

// The "=_" cannot occur in an encoded leaf part: quoted-printable writes "=" only before two hex
// digits or at a line end, and Base64 has no "_". So no encoded content can be mistaken for a
// boundary.
AnsiString NewBoundary() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "=_Part_%016llx", (unsigned long long)MailRandom()());
    return buf;
}

std::mt19937_64& MailRandom() {
    static std::mt19937_64 rng{std::random_device{}()};
    return rng;
}

// A parameter value: quoted ASCII, or the extended form for other characters.
AnsiString FileParam(const char* name, const AnsiString& fileName) {
    // With the name "filename", cp1252 "é.pdf" becomes the UTF-8 bytes C3 A9 and ".pdf", and is
    // written as filename*=UTF-8''%C3%A9.pdf.
    const std::string utf8 = AnsiToUtf8(NoLineBreaks(fileName));
    if (!NeedsEncoding(utf8)) {
        AnsiString quoted;
        for (char c : utf8) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return AnsiString(name) + "=\"" + quoted + "\"";
    }
    static const char* hex = "0123456789ABCDEF";
    AnsiString enc;
    for (unsigned char c : utf8) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') enc += char(c);
        else enc += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return AnsiString(name) + "*=UTF-8''" + enc;
}

// The charset named by the HTML's meta declarations ("charset=windows-1252", in the content type or on
// its own) becomes UTF-8: the text is sent as UTF-8, and a reader that goes by the page rather than by
// the part must read it so too.
std::string DeclareUtf8(std::string html) {
    std::string lower = html;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    std::vector<std::pair<size_t, size_t>> values; // start and length of each declared name
    for (size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 5)) {
        const size_t end = lower.find('>', at);
        if (end == std::string::npos) break;
        const size_t cs = lower.find("charset=", at);
        if (cs == std::string::npos || cs > end) continue;
        size_t from = cs + 8;
        if (from < end && (lower[from] == '"' || lower[from] == '\'')) ++from;
        size_t to = from;
        while (to < end && (std::isalnum((unsigned char)lower[to]) || lower[to] == '-' || lower[to] == '_')) ++to;
        if (to > from) values.emplace_back(from, to - from);
    }
    // Replaced from last to first, because a new length shifts what follows: "windows-1252" to
    // "utf-8" removes 7 characters, and the positions still to be done stay right.
    for (auto it = values.rbegin(); it != values.rend(); ++it) html.replace(it->first, it->second, "utf-8");
    return html;
}

} // namespace

// Turns a standard exception from loading into false and an error text. An empty file is a success
// with empty data; after a failure data is empty too, not half filled.
bool ReadMailFile(const AnsiString& fileName, std::string& data, AnsiString& error) {
    error.clear();
    data.clear();
    try {
        TMemoryStream m;
        m.LoadFromFile(fileName);
        data.assign(size_t(m.Size()), '\0');
        m.SetPosition(0);
        if (!data.empty()) m.Read(data.data(), Int64(data.size()));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "Cannot open file \"" + fileName + "\"";
        data.clear();
        return false;
    }
}

AnsiString MailDateText(TDateTime local) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(local, y, m, d, h, n, s, ms);
    // The offset of local time from UTC at that moment, in minutes.
    const long offset = std::lround((local - LocalToUTC(local)) * 1440.0);
    char buf[64];
    // The sign is written apart from the digits, which come from the absolute value: 330 minutes
    // give +0530 and -210 give -0330. DayOfWeek counts from 1 for Sunday, hence the - 1.
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", days[DayOfWeek(local) - 1], d,
                  months[m - 1], y, h, n, s, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return buf;
}

AnsiString MimeTypeOfFile(const AnsiString& fileName) {
    static const std::pair<const char*, const char*> types[] = {
        {".gif", "image/gif"},   {".png", "image/png"},        {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
        {".bmp", "image/bmp"},   {".svg", "image/svg+xml"},    {".css", "text/css"},    {".htm", "text/html"},
        {".html", "text/html"},  {".txt", "text/plain"},       {".csv", "text/csv"},    {".pdf", "application/pdf"},
        {".zip", "application/zip"}, {".xml", "application/xml"}, {".rtf", "application/rtf"},
        {".doc", "application/msword"}, {".xls", "application/vnd.ms-excel"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    const AnsiString ext = AnsiLowerCase(ExtractFileExt(fileName));
    for (const auto& [e, type] : types)
        if (ext == e) return type;
    return "application/octet-stream";
}

AnsiString EncodeHeaderText(const AnsiString& value) {
    // Line breaks go first, as NeedsEncoding counts them as control characters and they would
    // otherwise be carried inside the encoded words.
    const std::string utf8 = AnsiToUtf8(NoLineBreaks(value));
    return NeedsEncoding(utf8) ? EncodedWords(utf8) : utf8;
}

AnsiString EmailAddressOf(const AnsiString& recipient) {
    const size_t lt = recipient.find('<');
    if (lt == AnsiString::npos) return Trim(NoLineBreaks(recipient));
    const size_t gt = recipient.find('>', lt);
    return Trim(NoLineBreaks(recipient.substr(lt + 1, gt == AnsiString::npos ? AnsiString::npos : gt - lt - 1)));
}

AnsiString EncodeAddress(const AnsiString& recipient) {
    const AnsiString address = EmailAddressOf(recipient);
    const size_t lt = recipient.find('<');
    AnsiString name = lt == AnsiString::npos ? AnsiString() : Trim(NoLineBreaks(recipient.substr(0, lt)));
    // Quotes already around the name come off because the code below adds its own; they would
    // otherwise be escaped and shown as part of the name.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) return address;
    const std::string utf8 = AnsiToUtf8(name);
    if (NeedsEncoding(utf8)) return EncodedWords(utf8) + " <" + address + ">";
    AnsiString quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\" <" + address + ">";
}

// With the brackets gone from the name, the first "<" of the result is the one before the address,
// where EmailAddressOf and EncodeAddress split it. Encoding the name is left to EncodeAddress.
AnsiString SenderText(const AnsiString& name, const AnsiString& address) {
    AnsiString plain;
    for (char c : NoLineBreaks(name))
        if (c != '"' && c != '<' && c != '>') plain += c;
    plain = Trim(plain);
    return plain.empty() ? Trim(address) : "\"" + plain + "\" <" + Trim(address) + ">";
}

AnsiString NewMessageID(const AnsiString& sender) {
    const AnsiString address = EmailAddressOf(sender);
    const size_t at = address.rfind('@');
    AnsiString domain;
    // Only the characters an identifier's right side may hold; anything else makes it "localhost".
    if (at != AnsiString::npos)
        for (char c : address.substr(at + 1))
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
                domain += c;
            else {
                // One unsuitable character discards the whole domain: "my_host" gives "localhost",
                // not the different name "myhost".
                domain.clear();
                break;
            }
    if (domain.empty()) domain = "localhost";
    char buf[64];
    // Day 25569 counted from 1899-12-30 is 1970-01-01, and a day has 86400000 milliseconds, so the
    // first number is whole milliseconds since then on the clock of Now. The random number keeps
    // apart ids made in the same millisecond.
    std::snprintf(buf, sizeof buf, "%.0f.%016llx", std::floor((Now() - 25569.0) * 86400000.0),
                  (unsigned long long)MailRandom()());
    return "<" + AnsiString(buf) + "@" + domain + ">";
}

TMimeMess::TMimeMess() = default;
TMimeMess::~TMimeMess() = default;

// Without a parent the new part becomes fTop, and the former tree is destroyed along with the
// parts that earlier results point to. The tree owns the returned part; it is a heap object of its
// own, so the pointer stays valid while siblings are added.
TMimePart* TMimeMess::AddPartMultipart(const AnsiString& subtype, TMimePart* parent) {
    auto part = std::make_unique<TMimePart>();
    part->ContentType = "multipart/" + subtype;
    part->Boundary = NewBoundary();
    part->Description = "Multipart message";
    TMimePart* p = part.get();
    if (parent) parent->Parts.push_back(std::move(part));
    else fTop = std::move(part);
    return p;
}

TMimePart* TMimeMess::AddPartHTML(const AnsiString& html, TMimePart* parent) {
    auto part = std::make_unique<TMimePart>();
    part->ContentType = "text/html";
    part->Charset = "UTF-8";
    part->Encoding = "quoted-printable";
    part->Disposition = "inline";
    part->Description = "HTML text";
    part->Data = DeclareUtf8(AnsiToUtf8(html));
    TMimePart* p = part.get();
    if (parent) parent->Parts.push_back(std::move(part));
    else fTop = std::move(part);
    return p;
}

// A part holding a file's bytes in Base64; null when the file cannot be read.
std::unique_ptr<TMimePart> TMimeMess::FilePart(const AnsiString& fileName, const AnsiString& disposition,
                                               const AnsiString& description) {
    auto part = std::make_unique<TMimePart>();
    // ReadMailFile clears LastError at its start, so after a success it does not still hold an
    // earlier refusal.
    if (!ReadMailFile(fileName, part->Data, LastError)) return nullptr;
    part->FileName = ExtractFileName(fileName);
    part->ContentType = MimeTypeOfFile(fileName);
    part->Encoding = "base64";
    part->Disposition = disposition;
    part->Description = description + part->FileName;
    return part;
}

TMimePart* TMimeMess::AddPartHTMLBinaryFromFile(const AnsiString& fileName, const AnsiString& contentID,
                                                TMimePart* parent) {
    auto part = FilePart(fileName, "inline", "Included file: ");
    // The file is read before the parent is tested, so null with an empty LastError means that
    // parent was null. Either way the tree is unchanged.
    if (!part || !parent) return nullptr;
    part->ContentID = NoLineBreaks(contentID);
    parent->Parts.push_back(std::move(part));
    return parent->Parts.back().get();
}

TMimePart* TMimeMess::AddPartBinaryFromFile(const AnsiString& fileName, TMimePart* parent) {
    auto part = FilePart(fileName, "attachment", "Attached file: ");
    if (!part || !parent) return nullptr;
    parent->Parts.push_back(std::move(part));
    return parent->Parts.back().get();
}

// Appends one part, headers first, and calls itself for each child, so multiparts can be nested.
// The fields decide the form: a boundary makes it a multipart, whose Data is ignored; "base64"
// selects Base64; any other Encoding, even an empty one, is written as quoted-printable.
void TMimeMess::EncodePart(const TMimePart& part, std::vector<AnsiString>& out) const {
    AnsiString type = part.ContentType;
    if (!part.Charset.empty()) type += "; charset=" + part.Charset;
    if (!part.Boundary.empty()) type += "; boundary=\"" + part.Boundary + "\"";
    if (!part.FileName.empty()) type += "; " + FileParam("name", part.FileName);
    AddHeader(out, "Content-Type", type);
    if (!part.Encoding.empty()) AddHeader(out, "Content-Transfer-Encoding", part.Encoding);
    if (!part.Disposition.empty())
        AddHeader(out, "Content-Disposition",
                  part.Disposition + (part.FileName.empty() ? AnsiString() : "; " + FileParam("filename", part.FileName)));
    if (!part.Description.empty()) AddHeader(out, "Content-Description", EncodeHeaderText(part.Description));
    if (!part.ContentID.empty()) AddHeader(out, "Content-ID", part.ContentID);
    // This empty line ends the part's headers and, for the top part, those of the whole message.
    out.push_back("");
    if (!part.Boundary.empty()) {
        out.push_back("This is a multi-part message in MIME format.");
        for (const auto& child : part.Parts) {
            out.push_back("");
            out.push_back("--" + part.Boundary);
            EncodePart(*child, out);
        }
        out.push_back("");
        out.push_back("--" + part.Boundary + "--");
    } else if (part.Encoding == "base64") {
        const std::string b = Base64(part.Data);
        for (size_t i = 0; i < b.size(); i += 76) out.push_back(b.substr(i, 76));
    } else {
        QuotedPrintable(part.Data, out);
    }
}

// Lines is replaced as a whole, so a repeated call does not append to the earlier message. A Date
// of 0 and an empty MessageID are filled in only in the output, not in Header, so each call then
// takes a new time and id.
void TMimeMess::EncodeMessage() {
    std::vector<AnsiString> out;
    AddHeader(out, "From", EncodeAddress(Header.From));
    AnsiString to;
    for (int i = 0; i < Header.ToList.Count(); ++i) {
        if (Trim(Header.ToList[i]).empty()) continue;
        if (!to.empty()) to += ", ";
        to += EncodeAddress(Header.ToList[i]);
    }
    if (!to.empty()) AddHeader(out, "To", to);
    AddHeader(out, "Subject", EncodeHeaderText(Header.Subject));
    if (!Header.Organization.empty()) AddHeader(out, "Organization", EncodeHeaderText(Header.Organization));
    AddHeader(out, "Date", MailDateText(Header.Date == 0 ? Now() : Header.Date));
    AddHeader(out, "Message-ID", Header.MessageID.empty() ? NewMessageID(Header.From) : NoLineBreaks(Header.MessageID));
    if (!Header.XMailer.empty()) AddHeader(out, "X-mailer", EncodeHeaderText(Header.XMailer));
    AddHeader(out, "MIME-Version", "1.0");
    // These are complete lines, so they are neither folded nor encoded; only their line breaks
    // become blanks.
    for (int i = 0; i < Header.CustomHeaders.Count(); ++i) out.push_back(NoLineBreaks(Header.CustomHeaders[i]));
    // The top part's fields follow the message's own without an empty line between, which makes
    // its Content-Type that of the message. Without a top part only headers are written.
    if (fTop) EncodePart(*fTop, out);
    Lines.Clear();
    for (const AnsiString& line : out) Lines.Add(line);
}

std::string TMimeMess::AsText() const {
    std::string text;
    // TSMTPSend::ReadLines adds the same CR LF to each line, so this text is as long as what it
    // feeds for these Lines.
    for (int i = 0; i < Lines.Count(); ++i) text += Lines[i] + "\r\n";
    return text;
}
