// The mail accounts of the installation (the tested default account kept in memory for the mail sender)
// and the named defaults (lesson and test durations, the default test centre).

#include <algorithm>
#include <memory>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_common.h"
#include "data/dm_seam.h"
#include "data/dm_tables_util.h"
#include "engine/access/vantor_table.h"
#include "foundation/cc.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_status.h"

using namespace dm_tables_detail;

// AddPresetAccounts recognises an entry by its name, ignoring letter case. Renaming one here
// therefore adds a second row on installations that hold the old name. The array size is fixed and
// has to follow the number of entries.
const std::array<TPresetMailAccount, 8> PresetMailAccounts{{
    {"Gmail", "smtp.gmail.com", 587, true, "https://mail.google.com/"},
    {"Outlook.com", "smtp-mail.outlook.com", 587, true, "https://outlook.live.com/"},
    {"Yahoo Mail", "smtp.mail.yahoo.com", 587, true, "https://mail.yahoo.com/"},
    {"AOL Mail", "smtp.aol.com", 25, true, "https://mail.aol.com/"},
    {"BT Internet", "mail.btinternet.com", 25, false, "https://www.bt.com/email"},
    {"Virgin Media", "smtp.virginmedia.com", 25, false, "https://www.virginmedia.com/mail"},
    {"TalkTalk", "smtp.talktalk.net", 25, false, "https://mail.talktalk.net/"},
    {"Tiscali", "smtp.tiscali.co.uk", 25, false, "https://mail.tiscali.co.uk/"},
}};

// ---------------------------------------------------------------------------------------------- EmailAccounts

CTbEma::CTbEma(TDataSource* dataSource) : CTbCommon(dataSource, "EmailAccounts") {}

void CTbEma::DefineFields() {
    TDataSet* ds = DataSet();
    AccountName = New_TStringField(fkData, ds, "AccountName", "Account Name", 30);
    // The list starts with an empty item, so 0 is blank, 1 SMTP, 2 POP3 and 3 IMAP. OnNewRecord
    // and the limits in LoadMemoryLists rely on this order.
    AccountType = New_TEnumField(fkData, ds, "AccountType", "Account Type", AnsiString(";SMTP;POP3;IMAP"));
    ID = New_TAutoIncField(fkData, ds, "ID", "ID");
    Email = New_TStringField(fkData, ds, "Email", "E-mail Address", 50);
    Host = New_TStringField(fkData, ds, "Host", "Host Address", 50);
    Port = New_TIntegerField(fkData, ds, "Port", "Port", 0, 0);
    Timeout = New_TIntegerField(fkData, ds, "Timeout", "Timeout", 0, 0);
    Username = New_TStringField(fkData, ds, "Username", "Username", 50);
    // Holds the scrambled text, hence far wider than the 20 characters the plain password may
    // have.
    Password = New_TStringField(fkData, ds, "Password", "Password", 150);
    TLS = New_TBooleanField(fkData, ds, "TLS", "TLS", "Yes;No");
    SSL = New_TBooleanField(fkData, ds, "SSL", "SSL", "Yes;No");
    Tested = New_TBooleanField(fkData, ds, "Tested", "Tested", "Yes;No");
    Default = New_TBooleanField(fkData, ds, "Default", "Default", "Yes; ");
    WebmailLogin = New_TStringField(fkData, ds, "WebmailLogin", "Webmail Login Page", 100);
    Comments = New_TMemoField(fkData, ds, "Comments", "Comments", 0);
    Dat::AddIndexDefs(ds, "Index1", "AccountName;AccountType;ID", TIndexOptions{ixPrimary, ixUnique});
}

