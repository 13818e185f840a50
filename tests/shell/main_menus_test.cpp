// The main menu's commands: every command reaching its neighbour, the Bookings menu's rules, lock and
// copies, the Payments, Tools and Settings menus, the vehicle categories, and every command run with
// no neighbour installed.

#include "menu_fixture.h"

#include "dialog_helpers.h"
#include "foundation/fn_windows.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "shell/dlg_input.h"
#include "shell/dlg_period.h"
#include "shell/dlg_progress.h"

namespace {

// Answers the number-of-copies dialog with n (0: cancels it).
void AnswerCopies(int n) {
    // The handler runs only later, when the command opens its dialog, so n is captured by value:
    // AnswerCopies has returned by then.
    AnswerNextModal([n](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Replicate Bookings");
        if (n == 0) {
            f->SetModalResult(mrCancel);
            return;
        }
        dynamic_cast<TFInput*>(f)->Edit1->SetText(IntToStr(n));
        f->SetModalResult(mrOk);
    });
}

} // namespace

// Runs one table of commands on a single main window and compares the whole call log of each with
// the expected list, so an extra call or a changed order fails just as a missing call does.
TEST_F(MenuTest, EveryCommandReachesItsNeighbour) {
    MakeMain();
    // The empty cell holds for the whole table. It is why DeleteLesson1 expects no call and why
    // the pupil commands fall back on bar-pupil.
    Select(nullptr);
    struct TCase {
        const char* item;
        std::vector<AnsiString> calls;
    } cases[] = {
        // Search, Filter, Profiles.
        {"Find_available_ovu1", {"FindAvailableOvu [] 2024-06-05 600 660"}},
        {"LocateLessonFirst1", {"LocatePupilLessons [] bar-pupil 0"}},
        {"LocateLessonPrev1", {"LocatePupilLessons [] bar-pupil 1"}},
        {"LocateLessonNext1", {"LocatePupilLessons [] bar-pupil 2"}},
        {"LocateLessonLast1", {"LocatePupilLessons [] bar-pupil 3"}},
        {"Search_Memo1", {"EditMemos 1 2024-06-05"}},
        {"ShowFilterList1", {"ShowTheList 2"}},
        {"byLastName1", {"SetNameOrder 1"}},
        {"byFirstName1", {"SetNameOrder 0"}},
        {"ClearAllFilters1", {"ClearAllFilters"}},
        {"Pup_New_Pupil1", {"InsertNewPupil"}},
        {"Instr_New_ovu1", {"InsertNewOvu"}},
        {"Instr_Edit1", {"ShowOvuProfile 7 0"}},
        {"Instr_Drop1", {"PickOvuID 7", "SelectInstructor 42"}},
        {"Pup_Drop1", {"PickPupilSID bar-pupil", "SelectPupil picked-pupil"}},
        {"Motocat2", {"ShowOvuProfile 7 1"}},
        // Bookings.
        {"NewLesson1", {"OpenCell"}},
        {"DeleteLesson1", {}}, // disabled on an empty cell
        {"SeriesBook1", {"SeriesBookingON bar-pupil Name-bar-pupil"}},
        {"QuickTest1", {"QuickNewTestPopup bar-pupil Name-bar-pupil 0"}},
        {"BookTest1", {"BookDrivingTest bar-pupil 540 2024-06-05"}},
        {"DNB1", {"SeriesBookingON D "}},
        {"LockLessons1", {"LockLessonsInPeriod 1"}},
        {"UnlockLessons1", {"LockLessonsInPeriod 0"}},
        // Payments and Tools.
        {"NewInvoice1", {"NewInvoice bar-pupil", "ShowInvoice [inv-9]"}},
        {"Invoices1", {"ShowInvoice []"}},
        {"PupilsInvoices1", {"ShowPupilInvoices bar-pupil 1"}},
        {"Franchise1", {"ShowFranchise 0 []"}},
        {"Expenses1", {"ShowExpenses []"}},
        {"CashFlow1", {"ShowCashFlow"}},
        {"Set_Subjects1", {"EditCourseSubjects"}},
        {"Set_TestCentres1", {"EditTestCentreList"}},
        {"BalanceSheet1", {"ShowBalanceSheet bar-pupil 0"}},
        {"PupPaySummary1", {"ShowPaymentsReport [] 0"}},
        {"Marketing1", {"ShowPupilProfile bar-pupil 5"}},
        {"Summary1", {"ShowPaymentsSummary"}},
        {"DataAnalysis1", {"ShowDataAnalysis []"}},
        {"PostCodes1", {"ShowPostCodes []"}},
        {"Reminder1", {"EditMemos 0 2024-06-05"}},
        {"PaymentsSchedule1", {"ShowPaymentSchedules"}},
        {"PupImages1", {"LocateSID 1 bar-pupil", "ShowImageManager 0"}},
        {"OvuImages1", {"LocateOvuID 7", "ShowImageManager 1"}},
        {"CarImages1", {"LocateOvuID 7", "ShowImageManager 2"}},
        // Network, Server, Mail.
        {"Inbox1", {"ShowWanup 0 0"}},
        {"ReceiveUpdates1", {"ShowWanup 0 2"}},
        {"Outbox1", {"ShowWanup 3 0"}},
        {"SendUpdates1", {"ShowWanup 3 2"}},
        {"DiaryChanges1", {"ShowDiaryChanges []"}},
        {"RemoteNetConfig1", {"EditRemoteNetConfig"}},
        {"ConfigureONEL1", {"ShowOvuProfile 7 6"}},
        {"RefreshLocalNetwork1", {"RefreshAllTables"}},
        {"LocalNetwork1", {"ShowLocalNet []"}},
        {"DiaryMailManager1", {"ShowMailFolders"}},
        {"EmailOptions1", {"EditEmailOptions 0"}},
        {"SetSMTP1", {"EditEmailAccounts"}},
        // Bookmarks and Settings.
        {"SetBookmark3", {"ToggleBookmark 3"}},
        {"GotoBookmark9", {"GotoBookmark 9"}},
        {"Set_DefaultRates1", {"EditDefaultRates 0"}},
        {"Set_Preference1", {"EditPreferences 0"}},
        {"CurrencySymbols1", {"EditPreferences 2"}},
        {"Set_BookDisplayFrm1", {"EditBookFormat"}},
    };
    // The rows share one window and run in order. Instr_Drop1 expects SelectInstructor 42, yet
    // Motocat2 after it still expects instructor 7, because the recorded selection does not change
    // the current instructor here.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.item);
        // The log is shared and keeps growing, so it is emptied just before the command. Otherwise
        // calls of the row before would enter the comparison.
        Calls().clear();
        Choose(c.item);
        EXPECT_EQ(Calls(), c.calls);
    }
    // The tool buttons run the same commands; with the list window open the filters go to it.
    OpenList(2);
    Calls().clear();
    Choose("ApplyFilterOvu1");
    Choose("ApplyFilterLsn1");
    Choose("ApplyFilterPup1");
    Choose("ClearAllFilters1");
    // Each apply command first shows the list and then sends it its own number: 4 for the
    // instructor, 6 for the lesson, 5 for the pupil. Clearing sends only 3, without showing the
    // list, so four commands make seven entries.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ShowTheList 2", "TheList 4", "ShowTheList 2", "TheList 6",
                                                "ShowTheList 2", "TheList 5", "TheList 3"}));
    // Here it is enough that a button reaches some neighbour; the exact calls of the matching menu
    // commands are compared in the table above.
    for (const char* tool : {"ToolSendUpdates", "ToolReceiveUpdates", "ToolInvoices", "ToolEditOvu"}) {
        Calls().clear();
        auto* b = dynamic_cast<TControl*>(main->FindComponent(tool));
        b->OnClick(b);
        EXPECT_FALSE(Calls().empty()) << tool;
    }
}

