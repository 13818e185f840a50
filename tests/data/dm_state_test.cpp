// The main data module's working state: its options, the name order switch, the bookmarks in local.ini,
// the booked days of the calendars and the edit watch of a shared diary.

#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_folders.h"
#include "foundation/ini.h"
#include "lessons_fixture.h"

namespace data_test {
namespace {

class WorkingState : public TLessonsTest {
protected:
    // The main data module made again on a new main window, as at the next start of the program; between
    // the two, local.ini may be changed.
    void RestartModule(const std::function<void()>& between = nullptr) {
        // The window owns the module, so this ends both, and the module writes its options and
        // bookmarks to local.ini as it goes. A change made by between must therefore come after
        // this line and before the new module reads the file.
        delete Main;
        if (between) between();
        Main = new TMainDouble();
        new TDM(Main);
    }
    // The mask of the month of the date for the current instructor.
    static DWord Mask(TDateTime date) {
        Word y = 0, m = 0, d = 0;
        DecodeDate(date, y, m, d);
        // Starts with all bits set, so that a call which left the mask untouched could not pass
        // for a month without bookings.
        DWord mask = 0xFFFFFFFF;
        DM->GetMonthBoldDays(TPeriod{EncodeDate(y, m, 1), EncodeDate(y, m, DaysInAMonth(y, m))}, mask);
        return mask;
    }
    // Day 1 is the lowest bit: Day(10) is 1 shifted by 9, or 512.
    static DWord Day(int n) { return DWord(1) << (n - 1); }
};

TEST_F(WorkingState, TheOptionsLastFromOneStartToTheNext) {
    // The values of a first start. Each is changed below to something else, so a value that was
    // not stored would fall back and fail the test.
    EXPECT_FALSE(DM->SchedulesON);
    EXPECT_FALSE(DM->ScheduleLog);
    EXPECT_TRUE(DM->ScheduleOffHere);
    EXPECT_EQ(DM->ImgFrame, TColor(0x00C0C0C0));
    DM->SchedulesON = true;
    DM->ScheduleLog = true;
    DM->ScheduleOffHere = false;
    DM->ImgFrame = 0x000000FF;
    DM->SetNameOrder(1);
    RestartModule();
    EXPECT_TRUE(DM->SchedulesON);
    EXPECT_TRUE(DM->ScheduleLog);
    EXPECT_FALSE(DM->ScheduleOffHere);
    EXPECT_EQ(DM->ImgFrame, TColor(0x000000FF));
    EXPECT_EQ(TDM_Base::GetNameOrder(), 1);
}

TEST_F(WorkingState, TheNameOrderRewritesTheBarsAndReloadsOnce) {
    const AnsiString zed = TbPup->AddPupil("Zed", "Adams");
    TbPup->SelectPupil(zed);
    TbOvu->SelectInstructor(8);
    EXPECT_EQ(TDM_Base::GetNameOrderFields(), "Name1;Name2");
    // Reloads are counted from here, since the selections above may have loaded the week already.
    const int loads = Main->Grid->WeekLoads;
    DM->SetNameOrder(1);
    EXPECT_EQ(Main->Grid->WeekLoads, loads + 1);
    EXPECT_EQ(TDM_Base::GetNameOrderFields(), "Name2;Name1");
    // The first 14 characters end at the bracket that opens the phone numbers, so the check covers
    // just the number and the order of the names.
    EXPECT_EQ(Main->OvuCombo->Text().substr(0, 14), "[8] Cole Cat (");
    EXPECT_NE(Main->PupCombo->Text().find("] Adams Zed (M)"), AnsiString::npos) << Main->PupCombo->Text();
    // The new order sorts the tables anew, yet the current instructor and pupil must stay the
    // same.
    EXPECT_EQ(TbOvu->CurrentOvuID(), 8);
    EXPECT_EQ(TbPup->CurrentPupSID(), zed);
    EXPECT_EQ(TbPup->LookupName(zed), "Adams Zed");
    // The pupils in surname order: Adams, Bell, Pond.
    TbPup->DataSet()->First();
    EXPECT_EQ(TbPup->Name2->AsString(), "Adams");
    TbPup->DataSet()->Last();
    EXPECT_EQ(TbPup->Name2->AsString(), "Pond");
    // The same order again changes nothing.
    DM->SetNameOrder(1);
    EXPECT_EQ(Main->Grid->WeekLoads, loads + 1);
    DM->SetNameOrder(0);
    EXPECT_EQ(Main->OvuCombo->Text().substr(0, 14), "[8] Cat Cole (");
}

TEST_F(WorkingState, BookmarksReadFromLocalIni) {
    const struct {
        const char* Stored;
        int OvuID;
        int Time;
    } cases[] = {
        {"8,2024-06-10,600", 8, 600},
        {"7,2024-13-45,600", 7, 0},
        {"7,2024-06-10,", 7, 0},
        {"7,2024-06-10,ten", 7, 0},
        {"", 0, 0},
        {"x", 0, 0},
    };
    // Written between the two modules: any earlier, and the old module would overwrite the entries
    // with its own ten as it ends.
    RestartModule([&] {
        for (int n = 0; n < int(std::size(cases)); ++n) Lif->wStr("Bookmarks", IntToStr(n), cases[n].Stored);
    });
    for (int n = 0; n < int(std::size(cases)); ++n) {
        SCOPED_TRACE(cases[n].Stored);
        EXPECT_EQ(DM->Bookmarks[std::size_t(n)].Time, cases[n].Time);
        // A time of 0 marks a clear bookmark, so the instructor counts only where there is a time.
        // A bad date clears the time too: "7,2024-13-45,600" gives 0, not 600.
        if (cases[n].Time) EXPECT_EQ(DM->Bookmarks[std::size_t(n)].OvuID, cases[n].OvuID);
    }
    EXPECT_EQ(DM->Bookmarks[0].Date, kMonday);

    // Opening the diary keeps them; going to one selects its instructor, date and time.
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 7));
    EXPECT_EQ(DM->Bookmarks[0].Time, 600);
    Main->Grid->Calls.clear();
    DM->GotoBookmark(0);
    EXPECT_EQ(TbOvu->CurrentOvuID(), 8);
    EXPECT_EQ(Main->Grid->Calls.back(), "SetTime 600");
    EXPECT_EQ(Main->Grid->SelectedDate, kMonday);
    // Clear, unknown instructors and positions outside 0..9 do nothing.
    Main->Grid->Calls.clear();
    // Position 1 was read from the entry with the bad date, so it is clear.
    DM->GotoBookmark(1);
    DM->GotoBookmark(10);
    DM->GotoBookmark(-1);
    // A full bookmark apart from its instructor: there is no number 99.
    DM->Bookmarks[2] = TDiaryBookmark{99, kMonday, 600};
    DM->GotoBookmark(2);
    EXPECT_TRUE(Main->Grid->Calls.empty());
    EXPECT_EQ(TbOvu->CurrentOvuID(), 8);

