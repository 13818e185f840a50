// The instructor and pupil operations on an open diary: the current instructor and pupil with the main
// window's bars and icons, instructor numbers, new instructors and pupils, texts, charges and allocation.

#include "data/dm_common.h"
#include "dm_fixture.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "foundation/im.h"
#include "platform/rtl/dateutils.h"
#include "shell/diary_seam.h"

namespace data_test {
namespace {

const TDateTime kFriday = EncodeDate(2024, 6, 7);
const TDateTime kSaturday = EncodeDate(2024, 6, 8);

// Money as text, so that a failure shows the figures.
std::string Text(Currency c) {
    return std::string(CurrToStr(c));
}

class Operations : public TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
    }
    // The number of the instructor whose row the table stands on.
    static int RowOvuID() { return TbOvu->OvuID->AsInteger(); }
    static AnsiString NewPupil(const AnsiString& first, const AnsiString& last,
                               const std::function<void()>& fill = nullptr) {
        const AnsiString key = TbPup->AddPupil(first, last);
        if (fill) {
            EXPECT_TRUE(TbPup->LocateSID(key));
            EXPECT_TRUE(TbPup->Edit(true));
            fill();
            EXPECT_TRUE(TbPup->Post(true)) << LastJixError;
        }
        return key;
    }
};

// A networking neighbour whose Switchboard hands out a fixed temporary number.
class TCounterNet : public TDataNetNeighbour {
public:
    int SWB_GetDummy(int number, const AnsiString&) override {
        Asked = number;
        return Answer;
    }
    int Answer = -1;
    int Asked = 0;
};

TEST_F(Operations, TheNextTemporaryNumberFollowsTheHighestBelowTheLimit) {
    struct TCase {
        std::vector<int> More; // besides the own instructor 1
        bool GlobalCounter;
        int Switchboard;
        int Next;
        const char* Error;
    } cases[] = {
        {{2, 4500}, false, 0, 3, ""},
        {{2000}, false, 0, 0, "The first 2000 numbers are reserved for instructors who do not use Ruvo."},
        {{}, true, 17, 17, ""},
        {{}, true, -1, 0, "Error contacting Diary Switchboard Server. Please try again."},
    };
    TCounterNet net;
    InstallDataNetNeighbour(&net);
    for (const TCase& c : cases) {
        for (int number : c.More) AddInstructorRow(number, "T", IntToStr(number));
        SetINOP(GlobalCounter, c.GlobalCounter);
        net.Answer = c.Switchboard;
        LastJixError.clear();
        EXPECT_EQ(TbOvu->NextFreeInstructorNumber(), c.Next) << c.Next;
        EXPECT_EQ(LastJixError.substr(0, std::string(c.Error).size()), c.Error);
        // The Switchboard is told the highest temporary number in the diary.
        if (c.GlobalCounter) {
            EXPECT_EQ(net.Asked, 2000);
        }
    }
    SetINOP(GlobalCounter, false);
    InstallDataNetNeighbour(nullptr);
}

// An installation whose own number lies above the temporary ones starts its diary with no temporary
// number used: the first is 1.
TEST_F(Operations, AnInstallationWithARegisteredNumberStartsTheCountAtOne) {
    DM->CloseDiary(false, false);
    Installation.OvuID = 4500;
    Boxes.Answers.push_back(true);
    ASSERT_TRUE(DM->CreateAndOpenDiary(MakeDbName("Registered")));
    EXPECT_EQ(TbOvu->CurrentOvuID(), 4500);
    EXPECT_EQ(TbOvu->NextFreeInstructorNumber(), 1);
}

