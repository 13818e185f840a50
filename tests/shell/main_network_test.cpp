// The Network and Server menus: resynchronising a diary and a lesson, the Switchboard account, the
// mirror diary's restart request and the reopening of the diary after the LAN settings.

#include "menu_fixture.h"

#include <filesystem>

#include "dialog_helpers.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_paths.h"
#include "platform/html/webbrowser.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_period.h"

namespace {

// Answers the HTML choice page with a click on the link (or closes it for "").
void AnswerPage(const AnsiString& link, bool& shown) {
    // The handler is queued before the menu command runs and fires once the page is open. The link
    // is captured by value, but shown by reference, so the caller's flag must outlive the command.
    AnswerNextModal([link, &shown](TCustomForm* f) {
        shown = true;
        auto* browser = dynamic_cast<TCppWebBrowser*>(f->FindComponent("WebBrowser1"));
        ASSERT_NE(browser, nullptr);
        EXPECT_NE(browser->DocumentSource().find("mirror diary"), AnsiString::npos);
        // An empty link must leave here, because the code below needs a link rectangle to click
        // on.
        if (link.empty()) {
            f->SetModalResult(mrCancel);
            return;
        }
        // The click lands on the middle of the link. No modal result is set on this path, so
        // closing the page is left to its own reaction to the click.
        const TRect r = browser->LinkRect(link);
        ASSERT_FALSE(r.IsEmpty());
        SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
}

// Answers the period chooser: OK keeps the proposed period, "All records", or Cancel.
void AnswerPeriod(TModalResult result, TPeriod* proposed = nullptr) {
    // The proposed period is copied out before the result is set, so the caller gets it even when
    // the answer is Cancel. A null pointer skips the copy.
    AnswerNextModal([result, proposed](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->BtnAll->Visible());
        EXPECT_EQ(dlg->BtnAll->Caption(), "All records");
        if (proposed) *proposed = dlg->Period();
        f->SetModalResult(result);
    });
}

} // namespace

TEST_F(MenuTest, ResynchronisingTheDiary) {
    MakeMain();
    // Each row sets the number, the connection and the replication answer, then lists the dialogs
    // and calls expected. An empty page string means the page opens and is closed, while "-" means
    // it must not open. Answers 5 and 0 both lead on to ShowWanup; -1 stops after Resynchronise
    // and shows the failure message.
    struct TCase {
        const char* what;
        int ovu;
        bool connected;
        AnsiString page;      // the answer to the mirror page ("-": no page expected)
        TModalResult period;  // 0: no period dialog expected
        int answer;
        std::vector<AnsiString> calls;
        const char* message;
    } cases[] = {
        {"Switchboard instructor not connected", 4000, false, "-", 0, 5, {}, "The instructor is not connected"},
        {"Switchboard instructor", 4321, true, "-", mrOk, 5,
         {"Resynchronise 2024-01-01 2025-01-01", "ShowWanup 3 3"}, nullptr},
        {"local number, replicate", 7, false, "#replicate", mrOk, 0,
         {"Resynchronise 2024-01-01 2025-01-01", "ShowWanup 3 3"}, nullptr},
        {"local number, abort", 7, false, "", 0, 5, {}, nullptr},
        {"period cancelled", 4321, true, "-", mrCancel, 5, {}, nullptr},
        {"negative answer", 4321, true, "-", mrOk, -1, {"Resynchronise 2024-01-01 2025-01-01"}, "Replication failed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        mpeople.ovu = c.ovu;
        msesn.connected = c.connected;
        mdm.resync = c.answer;
        // Answers left over from the previous row are dropped before new ones are queued, so one
        // row cannot feed the next.
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        bool pageShown = false;
        // The page answer is queued before the period answer because the "#replicate" row meets
        // the dialogs in that order.
        if (c.page != "-") AnswerPage(c.page, pageShown);
        TPeriod proposed{};
        if (c.period) AnswerPeriod(c.period, &proposed);
        Calls().clear();
        Choose("Resynchronize1");
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(pageShown, c.page != "-");
        EXPECT_EQ(PendingModalAnswers(), 0);
        // This checks both directions: a row without a message must show no box at all.
        EXPECT_EQ(!Boxes().empty(), c.message != nullptr);
        EXPECT_TRUE(!c.message || BoxShown(c.message));
        if (c.period) {
            EXPECT_EQ(proposed.End, EncodeDate(2025, 1, 1)) << "the year ends on 1 January of the next";
        }
    }
    // "All records" sends the whole range.
    mpeople.ovu = 4321;
    // The last row left -1 here, which would end the command after one call instead of the two
    // expected below.
    mdm.resync = 5;
    AnswerPeriod(mrAllRecords);
    Calls().clear();
    Choose("Resynchronize1");
    // The size is asserted first so that the indexing below stays in range.
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "Resynchronise " + DateToISO(NullDate) + " " + DateToISO(NullDate));
}

TEST_F(MenuTest, ResynchronisingALesson) {
    MakeMain();
    Select(MakeLesson("L3", 1));
    Calls().clear();
    Choose("ResynchroniseLesson1");
    // The whole list is compared, so the lesson must be located before ReplicateUI and nothing
    // else may be recorded.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"LocateSID 2 L3", "ReplicateUI"}));
}

TEST_F(MenuTest, SwitchboardAccountMarksOnlyAnInstructorInstallation) {
    MakeMain();
    // A data transmission mode is chosen: OK asks nothing more.
    Switchboard.Mode = sm_SaveNetRecord;
    struct TCase {
        TInstallRole role;
        bool confirmed;
        bool marked;
    } cases[] = {{irSchool, true, false}, {irInstructor, true, true}, {irInstructor, false, false}};
    for (const TCase& c : cases) {
        // Doubling the role leaves room for the flag, so each pair gets its own number: role r
        // gives 2r when cancelled and 2r + 1 when confirmed.
        SCOPED_TRACE(int(c.role) * 2 + int(c.confirmed));
        Installation.Role = c.role;
        AnswerNextModal([&c](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFConnectionIOMA*>(f);
            ASSERT_NE(dlg, nullptr);
            // The test button runs the Switchboard module's account check.
            dlg->eAccount->SetText("ann");
            dlg->eHost->SetText("switch.example.org");
            dlg->ePass->SetText("secret");
            // The test button is clicked before the dialog is answered, so the account check is
            // expected even in the cancelled row.
            dlg->BtnTest->Click();
            f->SetModalResult(c.confirmed ? mrOk : mrCancel);
        });
        Calls().clear();
        Choose("SetIOMA1");
        EXPECT_TRUE(Called("TestSwitchboardAccount"));
        // Only the confirmed instructor row expects the mark; a school that confirms and an
        // instructor who cancels must both leave it unset.
        EXPECT_EQ(Called("SetOvuConnected"), c.marked);
    }
}

TEST_F(MenuTest, MirrorDiaryEndsInARestartRequest) {
    MakeMain();
    RestartRequested = false;
    // With the configuration refused, the command must stop after its first call and request no
    // restart.
    mnet.mirrorOk = false;
    Calls().clear();
    Choose("ConfigureMOEL1");
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ConfigureMirrorDiary"}));
    EXPECT_FALSE(RestartRequested);

    // The window is shown so that the later check that it is still visible has something to prove.
    main->Show();
    mdm.open = true;
    mnet.mirrorOk = true;
    // The user chooses to synchronise first: the window stays open and no restart waits for a later exit.
    SetINOP(OnExitOutbox, true);
    mnet.unsent = true;
    ClearTestAnswers();
    AnswerNextMessageBox(IDYES);
    Choose("ConfigureMOEL1");
    EXPECT_TRUE(Called("ShowWanup 3 2"));
    EXPECT_FALSE(Called("FreeDM"));
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(RestartRequested);
    // With nothing unsent no question is expected, so no box answer is queued this time.
    mnet.unsent = false;
    Calls().clear();
    Choose("ConfigureMOEL1");
    EXPECT_EQ(Calls()[0], "ConfigureMirrorDiary");
    EXPECT_EQ(Calls()[1], "ShowWanup 0 3");
    EXPECT_TRUE(Called("FreeDM")) << "the window closed";
    EXPECT_TRUE(RestartRequested);
    // The flag outlives this test's window, so it is reset for whatever runs next.
    RestartRequested = false;
}

TEST_F(MenuTest, LanSettingsReopenTheDiary) {
    MakeMain();
    msesn.name = "Lee Diary";
    mpeople.ovu = 12;
    // The folder's last part must equal the session name set above, since this is the folder the
    // rows create or remove.
    const std::string folder = std::string(DefPathDatabase()) + "/Lee Diary";
    // Reopening the remembered diary needs a confirmed dialog, a local session, an open diary and
    // an existing folder. Without the last two the folder choice is offered instead, and
    // CloseDiary follows when either way of opening fails.
    struct TCase {
        const char* what;
        bool open, confirmed, local, folderExists, reconnect, fromFolder;
        std::vector<AnsiString> calls;
    } cases[] = {
        {"cancelled", true, false, true, true, true, true, {"EditLanSettings"}},
        {"not a local session", true, true, false, true, true, true, {"EditLanSettings"}},
        {"the remembered diary", true, true, true, true, true, true,
         {"EditLanSettings", "ConnectAndOpenDiary [] Lee Diary bar-pupil 12"}},
        {"its reopen failing", true, true, true, true, false, true,
         {"EditLanSettings", "ConnectAndOpenDiary [] Lee Diary bar-pupil 12", "CloseDiary"}},
        {"its folder gone", true, true, true, false, true, true, {"EditLanSettings", "OpenDiaryFromFolder"}},
        {"no diary, none chosen", false, true, true, true, true, false,
         {"EditLanSettings", "OpenDiaryFromFolder", "CloseDiary"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the folder first makes each row independent: a row with folderExists false
        // really finds none, even after a row that created it.
        std::filesystem::remove_all(folder);
        if (c.folderExists) std::filesystem::create_directories(folder);
        mdm.open = c.open;
        mnet.lanOk = c.confirmed;
        msesn.local = c.local;
        mdm.reconnect = c.reconnect;
        mdm.openFromFolder = c.fromFolder;
        Calls().clear();
        main->Set_LAN1Click(nullptr);
        EXPECT_EQ(Calls(), c.calls);
    }
}
