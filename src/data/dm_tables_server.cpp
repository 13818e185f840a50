// The upper layers of the table framework: refreshes of shown tables (TServerTable), audit records
// (TAuditTable), change records for the other diaries (TNetTable) and the remembered period
// (TPeriodTable).

#include <vector>

#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "data/dm_tables_util.h"
#include "data/druid.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_windows.h"
#include "foundation/im.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/prnstr.h"

using namespace dm_tables_detail;

namespace {

std::vector<AnsiString> SplitValues(const AnsiString& text) {
    std::vector<AnsiString> values;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(RecFieldSep, start)) != AnsiString::npos; start = at + 1)
        values.push_back(text.substr(start, at - start));
    values.push_back(text.substr(start));
    return values;
}

// Whether two value texts of the same row are equal apart from the version field, which every post
// raises: a post that changed nothing else is no change.
bool SameApartFromVersion(TDataSet* dataSet, TField* version, const AnsiString& a, const AnsiString& b) {
    if (a == b) return true;
    const std::vector<AnsiString> left = SplitValues(a), right = SplitValues(b);
    if (left.size() != right.size()) return false;
    int skip = -1;
    for (int i = 0, data = 0; version && i < dataSet->FieldCount(); ++i) {
        if (dataSet->Fields(i)->FieldKind() != fkData) continue;
        if (dataSet->Fields(i) == version) skip = data;
        ++data;
    }
    for (std::size_t i = 0; i < left.size(); ++i)
        if (int(i) != skip && left[i] != right[i]) return false;
    return true;
}

// The current SID of a table, empty without one.
AnsiString CurrentSID(TTableBase& table) {
    TDataSet* dataSet = table.DataSet();
    TField* sid = table.SIDField ? table.SIDField : (dataSet ? dataSet->FindField("SID") : nullptr);
    return sid ? sid->AsString() : AnsiString();
}

} // namespace

// ---------------------------------------------------------------------------------------------- TServerTable

bool TServerTable::Refresh() {
    if (fBulkUpdate || IsEditing(fDataSet)) {
        fViewFlags |= vfDeferred;
        return false;
    }
    if (!fDataSet || !fDataSet->Active()) return false;
    const TCursor saved = Screen ? Screen->Cursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    fDataSet->DisableControls();
    bool controlsOn = false;
    const AnsiString sid = CurrentSID(*this);
    const TBookmark position = fDataSet->GetBookmark();
    try {
        fDataSet->Refresh();
        LocateSID(sid);
        fDataSet->EnableControls();
        controlsOn = true;
        fViewFlags &= Word(~(vfStale | vfDeferred));
        BuildLookup();
    } catch (...) {
        // A refresh that fails midway leaves the table as the user had it: on its record, with its
        // controls and the cursor back.
        try {
            if (!position.empty() && fDataSet->Active() && fDataSet->BookmarkValid(position))
                fDataSet->GotoBookmark(position);
        } catch (...) {
        }
        if (!controlsOn) fDataSet->EnableControls();
        if (Screen) Screen->SetCursor(saved);
        throw;
    }
    if (Screen) Screen->SetCursor(saved);
    return true;
}

void TServerTable::SetViewFlags(Word bits, bool set) {
    if (set)
        fViewFlags |= bits;
    else
        fViewFlags &= Word(~bits);
}

void TServerTable::RefreshOrMarkStale() {
    if (fViewFlags & vfShown)
        RefreshNotify();
    else
        fViewFlags |= vfStale;
}

void TServerTable::RefreshOnRemoteChange(TDateTime date) {
    // The week is redrawn while the main window shows it, also behind another program's window (the
    // other computer's lesson shows up while the user looks on); only a window of this program that waits
    // for an answer over it keeps the week as it is until the main window comes to the front again.
    const bool inFront = IsMainFormForeground() || !IsAnyModals();
    TMiniDiary* diary = DataDmNeighbour().Diary();
    const bool shown = diary && diary->IsDateDisplayed(date);
    const bool refreshed = RefreshNotify();
    if (inFront && shown && refreshed)
        diary->LoadWeekData();
    else
        fViewFlags |= vfStale;
}

bool TServerTable::RefreshIfStale() {
    return (fViewFlags & vfStale) ? RefreshNotify() : false;
}

bool TServerTable::RefreshIfPending() {
    return (fViewFlags & vfShown) && (fViewFlags & vfDeferred) ? RefreshNotify() : false;
}

