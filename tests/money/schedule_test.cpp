// The payment schedules editor on a real diary: the empty state, New by name, the last schedule kept, the
// unbound account, interval and week-day controls, Rename starting over, and Exit refusing a franchise
// schedule without payer, then running the due schedules.

#include "data/lessons_fixture.h"
#include "platform/rtl/dateutils.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "foundation/fn_messages.h"
#include "money/schedule.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/reports_seam.h"
#include "shell/people_seam.h"
#include "face/fcedit_db.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "drawn.h"

namespace data_test {
namespace {

class TJobCount : public TReportsNeighbour {
public:
    void ShowScheduleJobs(TComponent*, TDataSet* jobs) override { Jobs += jobs->RecordCount(); }
    int Jobs = 0;
};

class ScheduleEditor : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallReportsNeighbour(&Counter);
        DM->SchedulesON = true;
        DM->ScheduleOffHere = false;
        OnWarning = [this](const AnsiString& text) {
            Warnings.push_back(std::string(text));
            return true;
        };
        OnWarningYN = [](const AnsiString&) { return true; };
    }
    void TearDown() override {
        OnWarning = nullptr;
        OnWarningYN = nullptr;
        ClearTestAnswers();
        InstallReportsNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    // Answers the next name question with the text.
    static void Name(const char* text) {
        AnswerNextModal([text](TCustomForm* f) {
            auto* input = dynamic_cast<TFInput*>(f);
            ASSERT_NE(input, nullptr);
            input->Edit1->SetText(text);
            f->SetModalResult(mrOk);
        });
    }
    TJobCount Counter;
    std::vector<std::string> Warnings;
};

TEST_F(ScheduleEditor, NewSchedulesControlsRenameAndExit) {
    auto w = std::make_unique<TFSchedule>(nullptr);
    w->Show();
    ProcessPendingEvents();
    EXPECT_TRUE(w->EmptyHint->Visible());
    EXPECT_FALSE(w->eAmount->Visible());
    EXPECT_FALSE(w->WeekBox->Visible());
    // Only the hint: no caption of a hidden box is left behind.
    for (const char* caption : {"Start Date:", "Amount:", "Payment method:", "Last payment on:"})
        EXPECT_FALSE(money_test::Shows(w.get(), caption)) << caption;
    picture::SaveGallery(*GrabControl(w.get()), "schedule-editor-empty");

    // New: the name asked, the row's defaults (expenses, today, Monday, cash).
    Name("Petrol card");
    w->NewRecord();
    ASSERT_EQ(TbSch->DataSet()->RecordCount(), 1);
    EXPECT_EQ(std::string(TbSch->ScheduleName->AsString()), "Petrol card");
    EXPECT_FALSE(w->EmptyHint->Visible());
    EXPECT_TRUE(w->eAmount->Visible());
    EXPECT_TRUE(money_test::Shows(w.get(), "Amount:"));
    EXPECT_TRUE(w->bExpenses->Checked());
    EXPECT_TRUE(w->WeekDay[0]->Checked()) << "Monday";
    EXPECT_FALSE(w->WeekDay[0]->Enabled()) << "week days only for weekly schedules";
    // The last schedule is not deleted.
    w->DeleteRecord();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Please do not delete last item in the list.");
    EXPECT_EQ(TbSch->DataSet()->RecordCount(), 1);

    // Weekly on Monday and Thursday, then a franchise fee without payer.
    w->intervalWeekly->Click();
    EXPECT_TRUE(w->WeekDay[3]->Enabled());
    w->WeekDay[3]->SetChecked(true);
    // Disabled, so that the runs below count the rent alone.
    TbSch->ScheduleDisab->SetAsBoolean(true);
    ASSERT_TRUE(TbSch->Post(true));
    EXPECT_EQ(TbSch->Interval->AsInteger(), 1);
    EXPECT_EQ(TbSch->WeekDays->AsInteger(), 1 | 8);
    Name("Rent");
    w->NewRecord();
    w->bFranchise->Click();
    TbSch->StaDate->SetAsDateTime(EncodeDate(2024, 6, 1));
    ASSERT_TRUE(TbSch->Post(true));
    EXPECT_EQ(TbSch->Account->AsInteger(), 0);
    const AnsiString rent = TbSch->SIDField->AsString();
    picture::SaveGallery(*GrabControl(w.get()), "schedule-editor");

    w->ExitClick(nullptr);
    ASSERT_EQ(Warnings.size(), 2u);
    EXPECT_EQ(Warnings[1], "Please select an instructor");
    EXPECT_EQ(w->ModalResult(), mrNone) << "the editor stays open";

    // The payer given, Exit closes with OK; the rent is due on the 1st, 2nd and 3rd.
    ASSERT_TRUE(TbSch->Edit(true));
    TbSch->PayerID->SetAsInteger(8);
    TbSch->PayerName->SetAsString("Cat Cole");
    ASSERT_TRUE(TbSch->Post(true));
    w->ExitClick(nullptr);
    EXPECT_EQ(w->ModalResult(), mrOk);
    ASSERT_TRUE(TbSch->LocateSID(rent));
    ASSERT_TRUE(TbSch->Edit(true));
    TbSch->LastJobDate->SetAsDateTime(EncodeDate(2024, 6, 2));
    ASSERT_TRUE(TbSch->Post(true));
    TbSch->RunDueSchedules();
    EXPECT_EQ(Counter.Jobs, 1) << "after the 2nd only the 3rd is due";

    // Rename keeps the key and starts over from the start date.
    ASSERT_TRUE(TbSch->LocateSID(rent));
    Name("Office rent");
    w->RenameClick(nullptr);
    EXPECT_EQ(std::string(TbSch->SIDField->AsString()), std::string(rent));
    EXPECT_EQ(std::string(TbSch->ScheduleName->AsString()), "Office rent");
    EXPECT_TRUE(TbSch->LastJobDate->IsNull());
    Counter.Jobs = 0;
    TbSch->RunDueSchedules();
    EXPECT_EQ(Counter.Jobs, 3);
}

// Picks the instructor it is given, with the name.
class TOvuPicker : public TPeopleNeighbour {
public:
    bool PickOvuWithName(int& ovu, AnsiString& name) override {
        ++Opened;
        ovu = 8;
        name = "Cat Cole";
        return true;
    }
    int Opened = 0;
};

// The payer box of a franchise schedule says "not selected" until a payer is picked; its ellipsis knob
// opens the instructor picker and stores the choice.
TEST_F(ScheduleEditor, ThePayerIsPickedThroughTheBoxsKnob) {
    auto w = std::make_unique<TFSchedule>(nullptr);
    w->Show();
    Name("Rent");
    w->NewRecord();
    w->bFranchise->Click();
    ASSERT_TRUE(TbSch->Post(true));
    ProcessPendingEvents();
    EXPECT_EQ(w->ePayerName->KnopkaKind(), knopEllipsis);
    EXPECT_TRUE(money_test::Shows(w->ePayerName, "not selected"));
    TOvuPicker picker;
    InstallPeopleNeighbour(&picker);
    ASSERT_NE(w->ePayerName->Knopka(), nullptr);
    SimulateClick(w->ePayerName->Knopka(), 3, 3);
    ProcessPendingEvents();
    InstallPeopleNeighbour(nullptr);
    EXPECT_EQ(picker.Opened, 1);
    EXPECT_EQ(TbSch->PayerID->AsInteger(), 8);
    EXPECT_EQ(w->ePayerName->Text(), "Cat Cole");
}

// Dates typed into "Start Date:" and, with "Run Until:" ticked, into its box: a real date is stored; an
// impossible one is refused with its reason under the box, the focus kept and the stored date unchanged,
// so that no schedule is left with an empty end date that every run skips.
TEST_F(ScheduleEditor, TypedDatesAreStoredOrRefusedWithTheirReason) {
    auto w = std::make_unique<TFSchedule>(nullptr);
    w->Show();
    Name("Rent");
    w->NewRecord();
    if (TbSch->DataSet()->State() == dsBrowse) ASSERT_TRUE(TbSch->Edit(true));
    TbSch->StaDate->SetAsDateTime(EncodeDate(2026, 1, 5));
    TbSch->DateTill->SetAsDateTime(EncodeDate(2026, 12, 31));
    ASSERT_TRUE(TbSch->Post(true));
    ProcessPendingEvents();
    w->rEndDate->Click();
    ProcessPendingEvents();
    ASSERT_TRUE(TbSch->DateTillEnab->AsBoolean());
    if (TbSch->DataSet()->State() != dsBrowse) ASSERT_TRUE(TbSch->Post(true));
    if (TbSch->DateTill->IsNull()) {
        ASSERT_TRUE(TbSch->Edit(true));
        TbSch->DateTill->SetAsDateTime(EncodeDate(2026, 12, 31));
        ASSERT_TRUE(TbSch->Post(true));
    }
    ProcessPendingEvents();
    ASSERT_TRUE(w->eDateTill->Enabled());
    struct TCase {
        TfcDbEdit* TFSchedule::*box;
        TField* (*field)();
        const char* typed;
        TDateTime stored; // 0: refused
    } cases[] = {
        {&TFSchedule::eStaDate, [] { return (TField*)TbSch->StaDate; }, "31022026", 0},
        {&TFSchedule::eStaDate, [] { return (TField*)TbSch->StaDate; }, "99999999", 0},
        {&TFSchedule::eStaDate, [] { return (TField*)TbSch->StaDate; }, "0103", 0},
        {&TFSchedule::eStaDate, [] { return (TField*)TbSch->StaDate; }, "14032026", EncodeDate(2026, 3, 14)},
        {&TFSchedule::eDateTill, [] { return (TField*)TbSch->DateTill; }, "31042026", 0},
        {&TFSchedule::eDateTill, [] { return (TField*)TbSch->DateTill; }, "30042026", EncodeDate(2026, 4, 30)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TfcDbEdit* box = w.get()->*c.box;
        const TDateTime before = c.field()->AsDateTime();
        box->SetFocus();
        SimulateKey(box, 'A', ssCtrl);
        SimulateText(box, c.typed);
        const unsigned refusals = ValueRefusals;
        SimulateKey(box, VK_TAB);
        ProcessPendingEvents();
        const bool refused = c.stored == 0;
        EXPECT_EQ(ValueRefusals > refusals, refused);
        EXPECT_EQ(box->Focused(), refused);
        EXPECT_EQ(ErrHint->ErrShowing(), refused);
        if (refused) {
            EXPECT_NE(ErrHint->HintText().find("is not a valid date"), AnsiString::npos) << ErrHint->HintText();
            ErrHint->HideHint();
            EXPECT_EQ(c.field()->AsDateTime(), before) << "nothing written";
            // The user mends the date: the one stored before, typed again.
            SimulateKey(box, 'A', ssCtrl);
            SimulateText(box, FormatDateTime("ddmmyyyy", before));
            SimulateKey(box, VK_TAB);
            ProcessPendingEvents();
        }
        if (TbSch->DataSet()->State() != dsBrowse) ASSERT_TRUE(TbSch->Post(true));
        EXPECT_EQ(c.field()->AsDateTime(), refused ? before : c.stored);
        EXPECT_FALSE(c.field()->IsNull());
    }
}

// "Payment method:" offers the shared list of payment methods: Alt+Down drops it, Down and Enter pick the
// next method, which the schedule keeps once it is saved.
TEST_F(ScheduleEditor, ThePaymentMethodIsPickedFromItsList) {
    auto w = std::make_unique<TFSchedule>(nullptr);
    w->Show();
    Name("Rent");
    w->NewRecord();
    if (TbSch->DataSet()->State() != dsBrowse) ASSERT_TRUE(TbSch->Post(true));
    ProcessPendingEvents();
    ASSERT_EQ(TbSch->PayMethod->AsString(), "Cash");
    EXPECT_EQ(w->ePayMethod->KnopkaKind(), knopPickString);
    ASSERT_NE(w->ePayMethod->Knopka(), nullptr) << "no knob to open the list";
    w->ePayMethod->SetFocus();
    SimulateKey(w->ePayMethod, VK_DOWN, ssAlt);
    ProcessPendingEvents();
    EXPECT_TRUE(w->ePayMethod->Dropped());
    SimulateKey(w->ePayMethod, VK_DOWN);
    SimulateKey(w->ePayMethod, VK_RETURN);
    ProcessPendingEvents();
    EXPECT_EQ(w->ePayMethod->Text(), "Cheque");
    if (TbSch->DataSet()->State() != dsBrowse) ASSERT_TRUE(TbSch->Post(true));
    EXPECT_EQ(TbSch->PayMethod->AsString(), "Cheque");
}

} // namespace
} // namespace data_test
