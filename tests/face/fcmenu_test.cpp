// Themed menus: keywords that enable and copy items, the caption and shortcut texts, titled separators,
// access keys for labels, the drop-down popup of keywords, and items measured and drawn in the theme.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcmenu.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/stdctrls.h"

using picture::At;
using picture::InkBox;

namespace {

// The parent is passed to the constructor and also takes the item through Add, so the returned
// pointer is just a handle for the test and nothing here deletes it. A caption of "-" makes a
// separator.
TfcMenuItem* AddItem(TMenuItem* parent, const AnsiString& caption, const AnsiString& keywords = "") {
    auto* item = new TfcMenuItem(parent);
    item->SetCaption(caption);
    item->SetKeywords(keywords);
    parent->Add(item);
    return item;
}

// Lists the direct children only and does not go down into submenus. An item copied to the wrong
// depth therefore shows up as a missing or extra caption in the comparisons.
std::vector<AnsiString> Captions(TMenuItem* parent) {
    std::vector<AnsiString> out;
    for (int i = 0; i < parent->Count(); ++i)
        out.push_back(parent->Items(i)->Caption());
    return out;
}

// A main menu of two top-level menus:
//   &File: &Open [db;pup1], Close [db], -, Re&ports (not themed: skipped with its items), &Tools [tools]
//          with &Backup [db;ovu] below it
//   &Pupils: &Add [pup1;pup2], &Find [pup2]
struct TMenuFixture {
    // The menu is owned by the component passed in, so a test declares its form or stage before
    // this fixture, and the item pointers kept here are good only while that owner lives.
    explicit TMenuFixture(TComponent* owner) : menu(new TfcMainMenu(owner)) {
        file = AddItem(menu->Items(), "&File");
        open = AddItem(file, "&Open", "db;pup1");
        close = AddItem(file, "Close", "db");
        AddItem(file, "-");
        auto* reports = new TMenuItem(file);
        reports->SetCaption("Re&ports");
        file->Add(reports);
        // "Hidden" carries "db" on purpose: if the keyword walk went down through the plain
        // TMenuItem above it, the "db" copy below would list one caption more.
        auto* hidden = new TfcMenuItem(reports);
        hidden->SetCaption("Hidden");
        hidden->SetKeywords("db");
        reports->Add(hidden);
        tools = AddItem(file, "&Tools", "tools");
        // Tools does not carry "db" but its child does, so a search that stopped at a menu without
        // the keyword would miss Backup.
        backup = AddItem(tools, "&Backup", "db;ovu");
        pupils = AddItem(menu->Items(), "&Pupils");
        add = AddItem(pupils, "&Add", "pup1;pup2");
        find = AddItem(pupils, "&Find", "pup2");
    }
    TfcMainMenu* menu;
    TfcMenuItem *file, *open, *close, *tools, *backup, *pupils, *add, *find;
};

} // namespace

TEST_F(FaceTest, CaptionAndShortcutTextsOfAMenuItem) {
    struct Case {
        const char* caption;
        TShortCut shortcut;
        const char* wantCaption;
        const char* wantKey;
    };
    // With no shortcut, "Next week|F6" is split at the bar into the caption "Next week" and the
    // key "F6". Once a shortcut is set the bar is not split at all, so "Week|F6" stays whole as
    // the caption.
    const Case cases[] = {
        {"&Open", TShortCut(ShortCut('O', ssCtrl)), "&Open", "Ctrl+O"},
        {"Next week|F6", 0, "Next week", "F6"},
        {"Plain", 0, "Plain", ""},
        // A real shortcut wins over the text after "|".
        {"Week|F6", TShortCut(ShortCut('W', ssCtrl)), "Week|F6", "Ctrl+W"},
    };
    for (const Case& c : cases) {
        TfcMenuItem item(nullptr);
        item.SetCaption(c.caption);
        item.WShortCut(c.shortcut);
        AnsiString caption, key;
        item.GetCaptionShortcut(caption, key);
        EXPECT_EQ(caption, c.wantCaption) << c.caption;
        EXPECT_EQ(key, c.wantKey) << c.caption;
    }
}

