#include "data/net_seam.h"

#include <algorithm>
#include <set>

#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "shell/cc_users.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_status.h"

namespace {

TDataNetNeighbour* gInstalled = nullptr;

// This computer's logical locks (nobody else's exist here).
std::set<AnsiString>& LocalLocks() {
    static std::set<AnsiString> locks;
    return locks;
}

const TFormatSettings& PlainNumbers() {
    static const TFormatSettings settings = [] {
        TFormatSettings s = TFormatSettings::EnglishGB();
        s.DecimalSeparator = '.';
        return s;
    }();
    return settings;
}

AnsiString LineBreaksOut(AnsiString text) {
    AnsiString out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += RecLineBreak;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// One field's value in the form of record texts.
AnsiString FieldText(TField* field) {
    if (field->IsNull()) return AnsiString();
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
        return LineBreaksOut(field->AsString());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return IntToStr(field->AsLargeInt());
    case ftBoolean:
        return field->AsBoolean() ? "1" : "0";
    case ftFloat:
        return FloatToStr(field->AsFloat(), PlainNumbers());
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        const Currency value = field->AsCurrency();
        return value == Currency() ? AnsiString() : CurrToStr(value, PlainNumbers());
    }
    case ftDate:
        return FormatDateTime("yyyy-mm-dd", field->AsDateTime());
    case ftTime:
        return FormatDateTime("hh:nn:ss", field->AsDateTime());
    case ftDateTime:
    case ftTimeStamp:
        return FormatDateTime("yyyy-mm-dd hh:nn:ss", field->AsDateTime());
    default:
        return AnsiString();
    }
}

std::vector<AnsiString> SplitAt(const AnsiString& text, char separator) {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == AnsiString::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The format version of the change records made here.
constexpr const char* kRecordVersion = "6";

} // namespace

// ---- Audit writer ----

AnsiString TAuditWriter::GetRecord(bool withCalculated) {
    AnsiString text;
    if (!fDataSet) return text;
    for (int i = 0; i < fDataSet->FieldCount(); ++i) {
        TField* field = fDataSet->Fields(i);
        if (!withCalculated && field->FieldKind() != fkData) continue;
        text += field->FieldName();
        text += RecNameSep;
        text += FieldText(field);
        text += RecFieldSep;
    }
    return text;
}

AnsiString TAuditWriter::FmtAudiRecord(char kind, const AnsiString& author) {
    return FmtAudiRecord(kind, author, GetRecord(false));
}

AnsiString TAuditWriter::FmtAudiRecord(char kind, const AnsiString& author, const AnsiString& data) {
    const TDateTime now = Now();
    AnsiString computer = author, user, dbUser;
    if (author.empty()) {
        computer = ComputerName();
        user = UserName();
        dbUser = DbUsers ? DbUsers->rCurrentUser() : AnsiString();
    }
    const AnsiString parts[] = {kRecordVersion,
                                AnsiString(1, fTableLetter),
                                FormatDateTime("yyyy-mm-dd", now),
                                FormatDateTime("hh:nn:ss", now),
                                computer,
                                user,
                                dbUser,
                                AnsiString(1, kind)};
    AnsiString text;
    for (const AnsiString& part : parts) {
        text += part;
        text += RecHeadSep;
    }
    return text + data;
}

void TAuditWriter::SaveAuditRec(const AnsiString& record) {
    if (RemoteSesn || !GetAPLO(Audit)) return;
    DataNetNeighbour().AuditSink(*this, record);
}

// ---- Parsed change records ----

AnsiString TNetRecord::GetCommandStr() const {
    switch (Command) {
    case 'N':
        return "New";
    case 'A':
        return "Modified";
    case 'D':
        return "Deleted";
    case 'R':
        return "Replicated";
    default:
        return "Unknown";
    }
}

AnsiString TNetRecord::GetNetErrorStr() const {
    return ErrorCode == 0 ? AnsiString() : Format("Unreadable change record (error %d)", {ErrorCode});
}

// ---- The local one-computer implementation ----

bool TDataNetNeighbour::LockRecord(const AnsiString& key, TTableBase* /*table*/, bool /*show*/) {
    if (!key.empty()) LocalLocks().insert(key);
    return true;
}

bool TDataNetNeighbour::LockRecordGroup(TStrings& keys, TTableBase* table) {
    for (int i = 0; i < keys.Count(); ++i) LockRecord(keys[i], table, false);
    return true;
}

bool TDataNetNeighbour::LockLessonGroup(TStrings& keys, TTableBase* groupsTable) {
    keys.Clear();
    TDataSet* groups = groupsTable ? groupsTable->DataSet() : nullptr;
    if (!groups || !groups->Active()) return true;
    TField* sid = groups->FindField("SID");
    if (!sid) return true;
    const TBookmark mark = groups->GetBookmark();
    groups->DisableControls();
    for (groups->First(); !groups->Eof(); groups->Next()) {
        keys.Add(sid->AsString());
        LocalLocks().insert(sid->AsString());
    }
    if (!mark.empty() && groups->BookmarkValid(mark)) groups->GotoBookmark(mark);
    groups->EnableControls();
    return true;
}

