// Pictures of the week view for a person to look at: bookings, a double booking, a DNB with and without
// its note, a cancelled lesson, a test; in the "Default" look and in a custom one.

#include "../face/picture.h"
#include "grid_fixture.h"

namespace diary_test {
namespace {

class Gallery : public TGridTest {
protected:
    void FillWeek() {
        Book(Day(10), 540, 60, {"Amy Pond"});
        Book(Day(10), 660, 90, {"Ben Bell", "Cal Cole"});
        Book(Day(11), 600, 60, {"Dora Dean"}).Subject = "Roundabouts";
        Book(Day(11), 600, 60, {"Eve Eden"});
        Book(Day(12), 480, 120, {}, LsnKindDNB).Subject = "Car service";
        Book(Day(12), 720, 60, {}, LsnKindDNB);
        TLesson& test = Book(Day(13), 570, 90, {"Fay Ford"}, LsnKindTest);
        test.Subject = "Leeds North";
        test.TestTime = 630;
        Book(Day(14), 840, 60, {"Gus Gray"}, LsnKindLesson, LsnStatusCancelled).Charge = Currency(35);
        TLesson& locked = Book(Day(14), 600, 60, {"Hal Hart"});
        locked.Flags = LsnFlagLocked;
        locked.PayKind = 1;
        Header->MemoMarks[2] = true;
        Grid->LoadWeekData();
    }
};

TEST_F(Gallery, TheWeekViewInTheDefaultLook) {
    FillWeek();
    Grid->MoveSelected(RowOf(540), 0);
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(Form), "diary-week-default");
    EXPECT_EQ(Grid->LessonsCount, 5);
}

} // namespace
} // namespace diary_test
