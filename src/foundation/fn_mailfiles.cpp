// The Switchboard account file, unsent e-mail files, mailing lists and header helpers.

#include "foundation/fn_mailfiles.h"

#include "foundation/cc.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"

namespace {

// Keeps the Switchboard account in an ini file, writes e-mails as files for the user's mail
// program, stores mailing lists and reads header lines. For an e-mail, the text is built first as
// a single part or as multipart, then EmailSaveAndOpen names the file, saves it and opens it
// through the shell. The account object starts from the Installation settings, and Load then lays
// the file's values over them. TMailList keeps its rules in Add, which loading a list also goes
// through.
constexpr const char* CRLF = "\r\n";
// The Content-Type header, the separators and the closing mark must all carry this same text, or a
// mail reader cannot find the parts.
constexpr const char* Boundary = "===_NextPart_boundary_1";

// No blank line follows, so that the callers can add further headers; they must write the blank
// line that ends them.
AnsiString HeaderLines(const AnsiString& to, const AnsiString& from, const AnsiString& subject) {
    return "To: " + to + CRLF + "From: " + from + CRLF + "Subject: " + subject + CRLF;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The Switchboard account

AnsiString IomaFileName() {
    return MeFname("ioma.ini");
}

TConnectionIOMA::TConnectionIOMA() {
    // The defaults are taken from Installation at this moment, so an account object made before
    // LoadInstallSettings does not pick up the installation's own values until Clear runs again.
    Clear();
}

void TConnectionIOMA::Clear() {
    Section = "IIOM";
    const int port = StrToIntDef(Trim(Installation.SwitchboardPort), 80);
    Port = static_cast<Word>(port);
    cgi_bin = Installation.SwitchboardCgiBin;
    http_ver = Installation.SwitchboardHttpVer;
    Email.clear();
    Pass.clear();
    Enabled = false;
}

void TConnectionIOMA::Load() {
    try {
        TMemIniFile ini(IomaFileName());
        // The account and its secret default to empty, so that nothing of the account held before
        // survives loading a file without them (or with a secret that does not decode).
        Email = ini.ReadString(Section, "Email", "");
        const AnsiString stored = ini.ReadString(Section, "Pass", "");
        AnsiString plain;
        // Decoding runs before plain is read, and an empty stored value skips it. The result is
        // either the decoded password or an empty one.
        Pass = !stored.empty() && DecodeJX(stored, plain) ? plain : AnsiString();
        Port = static_cast<Word>(ini.ReadInteger(Section, "Port", Port));
        http_ver = ini.ReadString(Section, "http_ver", http_ver);
        cgi_bin = ini.ReadString(Section, "cgi_bin", cgi_bin);
        Enabled = ini.ReadBool(Section, "Enab", Enabled);
    } catch (const Exception&) {
        // An unreadable file leaves the values as they were.
    }
}

void TConnectionIOMA::Save() {
    // Without a folder to write to, nothing is saved and no message appears; errors while writing
    // are shown below.
    if (!ForceDir(ExtractFilePath(IomaFileName()))) return;
    try {
        TMemIniFile ini(IomaFileName());
        ini.WriteString(Section, "Email", Email);
        // Must stay the counterpart of the DecodeJX call in Load, or a saved password could not be
        // read back.
        ini.WriteString(Section, "Pass", EncodeJX(Pass));
        ini.WriteInteger(Section, "Port", Port);
        ini.WriteString(Section, "http_ver", http_ver);
        ini.WriteString(Section, "cgi_bin", cgi_bin);
        ini.WriteBool(Section, "Enab", Enabled);
        // The ini object collects the writes in memory; without this call nothing would reach the
        // disk.
        ini.UpdateFile();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

void TConnectionIOMA::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TConnectionIOMA*>(source);
    // A null source also ends here, since the cast of a null pointer gives null, and the base
    // class deals with it.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The section is copied too, so a later Load or Save of this object uses the same part of the
    // file as the source.
    Section = other->Section;
    Email = other->Email;
    Pass = other->Pass;
    Port = other->Port;
    http_ver = other->http_ver;
    cgi_bin = other->cgi_bin;
    Enabled = other->Enabled;
}

// ---------------------------------------------------------------------------------------------------
// Unsent e-mail files

AnsiString MakeEmailPlain(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                          const AnsiString& body, bool html) {
    // The charset line starts with a tab because it continues the Content-Type header. The empty
    // line after X-Unsent ends the headers, and the body follows as given.
    return HeaderLines(to, from, subject) +
           (html ? "Content-Type: text/html;" : "Content-Type: text/plain;") + CRLF +
           "\tcharset=\"iso-8859-1\"" + CRLF + "X-Unsent: 1" + CRLF + CRLF + body;
}

AnsiString MakeEmailMultipart(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                              const AnsiString& body, const TStrings& attachments, TStrings& omitted) {
    // Each part opens with two dashes and the boundary on a line of its own; the closing mark has
    // two more dashes at its end.
    const AnsiString sep = AnsiString("--") + Boundary + CRLF;
    AnsiString t = HeaderLines(to, from, subject);
    t += AnsiString("MIME-Version: 1.0") + CRLF;
    t += AnsiString("Content-Type: multipart/mixed;") + CRLF;
    t += AnsiString("\tboundary=\"") + Boundary + "\"" + CRLF;
    t += AnsiString("X-Unsent: 1") + CRLF + CRLF;
    // Text before the first separator belongs to no part; mail programs that know MIME do not show
    // it.
    t += AnsiString("This is a multi-part message in MIME format.") + CRLF + CRLF;
    t += sep;
    t += AnsiString("Content-Type: text/html;") + CRLF + "\tcharset=iso-8859-1" + CRLF;
    t += AnsiString("Content-Transfer-Encoding: 7bit") + CRLF + CRLF;
    // The part is declared as HTML, so the body has to be HTML already; it is not escaped here.
    t += "<div style=\"font-family: Arial; font-size:12px;\">" + body + "</div>" + CRLF;
    for (int i = 0; i < attachments.Count(); ++i) {
        const AnsiString file = attachments[i];
        AnsiString bytes;
        // The file is read before its separator is written, so an unreadable one leaves no empty
        // part behind.
        if (!LoadFromFileExIfExists(file, bytes)) {
            omitted.Add(file);
            continue;
        }
        t += sep;
        t += AnsiString("Content-Type: application/octet-stream;") + CRLF;
        t += "\tname=\"" + file + "\"" + CRLF;
        t += AnsiString("Content-Transfer-Encoding: base64") + CRLF;
        t += AnsiString("Content-Disposition: attachment;") + CRLF;
        t += "\tfilename=\"" + ExtractFile(file) + "\"" + CRLF + CRLF;
        t += Encode64AsPage(bytes);
        t += AnsiString(CRLF) + CRLF;
    }
    t += AnsiString("--") + Boundary + "--" + CRLF;
    return t;
}

AnsiString EmailFileName(const AnsiString& subject) {
    // The extension is added before the name is made valid, and the time stamp then goes in front
    // of it, so e-mails with the same subject get separate names as long as their stamps differ.
    return OutputEmailOutlookEx() + InsertBeforeExt(MakeValidFilename(subject + ".eml"), TimeID());
}

bool EmailPlain(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                const AnsiString& body) {
    return EmailSaveAndOpen(subject, MakeEmailPlain(to, from, subject, body, false));
}

bool EmailHtml(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
               const AnsiString& body, const TStrings* attachments) {
    if (HourglassHook) HourglassHook(true);
    AnsiString text;
    TStringList omitted;
    // The single-part branch leaves omitted empty, so no warning can follow from it.
    if (attachments && attachments->Count() > 0)
        text = MakeEmailMultipart(to, from, subject, body, *attachments, omitted);
    else
        text = MakeEmailPlain(to, from, subject, body, true);
    // Switched off before the warning, so that the hourglass does not stay on while the user reads
    // the box.
    if (HourglassHook) HourglassHook(false);
    if (omitted.Count() > 0) {
        AnsiString list;
        // Each name starts with a carriage return, which puts it on its own line below the
        // heading.
        for (int i = 0; i < omitted.Count(); ++i)
            list += "\r" + omitted[i];
        Exclaim("~These attachments could not be read and are left out of the e-mail:\r" + list);
    }
    return EmailSaveAndOpen(subject, text);
}

bool EmailSaveAndOpen(const AnsiString& subject, const AnsiString& text) {
    // Built once and kept, because a second call could carry another time stamp and name a
    // different file.
    const AnsiString name = EmailFileName(subject);
    if (!ForceDir(ExtractFilePath(name))) return false;
    if (!SaveToFile(name, text)) {
        ErrorMsg(LastJixError);
        return false;
    }
    DoShellExecute(seoOpen, name);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Mailing lists

namespace {

AnsiString ListFileName(const AnsiString& name) {
    // Folder and extension are both replaced: "lists/pupils.txt" becomes "pupils.lst". Loading and
    // saving share this, so both reach the same file for one name.
    return ChangeFileExt(ExtractFile(name), ".lst");
}

} // namespace

int TMailList::Add(const AnsiString& address) {
    if (address.empty()) return -1;
    // Addresses are compared as given, without trimming, so one with a leading blank counts as a
    // different address.
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Strings(i), address)) return i;
    return TStringList::Add(address);
}

bool TMailList::LoadList(const AnsiString& name) {
    if (name.empty()) return false;
    const AnsiString file = ListFileName(name);
    const AnsiString path = PathMailingList() + file;
    if (!FileExists(path)) return false;
    // A plain string list does the reading, because this class's own LoadFromFile leads back to
    // LoadList and would never end. It also means the old list is still whole if reading throws.
    TStringList lines;
    lines.LoadFromFile(path);
    FileName = file;
    detail::WithinUpdate(*this, [&] {
        Clear();
        for (int i = 0; i < lines.Count(); ++i)
            Add(lines[i]);
    });
    return true;
}

void TMailList::SaveList(const AnsiString& name) {
    if (name.empty()) return;
    if (!ForceDir(PathMailingList())) return;
    FileName = ListFileName(name);
    // The base class is named explicitly, since the override of SaveToFile calls SaveList again.
    TStringList::SaveToFile(PathMailingList() + FileName);
}

bool TMailList::DeleteList() {
    // A list that was neither loaded nor saved has no file name, so it is emptied without a
    // question. Answering No leaves both file and list untouched.
    if (!FileName.empty()) {
        if (!WarningYN(Format("~Delete '%s'?\rPlease Confirm!", {FileName}))) return false;
        DeleteFile(PathMailingList() + FileName);
        FileName.clear();
    }
    Clear();
    return true;
}

AnsiString TMailList::getAsString() const {
    AnsiString s;
    for (int i = 0; i < Count(); ++i)
        if (!Strings(i).empty()) s += Strings(i) + "; ";
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Header lines

AnsiString FormatEmailAddr(const AnsiString& firstName, const AnsiString& lastName,
                           const AnsiString& address) {
    // Names made up of blanks count as empty after trimming; the address itself is not trimmed.
    const AnsiString first = Trim(firstName);
    const AnsiString last = Trim(lastName);
    const AnsiString name = first.empty() ? last : (last.empty() ? first : first + " " + last);
    if (name.empty()) return address;
    return Format("\"%s\" <%s>", {name, address});
}

AnsiString GetEmailFieldValue(const TStrings& lines, const AnsiString& field) {
    // Only the first colon splits a line, so "Subject: Re: Test" gives "Re: Test". The search does
    // not stop at the blank line after the headers, so body lines can match too if they are passed
    // in. An absent field and an empty one both give an empty text.
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon != AnsiString::npos && line.compare(0, colon, field) == 0 && colon == field.size())
            return Trim(line.substr(colon + 1));
    }
    return "";
}

AnsiString GetEmailTo(const TStrings& lines) {
    return GetEmailFieldValue(lines, "To");
}
AnsiString GetEmailFrom(const TStrings& lines) {
    return GetEmailFieldValue(lines, "From");
}
AnsiString GetEmailSubject(const TStrings& lines) {
    return GetEmailFieldValue(lines, "Subject");
}
AnsiString GetEmailXMailer(const TStrings& lines) {
    return GetEmailFieldValue(lines, "X-Mailer");
}
AnsiString GetEmailDate(const TStrings& lines) {
    return GetEmailFieldValue(lines, "Date");
}
