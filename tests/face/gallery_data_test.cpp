// A record form at work, and its gallery: data-aware edits, a boolean check, a bit-set chain of checks, a radio
// group bound to a field, data texts plain and framed, and navigator buttons, on a portfolio over a
// client dataset, in "Default" and in a custom theme, written as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"
#include "records.h"

#include "face/datctrl.h"
#include "face/fcctrl_boxes.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcedit_db.h"
#include "face/pops.h"

namespace {

// Builds a pupil record form over its own dataset and uses it both for a behaviour test and for
// pictures. The constructor gives controls their field names first and connects them all to the
// data source at the end; check and radio groups name their field once, on the master. The test
// then drives the form by typing and clicking, and reads the results back from the dataset, while
// Shoot only shows it and saves what it looks like.
class TRecordForm : public TForm {
public:
    explicit TRecordForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 640, 390);
        auto* head = Put(new THead(this), nullptr, 0, 0, 0, 30);
        head->SetCaption("Pupil");
        auto names = std::make_unique<TStringList>();
        for (const char* n : {"Details", "Licence"})
            names->Add(n);
        fFolio = Put(new TFolio(this), this, 0, 40, 640, 270);
        fFolio->SetPageNames(*names);

        Label(160, 16, "Name");
        auto* name = Put(new TfcDbEdit(this), fFolio, 240, 14, 200, 22);
        // One edit covers two fields, named in a single string with a semicolon between them.
        name->SetDataField("First;Surname");
        Label(160, 46, "Lessons");
        auto* lessons = fLessons = Put(new TfcDbEditScroll(this), fFolio, 240, 44, 100, 22);
        lessons->SetDataField("Lessons");
        lessons->SetKnopkaKind(knopRolNumber);
        Label(160, 76, "Born");
        auto* born = Put(new TfcDbEditScroll(this), fFolio, 240, 74, 120, 22);
        born->SetDataField("Born");
        born->SetKnopkaKind(knopRolDate);
        auto* paid = Put(new TfcDbCheck(this), fFolio, 460, 16, 150, 20);
        paid->SetCaption("Paid in advance");
        paid->SetDataField("Paid");

        auto* flags = Put(new TfcWinGroupBox(this), fFolio, 160, 110, 220, 120);
        flags->SetCaption("Lesson kinds");
        // Only the master names the Flags field. The slaves reach it through SetMasterCheck, and
        // each stands for the bit given by SetBitNumber: 1, 2 and 3, worth 2, 4 and 8.
        auto* master = Put(new TfcDbMasterCheck(this), flags, 14, 28, 180, 20);
        master->SetCaption("Motorway");
        master->SetDataField("Flags");
        JChainCheck* last = master;
        const char* kinds[] = {"Night driving", "Towing", "Manual gears"};
        for (int i = 0; i < 3; ++i) {
            auto* s = Put(new TfcDbSlaveCheck(this), flags, 14, 50 + 22 * i, 180, 20);
            s->SetCaption(kinds[i]);
            s->SetBitNumber(i + 1);
            s->SetMasterCheck(master);
            if (i == 0) fNight = s;
            // Links the checks in order, each from the one before it: Motorway, Night driving,
            // Towing, Manual gears. The last one gets no next check.
            last->SetNextCheck(s);
            last = s;
        }
        auto* cars = Put(new TfcWinGroupBox(this), fFolio, 400, 110, 220, 120);
        cars->SetCaption("Vehicle");
        auto* car = Put(new TfcDbRadioMaster(this), cars, 14, 28, 180, 20);
        car->SetCaption("Car");
        car->SetDataField("Kind");
        const char* others[] = {"Motorbike", "Lorry"};
        // The master goes in first, so the loop below numbers Car 0, Motorbike 1 and Lorry 2, all
        // in the same radio group.
        std::vector<TfcRadio*> group{car};
        for (int i = 0; i < 2; ++i) {
            auto* r = Put(new TfcDbRadioSlave(this), cars, 14, 50 + 22 * i, 180, 20);
            r->SetCaption(others[i]);
            r->SetRadioMaster(car);
            group.push_back(r);
        }
        for (int i = 0; i < 3; ++i) {
            group[size_t(i)]->SetRadioGroup(5);
            group[size_t(i)]->WRadioIndex(i);
        }
        auto* text = Put(new TfcDbText(this), fFolio, 160, 240, 200, 20);
        text->SetDataField("Surname");
        auto* framed = Put(new TfcDbTextFrame(this), fFolio, 380, 238, 240, 24);
        framed->SetDataField("Lessons");
        framed->SetSplit(130);
        framed->SetSplitAlign(aRight);
        auto* second = Put(new TfcDbTextFrame(this), fFolio, 160, 20 - 10000, 240, 24);
        // The tag is the page number, so this text belongs to the licence page and starts hidden
        // while the portfolio is on page 0.
        second->SetTag(1);
        second->SetVisible(false);
        second->SetDataField("ID");

