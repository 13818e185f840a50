// Dropped combos in the gallery: a string combo with split items, a lookup combo and a record combo,
// each picture showing the form with the dropped list window drawn where it shows on the screen, in
// "Default" and in a custom theme.

#include "face_fixture.h"
#include "grid_records.h"
#include "picture.h"
#include "stage.h"

#include "face/fcedit_combo.h"
#include "face/fcgrid.h"

namespace {

// The form's picture with the dropped list drawn over it at its screen place.
std::unique_ptr<TBitmap> WithList(TStage& stage, JDbCombo* combo) {
    auto pic = stage.Picture();
    TWinControl* list = combo->ListWindow();
    if (!list || !list->Visible()) return pic;
    auto listPic = GrabControl(list);
    const TPoint origin = stage.ClientToScreen(TPoint{0, 0});
    pic->Canvas()->Draw(list->Left() - origin.X, list->Top() - origin.Y, listPic.get());
    return pic;
}

} // namespace

TEST_F(FaceTest, ComboGallery) {
    for (int scheme = 0; scheme < 2; ++scheme) {
        if (scheme == 1) {
            NewCustomTheme("Combos");
            THEME->PickList->Brush()->SetColor(0xE0F0FF);
            THEME->PickList->Font()->SetColor(0x603000);
            THEME->GridColumn->HiliteBk = 0x806020;
            SaveAndLoadCustom("Combos");
        }
        TLessons data(8);
        TStage stage(nullptr);
        stage.SetBounds(0, 0, 560, 260);
        auto* gear = stage.Put<TfcDbStringCombo>(10, 10, 150, 22);
        gear->SetDataSource(data.src);
        gear->SetDataField("Notes");
        gear->SetKnopkaKind(knopPickString);
        gear->PkStrsItems()->SetText("Town=Lessons in town\nMotorway=Motorway lessons\nNight=After dark");
        gear->PkStrsSplitWidth = 70;
        auto* names = stage.Put<TfcDbRecordCombo>(280, 10, 150, 22);
        names->SetDataSource(data.src);
        names->SetDataField("Name1");
        names->SetKnopkaKind(knopPickRecord);
        names->PkRecoIndexFieldName = "ID";
        names->PkRecoFields = "Name1;Name2";
        names->DropDownWidth = 220;
        names->DropDownRows = 6;
        stage.Show();
        gear->SetFocus();
        gear->DropDown();
        auto first = WithList(stage, gear);
        gear->CloseUp(false);
        names->SetFocus();
        names->DropDown();
        auto second = WithList(stage, names);
        names->CloseUp(false);
        // Both drops side by side in one picture.
        first->Canvas()->CopyRect(TRect{270, 0, 560, 260}, second->Canvas(), TRect{270, 0, 560, 260});
        picture::SaveGallery(*first, scheme ? "combos-custom" : "combos-default");
    }
}
