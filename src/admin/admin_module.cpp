#include "admin/admin_module.h"

#include "admin/audit.h"
#include "admin/backup.h"
#include "admin/extract.h"

void TAdminModule::ShowBackup() {
    ::ShowBackup();
}

void TAdminModule::ShowAudit() {
    ::ShowAudit();
}

void TAdminModule::ShowExtractRecords() {
    ::ShowExtractRecords();
}

void InstallAdmin() {
    static TAdminModule module;
    InstallAdminNeighbour(&module);
}
