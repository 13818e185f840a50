// "Open from previous version": an older installation found under the roots install.ini names, its
// diaries listed with their versions, the chosen one copied into the data folder and opened converted;
// and the conversion window shown before a diary of an older format converts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../face/picture.h"
#include "admin/admin_module.h"
#include "admin/import_prev.h"
#include "admin_fixture.h"
#include "data/dm_common.h"
#include "data/net_seam.h"
#include "diary14_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/pops.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "platform/vcl/testing.h"
#include "shell/admin_seam.h"
#include "shell/dm_seam.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, TPxRows> SmallOldDiary() {
    return {
        {"Ovus.DB", {{PxText("Bob"), PxText("Baker"), PxInt(7)}}},
        {"Pupils.DB", {{PxText("Amy"), PxText("Pond"), PxInt(1), PxInt(0)}}},
        {"Lessons.DB", {{PxInt(7), PxDate(2003, 4, 7), PxInt(600), PxInt(1), PxInt(60), PxInt(0)}}},
        {"Group.DB", {{PxInt(1), PxInt(1), PxInt(1), PxMoney(30)}}},
    };
}

class TImportPrevTest : public data_test::TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        InstallAdmin();
        Installation.OvuID = 7;
        Root = home.Path() + "drive_c";
        std::ofstream(home.Path() + "install.ini") << "[install]\nOldInstallRoots=" << Root << "\n";
    }
    void TearDown() override {
        DataNetNeighbour().SetBusy(ekNone);
        InstallAdminNeighbour(nullptr);
        TDmTest::TearDown();
    }
    // An older installation folder under the root holding the program files named.
    std::string OldInstall(const std::string& name, std::vector<std::string> programs) {
        const std::string folder = Root + "/" + name + "/";
        fs::create_directories(folder + "Data");
        for (const std::string& p : programs) std::ofstream(folder + p) << "MZ";
        return folder;
    }
    std::string Root;
};

TEST_F(TImportPrevTest, InstallationVersionsAreToldByTheirProgramFile) {
    struct Case {
        std::vector<std::string> programs;
        int version;
    } cases[] = {
        {{"TarvelixV4.exe", "Tarvelix.exe"}, 4}, {{"Tarvelix2010.exe"}, 3}, {{"TARVELIXNET.EXE"}, 2},
        {{"Tarvelix.exe"}, 1},                   {{"Other.exe"}, 0},        {{}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = OldInstall("Case" + std::to_string(++n), c.programs);
        EXPECT_EQ(TFImportPrevEx::DetectInstallVersion(folder), c.version) << n;
    }
}

// The road of "Open from previous version": the older installation's diaries listed, one copied in and
// opened converted, the copy named after its version.
TEST_F(TImportPrevTest, ADiaryOfAnOlderInstallationIsCopiedInAndOpensConverted) {
    ASSERT_TRUE(NewDiary("Current"));
    const std::string old = OldInstall("Tarvelix.NET", {"TarvelixV4.exe", "Tarvelix.exe"});
    fs::create_directories(old + "Data/School");
    ASSERT_TRUE(WriteDiary14(old + "Data/School/", SmallOldDiary()));
    fs::create_directories(old + "Data/Junk");
    // A diary copied with that name before: the new copy takes the next free name.
    fs::create_directories(std::string(PathDatabase) + "/School - Imported from 1.4");

    std::vector<std::string> listed;
    AnswerNextModal([&](TCustomForm* form) {
        auto* w = dynamic_cast<TFImportPrevEx*>(form);
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        EXPECT_EQ(w->VerLab->Caption(), "Tarvelix version detected: 4.1");
        EXPECT_EQ(w->Caption(), "Import to Version 4.2");
        auto* installed = dynamic_cast<TfcLabel*>(w->FindComponent("lDiary"));
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->Caption(), "Diary Installed");
        EXPECT_EQ(w->eData->Text(), AnsiString(Root + "/Tarvelix.NET/Data"));
        EXPECT_EQ(w->eConfig->Text(), AnsiString(Root + "/Tarvelix.NET/Common Files/Configuration"));
        for (int i = 0; i < w->Available->Items()->Count(); ++i) listed.push_back(std::string(w->Available->Items()->Strings(i)));
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(w), "import_prev_window");
        // Import without a chosen row refuses; then the old diary is chosen.
        w->OKClick(w->OK);
        w->Available->SetItemIndex(w->Available->Items()->IndexOf("School=version 1.4"));
        Boxes.Answers = {true};
        w->OKClick(w->OK);
    });
    const AnsiString name = AdminNeighbour().ImportPrevDiary();
    EXPECT_EQ(listed, (std::vector<std::string>{"Junk=version Unknown", "School=version 1.4"}));
    EXPECT_TRUE(Boxes.Has("Please highlight a diary in the list"));
    EXPECT_EQ(name, "School - Imported from 1.4(2)");
    ASSERT_TRUE(fs::exists(std::string(PathDatabase) + "/" + std::string(name) + "/Ovus.DB"));
    // The older installation is left as it was.
    EXPECT_TRUE(fs::exists(old + "Data/School/Ovus.DB"));

    // The main window opens the copy: the conversion runs without asking again.
    Boxes.Shown.clear();
    ASSERT_TRUE(DmNeighbour().OpenImportedDiary(name)) << LastJixError;
    EXPECT_FALSE(Boxes.Has("This diary needs conversion"));
    EXPECT_EQ(SESN->GetDiaryName(), name);
    EXPECT_EQ(TbOvu->DataSet()->RecordCount(), 1);
    EXPECT_TRUE(fs::exists(std::string(PathDatabase) + "/" + std::string(name) + "/Back14/Ovus.DB"));
    EXPECT_EQ(DataNetNeighbour().ExclusiveKind(), ekNone);
}

