// The gallery of the themed edits: plain, picker and static edits, the empty-text label, knobs of every
// kind and state, both colour schemes, masked and data-aware edits, in "Default" and in a custom theme,
// written as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"
#include "records.h"

#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"

namespace {

// Builds a form with one sample of each edit look, shows it, puts some of its knobs into special
// states and saves a grab of it as a picture. The constructor places the controls and records the
// eight knob edits in fKnobs, which StyleKnobs and Release then address by position. Shoot keeps
// the order show, restyle, set states, grab, release. The test calls it twice, before and after
// changing the shared THEME, so the two pictures differ only in the theme.
class TEditsForm : public TForm {
public:
    explicit TEditsForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 560, 330);
        const char* kinds[] = {"Ellipsis", "Number", "Date", "List", "Find", "Filter", "Money", "Time"};
        // Runs parallel to kinds, and the loop below counts to a fixed 8, so a new kind needs an
        // entry in both arrays and a new limit.
        const TKnopkaKind knobs[] = {knopEllipsis,   knopRolNumber, knopRolDate, knopPickString,
                                     knopFind,       knopFilter,    knopRolMoney, knopRolHMTime};
        for (int i = 0; i < 8; ++i) {
            Label(10, 12 + 30 * i, kinds[i]);
            auto* e = Put(new TfcEditEllipsis(this), 70, 10 + 30 * i, 150);
            e->SetKnopkaKind(knobs[i]);
            e->SetText(kinds[i]);
            fKnobs.push_back(e);
        }
        Label(240, 12, "Plain");
        Put(new TfcEdit(this), 310, 10, 230)->SetText("Driving lessons");
        Label(240, 42, "Empty");
        Put(new TfcEdit(this), 310, 40, 230)->SetEmptyTextLabel("Type the pupil's name");
        Label(240, 72, "Static");
        auto* st = Put(new TfcEdit(this), 310, 70, 230);
        st->SetCaret(cStatic);
        st->SetText("Read only value");
        Label(240, 102, "Scheme2");
        auto* s2 = Put(new TfcEditEllipsis(this), 310, 100, 230);
        s2->SetKnopkaKind(knopEllipsis);
        s2->SetVersionFace(Face2);
        s2->SetText("Second colour scheme");
        Label(240, 132, "Masked");
        auto* m = Put(new TfcMaskEdit(this), 310, 130, 110);
        // In a VCL mask the 1 between the semicolons keeps the literals as part of the text, so
        // the date is given with its slashes.
        m->SetEditMask("!99/99/9999;1;_");
        m->SetText("15/02/2024");
        auto* t = Put(new TfcMaskEdit(this), 430, 130, 110);
        t->SetEditMask("!99:99;1;_");
        t->SetText("0730");
        Label(240, 162, "Disabled");
        auto* d = Put(new TfcEditEllipsis(this), 310, 160, 230);
        d->SetKnopkaKind(knopRolDate);
        d->SetText("01/01/2024");
        d->SetEnabled(false);
        Label(240, 192, "Period");
        auto* p = Put(new TfcEditPeriod(this), 310, 190, 230);
        p->SetKnopkaKind(knopRolDate);
        Label(240, 222, "Fee");
        fFee = Put(new TfcDbEditScroll(this), 310, 220, 110);
        fFee->SetDataSource(fPupils.src);
        fFee->SetDataField("Fee");
        fFee->SetKnopkaKind(knopRolMoney);
        auto* name = Put(new TfcDbEdit(this), 430, 220, 110);
        name->SetDataSource(fPupils.src);
        name->SetDataField("First;Surname");
        Label(240, 252, "Picker");
        fPicker = Put(new TfcEdit(this), 310, 250, 230);
        fPicker->SetCaret(cNoCaret);
        fPicker->SetText("Focused picker");
        // Alignment is set on the field object, not on the edit that shows it.
        fPupils.F("Fee")->SetAlignment(taRightJustify);
    }
    // Knob states along the column: hot upper half, pressed lower half, hot, marked, turned off.
    void StyleKnobs() {
        // The numbers follow the order of kinds: 1 is Number, 6 Money, 0 Ellipsis, 4 Find and 5
        // Filter.
        fKnobs[1]->Knopka()->Perform(CM_MOUSEENTER);
        SimulateMouseDown(fKnobs[6]->Knopka(), 3, 15);
        fKnobs[0]->Knopka()->Perform(CM_MOUSEENTER);
        fKnobs[4]->Knopka()->wMarked(true);
        fKnobs[5]->Knopka()->wOff(true);
        // Focus comes last so that the simulated mouse press above cannot take it away, and it
        // needs a form already shown.
        fPicker->SetFocus();
    }
    // Ends the press begun in StyleKnobs, at the same point, and must wait until the picture is
    // grabbed or the knob would no longer look pressed.
    void Release() { SimulateMouseUp(fKnobs[6]->Knopka(), 3, 15); }

private:
    // Returns the control under its own type so that calls can be chained. The fixed height of 22
    // is what puts the press at y 15 in the lower half.
    template <class E> E* Put(E* e, int x, int y, int w) {
        e->SetParent(this);
        e->SetBounds(x, y, w, 22);
        return e;
    }
    void Label(int x, int y, const char* text) {
        auto* l = new TfcLabel(this);
        l->SetParent(this);
        l->SetBounds(x, y, 60, 18);
        l->SetCaption(text);
    }
    TPupils fPupils;
    std::vector<TfcEditEllipsis*> fKnobs;
    TfcDbEditScroll* fFee = nullptr;
    TfcEdit* fPicker = nullptr;
};

void Shoot(const std::string& name) {
    TEditsForm form(nullptr);
    form.Show();
    ThemeChanged();
    form.StyleKnobs();
    ProcessPendingEvents();
    auto pic = GrabControl(&form);
    // Checks only that the file was written; the look of it is left to the person viewing it.
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
    form.Release();
}

} // namespace

TEST_F(FaceTest, GalleryOfEdits) {
    Shoot("edits-default");

    NewCustomTheme("Moss");
    // Colours are in VCL order, blue, green, red from the high byte down: 0x000060C0 below has no
    // blue, green 0x60 and red 0xC0, an orange.
    THEME->cStaticBk = 0x00D8E8D8;
    THEME->cEmptyTxLab = 0x00408040;
    THEME->EditBox1->Brush()->SetColor(0x00F0FFF0);
    THEME->EditBox1->Font()->SetColor(0x00204020);
    THEME->EditBox1->Font()->WBold(true);
    // A reference, so the assignments change the theme's own border and not a copy.
    TBorder& b1 = *THEME->EditBox1->Border();
    b1.OutLT = b1.OutRB = 0x00408040;
    b1.InsLT = b1.InsRB = 0x00C0E0C0;
    THEME->EditBox2->Brush()->SetColor(0x00E0F0FF);
    TBorder& b2 = *THEME->EditBox2->Border();
    b2.OutLT = b2.OutRB = 0x000060C0;
    SaveAndLoadCustom("Moss");
    Shoot("edits-custom");
}