        auto* navig = fNavig = new TDbNavig(this);
        // Five buttons to a row, 104 pixels apart, with rows 30 pixels apart: k = 7 lands in
        // column 2 of the second row, at x = 60 + 208 = 268 and y = 346.
        for (int k = 0; k < NavigBtnCount; ++k) {
            auto* b = Put(new TfcButton(this), this, 60 + 104 * (k % 5), 316 + 30 * (k / 5), 97, 24);
            b->SetButtonSize(btn97x24);
            b->SetCaption(TDbNavig::Caption(TNavigBtn(k)));
            navig->SetButton(TNavigBtn(k), b);
        }
        // Comes last, when all the controls that name a field exist. The source is ready by now,
        // because members are built before the constructor body runs.
        SetDataSourceToOwner(this, fPupils.src);
    }

    // The members are public because the test types into, clicks and reads them directly. The
    // control pointers do not own anything; the form owns the controls.
    TPupils fPupils;
    TFolio* fFolio = nullptr;
    TfcDbEditScroll* fLessons = nullptr;
    TfcDbSlaveCheck* fNight = nullptr;
    TDbNavig* fNavig = nullptr;

private:
    // A null parent means the form itself; otherwise the position counts from the given parent.
    template <class C> C* Put(C* c, TWinControl* parent, int x, int y, int w, int h) {
        c->SetParent(parent ? parent : this);
        c->SetBounds(x, y, w, h);
        return c;
    }
    // Places its text on the portfolio, so fFolio has to be set before the first call.
    void Label(int x, int y, const char* text) {
        auto* l = Put(new TfcLabel(this), fFolio, x, y, 70, 18);
        l->SetCaption(text);
    }
};

void Shoot(const std::string& name) {
    TRecordForm form(nullptr);
    form.Show();
    ThemeChanged();
    ProcessPendingEvents();
    auto pic = GrabControl(&form);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
}

} // namespace

// Follows one edit from a refused value to a saved record. The same page change is tried twice: it
// fails while the lessons value is out of range and succeeds once the record is posted.
TEST_F(FaceTest, RecordFormRefusesChecksAndSavesThroughTheNavigator) {
    TRecordForm form(nullptr);
    form.Show();
    // Too many lessons typed: leaving for the licence page refuses them, and the page waits for a value
    // in range.
    form.fLessons->SetFocus();
    // Selecting everything makes the typed digits replace the old value instead of adding to it.
    form.fLessons->SelectAll();
    SimulateText(form.fLessons, "15");
    form.fFolio->SetPageNumber(1);
    EXPECT_EQ(form.fFolio->PageNumber(), 0);
    EXPECT_TRUE(form.fLessons->Focused());
    // Clears the message left by the refusal before the second try.
    ErrHint->HideHint();
    form.fLessons->SelectAll();
    SimulateText(form.fLessons, "10");
    SimulateClick(form.fNight, 5, 5);
    TControl* save = form.fNavig->BtnPost();
    // The edits must have enabled the save button by now; without that the click below would prove
    // nothing, so the test stops here.
    ASSERT_TRUE(save->Enabled());
    SimulateClick(save, 10, 10);
    EXPECT_EQ(form.fPupils.ds->State(), dsBrowse);
    EXPECT_EQ(form.fPupils.F("Lessons")->AsInteger(), 10);
    // 11 is 8 + 2 + 1, so bits 0, 1 and 3 are set. Bit 1 is Night driving, the check clicked
    // above.
    EXPECT_EQ(form.fPupils.F("Flags")->AsInteger(), 11);
    EXPECT_FALSE(save->Enabled());
    form.fFolio->SetPageNumber(1);
    EXPECT_EQ(form.fFolio->PageNumber(), 1);
    // The edit's box has to disappear along with the page that the edit sits on.
    EXPECT_FALSE(form.fLessons->Box()->Visible());
}

TEST_F(FaceTest, GalleryOfARecordForm) {
    Shoot("record-default");

    // The default picture is already saved, so the shared THEME can change now. The new form built
    // by the second Shoot is the first to show these colours.
    NewCustomTheme("Copper");
    THEME->cFormBk = 0x00E0E8F0;
    THEME->Radio->Font()->SetColor(0x00004080);
    THEME->FramedLabel1->Brush()->SetColor(0x00D0E8F8);
    THEME->FramedLabel1->Brush()->SetGradDirection(gdNone);
    THEME->FramedLabel1->Font()->SetColor(0x00003060);
    THEME->GroupBox->Pen()->SetColor(0x000060A0);
    THEME->GroupBox->Font()->SetColor(0x000060A0);
    THEME->FormHeader->Brush()->SetColor(0x00306090);
    THEME->FormHeader->Brush()->SetGradDirection(gdNone);
    THEME->FormHeader->Font()->SetColor(clWhite);
    SaveAndLoadCustom("Copper");
    Shoot("record-custom");
}
