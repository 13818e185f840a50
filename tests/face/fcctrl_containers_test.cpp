// Containers and paged containers: the page table of tags, clamps, vetoes, the error hint and rolling
// edits holding the page, the control request, the pages popup and the disabled colour; title-bar
// containers stacking their bars and opening pages; portfolios renumbering pages, placing labels and
// painting the backdrop band.

#include "face_fixture.h"
#include "picture.h"
#include "records.h"
#include "stage.h"

#include "face/fcctrl_folio.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "platform/vcl/menus.h"

using picture::At;

namespace {

std::unique_ptr<TStringList> List(std::initializer_list<const char*> names) {
    auto list = std::make_unique<TStringList>();
    for (const char* n : names)
        list->Add(n);
    return list;
}

// A paged container with four pages and one control of each kind of tag.
struct Pages {
    TStage stage{nullptr};
    TLeafs* leafs = nullptr;
    TControl *page0 = nullptr, *page1 = nullptr, *pages123 = nullptr, *page12 = nullptr, *always = nullptr,
             *aligned = nullptr;
    Pages() {
        stage.SetBounds(0, 0, 420, 300);
        leafs = stage.Put<TLeafs>(10, 10, 400, 280);
        leafs->SetPageNames(*List({"First", "Second", "Third", "Fourth"}));
        page0 = Child(0, 8);
        page1 = Child(1, 8 - 10000);
        page1->SetVisible(false);
        pages123 = Child(123, 60 - 10000);
        pages123->SetVisible(false);
        page12 = Child(12, 90 - 10000);
        page12->SetVisible(false);
        always = Child(-1, 120);
        aligned = Child(3, 0);
        aligned->SetAlign(alBottom);
        stage.Show();
    }
    TControl* Child(int tag, int left) {
        auto* c = new TfcLabel(&stage);
        c->SetParent(leafs);
        c->SetBounds(left, 20, 30, 16);
        c->SetTag(tag);
        return c;
    }
};

} // namespace

TEST_F(FaceTest, PageSwitchMovesControlsByTheirTags) {
    Pages p;
    struct Case {
        int page;
        bool page0, page1, pages123, page12;
    };
    const Case cases[] = {
        {1, false, true, true, false},
        {2, false, false, true, false},
        {0, true, false, false, false},
        {3, false, false, true, false},
    };
    for (const Case& c : cases) {
        p.leafs->SetPageNumber(c.page);
        EXPECT_EQ(p.leafs->PageNumber(), c.page);
        for (auto [control, shown, left] : {std::tuple{p.page0, c.page0, 8}, std::tuple{p.page1, c.page1, 8},
                                            std::tuple{p.pages123, c.pages123, 60},
                                            std::tuple{p.page12, c.page12, 90}}) {
            EXPECT_EQ(control->Visible(), shown) << c.page << " tag " << control->Tag();
            EXPECT_EQ(control->Left(), shown ? left : left - 10000) << c.page << " tag " << control->Tag();
        }
        // Tag -1 and aligned controls never move.
        EXPECT_EQ(p.always->Left(), 120);
        EXPECT_TRUE(p.always->Visible());
        EXPECT_TRUE(p.aligned->Visible());
    }
    // A control of the current page that the program hid stays hidden across page switches.
    p.leafs->SetPageNumber(1);
    p.page1->SetVisible(false);
    p.leafs->SetPageNumber(1);
    EXPECT_FALSE(p.page1->Visible());
    std::vector<TControl*> list;
    p.leafs->GetPageControls(list);
    EXPECT_EQ(list, (std::vector<TControl*>{p.page1, p.always, p.aligned}));
}

