#pragma once
// The program fixture with the common-tables module: a diary grid whose course, highlight and test-centre
// lists the tables fill, a maintenance gate that records its questions and answers from a script, and
// the import pauses recorded instead of slept.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../shell/outside_tools.h"
#include "data/dm_common.h"
#include "data/dm_hilite.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "program_fixture.h"
#include "test_diary.h"

namespace data_test {

// The diary grid as the common tables see it: only its three lists.
class TListDiary : public TTestDiary {
public:
    THiliteList* RHiliteList() override { return &Hilites; }
    TStrings* RCourseList() override { return &Courses; }
    TTestCentreList* RTestCntrList() override { return &Centres; }

    THiliteList Hilites;
    TStringList Courses;
    TTestCentreList Centres;
};

class TCommonDm : public TTestDm {
public:
    TMiniDiary* Diary() override { return &Grid; }
    void ReportTableError(const AnsiString& code, const AnsiString& text) override {
        Errors.push_back(code);
        TTestDm::ReportTableError(code, text);
    }
    TListDiary Grid;
    std::vector<AnsiString> Errors;
};

// The gate: every request recorded as "kind:table"; answered from the script (yes when it is empty).
class TGateNet : public TDataNetNeighbour {
public:
    bool BeginExclusive(TExclusiveKind kind, const AnsiString& tableName) override {
        if (ExclusiveKind() != ekNone) return true;
        Requests.push_back(std::to_string(int(kind)) + ":" + std::string(tableName));
        const bool yes = Answers.empty() || Answers.front();
        if (!Answers.empty()) Answers.pop_front();
        if (!yes) return false;
        fExclusive = kind;
        WnStat_Start(kind < ekImport ? "Repairing..." : "Importing...");
        return true;
    }
    std::vector<std::string> Requests;
    std::deque<bool> Answers;
};

class TCommonTest : public TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        InstallDataDmNeighbour(&common);
        InstallDataNetNeighbour(&gate);
        CommonPause = [this](DWord ms) { Pauses.push_back(ms); };
        DMC = new TDMC();
    }
    void TearDown() override {
        delete DMC;
        CommonPause = [](DWord ms) { Sleep(ms); };
        TDataTest::TearDown();
    }

    // Every common table created and the maintenance run ended, as after a first start.
    void FirstStart() {
        ASSERT_TRUE(DMC->VerifyCommonTables()) << LastJixError;
        gate.EndExclusive();
    }
    // The common tables' folder on disk, with a trailing '/'.
    static std::string CommonFolder() { return std::string(CommonTables) + "/"; }
    // A fresh module: the tables as another start of the program finds them.
    void Restart() {
        delete DMC;
        common.Grid.Hilites.Clear();
        common.Grid.Courses.Clear();
        common.Grid.Centres.Clear();
        DMC = new TDMC();
    }
    static int Rows(TDataSet* ds) {
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            ++n;
        return n;
    }
    static std::vector<std::string> Column(TDataSet* ds, const char* field) {
        std::vector<std::string> values;
        for (ds->First(); !ds->Eof(); ds->Next())
            values.push_back(ds->FieldByName(field)->AsString());
        return values;
    }

    TCommonDm common;
    TGateNet gate;
    std::vector<DWord> Pauses;
};

} // namespace data_test
