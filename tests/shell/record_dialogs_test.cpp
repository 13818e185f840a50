// The record window bases over client datasets: the label width, OK and the grid's editor, Save and
// Undo, saving before close, view-only users, chained events, keys, the record listing, Find, the
// payment list with its period strip, and the ordered catalogue; pictures of two windows.

#include "face/data_grid_seam.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/picture.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "record_fixture.h"
#include "shell/dlg_progress.h"
#include "shell/dlgbasepay.h"
#include "shell/dlgbasexml.h"
#include "shell/frameperiod.h"
#include "shell/reports_seam.h"

namespace {

// Counts the record window's own hooks.
class TCountingDialog : public TPupilDialog {
public:
    using TPupilDialog::TPupilDialog;
    // These overrides only count and do not call the base class, so New and Delete through this
    // window leave the datasets as they are.
    void NewRecord() override { ++news; }
    void DeleteRecord() override { ++deletes; }
    void UpdateActionStates() override { ++updates; }
    int news = 0, deletes = 0, updates = 0;
};

class RecordDialogTest : public RecordTest {
protected:
    // The window goes first, while the datasets and recorders it works with still exist. A test
    // that deletes the window itself must set dialog to nullptr or build a new one, or this would
    // delete it twice.
    void TearDown() override {
        delete dialog;
        RecordTest::TearDown();
    }
    // Overwrites the pointer without deleting the former window, so a test that calls this twice
    // deletes the first one in between.
    TCountingDialog* Make() {
        dialog = new TCountingDialog(Application, pupilSource, lessonSource);
        return dialog;
    }
    static std::vector<AnsiString> Lines(const TStrings& s) {
        std::vector<AnsiString> v;
        for (int i = 0; i < s.Count(); ++i) v.push_back(s.Strings(i));
        return v;
    }
    // Both settings are needed, because FreeAccess outranks the level: tests give the rights back
    // by setting FreeAccess to true alone, with CurrentLevel still at ulView.
    void ViewOnly() {
        DbUsers->FreeAccess = false;
        DbUsers->CurrentLevel = ulView;
    }
    TCountingDialog* dialog = nullptr;
};

TEST_F(RecordDialogTest, LabelWidthIsTheWidestLabelOfEitherDataset) {
    struct Case {
        // The larger tag plus one gives the width: 20 and 0 give 21, 12 and 25 give 26. With
        // neither tag set it is 17.
        int primary, secondary, width;
    } cases[] = {{0, 0, 17}, {20, 0, 21}, {12, 25, 26}};
    for (const Case& c : cases) {
        pupils->SetTag(c.primary);
        lessons->SetTag(c.secondary);
        TPupilDialog d(nullptr, pupilSource, lessonSource);
        EXPECT_EQ(d.LabelWidth, c.width) << c.primary << " " << c.secondary;
    }
    pupils->SetTag(0);
    TPupilDialog alone(nullptr, pupilSource, nullptr);
    EXPECT_EQ(alone.LabelWidth, 17);
    EXPECT_TRUE(alone.SaveChanges(true)) << "without a secondary source only the primary dataset counts";
}

TEST_F(RecordDialogTest, OkWithTheGridEditorOpenClosesOnlyTheEditor) {
    Make();
    std::vector<bool> stillOpen;
    // ShowModal does not return until the window closes, so the steps are queued beforehand and
    // run while it is modal. stillOpen gets one entry per run, so comparing it with a single true
    // also shows that the steps ran once.
    AnswerNextModal([&](TCustomForm*) {
        dialog->Grid->SetFocus();
        dialog->Grid->ShowEditor();
        ASSERT_NE(dialog->Grid->InplaceEditor(), nullptr);
        dialog->Grid->InplaceEditor()->SetFocus();
        dialog->BtnOKClick(nullptr);
        stillOpen.push_back(dialog->ModalResult() == mrNone);
        EXPECT_FALSE(dialog->Grid->EditorMode());
        // The editor is closed and the focus is on the grid itself, so this second OK has nothing
        // left to close and ends the modal loop with mrOk.
        dialog->Grid->SetFocus();
        dialog->BtnOKClick(nullptr);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(stillOpen, std::vector<bool>{true});
    EXPECT_GE(dialog->updates, 1) << "showing asks the window to update its actions";
}

TEST_F(RecordDialogTest, EscUndoesAndCancelsAndOkSaves) {
    Make();
    AnswerNextModal([&](TCustomForm*) {
        pupils->Edit();
        pupils->FieldByName("Town")->SetAsString("Dover");
        // The key goes to the Name edit although Town holds the change: Esc drops the whole
        // record's edit, whichever edit has the focus.
        SimulateKey(Part<TfcDbEdit>(dialog, "EdName"), VK_ESCAPE);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(pupils->FieldByName("Town")->AsString(), "Ashford");
    EXPECT_FALSE(dialog->Modified);
    AnswerNextModal([&](TCustomForm*) {
        pupils->Edit();
        pupils->FieldByName("Town")->SetAsString("Dover");
        dialog->BtnOKClick(nullptr);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(pupils->State(), dsBrowse);
    EXPECT_EQ(pupils->FieldByName("Town")->AsString(), "Dover") << "closing saves";
    EXPECT_TRUE(dialog->Modified);
}

TEST_F(RecordDialogTest, SaveAndUndoFollowTheStateAndEventsAreChained) {
    std::vector<AnsiString> former;
    // The handlers are set before Make, since the window hooks the dataset events and passes them
    // on to whatever was there. Set afterwards, they would replace the window's hooks and the
    // action states would no longer follow the dataset.
    pupils->BeforePost = [&](TDataSet*) { former.push_back("before post"); };
    pupils->AfterScroll = [&](TDataSet*) { former.push_back("scroll"); };
    lessons->AfterPost = [&](TDataSet*) { former.push_back("lesson posted"); };
    Make();
    EXPECT_FALSE(dialog->aSave->Enabled());
    pupils->Edit();
    EXPECT_TRUE(dialog->aSave->Enabled() && dialog->aUndo->Enabled());
    EXPECT_TRUE(dialog->SaveBtn->Enabled()) << "the Save link follows its action";
    lessons->Edit();
    lessons->FieldByName("Minutes")->SetAsInteger(45);
    pupils->FieldByName("Town")->SetAsString("Dover");
    EXPECT_FALSE(dialog->Modified);
    dialog->aSaveExecute(nullptr);
    EXPECT_EQ(pupils->State(), dsBrowse);
    EXPECT_EQ(lessons->State(), dsBrowse);
    EXPECT_FALSE(dialog->aSave->Enabled());
    EXPECT_TRUE(dialog->Modified);
    // The exact list fixes the order of a save: the pupil is posted before the lesson. It also
    // shows that saving moves no record, as no "scroll" is in it.
    EXPECT_EQ(former, (std::vector<AnsiString>{"before post", "lesson posted"}));
    pupils->Next();
    EXPECT_EQ(former.back(), "scroll");

    // Undo cancels both; a refused post keeps the window open.
    pupils->Edit();
    lessons->Edit();
    dialog->aUndoExecute(nullptr);
    EXPECT_EQ(pupils->State(), dsBrowse);
    EXPECT_EQ(lessons->State(), dsBrowse);
    delete dialog; // the events go back as they were
    // Cleared so that neither TearDown nor a failing check further down deletes the window a
    // second time.
    dialog = nullptr;
    former.clear();
    lessons->Edit();
    lessons->Post();
    EXPECT_EQ(former, std::vector<AnsiString>{"lesson posted"}) << "the lessons' handler is the test's again";
    // Stands for a record the data layer refuses. It too is set before Make, so the window's own
    // hook is laid over it and the exception comes up through the window's save.
    pupils->BeforePost = [](TDataSet*) { throw EDatabaseError("Name is required"); };
    Make();
    pupils->Edit();
    // Starts as true, so a false afterwards can only come from the handler.
    bool canClose = true;
    dialog->FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(LastJixError,
              "Name is required\r\rClick OK to try again\rIf you click Cancel then any changes to the record will be lost");
    EXPECT_FALSE(dialog->SaveChanges(false));
    dialog->NewRecClick(nullptr);
    EXPECT_EQ(dialog->news, 0) << "New waits for the pending record";
    // The refused edit can never be posted, so it is dropped here and the window is torn down over
    // a dataset in browse state.
    pupils->Cancel();
}

TEST_F(RecordDialogTest, WindowsOverOneDatasetClosedInTheOrderTheyOpened) {
    int scrolls = 0;
    pupils->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    Make();
    TComponent other;
    // Owned by a local component rather than Application. The explicit delete below takes it off
    // its owner, so the owner does not free it again.
    auto* second = new TCountingDialog(&other, pupilSource, nullptr);
    const int updates = second->updates, firstUpdates = dialog->updates;
    pupils->Next();
    // Two windows are chained over the test's handler, yet it must run once for each move and not
    // once for each window.
    EXPECT_EQ(scrolls, 1);
    EXPECT_GT(second->updates, updates);
    EXPECT_GT(dialog->updates, firstUpdates) << "both windows follow the dataset";

    // The first window goes first: the second keeps its hooks and the test's handler still runs.
    delete dialog;
    dialog = nullptr;
    const int before = second->updates;
    pupils->Next();
    EXPECT_EQ(scrolls, 2);
    EXPECT_GT(second->updates, before);

    // Then the second: no closed window is called any more, the test's handler runs on.
    delete second;
    pupils->First();
    // The moves went from record 1 to 2, to 3 and back to 1, which makes three scrolls in all.
    EXPECT_EQ(scrolls, 3);
    pupils->Edit();
    pupils->Post();
    EXPECT_FALSE(pupils->Modified());
}

TEST_F(RecordDialogTest, ViewOnlyUsersCreateNothingAndLoseTheirEditsSilently) {
    Make();
    ViewOnly();
    dialog->NewRecClick(nullptr);
    EXPECT_EQ(dialog->news, 0);
    EXPECT_TRUE(BoxShown("Access Denied"));
    // Counted after the "Access Denied" box, so the later comparison covers only what closing
    // might show.
    const size_t boxes = Boxes().size();
    pupils->Edit();
    pupils->FieldByName("Town")->SetAsString("Nowhere");
    // Starts as false, so the handler has to set it to true itself. The edit is cancelled rather
    // than posted, which brings Town back to "Ashford".
    bool canClose = false;
    dialog->FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(pupils->State(), dsBrowse);
    EXPECT_EQ(pupils->FieldByName("Town")->AsString(), "Ashford");
    EXPECT_EQ(Boxes().size(), boxes) << "no question";
    DbUsers->FreeAccess = true;
    dialog->NewRecClick(nullptr);
    EXPECT_EQ(dialog->news, 1);
}

TEST_F(RecordDialogTest, DeleteNeedsTheSwitchAndARecord) {
    dat.allowDelete = false;
    Make();
    EXPECT_FALSE(dialog->aDelete->Enabled());
    EXPECT_FALSE(dialog->DelRec->Enabled());
    // Make would lose the first window, so it is deleted here. The new one is built with deletion
    // allowed from the start.
    delete dialog;
    dat.allowDelete = true;
    Make();
    EXPECT_TRUE(dialog->aDelete->Enabled());
    dialog->DelRecClick(nullptr);
    EXPECT_EQ(dialog->deletes, 1);
    // The counting DeleteRecord removed nothing, so the records have to be emptied by hand to
    // reach the case without a record.
    pupils->EmptyDataSet();
    dialog->DelRecClick(nullptr);
    EXPECT_EQ(dialog->deletes, 1) << "an empty dataset has nothing to delete";
}

TEST_F(RecordDialogTest, KeysRefreshAndMove) {
    Make();
    int refreshed = 0;
    lessons->AfterRefresh = [&](TDataSet*) { ++refreshed; };
    struct Case {
        Word key;
        TShiftState shift;
        int recNo;
    } cases[] = {{VK_F8, 0, 2}, {VK_F8, ssCtrl, 3}, {VK_F7, 0, 2}, {VK_F7, ssCtrl, 1}};
    for (const Case& c : cases) {
        // The handler takes the key by reference and may change it, so it gets a copy and the
        // table stays as it is.
        Word key = c.key;
        dialog->FormKeyDown(nullptr, key, c.shift);
        EXPECT_EQ(pupils->RecNo(), c.recNo) << c.key << " " << c.shift;
    }
    Word f5 = VK_F5;
    dialog->FormKeyDown(nullptr, f5, 0);
    EXPECT_EQ(refreshed, 1) << "F5 refreshes the secondary dataset too";
}

TEST_F(RecordDialogTest, ListingWritesEachRecordTheFilterLetThroughWithAPageBreak) {
    Make();
    int scrolls = 0;
    pupils->Next();
    const int current = pupils->RecNo();
    pupils->AfterScroll = [&](TDataSet*) { ++scrolls; }; // what a window would hear while its records move
    dialog->ResetReport();
    EXPECT_EQ(dialog->Report.RecordCount, 3);
    dialog->Report.ExpoTo = extoPrint;
    dialog->Report.RecordsChosen = oaAll;
    dialog->Report.RecordFilter = ftPeriod;
    // The pupils are born on 1 May of 2004, 2005 and 2006, and RecordDate hands that date to the
    // filter. Ann falls out, Bob and Cath stay, so the total in "Record 1 of 2" counts the records
    // let through and not the three in the dataset.
    dialog->Report.Period = {EncodeDate(2005, 1, 1), EncodeDate(2006, 12, 31)};
    TStringList head;
    TPrintStrings text;
    text.LabelWidth = dialog->LabelWidth;
    ASSERT_TRUE(dialog->ProduceReport(head, text, ' '));
    std::vector<AnsiString> records, breaks;
    for (const AnsiString& l : Lines(text)) {
        if (l.rfind("Record ", 0) == 0) records.push_back(l);
        if (l == "\f") breaks.push_back(l);
    }
    EXPECT_EQ(records, (std::vector<AnsiString>{"Record 1 of 2", "Record 2 of 2"}));
    EXPECT_EQ(breaks.size(), 2u);
    EXPECT_EQ(text.Strings(0).substr(0, 16), "Applied Period: ");
    auto lines = Lines(text);
    // Captures lines by reference, so when lines is filled again for the single record further
    // down, this searches the new text.
    auto has = [&](const AnsiString& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Name:             Bob Stone")) << text.Text();
    EXPECT_FALSE(has("Name:             Ann Lee")) << "born before the period";
    EXPECT_EQ(pupils->RecNo(), current) << "the current record is kept";
    EXPECT_EQ(scrolls, 0) << "the loop's moves and the return to the record are not heard";
    EXPECT_EQ(Progress, nullptr);

    // A period no record falls in.
    text.Clear();
    dialog->Report.Period = {EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 31)};
    EXPECT_FALSE(dialog->ProduceReport(head, text, ' '));
    EXPECT_TRUE(BoxShown("No records found for the period between  01 jan 2010  and  31 jan 2010")) << Boxes().back();
    // One record (the current one) is written once, without record lines.
    text.Clear();
    // The period of January 2010 and the period filter are both still set, yet Bob, born in 2005,
    // is written: a report of the current record alone is not held to the period. The comma as
    // separator turns the padded columns into quoted values.
    dialog->Report.RecordsChosen = oaOne;
    ASSERT_TRUE(dialog->ProduceReport(head, text, ','));
    lines = Lines(text);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const AnsiString& l) { return l.find("Record ") == 0; }), 0);
    EXPECT_TRUE(has("\"Name:\",\"Bob Stone\",")) << text.Text();
}

TEST_F(RecordDialogTest, FindSearchesTheFocusedEditAndCtrlNStaysNew) {
    Make();
    dialog->Show();
    auto* name = Part<TfcDbEdit>(dialog, "EdName");
    name->SetFocus();
    // The actions follow the focus through the screen's event, so pending events are run before
    // their state is checked, here and after each later change of focus.
    ProcessPendingEvents();
    EXPECT_TRUE(dialog->aFind->Enabled() && dialog->aFindNext->Enabled());
    dialog->Grid->SetFocus();
    ProcessPendingEvents();
    EXPECT_FALSE(dialog->aFind->Enabled()) << "the grid is no search edit";
    name->SetFocus();
    ProcessPendingEvents();

    AnsiString asked = "Cath";
    // Answers the prompt in place of a user, and returning true means OK. It reads asked by
    // reference, so changing that variable changes the answer to the next search.
    OnInputString = [&](AnsiString& text, const AnsiString& caption, const AnsiString&, int, TControl*) {
        EXPECT_EQ(caption, "Find Text");
        text = asked;
        return true;
    };
    dialog->aFind->Execute();
    // Part of the name is enough: the search for "Cath" moves from the first record to the third.
    EXPECT_EQ(pupils->FieldByName("Name")->AsString(), "Cath Hill");
    EXPECT_EQ(dialog->aFind->Caption(), "Find");
    asked = "Zed";
    dialog->aFind->Execute();
    EXPECT_TRUE(BoxShown("Not found"));

    const int news = dialog->news;
    SimulateKey(name, 'N', ssCtrl);
    EXPECT_EQ(dialog->news, news + 1) << "Ctrl+N is New";
    dialog->Hide();
    // The handler refers to this test's local variables, so it must not stay installed after they
    // are gone.
    OnInputString = nullptr;
}

TEST_F(RecordDialogTest, FindWindowsClosedOutOfOrderLeaveTheScreensHandler) {
    int former = 0;
    Screen->OnActiveControlChange = [&former](TObject*) { ++former; };
    Make();
    // A window without any dataset still follows the focus, so it shows that Find depends on the
    // focused control of the screen and not on the window's own records.
    auto* second = new TCountingDialog(&owner, nullptr, nullptr);
    dialog->Show();
    auto* name = Part<TfcDbEdit>(dialog, "EdName");
    name->SetFocus();
    ProcessPendingEvents();
    EXPECT_GT(former, 0) << "the former handler still runs";
    EXPECT_TRUE(dialog->aFind->Enabled());
    EXPECT_TRUE(second->aFind->Enabled()) << "each window follows the focused control";

    // The first window goes before the second: the second keeps following the focus.
    delete dialog;
    dialog = nullptr;
    second->Show();
    second->Grid->SetFocus();
    ProcessPendingEvents();
    EXPECT_FALSE(second->aFind->Enabled());

    // The last one gives the screen its former handler back.
    delete second;
    // The counter restarts and the handler is called directly, so exactly one call shows that the
    // test's own handler is back with no window's hook in between. It is checked first, because
    // calling an empty function object would throw.
    former = 0;
    ASSERT_TRUE(bool(Screen->OnActiveControlChange));
    Screen->OnActiveControlChange(Screen);
    EXPECT_EQ(former, 1);
    Screen->OnActiveControlChange = nullptr;
}

// ---- Payment list ----------------------------------------------------------------------------------------

// A pick-list field of the data layer: its own items for the combos.
class TTestPickField : public TStringField, public TPickItemsField {
public:
    explicit TTestPickField(TComponent* owner) : TStringField(owner) { items.Add("Fuel"); }
    bool IsEnumeration() const override { return false; }
    TStrings* PickItems() const override { return &items; }
    // Mutable because PickItems is const but has to hand out a pointer through which the list can
    // be changed.
    mutable TStringList items;
};

// The payment table: its dataset and its append.
class TTestPayTable : public TAppendTable {
public:
    TDataSet* DataSet() const override { return ds; }
    bool AppendNew(bool silent) override {
        EXPECT_FALSE(silent);
        ds->Append();
        ds->FieldByName("Paid")->SetAsDateTime(EncodeDate(2026, 3, 9));
        // The comma expression counts the call and returns true. The new record is left in insert
        // state, so posting it is up to the caller.
        return appends++, true;
    }
    TDataSet* ds = nullptr;
    int appends = 0;
};

class TTestReports : public TReportsNeighbour {
public:
    void ShowPaymentSchedules() override { calls.push_back("schedules"); }
    void ShowDataAnalysis(const AnsiString& file) override { calls.push_back("chart " + file); }
    std::vector<AnsiString> calls;
};

class TExpenses : public TFDlgBasePay {
public:
    TExpenses(TComponent* owner, TDataSource* source, TTestPayTable* table) : TFDlgBasePay(owner, 2, source) {
        SetName("Expenses");
        SetCaption("Expenses");
        Head1->SetCaption("Expenses");
        auto* grid = new TfcDbGrid(this);
        grid->SetName("PayGrid");
        grid->SetParent(this);
        grid->SetBounds(12, 104, 740, 240);
        grid->SetDataSource(source);
        PayGrid = grid;
        PayTable = table;
        // The table must already have its dataset here, since the fields are looked up at once.
        // PayTest::SetUp therefore sets table.ds before a test builds the window.
        TDataSet* ds = table->DataSet();
        PayMethodField = ds->FieldByName("Method");
        ChartQuery = "Expenses.sql";
        FP->PeriodField = ds->FieldByName("Paid");
        FP->FilterField = ds->FieldByName("Kind");
        // Comes last, once the grid, the table and both fields of the period strip are in place.
        AttachPeriodFrame();
    }
};

class PayTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        InstallReportsNeighbour(&reports);
        payments = new TClientDataSet(&owner);
        payments->SetName("Payments");
        AddField<TTestPickField>(payments, "Kind", "Kind", 20);
        AddField<TStringField>(payments, "Method", "Method", 20);
        AddField<TDateField>(payments, "Paid", "Paid");
        AddField<TCurrencyField>(payments, "Amount", "Amount");
        payments->CreateDataSet();
        for (int i = 1; i <= 3; ++i) {
            payments->Append();
            // The rows are Fuel, Rent and Fuel on 1, 2 and 3 March, with amounts of 12.50, 25.00
            // and 37.50.
            payments->FieldByName("Kind")->SetAsString(i == 2 ? "Rent" : "Fuel");
            payments->FieldByName("Method")->SetAsString("Cash");
            payments->FieldByName("Paid")->SetAsDateTime(EncodeDate(2026, 3, i));
            payments->FieldByName("Amount")->SetAsFloat(12.5 * i);
            payments->Post();
        }
        source = new TDataSource(&owner);
        source->SetDataSet(payments);
        table.ds = payments;
    }
    void TearDown() override {
        // The recorder is a member of this fixture and dies with it, so it is uninstalled before
        // that.
        InstallReportsNeighbour(nullptr);
        RecordTest::TearDown();
    }
    TClientDataSet* payments = nullptr;
    TDataSource* source = nullptr;
    TTestPayTable table;
    TTestReports reports;
};

TEST_F(PayTest, NewRecordClearsTheFiltersAndOpensTheFilterColumn) {
    TExpenses window(nullptr, source, &table);
    EXPECT_EQ(window.FP->DataSet, payments);
    // The appended payment has no kind yet, so this filter would hide it. That is why New has to
    // clear both the dataset's filter and the text in the strip; the count of 4 below holds only
    // with the filter off.
    payments->SetFilter("Kind = 'Rent'");
    payments->SetFiltered(true);
    window.FP->FramePeriodEditFilter->SetText("Kind = Rent");
    window.Show();
    window.NewRecClick(nullptr);

    EXPECT_EQ(table.appends, 1);
    EXPECT_EQ(payments->State(), dsBrowse) << "the grid posts before it moves to the column";
    EXPECT_FALSE(payments->Filtered());
    EXPECT_EQ(payments->Filter(), "");
    EXPECT_EQ(window.FP->FramePeriodEditFilter->Text(), "");
    ASSERT_NE(window.PayGrid->RSelectedColumn(), nullptr);
    EXPECT_EQ(window.PayGrid->RSelectedColumn()->FieldName(), "Kind") << "the filter field's picker drops";
    EXPECT_EQ(payments->RecordCount(), 4);
    window.Hide();
    // An edit may still be open after the picker was dropped, and it is cancelled so that the
    // clicks below start from browse state.
    if (payments->State() != dsBrowse) payments->Cancel();

    window.ScheduledTasksClick(nullptr);
    window.bChartClick(nullptr);
    window.EditFilterListClick(nullptr);
    window.EditPayMethodsClick(nullptr);
    EXPECT_EQ(reports.calls, (std::vector<AnsiString>{"schedules", "chart " + PathSQL() + "Expenses.sql"}));
    EXPECT_EQ(dat.calls, (std::vector<AnsiString>{"edit Kind", "edit Method"}));
    window.FP->FilterField = payments->FieldByName("Method"); // not a pick-list field
    window.EditFilterListClick(nullptr);
    EXPECT_EQ(dat.calls.size(), 2u);

    ClearTestAnswers(); // the question is answered Cancel, then OK
    AnswerNextMessageBox(IDCANCEL);
    AnswerBoxes(IDOK, 5);
    window.DelRecClick(nullptr);
    EXPECT_EQ(payments->RecordCount(), 4);
    AnswerNextMessageBox(IDOK);
    window.DelRecClick(nullptr);
    EXPECT_EQ(payments->RecordCount(), 3);
    EXPECT_TRUE(BoxShown("Delete selected record?"));
}

TEST_F(PayTest, ThePictureOfAPaymentList) {
    TExpenses window(nullptr, source, &table);
    window.Show();
    // The window has to be shown and its pending events run before it is grabbed, so that it has
    // painted itself.
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&window), "record-payment-list");
    EXPECT_TRUE(std::filesystem::exists("gallery/record-payment-list.png"));
    window.Hide();
}