// ------------------------------------------------------------------------------------------ Bookings

TEST_F(MenuTest, BookingsMenuOpensByTheSelectedCell) {
    // Each row sets the diary and the cell, fires the menu's opening handler and reads the items
    // back. New and Edit exclude each other: New needs an empty cell, Edit a lesson, and both need
    // an open diary.
    MakeMain();
    const TShortCut ctrlEnter = ShortCut(VK_RETURN, ssCtrl);
    struct TCase {
        const char* what;
        bool diary;
        int kind;   // -1: empty cell
        int status;
        bool locked;
        // The expected state once the menu has opened. The DNB row turns off only the cancelling
        // among the lesson commands, and the row without a diary has a locked lesson but expects
        // no lock tick.
        bool newOn, editOn, deleteOn, cancelOn, cancelTicked, lockOn, lockTicked;
    } cases[] = {
        {"empty cell", true, -1, 0, false, true, false, false, false, false, false, false},
        {"booking", true, lkLesson, lsBooked, false, false, true, true, true, false, true, false},
        {"cancelled", true, lkLesson, lsCancelled, false, false, true, true, true, true, true, false},
        {"DNB", true, lkDNB, lsBooked, false, false, true, true, false, false, true, false},
        {"locked", true, lkTest, lsBooked, true, false, true, true, true, false, true, true},
        {"no diary", false, lkLesson, lsBooked, true, false, false, false, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        mdm.open = c.diary;
        TLesson* lesson = nullptr;
        // An empty cell is a null lesson, so status and lock are set only for the rows that have a
        // kind.
        if (c.kind >= 0) {
            lesson = MakeLesson("L1", 1, c.kind);
            lesson->Status = c.status;
            lesson->Locked = c.locked;
        }
        Select(lesson);
        main->TOPMENU_BookingClick(main->TOPMENU_Booking);
        EXPECT_EQ(main->NewLesson1->Enabled(), c.newOn);
        // The key moves together with the enabled state, so New and Edit do not hold it at the
        // same time. On an empty cell New has Ctrl+Enter and Edit has 0; on a booking it is the
        // reverse; without a diary both have 0.
        EXPECT_EQ(main->NewLesson1->ShortCut(), c.newOn ? ctrlEnter : 0);
        EXPECT_EQ(main->EditLesson1->Enabled(), c.editOn);
        EXPECT_EQ(main->EditLesson1->ShortCut(), c.editOn ? ctrlEnter : 0);
        EXPECT_EQ(main->DeleteLesson1->Enabled(), c.deleteOn);
        EXPECT_EQ(main->CancelBooking1->Enabled(), c.cancelOn);
        EXPECT_EQ(main->CancelBooking1->Checked(), c.cancelTicked);
        EXPECT_EQ(main->Locked1->Enabled(), c.lockOn);
        EXPECT_EQ(main->Locked1->Checked(), c.lockTicked);
        // Copying one booking needs a lesson just as editing does, so it shares that expectation.
        // Copying the week depends on the open diary alone, whatever the cell holds.
        EXPECT_EQ(main->CopyBooking1->Enabled(), c.editOn);
        EXPECT_EQ(Item("CopyWeek1")->Enabled(), c.diary);
    }
    // Ctrl+Enter runs whichever item holds it: both open the cell.
    mdm.open = true;
    Select(nullptr);
    // Opening the menu on the empty cell gives the key to New. IsShortCut then does more than look
    // the key up: it runs the item that holds it, which is why a call is expected afterwards.
    main->TOPMENU_BookingClick(nullptr);
    Calls().clear();
    EXPECT_TRUE(main->MainMenu1->IsShortCut(ctrlEnter));
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"OpenCell"}));
}

