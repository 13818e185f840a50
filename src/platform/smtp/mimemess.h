#pragma once
// A MIME message composed part by part and encoded as the lines an SMTP server receives: one
// multipart top part with its children (an HTML text, inline pictures with their Content-ID, attached
// files), and the header fields.
//
// Texts come in as cp1252. Header values that need it are written as UTF-8 encoded words; a CR or LF in
// a header value becomes a blank, so no value can add a header line. Display names that need quoting
// are quoted.

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TMimePart {
public:
    AnsiString ContentType;      // "text/html", "image/png" …
    AnsiString Charset;          // for texts
    AnsiString Encoding;         // "quoted-printable", "base64", or empty for a multipart
    AnsiString Disposition;      // "inline", "attachment" or empty
    AnsiString FileName;         // of a file part
    AnsiString Description;
    AnsiString ContentID;        // "<id>" of an inline picture
    AnsiString Boundary;         // of a multipart
    std::string Data;            // the bytes of a leaf part (UTF-8 for the HTML text)
    std::vector<std::unique_ptr<TMimePart>> Parts;
};

struct TMessHeader {
    AnsiString From;
    TStringList ToList;          // recipient texts: "Name <address>" or an address
    AnsiString Subject;
    AnsiString Organization;
    TDateTime Date = 0;          // 0: now
    AnsiString MessageID;        // "<id@domain>"; empty: a new one for the From address
    AnsiString XMailer;
    TStringList CustomHeaders;   // whole "Name: value" lines
};

// A local time as a message's Date: "Tue, 2 Nov 2010 14:05:09 +0000".
AnsiString MailDateText(TDateTime local);
// A new, unique Message-ID for a message from the sender's address: "<time.random@domain>", the domain
// being the address's own (after its "@"), or "localhost" when the address has none.
AnsiString NewMessageID(const AnsiString& sender);
// The MIME type of a file by its extension; "application/octet-stream" for others.
AnsiString MimeTypeOfFile(const AnsiString& fileName);
// A header value as written: UTF-8 encoded words where it needs them, CR and LF as blanks.
AnsiString EncodeHeaderText(const AnsiString& value);
// A recipient text as an address header entry: the display name quoted or encoded, the address bare.
AnsiString EncodeAddress(const AnsiString& recipient);
// A sender as the From header names it: the name beside the address ("\"Name\" <address>"), or the bare
// address when the name is empty; quotes and angle brackets of the name are left out.
AnsiString SenderText(const AnsiString& name, const AnsiString& address);
// The bare address of a recipient text: between "<" and ">", or the whole text; trimmed.
AnsiString EmailAddressOf(const AnsiString& recipient);
// A file's bytes for a message part; false with the reason ("Cannot open file "<name>". <reason>").
bool ReadMailFile(const AnsiString& fileName, std::string& data, AnsiString& error);

class TMimeMess {
public:
    TMimeMess();
    ~TMimeMess();

    // The top part: a multipart of the subtype ("mixed").
    TMimePart* AddPartMultipart(const AnsiString& subtype, TMimePart* parent = nullptr);
    // The HTML text (cp1252), sent as UTF-8, quoted-printable, inline; a charset its meta declarations
    // name becomes UTF-8 as well.
    TMimePart* AddPartHTML(const AnsiString& html, TMimePart* parent);
    // A picture the HTML shows by its Content-ID ("<id>"); null when the file cannot be read (LastError
    // says why).
    TMimePart* AddPartHTMLBinaryFromFile(const AnsiString& fileName, const AnsiString& contentID, TMimePart* parent);
    // An attached file; null when the file cannot be read (LastError says why).
    TMimePart* AddPartBinaryFromFile(const AnsiString& fileName, TMimePart* parent);
    // Why the last file part was refused: "Cannot open file "<name>". <reason>".
    AnsiString LastError;

    TMessHeader Header;
    // The encoded message, one line per item (no line ends); filled by EncodeMessage.
    TStringList Lines;
    void EncodeMessage();
    // The whole message with CR LF line ends.
    std::string AsText() const;

private:
    void EncodePart(const TMimePart& part, std::vector<AnsiString>& out) const;
    std::unique_ptr<TMimePart> FilePart(const AnsiString& fileName, const AnsiString& disposition,
                                        const AnsiString& description);
    std::unique_ptr<TMimePart> fTop;
};