TEST_F(FaceTest, EnablingByKeywordReachesEveryDepthAndGoesThroughActions) {
    TForm form(nullptr);
    TMenuFixture m(&form);
    auto* action = new TAction(&form);
    // The action is attached before any switching, so the checks on Close can tell whether the
    // change went to the action or just to the item.
    m.close->SetAction(action);

    m.menu->EnabMenuItems(m.menu->Items(), "db", false);
    EXPECT_FALSE(m.open->Enabled());
    EXPECT_FALSE(m.backup->Enabled()); // below a menu that does not carry the keyword itself
    EXPECT_TRUE(m.tools->Enabled());
    EXPECT_TRUE(m.add->Enabled());
    EXPECT_FALSE(action->Enabled()); // the item's action is switched, and the item follows it
    EXPECT_FALSE(m.close->Enabled());

    m.menu->EnabMenuItems(m.file, "", true); // an empty keyword switches every item below
    EXPECT_TRUE(m.open->Enabled());
    EXPECT_TRUE(m.backup->Enabled());
    EXPECT_TRUE(action->Enabled());
    // Started from the root, the empty keyword takes in the top-level menus themselves, so Pupils
    // is disabled along with Find below it.
    m.menu->EnabMenuItems(m.menu->Items(), "", false);
    EXPECT_FALSE(m.pupils->Enabled());
    EXPECT_FALSE(m.find->Enabled());
}

TEST_F(FaceTest, CopyingByKeywordsKeepsTheirOrderFlattensAndOpensEachParentOnce) {
    TForm form(nullptr);
    TMenuFixture m(&form);
    std::vector<AnsiString> openedMenus;
    // These handlers record the order in which menus are opened while their items are copied. A
    // menu's click handler is where a program may bring its items up to date, so it has to run
    // before they are copied.
    m.file->OnClick = [&](TObject*) { openedMenus.push_back("File"); };
    m.pupils->OnClick = [&](TObject*) { openedMenus.push_back("Pupils"); };
    m.tools->OnClick = [&](TObject*) { openedMenus.push_back("Tools"); };
    int backups = 0;
    m.backup->OnClick = [&](TObject*) { ++backups; };
    // Set on the original before the copy is made, so that the copy's title can be checked below.
    m.backup->SetCaptionTitle("kept");

    // The form owns the popup, yet a unique_ptr holds it too. Locals are destroyed in reverse
    // order, so the popup goes before the form and is not deleted twice. The copied captions come
    // out without the ampersand: "&Add" is listed as "Add".
    std::unique_ptr<TPopupMenu> popup(m.menu->CreatePopupDrop("pup2;db", paRight));
    EXPECT_EQ(popup->Alignment(), paRight);
    EXPECT_TRUE(popup->OwnerDraw());
    EXPECT_EQ(popup->Owner(), &form);
    // The items of the first keyword, then those of the second; "Hidden" lies under a menu item that is
    // not themed and is skipped with it; "Backup" lands directly under the popup.
    EXPECT_EQ(Captions(popup->Items()),
              (std::vector<AnsiString>{"Add", "Find", "Open", "Close", "Backup"}));
    // File stands before Pupils in the menu but is opened after it, because "pup2" is handled
    // first and matches nothing under File. File appears once although both Open and Close are
    // copied from it.
    EXPECT_EQ(openedMenus, (std::vector<AnsiString>{"Pupils", "File", "Tools"}));

    // Index 4 is Backup, the last of the five captions above. The cast also checks that the copy
    // is a themed item and not a plain one.
    auto* copy = dynamic_cast<TfcMenuItem*>(popup->Items()->Items(4));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Keywords(), "db;ovu");
    EXPECT_EQ(copy->CaptionTitle(), "kept");
    copy->Click();
    EXPECT_EQ(backups, 1); // the copy runs the original's handler

    // An item that carries both keywords is copied twice; a matching menu brings its matching items
    // along below its own copy.
    std::unique_ptr<TPopupMenu> twice(m.menu->CreatePopupDrop("pup1;pup2", paLeft));
    // "pup1" gives Open and Add, then "pup2" gives Add and Find, which makes the four entries with
    // Add in the middle twice.
    EXPECT_EQ(Captions(twice->Items()), (std::vector<AnsiString>{"Open", "Add", "Add", "Find"}));
    std::unique_ptr<TPopupMenu> nested(m.menu->CreatePopupDrop("tools", paLeft));
    ASSERT_EQ(Captions(nested->Items()), (std::vector<AnsiString>{"Tools"}));
    EXPECT_EQ(nested->Items()->Items(0)->Count(), 0); // Backup does not carry "tools"
    // An empty keyword list copies nothing, whereas for EnabMenuItems an empty keyword means every
    // item below.
    std::unique_ptr<TPopupMenu> none(m.menu->CreatePopupDrop("", paLeft));
    EXPECT_EQ(none->Items()->Count(), 0);
}

