// The Instructors and Pupils tables: post rules, the first instructor of a new diary, owners of rows,
// the pupil's rates by source, and what a renamed pupil makes the diary do.

#include <functional>

#include "data/netrec.h"
#include "diary_fixture.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "shell/prnstr.h"

namespace data_test {
namespace {

// Checks what the instructor and pupil tables do to a row when it is posted, renamed, priced, sent
// or deleted. The fixture's diary already holds instructor 5, and most tests edit or add a row and
// read the stored values back from the current row. Rates, accounts and discounts are put into
// maps of the diary context ddm, where the tables look them up. The delete tests wrap the
// BeforeDelete handler to imitate a refusal by the engine. The two dates give a midweek day and a
// weekend day, which the rates tell apart.
const TDateTime kWednesday = EncodeDate(2026, 3, 4);
const TDateTime kSaturday = EncodeDate(2026, 3, 7);

class People : public TDiaryTest {};

TEST_F(People, InstructorPostRules) {
    struct Case {
        int Start, End, StoredStart, StoredEnd;
        const char* Districts;
        const char* Stored;
    };
    // Hours too close together fall back to 480-1020: 540 to 570 is 30 minutes and is replaced,
    // 540 to 600 is an hour and is kept. Districts are split at commas, semicolons and spaces, put
    // in capitals and each closed with a comma, so "ab1 ;ab2" gives "AB1,AB2,". The closing comma
    // of "XY9," adds no empty district.
    for (const Case c : {Case{540, 570, 480, 1020, "ab1 ;ab2", "AB1,AB2,"},
                         Case{540, 600, 540, 600, "ab1, ab2;CD3", "AB1,AB2,CD3,"}, Case{600, 600, 480, 1020, "", ""},
                         Case{480, 1439, 480, 1439, "XY9,", "XY9,"}}) {
        ASSERT_TRUE(TbOvu->Edit(true));
        TbOvu->WkHoursSta->SetAsInteger(c.Start);
        TbOvu->WkHoursEnd->SetAsInteger(c.End);
        TbOvu->WkPoCo->SetAsString(c.Districts);
        // Spaces round the postcode go, the one inside stays. The address likewise loses only its
        // outer line breaks.
        TbOvu->PoCo->SetAsString(" ab12 3cd ");
        TbOvu->Addr->SetAsString("\r\n1 High Street\r\n");
        ASSERT_TRUE(TbOvu->Post(true)) << LastJixError;
        EXPECT_EQ(TbOvu->WkHoursSta->AsInteger(), c.StoredStart) << c.Start << "-" << c.End;
        EXPECT_EQ(TbOvu->WkHoursEnd->AsInteger(), c.StoredEnd);
        EXPECT_EQ(TbOvu->WkPoCo->AsString(), c.Stored);
        EXPECT_EQ(TbOvu->PoCo->AsString(), "AB12 3CD");
        EXPECT_EQ(TbOvu->Addr->AsString(), "1 High Street");
    }
}

TEST_F(People, TheOwnerInstructorComesWithWorkingDefaults) {
    // The fixture has opened the table on a new diary, so the owner's row exists before the test
    // does anything.
    EXPECT_TRUE(TbOvu->LocateOvuID(5));
    EXPECT_EQ(TbOvu->MotoCat->AsInteger(), 66);
    EXPECT_TRUE(TbOvu->OvuActive->AsBoolean());
    EXPECT_FALSE(TbOvu->Con->AsBoolean());
    EXPECT_EQ(TbOvu->ReqHours->AsInteger(), 40);
    EXPECT_EQ(TbOvu->WkDays->AsInteger(), 127);
    EXPECT_EQ(TbOvu->WkHoursSta->AsInteger(), 480);
    EXPECT_EQ(TbOvu->WkHoursEnd->AsInteger(), 1020);
    EXPECT_EQ(TbOvu->LookupName("5"), "Ann Owner");
    // The owner's own row is written without a change record.
    EXPECT_TRUE(net.Changes.empty());

    EXPECT_EQ(TbOvu->AddOwnerInstructor(7, "Ian", "Other"), 7);
    EXPECT_EQ(TbOvu->LookupName("7"), "Ian Other");
    // A failed search leaves the current row alone: it is still 7, the instructor just added.
    EXPECT_FALSE(TbOvu->LocateOvuID(0));
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 7);
    EXPECT_TRUE(TbOvu->LocateOvuID(5));
    EXPECT_EQ(TbOvu->Name2->AsString(), "Owner");

