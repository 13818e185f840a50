// The instructor profile's vehicle page: the car's picture stands in its frame, which also shows where the
// picture goes while the instructor has none.

#include "face/fcctrl_folio.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/testing.h"

namespace people_test {
namespace {

class VehiclePicture : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        OpenDiaryWithBob();
    }
};

TEST_F(VehiclePicture, AnEmptyCarPictureShowsAsAFramedArea) {
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    ASSERT_TRUE(TbOvu->ImgCar->IsNull()) << "Bob has no car picture";
    TFProfileOvu profile(DM);
    profile.Show();
    ProcessPendingEvents();
    // The "Vehicle" tab, clicked.
    TFolioLabel* tab = profile.Folio1->GetLab(5);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->Caption(), "Vehicle");
    SimulateClick(tab, 5, 5);
    ProcessPendingEvents();
    ASSERT_EQ(profile.Folio1->PageNumber(), 5);
    ASSERT_TRUE(profile.CarImage->Visible());

    // The frame lies around the picture's place, a pixel off it on every side.
    auto* frame = dynamic_cast<TShape*>(profile.FindComponent("CarImageFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Visible());
    const TRect pic = profile.CarImage->BoundsRect();
    const TRect box = frame->BoundsRect();
    EXPECT_EQ(box.Left, 368);
    EXPECT_EQ(box.Top, profile.ProfileImageFrame2->Top()) << "level with the frame of the person's picture";
    EXPECT_TRUE(box.Left < pic.Left && box.Top < pic.Top && pic.Right < box.Right && pic.Bottom < box.Bottom);

    // On the screen: the frame's edges in the frame's colour, the page's colour just outside and inside.
    auto shot = GrabControl(profile.Folio1);
    TCanvas* c = shot->Canvas();
    const TColor pen = ColorToRGB(frame->Pen()->Color());
    const int midY = (box.Top + box.Bottom) / 2, midX = (box.Left + box.Right) / 2;
    const TColor page = c->Pixels(box.Left - 3, midY);
    EXPECT_NE(pen, page) << "the frame shows against the page";
    EXPECT_EQ(c->Pixels(box.Left, midY), pen);
    EXPECT_EQ(c->Pixels(box.Right - 1, midY), pen);
    EXPECT_EQ(c->Pixels(midX, box.Top), pen);
    EXPECT_EQ(c->Pixels(midX, box.Bottom - 1), pen);
    EXPECT_EQ(c->Pixels(midX, midY), page) << "nothing drawn in the empty picture";
    Shoot(&profile, "people-profile-instructor-vehicle-empty");

    // Another page hides the frame with the picture.
    SimulateClick(profile.Folio1->GetLab(0), 5, 5);
    ProcessPendingEvents();
    EXPECT_FALSE(frame->Visible());
}

} // namespace
} // namespace people_test