void TServerTable::AfterEdit(TDataSet* dataSet) {
    TLookupTable::AfterEdit(dataSet);
    // Only a user's change: the program's own silent edits are short and hold nothing by name.
    if (fSilent || fBulkUpdate || DataDmNeighbour().NoTracking()) return;
    ReleaseEditHold();
    fEditHold = CurrentSID(*this);
    if (!fEditHold.empty()) DataNetNeighbour().HoldForEdit(fEditHold);
}

void TServerTable::AfterCancel(TDataSet* dataSet) {
    TLookupTable::AfterCancel(dataSet);
    ReleaseEditHold();
}

void TServerTable::ReleaseEditHold() {
    if (fEditHold.empty()) return;
    const AnsiString key = fEditHold;
    fEditHold.clear();
    DataNetNeighbour().ReleaseEdit(key);
}

void TServerTable::AfterPost(TDataSet* dataSet) {
    ReleaseEditHold();
    TLookupTable::AfterPost(dataSet);
    if (!RefreshIfPending()) AfterRefresh();
    if (!fBulkUpdate) BroadcastChange();
}

void TServerTable::AfterDelete(TDataSet* dataSet) {
    ReleaseEditHold();
    TLookupTable::AfterDelete(dataSet);
    AfterRefresh();
    if (!fBulkUpdate) BroadcastChange();
}

// ---------------------------------------------------------------------------------------------- TAuditTable

void TAuditTable::CreateHelpers() {
    TServerTable::CreateHelpers();
    if (fEvents) fAudit = std::make_unique<TAudit>(fDataSet, fKeyPrefix);
}

void TAuditTable::CloseTable() {
    TServerTable::CloseTable();
    fAudit.reset();
}

void TAuditTable::AfterPost(TDataSet* dataSet) {
    TServerTable::AfterPost(dataSet);
    if (!fAudit) return;
    // The first post through the object is always audited, later ones only when a value changed; a new
    // record always is (the values before an edit belong to another record then, and reading the posted
    // values back only to compare them costs a formatting of every field).
    if (fChangeKind != 'N' && !fLastChangeRecord.empty() &&
        SameApartFromVersion(dataSet, VERField ? VERField : dataSet->FindField("VER"),
                             Netrec::GetRecordValues(dataSet), fValuesBeforeEdit))
        return;
    fLastChangeRecord = fAudit->FmtAudiRecord(fChangeKind, DataDmNeighbour().AuditAuthor());
    fAudit->SaveAuditRec(fLastChangeRecord);
}

void TAuditTable::BeforeDelete(TDataSet* dataSet) {
    fPendingDeleteRecord.clear();
    TServerTable::BeforeDelete(dataSet);
    if (fAudit) fPendingDeleteRecord = fAudit->FmtAudiRecord('D', DataDmNeighbour().AuditAuthor());
}

void TAuditTable::AfterDelete(TDataSet* dataSet) {
    const AnsiString record = std::move(fPendingDeleteRecord);
    fPendingDeleteRecord.clear();
    if (fAudit && !record.empty()) fAudit->SaveAuditRec(record);
    TServerTable::AfterDelete(dataSet);
}

void TAuditTable::PrintRecord(TPrintStrings* report, char flag) {
    if (!report || !Post(false)) return;
    std::unique_ptr<TSnapshot> temporary;
    TSnapshot* writer = fAudit.get();
    if (!writer) {
        temporary = std::make_unique<TSnapshot>(fDataSet, fKeyPrefix);
        writer = temporary.get();
    }
    const AnsiString text = StringReplace(writer->GetRecord(true), AnsiString(1, RecNameSep), "=", rfReplaceAll);
    TStringList lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(RecFieldSep, start)) != AnsiString::npos; start = at + 1)
        lines.Add(text.substr(start, at - start));
    if (start < text.size()) lines.Add(text.substr(start));
    report->FmtRecord(fDataSet, lines, nullptr, flag);
}

// ---------------------------------------------------------------------------------------------- TNetTable

void TNetTable::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    account.clear();
    ovuID = "0";
}

void TNetTable::BeforeEdit(TDataSet* dataSet) {
    TAuditTable::BeforeEdit(dataSet);
    if (fLockKind == '$' || DataDmNeighbour().NoTracking()) return;
    if (CheckRemoteLock() > 0) {
        if (Warning(LastJixError)) DataDmNeighbour().ReceiveUpdatesNow();
        DoAbort();
    }
}