    // Closing the diary clears them; the module writes all ten when it goes.
    DM->CloseDiary(false, false);
    EXPECT_EQ(DM->Bookmarks[0].Time, 0);
    DM->Bookmarks[3] = TDiaryBookmark{7, kMonday, 615};
    delete Main;
    // Set to null, so that nothing later uses or deletes the window again.
    Main = nullptr;
    EXPECT_EQ(Lif->rStr("Bookmarks", "3", ""), "7,2024-06-10,615");
    // Closing the diary set the time to 0 but left the instructor, so the entry still begins with
    // 8.
    EXPECT_EQ(Lif->rStr("Bookmarks", "0", "").substr(0, 2), "8,");
    // A bookmark never set holds date 0, which TDateTime counts as 30 December 1899.
    EXPECT_EQ(Lif->rStr("Bookmarks", "9", ""), "0,1899-12-30,0");
}

TEST_F(WorkingState, ToggledBookmarksTakeTheDiarysPlace) {
    Main->Grid->SelectedDate = kMonday;
    Main->Grid->SelectedTime = THMTime(0);
    DM->ToggleBookmark(4);
    EXPECT_EQ(DM->Bookmarks[4].Time, 0) << "a place at 00:00 counts as no bookmark";
    Main->Grid->SelectedTime = THMTime(540);
    DM->ToggleBookmark(4);
    EXPECT_EQ(DM->Bookmarks[4].OvuID, 7);
    EXPECT_EQ(DM->Bookmarks[4].Date, kMonday);
    EXPECT_EQ(DM->Bookmarks[4].Time, 540);
    EXPECT_EQ(DmNeighbour().Bookmark(4).Time, 540);
    // On a position that is set, a toggle clears it, even though the diary's place is still the
    // same.
    DM->ToggleBookmark(4);
    EXPECT_EQ(DM->Bookmarks[4].Time, 0);
    // Positions outside 0 to 9 must be passed over; there is no result to check, only that the
    // calls return.
    DM->ToggleBookmark(10);
    DM->ToggleBookmark(-1);
}

