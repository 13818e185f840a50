#pragma once
// The week grid on a real diary: the program's data module, opened on a new diary in a home of its own,
// owned by a main window that holds the real grid ("Diary") and day header, as the program's main
// window does. The clock stands on Wednesday 12 March 2025 at noon.

#include <string>

#include "../data/program_fixture.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "foundation/fn_paths.h"
#include "shell/dm_seam.h"
#include "shell/sesn_seam.h"
#include "platform/vcl/testing.h"

namespace diary_test {

class TGridMain : public TForm {
public:
    TGridMain() : TForm(Application) {
        SetName("FGridMain");
        SetBounds(0, 0, 1000, 700);
        Header = new TDiaryHeader(this);
        Header->SetName("Header");
        Header->SetParent(this);
        Header->SetHeight(44);
        Header->SetAlign(alTop);
        Grid = new TDiary(this);
        Grid->SetParent(this);
        Grid->SetAlign(alClient);
        Header->WDiary(Grid);
        Grid->OnGetLesson = [](TLesson& lesson, bool loading, bool hours, bool details) {
            if (TbLsn && TbLsn->DataSet()) TbLsn->GetLesson(lesson, loading, hours, details);
        };
    }
    TDiaryHeader* Header;
    TDiary* Grid;
};

class TRealDiaryTest : public data_test::TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        StartGrid();
    }
    void TearDown() override {
        StopGrid();
        TDataTest::TearDown();
    }
    // The data module as the program makes it, owned by the main window with the grid; record locks are
    // tried a few times only.
    void StartGrid() {
        FixClock(EncodeDateTime(2025, 3, 12, 12, 0, 0, 0));
        SesnConfig.RetryCountUser = 3;
        SesnConfig.WaitTimeUser = 5;
        delete SESN;
        SESN = nullptr;
        InstallDataModules();
        CommonPause = [](DWord) {};
        Main = new TGridMain();
        // It is the program's main window: the windows the program gives the main window (the block
        // booking's preview, the booking page) are its own and go with it, not on into the next test.
        if (!Application->MainForm()) Application->SetMainForm(Main);
        new TDM(Main);
        Main->Show();
        ProcessPendingEvents();
    }
    void StopGrid() {
        if (Application->MainForm() == Main) Application->SetMainForm(nullptr);
        delete Main;
        Main = nullptr;
        ClearTestAnswers();
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        CommonPause = [](DWord ms) { Sleep(ms); };
    }

    // A new diary "Ann" with the instructor 7 Bob Baker (working 08:00 to 17:00, Monday to Friday) and
    // the pupil Amy Pond, both current; Amy's key.
    AnsiString OpenDiaryWithBob() {
        Boxes.Answers.push_back(true);
        EXPECT_TRUE(DM->CreateAndOpenDiary(MakeDbName("Ann"))) << LastJixError;
        EXPECT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
        TbOvu->OvuID->SetAsInteger(7);
        TbOvu->Name1->SetAsString("Bob");
        TbOvu->Name2->SetAsString("Baker");
        TbOvu->WkDays->SetAsInteger(0x1F);
        TbOvu->WkHoursSta->SetAsInteger(480);
        TbOvu->WkHoursEnd->SetAsInteger(1020);
        EXPECT_TRUE(TbOvu->Post(true)) << LastJixError;
        const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
        TbOvu->SelectInstructor(7);
        TbPup->SelectPupil(amy);
        return amy;
    }
    // A lesson row of the current instructor with a Groups row for the pupil (none for an empty key);
    // its key.
    static AnsiString AddLesson(TDateTime date, int start, int duration, const AnsiString& pupil,
                                Word kind = LsnKindLesson, Word status = LsnStatusBooked, int charge = 0) {
        EXPECT_TRUE(TbLsn->AppendNew(true)) << LastJixError;
        TbLsn->LsnDate->SetAsDateTime(date);
        TbLsn->LsnTime->SetAsInteger(start);
        TbLsn->Dura->SetAsInteger(duration);
        TbLsn->LsnKind->SetAsInteger(kind);
        TbLsn->Status->SetAsInteger(status);
        EXPECT_TRUE(TbLsn->Post(true)) << LastJixError;
        const AnsiString key = TbLsn->SIDField->AsString();
        if (!pupil.empty()) {
            EXPECT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
            TbGrp->PupSID->SetAsString(pupil);
            TbGrp->Charge->SetAsCurrency(Currency(charge));
            EXPECT_TRUE(TbGrp->Post(true)) << LastJixError;
        }
        return key;
    }
    TDiary* Grid() const { return Main->Grid; }
    int RowOf(int minutes) const { return (minutes - Grid()->CurStart()) / Grid()->TimeInterval(); }

    TGridMain* Main = nullptr;
};

} // namespace diary_test