TEST_F(MenuTest, CancelAndLockWorkOnTheCellsLesson) {
    MakeMain();
    // The pointer is kept because the test later changes the lesson directly, so that the grid's
    // copy and the table disagree.
    TLesson* lesson = MakeLesson("L1", 1);
    Select(lesson);
    Calls().clear();
    Choose("CancelBooking1");
    // The week is loaded again after the status has changed in the table, so that order matters:
    // loading first would show the old status.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ToggleCancelled L1", "LoadWeekData"}));

    // The lock bit of the grid's copy flips; the table is written only when it differs.
    Calls().clear();
    Choose("Locked1");
    EXPECT_TRUE(lesson->Locked);
    // The record is located before the lock is written, because the write goes to the record the
    // table stands on.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"LocateSID 2 L1", "SetLocked 1"}));
    lesson->Locked = false; // the grid reloaded a lesson the table still has locked
    Calls().clear();
    Choose("Locked1");
    EXPECT_TRUE(lesson->Locked);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"LocateSID 2 L1"}));
    // Grid and table now both say locked, so this click clears the lesson's flag and must write
    // the change. That is what the check of mdm.locked confirms.
    Choose("Locked1");
    EXPECT_FALSE(lesson->Locked);
    EXPECT_FALSE(mdm.locked);

    // A double booking asks which member.
    TCell* cell = Select(lesson);
    TLesson* second = MakeLesson("L2", 1);
    // The cell holds both lessons and Picked is the answer the question will give. The second
    // lesson is chosen so that a command that just took the first one would fail.
    cell->Double = {lesson, second};
    cell->Picked = second;
    Calls().clear();
    Choose("Locked1");
    // The question comes before the record is located. The step before left the table unlocked, so
    // locking L2 is a difference and gets written.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"PickDouble", "LocateSID 2 L2", "SetLocked 1"}));
    EXPECT_TRUE(second->Locked);
}

