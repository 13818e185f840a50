#pragma once
// The diary's lesson record as the data layer fills it for the week grid: one booking with its values,
// its pupils (one item per Groups row), its charge, the hours counted for its first pupil and twelve texts
// about that pupil for the information card.

#include <array>

#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

// A time of day in minutes; values assigned from minutes are held within 0..1439.
class THMTime {
public:
    THMTime() = default;
    explicit THMTime(int minutes) { Assign(minutes); }
    THMTime& operator=(int minutes) {
        Assign(minutes);
        return *this;
    }
    int Minutes() const { return fMinutes; }

private:
    void Assign(int minutes) { fMinutes = minutes < 0 ? 0 : (minutes > 1439 ? 1439 : minutes); }
    int fMinutes = 0;
};

// The pupils of a booking: each item is the name, 0x01, the pupil key, 0x02 and the Groups row key.
using TGroupList = TStringList;

void AddGroupItem(TGroupList& list, const AnsiString& name, const AnsiString& pupSID, const AnsiString& grpSID);
AnsiString GroupItemName(const TGroupList& list, int index);
AnsiString GroupItemPupSID(const TGroupList& list, int index);
AnsiString GroupItemGrpSID(const TGroupList& list, int index);

class TLesson {
public:
    AnsiString SID;
    TDateTime Date = 0;
    THMTime Start, TestTime, Duration;
    Word Kind = 0, Flags = 0, Status = 0;
    AnsiString Course, Subject;
    Integer Hours = -1; // minutes counted for the first pupil up to this lesson; -1 not counted
    Currency Charge;
    TGroupList Pupils;
    std::array<AnsiString, 12> PupilTexts;
    // From the Groups rows: the first invoice and chargeback keys met, and the payment kind of the first
    // row that gives one (a row with a released payment counts as prepaid with holding fee, 2).
    AnsiString InvSID, CbSID;
    Word PayKind = 0;
};
