/*
 * Composes mail-like update messages line by line into a string list and reads received ones back.
 * Composing writes the header lines, then either a simple body or a multipart one, in which the
 * simple body is the first part and the update and the pictures follow in base64. Reading finds
 * the boundary first, then walks the parts, gathers a wanted attachment up to the next boundary
 * line and decodes it. The reader matches some header lines exactly and by position, so both
 * halves must change together.
 */
#include "net/net_message.h"

#include "foundation/cc.h"
#include "foundation/filethumb.h"
#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_status.h"

namespace {

constexpr const char* kBoundary = "===_NextPart_boundary_1";
// The line that opens each part, and the one that closes the message.
const AnsiString kBoundaryLine = AnsiString("--") + kBoundary;
// Must stay below kBoundaryLine, because objects of one file are initialised in the order of their
// definition.
const AnsiString kClosingLine = kBoundaryLine + "--";
constexpr const char* kInvalid = "Invalid Attachment";

AnsiString Unquoted(const AnsiString& text) {
    AnsiString t = text;
    while (!t.empty() && t.front() == '"') t.erase(0, 1);
    while (!t.empty() && t.back() == '"') t.pop_back();
    return t;
}

// The text after the first occurrence of the key, unquoted.
AnsiString AfterKey(const AnsiString& line, const AnsiString& key) {
    // The key must be in the line, which the callers check with Contains first; a tab, then
    // filename="a.tvna" gives a.tvna.
    return Unquoted(line.substr(line.find(key) + key.size()));
}

bool Contains(const AnsiString& text, const AnsiString& part) {
    return text.find(part) != AnsiString::npos;
}

} // namespace

// ---------------------------------------------------------------------------------------------- writing

AnsiString TEmailBody::rToStr() const {
    return ListToStr(fTo, ";");
}

void TEmailBody::wToStr(const AnsiString& text) {
    StrToList(fTo, ";", text);
}

void TEmailBody::FormatEmail(const TConnectionIOMA& connection) {
    fFrom = connection.Email;
    format_email();
}

void TEmailBody::format_email() {
    Clear();
    Add(Format("X-TVN-REC-VER: %d", {RecVersion}));
    Add(Format("X-OVU-ACCOUNT: %s", {Account}));
    Add(Format("X-Mailer: %s", {AnsiString("Melvo")}));
    Add(Format("From: %s", {fFrom}));
    AnsiString to;
    for (int i = 0; i < fTo.Count(); ++i) to += Trim(fTo[i]) + "; ";
    // Drops the last "; ": recipients a and b give "a; b; " and then "a; b". With no recipients
    // the line stays a bare "To: ".
    if (!to.empty()) to.resize(to.size() - 2);
    Add("To: " + to);
    Add(Format("Subject: %s", {Subject}));
    if (!AttachText.empty() || fBmpFnames.Count() > 0)
        DoFormatAttachment();
    else
        DoFormatEmail();
}

