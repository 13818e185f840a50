// The booking road and the lesson operations on a real diary: what a booking request writes, the
// instructor it lands on, its pupil's allocation and prepaid hint, one notice after success only, a
// failing pupil row that leaves nothing written; moving, locking, cancelling, the overlap test of both
// overlap operations and re-sending a period.

#include "lessons_fixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/druid.h"
#include "face/pops.h"
#include "foundation/ini.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_period.h"

namespace data_test {
namespace {

class Booking : public TLessonsTest {
protected:
    // Sets a pupil's course and allocation.
    static void SetPupil(const AnsiString& key, const AnsiString& course, int alloc) {
        ASSERT_TRUE(TbPup->LocateSID(key));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->Course->SetAsString(course);
        TbPup->AllocOVU->SetAsInteger(alloc);
        ASSERT_TRUE(TbPup->Post(true));
    }
};

TEST_F(Booking, ARequestBecomesItsLessonRowWithItsPupil) {
    Lif->wStr("Diary", "DefaultCourse", "Standard");
    const AnsiString cat = TbPup->AddPupil("Cat", "Course");
    SetPupil(cat, "Pass Plus", 5);
    SetPupil(Amy, "", 0);
    struct TCase {
        const char* What;
        AnsiString Pupil;
        const char* Course;
        const char* Centre;
        int Kind;
        const char* WrittenCourse;
        const char* Subject;
        int Pupils;
        int AllocAfter; // of the pupil, -1 for none
    } cases[] = {
        {"do-not-book period", "D", "", "", 2, "Standard", "", 0, -1},
        {"do-not-book period with a course", "D", "Office", "", 2, "Office", "", 0, -1},
        {"driving test", cat, "Novice", "Leeds North", 1, "", "Leeds North", 1, 5},
        {"lesson with a course", Amy, "Refresher", "", 0, "Refresher", "", 1, 7},
        {"lesson of a pupil with a course", cat, "", "", 0, "Pass Plus", "", 1, 5},
        {"lesson of a pupil without a course", Amy, "", "", 0, "Standard", "", 1, 7},
    };
    int start = 480;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TBooking b = Request(c.Pupil, start += 60);
        b.Course = c.Course;
        b.TestCentre = c.Centre;
        b.TestTime = Word(start + 30);
        ASSERT_TRUE(TbLsn->BookLesson(b));
        ASSERT_FALSE(b.LsnSID.empty());
        ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
        EXPECT_EQ(TbLsn->OvuID->AsInteger(), 7);
        EXPECT_EQ(TbLsn->LsnKind->AsInteger(), c.Kind);
        EXPECT_EQ(TbLsn->Course->AsString(), c.WrittenCourse);
        EXPECT_EQ(TbLsn->Subject->AsString(), c.Subject);
        EXPECT_EQ(TbLsn->LsnTime->AsInteger(), start);
        EXPECT_EQ(TbLsn->Dura->AsInteger(), 60);
        EXPECT_EQ(TbLsn->TestTime->AsInteger(), c.Kind == 1 ? start + 30 : 0);
        EXPECT_EQ(TbGrp->DataSet()->RecordCount(), c.Pupils);
        if (c.Pupils == 1) {
            EXPECT_EQ(TbGrp->PupSID->AsString(), c.Pupil);
            EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), kMonday);
        }
        if (c.AllocAfter >= 0) {
            ASSERT_TRUE(TbPup->LocateSID(c.Pupil));
            EXPECT_EQ(TbPup->AllocOVU->AsInteger(), c.AllocAfter);
        }
        EXPECT_FALSE(TbLsn->InBulkUpdate());
        EXPECT_FALSE(TbGrp->InBulkUpdate());
    }
    EXPECT_EQ(CountRecordsWhere("Lessons", "OvuID", "7"), 6);
    EXPECT_EQ(AllRows("Groups"), 4);
}

