// The gallery of the themed containers: framed containers in both colour schemes, a disabled one, group
// boxes with their captions left, centred and right, the header and footer bands, a box, the image
// without a picture, a title-bar container and a portfolio, in "Default" and in a custom theme, written
// as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"

#include "face/fcctrl_boxes.h"
#include "face/fcctrl_folio.h"

namespace {

// Builds a form of themed containers and saves its picture twice, once in the default look and
// once under a custom theme. The constructor lays out the controls with the menu and the portfolio
// on page 0; Shoot then shows the form, announces the theme, turns both to page 1 and grabs the
// picture. The test changes the global THEME between the two calls, and each call builds a new
// form. The checks prove only that a picture file exists, so the look itself has to be judged by
// eye.
class TContainersForm : public TForm {
public:
    explicit TContainersForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 700, 520);
        auto* head = Put(new THead(this), 0, 0, 0, 32);
        head->SetCaption("Pupil profile");
        Put(new TFoot(this), 0, 0, 0, 24);

        auto* c1 = Put(new TContainer(this), 10, 42, 120, 60);
        Label(c1, "Scheme 1");
        auto* c2 = Put(new TContainer(this), 140, 42, 120, 60);
        c2->SetVersionFace(Face2);
        Label(c2, "Scheme 2");
        auto* c3 = Put(new TContainer(this), 270, 42, 120, 60);
        Label(c3, "Disabled");
        c3->SetEnabled(false);
        auto* box = Put(new TBox(this), 400, 42, 120, 60);
        (void)box;
        Put(new TImageEx(this), 530, 42, 160, 60);

        const THAlignment aligns[] = {aLeft, aCenter, aRight};
        const char* captions[] = {"Address", "Licence", "Payments"};
        // The boxes are 120 wide and start at 10, 140 and 270, so the last one ends at 390, just
        // short of the next group box at 400.
        for (int i = 0; i < 3; ++i) {
            auto* g = Put(new TfcGroupBox(this), 10 + 130 * i, 112, 120, 70);
            g->SetCaption(captions[i]);
            g->SetCaptionAlign(aligns[i]);
        }
        auto* wg = Put(new TfcWinGroupBox(this), 400, 112, 290, 70);
        wg->SetCaption("Holds controls");
        // The form owns the label, but its parent is the group box, so its bounds count from the
        // corner of the box.
        auto* inner = new TfcLabel(this);
        inner->SetParent(wg);
        inner->SetBounds(16, 30, 200, 18);
        inner->SetCaption("A label inside the group box");

        auto names = std::make_unique<TStringList>();
        for (const char* n : {"Pupil", "Lessons", "Payments"})
            names->Add(n);
        fMenu = Put(new TLeafMenu(this), 10, 192, 250, 290);
        // Shoot grabs the form right after turning the page, with only the pending events run in
        // between, so the page change must not take time.
        fMenu->SetAnimationDelay(0);
        fMenu->SetPageNames(*names);
        for (int page = 0; page < 3; ++page)
            OnPage(fMenu, page, 12, 40 + 20 * page);

        fFolio = Put(new TFolio(this), 270, 192, 420, 290);
        fFolio->SetPageNames(*names);
        for (int page = 0; page < 3; ++page)
            OnPage(fFolio, page, 160, 30 + 20 * page);
    }
    void Turn() {
        fMenu->SetPageNumber(1);
        fFolio->SetPageNumber(1);
    }

private:
    template <class C> C* Put(C* c, int x, int y, int w, int h) {
        c->SetParent(this);
        c->SetBounds(x, y, w, h);
        return c;
    }
    void Label(TWinControl* parent, const char* text) {
        auto* l = new TfcLabel(this);
        l->SetParent(parent);
        l->SetBounds(10, 20, 100, 18);
        l->SetCaption(text);
    }
    // Puts a label on one page, with the page number in its tag. Labels of pages other than 0
    // start hidden and 10000 pixels to the left, matching a container that opens on page 0: on the
    // portfolio, page 1 gets x = 160 - 10000 = -9840.
    void OnPage(TLeafs* leafs, int page, int x, int y) {
        auto* l = new TfcLabel(this);
        l->SetParent(leafs);
        l->SetBounds(x, y, 220, 18);
        l->SetCaption(AnsiString("Controls of page ") + std::to_string(page));
        l->SetTag(page);
        if (page != 0) {
            l->SetLeft(l->Left() - 10000);
            l->SetVisible(false);
        }
    }
    TLeafMenu* fMenu = nullptr;
    TFolio* fFolio = nullptr;
};

void Shoot(const std::string& name) {
    TContainersForm form(nullptr);
    form.Show();
    ThemeChanged();
    form.Turn();
    ProcessPendingEvents();
    auto pic = GrabControl(&form);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
}

} // namespace

TEST_F(FaceTest, GalleryOfContainers) {
    Shoot("containers-default");

    // The default picture has to come first, because everything from here on changes the shared
    // THEME. Colours are in VCL order, blue, green, red: 0x00804000 has blue 80, green 40 and no
    // red.
    NewCustomTheme("Harbour");
    THEME->cFormBk = 0x00F0E8E0;
    THEME->Box1->Brush()->SetColor(0x00E0F0FF);
    THEME->Box1->Brush()->SetGradDirection(gdNone);
    THEME->Box2->Brush()->SetColor(0x00D0E8D0);
    THEME->GroupBox->Font()->SetColor(0x00804000);
    THEME->GroupBox->Font()->WBold(true);
    THEME->GroupBox->Pen()->SetColor(0x00A06020);
    THEME->GroupBox->WCorners(8);
    // A group box style may have no shade, so the pointer is tested before use.
    if (THEME->GroupBox->Shade()) {
        THEME->GroupBox->Shade()->WWidth(3);
        THEME->GroupBox->Shade()->WColor(0x00C0B0A0);
    }
    THEME->FormHeader->Brush()->SetColor(0x00805020);
    THEME->FormHeader->Brush()->SetGradDirection(gdNone);
    THEME->FormHeader->Font()->SetColor(clWhite);
    THEME->Portfolio->BkdropBrush()->SetColor(0x00C08040);
    THEME->Portfolio->BkdropBrush()->SetGradDirection(gdNone);
    THEME->Portfolio->BkdropSize = 150;
    THEME->Portfolio->BkdropOffset = 2;
    SaveAndLoadCustom("Harbour");
    Shoot("containers-custom");
}
