// Themed tabs with fake text widths: selection and its events, the tab list's index rules, layout and
// re-placing, the scroller, clicks within the slop, the row height, tab body colours and the gallery.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fctabs.h"
#include "platform/vcl/stdctrls.h"

namespace {

class TabsTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(0, 0, 400, 120);
    }
    void TearDown() override {
        stage.reset();
        FaceTest::TearDown();
    }
    // Tabs whose texts are 10 pixels a character wide.
    TLeadTabs* Tabs(int width, std::initializer_list<const char*> texts) {
        auto* t = stage->Put<TLeadTabs>(10, 10, width, 30);
        t->TextWidthHook = [](const AnsiString& s) { return int(s.size()) * 10; };
        t->OnChange = [this](TObject*, int i, bool& allow) {
            changes.push_back(i);
            allow = !veto;
        };
        t->OnClick = [this](TObject*) { ++clicks; };
        TStringList list;
        for (const char* s : texts)
            list.Add(s);
        t->SetTabList(list);
        stage->Show();
        t->LayOut();
        return t;
    }
    std::unique_ptr<TStage> stage;
    std::vector<int> changes;
    int clicks = 0;
    bool veto = false;
};

} // namespace

TEST_F(TabsTest, SelectingClampsFiresItsEventsAndAVetoKeepsTheContainersPage) {
    auto* t = Tabs(300, {"One", "Two", "Three"});
    EXPECT_EQ(t->TabIndex(), 0);
    EXPECT_EQ(changes, std::vector<int>{0});
    EXPECT_EQ(clicks, 1);
    t->SetTabIndex(99);
    EXPECT_EQ(t->TabIndex(), 2);
    t->SetTabIndex(-5);
    EXPECT_EQ(t->TabIndex(), -1);

    auto* leafs = stage->Put<TLeafs>(10, 50, 200, 60);
    TStringList pages;
    for (const char* n : {"One", "Two", "Three"})
        pages.Add(n);
    leafs->SetPageNames(pages);
    t->SetLeafs(leafs);
    t->SetTabIndex(1);
    EXPECT_EQ(leafs->PageNumber(), 1);
    veto = true;
    t->SetTabIndex(2);
    EXPECT_EQ(t->TabIndex(), 1);
    EXPECT_EQ(leafs->PageNumber(), 1);
    veto = false;
    t->SelectNext(true);
    t->SelectNext(true);
    EXPECT_EQ(t->TabIndex(), 0);

    TStringList none;
    t->SetTabList(none);
    EXPECT_EQ(t->TabIndex(), -1);
}

TEST_F(TabsTest, TheTabListKeepsTheSameTabSelectedWhenTabsComeAndGoBeforeIt) {
    auto* t = Tabs(400, {"A", "B", "C", "D"});
    t->SetTabIndex(2); // "C"
    clicks = 0;
    t->Tabs()->Insert(0, "New");
    EXPECT_EQ(t->Tabs()->Strings(t->TabIndex()), "C");
    // Deleting a tab before the selected one keeps the same tab selected, without OnClick.
    t->Tabs()->Delete(1);
    EXPECT_EQ(t->Tabs()->Strings(t->TabIndex()), "C");
    EXPECT_EQ(clicks, 0);
    // Deleting the selected last tab selects the new last one and clicks.
    t->SetTabIndex(t->Tabs()->Count() - 1);
    clicks = 0;
    t->Tabs()->Delete(t->Tabs()->Count() - 1);
    EXPECT_EQ(t->TabIndex(), t->Tabs()->Count() - 1);
    EXPECT_EQ(clicks, 1);
    t->Tabs()->Clear();
    EXPECT_EQ(t->TabIndex(), -1);
}

