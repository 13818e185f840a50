/*
 * Supplies the data layer's fallback answers and the switch between them and an installed object.
 * Callers go through DataDmNeighbour, which picks the target anew on each call, so a reference
 * kept from before an install still points to the old one. Failures leave their text in
 * LastJixError, and the database number is read from install.ini each time.
 */
#include "data/dm_seam.h"

#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "shell/dlg_status.h"

namespace {

constexpr const char* kInstallSection = "install";
constexpr const char* kDatabaseKey = "DatabaseID";

TDataDmNeighbour* gInstalled = nullptr;

} // namespace

void TDataDmNeighbour::ReportTableError(const AnsiString& code, const AnsiString& text) {
    LastJixError = FmtECode(code, text);
    WnStat_Error(LastJixError);
    // Goes through the virtual pair, so an override's own counter is the one raised.
    SetErrorCount(ErrorCount() + 1);
}

int TDataDmNeighbour::InstructorNumber() {
    return Installation.OwnOvuID();
}

int TDataDmNeighbour::DatabaseNumber() {
    const TNetIniFile ini(MeFname("install.ini"));
    const int number = ini.rInt(kInstallSection, kDatabaseKey, 0);
    // A missing entry and a negative one both read as 0, meaning none assigned.
    return number > 0 ? number : 0;
}

bool TDataDmNeighbour::StoreDatabaseNumber(int number) {
    TNetIniFile ini(MeFname("install.ini"));
    ini.wInt(kInstallSection, kDatabaseKey, number);
    ini.UpdateFile();
    // UpdateFile keeps the changed flag when the write failed (after its own message).
    if (!ini.Changed()) return true;
    LastJixError = FmtECode("INI-01", "Unable to write " + ini.FileName());
    return false;
}

TDataDmNeighbour& DataDmNeighbour() {
    static TDataDmNeighbour standIn;
    return gInstalled ? *gInstalled : standIn;
}

void InstallDataDmNeighbour(TDataDmNeighbour* neighbour) {
    // Only the pointer is kept, so the installer still owns the object and must pass null before
    // destroying it.
    gInstalled = neighbour;
}
