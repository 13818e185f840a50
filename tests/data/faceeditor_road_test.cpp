// The theme editor as a user meets it in the running program: the program started as its main() starts
// it, Ctrl + right click on the instructor bar's edit box, "Edit Themes", colours typed and picked, the
// theme saved as a folder of its own, a preset and the saved theme opened in turn, and the editor closed
// without saving the last change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "face/faceeditor.h"
#include "face/face_theme.h"
#include "face/fcedit.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcmenu.h"
#include "face/gridex.h"
#include "face/picture.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "platform/dataset/db.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/sesn_seam.h"
#include "platform/vcl/testing.h"
#include "shell/main_form.h"
#include "shell/dlg_choosers.h"
#include "support/temp_folder.h"

namespace {

// The frame pixels of a boxed edit: the left edge halfway down (outer top-left colour) and the bottom
// edge a third of the way along (outer bottom-right colour).
struct TFrame {
    TColor Left, Right;
};
TFrame FrameOf(JEditVista* edit) {
    auto pic = GrabControl(edit->Box());
    return {picture::At(*pic, 0, pic->Height() / 2), picture::At(*pic, pic->Width() / 3, pic->Height() - 1)};
}

// A value typed into the Value cell of the editor's grid, taken when the row is left.
void Type(TFFaceEditor* ed, const AnsiString& display, const AnsiString& text) {
    ASSERT_TRUE(ed->FR->Locate("Display", Variant(display), {})) << display;
    ed->Grid->SetFocus();
    ed->Grid->SetSelectedIndex(1);
    SimulateKey(ed->Grid, VK_F2);
    ASSERT_TRUE(ed->Grid->EditorMode());
    SimulateText(ed->Grid, text);
    SimulateKey(ed->Grid, VK_UP);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class C> C* Part(TCustomForm* form, const char* name) {
    return dynamic_cast<C*>(form->FindComponent(name));
}

void Road(const std::string& home) {
    ASSERT_NE(FMain, nullptr);
    TfcEditEllipsis* bar = FMain->OvuCombo;
    ASSERT_NE(bar, nullptr);
    const TFrame loaded = FrameOf(bar);

    // Ctrl + right click on the instructor bar's edit box offers "Edit Themes".
    std::vector<AnsiString> offered;
    AnswerNextPopupWith([&](TPopupMenu* menu) -> TMenuItem* {
        TMenuItem* edit = nullptr;
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            offered.push_back(menu->Items()->Items(i)->Caption());
            if (menu->Items()->Items(i)->Caption() == "Edit Themes") edit = menu->Items()->Items(i);
        }
        return edit;
    });
    SimulateClick(bar, 4, 4, mbRight, ssCtrl);
    ProcessPendingEvents();
    EXPECT_EQ(offered, (std::vector<AnsiString>{"Color Scheme 1", "Color Scheme 2", "-", "Edit Themes"}));
    TFFaceEditor* ed = FindFaceEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->LabTitle->Caption(), "Edit Boxes");
    EXPECT_EQ(ed->Face(), bar->GetFace());
    EXPECT_EQ(ed->Face(), THEME->EditBox1);

    // A colour typed repaints the bar's edit box and the editor's sample at once.
    Type(ed, "Border.Outer Top Left", "red");
    ProcessPendingEvents();
    ASSERT_TRUE(ed->FR->Locate("Display", Variant(AnsiString("Border.Outer Top Left")), {}));
    EXPECT_EQ(ed->FR->Value->AsString(), "Red");
    EXPECT_EQ(FrameOf(bar).Left, ColorToRGB(clRed));
    EXPECT_EQ(FrameOf(dynamic_cast<JEditVista*>(ed->Sample())).Left, ColorToRGB(clRed));

