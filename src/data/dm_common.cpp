// The common-tables module and the base of the nine common tables.

#include "data/dm_common.h"

#include <filesystem>
#include <memory>

#include "data/dat.h"
#include "data/dat_copy.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tables_util.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fun.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/threads.h"
#include "shell/dlg_status.h"

using namespace dm_tables_detail;

// Runs the life cycle that the nine common tables share and the module that owns them. Open builds
// a dataset, hooks its events and hands over to the framework's Initialize, whose callbacks import
// old data and build the in-memory lists. OpenView and CloseView pin a table through fShown, which
// turns CloseTable into a no-op while a window shows it. TDMC creates the lists before the tables,
// publishes both through the globals below, and opens, checks, creates and closes the tables as a
// group in the order of Tables().
TDMC* DMC = nullptr;
CTbZip* TbZip = nullptr;
CTbSub* TbSub = nullptr;
CTbTst* TbTst = nullptr;
CTbEma* TbEma = nullptr;
CTbDef* TbDef = nullptr;
CTbRates* TbManu = nullptr;
CTbRates* TbAuto = nullptr;
CTbDiscount* TbDiscLsn = nullptr;
CTbDiscount* TbDiscPls = nullptr;
TRates* RatesManu = nullptr;
TRates* RatesAuto = nullptr;
TDiscount* Discount_Lesn = nullptr;
TDiscount* Discount_Plus = nullptr;

std::function<void(DWord)> CommonPause = [](DWord milliseconds) { Sleep(milliseconds); };

namespace {

// The folder of the common tables database.
AnsiString CommonFolder() {
    // The directory of the session's open database wins; the configured CommonTables serves only
    // while there is no session, no database or no directory.
    if (SESN && SESN->DBcommon && !SESN->DBcommon->Directory().empty()) return LinuxPath(SESN->DBcommon->Directory());
    return CommonTables;
}

} // namespace

// ---------------------------------------------------------------------------------------------- CTbCommon

CTbCommon::CTbCommon(TDataSource* dataSource, const AnsiString& tableName)
    : TTableApe(tableName), fDataSource(dataSource) {
    fEvents = true;
}

// Builds the dataset object and its fields but does not open it; the callers do that. Without a
// session it falls back to a local VANTOR table with empty session and database names.
bool CTbCommon::CreateDataset() {
    TComponent* owner = DMC;
    TVANTORTable* table = Dat::TableCreate(owner, SESN ? SESN->GetDatabaseType() : dtVANTOR);
    if (!table) return false;
    fDataSet = table;
    table->SetName(GetUniqueName(owner, ClassNameOf(*this)));
    table->SetSessionName(SESN ? SESN->GetSessionName() : AnsiString());
    table->SetDatabaseName(SESN && SESN->DBcommon ? SESN->DBcommon->DatabaseName() : AnsiString());
    table->SetTableName(fTableName);
    DefineFields();
    return true;
}

// A shown table answers true whatever mode is asked: shown in mode 1, Open(0) leaves it in mode 1
// with the notify it already has. Reload relies on this.
bool CTbCommon::Open(Byte mode, TCommonNotify notify) {
    if (fDataSet) {
        // A shown table stays as its window opened it.
        if (mode == fMode || fShown) return true;
        CloseTable();
    }
    // Set only after the CloseTable above, which resets both the mode and the notify.
    fMode = mode;
    fNotify = std::move(notify);
    if (!CreateDataset()) return false;
    if (mode != 0) DefineCalcFields();
    HookEvents();
    return Initialize();
}

bool CTbCommon::CreateTableFile() {
    if (fDataSet) CloseTable();
    bool ok = CreateDataset();
    if (ok) {
        HookEvents();
        // The && keeps OpenTable from running on a file that was not created; a failure of any
        // step ends in the single report below.
        ok = Dat::CreateTable(fDataSet, TableVersionMajor, TableVersionMinor, GetUUID()) && OpenTable();
    }
    if (!ok) DataDmNeighbour().ReportTableError("C-1010", LastJixError);
    return ok;
}

