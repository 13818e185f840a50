// The mirror diary wizard offscreen: the account list's rules, the group fetched from and registered with
// the stand-in Switchboard (in a network namespace where "www.switch.test" is 127.0.0.1), the configuration
// folders it writes, and a computer configured from one of them, with configuration files that must change
// nothing.

#include <filesystem>
#include <fstream>
#include <set>

#include "../face/picture.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "net/connectmoel.h"
#include "net/mirrorconfig.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "net_fixture.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/testing.h"
#include "support/net_namespace.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

namespace fs = std::filesystem;

test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

std::string OsPath(const AnsiString& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string OneText(const std::vector<AnsiString>& texts) {
    std::string all;
    for (const AnsiString& t : texts) all += std::string(t) + " | ";
    return all;
}

class MirrorWizard : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        saved.Save();
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        // The waiting window's bar runs on its timer while the wizard waits for it.
        savedPump = ProcessMessagesHook;
        ProcessMessagesHook = [] { Application->ProcessMessages(); };
        ASSERT_TRUE(NewDiary("Ann"));
        wizard = std::make_unique<TFConnectMOEL>(Application);
        wizard->eConfigPath->SetText(AnsiString(config.Path()) + "Mirrors");
    }
    void TearDown() override {
        wizard.reset();
        ClearTestAnswers();
        saved.Restore();
        ProcessMessagesHook = savedPump;
        TNetTest::TearDown();
    }
    // Points the installation's account at the stand-in as smith_01.
    void UseFake(const FakeSwitchboard& fake) {
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        AccountOnFake(NetNeighbour().Connection(), fake.port, "smith_01", "lessons");
        port = fake.port;
    }
    void Fill(int slot, const char* account, const char* pass) {
        TConnectionIOMA& s = wizard->MirrorSlots[size_t(slot)];
        s.Email = account[0] ? Cc::Calc_Imail(account) : AnsiString();
        s.Pass = pass;
        s.Port = Word(port);
        s.cgi_bin = "Jix2";
        s.http_ver = "1.0";
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < wizard->LB->Count(); ++i) rows.push_back(wizard->LB->Items()->Strings(i));
        return rows;
    }
    void Picture(const std::string& name) {
        wizard->Show();
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(wizard.get()), name);
    }
    static std::map<std::string, std::string> ReadValues(const std::string& file) {
        std::map<std::string, std::string> values;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
    size_t Shown(const AnsiString& text) const {
        return size_t(std::count(Boxes.Shown.begin(), Boxes.Shown.end(), text));
    }

    test_support::TTempFolder config{"tarvelix-mirrors"};
    std::unique_ptr<TFConnectMOEL> wizard;
    int port = 80;
    TSavedSwitchboardSettings saved;
    std::function<void()> savedPump;
};

