#include "admin/admin_module.h"

#include "admin/audit.h"
#include "admin/backup.h"
#include "admin/extract.h"
#include "admin/import14.h"
#include "admin/import_prev.h"

void TAdminModule::ShowBackup() {
    ::ShowBackup();
}

void TAdminModule::ShowAudit() {
    ::ShowAudit();
}

void TAdminModule::ShowExtractRecords() {
    ::ShowExtractRecords();
}

bool TAdminModule::ImportDiary14() {
    return ::ImportDiary14();
}

bool TAdminModule::ShowImportPrev(int kind) {
    return ::ShowImportPrev(kind);
}

AnsiString TAdminModule::ImportPrevDiary() {
    return ::ImportPrevDiary();
}

void InstallAdmin() {
    static TAdminModule module;
    InstallAdminNeighbour(&module);
}
