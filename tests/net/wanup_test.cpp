// The synchronisation window offscreen with scripted answers: its six pages over the update folders, the
// move, delete and view commands with their errors, the page keys, the print rows and HTML export, and the
// action it runs once it shows; and the remote network settings dialog with its account rule.

#include <filesystem>

#include "../face/picture.h"
#include "data/dat.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "mail/exporthtml.h"
#include "net/net_pochta.h"
#include "net/remotenetconfig.h"
#include "face/fcgrid.h"
#include "net/wanup.h"
#include "net_fixture.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/dlg_status.h"
#include "shell/dm_seam.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

namespace net_test {
namespace {

class Wanup : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        Folder = SESN->GetDirectory();
        InstallExportHtml();
    }
    void TearDown() override {
        ClearTestAnswers();
        InstallExportNeighbour(nullptr);
        Switchboard.Mode = sm_None;
        TNetTest::TearDown();
    }
    // Two pupils added while changes are tracked: their update files in the Outbox, and one file that is
    // no update at all. The names of the Outbox files.
    std::vector<AnsiString> FillOutbox() {
        AddInstructorRow(7, "Bob", "Baker");
        Switchboard.Mode = sm_SaveNetRecord;
        for (const AnsiString& key : {TbPup->AddPupil("Amy", "Pond"), TbPup->AddPupil("Ben", "Bell"),
                                       TbPup->AddPupil("Cal", "Cole")}) {
            // Allocated to an instructor, a pupil's row travels.
            EXPECT_TRUE(TbPup->LocateSID(key));
            EXPECT_TRUE(TbPup->Edit(true));
            TbPup->AllocOVU->SetAsInteger(7);
            EXPECT_TRUE(TbPup->Post(true));
        }
        Switchboard.Mode = sm_None;
        EXPECT_TRUE(SaveToFileEx(NetPath_Outbox(Folder) + "zz_bad.tvnu", "not a record"));
        std::vector<AnsiString> names = ListFolder(NetPath_Outbox(Folder), "*.tvnu");
        std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
            return CompareText(a, b) < 0;
        });
        return names;
    }
    // Runs the window on the page with the action; the script runs while it shows. The modal result.
    TModalResult Run(int page, int action, std::function<void(TFWanup*)> script) {
        TModalResult result = mrNone;
        AnswerNextModal([&](TCustomForm* form) {
            auto* window = dynamic_cast<TFWanup*>(form);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(FindWanup(), window);
            EXPECT_TRUE(DmNeighbour().UpdatesWindowOpen);
            if (script) script(window);
            if (window->ModalResult() == mrNone) window->SetModalResult(mrCancel);
        });
        TFWanup* seen = nullptr;
        (void)seen;
        TFWanup window(Application, page, action);
        result = window.ShowModal();
        return result;
    }
    // Selects the rows, the first one focused.
    static void Select(TFWanup* w, std::initializer_list<int> rows) {
        if (rows.size() > 0) w->LB->SetItemIndex(*rows.begin());
        for (int i = 0; i < w->LB->Count(); ++i) w->LB->SetSelected(i, false);
        for (int r : rows) w->LB->SetSelected(r, true);
    }
    static void Press(TFWanup* w, Word key, TShiftState shift = 0) { w->WanupKeyDown(key, shift); }
    static std::vector<AnsiString> Listed(TFWanup* w) {
        std::vector<AnsiString> names;
        for (int i = 0; i < w->LB->Count(); ++i) names.push_back(WAN->View()->GetFileName(w->CurrentPage(), i));
        return names;
    }
    static void Picture(TControl* control, const std::string& name) {
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(control), name);
    }

    AnsiString Folder;
};

