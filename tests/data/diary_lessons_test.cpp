// The Lessons and Groups tables: post rules, Groups rows kept in step with their lesson, charges and
// payments, the deletion of a whole booking, and the lesson records the week grid reads.

#include "diary_fixture.h"
#include "platform/rtl/dateutils.h"

namespace data_test {
namespace {

const TDateTime kWednesday = EncodeDate(2026, 3, 4);
const TDateTime kSaturday = EncodeDate(2026, 3, 7);

class Lessons : public TDiaryTest {
protected:
    void SetUp() override {
        TDiaryTest::SetUp();
        FixClock(EncodeDate(2026, 3, 2) + EncodeTime(9, 0, 0, 0));
    }
    // A booking of two pupils on Wednesday at 10:00 for an hour.
    void BookTwo() {
        pupilA = AddPupil("Ann", "Able");
        pupilB = AddPupil("Bob", "Baker");
        lesson = AddLesson(kWednesday, 600, 60);
        rowA = AddGroupRow(pupilA, 0);
        rowB = AddGroupRow(pupilB, 1);
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
    }
    int GroupsOf(const AnsiString& lessonSID) {
        TbLsn->LocateSID(lessonSID);
        return Count(TbGrp->DataSet());
    }
    int ChangesNamed(const AnsiString& caption) const {
        int n = 0;
        for (const auto& change : net.Changes) n += change.Caption == caption ? 1 : 0;
        return n;
    }
    AnsiString pupilA, pupilB, lesson, rowA, rowB;
};

TEST_F(Lessons, OpenOnAFreshDiaryWithTheOwnerInstructor) {
    EXPECT_EQ(Count(TbOvu->DataSet()), 1);
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 5);
    EXPECT_EQ(TbOvu->Name1->AsString(), "Ann");
    EXPECT_EQ(ddm.Grid.Lessons, TbLsn->DataSet());
    BookTwo();
    EXPECT_EQ(TbLsn->OvuID->AsInteger(), 5);
    EXPECT_EQ(TbLsn->Status->AsInteger(), 0);
    EXPECT_EQ(Count(TbGrp->DataSet()), 2);
    TbGrp->DataSet()->First();
    EXPECT_EQ(TbGrp->LsnSID->AsString(), lesson);
    EXPECT_EQ(TbGrp->PupName->AsString(), "Ann Able");
}

TEST_F(Lessons, PostClampsTheEndOfTheDayAndSetsNeedUpdate) {
    struct Case {
        int Start, Duration, Stored;
    };
    for (const Case c : {Case{600, 60, 60}, Case{1380, 60, 59}, Case{1410, 60, 29}, Case{1425, 60, 15},
                         Case{1425, 15, 15}}) {
        AddLesson(kWednesday, c.Start, c.Duration);
        EXPECT_EQ(TbLsn->Dura->AsInteger(), c.Stored) << c.Start;
        EXPECT_EQ(TbLsn->Flags->AsInteger() & 2, 2);
    }
    // The bit comes back on every post, also when nothing else changed.
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->Flags->SetAsInteger(1);
    ASSERT_TRUE(TbLsn->Post(true));
    EXPECT_EQ(TbLsn->Flags->AsInteger(), 3);
}

TEST_F(Lessons, MovingALessonRepostsItsGroupsRowsAndACourseChangeDoesNot) {
    BookTwo();
    TbGrp->DataSet()->First();
    const int verBefore = TbGrp->VERField->AsInteger();
    const int lessonVer = TbLsn->VERField->AsInteger();
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->Course->SetAsString("Pass Plus");
    ASSERT_TRUE(TbLsn->Post(true));
    TbGrp->DataSet()->First();
    EXPECT_EQ(TbGrp->VERField->AsInteger(), verBefore);
    EXPECT_EQ(TbLsn->VERField->AsInteger(), lessonVer + 1);

    log.Clear();
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->LsnDate->SetAsDateTime(kSaturday);
    TbLsn->LsnTime->SetAsInteger(540);
    TbLsn->Dura->SetAsInteger(90);
    ASSERT_TRUE(TbLsn->Post(true));
    EXPECT_TRUE(log.Has("forget-month " + std::to_string(int(kWednesday))));
    for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next()) {
        EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), kSaturday);
        EXPECT_EQ(TbGrp->LsnTime->AsInteger(), 540);
        EXPECT_EQ(TbGrp->LsnDura->AsInteger(), 90);
        EXPECT_EQ(TbGrp->LsnOvuID->AsInteger(), 5);
        EXPECT_EQ(TbGrp->VERField->AsInteger(), verBefore + 1);
    }
}