TEST_F(FaceTest, PopupDropShowsTheKeywordItemsUnderTheControlAndRunsTheChoice) {
    TStage stage(nullptr);
    TMenuFixture m(&stage);
    auto* button = stage.Put<TButton>(20, 30, 80, 25, "Pupil");
    stage.Show();
    int finds = 0;
    m.find->OnClick = [&](TObject*) { ++finds; };
    AnsiString toldText;
    TPopupMenu* told = nullptr;
    // The hook is given the popup and the keyword text before the menu drops. Both are kept so
    // that they can be compared with what the answer callback sees later.
    m.menu->BeforePopupDrop = [&](TPopupMenu* p, const AnsiString& text) {
        told = p;
        toldText = text;
    };
    TPopupMenu* dropped = nullptr;
    TPoint at;
    // The answer has to be queued before PopupDrop is called, since the callback runs while the
    // popup is open. PopupDropped is read inside it because it is null again once PopupDrop has
    // returned. The item returned is the one taken as the user's choice.
    AnswerNextPopupWith([&](TPopupMenu* p) {
        dropped = PopupDropped;
        at = p->PopupPoint();
        return p->Items()->Find("Find");
    });
    m.menu->PopupDrop("pup2", button, paLeft);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(toldText, "pup2");
    EXPECT_EQ(dropped, told);
    EXPECT_EQ(PopupDropped, nullptr);
    // The popup opens at the button's lower left corner: left 20, and top 30 plus height 25 gives
    // 55, turned into screen coordinates.
    EXPECT_EQ(at, stage.ClientToScreen(TPoint{20, 55}));
}

TEST_F(FaceTest, WhereMenuItemsComeFrom) {
    TStage stage(nullptr);
    TMenuFixture m(&stage);
    auto* label = stage.Put<TfcLabel>(10, 10, 80, 20, "Menu");
    TPopupMenu popup(&stage);
    auto* item = AddItem(popup.Items(), "Copy");
    // For an item of a popup menu the answer of WhereYouFrom is this popup component, while for an
    // item of the main menu it is the form. Without this line the label could not be found from
    // the item.
    popup.SetPopupComponent(label);

    EXPECT_EQ(WhereYouFrom(m.backup), &stage);
    EXPECT_EQ(WhichFormYouFrom(m.backup), &stage);
    EXPECT_EQ(WhereYouFrom(item), label);
    EXPECT_EQ(WhichFormYouFrom(item), &stage);
    // A sender that is not a menu item gives null, so callers have to allow for that.
    EXPECT_EQ(WhereYouFrom(label), nullptr);

    EXPECT_EQ(GetTopLevelMenu(m.backup), m.file);
    EXPECT_EQ(GetTopLevelMenu(m.file), m.file);
    // An item of a popup menu has no top-level menu, so the result is null here too.
    EXPECT_EQ(GetTopLevelMenu(item), nullptr);
    EXPECT_TRUE(m.pupils->IsTopLevel());
    EXPECT_FALSE(m.add->IsTopLevel());

    // The item itself is moved, not copied: Tools ends up empty and the same pointer now has
    // Pupils as its parent. This comes after the checks above, which rely on Backup still being
    // under File.
    MoveMenuItem(m.backup, m.pupils);
    EXPECT_EQ(m.tools->Count(), 0);
    EXPECT_EQ(m.backup->Parent(), m.pupils);
    EXPECT_EQ(GetTopLevelMenu(m.backup), m.pupils);
}

