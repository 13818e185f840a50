// The payment schedules' list: read only while there is no schedule; once there are, a schedule's name is
// typed into its cell and kept, an emptied name is saved as the schedule's number, and schedules come and
// go through New and Delete only.

#include "data/lessons_fixture.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "money/schedule.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/reports_seam.h"

namespace data_test {
namespace {

class ScheduleGrid : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallReportsNeighbour(&reports);
        DM->SchedulesON = true;
        DM->ScheduleOffHere = false;
        OnWarning = [this](const AnsiString& text) {
            Warnings.push_back(std::string(text));
            return true;
        };
    }
    void TearDown() override {
        OnWarning = nullptr;
        ClearTestAnswers();
        InstallReportsNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    static void Name(const char* text) {
        AnswerNextModal([text](TCustomForm* f) {
            auto* input = dynamic_cast<TFInput*>(f);
            ASSERT_NE(input, nullptr);
            input->Edit1->SetText(text);
            f->SetModalResult(mrOk);
        });
    }
    // The name cell of the current schedule, typed over as a user does and left with Enter.
    static void TypeName(TFSchedule& w, const AnsiString& text) {
        w.Grid->SetFocus();
        SimulateKey(w.Grid, VK_F2);
        ASSERT_TRUE(w.Grid->EditorMode()) << "the name cell opens for typing";
        ASSERT_NE(w.Grid->InplaceEditor(), nullptr);
        w.Grid->InplaceEditor()->SelectAll();
        SimulateKey(w.Grid->InplaceEditor(), VK_DELETE);
        SimulateText(w.Grid->InplaceEditor(), text);
        SimulateKey(w.Grid->InplaceEditor(), VK_RETURN);
    }
    TReportsNeighbour reports;
    std::vector<std::string> Warnings;
};

TEST_F(ScheduleGrid, TheNameIsTypedInItsCellOnceThereAreSchedules) {
    auto w = std::make_unique<TFSchedule>(nullptr);
    w->Show();
    ProcessPendingEvents();
    // No schedule: the list takes no typing.
    EXPECT_TRUE(w->Grid->ReadOnly());
    w->Grid->SetFocus();
    SimulateKey(w->Grid, VK_F2);
    EXPECT_FALSE(w->Grid->EditorMode());
    EXPECT_EQ(TbSch->DataSet()->RecordCount(), 0);

    Name("Petrol card");
    w->NewRecord();
    Name("Rent");
    w->NewRecord();
    ASSERT_EQ(TbSch->DataSet()->RecordCount(), 2);
    EXPECT_FALSE(w->Grid->ReadOnly());
    ASSERT_EQ(TbSch->ScheduleName->AsString(), "Rent");
    const AnsiString rent = TbSch->SIDField->AsString();
    const TDateTime last = EncodeDate(2024, 6, 3);
    ASSERT_TRUE(TbSch->Edit(true));
    TbSch->LastJobDate->SetAsDateTime(last);
    ASSERT_TRUE(TbSch->Post(true));

    // Typed into the cell: the schedule keeps its key and its last payment, so no date is paid twice.
    TypeName(*w, "Office rent");
    ASSERT_TRUE(w->SaveChanges(false)) << LastJixError;
    ASSERT_TRUE(TbSch->LocateSID(rent));
    EXPECT_EQ(TbSch->ScheduleName->AsString(), "Office rent");
    EXPECT_EQ(TbSch->LastJobDate->AsDateTime(), last);
    EXPECT_EQ(TbSch->DataSet()->RecordCount(), 2);

    // An emptied name is saved as the schedule's number.
    TypeName(*w, "");
    ASSERT_TRUE(w->SaveChanges(false)) << LastJixError;
    ASSERT_TRUE(TbSch->LocateSID(rent));
    EXPECT_EQ(TbSch->ScheduleName->AsString(), "Schedule ID: " + rent);

    // Down past the last row adds no schedule: New does, asking for its name.
    TDataSet* ds = TbSch->DataSet();
    ds->Last();
    w->Grid->SetFocus();
    SimulateKey(w->Grid, VK_DOWN);
    ProcessPendingEvents();
    EXPECT_NE(ds->State(), dsInsert);
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_TRUE(Warnings.empty());
}

} // namespace
} // namespace data_test
