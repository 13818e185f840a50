// Pictures of the standard controls on a form, written as PNG under the build folder for a look, with
// checks of the pixels that showed faults before.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/dateutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// Writes the picture as pictures/<name>.png under the test's working folder (the build folder).
void WritePicture(const TBitmap& bitmap, const AnsiString& name) {
    std::filesystem::create_directories("pictures");
    TPicture picture;
    picture.Assign(const_cast<TBitmap*>(&bitmap));
    picture.SaveToFile("pictures/" + name + ".png");
}

// Pixels of the rectangle that differ from the colour at its top-left corner.
int PixelsOtherThanCorner(const TBitmap& bitmap, const TRect& r) {
    const TColor background = bitmap.Pixel(r.Left, r.Top);
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            n += bitmap.Pixel(x, y) != background ? 1 : 0;
    return n;
}

// Pixels of the rectangle darker than mid grey (text and dark lines).
int DarkPixels(const TBitmap& bitmap, const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor c = bitmap.Pixel(x, y);
            n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96 ? 1 : 0;
        }
    return n;
}

// One form with each standard control, made at its final size before it is shown.
class TFControls : public TForm {
public:
    TLabel* NameLabel;
    TEdit* NameEdit;
    TButton* OkButton;
    TCheckBox* PaidCheck;
    TRadioButton* ManualRadio;
    TRadioButton* AutomaticRadio;
    TComboBox* TestCombo;
    TMemo* NotesMemo;
    TGroupBox* CarGroup;
    TStringGrid* LessonGrid;
    TMonthCalendar* Calendar;
    TPageControl* Pages;
    TTabSheet* PupilSheet;
    TTabSheet* InstructorSheet;
    TProgressBar* Progress;
    TStatusBar* Status;

    explicit TFControls(TComponent* owner) : TForm(owner) {
        SetName("FControls");
        SetCaption("Standard controls");
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 640, 480);
        Font()->SetName("DejaVu Sans");
        Font()->SetHeight(-11);

        NameLabel = Make<TLabel>(this, 8, 12, 60, 15);
        NameLabel->SetCaption("&Name:");
        NameEdit = Make<TEdit>(this, 70, 8, 150, 21);
        NameEdit->SetText("Ann Baker");
        NameLabel->SetFocusControl(NameEdit);
        OkButton = Make<TButton>(this, 230, 6, 75, 25);
        OkButton->SetCaption("OK");
        PaidCheck = Make<TCheckBox>(this, 8, 40, 120, 17);
        PaidCheck->SetCaption("Lesson paid");
        PaidCheck->SetChecked(true);
        ManualRadio = Make<TRadioButton>(this, 8, 62, 120, 17);
        ManualRadio->SetCaption("Manual car");
        ManualRadio->SetChecked(true);
        AutomaticRadio = Make<TRadioButton>(this, 8, 82, 120, 17);
        AutomaticRadio->SetCaption("Automatic car");
        TestCombo = Make<TComboBox>(this, 140, 40, 165, 21);
        TestCombo->Items()->Add("Theory test");
        TestCombo->Items()->Add("Practical test");
        TestCombo->SetItemIndex(1);
        NotesMemo = Make<TMemo>(this, 140, 68, 165, 60);
        NotesMemo->Lines()->Add("Roundabouts next time.");
        NotesMemo->Lines()->Add("Mock test on Friday.");
        CarGroup = Make<TGroupBox>(this, 8, 136, 297, 70);
        CarGroup->SetCaption("Car");
        auto* reg = Make<TLabel>(CarGroup, 10, 24, 200, 15);
        reg->SetCaption("Registration AB12 CDE");
        LessonGrid = Make<TStringGrid>(this, 8, 214, 297, 110);
        LessonGrid->SetColCount(3);
        LessonGrid->SetRowCount(5);
        LessonGrid->SetDefaultColWidth(90);
        LessonGrid->SetDefaultRowHeight(18);
        LessonGrid->SetCells(0, 0, "Time");
        LessonGrid->SetCells(1, 0, "Pupil");
        LessonGrid->SetCells(2, 0, "Fee");
        LessonGrid->SetCells(0, 1, "09:00");
        LessonGrid->SetCells(1, 1, "Ann Baker");
        LessonGrid->SetCells(2, 1, "32.00");
        Calendar = Make<TMonthCalendar>(this, 316, 8, 300, 200);
        Calendar->SetDate(EncodeDate(2026, 3, 9));
        Pages = Make<TPageControl>(this, 316, 214, 300, 110);
        PupilSheet = new TTabSheet(this);
        PupilSheet->SetPageControl(Pages);
        PupilSheet->SetCaption("Pupil");
        auto* onPupil = Make<TLabel>(PupilSheet, 8, 8, 200, 15);
        onPupil->SetCaption("Page of the pupil");
        InstructorSheet = new TTabSheet(this);
        InstructorSheet->SetPageControl(Pages);
        InstructorSheet->SetCaption("Instructor");
        Progress = Make<TProgressBar>(this, 8, 334, 608, 18);
        Progress->SetPosition(60);
        Status = new TStatusBar(this);
        Status->SetParent(this);
        Status->SetAlign(alBottom);
        Status->AddPanel()->SetText("Ready");
        Status->Panels(0)->SetWidth(200);
        Status->AddPanel()->SetText("3 lessons");
    }