void TNetTable::AfterPost(TDataSet* dataSet) {
    // The audit line and the change record do not depend on each other: they go to disk together, with
    // one wait, and the record's stamp after them (a transaction's hold takes them all instead).
    TWriteThroughHold hold;
    TAuditTable::AfterPost(dataSet);
    if (fAudit && !fBulkUpdate) SendNetRecord(false);
}

bool TNetTable::SendNetRecord(bool byHand) {
    if (fAudit && byHand) fLastChangeRecord = fAudit->FmtAudiRecord('R', AnsiString());
    TField* ver = VERField ? VERField : (fDataSet ? fDataSet->FindField("VER") : nullptr);
    return SaveNetRecord(CurrentSID(*this), fLastChangeRecord, ver ? IntToStr(ver->AsInteger()) : AnsiString("0"));
}

bool TNetTable::SaveNetRecord(const AnsiString& sid, const AnsiString& record, const AnsiString& version) {
    if (!fAudit || DataDmNeighbour().NoTracking() || CurrentSID(*this).empty() || Switchboard.Mode == sm_None)
        return false;
    AnsiString account, ovuID;
    GetNetOwner(account, ovuID);
    // A record that belongs to nobody taking part in synchronisation travels nowhere.
    if (ovuID == "0") return false;
    if (!fAudit->SaveNetRecord(fCaption, version, account, sid, ovuID, "0", record, NetType()))
        return false;
    if (Switchboard.Mode == sm_LiveData) {
        const AnsiString path = LastJixError;
        DataDmNeighbour().ActivityStart("Sending Updates");
        DataNetNeighbour().SendUpdateFile(path);
        DataDmNeighbour().ActivityStop();
    }
    return true;
}

int TNetTable::CheckRemoteLock() {
    if (Switchboard.Mode != sm_LiveData) return 0;
    AnsiString account, ovuID;
    GetNetOwner(account, ovuID);
    if (ovuID == "0") return 0;
    DataDmNeighbour().ActivityStart("Checking Updates");
    const int waiting = DataNetNeighbour().CheckImailWaits(StrToIntDef(ovuID, 0), fLockKind);
    DataDmNeighbour().ActivityStop();
    if (waiting > 0) LastJixError = RemoteLock(waiting);
    return waiting;
}

bool TNetTable::ReplicateRecord(AnsiString& message) {
    if (Switchboard.Mode == sm_None) {
        message = "Cannot replicate Option 'Track diary changes' is disabled";
        return false;
    }
    LastJixError.clear();
    if (SendNetRecord(true)) {
        message = "The record is ready to update other computers at the next diary update session";
        return true;
    }
    message = LastJixError;
    if (!message.empty()) return false;
    // The change record was refused before anything was written: say why, so that the command never
    // ends silently.
    AnsiString account, ovuID;
    GetNetOwner(account, ovuID);
    if (ovuID == "0")
        message = "Nothing was sent to other computers: the record is not allocated to an instructor who "
                  "takes part in synchronisation";
    else if (CurrentSID(*this).empty())
        message = "Nothing was sent to other computers: the record has not been saved yet";
    else
        message = "Nothing was sent to other computers: changes are not tracked at the moment";
    return false;
}

bool TNetTable::ReplicateUI() {
    if (CheckRemoteLock() > 0) {
        Exclaim(LastJixError);
        return false;
    }
    AnsiString message;
    const bool ok = ReplicateRecord(message);
    if (!ok)
        Exclaim(message);
    else if (Switchboard.Mode != sm_LiveData)
        Inform(message);
    return ok;
}

// ---------------------------------------------------------------------------------------------- TPeriodTable

TPeriodTable::TPeriodTable(const AnsiString& fileName, const AnsiString& caption) : TNetTable(fileName, caption) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    Period.Start = EncodeDate(year, 1, 1);
    Period.End = EncodeDate(Word(year + 1), 1, 1);
    if (Lif) Period = Lif->rPeriod("Period", fTableName, Period);
}

TPeriodTable::~TPeriodTable() {
    if (Lif) Lif->wPeriod("Period", fTableName, Period);
}

void TPeriodTable::CloseTable() {
    TNetTable::CloseTable();
    DateField = nullptr;
}

void TPeriodTable::BeforePost(TDataSet* dataSet) {
    TNetTable::BeforePost(dataSet);
    if (!DateField || !dataSet->Filtered() || dataSet->State() != dsInsert) return;
    const TDateTime date = DateField->AsDateTime();
    if (date < Period.Start || date > Period.End)
        Inform("The record will be hidden because it is outside of the shown time period");
}
