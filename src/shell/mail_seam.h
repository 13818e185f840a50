#pragma once
// What the shell asks of the mail, templates and export subsystem: its two modules and the senders.
// Until it installs its own object nothing is created and nothing is sent.

#include "platform/rtl/types.h"

class TComponent;
class TMailList;
class TStrings;

class TMailNeighbour {
public:
    virtual ~TMailNeighbour() = default;
    // The mail-client module (created by the program entry).
    virtual void CreateOLOOK(TComponent* /*owner*/) {}
    // The office export module (created by the main window, freed before the data module).
    virtual void CreateMSO(TComponent* /*owner*/) {}
    virtual void FreeMSO() {}

    // ---- E-mail of the main window ----

    // Sends through the mail client module; true when handed over.
    virtual bool SendMailThroughOutlook(const AnsiString& /*recipients*/, const AnsiString& /*subject*/,
                                        const AnsiString& /*body*/, int /*mode*/, const TStrings* /*attachments*/) {
        return false;
    }
    // Stores a draft and opens the program's composer; true when handed over.
    virtual bool ComposeNewEmail(TMailList& /*list*/, const AnsiString& /*subject*/, const AnsiString& /*body*/,
                                 const TStrings* /*attachments*/) {
        return false;
    }
    virtual void EditEmailAccounts() {}
    virtual void EditEmailOptions(int /*page*/) {}
    virtual void ShowMailFolders() {}
};

TMailNeighbour& MailNeighbour();
void InstallMailNeighbour(TMailNeighbour* neighbour);