TEST_F(Wanup, OutboxFilesMoveDeleteAndShowFieldByField) {
    const std::vector<AnsiString> files = FillOutbox();
    ASSERT_EQ(files.size(), 4u);
    const int n = int(files.size());
    Run(3, 0, [&](TFWanup* w) {
        EXPECT_EQ(std::string(w->Caption()), "Diary Data Updates - Switchboard Mode 0 - Diary name: Ann");
        EXPECT_EQ(w->CurrentPage(), 3);
        EXPECT_EQ(Listed(w), files);
        EXPECT_EQ(std::string(w->SBar->Panels(0)->Text()), "Offline");
        EXPECT_EQ(std::string(w->SBar->Panels(1)->Text()), "Number of files in Outbox: " + std::to_string(n));

        // A click shows the update field by field in the memo; a file that is no update shows why.
        Select(w, {0});
        w->ShowInMemo();
        EXPECT_GT(w->MO->Lines()->Count(), 3);
        Picture(w, "net-wanup-outbox");
        Select(w, {n - 1});
        w->ShowInMemo();
        EXPECT_EQ(w->MO->Lines()->Count(), 1);

        // View: the text report window titled with the page and the file; a bad file is refused.
        const size_t boxes = Boxes.Shown.size();
        w->ViewClick();
        ASSERT_EQ(Boxes.Shown.size(), boxes + 1);
        EXPECT_EQ(Boxes.Shown.back().find("Invalid diary update"), 0u);
        AnsiString reportCaption;
        int reportLines = 0;
        AnswerNextModal([&](TCustomForm* report) {
            reportCaption = report->Caption();
            if (auto* memo = dynamic_cast<TFMemoReport*>(report)) reportLines = memo->Memo1->Lines()->Count();
            Picture(report, "net-wanup-view");
            report->SetModalResult(mrCancel);
        });
        Select(w, {1, 2});
        w->ViewClick();
        EXPECT_EQ(std::string(reportCaption), "Outbox Update: " + std::string(files[1]));
        EXPECT_GT(reportLines, 3);
        EXPECT_EQ(w->LB->SelCount(), 1) << "the focused file is the only one selected";

        // Delete with nothing selected asks nothing.
        Select(w, {});
        w->DeleteClick();
        EXPECT_EQ(Boxes.Shown.size(), boxes + 1);

        // Move: the first two go to the Outbox's Pending box; the keys 1 to 9 choose pages, 9 the last.
        Select(w, {0, 1});
        w->MoveClick(5);
        EXPECT_EQ(w->LB->Count(), n - 2);
        EXPECT_TRUE(FileExists(NetPath_Outbox_Pending(Folder) + files[0]));
        Press(w, '6');
        EXPECT_EQ(w->CurrentPage(), 5);
        EXPECT_EQ(Listed(w), (std::vector<AnsiString>{files[0], files[1]}));
        EXPECT_EQ(std::string(w->SBar->Panels(1)->Text()), "Number of files in Pending box: 2");
        Press(w, '1');
        EXPECT_EQ(w->CurrentPage(), 0);
        Press(w, '9');
        EXPECT_EQ(w->CurrentPage(), 5);
        Press(w, VK_NUMPAD4);
        EXPECT_EQ(w->CurrentPage(), 3);

        // A file that cannot be moved (a folder of its name stands in the target) stays and is reported;
        // the others still move.
        ASSERT_TRUE(ForceDirectory(NetPath_Outbox_Pending(Folder) + files[2]));
        Select(w, {0, 1});
        w->MoveClick(5);
        EXPECT_EQ(StatusLinesWith("SYN-010"), 1);
        EXPECT_EQ(Listed(w), (std::vector<AnsiString>{files[2]}));

        // Delete asks, then deletes; a file already gone from the disk is reported.
        Press(w, '6');
        ASSERT_TRUE(DeleteFile(NetPath_Outbox_Pending(Folder) + files[1]));
        Boxes.Answers = {true};
        Select(w, {0, 1});
        w->DeleteClick();
        EXPECT_EQ(Boxes.Shown.back(), "Delete selected item?");
        EXPECT_EQ(StatusLinesWith("SYN-001"), 1);
        EXPECT_FALSE(FileExists(NetPath_Outbox_Pending(Folder) + files[0]));
        EXPECT_EQ(Listed(w), (std::vector<AnsiString>{files[3]}));

        // Ctrl+A selects every file; the print rows and the HTML table list them in order.
        Press(w, '4');
        Press(w, 'A', ssCtrl);
        EXPECT_EQ(w->LB->SelCount(), w->LB->Count());
        TStringList head;
        TPrintStrings rows;
        w->ResetReport();
        EXPECT_EQ(w->Report.RecordCount, 1);
        ASSERT_TRUE(w->FillReport(head, rows, ' '));
        EXPECT_EQ(std::string(rows.Text()), std::string(files[2]) + "\r\n");
        AnsiString page = "<table><!--DATA REPEAT--><tr><td>[uname]</td></tr><!--UNTIL--></table>", link;
        w->FillHtmlTemplate(page, link);
        EXPECT_NE(page.find("<td>" + files[2] + "</td>"), AnsiString::npos) << page;
        EXPECT_EQ(w->ReportFileName(), "Diary_Data_Updates.htm");
        w->CloseWhenFinish->SetSelected(true);
    });
    EXPECT_EQ(FindWanup(), nullptr);
    EXPECT_FALSE(DmNeighbour().UpdatesWindowOpen);
    EXPECT_TRUE(Lif->rBool("FWanup", "close", false)) << "the choice is kept";
}

