// Themed list boxes: two-column items, face, border and item heights, the locator, selection answers,
// moving items by command and by dragging, and finding items.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcctrl_lists.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_drawing.h"
#include "platform/vcl/stdctrls.h"

using picture::At;
using picture::InkBox;

namespace {

// The list is emptied first, so a test can call this again to replace its items.
void Fill(TCustomListBox* list, std::initializer_list<const char*> items) {
    list->Items()->Clear();
    for (const char* item : items)
        list->Items()->Add(item);
}

// Gives the whole item texts in list order, with the separator and value included, as in "Fee=30".
std::vector<AnsiString> ItemsOf(TCustomListBox* list) {
    std::vector<AnsiString> out;
    for (int i = 0; i < list->Items()->Count(); ++i)
        out.push_back(list->Items()->Strings(i));
    return out;
}

// The indexes come out in ascending order, whatever order the items were selected in, and the
// result is empty when nothing is selected.
std::vector<int> SelectedOf(TCustomListBox* list) {
    std::vector<int> out;
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (list->Selected(i)) out.push_back(i);
    return out;
}

// Where the list's client area starts on its form.
TPoint ClientOnForm(TStage& stage, TControl* list) {
    // Going through screen coordinates takes in the list's own border, so adding an item rectangle
    // to the result gives a place in the form's picture.
    return stage.ScreenToClient(list->ClientToScreen(TPoint{0, 0}));
}

} // namespace

TEST_F(FaceTest, SplitItemsShowNameSeparatorAndValue) {
    TFaceSet* face = THEME->ListBox;
    // The pen draws the separator line and the font the text. Their different colours let the
    // pixel checks below tell line from text.
    face->Pen()->SetColor(0x0000C000);
    face->Font()->SetColor(clNavy);
    face->Brush()->SetColor(clWhite);
    TStage stage(nullptr);
    auto* list = stage.Put<TfcListBox>(10, 10, 200, 120);
    Fill(list, {"Lessons=12", "Plain item", "Empty="});
    list->SplitColumns()->SetColumn2Align(aRight);
    auto* right = stage.Put<TfcListBox>(220, 10, 90, 120);
    Fill(right, {"Rate=30"});
    right->SplitColumns()->SetSplitWidth(-40);
    stage.Show();
    auto pic = stage.Picture();
    const TPoint o = ClientOnForm(stage, list);
    const int h = list->ItemHeight();
    // Gives the part of row i between two x positions of the list, in picture coordinates. Callers
    // stop at 50 or start at 51 to keep the separator line out.
    auto row = [&](int i, int left, int rightEdge) { return TRect{o.X + left, o.Y + i * h, o.X + rightEdge, o.Y + (i + 1) * h}; };

    // Row 0: the name left of x = 50, the line at 50, the value aligned right.
    EXPECT_EQ(At(*pic, o.X + 50, o.Y + 1), 0x0000C000);
    // Together with the check at the top of the row, this shows that the line runs the full height
    // of the item.
    EXPECT_EQ(At(*pic, o.X + 50, o.Y + h - 1), 0x0000C000);
    const TRect name = InkBox(*pic, row(0, 0, 50), clNavy, 0);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_GE(name.Left, o.X + 2);
    // The right end comes from the item rectangle, not from the width of 200, since the border
    // takes part of that width.
    const TRect value = InkBox(*pic, row(0, 51, list->ItemRect(0).Right), clNavy, 0);
    ASSERT_FALSE(value.IsEmpty());
    // The second column starts at 51, so text beginning beyond 100 must have been pushed over by
    // the right alignment.
    EXPECT_GT(value.Left, o.X + 100);
    EXPECT_LE(value.Right, o.X + list->ItemRect(0).Right - 4);
    // Row 1 has no separator and its text runs past x = 50; row 2 has the line but no value.
    EXPECT_NE(At(*pic, o.X + 50, o.Y + h + h / 2), 0x0000C000);
    EXPECT_GT(InkBox(*pic, row(1, 0, list->ItemRect(0).Right), clNavy, 0).Right, o.X + 50);
    EXPECT_EQ(At(*pic, o.X + 50, o.Y + 2 * h + 1), 0x0000C000);
    EXPECT_TRUE(InkBox(*pic, row(2, 51, list->ItemRect(0).Right), clNavy, 0).IsEmpty());
    // A negative split width counts from the right edge.
    const TPoint r = ClientOnForm(stage, right);
    EXPECT_EQ(At(*pic, r.X + right->ItemRect(0).Right - 40, r.Y + 1), 0x0000C000);
}

