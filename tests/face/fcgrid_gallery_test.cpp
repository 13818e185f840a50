// The grids in the gallery: plain, zebra, group titles, no records and the totals bar, in "Default" and in
// a custom theme, written as PNG files under the build folder.

#include "face_fixture.h"
#include "grid_records.h"
#include "picture.h"
#include "stage.h"

#include "face/fcgrid.h"

namespace {

// Draws the grid variants on one stage and saves them as pictures, once per theme. The test builds
// the records and the stage, and this function places five grids on it, four of them sharing one
// set of lessons and one bound to an empty set. The test states no expectations of its own; the
// pictures are there to be looked at.
void PlaceGrids(TStage& stage, TLessons& data, TLessons& empty) {
    auto* plain = stage.Put<TfcDbGrid>(8, 8, 300, 150);
    plain->SetDataSource(data.src);
    auto* zebra = stage.Put<TfcDbGrid>(316, 8, 300, 150);
    zebra->SetDataSource(data.src);
    zebra->WZebra(true);
    auto* groups = stage.Put<TfcDbGrid>(8, 166, 300, 150);
    groups->SetDataSource(data.src);
    groups->BeginLayout();
    groups->Columns()->Clear();
    for (const char* f : {"Date", "Hours", "Charge", "Notes"})
        groups->Columns()->Add()->SetFieldName(f);
    groups->EndLayout();
    (*groups->Columns())[2]->Title()->SetGroupTitle("Booked Lessons", 0);
    // Indexes count from 0 in the order the columns were added, so these are Date and Hours, the
    // two before the grouped title.
    for (int i = 0; i < 2; ++i)
        (*groups->Columns())[i]->Title()->aCaption()->SetAlignVert(aBottom);
    groups->WTitleHeight(40);
    auto* none = stage.Put<TfcDbGrid>(316, 166, 300, 150);
    none->SetDataSource(empty.src);
    none->SetNoRecordsStr("No lessons|in this period");
    none->WNoRecords(true);
    auto* sums = stage.Put<TfcSumDbGrid>(8, 324, 608, 150);
    sums->SetDataSource(data.src);
    sums->WSumBarStatus("Totals:");
    // The totals are handed over as finished text; nothing is added up here.
    data.charge->Total = "357.00";
    data.hours->Total = "14:30";
}

} // namespace

TEST_F(FaceTest, GridGallery) {
    // The default theme must come first, because nothing in the loop restores it after the custom
    // one is set.
    for (int scheme = 0; scheme < 2; ++scheme) {
        if (scheme == 1) {
            NewCustomTheme("Grids");
            THEME->GridColumn->ZebraBk = 0xD0F0FF;
            THEME->GridTitle->Brush()->SetColor(0x705030);
            THEME->GridTitle->Font()->SetColor(clWhite);
            THEME->GridGroup->Brush()->SetColor(0x3060C0);
            THEME->GridGroup->Brush()->SetGradDirection(gdNone);
            THEME->GridGroup->Font()->SetColor(clWhite);
            THEME->GridSummary->Brush()->SetColor(0xC0E0C0);
            SaveAndLoadCustom("Grids");
        }
        // Declared before the stage, so the records outlive the grids that show them.
        TLessons data(12), empty(0);
        TStage stage(nullptr);
        // The size leaves a margin of 8 after the last grids: 316 + 300 + 8 = 624 and 324 + 150 +
        // 8 = 482.
        stage.SetBounds(0, 0, 624, 482);
        PlaceGrids(stage, data, empty);
        stage.Show();
        auto pic = stage.Picture();
        picture::SaveGallery(*pic, scheme ? "grids-custom" : "grids-default");
    }
}