TEST_F(Lessons, AGroupsPostRaisesTheLessonVersionOnce) {
    BookTwo();
    int ver = TbLsn->VERField->AsInteger();
    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->DSAMark->SetAsInteger(2);
    ASSERT_TRUE(TbGrp->Post(true));
    EXPECT_EQ(TbLsn->VERField->AsInteger(), ver + 1);
    EXPECT_EQ(TbLsn->DataSet()->State(), dsBrowse);

    // While the lesson is itself being edited its version rises without a post.
    ver = TbLsn->VERField->AsInteger();
    ASSERT_TRUE(TbLsn->Edit(true));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->DSAMark->SetAsInteger(3);
    ASSERT_TRUE(TbGrp->Post(true));
    EXPECT_EQ(TbLsn->DataSet()->State(), dsEdit);
    EXPECT_EQ(TbLsn->VERField->AsInteger(), ver + 1);
    TbLsn->DataSet()->Cancel();
}

TEST_F(Lessons, ChargeFollowsThePupilsRate) {
    const AnsiString own = AddPupil("Olive", "Own");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString byPostcode = AddPupil("Paul", "Post", "AB12 3CD");
    ddm.Rates[{TDataDmNeighbour::rkLesson, false, "AB12 3CD"}] = {Currency::FromRaw(275000), Currency(33)};
    AddLesson(kWednesday, 600, 90);
    struct Case {
        AnsiString Pupil;
        Currency Charge;
    };
    for (const Case& c : {Case{own, Currency(45)}, Case{byPostcode, Currency::FromRaw(412500)}}) {
        ASSERT_TRUE(TbGrp->AppendNew(true));
        TbGrp->PupSID->SetAsString(c.Pupil);
        EXPECT_EQ(TbGrp->Charge->AsCurrency(), c.Charge);
        ASSERT_TRUE(TbGrp->Post(true));
    }
    // A charge typed after the pupil stays as typed.
    ASSERT_TRUE(TbGrp->AppendNew(true));
    TbGrp->PupSID->SetAsString(own);
    TbGrp->Charge->SetAsCurrency(Currency(20));
    ASSERT_TRUE(TbGrp->Post(true));
    EXPECT_EQ(TbGrp->Charge->AsCurrency(), Currency(20));
}

TEST_F(Lessons, ALessonThatGrowsOrShrinksIsChargedForItsNewLength) {
    const AnsiString own = AddPupil("Olive", "Own");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(35));
    ASSERT_TRUE(TbPup->Post(true));
    // The rows of one lesson: priced at the pupil's rate, typed lower, a chargeback, a subject row.
    lesson = AddLesson(kWednesday, 600, 60);
    const AnsiString priced = AddGroupRow(own, 0);
    const AnsiString typed = AddGroupRow(own, 1);
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbGrp->Post(true));
    const AnsiString chargeback = AddGroupRow(own, 2);
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(10));
    TbGrp->CbSID->SetAsString("E5-1-A-1");
    ASSERT_TRUE(TbGrp->Post(true));
    const AnsiString subject = AddGroupRow(AnsiString(), 3);
    auto chargeOf = [](const AnsiString& row) {
        EXPECT_TRUE(TbGrp->LocateSID(row));
        return std::string(CurrToStr(TbGrp->Charge->AsCurrency()));
    };
    auto setDuration = [&](int minutes) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbLsn->Edit(true));
        TbLsn->Dura->SetAsInteger(minutes);
        ASSERT_TRUE(TbLsn->Post(true));
    };
    ASSERT_EQ(chargeOf(priced), "35");
    struct Step {
        int Minutes;
        const char *Priced, *Typed;
    };
    for (const Step step : {Step{90, "52.5", "45"}, Step{45, "26.25", "22.5"}, Step{60, "35", "30"}}) {
        SCOPED_TRACE(step.Minutes);
        setDuration(step.Minutes);
        EXPECT_EQ(chargeOf(priced), step.Priced);
        EXPECT_EQ(chargeOf(typed), step.Typed);
        EXPECT_EQ(chargeOf(chargeback), "10");
        EXPECT_EQ(chargeOf(subject), "0");
    }
    // Moving the lesson keeps what it costs.
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->LsnTime->SetAsInteger(900);
    TbLsn->LsnDate->SetAsDateTime(kSaturday);
    ASSERT_TRUE(TbLsn->Post(true));
    EXPECT_EQ(chargeOf(priced), "35");

    // A test's fee and a cancelled lesson's charge are not charged by the minute.
    struct Kind {
        const char* What;
        int LsnKind, Status;
    };
    for (const Kind k : {Kind{"test", LsnKindTest, LsnStatusBooked}, Kind{"cancelled", LsnKindLesson, LsnStatusCancelled}}) {
        SCOPED_TRACE(k.What);
        lesson = AddLesson(kWednesday, 780, 60);
        const AnsiString row = AddGroupRow(own);
        ASSERT_TRUE(TbLsn->Edit(true));
        TbLsn->LsnKind->SetAsInteger(k.LsnKind);
        TbLsn->Status->SetAsInteger(k.Status);
        ASSERT_TRUE(TbLsn->Post(true));
        setDuration(120);
        EXPECT_EQ(chargeOf(row), "35");
    }
}

