#pragma once
// The backup, audit, extraction and import windows behind the shell's admin neighbour.

#include "shell/admin_seam.h"

class TAdminModule : public TAdminNeighbour {
public:
    void ShowBackup() override;
    void ShowAudit() override;
    void ShowExtractRecords() override;
    bool ImportDiary14() override;
    bool ShowImportPrev(int kind) override;
    AnsiString ImportPrevDiary() override;
};

// Installs the module in the shell's admin seam (once, for the program's lifetime).
void InstallAdmin();