TEST_F(Booking, TheBookingLandsOnItsOwnInstructorOrNowhere) {
    TBooking b = Request(Amy);
    b.OvuID = 8;
    ASSERT_TRUE(TbLsn->BookLesson(b));
    EXPECT_EQ(TbOvu->CurrentOvuID(), 8);
    ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
    EXPECT_EQ(TbLsn->OvuID->AsInteger(), 8);
    // A number no instructor has books nothing, not even on the first instructor.
    const int before = AllRows("Lessons");
    Boxes.Shown.clear();
    b = Request(Amy);
    b.OvuID = 99;
    EXPECT_FALSE(TbLsn->BookLesson(b));
    EXPECT_TRUE(Boxes.Has("Cannot find instructor"));
    EXPECT_EQ(AllRows("Lessons"), before);
    // A diary without instructors asks for one.
    for (TbOvu->DataSet()->First(); !TbOvu->DataSet()->IsEmpty();) ASSERT_TRUE(TbOvu->Delete(true));
    b = Request(Amy);
    b.OvuID = 0;
    EXPECT_FALSE(TbLsn->BookLesson(b));
    EXPECT_TRUE(Boxes.Has("Please select an instructor"));
}

// A booking takes two keys (the lesson's and the pupil row's): their counters reach the disk in one flush
// before the commit, also when the booking fails after taking them; a flush that fails stores nothing.
TEST_F(Booking, TheKeysOfABookingReachTheDiskInOneFlushBeforeItsCommit) {
    ASSERT_TRUE(Druid);
    const std::function<bool(const std::vector<THandle>&)> flush = Druid->FlushFiles;
    int flushes = 0;
    std::vector<std::string> flushed; // the names of the files of the first flush
    const auto names = [](const std::vector<THandle>& h) {
        std::vector<std::string> found;
        for (const THandle file : h) {
            char path[1024] = {};
            (void)!::readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path, sizeof path - 1);
            found.push_back(std::filesystem::path(path).filename().string());
        }
        return found;
    };
    // The flushes of the keys: those of the counter file (a post's own audit line and change record
    // outside a transaction go through the same routine).
    const auto ofKeys = [&](const std::vector<THandle>& h) {
        const std::vector<std::string> found = names(h);
        return std::find(found.begin(), found.end(), std::string(Druid->CounterFileName())) != found.end();
    };
    Druid->FlushFiles = [&](const std::vector<THandle>& h) {
        if (ofKeys(h) && ++flushes == 1) flushed = names(h);
        return flush(h);
    };
    SetPupil(Amy, "", 7);
    TBooking b = Request(Amy, 480);
    ASSERT_TRUE(TbLsn->BookLesson(b));
    EXPECT_EQ(flushes, 1);
    // The audit lines of the lesson and of its pupil row join the keys' flush.
    ASSERT_EQ(flushed.size(), 3u);
    EXPECT_EQ(flushed[0], std::string(Druid->CounterFileName()));
    for (std::size_t i = 1; i < flushed.size(); ++i)
        EXPECT_EQ(std::filesystem::path(flushed[i]).extension(), ".audit") << flushed[i];
    // A pupil allocated from the waiting list by the booking: its audit line joins them.
    SetPupil(Ben, "", 0);
    flushes = 0;
    b = Request(Ben, 540);
    ASSERT_TRUE(TbLsn->BookLesson(b));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(flushed.size(), 4u) << ::testing::PrintToString(flushed);
    flushes = 1;

    const int lessons = AllRows("Lessons"), groups = AllRows("Groups");
    TDataSet* grp = TbGrp->DataSet();
    const TDataSetNotifyEvent saved = grp->BeforePost;
    grp->BeforePost = [](TDataSet*) { throw Exception("The disk is full"); };
    b = Request(Amy, 600);
    EXPECT_FALSE(TbLsn->BookLesson(b));
    grp->BeforePost = saved;
    EXPECT_EQ(flushes, 2) << "the keys a failed booking took stay taken";

    Boxes.Shown.clear();
    Druid->FlushFiles = [&](const std::vector<THandle>& h) {
        if (ofKeys(h)) ++flushes;
        return false;
    };
    b = Request(Amy, 720);
    EXPECT_FALSE(TbLsn->BookLesson(b));
    Druid->FlushFiles = flush;
    EXPECT_EQ(flushes, 3);
    EXPECT_EQ(AllRows("Lessons"), lessons);
    EXPECT_EQ(AllRows("Groups"), groups);
    EXPECT_FALSE(Boxes.Shown.empty());

    // A key taken outside a transaction goes to disk at once.
    Druid->FlushFiles = [&](const std::vector<THandle>& h) {
        if (ofKeys(h)) ++flushes;
        return flush(h);
    };
    AnsiString key;
    ASSERT_NE(Druid->MakeRecordID(1, 'X', key), 0);
    EXPECT_EQ(flushes, 4);
    Druid->FlushFiles = flush;
}

