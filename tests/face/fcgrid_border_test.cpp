// The themed grid's frame: drawn in the border of the theme's grid face, along the grid's edges after a
// size change, and in the colours the theme editor gives the face as soon as they are typed. The pictures
// are what the window shows, not a fresh paint.

#include "faceeditor_fixture.h"
#include "stage.h"

#include "face/face_elements.h"
#include "face/fcgrid.h"
#include "face/gridex.h"

namespace {

class GridBorder : public FaceEditorTest {
protected:
    // The colours the window shows halfway along each edge of the grid, outer then inner: left, top,
    // right, bottom.
    static std::vector<TColor> Edges(TControl* grid) {
        ProcessPendingEvents();
        auto shot = GrabShownControl(grid);
        TCanvas* c = shot->Canvas();
        const int w = shot->Width(), h = shot->Height();
        return {c->Pixels(0, h / 2),     c->Pixels(w / 2, 0),     c->Pixels(w - 1, h / 2), c->Pixels(w / 2, h - 1),
                c->Pixels(1, h / 2),     c->Pixels(w / 2, 1),     c->Pixels(w - 2, h / 2), c->Pixels(w / 2, h - 2)};
    }
    static std::vector<TColor> Expected(const TBorder& b) {
        std::vector<TColor> colours{b.OutLT, b.OutLT, b.OutRB, b.OutRB, b.InsLT, b.InsLT, b.InsRB, b.InsRB};
        for (TColor& c : colours) c = ColorToRGB(c);
        return colours;
    }
};

TEST_F(GridBorder, TheGridIsFramedInTheThemesGridBorderThroughSizeAndEditorChanges) {
    // A theme whose grid border has four colours of its own.
    TBorder* border = THEME->Grid->Border();
    border->OutLT = clRed;
    border->OutRB = clLime;
    border->InsLT = clBlue;
    border->InsRB = clYellow;
    TStage stage(nullptr);
    stage.SetBounds(0, 0, 420, 300);
    auto* grid = stage.Put<TfcDbGrid>(10, 10, 200, 100);
    stage.Show();
    EXPECT_EQ(Edges(grid), Expected(*border)) << "the grid's frame";

    // A size change draws the frame along the new edges.
    grid->SetBounds(10, 10, 300, 180);
    EXPECT_EQ(Edges(grid), Expected(*border)) << "after growing";
    grid->SetBounds(10, 10, 160, 80);
    EXPECT_EQ(Edges(grid), Expected(*border)) << "after shrinking";

    // The theme editor opened on the grid: a colour typed into the outer top-left cell frames the grid
    // at once.
    TFFaceEditor* ed = Open(grid);
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->Face(), THEME->Grid);
    ASSERT_TRUE(GoTo(ed, "Border.Outer Top Left"));
    ed->Grid->SetFocus();
    ed->Grid->SetSelectedIndex(1);
    SimulateKey(ed->Grid, VK_F2);
    ASSERT_TRUE(ed->Grid->EditorMode());
    SimulateText(ed->Grid, "fuchsia");
    SimulateKey(ed->Grid, VK_DOWN);
    ASSERT_EQ(border->OutLT, clFuchsia);
    EXPECT_EQ(Edges(grid), Expected(*border)) << "after the editor's change";
    Type(ed, "Border.Inner Bottom Right", "aqua");
    ASSERT_EQ(border->InsRB, clAqua);
    EXPECT_EQ(Edges(grid), Expected(*border)) << "after the second change";
}

} // namespace
