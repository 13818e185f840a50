#pragma once
// Table classes for the framework's tests, a call log their steps write into, and a networking neighbour
// that records audit and change records and answers the lock and gate questions from a script.

#include <deque>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "data/dat_factories.h"
#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "data/net_seam.h"
#include "data/netrec.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>
#include "engine/access/vantor_table.h"

namespace data_test {

struct TCallLog {
    std::vector<std::string> Calls;
    void Add(const std::string& call) { Calls.push_back(call); }
    void Clear() { Calls.clear(); }
    bool Has(const std::string& call) const {
        for (const std::string& c : Calls)
            if (c == call) return true;
        return false;
    }
};

// Keeps a table's record and quiet controls around a lookup walk over the table itself.
struct TLookupMark {
    TBookmark Mark;
    TDataSetNotifyEvent Before, After;
    void Begin(TDataSet* dataSet) {
        Mark = dataSet->GetBookmark();
        dataSet->DisableControls();
        Before = std::exchange(dataSet->BeforeScroll, nullptr);
        After = std::exchange(dataSet->AfterScroll, nullptr);
    }
    void End(TDataSet* dataSet) {
        if (!Mark.empty() && dataSet->BookmarkValid(Mark)) dataSet->GotoBookmark(Mark);
        dataSet->BeforeScroll = Before;
        dataSet->AfterScroll = After;
        dataSet->EnableControls();
    }
};

// The notes table "Memo" (diary table 5, keys "M..."): SID, Counter, VER, the owning instructor, a title
// and the free-text notes. Its lookup cache gives titles by key.
class TTestNotes : public TNetTable {
public:
    explicit TTestNotes(TCallLog* log = nullptr, char lockKind = 'M') : TNetTable("Memo.dat", "Memo"), fLog(log) {
        SetOptions(0, true, 5, lockKind, 'M');
    }
    void DefineFields() override {
        TDataSet* ds = DataSet();
        SIDField = New_TStringField(fkData, ds, "SID", "Key", 29);
        CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
        VERField = New_TIntegerField(fkData, ds, "VER", " Version", 0, 0);
        OvuID = New_TIntegerField(fkData, ds, "OvuID", "Instructor", 0, 0);
        Title = New_TStringField(fkData, ds, "Title", "Title", 40);
        MemoField = New_TMemoField(fkData, ds, "Notes", "Notes", 0);
        DefineIndexes();
    }
    void DefineIndexes() override {
        Dat::AddIndexDefs(DataSet(), "", "SID", TIndexOptions{ixPrimary, ixUnique});
        Dat::AddIndexDefs(DataSet(), "ByTitle", "Title", TIndexOptions{ixCaseInsensitive});
    }
    TField* LookupSource() override {
        fLookupSource = DataSet();
        return SIDField;
    }
    AnsiString LookupText() override { return Title->AsString(); }
    // The source is the table itself: the walk must not move the record the user stands on.
    void BeginLookup() override { fLookupMark.Begin(DataSet()); }
    void EndLookup() override { fLookupMark.End(DataSet()); }
    void GetNetOwner(AnsiString& account, AnsiString& ovuID) override {
        account = "school@office+1";
        ovuID = OvuID->IsNull() ? AnsiString("0") : OvuID->AsString();
    }
    void BeforeInsert(TDataSet* dataSet) override {
        Log("before-insert");
        TNetTable::BeforeInsert(dataSet);
    }
    void OnNewRecord(TDataSet*) override {
        Log("new-record");
        if (FailNewRecord) throw EDatabaseError("no defaults");
        OvuID->SetAsInteger(NewOwner);
    }
    void BeforeEdit(TDataSet* dataSet) override {
        Log("before-edit");
        TNetTable::BeforeEdit(dataSet);
    }
    void BeforePost(TDataSet* dataSet) override {
        Log("before-post");
        TNetTable::BeforePost(dataSet);
    }
    void BeforeDelete(TDataSet* dataSet) override {
        Log("before-delete");
        TNetTable::BeforeDelete(dataSet);
    }
    void AfterRefresh() override { Log("after-refresh"); }
    void BroadcastChange() override { Log("broadcast"); }
    void BuildLookup() override {
        if (FailLookups > 0) {
            --FailLookups;
            throw EDatabaseError("lookup failed");
        }
        TNetTable::BuildLookup();
    }