// ---- Ordered catalogue -------------------------------------------------------------------------------------

class TTowns : public TFDlgBaseXML {
public:
    TTowns(TComponent* owner, TDataSource* source) : TFDlgBaseXML(owner, 2, source) {
        SetName("Towns");
        // An ordinary edit, there so that a test can see the window make its edits read-only.
        auto* edit = new TfcEdit(this);
        edit->SetName("EdNote");
        edit->SetParent(this);
        edit->SetBounds(16, 48, 200, 22);
        ShowSortLinks();
    }
    AnsiString SortFields() override { return "Town;Name"; }
};

TEST_F(RecordDialogTest, CatalogueMovesSortsAndKeepsItsLastItem) {
    TTowns towns(nullptr, pupilSource);
    EXPECT_EQ(towns.HelpContext(), 2003);
    EXPECT_EQ(towns.HelpTopic->Caption(), "Help on this topic");
    // Leaves the dataset on record 3, so that being on record 1 after Show is the window's doing.
    pupils->Last();
    towns.Show();
    EXPECT_EQ(pupils->RecNo(), 1) << "showing goes to the first record";
    towns.InternalLinks->SetPageNumber(1);
    EXPECT_TRUE(towns.BtnFirst->Visible() && towns.BtnSort->Visible());
    towns.BtnFirstClick(nullptr);
    towns.BtnMoveUpClick(nullptr);
    towns.BtnMoveDnClick(nullptr);
    towns.BtnLastClick(nullptr);
    towns.BtnSortClick(nullptr);
    // The recorder shows the direction codes: 0 for first, 1 for up, 2 for down and 3 for last.
    // The sort gets the string from SortFields unchanged.
    EXPECT_EQ(dat.calls, (std::vector<AnsiString>{"move 0", "move 1", "move 2", "move 3", "sort Town;Name"}));

    ViewOnly();
    towns.BtnMoveDnClick(nullptr);
    towns.BtnSortClick(nullptr);
    EXPECT_EQ(dat.calls.size(), 5u) << "a view-only user moves nothing";
    // The rights changed while the window was open, so it is shown afresh before the edit is
    // checked.
    towns.Hide();
    towns.Show();
    EXPECT_TRUE(Part<TfcEdit>(&towns, "EdNote")->ReadOnly()) << "and edits nothing";
    towns.Hide();
    DbUsers->FreeAccess = true;

    // The three pupils become two and then one. The third call meets the last item, refuses with a
    // message and leaves the count at 1.
    towns.DeleteRecord(); // "Delete selected record?" answered OK
    towns.DeleteRecord();
    EXPECT_EQ(pupils->RecordCount(), 1);
    towns.DeleteRecord();
    EXPECT_EQ(pupils->RecordCount(), 1);
    EXPECT_TRUE(BoxShown("Please do not delete last item in the list."));
}

TEST_F(RecordDialogTest, ThePictureOfARecordWindow) {
    Make();
    dialog->Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(dialog), "record-dialog");
    // The page is chosen before the links are checked, as each page of links has its own: page 0
    // holds the help topic, page 2 the record actions.
    dialog->InternalLinks->SetPageNumber(0);
    EXPECT_FALSE(dialog->HelpTopic->Visible()) << "the record windows hide the web links";
    dialog->InternalLinks->SetPageNumber(2);
    EXPECT_TRUE(dialog->NewRec->Visible() && dialog->FindBtn->Visible());
    EXPECT_EQ(dialog->PrintBtn->Hint(), "Print (Ctrl+P)");
    EXPECT_LT(dialog->NavLast->Left(), dialog->PrintBtn->Left());
    dialog->Hide();
}

} // namespace
