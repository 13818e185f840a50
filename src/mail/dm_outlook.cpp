// Generated e-mails handed to the desktop's mail program.

#include "mail/dm_outlook.h"

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "platform/rtl/classes.h"
#include "shell/sesn_seam.h"

TOLOOK* OLOOK = nullptr;

TOLOOK::TOLOOK(TComponent* owner) : TComponent(owner) { SetName("OLOOK"); }

TOLOOK::~TOLOOK() {
    if (OLOOK == this) OLOOK = nullptr;
}

bool TOLOOK::SendOutlookMail(const AnsiString& recipients, const AnsiString& subject, int mode,
                             const TStrings* attachments, const AnsiString& body) {
    LastFile.clear();
    if (recipients.empty()) {
        Exclaim("Recipient e-mail address is not set");
        return false;
    }
    if (mode == 4 || mode == 5) {
        ErrorMsg("Microsoft Office Outlook is not available on this system.\r\rPlease choose another way of "
                 "sending e-mails in Mail > E-mail Options.");
        return false;
    }
    if (mode != 3) return false;

    const AnsiString folder = OutputEmailOutlook();
    if (!ForceDirectory(folder)) {
        ErrorMsg("The e-mail could not be saved: the folder cannot be made\r\r" + folder + "\r" + GetLastErrorStr());
        return false;
    }
    const AnsiString from = SesnNeighbour().EmailSender();
    AnsiString text;
    TStringList omitted;
    if (attachments && attachments->Count() > 0)
        text = MakeEmailMultipart(recipients, from, subject, body, *attachments, omitted);
    else
        text = MakeEmailPlain(recipients, from, subject, body, true);
    const AnsiString name = folder + InsertBeforeExt(MakeValidFilename(subject + ".eml"), TimeID());
    if (!SaveToFile(name, text)) {
        ErrorMsg("The e-mail could not be saved\r\r" + name + "\r" + LastJixError);
        return false;
    }
    LastFile = name;
    if (!DoShellExecute(seoOpen, name)) return false;
    Inform("The e-mail has been handed to the mail program");
    return true;
}

bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body, int mode,
                            const TStrings* attachments) {
    if (OLOOK) return OLOOK->SendOutlookMail(recipients, subject, mode, attachments, body);
    TOLOOK module(nullptr);
    return module.SendOutlookMail(recipients, subject, mode, attachments, body);
}
