// The record windows' commands in the running program, with main()'s own installs: the Expenses list
// deletes a record, its period and filter strip narrows the rows and its list editor adds a filter item;
// the test centres' list moves and sorts its records.

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "money_road.h"
#include "road_lesson.h"
#include "support/temp_folder.h"
#include "data/dat.h"
#include "data/dm_common.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "money/expenses.h"
#include "people/edittestcentre.h"
#include "shell/dat_seam.h"
#include "shell/dlg_lists.h"
#include "platform/vcl/actnlist.h"
#include "shell/frameperiod.h"

namespace {

using money_test::Day;
using money_test::RunMoneyRoadProgram;

// Gives "-1" for a null dataset, so a window without a table shows up in the notes as a wrong
// count and does not stop the run.
std::string Rows(TDataSet* ds) {
    return std::to_string(ds ? ds->RecordCount() : -1);
}

// The names of the test centres in the table's own order, joined by ",".
std::string Centres() {
    // The walk leaves the cursor past the last record. Callers must note the current centre before
    // calling this and reposition before the next move.
    TDataSet* ds = TbTst->DataSet();
    std::string names;
    ds->First();
    while (!ds->Eof()) {
        // Every name is followed by a comma, the last one too; Split depends on that final comma
        // to return the last name.
        names += std::string(TbTst->TestCentre->AsString()) + ",";
        ds->Next();
    }
    return names;
}

// Two of the three records fall in March and one in February, so the period filter has a row to
// drop: 3 rows become 2. The rows are posted before the window opens, and the answer is registered
// before the click that brings the window up.
void DriveExpenses(TRoad& road) {
    for (auto [day, item, amount] : {std::tuple{Day(3), "Petrol", 12.5}, std::tuple{Day(10), "Insurance", 100.0},
                                     std::tuple{EncodeDate(2025, 2, 20), "Petrol", 40.0}}) {
        AnsiString key;
        TbExp->AppendWithID(key, true);
        TbExp->DateField->SetAsDateTime(day);
        TbExp->Expense->SetAsString(item);
        TbExp->Amount->SetAsFloat(amount);
        TbExp->Post(true);
    }
    AnswerNextModal([&road](TCustomForm* form) {
        auto* pay = dynamic_cast<TFExpenses*>(form);
        // A different form is noted and cancelled, so the run goes on and the parent test reports
        // the missing lines.
        if (!pay) {
            road.Note("expenses window: none");
            form->SetModalResult(mrCancel);
            return;
        }
        TDataSet* ds = pay->PayTable->DataSet();
        TFFramePeriod* strip = pay->FP;
        road.Note(std::string("delete offered: ") + (pay->aDelete->Enabled() && pay->DelRec->Enabled() ? "yes" : "no"));
        road.Note("all rows: " + Rows(ds));

        // March only, then March's insurance only, then March again.
        strip->FramePeriodEditPeriod->ChangePeriod(TPeriod{Day(1), Day(31)});
        road.Note("march rows: " + Rows(ds));
        road.Picture("road-expenses-march", form);
        auto* combo = strip->FramePeriodEditFilter;
        TStringList items;
        // Fills a local list through the handler that runs before the drop-down opens, so the
        // positions used below are those of the list the combo would offer.
        strip->FramePeriodEditFilterPkStrsBeforeDrop(&items);
        // The items are joined on one line because Line reads a note only up to its line break;
        // Trim first removes the break after the last item.
        road.Note("filter items: " + std::string(StringReplace(Trim(items.Text()), "\r\n", ",", rfReplaceAll)));
        combo->WPkStrsItemIndex(items.IndexOf("Insurance"));
        road.Note("filter text: " + std::string(combo->Text()));
        road.Note("march insurance rows: " + Rows(ds));
        road.Picture("road-expenses-insurance", form);
        // Only the item filter is lifted. The March period stays, so 2 rows are expected here and
        // not 3.
        strip->FramePeriod_ClearFilterClick(nullptr);
        road.Note("after All: " + Rows(ds));

        // The list editor adds an item to the filter field's list.
        AnswerNextModal([&road](TCustomForm* editor) {
            auto* list = dynamic_cast<TFEditStrings*>(editor);
            road.Note(std::string("list editor: ") + (list ? "shown" : "none"));
            // The new item goes straight into the editor's list box and counts only if the editor
            // closes with OK.
            if (list) list->LB->Items()->Add("Tyres");
            editor->SetModalResult(list ? mrOk : mrCancel);
        });
        pay->EditFilterList->Click();
        // Emptied before the second fill, so that Tyres can only be found if the handler supplies
        // it after the edit.
        items.Clear();
        strip->FramePeriodEditFilterPkStrsBeforeDrop(&items);
        road.Note(std::string("filter items have Tyres: ") + (items.IndexOf("Tyres") >= 0 ? "yes" : "no"));

        // The insurance row is deleted after the question.
        ds->First();
        while (!ds->Eof() && TbExp->Expense->AsString() != "Insurance") ds->Next();
        // The answer has to be queued before the click, because the question is asked while the
        // click is still running.
        road.Box(mrOk);
        pay->DelRec->Click();
        road.Note("march rows after delete: " + Rows(ds));
        road.Picture("road-expenses-deleted", form);
        form->SetModalResult(mrOk);
    });
    road.Click("Expenses1");
    // Counted in the stored table after the window has closed, so a row merely hidden by the
    // strip's filter would still be found.
    road.Note("insurance rows stored: " + std::to_string(CountRecordsWhere("Expenses", "Expense", "'Insurance'")));
}

void DriveTestCentres(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* list = dynamic_cast<TFEditTestCentre*>(form);
        if (!list) {
            road.Note("test centres window: none");
            form->SetModalResult(mrCancel);
            return;
        }
        // The window has opened the table: three centres out of order.
        for (const char* name : {"Carlisle", "Aberdeen", "Bristol"}) {
            // A centre already in the table is not added twice. Others may be there as well, which
            // is why the test asks for at least three names.
            if (TbTst->LocateTestCentre(name)) continue;
            TbTst->AppendNew(false);
            TbTst->TestCentre->SetAsString(name);
            TbTst->Post(false);
        }
        TDataSet* ds = TbTst->DataSet();
        const std::string before = Centres();
        road.Note("centres: " + before);
        // The last centre goes first, then the new first one a place down.
        ds->Last();
        list->BtnFirstClick(nullptr);
        // Noted before Centres is called, since that walk moves the current record.
        road.Note("current after first: " + std::string(TbTst->TestCentre->AsString()));
        road.Note("centres after first: " + Centres());
        // Centres left the cursor at the end; the move acts on the current record, so the first
        // one is selected again.
        ds->First();
        list->BtnMoveDnClick(nullptr);
        road.Note("current after down: " + std::string(TbTst->TestCentre->AsString()));
        road.Note("centres after down: " + Centres());
        road.Picture("road-test-centres-moved", form);
        list->BtnSortClick(nullptr);
        road.Picture("road-test-centres-sorted", form);
        road.Note("centres after sort: " + Centres());
        form->SetModalResult(mrOk);
    });
    road.Click("Set_TestCentres1");
}