void CTbEma::HookEvents() {
    CTbCommon::HookEvents();
    TDataSet* ds = DataSet();
    if (!ds) return;
    // Tells the open view that another account is current. The callback may be unset, so it is
    // tested at the time of the event.
    ds->AfterScroll = [this](TDataSet*) {
        if (fNotify) fNotify();
    };
    // The password is stored scrambled and shown plain.
    Password->OnGetText = [](TField* sender, AnsiString& text, bool /*displayText*/) {
        AnsiString plain;
        // Text that cannot be decoded is shown as empty, not in its scrambled form.
        text = DecodeJX(sender->AsString(), plain) ? plain : AnsiString();
    };
    Password->OnSetText = [](TField* sender, const AnsiString& text) { sender->SetAsString(EncodeJX(text)); };
    // By now the field holds the scrambled text, so it is decoded before its length is checked.
    Password->OnValidate = [](TField* sender) {
        AnsiString plain;
        DecodeJX(sender->AsString(), plain);
        if (plain.size() > 20) {
            Exclaim("Password cannot be longer than 20 characters");
            // Abort raises a silent exception: the value is refused, and the user sees no message
            // beyond the one above.
            Abort();
        }
    };
}

void CTbEma::AfterPost(TDataSet* dataSet) {
    CTbCommon::AfterPost(dataSet);
    // A post can change the shown account without moving to another row, so AfterScroll alone
    // would not be enough.
    if (fNotify) fNotify();
}

// Values for accounts whose source does not give them: the import from "emacc.ini", for one, sets
// neither type nor timeout. A new account starts untested, which keeps it from becoming the
// account in memory.
void CTbEma::OnNewRecord(TDataSet* /*dataSet*/) {
    AccountType->SetAsInteger(1);
    Timeout->SetAsInteger(60);
    Port->SetAsInteger(25);
    Tested->SetAsBoolean(false);
}

void CTbEma::AddPresetAccounts() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    for (const TPresetMailAccount& preset : PresetMailAccounts) {
        bool present = false;
        // Looks through the table again for each preset, so calling this repeatedly adds no
        // duplicates. The cursor is moved freely; LoadMemoryLists takes its bookmark afterwards.
        for (ds->First(); !ds->Eof() && !present; ds->Next())
            present = SameText(AccountName->AsString(), preset.AccountName);
        if (present) continue;
        AppendRow([&] {
            AccountName->SetAsString(preset.AccountName);
            Host->SetAsString(preset.Host);
            Port->SetAsInteger(preset.Port);
            TLS->SetAsBoolean(preset.TLS);
            SSL->SetAsBoolean(false);
            WebmailLogin->SetAsString(preset.WebmailLogin);
        });
    }
}

void CTbEma::LoadMemoryLists() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Presets are added here only to an empty table, so one that the user deleted does not come
    // back as long as other accounts remain.
    if (ds->IsEmpty()) AddPresetAccounts();
    const TBookmark mark = ds->GetBookmark();
    // A default account deleted or no longer tested leaves no stale copy behind.
    DefaultAccount = TDefaultMailAccount{};
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // An account must be both tested and marked as default. The first such row in table order
        // wins, as the loop ends there.
        if (!Tested->AsBoolean() || !Default->AsBoolean()) continue;
        TDefaultMailAccount& account = DefaultAccount;
        account.AccountName = AccountName->AsString();
        // Keeps a stray number within the four items of the type list, 0 to 3.
        account.AccountType = static_cast<Byte>(MinMax(AccountType->AsInteger(), 0, 3));
        account.Email = Email->AsString();
        account.Host = Host->AsString();
        account.Port = Port->AsInteger();
        account.Timeout = Timeout->AsInteger();
        account.Username = Username->AsString();
        // AsString gives the stored text without passing through OnGetText, so the copy in memory
        // holds the password still scrambled.
        account.Password = Password->AsString();
        account.TLS = TLS->AsBoolean();
        account.SSL = SSL->AsBoolean();
        break;
    }
    ds->EnableControls();
    RestorePosition(mark);
}

// 4 stands for an accounts table, 3 for the single account in "emacc.ini". The table is tried
// first, and its import still consults the ini file for the default's name.
Byte CTbEma::FindOldFile(AnsiString& path) {
    if (!DMC || DMC->OldConfigDir.empty()) return 0;
    const AnsiString folder = AddSlash(DMC->OldConfigDir);
    if (Dat::TableExists(folder + "Email Accounts/EmailAccounts")) {
        path = folder + "Email Accounts/EmailAccounts";
        return 4;
    }
    if (FileExists(folder + "emacc.ini")) {
        path = folder + "emacc.ini";
        return 3;
    }
    return 0;
}

