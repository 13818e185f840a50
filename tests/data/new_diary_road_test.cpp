// The road of a new user: the program started on a fresh home with main()'s installs, File > New Diary
// (the first start's own New Diary dialog cancelled) makes a diary that opens after the common-tables
// question; then Save, Close, Open, a second diary, Rename and Delete with their messages. The program
// runs in a child process; it writes what it saw, line by line, and pictures of its main window.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../face/picture.h"
#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "face/fcedit.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"
#include "shell/startpage.h"
#include "support/temp_folder.h"

namespace {

// The text with its line breaks as blanks.
std::string OneLine(const AnsiString& text) {
    std::string line;
    for (char c : std::string(Trim(text))) {
        if (c == '\n' && !line.empty() && line.back() == ' ') continue;
        line += c == '\r' || c == '\n' ? ' ' : c;
    }
    return line;
}

// What the program saw on the road, written line by line for the test to read.
class TRoad {
public:
    void Note(const std::string& line) { fLines.push_back(line); }

    // The next modal form is a message box: its text is noted and it closes with the result.
    void Box(TModalResult result) {
        AnswerNextModal([this, result](TCustomForm* form) {
            if (auto* box = dynamic_cast<TFMsg*>(form))
                Note("box: " + OneLine(box->fcParagraph1->Lines()->Text()));
            else
                Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(result);
        });
    }
    // The next modal form is the new-diary dialog: the name is typed and OK pressed (empty: Cancel).
    void NewDiaryDialog(const AnsiString& name) {
        AnswerNextModal([this, name](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDbNew*>(form);
            Note("new-diary dialog: " + std::string(dialog ? dialog->Caption() : "none"));
            if (!dialog || name.empty()) {
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->eLocator->SetText(name);
            if (dialog->CheckName()) dialog->SetModalResult(mrOk);
        });
    }
    // The next modal form is the open-diary dialog: the diary is chosen and OK pressed.
    void OpenDialog(const AnsiString& name) {
        AnswerNextModal([this, name](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDb*>(form);
            Note("open dialog: " + std::string(dialog ? dialog->Caption() : "none"));
            if (!dialog) {
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->LB->SetItemIndex(dialog->LB->Items()->IndexOf(name));
            dialog->SetModalResult(mrOk);
        });
    }
    void Click(const char* item) {
        if (auto* menu = dynamic_cast<TMenuItem*>(FMain->FindComponent(item)))
            menu->Click();
        else
            Note(std::string("no menu item ") + item);
        if (PendingModalAnswers() != 0) Note(std::string("unanswered after ") + item);
        ClearTestAnswers();
    }
    // The main window's caption, bars and icons as they are now.
    void State(const std::string& step) {
        Note(step + " caption: " + std::string(FMain->Caption()));
        Note(step + " instructor bar: " + std::string(FMain->OvuCombo->Text()));
        Note(step + " pupil bar: " + std::string(FMain->PupCombo->Text()));
        for (const char* icon : {"OvuActv", "OvuConn"}) {
            auto* image = dynamic_cast<TImage*>(FMain->FindComponent(icon));
            Note(step + " " + icon + ": " + (image && image->Picture()->Width() > 0 ? std::string(image->Hint()) : "none"));
        }
    }
    void Picture(const std::string& name) {
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(FMain), name);
    }
    void Write(const std::string& path) const {
        std::ofstream out(path);
        for (const std::string& line : fLines) out << line << "\n";
    }

private:
    std::vector<std::string> fLines;
};

void DriveTheRoad(TRoad& road) {
    road.State("start");
    // File > New Diary: the name, then the question about the common tables a fresh home lacks.
    road.NewDiaryDialog("My Diary");
    road.Box(mrOk);
    road.Click("Db_New1");
    road.State("new");
    road.Note(std::string("diary folder: ") + (DirectoryExists(MakeDbName("My Diary")) ? "made" : "missing"));
    road.Picture("road-new-diary");

    // Save with nothing changed does nothing; after a new pupil it reopens the diary on that pupil.
    road.Click("Db_Save1");
    TbPup->AddPupil("Amy", "Pond");
    road.Note("changes: " + std::to_string(RemSave.ChangeCount));
    road.Click("Db_Save1");
    road.State("saved");
    road.Picture("road-saved");
    road.Note("changes after save: " + std::to_string(RemSave.ChangeCount));

    road.Click("Db_Close1");
    road.State("closed");
    road.Picture("road-closed");

    road.OpenDialog("My Diary");
    road.Click("Db_Open1");
    road.State("opened");
    // Choosing the open diary again keeps it open.
    road.OpenDialog("My Diary");
    road.Box(mrOk);
    road.Click("Db_Open1");

    // A second diary; the common tables exist now, so no question comes.
    road.NewDiaryDialog("Spare");
    road.Click("Db_New1");
    road.State("spare");

    // The first diary renamed, the open one refused, the renamed one deleted.
    road.OpenDialog("My Diary");
    road.NewDiaryDialog("Renamed");
    road.Box(mrOk);
    road.Click("Db_Rename1");
    road.OpenDialog("Spare");
    road.NewDiaryDialog("Other");
    road.Box(mrOk);
    road.Click("Db_Rename1");
    road.OpenDialog("Renamed");
    road.Box(mrOk);
    road.Box(mrOk);
    road.Box(mrOk);
    road.Click("Db_Delete1");
    for (const char* name : {"My Diary", "Renamed", "Spare", "Other"})
        road.Note(std::string("folder ") + name + ": " + (DirectoryExists(MakeDbName(name)) ? "present" : "absent"));
    road.State("end");
    road.Picture("road-spare");
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

// The program itself: this test program started again with the home to run in (see below).
TEST(NewDiaryRoadProgram, Runs) {
    const char* home = std::getenv("TARVELIX_ROAD_HOME");
    if (!home) GTEST_SKIP() << "runs only as the program of the road test";
    const std::string report = std::string(home) + "road.txt";
    setenv("TARVELIX_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    // The start page shows its two seconds on a clock of its own.
    DWord ticks = 0;
    StartPageTicks = [&ticks] { return ticks; };
    StartPageWait = [&ticks](DWord ms, bool) { ticks += ms; };
    InstallDatNeighbours();
    InstallDataModules();
    // The common tables' import lines need not stay readable here.
    CommonPause = [](DWord) {};
    TRoad road;
    // The first start finds no diary and asks for a new one: cancelled.
    road.NewDiaryDialog("");
    OnProgramStarted = [&road, report] {
        auto* later = new TTimer(Application);
        later->SetInterval(20);
        later->SetOnTimer([later, &road, report](TObject*) {
            // The first show has ended once it armed the minute clock.
            if (!FMain || !FMain->Timer1->Enabled() || IsAnyModals()) return;
            later->SetEnabled(false);
            DriveTheRoad(road);
            if (WinStat) {
                TStringList status;
                WnStat_Get(status);
                road.Note("status window: " + std::string(WinStat->Caption()) + ": " + OneLine(status.Text()));
            }
            road.Write(report);
            FMain->Close();
        });
    };
    const int rc = TarvelixMain();
    DatShutdown();
    std::_Exit(rc == 0 ? 0 : 3);
}

TEST(NewDiaryRoad, ANewUserMakesOpensClosesRenamesAndDeletesDiaries) {
    test_support::TTempFolder folder{"tarvelix-road"};
    const std::string home = folder.Path();
    const std::string report = home + "road.txt";
    // A fresh home, but the record keys never wait for an Internet time server in tests.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TARVELIX_ROAD_HOME", home.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=NewDiaryRoadProgram.Runs",
              static_cast<char*>(nullptr));
        _exit(97);
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 60000 && !ended; waited += 20) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::vector<std::string> lines = ReadLines(report);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_TRUE(ended) << "the program did not end\n" << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    const std::string product = "Tarvelix.NET";
    const std::string open = "  [Diary: My Diary] - [User: Free Access] - [Access Method: Single-user at Local Computer]";
    EXPECT_TRUE(has("new-diary dialog: Create New Diary")) << all;
    EXPECT_TRUE(has("start caption: " + product + " - Diary is closed")) << all;
    EXPECT_TRUE(has("box: This diary needs conversion Click OK to proceed")) << all;
    EXPECT_TRUE(has("new caption: " + product + open)) << all;
    EXPECT_TRUE(has("new instructor bar: [1]  (M)  (H)  - ")) << all;
    EXPECT_TRUE(has("new OvuActv: Instructor is active")) << all;
    EXPECT_TRUE(has("new OvuConn: Instructor is disconnected")) << all;
    EXPECT_TRUE(has("new pupil bar: ")) << all;
    EXPECT_TRUE(has("diary folder: made")) << all;
    EXPECT_TRUE(has("changes: 1")) << all;
    EXPECT_TRUE(has("changes after save: 0")) << all;
    EXPECT_NE(all.find("saved pupil bar: ["), std::string::npos) << all;
    EXPECT_NE(all.find("] Amy Pond (M)  (H) \n"), std::string::npos) << all;
    EXPECT_TRUE(has("closed caption: " + product + " - Diary is closed")) << all;
    EXPECT_TRUE(has("closed instructor bar: ")) << all;
    EXPECT_TRUE(has("closed OvuActv: none")) << all;
    EXPECT_TRUE(has("opened caption: " + product + open)) << all;
    EXPECT_TRUE(has("box: Database 'My Diary' already open")) << all;
    EXPECT_TRUE(has("spare caption: " + product +
                    "  [Diary: Spare] - [User: Free Access] - [Access Method: Single-user at Local Computer]"))
        << all;
    EXPECT_TRUE(has("box: The diary 'My Diary' has been successfully renamed to 'Renamed'")) << all;
    EXPECT_TRUE(has("box: The diary you are trying to rename is currently open. To rename this diary, please go "
                    "to file Menu and click Close, then repeat this operation."))
        << all;
    EXPECT_TRUE(has("box: Are you sure you want to delete current Diary? All data in it will be lost!")) << all;
    EXPECT_NE(all.find("Renamed' has been removed from your hard drive."), std::string::npos) << all;
    for (const char* line : {"folder My Diary: absent", "folder Renamed: absent", "folder Spare: present",
                             "folder Other: absent"})
        EXPECT_TRUE(has(line)) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
}
