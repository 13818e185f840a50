#pragma once
// The backup, audit and extraction windows behind the shell's admin neighbour.

#include "shell/admin_seam.h"

class TAdminModule : public TAdminNeighbour {
public:
    void ShowBackup() override;
    void ShowAudit() override;
    void ShowExtractRecords() override;
};

// Installs the module in the shell's admin seam (once, for the program's lifetime).
void InstallAdmin();