void CTbEma::ImportOldData() {
    AnsiString path;
    const Byte kind = FindOldFile(path);
    if (kind == 3) {
        WnStat_Max(4);
        TNetIniFile ini(path);
        // An ini file without an address entry adds no account.
        if (ini.ValueExists("SMTP", "Email")) {
            // The number makes the name distinct: if the last ID given was 4, the account is
            // called "Default 5".
            const int next = Dat::LastAutoIncValue(DataSet()) + 1;
            AppendRow([&] {
                AccountName->SetAsString("Default " + IntToStr(next));
                Email->SetAsString(ini.rStr("SMTP", "Email", ""));
                Host->SetAsString(ini.rStr("SMTP", "Host", ""));
                Username->SetAsString(ini.rStr("SMTP", "User", ""));
                Password->SetAsString(ini.rStr("SMTP", "Pass", ""));
                Port->SetAsInteger(ini.rInt("SMTP", "Port", 25));
                Default->SetAsBoolean(ini.rBool("SMTP", "Enab", false));
            });
        }
        WnStat_AddPosition(1);
    } else if (kind == 4) {
        try {
            auto older = std::make_unique<TVANTORTable>();
            older->SetDatabaseName(ExtractFilePath(StringReplace(path, "\\", "/", rfReplaceAll)));
            older->SetTableName("EmailAccounts");
            older->SetReadOnly(true);
            older->Open();
            WnStat_Max(older->RecordCount() + 3);
            CopyRecords(older.get(), DataSet(), nullptr);
        } catch (const std::exception& e) {
            // A failed copy is reported and the rest still runs, so the presets and the account in
            // memory are set up regardless.
            DataDmNeighbour().ReportTableError("C-7100; Table: EmailAccounts", MessageOf(e));
        }
        // Beside the table, the ini file names the default account. This has to follow the copy,
        // since the account is looked up among the rows just imported; a name not found marks
        // nothing.
        TNetIniFile ini(AddSlash(DMC->OldConfigDir) + "emacc.ini");
        const AnsiString name = ini.rStr("dec", "name", "");
        TDataSet* ds = DataSet();
        if (!name.empty() && ds && ds->Locate("AccountName", Variant(name), TLocateOptions()) && Edit(true)) {
            Default->SetAsBoolean(true);
            Post(true);
        }
    }
    // After the import, so that an imported account bearing a preset's name is recognised and not
    // added a second time.
    AddPresetAccounts();
    LoadMemoryLists();
}

// ---------------------------------------------------------------------------------------------- Defaults

CTbDef::CTbDef(TDataSource* dataSource) : CTbCommon(dataSource, "Defaults") {}

void CTbDef::DefineFields() {
    TDataSet* ds = DataSet();
    Name = New_TStringField(fkData, ds, "Name", "Name", 20);
    Value = New_TStringField(fkData, ds, "Value", "Value", 250);
    // One row per name, letter case ignored: "testcentre" and "TestCentre" are the same setting.
    Dat::AddIndexDefs(ds, "Index1", "Name", TIndexOptions{ixPrimary, ixUnique, ixCaseInsensitive});
}

// The default stands in for a missing row or a closed table. A row whose value is empty gives the
// empty string, not the default.
AnsiString CTbDef::ReadString(const AnsiString& name, const AnsiString& def) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || !Dat::FindKey(ds, {Variant(name)})) return def;
    return Value->AsString();
}

int CTbDef::ReadInteger(const AnsiString& name, int def) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || !Dat::FindKey(ds, {Variant(name)})) return def;
    // Text that is not a whole number raises EConvertError, which LoadMemoryLists catches; other
    // callers must expect it.
    return StrToInt(Trim(Value->AsString()));
}

bool CTbDef::WriteString(const AnsiString& name, const AnsiString& value) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    // Updates the row if the name exists and appends one otherwise, so callers need not know which
    // applies.
    const bool ok = Dat::FindKey(ds, {Variant(name)}) ? Edit(false) : AppendNew(false);
    if (!ok) return false;
    Name->SetAsString(name);
    Value->SetAsString(value);
    if (Post(false)) return true;
    // A refused post leaves the row in edit state; cancelling drops the change and frees the table
    // for the next call.
    Dat::Cancel(ds);
    return false;
}