TEST_F(TImportPrevTest, WithoutAnOlderInstallationTheOwnDiariesAreListed) {
    ASSERT_TRUE(NewDiary("Current"));
    DM->CloseDiary(false, false);
    AnsiString version;
    int rows = -1;
    AnswerNextModal([&](TCustomForm* form) {
        auto* w = dynamic_cast<TFImportPrevEx*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        // Every folder shown is a Linux path.
        for (TfcEditEllipsis* edit : {w->eDiary, w->eData, w->eConfig}) {
            EXPECT_EQ(edit->Text().find('\\'), AnsiString::npos) << edit->Name() << ": " << edit->Text();
            EXPECT_EQ(edit->Text().front(), '/') << edit->Name() << ": " << edit->Text();
        }
        version = w->VerLab->Caption();
        rows = w->Available->Items()->Count();
        // A folder typed into empties the list; Import then only rescans, and says so by the mouse.
        char key = 'x';
        w->eDiaryKeyPress(w->eData, key);
        EXPECT_EQ(w->Title1->Caption(), "Directory has been changed, click Refresh >>");
        EXPECT_EQ(w->Available->Items()->Count(), 0);
        w->OKClick(w->OK);
        ASSERT_NE(HW, nullptr);
        EXPECT_EQ(HW->HintText(), "Directory has been changed, Refreshing");
        EXPECT_EQ(w->Title1->Caption(), "Diaries");
        EXPECT_EQ(w->Available->Items()->Count(), rows);
        EXPECT_FALSE(Boxes.Has("Import selected diary?"));
        w->Available->SetItemIndex(w->Available->Items()->IndexOf("Current=version 4.2"));
        // An up-to-date diary of the own data folder opens where it is, after the question.
        Boxes.Answers = {true, true};
        w->OKClick(w->OK);
    });
    EXPECT_EQ(AdminNeighbour().ImportPrevDiary(), "Current");
    EXPECT_EQ(version, "Tarvelix version detected: 4.2");
    EXPECT_GE(rows, 1);
    EXPECT_TRUE(Boxes.Has("This diary is up tp date. Would you like to open it?"));
    // Nothing waits for a maintenance run: the diary opens as any diary.
    EXPECT_EQ(DataNetNeighbour().ExclusiveKind(), ekNone);
}

// Enter after a folder was typed: the first only rescans, and the next one is Import's again, never the
// Cancel button's, which took the focus while Import was off for the rescan.
TEST_F(TImportPrevTest, EnterAfterTheRescanIsImportAgain) {
    ASSERT_TRUE(NewDiary("Current"));
    DM->CloseDiary(false, false);
    TModalResult closed = mrNone;
    AnswerNextModal([&](TCustomForm* form) {
        auto* w = dynamic_cast<TFImportPrevEx*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        w->eData->SetFocus();
        ProcessPendingEvents();
        SimulateKey(w->eData, VK_END);
        SimulateText(w->eData, "x");
        SimulateKey(w->eData, VK_BACK);
        EXPECT_TRUE(w->DirChanged);
        SimulateKey(w->eData, VK_RETURN);
        ProcessPendingEvents();
        EXPECT_FALSE(w->DirChanged) << "Enter rescans";
        EXPECT_EQ(w->ModalResult(), mrNone);
        auto* focused = dynamic_cast<TWinControl*>(w->ActiveControl());
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, w->Cancel);
        SimulateKey(focused, VK_RETURN);
        ProcessPendingEvents();
        closed = w->ModalResult();
        if (w->ModalResult() == mrNone) w->SetModalResult(mrCancel);
    });
    AdminNeighbour().ImportPrevDiary();
    EXPECT_NE(closed, mrCancel) << "the second Enter cancelled the window";
    EXPECT_TRUE(Boxes.Has("Please highlight a diary in the list"));
}

// A diary that needs conversion shows the window first; cancelling it stops the open.
TEST_F(TImportPrevTest, TheConversionWindowComesFirstAndCanStopTheImport) {
    const std::string folder = std::string(PathDatabase) + "/Old14/";
    fs::create_directories(folder);
    ASSERT_TRUE(WriteDiary14(folder, SmallOldDiary()));
    AnsiString caption;
    AnswerNextModal([&](TCustomForm* form) {
        auto* w = dynamic_cast<TFImportPrev*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        caption = w->VerLab->Caption();
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(w), "import_conversion_window");
        w->SetModalResult(mrCancel);
    });
    Boxes.Answers = {true};
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "Old14", "", 0));
    EXPECT_EQ(caption, "Previous version detected: 1.4");
    EXPECT_TRUE(fs::exists(folder + "Ovus.DB"));
    EXPECT_FALSE(fs::exists(folder + "Back14"));

    AnswerNextModal([](TCustomForm* form) {
        if (auto* w = dynamic_cast<TFImportPrev*>(form)) w->OKClick(w->OK);
    });
    Boxes.Answers = {true};
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Old14", "", 0)) << LastJixError;
    EXPECT_TRUE(fs::exists(folder + "Back14/Ovus.DB"));
}

} // namespace
} // namespace admin_test