TEST_F(TabsTest, ARowTooNarrowScrollsWithItsArrowsAndClicksWithinTheSlopSelect) {
    // Each tab is 3 * 10 + 16 wide, 55 with its edge: 5 tabs need 275 pixels.
    auto* t = Tabs(200, {"Aaa", "Bbb", "Ccc", "Ddd", "Eee"});
    ASSERT_TRUE(t->Scroller()->Visible());
    const int visible = t->VisibleCount();
    EXPECT_LT(visible, 5);
    EXPECT_EQ(t->FirstIndex(), 0);
    // The right arrow shows the next tab first.
    TScroller* s = t->Scroller();
    SimulateClick(s, 17, 6);
    EXPECT_EQ(t->FirstIndex(), 1);
    while (s->CanScrollRight())
        SimulateClick(s, 17, 6);
    t->LayOut();
    EXPECT_EQ(t->FirstIndex() + t->VisibleCount(), 5);
    auto pic = GrabControl(s);
    TBitmap disabled;
    disabled.LoadFromResourceName("SBRIGHTDIS");
    EXPECT_EQ(picture::At(*pic, 11 + 5, 6), picture::At(disabled, 5, 6));

    // Selecting a tab out of view brings it into view.
    t->SetTabIndex(1);
    t->SetTabIndex(0);
    EXPECT_EQ(t->FirstIndex(), 0);
    t->SetTabIndex(4);
    t->LayOut();
    EXPECT_EQ(t->FirstIndex() + t->VisibleCount() - 1, 4);

    // A click a few pixels left of a tab's text, in the lower half of the row, selects it.
    t->SetTabIndex(t->FirstIndex());
    const auto [x, w] = t->Positions()[1];
    const int e = THEME->Tabs->EdgeWidth;
    SimulateClick(t, x - e / 3 + 1, t->Height() - 3);
    EXPECT_EQ(t->TabIndex(), t->FirstIndex() + 1);
    EXPECT_EQ(t->ItemAtPos(TPoint{x + 1, 5}), 1);
    EXPECT_EQ(t->ItemRect(1), (TRect{x - 1, 2, x + w + 1, t->RowHeight() - 2}));
}

TEST_F(TabsTest, ARowSelectedBeyondItsEndBeforeItShowsDrawsItsLeftArrowLive) {
    TStage late(nullptr);
    late.SetBounds(0, 0, 300, 60);
    auto* t = late.Put<TLeadTabs>(10, 10, 200, 30);
    t->TextWidthHook = [](const AnsiString& s) { return int(s.size()) * 10; };
    TStringList list;
    for (const char* s : {"Aaa", "Bbb", "Ccc", "Ddd", "Eee"})
        list.Add(s);
    t->SetTabList(list);
    t->SetTabIndex(4);
    late.Show();
    auto pic = late.Picture();
    ASSERT_GT(t->FirstIndex(), 0);
    EXPECT_EQ(t->Scroller()->Position(), t->FirstIndex());
    EXPECT_TRUE(t->Scroller()->CanScrollLeft());
    TBitmap live;
    live.LoadFromResourceName("SBLEFT");
    const TScroller* s = t->Scroller();
    for (int x = 2; x < 10; ++x)
        for (int y = 2; y < 11; ++y)
            EXPECT_EQ(picture::At(*pic, t->Left() + s->Left() + x, t->Top() + s->Top() + y), picture::At(live, x, y)) << x << "," << y;
}

TEST_F(TabsTest, TheRowHeightComesFromTheFontAndTheBodiesFromTheFace) {
    THEME->Tabs->TabHeight = 0;
    THEME->Tabs->ColorSelected = 0x30C0F0;
    THEME->Tabs->ColorUnselected = 0xF0C030;
    auto* t = Tabs(300, {"One", "Two", "Three"});
    t->CreateEdgeParts();
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*THEME->Tabs->Font());
    EXPECT_EQ(t->RowHeight(), scratch.Canvas()->TextHeight("T") + 4);
    t->SetTabIndex(1);
    auto pic = GrabControl(t);
    const int y = t->Height() - t->RowHeight() + 3;
    const auto [x0, w0] = t->Positions()[0];
    const auto [x1, w1] = t->Positions()[1];
    EXPECT_EQ(picture::At(*pic, x0 + 2, y), 0xF0C030u);
    EXPECT_EQ(picture::At(*pic, x1 + 2, y), 0x30C0F0u);
    (void)w0, (void)w1;
}

