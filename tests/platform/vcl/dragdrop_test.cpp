// Dragging one control onto another: the cursor the drag shows over controls that take the drop and
// over those that refuse it, a drag begun by hand from a mouse handler, a drop on another form, and the
// keys every window hands to the application's message hook.

#include <gtest/gtest.h>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/testing.h"

namespace {

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
        source = Panel(form, 10, 10);
        taker = Panel(form, 150, 10);
        refuser = Panel(form, 290, 10);
        taker->OnDragOver = [this](TObject*, TObject* s, int, int, TDragState, bool& accept) {
            accept = s == source;
        };
        taker->OnDragDrop = [this](TObject*, TObject* s, int x, int y) {
            drops.push_back({x, y});
            EXPECT_EQ(s, source);
        };
        refuser->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = false; };
        form->Show();
        ProcessPendingEvents();
    }
    void TearDown() override {
        delete other;
        delete form;
        Application->OnMessage = nullptr;
    }
    TPanel* Panel(TForm* owner, int left, int top) {
        auto* p = new TPanel(owner);
        p->SetParent(owner);
        p->SetBounds(left, top, 100, 100);
        return p;
    }
    // A point of the control in the source's client coordinates.
    TPoint Over(TControl* control, int x, int y) {
        return source->ScreenToClient(control->ClientToScreen(TPoint{x, y}));
    }
    void MoveTo(TControl* control, int x, int y) {
        const TPoint p = Over(control, x, y);
        SimulateMouseMove(source, p.X, p.Y, ssLeft);
    }
    void ReleaseOver(TControl* control, int x, int y) {
        const TPoint p = Over(control, x, y);
        SimulateMouseUp(source, p.X, p.Y);
    }

    TForm* form = nullptr;
    TForm* other = nullptr;
    TPanel *source = nullptr, *taker = nullptr, *refuser = nullptr;
    std::vector<TPoint> drops;
};

TEST_F(DragDrop, TheCursorTellsWhetherTheControlUnderTheMouseTakesTheDrop) {
    // The standard drag cursor and a number of the program's own cursors.
    for (TCursor cursor : {TCursor(crDrag), TCursor(201)}) {
        source->SetDragMode(dmAutomatic);
        source->SetDragCursor(cursor);
        EXPECT_EQ(DragCursorShown(), crDefault);
        SimulateMouseDown(source, 20, 20);
        MoveTo(source, 30, 30);
        ASSERT_TRUE(source->Dragging());
        EXPECT_EQ(DragCursorShown(), crNoDrop) << "over itself: no handler takes it";
        MoveTo(taker, 40, 40);
        EXPECT_EQ(DragCursorShown(), cursor);
        MoveTo(refuser, 40, 40);
        EXPECT_EQ(DragCursorShown(), crNoDrop);
        MoveTo(taker, 50, 45);
        EXPECT_EQ(DragCursorShown(), cursor);
        ReleaseOver(taker, 50, 45);
        EXPECT_FALSE(source->Dragging());
        EXPECT_EQ(DragCursorShown(), crDefault);
    }
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].X, 50);
    EXPECT_EQ(drops[1].Y, 45);
}

TEST_F(DragDrop, ADragBegunByHandCountsItsDistanceFromTheMouseEventHandled) {
    // The source begins its own drag on the first move with the left button down, as the diary grid does.
    source->OnMouseMove = [this](TObject*, TShiftState shift, int, int) {
        if ((shift & ssLeft) && !source->Dragging()) source->BeginDrag(false, 3);
    };
    SimulateMouseDown(source, 20, 20);
    SimulateMouseMove(source, 60, 60, ssLeft); // begins; the distance counts from here
    EXPECT_FALSE(source->Dragging());
    SimulateMouseMove(source, 62, 61, ssLeft);
    EXPECT_FALSE(source->Dragging()) << "two pixels from where it began";
    MoveTo(taker, 10, 10);
    EXPECT_TRUE(source->Dragging());
    ReleaseOver(taker, 10, 10);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].X, 10);
}

// A drag begun at once from a move handler is over the control under the mouse at that move: a release
// with no further move drops there.
TEST_F(DragDrop, ADragBegunAtOnceIsOverTheControlUnderTheMouseAtOnce) {
    source->OnMouseMove = [this](TObject*, TShiftState shift, int, int) {
        if ((shift & ssLeft) && !source->Dragging()) source->BeginDrag(true);
    };
    SimulateMouseDown(source, 20, 20);
    MoveTo(taker, 30, 35);
    EXPECT_TRUE(source->Dragging());
    EXPECT_EQ(DragCursorShown(), crDrag) << "the taker under the mouse is asked at once";
    ReleaseOver(taker, 30, 35);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].X, 30);
    EXPECT_EQ(drops[0].Y, 35);
}

TEST_F(DragDrop, AControlOfAnotherFormTakesTheDrop) {
    other = new TForm(nullptr);
    other->SetBounds(500, 50, 300, 200);
    auto* far = Panel(other, 20, 20);
    std::vector<TPoint> farDrops;
    far->OnDragOver = [this](TObject*, TObject* s, int, int, TDragState, bool& accept) { accept = s == source; };
    far->OnDragDrop = [&](TObject*, TObject*, int x, int y) { farDrops.push_back({x, y}); };
    TObject* endedOn = nullptr;
    source->OnEndDrag = [&](TObject*, TObject* target, int, int) { endedOn = target; };
    other->Show();
    ProcessPendingEvents();
    source->SetDragMode(dmAutomatic);
    SimulateMouseDown(source, 20, 20);
    MoveTo(source, 40, 40);
    MoveTo(far, 30, 35);
    EXPECT_EQ(DragCursorShown(), crDrag);
    ReleaseOver(far, 30, 35);
    ASSERT_EQ(farDrops.size(), 1u);
    EXPECT_EQ(farDrops[0].X, 30);
    EXPECT_EQ(farDrops[0].Y, 35);
    EXPECT_EQ(endedOn, far);
    EXPECT_TRUE(drops.empty());
}

TEST_F(DragDrop, EveryWindowsKeysReachTheApplicationsMessageHookFirst) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 150, 100, 24);
    std::vector<std::pair<Cardinal, WPARAM>> seen;
    bool swallowDown = false;
    Application->OnMessage = [&](TMessage& m, bool& handled) {
        if (m.Msg != WM_KEYDOWN && m.Msg != WM_KEYUP) return;
        seen.push_back({m.Msg, m.WParam});
        handled = swallowDown && m.Msg == WM_KEYDOWN;
    };
    edit->SetFocus();
    ProcessPendingEvents();
    SimulateKey(edit, 'A');
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<Cardinal, WPARAM>{WM_KEYDOWN, 'A'}));
    EXPECT_EQ(seen[1], (std::pair<Cardinal, WPARAM>{WM_KEYUP, 'A'}));
    EXPECT_EQ(edit->Text(), "a");
    SimulateKeyDown(edit, VK_CONTROL);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], (std::pair<Cardinal, WPARAM>{WM_KEYDOWN, VK_CONTROL}));
    SimulateKeyUp(edit, VK_CONTROL);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], (std::pair<Cardinal, WPARAM>{WM_KEYUP, VK_CONTROL}));
    SimulateKey(edit, VK_END); // a plain key: no modifier stays held for what follows
    // A handled key goes no further.
    swallowDown = true;
    SimulateKey(edit, 'B');
    EXPECT_EQ(edit->Text(), "a");
}

} // namespace
