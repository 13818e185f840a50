// The main data module's working state: its options, the program's name order, the edit watch of shared
// diaries, the ten bookmarks and the booked-days cache of the calendars.

#include <cmath>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/codeprint.h"
#include "shell/people_seam.h"

namespace {

// The first edit-watch tick comes this long after the edit began; then one every kWatchTick.
constexpr Cardinal kWatchStart = 180000;
// Milliseconds; the tick handler takes 5 seconds off the countdown each time, so the two must
// change together.
constexpr Cardinal kWatchTick = 5000;
// Should stay a multiple of 5, the countdown's step, for the seconds shown to match the real wait.
constexpr int kWatchSeconds = 30;

// The day number of the first day of the date's month: the key of a month in the cache.
Integer MonthKey(TDateTime date) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return Integer(std::floor(EncodeDate(year, month, 1)));
}

} // namespace

// ---------------------------------------------------------------------------------------------- options

void TDM_Base::ExchangeOptions(bool read) {
    if (!Lif) return;
    // One list of keys serves both directions, so loading and saving cannot drift apart. The
    // section follows Name(), so a module with another name uses other entries.
    const AnsiString section = Name();
    Lif->rwBool(read, section, "Sort", OrderBy, false);
    Lif->rwBool(read, section, "SchedulesON", SchedulesON, false);
    Lif->rwBool(read, section, "ScheduleLog", ScheduleLog, false);
    Lif->rwBool(read, section, "TMSO", ScheduleOffHere, true);
    Lif->rwCol(read, section, "ImgFrame", ImgFrame, 0x00C0C0C0);
}

// ---------------------------------------------------------------------------------------------- name order

AnsiString TDM_Base::GetNameOrderFields() {
    return GetNameOrder() == 1 ? "Name2;Name1" : "Name1;Name2";
}

void TDM_Base::SetNameOrder(int order) {
    // Any order but 1 counts as the other order, so going from 0 to 2 changes nothing and returns
    // here.
    if ((order == 1) == OrderBy) return;
    TAutoBusy busy(crHourGlass);
    OrderBy = order == 1;
    // With no diary open only the option changes; the tables must not be touched.
    if (!IsDiaryOpen()) return;
    // Both current rows are noted before the index change, because the reselecting and lookup
    // building below may move them.
    const int ovuID = TbOvu->CurrentOvuID();
    const AnsiString pupSID = TbPup->CurrentPupSID();
    const int index = order == 1 ? 1 : 0;
    Dat::SetIndexFieldNames(TbOvu->DataSet(), index);
    Dat::SetIndexFieldNames(TbPup->DataSet(), index);
    TbOvu->ReselectInstructor();
    TbPup->ReselectPupil();
    if (DMF) {
        DMF->ApplyOvuNameOrder();
        DMF->ApplyPupNameOrder();
    }
    if (TCustomForm* list = PeopleNeighbour().FindTheList() ? PeopleNeighbour().TheListForm() : nullptr)
        list->Perform(UM_MAINREQUEST, 7, 0);
    TbOvu->BuildLookup();
    TbPup->BuildLookup();
    // Comes after the last step that may move the tables, so the user's rows are current again
    // when the week is loaded.
    TbOvu->LocateOvuID(ovuID);
    TbPup->LocateSID(pupSID);
    if (Diary) Diary->LoadWeekData();
}

// ---------------------------------------------------------------------------------------------- edit watch

void TDM_Base::StartEditWatch(TKernelTable* table) {
    // A refused call leaves a watch that is already running as it was.
    if (SyncRunning || !table || !IsSharedDiary()) return;
    fWatchedTable = table;
    if (!fWatchHint) fWatchHint = new TfcHintWindow(this);
    fCountdown = kWatchSeconds;
    // Set on each start, because an earlier watch may have left the timer at the short tick.
    AutoSaveTimer->SetInterval(kWatchStart);
    AutoSaveTimer->SetEnabled(true);
}

// May be called when no watch is running. The hint window is deleted and the pointer cleared, so
// the next start makes a new one.
void TDM_Base::StopEditWatch() {
    AutoSaveTimer->SetEnabled(false);
    fWatchedTable = nullptr;
    if (fWatchHint) {
        fWatchHint->HideHint();
        delete fWatchHint;
        fWatchHint = nullptr;
    }
}

