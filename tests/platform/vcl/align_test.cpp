/*
 * Checks how a form lays out its children: aligned controls share out the client area again after
 * a resize or a change of visibility, and anchored ones keep their distance to the edges they
 * name.
 */
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

TEST(Align, ChildrenFillTheClientAreaInAlignOrder) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto make = [&](TAlign a, int w, int h) {
        auto* c = new TGroupBox(&form);
        c->SetBounds(0, 0, w, h);
        c->SetAlign(a);
        c->SetParent(&form);
        return c;
    };
    // The client control is made first yet gets what the other four leave, so alignment decides
    // and not creation order: 400 - 50 - 40 = 310 wide and 300 - 30 - 20 = 250 high.
    TControl* client = make(alClient, 10, 10);
    TControl* top = make(alTop, 10, 30);
    TControl* bottom = make(alBottom, 10, 20);
    TControl* left = make(alLeft, 50, 10);
    TControl* right = make(alRight, 40, 10);
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 30));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 280, 400, 300));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 30, 50, 280));
    EXPECT_EQ(right->BoundsRect(), Rect(360, 30, 400, 280));
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 360, 280));

    form.SetBounds(0, 0, 500, 200);
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 460, 180));
    right->SetVisible(false);
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 500, 180));
}

TEST(Align, AnchorsKeepDistancesToRightAndBottom) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TButton b(nullptr);
    b.SetBounds(200, 150, 75, 25);
    b.SetAnchors(akRight | akBottom);
    b.SetParent(&form);
    TEdit e(nullptr);
    e.SetBounds(10, 10, 280, 21);
    e.SetParent(&form);
    e.SetAnchors(akLeft | akTop | akRight);
    // The form grows by 100 and 60: the button moves by that much, while the edit, held at both
    // sides, widens from 280 to 380.
    form.SetBounds(0, 0, 400, 260);
    EXPECT_EQ(b.BoundsRect(), Bounds(300, 210, 75, 25));
    EXPECT_EQ(e.BoundsRect(), Bounds(10, 10, 380, 21));
    b.SetParent(nullptr);
    e.SetParent(nullptr);
}

} // namespace