TEST_F(FaceTest, StringsPopupsAreThemedAndTurnTitledLinesIntoSeparators) {
    TStage stage(nullptr);
    auto* button = stage.Put<TButton>(20, 30, 80, 25, "Sort");
    stage.Show();
    TStringList list;
    list.Add("-^Order");
    list.Add("By name");
    list.Add("By date");
    bool themed = false;
    AnsiString caption, title;
    // The caption and title are copied into locals while the popup is open, so the checks after
    // the call do not need the popup or its items.
    AnswerNextPopupWith([&](TPopupMenu* p) {
        themed = dynamic_cast<TfcStringsPopup*>(p) != nullptr;
        if (auto* first = dynamic_cast<TfcMenuItem*>(p->Items()->Items(0))) {
            caption = first->Caption();
            title = first->CaptionTitle();
        }
        return p->Items()->Items(2);
    });
    // The result is the index in the string list, and the separator line counts: "By date" is 2
    // because "-^Order" takes 0.
    EXPECT_EQ(Popup(&list, button), 2);
    EXPECT_TRUE(themed);
    EXPECT_EQ(caption, "-");
    EXPECT_EQ(title, "Order");
}

TEST_F(FaceTest, TitledSeparatorCaptions) {
    struct Case {
        const char* line;
        const char* caption;
        const char* title;
    };
    const Case cases[] = {{"-^Order", "-", "Order"}, {"-^", "-", ""}, {"By name", "By name", ""}, {"-", "-", ""}};
    for (const Case& c : cases) {
        TStringList list;
        list.Add(c.line);
        TfcStringsPopup popup(nullptr, &list);
        // Build makes the items without showing the popup, so no answer needs to be queued here.
        popup.Build();
        auto* item = dynamic_cast<TfcMenuItem*>(popup.Items()->Items(0));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), c.caption) << c.line;
        EXPECT_EQ(item->CaptionTitle(), c.title) << c.line;
    }
}

TEST_F(FaceTest, AccessKeysAreSpreadOverLinksAndLabelsWithAFocusControl) {
    struct Case {
        std::vector<const char*> captions; // the candidates in order, each a label with a focus control
        const char* used;
        std::vector<const char*> want;
    };
    // In the third case "a" is already used, so "Ann" gets its first n; that leaves "Nan" with N
    // and a both taken, and it stays without a key.
    const Case cases[] = {
        {{"&Name", "Address"}, "", {"&Name", "&Address"}},
        {{"&Name", "Nan"}, "", {"&Name", "N&an"}},           // N is taken by the first label's key
        {{"Ann", "Nan"}, "a", {"A&nn", "Nan"}},                // used letters count in any case
        {{"1 Day", "- Day"}, "", {"&1 Day", "- &Day"}},        // digits count, blanks and marks do not
        {{"Pay", "Yap"}, "pay", {"Pay", "Yap"}},               // nothing left: no key
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* edit = stage.Put<TEdit>(200, 10, 80, 22);
        std::vector<TfcLabel*> labels;
        int y = 10;
        for (const char* caption : c.captions) {
            labels.push_back(stage.Put<TfcLabel>(10, y, 150, 20, caption));
            // Without a focus control the label would be passed over, as the last part of this
            // test shows. All labels can share one edit, since only the presence of the control
            // matters here.
            labels.back()->SetFocusControl(edit);
            y += 24;
        }
        // A variable is needed because SetAmpersands adds the keys it hands out to this string;
        // the last check of the test reads "R" back from it.
        AnsiString used = c.used;
        // The stage fits both overloads, so the cast picks the one for a window control; the call
        // further down picks the one for a component.
        SetAmpersands(static_cast<TWinControl*>(&stage), used);
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i]->Caption(), c.want[i]) << c.captions[0] << " / " << c.captions[1];
    }

    // Links count without a focus control; labels without one are left alone. Over owned components.
    TStage stage(nullptr);
    auto* link = stage.Put<TfcLink>(10, 10, 100, 20, "Rates");
    auto* plain = stage.Put<TfcLabel>(10, 40, 100, 20, "Rates");
    AnsiString used;
    SetAmpersands(static_cast<TComponent*>(&stage), used);
    EXPECT_EQ(link->Caption(), "&Rates");
    EXPECT_EQ(plain->Caption(), "Rates");
    EXPECT_EQ(used, "R");
}

