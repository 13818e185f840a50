// The main data module's layers below the disk operations: the module with its sources and references,
// the table objects of the open diary, the bookmarks, and the reopen and refresh of the whole module.

#include "data/dm_data.h"

#include <exception>

#include "data/dat.h"
#include "data/dm_common.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/dm_week_rows.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/messages.h"
#include "shell/codeprint.h"
#include "shell/dlg_status.h"

// Set in the body of TDM's constructor, after all the layers below have been built, and cleared
// first thing in its destructor. Code that runs while the layers or their modules are being
// created or destroyed therefore finds null here and has to cope with it.
TDM* DM = nullptr;

// The table objects of the open diary.
OTbOvu* TbOvu = nullptr;
OTbPup* TbPup = nullptr;
OTbLsn* TbLsn = nullptr;
OTbGrp* TbGrp = nullptr;
OTbInv* TbInv = nullptr;
ETbMem* TbMem = nullptr;
ETbFra* TbFra = nullptr;
ETbExp* TbExp = nullptr;
OTbSch* TbSch = nullptr;
// LkPUL and DuGIN are opened and freed with the tables, but CreateDiaryTables makes no files for
// them.
RLkPUL* LkPUL = nullptr;
TDuGIN* DuGIN = nullptr;

namespace {

// The owner frees the source, so nobody else may delete it.
TDataSource* MakeSource(TComponent* owner, const char* name) {
    auto* source = new TDataSource(owner);
    source->SetName(name);
    return source;
}

// Null when there is no owner, no component of that name, or one of another type; users of the
// result must test it.
template <class T> T* OwnerPart(TComponent* owner, const char* name) {
    return owner ? dynamic_cast<T*>(owner->FindComponent(name)) : nullptr;
}

// Takes the pointer by reference so that the global itself becomes null. A null pointer is
// accepted, which lets FreeTables run after a partly finished open or twice in a row.
template <class T> void FreeGlobal(T*& table) {
    delete table;
    table = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------- TDM_Base

TDM_Base::TDM_Base(TComponent* owner) : TDataModule(owner) {
    SetName("DM_Base");
    DsOvu = MakeSource(this, "DsOvu");
    DsPup = MakeSource(this, "DsPup");
    DsLsn = MakeSource(this, "DsLsn");
    DsGrp = MakeSource(this, "DsGrp");
    DsInv = MakeSource(this, "DsInv");
    DsGin = MakeSource(this, "DsGin");
    DsMem = MakeSource(this, "DsMem");
    DsFra = MakeSource(this, "DsFra");
    DsExp = MakeSource(this, "DsExp");
    DsSch = MakeSource(this, "DsSch");
    PreventEditPopup = new TPopupMenu(this);
    PreventEditPopup->SetName("PreventEditPopup");
    AutoSaveTimer = new TTimer(this);
    AutoSaveTimer->SetName("AutoSaveTimer");
    // The timer stays off until an edit watch needs it.
    AutoSaveTimer->SetEnabled(false);
    AutoSaveTimer->SetOnTimer([this](TObject* sender) { AutoSaveTimerTimer(sender); });

    // The main window's parts; a grid that is not the diary (an empty panel) is left alone.
    Diary = OwnerPart<TMiniDiary>(owner, "Diary");
    OvuActv = OwnerPart<TImage>(owner, "OvuActv");
    OvuConn = OwnerPart<TImage>(owner, "OvuConn");
    PupIcon = OwnerPart<TImage>(owner, "PupIcon");
    OvuCombo = OwnerPart<TfcEditEllipsis>(owner, "OvuCombo");
    PupCombo = OwnerPart<TfcEditEllipsis>(owner, "PupCombo");
    for (TfcEditEllipsis* bar : {OvuCombo, PupCombo})
        if (bar) bar->SetPopupMenu(PreventEditPopup);

    Druid = new TDruid();
    SESN = new TSESN(this);
    DMC = new TDMC(this);
    DMF = new TDMF(this);
    ExchangeOptions(true);
    // Comes after the session, common-tables and filter modules, which exist by the time the
    // neighbour creates its own.
    DataNetNeighbour().CreateModules(this);
}

TDM_Base::~TDM_Base() {
    // The watch may still point at a table and show its hint, so it ends before anything is taken
    // down.
    StopEditWatch();
    ExchangeOptions(false);
    // The tables are freed already; the session the LAN and lock modules use goes with the owned modules.
    DataNetNeighbour().FreeModules();
    delete Druid;
    Druid = nullptr;
    // ~TDM has normally cleared DM by now; this makes sure that no pointer to a destroyed module
    // remains.
    if (DM && static_cast<TDM_Base*>(DM) == this) DM = nullptr;
}

bool TDM_Base::IsDiaryOpen() {
    return TbOvu && TbOvu->DataSet() && TbOvu->DataSet()->Active();
}

TDatabaseType TDM_Base::GetDatabaseType() {
    return IsDiaryOpen() ? TDatabaseType(Dat::GetTbType(TbOvu->DataSet())) : dtNone;
}

int TDM_Base::GetNameOrder() {
    return OrderBy ? 1 : 0;
}

void TDM_Base::Notify(int notice) {
    // An owner that is not a control gets no notice.
    if (auto* window = dynamic_cast<TControl*>(Owner())) window->Perform(UM_DIARYNOTICE, WPARAM(notice), 0);
}

// ---------------------------------------------------------------------------------------------- TDM_Tables

TDM_Tables::~TDM_Tables() {
    // An exception leaving a destructor would end the program, so whatever fails while writing the
    // record or freeing the tables is swallowed here.
    try {
        if (!ReLogOn && Lif) {
            Lif->wStr("db", "host", SESN ? SESN->ServerAddressToKeep() : AnsiString());
            Lif->wStr("db", "fold", SESN ? SESN->GetDiaryName() : AnsiString());
            // Must come before FreeTables, which deletes the tables these values are read from.
            // With no diary open, the instructor and pupil entries keep their earlier values.
            if (IsDiaryOpen()) {
                Lif->wInt("db", "ovu", TbOvu->OvuID->AsInteger());
                Lif->wStr("db", "pup", TbPup ? TbPup->CurrentPupSID() : AnsiString());
            }
        }
        // Runs during a re-log-on as well, when only the record is skipped. The sources and bars
        // it touches belong to TDM_Base, whose destructor runs after this one.
        FreeTables();
    } catch (...) {
    }
}

bool TDM_Tables::OpenTables() {
    try {
        // Before any table opens: a diary made before the Groups week index gets it here.
        AddGroupsWeekIndex();
        // These assignments overwrite the globals, so tables from an earlier open must have been
        // freed first. All objects exist before the first one opens.
        TbOvu = new OTbOvu();
        TbPup = new OTbPup();
        TbLsn = new OTbLsn();
        TbGrp = new OTbGrp();
        LkPUL = new RLkPUL();
        TbInv = new OTbInv();
        DuGIN = new TDuGIN();
        TbMem = new ETbMem();
        TbFra = new ETbFra();
        TbExp = new ETbExp();
        TbSch = new OTbSch();
        // A failure returns with the objects still in the globals, some of them open; FreeTables
        // has to clear them away.
        for (TTableBase* table : std::array<TTableBase*, 11>{TbOvu, TbPup, TbLsn, TbGrp, LkPUL, TbInv, DuGIN, TbMem,
                                                              TbFra, TbExp, TbSch})
            if (!table->Open(true, "")) return false;
        // Bound last, so controls on these sources see no dataset of a diary that opened only in
        // part.
        TbOvu->SetDataSource(DsOvu);
        TbPup->SetDataSource(DsPup);
        TbLsn->SetDataSource(DsLsn);
        TbGrp->SetDataSource(DsGrp);
        TbInv->SetDataSource(DsInv);
        DuGIN->SetDataSource(DsGin);
        TbMem->SetDataSource(DsMem);
        TbFra->SetDataSource(DsFra);
        TbExp->SetDataSource(DsExp);
        TbSch->SetDataSource(DsSch);
        return true;
    } catch (const std::exception& e) {
        ReportTableError("DM-0304", e.what());
        return false;
    }
}

void TDM_Tables::FreeTables() {
    if (OvuCombo) {
        OvuCombo->SetText("");
        OvuCombo->SetTag(0);
    }
    if (PupCombo) PupCombo->SetText("");
    // Goes before UnregisterDiaryTables, while the registry entries still refer to live tables.
    FreeDiaryTableHelpers();
    // The registry's copies of the globals would point at freed objects.
    UnregisterDiaryTables();
    DataNetNeighbour().EndExclusive();
    if (DMF) DMF->CloseAllLists();
    // Detaches the sources before the datasets go; otherwise bound controls would be left with
    // pointers to deleted objects.
    for (TDataSource* source : {DsOvu, DsPup, DsLsn, DsGrp, DsInv, DsGin, DsMem, DsFra, DsExp, DsSch})
        source->SetDataSet(nullptr);
    FreeGlobal(TbSch);
    FreeGlobal(TbExp);
    FreeGlobal(TbFra);
    FreeGlobal(TbMem);
    FreeGlobal(DuGIN);
    FreeGlobal(TbInv);
    FreeGlobal(LkPUL);
    FreeGlobal(TbGrp);
    FreeGlobal(TbLsn);
    FreeGlobal(TbPup);
    FreeGlobal(TbOvu);
    // The common tables, lock table and counter file close only after the diary's own tables,
    // which may still use them while they are being destroyed.
    if (DMC) DMC->CloseAll();
    DataNetNeighbour().CloseLockTable();
    if (Druid) Druid->CloseCounterFile();
    // Messages waiting in the queue are handled now, when the globals are null and IsDiaryOpen
    // answers false.
    Application->ProcessMessages();
}

// Fills the same globals as OpenTables but opens nothing, and leaves the objects there for
// FreeTables.
bool TDM_Tables::CreateDiaryTables() {
    bool result = true;
    try {
        TbOvu = new OTbOvu();
        TbPup = new OTbPup();
        TbLsn = new OTbLsn();
        TbGrp = new OTbGrp();
        TbInv = new OTbInv();
        TbMem = new ETbMem();
        TbFra = new ETbFra();
        TbExp = new ETbExp();
        TbSch = new OTbSch();
        for (TTableBase* table :
             std::array<TTableBase*, 9>{TbOvu, TbPup, TbLsn, TbGrp, TbInv, TbMem, TbFra, TbExp, TbSch}) {
            // One failed file does not stop the loop, but an exception does: the files after it
            // are then not made.
            if (!table->CreateTableFile()) {
                WnStat_Error(LastJixError);
                result = false;
            }
        }
    } catch (const std::exception& e) {
        result = false;
        WnStat_Error(FmtECode("DM-0305", e.what()));
    }
    return result;
}

void TDM_Tables::ReportTableError(const AnsiString& code, const AnsiString& message) {
    // The message may be LastJixError itself, as ReportError in the common tables passes it. That
    // works because FmtECode builds the complete text before the assignment replaces it.
    LastJixError = FmtECode(code, message);
    WnStat_Error(LastJixError);
    SetTag(Tag() + 1);
}

void TDM_Tables::RefreshDateFormats() {
    TAutoBusy busy(crHourGlass);
    // The new format must be in place before the fields below take it over.
    InitDateFormat();
    for (TTableBase* table : std::array<TTableBase*, 11>{TbOvu, TbPup, TbLsn, TbGrp, LkPUL, TbInv, DuGIN, TbMem, TbFra,
                                                          TbExp, TbSch})
        if (table && table->DataSet()) Dat::RefreshFieldsDateFormat(table->DataSet(), dfSmall);
    if (DMF) DMF->RefreshDateFormats();
}

// ---------------------------------------------------------------------------------------------- TDM

TDM::TDM(TComponent* owner) : TDM_Backup(owner) {
    // The first module created keeps the global; a second one does not replace it.
    if (!DM) DM = this;
}

TDM::~TDM() {
    // The lower layers free the tables next, and events delivered meanwhile (the main window losing the
    // focus as the program closes) reach the data module through DM: from here on there is no whole data
    // module to answer them.
    if (DM == this) DM = nullptr;
}

void TDM::ShowRemoteChanges() {
    if (!IsDiaryOpen() || !Diary || !TbLsn || !TbGrp) return;
    // One stale table of the two is enough; with neither stale, the week on screen is left alone
    // and nothing is read.
    if (!((TbLsn->ViewFlags() | TbGrp->ViewFlags()) & vfStale)) return;
    // Both tables are brought up to date before the diary loads, so the week is built from fresh
    // rows.
    TbGrp->RefreshIfStale();
    TbLsn->RefreshIfStale();
    Diary->LoadWeekData();
}

void TDM::RefreshAllTables() {
    TAutoBusy busy(crHourGlass);
    if (!IsDiaryOpen()) return;
    TbOvu->RefreshNotify();
    TbPup->RefreshNotify();
    // The pupil is selected again before the remaining tables refresh, the instructor only after
    // all of them, so that selection works on current rows throughout.
    TbPup->ReselectPupil();
    for (TTableBase* table : std::array<TTableBase*, 9>{TbLsn, TbGrp, LkPUL, TbInv, DuGIN, TbMem, TbFra, TbExp, TbSch})
        if (table && table->DataSet()) table->RefreshNotify();
    TbOvu->ReselectInstructor();
}