TEST_F(MirrorWizard, TheAccountListKeepsTenSlotsFilledFromTheTop) {
    NetNeighbour().Connection().Email = Cc::Calc_Imail("smith_09");
    wizard->POCHTA->WConnection(NetNeighbour().Connection());
    // Ten accounts fill the list; Add then refuses.
    for (int i = 0; i < MirrorSlotCount; ++i) Fill(i, ("smith_0" + std::to_string(i)).c_str(), "x");
    wizard->ListComputers();
    EXPECT_EQ(Rows().size(), 10u);
    EXPECT_EQ(Rows()[9], std::string("Computer 10=") + std::string(Cc::Calc_Imail("smith_09")));
    EXPECT_EQ(wizard->FindOwnSlot(), 9);
    EXPECT_EQ(wizard->FindFreeSlot(), -1);
    wizard->AddClick();
    EXPECT_EQ(Shown("The list is full"), 1u);
    Picture("net-mirror-first-page");

    // Removing computer 2 of 4 moves computers 3 and 4 up one number; the emptied slot goes last.
    for (int i = 4; i < MirrorSlotCount; ++i) Fill(i, "", "");
    const AnsiString third = wizard->MirrorSlots[2].Email, fourth = wizard->MirrorSlots[3].Email;
    wizard->ListComputers();
    wizard->LB->SetItemIndex(1);
    wizard->RemoveClick();
    EXPECT_EQ(Shown("Delete selected item?"), 1u);
    EXPECT_EQ(wizard->MirrorSlots[1].Email, third);
    EXPECT_EQ(wizard->MirrorSlots[2].Email, fourth);
    EXPECT_EQ(wizard->CountMirrorAccounts(), 3);
    EXPECT_TRUE(wizard->MirrorSlots[9].Email.empty());
    EXPECT_FALSE(wizard->MirrorSlots[9].Enabled);
    EXPECT_EQ(Rows()[1], std::string("Computer 2=") + std::string(third));
    // Remove without a row, and on an empty row.
    wizard->LB->SetItemIndex(-1);
    wizard->RemoveClick();
    EXPECT_EQ(Shown("Please select an item"), 1u);
    wizard->LB->SetItemIndex(5);
    wizard->RemoveClick();
    EXPECT_EQ(Shown("Connection is blank"), 1u);

    // The same account twice, differing by letter case or surrounding blanks, is refused when leaving the
    // list; the second row is selected.
    const struct {
        const char* name;
        AnsiString twin;
    } twins[] = {{"case", UpperCase(wizard->MirrorSlots[0].Email)},
                 {"blanks", "  " + wizard->MirrorSlots[0].Email + " "}};
    for (const auto& t : twins) {
        SCOPED_TRACE(t.name);
        wizard->MirrorSlots[3].Email = t.twin;
        Boxes.Shown.clear();
        EXPECT_FALSE(wizard->BEFORE_Page_Change(1, 2));
        EXPECT_EQ(Shown("Duplicate accounts found. Please review your list."), 1u);
        EXPECT_EQ(wizard->LB->ItemIndex(), 3);
    }
    wizard->MirrorSlots[3].Email.clear();

    // Leaving the list finds this computer's number; without its account in the list, page 3 insists.
    EXPECT_TRUE(wizard->BEFORE_Page_Change(1, 2));
    EXPECT_EQ(wizard->OwnSlot, -1);
    EXPECT_EQ(std::string(wizard->eMachineNum->Text()), "");
    Boxes.Shown.clear();
    EXPECT_FALSE(wizard->BEFORE_Page_Change(2, 3));
    EXPECT_EQ(Shown("Please assign a computer number to this machine"), 1u);
    // The picker offers the filled slots and takes the choice.
    AnswerNextPopup(AnsiString("Computer 2 (") + third + ")");
    wizard->eMachineNumKnopkaClick();
    EXPECT_EQ(wizard->OwnSlot, 1);
    EXPECT_EQ(std::string(wizard->eMachineNum->Text()), "Computer 2 (" + std::string(third) + ")");
    EXPECT_TRUE(wizard->BEFORE_Page_Change(2, 3));
    // An empty list is refused.
    for (int i = 0; i < MirrorSlotCount; ++i) Fill(i, "", "");
    Boxes.Shown.clear();
    EXPECT_FALSE(wizard->BEFORE_Page_Change(1, 2));
    EXPECT_EQ(Shown("At least one connection required"), 1u);
}

// A refusal on the account list or the computer number leaves the focus in the list or the number box,
// not on the link that was pressed.
TEST_F(MirrorWizard, ARefusalPutsTheFocusInTheBoxToMend) {
    Fill(0, "smith_00", "x");
    Fill(1, "smith_01", "x");
    wizard->ListComputers();
    wizard->Show();
    // The list's page as Next from the start page shows it (the Switchboard's answer is not wanted here).
    wizard->Leafs1->BeforePageChange = nullptr;
    wizard->Leafs1->SetPageNumber(1);
    Application->ProcessMessages();
    auto click = [](TControl* c) { SimulateClick(c, c->Width() / 2, c->Height() / 2); };
    wizard->LB->SetItemIndex(-1);
    click(wizard->Remove);
    EXPECT_EQ(Shown("Please select an item"), 1u);
    EXPECT_TRUE(wizard->LB->Focused());
    wizard->LB->SetItemIndex(5);
    click(wizard->Remove);
    EXPECT_EQ(Shown("Connection is blank"), 1u);
    EXPECT_TRUE(wizard->LB->Focused());
    // No computer number: Next stays on its page with the focus in the number box.
    wizard->Leafs1->SetPageNumber(2);
    wizard->Leafs1->BeforePageChange = [this](TObject*, int oldPage, int newPage, bool& allow) {
        allow = wizard->BEFORE_Page_Change(oldPage, newPage);
    };
    Application->ProcessMessages();
    wizard->OwnSlot = -1;
    click(wizard->Next1);
    EXPECT_EQ(Shown("Please assign a computer number to this machine"), 1u);
    EXPECT_EQ(wizard->Leafs1->PageNumber(), 2);
    EXPECT_TRUE(wizard->eMachineNum->Focused());
}