TEST_F(FaceTest, MenuItemsMeasureAndDrawInTheMenuFace) {
    TFaceMenuItem* face = THEME->MenuItem;
    // With the gradients off each strip is one flat colour, so a single pixel is enough to check
    // it.
    face->Brush()->SetGradDirection(gdNone);
    face->Brush()->SetColor(0xF0F0F0);
    face->Brush()->WGradRed(0x11);
    face->Brush()->WGradGreen(0x22);
    face->Brush()->WGradBlue(0x33);
    face->Shade()->SetGradDirection(gdNone);
    face->Shade()->WGradRed(0x44);
    face->Shade()->WGradGreen(0x55);
    face->Shade()->WGradBlue(0x66);
    face->Strip1Width = 5;
    face->IconMargins = 8;
    face->TextMargin = 12;
    face->SelectedBk = 0x0000C0;
    face->SelectedTx = clWhite;
    face->ItemTitleBk = 0x808000;
    face->ItemTitleTx = clYellow;
    face->ItemSeparator = 0x00A0A0;
    // TColor holds red in the lowest byte, so red 0x11, green 0x22 and blue 0x33 from the brush
    // read as 0x332211. The second strip is made the same way from the shade's parts.
    const TColor strip1 = 0x332211, strip2 = 0x665544;

    TPopupMenu popup(nullptr);
    auto* open = AddItem(popup.Items(), "&Open");
    auto* title = AddItem(popup.Items(), "-");
    title->SetCaptionTitle("Lessons");
    auto* line = AddItem(popup.Items(), "-");
    auto* off = AddItem(popup.Items(), "Locked");
    off->SetEnabled(false);

    // Layout: a 16-pixel check mark with margins of 8 makes an icon column of 32; the text starts 12 on.
    const TMenuLayout l = open->GetLayout(false);
    EXPECT_EQ(l.IconColumnWidth, 32);
    EXPECT_EQ(l.TextLeft, 44);
    EXPECT_EQ(l.Strip1Width, 5);
    TBitmap measure(10, 10);
    int w = 0, h = 0;
    open->MeasureItem(measure.Canvas(), w, h);
    EXPECT_EQ(h, std::max(measure.Canvas()->TextHeight("Open"), 16) + 4);
    // The width is that of "Open": the ampersand marks the access key and takes no room.
    EXPECT_EQ(w, measure.Canvas()->TextWidth("Open") + 32 + 44);
    int tw = 0, th = 0, lw = 0, lh = 0;
    title->MeasureItem(measure.Canvas(), tw, th);
    line->MeasureItem(measure.Canvas(), lw, lh);
    EXPECT_GT(tw, lw); // a titled separator measures its title

    const int rowH = 22, width = 160;
    TBitmap pic(width, 5 * rowH);
    // The last argument says whether the item belongs to a menu bar; false draws it as a row of a
    // drop-down menu.
    auto draw = [&](TMenuItem* item, int row, unsigned state) {
        item->AdvancedDrawItem(pic.Canvas(), TRect{0, row * rowH, width, (row + 1) * rowH}, state, false);
    };
    draw(open, 0, 0);
    draw(open, 1, odMenuSelected);
    draw(title, 2, 0);
    draw(line, 3, 0);
    draw(off, 4, odMenuDisabled);
    for (int row = 0; row < 5; ++row) {
        // With a strip 5 wide in a column of 32, x = 2 falls in the first strip and x = 20 in the
        // second. The loop covers the selected, titled and disabled rows as well, so none of those
        // states may paint over the icon column.
        EXPECT_EQ(At(pic, 2, row * rowH + 1), strip1) << row;
        EXPECT_EQ(At(pic, 20, row * rowH + 1), strip2) << row;
    }
    // x = 150 lies near the right edge of the 160-pixel row, clear of the short captions, so it
    // shows the row's background.
    EXPECT_EQ(At(pic, 150, 1), 0xF0F0F0);
    EXPECT_EQ(At(pic, 150, rowH + 1), 0x0000C0);
    EXPECT_FALSE(InkBox(pic, TRect{44, 0, width, rowH}, face->Font()->Color(), 0).IsEmpty());
    EXPECT_FALSE(InkBox(pic, TRect{44, rowH, width, 2 * rowH}, clWhite, 0).IsEmpty());
    EXPECT_EQ(At(pic, 150, 2 * rowH + 1), 0x808000);
    // The search starts at 32, the end of the icon column, and not at the text's left of 44,
    // because the title is centred and not aligned with the captions. Its middle should be near
    // (32 + 160) / 2 = 96.
    const TRect titleInk = InkBox(pic, TRect{32, 2 * rowH, width, 3 * rowH}, clYellow, 0);
    ASSERT_FALSE(titleInk.IsEmpty());
    EXPECT_NEAR((titleInk.Left + titleInk.Right) / 2, (32 + width) / 2, 3); // centred over the text part
    // The separator is a thin line halfway down the row: y = 66 + 11 = 77 has its colour, while y
    // = 67 still shows the background.
    EXPECT_EQ(At(pic, 100, 3 * rowH + rowH / 2), 0x00A0A0);
    EXPECT_EQ(At(pic, 100, 3 * rowH + 1), 0xF0F0F0);
    EXPECT_FALSE(InkBox(pic, TRect{44, 4 * rowH, width, 5 * rowH}, 0x808080, 0).IsEmpty());

    // A checked item shows the theme's check mark in the icon column; a bar item has no strip column.
    open->SetChecked(true);
    TBitmap checked(width, rowH);
    open->AdvancedDrawItem(checked.Canvas(), TRect{0, 0, width, rowH}, 0, false);
    TBitmap* mark = THEME->bkmCheck;
    // The mark is centred in the row's height: one 16 pixels high starts at (22 - 16) / 2 = 3.
    // Across, it starts at 8, the icon margin set above.
    const int top = (rowH - mark->Height()) / 2;
    for (int y = 0; y < mark->Height(); ++y)
        for (int x = 0; x < mark->Width(); ++x)
            ASSERT_EQ(At(checked, 8 + x, top + y), mark->Pixel(x, y) & 0xFFFFFF) << x << "," << y;
    TBitmap bar(width, rowH);
    open->AdvancedDrawItem(bar.Canvas(), TRect{0, 0, width, rowH}, 0, true);
    // On a drop-down row this same pixel has the first strip's colour. ColorToRGB is needed
    // because clMenuBar names a system colour and is not itself an RGB value.
    EXPECT_EQ(At(bar, 2, 1), ColorToRGB(clMenuBar) & 0xFFFFFF);
}

TEST_F(FaceTest, OwnHandlersReplaceTheThemedDrawing) {
    TfcMenuItem item(nullptr);
    item.SetCaption("Custom");
    int measured = 0, drawn = 0, after = 0;
    item.OnMeasureItem = [&](TObject*, TCanvas*, int& w, int& h) {
        ++measured;
        w = 77;
        h = 33;
    };
    item.OnAdvancedDrawItem = [&](TObject*, TCanvas*, const TRect&, unsigned) { ++drawn; };
    // A selected call adds 10 and an unselected one adds 1, so a total of 10 shows one call with
    // the selected flag set. It also shows that this handler still runs when OnAdvancedDrawItem is
    // assigned.
    item.OnDrawItem = [&](TObject*, TCanvas*, const TRect&, bool selected) { after += selected ? 10 : 1; };
    TBitmap pic(100, 40);
    int w = 0, h = 0;
    item.MeasureItem(pic.Canvas(), w, h);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 33);
    item.AdvancedDrawItem(pic.Canvas(), TRect{0, 0, 100, 40}, odMenuSelected, false);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(after, 10);
}
