// The instructor profile's Switchboard page against the stand-in Switchboard in a network namespace where
// "www.switch.test" is 127.0.0.1: the school welcomes an instructor (account reset, invitation placed,
// the connection flag, the resynchronisation and what the caller is told to run next), the failures of
// each step, the renewal of a connected instructor, the instructor receiving the invitation, and the
// clearing of an online diary.

#include <filesystem>
#include <fstream>

#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/picture.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/im.h"
#include "net/dm_wan.h"
#include "net/invitation.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "net_fixture.h"
#include "platform/rtl/files.h"
#include "people/profileovu.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/dlg_options.h"
#include "shell/admin_seam.h"
#include "shell/dlg_status.h"
#include "shell/net_seam.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

int OutboxFiles() {
    return int(ListFolder(NetPath_Outbox(WAN->DiaryFolder()), "*.tvnu").size());
}

// Empties the Outbox, so that a resent record shows as a new file (it keeps the name of its earlier one).
void EmptyOutbox() {
    for (const auto& name : ListFolder(NetPath_Outbox(WAN->DiaryFolder()), "*.tvnu"))
        DeleteFile(IncludeTrailingPathDelimiter(NetPath_Outbox(WAN->DiaryFolder())) + name);
}

class ProfileSwitchboard : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        saved.Save();
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        OnInform = [this](const AnsiString& text) { informed.push_back(text); };
        OnExclaim = [this](const AnsiString& text) { informed.push_back(text); };
        OnWarning = [this](const AnsiString& text) {
            warned.push_back(text);
            return confirm;
        };
        OnAskYN = [this](const AnsiString& text) {
            asked.push_back(text);
            return confirm;
        };
        OnAsk = OnAskYN;
        // The information pages: OK, noting which one showed.
        OnShowHtmlMessage = [this](const AnsiString& html, int, int) {
            pages.push_back(html);
            return AnsiString(confirm ? "#OK" : "#Abort");
        };
        OnIsSchoolInstallation = [] { return Installation.Role == irSchool; };
    }
    void TearDown() override {
        profile.reset();
        ClearMessageHooks();
        OnShowHtmlMessage = nullptr;
        OnIsSchoolInstallation = nullptr;
        WnStat_Close();
        saved.Restore();
        TNetTest::TearDown();
    }
    // The installation and POCHTA's own account on the stand-in.
    void UseAccount(const FakeSwitchboard& fake, TInstallRole role, int own, const char* account, const char* pass) {
        Installation.Role = role;
        Installation.OvuID = own;
        Installation.UserAccount = account;
        Installation.SchoolName = "Smith Driving";
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        AccountOnFake(NetNeighbour().Connection(), fake.port, account, pass);
    }
    // The school's diary with its own instructor 5 and Bob Baker, instructor 7 (account smith_07), shown
    // in the profile on its Switchboard page.
    void SchoolWithBob(const FakeSwitchboard& fake) {
        UseAccount(fake, irSchool, 5, "smith_00", "office");
        // Posts store change records.
        Switchboard.Mode = sm_SaveNetRecord;
        ASSERT_TRUE(NewDiary("Smith"));
        data_test::TDmTest::AddInstructorRow(7, "Bob", "Baker");
        ASSERT_TRUE(TbOvu->LocateOvuID(7));
        OpenProfile();
    }
    void OpenProfile() {
        profile = std::make_unique<TFProfileOvu>(DM);
        profile->Folio1->MovePages(6);
        profile->NotyOvu->SetSelected(false);
        profile->Show();
    }
    // The next password dialog: the school's password and the instructor's new one.
    static void AnswerPasswords(const char* school, const char* fresh) {
        AnswerNextModal([school, fresh](TCustomForm* form) {
            auto* d = dynamic_cast<TFResetPassword*>(form);
            if (!d) {
                form->SetModalResult(mrCancel);
                return;
            }
            d->eSchool->SetText(school);
            d->eNew->SetText(fresh);
            d->OkClick();
        });
    }
    // The next HTML message (the account page): its source is kept.
    void AnswerAccountPage() {
        AnswerNextModal([this](TCustomForm* form) {
            auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
            accountPage = browser ? browser->DocumentSource() : AnsiString("none");
            form->SetModalResult(mrCancel);
        });
    }
    bool Con() {
        TbOvu->DataSet()->Refresh();
        return TbOvu->LocateOvuID(7) && TbOvu->Con->AsBoolean();
    }
    std::string Status() {
        TStringList lines;
        WnStat_Get(lines);
        return std::string(lines.Text());
    }

    TSavedSwitchboardSettings saved;
    std::unique_ptr<TFProfileOvu> profile;
    std::vector<AnsiString> informed, warned, asked, pages;
    AnsiString accountPage;
    bool confirm = true;
};