    // Reopened with rows, the table adds no second owner.
    TbOvu->CloseTable();
    ASSERT_TRUE(TbOvu->Open(true, ""));
    EXPECT_EQ(Count(TbOvu->DataSet()), 2);
}

TEST_F(People, OwnersOfRowsComeFromTheirInstructorNumbers) {
    ddm.Accounts[5] = "ann@school";
    AnsiString account, ovuID;
    TbOvu->GetNetOwner(account, ovuID);
    EXPECT_EQ(account, "ann@school");
    EXPECT_EQ(ovuID, "5");
    EXPECT_EQ(TbOvu->GetCurrentAccount(), "ann@school");
    AddPupil("Ann", "Able");
    TbPup->GetNetOwner(account, ovuID);
    // A new pupil is not allocated to an instructor, which is reported as "0".
    EXPECT_EQ(ovuID, "0");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->AllocOVU->SetAsInteger(9);
    ASSERT_TRUE(TbPup->Post(true));
    TbPup->GetNetOwner(account, ovuID);
    // No account is entered for 9, so the account comes back empty while the number is still
    // given.
    EXPECT_EQ(account, "");
    EXPECT_EQ(ovuID, "9");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Email->SetAsString("ann@example.com");
    ASSERT_TRUE(TbPup->Post(true));
    EXPECT_NE(TbPup->GetEmailAddress().find("ann@example.com"), AnsiString::npos);
}

TEST_F(People, PupilPostRules) {
    struct Case {
        const char* First;
        const char* Last;
        const char* StoredFirst;
        const char* StoredLast;
    };
    // Only the first letter is raised and the rest is left as typed: "aNN" becomes "ANN" and
    // "mcdonald" becomes "Mcdonald". A first name that is empty or only spaces is stored as "[No
    // name]", while an empty last name stays empty.
    for (const Case c : {Case{"ann", "mcdonald", "Ann", "Mcdonald"}, Case{"aNN", "o'brien", "ANN", "O'brien"},
                         Case{"", "smith", "[No name]", "Smith"}, Case{"   ", "", "[No name]", ""},
                         Case{"1st", "\xE9clair", "1st", "\xE9clair"}}) {
        ASSERT_TRUE(TbPup->AppendNew(true));
        TbPup->Name1->SetAsString(c.First);
        TbPup->Name2->SetAsString(c.Last);
        TbPup->PoCoPk->SetAsString("ab1 2cd ");
        TbPup->PickAddr->SetAsString("\r\nBack door\r\n");
        ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
        EXPECT_EQ(TbPup->Name1->AsString(), c.StoredFirst) << c.First;
        EXPECT_EQ(TbPup->Name2->AsString(), c.StoredLast);
        EXPECT_EQ(TbPup->PoCoPk->AsString(), "AB1 2CD");
        // Only the pick-up postcode was filled in, so that is the one the rates go by here.
        EXPECT_EQ(TbPup->GetRatePostcode(), "AB1 2CD");
        EXPECT_EQ(TbPup->PickAddr->AsString(), "Back door");
        EXPECT_EQ(TbPup->Status->AsInteger(), 0);
        EXPECT_EQ(TbPup->MotoCat->AsInteger(), 2);
    }
}

TEST_F(People, LessonRatesBySource) {
    // The key is the kind of rate, whether it is for automatic, and the postcode; the value is the
    // midweek rate and then the weekend rate. The empty postcode holds the defaults.
    ddm.Rates[{TDataDmNeighbour::rkLesson, false, ""}] = {Currency(25), Currency(28)};
    ddm.Rates[{TDataDmNeighbour::rkLesson, false, "AB1"}] = {Currency(26), Currency(29)};
    ddm.Rates[{TDataDmNeighbour::rkPassPlus, false, "AB1"}] = {Currency(35), Currency(38)};
    ddm.Rates[{TDataDmNeighbour::rkLesson, true, "AB1"}] = {Currency(31), Currency(34)};
    ddm.Rates[{TDataDmNeighbour::rkTest, false, "AB1"}] = {Currency(62), Currency(75)};
    struct Case {
        const char* What;
        const char* Course;
        int Category;
        int OwnField; // 0 none, 1 MRate, 3 ARate
        Currency Own;
        TDateTime Date;
        Currency Rate;
        const char* Source;
    };
    // An own rate gives the source "N/A", a looked-up rate gives the postcode. An own rate of
    // nought still counts as set, so it is not replaced by the 26 of AB1. On Saturday the own 30
    // does not apply and the weekend rate of 29 is used. Category 6 is 2 and 4 together and is
    // charged as manual: 29, not 34.
    const Case cases[] = {
        {"own midweek", "", 2, 1, Currency(30), kWednesday, Currency(30), "N/A"},
        {"own rate of nought", "", 2, 1, Currency(), kWednesday, Currency(), "N/A"},
        {"no own weekend rate", "", 2, 1, Currency(30), kSaturday, Currency(29), "AB1"},
        {"Pass Plus own midweek", "Pass Plus 6h", 2, 3, Currency(30), kWednesday, Currency(30), "N/A"},
        {"Pass Plus weekend by postcode", "Pass Plus 6h", 2, 3, Currency(30), kSaturday, Currency(38), "AB1"},
        {"pass plus in other letters is not", "pass plus", 2, 0, Currency(), kWednesday, Currency(26), "AB1"},
        {"automatic alone", "", 4, 0, Currency(), kWednesday, Currency(31), "AB1"},
        {"manual and automatic", "", 6, 0, Currency(), kSaturday, Currency(29), "AB1"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TbPup->AppendNew(true));
        TbPup->Name1->SetAsString(c.What);
        TbPup->Course->SetAsString(c.Course);
        TbPup->MotoCat->SetAsInteger(c.Category);
        TbPup->PoCo->SetAsString("AB1");
        // The field is written only when the case has an own rate. Writing a nought for the other
        // cases would count as a rate of nought and hide the looked-up one.
        if (c.OwnField == 1) TbPup->MRate->SetAsCurrency(c.Own);
        if (c.OwnField == 3) TbPup->ARate->SetAsCurrency(c.Own);
        ASSERT_TRUE(TbPup->Post(true));
        AnsiString source;
        EXPECT_EQ(TbPup->GetLessonRateEx(c.Date, source), c.Rate) << c.What;
        EXPECT_EQ(source, c.Source) << c.What;
    }
    // The last pupil added has no own rate. The answer is -1 because nought is a valid rate.
    EXPECT_EQ(TbPup->GetOwnRate(kWednesday), Currency(-1));
    // The hour rate of the diary context: the pupil's, or the manual defaults for an unknown key.
    EXPECT_EQ(ddm.GetHourRate(TbPup->SIDField->AsString(), kSaturday), Currency(29));
    // A key that matches no pupil gets the weekend default of 28, from the entry without a
    // postcode.
    EXPECT_EQ(ddm.GetHourRate("P-unknown", kSaturday), Currency(28));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MotoCat->SetAsInteger(2);
    ASSERT_TRUE(TbPup->Post(true));
    // Saturday takes the second value of the test entry, 75 and not 62.
    EXPECT_EQ(TbPup->GetTestFee(kSaturday), Currency(75));
    ddm.Discounts[{false, 600}] = Currency(5);
    ddm.Discounts[{true, 600}] = Currency(10);
    // The pupil is now in category 2, so the entry marked false applies: 5, not 10. One short of
    // 600 gives no discount.
    EXPECT_EQ(TbPup->GetDiscountPercent(600), Currency(5));
    EXPECT_EQ(TbPup->GetDiscountPercent(599), Currency());
}

TEST_F(People, RenamingAPupilReloadsTheWeekOnce) {
    AddPupil("Ann", "Able");
    // Counted after the pupil is added, so that any load caused by the adding itself does not
    // matter.
    const int loads = ddm.Grid.WeekLoads;
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->TelH->SetAsString("01632 960000");
    ASSERT_TRUE(TbPup->Post(true));
    // A new telephone number must not reload the week; only the name below does, and once.
    EXPECT_EQ(ddm.Grid.WeekLoads, loads);
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Name2->SetAsString("Baker");
    ASSERT_TRUE(TbPup->Post(true));
    EXPECT_EQ(ddm.Grid.WeekLoads, loads + 1);
    EXPECT_EQ(TbPup->LookupName(TbPup->SIDField->AsString()), "Ann Baker");
}

// A picture goes with its pupil or instructor, and only then: a delete refused after its before-delete
// rules ran (as the engine refuses a row another computer holds) keeps both the row and its pictures.
TEST_F(People, PicturesAreDeletedOnlyWithTheirRow) {
    const AnsiString sid = AddPupil("Ann", "Able");
    // A second instructor is added for the deletion, so the diary's owner stays.
    ASSERT_EQ(TbOvu->AddOwnerInstructor(9, "Bob", "Baker"), 9);
    struct TCase {
        TTableBase* Table;
        std::vector<TImageField*> Pictures;
        std::function<bool()> Locate;
    };
    const TCase cases[] = {
        {TbPup, {TbPup->Img}, [&] { return TbPup->LocateSID(sid); }},
        {TbOvu, {TbOvu->Img, TbOvu->ImgCar}, [] { return TbOvu->LocateOvuID(9); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table->TableName());
        ASSERT_TRUE(c.Locate());
        ASSERT_TRUE(c.Table->Edit(true));
        for (TImageField* field : c.Pictures) field->SetAsString("png");
        ASSERT_TRUE(c.Table->Post(true)) << LastJixError;
        std::vector<AnsiString> pictures;
        for (TImageField* field : c.Pictures) {
            // The test writes the picture files itself, under the names the fields give for the
            // posted row, so there is something on disk to lose.
            ForceDirectory(field->GetImagePath());
            pictures.push_back(field->GetFileName());
            const THandle file = FileCreate(pictures.back());
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FileWrite(file, "picture", 7);
            FileClose(file);
        }

        TDataSet* rows = c.Table->DataSet();
        // Keeps a copy of the real handler, both to call it inside the replacement and to put it
        // back.
        const TDataSetNotifyEvent rules = rows->BeforeDelete;
        rows->BeforeDelete = [&](TDataSet* dataSet) {
            // The real rules run first and the refusal follows. Pictures removed by those rules
            // would therefore already be gone, which the checks below would notice.
            rules(dataSet);
            throw EDatabaseError("Record is locked by another user");
        };
        // EXPECT and not ASSERT: an early return here would leave the table with a handler that
        // refers to local variables of this test.
        EXPECT_FALSE(c.Table->Delete(true));
        rows->BeforeDelete = rules;
        EXPECT_TRUE(c.Locate());
        for (const AnsiString& picture : pictures) EXPECT_TRUE(FileExists(picture)) << picture;

        // With the real handler back, the same delete goes through and takes the files with it.
        EXPECT_TRUE(c.Table->Delete(true)) << LastJixError;
        EXPECT_FALSE(c.Locate());
        for (const AnsiString& picture : pictures) EXPECT_FALSE(FileExists(picture)) << picture;
    }
}

// The audit trail holds a deleted record's line only once the delete has been done: a delete the engine
// refuses after the before-delete rules ran (a row another computer holds) writes no line, so a restore
// that replays the trail cannot delete a pupil who is still in the diary.
TEST_F(People, ARefusedDeleteLeavesNoLineInTheAuditTrail) {
    SetAPLO(Audit, true);
    std::vector<AnsiString> written;
    // The hook outlives this function while the list it fills is local, so it is set back to
    // nullptr once the deletes are done.
    Netrec::OnStored = [&](const AnsiString&, const AnsiString& record) { written.push_back(record); };
    const AnsiString sid = AddPupil("Ann", "Able");
    ASSERT_TRUE(TbPup->LocateSID(sid));
    // Drops the lines written while the pupil was added, leaving those of the deletes.
    written.clear();

    TDataSet* rows = TbPup->DataSet();
    const TDataSetNotifyEvent rules = rows->BeforeDelete;
    rows->BeforeDelete = [&](TDataSet* dataSet) {
        rules(dataSet);
        throw EDatabaseError("Record is locked by another user");
    };
    EXPECT_FALSE(TbPup->Delete(true));
    rows->BeforeDelete = rules;
    // The message is evaluated only when the check fails, and then the list has a first element,
    // so front() is not called on an empty list.
    EXPECT_TRUE(written.empty()) << written.front();

    ASSERT_TRUE(TbPup->LocateSID(sid));
    EXPECT_TRUE(TbPup->Delete(true)) << LastJixError;
    Netrec::OnStored = nullptr;
    SetAPLO(Audit, false);
    // One line for two attempts: the refused delete wrote none and the completed one wrote its
    // own, which names the pupil's SID.
    ASSERT_EQ(written.size(), std::size_t(1));
    EXPECT_NE(written[0].find(sid), AnsiString::npos) << written[0];
}

TEST_F(People, RecordsGoToOneInstructorAndNoticesNameTheRow) {
    Switchboard.Mode = sm_SaveNetRecord;
    ddm.Accounts[5] = "ann@school";
    log.Clear();
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->TelM->SetAsString("07700 900000");
    ASSERT_TRUE(TbOvu->Post(true));
    EXPECT_TRUE(log.Has("notice-table T 5"));
    // Drops the record of the telephone edit, so that the one counted next comes from
    // SendRecordTo.
    net.Changes.clear();
    TbOvu->SendRecordTo(12);
    ASSERT_EQ(net.Changes.size(), std::size_t(1));
    EXPECT_EQ(net.Changes[0].Caption, "Instructor Profile");
    // Only the recipient is the number passed in. The number and account in the record remain
    // those of the row, instructor 5.
    EXPECT_EQ(net.Changes[0].Recipient, "12");
    EXPECT_EQ(net.Changes[0].OvuID, "5");
    EXPECT_EQ(net.Changes[0].Account, "ann@school");
    TNetRecord record;
    ASSERT_TRUE(net.ReadNetString(net.Changes[0].Record, record));
    // A record sent on request carries the command 'R'.
    EXPECT_EQ(record.Command, 'R');
}

} // namespace
} // namespace data_test