// The early return lets CloseAll, Reload and VerifyCommonTables call this without taking the
// dataset from a window. CloseView therefore clears fShown first.
void CTbCommon::CloseTable() {
    if (fShown) return;
    TTableApe::CloseTable();
    fMode = 0;
    fNotify = nullptr;
}

// The flag keeps repeated opens from walking the rows again; later changes reach the lists through
// CloseView and Reload.
bool CTbCommon::CheckAndRepair() {
    if (!TTableApe::CheckAndRepair()) return false;
    if (!fListsLoaded) {
        LoadMemoryLists();
        fListsLoaded = true;
    }
    return true;
}

void CTbCommon::AfterCreate() {
    const DWord start = GetTickCount();
    WnStat_Add(Format("Importing %s Table", {fTableName}));
    ImportOldData();
    // A quick import still leaves its line on screen long enough to be read.
    if (GetTickCount() - start < 1000) {
        // Adds 3 x 150 = 450 ms, so an import that took 200 ms shows its line for about 650 ms.
        for (int step = 0; step < 3; ++step) {
            WnStat_AddPosition(1);
            CommonPause(150);
        }
    }
}

// Like AfterDelete, marks the rows as changed so that CloseView knows the lists are out of date.
void CTbCommon::AfterPost(TDataSet* dataSet) {
    TTableApe::AfterPost(dataSet);
    fChanged = true;
}

void CTbCommon::AfterDelete(TDataSet* dataSet) {
    TTableApe::AfterDelete(dataSet);
    fChanged = true;
}

void CTbCommon::OpenView(Byte mode, TCommonNotify notify) {
    fChanged = false;
    // Must come before fShown is set, because CloseTable does nothing on a shown table and the old
    // mode would stay.
    if (fDataSet && mode != fMode && !fShown) CloseTable();
    fShown = true;
    Open(mode, std::move(notify));
    if (fDataSource) fDataSource->SetDataSet(fDataSet);
}

// The order matters: the pending edit is posted first, as that can set fChanged; the lists are
// rebuilt while the dataset is still open; and fShown is cleared before CloseTable, which would
// otherwise return at once.
void CTbCommon::CloseView() {
    if (fDataSet) Post(false);
    if (fChanged) LoadMemoryLists();
    if (fDataSource) fDataSource->SetDataSet(nullptr);
    fShown = false;
    fChanged = false;
    CloseTable();
}

// A shown table is refreshed in place, since Open and CloseTable both leave it alone; one that is
// not shown is opened just for the rebuild. The controls are disabled so that the window does not
// follow the walk over the rows.
void CTbCommon::Reload() {
    if (fShown && fDataSet) fDataSet->DisableControls();
    if (Open(0)) {
        LoadMemoryLists();
        if (fShown && fDataSet) Dat::Refresh(fDataSet);
    }
    if (fShown && fDataSet) fDataSet->EnableControls();
    CloseTable();
}