bool CTbDef::WriteInteger(const AnsiString& name, int value) {
    return WriteString(name, IntToStr(value));
}

void CTbDef::LoadMemoryLists() {
    if (!DataSet() || !DataSet()->Active()) return;
    // One unreadable row must not keep the common tables, and so the diary, from opening.
    auto duration = [this](const char* name, SmallInt& held) {
        try {
            // The held value is also the default, so a missing row changes nothing. If the
            // conversion fails, the assignment never happens and the warning below shows the value
            // still in use.
            held = static_cast<SmallInt>(ReadInteger(name, held));
        } catch (const EConvertError&) {
            WnStat_Add(Format("[Warning: %s] %s",
                              {"C-8110", Format("Defaults: the value '%s' of %s is not a whole number; %d minutes "
                                                "are kept",
                                                {ReadString(name, ""), AnsiString(name), int(held)})}));
        }
    };
    duration("Lsn1Duration", Lsn1Duration);
    duration("Lsn2Duration", Lsn2Duration);
    duration("TestDuration", TestDuration);
    TestCentre = ReadString("TestCentre", TestCentre);
}

// Three possible homes of the old settings, tried in this order. ImportOldData reads the same
// section and keys from whichever is found.
Byte CTbDef::FindOldFile(AnsiString& path) {
    if (!DMC) return 0;
    if (!DMC->OldConfigDir.empty() && FileExists(AddSlash(DMC->OldConfigDir) + "rates-default.ini")) {
        path = AddSlash(DMC->OldConfigDir) + "rates-default.ini";
        return 4;
    }
    if (DMC->OldInstallDir.empty()) return 0;
    const AnsiString program = AddSlash(DMC->OldInstallDir);
    if (FileExists(program + "Common Files/main.ini")) {
        path = program + "Common Files/main.ini";
        return 2;
    }
    if (FileExists(program + "TARVELIX.ini")) {
        path = program + "TARVELIX.ini";
        return 1;
    }
    return 0;
}

void CTbDef::ImportOldData() {
    AnsiString path;
    if (FindOldFile(path) > 0) {
        WnStat_Max(5);
        TNetIniFile ini(path);
        // The current value is the fallback, so a key missing from the file leaves the duration as
        // it is.
        Lsn1Duration = static_cast<SmallInt>(ini.rInt("DM_Base", "Lsn1Duration", Lsn1Duration));
        Lsn2Duration = static_cast<SmallInt>(ini.rInt("DM_Base", "Lsn2Duration", Lsn2Duration));
        TestDuration = static_cast<SmallInt>(ini.rInt("DM_Base", "TestDuration", TestDuration));
        TestCentre = ini.rStr("DM_Base", "TestCenter", TestCentre);
        CommonPause(150);
        WnStat_AddPosition(1);
        // Limits in minutes for what the file held: a lesson of 10 becomes 15, one of 700 becomes
        // 600. Tests may not go below 45.
        Lsn1Duration = static_cast<SmallInt>(std::clamp<int>(Lsn1Duration, 15, 600));
        Lsn2Duration = static_cast<SmallInt>(std::clamp<int>(Lsn2Duration, 15, 600));
        TestDuration = static_cast<SmallInt>(std::clamp<int>(TestDuration, 45, 600));
        CommonPause(150);
        WnStat_AddPosition(1);
    }
    // Rows already in the table take precedence: they replace the values just read, which remain
    // only for names that have no row.
    LoadMemoryLists();
}

// Times are minutes since midnight. An hour of the booking is kept from the test time on and the
// rest goes before it: a test at 600 (10:00) with a duration of 90 starts at 600 - 30 = 570
// (09:30).
void CTbDef::GetTestBookingStart(int testTime, int& start, int& duration) const {
    // A duration of 45 or less counts as not given and is replaced, for the caller as well, by the
    // default one.
    if (duration <= 45) duration = TestDuration;
    testTime = std::clamp(testTime, 0, 1439);
    start = RoundInt(std::max(testTime - (duration - 60), 0), 5);
    if (start <= 0) start = 0;
    // A duration under 60 would put the start after the test: 600 with 50 gives 610, which is
    // brought back to 600.
    if (start > testTime) start = testTime;
}
