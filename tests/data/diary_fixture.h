#pragma once
// The program fixture with the nine diary tables created on a fresh diary and opened as the data module
// opens them: the instructors, lessons and invoices data sources as masters, the Groups table following
// the current lesson, the two views, and a diary grid, a data module and a networking neighbour that
// record what the tables ask of them. Rates of the common tables come from a small table of postcodes.

#include <map>
#include <tuple>
#include <memory>

#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_settings.h"
#include "program_fixture.h"
#include "test_diary.h"
#include "test_tables.h"

namespace data_test {

// The diary grid: records the lessons dataset it was given, week reloads and reminders shown.
class TRecordingDiary : public TTestDiary {
public:
    bool ShowReminder(int day, int minutes, const AnsiString& text) override {
        Reminders.push_back(IntToStr(day) + " " + IntToStr(minutes) + " " + text);
        return AcknowledgeReminders;
    }
    std::vector<AnsiString> Reminders;
    bool AcknowledgeReminders = true;
};

// Rates by postcode: (kind, automatic, postcode) -> midweek and weekend values; "" holds the defaults.
struct TRateRow {
    Currency Midweek, Weekend;
};

class TDiaryDm : public TTestDm {
public:
    bool NoTracking() override { return fNoTracking || Untracked; }
    void SetNoTracking(bool on) override {
        fNoTracking = on;
        Log(on ? "no-tracking on" : "no-tracking off");
    }
    TDataSource* DsOvu() override { return &SourceOvu; }
    TDataSource* DsLsn() override { return &SourceLsn; }
    TDataSource* DsInv() override { return &SourceInv; }
    TMiniDiary* Diary() override { return &Grid; }
    // The pupil's rate as the Pupils table's operations give it.
    Currency GetHourRate(const AnsiString& pupSID, TDateTime date) override { return TbPup->GetHourRate(pupSID, date); }
    AnsiString GetInstructorAccount(int ovuID) override {
        const auto at = Accounts.find(ovuID);
        return at == Accounts.end() ? AnsiString() : at->second;
    }
    Currency PostcodeRate(TRateKind kind, bool automatic, const AnsiString& postcode, TDateTime date) override {
        auto at = Rates.find({int(kind), automatic, postcode});
        if (at == Rates.end()) at = Rates.find({int(kind), automatic, AnsiString()});
        if (at == Rates.end()) return Currency();
        return DayOfTheWeek(date) >= 6 ? at->second.Weekend : at->second.Midweek;
    }
    Currency DiscountPercent(bool passPlus, int minutes) override {
        const auto at = Discounts.find({passPlus, minutes});
        return at == Discounts.end() ? Currency() : at->second;
    }
    void ForgetMonth(TDateTime date) override { Log("forget-month " + std::to_string(int(date))); }
    void RefreshList(char letter) override { Log(std::string("refresh-list ") + letter); }

