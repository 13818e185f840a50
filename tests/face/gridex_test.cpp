// The grid with the drop-down in-place editor: a lookup column drops the lookup rows and writes the
// chosen key, a pick-list column writes its choice only when the field may change, the ellipsis button
// reaches the grid's event, the flat buttons, and the gallery picture with the list dropped.

#include "face_fixture.h"
#include "grid_records.h"
#include "picture.h"
#include "stage.h"

#include "face/gridex.h"
#include "platform/dataset/client_dataset.h"

namespace {

// Face properties with a value and a kind of value that looks up its name.
class TProps {
public:
    TProps() {
        kinds = MakeTestTable(&owner, "Kinds", {{"KindID", ftInteger, 0}, {"Name", ftString, 20}});
        props = MakeTestTable(&owner, "Props", {{"Display", ftString, 30}, {"Value", ftString, 20}, {"KindID", ftInteger, 0}});
        auto* look = new TStringField(props);
        look->SetFieldName("Kind");
        look->SetSize(20);
        look->SetFieldKind(fkLookup);
        look->SetLookupDataSet(kinds);
        look->SetKeyFields("KindID");
        look->SetLookupKeyFields("KindID");
        look->SetLookupResultField("Name");
        look->SetDataSet(props);
        kinds->CreateDataSet();
        props->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            kinds->AppendRecord({Variant(i), Variant(AnsiString(i == 1 ? "Colour" : i == 2 ? "Pattern" : "Bitmap"))});
        props->AppendRecord({Variant(AnsiString("Brush.Color")), Variant(AnsiString("clWindow")), Variant(1)});
        props->AppendRecord({Variant(AnsiString("Brush.Style")), Variant(AnsiString("bsSolid")), Variant(2)});
        props->First();
        kinds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(props);
    }
    TComponent owner;
    TClientDataSet *kinds = nullptr, *props = nullptr;
    TDataSource* src = nullptr;
};

class GridExTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(100, 100, 460, 240);
        grid = stage->Put<TDBGridEx>(10, 10, 430, 120);
        grid->SetDataSource(data.src);
        display = grid->Columns()->Add();
        display->SetFieldName("Display");
        display->SetReadOnly(true);
        value = grid->Columns()->Add();
        value->SetFieldName("Value");
        value->DropDownRows = 26;
        value->PickList()->SetText("bsSolid\nbsClear\nbsHorizontal");
        kind = grid->Columns()->Add();
        kind->SetFieldName("Kind");
        stage->Show();
        grid->SetFocus();
    }
    void TearDown() override {
        stage.reset();
        FaceTest::TearDown();
    }
    TDBGridInplaceEditEx* Editor() { return dynamic_cast<TDBGridInplaceEditEx*>(grid->InplaceEditor()); }
    void Edit(int column) {
        grid->SetSelectedIndex(column);
        SimulateKey(grid, VK_F2);
        ASSERT_TRUE(grid->EditorMode());
    }
    AnsiString Field(const char* f) { return data.props->FieldByName(f)->AsString(); }
    TProps data;
    std::unique_ptr<TStage> stage;
    TDBGridEx* grid = nullptr;
    TColumn *display = nullptr, *value = nullptr, *kind = nullptr;
};

} // namespace

TEST_F(GridExTest, ALookupColumnDropsTheLookupRowsAndWritesTheChosenKey) {
    Edit(2);
    TDBGridInplaceEditEx* e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EditStyle(), esPickList);
    ASSERT_NE(e->LookupList(), nullptr);
    EXPECT_EQ(e->ActiveList(), e->LookupList());
    SimulateKey(grid, VK_DOWN, ssAlt);
    ASSERT_TRUE(e->ListVisible());
    TPopupDataList* list = e->LookupList();
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->KeyField(), "KindID");
    EXPECT_EQ(list->ListField(), "Name");
    EXPECT_EQ(list->KeyValue().AsInteger(), 1); // the record's own key
    EXPECT_EQ(list->RecordsShown(), 3);
    EXPECT_EQ(list->Color(), e->Color());
    // Closing without accepting leaves the key as it was.
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(list->KeyValue().AsInteger(), 2);
    SimulateKey(grid, VK_ESCAPE);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(data.props->FieldByName("KindID")->AsInteger(), 1);
    EXPECT_EQ(data.props->State(), dsBrowse);
    EXPECT_EQ(list->ListSource(), nullptr);
    // Enter takes the row: the record's key field gets its key.
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(e->ListVisible());
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_RETURN);
    EXPECT_EQ(data.props->State(), dsEdit);
    EXPECT_EQ(data.props->FieldByName("KindID")->AsInteger(), 3);
    EXPECT_EQ(Field("Kind"), "Bitmap");
    // A click on a row of the dropped list takes that row.
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(e->ListVisible());
    SimulateClick(list, 5, list->RowHeight() / 2);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(data.props->FieldByName("KindID")->AsInteger(), 1);
}

