#pragma once
// The backup, audit, extraction, import and postcode windows and the plug-in loader behind the shell's
// admin neighbour.

#include "shell/admin_seam.h"

class TAdminModule : public TAdminNeighbour {
public:
    void ShowBackup() override;
    void ShowAudit() override;
    void ShowExtractRecords() override;
    bool ImportDiary14() override;
    bool ShowImportPrev(int kind) override;
    bool HasOlderData() override;
    AnsiString ImportPrevDiary() override;
    void ShowPostCodes(const AnsiString& preset) override;
    void LoadPrivateBuildModule(TMenuItem* item) override;
    void UnloadPrivateBuildModule() override;
    TPbmAbout PbmAbout() override;
    AnsiString PlugInAccountName() override;
    int PbmFieldCount(TPbmTable table) override;
    const TPbmFieldDescription* PbmFieldDesc(TPbmTable table, int index) override;
};

// Installs the module in the shell's admin seam (once, for the program's lifetime).
void InstallAdmin();