TEST_F(ProfileSwitchboard, TheSchoolWelcomesAnInstructorAndHandsOnTheAccountWithoutMail) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office"});
    SchoolWithBob(fake);
    ASSERT_FALSE(Con());
    EmptyOutbox();
    const int before = OutboxFiles();
    picture::SaveGallery(*GrabControl(profile.get()), "net-profile-switchboard-school");

    AnswerPasswords("office", "lessons");
    AnswerAccountPage();
    profile->doit_WelcomeInstructorClick(nullptr);
    EXPECT_EQ(PendingModalAnswers(), 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("smith_07"), AnsiString::npos) << "the information page names the account";
    // The account was reset under the school's password and took the new one; the invitation is placed.
    const std::string log = fake.Log();
    EXPECT_NE(log.find(R"(["smith_07", "office", "lessons", "Bob", "Baker", "Smith Driving", "")"), std::string::npos)
        << log;
    EXPECT_NE(log.find(R"(["5", "7", "INVITE"])"), std::string::npos) << log;
    const std::string status = Status();
    for (const char* line :
         {"Clearing account: smith_07", "Account smith_07 has been cleared for Bob Baker",
          "A digital invitation has been successfully placed for Bob Baker, ID: 7",
          "Error: IPROF-40; Welcome e-mail is not sent", "Please pass to Bob Baker following information:",
          "Account Name: smith_07", "Password: lessons", "Connecting Account", "Re-synchronising...", "END"})
        EXPECT_NE(status.find(line), std::string::npos) << line << "\n" << status;
    // No e-mail: the account page carries no notification text.
    EXPECT_NE(accountPage.find("Account has been successfully processed"), AnsiString::npos) << accountPage;
    EXPECT_NE(accountPage.find("smith_07"), AnsiString::npos);
    EXPECT_EQ(accountPage.find("notification e-mail"), AnsiString::npos);
    EXPECT_TRUE(Con());
    // The instructor went out again (and no change record of the connection flag).
    EXPECT_EQ(OutboxFiles(), before + 1);
    EXPECT_EQ(profile->SyncPage, 3);
    EXPECT_EQ(profile->SyncAction, 4);
    EXPECT_EQ(profile->ModalResult(), mrOk);
    EXPECT_FALSE(WAN->POCHTA->FInviteMode);
    picture::SaveGallery(*GrabControl(profile.get()), "net-profile-switchboard-welcomed");
}

TEST_F(ProfileSwitchboard, AConnectedInstructorIsRenewedOrHisNewComputerResynchronised) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office"});
    SchoolWithBob(fake);
    ASSERT_TRUE(profile->SetConnected(true));
    ASSERT_TRUE(Con());
    const struct {
        bool resync;
        int files, page, action;
        bool inviteMode;
    } cases[] = {{false, 0, -1, 0, false}, {true, 1, 3, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resync ? "new computer" : "renewal");
        EmptyOutbox();
        const int before = OutboxFiles();
        profile->SetModalResult(mrNone);
        AnswerNextModal([&c](TCustomForm* form) {
            auto* d = dynamic_cast<TFInvitation2*>(form);
            if (!d) {
                form->SetModalResult(mrCancel);
                return;
            }
            picture::SaveGallery(*GrabControl(d), "net-profile-invitation-again");
            EXPECT_TRUE(d->rbRenew->Selected());
            EXPECT_EQ(d->ActiveControl(), d->BtnCancel);
            d->rbResync->SetSelected(c.resync);
            d->rbRenew->SetSelected(!c.resync);
            d->SetModalResult(mrOk);
        });
        AnswerPasswords("office", c.resync ? "newcomputer" : "renewed");
        if (c.resync) AnswerAccountPage();
        fake.ClearLog();
        profile->doit_WelcomeInstructorClick(nullptr);
        EXPECT_EQ(PendingModalAnswers(), 0);
        EXPECT_NE(fake.Log().find(R"(["5", "7", "INVITE"])"), std::string::npos);
        EXPECT_EQ(OutboxFiles(), before + c.files);
        EXPECT_EQ(profile->SyncPage, c.page);
        EXPECT_EQ(profile->SyncAction, c.action);
        // Renewed, the profile stays open.
        EXPECT_EQ(profile->ModalResult(), c.resync ? mrOk : mrNone);
        EXPECT_EQ(WAN->POCHTA->FInviteMode, c.inviteMode);
        EXPECT_TRUE(pages.empty()) << "a connected instructor gets the invitation dialog, not the page";
    }
    WAN->POCHTA->FInviteMode = false;
    // Cancel in the dialog asks nothing further.
    fake.ClearLog();
    AnswerNextModalWith(mrCancel);
    profile->doit_WelcomeInstructorClick(nullptr);
    EXPECT_EQ(fake.Log(), "");
}