TEST_F(FaceTest, ListBoxesTakeFaceBorderAndItemHeight) {
    TFaceSet* face = THEME->ListBox;
    face->Brush()->SetColor(0x00E0FFFF);
    face->Font()->SetHeight(-16);
    face->Border()->OutLT = 0x00FF0000;
    face->Border()->InsLT = 0x000000FF;
    TStage stage(nullptr);
    auto* list = stage.Put<TfcListBox>(10, 10, 150, 100);
    auto* bare = stage.Put<TfcListBox>(170, 10, 140, 100);
    bare->SetBorderStyle(bsNoneStyle);
    EXPECT_EQ(list->Color(), TColor(0x00E0FFFF));
    // With no minimum set, the item height follows the face's font.
    EXPECT_EQ(list->ItemHeight(), GetFontHeight(*face->Font()));
    // Raising the minimum lifts the current height at once, without a call to SetItemHeight.
    list->SetItemHeightMin(24);
    EXPECT_EQ(list->ItemHeight(), 24);
    list->SetItemHeight(10); // never below the minimum
    EXPECT_EQ(list->ItemHeight(), 24);
    // A minimum of 0 lifts the limit, so the 10 refused above is now accepted.
    list->SetItemHeightMin(0);
    list->SetItemHeight(10);
    EXPECT_EQ(list->ItemHeight(), 10);

    stage.Show();
    auto pic = stage.Picture();
    // The list starts at x = 10, so its first pixel column shows the outer border colour and the
    // next one the inner.
    EXPECT_EQ(At(*pic, 10, 50), 0x00FF0000);
    EXPECT_EQ(At(*pic, 11, 50), 0x000000FF);
    EXPECT_NE(At(*pic, 170, 50), 0x00FF0000);

    // The pick list scheme takes the other face; a change of the face reaches the list.
    list->SetVersionFace(Face2);
    EXPECT_EQ(list->Color(), THEME->PickList->Brush()->Color());
    // The change is made on the theme's face by property name and nothing is called on the list,
    // so the new colour has to reach it through the face.
    THEME->PickList->AssignProp("Brush", "cColor", "Red");
    EXPECT_EQ(list->Color(), clRed);
}

TEST_F(FaceTest, ItemNamesAndValues) {
    TStage stage(nullptr);
    auto* list = stage.Put<TfcListBox>(10, 10, 150, 100);
    Fill(list, {"Rate=30", "Plain", "Name=Value=More", "Plain"});
    struct Case {
        int index;
        const char* name;
        const char* value;
    };
    // An item splits at its first separator, so "Name=Value=More" has the value "Value=More".
    // Without a separator the whole text is the name and the value is empty.
    for (const Case& c : {Case{0, "Rate", "30"}, Case{1, "Plain", ""}, Case{2, "Name", "Value=More"}}) {
        EXPECT_EQ(list->GetItemName(c.index), c.name);
        EXPECT_EQ(list->GetItemValue(c.index), c.value);
    }
    // Item 1 has no separator yet, so setting a value adds one and gives "Plain=7". Setting a name
    // keeps the value, so "Rate=30" becomes "Fee=30".
    list->SetItemValue(1, "7");
    list->SetItemName(0, "Fee");
    EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"Fee=30", "Plain=7", "Name=Value=More", "Plain"}));
    // The whole item text must match, case included. Item 1 is "Plain=7" by now, so the plain one
    // at 3 is found.
    EXPECT_EQ(list->ItemExists("Plain"), 3);
    EXPECT_EQ(list->ItemExists("plain"), -1);
    // The two characters work as one separator. "Time: 10:00" splits after the blank, and the
    // later colon, with no blank behind it, stays in the value.
    list->SplitColumns()->SetSplitChars(": ");
    Fill(list, {"Time: 10:00"});
    EXPECT_EQ(list->GetItemValue(0), "10:00");
}