// The instructor's address as the mail windows get it.
void DriveAddress(TRoad& road) {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Email->SetAsString("bob@example.com");
    TbOvu->Post(true);
    road.Note("instructor address: " + std::string(DatNeighbour().GetEmailAddress()));
}

// Makes no checks itself: it only writes notes. The test below starts it in a child process by its
// full name, so the two names must stay the same.
TEST(RecordsRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string&) {
        DriveAddress(road);
        DriveExpenses(road);
        DriveTestCentres(road);
    });
}

// Returns the text between the first occurrence of the label and the line break: "march rows: " in
// "march rows: 2" gives "2". A label must therefore not occur earlier inside another note. An
// absent label gives a text that no expected value matches.
std::string Line(const std::string& all, const std::string& label) {
    const std::size_t at = all.find(label);
    if (at == std::string::npos) return "(missing " + label + ")";
    const std::size_t end = all.find('\n', at);
    return all.substr(at + label.size(), end - at - label.size());
}

// Text after the last comma is dropped: "A,B," gives A and B. The "(missing ...)" text of Line
// holds no comma and gives an empty list.
std::vector<std::string> Split(const std::string& names) {
    std::vector<std::string> list;
    std::size_t from = 0;
    for (std::size_t at; (at = names.find(',', from)) != std::string::npos; from = at + 1)
        list.push_back(names.substr(from, at - from));
    return list;
}

TEST(RecordsRoad, ExpensesDeleteAndFilterAndTestCentresMoveAndSort) {
    test_support::TTempFolder folder{"tarvelix-records-road"};
    const std::string home = folder.Path();
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the child starts.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("RecordsRoadProgram.Runs", home);
    ASSERT_TRUE(ok) << all;
    EXPECT_EQ(Line(all, "diary open: "), "yes") << all;
    EXPECT_EQ(Line(all, "instructor address: "), "\"Bob Baker\" <bob@example.com>") << all;

    // Expenses: Delete offered; the strip narrows to March and to its insurance, "All" widens again.
    EXPECT_EQ(Line(all, "delete offered: "), "yes") << all;
    EXPECT_EQ(Line(all, "all rows: "), "3") << all;
    EXPECT_EQ(Line(all, "march rows: "), "2") << all;
    EXPECT_NE(Line(all, "filter items: ").find("Insurance"), std::string::npos) << all;
    EXPECT_EQ(Line(all, "filter text: "), "Insurance") << all;
    EXPECT_EQ(Line(all, "march insurance rows: "), "1") << all;
    EXPECT_EQ(Line(all, "after All: "), "2") << all;
    EXPECT_EQ(Line(all, "list editor: "), "shown") << all;
    EXPECT_EQ(Line(all, "filter items have Tyres: "), "yes") << all;
    EXPECT_NE(all.find("box: Delete selected record?\n"), std::string::npos) << all;
    EXPECT_EQ(Line(all, "march rows after delete: "), "1") << all;
    EXPECT_EQ(Line(all, "insurance rows stored: "), "0") << all;

    // Test centres: the last goes first, the first a place down; Sort orders them by name.
    const std::vector<std::string> before = Split(Line(all, "centres: "));
    // Stops here on a short list, because the lines below use the front, the back and the first
    // two elements.
    ASSERT_GE(before.size(), 3u) << all;
    std::vector<std::string> first = before;
    // The first and last centres change places, and those between stay put: Carlisle, Aberdeen,
    // Bristol becomes Bristol, Aberdeen, Carlisle.
    std::swap(first.front(), first.back());
    EXPECT_EQ(Split(Line(all, "centres after first: ")), first) << all;
    EXPECT_EQ(Line(all, "current after first: "), before.back()) << all;
    std::vector<std::string> down = first;
    std::swap(down[0], down[1]);
    EXPECT_EQ(Split(Line(all, "centres after down: ")), down) << all;
    // The moved record stays current, so the name expected is the one that stood first before the
    // move.
    EXPECT_EQ(Line(all, "current after down: "), first[0]) << all;
    std::vector<std::string> sorted = before;
    // Orders by character code, capitals before small letters, so the comparison suits names
    // capitalised alike.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Split(Line(all, "centres after sort: ")), sorted) << all;
}

} // namespace