TEST_F(Wanup, TheStartActionRunsOnceByPage) {
    const struct {
        int page, action;
        bool closes;          // the window closed by itself
        const char* message;  // the confirmation shown, if any
    } cases[] = {
        {3, 4, true, "The connection to driving instructor diary has been established."},
        {0, 4, true, "The connection to driving school has been established."},
        {3, 3, true, nullptr},
        {0, 1, false, nullptr},
        {3, 1, false, nullptr},
        {1, 4, false, nullptr},
        {2, 4, false, nullptr},
        {4, 4, false, nullptr},
        {5, 4, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.action));
        Boxes.Shown.clear();
        bool closedByItself = false;
        int pending = -1;
        Run(c.page, c.action, [&](TFWanup* w) {
            // The action waits in the queue until the window shows.
            PumpUntil([&] { return w->PendingAction() == 0 && !w->Busy(); });
            Application->ProcessMessages();
            closedByItself = w->ModalResult() != mrNone || !w->Visible();
            pending = w->PendingAction();
        });
        EXPECT_EQ(pending, 0);
        const bool warned = std::any_of(Boxes.Shown.begin(), Boxes.Shown.end(), [](const AnsiString& s) {
            return s.find("account") != AnsiString::npos || s.find("Account") != AnsiString::npos;
        });
        // Without an account the module's own warning comes first: proof that the action ran.
        EXPECT_EQ(warned, c.closes || (c.action == 1 && c.page == 0));
        bool confirmed = false;
        for (const AnsiString& s : Boxes.Shown)
            if (c.message && s.find(c.message) == 0) confirmed = true;
        EXPECT_EQ(confirmed, c.message != nullptr);
        (void)closedByItself;
    }
}

TEST_F(Wanup, EscClosesTheWindowAndItsOwnKeysStayItsOwn) {
    Run(0, 0, [&](TFWanup* w) {
        // A number key shows its page and goes no further.
        SimulateKey(w->ActiveControl() ? w->ActiveControl() : static_cast<TWinControl*>(w), '4');
        EXPECT_EQ(w->CurrentPage(), 3);
        EXPECT_EQ(w->ModalResult(), mrNone);
        SimulateKey(w->ActiveControl() ? w->ActiveControl() : static_cast<TWinControl*>(w), VK_ESCAPE);
        EXPECT_NE(w->ModalResult(), mrNone) << "Esc left the window open";
    });
}

// The lock grid shows its two columns, "Locked Records" and "Host", side by side within its width.
TEST_F(Wanup, TheLockGridShowsBothColumns) {
    Run(0, 0, [&](TFWanup* w) {
        Application->ProcessMessages();
        TGdbColumns& columns = *w->GridLocks->Columns();
        ASSERT_EQ(columns.Count(), 2);
        EXPECT_EQ(std::string(columns[0]->Title()->Caption()), "Locked Records");
        EXPECT_EQ(std::string(columns[1]->Title()->Caption()), "Host");
        int width = 0;
        for (int i = 0; i < w->GridLocks->ColCount(); ++i) width += w->GridLocks->ColWidths(i);
        EXPECT_LE(width, w->GridLocks->ClientWidth()) << "the host column lies beyond the grid's right edge";
    });
}

// A send refused because another computer of the diary is sending refreshes the Inbox's list: the Outbox
// page on show keeps listing its own files.
TEST_F(Wanup, ASendRefusedByAnotherComputerLeavesTheOutboxListed) {
    const std::vector<AnsiString> files = FillOutbox();
    ASSERT_TRUE(WAN->OpenLockTable());
    std::unique_ptr<TVANTORTable> other(Dat::TableCreate(nullptr, dtVANTOR));
    other->SetSessionName(WAN->TbWan()->SessionName());
    other->SetDatabaseName(WAN->TbWan()->DatabaseName());
    other->SetTableName(WAN->TbWan()->TableName());
    other->Open();
    ASSERT_TRUE(Dat::LockSemaphore(other.get(), 6));
    NetNeighbour().Connection().Enabled = true;
    Run(3, 0, [&](TFWanup* w) {
        ASSERT_EQ(Listed(w), files);
        Boxes.Shown.clear();
        w->SendAllClick();
        EXPECT_TRUE(Boxes.Has("Switchboard is Locked"));
        EXPECT_EQ(w->CurrentPage(), 3);
        EXPECT_EQ(w->LB->Count(), int(files.size()));
        EXPECT_EQ(Listed(w), files);
    });
    NetNeighbour().Connection().Enabled = false;
    Dat::UnlockSemaphore(other.get(), 6);
}

