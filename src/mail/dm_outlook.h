#pragma once
// Generated e-mails sent with the send methods 3 to 5. Mode 3 (preview) writes the e-mail as an
// unsent ".eml" file in "Emails_Outlook" below the output folder and hands it to the desktop's mail
// program; mode 4 (outbox) keeps it, envelope and all, in the Drafts folder that the Outgoing Mail
// Manager lists, to be opened and sent later; mode 5 (send at once) delivers it through the program's
// own default SMTP account. In every mode an attachment that cannot be read is shown in the error box
// and the e-mail goes nowhere.

#include "platform/dataset/component.h"

class TStrings;

class TOLOOK : public TComponent {
public:
    explicit TOLOOK(TComponent* owner);
    ~TOLOOK() override;
    // True when the e-mail was handed to the mail program.
    bool SendOutlookMail(const AnsiString& recipients, const AnsiString& subject, int mode, const TStrings* attachments,
                         const AnsiString& body);
    // The preview file of the last mode-3 e-mail, or the stored e-mail of mode 4 ("" when none was
    // written).
    AnsiString LastFile;

private:
    bool KeepInOutbox(const AnsiString& recipients, const AnsiString& subject, const TStrings* attachments,
                      const AnsiString& body);
    bool SendAtOnce(const AnsiString& recipients, const AnsiString& subject, const TStrings* attachments,
                    const AnsiString& body);
};

extern TOLOOK* OLOOK;

bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body, int mode,
                            const TStrings* attachments);