TEST_F(Operations, ANewInstructorWorksEveryDayFromEightToFive) {
    AddInstructorRow(2, "Bob", "Baker");
    const int current = TbOvu->CurrentOvuID();
    EXPECT_EQ(TbOvu->AddInstructor("Cat", "Cole"), 3);
    EXPECT_EQ(TbOvu->CurrentOvuID(), current) << "the caller makes it current";
    ASSERT_TRUE(TbOvu->LocateOvuID(3));
    EXPECT_EQ(TbOvu->GetFullName(), "Cat Cole");
    EXPECT_TRUE(TbOvu->OvuActive->AsBoolean());
    EXPECT_FALSE(TbOvu->Con->AsBoolean());
    EXPECT_EQ(TbOvu->WkDays->AsInteger(), 127);
    EXPECT_EQ(TbOvu->WkHoursSta->AsInteger(), 480);
    EXPECT_EQ(TbOvu->WkHoursEnd->AsInteger(), 1020);
    EXPECT_EQ(TbOvu->ReqHours->AsInteger(), 40);
    EXPECT_EQ(TbOvu->MotoCat->AsInteger(), 66);
    EXPECT_EQ(TbOvu->LookupName("3"), "Cat Cole");

    // A Switchboard number that the diary already has adds nothing.
    TCounterNet net;
    net.Answer = 2;
    InstallDataNetNeighbour(&net);
    SetINOP(GlobalCounter, true);
    EXPECT_EQ(TbOvu->AddInstructor("Dan", "Dale"), 0);
    EXPECT_TRUE(Boxes.Has("Instructor ID already exists"));
    SetINOP(GlobalCounter, false);
    InstallDataNetNeighbour(nullptr);
}

TEST_F(Operations, SelectingAnInstructorFillsTheBarIconsAndDiary) {
    AddInstructorRow(2, "Bob", "Baker");
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->TelM->SetAsString("07700");
    TbOvu->TelH->SetAsString("0161");
    TbOvu->WkPoCo->SetAsString("AB1,AB2");
    TbOvu->WkDays->SetAsInteger(31);
    TbOvu->WkHoursSta->SetAsInteger(540);
    TbOvu->WkHoursEnd->SetAsInteger(960);
    TbOvu->OvuActive->SetAsBoolean(false);
    TbOvu->Con->SetAsBoolean(true);
    ASSERT_TRUE(TbOvu->Post(true));

    Main->Grid->Calls.clear();
    TbOvu->SelectInstructor(2);
    // The operating postcodes as the field shows them, each followed by its comma.
    EXPECT_EQ(Main->OvuCombo->Text(), "[2] Bob Baker (M) 07700 (H) 0161 - AB1,AB2,");
    EXPECT_EQ(Main->Icon("OvuActv")->Hint(), _OvuNotActive);
    EXPECT_EQ(Main->Icon("OvuConn")->Hint(), _OvuIsConnected);
    EXPECT_EQ(Main->Icon("OvuActv")->Picture()->Width(), 16);
    EXPECT_EQ(Main->Grid->Calls, (std::vector<std::string>{"OvuChanged 31 540 960"}));

    // The current instructor again: nothing is redone; forced, it is; an unknown number takes the first.
    Main->OvuCombo->SetText("kept");
    TbOvu->SelectInstructor(2);
    EXPECT_EQ(Main->OvuCombo->Text(), "kept");
    TbOvu->ReselectInstructor();
    EXPECT_EQ(Main->OvuCombo->Text().substr(0, 3), "[2]");
    EXPECT_EQ(Main->Grid->Calls.size(), 2u);
    TbOvu->SelectInstructor(99);
    EXPECT_EQ(TbOvu->CurrentOvuID(), 1);
    EXPECT_EQ(Main->Icon("OvuActv")->Hint(), _OvuIsActive);
    EXPECT_EQ(Main->Icon("OvuConn")->Hint(), _OvuDisconnected);
    // During a bulk update nothing moves.
    TbOvu->BeginUpdate(true);
    TbOvu->SelectInstructor(2);
    TbOvu->EndUpdate(true);
    EXPECT_EQ(TbOvu->CurrentOvuID(), 1);

    // The accounts: the installation's own for its own instructor, none for others or unknown numbers.
    Installation.UserAccount = "ann@school";
    EXPECT_EQ(TbOvu->GetInstructorAccount(1), "ann@school");
    EXPECT_EQ(TbOvu->GetInstructorAccount(2), "");
    EXPECT_EQ(TbOvu->GetInstructorAccount(77), "");
    EXPECT_EQ(DataDmNeighbour().GetInstructorAccount(1), "ann@school");

    // An empty table: no instructor, a blank bar, no working days.
    for (TbOvu->DataSet()->First(); !TbOvu->DataSet()->IsEmpty();) ASSERT_TRUE(TbOvu->Delete(true));
    Main->Grid->Calls.clear();
    TbOvu->SelectInstructor(2);
    EXPECT_EQ(TbOvu->CurrentOvuID(), 0);
    EXPECT_EQ(Main->OvuCombo->Text(), "");
    EXPECT_EQ(Main->Grid->Calls, (std::vector<std::string>{"SetWorkDays 0"}));
}

