// The money roads' lessons: a day of March 2025 and a lesson booked with the current instructor.
#pragma once

#include "data/dm_tabfun.h"
#include "platform/rtl/dateutils.h"
#include "shell/diary_seam.h"

namespace money_test {

inline TDateTime Day(int day) { return EncodeDate(2025, 3, Word(day)); }

// A booked lesson of the pupil on the day at the start (minutes), an hour long, its pupil row charged;
// empty when it cannot be booked.
inline AnsiString Lesson(const AnsiString& pupil, TDateTime day, int start, double charge) {
    TBooking b;
    b.OvuID = TbOvu->OvuID->AsInteger();
    b.PupSID = pupil;
    b.LsnDate = day;
    b.LsnTime = Word(start);
    b.Dura = 60;
    if (!TbLsn->BookLesson(b) || !TbLsn->LocateSID(b.LsnSID) || !TbGrp->Edit(true)) return AnsiString();
    TbGrp->Charge->SetAsFloat(charge);
    TbGrp->Post(true);
    return b.LsnSID;
}

} // namespace money_test
