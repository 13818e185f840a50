// The allocate-instructor question for a pupil on the waiting list, on a real diary.

#include <string>

#include "../face/picture.h"
#include "diary/allocovu.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_db.h"
#include "platform/vcl/stdctrls.h"
#include "real_diary_fixture.h"
#include "shell/people_seam.h"

namespace diary_test {
namespace {

// The instructor picker chooses the instructor given.
class TPickingOvu : public TPeopleNeighbour {
public:
    bool PickOvuID(int& ovu) override {
        // The argument arrives holding the instructor the picker opens on, so it is recorded
        // before the pick overwrites it.
        OpenedOn = ovu;
        ovu = Pick;
        return true;
    }
    // Stays -1 until the picker is opened, so a test can tell that from opening on a real
    // instructor.
    int OpenedOn = -1;
    int Pick = 0;
};

class AllocOvu : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        ASSERT_TRUE(TbOvu->AppendNew(true));
        TbOvu->OvuID->SetAsInteger(8);
        TbOvu->Name1->SetAsString("Cat");
        TbOvu->Name2->SetAsString("Cole");
        ASSERT_TRUE(TbOvu->Post(true));
        // Appending Cat left the work on row 8. Selecting 7 again makes the picker's starting
        // value (7) differ from the pick (8).
        TbOvu->SelectInstructor(7);
        InstallPeopleNeighbour(&people);
    }
    void TearDown() override {
        // The neighbour is a member of this fixture, so it is uninstalled before the fixture goes
        // and the pointer dangles.
        InstallPeopleNeighbour(nullptr);
        TRealDiaryTest::TearDown();
    }
    // Moves TbPup to the pupil, then reads a null allocation as 0, meaning still waiting.
    static int Allocated(const AnsiString& pupil) {
        EXPECT_TRUE(TbPup->LocateSID(pupil));
        return TbPup->AllocOVU->IsNull() ? 0 : TbPup->AllocOVU->AsInteger();
    }
    TPickingOvu people;
    AnsiString amy;
};

TEST_F(AllocOvu, YesAllocatesTheInstructorChosenNoLeavesThePupilWaiting) {
    ASSERT_EQ(Allocated(amy), 0);
    // No: still waiting.
    AnswerNextModal([](TCustomForm* form) {
        auto* d = dynamic_cast<TFAllocOvu*>(form);
        // A failed ASSERT leaves only this lambda, and the test body carries on.
        ASSERT_NE(d, nullptr);
        d->BtnNo->Click();
    });
    // The answer has to be queued before this call, which asks its question modally.
    EXPECT_FALSE(EnsureAllocatedOvu(amy));
    EXPECT_EQ(Allocated(amy), 0);
    // Cat Cole picked, then Yes.
    people.Pick = 8;
    std::string text;
    AnswerNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFAllocOvu*>(form);
        ASSERT_NE(d, nullptr);
        text = d->LabPupil->Caption();
        d->OvuKnopkaClick();
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(d), "alloc-ovu");
        d->BtnYes->Click();
    });
    EXPECT_TRUE(EnsureAllocatedOvu(amy));
    EXPECT_EQ(people.OpenedOn, 7);
    EXPECT_EQ(text, "Pupil Amy Pond is not allocated to any instructor.");
    EXPECT_EQ(Allocated(amy), 8);
    // An allocated pupil: true at once, nothing shown.
    EXPECT_TRUE(EnsureAllocatedOvu(amy));
    // Two answers were queued and the first two calls used them up.
    EXPECT_EQ(PendingModalAnswers(), 0);
}

} // namespace
} // namespace diary_test
