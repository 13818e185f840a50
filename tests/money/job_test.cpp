// The schedule processor over a real schedule run: pre-process writes nothing and marks the payments that
// are there, process writes the others and moves each schedule's last payment date, franchise fees need an
// active payer, a zero amount is asked for, and the log gets one line per payment written.

#include "../shell/outside_tools.h"
#include "data/lessons_fixture.h"
#include "foundation/fn_paths.h"
#include "face/face_theme.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "money/job.h"
#include "money/reports.h"
#include "money/schedule.h"
#include "shell/dm_seam.h"
#include "face/fcedit_db.h"
#include "typing.h"
#include "face/fcctrl_buttons.h"
#include "money/scheduleask.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/reports_seam.h"

namespace data_test {
namespace {

// Runs the processor window's commands on the jobs of a run instead of showing it.
class TProcessor : public TReportsNeighbour {
public:
    void ShowScheduleJobs(TComponent* owner, TDataSet* jobs) override {
        auto* list = dynamic_cast<CTbJob*>(jobs);
        if (!list) return;
        TFJob window(owner, list);
        if (Drive) Drive(window);
    }
    std::function<void(TFJob&)> Drive;
};

class ScheduleJobs : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallReportsNeighbour(&Processor);
        DM->SchedulesON = true;
        DM->ScheduleOffHere = false;
        DM->ScheduleLog = true;
    }
    void TearDown() override {
        ClearTestAnswers();
        InstallReportsNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    // A daily schedule from the 1st of June; the run date is the 3rd.
    static AnsiString AddSchedule(const char* name, int account, int payer, int amount) {
        EXPECT_TRUE(TbSch->AppendNew(true)) << LastJixError;
        TbSch->ScheduleName->SetAsString(name);
        TbSch->StaDate->SetAsDateTime(EncodeDate(2024, 6, 1));
        TbSch->Interval->SetAsInteger(0);
        TbSch->Account->SetAsInteger(account);
        TbSch->PayerID->SetAsInteger(payer);
        TbSch->PayerName->SetAsString(payer ? "Payer" : "");
        TbSch->Amount->SetAsCurrency(Currency(amount));
        TbSch->PayMethod->SetAsString("Cheque");
        EXPECT_TRUE(TbSch->Post(true)) << LastJixError;
        return TbSch->SIDField->AsString();
    }
    static std::string LastJob(const AnsiString& schedule) {
        EXPECT_TRUE(TbSch->LocateSID(schedule));
        return TbSch->LastJobDate->IsNull() ? "none" : std::string(FormatDateTime("yyyy-mm-dd", TbSch->LastJobDate->AsDateTime()));
    }
    // The jobs' dates with their Paid/Ignore marks: "01 No, 02 Yes, ...".
    static std::string Marks(CTbJob* jobs) {
        std::string out;
        for (jobs->First(); !jobs->Eof(); jobs->Next())
            out += std::string(FormatDateTime("dd", jobs->JobDate->AsDateTime())) + " " +
                   std::string(jobs->Ignore->DisplayText()) + ", ";
        return out;
    }
    TProcessor Processor;
};

TEST_F(ScheduleJobs, PreProcessMarksAndProcessWritesEachPaymentOnce) {
    const AnsiString rent = AddSchedule("Rent", 1, 0, 30);
    // The rent of the 2nd is there already.
    AnsiString key;
    ASSERT_NE(TbExp->AppendWithID(key, true), 0);
    TbExp->DateField->SetAsDateTime(EncodeDate(2024, 6, 2));
    TbExp->ScheduleName->SetAsString("Rent");
    TbExp->Expense->SetAsString("Schedule: Rent");
    TbExp->Amount->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbExp->Post(true));

    std::string preview, processed;
    Processor.Drive = [&](TFJob& w) {
        EXPECT_EQ(std::string(w.HelpTopic->Caption()), "Help on Payments Schedule") << "not a placeholder";
        w.Show();
        ProcessPendingEvents();
        w.BtnOKClick(w.bPreProcess);
        preview = Marks(w.Jobs);
        EXPECT_EQ(AllRows("Expenses"), 1) << "pre-process writes nothing";
        EXPECT_EQ(LastJob(rent), "none");
        picture::SaveGallery(*GrabControl(&w), "schedule-jobs-preprocessed");
        w.BtnOKClick(w.bProcess);
        processed = Marks(w.Jobs);
    };
    TbSch->RunDueSchedules();
    EXPECT_EQ(preview, "01 No, 02 Yes, 03 No, ");
    EXPECT_EQ(processed, "01 Yes, 02 Yes, 03 Yes, ");
    EXPECT_EQ(AllRows("Expenses"), 3);
    EXPECT_EQ(RowsWhere("Expenses", "Expense", "Schedule: Rent"), 3);
    EXPECT_EQ(LastJob(rent), "2024-06-03");