    TIntegerField* OvuID = nullptr;
    TStringField* Title = nullptr;
    int NewOwner = 7;
    int FailLookups = 0;
    bool FailNewRecord = false;

private:
    TLookupMark fLookupMark;
    void Log(const std::string& call) {
        if (fLog) fLog->Add(call);
    }
    TCallLog* fLog;
};

// The instructors table "Instructors" (diary table 0), whose description is the diary's tag.
class TTestInstructors : public TTableBase {
public:
    TTestInstructors() : TTableBase("Instructors", "Instructor Profile") { SetOptions(0, true, 0, 'T', 'T'); }
    void DefineFields() override {
        SIDField = New_TStringField(fkData, DataSet(), "SID", "Key", 29);
        CounterField = New_TIntegerField(fkData, DataSet(), "Counter", "Counter", 0, 0);
        VERField = New_TIntegerField(fkData, DataSet(), "VER", "Version", 0, 0);
    }
};

// The pupils table "Pupils" (diary table 1): names by key through the lookup cache.
class TTestPupils : public TLookupTable {
public:
    TTestPupils() : TLookupTable("Pupils", "Pupil Profile") { SetOptions(0, true, 1, 'P', 'P'); }
    void DefineFields() override {
        TDataSet* ds = DataSet();
        SIDField = New_TStringField(fkData, ds, "SID", "Key", 29);
        CounterField = New_TIntegerField(fkData, ds, "Counter", "Counter", 0, 0);
        VERField = New_TIntegerField(fkData, ds, "VER", "Version", 0, 0);
        FirstName = New_TStringField(fkData, ds, "FirstName", "First Name", 30);
        LastName = New_TStringField(fkData, ds, "LastName", "Last Name", 30);
        Dat::AddIndexDefs(ds, "", "SID", TIndexOptions{ixPrimary, ixUnique});
    }
    TField* LookupSource() override {
        fLookupSource = DataSet();
        return SIDField;
    }
    AnsiString LookupText() override { return FirstName->AsString() + " " + LastName->AsString(); }
    void BeginLookup() override { fLookupMark.Begin(DataSet()); }
    void EndLookup() override { fLookupMark.End(DataSet()); }
    TStringField* FirstName = nullptr;
    TStringField* LastName = nullptr;

private:
    TLookupMark fLookupMark;
};

// Follows, while it lives, the records the writers store: audit lines and update files, in order. The
// change stamps kept beside the update files are left out: they are the sending side's bookkeeping.
class TRecordWatch {
public:
    explicit TRecordWatch(std::function<void(const AnsiString& fileName, const AnsiString& record)> onStored)
        : fPrevious(std::move(Netrec::OnStored)) {
        Netrec::OnStored = [onStored = std::move(onStored)](const AnsiString& fileName, const AnsiString& record) {
            const std::string name(fileName);
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ver") != 0) onStored(fileName, record);
        };
    }
    ~TRecordWatch() { Netrec::OnStored = std::move(fPrevious); }
    TRecordWatch(const TRecordWatch&) = delete;
    TRecordWatch& operator=(const TRecordWatch&) = delete;

private:
    std::function<void(const AnsiString&, const AnsiString&)> fPrevious;
};

// One update file as its writer stored it: the net header's fields, the record key of its name, and the
// whole net record.
struct TStoredChange {
    AnsiString Caption, Version, Account, Key, OvuID, Recipient, Record, Path;
    TNetType NetType = Netrec::ntUnknown;
};
inline TStoredChange ReadStoredChange(const AnsiString& path, const AnsiString& record) {
    TNetRecord parsed;
    EXPECT_TRUE(parsed.ReadNetHeader(record)) << parsed.GetNetErrorStr();
    TStoredChange change;
    change.Caption = parsed.Caption;
    change.Version = IntToStr(parsed.Version);
    change.Account = parsed.Account;
    const AnsiString name = ExtractFile(path);
    change.Key = name.substr(0, name.find(' '));
    change.OvuID = IntToStr(parsed.OwnerNo);
    change.Recipient = IntToStr(parsed.TargetNo);
    change.Record = record;
    change.Path = path;
    change.NetType = TNetType(parsed.NetType);
    return change;
}

// Networking as the tests see it: records audit and change records into the log, answers lock and gate
// questions from the script.
class TRecordingNet : public TDataNetNeighbour {
public:
    explicit TRecordingNet(TCallLog* log)
        : fLog(log), fWatch([this](const AnsiString& path, const AnsiString& record) { Stored(path, record); }) {
        OnRepairQuestion = [this](const AnsiString& html) {
            Questions.push_back(html);
            fLog->Add("question");
            if (RepairAnswers.empty()) return AnsiString("#Repair");
            const AnsiString answer = RepairAnswers.front();
            RepairAnswers.pop_front();
            return answer;
        };
    }
    bool IsRecordLocked(const AnsiString& key) override {
        if (!Locked.count(key)) return false;
        LastJixError = "Record is locked by another user (computer: OFFICE2)";
        return true;
    }
    int CheckImailWaits(int ovuID, char lockKind) override {
        fLog->Add("check-waits " + std::to_string(ovuID) + " " + lockKind);
        return Waiting;
    }
    void SendUpdateFile(const AnsiString& path) override { fLog->Add("send " + path); }

    // Reads a stored record of any kind.
    static bool ReadNetString(const AnsiString& text, TNetRecord& record) { return record.ReadNetString(text); }

    using TChange = TStoredChange;
    std::vector<AnsiString> Audits;
    std::vector<TChange> Changes;
    std::vector<AnsiString> Questions;
    std::deque<AnsiString> RepairAnswers;
    std::set<AnsiString> Locked;
    int Waiting = 0;

private:
    void Stored(const AnsiString& path, const AnsiString& record) {
        if (!record.empty() && record[0] == RecAuditStart) {
            TNetRecord parsed;
            parsed.ReadNetString(record);
            fLog->Add(std::string("audit ") + parsed.Command);
            Audits.push_back(record);
            return;
        }
        Changes.push_back(ReadStoredChange(path, record));
        const TChange& c = Changes.back();
        fLog->Add("change " + c.Caption + " v" + c.Version + " owner " + c.OvuID);
    }
    TCallLog* fLog;
    TRecordWatch fWatch;
};

} // namespace data_test