TEST_F(ProfileSwitchboard, EachFailedStepOfTheWelcomeEndsWithItsCode) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office"});
    SchoolWithBob(fake);
    TDataSet* ovu = TbOvu->DataSet();
    const auto keep = ovu->BeforePost;
    // The table refuses to store a value in the field that the step fills.
    const auto refuse = [ovu, keep](const char* field) {
        ovu->BeforePost = [keep, field](TDataSet* d) {
            if (keep) keep(d);
            TField* f = d->FieldByName(field);
            if (!f->IsNull() && f->AsString() != "0" && f->AsString() != "False")
                throw Exception(AnsiString("Refused ") + field);
        };
    };
    const AnsiString outbox = NetPath_Outbox(WAN->DiaryFolder());
    const struct {
        const char* code;
        std::function<void()> arrange;
        int passwords;
    } cases[] = {
        // The school's own password is wrong for the Switchboard's account test.
        {"IPROF-72", [&] { NetNeighbour().Connection().Pass = "wrong"; }, 1},
        {"IPROF-70", [&] { fake.SetFault("err Welcome"); }, 1},
        // The missing e-mail address typed in cannot be stored.
        {"IPROF-10",
         [&] {
             profile->NotyOvu->SetSelected(true);
             refuse("Email");
             AnswerNextModal([](TCustomForm* form) {
                 if (auto* input = dynamic_cast<TFInput*>(form)) input->Edit1->SetText("bob@example.com");
                 form->SetModalResult(mrOk);
             });
         },
         0},
        {"IPROF-42", [&] { refuse("Con"); }, 1},
        // The Outbox cannot take the instructor's update file.
        {"IPROF-41",
         [&] {
             std::filesystem::remove_all(ToOSPath(ExcludeTrailingPathDelimiter(outbox)));
             std::ofstream(ToOSPath(ExcludeTrailingPathDelimiter(outbox))) << "not a folder";
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WnStat_Clear();
        c.arrange();
        if (c.passwords) AnswerPasswords("office", "lessons");
        profile->doit_WelcomeInstructorClick(nullptr);
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
        const std::string status = Status();
        EXPECT_NE(status.find(std::string("Error: ") + c.code + ";"), std::string::npos) << status;
        EXPECT_EQ(profile->SyncAction, 0);
        EXPECT_EQ(Con(), std::string(c.code) == "IPROF-41") << "connected only once the flag was stored";
        // Back to a sound state for the next case.
        fake.SetFault("");
        NetNeighbour().Connection().Pass = "office";
        profile->NotyOvu->SetSelected(false);
        ovu->BeforePost = keep;
        if (Con()) {
            ASSERT_TRUE(profile->SetConnected(false));
        }
    }
}

TEST_F(ProfileSwitchboard, TheInstructorReceivesTheInvitationOfTheSchool) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_07=old"});
    UseAccount(fake, irInstructor, 7, "smith_07", "old");
    ASSERT_TRUE(NewDiary("Bob"));
    data_test::TDmTest::AddInstructorRow(9, "Cat", "Cole");
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    OpenProfile();
    picture::SaveGallery(*GrabControl(profile.get()), "net-profile-switchboard-instructor");

    // None placed yet: the warning, nothing changed.
    profile->doit_ReceiveInvitationClick(nullptr);
    ASSERT_FALSE(warned.empty());
    EXPECT_EQ(std::string(warned.back()), "Invitation is not found. Please notify your driving school to send you one");
    EXPECT_EQ(profile->SyncAction, 0);
    EXPECT_FALSE(Con());

    // Another instructor's profile is refused before the Switchboard is asked.
    ASSERT_TRUE(TbOvu->LocateOvuID(9));
    fake.ClearLog();
    profile->doit_ReceiveInvitationClick(nullptr);
    EXPECT_EQ(fake.Log(), "");
    ASSERT_TRUE(TbOvu->LocateOvuID(7));

    // The school places one; declining the question asks nothing of the Switchboard.
    WAN->POCHTA2->WConnection(NetNeighbour().Connection());
    ASSERT_TRUE(WAN->POCHTA2->SWB_Welcome(
        5, 7, FormatInvitation(5, 7, Now(), "Smith Driving", Cc::Calc_Imail("smith_07"), "lessons")));
    confirm = false;
    pages.clear();
    profile->doit_ReceiveInvitationClick(nullptr);
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(profile->SyncAction, 0);
    confirm = true;
    pages.clear();
    asked.clear();
    profile->doit_ReceiveInvitationClick(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("Would you like to attempt to connect to a driving school diary?"), 0u);
    EXPECT_EQ(std::string(NetNeighbour().Connection().Pass), "lessons");
    EXPECT_EQ(Switchboard.Mode, sm_SaveNetRecord);
    EXPECT_TRUE(Con());
    EXPECT_EQ(profile->SyncPage, 0);
    EXPECT_EQ(profile->SyncAction, 4);
    EXPECT_EQ(profile->ModalResult(), mrOk);
    EXPECT_NE(fake.Log().find("THANKS_FOR_INVITE"), std::string::npos);
    EXPECT_NE(Status().find("Connecting Account"), std::string::npos);
}