// A control the program hid on its page is still hidden when the user comes back to the page, however
// the page was left; one the program showed again meanwhile shows.
TEST_F(FaceTest, AControlTheProgramHidOnItsPageStaysHiddenWhenThePageComesBack) {
    struct Case {
        const char* what;
        bool shownAway; // the program shows it again while another page is open
        bool expected;
    } cases[] = {{"hidden on its page", false, false}, {"shown again while away", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pages p;
        p.leafs->SetPageNumber(1);
        ASSERT_TRUE(p.page1->Visible());
        p.page1->SetVisible(false);
        for (int round = 0; round < 2; ++round) {
            p.leafs->SetPageNumber(round == 0 ? 0 : 2);
            EXPECT_FALSE(p.page1->Visible());
            EXPECT_LT(p.page1->Left(), 0) << "off the page shown";
            if (c.shownAway && round == 0) p.page1->SetVisible(true);
            p.leafs->SetPageNumber(1);
            EXPECT_EQ(p.page1->Visible(), c.expected) << "round " << round;
            EXPECT_EQ(p.page1->Left(), 8) << "back in its place";
        }
        // Shown again on its page, it shows on every later return.
        p.page1->SetVisible(true);
        p.leafs->SetPageNumber(3);
        p.leafs->SetPageNumber(1);
        EXPECT_TRUE(p.page1->Visible());
    }
    // A page left before the program hid a control of another page changes nothing for that one: the
    // controls the container parked itself come back.
    Pages p;
    p.leafs->SetPageNumber(1);
    p.leafs->SetPageNumber(0);
    p.leafs->SetPageNumber(1);
    EXPECT_TRUE(p.page1->Visible());
    EXPECT_TRUE(p.pages123->Visible());
}

TEST_F(FaceTest, PageNumbersAreClampedAndRequestsAndVetoesApply) {
    Pages p;
    int after = 0;
    p.leafs->AfterPageChange = [&](TObject*, int, int) { ++after; };
    p.leafs->SetPageNumber(7);
    EXPECT_EQ(p.leafs->PageNumber(), 3);
    p.leafs->SetPageNumber(-3);
    EXPECT_EQ(p.leafs->PageNumber(), 0);
    EXPECT_EQ(after, 2);
    p.leafs->Perform(UM_CONTROLREQUEST, 3, 1);
    EXPECT_EQ(p.leafs->PageNumber(), 1);
    p.leafs->Perform(UM_CONTROLREQUEST, 2, 3);
    EXPECT_EQ(p.leafs->PageNumber(), 1);
    // A veto keeps the page and tells nobody.
    std::vector<std::pair<int, int>> asked;
    p.leafs->BeforePageChange = [&](TObject*, int from, int to, bool& allow) {
        asked.push_back({from, to});
        allow = false;
    };
    p.leafs->SetPageNumber(2);
    EXPECT_EQ(p.leafs->PageNumber(), 1);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(after, 3);
    p.leafs->BeforePageChange = nullptr;
    // While the error hint shows, the page stays.
    ErrHint->ShowErrHint(p.leafs, "Wrong value");
    p.leafs->SetPageNumber(2);
    EXPECT_EQ(p.leafs->PageNumber(), 1);
    ErrHint->HideHint();
    p.leafs->SetPageNumber(2);
    EXPECT_EQ(p.leafs->PageNumber(), 2);
    // Without page names there is no page.
    TStage s(nullptr);
    auto* empty = s.Put<TLeafs>(0, 0, 100, 100);
    empty->SetPageNumber(2);
    EXPECT_EQ(empty->PageNumber(), -1);
}

TEST_F(FaceTest, ARollingEditOnThePageWritesBackBeforeTheSwitch) {
    TPupils pupils;
    TStage stage(nullptr);
    auto* leafs = stage.Put<TLeafs>(0, 0, 300, 200);
    leafs->SetPageNames(*List({"One", "Two"}));
    auto* edit = new TfcDbEditScroll(&stage);
    edit->SetParent(leafs);
    edit->SetBounds(10, 10, 100, 22);
    edit->SetDataSource(pupils.src);
    edit->SetDataField("Lessons");
    edit->SetKnopkaKind(knopRolNumber);
    stage.Show();
    edit->SetFocus();
    edit->SelectAll();
    SimulateText(edit, "15");
    leafs->SetPageNumber(1);
    EXPECT_EQ(pupils.F("Lessons")->AsInteger(), 3) << "a value out of range is not written";
    // The refusal shows, so the page stays for the user to read it and mend the value.
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_EQ(leafs->PageNumber(), 0);
    ErrHint->HideHint();
    edit->SelectAll();
    SimulateText(edit, "9");
    leafs->SetPageNumber(1);
    EXPECT_EQ(pupils.F("Lessons")->AsInteger(), 9);
    EXPECT_EQ(leafs->PageNumber(), 1);
    EXPECT_FALSE(edit->Box()->Visible());
    pupils.ds->Cancel();
}

TEST_F(FaceTest, PagesPopupListsThePagesWithTheCurrentOneChecked) {
    Pages p;
    p.leafs->SetPageNumber(2);
    std::vector<AnsiString> items;
    AnsiString checked;
    AnswerNextPopupWith([&](TPopupMenu* menu) -> TMenuItem* {
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            TMenuItem* item = menu->Items()->Items(i);
            items.push_back(item->Caption());
            if (item->Checked()) checked = item->Caption();
        }
        return menu->Items()->Items(1);
    });
    SimulateClick(p.leafs, 200, 150, mbRight);
    EXPECT_EQ(items, (std::vector<AnsiString>{"First", "Second", "Third", "Fourth"}));
    EXPECT_EQ(checked, "Third");
    EXPECT_EQ(p.leafs->PageNumber(), 1);
    p.leafs->SetAllowPagesPopup(false);
    bool dropped = false;
    AnswerNextPopupWith([&](TPopupMenu*) -> TMenuItem* {
        dropped = true;
        return nullptr;
    });
    SimulateClick(p.leafs, 200, 150, mbRight);
    EXPECT_FALSE(dropped);
    ClearTestAnswers();
    AnswerBoxes(IDOK, 20);
}

