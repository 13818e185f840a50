// Generated e-mails handed to the desktop's mail program.

#include "mail/dm_outlook.h"

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "mail/ieemail.h"
#include "mail/ieemail_store.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/format.h"
#include "platform/smtp/mimemess.h"
#include "shell/sesn_seam.h"

// Sends a generated e-mail in one of three ways, chosen by a mode number. SendMailThroughOutlook
// uses the shared module in OLOOK, or a short-lived one when there is none, and passes everything
// to SendOutlookMail. That method checks the recipients and attachments first, then stores the
// e-mail as a draft, delivers it by SMTP, or writes an .eml file and opens it. Each step that
// fails ends the call with false, and LastFile tells which file was written.
TOLOOK* OLOOK = nullptr;

namespace {

// The recipients of a "; "-separated recipients text, one per entry; a ";" inside a quoted display
// name belongs to the name.
void FillList(const AnsiString& recipients, TMailList& list) {
    // The quote characters stay in the entry, so a quoted display name reaches the list as it was
    // typed. The separator itself is dropped, and Trim removes the blank that follows it.
    AnsiString item;
    bool quoted = false;
    for (char c : recipients) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            list.Add(Trim(item));
            item.clear();
        } else {
            item += c;
        }
    }
    // The last recipient has no ";" after it, so the loop never adds it: "A; B" gives "A" inside
    // the loop and "B" here.
    list.Add(Trim(item));
}

// Every attachment can be read; else the first that cannot is shown in the error box. An e-mail is
// never handed on without a file the user attached.
bool AttachmentsReadable(const TStrings* attachments) {
    // A null list counts as no attachments, and empty entries are passed over. The bytes read are
    // thrown away, as only the success of the reading matters here.
    for (int i = 0; attachments && i < attachments->Count(); ++i) {
        const AnsiString& path = (*attachments)[i];
        if (path.empty()) continue;
        std::string bytes;
        AnsiString error;
        if (!ReadMailFile(path, bytes, error)) {
            AplError(error);
            return false;
        }
    }
    return true;
}

// Each path is followed by ";  ", the last one too: a.pdf and b.pdf give "a.pdf;  b.pdf;  ". A
// null list gives an empty text.
AnsiString AttachText(const TStrings* attachments) {
    AnsiString text;
    for (int i = 0; attachments && i < attachments->Count(); ++i)
        if (!(*attachments)[i].empty()) text += (*attachments)[i] + ";  ";
    return text;
}

} // namespace

bool TOLOOK::KeepInOutbox(const AnsiString& recipients, const AnsiString& subject, const TStrings* attachments,
                          const AnsiString& body) {
    const AnsiString folder = OutputEmailDrafts();
    if (!ForceDirectory(folder)) {
        ErrorMsg("The e-mail could not be saved: the folder cannot be made\r\r" + folder + "\r" + GetLastErrorStr());
        return false;
    }
    TMailList list;
    FillList(recipients, list);
    // The envelope writer gets a local variable, so body stays unchanged whatever the call does
    // with it.
    AnsiString html = body;
    const AnsiString name = folder + MakeMailFileName();
    if (!WriteEmailEnvelope(name, list, subject, AttachText(attachments), html)) {
        ErrorMsg("The e-mail could not be saved\r\r" + name + "\r" + LastJixError);
        return false;
    }
    LastFile = name;
    Inform("The e-mail has been saved in the Drafts folder of the Outgoing Mail Manager, ready to be sent");
    return true;
}

bool TOLOOK::SendAtOnce(const AnsiString& recipients, const AnsiString& subject, const TStrings* attachments,
                        const AnsiString& body) {
    // Checked before anything is built, so without a usable default account no delivery is tried.
    if (!DefaultSmtpAccountReady()) return false;
    TMailList list;
    FillList(recipients, list);
    // Pairs the name an attachment gets in the e-mail with the path it is read from. Only the name
    // has its spaces replaced: "my report.pdf" is sent as "my_report.pdf" while its path keeps the
    // space.
    TStr2List pairs(';');
    for (int i = 0; attachments && i < attachments->Count(); ++i)
        pairs.Add2(StringReplace(ExtractFileName((*attachments)[i]), " ", "_", rfReplaceAll), (*attachments)[i]);
    bool cancel = false;
    if (!DeliverEmail(list, subject, body, pairs, cancel)) return false;
    Inform("E-mail has been sent");
    return true;
}

TOLOOK::TOLOOK(TComponent* owner) : TComponent(owner) { SetName("OLOOK"); }

TOLOOK::~TOLOOK() {
    // Only the shared module clears the pointer; the end of a temporary one must leave OLOOK
    // alone.
    if (OLOOK == this) OLOOK = nullptr;
}

bool TOLOOK::SendOutlookMail(const AnsiString& recipients, const AnsiString& subject, int mode,
                             const TStrings* attachments, const AnsiString& body) {
    // Cleared before the first check, so a call that fails early does not leave the name of an
    // earlier e-mail behind. Mode 5 writes no file and leaves it empty.
    LastFile.clear();
    if (recipients.empty()) {
        Exclaim("Recipient e-mail address is not set");
        return false;
    }
    if (!AttachmentsReadable(attachments)) return false;
    if (mode == 4 || mode == 5) return mode == 4 ? KeepInOutbox(recipients, subject, attachments, body)
                                                 : SendAtOnce(recipients, subject, attachments, body);
    if (mode != 3) return false;

    const AnsiString folder = OutputEmailOutlook();
    if (!ForceDirectory(folder)) {
        ErrorMsg("The e-mail could not be saved: the folder cannot be made\r\r" + folder + "\r" + GetLastErrorStr());
        return false;
    }
    const AnsiString from = SesnNeighbour().EmailSender();
    AnsiString text;
    TStringList omitted;
    if (attachments && attachments->Count() > 0) {
        text = MakeEmailMultipart(recipients, from, subject, body, *attachments, omitted);
        // A file that went away since the check above.
        if (omitted.Count() > 0) {
            AplError(Format("Cannot open file \"%s\"", {omitted[0]}));
            return false;
        }
    } else {
        text = MakeEmailPlain(recipients, from, subject, body, true);
    }
    const AnsiString name = folder + InsertBeforeExt(MakeValidFilename(subject + ".eml"), TimeID());
    if (!SaveToFile(name, text)) {
        ErrorMsg("The e-mail could not be saved\r\r" + name + "\r" + LastJixError);
        return false;
    }
    // Set before the file is opened: when the desktop cannot open it, the call returns false but
    // the file exists and LastFile names it.
    LastFile = name;
    if (!DoShellExecute(seoOpen, name)) return false;
    Inform("The e-mail has been handed to the mail program");
    return true;
}

bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body, int mode,
                            const TStrings* attachments) {
    if (OLOOK) return OLOOK->SendOutlookMail(recipients, subject, mode, attachments, body);
    // The temporary module ends with this call and its LastFile with it, so a caller that needs
    // the file name must use OLOOK.
    TOLOOK module(nullptr);
    return module.SendOutlookMail(recipients, subject, mode, attachments, body);
}