TEST_F(ProfileSwitchboard, ClearingAnOnlineDiaryAsksForThePasswordUnlessThereIsNoAccount) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_07=lessons"});
    SchoolWithBob(fake);
    // The school clears Bob's online diary with the office password: the account keeps its password.
    AnswerNextModal([](TCustomForm* form) {
        if (auto* d = dynamic_cast<TFInputPassword*>(form)) d->ePassword->SetText("office");
        form->SetModalResult(mrOk);
    });
    AnswerAccountPage();
    profile->doit_ClearOnlineClick(nullptr);
    EXPECT_EQ(PendingModalAnswers(), 0);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0][0], '~') << "the confirmation closes by itself";
    EXPECT_NE(fake.Log().find(R"(["smith_07", "office", "", "", "", "Smith Driving", "")"), std::string::npos);
    EXPECT_NE(accountPage.find("Bob Baker"), AnsiString::npos);
    EXPECT_NE(Status().find("Account smith_07 has been cleared"), std::string::npos);

    // A wrong password: the Switchboard refuses and no page shows.
    accountPage.clear();
    AnswerNextModal([](TCustomForm* form) {
        if (auto* d = dynamic_cast<TFInputPassword*>(form)) d->ePassword->SetText("guess");
        form->SetModalResult(mrOk);
    });
    profile->doit_ClearOnlineClick(nullptr);
    EXPECT_TRUE(accountPage.empty());

    // In an instructor's diary another instructor has no account: nothing is asked or sent.
    profile.reset();
    Installation.Role = irInstructor;
    Installation.UserAccount = "smith_05";
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    OpenProfile();
    fake.ClearLog();
    warned.clear();
    informed.clear();
    profile->doit_ClearOnlineClick(nullptr);
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_TRUE(warned.empty());
    EXPECT_EQ(fake.Log(), "");
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(std::string(informed[0]), "The account has been successfully reset");
}

// The school resets the Switchboard's global counter of temporary numbers, asking on behalf of the
// installed plug-in's account.
TEST_F(ProfileSwitchboard, TheGlobalCounterIsResetForThePlugInsAccount) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office"});
    struct TPlugIn : TAdminNeighbour {
        AnsiString PlugInAccountName() override { return "pbm_smith"; }
    } plugIn;
    TAdminNeighbour& before = AdminNeighbour();
    InstallAdminNeighbour(&plugIn);
    SetINOP(::GlobalCounter, true);
    SchoolWithBob(fake);
    ASSERT_TRUE(profile->ResetID->Enabled());
    fake.ClearLog();
    asked.clear();
    SimulateClick(profile->ResetID, profile->ResetID->Width() / 2, profile->ResetID->Height() / 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("The first 2000 numbers are reserved"), 0u) << asked[0];
    EXPECT_NE(fake.Log().find(R"(["-1", "pbm_smith"])"), std::string::npos) << fake.Log();
    ASSERT_FALSE(informed.empty());
    EXPECT_EQ(std::string(informed.back()), "Counter has been successfully reset");
    InstallAdminNeighbour(&before);
}

TEST_F(ProfileSwitchboard, TheConnectionStatusChangesByHandAsAnOrdinaryEdit) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office"});
    SchoolWithBob(fake);
    EmptyOutbox();
    const int before = OutboxFiles();
    asked.clear();
    profile->bChangeConnectionStatusClick(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("It is recommended to use 'Welcome instructor to this diary'"), 0u);
    EXPECT_TRUE(Con());
    EXPECT_EQ(profile->lConnection->Caption(), "The instructor's diary is connected to this diary");
    // An ordinary edit: the change goes out as a change record.
    EXPECT_EQ(OutboxFiles(), before + 1);
    confirm = false;
    profile->bChangeConnectionStatusClick(nullptr);
    EXPECT_EQ(std::string(asked.back()), "Disconnect this diary?");
    EXPECT_TRUE(Con());
    confirm = true;
    profile->bChangeConnectionStatusClick(nullptr);
    EXPECT_FALSE(Con());
}

} // namespace
} // namespace net_test
