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

TDataDmNeighbour::TDataDmNeighbour() {
    static const char* const names[DiaryTableCount] = {"Instructors", "Pupils",    "Lessons",
                                                       "Groups",      "Invoices",  "Memo",
                                                       "Franchise",   "Expenses",  "Schedule"};
    static const char prefixes[DiaryTableCount] = {'T', 'P', 'L', 'G', 'I', 'M', 'F', 'E', 'S'};
    for (int i = 0; i < DiaryTableCount; ++i) {
        fTables[std::size_t(i)].Name = names[i];
        fTables[std::size_t(i)].KeyPrefix = prefixes[i];
    }
}

TDiaryTableEntry& TDataDmNeighbour::DiaryTable(int number) {
    static TDiaryTableEntry none;
    if (number < 0 || number >= DiaryTableCount) {
        none = TDiaryTableEntry{};
        return none;
    }
    return fTables[std::size_t(number)];
}

TDiaryTableEntry* TDataDmNeighbour::FindDiaryTableEntryByCode(char letter) {
    for (int i = 0; i < DiaryTableCount; ++i) {
        TDiaryTableEntry& entry = DiaryTable(i);
        if (entry.KeyPrefix == letter) return &entry;
    }
    return nullptr;
}

void TDataDmNeighbour::ReportTableError(const AnsiString& code, const AnsiString& text) {
    LastJixError = FmtECode(code, text);
    WnStat_Error(LastJixError);
    SetErrorCount(ErrorCount() + 1);
}

int TDataDmNeighbour::InstructorNumber() {
    return Installation.OvuID;
}

int TDataDmNeighbour::DatabaseNumber() {
    const TNetIniFile ini(MeFname("install.ini"));
    const int number = ini.rInt(kInstallSection, kDatabaseKey, 0);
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
    gInstalled = neighbour;
}
