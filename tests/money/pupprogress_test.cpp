// The pupil's progress report on a real diary: the rows of the pupil's lessons with the test subject, the
// requested lesson selected, one edited mark saving every row, and the marks charted as bars.

#include "data/dat_sum.h"
#include "data/lessons_fixture.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "money/chartform.h"
#include "face/fcedit.h"
#include "money/pupprogress.h"
#include "platform/vcl/actnlist.h"
#include "face/fcctrl_buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/main_form.h"
#include "shell/codeprint.h"
#include "shell/people_seam.h"

namespace data_test {
namespace {

class PupilProgress : public TLessonsTest {
protected:
    void TearDown() override {
        ProgressReportRequest.clear();
        ClearTestAnswers();
        TLessonsTest::TearDown();
    }
    // Gives the Groups row of the lesson a mark and a comment.
    // (A private Groups table: the diary's own follows the current lesson.)
    static void Mark(const AnsiString& lesson, int mark, const char* comment) {
        BTbGrp grp(false);
        ASSERT_TRUE(grp.Open(true, ""));
        TDataSet* g = grp.DataSet();
        for (g->First(); !g->Eof(); g->Next())
            if (grp.LsnSID->AsString() == lesson) {
                ASSERT_TRUE(grp.Edit(true));
                grp.DSAMark->SetAsInteger(mark);
                grp.MemoField->SetAsString(comment);
                ASSERT_TRUE(grp.Post(true));
                return;
            }
        FAIL() << "no Groups row";
    }
    static int StoredMark(const AnsiString& lesson) {
        BTbGrp grp(false);
        if (!grp.Open(true, "")) return -2;
        TDataSet* g = grp.DataSet();
        for (g->First(); !g->Eof(); g->Next())
            if (grp.LsnSID->AsString() == lesson) return grp.DSAMark->AsInteger();
        return -1;
    }
};

TEST_F(PupilProgress, RowsTestSubjectSavingAndChart) {
    const AnsiString first = Book(Amy, 540), second = Book(Amy, 660), test = Book(Amy, 780);
    ASSERT_FALSE(first.empty() || second.empty() || test.empty());
    ASSERT_TRUE(TbLsn->LocateSID(test));
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->LsnKind->SetAsInteger(1);
    TbLsn->Subject->SetAsString("Leeds");
    ASSERT_TRUE(TbLsn->Post(true));
    Mark(first, 1, "Moving off");
    Mark(second, 3, "Junctions");
    Mark(test, 7, "Passed");

    ProgressReportRequest = Amy + "|" + second;
    TFPupProgress w(nullptr);
    w.BuildReport();
    TDataSet* rows = w.LoT;
    ASSERT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(std::string(rows->FieldByName("LsnSID")->AsString()), std::string(second)) << "the requested lesson";
    ASSERT_TRUE(rows->Locate("LsnSID", Variant(test), TLocateOptions{}));
    EXPECT_EQ(std::string(rows->FieldByName("Subject")->DisplayText()), "Driving Test in Leeds");
    EXPECT_EQ(std::string(rows->FieldByName("DSAMark")->DisplayText()), "Passed");
    EXPECT_EQ(std::string(w.ePup->Text()), std::string(TbPup->GetPupilName(Amy)));

    // The marks as bars: 1, 3 and 7.
    TFChartForm chart(nullptr);
    ASSERT_TRUE(chart.Setup("Progress", rows, "", "DSAMark|DSA Mark", "Subject"));
    ASSERT_EQ(chart.Model.Series.size(), 1u);
    std::vector<double> marks = chart.Model.Series[0].Values;
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<double>{1, 3, 7}));
    chart.SetBounds(0, 0, 1021, 563);
    chart.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&chart), "progress-chart");

    // One edited mark: OK writes every row back.
    ASSERT_TRUE(rows->Locate("LsnSID", Variant(first), TLocateOptions{}));
    rows->Edit();
    rows->FieldByName("DSAMark")->SetAsInteger(2);
    rows->Post();
    EXPECT_TRUE(w.Modified);
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "progress-report");
    w.BtnOKClick(nullptr);
    EXPECT_EQ(w.ModalResult(), mrOk);
    EXPECT_FALSE(w.Modified);
    EXPECT_EQ(StoredMark(first), 2);
    EXPECT_EQ(StoredMark(second), 3);
    EXPECT_EQ(StoredMark(test), 7);
}

// Save (Ctrl+S) and Undo (Ctrl+Z) work on the row being edited and are off otherwise.
TEST_F(PupilProgress, SaveAndUndoOnlyWhileARowIsEdited) {
    ASSERT_FALSE(Book(Amy, 540).empty());
    ProgressReportRequest = Amy + "|";
    TFPupProgress w(nullptr);
    w.BuildReport();
    w.Show();
    ProcessPendingEvents();
    TDataSet* rows = w.LoT;
    EXPECT_FALSE(w.aSave->Enabled());
    EXPECT_FALSE(w.bUndo->Enabled());
    struct TCase {
        Word key;
        int markAfter;
    } cases[] = {{'Z', 0}, {'S', 4}};
    for (const TCase& c : cases) {
        rows->Edit();
        rows->FieldByName("DSAMark")->SetAsInteger(4);
        EXPECT_TRUE(w.aSave->Enabled());
        EXPECT_TRUE(w.bUndo->Enabled());
        SimulateKey(&w, c.key, ssCtrl);
        EXPECT_EQ(rows->State(), dsBrowse) << char(c.key);
        EXPECT_EQ(rows->FieldByName("DSAMark")->AsInteger(), c.markAfter) << char(c.key);
        EXPECT_FALSE(w.aSave->Enabled()) << char(c.key);
        EXPECT_FALSE(w.bSave->Enabled()) << char(c.key);
    }
    EXPECT_TRUE(w.Modified) << "the saved row waits for OK";
}