// A pupil on the waiting list is allocated in the booking's transaction, so a failed booking leaves the
// pupil waiting too.
TEST_F(Booking, AFailingPupilRowLeavesNothingWrittenAndNothingSent) {
    Book(Ben, 480);
    SetPupil(Amy, "", 0);
    const int lessons = AllRows("Lessons"), groups = AllRows("Groups");
    Net.Log.clear();
    TDataSet* grp = TbGrp->DataSet();
    const TDataSetNotifyEvent saved = grp->BeforePost;
    grp->BeforePost = [](TDataSet*) { throw Exception("The disk is full"); };
    TBooking b = Request(Amy);
    EXPECT_FALSE(TbLsn->BookLesson(b));
    grp->BeforePost = saved;
    EXPECT_EQ(b.LsnSID, "");
    EXPECT_EQ(AllRows("Lessons"), lessons);
    EXPECT_EQ(AllRows("Groups"), groups);
    EXPECT_EQ(Net.Count("change"), 0) << Net.Log.size();
    EXPECT_EQ(Net.Count("notice"), 0);
    EXPECT_FALSE(TbLsn->InBulkUpdate());
    EXPECT_FALSE(TbGrp->InBulkUpdate());
    EXPECT_NE(TbLsn->DataSet()->State(), dsInsert);
    EXPECT_FALSE(TbPup->InBulkUpdate());
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_EQ(TbPup->AllocOVU->AsInteger(), 0) << "the allocation went with the booking";
    EXPECT_NE(TbPup->DataSet()->State(), dsEdit);
    // The next booking goes through, with the pupil's change record, then the lesson's and the two
    // notices after both rows.
    EXPECT_FALSE(Book(Amy).empty());
    ASSERT_GE(Net.Log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(Net.Log.end() - 3, Net.Log.end()),
              (std::vector<std::string>{"change Lesson", "notice L 2024-06-10", "notice G 2024-06-10"}));
    EXPECT_EQ(Net.Count("change Lesson"), 1);
    EXPECT_EQ(Net.Count("change Pupil"), 1) << ::testing::PrintToString(Net.Log);
    EXPECT_EQ(AllRows("Groups"), groups + 1);
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_EQ(TbPup->AllocOVU->AsInteger(), 7);
}

TEST_F(Booking, APrepaidBookingTellsWhatIsLeftUnlessAWindowIsModal) {
    AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(100), Currency(30));
    HW->ShowHint("marker", hsInfo, 0, false, false);
    TBooking b = Request(Amy);
    ASSERT_TRUE(TbLsn->BookLesson(b));
    EXPECT_EQ(b.PayKind, 1);
    EXPECT_EQ(Text(b.Charge), "30");
    EXPECT_EQ(Text(b.Balance), "70");
    EXPECT_EQ(HW->HintText(), ValToMoney(Currency(70)) + " left in prepaid lessons for pupil Amy Pond");
    ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
    EXPECT_EQ(TbGrp->PayKind->AsInteger(), 1);
    EXPECT_EQ(TbGrp->InvSID->AsString(), b.InvSID);

    HW->ShowHint("marker", hsInfo, 0, false, false);
    TForm modal(Application);
    bool booked = false;
    AnswerNextModal([&](TCustomForm* form) {
        TBooking inner = Request(Amy, 720);
        booked = TbLsn->BookLesson(inner);
        form->SetModalResult(mrOk);
    });
    modal.ShowModal();
    EXPECT_TRUE(booked);
    EXPECT_EQ(HW->HintText(), "marker");
}

