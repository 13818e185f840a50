// The diary's time values and the texts a lesson record gives for hints and cells.

#include "data/dm_lesson.h"

#include <algorithm>
#include <cmath>

#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"

// ---------------------------------------------------------------------------------------------- THMTime

void THMTime::SetMinutes(int minutes) {
    // Cleared before the range checks, so the flag describes this store alone and a good value
    // wipes out an earlier overflow.
    fOutOfRange = false;
    if (minutes >= 1440) {
        minutes = 1439;
        fOutOfRange = true;
    }
    if (minutes < 0) {
        minutes = 0;
        fOutOfRange = true;
    }
    // The narrowing loses nothing, because after the clamps the value is 0..1439. The other
    // members rely on that range.
    fMinutes = SmallInt(minutes);
}

TDateTime THMTime::GetTime() const {
    return EncodeTime(Word(GetHour()), Word(GetMinute()), 0, 0);
}

void THMTime::SetTime(TDateTime dateTime) {
    Word h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(dateTime, h, m, s, ms);
    // Seconds are cut off, not rounded: 09:30:59 stores 570. A decoded time cannot leave the day,
    // so this path never sets the flag.
    SetMinutes(h * 60 + m);
}

int DurationWithinDay(int start, int duration) {
    // 23:00 for 60 minutes (1380 + 60 = 1440) is cut to 59. At 23:50, 30 minutes would leave 9, so
    // 15 is returned and the sum still passes midnight. The 15-minute floor belongs to the cut
    // branch only; a length ending before midnight comes back unchanged.
    return start + duration >= 1440 ? std::max(1439 - start, 15) : duration;
}

AnsiString THMTime::GetText() const {
    return MinutesToHours(fMinutes);
}

void THMTime::SetText(const AnsiString& text) {
    SetMinutes(StrToLongTime(text));
}

// ---------------------------------------------------------------------------------------------- THMPeriod

void THMPeriod::SetSE(int start, int end) {
    fStart.SetMinutes(start);
    fEnd.SetMinutes(end);
    // Works on the clamped ends, so both must be stored first. An end before the start gives
    // duration 0: 10:00 to 09:00 is -60, which clamps.
    fDuration = fEnd - fStart;
}

void THMPeriod::SetSE(const THMTime& start, const THMTime& end) {
    // The minutes are taken out by value before anything is stored, so a caller may pass this
    // period's own Start() or End().
    SetSE(start.Minutes(), end.Minutes());
}

void THMPeriod::SetSD(int start, int duration) {
    fStart.SetMinutes(start);
    fDuration.SetMinutes(duration);
    // Only the end gives way at midnight: 23:30 for 60 minutes ends at 1439 while the duration
    // stays 60. End minus start can therefore be less than the duration.
    fEnd = fStart + fDuration;
}

void THMPeriod::SetSD(const THMTime& start, const THMTime& duration) {
    SetSD(start.Minutes(), duration.Minutes());
}

// ---------------------------------------------------------------------------------------------- kinds

AnsiString BookKindString(int kind) {
    switch (kind) {
    case LsnKindTest: return "Test";
    case LsnKindDNB: return "DNB";
    default: return "Lesson";
    }
}

// ---------------------------------------------------------------------------------------------- TLesson

namespace {

AnsiString MoneyText(Currency value) {
    return ValToMoney(value);
}

AnsiString DateText(TDateTime date) {
    return FormatDateTime(FetchDateFormat(dfSmall), date);
}

} // namespace

void TLesson::Clear() {
    LsnSID.clear();
    LsnDate = 0;
    LsnTime = 0;
    TestTime = 0;
    Dura = 0;
    LsnKind = PayKind = Flags = Status = 0;
    Course.clear();
    HiliteIdx = 0;
    Subject.clear();
    // Zero would be a real count, so "not counted" needs a negative value; GetDrawingText leaves
    // the hours item out on seeing it.
    HoursCount = -1;
    InvSID.clear();
    CbSID.clear();
    Charge = Currency();
    Pupils.Clear();
    for (AnsiString* text : {&PupKey, &HomeTel, &WorkTel, &CellPhone, &Address, &Street, &Town, &County, &Postcode,
                             &PickupAddress, &Vehicle, &ImageFile})
        text->clear();
}

// Copy construction and operator= both end here, so a new field must be added to this list, and to
// Clear, or copies silently lose it.
void TLesson::Assign(const TLesson& o) {
    LsnSID = o.LsnSID;
    LsnDate = o.LsnDate;
    LsnTime = o.LsnTime;
    TestTime = o.TestTime;
    Dura = o.Dura;
    LsnKind = o.LsnKind;
    PayKind = o.PayKind;
    Flags = o.Flags;
    Status = o.Status;
    Course = o.Course;
    HiliteIdx = o.HiliteIdx;
    Subject = o.Subject;
    HoursCount = o.HoursCount;
    InvSID = o.InvSID;
    CbSID = o.CbSID;
    Charge = o.Charge;
    // The argument must be another lesson: given itself, this would empty the list about to be
    // copied. operator= tests for that, but a direct call does not.
    Pupils.Clear();
    for (int i = 0; i < o.Pupils.Count(); ++i) Pupils.Add(o.Pupils[i]);
    PupKey = o.PupKey;
    HomeTel = o.HomeTel;
    WorkTel = o.WorkTel;
    CellPhone = o.CellPhone;
    Address = o.Address;
    Street = o.Street;
    Town = o.Town;
    County = o.County;
    Postcode = o.Postcode;
    PickupAddress = o.PickupAddress;
    Vehicle = o.Vehicle;
    ImageFile = o.ImageFile;
}

