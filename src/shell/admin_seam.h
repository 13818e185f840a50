#pragma once
// What the shell asks of the backup, audit, import and plug-in subsystem. Until it installs its own
// object no window opens, no import runs and no plug-in is loaded.

#include "platform/rtl/types.h"

class TMenuItem;

class TAdminNeighbour {
public:
    virtual ~TAdminNeighbour() = default;
    virtual void ShowBackup() {}
    virtual void ShowAudit() {}
    virtual void ShowExtractRecords() {}
    // The import of an earlier version's diary: the new diary's folder, or empty when cancelled.
    virtual AnsiString ImportPrevDiary() { return AnsiString(); }
    // Loads the optional plug-in, which may show and set up the hidden Help menu item.
    virtual void LoadPrivateBuildModule(TMenuItem* /*item*/) {}
    virtual void UnloadPrivateBuildModule() {}
};

TAdminNeighbour& AdminNeighbour();
void InstallAdminNeighbour(TAdminNeighbour* neighbour);
