// The data-aware grid: rows that follow the records, editing in place with the record written on
// leaving it, the pick list dropped under the cell, the ellipsis button, and its picture.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dataset/client_dataset.h"
#include "platform/vcl/dbgrids.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

// Pupils with a name, a lesson kind and a colour.
struct TPupils {
    TPupils() {
        ds = new TClientDataSet(&owner);
        ds->FieldDefs().Add("Name", ftString, 20);
        ds->FieldDefs().Add("Kind", ftString, 10);
        ds->FieldDefs().Add("Colour", ftString, 10);
        ds->CreateDataSet();
        for (auto [n, k, c] : {std::tuple{"Ann", "Car", "Red"}, {"Bob", "Bike", "Blue"}, {"Cleo", "Van", "Green"}}) {
            ds->Append();
            ds->FieldByName("Name")->SetAsString(n);
            ds->FieldByName("Kind")->SetAsString(k);
            ds->FieldByName("Colour")->SetAsString(c);
            ds->Post();
        }
        ds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(ds);
    }
    TComponent owner;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
};

class DBGrids : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 420, 260);
        grid = new TDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(10, 10, 380, 150);
        grid->SetDataSource(data.src);
        kind = grid->Columns()->Add();
        kind->SetFieldName("Kind");
        kind->PickList()->SetText("Car\nBike\nVan\nLorry");
        name = grid->Columns()->Add();
        name->SetFieldName("Name");
        colour = grid->Columns()->Add();
        colour->SetFieldName("Colour");
        colour->SetButtonStyle(cbsEllipsis);
        form->Show();
        grid->SetFocus();
    }
    void TearDown() override { delete form; }
    AnsiString Field(const char* f) { return data.ds->FieldByName(f)->AsString(); }
    TInplaceEditList* Editor() { return dynamic_cast<TInplaceEditList*>(grid->InplaceEditor()); }
    TPupils data;
    TForm* form = nullptr;
    TDBGrid* grid = nullptr;
    TColumn *kind = nullptr, *name = nullptr, *colour = nullptr;
};

TEST_F(DBGrids, RowsFollowTheRecordsAndTheKeysAndClicksMoveThem) {
    EXPECT_EQ(grid->ColCount(), 1 + 3);
    EXPECT_EQ(grid->ColWidths(0), 11);
    EXPECT_EQ(grid->RowCount(), 1 + 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(kind->ShownCaption(), "Kind");
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(Field("Name"), "Bob");
    EXPECT_EQ(grid->Row(), 2);
    SimulateKey(grid, VK_RIGHT);
    EXPECT_EQ(grid->SelectedField(), data.ds->FieldByName("Name"));
    const TRect cell = grid->CellRect(3, 3);
    SimulateClick(grid, cell.Left + 4, cell.Top + 4);
    EXPECT_EQ(Field("Name"), "Cleo");
    EXPECT_EQ(grid->SelectedIndex(), 2);
    data.ds->First();
    EXPECT_EQ(grid->Row(), 1);
    // A grid without columns shows every field.
    grid->Columns()->Clear();
    EXPECT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ((*grid->Columns())[0]->FieldName(), "Name");
}

TEST_F(DBGrids, TheEditorWritesTheRecordWhenItIsLeftAndEscapeCancels) {
    grid->SetSelectedIndex(1);
    SimulateKey(grid, VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(Editor()->Text(), "Ann");
    EXPECT_EQ(Editor()->EditStyle(), esSimple);
    Editor()->SelectAll();
    SimulateText(grid, "Anna");
    EXPECT_EQ(data.ds->State(), dsEdit); // typing puts the record into editing
    EXPECT_EQ(Field("Name"), "Ann");     // the text reaches the field as the record is left
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(Field("Name"), "Bob");
    data.ds->First();
    EXPECT_EQ(Field("Name"), "Anna");
    // Typing into the grid opens the editor with the character; Esc drops the change.
    SimulateText(grid, "Z");
    ASSERT_TRUE(grid->EditorMode());
    SimulateKey(grid, VK_ESCAPE);
    SimulateKey(grid, VK_ESCAPE);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Field("Name"), "Anna");
    EXPECT_EQ(data.ds->State(), dsBrowse);
}

TEST_F(DBGrids, APickListDropsUnderTheCellAndEnterTakesItsValue) {
    SimulateKey(grid, VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    TInplaceEditList* e = Editor();
    EXPECT_EQ(e->EditStyle(), esPickList);
    EXPECT_EQ(e->ButtonRect(), (TRect{e->Width() - e->ButtonWidth(), 0, e->Width(), e->Height()}));
    SimulateKey(grid, VK_DOWN, ssAlt);
    ASSERT_TRUE(e->ListVisible());
    TPopupListbox* list = e->PickList();
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->ItemIndex(), 0); // "Car", the value shown
    EXPECT_EQ(list->Top(), e->ClientToScreen(TPoint{0, e->Height()}).Y);
    EXPECT_EQ(list->Left(), e->ClientToScreen(TPoint{0, 0}).X);
    EXPECT_EQ(list->Width(), e->Width());
    EXPECT_EQ(list->Height(), 4 * list->ItemHeight() + 4);
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(Field("Kind"), "Car");
    SimulateKey(grid, VK_RETURN);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(Field("Kind"), "Van");
    EXPECT_EQ(data.ds->State(), dsEdit);
    // F4 drops it again; Esc closes it without a change.
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(e->ListVisible());
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_ESCAPE);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(Field("Kind"), "Van");
    // A click on the button drops it; a click on an item chooses it.
    const TRect b = e->ButtonRect();
    SimulateClick(e, b.Left + 3, b.Top + 3);
    ASSERT_TRUE(e->ListVisible());
    const TRect lorry = list->ItemRect(3);
    SimulateClick(list, lorry.Left + 3, lorry.Top + 3);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(Field("Kind"), "Lorry");
    data.ds->Post();
    // A read-only column drops its list but writes nothing.
    kind->SetReadOnly(true);
    SimulateKey(grid, VK_ESCAPE);
    SimulateKey(grid, VK_F2);
    e = Editor();
    SimulateKey(grid, VK_DOWN, ssAlt);
    ASSERT_TRUE(e->ListVisible());
    SimulateKey(grid, VK_UP);
    SimulateKey(grid, VK_RETURN);
    EXPECT_EQ(Field("Kind"), "Lorry");
    EXPECT_EQ(data.ds->State(), dsBrowse);
}

