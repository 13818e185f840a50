// The diary's texts, and the loading of its cursors and icons.

#include "diary/diarydef.h"

#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

const char* const rsWeekdayOutOfRange = "Weekday outside of range";
const char* const rsTimeIsInvalid = "Time is invalid";
const char* const rsErrorsFound = "%d error(s) found";
// The first %s takes the date and the second the time; the arguments must keep this order.
const char* const rsDeleteLesson =
    "Are you sure you want to delete selected lesson?\rDate: %s\rTime: %s\rPlease Confirm!";
const char* const rsMoveLesson = "Move lesson from:\n%s - %s\nTo:\n%s - %s";
const char* const rsSelectPupil = "-^Please select pupil";
const char* const rsDblBookCaption = "Double Bookings - (Press Esc key to exit)";
const char* const rsBookTestOn = "%sBook Test on %s";
const char* const rsBookTestFor = "%sfor %s";
const char* const rsBuiltInTestTimes = "08:20\r\n09:17\r\n10:24\r\n11:21\r\n12:48\r\n13:45\r\n14:42\r\n15:39";
const char* const rsHeaderDateFormats = "d mmm yy\r\nd mmm yyyy\r\nd mmmm yyyy\r\nmmm d, yy\r\nmmm d, yyyy\r\n"
                                        "mmmm d, yyyy\r\ndd/mm/yyyy\r\nmm/dd/yyyy\r\ndd.mm.yyyy\r\nyyyy-mm-dd";

// The assets are registered on the first call even when there is no Screen yet. A later call can
// then still load the cursors, and it skips those the screen already has.
void InitDiaryDefinitions() {
    static bool registered = false;
    if (!registered) {
        RegisterDiaryAssets();
        registered = true;
    }
    if (!Screen) return;
    for (int number : {crSeriesBooking, crSeriesBookingCtrl, crSeriesDNB, crSeriesDNBCtrl})
        if (!Screen->HasCursor(number)) Screen->SetCursors(number, "cursors/" + IntToStr(number) + ".cur");
}

// The caller owns the bitmap and must delete it. When loading throws, the half-made bitmap is
// deleted here and null is returned, so callers have to test the result before drawing.
TBitmap* LoadDiaryIcon(int number) {
    auto* icon = new TBitmap();
    try {
        icon->LoadFromResourceName(IntToStr(number));
    } catch (const Exception&) {
        delete icon;
        return nullptr;
    }
    icon->SetTransparent(true);
    return icon;
}