TEST_F(Lessons, PaymentEntryKeepsTheFirstPaymentDate) {
    BookTwo();
    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->IFee->SetText("25");
    EXPECT_EQ(TbGrp->IFee->AsCurrency(), Currency(25));
    EXPECT_EQ(TbGrp->IFeeDate->AsDateTime(), EncodeDate(2026, 3, 2));
    TbGrp->IFeeDate->SetAsDateTime(EncodeDate(2026, 2, 1));
    TbGrp->IFee->SetText("30");
    EXPECT_EQ(TbGrp->IFee->AsCurrency(), Currency(30));
    EXPECT_EQ(TbGrp->IFeeDate->AsDateTime(), EncodeDate(2026, 2, 1));
    // A text that is no amount is refused and the payment stays as it was.
    for (const char* typo : {"abc", "3O", "1.2.3", "12,50"}) {
        EXPECT_THROW(TbGrp->IFee->SetText(typo), EDatabaseError) << typo;
        EXPECT_EQ(TbGrp->IFee->AsCurrency(), Currency(30)) << typo;
        EXPECT_EQ(TbGrp->IFeeDate->AsDateTime(), EncodeDate(2026, 2, 1)) << typo;
    }
    TbGrp->IFee->SetText("1,250.00");
    EXPECT_EQ(TbGrp->IFee->AsCurrency(), Currency(1250));
    TbGrp->IFee->SetText("0");
    EXPECT_TRUE(TbGrp->IFee->IsNull());
    EXPECT_TRUE(TbGrp->IFeeDate->IsNull());
    ASSERT_TRUE(TbGrp->Post(true));
}

TEST_F(Lessons, DeletingABookingRemovesItsRowsAndTellsOnce) {
    Switchboard.Mode = sm_SaveNetRecord;
    ddm.Accounts[5] = "ann@school";
    BookTwo();
    log.Clear();
    net.Changes.clear();
    EXPECT_TRUE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv));
    EXPECT_FALSE(TbLsn->LocateSID(lesson));
    TbGrp->DataSet()->Refresh();
    EXPECT_EQ(Count(LkPUL->DataSet()), 0);
    // Group deletions write no change records; one deletion record names the lesson; one notice.
    ASSERT_EQ(ChangesNamed("Deleted"), 1);
    EXPECT_EQ(net.Changes.size(), std::size_t(1));
    const auto& deleted = net.Changes.back();
    EXPECT_EQ(deleted.NetType, Netrec::ntDelete);
    EXPECT_EQ(deleted.OvuID, "5");
    EXPECT_EQ(deleted.Recipient, "0");
    const AnsiString key = AnsiString("OVU_account\x1C") + "ann@school\x1DSID\x1C" + lesson + "\x1D";
    EXPECT_NE(deleted.Record.find(key), AnsiString::npos);
    int notices = 0;
    for (const std::string& call : log.Calls) notices += call.rfind("notice-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(log.Has("notice-lessons L " + std::to_string(int(kWednesday))));
}