bool TDataNetNeighbour::UnlockRecord(const AnsiString& key) {
    LocalLocks().erase(key);
    return true;
}

bool TDataNetNeighbour::UnlockRecordList(TStrings& keys) {
    for (int i = 0; i < keys.Count(); ++i) LocalLocks().erase(keys[i]);
    return true;
}

bool TDataNetNeighbour::BeginExclusive(TExclusiveKind kind, const AnsiString& tableName) {
    if (fExclusive != ekNone) return true;
    // A request for maintenance counts as an error of the diary open under way.
    DataDmNeighbour().SetErrorCount(DataDmNeighbour().ErrorCount() + 1);
    if (DbUsers && !DbUsers->rCanEdit()) {
        LastJixError = "Access Denied";
        AccessDenied(LastJixError);
        return false;
    }
    bool confirmed = false;
    if (kind <= ekIndexMissing) {
        static const char* const damage[] = {"is missing", "has lost its BLOB (Binary Large Object) file",
                                             "has lost its index file"};
        const AnsiString html =
            Format("<p>The diary table <b>%s</b> %s.</p><p>It can be repaired now. No other computer may "
                   "work on the diary while the repair runs.</p><p><a href=\"#Repair\">Repair</a> &nbsp; "
                   "<a href=\"#Abort\">Abort</a></p>",
                   {tableName, damage[std::max(0, int(kind) - 1)]});
        const AnsiString answer = OnRepairQuestion ? OnRepairQuestion(html) : ShowHtmlMessage(html, 420, 220);
        confirmed = answer == "#Repair";
    } else {
        confirmed = Ask("This diary needs conversion\nClick OK to proceed");
    }
    if (!confirmed) return false;
    // One computer: the maintenance semaphore is always free.
    fExclusive = kind;
    WnStat_Start(kind < ekImport ? "Repairing..." : "Importing...");
    return true;
}

void TDataNetNeighbour::EndExclusive() {
    if (fExclusive != ekNone) WnStat_End();
    fExclusive = ekNone;
}

int TDataNetNeighbour::RenumberIds(int /*oldNumber*/, int /*newNumber*/, const AnsiString& /*newKey*/) {
    LastJixError = "The diary tables for renumbering are not open";
    return 0;
}

std::unique_ptr<TAuditWriter> TDataNetNeighbour::NewAudit(TDataSet* dataSet, char tableLetter) {
    return std::make_unique<TAuditWriter>(dataSet, tableLetter);
}

AnsiString TDataNetNeighbour::GetRecordValues(TDataSet* dataSet) {
    AnsiString text;
    if (!dataSet) return text;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (field->FieldKind() != fkData) continue;
        text += FieldText(field);
        text += RecFieldSep;
    }
    return text;
}

bool TDataNetNeighbour::SaveNetRecord(const AnsiString& caption, const AnsiString& version,
                                      const AnsiString& account, const AnsiString& key, const AnsiString& ovuID,
                                      const AnsiString& recipient, const AnsiString& record, TNetType netType) {
    if (RemoteSesn) return true;
    AnsiString path;
    if (ChangeSink(caption, version.empty() ? AnsiString("0") : version, account, key, ovuID, recipient, record,
                   netType, path)) {
        LastJixError = path;
        return true;
    }
    ErrorMsg(FmtECode("NR-999", LastJixError + "\r" + "Unable to save update file"));
    return false;
}

bool TDataNetNeighbour::ReadNetString(const AnsiString& text, TNetRecord& record) {
    record = TNetRecord{};
    const std::vector<AnsiString> parts = SplitAt(text, RecHeadSep);
    if (parts.size() < 9 || parts[0] != kRecordVersion || parts[1].size() != 1 || parts[7].size() != 1) {
        record.ErrorCode = 1;
        return false;
    }
    record.NetType = Netrec::ntTable;
    record.TableLetter = parts[1][0];
    record.DateText = parts[2];
    record.TimeText = parts[3];
    record.Computer = parts[4];
    record.User = parts[5];
    record.DbUser = parts[6];
    record.Command = parts[7][0];
    // The body may itself hold the separator (a lesson package): everything after the eighth one.
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) at = text.find(RecHeadSep, at) + 1;
    record.Values = text.substr(at);
    return true;
}

TDataNetNeighbour& DataNetNeighbour() {
    static TDataNetNeighbour local;
    return gInstalled ? *gInstalled : local;
}

void InstallDataNetNeighbour(TDataNetNeighbour* neighbour) {
    gInstalled = neighbour;
}

// ---- Addresses: one computer without the networking subsystem resolves nothing ----

namespace {
const char* const kNoResolver = "Host names and addresses cannot be looked up: the network services are not available";
}

bool TDataNetNeighbour::IsIP(const AnsiString& /*text*/) {
    return false;
}

bool TDataNetNeighbour::HostToIP(const AnsiString& /*host*/, AnsiString& address) {
    address = kNoResolver;
    return false;
}

bool TDataNetNeighbour::IpToHost(const AnsiString& /*address*/, AnsiString& host) {
    host = kNoResolver;
    return false;
}