TEST_F(GridExTest, APickValueIsWrittenOnlyWhenTheFieldMayChangeAndAnEmptyChoiceWritesNothing) {
    Edit(1);
    TDBGridInplaceEditEx* e = Editor();
    EXPECT_EQ(e->EditStyle(), esPickList);
    EXPECT_EQ(e->ActiveList(), e->PickList());
    SimulateKey(grid, VK_DOWN, ssAlt);
    ASSERT_TRUE(e->ListVisible());
    EXPECT_EQ(e->DropDownRows(), 26);
    EXPECT_EQ(e->PickList()->Items()->Count(), 3);
    EXPECT_EQ(e->PickList()->ItemIndex(), -1); // "clWindow" is not in the list
    // Nothing chosen: nothing written.
    SimulateKey(grid, VK_RETURN);
    EXPECT_EQ(Field("Value"), "clWindow");
    EXPECT_EQ(data.props->State(), dsBrowse);
    SimulateKey(grid, VK_F4);
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_DOWN);
    SimulateKey(grid, VK_RETURN);
    EXPECT_EQ(Field("Value"), "bsClear");
    EXPECT_EQ(e->Text(), "bsClear");
    data.props->Post();
    // A read-only record drops the list, but the choice is not written.
    data.props->SetReadOnly(true);
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(e->ListVisible());
    SimulateKey(grid, VK_UP);
    SimulateKey(grid, VK_RETURN);
    EXPECT_EQ(Field("Value"), "bsClear");
    EXPECT_EQ(data.props->State(), dsBrowse);
}

TEST_F(GridExTest, TheEllipsisButtonReachesTheGridAndTheButtonsAreFlat) {
    int clicks = 0;
    grid->OnEditButtonClick = [&](TObject*) { ++clicks; };
    value->SetButtonStyle(cbsEllipsis);
    Edit(1);
    TDBGridInplaceEditEx* e = Editor();
    ASSERT_EQ(e->EditStyle(), esEllipsis);
    const TRect b = e->ButtonRect();
    auto pic = GrabControl(e);
    // Three black dots of side width / 8 across the middle, on the flat button face.
    const int w = std::max(1, e->ButtonWidth() / 8);
    const int x = b.Left + (b.Width() - w) / 2, y = b.Top + (b.Height() - w) / 2;
    for (int dx : {-2 * w, 0, 2 * w})
        EXPECT_EQ(pic->Pixel(x + dx, y), clBlack) << dx;
    EXPECT_EQ(pic->Pixel(x + w, y), ColorToRGB(clBtnFace));
    // A flat edge: no raised highlight on the button's left side, unlike the platform's button.
    EXPECT_NE(pic->Pixel(b.Left, b.Top + b.Height() / 2), ColorToRGB(clBtnHighlight));
    SimulateClick(e, b.Left + 2, b.Top + 2);
    EXPECT_EQ(clicks, 1);
    SimulateKey(grid, VK_RETURN, ssCtrl);
    EXPECT_EQ(clicks, 2);
    // The grid's cells are open to its owner.
    EXPECT_EQ(grid->CellRect(2, 1).Left, grid->CellRect(1, 1).Right + grid->GridLineWidth());
}

TEST_F(GridExTest, Gallery) {
    data.props->Next(); // the pattern row, whose value the pick list offers
    Edit(1);
    SimulateKey(grid, VK_DOWN, ssAlt);
    TDBGridInplaceEditEx* e = Editor();
    ASSERT_TRUE(e->ListVisible());
    SimulateKey(grid, VK_DOWN);
    auto pic = stage->Picture();
    TWinControl* list = e->ActiveList();
    auto listPic = GrabControl(list);
    const TPoint origin = stage->ClientToScreen(TPoint{0, 0});
    pic->Canvas()->Draw(list->Left() - origin.X, list->Top() - origin.Y, listPic.get());
    picture::SaveGallery(*pic, "gridex-default");
}