TEST_F(FaceTest, LocatorSelectsAsTheUserTypesAndClicksFillIt) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(10, 10, 150, 22);
    auto* list = stage.Put<TfcListBox>(10, 40, 150, 120);
    Fill(list, {"Adams=1", "Baker", "Bakewell", "Carter"});
    list->SetLocator(edit);
    stage.Show();
    edit->SetFocus();
    struct Case {
        const char* typed;
        int index;
    };
    // The search takes the first item that begins with the text, ignoring case: "b" finds "Baker"
    // at 1 and "bakew" goes on to "Bakewell" at 2. Text that matches nothing clears the selection,
    // and empty text selects the first item.
    for (const Case& c : {Case{"b", 1}, Case{"bakew", 2}, Case{"BAKER", 1}, Case{"Bx", -1}, Case{"", 0}}) {
        edit->SetText(c.typed);
        EXPECT_EQ(list->ItemIndex(), c.index) << c.typed;
    }
    // A click writes the item's text into the locator without searching again: "Adams" would select
    // "Adams=1" first.
    Fill(list, {"Adams=1", "Adams"});
    const TRect second = list->ItemRect(1);
    SimulateClick(list, second.Left + 5, second.Top + 3);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(edit->Text(), "Adams");
    // The list must drop its reference when the edit is destroyed, or Locator would go on pointing
    // to freed memory.
    delete edit;
    EXPECT_EQ(list->Locator(), nullptr);
}

TEST_F(FaceTest, FirstAndLastSelectedWithTheirErrorActions) {
    TStage stage(nullptr);
    auto* multi = stage.Put<TMultiListBox>(10, 10, 150, 120);
    multi->SetMultiSelect(true);
    Fill(multi, {"A", "B", "C", "D"});
    auto* single = stage.Put<TMultiListBox>(170, 10, 140, 120);
    Fill(single, {"A", "B", "C"});
    stage.Show();

    multi->SetSelected(1, true);
    multi->SetSelected(2, true);
    EXPECT_EQ(multi->GetFirstSelected(gsErr), 1);
    EXPECT_EQ(multi->GetLastSelected(gsErr), 2);
    // This list was never switched to multi-select, so its answer is simply its item index.
    single->SetItemIndex(2);
    EXPECT_EQ(single->GetFirstSelected(gsMsg), 2);

    // Setting the index to -1 clears the selection of the multi-select list as well, which the
    // calls below rely on.
    multi->SetItemIndex(-1);
    // The count is remembered because only boxes added from here on matter: gsErr must add none
    // and gsMsg exactly one.
    const size_t boxes = Boxes().size();
    EXPECT_EQ(multi->GetFirstSelected(gsErr), -1);
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_EQ(multi->GetFirstSelected(gsMsg), -1);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(Boxes().back().find("Please select an item"), AnsiString::npos);
    EXPECT_EQ(multi->GetLastSelected(gsSel), -1); // still -1, but the last item is now selected
    EXPECT_EQ(SelectedOf(multi), (std::vector<int>{3}));
    single->SetItemIndex(-1);
    // The answer tells what was selected before the call. The first item is selected only as a
    // side effect, so a caller wanting it has to read the index again.
    EXPECT_EQ(single->GetFirstSelected(gsSel), -1);
    EXPECT_EQ(single->ItemIndex(), 0);
}