TEST_F(WorkingState, BoldDaysAreTheInstructorsBookingsOtherThanDoNotBook) {
    Book(Amy, 600, 60, EncodeDate(2024, 6, 10));
    TLesson cancelled;
    cancelled.LsnSID = Book(Ben, 600, 60, EncodeDate(2024, 6, 12));
    TbLsn->ToggleCancelled(&cancelled);
    // The key "D" books a period of the DNB kind, here ten hours from 08:00 on the 14th.
    Book("D", 480, 600, EncodeDate(2024, 6, 14));
    TBooking other = Request(Amy, 600, 60, EncodeDate(2024, 6, 20));
    // Moved to instructor 8, so that the 20th must stay out of the mask of instructor 7.
    other.OvuID = 8;
    ASSERT_TRUE(TbLsn->BookLesson(other));
    TbOvu->SelectInstructor(7);
    EXPECT_EQ(Mask(kMonday), Day(10) | Day(12)) << "the cancelled lesson counts, the DNB period does not";
    EXPECT_EQ(Mask(EncodeDate(2024, 5, 1)), 0u);
    EXPECT_EQ(Mask(EncodeDate(2024, 7, 1)), 0u);
    // Starts at 0, unlike in Mask, so the two days found here must have been set by the call
    // through the neighbour.
    DWord mask = 0;
    DmNeighbour().GetDayState(nullptr, TPeriod{EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 30)}, mask);
    EXPECT_EQ(mask, Day(10) | Day(12));

    // Only a lesson of the month makes it read again, for every instructor that has it.
    const Integer june = Integer(EncodeDate(2024, 6, 1));
    TbOvu->SelectInstructor(8);
    EXPECT_EQ(Mask(kMonday), Day(20));
    // Asking for the mask stored the month; without this check the null after the booking would
    // prove nothing.
    ASSERT_NE(DM->FindInstructorList(8)->FindItem(june), nullptr);
    TbOvu->SelectInstructor(7);
    // A booking of instructor 7 drops June from the list of instructor 8 as well. The next mask is
    // read from the table again and so has the 28th.
    Book(Amy, 900, 60, EncodeDate(2024, 6, 28));
    EXPECT_EQ(DM->FindInstructorList(8)->FindItem(june), nullptr) << "the other instructor's month goes too";
    EXPECT_EQ(Mask(kMonday), Day(10) | Day(12) | Day(28));
    DM->DropInstructor(8);
    EXPECT_EQ(DM->FindInstructorList(8), nullptr);

    DM->CloseDiary(false, false);
    EXPECT_EQ(DM->FindInstructorList(7), nullptr);
    EXPECT_EQ(Mask(kMonday), 0u) << "no diary, no bold days";
}