TEST_F(DBGrids, TheEllipsisButtonReportsItsClicks) {
    int clicks = 0;
    grid->OnEditButtonClick = [&](TObject* sender) {
        EXPECT_EQ(sender, grid);
        ++clicks;
    };
    grid->SetSelectedIndex(2);
    SimulateKey(grid, VK_F2);
    TInplaceEditList* e = Editor();
    ASSERT_EQ(e->EditStyle(), esEllipsis);
    const TRect b = e->ButtonRect();
    SimulateMouseDown(e, b.Left + 3, b.Top + 3);
    EXPECT_TRUE(e->Pressed());
    SimulateMouseUp(e, b.Left + 3, b.Top + 3);
    EXPECT_FALSE(e->Pressed());
    EXPECT_EQ(clicks, 1);
    SimulateKey(grid, VK_RETURN, ssCtrl);
    EXPECT_EQ(clicks, 2);
    // A release away from the button is no click.
    SimulateMouseDown(e, b.Left + 3, b.Top + 3);
    SimulateMouseUp(e, 2, 2);
    EXPECT_EQ(clicks, 2);
    // Without a button style the column edits plain text.
    colour->SetButtonStyle(cbsNone);
    SimulateKey(grid, VK_ESCAPE);
    SimulateKey(grid, VK_F2);
    EXPECT_EQ(Editor()->EditStyle(), esSimple);
}

TEST_F(DBGrids, Picture) {
    SimulateKey(grid, VK_F2);
    auto pic = GrabControl(form);
    std::filesystem::create_directories("pictures");
    pic->SaveToFile("pictures/db_grid.png");
    // The editor stands on the current cell with its button at the right.
    const TRect cell = grid->CellRect(1, 1);
    TInplaceEditList* e = Editor();
    const TPoint at = grid->ScreenToClient(e->ClientToScreen(TPoint{0, 0}));
    EXPECT_EQ(at.X, cell.Left);
    EXPECT_EQ(at.Y, cell.Top);
    EXPECT_EQ(e->Width(), cell.Width());
}

} // namespace
