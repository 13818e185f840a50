#pragma once
// Update messages: mail-like texts with a few header lines and a MIME multipart body whose attachment
// carries one update file, coded; picture files may travel as further attachments. TEmailBody composes
// them; net::ProcessAttachments reads a received one back.

#include "platform/rtl/classes.h"

class TConnectionIOMA;

class TEmailBody : public TStringList {
public:
    TEmailBody() = default;

    const TStringList& rBmpFnames() const { return fBmpFnames; }
    void wBmpFnames(const TStrings& names) { fBmpFnames.Assign(&names); }
    const TStringList& rBody() const { return fBody; }
    void wBody(const TStrings& body) { fBody.Assign(&body); }
    const TStringList& rTo() const { return fTo; }
    void wTo(const TStrings& to) { fTo.Assign(&to); }
    // The recipients joined by ";", and split at ";".
    AnsiString rToStr() const;
    void wToStr(const AnsiString& text);

    bool Html = false;
    AnsiString Subject;
    // The content of the update attachment, already coded, and its file name.
    AnsiString AttachText;
    AnsiString AttachName;
    // The two private header lines.
    AnsiString Account;
    int RecVersion = 0;

    // Composes the message from the sending account into the list's lines (earlier lines discarded).
    void FormatEmail(const TConnectionIOMA& connection);

private:
    // The header lines, then the simple or the multipart body.
    void format_email();
    void DoFormatEmail();
    void DoFormatAttachment();
    void AddAttachment(const AnsiString& name, const AnsiString& fileName, const AnsiString& content, bool withContent);
    AnsiString fFrom;
    TStringList fBmpFnames, fBody, fTo;
};

namespace net {
// Reads a received message: the update text of its ".tvna" attachment (decoded), and picture attachments
// saved into the diary's picture folder while "Transfer Images" is on. False after NET-001 (no multipart
// body) or NET-003 (no update) in the status window.
bool ProcessAttachments(const TStrings& lines, const AnsiString& diaryFolder, AnsiString& updateText);
// A received picture's file name made safe: the base name only, no separators, "..", drives or control
// characters, a picture extension, a bounded length; empty when nothing safe is left.
AnsiString SafePictureName(const AnsiString& name);
// The largest picture a message may write.
constexpr std::size_t MaxPictureBytes = 16u * 1024u * 1024u;
} // namespace net