TEST_F(Booking, ABookingThatWouldReachMidnightKeepsTheRestOfItsDayAndIsChargedForThat) {
    ASSERT_TRUE(TbPup->LocateSID(Ben));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(35));
    TbPup->WRate->SetAsCurrency(Currency(35));
    ASSERT_TRUE(TbPup->Post(true));
    AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(100), Currency(30));
    struct TCase {
        const char* What;
        AnsiString Pupil;
        int Start, Duration;
        Currency PricedAt; // the rate of a booking priced by its caller; -1: priced by the booking
        int Stored;
        const char* Charge;
    } cases[] = {
        {"at the pupil's rate", Ben, 1410, 60, Currency(-1), 29, "16.916"},
        {"an hour before midnight", Ben, 1380, 60, Currency(-1), 59, "34.416"},
        {"priced by its caller", Ben, 1350, 120, Currency(40), 89, "59.333"},
        {"from a prepaid invoice", Amy, 1410, 60, Currency(-1), 29, "14.5"},
        {"within the day", Ben, 1320, 60, Currency(-1), 60, "35"},
    };
    TDateTime day = kMonday;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TBooking b = Request(c.Pupil, c.Start, c.Duration, day += 1);
        if (c.PricedAt != Currency(-1)) {
            b.HourRate = c.PricedAt;
            b.Charge = TheFee(c.PricedAt, c.Duration);
        }
        ASSERT_TRUE(TbLsn->BookLesson(b));
        ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
        EXPECT_EQ(TbLsn->Dura->AsInteger(), c.Stored);
        EXPECT_EQ(Text(TbGrp->Charge->AsCurrency()), c.Charge);
        EXPECT_EQ(TbGrp->LsnDura->AsInteger(), c.Stored);
    }
}

TEST_F(Booking, MovingLockingAndCancelling) {
    const AnsiString lesson = Book(Amy, 600);
    TBooking t = Request(Ben, 780, 90);
    t.TestCentre = "Leeds";
    ASSERT_TRUE(TbLsn->BookLesson(t));

    const TDateTime tuesday = kMonday + 1;
    EXPECT_TRUE(TbLsn->MoveLesson(lesson, 840, tuesday));
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), tuesday);
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 840);
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 60);
    EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), tuesday) << "the pupil row follows its lesson";
    EXPECT_EQ(TbGrp->LsnTime->AsInteger(), 840);
    EXPECT_FALSE(TbLsn->MoveLesson(t.LsnSID, 900, tuesday));
    EXPECT_TRUE(Boxes.Has("Cannot move driving test\nPlease edit manually"));
    EXPECT_FALSE(TbLsn->MoveLesson("L-none", 900, tuesday));

    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    const int flags = TbLsn->Flags->AsInteger();
    TbLsn->SetLocked(true);
    EXPECT_TRUE(TbLsn->IsLocked());
    EXPECT_EQ(TbLsn->Flags->AsInteger(), flags | 1) << "the other bits stay";
    TbLsn->SetLocked(false);
    EXPECT_FALSE(TbLsn->IsLocked());

    TLesson record;
    record.LsnSID = lesson;
    TbLsn->ToggleCancelled(&record);
    EXPECT_EQ(record.Status, 1);
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    EXPECT_EQ(TbLsn->Status->AsInteger(), 1);
    TbLsn->ToggleCancelled(&record);
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    EXPECT_EQ(TbLsn->Status->AsInteger(), 0);
    TbLsn->ToggleCancelled(nullptr);
}