void TEmailBody::DoFormatEmail() {
    Add(Html ? "Content-Type: text/html;" : "Content-Type: text/plain;");
    Add("\tcharset=iso-8859-1");
    Add("");
    if (Html) {
        Add("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
        Add("<html><body>");
    }
    for (int i = 0; i < fBody.Count(); ++i) Add(fBody[i]);
    if (Html) Add("</body></html>");
}

void TEmailBody::AddAttachment(const AnsiString& name, const AnsiString& fileName, const AnsiString& content,
                               bool withContent) {
    Add(kBoundaryLine);
    Add("Content-Type: application/octet-stream;");
    Add("\tname=\"" + name + "\"");
    // ProcessAttachments expects the disposition line directly after this one, the file name line
    // next and then one blank line, so nothing may be put between them.
    Add("Content-Transfer-Encoding: base64");
    Add("Content-Disposition: attachment;");
    Add("\tfilename=\"" + fileName + "\"");
    Add("");
    if (withContent) Encode64AsPage(content, *this);
    Add("");
}

void TEmailBody::DoFormatAttachment() {
    Add("Content-Type: multipart/mixed;");
    Add(AnsiString("\tboundary=\"") + kBoundary + "\"");
    Add("");
    Add("This is a multi-part message in MIME format.");
    Add("");
    Add(kBoundaryLine);
    // The text part brings its own content type and blank line, so the same method serves as a
    // whole body and as the first part.
    DoFormatEmail();
    if (!AttachText.empty()) AddAttachment(AttachName, AttachName, AttachText, true);
    for (int i = 0; i < fBmpFnames.Count(); ++i) {
        const AnsiString path = fBmpFnames[i];
        AnsiString bytes;
        const bool read = LoadFromFileExIfExists(path, bytes);
        AddAttachment(path, ExtractFile(path), bytes, read);
    }
    // Also ends the last attachment for the reader, which decodes a part only when it meets a line
    // holding the boundary.
    Add(kClosingLine);
}

// ---------------------------------------------------------------------------------------------- reading

namespace net {

AnsiString SafePictureName(const AnsiString& name) {
    // Only the last part of any path form, then no character that could reach outside the folder.
    const std::size_t cut = name.find_last_of("\\/:");
    AnsiString base = cut == AnsiString::npos ? name : name.substr(cut + 1);
    for (const char ch : base) {
        // As a signed char, a byte from 0x80 up would be negative and count as a control
        // character.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return AnsiString();
    }
    base = Trim(base);
    if (base.empty() || base.find("..") != AnsiString::npos || base.front() == '.' || base.size() > 120)
        return AnsiString();
    AnsiString stem, ext;
    SplitFileExt(base, stem, ext);
    if (stem.empty() || !IsImageExtSupported("." + LowerCase(ext))) return AnsiString();
    // A name that MakeValidFilename would alter is refused, not saved under the altered name.
    return MakeValidFilename(base) == base ? base : AnsiString();
}

bool ProcessAttachments(const TStrings& lines, const AnsiString& diaryFolder, AnsiString& updateText) {
    updateText.clear();
    const int count = lines.Count();
    AnsiString boundary;
    int at = 0;
    while (at < count) {
        if (lines[at] == "Content-Type: multipart/mixed;" && at + 1 < count) {
            if (Contains(lines[at + 1], "boundary=")) {
                boundary = AfterKey(lines[at + 1], "boundary=");
                at += 2;
                break;
            }
            at += 2;
            continue;
        }
        ++at;
    }
    if (boundary.empty()) {
        WnStat_Error(AnsiString("[Error: NET-001] ") + kInvalid);
        return false;
    }
    enum TKind { akNone, akUpdate, akPicture } kind = akNone;
    bool collecting = false, base64 = false;
    AnsiString collected, picturePath;
    while (at < count) {
        const AnsiString& line = lines[at];
        if (collecting) {
            // The closing line holds the boundary too and ends a part like any other. A part that
            // the message's end cuts off is never decoded.
            if (!Contains(line, boundary)) {
                collected += line + "\r\n";
                ++at;
                continue;
            }
            AnsiString decoded = collected;
            bool ok = true;
            if (base64) ok = Decode64(collected, decoded);
            // A part that fails to decode is reported and passed over; the walk goes on, so a
            // later update can still be taken.
            if (!ok) {
                WnStat_Error(AnsiString("[Error: NET-002] ") + kInvalid);
            } else if (kind == akUpdate) {
                AnsiString text;
                // The update is coded twice, so the base64 comes off first and DecodeJX follows.
                // Of several updates the last one that decodes wins.
                if (DecodeJX(Trim(decoded), text)) updateText = text;
            } else if (kind == akPicture && decoded.size() <= MaxPictureBytes) {
                SaveToFile(picturePath, decoded);
            }
            collecting = false;
            kind = akNone;
            ++at;
            continue;
        }
        if (!Contains(line, "Content-Transfer-Encoding:")) {
            ++at;
            continue;
        }
        base64 = Contains(line, "base64");
        ++at;
        if (at >= count) break;
        if (lines[at] != "Content-Disposition: attachment;") {
            ++at;
            continue;
        }
        collected.clear();
        ++at;
        if (at >= count) break;
        // The position stays on this line, so that the next round can still take it as an encoding
        // line.
        if (!Contains(lines[at], "filename=")) continue;
        const AnsiString fileName = AfterKey(lines[at], "filename=");
        AnsiString stem, ext;
        SplitFileExt(fileName, stem, ext);
        ext = "." + LowerCase(ext);
        kind = akNone;
        if (ext == ".tvna") {
            kind = akUpdate;
        } else if (IsImageExtSupported(ext) && (INOP & 2048) != 0) {
            const AnsiString safe = SafePictureName(fileName);
            if (!safe.empty()) {
                kind = akPicture;
                picturePath = ImageFieldPath(diaryFolder) + "/" + safe;
            }
        }
        collecting = kind != akNone;
        // Steps over the file name line and the blank line: with the encoding at 10 and the file
        // name at 12, the content starts at 14.
        at += 2;
    }
    // Pictures saved on the way stay on disk even when the answer is false.
    if (updateText.empty()) {
        WnStat_Error(AnsiString("[Error: NET-003] ") + kInvalid);
        return false;
    }
    return true;
}

} // namespace net