TEST_F(MirrorWizard, TheGroupIsRegisteredAndEachComputerGetsItsOwnFolder) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons", "smith_02=laptop"});
    UseFake(fake);
    Switchboard.Mode = sm_None;
    INOP = DefaultINOP | RecProtectionNoAlter;
    const DWord before = INOP;
    Picture("net-mirror-start");

    // The Switchboard knows no group yet: this computer becomes computer 1.
    wizard->Next1Click();
    ASSERT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(wizard->CountMirrorAccounts(), 1);
    EXPECT_EQ(wizard->MirrorSlots[0].Email, Cc::Calc_Imail("smith_01"));
    EXPECT_EQ(wizard->MirrorSlots[0].Pass, "lessons");
    EXPECT_TRUE(wizard->Steps[1]->Selected());
    EXPECT_FALSE(wizard->Steps[0]->Selected());

    // A group of three where this computer is computer 2.
    Fill(0, "smith_00", "office");
    Fill(1, "smith_01", "lessons");
    Fill(2, "smith_02", "laptop");
    wizard->ListComputers();
    Picture("net-mirror-accounts");
    wizard->Next1Click();
    ASSERT_EQ(wizard->CurrentPage(), 2);
    EXPECT_EQ(wizard->OwnSlot, 1);
    EXPECT_EQ(std::string(wizard->eMachineNum->Text()),
              "Computer 2 (" + std::string(Cc::Calc_Imail("smith_01")) + ")");
    Picture("net-mirror-number");
    wizard->Next1Click();
    ASSERT_EQ(wizard->CurrentPage(), 3);
    Picture("net-mirror-directory");

    // A wrong password stops at the account test: nothing registered, nothing written.
    fake.ClearLog();
    wizard->MirrorSlots[2].Pass = "wrong";
    wizard->SaveAndFinishClick();
    EXPECT_EQ(wizard->ModalResult(), mrNone);
    EXPECT_TRUE(Boxes.Has("Switchboard Server unable to verify " + Cc::Calc_Imail("smith_02")));
    EXPECT_EQ(fake.Log().find("SAVE"), std::string::npos);
    EXPECT_FALSE(FileExists(MirrorsIniName()));
    EXPECT_EQ(std::string(wizard->WorkLab->Caption()), "Unable to complete operation, please try again");
    wizard->MirrorSlots[2].Pass = "laptop";

    // Save and Finish registers the group and keeps the list, but writes no folders and no settings.
    wizard->SaveAndFinishClick();
    EXPECT_EQ(wizard->ModalResult(), mrOk);
    wizard->SetModalResult(mrNone);
    EXPECT_NE(fake.Log().find("SAVE"), std::string::npos);
    TStringList mirrors;
    ASSERT_TRUE(LoadFromFileEx(MirrorsIniName(), mirrors));
    ASSERT_EQ(mirrors.Count(), 3);
    AnsiString scrambled, pass;
    ASSERT_TRUE(FindMirrorPass(mirrors, UpperCase(Cc::Calc_Imail("smith_02")), scrambled));
    ASSERT_TRUE(DecodeJX(scrambled, pass));
    EXPECT_EQ(pass, "laptop");
    EXPECT_FALSE(fs::exists(config.Path() + "Mirrors"));
    EXPECT_EQ(INOP, before);
    EXPECT_EQ(Switchboard.Mode, sm_None);
    // This computer's account is now its slot's, kept in the account file.
    TConnectionIOMA stored;
    stored.Load();
    EXPECT_EQ(stored.Email, Cc::Calc_Imail("smith_01"));
    EXPECT_TRUE(stored.Enabled);

    // Next: the folders of computers 1, 2 and 3, each with its own number, account and password.
    wizard->Next1Click();
    ASSERT_EQ(wizard->CurrentPage(), 5);
    EXPECT_EQ(std::string(wizard->eCompleteText->Lines()->Text()),
              "3 configuration file(s) created\r\nUse these files to configure corresponding computers\r\n"
              "This computer is number 2 and it is already fully configured\r\n");
    EXPECT_FALSE(wizard->Next1->Enabled());
    Picture("net-mirror-complete");
    const char* accounts[] = {"smith_00", "smith_01", "smith_02"};
    const char* passwords[] = {"office", "lessons", "laptop"};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string folder = config.Path() + "Mirrors/Mirror Diary " + std::to_string(n) + "/";
        auto values = ReadValues(folder + "Configuration.mdc");
        EXPECT_EQ(values["stamp"], "Mirror Diary Configuration File");
        EXPECT_EQ(values["machine"], std::to_string(n));
        EXPECT_EQ(values["imail"], std::string(Cc::Calc_Imail(accounts[n - 1])));
        AnsiString plain;
        EXPECT_TRUE(DecodeJX(values["pass"], plain));
        EXPECT_EQ(plain, passwords[n - 1]);
        EXPECT_EQ(values["port"], std::to_string(port));
        EXPECT_EQ(values["cgi_bin"], "Jix2");
        EXPECT_EQ(values["db"], "Ann");
        EXPECT_FALSE(ListFolder(folder + "Data/Ann", "*").empty());
        EXPECT_FALSE(ListFolder(folder + "Common Tables", "*").empty());
        // The excluded files stay behind.
        for (const AnsiString& name : ListFolder(folder + "Data/Ann", "*"))
            EXPECT_NE(LowerCase(ExtractFileExt(name)), ".lck") << name;
    }
    EXPECT_FALSE(fs::exists(config.Path() + "Mirrors/Mirror Diary 4"));
    EXPECT_EQ(INOP, (before & ~DWord(0x601)) | 0x110E);
    EXPECT_EQ(Switchboard.Mode, sm_SaveNetRecord);

    // The next run reads the group back from the Switchboard, the passwords from "mirrors.ini".
    TFConnectMOEL again(nullptr);
    again.Next1Click();
    ASSERT_EQ(again.CurrentPage(), 1);
    ASSERT_EQ(again.CountMirrorAccounts(), 3);
    EXPECT_EQ(again.MirrorSlots[2].Email, Cc::Calc_Imail("smith_02"));
    EXPECT_EQ(again.MirrorSlots[2].Pass, "laptop");
    EXPECT_EQ(again.MirrorSlots[0].Pass, "office");

    // A Switchboard that answers with an error keeps the first page and says so.
    TFConnectMOEL failing(nullptr);
    fake.SetFault("err Moel");
    Boxes.Shown.clear();
    failing.Next1Click();
    EXPECT_EQ(failing.CurrentPage(), 0);
    EXPECT_FALSE(Boxes.Shown.empty());
}

