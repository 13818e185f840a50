// The lesson queries of the open diary, the steps through one pupil's lessons with their hints and the
// diary-changes log.

#include "engine/access/vantor_query.h"
#include "face/pops.h"
#include "foundation/fn_paths.h"
#include "lessons_fixture.h"

namespace data_test {
namespace {

// Gives Amy lessons on 10, 12 and 14 June 2024 and Ben one on the 11th, then checks stepping,
// counting and change logging against them. Ben's lesson lies between Amy's first two, so a step
// that starts there shows how a place that is not hers is handled. Step calls the data module and
// gathers its two kinds of answer, the hint and the information box; the date reached is read from
// the grid, which the tests set beforehand.
class PupilLessons : public TLessonsTest {
protected:
    void SetUp() override {
        // The base comes first: the bookings below need the diary and the pupils it prepares.
        TLessonsTest::SetUp();
        First = Book(Amy, 540, 60, EncodeDate(2024, 6, 10));
        Second = Book(Amy, 600, 60, EncodeDate(2024, 6, 12));
        Third = Book(Amy, 660, 60, EncodeDate(2024, 6, 14));
        Bens = Book(Ben, 600, 60, EncodeDate(2024, 6, 11));
    }
    // One step: the hint shown (empty for none) and the information box (empty for none).
    std::pair<std::string, std::string> Step(const AnsiString& lesson, int direction, const AnsiString& pupil) {
        // A marker hint is shown first, so a step that gives no hint reads back as "none" and not
        // as the hint of an earlier step.
        HW->ShowHint("none", hsInfo, 0, false, false);
        Boxes.Shown.clear();
        DM->LocatePupilLessons(lesson, pupil, direction);
        return {std::string(HW->HintText()), Boxes.Shown.empty() ? std::string() : std::string(Boxes.Shown.back())};
    }
    AnsiString First, Second, Third, Bens;
};

TEST_F(PupilLessons, StepsGoThroughThePupilsLessonsInDateOrder) {
    const std::string one = "This is 1 lesson of Amy Pond", two = "This is 2 lesson of Amy Pond",
                      last = "This is 3 and last lesson of Amy Pond", none = "No more lessons found for Amy Pond";
    Main->Grid->SelectedDate = EncodeDate(2024, 6, 11);
    Main->Grid->SelectedTime = THMTime(600);
    // Directions are 0 first, 1 previous, 2 next and 3 last. The number in the hint counts Amy's
    // lessons only, so the 12th is 2 although Ben's lesson comes before it. At either end the step
    // stays on the lesson, repeats its hint and adds the box.
    struct TCase {
        const char* What;
        AnsiString From;
        int Direction;
        std::string Hint, Box;
        TDateTime Shown; // the date the diary went to
    } cases[] = {
        {"first", Second, 0, one, "", EncodeDate(2024, 6, 10)},
        {"last", First, 3, last, "", EncodeDate(2024, 6, 14)},
        {"next", First, 2, two, "", EncodeDate(2024, 6, 12)},
        {"previous", Third, 1, two, "", EncodeDate(2024, 6, 12)},
        {"next on the last", Third, 2, last, none, EncodeDate(2024, 6, 14)},
        {"previous on the first", First, 1, one, none, EncodeDate(2024, 6, 10)},
        {"next from another pupil's lesson on the 11th", Bens, 2, two, "", EncodeDate(2024, 6, 12)},
        {"previous from another pupil's lesson on the 11th", Bens, 1, one, "", EncodeDate(2024, 6, 10)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each step moves the grid, so every case starts again from the 11th at 10:00, the place
        // of Ben's lesson.
        Main->Grid->SelectedDate = EncodeDate(2024, 6, 11);
        Main->Grid->SelectedTime = THMTime(600);
        const auto [hint, box] = Step(c.From, c.Direction, Amy);
        EXPECT_EQ(hint, c.Hint);
        EXPECT_EQ(box, c.Box);
        EXPECT_EQ(Main->Grid->SelectedDate, c.Shown);
    }
    // Past the last lesson from a place after it: only the information.
    Main->Grid->SelectedDate = EncodeDate(2024, 6, 20);
    // The key belongs to no lesson, so the selected 20th gives the place, and nothing of Amy's
    // follows the 14th.
    EXPECT_EQ(Step("L-none", 2, Amy), std::make_pair(std::string("none"), none));
    // A pupil without lessons.
    const AnsiString cat = TbPup->AddPupil("Cat", "Cole");
    EXPECT_EQ(Step("", 0, cat).second, "Cat Cole does not have lessons in this diary");
    // A lesson the diary cannot show gets no hint.
    Main->Grid->ScrollAnswer = false;
    EXPECT_EQ(Step(First, 3, Amy).first, "none");
}

TEST_F(PupilLessons, QueriesCountAPupilsLessonsAndAnInstructorsPupils) {
    // Ben's lesson is left out: three of the four booked.
    EXPECT_EQ(PupilHasLessons(Amy), 3);
    EXPECT_EQ(PupilHasLessons("P-none"), 0);
    EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", "7"), 2) << "both were allocated by their bookings";
    EXPECT_EQ(CountRecordsWhere("Invoices", "AllocOVU", "7"), 0);
    // The query comes back as a bare pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<TVANTORQuery> allocated(OpenAllocatedPupilsQuery(7));
    EXPECT_EQ(allocated->RecordCount(), 2);
    EXPECT_EQ(allocated->FieldByName("Name1")->AsString(), "Amy");
    // The same query object is run again for instructor 8, to whom neither pupil is allocated.
    SetQueryInstructorAndRefresh(allocated.get(), 8);
    EXPECT_TRUE(allocated->IsEmpty());
    std::unique_ptr<TVANTORQuery> active(OpenActivePupilsQuery());
    EXPECT_EQ(active->RecordCount(), 2);
}

TEST_F(PupilLessons, TheChangesLogAppendsOneLinePerChange) {
    const AnsiString changes = NetPath_Changes(SESN->GetDirectory());
    // An empty name gives a dated one. A name without an extension gets .txt, and the .log of the
    // third is replaced by it.
    EXPECT_EQ(DM->GetChangesLogName(""), changes + "2024-06-03.txt");
    EXPECT_EQ(DM->GetChangesLogName("2024-06-03 (copy operation)"), changes + "2024-06-03 (copy operation).txt");
    EXPECT_EQ(DM->GetChangesLogName("received.log"), changes + "received.txt");
    ForceDirectory(changes);
    // The name picks the file, and the lesson's date goes into the line, so both changes land in
    // one file although their dates differ.
    ASSERT_TRUE(DM->LogDiaryChange("2024-06-03 (copy operation)", 600, 0, First, 7, EncodeDate(2024, 6, 17)));
    ASSERT_TRUE(DM->LogDiaryChange("2024-06-03 (copy operation)", 65, 1, Second, 8, EncodeDate(2024, 6, 19)));
    // Fields are date, time, instructor, lesson key and kind of change, separated by dots. 65
    // minutes becomes 01:05 with its zeros kept, and each line ends in a carriage return and line
    // feed.
    EXPECT_EQ(ReadFile(ToOSPath(DM->GetChangesLogName("2024-06-03 (copy operation)"))),
              "2024-06-17.10:00.7." + std::string(First) + ".0\r\n2024-06-19.01:05.8." + std::string(Second) + ".1\r\n");
}

} // namespace
} // namespace data_test
