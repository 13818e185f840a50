/*
 * Passes each call of the shell's admin interface on to the free function of the same name, with
 * its arguments and result unchanged; the module keeps no state of its own.
 */
#include "admin/admin_module.h"

#include "admin/audit.h"
#include "admin/backup.h"
#include "admin/extract.h"
#include "admin/import14.h"
#include "admin/import_prev.h"
#include "admin/pbm.h"
#include "admin/postcodes.h"

// The leading :: matters here and in the methods below: without it the name would find the member,
// which would call itself without end.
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

bool TAdminModule::HasOlderData() {
    return ::HasOlderData();
}

AnsiString TAdminModule::ImportPrevDiary() {
    return ::ImportPrevDiary();
}

void TAdminModule::ShowPostCodes(const AnsiString& preset) {
    ::ShowPostCodes(preset);
}

void TAdminModule::LoadPrivateBuildModule(TMenuItem* item) {
    ::LoadPrivateBuildModule(item);
}

void TAdminModule::UnloadPrivateBuildModule() {
    ::UnloadPrivateBuildModule();
}

TAdminNeighbour::TPbmAbout TAdminModule::PbmAbout() {
    return ::PbmAbout();
}

AnsiString TAdminModule::PlugInAccountName() {
    return ::PlugInAccountName();
}

int TAdminModule::PbmFieldCount(TPbmTable table) {
    return ::PbmFieldCount(table);
}

const TPbmFieldDescription* TAdminModule::PbmFieldDesc(TPbmTable table, int index) {
    return ::PbmFieldDesc(table, index);
}

void InstallAdmin() {
    // Built on the first call and kept until the program exits, so the pointer handed over stays
    // valid.
    static TAdminModule module;
    InstallAdminNeighbour(&module);
}