// A lesson moved to a day of another rate is charged at the pupil's rate of its new day, where its charge
// was what the old day's rate gave; a charge set by hand and a move between days of one rate stay.
TEST_F(Booking, AMovedLessonTakesTheRateOfItsNewDay) {
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(35));
    TbPup->WRate->SetAsCurrency(Currency(38));
    ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    const TDateTime sunday = kMonday + 6, nextMonday = kMonday + 7;
    struct TCase {
        const char* What;
        TDateTime From, To;
        int Minutes;
        const char* ByHand; // a charge typed over the priced one, or nullptr
        const char *Booked, *Moved;
    };
    const TCase cases[] = {
        {"Sunday to Monday", sunday, nextMonday, 60, nullptr, "38", "35"},
        {"Monday to Sunday", kMonday, sunday, 60, nullptr, "35", "38"},
        {"ninety minutes, Sunday to Monday", sunday, nextMonday, 90, nullptr, "57", "52.5"},
        {"Monday to Tuesday", kMonday, kMonday + 1, 60, nullptr, "35", "35"},
        {"a charge set by hand", sunday, nextMonday, 60, "30", "30", "30"},
    };
    int start = 480;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        start += 120;
        const AnsiString lesson = Book(Amy, start, c.Minutes, c.From);
        ASSERT_FALSE(lesson.empty());
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        if (c.ByHand) {
            ASSERT_TRUE(TbGrp->Edit(true));
            TbGrp->Charge->SetAsCurrency(StrToCurr(c.ByHand));
            ASSERT_TRUE(TbGrp->Post(true));
        }
        EXPECT_EQ(Text(TbGrp->Charge->AsCurrency()), c.Booked);
        ASSERT_TRUE(TbLsn->MoveLesson(lesson, start, c.To));
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), c.To);
        EXPECT_EQ(Text(TbGrp->Charge->AsCurrency()), c.Moved);
    }
}

TEST_F(Booking, LockingAllRecordsWritesOnlyTheRowsThatDiffer) {
    const AnsiString a = Book(Amy, 480), b = Book(Ben, 600), c = Book(Amy, 600, 60, kMonday + 40);
    ASSERT_TRUE(TbLsn->LocateSID(b));
    TbLsn->SetLocked(true);
    // The walk starts on b, whose pupil row the Groups table then shows throughout.
    auto version = [](const AnsiString& key) {
        EXPECT_TRUE(TbLsn->LocateSID(key));
        return TbLsn->VERField->AsInteger();
    };
    const int va = version(a), vc = version(c), vb = version(b);
    Main->Grid->SelectedDate = kMonday;
    Main->Grid->SelectedTime = THMTime(600);
    AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrAllRecords); });
    TbLsn->LockLessonsInPeriod(true);
    for (const AnsiString& key : {a, b, c}) {
        ASSERT_TRUE(TbLsn->LocateSID(key));
        EXPECT_TRUE(TbLsn->IsLocked()) << key;
    }
    EXPECT_EQ(version(a), va + 1);
    EXPECT_EQ(version(b), vb) << "already locked: not written";
    EXPECT_EQ(version(c), vc + 1) << "all records, not only the week";
    // Each lesson's pupil row keeps its own lesson's date and time through the walk.
    for (const AnsiString& key : {a, b, c}) {
        ASSERT_TRUE(TbLsn->LocateSID(key));
        EXPECT_EQ(TbGrp->LsnSID->AsString(), key);
        EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), TbLsn->LsnDate->AsDateTime()) << key;
        EXPECT_EQ(TbGrp->LsnTime->AsInteger(), TbLsn->LsnTime->AsInteger()) << key;
    }
    EXPECT_EQ(Main->Grid->Calls.back(), "SetTime 600");

    // The week only: from the diary's date for seven days.
    AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrOk); });
    TbLsn->LockLessonsInPeriod(false);
    ASSERT_TRUE(TbLsn->LocateSID(c));
    EXPECT_TRUE(TbLsn->IsLocked());
    ASSERT_TRUE(TbLsn->LocateSID(a));
    EXPECT_FALSE(TbLsn->IsLocked());
    // Cancelled: nothing changes.
    AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrCancel); });
    TbLsn->LockLessonsInPeriod(true);
    ASSERT_TRUE(TbLsn->LocateSID(a));
    EXPECT_FALSE(TbLsn->IsLocked());
}