TEST_F(FaceTest, MovingSelectedItemsUpAndDown) {
    struct Case {
        const char* what;
        std::vector<int> selected;
        bool up;
        TMultiMove mode;
        // The number of OnMoveItem calls expected. Zero also means that MoveUp or MoveDown must
        // return false.
        int moves;
        const char* order;
        std::vector<int> after;
    };
    // Moving {0, 2, 4} up by one leaves A at the top, takes C from 2 to 1 and E from 4 to 3,
    // giving "ACBEDF". Moving {2, 4} to the top shifts both by two, to 0 and 2, so the gap between
    // them stays. Moving {1, 2} to the end puts them at 4 and 5 in their old order.
    const Case cases[] = {
        {"up by one at the top", {0, 1}, true, mvByOne, 0, "ABCDEF", {0, 1}},
        {"up by one", {2, 3}, true, mvByOne, 2, "ACDBEF", {1, 2}},
        {"up by one, stopping at a selected neighbour", {0, 2, 4}, true, mvByOne, 2, "ACBEDF", {0, 1, 3}},
        {"up to the top keeping the shape", {2, 4}, true, mvToTheEnd, 2, "CAEBDF", {0, 2}},
        {"down to the end", {1, 2}, false, mvToTheEnd, 2, "ADEFBC", {4, 5}},
        {"down by one at the bottom", {5}, false, mvByOne, 0, "ABCDEF", {5}},
        {"down by one", {1, 3}, false, mvByOne, 2, "ACBEDF", {2, 4}},
        {"nothing selected", {}, true, mvByOne, 0, "ABCDEF", {}},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* list = stage.Put<TMultiListBox>(10, 10, 150, 150);
        list->SetMultiSelect(true);
        Fill(list, {"A", "B", "C", "D", "E", "F"});
        // The items are already in alphabetical order, so sorting changes nothing yet.
        list->SetSorted(true);
        stage.Show();
        for (int i : c.selected)
            list->SetSelected(i, true);
        std::vector<std::pair<int, int>> told;
        list->OnMoveItem = [&](TObject*, int from, int to) { told.emplace_back(from, to); };
        EXPECT_EQ(c.up ? list->MoveUp(c.mode) : list->MoveDown(c.mode), c.moves > 0) << c.what;
        AnsiString order;
        for (const AnsiString& s : ItemsOf(list))
            order += s;
        EXPECT_EQ(order, c.order) << c.what;
        // The selection travels with the moved items, so calling the move again would carry the
        // same items further.
        EXPECT_EQ(SelectedOf(list), c.after) << c.what;
        // A sorted list would put moved items back in their places, so the move switches sorting
        // off. This holds even in the cases where nothing moves.
        EXPECT_FALSE(list->Sorted()) << c.what;
        EXPECT_EQ(int(told.size()), c.moves) << c.what;
    }
}

TEST_F(FaceTest, FindStringsInSingleAndMultiSelectLists) {
    TStage stage(nullptr);
    auto* multi = stage.Put<TMultiListBox>(10, 10, 150, 120);
    multi->SetMultiSelect(true);
    Fill(multi, {"Smith", "smithers", "Smi", "Jones", "SMITHSON"});
    auto* single = stage.Put<TMultiListBox>(170, 10, 140, 120);
    Fill(single, {"Jones", "Smith", "Smithers"});
    stage.Show();
    // A multi-select list answers with the number of items found and selects them all. They must
    // begin with the text, whatever its case.
    EXPECT_EQ(multi->FindStrings("smith"), 3);
    EXPECT_EQ(SelectedOf(multi), (std::vector<int>{0, 1, 4})); // "Smi" is shorter than the text
    // Empty text matches nothing here and clears the earlier selection.
    EXPECT_EQ(multi->FindStrings(""), 0);
    EXPECT_EQ(SelectedOf(multi), (std::vector<int>{}));
    // A single-select list answers with the index of the match, not with a count, and -1 stands
    // for no match.
    EXPECT_EQ(single->FindStrings("SMITH"), 1);
    EXPECT_EQ(single->ItemIndex(), 1);
    // A failed search also clears the index left by the one before.
    EXPECT_EQ(single->FindStrings("Brown"), -1);
    EXPECT_EQ(single->ItemIndex(), -1);

    // In virtual mode the search goes to OnDataFind, and the index it returns becomes both the
    // answer and the selected item. The count is set so that index 2 exists.
    single->SetVirtualData(true);
    single->SetCount(3);
    single->OnDataFind = [](TWinControl*, const AnsiString& text) { return text == "x" ? 2 : -1; };
    EXPECT_EQ(single->FindStrings("x"), 2);
    EXPECT_EQ(single->ItemIndex(), 2);
}

