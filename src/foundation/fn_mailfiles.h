#pragma once
// The Switchboard account of this computer (ioma.ini in the program home), unsent e-mails written as
// ".eml" files for the user's mail program, mailing lists (".lst" files of addresses) and two helpers
// for e-mail header lines.

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

// ---- The Switchboard account ----

class TConnectionIOMA : public TPersistent {
public:
    TConnectionIOMA();

    // Section "IIOM"; port, script folder and HTTP version from the installation's Switchboard
    // settings (port 80 when it is not a number); no account; disabled.
    void Clear();
    // Reads ioma.ini, each key defaulting to the current value; a password that does not decode stays.
    void Load();
    // Writes every key (the password scrambled) and the file at once.
    void Save();
    void Assign(const TPersistent* source) override;

    AnsiString Section = "IIOM";
    AnsiString Email;
    AnsiString Pass;
    Word Port = 80;
    AnsiString http_ver;
    AnsiString cgi_bin;
    bool Enabled = false;
};

// The file of the Switchboard account.
AnsiString IomaFileName();

// ---- Unsent e-mail files ----

// The whole text of a single-part e-mail (every line ended by CR LF).
AnsiString MakeEmailPlain(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                          const AnsiString& body, bool html);
// The multipart e-mail with the body and every attachment that can be read; omitted receives the files
// that could not be read.
AnsiString MakeEmailMultipart(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                              const AnsiString& body, const TStrings& attachments, TStrings& omitted);
// The e-mail file name for a subject: OutputEmailOutlookEx, the subject made a valid file name, the
// time stamp, ".eml".
AnsiString EmailFileName(const AnsiString& subject);

bool EmailPlain(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
                const AnsiString& body);
// The multipart form when attachments is given and not empty. Attachments that cannot be read are left
// out, and a warning lists them before the e-mail is opened.
bool EmailHtml(const AnsiString& to, const AnsiString& from, const AnsiString& subject,
               const AnsiString& body, const TStrings* attachments);
// Saves the text as the subject's e-mail file and hands it to the mail program. Always false.
bool EmailSaveAndOpen(const AnsiString& subject, const AnsiString& text);

// ---- Mailing lists ----

// One address per line, no empty lines and no duplicates (case ignored), in PathMailingList.
class TMailList : public TStringList {
public:
    // false for an empty name or a missing file; else the list is replaced by the file's addresses.
    bool LoadList(const AnsiString& name);
    // Writes the list as "<name without folder>.lst" in PathMailingList; nothing for an empty name.
    void SaveList(const AnsiString& name);
    // The list's own file forms are the two above.
    void LoadFromFile(const AnsiString& name) override { LoadList(name); }
    void SaveToFile(const AnsiString& name) const override { const_cast<TMailList*>(this)->SaveList(name); }
    // Asks before deleting the list's file; false when the user said No. Empties the list.
    bool DeleteList();
    // -1 for an empty text; the index of an address already present (case ignored); else appends it.
    int Add(const AnsiString& address) override;
    int Add(AnsiString&& address) override { return Add(static_cast<const AnsiString&>(address)); }
    // Every address followed by "; ".
    AnsiString getAsString() const;

    AnsiString FileName; // the name only, with ".lst"
};

// ---- Header lines ----

// "\"First Last\" <address>", or the address alone when both names are empty.
AnsiString FormatEmailAddr(const AnsiString& firstName, const AnsiString& lastName,
                           const AnsiString& address);
// The trimmed value of the first line whose text before its first ':' equals field (case matters).
AnsiString GetEmailFieldValue(const TStrings& lines, const AnsiString& field);
AnsiString GetEmailTo(const TStrings& lines);
AnsiString GetEmailFrom(const TStrings& lines);
AnsiString GetEmailSubject(const TStrings& lines);
AnsiString GetEmailXMailer(const TStrings& lines);
AnsiString GetEmailDate(const TStrings& lines);