TEST_F(Operations, SelectingAPupilFillsTheBar) {
    EXPECT_EQ(Main->PupCombo->Text(), "") << "no pupil yet";
    const AnsiString amy = NewPupil("Amy", "Pond", [] {
        TbPup->TelM->SetAsString("07711");
        TbPup->TelH->SetAsString("0151");
    });
    const AnsiString ben = NewPupil("Ben", "Bell");
    EXPECT_EQ(TbPup->CurrentPupSID(), ben) << "a new pupil becomes current";
    TbPup->SelectPupil(amy);
    EXPECT_EQ(Main->PupCombo->Text(), "[" + amy + "] Amy Pond (M) 07711 (H) 0151");
    Main->PupCombo->SetText("kept");
    TbPup->SelectPupil(amy);
    EXPECT_EQ(Main->PupCombo->Text(), "kept");
    // An empty key takes the first row.
    TbPup->SelectPupil("");
    EXPECT_EQ(Main->PupCombo->Text().substr(0, 1), "[");
    EXPECT_FALSE(TbPup->CurrentPupSID().empty());
    // A long name is cut to its field.
    const AnsiString longer = TbPup->AddPupil("Maximiliana-Josephine", "Featherstonehaugh-Smythe");
    ASSERT_TRUE(TbPup->LocateSID(longer));
    EXPECT_EQ(TbPup->Name1->AsString(), "Maximiliana-Josephin");
    EXPECT_EQ(TbPup->Name2->AsString(), "Featherstonehaugh-Sm");
}

TEST_F(Operations, PupilTextsForThePopupAndTheCard) {
    const AnsiString plain = NewPupil("Tom & Jerry", "Cat");
    EXPECT_EQ(TbPup->GetPupilInfoText(plain, true),
              "Pupil:\tTom && Jerry Cat\nStatus:\t" + TbPup->Status->DisplayText() + "\nPhone:\t\nMobile:\t");
    const AnsiString full = NewPupil("Amy", "Pond", [] {
        TbPup->Addr->SetAsString("1 High Street\r\n");
        TbPup->Town->SetAsString("Leeds");
        TbPup->PoCo->SetAsString("LS1 1AA");
        TbPup->PickAddr->SetAsString("School gate\r\n");
        TbPup->PoCoPk->SetAsString("LS2 2BB");
        TbPup->MotoCat->SetAsInteger(4);
    });
    const AnsiString text = TbPup->GetPupilInfoText(full, false);
    EXPECT_EQ(text.find('\t'), AnsiString::npos);
    EXPECT_NE(text.find("\nAddress:\n  1 High Street\n  Leeds\n  LS1 1AA\nPickup:\nSchool gate"), AnsiString::npos)
        << text;
    EXPECT_EQ(TbPup->GetPupilInfoText("P-none", true), "");
    EXPECT_EQ(TbPup->GetPupilInfoText("", true), "");

    TLesson lesson;
    ASSERT_TRUE(TbPup->GetAvatarText(full, lesson));
    EXPECT_EQ(lesson.PupKey, "Amy Pond|" + full);
    EXPECT_EQ(lesson.Postcode, "LS1 1AA");
    EXPECT_EQ(lesson.PickupAddress, "School gate\nLS2 2BB");
    EXPECT_EQ(lesson.Vehicle, "Automatic");
    EXPECT_FALSE(TbPup->GetAvatarText("P-none", lesson));
    EXPECT_EQ(TbPup->GetPupilName(full), "Amy Pond");
    EXPECT_EQ(TbPup->GetPupilName("P-none"), "");
    EXPECT_EQ(TbPup->GetPupilCourse("P-none"), "");
}

