// The profiles on a real diary: the instructor's working day of at least an hour, the company address
// written from the installation's own instructor, the own instructor's locked name; the pupil's
// allocation offered once per pupil, deallocation to the waiting list and the delete question by the
// pupil's references.

#include "data/dm_tabfun.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "shell/diary_seam.h"

namespace people_test {
namespace {

// The booking dialogs as a recorder: the allocation dialog is never confirmed.
class TOfferDiary : public TDiaryNeighbour {
public:
    bool EnsureAllocatedOvu(const AnsiString& pupKey) override {
        Offers.push_back(pupKey);
        return false;
    }
    std::vector<AnsiString> Offers;
};

class Profiles : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallDiaryNeighbour(nullptr);
        TPeopleTest::TearDown();
    }
    AnsiString Amy;
};

TEST_F(Profiles, TheWorkingDayMustBeAnHourLong) {
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    for (int end : {599, 600}) {
        Boxes.Shown.clear();
        ASSERT_TRUE(TbOvu->Edit(true));
        TbOvu->WkHoursSta->SetAsInteger(540);
        TbOvu->WkHoursEnd->SetAsInteger(end);
        EXPECT_EQ(profile.SaveChanges(false), end == 600) << end;
        EXPECT_EQ(Boxes.Has("The working day must be at least 1 hour long."), end == 599) << end;
    }
    EXPECT_EQ(TbOvu->WkHoursEnd->AsInteger(), 600);
    profile.Show();
    Shoot(&profile, "people-profile-instructor");
}

TEST_F(Profiles, TheOwnInstructorWritesTheCompanyAddressAndKeepsTheName) {
    Installation.OvuID = 7;
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    profile.UpdateActionStates();
    EXPECT_TRUE(profile.eFirstName->ReadOnly()) << "the own instructor's name is locked";
    struct {
        const char* addr;
        const char* street;
        const char* postcode;
        const char* address;
    } cases[] = {{nullptr, nullptr, "LS1 4AB", "LS1 4AB"},
                 {"Flat 2\r\n1 High Road\r\n\r\n", "Low Lane", "LS2 1CD", "Flat 2, 1 High Road, Low Lane, LS2 1CD"},
                 {"Unit 5", nullptr, nullptr, "Unit 5"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(TbOvu->Edit(true));
        for (auto [field, value] : {std::pair{static_cast<TField*>(TbOvu->Addr), c.addr},
                                    std::pair{static_cast<TField*>(TbOvu->Street), c.street},
                                    std::pair{static_cast<TField*>(TbOvu->PoCo), c.postcode}})
            value ? field->SetAsString(value) : field->Clear();
        TbOvu->TelH->SetAsString("0113 222");
        ASSERT_TRUE(profile.SaveChanges(false));
        TCompanyInfo info;
        CompanyAddress(true, info);
        EXPECT_EQ(info.Address, c.address);
        EXPECT_EQ(info.Phone, "Tel: 0113 222");
    }
    // Another instructor's save leaves the company alone and the names editable.
    ASSERT_TRUE(TbOvu->LocateOvuID(1) || TbOvu->LocateOvuID(Installation.OwnOvuID()));
    Installation.OvuID = 99;
    profile.UpdateActionStates();
    EXPECT_FALSE(profile.eFirstName->ReadOnly());
}

TEST_F(Profiles, TheAllocationIsOfferedOncePerPupil) {
    TOfferDiary diary;
    InstallDiaryNeighbour(&diary);
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    for (int i = 0; i < 3; ++i) profile.OfferAllocation(); // activations after the offer closed
    EXPECT_EQ(diary.Offers, std::vector<AnsiString>({Amy}));
    // Another waiting pupil is offered once too; an allocated one is not.
    ASSERT_TRUE(TbPup->LocateSID(ben));
    profile.OfferAllocation();
    profile.OfferAllocation();
    TbPup->AllocateIfUnallocated(Amy, 7);
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    profile.OfferAllocation();
    EXPECT_EQ(diary.Offers, std::vector<AnsiString>({Amy, ben}));
    // Deallocation asks, then puts the pupil on the waiting list (null).
    EXPECT_EQ(profile.AllocatedName(), "Bob Baker");
    Boxes.Answers = {true};
    profile.DeallocateOvuClick(nullptr);
    EXPECT_TRUE(Boxes.Has("Are you sure you want to clear allocated instructor"));
    // The table keeps an emptied number as 0: both mean the waiting list.
    EXPECT_EQ(TbPup->AllocOVU->AsInteger(), 0);
    EXPECT_EQ(profile.eAllocOVULook->Text(), "");
    profile.Folio1->MovePages(2);
    profile.Show();
    Shoot(&profile, "people-profile-pupil-settings");
}

TEST_F(Profiles, DeletingAPupilAsksByItsReferences) {
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    AddLesson(EncodeDate(2025, 3, 12), 600, 60, Amy);
    TFProfilePup profile(DM);
    // Amy has a lesson: two warnings, No to the second keeps her.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    Boxes.Answers = {true, false};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("Confirm operation\x01" "Are you sure you want to delete selected pupil from the database?!"
                          "\r\rReferences found in the diary:\r    Lessons: 1\r    Invoices: 0"));
    EXPECT_TRUE(Boxes.Has("~Please Confirm Deletion"));
    EXPECT_TRUE(TbPup->LocateSID(Amy));
    // Ben has none: one question, then deleted.
    Boxes.Shown.clear();
    ASSERT_TRUE(TbPup->LocateSID(ben));
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("No lessons found for the selected pupil.\rRemove from the database?"));
    EXPECT_TRUE(Boxes.Has("Pupil has been successfully deleted"));
    EXPECT_FALSE(TbPup->LocateSID(ben));
}

} // namespace
} // namespace people_test