TEST_F(Lessons, ABookingThatCannotGoWhollyStaysWhole) {
    Switchboard.Mode = sm_SaveNetRecord;
    BookTwo();
    struct Case {
        const char* What;
        bool LockSecondRow;
    };
    for (const Case c : {Case{"second Groups row refused", true}, Case{"lesson row refused", false}}) {
        net.Locked.clear();
        net.Locked.insert(c.LockSecondRow ? rowB : lesson);
        net.Changes.clear();
        EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv)) << c.What;
        net.Locked.clear();
        TbLsn->DataSet()->Refresh();
        EXPECT_TRUE(TbLsn->LocateSID(lesson)) << c.What;
        EXPECT_EQ(GroupsOf(lesson), 2) << c.What;
        EXPECT_EQ(ChangesNamed("Deleted"), 0) << c.What;
    }
    EXPECT_TRUE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv));
    EXPECT_EQ(ChangesNamed("Deleted"), 1);
}

TEST_F(Lessons, InvoicedAndChargebackRowsGuardTheDelete) {
    BookTwo();
    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString("I5-1-A-1");
    ASSERT_TRUE(TbGrp->Post(true));
    EXPECT_TRUE(TbLsn->DeleteLesson("L-none", TbGrp, false, TbInv));
    EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv));
    EXPECT_EQ(LastJixError, "Cannot delete invoiced lesson");

    std::vector<AnsiString> asked;
    for (const char* answer : {"#See", "#Abort"}) {
        OnInvoicedLessonQuestion = [&](const AnsiString& html) {
            asked.push_back(html);
            return AnsiString(answer);
        };
        EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, true, TbInv)) << answer;
        EXPECT_EQ(GroupsOf(lesson), 2);
    }
    EXPECT_EQ(asked.size(), std::size_t(2));

    // Chargebacks on both rows: No to the first still asks about the second, and nothing goes.
    for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next()) {
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->Clear();
        TbGrp->CbSID->SetAsString("E5-1-A-1");
        ASSERT_TRUE(TbGrp->Post(true));
    }
    EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv));
    EXPECT_EQ(LastJixError, "Cannot delete chargeback lesson");
    Boxes.Shown.clear();
    Boxes.Answers = {false, true};
    EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, true, TbInv));
    EXPECT_EQ(Boxes.Shown.size(), std::size_t(2));
    EXPECT_EQ(GroupsOf(lesson), 2);

    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString("I5-1-A-1");
    ASSERT_TRUE(TbGrp->Post(true));
    OnInvoicedLessonQuestion = [](const AnsiString&) { return AnsiString("#Del"); };
    Boxes.Answers = {true, true};
    EXPECT_TRUE(TbLsn->DeleteLesson(lesson, TbGrp, true, TbInv));
    OnInvoicedLessonQuestion = nullptr;
    EXPECT_FALSE(TbLsn->LocateSID(lesson));
}