// ---------------------------------------------------------------------------------------------- settings

class RemoteConfig : public Wanup {
protected:
    TModalResult Run(std::function<void(TFRemoteNetConfig*)> script) {
        TModalResult result = mrNone;
        AnswerNextModal([&](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFRemoteNetConfig*>(form);
            ASSERT_NE(dialog, nullptr);
            script(dialog);
            if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrCancel);
        });
        result = EditRemoteNetConfig() ? mrOk : mrCancel;
        return result;
    }
    static int Stored(const char* section, const char* key) {
        TMemIniFile file(MeFname("network.ini"));
        return file.ReadInteger(section, key, -1);
    }
};

TEST_F(RemoteConfig, ValuesRoundTripAndModesWantAnEnabledAccount) {
    ASSERT_NE(WAN, nullptr);
    WAN->POCHTA->Connection().Enabled = false;
    // A transmission mode with the account disabled writes nothing, even when the account is enabled
    // through the "#Set" link meanwhile; a second OK writes.
    int htmlShown = 0;
    Run([&](TFRemoteNetConfig* d) {
        d->rgMode->SetItemIndex(2);
        d->eInetWaitTime->SetText("600000");
        d->ePacketGap->SetText("250");
        d->eScanMin->SetText("30");
        d->cbNoDelete->SetSelected(false);
        d->eProcessed->SetItemIndex(0);
        d->rgInboxStyle->SetItemIndex(3);
        d->cbShowChanges->SetSelected(true);
        AnswerNextModal([&](TCustomForm* html) {
            ++htmlShown;
            Picture(html, "net-remote-config-account");
            html->SetModalResult(mrCancel);
        });
        EXPECT_FALSE(d->OkClick());
        EXPECT_EQ(htmlShown, 1);
        EXPECT_EQ(Switchboard.Mode, sm_None);
        EXPECT_EQ(Stored("Switchboard", "Mode"), -1);
        EXPECT_EQ(Stored("inet", "InetWaitTime"), -1);
        WAN->POCHTA->Connection().Enabled = true;
        d->Pages->SetActivePageIndex(3);
        Picture(d, "net-remote-config");
        EXPECT_TRUE(d->OkClick());
        d->SetModalResult(mrOk);
    });
    Nif->UpdateFile();
    EXPECT_EQ(Stored("Switchboard", "Mode"), 2);
    EXPECT_EQ(Stored("Switchboard", "Min"), 30);
    EXPECT_EQ(Stored("Switchboard", "InboxStyle"), 3);
    EXPECT_EQ(Stored("inet", "InetWaitTime"), 600000) << "a wait above 65535 is kept whole";
    EXPECT_EQ(Stored("inet", "PacketGap"), 250);
    EXPECT_FALSE(GetINOP(RecProtectionNoDelete));
    EXPECT_FALSE(GetINOP(eProcessed));
    EXPECT_TRUE(GetAPLO(ShowDiaryChanges));
    // Read back: the loader keeps the wait time.
    LoadInet();
    LoadSwitchboard();
    EXPECT_EQ(Inet.InetWaitTime, 600000);
    // The dialog opens on the stored values; "None" writes whatever the account's state.
    WAN->POCHTA->Connection().Enabled = false;
    Run([&](TFRemoteNetConfig* d) {
        EXPECT_EQ(d->rgMode->ItemIndex(), 2);
        EXPECT_EQ(std::string(d->eInetWaitTime->Text()), "600000");
        EXPECT_EQ(d->eProcessed->ItemIndex(), 0);
        d->rgMode->SetItemIndex(0);
        d->eProcessed->SetItemIndex(1);
        EXPECT_TRUE(d->OkClick());
        d->SetModalResult(mrOk);
    });
    Nif->UpdateFile();
    EXPECT_EQ(Stored("Switchboard", "Mode"), 0);
    EXPECT_TRUE(GetINOP(eProcessed));
}

} // namespace
} // namespace net_test