// A configuration folder as the wizard writes it, for computer 2 of the diary "Ann" now open.
class MirrorApply : public MirrorWizard {
protected:
    void SetUp() override {
        MirrorWizard::SetUp();
        folder = AnsiString(config.Path()) + "Stick\\Mirror Diary 2\\";
        const AnsiString diary = SESN->GetDirectory();
        ASSERT_TRUE(DM->ReopenDiary([&](AnsiString&) {
            return CopyFolder(diary, folder + "Data\\Ann", nullptr, 0, false, false) > 0 &&
                   CopyFolder(CommonTables, folder + "Common Tables", nullptr, 0, false, false) > 0;
        }));
        TConnectionIOMA account;
        account.Email = Cc::Calc_Imail("smith_02");
        account.Pass = "laptop";
        account.Port = 8080;
        account.http_ver = "1.1";
        account.cgi_bin = "Jix2";
        MakeMirrorConfig(values, 2, account, "Ann");
        // The installation's own account before.
        TConnectionIOMA& own = NetNeighbour().Connection();
        own.Email = Cc::Calc_Imail("smith_01");
        own.Pass = "lessons";
        own.Enabled = false;
        own.Save();
        Switchboard.Mode = sm_None;
        INOP = DefaultINOP;
        dataFolders = DataFolders();
    }
    void Write(const TStrings& lines) { ASSERT_TRUE(SaveToFileEx(folder + MirrorFileName, lines)); }
    // Picks the folder's configuration file in the wizard's open dialog, as a click on it in the dialog's
    // list does, and leaves the first page.
    void Apply() {
        AnswerNextShownDialog([this](TCommonDialog* dialog) {
            auto* open = dynamic_cast<TOpenDialog*>(dialog);
            EXPECT_NE(open, nullptr);
            if (!open) return false;
            filter = open->Filter();
            offered = open->FileName();
            startedIn = open->InitialDir();
            return SelectInFileDialog(folder + MirrorFileName);
        });
        wizard->opUseConfig->Click();
        wizard->Next1Click();
    }
    // Nothing of the installation changed.
    void ExpectUnchanged() {
        TConnectionIOMA stored;
        stored.Load();
        EXPECT_EQ(stored.Email, Cc::Calc_Imail("smith_01"));
        EXPECT_EQ(stored.Pass, "lessons");
        EXPECT_FALSE(stored.Enabled);
        EXPECT_EQ(NetNeighbour().Connection().Email, Cc::Calc_Imail("smith_01"));
        EXPECT_EQ(Switchboard.Mode, sm_None);
        EXPECT_EQ(INOP, DefaultINOP);
        EXPECT_EQ(wizard->ModalResult(), mrNone);
        EXPECT_EQ(wizard->CurrentPage(), 0);
        EXPECT_EQ(SESN->GetDiaryName(), "Ann");
        EXPECT_EQ(DataFolders(), dataFolders);
    }
    std::set<std::string> DataFolders() const {
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(OsPath(PathDatabase))) folders.insert(entry.path().filename());
        return folders;
    }

    AnsiString folder;
    TStringList values;
    std::set<std::string> dataFolders;
    // What the open dialog offered.
    AnsiString filter, offered, startedIn;
};