// The main window's Tag counts the dialogs in progress. The rows leave the command at successively
// later points, from the cancelled number to the finished copy, and after each the count must be
// back and the progress window gone. With nothing copied the message still comes, but neither the
// jump to a copy nor the change list.
TEST_F(MenuTest, CopyingABookingRestoresTheDialogCountOnEveryWayOut) {
    MakeMain();
    ASSERT_EQ(Application->MainForm(), main);
    const int before = int(main->Tag()); // the start page counts while it shows
    struct TCase {
        const char* what;
        int kind;
        int copies; // 0: the number dialog is cancelled
        bool goAhead;
        int copied;
        std::vector<AnsiString> calls;
        const char* message;
    } cases[] = {
        {"number cancelled", lkLesson, 0, true, 0, {"LocateSID 2 L1"}, nullptr},
        {"a test", lkTest, 1, true, 0, {"LocateSID 2 L1"}, "Practical Tests cannot be copied. Please use 'Book a "
                                                           "Practical Test' from Bookings Menu"},
        {"report declined", lkLesson, 1, false, 0, {"LocateSID 2 L1", "PrepareCopies L1 1 0", "ShowCopyReport 1"}, nullptr},
        {"nothing copied", lkLesson, 2, true, 0,
         {"LocateSID 2 L1", "PrepareCopies L1 2 0", "ShowCopyReport 1", "CopyLessons"}, "0 lesson(s) has been copied"},
        {"three copied", lkDNB, 3, true, 3,
         {"LocateSID 2 L1", "PrepareCopies L1 3 0", "ShowCopyReport 1", "CopyLessons", "GotoLesson copy-1",
          "ShowDiaryChanges [changes-log]"},
         "3 lesson(s) has been copied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Select(MakeLesson("L1", 1, c.kind));
        mdm.reportGoesAhead = c.goAhead;
        mdm.copied = c.copied;
        // The value -1 means that the preparation was not reached. The checks of the inner state
        // below are skipped for such rows, the cancelled number and the test.
        int countInside = -1, progressMax = -1;
        // The count and the progress window can be seen only while the command is running, since
        // both are back to their old state when Choose returns. This hook reads them from the
        // inside.
        mdm.onPrepare = [&] {
            countInside = int(main->Tag());
            progressMax = Progress ? Progress->Form()->PBar->Max() : 0;
        };
        ClearTestAnswers();
        AnswerBoxes(IDOK, 3);
        // A test is refused before any number is asked. An answer queued for it would stay unused
        // and fail the check for pending answers at the end of the loop.
        if (c.kind != lkTest) AnswerCopies(c.copies);
        Calls().clear();
        Choose("CopyBooking1");
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(main->Tag(), before);
        EXPECT_EQ(Progress, nullptr);
        // Compares both ways: a row without a message must show no box at all, and a row with one
        // must show a box.
        EXPECT_EQ(c.message != nullptr, !Boxes().empty());
        EXPECT_TRUE(!c.message || BoxShown(c.message));
        if (countInside >= 0) {
            EXPECT_EQ(countInside, before + 1) << "reminders wait while the copy runs";
            // Two copies give a maximum of 3 and three copies give 4. A single copy shows no
            // window, which the hook records as 0.
            EXPECT_EQ(progressMax, c.copies > 1 ? c.copies + 1 : 0) << "a progress only for more than one copy";
        }
        EXPECT_EQ(PendingModalAnswers(), 0);
    }
}

// Copies a whole week through one plan: each lesson is prepared in turn, then one report and one
// copy cover them all. The dialog count and the lists must be restored on the empty week as well
// as after a full run.
TEST_F(MenuTest, CopyingTheWeekPlansEveryLessonWithItsProgress) {
    MakeMain();
    const int before = int(main->Tag());
    // No lessons: the message, and the count back.
    AnswerCopies(2);
    Calls().clear();
    Choose("CopyWeek1");
    EXPECT_TRUE(BoxShown("No lessons found in this week"));
    EXPECT_EQ(main->Tag(), before);
    EXPECT_TRUE(mdm.lists.empty()) << "the lists are freed";

    // The third lesson is a test. Copied alone it would be refused, but as part of a week it is
    // planned like the others.
    grid.week = {MakeLesson("A", 1), MakeLesson("B", 2), MakeLesson("C", 1, lkTest)};
    mdm.copied = 4;
    std::vector<int> positions;
    int maximum = 0;
    mdm.onPrepare = [&] {
        EXPECT_EQ(main->Tag(), before + 1);
        // A failed ASSERT returns only from this hook, not from the test; it keeps the next lines
        // from using a null window.
        ASSERT_NE(Progress, nullptr);
        maximum = Progress->Form()->PBar->Max();
        positions.push_back(Progress->Form()->PBar->Position());
    };
    AnswerCopies(2);
    Calls().clear();
    Choose("CopyWeek1");
    EXPECT_EQ(maximum, 5);
    // The bar stands at 1, 2 and 3 while the three lessons are prepared, so with a maximum of 5 it
    // is not yet full when the planning ends.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));
    // The last figure is 1 for a week and 0 for a single booking. The report appears once, with 3
    // for the lessons planned.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"PrepareCopies A 2 1", "PrepareCopies B 2 1", "PrepareCopies C 2 1",
                                                "ShowCopyReport 3", "CopyLessons", "GotoLesson copy-1",
                                                "ShowDiaryChanges [changes-log]"}));
    EXPECT_TRUE(BoxShown("4 lesson(s) has been copied"));
    EXPECT_EQ(main->Tag(), before);
    EXPECT_EQ(Progress, nullptr);
    EXPECT_TRUE(mdm.lists.empty());
    // Cancelling the number copies nothing.
    AnswerCopies(0);
    Calls().clear();
    Choose("CopyWeek1");
    EXPECT_TRUE(Calls().empty());
}

