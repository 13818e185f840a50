// The mail subsystem in the shell's mail seam.

#include "mail/mail_module.h"

#include "foundation/fn_mailfiles.h"
#include "mail/emailaccounts.h"
#include "mail/ieemail.h"
#include "mail/mailfolders.h"
#include "shell/mail_seam.h"

namespace {

class TMailModule : public TMailNeighbour {
public:
    bool ComposeNewEmail(TMailList& list, const AnsiString& subject, const AnsiString& body,
                         const TStrings* attachments) override {
        ::ComposeNewEmail(list, subject, body, attachments);
        return true;
    }
    void EditEmailAccounts() override { ::EditEmailAccounts(); }
    void ShowMailFolders() override { ::ShowMailFolders(); }
};

} // namespace

void InstallMail() {
    static TMailModule module;
    InstallMailNeighbour(&module);
}
