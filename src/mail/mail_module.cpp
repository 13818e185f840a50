// The mail subsystem in the shell's mail seam.

#include "mail/mail_module.h"

#include "foundation/fn_mailfiles.h"
#include "mail/dm_mso.h"
#include "mail/dm_outlook.h"
#include "mail/emailaccounts.h"
#include "mail/emailoptions.h"
#include "mail/ieemail.h"
#include "mail/mailfolders.h"
#include "shell/mail_seam.h"

namespace {

class TMailModule : public TMailNeighbour {
public:
    bool ComposeNewEmail(TMailList& list, const AnsiString& subject, const AnsiString& body,
                         const TStrings* attachments) override {
        return ::ComposeNewEmail(list, subject, body, attachments);
    }
    void EditEmailAccounts() override { ::EditEmailAccounts(); }
    void EditEmailOptions(int page) override { ::EditEmailOptions(page); }
    // The two modules live from their creation to the end of the program (the office module until the
    // main window frees it).
    void CreateOLOOK(TComponent* owner) override {
        if (!OLOOK) OLOOK = new TOLOOK(owner);
    }
    void CreateMSO(TComponent* owner) override {
        if (!MSO) MSO = new TMSO(owner);
    }
    void FreeMSO() override {
        delete MSO;
        MSO = nullptr;
    }
    bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body,
                                int mode, const TStrings* attachments) override {
        return ::SendMailThroughOutlook(recipients, subject, body, mode, attachments);
    }
    void ShowMailFolders() override { ::ShowMailFolders(); }
};

} // namespace

void InstallMail() {
    static TMailModule module;
    InstallMailNeighbour(&module);
}
