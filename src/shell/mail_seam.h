#pragma once
// What the shell asks of the mail, templates and export subsystem: its two modules, the e-mail
// templates and the senders. Until it installs its own object nothing is created, no template loads
// and nothing is sent.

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
    // E-mail template 0 (the standard e-mail) or 4 (the weekly table); true when loaded.
    virtual bool LoadEmailTemplate(int /*number*/, AnsiString& /*text*/) { return false; }
    // Replaces the installation and company tags of a template and "[/gitime]".
    virtual void FormatTemplate(AnsiString& /*text*/) {}
    // Makes the style sheet (and its background pictures) part of the page; false when the sheet
    // cannot be read.
    virtual bool MakeCssIndependent(const AnsiString& /*cssFile*/, const AnsiString& /*imagesFolder*/,
                                    AnsiString& /*page*/, bool /*embed*/) {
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