TEST_F(MirrorApply, ABadFileChangesNothing) {
    // A diary name that would leave the data folder, or is no plain folder name; a wrong stamp; a
    // password that does not unscramble; a diary the folder does not carry.
    const struct {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"db", "..", "Invalid Configuration File"},
        {"db", "..\\..\\x", "Invalid Configuration File"},
        {"db", "../x", "Invalid Configuration File"},
        {"db", "/tmp", "Invalid Configuration File"},
        {"db", "C:x", "Invalid Configuration File"},
        {"db", "", "Invalid Configuration File"},
        {"db", " Ann", "Invalid Configuration File"},
        {"db", "A*n", "Invalid Configuration File"},
        {"db", "Bob", "Invalid Configuration File"},
        {"pass", "not scrambled", "Invalid Configuration File"},
        {"imail", "", "Invalid Configuration File"},
        {"stamp", "Mirror Diary Settings", "This is not a Mirror Diary Configuration File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        TStringList lines;
        lines.Assign(&values);
        lines.SetValues(c.name, c.value);
        if (!*c.value) lines.Add(AnsiString(c.name) + "=");
        Write(lines);
        Boxes.Shown.clear();
        Apply();
        EXPECT_EQ(Shown(c.message), 1u);
        ExpectUnchanged();
    }
}

