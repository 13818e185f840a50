/*
 * Builds a small dialog in code and checks it two ways: by driving it with simulated input, and by
 * comparing pictures of it pixel by pixel. The form's handlers act on its own controls and append
 * to a shared log, which the first test reads to confirm what ran and in what order. A modal run
 * blocks its caller, so each test registers a callback first; the callback works the form from
 * inside the run and has to end it.
 */
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// A small window built only from the UI layer: a name edit, a list of pupils, a lesson grid, a menu and
// the usual OK and Cancel buttons.
class TFDemo : public TForm {
public:
    // Set in the constructor and owned by the form, which frees the controls with itself; nothing
    // here deletes them.
    TEdit* NameEdit;
    TListBox* PupilList;
    TDrawGrid* LessonGrid;
    TButton* OkButton;
    TButton* CancelButton;
    TButton* AddButton;
    TMainMenu* MainMenu;
    TMenuItem* FileClear;
    // Each handler appends its own mark, so adding and then clearing reads "add;clear;".
    std::string Log;

    explicit TFDemo(TComponent* owner) : TForm(owner) {
        SetName("FDemo");
        SetCaption("Demo");
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 420, 300);
        Font()->SetName("DejaVu Sans");
        Font()->SetHeight(-11);

        MainMenu = new TMainMenu(this);
        auto* file = new TMenuItem(this);
        file->SetCaption("&File");
        MainMenu->Items()->Add(file);
        FileClear = new TMenuItem(this);
        FileClear->SetCaption("&Clear list");
        FileClear->SetShortCut(ShortCut(VK_DELETE, ssCtrl));
        // The list is created further down; the handler reads the pointer only when it runs, after
        // the constructor has set it.
        FileClear->OnClick = [this](TObject*) {
            PupilList->Items()->Clear();
            Log += "clear;";
        };
        file->Add(FileClear);
        SetMenu(MainMenu);

        NameEdit = new TEdit(this);
        NameEdit->SetName("NameEdit");
        NameEdit->SetParent(this);
        NameEdit->SetBounds(8, 8, 200, 21);
        AddButton = new TButton(this);
        AddButton->SetParent(this);
        AddButton->SetCaption("&Add");
        AddButton->SetBounds(216, 6, 75, 25);
        // An empty name adds no item, yet the click is still logged.
        AddButton->OnClick = [this](TObject*) {
            if (!NameEdit->Text().empty()) PupilList->Items()->Add(NameEdit->Text());
            NameEdit->SetText("");
            Log += "add;";
        };
        PupilList = new TListBox(this);
        PupilList->SetParent(this);
        PupilList->SetBounds(8, 40, 130, 180);
        PupilList->Items()->Add("Ann Baker");
        PupilList->Items()->Add("Carl Dunn");
        LessonGrid = new TDrawGrid(this);
        LessonGrid->SetParent(this);
        LessonGrid->SetBounds(146, 40, 260, 180);
        LessonGrid->SetColCount(4);
        LessonGrid->SetRowCount(12);
        LessonGrid->SetDefaultColWidth(60);
        LessonGrid->SetDefaultRowHeight(18);
        LessonGrid->OnDrawCell = [this](TObject*, int c, int r, const TRect& rect, TGridDrawState) {
            TCanvas* cv = LessonGrid->Canvas();
            TRect t = rect;
            // A clear brush keeps the text from filling the background behind it. Column 2, row 5
            // shows "2:5".
            cv->Brush()->SetStyle(bsClear);
            cv->DrawText(std::to_string(c) + ":" + std::to_string(r), t,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        };
        OkButton = new TButton(this);
        OkButton->SetParent(this);
        OkButton->SetCaption("OK");
        OkButton->SetBounds(250, 230, 75, 25);
        OkButton->SetDefault(true);
        OkButton->SetModalResult(mrOk);
        CancelButton = new TButton(this);
        CancelButton->SetParent(this);
        CancelButton->SetCaption("Cancel");
        CancelButton->SetBounds(331, 230, 75, 25);
        CancelButton->SetCancel(true);
        CancelButton->SetModalResult(mrCancel);
        SetActiveControl(NameEdit);
    }
};

class Demo : public ::testing::Test {
protected:
    void TearDown() override { ClearTestAnswers(); }
};

TEST_F(Demo, RunsModallyThroughTheSeams) {
    TFDemo f(nullptr);
    AnswerNextModal([&](TCustomForm*) {
        f.NameEdit->SetFocus();
        SimulateText(&f, "Eve Fox");
        SimulateKey(&f, 'A', ssAlt); // the Add button's accelerator
        // Two names from the constructor plus the one typed.
        EXPECT_EQ(f.PupilList->Items()->Count(), 3);
        f.PupilList->SetFocus();
        SimulateKey(&f, VK_DELETE, ssCtrl); // menu shortcut
        EXPECT_EQ(f.PupilList->Items()->Count(), 0);
        SimulateKey(&f, VK_RETURN); // the default button ends the run
    });
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_EQ(f.Log, "add;clear;");
}

TEST_F(Demo, DrawsTheSamePixelsEveryTime) {
    // The form dies on return while the bitmap lives on. Focus is put on the same control for each
    // picture, so focus drawing can't make them differ.
    auto picture = [] {
        TFDemo f(nullptr);
        f.Show();
        f.NameEdit->SetFocus();
        auto pic = GrabControl(&f);
        f.Hide();
        return pic;
    };
    auto first = picture();
    auto second = picture();
    // Two empty pictures could match without proving anything.
    ASSERT_FALSE(first->Empty());
    EXPECT_EQ(first->Width(), 420);
    EXPECT_EQ(first->Height(), 300);
    EXPECT_TRUE(first->SameAs(*second));

    // And again after a modal run of another instance.
    TFDemo f(nullptr);
    // Declared outside the callback so that the picture outlives the modal run.
    std::unique_ptr<TBitmap> during;
    AnswerNextModal([&](TCustomForm* form) {
        f.NameEdit->SetFocus();
        during = GrabControl(form);
        form->SetModalResult(mrCancel);
    });
    EXPECT_EQ(f.ShowModal(), mrCancel);
    // Stops here if the callback never filled it, before it is dereferenced.
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->SameAs(*first));
}

} // namespace