// The result of the booking decides what follows: the cell is opened only after a booked test. In
// the table of all commands, where no booking was reported, the same item records just the one
// call.
TEST_F(MenuTest, BookingATestOpensTheCellOnlyWhenBooked) {
    MakeMain();
    TCell* cell = Select(nullptr);
    // A slot other than the 540 seen in the table of all commands shows that the time is taken
    // from the selected cell.
    cell->TimeSlot = 780;
    grid.testBooked = true;
    Calls().clear();
    Choose("BookTest1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"BookDrivingTest bar-pupil 780 2024-06-05", "OpenCell"}));
    // The pupil commands do nothing without a pupil.
    mpeople.pickOk = false;
    // With the pupil bar hidden the commands cannot take the pupil from it and have to ask. The
    // picker is set to refuse, so each of the three must stop after its question.
    main->View_ShowPupBar1Click(nullptr);
    Calls().clear();
    for (const char* item : {"BookTest1", "SeriesBook1", "QuickTest1"}) Choose(item);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"PickPupilSID bar-pupil", "PickPupilSID bar-pupil",
                                                "PickPupilSID bar-pupil"}));
}

// ------------------------------------------------------------------------------ Payments and Tools

TEST_F(MenuTest, InvoicingALessonNeedsExactlyOnePupil) {
    // An invoice is for one pupil, so the number of pupils in the lesson decides: none or no
    // lesson gives only a message, one goes straight to the invoice, and several give the message
    // and open the cell.
    MakeMain();
    struct TCase {
        const char* what;
        int pupils; // -1: no lesson selected
        std::vector<AnsiString> calls;
        const char* message;
    } cases[] = {
        {"no lesson", -1, {}, "Please select a lesson"},
        {"no pupil", 0, {}, "The lesson contains empty pupils list"},
        {"one pupil", 1, {"InvoiceLesson L1 g1"}, nullptr},
        {"three pupils", 3, {"OpenCell"}, "There are 3 pupils in the lesson group\rPlease edit one at a time"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.pupils < 0 ? nullptr : MakeLesson("L1", c.pupils));
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        Calls().clear();
        // The handler is called directly because the item is disabled on an empty cell. Choosing
        // it there would do nothing, and the command's own check for a missing lesson would not be
        // reached.
        main->InvoiceThis1Click(nullptr);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(!Boxes().empty(), c.message != nullptr);
        EXPECT_TRUE(!c.message || BoxShown(c.message));
    }
    Select(MakeLesson("L2", 1));
    Calls().clear();
    Choose("RefundThis1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"RefundLessonInvoice L2 g1"}));
    // Opening the menu enables both only on a booking.
    Select(nullptr);
    main->TOPMENU_PaymentsClick(nullptr);
    EXPECT_FALSE(main->InvoiceThis1->Enabled());
    EXPECT_FALSE(main->RefundThis1->Enabled());
}

TEST_F(MenuTest, InvoicesAskForAPupilAndAnInvoiceFirst) {
    MakeMain();
    Select(nullptr);
    // No pupils: the pupil question first, invoices are not looked at.
    msesn.pupEmpty = true;
    msesn.invEmpty = true;
    Calls().clear();
    Choose("Invoices1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"InsertNewPupil"}));
    EXPECT_TRUE(BoxShown("Pupils list is empty"));
    EXPECT_FALSE(BoxShown("Invoices list is empty"));
    // Pupils but no invoices: a new invoice for the command pupil, opened when made.
    msesn.pupEmpty = false;
    // Drops the boxes recorded so far as well as unused answers, so the next message checked must
    // be a new one.
    ClearTestAnswers();
    AnswerBoxes(IDOK, 2);
    Calls().clear();
    Choose("Invoices1");
    EXPECT_TRUE(BoxShown("Invoices list is empty"));
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"NewInvoice bar-pupil", "ShowInvoice [inv-9]"}));
    // An empty key stands for an invoice that was not made, and then there is nothing to open.
    money.newInvoice = "";
    Calls().clear();
    Choose("Invoices1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"NewInvoice bar-pupil"}));
}