TEST_F(Lessons, LessonRecordsCarryPupilsChargeAndHours) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(30));
    TbPup->MotoCat->SetAsInteger(6);
    TbPup->TelM->SetAsString("07700 900123");
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString earlier = AddLesson(EncodeDate(2026, 2, 25), 600, 60);
    AddGroupRow(pupil);
    const AnsiString monday = AddLesson(EncodeDate(2026, 3, 2), 600, 60);
    AddGroupRow(pupil);
    const AnsiString wednesday = AddLesson(kWednesday, 600, 90);
    AddGroupRow(pupil);
    const AnsiString empty = AddLesson(kWednesday, 900, 60);
    (void)earlier;

    TbLsn->ClearCache();
    TLesson a, b, none;
    ASSERT_TRUE(TbLsn->LocateSID(monday));
    TbLsn->GetLesson(a, true, true, true);
    EXPECT_EQ(a.LsnSID, monday);
    EXPECT_EQ(a.Charge, Currency(30));
    EXPECT_EQ(a.HoursCount, 120);
    ASSERT_EQ(a.Pupils.Count(), 1);
    EXPECT_EQ(GroupItemName(a.Pupils, 0), "Ann Able");
    EXPECT_EQ(GroupItemPupSID(a.Pupils, 0), pupil);
    EXPECT_EQ(a.PupKey, "Ann Able|" + pupil);
    EXPECT_EQ(a.CellPhone, "07700 900123");
    EXPECT_EQ(a.Vehicle, "");
    ASSERT_TRUE(TbLsn->LocateSID(wednesday));
    TbLsn->GetLesson(b, true, true, false);
    EXPECT_EQ(b.HoursCount, 210);
    EXPECT_EQ(b.Charge, Currency(45));
    EXPECT_EQ(b.PupKey, "");
    EXPECT_EQ(TbLsn->RangeQueries(), 1);
    ASSERT_TRUE(TbLsn->LocateSID(empty));
    TbLsn->GetLesson(none, true, true, true);
    ASSERT_EQ(none.Pupils.Count(), 1);
    EXPECT_EQ(GroupItemName(none.Pupils, 0), "<No Pupil>");
    EXPECT_EQ(none.HoursCount, -1);

    // A cancelled lesson without charge is not counted; with a charge it is.
    ASSERT_TRUE(TbLsn->LocateSID(wednesday));
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->Status->SetAsInteger(1);
    ASSERT_TRUE(TbLsn->Post(true));
    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency());
    ASSERT_TRUE(TbGrp->Post(true));
    TbLsn->ClearCache();
    TLesson cancelled;
    TbLsn->GetLesson(cancelled, true, true, false);
    EXPECT_EQ(cancelled.HoursCount, -1);
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(10));
    ASSERT_TRUE(TbGrp->Post(true));
    TbLsn->GetLesson(cancelled, true, true, false);
    EXPECT_EQ(cancelled.HoursCount, 210);
}

// The hours up to a lesson are read along the pupil index without moving the pupil-lessons view; a view
// the index walk cannot read (here a filter) ranges itself as before, to the same count.
TEST_F(Lessons, HoursUpToALessonLeaveThePupilLessonsView) {
    const AnsiString ann = AddPupil("Ann", "Able"), bob = AddPupil("Bob", "Baker");
    for (int start : {540, 660, 900}) {
        AddLesson(kWednesday, start, 45);
        AddGroupRow(ann);
    }
    AddLesson(EncodeDate(2026, 3, 2), 600, 60);
    AddGroupRow(bob);
    const AnsiString later = AddLesson(EncodeDate(2026, 3, 5), 600, 30);
    AddGroupRow(ann, 0);
    AddGroupRow(bob, 1);
    struct Case {
        const char* What;
        bool Filtered;
        int ViewRows; // the view's rows after the count: still Bob's two, or Ann's four up to the lesson
    };
    for (const Case c : {Case{"along the index", false, 2}, Case{"filtered view", true, 4}}) {
        SCOPED_TRACE(c.What);
        TDataSet* view = LkPUL->DataSet();
        view->SetFilter("LsnDura > 0");
        view->SetFiltered(c.Filtered);
        LkPUL->SetPupil(bob);
        TbLsn->ClearCache();
        ASSERT_TRUE(TbLsn->LocateSID(later));
        TLesson lesson;
        TbLsn->GetLesson(lesson, true, true, false);
        // Ann's three Wednesday lessons and this one.
        EXPECT_EQ(lesson.HoursCount, 165);
        EXPECT_EQ(Count(view), c.ViewRows);
        view->SetFiltered(false);
    }
}