void TDM_Base::AutoSaveTimerTimer(TObject*) {
    TDataSet* ds = fWatchedTable ? fWatchedTable->DataSet() : nullptr;
    // A tick outside edit or insert mode shows and saves nothing, and the countdown stands still.
    if (!fWatchHint || !ds || !ds->Active() || !(ds->State() == dsEdit || ds->State() == dsInsert)) return;
    // The mouse position is taken at the first warning only, so the hint does not follow the mouse
    // on later ticks.
    if (fCountdown == kWatchSeconds && Mouse) fWatchMouse = Mouse->CursorPos();
    fWatchHint->ShowHint(Format("You are holding this record in edit mode for more than %d minutes. Please to "
                                "save your changes now. The record will be automatically saved in %d seconds.",
                                {int(kWatchStart / 60000), fCountdown}),
                         fWatchMouse, hsInfo, int(kWatchTick), false, false);
    AutoSaveTimer->SetInterval(kWatchTick);
    // The countdown shows 30, 25 and so on down to 0. The first hint comes after 180 seconds and
    // the seventh tick, at 210, finds 0 and posts.
    if (fCountdown < 1) {
        // The post ends the watch itself (every post stops it); stop it here too should the post fail.
        fWatchedTable->Post(true);
        StopEditWatch();
        return;
    }
    fCountdown -= 5;
}

// ---------------------------------------------------------------------------------------------- booked days

TDM_BoldMonthsCache::TDM_BoldMonthsCache(TComponent* owner) : TDM_Base(owner) {}

TDM_BoldMonthsCache::~TDM_BoldMonthsCache() {
    Clear();
}

// Only looks and never adds a list. The map owns the result, which dies with Clear or
// DropInstructor.
TTwinIntsList* TDM_BoldMonthsCache::FindInstructorList(int ovuID) {
    const auto at = fLists.find(ovuID);
    return at == fLists.end() ? nullptr : at->second.get();
}

TTwinIntsList* TDM_BoldMonthsCache::GetInstructorList(int ovuID) {
    // A reference into the map: a new number gets an empty slot here, which the next lines fill in
    // place.
    std::unique_ptr<TTwinIntsList>& list = fLists[ovuID];
    if (!list) {
        list = std::make_unique<TTwinIntsList>();
        list->WCapacity(12);
        list->WSorted(true);
    }
    return list.get();
}

void TDM_BoldMonthsCache::Clear() {
    fLists.clear();
}

void TDM_BoldMonthsCache::DropInstructor(int ovuID) {
    fLists.erase(ovuID);
}

void TDM_BoldMonthsCache::ForgetMonth(TDateTime date) {
    // Every instructor's list: a lesson may have moved to another instructor's diary, and forgetting a
    // month only costs a new read of it.
    const Integer key = MonthKey(date);
    for (auto& [ovuID, list] : fLists) {
        int index = -1;
        // The index is used only on a hit; a month that was not cached is left alone.
        if (list->FindItem(key, index)) list->Delete(index);
    }
}

// The mask is filed under the month of period.Start alone, so the period has to cover exactly that
// month; a shorter one would be remembered as the whole month.
void TDM_BoldMonthsCache::GetMonthBoldDays(const TPeriod& period, DWord& mask) {
    mask = 0;
    if (!IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    TTwinIntsList* list = GetInstructorList(TbOvu->OvuID->AsInteger());
    const Integer key = MonthKey(period.Start);
    if (TTwinInts* known = list->FindItem(key)) {
        // A stored mask of 0 is a hit too, so a month without bookings is not read again.
        mask = DWord(known->Twin);
        return;
    }
    TbLsn->BeginPeriodScan(period);
    try {
        TDataSet* ds = TbLsn->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Rows of kind 2 do not mark their day.
            if (TbLsn->LsnKind->AsInteger() == 2) continue;
            Word year = 0, month = 0, day = 0;
            DecodeDate(TbLsn->LsnDate->AsDateTime(), year, month, day);
            // Day 1 is bit 0 and day 31 is bit 30, so a month fits the mask. Day 3 adds 4, and a
            // second lesson that day changes nothing.
            mask |= DWord(1) << (day - 1);
        }
    } catch (...) {
        // The period scan is ended before the error goes on, and the half-built mask is not
        // cached.
        TbLsn->EndPeriodScan();
        throw;
    }
    // Keeps the list from growing as the user pages through months; a month cut off here is simply
    // read again when next asked for.
    if (list->Count() >= CacheMaxMonths) list->WCount(CacheKeepMonths);
    list->AddItem(key, Integer(mask));
    TbLsn->EndPeriodScan();
}

