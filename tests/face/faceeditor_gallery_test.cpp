// The theme editor in the gallery: each of its nineteen sample pages in "Default" and in a custom theme,
// and the bitmap window, written as PNG files under the build folder.

#include "faceeditor_fixture.h"
#include "picture.h"

#include "face/fcctrl_containers.h"
#include "platform/vcl/extctrls.h"

namespace {

// Each page as a picture of the whole editor, and the sample panels of all pages on one sheet.
void ShootPages(TFFaceEditor* ed, const std::string& theme) {
    const int w = ed->Leafs->Width(), h = ed->Leafs->Height();
    TBitmap sheet(4 * w, 5 * h);
    for (int page = 0; page < TFFaceEditor::PageCount; ++page) {
        ed->SelectPage(page);
        ProcessPendingEvents();
        auto pic = GrabControl(ed);
        char name[64];
        std::snprintf(name, sizeof name, "faceeditor-%s-%02d", theme.c_str(), page);
        EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
        auto panel = GrabControl(ed->Leafs);
        sheet.Canvas()->Draw(page % 4 * w, page / 4 * h, panel.get());
    }
    picture::SaveGallery(sheet, "faceeditor-" + theme + "-sheet");
}

} // namespace

TEST_F(FaceEditorTest, GalleryOfTheSamplePagesAndTheBitmapWindow) {
    TFFaceEditor* ed = Open();
    ASSERT_NE(ed, nullptr);
    ShootPages(ed, "default");
    FreeFaceEditor();

    NewCustomTheme("Dusk");
    THEME->cFormBk = 0x00E8DCD0;
    THEME->Pages->Brush()->SetColor(0x00F4ECE4);
    THEME->Title1->Brush()->SetColor(0x00804020);
    THEME->Title1->Brush()->SetGradDirection(gdNone);
    THEME->Title1->Font()->SetColor(clWhite);
    THEME->EditBox1->Brush()->SetColor(0x00E0F0FF);
    THEME->Label1->Font()->SetColor(0x00703010);
    THEME->Link1->Font()->SetColor(0x00006000);
    THEME->GridTitle->Brush()->SetColor(0x00705030);
    THEME->GridTitle->Font()->SetColor(clWhite);
    THEME->GridSummary->Brush()->SetColor(0x00C0E0C0);
    THEME->Button->Font()->SetColor(0x00600030);
    THEME->ActiveLabel1->SelectedBk = 0x00FFD0A0;
    THEME->Calendar->TitleBk = 0x00306030;
    THEME->Box1->Brush()->SetColor(0x00D0E8F0);
    SaveAndLoadCustom("Dusk");
    ed = Open();
    ShootPages(ed, "custom");

    // The bitmap window over the ellipsis knob of the custom theme.
    TFShowKnopku window(nullptr);
    window.SetBitmap(THEME->bkeEllipsis, THEME->bkeEllipsis->GetFileName());
    window.Show();
    ProcessPendingEvents();
    auto pic = GrabControl(&window);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, "faceeditor-bitmap-window")));
}