// Walked as the week grid walks (links held, the pupils' rows from the week index), the hours of all the
// week's pupils are read together at the first count; each lesson still shows what the count lesson by
// lesson gives: a pupil first in a later lesson, a second pupil of a group, a pupil whose first lesson of
// the week is cancelled without charge (counted from the next one), two lessons of one pupil in a day.
TEST_F(Lessons, HoursOfTheWeekReadTogetherMatchTheCountLessonByLesson) {
    const AnsiString ann = AddPupil("Ann", "Able"), bob = AddPupil("Bob", "Baker"), cat = AddPupil("Cat", "Cole");
    const TDateTime monday = EncodeDate(2026, 3, 2);
    AddLesson(EncodeDate(2026, 2, 20), 600, 60);
    AddGroupRow(ann);
    AddLesson(EncodeDate(2026, 2, 21), 600, 45);
    AddGroupRow(bob);
    AddLesson(EncodeDate(2026, 2, 22), 600, 30);
    AddGroupRow(cat);
    const AnsiString early = AddLesson(monday, 540, 60);
    AddGroupRow(ann);
    const AnsiString late = AddLesson(monday, 720, 90);
    AddGroupRow(ann);
    const AnsiString group = AddLesson(kWednesday, 600, 60);
    AddGroupRow(bob, 0);
    AddGroupRow(ann, 1);
    const AnsiString cancelled = AddLesson(kWednesday - 1, 600, 120);
    AddGroupRow(cat);
    ASSERT_TRUE(TbLsn->LocateSID(cancelled));
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->Status->SetAsInteger(1);
    ASSERT_TRUE(TbLsn->Post(true));
    const AnsiString thursday = AddLesson(kWednesday + 1, 660, 60);
    AddGroupRow(cat);
    const AnsiString friday = AddLesson(kWednesday + 2, 660, 30);
    AddGroupRow(bob);
    // The walk's order: by day and time.
    const std::vector<AnsiString> week = {early, late, cancelled, group, thursday, friday};

    int answers = 0;
    auto walk = [&](bool held) {
        TbLsn->ClearCache();
        TDataSet* lessons = TbLsn->DataSet();
        if (held) lessons->DisableControls();
        std::vector<int> hours;
        for (const AnsiString& sid : week) {
            EXPECT_TRUE(TbLsn->LocateSID(sid));
            TLesson lesson;
            TbLsn->GetLesson(lesson, true, true, false);
            hours.push_back(lesson.HoursCount);
        }
        if (held) lessons->EnableControls();
        answers = TbLsn->WeekHoursAnswers();
        return std::make_pair(hours, TbLsn->RangeQueries());
    };
    const auto oneByOne = walk(false);
    // Ann 60 before, 60 and 90 on Monday; Cat's cancelled Tuesday shows no count; Bob 45 + 60 on Wednesday
    // (Ann second in that group); Cat on Thursday 30 before, the cancelled 120 (its row stays in her
    // lessons) and 60; Bob 30 more on Friday.
    EXPECT_EQ(oneByOne.first, (std::vector<int>{60 + 60, 60 + 60 + 90, -1, 45 + 60, 30 + 120 + 60, 45 + 60 + 30}));
    EXPECT_EQ(oneByOne.second, 3);
    EXPECT_EQ(answers, 0);
    const auto together = walk(true);
    EXPECT_EQ(together.first, oneByOne.first);
    EXPECT_EQ(together.second, oneByOne.second);
    // Ann and Bob from the week's read; Cat, first at the cancelled lesson, counted at Thursday's.
    EXPECT_EQ(answers, 2);
}