TEST_F(WorkingState, TheFortyNinthMonthCutsTheListToItsEarliestTwentyFour) {
    // January 2020 to December 2023, one list entry for each month asked for.
    for (int m = 0; m < 48; ++m) Mask(IncMonth(EncodeDate(2020, 1, 1), m));
    TTwinIntsList* list = DM->FindInstructorList(7);
    ASSERT_EQ(list->Count(), 48);
    Mask(EncodeDate(2024, 6, 1));
    // The list is cut from 48 to 24 before the new month goes in, which makes 25. It is in date
    // order, so January 2020 to December 2021 stay, the two years after them go, and June 2024
    // comes last.
    ASSERT_EQ(list->Count(), 25);
    EXPECT_EQ(list->RTwin(0)->Key, Integer(EncodeDate(2020, 1, 1)));
    EXPECT_EQ(list->RTwin(23)->Key, Integer(EncodeDate(2021, 12, 1)));
    EXPECT_EQ(list->RTwin(24)->Key, Integer(EncodeDate(2024, 6, 1)));
}

TEST_F(WorkingState, ARecordHeldInEditOnASharedDiaryIsSavedAfterSevenHints) {
    // A diary on this computer's disk is not watched.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    EXPECT_EQ(DM->WatchedTable(), nullptr);
    ASSERT_TRUE(TbPup->Post(true));

    // The same folder on a network mount is.
    const std::string mounts = home.Path() + "mounts";
    // Names the diary's own folder as the mount point of a cifs share, so the same files on disk
    // now count as shared.
    WriteFile(mounts, "//office/school " + std::string(PathDatabase) + " cifs rw 0 0\n");
    const AnsiString saved = MountTableFile;
    MountTableFile = AnsiString(mounts);
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 7));
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    // An unsaved change, looked for at the end to tell a save from a cancel.
    TbPup->TelM->SetAsString("07700 900123");
    EXPECT_EQ(DM->WatchedTable(), TbPup);
    EXPECT_TRUE(DM->AutoSaveTimer->Enabled());
    // In milliseconds: 3 minutes in edit before the first hint.
    EXPECT_EQ(DM->AutoSaveTimer->Interval(), 180000u);
    std::vector<std::string> hints;
    // The timer's handler is called directly, so nothing waits. The first call shows a hint and
    // shortens the interval to 5 seconds; the hints then count 30, 25, 20, 15, 10 and 5, and the
    // seventh call saves the record and leaves no hint.
    for (int tick = 0; tick < 7; ++tick) {
        DM->AutoSaveTimerTimer(nullptr);
        if (DM->WatchHint()) hints.push_back(std::string(DM->WatchHint()->HintText()));
        if (tick == 0) EXPECT_EQ(DM->AutoSaveTimer->Interval(), 5000u);
    }
    // Put back before the checks, since a failed ASSERT would leave the test at once.
    MountTableFile = saved;
    ASSERT_EQ(hints.size(), 6u) << "the seventh hint goes with the save";
    for (std::size_t i = 0; i < hints.size(); ++i)
        EXPECT_NE(hints[i].find("more than 3 minutes. Please to save your changes now. The record will be "
                                "automatically saved in " +
                                std::to_string(30 - 5 * int(i)) + " seconds."),
                  std::string::npos)
            << hints[i];
    EXPECT_EQ(TbPup->DataSet()->State(), dsBrowse);
    EXPECT_EQ(DM->WatchedTable(), nullptr);
    EXPECT_EQ(DM->WatchHint(), nullptr);
    EXPECT_FALSE(DM->AutoSaveTimer->Enabled());
    // Found and read again from the table: the new number shows that the record was posted.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_EQ(TbPup->TelM->AsString(), "07700 900123");

    // A post or a cancel stops the watch; nothing starts while a synchronisation runs.
    ASSERT_TRUE(TbPup->Edit(true));
    // Shows that the watch did start, or the null after the cancel would mean nothing.
    EXPECT_NE(DM->WatchedTable(), nullptr);
    TbPup->DataSet()->Cancel();
    EXPECT_EQ(DM->WatchedTable(), nullptr);
    DM->SyncRunning = true;
    ASSERT_TRUE(TbPup->Edit(true));
    EXPECT_EQ(DM->WatchedTable(), nullptr);
    TbPup->DataSet()->Cancel();
    // Cleared only after the cancel, so that the whole edit took place under the synchronisation.
    DM->SyncRunning = false;
}

} // namespace
} // namespace data_test
