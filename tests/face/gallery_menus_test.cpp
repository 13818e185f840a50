// The gallery of themed menus and hint windows: popup menus measured and drawn item by item into
// pictures, in "Default" and in a custom theme, written as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcmenu.h"
#include "face/pops.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Draws popup menus into bitmaps without popping them up, grabs two hint windows and saves them
// all side by side as one picture. Add fills the command menu, DrawMenu turns each menu into a
// bitmap of its own, and Sheet lays the bitmaps out in a row. Shoot joins these steps, and the
// test runs it before and after changing the menu and hint parts of the shared THEME.
TfcMenuItem* Add(TMenuItem* parent, const AnsiString& caption) {
    auto* item = new TfcMenuItem(parent);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// The items of the menu one below another at their measured heights, as wide as the widest; the item
// at `hot` drawn selected.
std::unique_ptr<TBitmap> DrawMenu(TPopupMenu& menu, int hot) {
    // Only lends its canvas for measuring; nothing is drawn on it, so its size does not matter.
    TBitmap measure(8, 8);
    int width = 0, height = 0;
    std::vector<int> heights;
    for (int i = 0; i < menu.Items()->Count(); ++i) {
        int w = 0, h = 0;
        menu.Items()->Items(i)->MeasureItem(measure.Canvas(), w, h);
        // Items measuring 100 and 140 wide give a menu 164 wide. The heights are kept for the
        // second pass, as the bitmap can be made only when the total is known.
        width = std::max(width, w + 24);
        heights.push_back(h);
        height += h;
    }
    auto pic = std::make_unique<TBitmap>(width, height);
    int y = 0;
    for (int i = 0; i < menu.Items()->Count(); ++i) {
        TMenuItem* item = menu.Items()->Items(i);
        // The index counts separators and titles too. A hot value outside the menu simply leaves
        // no row selected.
        unsigned state = i == hot ? unsigned(odMenuSelected) : 0u;
        if (!item->Enabled()) state |= odMenuDisabled;
        // Each row starts where the last one ended: heights 20, 6 and 20 put the tops at 0, 20 and
        // 26.
        item->AdvancedDrawItem(pic->Canvas(), TRect{0, y, width, y + heights[size_t(i)]}, state, false);
        y += heights[size_t(i)];
    }
    return pic;
}

// Pictures side by side on a grey sheet.
std::unique_ptr<TBitmap> Sheet(const std::vector<const TBitmap*>& pics) {
    // Starts with the left margin, then adds 10 after each picture: widths 100 and 50 give 10 +
    // 110 + 60 = 180, with the pictures at x 10 and 120.
    int w = 10, h = 0;
    for (const TBitmap* p : pics) {
        w += p->Width() + 10;
        h = std::max(h, p->Height());
    }
    auto sheet = std::make_unique<TBitmap>(w, h + 20);
    sheet->Canvas()->Brush()->SetColor(clGray);
    sheet->Canvas()->FillRect(TRect{0, 0, sheet->Width(), sheet->Height()});
    int x = 10;
    for (const TBitmap* p : pics) {
        // Draw takes a non-const pointer, though the picture is only the source here.
        sheet->Canvas()->Draw(x, 10, const_cast<TBitmap*>(p));
        x += p->Width() + 10;
    }
    return sheet;
}

void Shoot(const std::string& name) {
    TPopupMenu commands(nullptr);
    commands.SetOwnerDraw(true);
    auto* open = Add(commands.Items(), "&Open Diary...");
    open->SetShortCut(ShortCut('O', ssCtrl));
    Add(commands.Items(), "Next &Week|F6");
    auto* title = Add(commands.Items(), "-");
    title->SetCaptionTitle("Lessons");
    auto* day = Add(commands.Items(), "&Day View");
    day->SetRadioItem(true);
    day->SetChecked(true);
    auto* bold = Add(commands.Items(), "Show &Totals");
    bold->SetChecked(true);
    Add(commands.Items(), "-");
    Add(commands.Items(), "Locked Lesson")->SetEnabled(false);
    auto* printer = Add(commands.Items(), "&Print Week");
    TBitmap glyph(16, 16);
    glyph.Canvas()->Brush()->SetColor(clTeal);
    glyph.Canvas()->FillRect(TRect{2, 2, 14, 14});
    printer->Bitmap()->Assign(glyph);

    TDatePopup date(nullptr, Date());
    TPeriodPopup period(nullptr);
    // Row 1 is "Next Week", counting from 0.
    auto a = DrawMenu(commands, 1);
    auto b = DrawMenu(date, 4);
    auto c = DrawMenu(period, 9);

    TStage stage(nullptr);
    // The hints need a control to belong to, so a small stage with one edit is shown first.
    auto* edit = stage.Put<TEdit>(20, 30, 80, 22);
    stage.Show();
    HW->ShowHint("Start time of the lesson/(Ctrl with the arrow keys rolls it)", edit, hsNormal, 60000);
    auto hint = GrabControl(HW);
    ErrHint->ShowErrHint(edit, "Field 'Surname' must have a value");
    auto err = GrabControl(ErrHint);
    // HW and ErrHint are shared and outlive this function, so both are hidden before the stage and
    // its edit go away.
    ErrHint->HideHint();
    HW->HideHint();
    // The sheet borrows the five bitmaps, which stay owned by the locals until it has been drawn
    // and saved.
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*Sheet({a.get(), b.get(), c.get(), hint.get(), err.get()}), name)));
}

} // namespace

TEST_F(FaceTest, GalleryOfMenusAndHints) {
    Shoot("menus-default");

    NewCustomTheme("Meadow");
    TFaceMenuItem* m = THEME->MenuItem;
    m->Brush()->SetColor(0x00EEF8F0);
    m->Brush()->SetGradDirection(gdNone);
    m->Brush()->WGradRed(0x30);
    m->Brush()->WGradGreen(0x80);
    m->Brush()->WGradBlue(0x40);
    m->Shade()->SetGradDirection(gdRight);
    m->Shade()->WGradDepth(-60);
    m->Strip1Width = 4;
    m->SelectedBk = 0x00408030;
    m->SelectedTx = clWhite;
    m->ItemTitleBk = 0x00305020;
    m->ItemTitleTx = 0x00C0FFE0;
    m->ItemSeparator = 0x0060A060;
    m->Font()->SetColor(0x00204010);
    THEME->Hint->Bkgrd = 0x00D8F0FF;
    THEME->HintTrim->Bkgrd = 0x002020A0;
    SaveAndLoadCustom("Meadow");
    Shoot("menus-custom");
}