// The instructor sets a mark in its cell: a digit picks the mark it starts, F4 drops the list of marks
// to pick from, and OK stores both marks in the diary.
TEST_F(PupilProgress, AMarkIsTypedOrPickedInItsCell) {
    const AnsiString first = Book(Amy, 540), second = Book(Amy, 660);
    ASSERT_FALSE(first.empty() || second.empty());
    ProgressReportRequest = Amy + "|" + first;
    TFPupProgress w(nullptr);
    w.BuildReport();
    w.Show();
    ProcessPendingEvents();
    TDataSet* rows = w.LoT;
    TfcSumDbGrid* grid = w.Grid;
    int markColumn = -1;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        if ((*grid->Columns())[i]->FieldName() == "DSAMark") markColumn = i;
    ASSERT_GE(markColumn, 0);
    const TRect cell = grid->CellRect(grid->DataToRawColumn(markColumn), grid->TitleOffset() + rows->RecNo() - 1);
    SimulateClick(grid, cell.Left + 4, (cell.Top + cell.Bottom) / 2);
    SimulateText(grid, "4");
    TInplaceEditor* ed = grid->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    EXPECT_EQ(ed->Text(), "4 - Seldom prompted");
    SimulateKey(ed, VK_DOWN); // a pick cell's Down goes to the next lesson
    EXPECT_EQ(rows->FieldByName("LsnSID")->AsString(), second);
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(ed->Dropped());
    for (int i = 0; i < 7; ++i) // from no mark down to the seventh item
        SimulateKey(ed, VK_DOWN);
    SimulateKey(ed, VK_RETURN);
    EXPECT_EQ(ed->Text(), "Failed");
    SimulateKey(ed, VK_RETURN);
    w.BtnOKClick(nullptr);
    EXPECT_EQ(w.ModalResult(), mrOk);
    EXPECT_EQ(StoredMark(first), 4);
    EXPECT_EQ(StoredMark(second), 6);
}

// The chart of a pupil whose lessons have marks and no marks: one bar per lesson, in lesson order, an
// unmarked lesson at 0 (never below), and each bar labelled.
TEST_F(PupilProgress, TheChartHasABarPerLessonEachLabelled) {
    const AnsiString a = Book(Amy, 540), b = Book(Amy, 660), c = Book(Amy, 780), d = Book(Amy, 900);
    ASSERT_FALSE(a.empty() || b.empty() || c.empty() || d.empty());
    Mark(b, 3, "Junctions");
    Mark(d, 7, "Passed");
    ProgressReportRequest = Amy + "|";
    TFPupProgress w(nullptr);
    w.BuildReport();
    w.Show();
    ProcessPendingEvents();
    TFChartForm* chart = nullptr;
    AnswerNextModal([&chart](TCustomForm* form) {
        chart = dynamic_cast<TFChartForm*>(form);
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->Model.Series.size(), 1u);
        const TChartSeries& s = chart->Model.Series[0];
        EXPECT_EQ(s.Values, (std::vector<double>{0, 3, 0, 7}));
        ASSERT_EQ(s.Labels.size(), 4u);
        for (const AnsiString& label : s.Labels) EXPECT_FALSE(label.empty());
        EXPECT_EQ(chart->Model.PageCount(), 1);
        chart->SetBounds(0, 0, 1021, 563);
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(chart), "progress-chart-unmarked");
        form->SetModalResult(mrCancel);
    });
    SimulateClick(w.bChart, 5, 5);
    ClearTestAnswers();
    EXPECT_NE(chart, nullptr);
}

// A print that keeps its header and body instead of printing.
struct TKeptProgress : TMonoPrintRun {
    std::string* Kept;
    explicit TKeptProgress(std::string* kept) : Kept(kept) {}
    TMonoModalResult ExecutePrint() override { return mmrPrint; }
    TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult) override {
        *Kept = std::string(head.Text()) + std::string(body.Text());
        return mmrCancel;
    }
};

// Picks the pupil it is given.
class TPupilChoice : public TPeopleNeighbour {
public:
    bool PickPupilSID(AnsiString& pupil) override {
        ++Opened;
        pupil = Pupil;
        return true;
    }
    AnsiString Pupil;
    int Opened = 0;
};

// The printed report names the pupil it is about; a double click on the pupil's box opens the picker, and
// the report of the pupil chosen is built next.
TEST_F(PupilProgress, ThePrintNamesThePupilAndADoubleClickPicksAnother) {
    ASSERT_FALSE(Book(Amy, 540).empty());
    ProgressReportRequest = Amy + "|";
    TFPupProgress w(nullptr);
    w.BuildReport();
    w.Show();
    ProcessPendingEvents();
    std::string printed;
    MakeMonoPrintRun = [&printed](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
        return std::make_unique<TKeptProgress>(&printed);
    };
    SimulateKey(&w, 'P', ssCtrl);
    MakeMonoPrintRun = nullptr;
    EXPECT_NE(printed.find("Progress Report - Pupil: Amy Pond"), std::string::npos) << printed;

    TPupilChoice choice;
    choice.Pupil = Ben;
    InstallPeopleNeighbour(&choice);
    SimulateDblClick(w.ePup, 10, 10);
    InstallPeopleNeighbour(nullptr);
    EXPECT_EQ(choice.Opened, 1);
    EXPECT_EQ(w.ModalResult(), mrRetry);
    EXPECT_EQ(std::string(ProgressReportRequest), std::string(Ben + "|"));
}

} // namespace
} // namespace data_test
