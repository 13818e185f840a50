#pragma once
// Generated e-mails sent with the send methods 3 to 5. Mode 3 (preview) writes the e-mail as an
// unsent ".eml" file in "Emails_Outlook" below the output folder and hands it to the desktop's mail
// program; modes 4 (outbox) and 5 (send at once) need an Outlook that this system does not have, and
// are refused.

#include "platform/dataset/component.h"

class TStrings;

class TOLOOK : public TComponent {
public:
    explicit TOLOOK(TComponent* owner);
    ~TOLOOK() override;
    // True when the e-mail was handed to the mail program.
    bool SendOutlookMail(const AnsiString& recipients, const AnsiString& subject, int mode, const TStrings* attachments,
                         const AnsiString& body);
    // The preview file of the last mode-3 e-mail ("" when none was written).
    AnsiString LastFile;
};

extern TOLOOK* OLOOK;

bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body, int mode,
                            const TStrings* attachments);