// ---------------------------------------------------------------------------------------------- bookmarks

TDM_Bookmarks::TDM_Bookmarks(TComponent* owner) : TDM_Tables(owner) {
    // Time 0 means an unset bookmark, so entries missing from the settings stay unset.
    ClearBookmarks();
    if (!Lif) return;
    for (int n = 0; n < int(Bookmarks.size()); ++n) {
        const AnsiString value = Lif->rStr("Bookmarks", IntToStr(n), AnsiString());
        if (value.empty()) continue;
        TDiaryBookmark& mark = Bookmarks[std::size_t(n)];
        // The value holds instructor, ISO date and minutes, split at the commas: 7 in front and
        // 570 at the end mean instructor 7 at 9:30.
        mark.OvuID = StrToIntDef(GetBefore(value, ","), 0);
        const AnsiString rest = GetAfter(value, ",");
        TDateTime date = 0;
        // With an unreadable date Time stays 0, so the bookmark counts as unset although its
        // instructor was read.
        if (ISOtoDate(GetBefore(rest, ","), date)) {
            mark.Date = date;
            mark.Time = StrToIntDef(GetAfter(rest, ","), 0);
        }
    }
}

TDM_Bookmarks::~TDM_Bookmarks() {
    if (!Lif) return;
    for (int n = 0; n < int(Bookmarks.size()); ++n) {
        const TDiaryBookmark& mark = Bookmarks[std::size_t(n)];
        // Unset bookmarks are written too, with Time 0, so they replace older stored ones. The
        // constructor reads the parts in this order.
        Lif->wStr("Bookmarks", IntToStr(n), Format("%d,%s,%d", {mark.OvuID, DateToISO(mark.Date), mark.Time}));
    }
}

void TDM_Bookmarks::ToggleBookmark(int position) {
    if (position < 0 || position >= int(Bookmarks.size())) return;
    TDiaryBookmark& mark = Bookmarks[std::size_t(position)];
    // Clearing comes before the diary test, so a set bookmark can be removed with no diary open.
    if (mark.Time != 0) {
        mark.Time = 0;
        return;
    }
    if (!IsDiaryOpen() || !Diary) return;
    mark.OvuID = TbOvu->OvuID->AsInteger();
    mark.Date = Diary->GetDate();
    mark.Time = Diary->GetTime().Minutes();
}

void TDM_Bookmarks::GotoBookmark(int position) {
    if (position < 0 || position >= int(Bookmarks.size())) return;
    const TDiaryBookmark mark = Bookmarks[std::size_t(position)];
    // The locate comes last because it moves the table: an unset bookmark or a closed diary leaves
    // the row alone. An instructor who is not found ends the jump.
    if (mark.Time == 0 || !IsDiaryOpen() || !TbOvu->LocateOvuID(mark.OvuID)) return;
    TbOvu->SelectInstructor(mark.OvuID);
    // Without a calendar the instructor is still selected; only the date and time are skipped.
    if (!Diary) return;
    Diary->ResetDate(mark.Date);
    Diary->SetTime(THMTime(mark.Time));
}

void TDM_Bookmarks::ClearBookmarks() {
    // Instructor and date keep their old values, which do not matter while Time is 0.
    for (TDiaryBookmark& mark : Bookmarks) mark.Time = 0;
}

void TDM_Bookmarks::ClearDiaryState() {
    Clear();
    // Bookmarks hold instructor numbers of the diary they were set in, which could mean someone
    // else in another one. The destructor then stores them as unset.
    ClearBookmarks();
}
