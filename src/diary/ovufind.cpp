// The available-instructor search's lists and rules.

#include "diary/ovufind.h"

#include <algorithm>
#include <cmath>

#include "foundation/fn_dates.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

AnsiString Between(const AnsiString& s, char from, char to) {
    const size_t a = s.find(from);
    if (a == AnsiString::npos) return AnsiString();
    const size_t b = s.find(to, a + 1);
    return s.substr(a + 1, b == AnsiString::npos ? AnsiString::npos : b - a - 1);
}

AnsiString After(const AnsiString& s, char c) {
    const size_t a = s.find(c);
    return a == AnsiString::npos ? AnsiString() : s.substr(a + 1);
}

} // namespace

TVirtualData::TVirtualData() {
    SetDuplicates(dupAccept);
    SetCaseSensitive(false);
    SetSorted(true);
}

TVirtualData::~TVirtualData() {
    Clear();
}

void TVirtualData::Clear() {
    for (int i = 0; i < Count(); ++i) delete static_cast<TAvailableTime*>(Objects(i));
    TStringList::Clear();
}

int TVirtualData::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    switch (SortKind) {
    case skBookings: {
        const int a = StrToIntDef(Between(s1, '|', '='), 0), b = StrToIntDef(Between(s2, '|', '='), 0);
        const int order = a < b ? -1 : a > b ? 1 : 0;
        return Descending ? -order : order;
    }
    case skName: {
        const int order = AnsiCompareText(After(s1, '='), After(s2, '='));
        return Descending ? -order : order;
    }
    default: {
        // Hours compare as text; ascending lists the greatest text first.
        const int order = AnsiCompareText(s1, s2);
        return Descending ? order : -order;
    }
    }
}

void TVirtualData::SetSort(TSortKind kind, bool descending) {
    SortKind = kind;
    Descending = descending;
    SetSorted(false);
    SetSorted(true);
}

bool IsOvuWorkingDay(bool active, int wkDays, TDateTime date) {
    return active && (wkDays & (1 << GetWeekDay(date))) != 0;
}

bool OvuHasCategories(int filter, int categories) {
    return filter == 0 || (categories & filter) == filter;
}

bool OvuOperatesIn(const AnsiString& filter, const AnsiString& postcodes) {
    if (filter.empty()) return true;
    const size_t at = postcodes.find(filter);
    return at != AnsiString::npos && (at == 0 || postcodes[at - 1] == ',');
}

AnsiString GapText(int start, int end) {
    return MinutesToHours(start) + "|" + MinutesToHours(end) + "=" + MinutesToHours(end - start);
}

void AddDayFreeTime(TStrings& rows, TDateTime date, int wkStart, int wkEnd, int minGap,
                    const std::vector<TDayBooking>& bookings) {
    TObject* day = reinterpret_cast<TObject*>(static_cast<intptr_t>(std::floor(date)));
    rows.AddObject(FormatDateTime(Global.DateFormats[dfMedium], date), day);
    if (bookings.empty()) {
        rows.AddObject("!", day);
    } else {
        bool gap = false;
        int p = wkStart;
        for (const TDayBooking& b : bookings) {
            if (b.Cancelled) continue;
            if (b.Start - p >= minGap) {
                rows.AddObject(GapText(p, b.Start), day);
                gap = true;
            }
            p = std::max(p, b.Start + b.Dura);
        }
        if (wkEnd - p >= minGap) {
            rows.AddObject(GapText(p, wkEnd), day);
            gap = true;
        }
        if (!gap) rows.AddObject("#", day);
    }
    rows.AddObject("", day);
}