TEST_F(FaceTest, ContainerColoursFollowEnabledStateAndFrame) {
    TStage stage(nullptr);
    stage.SetColor(0x00ABCDEF);
    auto* box = stage.Put<TContainer>(10, 10, 120, 80);
    auto* pages = stage.Put<TLeafs>(140, 10, 120, 80);
    stage.Show();
    EXPECT_EQ(box->Color(), THEME->Box1->Brush()->Color());
    EXPECT_EQ(pages->Color(), THEME->Pages->Brush()->Color());
    box->SetEnabled(false);
    EXPECT_EQ(box->Color(), THEME->cDisabledBk);
    ProcessPendingEvents();
    EXPECT_EQ(At(*stage.Picture(), 70, 50), THEME->cDisabledBk);
    box->SetEnabled(true);
    EXPECT_EQ(box->Color(), THEME->Box1->Brush()->Color());
    box->aFrame()->SetNoBkground(true);
    EXPECT_EQ(box->Color(), 0x00ABCDEFu);
    stage.SetColor(0x00112233);
    EXPECT_EQ(box->Color(), 0x00112233u);
    box->SetVersionFace(Face2);
    box->aFrame()->SetNoBkground(false);
    EXPECT_EQ(box->Color(), THEME->Box2->Brush()->Color());
}

TEST_F(FaceTest, TitleBarsStackAroundTheOpenPage) {
    TStage stage(nullptr);
    auto* menu = stage.Put<TLeafMenu>(0, 0, 200, 300);
    menu->SetAnimationDelay(0);
    menu->SetPageNames(*List({"Pupil", "Lessons", "Notes"}));
    stage.Show();
    ASSERT_EQ(menu->TitleCount(), 3);
    EXPECT_EQ(menu->ButtonHeight(), 16);
    EXPECT_EQ(menu->BtnOffset(), 4);
    auto tops = [&] {
        std::vector<int> t;
        for (int i = 0; i < 3; ++i)
            t.push_back(menu->GetTitleBar(i)->Top());
        return t;
    };
    EXPECT_EQ(tops(), (std::vector<int>{0, 252, 276}));
    TfcToolBtn* b = menu->GetTitleBar(1)->Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Top(), 252 + 4);
    EXPECT_EQ(b->Left() + b->Width(), 200 - 4);
    EXPECT_EQ(b->RadioIndex(), 1);
    SimulateClick(menu->GetTitleBar(2), 20, 10);
    EXPECT_EQ(menu->PageNumber(), 2);
    EXPECT_EQ(tops(), (std::vector<int>{0, 24, 48}));
    // The last page's bar opens the first page again; a button opens its own page.
    SimulateClick(menu->GetTitleBar(2), 20, 10);
    EXPECT_EQ(menu->PageNumber(), 0);
    SimulateClick(b, 4, 4);
    EXPECT_EQ(menu->PageNumber(), 1);
    EXPECT_EQ(tops(), (std::vector<int>{0, 24, 276}));
    // The flash shows the other scheme and gives it back.
    menu->SetAnimationDelay(1);
    menu->SetPageNumber(2);
    EXPECT_EQ(menu->GetTitleBar(2)->VersionFace(), Face1);
    // Margins move both stacks.
    menu->SetTitleMarginTop(5);
    menu->SetTitleMarginBtm(7);
    menu->SetPageNumber(0);
    EXPECT_EQ(tops(), (std::vector<int>{5, 245, 269}));
}

TEST_F(FaceTest, TitleBarsOfOnePageOrNoHeight) {
    TStage stage(nullptr);
    auto* single = stage.Put<TLeafMenu>(0, 0, 150, 200);
    single->SetPageNames(*List({"Only"}));
    auto* bare = stage.Put<TLeafMenu>(160, 0, 150, 200);
    bare->SetTitleHeight(0);
    bare->SetPageNames(*List({"A", "B"}));
    stage.Show();
    ASSERT_EQ(single->TitleCount(), 1);
    EXPECT_EQ(single->GetTitleBar(0)->Button(), nullptr);
    // Its bar stands for its own page (it has no button to ask).
    SimulateClick(single->GetTitleBar(0), 20, 10);
    EXPECT_EQ(single->PageNumber(), 0);
    EXPECT_EQ(bare->TitleCount(), 0);
    EXPECT_EQ(bare->GetTitleBar(0), nullptr);
    bare->Perform(UM_CONTROLREQUEST, 3, 1);
    EXPECT_EQ(bare->PageNumber(), 1);
}

