#pragma once
// Stored e-mails: one HTML file per e-mail, in the Drafts folder while it is written and in the Sent
// folder once sent. Recipients, subject and attachments travel inside the file as comments (the
// envelope) between markers the e-mail templates carry; a pair missing from the HTML is not added.
//
// Envelope values are written so that they cannot end their comment: "%" as "%25" and a "-" before
// another "-" as "%2D"; in the recipients and attachments, whose items are separated by "; " and ";  ",
// an item's own ";" is written "%3B". Reading splits first and then decodes every "%XX", so files
// written before the items' ";" was encoded read as they did. The greeting is HTML text and is escaped.

#include "platform/rtl/types.h"

class TMailList;
class TStrings;

// The envelope markers.
extern const char* const kDearNameS;   // "<!--DEAR_NAMEs-->"
extern const char* const kDearNameE;   // "<!--DEAR_NAMEe-->"
extern const char* const kMailListS;   // "<!--MAILLIST["
extern const char* const kMailListE;   // "]MAILLIST-->"
extern const char* const kEmailToS;    // "<!--EMAILTO["
extern const char* const kEmailToE;    // "]EMAILTO-->"
extern const char* const kSubjectS;    // "<!--SUBJECT["
extern const char* const kSubjectE;    // "]SUBJECT-->"
extern const char* const kAttachS;     // "<!--ATTACH["
extern const char* const kAttachE;     // "]ATTACH-->"
extern const char* const kEmailBlockS; // "<!--EMAIL_BLOCK-->"
extern const char* const kEmailBlockE; // "<!--EMAIL_END-->"

// "yyyy-mm-dd hh.nn" of now, "~", this computer's name and a unique time name, ".htm", made a valid
// file name (no folder).
AnsiString MakeMailFileName();
// The display name of a recipient text: between its first two double quotes, else before "<", else
// between "(" and ")", else empty; trimmed.
AnsiString EmailDisplayName(const AnsiString& recipient);
// An envelope value as written into its comment, and back.
AnsiString EncodeEnvelopeValue(const AnsiString& value);
AnsiString DecodeEnvelopeValue(const AnsiString& value);
// Puts the first recipient's display name (escaped) between the greeting markers; empty without one.
void SetGreetingName(const TMailList& list, AnsiString& html);
// Fills the greeting, list name, recipients, subject and attachments into html and writes it to the
// file; false when the file could not be written.
bool WriteEmailEnvelope(const AnsiString& fileName, const TMailList& list, const AnsiString& subject,
                        const AnsiString& attachText, AnsiString& html);

// The envelope of a stored e-mail.
struct TEmailEnvelope {
    AnsiString ListName;
    AnsiString Subject;
    AnsiString Recipients;  // one recipient per line
    AnsiString Attachments; // one path per line
};
TEmailEnvelope ReadEmailEnvelope(const AnsiString& html);
// Empties the values of the list name, recipients, subject and attachments (the markers stay).
void ClearEmailEnvelope(AnsiString& html);