    // Two lines in this month's log, each with a date in the mail form and the new row's key.
    const AnsiString log = LogSchedulePath() + "2024-06.txt";
    ASSERT_TRUE(FileExists(log));
    TStringList file;
    file.LoadFromFile(log);
    std::vector<std::string> lines;
    for (int i = 0; i < file.Count(); ++i) lines.push_back(std::string(file[i]));
    ASSERT_EQ(lines.size(), 2u) << file.Text();
    for (const std::string& line : lines) {
        const std::size_t dash = line.find(" - Expense No. ");
        ASSERT_NE(dash, std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 18), " has been inserted") << line;
        const std::string date = line.substr(0, dash);
        EXPECT_EQ(RunTool("python3 -c \"import email.utils,sys; d=email.utils.parsedate_to_datetime(sys.argv[1]); "
                          "print(d.strftime('%Y-%m-%d %H:%M'))\" '" + date + "'"),
                  "2024-06-03 09:00\n")
            << line;
    }

    // A second run finds nothing due.
    int shown = 0;
    Processor.Drive = [&shown](TFJob&) { ++shown; };
    TbSch->RunDueSchedules();
    EXPECT_EQ(shown, 0);
}

TEST_F(ScheduleJobs, APaymentMarkedYesInPaidIgnoreIsExcluded) {
    const AnsiString rent = AddSchedule("Rent", 1, 0, 30);
    const AnsiString fuel = AddSchedule("Fuel", 1, 0, 0);
    std::string processed;
    Processor.Drive = [&processed](TFJob& w) {
        // The user sets "Paid/Ignore" to Yes on the first day of each schedule, as the grid's pick cell does.
        w.Jobs->First();
        for (int i = 0; i < 2; ++i) {
            w.Jobs->Edit();
            w.Jobs->Ignore->SetAsBoolean(true);
            w.Jobs->Post();
            for (int skip = 0; skip < 3; ++skip) w.Jobs->Next();
        }
        w.BtnOKClick(w.bProcess);
        processed = Marks(w.Jobs);
    };
    // Fuel's zero amount is asked for on the 2nd and 3rd only.
    for (const char* amount : {"5", "6"})
        AnswerNextModal([amount](TCustomForm* form) {
            auto* ask = dynamic_cast<TFScheduleAsk*>(form);
            ASSERT_NE(ask, nullptr);
            ask->eAmount->SetText(amount);
            ask->BtnOK->Click();
        });
    TbSch->RunDueSchedules();
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(processed, "01 Yes, 02 Yes, 03 Yes, 01 Yes, 02 Yes, 03 Yes, ");
    EXPECT_EQ(RowsWhere("Expenses", "ScheduleName", "Rent"), 2) << "the excluded day writes nothing";
    std::string days;
    TDataSet* expenses = TbExp->DataSet();
    expenses->Refresh();
    for (expenses->First(); !expenses->Eof(); expenses->Next())
        if (TbExp->ScheduleName->AsString() == "Rent") days += std::string(FormatDateTime("dd ", TbExp->DateField->AsDateTime()));
    EXPECT_EQ(days, "02 03 ");
    EXPECT_EQ(RowsWhere("Expenses", "ScheduleName", "Fuel"), 2);
    EXPECT_EQ(LastJob(rent), "2024-06-03");
    EXPECT_EQ(LastJob(fuel), "2024-06-03");
}