// One table of spans for both overlap operations: the query on the database and the walk over the
// instructor's lessons answer alike.
TEST_F(Booking, BothOverlapTestsAgree) {
    const AnsiString nine = Book(Amy, 540), noon = Book(Ben, 720);
    TBooking other = Request(Amy, 600);
    other.OvuID = 8;
    ASSERT_TRUE(TbLsn->BookLesson(other));
    Book(Amy, 600, 60, kMonday + 1);
    TbOvu->SelectInstructor(7);
    struct TCase {
        int Start, Duration;
        AnsiString Skip;
        bool Overlaps;
    } cases[] = {
        {600, 60, "", false},  // starts when 09:00-10:00 ends; the other instructor's 10:00 does not count
        {480, 60, "", false},  // ends when it starts
        {570, 60, "", true},   // half over
        {555, 30, "", true},   // inside
        {480, 300, "", true},  // round both
        {540, 60, nine, false}, // its own key skipped
        {540, 60, "", true},   // no key: the lesson itself counts
        {750, 60, nine, true}, // another lesson still counts
        {780, 0, "", false},   // a point at noon's end
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Start) + "+" + std::to_string(c.Duration) + " " + std::string(c.Skip));
        EXPECT_EQ(FindOverlappingLessons(7, c.Skip, kMonday, c.Start, c.Duration, false), c.Overlaps);
        EXPECT_EQ(TbLsn->ListOverlaps(c.Skip, kMonday, THMTime(c.Start), THMTime(c.Duration), false), c.Overlaps);
    }
    (void)noon;
}

// The overlap test reads the lessons as they stand at each ask: a lesson booked, moved or deleted after an
// earlier ask counts, or stops counting, at the next one.
TEST_F(Booking, OverlapsFollowTheLessonsAsTheyChange) {
    TbOvu->SelectInstructor(7);
    EXPECT_FALSE(FindOverlappingLessons(7, "", kMonday, 540, 60, false));
    const AnsiString nine = Book(Amy, 540);
    EXPECT_TRUE(FindOverlappingLessons(7, "", kMonday, 540, 60, false));
    EXPECT_FALSE(FindOverlappingLessons(7, nine, kMonday, 540, 60, false));
    ASSERT_TRUE(TbLsn->MoveLesson(nine, 840, kMonday + 1));
    EXPECT_FALSE(FindOverlappingLessons(7, "", kMonday, 540, 60, false));
    EXPECT_TRUE(FindOverlappingLessons(7, "", kMonday + 1, 870, 60, false));
    ASSERT_NE(TbLsn->DeleteLesson(nine, false), 0);
    EXPECT_FALSE(FindOverlappingLessons(7, "", kMonday + 1, 870, 60, false));
    // Another lesson booked on the same day after the deletion counts.
    Book(Ben, 600);
    EXPECT_TRUE(FindOverlappingLessons(7, "", kMonday, 630, 15, false));
}

// The overlap question: accepting it lets the span through.
class TAcceptingDiary : public TDiaryNeighbour {
public:
    bool AskAcceptOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3, const AnsiString& t4,
                          const AnsiString& t5) override {
        Texts = {std::string(t1), std::string(t2), std::string(t3), std::string(t4), std::string(t5)};
        return Accept;
    }
    std::vector<std::string> Texts;
    bool Accept = true;
};