TEST_F(FaceTest, TabsGallery) {
    for (int scheme = 0; scheme < 2; ++scheme) {
        if (scheme == 1) {
            NewCustomTheme("Tabs");
            THEME->Tabs->ColorSelected = 0xFFF4E0;
            THEME->Tabs->ColorUnselected = 0xC09060;
            THEME->Tabs->ColorPen = 0x603000;
            SaveAndLoadCustom("Tabs");
        }
        TStage stage(nullptr);
        stage.SetBounds(0, 0, 420, 90);
        auto* wide = stage.Put<TLeadTabs>(10, 10, 400, 26);
        auto* narrow = stage.Put<TLeadTabs>(10, 50, 220, 26);
        TStringList list;
        for (const char* s : {"Lessons", "Payments", "Tests", "Notes", "Vehicles"})
            list.Add(s);
        wide->SetTabList(list);
        wide->SetTabIndex(1);
        narrow->SetTabList(list);
        narrow->SetTabIndex(2);
        stage.Show();
        picture::SaveGallery(*stage.Picture(), scheme ? "tabs-custom" : "tabs-default");
    }
}

TEST_F(TabsTest, AltAndATabsAcceleratorSelectsThatTabFromAnyControlOfTheWindow) {
    auto* t = Tabs(400, {"&One", "&Two", "T&hree"});
    auto* edit = stage->Put<TEdit>(10, 60, 100, 22);
    edit->SetFocus();
    changes.clear();
    const struct {
        Word key;
        int selected;
        std::vector<int> changes; // the OnChange calls the key made
    } cases[] = {
        {'H', 2, {2}},
        {'H', 2, {}}, // already selected
        {'Z', 2, {}}, // no tab has it
        {'T', 1, {1}},
    };
    for (const auto& c : cases) {
        changes.clear();
        SimulateKey(edit, c.key, ssAlt);
        EXPECT_EQ(t->TabIndex(), c.selected) << char(c.key);
        EXPECT_EQ(changes, c.changes) << char(c.key);
    }
}

// Each tab is 3 * 10 and the face's text margin of 32 wide, 71 with its edge; the row starts 14 pixels in and
// ends 5 pixels from the right, or 24 beside the arrows.
TEST_F(TabsTest, AResizedRowShowsAsManyTabsAsItsWidthHoldsEndingAtTheLast) {
    auto* t = Tabs(200, {"Aaa", "Bbb", "Ccc", "Ddd", "Eee"});
    t->SetTabIndex(4);
    t->LayOut();
    ASSERT_GT(t->FirstIndex(), 0);
    const struct {
        int width;
        int first;   // the first tab shown after the resize
        int visible; // how many show
        bool scroller;
    } cases[] = {
        {600, 0, 5, false}, // room for all: the tabs scrolled out come back
        {200, 0, 2, true},  // narrower again: the selected tab is brought back into view
        {330, 1, 4, true},  // room for four beside the arrows: the last four
    };
    for (const auto& c : cases) {
        t->SetWidth(c.width);
        Application->ProcessMessages();
        t->LayOut();
        if (c.width == 200) {
            // The selected last tab shows at the end of the row.
            EXPECT_EQ(t->FirstIndex() + t->VisibleCount() - 1, 4) << c.width;
            continue;
        }
        EXPECT_EQ(t->FirstIndex(), c.first) << c.width;
        EXPECT_EQ(t->VisibleCount(), c.visible) << c.width;
        EXPECT_EQ(t->Scroller()->Visible(), c.scroller) << c.width;
    }
}