TEST_F(FaceTest, DraggingAnItemMovesIt) {
    TStage stage(nullptr);
    stage.SetBounds(60, 60, 320, 260);
    auto* list = stage.Put<TMultiListBox>(10, 10, 150, 200);
    list->SetMultiSelect(true);
    Fill(list, {"A", "B", "C", "D", "E", "F"});
    std::vector<std::pair<int, int>> told;
    list->OnMoveItem = [&](TObject*, int from, int to) { told.emplace_back(from, to); };
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();
    ProcessPendingEvents();
    // The rectangle is read anew at each call, so the argument means a row's place on the screen
    // and not an item that may have moved since.
    auto middle = [&](int i) {
        const TRect r = list->ItemRect(i);
        return TPoint{r.Left + 20, (r.Top + r.Bottom) / 2};
    };

    SimulateMouseDown(list, middle(1).X, middle(1).Y);
    EXPECT_EQ(list->ItemIndex(), 1);
    // The button is held, but two pixels each way are too few to begin a drag, so a slightly shaky
    // click moves nothing.
    SimulateMouseMove(list, middle(1).X + 2, middle(1).Y + 2, ssLeft); // within the drag distance
    EXPECT_FALSE(list->Dragging());
    SimulateMouseMove(list, middle(4).X, middle(4).Y, ssLeft);
    EXPECT_TRUE(list->Dragging());
    EXPECT_EQ(list->DragUnder(), 4);
    EXPECT_EQ(list->DragHighlight(), 4);
    // The item under the pointer shows the inverse of the highlight colours.
    auto pic = stage.Picture();
    const TPoint o = ClientOnForm(stage, list);
    // Ten pixels from the right edge lie clear of the one-letter text, so this reads the row's
    // background. The mask keeps only the three colour bytes for the comparison.
    EXPECT_EQ(At(*pic, o.X + list->ItemRect(0).Right - 10, o.Y + middle(4).Y), ColorToRGB(InvertColor(clHighlight)) & 0xFFFFFF);
    // The release does the move: B leaves row 1 and lands at row 4, while C, D and E each go up by
    // one. The handler is told once, with 1 and 4.
    SimulateMouseUp(list, middle(4).X, middle(4).Y);
    EXPECT_FALSE(list->Dragging());
    EXPECT_EQ(list->DragUnder(), -1);
    EXPECT_EQ(list->DragHighlight(), -1);
    EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"A", "C", "D", "E", "B", "F"}));
    // Only the moved item is selected afterwards, at its new index.
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{4}));
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 4}}));

    // Dropped below the last item, an item goes to the end.
    const TRect last = list->ItemRect(5);
    SimulateMouseDown(list, middle(0).X, middle(0).Y);
    // No row lies under this point, so the drop counts as the end of the list and A goes from 0 to
    // 5.
    SimulateMouseMove(list, middle(0).X, last.Bottom + 20, ssLeft);
    SimulateMouseUp(list, middle(0).X, last.Bottom + 20);
    EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"C", "D", "E", "B", "F", "A"}));
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{5}));

    // A plain click is no drag and moves nothing.
    SimulateClick(list, middle(2).X, middle(2).Y);
    EXPECT_EQ(ItemsOf(list), (std::vector<AnsiString>{"C", "D", "E", "B", "F", "A"}));
    EXPECT_EQ(list->ItemIndex(), 2);
    // Only some click is required, since the number also depends on how the drags above are
    // counted.
    EXPECT_GT(clicks, 0);
}