private:
    template <class T> T* Make(TWinControl* parent, int left, int top, int width, int height) {
        auto* c = new T(this);
        c->SetParent(parent);
        c->SetBounds(left, top, width, height);
        return c;
    }
};

class Pictures : public ::testing::Test {
protected:
    void TearDown() override { ClearTestAnswers(); }
};

TEST_F(Pictures, EveryStandardControlDraws) {
    TFControls f(nullptr);
    f.Show();
    auto picture = GrabControl(&f);
    WritePicture(*picture, "standard_controls");
    ASSERT_EQ(picture->Width(), f.ClientWidth());
    // Each control puts something on its own rectangle besides its background.
    TControl* controls[] = {f.NameLabel, f.NameEdit,   f.OkButton,   f.PaidCheck, f.ManualRadio,
                            f.TestCombo, f.NotesMemo,  f.CarGroup,   f.LessonGrid, f.Calendar,
                            f.Pages,     f.Progress,   f.Status};
    for (TControl* c : controls) {
        const TRect r = c->BoundsRect();
        EXPECT_GT(PixelsOtherThanCorner(*picture, r), r.Width() * r.Height() / 100 + 10) << c->ClassName();
        EXPECT_GT(DarkPixels(*picture, r), 10) << c->ClassName();
    }
}

// A page control made at its final size on a form whose window exists already (as it does once an
// earlier control needed its own): the page control's window was made while it had no tabs, and its tab
// row kept the height of a row without tabs, so the picture showed an empty raised frame.
TEST_F(Pictures, PageControlDrawsItsTabRow) {
    TForm f(nullptr);
    f.SetBounds(0, 0, 320, 200);
    f.Font()->SetName("DejaVu Sans");
    f.Font()->SetHeight(-11);
    f.Handle();
    auto* pages = new TPageControl(&f);
    pages->SetParent(&f);
    pages->SetBounds(10, 10, 300, 150);
    for (const char* caption : {"Lessons", "Payments"}) {
        auto* sheet = new TTabSheet(&f);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        auto* label = new TLabel(&f);
        label->SetParent(sheet);
        label->SetBounds(8, 8, 150, 15);
        label->SetCaption(AnsiString("Page of ") + caption);
    }
    f.Show();
    auto picture = GrabControl(&f);
    WritePicture(*picture, "page_control");
    const int frameTop = pages->Top() + pages->DisplayRect().Top - 2;
    ASSERT_GT(frameTop, pages->Top() + 10) << "the tab row has a height";
    // The captions of both tabs stand in the row above the frame.
    const TRect row = Rect(pages->Left(), pages->Top(), pages->Left() + pages->Width(), frameTop);
    EXPECT_GT(DarkPixels(*picture, row), 60);
    EXPECT_GT(DarkPixels(*picture, Rect(row.Left, row.Top, row.Left + 70, row.Bottom)), 20);
    // The frame's light top line runs beside the tabs but opens under the selected one.
    const int lightLine = frameTop + 1; // the inner highlight of the raised edge
    const TColor light = picture->Pixel(pages->Left() + pages->Width() - 10, lightLine);
    EXPECT_NE(picture->Pixel(pages->Left() + 20, lightLine), light);
    EXPECT_EQ(picture->Pixel(pages->Left() + 20, lightLine), picture->Pixel(pages->Left() + 20, frameTop + 10));
    // The first page lies inside the frame, below the row.
    EXPECT_EQ(pages->Pages(0)->Top(), pages->DisplayRect().Top);
    EXPECT_TRUE(pages->Pages(0)->Visible());
}

} // namespace
