// The edit protocol of the table framework: edit, post, delete and append with a silent mode, the rights
// check, the busy cursor, the dataset's events hooked to the object's operations, and the error handlers.

#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "data/dm_tables_util.h"
#include "engine/access/vantor_table.h"
#include "engine/storage/engine_errors.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"

namespace {

constexpr Word kRecordChanged = 8708; // the record was changed or deleted by another user
constexpr Word kRecordLockFailed = 10258;

void DefaultCursor() {
    if (Screen) Screen->SetCursor(crDefault);
}

// Cancels the dataset's edit and refreshes it, ignoring what fails meanwhile.
void CancelAndRefresh(TDataSet* dataSet) {
    try {
        dataSet->Cancel();
        dataSet->Refresh();
    } catch (const std::exception&) {
    }
}

} // namespace

namespace dm_tables_detail {

bool UserCanEdit() {
    return !DbUsers || DbUsers->rCanEdit();
}

AnsiString TableCode(const AnsiString& code, const AnsiString& tableName) {
    return code + "; Table: " + tableName;
}

AnsiString MessageOf(const std::exception& e) {
    return e.what();
}

bool IsEditing(const TDataSet* dataSet) {
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

} // namespace dm_tables_detail

using namespace dm_tables_detail;

TTableApe::TTableApe(const AnsiString& fileName) {
    fTableName = RemoveFileExt(fileName);
}

TTableApe::~TTableApe() {
    try {
        CloseTable();
    } catch (...) {
    }
}

// The operation comes as a plain function rather than a pointer to a member of TDataSet: GCC's vptr
// check of the undefined-behaviour sanitizer miscompiles such a call on a member's object (the table's
// dataset), calling it on a wrong address.
bool TTableApe::RunSilently(bool silent, void (*operation)(TDataSet& dataSet)) {
    bool ok = true;
    fSilent = silent;
    try {
        operation(*fDataSet);
    } catch (const std::exception&) {
        ok = false;
    }
    fSilent = false;
    return ok;
}

bool TTableApe::Edit(bool silent) {
    if (!fDataSet) return false;
    if (IsEditing(fDataSet)) return true;
    return RunSilently(silent, [](TDataSet& dataSet) { dataSet.Edit(); });
}

bool TTableApe::Post(bool silent) {
    if (!fDataSet) return false;
    if (!IsEditing(fDataSet)) return true;
    return RunSilently(silent, [](TDataSet& dataSet) { dataSet.Post(); });
}

bool TTableApe::Delete(bool silent) {
    if (!fDataSet) return false;
    TAutoBusy busy(crHourGlass);
    return RunSilently(silent, [](TDataSet& dataSet) { dataSet.Delete(); });
}

bool TTableApe::AppendNew(bool silent) {
    if (!fDataSet) return false;
    fSilent = silent;
    if (!UserCanEdit()) {
        fDataSet->Cancel();
        LastJixError = "Access Denied";
        if (!silent) AccessDenied(LastJixError);
        return false;
    }
    try {
        fDataSet->Append();
    } catch (const std::exception& e) {
        try {
            fDataSet->Cancel();
        } catch (const std::exception&) {
        }
        LastJixError = FmtECode(TableCode("T-1320", fTableName), MessageOf(e));
        if (!silent && !dynamic_cast<const EAbort*>(&e)) ErrorMsg(LastJixError);
        return false;
    }
    return true;
}

void TTableApe::HookEvents() {
    if (!fDataSet) return;
    if (fEvents) {
        fDataSet->BeforeEdit = [this](TDataSet* d) { BeforeEdit(d); };
        fDataSet->BeforePost = [this](TDataSet* d) { BeforePost(d); };
        fDataSet->BeforeDelete = [this](TDataSet* d) { BeforeDelete(d); };
        fDataSet->AfterEdit = [this](TDataSet* d) { AfterEdit(d); };
        fDataSet->AfterPost = [this](TDataSet* d) { AfterPost(d); };
        fDataSet->AfterCancel = [this](TDataSet* d) { AfterCancel(d); };
        fDataSet->AfterDelete = [this](TDataSet* d) { AfterDelete(d); };
        fDataSet->OnNewRecord = [this](TDataSet* d) { OnNewRecord(d); };
    }
    fDataSet->OnDeleteError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) { OnDeleteError(d, e, a); };
    fDataSet->OnEditError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) { OnEditError(d, e, a); };
    fDataSet->OnPostError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) { OnPostError(d, e, a); };
}

bool TTableApe::CanModify() {
    if (UserCanEdit()) return true;
    if (fDataSet) fDataSet->Cancel();
    LastJixError = "Access Denied";
    if (!fSilent) AccessDenied(LastJixError);
    return false;
}

