// The owner-data list view: rows asked for only when shown, selection by program, mouse and keys, and
// a count that shrinks under the selection.

#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/testing.h"

namespace {

class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
        list = new TListView(form);
        list->SetParent(form);
        list->SetBounds(10, 10, 360, 200);
        list->AddColumn("Name", 150);
        list->AddColumn("Hours", 80, taRightJustify);
        list->OnData = [this](TObject*, TListItem* item) {
            asked.insert(item->Index);
            item->Caption = Format("Row %d", {item->Index});
            item->SubItems.Add(IntToStr(item->Index * 2));
        };
        list->OnSelectItem = [this](TObject*, int index) { selected.push_back(index); };
    }
    void TearDown() override { delete form; }
    TForm* form = nullptr;
    TListView* list = nullptr;
    std::set<int> asked;
    std::vector<int> selected;
};

TEST_F(ListView, AsksOnlyForTheRowsShownAndSelectsWholeRows) {
    list->SetItemsCount(100000);
    form->Show();
    ProcessPendingEvents();
    auto pic = GrabControl(form);
    EXPECT_FALSE(asked.empty());
    EXPECT_LT(asked.size(), 100u) << "only the rows on screen are asked for";
    EXPECT_LT(*asked.rbegin(), 100);
    EXPECT_EQ(list->CellText(41, 0), "Row 41");
    EXPECT_EQ(list->CellText(41, 1), "82");
    EXPECT_EQ(list->CellText(100000, 0), "");

    // Selected by program: the row is scrolled into view and the owner is told.
    list->SetItemIndex(50000);
    ProcessPendingEvents();
    EXPECT_EQ(list->ItemIndex(), 50000);
    EXPECT_EQ(selected.back(), 50000);
    EXPECT_GT(list->TopIndex(), 49000);
    asked.clear();
    pic = GrabControl(form);
    EXPECT_TRUE(asked.count(50000));
    EXPECT_LT(asked.size(), 100u);

    // The Down key moves the selection on by one row.
    list->SetFocus();
    SimulateKey(list, VK_DOWN);
    EXPECT_EQ(list->ItemIndex(), 50001);
    EXPECT_EQ(selected.back(), 50001);

    // A count below the selected row drops the selection; the next click selects again.
    list->SetItemsCount(10);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(selected.back(), -1);
    ProcessPendingEvents();
    list->SetItemIndex(0);
    ProcessPendingEvents();
    int rowH = 0;
    for (int y = 1; y < 60 && rowH == 0; ++y) {
        SimulateClick(list, 20, y);
        if (list->ItemIndex() == 1) rowH = y;
    }
    EXPECT_GT(rowH, 0) << "a click lower down selects the second row";
    int doubles = 0;
    list->OnDblClick = [&](TObject*) { ++doubles; };
    SimulateDblClick(list, 20, rowH);
    EXPECT_EQ(doubles, 1);
}

TEST_F(ListView, AnEmptyListAsksForNothing) {
    form->Show();
    ProcessPendingEvents();
    auto pic = GrabControl(form);
    EXPECT_TRUE(asked.empty());
    list->SetItemIndex(3);
    EXPECT_EQ(list->ItemIndex(), -1);
}

// A list freed with its form (an owner's handlers already gone) tells no one that its selection went.
TEST_F(ListView, FreedWithItsFormItCallsNoHandler) {
    list->SetItemsCount(10);
    form->Show();
    list->SetItemIndex(3);
    ProcessPendingEvents();
    const std::size_t told = selected.size();
    int asks = 0;
    list->OnData = [&](TObject*, TListItem*) { ++asks; };
    delete form;
    form = nullptr;
    EXPECT_EQ(selected.size(), told);
    EXPECT_EQ(asks, 0);
}

} // namespace