// Weeks of many pupils, with more Groups rows than the table's cache holds, walked as the week grid
// walks them and lesson by lesson: every lesson shows what a plain count gives, made from a walk over all the
// pupil-lessons rows (a pupil's first counted lesson of the week: the minutes of all the pupil's rows up to
// it; the pupil's later lessons of that week add their own). Among them are cancelled lessons with and without
// a charge, DNB lessons, second pupils of a group and lessons after the weeks walked.
TEST_F(Lessons, HoursOfLargeWeeksMatchAPlainCountOverTheTable) {
    constexpr int kPupils = 45, kWeeks = 6, kWalked = 4;
    std::vector<AnsiString> pupils;
    for (int p = 0; p < kPupils; ++p) pupils.push_back(AddPupil("P" + IntToStr(p), "Q"));
    struct TBooked {
        AnsiString SID;
        int Day, Time, Dura;
        bool Cancelled;
        Currency Charge;
    };
    std::vector<std::vector<TBooked>> weeks(kWeeks);
    const int firstMonday = int(EncodeDate(2026, 1, 5));
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    for (int w = 0; w < kWeeks; ++w)
        for (int day = 0; day < 7; ++day)
            for (int slot = 0; slot < 6; ++slot) {
                TBooked b{{}, firstMonday + 7 * w + day, 480 + 90 * slot, 30 + 15 * next(6), next(9) == 0, {}};
                b.SID = AddLesson(b.Day, b.Time, b.Dura);
                AddGroupRow(pupils[std::size_t(next(kPupils))], 0);
                if (next(4) == 0) AddGroupRow(pupils[std::size_t(next(kPupils))], 1);
                ASSERT_TRUE(TbLsn->LocateSID(b.SID));
                if (b.Cancelled || next(12) == 0) {
                    ASSERT_TRUE(TbLsn->Edit(true));
                    if (b.Cancelled) TbLsn->Status->SetAsInteger(1);
                    else TbLsn->LsnKind->SetAsInteger(LsnKindDNB);
                    ASSERT_TRUE(TbLsn->Post(true));
                }
                // Every third cancelled lesson keeps a charge, and so still counts.
                if (b.Cancelled && next(3) == 0) {
                    TbGrp->DataSet()->First();
                    ASSERT_TRUE(TbGrp->Edit(true));
                    TbGrp->Charge->SetAsCurrency(Currency(25));
                    ASSERT_TRUE(TbGrp->Post(true));
                    b.Charge = Currency(25);
                }
                weeks[std::size_t(w)].push_back(b);
            }
    int cancelled = 0, charged = 0;
    for (int w = 0; w < kWalked; ++w)
        for (const TBooked& b : weeks[std::size_t(w)]) {
            cancelled += b.Cancelled ? 1 : 0;
            charged += b.Cancelled && b.Charge != Currency() ? 1 : 0;
        }
    ASSERT_GT(charged, 0);
    ASSERT_GT(cancelled, charged);
    // The Groups table holds more than twice what its cache does.
    TVANTORTable* view = LkPUL->DataSet();
    ASSERT_GT(Integer(Count(view)) * view->RecordSize(), 2 * Engine()->MaxTableDataBufferSize());

    // The plain count: every row of the table, walked in the view's own order with no range.
    struct TRow {
        AnsiString Pupil;
        int Day, Time, Dura;
    };
    std::vector<TRow> rows;
    view->CancelRange();
    for (view->First(); !view->Eof(); view->Next())
        rows.push_back({LkPUL->PupSID->AsString(), int(std::floor(LkPUL->LsnDate->AsDateTime())),
                        LkPUL->LsnTime->AsInteger(), LkPUL->LsnDura->AsInteger()});
    auto minutesUpTo = [&](const AnsiString& pupil, int day, int time) {
        int sum = 0;
        for (const TRow& r : rows)
            if (r.Pupil == pupil && std::make_pair(r.Day, r.Time) <= std::make_pair(day, time)) sum += r.Dura;
        return sum;
    };

    for (int w = 0; w < kWalked; ++w) {
        const std::vector<TBooked>& week = weeks[std::size_t(w)];
        for (const bool held : {false, true}) {
            SCOPED_TRACE("week " + std::to_string(w) + (held ? ", links held" : ", lesson by lesson"));
            TbLsn->ClearCache();
            std::map<AnsiString, int> counted;
            if (held) TbLsn->DataSet()->DisableControls();
            for (const TBooked& b : week) {
                EXPECT_TRUE(TbLsn->LocateSID(b.SID));
                TLesson lesson;
                TbLsn->GetLesson(lesson, true, true, false);
                const AnsiString pupil = GroupItemPupSID(lesson.Pupils, 0);
                int expected = -1;
                if (!pupil.empty() && !(b.Cancelled && b.Charge == Currency())) {
                    auto [at, first] = counted.try_emplace(pupil, 0);
                    at->second = first ? minutesUpTo(pupil, b.Day, b.Time) : at->second + b.Dura;
                    expected = at->second;
                }
                EXPECT_EQ(lesson.HoursCount, expected) << "lesson on day " << b.Day << " at " << b.Time;
            }
            if (held) {
                TbLsn->DataSet()->EnableControls();
                // Held, the week's first counts came from the read of all the week's pupils together.
                EXPECT_GT(TbLsn->WeekHoursAnswers(), 0);
            }
        }
    }
}