void TTableApe::ShowBusy() {
    if (Screen && Screen->Cursor() == crDefault) Screen->SetCursor(crHourGlass);
}

void TTableApe::HideBusy() {
    if (Screen && Screen->Cursor() == crHourGlass) Screen->SetCursor(crDefault);
}

void TTableApe::BeforeEdit(TDataSet* /*dataSet*/) {
    if (!CanModify()) DoAbort();
    ShowBusy();
}

void TTableApe::BeforeDelete(TDataSet* /*dataSet*/) {
    if (!CanModify()) DoAbort();
    ShowBusy();
}

void TTableApe::BeforePost(TDataSet* /*dataSet*/) {
    ShowBusy();
}

void TTableApe::AfterEdit(TDataSet* /*dataSet*/) {
    fEditRetried = false;
    // On shared diaries a record held in edit state is posted after a warning.
    DataDmNeighbour().StartEditWatch(this);
    HideBusy();
}

void TTableApe::AfterPost(TDataSet* /*dataSet*/) {
    DataDmNeighbour().StopEditWatch();
    HideBusy();
}

void TTableApe::AfterCancel(TDataSet* /*dataSet*/) {
    DataDmNeighbour().StopEditWatch();
    HideBusy();
}

void TTableApe::AfterDelete(TDataSet* /*dataSet*/) {
    HideBusy();
}

void TTableApe::OnDeleteError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action) {
    if (!fSilent) {
        HandleEngineError(dataSet, e, action);
        return;
    }
    try {
        dataSet->Refresh();
    } catch (const std::exception&) {
    }
    LastJixError = FmtECode("T-1210", e.Message());
    action = daAbort;
    DefaultCursor();
}

bool TTableApe::RetryEditOnNewerRecord(TDataSet* dataSet, EDatabaseError& e) {
    const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&e);
    if (!engineError || engineError->ErrorCode() != kRecordChanged || fEditRetried) return false;
    TField* sidField = dataSet->FindField("SID");
    const AnsiString key = sidField ? sidField->AsString() : AnsiString();
    if (key.empty()) return false;
    // Another computer saved the record since this one read it, and nothing was changed here yet: the
    // edit starts again on the record as it is now, when the record is still there.
    fEditRetried = true;
    CancelAndRefresh(dataSet);
    try {
        if (sidField->AsString() == key || dataSet->Locate("SID", Variant(key), TLocateOptions())) return true;
    } catch (const std::exception&) {
    }
    return false;
}

void TTableApe::OnEditError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action) {
    if (RetryEditOnNewerRecord(dataSet, e)) {
        action = daRetry;
        return;
    }
    fEditRetried = false;
    if (!fSilent) {
        HandleEngineError(dataSet, e, action);
        return;
    }
    LastJixError = e.Message();
    CancelAndRefresh(dataSet);
    fSilent = false;
    action = daAbort;
    DefaultCursor();
}

void TTableApe::OnPostError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action) {
    if (fSilent) {
        LastJixError = FmtECode("T-1230", e.Message());
        fSilent = false;
        dataSet->Cancel();
        action = daAbort;
        DefaultCursor();
        return;
    }
    if (ErrorOC(Format("%s\r\rClick OK to try again\rIf you click Cancel then any changes to the record will be "
                       "lost",
                       {e.Message()}))) {
        action = daRetry;
        return;
    }
    dataSet->Cancel();
    action = daAbort;
    DefaultCursor();
}

void TTableApe::HandleEngineError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action) {
    const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&e);
    const Word code = engineError ? engineError->ErrorCode() : 0;
    if (code == kRecordLockFailed) {
        AnsiString text = Format("Failed to lock record in the table '%s'", {fTableName});
        // The computer that holds the record, where the diary's lock table names it.
        TField* sid = dataSet->FindField("SID");
        const AnsiString holder = sid ? DataNetNeighbour().RecordHolder(sid->AsString()) : AnsiString();
        if (!holder.empty()) text += "\r" + Format("Record is locked by another user (computer: %s)", {holder});
        if (ErrorOC(text)) {
            action = daRetry;
        } else {
            action = daAbort;
            DefaultCursor();
        }
        return;
    }
    if (code == kRecordChanged)
        LastJixError = Format("Record has been changed or deleted by another user in the table '%s'", {fTableName});
    else
        LastJixError = FmtECode("T-1225", e.Message());
    CancelAndRefresh(dataSet);
    ErrorMsg(LastJixError);
    action = daAbort;
    DefaultCursor();
}

bool TTableApe::Refresh() {
    Dat::Refresh(fDataSet);
    return true;
}

bool TTableApe::RefreshNotify() {
    const bool refreshed = Refresh();
    if (refreshed) AfterRefresh();
    return refreshed;
}