namespace data_test {
namespace {

TEST_F(People, RecordListingsPutTheirFirstLineOnTop) {
    AddPupil("Ann", "Able");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Mrs->SetAsString("Ms");
    ASSERT_TRUE(TbPup->Post(true));
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->Mrs->SetAsString("Mrs");
    ASSERT_TRUE(TbOvu->Post(true));
    ASSERT_TRUE(TbSch->AppendNew(true));
    TbSch->ScheduleName->SetAsString("Car lease");
    ASSERT_TRUE(TbSch->Post(true));
    struct Case {
        TAuditTable* Table;
        const char* FirstValue;
    };
    // Each table is still on the row posted above, so PrintRecord prints the value set there. The
    // expected text is the field that should head the listing.
    for (const Case c : {Case{TbOvu, "Mrs"}, Case{TbPup, "Ms"}, Case{TbSch, "Car lease"}}) {
        TPrintStrings report;
        c.Table->PrintRecord(&report, ' ');
        ASSERT_GT(report.Count(), 1) << c.Table->TableName();
        // Blank lines at the top are passed over, and the loop ends at the first line with text.
        // If there is none, first stays empty and the check below fails.
        AnsiString first;
        for (int i = 0; i < report.Count() && first.empty(); ++i)
            if (!Trim(report[i]).empty()) first = report[i];
        EXPECT_NE(first.find(c.FirstValue), AnsiString::npos) << c.Table->TableName() << ": " << first;
    }
}

} // namespace
} // namespace data_test