TEST_F(Booking, AnAcceptedOverlapDoesNotCount) {
    Book(Amy, 540);
    TAcceptingDiary diary;
    InstallDiaryNeighbour(&diary);
    EXPECT_FALSE(FindOverlappingLessons(7, "", kMonday, 570, 60, true));
    EXPECT_EQ(std::vector<std::string>(diary.Texts.begin() + 1, diary.Texts.end()),
              (std::vector<std::string>{"09:00", "10:00", "09:30", "10:30"}));
    diary.Texts.clear();
    EXPECT_FALSE(TbLsn->ListOverlaps("", kMonday, THMTime(570), THMTime(60), true));
    EXPECT_EQ(diary.Texts.size(), 5u);
    diary.Accept = false;
    EXPECT_TRUE(FindOverlappingLessons(7, "", kMonday, 570, 60, true));
    EXPECT_TRUE(TbLsn->ListOverlaps("", kMonday, THMTime(570), THMTime(60), true));
    InstallDiaryNeighbour(nullptr);
}

TEST_F(Booking, ResendingAPeriodCountsTheInstructorAndItsLessons) {
    Book(Amy, 480);
    Book(Ben, 600);
    Book(Amy, 600, 60, kMonday + 30);
    Switchboard.Mode = sm_None;
    struct TCase {
        TPeriod Period;
        int Sent;
    } cases[] = {
        {{EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)}, 1},
        {{kMonday, kMonday}, 3},
        {{NullDate, NullDate}, 4},
    };
    for (const TCase& c : cases) {
        Net.Log.clear();
        AnsiString message;
        EXPECT_EQ(TbLsn->Resynchronise(c.Period, message), c.Sent) << message;
        EXPECT_EQ(Net.Count("change"), c.Sent);
        EXPECT_EQ(Switchboard.Mode, sm_None) << "the tracking level comes back";
        EXPECT_FALSE(Main->Grid->LoadingLocked);
    }
    EXPECT_FALSE(TbLsn->DataSet()->Filtered());
}

} // namespace
} // namespace data_test

namespace data_test {
namespace {

// The main window reaches the lesson operations through the data module's neighbour.
TEST_F(Booking, TheMainWindowsCallsReachTheLessonOperations) {
    TDmNeighbour& dm = DmNeighbour();
    TBooking b = Request(Amy);
    ASSERT_EQ(dm.BookLesson(b), 1);
    TLessonMove move;
    move.NewDate = kMonday + 2;
    move.NewTime = 900;
    EXPECT_EQ(dm.MoveLesson(b.LsnSID, &move), 1);
    ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), kMonday + 2);
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 900);
    EXPECT_EQ(dm.MoveLesson(b.LsnSID, nullptr), 0);
    TBooking joined = Request(Ben);
    EXPECT_EQ(dm.AddPupilToLesson(b.LsnSID, joined), 1);
    ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
    dm.SetLocked(true);
    EXPECT_TRUE(dm.IsLocked());
    AnsiString filled;
    dm.FillLessonTemplate("[Duration]", filled);
    EXPECT_EQ(filled, "01:00");
    EXPECT_EQ(dm.DeleteLesson(b.LsnSID, 0), 1);
    EXPECT_FALSE(TbLsn->LocateSID(b.LsnSID));
    EXPECT_EQ(AllRows("Groups"), 0);
}

} // namespace
} // namespace data_test

namespace data_test {
namespace {

TEST_F(Booking, GoingToADateStandsOnItsFirstLesson) {
    const AnsiString late = Book(Amy, 900), early = Book(Ben, 480);
    Book(Amy, 600, 60, kMonday + 1);
    ASSERT_TRUE(TbLsn->LocateSID(late));
    EXPECT_TRUE(TbLsn->GotoDate(kMonday));
    EXPECT_EQ(TbLsn->SIDField->AsString(), late) << "already on the date";
    ASSERT_TRUE(TbLsn->LocateSID(TbLsn->SIDField->AsString()));
    TbLsn->DataSet()->Last();
    EXPECT_TRUE(TbLsn->GotoDate(kMonday));
    EXPECT_EQ(TbLsn->SIDField->AsString(), early);
    EXPECT_FALSE(TbLsn->GotoDate(kMonday + 5));
}

} // namespace
} // namespace data_test