    // A colour picked with "..." in the program's colour dialog.
    ASSERT_TRUE(ed->FR->Locate("Display", Variant(AnsiString("Border.Outer Bottom Right")), {}));
    AnswerNextModal([](TCustomForm* f) {
        auto* named = Part<TComboBox>(f, "SystemColors");
        ASSERT_NE(named, nullptr);
        named->SetItemIndex(NamedColorIndex(clBlue));
        f->SetModalResult(mrOk);
    });
    ed->EditButtonClick(ed->Grid);
    ProcessPendingEvents();
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->FR->Value->AsString(), "Blue");
    EXPECT_EQ(FrameOf(bar).Right, ColorToRGB(clBlue));
    std::unique_ptr<TBitmap> window = GrabControl(FMain);
    picture::SaveGallery(*window, "faceeditor-road-main-window");
    picture::SaveGallery(*GrabControl(ed), "faceeditor-road-editor");

    // "Save As..." makes a theme folder under "Themes" in the program home.
    AnswerNextModal([](TCustomForm* f) {
        Part<TCustomEdit>(f, "eLocator")->SetText("Red Frames");
        f->SetModalResult(mrOk);
    });
    ed->SaveAs1->Click();
    ProcessPendingEvents();
    const std::string file = home + "/Themes/Red Frames/Theme.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(ed->Altered());
    EXPECT_EQ(ed->Caption(), "Opened Theme: Red Frames");

    // Preset "Default", then the saved theme again: the whole program changes look each time.
    AnswerNextPopup("Default");
    ed->PresetThemes1->Click();
    ProcessPendingEvents();
    EXPECT_EQ(FrameOf(bar).Left, loaded.Left);
    EXPECT_EQ(FrameOf(bar).Right, loaded.Right);
    AnswerNextModal([](TCustomForm* f) {
        auto* list = Part<TCustomListBox>(f, "LB");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Items()->Count(), 1);
        list->SetItemIndex(0);
        list->Click();
        f->SetModalResult(mrOk);
    });
    ed->OpenTheme1->Click();
    ProcessPendingEvents();
    EXPECT_EQ(GetThemeName(), "Red Frames");
    EXPECT_EQ(FrameOf(bar).Left, ColorToRGB(clRed));
    EXPECT_EQ(FrameOf(bar).Right, ColorToRGB(clBlue));

    // A change, then closing without saving it: the theme comes back as it was opened.
    const std::string saved = Slurp(file);
    Type(ed, "Border.Outer Top Left", "Lime");
    EXPECT_EQ(FrameOf(bar).Left, ColorToRGB(clLime));
    AnswerNextMessageBox(IDNO);
    ed->Close();
    ProcessPendingEvents();
    EXPECT_EQ(FindFaceEditor(), nullptr);
    EXPECT_EQ(FrameOf(bar).Left, ColorToRGB(clRed));
    EXPECT_EQ(Slurp(file), saved);
}

} // namespace

TEST(ThemeEditorRoad, FromTheInstructorBarToASavedThemeAndBack) {
    test_support::TTempFolder folder{"tarvelix-theme-road"};
    const std::string home = folder.Path();
    setenv("TARVELIX_HOME", home.c_str(), 1);
    // No start page; the program's message boxes go through the system box, which the test answers.
    std::ofstream(home + "/local.ini") << "[user]\r\nAPLO=" << (DefaultAPLO | NoStartPage | UseWinMessageBox) << "\r\n";
    // As the program's main() does.
    InstallDatNeighbours();
    InstallDataModules();
    // A fresh home has no diary: the first start's own New Diary dialog is cancelled.
    AnswerNextModalWith(mrCancel);
    bool ran = false;
    OnProgramStarted = [&] {
        auto* start = new TTimer(Application);
        start->SetInterval(10);
        start->SetOnTimer([&, start](TObject*) {
            // The road begins once the first show (with its New Diary dialog) has ended.
            if (!FMain || !FMain->Timer1->Enabled() || IsAnyModals()) return;
            start->SetEnabled(false);
            ran = true;
            Road(home);
            if (FMain) FMain->Close();
        });
    };
    EXPECT_EQ(TarvelixMain(), 0);
    OnProgramStarted = nullptr;
    InstallDataDmNeighbour(nullptr);
    InstallDmNeighbour(nullptr);
    InstallSesnNeighbour(nullptr);
    EXPECT_TRUE(ran);
    unsetenv("TARVELIX_HOME");
}