TEST_F(MirrorApply, AGoodFileConfiguresThisComputerAndOpensItsDiary) {
    // The diary name is taken here: the copy becomes "Ann(2)". An empty port reads as 80.
    values.SetValues("port", "");
    values.Add("port=");
    Write(values);
    ASSERT_TRUE(SaveToFileEx(folder + "Data\\Ann\\marker.txt", "from the office"));
    ASSERT_TRUE(SaveToFileEx(folder + "Common Files\\Configuration\\office.txt", "office settings"));
    ASSERT_TRUE(ForceDirectory(wizard->eConfigPath->Text()));
    Apply();
    // One open dialog for configuration files, offering the file's usual name in the wizard's folder.
    EXPECT_EQ(filter, "Mirror Diary Configuration (*.mdc)|*.mdc");
    EXPECT_EQ(offered, MirrorFileName);
    EXPECT_EQ(startedIn, wizard->eConfigPath->Text());
    EXPECT_EQ(wizard->ModalResult(), mrYes) << OneText(Boxes.Shown);
    EXPECT_TRUE(FileExists(AddSlash(PathConfig) + "office.txt")) << "the folder's configuration files are taken over";
    EXPECT_TRUE(Boxes.Has("This computer is configured as part of your office\rComputer No: 2\r"));
    TConnectionIOMA stored;
    stored.Load();
    EXPECT_EQ(stored.Email, Cc::Calc_Imail("smith_02"));
    EXPECT_EQ(stored.Pass, "laptop");
    EXPECT_EQ(stored.Port, 80);
    EXPECT_EQ(stored.http_ver, "1.1");
    EXPECT_TRUE(stored.Enabled);
    EXPECT_EQ(SESN->GetDiaryName(), "Ann(2)");
    EXPECT_TRUE(FileExists(MakeDbName("Ann(2)") + "\\marker.txt"));
    EXPECT_EQ(Switchboard.Mode, sm_SaveNetRecord);
    EXPECT_EQ(INOP, (DefaultINOP & ~DWord(0x601)) | 0x110E);
    // The shell's Network > Mirror Diary reaches the wizard through its seam.
    wizard.reset();
    AnswerNextModal([](TCustomForm* form) {
        EXPECT_NE(dynamic_cast<TFConnectMOEL*>(form), nullptr);
        EXPECT_EQ(std::string(form->Caption()), "Mirror Diary Settings");
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(NetNeighbour().ConfigureMirrorDiary());
}

// The new diary's keys are stamped with a time server's time; where the server's name cannot be found
// (here a name server that knows no name) the error text stays behind, and the diary that opened still
// counts as opened.
TEST_F(MirrorApply, ATimeServerOutOfReachLeavesTheOpenedDiaryConfigured) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Druid->UseTimeServer = true;
    Druid->TimeServerHost = "pool.ntp.org";
    Write(values);
    Apply();
    EXPECT_NE(std::string(LastJixError).find("DR-200"), std::string::npos) << LastJixError;
    EXPECT_EQ(wizard->ModalResult(), mrYes) << OneText(Boxes.Shown);
    EXPECT_EQ(SESN->GetDiaryName(), "Ann(2)");
    EXPECT_TRUE(DM->IsDiaryOpen());
    EXPECT_TRUE(Boxes.Has("This computer is configured as part of your office\rComputer No: 2\r"));
    EXPECT_EQ(Switchboard.Mode, sm_SaveNetRecord);
}

// A diary copy that cannot be opened stops the configuration with the reason shown: the wizard stays on
// its first page for the user to leave, and the settings of a mirror computer are not written.
TEST_F(MirrorApply, ADiaryThatWillNotOpenStopsWithItsReason) {
    Write(values);
    // Another program of this computer holds the key file the new diary would take.
    ForceDirectory(MeFname("Druids"));
    const AnsiString keys = MeFname("Druids\\Ann(2).counter");
    const THandle held = FileCreate(keys, fmShareExclusive);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Apply();
    FileClose(held);
    EXPECT_EQ(wizard->ModalResult(), mrNone);
    EXPECT_EQ(wizard->CurrentPage(), 0);
    EXPECT_FALSE(Boxes.Has("This computer is configured as part of your office"));
    EXPECT_TRUE(Boxes.Has("DR-001")) << OneText(Boxes.Shown);
    EXPECT_EQ(Switchboard.Mode, sm_None);
    EXPECT_EQ(INOP, DefaultINOP);
}

TEST_F(MirrorWizard, UsingAFileCoversTheAccountSteps) {
    wizard->opUseConfig->Click();
    EXPECT_TRUE(wizard->Disable234->Visible());
    EXPECT_FALSE(wizard->Steps[1]->Enabled());
    EXPECT_FALSE(wizard->Steps[2]->Enabled());
    Picture("net-mirror-use-file");
    // The open dialog starts in the nearest folder of the configuration path that exists; cancelling it
    // stays on the first page.
    AnsiString startedIn;
    AnswerNextDialog([&startedIn](TCommonDialog* dialog) {
        startedIn = static_cast<TOpenDialog*>(dialog)->InitialDir();
        return false;
    });
    wizard->Next1Click();
    EXPECT_EQ(startedIn, ExtractFileDir(wizard->eConfigPath->Text()));
    EXPECT_EQ(wizard->CurrentPage(), 0);
    wizard->opDoConfig->Click();
    EXPECT_FALSE(wizard->Disable234->Visible());
    EXPECT_TRUE(wizard->Steps[1]->Enabled());
}

} // namespace
} // namespace net_test