// In the processor's grid "Paid/Ignore" is picked in its cell ("Y" is Yes) and "Amount" is typed as
// money ("12,50" is refused, the amount kept); processing follows what was picked and typed.
TEST_F(ScheduleJobs, PaidIgnoreIsPickedAndTheAmountTypedInTheirCells) {
    AddSchedule("Rent", 1, 0, 30);
    std::string processed;
    Currency kept;
    Processor.Drive = [&](TFJob& w) {
        w.Show();
        ProcessPendingEvents();
        TfcDbGrid* grid = w.Grid;
        auto column = [grid](const char* field) {
            for (int i = 0; i < grid->Columns()->Count(); ++i)
                if ((*grid->Columns())[i]->FieldName() == field) return grid->DataToRawColumn(i);
            return -1;
        };
        auto click = [grid](int col, int row) {
            const TRect r = grid->CellRect(col, grid->TitleOffset() + row);
            SimulateClick(grid, r.Left + 4, (r.Top + r.Bottom) / 2);
        };
        ASSERT_GE(column("Ignore"), 0);
        click(column("Ignore"), 0);
        SimulateText(grid, "Y");
        TInplaceEditor* ed = grid->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible());
        EXPECT_EQ(ed->Text(), "Yes");
        SimulateKey(ed, VK_RETURN);
        click(column("Amount"), 1); // the first day's choice is posted on the way
        SimulateText(grid, "1");
        SimulateText(ed, "2,50");
        const unsigned refusals = ValueRefusals;
        SimulateKey(ed, VK_RETURN);
        EXPECT_EQ(ValueRefusals, refusals + 1);
        kept = w.Jobs->Amount->AsCurrency();
        ed->SelectAll();
        SimulateText(ed, "1,045.50");
        SimulateKey(ed, VK_RETURN);
        w.BtnOKClick(w.bProcess);
        processed = Marks(w.Jobs);
    };
    TbSch->RunDueSchedules();
    EXPECT_EQ(kept, Currency(30));
    EXPECT_EQ(processed, "01 Yes, 02 Yes, 03 Yes, ");
    std::string rows;
    TDataSet* expenses = TbExp->DataSet();
    expenses->Refresh();
    for (expenses->First(); !expenses->Eof(); expenses->Next())
        rows += std::string(FormatDateTime("dd ", TbExp->DateField->AsDateTime())) +
                std::string(CurrToStr(TbExp->Amount->AsCurrency())) + ", ";
    EXPECT_EQ(rows, "02 1045.5, 03 30, ") << "the first day is excluded";
}

TEST_F(ScheduleJobs, FranchiseFeesNeedAnActivePayerAndZeroAmountsAreAskedFor) {
    AddInstructorRow(9, "Dan", "Dale");
    ASSERT_TRUE(TbOvu->LocateOvuID(9));
    TbOvu->Edit(true);
    TbOvu->OvuActive->SetAsBoolean(false);
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(7);
    const AnsiString cat = AddSchedule("Cat rent", 0, 8, 50);
    const AnsiString dan = AddSchedule("Dan rent", 0, 9, 50);
    const AnsiString fuel = AddSchedule("Fuel", 1, 0, 0);

    // Fuel on the 1st: 12.50; on the 2nd: Cancel; on the 3rd: 7.25.
    for (const char* amount : {"12.50", "", "7.25"})
        AnswerNextModal([amount](TCustomForm* form) {
            auto* ask = dynamic_cast<TFScheduleAsk*>(form);
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(std::string(ask->HelpTopic->Caption()), "Help on Payments Schedule");
            EXPECT_NE(std::string(ask->Memo1->Lines()->Text()).find("Fuel"), std::string::npos);
            if (!*amount) {
                form->SetModalResult(mrCancel);
                return;
            }
            ask->eAmount->SetText(amount);
            ask->BtnOK->Click();
        });
    OnMemoReport = [](const AnsiString& c, TStrings& l) { ADD_FAILURE() << c << ": " << l.Text(); };
    Processor.Drive = [](TFJob& w) { w.BtnOKClick(w.bProcess); };
    TbSch->RunDueSchedules();
    EXPECT_EQ(PendingModalAnswers(), 0);

    EXPECT_EQ(RowsWhere("Franchise", "ScheduleName", "Cat rent"), 3);
    EXPECT_EQ(CountRecordsWhere("Franchise", "OvuID", "8"), 3);
    EXPECT_EQ(LastJob(cat), "2024-06-03");
    EXPECT_EQ(RowsWhere("Franchise", "ScheduleName", "Dan rent"), 0) << "an inactive payer pays nothing";
    EXPECT_EQ(LastJob(dan), "none") << "so the dates come due again";
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7) << "the current instructor stays";

    EXPECT_EQ(RowsWhere("Expenses", "ScheduleName", "Fuel"), 2) << "Cancel writes nothing";
    EXPECT_EQ(LastJob(fuel), "2024-06-03") << "and still counts the job as done";
    std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(nullptr, dtVANTOR, "select sum(Amount) as S from Expenses"));
    Dat::SetSessionName(q.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
    q->Open();
    EXPECT_EQ(Text(q->FieldByName("S")->AsCurrency()), Text(Currency::FromRaw(197500)));
}