// The charge of a booking is cut, not rounded, at the third decimal: a lesson by the pupil's hour rate,
// a driving test by its fixed fee shown as an hour rate; a pupil not found takes the manual defaults of
// the weekday or the weekend.
TEST_F(Operations, BookingChargesFollowTheRatesExactly) {
    const AnsiString thirty = NewPupil("Thirty", "Rate", [] { TbPup->MRate->SetAsCurrency(Currency(30)); });
    const AnsiString ten = NewPupil("Ten", "Rate", [] { TbPup->MRate->SetAsCurrency(Currency(10)); });
    RatesManu->Defaults[rkLesnMidweek] = Currency(26);
    RatesManu->Defaults[rkLesnWeekend] = Currency(29);
    RatesManu->Defaults[rkTestMidweek] = Currency(60);
    RatesManu->Defaults[rkTestWeekend] = Currency(70);
    struct TCase {
        AnsiString Pupil;
        TDateTime Date;
        int Dura;
        const char* Centre;
        const char* Charge;
        const char* HourRate;
    } cases[] = {
        {thirty, kFriday, 90, "", "45", "30"},
        {ten, kFriday, 25, "", "4.166", "10"},
        {"P-none", kFriday, 60, "", "26", "26"},
        {"P-none", kSaturday, 60, "", "29", "29"},
        {"P-none", kFriday, 120, "Leeds", "60", "30"},
        {"P-none", kSaturday, 90, "Leeds", "70", "46.666"},
        {"P-none", kFriday, 0, "Leeds", "60", "0"},
        {thirty, kFriday, 0, "", "0", "30"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Pupil) + " " + std::to_string(c.Dura) + " " + c.Centre);
        TBooking booking;
        booking.PupSID = c.Pupil;
        booking.LsnDate = c.Date;
        booking.Dura = Word(c.Dura);
        booking.TestCentre = c.Centre;
        booking.PayKind = 3;
        booking.InvSID = "I-old";
        const Currency charge = TbPup->ComputeBookingCharge(booking, false);
        EXPECT_EQ(Text(charge), Text(StrToCurr(c.Charge)));
        EXPECT_EQ(Text(booking.Charge), Text(charge));
        EXPECT_EQ(Text(booking.HourRate), Text(StrToCurr(c.HourRate)));
        EXPECT_EQ(booking.PayKind, 0) << "paid in cash";
        EXPECT_EQ(booking.InvSID, "");
    }
    EXPECT_EQ(Text(DataDmNeighbour().GetHourRate(thirty, kFriday)), "30");
}

TEST_F(Operations, AllocationOnlyTakesPupilsFromTheWaitingList) {
    const AnsiString nought = NewPupil("Zero", "Alloc", [] { TbPup->AllocOVU->SetAsInteger(0); });
    const AnsiString empty = NewPupil("Null", "Alloc", [] { TbPup->AllocOVU->Clear(); });
    const AnsiString five = NewPupil("Five", "Alloc", [] { TbPup->AllocOVU->SetAsInteger(5); });
    const struct {
        AnsiString Key;
        int After;
    } cases[] = {{nought, 9}, {empty, 9}, {five, 5}};
    for (const auto& c : cases) {
        TbPup->AllocateIfUnallocated(c.Key, 9);
        ASSERT_TRUE(TbPup->LocateSID(c.Key));
        EXPECT_EQ(TbPup->AllocOVU->AsInteger(), c.After) << c.Key;
    }
    TbPup->AllocateIfUnallocated("", 9);
    TbPup->AllocateIfUnallocated("P-none", 9);
}

} // namespace
} // namespace data_test