TEST_F(MenuTest, BackdateOptionIsSavedAtOnce) {
    MakeMain();
    // The command flips the option, so it needs a known start: false becomes true.
    SetAPLO(BackdateInvoice1, false);
    Choose("BackdateInvoice1");
    EXPECT_TRUE(GetAPLO(BackdateInvoice1));
    main->TOPMENU_PaymentsClick(nullptr);
    EXPECT_TRUE(main->BackdateInvoice1->Checked());
    // The window is freed and the utilities are stopped and started again, so the last check sees
    // an option that has outlived both.
    FreeMain();
    DoneUtilities();
    InitUtilities(false);
    EXPECT_TRUE(GetAPLO(BackdateInvoice1));
}

TEST_F(MenuTest, ProgressReportOpensAfterTheMenuClosed) {
    MakeMain();
    Select(MakeLesson("L1", 2));
    Choose("ProgressReport1");
    EXPECT_EQ(ProgressReportRequest, "p2|");
    EXPECT_FALSE(Called("ShowPupilProgress")) << "posted, not run inside the menu";
    // The command only stores its request and posts the work; the report is shown when the posted
    // events are handled here.
    ProcessPendingEvents();
    EXPECT_TRUE(Called("ShowPupilProgress"));
    EXPECT_EQ(reports.progressText, "p2|");
    // No pupil: no request.
    Select(nullptr);
    main->View_ShowPupBar1Click(nullptr);
    mpeople.pickOk = false;
    // The request is a global that an earlier command has filled. It is emptied so that the last
    // check can only see a request made by this command.
    ProgressReportRequest = "";
    Calls().clear();
    Choose("ProgressReport1");
    ProcessPendingEvents();
    EXPECT_FALSE(Called("ShowPupilProgress"));
    EXPECT_EQ(ProgressReportRequest, "");
}

TEST_F(MenuTest, YearCalendarTogglesAndMovesTheGrid) {
    MakeMain();
    Choose("ShowYearCalendar1");
    TFYearCalendar* calendar = FindYearCalendar();
    ASSERT_NE(calendar, nullptr);
    // The tick is brought up to date when the Navigate menu opens, not by the calendar command, so
    // the opening handler runs before each look at it.
    main->TOPMENU_NavigateClick(nullptr);
    EXPECT_TRUE(main->ShowYearCalendar1->Checked());
    Calls().clear();
    // Stands for a click on a day in the calendar. The grid goes to the date first and then to the
    // first lesson of that day.
    calendar->OnSelect(calendar, EncodeDate(2024, 7, 17));
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"SetDate 2024-07-17", "DayFirstLesson"}));
    Choose("ShowYearCalendar1");
    ProcessPendingEvents();
    EXPECT_EQ(FindYearCalendar(), nullptr);
    main->TOPMENU_NavigateClick(nullptr);
    EXPECT_FALSE(main->ShowYearCalendar1->Checked());
}

// -------------------------------------------------------------------------------------- Profiles

TEST_F(MenuTest, VehicleCategoriesFollowTheInstructor) {
    MakeMain();
    msesn.categories = vcManual | vcMotorcycle | vcPassPlus;
    main->VehicleCategory1Click(main->VehicleCategory1);
    std::vector<bool> enabled;
    for (int i = 0; i < 7; ++i) enabled.push_back(main->VehicleCategory1->Items(i)->Enabled());
    // Three category flags are set, and exactly three of the seven items, at 1, 3 and 6, are
    // enabled.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true, false, false, true}));
    EXPECT_TRUE(Called("LocateOvuID 7"));
    // The category flags stay set, so the items go off only because the instructor's record is not
    // found.
    msesn.ovuFound = false;
    main->VehicleCategory1Click(main->VehicleCategory1);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(main->VehicleCategory1->Items(i)->Enabled());
    // Each line is 200 by 48.
    TBitmap b(8, 8);
    int w = 0, h = 0;
    main->VehicleCategory1->Items(0)->MeasureItem(b.Canvas(), w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(main->VehicleCategory1->Caption(), "Quick vew - Instructor's Vehicle Categories");
    EXPECT_EQ(main->VehicleCategory1->Items(6)->Tag(), 32106);
}

TEST_F(MenuTest, SortOrderAndCards) {
    MakeMain();
    // Order 1 is by last name and 0 by first name, the same numbers that byLastName1 and
    // byFirstName1 hand over.
    mdm.nameOrder = 1;
    main->PARENT_SortOrderClick(nullptr);
    EXPECT_FALSE(main->byFirstName1->Checked());
    EXPECT_TRUE(main->byLastName1->Checked());

    // "Pupil Avatar" on an empty week: the message and no card; on a week with a lesson: the card.
    Select(nullptr);
    Choose("AvatarPup1");
    EXPECT_TRUE(BoxShown("At least one lesson needed to display pupil's info and image"));
    EXPECT_FALSE(mpeople.cards[1]);
    // The first choice now shows the card and gives the focus back to the grid; the second choice
    // takes the card away again.
    grid.firstLesson = true;
    Calls().clear();
    Choose("AvatarPup1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ShowCell", "FocusGrid"}));
    Choose("AvatarPup1");
    EXPECT_FALSE(mpeople.cards[1]);
    // "Instructor Avatar" toggles the instructor card on the current instructor.
    Choose("AvatarOvu1");
    EXPECT_TRUE(Called("ShowCard 0 7"));
    Choose("AvatarOvu1");
    EXPECT_FALSE(mpeople.cards[0]);
}