TEST_F(Lessons, PupilLessonsViewRunsHoursUpToALesson) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    for (int start : {540, 660, 900}) {
        AddLesson(kWednesday, start, 60);
        AddGroupRow(pupil);
    }
    LkPUL->SetPupilUntil(pupil, 660, kWednesday);
    EXPECT_EQ(Count(LkPUL->DataSet()), 2);
    LkPUL->DataSet()->Last();
    EXPECT_EQ(LkPUL->LsnDura->Sum(), 120);
    EXPECT_EQ(LkPUL->Hours->DisplayText(), LkPUL->LsnDura->GetBalanceText());
    EXPECT_FALSE(LkPUL->Hours->DisplayText().empty());
    LkPUL->SetPupil(pupil);
    EXPECT_EQ(Count(LkPUL->DataSet()), 3);
}

} // namespace
} // namespace data_test

namespace data_test {
namespace {

class LessonEdges : public TDiaryTest {};

TEST_F(LessonEdges, DeletionRecordsFollowTheOwner) {
    Switchboard.Mode = sm_SaveNetRecord;
    struct Case {
        const char* What;
        bool Owned;
        bool Known;
        int Records;
    };
    for (const Case c : {Case{"no instructor", false, false, 0}, Case{"unknown account", true, false, 1},
                         Case{"known account", true, true, 1}}) {
        ddm.Accounts.clear();
        if (c.Known) ddm.Accounts[5] = "ann@school";
        ASSERT_TRUE(TbLsn->AppendNew(true));
        TbLsn->LsnDate->SetAsDateTime(EncodeDate(2026, 3, 4));
        TbLsn->LsnTime->SetAsInteger(600);
        TbLsn->Dura->SetAsInteger(60);
        if (!c.Owned) TbLsn->OvuID->Clear();
        ASSERT_TRUE(TbLsn->Post(true));
        const AnsiString lesson = TbLsn->SIDField->AsString();
        net.Changes.clear();
        ASSERT_TRUE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv)) << c.What;
        ASSERT_EQ(int(net.Changes.size()), c.Records) << c.What;
        if (c.Records) {
            EXPECT_EQ(net.Changes[0].Caption, "Deleted");
            EXPECT_EQ(net.Changes[0].Account, c.Known ? "ann@school" : "");
        }
    }
}

TEST_F(LessonEdges, LessonsFollowTheCurrentInstructor) {
    ASSERT_EQ(TbOvu->AddOwnerInstructor(7, "Ian", "Other"), 7);
    AddLesson(EncodeDate(2026, 3, 4), 600, 60);
    EXPECT_EQ(TbLsn->OvuID->AsInteger(), 7);
    ASSERT_TRUE(TbOvu->LocateOvuID(5));
    EXPECT_EQ(Count(TbLsn->DataSet()), 0);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    EXPECT_EQ(Count(TbLsn->DataSet()), 1);
    // A franchise row added under the instructor carries the number too.
    ASSERT_TRUE(TbFra->AppendNew(true));
    EXPECT_EQ(TbFra->OvuID->AsInteger(), 7);
    TbFra->DataSet()->Cancel();
}

TEST_F(LessonEdges, DeletingNeedsTheGroupsLinkedToTheLessons) {
    const AnsiString lesson = AddLesson(EncodeDate(2026, 3, 4), 600, 60);
    TbGrp->LinkToMaster(false);
    Boxes.Shown.clear();
    EXPECT_FALSE(TbLsn->DeleteLesson(lesson, TbGrp, false, TbInv));
    EXPECT_TRUE(Boxes.Has("Error! Cannot delete lessons, Groups Master is null"));
    TbGrp->LinkToMaster(true);
    EXPECT_TRUE(TbLsn->LocateSID(lesson));
}

TEST_F(LessonEdges, ARemovedGroupsRowSendsTheLessonPackage) {
    Switchboard.Mode = sm_SaveNetRecord;
    const AnsiString pupil = AddPupil("Ann", "Able");
    const AnsiString lesson = AddLesson(EncodeDate(2026, 3, 4), 600, 60);
    AddGroupRow(pupil);
    net.Changes.clear();
    log.Clear();
    ASSERT_TRUE(TbGrp->Delete(true));
    ASSERT_EQ(net.Changes.size(), std::size_t(1));
    EXPECT_EQ(net.Changes[0].Key, lesson);
    EXPECT_EQ(net.Changes[0].NetType, Netrec::ntLesson);
    EXPECT_NE(net.Changes[0].Record.find("\x12\x12"), AnsiString::npos);
}

} // namespace
} // namespace data_test
