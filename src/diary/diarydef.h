#pragma once
// The diary's texts and cursors: the message texts the grid shows, the built-in test times and header
// date formats, and the four series booking cursors with the grid's six icons, drawn at build time and
// registered in the program's resources.

#include "platform/rtl/types.h"

class TBitmap;

// Screen cursors of series booking: for a pupil, for a pupil with Ctrl held (the longer lesson), for
// do-not-book periods, and for do-not-book periods with Ctrl held (the whole day).
constexpr int crSeriesBooking = 101;
constexpr int crSeriesBookingCtrl = 102;
constexpr int crSeriesDNB = 103;
constexpr int crSeriesDNBCtrl = 104;

// The icons drawn on bookings (bitmap resources of these names).
constexpr int bmLock = 32001;
constexpr int bmPrepaid = 32002;
constexpr int bmHolding = 32003;
constexpr int bmInvoice = 32004;
constexpr int bmTopup = 32005;
constexpr int bmChargeback = 32006;

// The diary's message texts.
extern const char* const rsWeekdayOutOfRange; // "Weekday outside of range"
extern const char* const rsTimeIsInvalid;     // "Time is invalid"
extern const char* const rsErrorsFound;       // "%d error(s) found"
extern const char* const rsDeleteLesson;      // the delete question: date and time
extern const char* const rsMoveLesson;        // the move question: old date and time, new date and time
extern const char* const rsSelectPupil;       // "-^Please select pupil"
extern const char* const rsDblBookCaption;    // the double-booking chooser's caption
extern const char* const rsBookTestOn;        // "%sBook Test on %s"
extern const char* const rsBookTestFor;       // "%sfor %s"
// The test times offered for a centre without its own ("08:20\r\n09:17 ...").
extern const char* const rsBuiltInTestTimes;
// The day header's date formats, one a line.
extern const char* const rsHeaderDateFormats;

// Puts the icons and the cursor files into the resource registry (drawn at build time).
void RegisterDiaryAssets();
// Registers the assets and loads the four cursors into the screen's cursor table; once per program.
void InitDiaryDefinitions();
// A new copy of one of the six icons, transparent; null when the resource is missing.
TBitmap* LoadDiaryIcon(int number);