bool CTbCommon::CsvExchange(const AnsiString& folder, bool import) {
    auto* table = dynamic_cast<TVANTORTable*>(fDataSet);
    if (!table) return false;
    const AnsiString file = AddSlash(folder) + fTableName + ".csv";
    // A server's table would write its file on the server: it is copied here first and exported from
    // the copy, which goes again afterwards.
    AnsiString work;
    try {
        if (import) {
            // Import and both exports use the same separators and date and time formats; change
            // them together, or exported files no longer read back.
            table->ImportTable(file, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss.zzz ampm", '.');
        } else if (Dat::IsSessionRemote(table)) {
            if (!Dat::GetPrivateDir(work)) throw Exception(LastJixError);
            // From here work names the scratch subfolder, so the remove_all calls delete that and
            // not the whole private directory.
            work = AddSlash(work) + "export." + fTableName;
            std::filesystem::remove_all(std::string(ToOSPath(work)));
            if (!ForceDirectories(work)) throw Exception("Cannot create the folder " + work);
            Dat::CopyTableToFolder(Dat::GetSessionName(table), Dat::GetDatabaseName(table), fTableName, work);
            // Has no owner, so the unique_ptr frees it. That happens at the end of this block or
            // on an exception, in both cases before the folder is removed.
            std::unique_ptr<TVANTORTable> copy(Dat::TableCreate(nullptr, dtVANTOR));
            copy->SetTableName(AddSlash(work) + fTableName);
            copy->SetReadOnly(true);
            copy->Open();
            copy->ExportTable(file, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss.zzz ampm", '.');
            copy->Close();
        } else {
            table->ExportTable(file, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss.zzz ampm", '.');
        }
    } catch (const std::exception& e) {
        LastJixError = FmtECode(TableCode("C-1020", fTableName), MessageOf(e));
        if (!work.empty()) std::filesystem::remove_all(std::string(ToOSPath(work)));
        return false;
    }
    if (!work.empty()) std::filesystem::remove_all(std::string(ToOSPath(work)));
    if (import) Dat::Refresh(fDataSet);
    return true;
}

void CTbCommon::RestorePosition(const TBookmark& mark) {
    try {
        if (fDataSet && !mark.empty() && fDataSet->BookmarkValid(mark)) fDataSet->GotoBookmark(mark);
    } catch (const std::exception&) {
    }
}

// After a failed set or post the new row is cancelled, so the dataset is not left in the middle of
// an insert.
bool CTbCommon::AppendRow(const std::function<void()>& set) {
    if (!AppendNew(true)) return false;
    try {
        set();
    } catch (const std::exception& e) {
        LastJixError = MessageOf(e);
        Dat::Cancel(fDataSet);
        return false;
    }
    if (Post(true)) return true;
    Dat::Cancel(fDataSet);
    return false;
}

// ---------------------------------------------------------------------------------------------- TDMC

TDMC::TDMC(TComponent* owner) : TComponent(owner) {
    SetName("DMC");
    auto source = [this](const char* name) {
        // Owned by the module, which frees the data sources itself; the destructor does not delete
        // them.
        auto* ds = new TDataSource(this);
        ds->SetName(name);
        return ds;
    };
    DsZip = source("DsZip");
    DsSub = source("DsSub");
    DsTst = source("DsTst");
    DsEma = source("DsEma");
    DsDef = source("DsDef");
    DsManu = source("DsManu");
    DsAuto = source("DsAuto");
    DsDiscLsn = source("DsDiscLsn");
    DsDiscPls = source("DsDiscPls");
    DMC = this;
    // The lists come before the tables because each rates and discount table points to one of
    // them.
    RatesManu = new TRates(RatesManuFile);
    RatesAuto = new TRates(RatesAutoFile);
    Discount_Lesn = new TDiscount(DiscountLesnFile);
    Discount_Plus = new TDiscount(DiscountPlusFile);
    TbZip = new CTbZip(DsZip);
    TbSub = new CTbSub(DsSub);
    TbTst = new CTbTst(DsTst);
    TbEma = new CTbEma(DsEma);
    TbDef = new CTbDef(DsDef);
    TbManu = new CTbRates(DsManu, RatesManuFile);
    TbAuto = new CTbRates(DsAuto, RatesAutoFile);
    TbDiscLsn = new CTbDiscount(DsDiscLsn, DiscountLesnFile);
    TbDiscPls = new CTbDiscount(DsDiscPls, DiscountPlusFile);
}

TDMC::~TDMC() {
    try {
        CloseAll();
    } catch (...) {
    }
    // Shown tables close too when the module goes.
    for (CTbCommon* table : Tables()) {
        // CloseAll skipped these. A changed table rebuilds its list here, so the lists may be
        // deleted only after this loop.
        if (table && table->Shown()) table->CloseView();
    }
    delete TbDiscPls;
    delete TbDiscLsn;
    delete TbAuto;
    delete TbManu;
    delete TbDef;
    delete TbEma;
    delete TbTst;
    delete TbSub;
    delete TbZip;
    TbZip = nullptr;
    TbSub = nullptr;
    TbTst = nullptr;
    TbEma = nullptr;
    TbDef = nullptr;
    TbManu = TbAuto = nullptr;
    TbDiscLsn = TbDiscPls = nullptr;
    delete RatesManu;
    delete RatesAuto;
    delete Discount_Lesn;
    delete Discount_Plus;
    RatesManu = RatesAuto = nullptr;
    Discount_Lesn = Discount_Plus = nullptr;
    // Leaves the global alone when another module has taken it over.
    if (DMC == this) DMC = nullptr;
}

std::array<CTbCommon*, 9> TDMC::Tables() const {
    return {TbZip, TbSub, TbTst, TbEma, TbDef, TbManu, TbAuto, TbDiscLsn, TbDiscPls};
}

// Tables opened before a failure stay open; VerifyCommonTables closes them afterwards, except
// Postcodes.
bool TDMC::OpenAll() {
    for (CTbCommon* table : Tables())
        if (!table->Open(0)) return false;
    return true;
}

void TDMC::CloseAll() {
    const auto tables = Tables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        if (*it) (*it)->CloseTable();
    if (RatesManu) RatesManu->Clear();
    if (RatesAuto) RatesAuto->Clear();
    if (Discount_Lesn) Discount_Lesn->Clear();
    if (Discount_Plus) Discount_Plus->Clear();
}

// Each absent table overwrites missing: with only the third and fifth absent, the result is 2 and
// missing names the fifth. With none present it holds the ninth name, but VerifyCommonTables
// passes it on only for 2.
int TDMC::CountMissingTables(const AnsiString& folder, AnsiString& missing) const {
    missing.clear();
    int present = 0;
    for (CTbCommon* table : Tables()) {
        if (Dat::TableExists(AddSlash(folder) + table->TableName()))
            ++present;
        else
            missing = table->TableName();
    }
    if (present == 0) return 1;
    return missing.empty() ? 0 : 2;
}

bool TDMC::VerifyCommonTables() {
    AnsiString missing;
    switch (CountMissingTables(CommonFolder(), missing)) {
    case 1:
        // A refusal returns before any table is opened or created.
        if (!DataNetNeighbour().BeginExclusive(ekConvert, AnsiString())) return false;
        break;
    case 2:
        if (!DataNetNeighbour().BeginExclusive(ekTableMissing, missing)) return false;
        break;
    default:
        break;
    }
    const bool ok = OpenAll();
    // Runs even when OpenAll failed. Unlike CloseAll it leaves the lists filled, so lookups go on
    // working with the tables closed.
    for (CTbCommon* table : Tables())
        if (table != TbZip) table->CloseTable();
    return ok;
}

bool TDMC::CreateCommonTables() {
    for (CTbCommon* table : Tables())
        if (!table->CreateTableFile()) return false;
    return true;
}

bool TDMC::PrepareCommonFolder() {
    AnsiString folder = CommonTables;
    if (DirectoryExists(folder)) {
        bool any = false;
        for (CTbCommon* table : Tables())
            any = any || Dat::TableExists(AddSlash(folder) + table->TableName());
        if (!any) return true;
    }
    // Reached when the folder does not exist or already holds at least one common table, so new
    // files never land among existing ones.
    if (!GetUniqueDirectory(folder)) {
        ErrorMsg(LastJixError);
        return false;
    }
    if (!ForceDirectory(folder)) {
        ErrorMsg(LastJixError);
        return false;
    }
    // Changed only once the new folder exists; a failure above keeps the old setting.
    CommonTables = folder;
    if (Lif) Lif->wStr("dir", "Common Tables", folder);
    return true;
}