// ---------------------------------------------------------------------------- no neighbours at all

TEST_F(MainTest, EveryCommandRunsWithTheNeighboursAbsent) {
    InstallStandIns();
    MakeMain();
    // Shown, as a user meets it: its start page is gone.
    ShowMain();
    // Commands that end the program by design are left out (Log Off ends it when the log-on is cancelled).
    const std::vector<AnsiString> closing = {"Exit1", "Db_Repair1", "Db_LogOff1"};
    // The commands are collected before the first one runs, so a command that changes the menus
    // cannot disturb the walk.
    std::vector<TMenuItem*> leaves;
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            // An item with items below it is only walked through, even if it has a handler of its
            // own, since that handler prepares its menu.
            if (item->Count() > 0)
                walk(item);
            else if (item->OnClick && std::find(closing.begin(), closing.end(), item->Name()) == closing.end())
                leaves.push_back(item);
        }
    };
    walk(main->MainMenu1->Items());
    // Without this lower bound a walk that found nothing would let the loop below pass without
    // running a command.
    ASSERT_GT(leaves.size(), 120u);
    int run = 0;
    for (TMenuItem* item : leaves) {
        SCOPED_TRACE(item->Name());
        // Each command starts with the same supply of answers, for message boxes, modal windows, a
        // popup and a common dialog. Most are more than it needs, and what is left over must not
        // reach the next command.
        ClearTestAnswers();
        AnswerBoxes(IDOK, 5);
        for (int i = 0; i < 3; ++i) AnswerNextModalWith(mrCancel);
        AnswerNextPopup("");
        AnswerNextDialog([](TCommonDialog*) { return false; });
        // Opening its menu first, as the user would, then the command itself even where it is disabled.
        if (TMenuItem* top = GetTopLevelMenu(item); top && top->OnClick) top->OnClick(top);
        item->OnClick(item);
        // Some commands post their work. Handling it here runs it while this command's answers are
        // still queued and its name is still in the trace.
        ProcessPendingEvents();
        ++run;
    }
    ClearTestAnswers();
    EXPECT_EQ(run, int(leaves.size()));
    // The grid's events without a grid: a booking is refused, a double click edits nothing.
    TBooking b;
    AnswerBoxes(IDOK, 1);
    EXPECT_EQ(main->DiaryBookNew(b), 0);
    AnswerNextPopup("");
    main->DiaryWantLessonPopup(TPoint{0, 0}, nullptr);
    // Every other event of the grid and the header, with no cell, lesson or list behind it.
    TDiaryEvents& e = main->DiaryEvents;
    AnswerBoxes(IDOK, 3);
    e.OnEditLesson(nullptr);
    EXPECT_EQ(e.OnDeleteLesson("L1"), 0);
    EXPECT_EQ(e.OnMoveLesson("L1", nullptr), 0);
    EXPECT_EQ(e.OnAddPupToGroup("L1", b), 0);
    // Both start filled so that the check after the call can tell a cleared key from one left
    // untouched.
    AnsiString key = "x", name = "x";
    e.OnQuickTest(key, name);
    EXPECT_EQ(key, "");
    int first = 60, second = 90;
    e.OnGetLsnDuration(first, second);
    e.OnGetLesson(nullptr, true, true, true);
    e.BeforeLoadWeek();
    e.AfterLoadWeek();
    e.AfterOvuChanged();
    e.OnCellChange(nullptr);
    TDblBookDrop drop;
    e.BeforeDropDblBook(nullptr, drop);
    // The handler must accept a drop record as well as none at all, so it is called both ways.
    e.AfterDropDblBook(nullptr, &drop);
    e.AfterDropDblBook(nullptr, nullptr);
    EXPECT_FALSE(e.OnShowOverlap("", "", "", "", ""));
    EXPECT_EQ(e.OnPupilDragOpt(), 0);
    EXPECT_EQ(e.CreateSeriesBookingForm(main), "");
    AnswerNextPopup("");
    e.OnWantEmptyCellPopup(TPoint{0, 0});
    EXPECT_EQ(e.PopupRequest(nullptr, 0), -1);
    // Without a pupil there is no item to offer, so the callback fails the test if it is ever
    // called.
    e.PopupQuickTest(nullptr, nullptr, [](TMenuItem*, const AnsiString&) { ADD_FAILURE() << "nothing to choose"; }, "");
    EXPECT_EQ(e.OnEditCellFormat(nullptr), 0);
    e.OnErrors(nullptr);
    e.OnDateClick(EncodeDate(2024, 6, 5));
    e.OnAlarmClick();
    // All seven start ticked, so a count of zero proves that the handler cleared each day and did
    // not just leave the array alone.
    bool marks[7] = {true, true, true, true, true, true, true};
    e.OnUpdateMemoMarks(EncodeDate(2024, 6, 3), marks);
    EXPECT_EQ(std::count(marks, marks + 7, true), 0);
    // The tool buttons, each as the user would press it.
    for (const char* tool : {"ToolGoToday", "ToolPrevWk", "ToolNextWk", "ToolEditOvu", "ToolEditPup", "ToolEditCell",
                             "ToolBookTest", "ToolDelRec", "ToolSeriesBook", "ToolFilter", "ToolInvoices", "ToolPrint",
                             "ToolSendUpdates", "ToolReceiveUpdates"}) {
        SCOPED_TRACE(tool);
        ClearTestAnswers();
        AnswerBoxes(IDOK, 5);
        for (int i = 0; i < 3; ++i) AnswerNextModalWith(mrCancel);
        AnswerNextDialog([](TCommonDialog*) { return false; });
        auto* button = dynamic_cast<TControl*>(main->FindComponent(tool));
        ASSERT_NE(button, nullptr);
        button->OnClick(button);
        ProcessPendingEvents();
    }
    ClearTestAnswers();
    // Windows that the commands left open are closed, and the events this posts are handled before
    // the fixture is taken down.
    CloseAllForms();
    ProcessPendingEvents();
}

