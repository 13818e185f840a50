// The gallery: every themed control of the face unit in both colour schemes, in "Default" and in a
// custom theme of other colours, and the theme bitmaps of "Default" and "Classic", written as PNG files
// under the build folder for a person to look at.

#include "face_fixture.h"
#include "picture.h"

namespace {

// Lays the label-like controls out in two columns, one for each colour scheme, and saves a grab of
// the form. A separate path draws the theme's own bitmaps onto a sheet with no form at all. Both
// read the shared THEME when they run, so the tests change the theme between calls and write the
// next picture under another name.
class TGalleryForm : public TForm {
public:
    explicit TGalleryForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 640, 470);
        for (int scheme = 0; scheme < 2; ++scheme) {
            // The columns start at x 10 and 325 and are 300 wide, so they end at 310 and 625,
            // inside the form's 640.
            const int x = 10 + scheme * 315;
            const TVersionFace vf = scheme == 0 ? Face1 : Face2;
            // Generic so that each call returns the control's own type, which the calls below need
            // for members such as SetSplit or SetUnderline. It captures x and vf by reference and
            // is used only within this pass of the loop.
            auto put = [&](auto* c, int y, int h, const AnsiString& caption) {
                c->SetParent(this);
                c->SetBounds(x, y, 300, h);
                c->SetCaption(caption);
                c->SetVersionFace(vf);
                return c;
            };
            put(new TfcTitle(this), 10, 26, scheme == 0 ? "Colour scheme 1" : "Colour scheme 2");
            put(new TfcLabel(this), 46, 20, "&Instructor");
            auto* disabled = put(new TfcLabel(this), 68, 20, "Disabled label");
            disabled->SetEnabled(false);
            // The literal is broken after \xA3 because a hex escape takes in all the hex digits
            // that follow, and would otherwise swallow the 124. The byte is the pound sign in
            // Windows-1252.
            auto* frame = put(new TfcLabelFrame(this), 92, 24, "Balance:\xA3" "124.50");
            frame->SetSplit(120);
            put(new TfcLabelFrame(this), 122, 24, "Next lesson:Tue 14:00");
            auto* help = put(new TfcHelp(this), 152, 48, "Double-click an empty cell|to book a lesson.");
            help->aCaption()->SetMultiLine(true);
            // Placed by hand, as its text goes in through SetLines and not through the caption
            // that put sets.
            auto* para = new TfcParagraph(this);
            para->SetParent(this);
            para->SetBounds(x, 208, 300, 150);
            para->SetVersionFace(vf);
            TStringList lines;
            lines.Add("The diary shows one instructor's week of lessons, tests and blocked periods.");
            lines.Add("/A line that follows directly.");
            lines.Add("Payments are recorded against each lesson and the balance follows at once.");
            para->SetLines(lines);
            auto* link = put(new TfcLink(this), 368, 20, "Open the help pages");
            link->SetUnderline(1);
            auto* hover = put(new TfcLink(this), 392, 20, "Link under the mouse");
            // Sends the message a real mouse would cause, so the link can be drawn hot wherever
            // the pointer is.
            hover->Perform(CM_MOUSEENTER);
            auto* img = put(new TImgLink(this), 416, 20, "Picture link");
            TBitmap strip;
            strip.LoadFromResourceName("LT_Btn");
            img->aGlyph()->SetPicture(&strip);
            img->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
            img->aGlyph()->SetAlignHorz(aLeft);
            // Moves the caption right to leave room for the glyph aligned at the left.
            img->aCaption()->SetMarginLeft(22);
        }
    }
};

// The twelve theme bitmaps side by side.
std::unique_ptr<TBitmap> BitmapSheet() {
    // The size is fixed and not worked out from the bitmaps, so wider or additional ones may run
    // past the right edge and be cut off.
    auto sheet = std::make_unique<TBitmap>(400, 175);
    sheet->Canvas()->Brush()->SetColor(clSilver);
    sheet->Canvas()->FillRect(TRect{0, 0, sheet->Width(), sheet->Height()});
    int x = 5;
    for (int i = 0; i < THEME->BitmapCount(); ++i) {
        TFaceBitmap* b = THEME->Bitmaps(i);
        sheet->Canvas()->Draw(x, 5, b);
        // Leaves 8 pixels between bitmaps: two of width 16 would stand at x 5 and 29.
        x += b->Width() + 8;
    }
    return sheet;
}

void Shoot(const std::string& name) {
    TGalleryForm form(nullptr);
    form.Show();
    // Comes after Show and before the grab, so that the form is on screen when told of the theme
    // and the picture shows the result.
    ThemeChanged();
    auto pic = GrabControl(&form);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
}

} // namespace

TEST_F(FaceTest, GalleryOfLabelsInDefaultAndInACustomTheme) {
    Shoot("labels-default");

    NewCustomTheme("Harbour");
    // The changes have to come after the custom theme is made and before it is saved and loaded
    // under the same name, since the second picture is taken from what was loaded.
    THEME->cFormBk = 0x00F4EBDD;
    THEME->Label1->Font()->SetColor(0x00803000);
    THEME->Label2->Font()->SetColor(0x00205080);
    THEME->Title1->Brush()->SetColor(0x00C08040);
    THEME->Title1->Brush()->SetGradDirection(gdDown);
    THEME->Title1->Brush()->WGradDepth(-120);
    THEME->Title1->Brush()->WGradBlue(160);
    THEME->Title1->Font()->SetColor(clNavy);
    THEME->FramedLabel1->Brush()->SetColor(0x00E0F0FF);
    THEME->FramedLabel1->Pen()->SetColor(0x00406080);
    THEME->FramedLabel1->WCorners(8);
    THEME->HelpBox1->Shade()->WWidth(3);
    THEME->HelpBox1->Shade()->WColor(0x00A0A0A0);
    THEME->InfoBox1->Brush()->SetColor(0x00FFF8F0);
    THEME->InfoBox1->Brush()->SetGradDirection(gdNone);
    THEME->Link1->Font()->SetColor(0x00006000);
    THEME->Link1->Pen()->SetColor(0x00006000);
    SaveAndLoadCustom("Harbour");
    Shoot("labels-custom");
}

TEST_F(FaceTest, GalleryOfThemeBitmaps) {
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*BitmapSheet(), "bitmaps-default")));
    // BitmapSheet is called anew after the switch, because a sheet drawn earlier keeps the old
    // theme's pixels.
    THEME->ChangeTheme(tiW98);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*BitmapSheet(), "bitmaps-classic")));
}
