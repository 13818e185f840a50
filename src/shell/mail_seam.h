#pragma once
// What the shell asks of the mail, templates and export subsystem: its two modules and the e-mail
// sending of the utilities' hook. Until it installs its own object nothing is created or sent.

#include "platform/rtl/types.h"

class TComponent;

class TMailNeighbour {
public:
    virtual ~TMailNeighbour() = default;
    // The mail-client module (created by the program entry).
    virtual void CreateOLOOK(TComponent* /*owner*/) {}
    // The office export module (created by the main window, freed before the data module).
    virtual void CreateMSO(TComponent* /*owner*/) {}
    virtual void FreeMSO() {}
    // Sends the subject and HTML body to recipients the user picks.
    virtual void SendEmail(const AnsiString& /*subject*/, const AnsiString& /*html*/) {}
};

TMailNeighbour& MailNeighbour();
void InstallMailNeighbour(TMailNeighbour* neighbour);
