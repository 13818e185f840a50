// A caption's key (Alt with its underlined letter) pressed by a user: it moves the focus to the box the
// caption names, the one it was given or else the box beside it or just under it, and never to a button.

#include "face_fixture.h"
#include "stage.h"

#include "platform/vcl/caption_partner.h"
#include "face/fcctrl_buttons.h"
#include "platform/vcl/stdctrls.h"

namespace {

struct TCaptionCase {
    const char* what;
    TRect label;
    std::vector<TRect> boxes; // edits, in the order made
    TRect button;             // a button beside the caption when not empty
    int expect;               // index of the box that takes the focus, -1 none
};

} // namespace

TEST_F(FaceTest, ACaptionsKeyFocusesTheBoxItNames) {
    const TCaptionCase cases[] = {
        {"beside on its row", {12, 43, 80, 60}, {{120, 40, 300, 62}}, {}, 0},
        {"the nearer of two on its row", {12, 43, 80, 60}, {{250, 40, 300, 62}, {120, 40, 200, 62}}, {}, 1},
        {"under it", {12, 10, 80, 27}, {{12, 30, 200, 52}}, {}, 0},
        {"beside rather than under", {12, 10, 80, 27}, {{12, 30, 200, 52}, {100, 8, 250, 30}}, {}, 1},
        {"on another row only", {12, 10, 80, 27}, {{120, 90, 300, 112}}, {}, -1},
        {"left of it", {150, 43, 220, 60}, {{12, 40, 140, 62}}, {}, -1},
        {"too far away", {12, 43, 80, 60}, {{290, 40, 310, 62}}, {}, -1},
        {"a button beside it is no box", {12, 43, 80, 60}, {}, {100, 40, 190, 65}, -1},
    };
    for (const TCaptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStage stage(nullptr);
        auto* other = stage.Put<TEdit>(10, 160, 100, 22);
        std::vector<TEdit*> boxes;
        for (const TRect& r : c.boxes)
            boxes.push_back(stage.Put<TEdit>(r.Left, r.Top, r.Width(), r.Height()));
        int pressed = 0;
        if (!c.button.IsEmpty()) {
            auto* b = stage.Put<TfcButton>(c.button.Left, c.button.Top, c.button.Width(), c.button.Height(), "Go");
            b->OnClick = [&](TObject*) { ++pressed; };
        }
        auto* label = stage.Put<TfcLabel>(c.label.Left, c.label.Top, c.label.Width(), c.label.Height(), "&Database:");
        stage.Show();
        other->SetFocus();
        ProcessPendingEvents();
        SimulateKey(&stage, 'D', ssAlt);
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->Focused(), int(i) == c.expect) << "box " << i;
        EXPECT_EQ(other->Focused(), c.expect < 0);
        EXPECT_EQ(label->FocusControl(), c.expect < 0 ? nullptr : boxes[size_t(c.expect)]);
        EXPECT_EQ(pressed, 0);
        EXPECT_EQ(other->Text(), "") << "the caption's key types nothing";
        stage.Hide();
    }
}

// A caption given its control keeps it, even when another box stands nearer; a disabled box is passed
// over by the key.
TEST_F(FaceTest, ACaptionGivenItsControlKeepsIt) {
    TStage stage(nullptr);
    auto* near = stage.Put<TEdit>(100, 10, 100, 22);
    auto* given = stage.Put<TEdit>(100, 60, 100, 22);
    auto* label = stage.Put<TfcLabel>(10, 12, 80, 18, "&Name:");
    label->SetFocusControl(given);
    stage.Show();
    near->SetFocus();
    SimulateKey(&stage, 'N', ssAlt);
    EXPECT_TRUE(given->Focused());
    EXPECT_EQ(CaptionPartner(label), near);
    near->SetFocus();
    given->SetEnabled(false);
    SimulateKey(&stage, 'N', ssAlt);
    EXPECT_TRUE(near->Focused());
    stage.Hide();
}