// The amount asked for a payment of nothing: what is not money, below nothing or nothing again is refused
// and the question stays; an amount is what OK gives.
TEST_F(ScheduleJobs, TheAmountAskedForIsCheckedBeforeOK) {
    TFScheduleAsk ask(Main);
    ask.Show();
    ProcessPendingEvents();
    // The question opens on the amount: what the user types at once goes there, Enter gives it.
    ASSERT_EQ(ask.ActiveControl(), ask.eAmount);
    SimulateText(ask.ActiveControl(), "7.25");
    SimulateKey(ask.ActiveControl(), VK_RETURN);
    ProcessPendingEvents();
    EXPECT_EQ(ask.ModalResult(), mrOk);
    EXPECT_EQ(ask.Amount(), Currency::FromRaw(72500));
    // Beside the link column, not under it.
    EXPECT_LE(ask.BtnCancel->Left() + ask.BtnCancel->Width(), ask.InternalLinks->Left());
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"abc", false}, {"-5", false}, {"0", false}, {"12,50", false}, {"3000000000", false}, {"12.50", true}};
    for (const auto& c : cases) {
        ask.SetModalResult(mrNone);
        const unsigned refusals = ValueRefusals;
        Boxes.Shown.clear();
        money_test::TypeInto(ask.eAmount, c.typed);
        ask.BtnOK->Click();
        EXPECT_EQ(ask.ModalResult(), c.taken ? mrOk : mrNone) << c.typed;
        EXPECT_EQ(ValueRefusals > refusals || Boxes.Has("Amount required"), !c.taken) << c.typed;
        if (c.taken) EXPECT_EQ(ask.Amount(), Currency::FromRaw(125000));
    }
}

// Exit of the schedules editor runs the due schedules in the processor window, a dialog that holds the
// clock back while it is open. A run asked for meanwhile (the clock's run of the day, the editor's run)
// builds no second list over the first; the day is recorded for the run, so the clock's run of the day
// shows nothing more after it.
TEST_F(ScheduleJobs, OneRunAtATimeAndEveryRunRecordsItsDay) {
    InstallReports();
    AddSchedule("Petrol", 1, 0, 10);
    std::vector<std::string> seen;
    AnswerNextModal([&seen](TCustomForm* form) {
        seen.push_back(std::string(form->Name()));
        auto* editor = dynamic_cast<TFSchedule*>(form);
        ASSERT_NE(editor, nullptr);
        SimulateClick(editor->BtnOK, 5, 5);
    });
    AnswerNextModal([&seen](TCustomForm* form) {
        auto* list = dynamic_cast<TFJob*>(form);
        ASSERT_NE(list, nullptr);
        seen.push_back(std::string(form->Name()) + " " + std::to_string(list->Jobs->RecordCount()) + " jobs" +
                       (list->WindowMode() == BsWin_MODAL ? ", counted as a dialog" : ""));
        // Meanwhile the clock and the editor ask for runs: nothing opens, the list stays as it was.
        AnswerNextModal([&seen](TCustomForm* other) {
            seen.push_back("and " + std::string(other->Name()));
            other->SetModalResult(mrCancel);
        });
        DmNeighbour().RunDueSchedules();
        TbSch->RunDueSchedules();
        ClearTestAnswers();
        seen.push_back(std::to_string(list->Jobs->RecordCount()) + " jobs");
        SimulateClick(list->BtnExit, 5, 5);
    });
    ShowPaymentSchedules();
    EXPECT_EQ(seen, (std::vector<std::string>{"FSchedule", "FJob 3 jobs, counted as a dialog", "3 jobs"}));
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(double(TbSch->LastRunDay), double(EncodeDate(2024, 6, 3)));
    // Nothing was processed, yet the day's run is done: the clock shows no list again today.
    int shown = 0;
    AnswerNextModal([&shown](TCustomForm* form) {
        ++shown;
        form->SetModalResult(mrCancel);
    });
    DmNeighbour().RunDueSchedules();
    EXPECT_EQ(shown, 0);
    ClearTestAnswers();
    InstallReportsNeighbour(&Processor);
}

} // namespace
} // namespace data_test