TEST_F(FaceTest, PortfolioRenumbersPagesAndPlacesItsLabels) {
    TStage stage(nullptr);
    stage.SetBounds(0, 0, 500, 300);
    auto* folio = stage.Put<TFolio>(0, 0, 480, 280);
    auto tagged = [&](int tag) {
        auto* c = new TfcLabel(&stage);
        c->SetParent(folio);
        c->SetBounds(200, 20 + tag * 20, 50, 16);
        c->SetTag(tag);
        return c;
    };
    TControl* was0 = tagged(0);
    TControl* was1 = tagged(1);
    folio->SetPageNames(*List({"General", "Lessons=0", "Notes"}));
    stage.Show();
    EXPECT_EQ(folio->PageNames()->Text(), "General\r\nLessons\r\nNotes\r\n");
    ASSERT_EQ(folio->LabelCount(), 3);
    EXPECT_EQ(folio->GetLab(1)->Caption(), "Lessons");
    EXPECT_EQ(was0->Tag(), 1);
    EXPECT_EQ(was1->Tag(), 0);
    EXPECT_TRUE(folio->GetLab(0)->Selected());

    // Labels on the left by default, one under another.
    EXPECT_EQ(folio->GetLabRect(0), Bounds(14, 16, 120, 24));
    EXPECT_EQ(folio->GetLabRect(1), Bounds(14, 16 + 24 + 1, 120, 24));
    folio->SetLabHeight(10);
    folio->SetLabWidth(20);
    EXPECT_EQ(folio->LabHeight(), 24);
    EXPECT_EQ(folio->LabWidth(), 40);
    folio->SetLabWidth(100);
    folio->SetLabGab(3);
    folio->SetLabPosition(tpRight);
    const int cw = folio->ClientWidth();
    EXPECT_EQ(folio->GetLabRect(0), Bounds(cw - 100 - 14, 16, 100, 24));
    EXPECT_EQ(folio->GetLabRect(2), Bounds(cw - 100 - 14, 16 + 2 * 27, 100, 24));
    folio->SetLabPosition(tpBottom);
    EXPECT_EQ(folio->GetLabRect(1), Bounds(14 + 103, folio->ClientHeight() - 24 - 16, 100, 24));

    // A click on a label opens its page and marks it.
    SimulateClick(folio->GetLab(2), 10, 10);
    EXPECT_EQ(folio->PageNumber(), 2);
    EXPECT_TRUE(folio->GetLab(2)->Selected());
    EXPECT_FALSE(folio->GetLab(0)->Selected());
    folio->SetPageNumber(1);
    EXPECT_TRUE(folio->GetLab(1)->Selected());
    EXPECT_TRUE(was0->Visible()); // the controls moved with their page
    EXPECT_FALSE(was1->Visible());
}

TEST_F(FaceTest, PortfolioBackdropBandStandsAlongTheLabels) {
    auto* face = THEME->Portfolio;
    face->BkdropBrush()->SetColor(0x000080);
    face->BkdropBrush()->SetGradDirection(gdNone);
    face->BkdropPen()->SetColor(0x008000);
    face->BkdropSize = 30;
    face->BkdropOffset = 4;
    TStage stage(nullptr);
    stage.SetBounds(0, 0, 400, 300);
    auto* folio = stage.Put<TFolio>(0, 0, 300, 200);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    // tpLeft: the band runs from the frame's inside plus the offset to x = 30 - 4, the line on its right.
    EXPECT_EQ(At(*pic, 10, 100), 0x000080u);
    EXPECT_EQ(At(*pic, 25, 100), 0x008000u);
    EXPECT_NE(At(*pic, 27, 100), 0x000080u);
    EXPECT_NE(At(*pic, 10, 2), 0x000080u); // the offset above
    folio->SetLabPosition(tpTop);
    ProcessPendingEvents();
    pic = stage.Picture();
    EXPECT_EQ(At(*pic, 150, 10), 0x000080u);
    EXPECT_EQ(At(*pic, 150, 25), 0x008000u);
    folio->SetBackdropSize(0);
    ProcessPendingEvents();
    EXPECT_NE(At(*stage.Picture(), 150, 10), 0x000080u);
}