void TLesson::WLocked(bool locked) {
    // Only the lock bit changes: unlocking flags 3 leaves 2. The cast is there because the bit
    // operators widen Word to int.
    Flags = Word(locked ? Flags | LsnFlagLocked : Flags & ~LsnFlagLocked);
}

void TLesson::WPdaNeedUpdate(bool need) {
    Flags = Word(need ? Flags | LsnFlagNeedUpdate : Flags & ~LsnFlagNeedUpdate);
}

AnsiString TLesson::GetPupilsStr(int max) const {
    AnsiString result;
    for (int i = 0; i < Pupils.Count(); ++i) {
        // The limit counts list positions, so skipped empty items use it up too. Three names with
        // a limit of 2 give "Ann, Bob...", while exactly two names get no dots.
        if (max > 0 && i >= max) {
            result += "...";
            break;
        }
        if (Pupils[i].empty()) continue;
        // Tests the text built so far, not the index, so an empty first item leaves no leading
        // comma.
        if (!result.empty()) result += ", ";
        result += GroupItemName(Pupils, i);
    }
    return result;
}

AnsiString TLesson::InfoStr(int max) const {
    switch (LsnKind) {
    case LsnKindTest:
        // For a test, LsnTime is the pickup and TestTime the start, and Subject holds the centre,
        // hence labels that differ from a lesson's. The arguments must stay in the order of the
        // labels.
        return Format("Pupil:\t%s\nDate:\t%s\nTest in:\t%s\nPickup:\t%s\nStarts:\t%s\nDuration:\t%s\nCharge:\t%s",
                      {GetPupilsStr(max), DateText(LsnDate), Subject, LsnTime.GetText(), TestTime.GetText(),
                       Dura.GetText(), MoneyText(Charge)});
    case LsnKindDNB:
        return Format("Date:\t%s\nTime:\t%s\nDuration:\t%s\nTo do:\t%s",
                      {DateText(LsnDate), LsnTime.GetText(), Dura.GetText(), Subject});
    default:
        return Format("Pupil:\t%s\nDate:\t%s\nTime:\t%s\nDuration:\t%s\nCourse:\t%s\nSubject:\t%s\nCharge:\t%s",
                      {GetPupilsStr(max), DateText(LsnDate), LsnTime.GetText(), Dura.GetText(), Course, Subject,
                       MoneyText(Charge)});
    }
}

// Builds one line per item in format order, then strips the line ends left at the tail so the cell
// gets no blank last line. An empty value still prints its caption; only an uncounted hours total
// or an unknown item number drops the whole line.
AnsiString TLesson::GetDrawingText(const TCellFormat& format) const {
    AnsiString text;
    for (int i = 0; i < CellFormatItems; ++i) {
        const Integer item = format.Items[i];
        // Zero ends the list rather than skipping a slot: items 2, 0, 6 show the start time only.
        if (item == 0) break;
        const AnsiString& caption = format.Captions[i];
        if (item == 1) {
            text += caption;
            // The caption stands once, before the first name, and each further pupil gets a line
            // without it. Pupils have their own branch because they can fill several lines.
            for (int p = 0; p < Pupils.Count(); ++p) text += GroupItemName(Pupils, p) + "\r\n";
            continue;
        }
        AnsiString value;
        switch (item) {
        case 2: value = LsnTime.GetText(); break;
        case 3: value = TestTime.GetText(); break;
        case 4: value = Dura.GetText(); break;
        case 5: value = Subject; break;
        case 6: value = MoneyText(Charge); break;
        case 7:
            // This continue belongs to the for loop, not the switch, so the caption is left out
            // together with the value.
            if (HoursCount < 0) continue;
            value = MinutesToHours(HoursCount);
            break;
        case 8: value = HomeTel; break;
        case 9: value = WorkTel; break;
        case 10: value = CellPhone; break;
        case 11: value = Address; break;
        case 12: value = Street; break;
        case 13: value = Town; break;
        case 14: value = County; break;
        case 15: value = Postcode; break;
        case 16: value = PickupAddress; break;
        case 17: value = Vehicle; break;
        default: continue;
        }
        // A label ending in a colon stands apart from its value, as the built-in labels do with their
        // blank ("Duration: 01:30"), also when the user typed none after it ("Fee:" gives "Fee: £30.00").
        text += caption + (!caption.empty() && caption.back() == ':' ? " " : "") + value + "\n";
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}