// Within each menu of the menu bar, no two items are named by the same key: a shared key only moves
// between them, so the user cannot open either by its letter.
TEST_F(MainTest, NoTwoItemsOfAMenuShareTheirKey) {
    MakeMain();
    std::vector<AnsiString> shared;
    std::function<void(TMenuItem*, const AnsiString&)> walk = [&](TMenuItem* menu, const AnsiString& path) {
        // The map is made anew for each menu, so the same letter may be used in different menus
        // and only a clash within one is reported.
        std::map<char, AnsiString> keys;
        for (int i = 0; i < menu->Count(); ++i) {
            TMenuItem* item = menu->Items(i);
            // Separators and hidden items cannot be chosen by a letter. A hidden item is skipped
            // together with everything below it.
            if (item->IsLine() || !item->Visible()) continue;
            const std::string caption = item->Caption();
            for (size_t at = caption.find('&'); at != std::string::npos && at + 1 < caption.size();
                 at = caption.find('&', at + 2)) {
                // A doubled mark is a literal ampersand, and the loop goes on after both
                // characters. In "Save && &Exit" the pair at 5 and 6 is passed over, the mark at 8
                // is found, and the key is e.
                if (caption[at + 1] == '&') continue;
                // Letters are compared without regard to case. The cast is needed because tolower
                // is undefined for a negative char, which a letter outside ASCII can be.
                const char key = char(std::tolower(static_cast<unsigned char>(caption[at + 1])));
                // emplace keeps the first entry when the key is already there, so place names the
                // earlier item and the report shows both captions.
                auto [place, fresh] = keys.emplace(key, item->Caption());
                if (!fresh) shared.push_back(path + ": " + place->second + " / " + item->Caption());
                break;
            }
            if (item->Count() > 0) walk(item, path + " > " + item->Caption());
        }
    };
    // The menu bar itself first (Alt and a letter opens one menu only), then every menu below it.
    walk(main->MainMenu1->Items(), "the menu bar");
    // The function that joins the clashes into one text runs only when the check fails.
    EXPECT_TRUE(shared.empty()) << [&] {
        std::string all;
        for (const AnsiString& s : shared) all += std::string(s) + "\n";
        return all;
    }();
}