    TDataSource SourceOvu, SourceLsn, SourceInv;
    TRecordingDiary Grid;
    std::map<int, AnsiString> Accounts;
    std::map<std::tuple<int, bool, AnsiString>, TRateRow> Rates;
    std::map<std::pair<bool, int>, Currency> Discounts;
};

// Networking that also records LAN notices, except while they are muted.
class TDiaryNet : public TRecordingNet {
public:
    explicit TDiaryNet(TCallLog* log) : TRecordingNet(log), fLog(log) {}
    void NotifyLessonsChanged(char letter, TDateTime date) override {
        if (!LanMute) fLog->Add(std::string("notice-lessons ") + letter + " " + std::to_string(int(date)));
    }
    void NotifyTableChanged(char letter, const AnsiString& text) override {
        if (!LanMute) fLog->Add(std::string("notice-table ") + letter + " " + text);
    }

private:
    TCallLog* fLog;
};

class TDiaryTest : public TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        ddm.Calls = &log.Calls;
        InstallDataDmNeighbour(&ddm);
        InstallDataNetNeighbour(&net);
        Switchboard = TSwitchboard{};
        Installation.UserName1 = "Ann";
        Installation.UserName2 = "Owner";
        CreateDiaryFiles();
        Druid = new TDruid();
        ASSERT_TRUE(Druid->OpenCounterFile()) << LastJixError;
        OpenDiary();
    }
    void TearDown() override {
        CloseDiary();
        Switchboard = TSwitchboard{};
        InstallDataDmNeighbour(nullptr);
        TDataTest::TearDown();
    }

    // Every diary table's file on the fresh diary (as a new diary gets them).
    static void CreateDiaryFiles() {
        std::vector<std::unique_ptr<TTableBase>> makers;
        makers.push_back(std::make_unique<ETbOvu>());
        makers.push_back(std::make_unique<ETbPup>());
        makers.push_back(std::make_unique<ETbLsn>());
        makers.push_back(std::make_unique<ETbGrp>());
        makers.push_back(std::make_unique<ETbInv>());
        makers.push_back(std::make_unique<ETbMem>());
        makers.push_back(std::make_unique<ETbFra>());
        makers.push_back(std::make_unique<ETbExp>());
        makers.push_back(std::make_unique<ETbSch>());
        for (auto& maker : makers) {
            ASSERT_TRUE(maker->CreateTableFile()) << LastJixError;
            maker->CloseTable();
        }
    }

    // Opens the tables in the data module's order: masters before their details.
    void OpenDiary() {
        TbOvu = new OTbOvu();
        ASSERT_TRUE(TbOvu->Open(true, "")) << LastJixError;
        ddm.SourceOvu.SetDataSet(TbOvu->DataSet());
        TbPup = new OTbPup();
        ASSERT_TRUE(TbPup->Open(true, "")) << LastJixError;
        TbLsn = new OTbLsn();
        ASSERT_TRUE(TbLsn->Open(true, "")) << LastJixError;
        ddm.SourceLsn.SetDataSet(TbLsn->DataSet());
        TbGrp = new OTbGrp();
        ASSERT_TRUE(TbGrp->Open(true, "")) << LastJixError;
        TbInv = new OTbInv();
        ASSERT_TRUE(TbInv->Open(true, "")) << LastJixError;
        ddm.SourceInv.SetDataSet(TbInv->DataSet());
        LkPUL = new RLkPUL();
        ASSERT_TRUE(LkPUL->Open(true, "")) << LastJixError;
        DuGIN = new TDuGIN();
        ASSERT_TRUE(DuGIN->Open(true, "")) << LastJixError;
        TbMem = new ETbMem();
        ASSERT_TRUE(TbMem->Open(true, "")) << LastJixError;
        TbFra = new ETbFra();
        ASSERT_TRUE(TbFra->Open(true, "")) << LastJixError;
        TbExp = new ETbExp();
        ASSERT_TRUE(TbExp->Open(true, "")) << LastJixError;
        TbSch = new OTbSch();
        ASSERT_TRUE(TbSch->Open(true, "")) << LastJixError;
        TTableBase* tables[DiaryTableCount] = {TbOvu, TbPup, TbLsn, TbGrp, TbInv, TbMem, TbFra, TbExp, TbSch};
        for (int i = 0; i < DiaryTableCount; ++i) ddm.DiaryTable(i).Table = tables[i];
    }

    void CloseDiary() {
        ddm.SourceInv.SetDataSet(nullptr);
        ddm.SourceLsn.SetDataSet(nullptr);
        ddm.SourceOvu.SetDataSet(nullptr);
        for (int i = 0; i < DiaryTableCount; ++i) ddm.DiaryTable(i).Table = nullptr;
        auto drop = [](auto*& table) {
            if (table) table->CloseTable();
            delete table;
            table = nullptr;
        };
        drop(DuGIN);
        drop(LkPUL);
        drop(TbGrp);
        drop(TbLsn);
        drop(TbInv);
        drop(TbPup);
        drop(TbMem);
        drop(TbFra);
        drop(TbExp);
        drop(TbSch);
        drop(TbOvu);
    }

    // A pupil with names and an optional postcode; its key.
    static AnsiString AddPupil(const AnsiString& name1, const AnsiString& name2, const AnsiString& poCo = "") {
        EXPECT_TRUE(TbPup->AppendNew(true)) << LastJixError;
        TbPup->Name1->SetAsString(name1);
        TbPup->Name2->SetAsString(name2);
        if (!poCo.empty()) TbPup->PoCo->SetAsString(poCo);
        EXPECT_TRUE(TbPup->Post(true)) << LastJixError;
        return TbPup->SIDField->AsString();
    }
    // A lesson of the current instructor; its key.
    static AnsiString AddLesson(TDateTime date, int start, int duration, const AnsiString& course = "") {
        EXPECT_TRUE(TbLsn->AppendNew(true)) << LastJixError;
        TbLsn->LsnDate->SetAsDateTime(date);
        TbLsn->LsnTime->SetAsInteger(start);
        TbLsn->Dura->SetAsInteger(duration);
        if (!course.empty()) TbLsn->Course->SetAsString(course);
        EXPECT_TRUE(TbLsn->Post(true)) << LastJixError;
        return TbLsn->SIDField->AsString();
    }
    // A pupil's row in the current lesson; its key.
    static AnsiString AddGroupRow(const AnsiString& pupSID, int order = 0) {
        EXPECT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
        TbGrp->Order->SetAsInteger(order);
        if (!pupSID.empty()) TbGrp->PupSID->SetAsString(pupSID);
        EXPECT_TRUE(TbGrp->Post(true)) << LastJixError;
        return TbGrp->SIDField->AsString();
    }
    static int Count(TDataSet* dataSet) {
        int n = 0;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) ++n;
        return n;
    }

    TCallLog log;
    TDiaryNet net{&log};
    TDiaryDm ddm;
};

} // namespace data_test
