// The program entry: one running copy per program home, forked processes on one home, and pictures of
// the start page and the main window.

#include "main_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "face/face_theme.h"
#include "face/picture.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/home.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/services.h"
#include "platform/vcl/testing.h"
#include "support/offscreen.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WaitForFile(const std::string& path, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs the program entry in a child process on the home. The child writes "started" once its main window
// exists and closes the program when "quit" appears; it writes the message boxes it showed to
// boxes.<tag>. Answers the child's process id.
pid_t StartCopy(const std::string& home, const std::string& tag) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("TARVELIX_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", test_support::OffscreenPlatform(), 1);
    AnswerNextMessageBox(IDOK);
    OnProgramStarted = [home, tag] {
        std::ofstream(home + "/started." + tag) << "1";
        auto* poll = new TTimer(Application);
        poll->SetInterval(20);
        poll->SetOnTimer([home](TObject*) {
            if (FMain && std::filesystem::exists(home + "/quit")) FMain->Close();
        });
    };
    const int rc = TarvelixMain();
    std::ofstream boxes(home + "/boxes." + tag);
    for (const AnsiString& b : AnsweredMessageBoxes()) boxes << b << "\n";
    boxes.close();
    _exit(rc == 0 ? 0 : 3);
}

int WaitExit(pid_t pid) {
    int status = 0;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 98;
}

} // namespace

// Two copies on one home: the second says so and ends with 0, writing nothing; after the first has
// closed, a third starts.
TEST(ProgramEntry, OneRunningCopyPerHome) {
    test_support::TTempFolder folder{"tarvelix-entry"};
    const std::string home = folder.Path();
    // No start page, so that each copy starts at once.
    std::ofstream(home + "/local.ini") << "[user]\r\nAPLO=" << (DefaultAPLO | NoStartPage) << "\r\n";

    const pid_t first = StartCopy(home, "first");
    ASSERT_TRUE(WaitForFile(home + "/started.first", 20000));
    const std::string local = Slurp(home + "/local.ini");

    const pid_t second = StartCopy(home, "second");
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_FALSE(std::filesystem::exists(home + "/started.second"));
    EXPECT_EQ(Slurp(home + "/boxes.second"), "Tarvelix already running\n");
    EXPECT_EQ(Slurp(home + "/local.ini"), local) << "the second copy touches no settings file";

    std::ofstream(home + "/quit") << "1";
    EXPECT_EQ(WaitExit(first), 0);
    EXPECT_NE(Slurp(home + "/local.ini").find("[bar]"), std::string::npos) << "the first copy saved its layout";

    const pid_t third = StartCopy(home, "third");
    EXPECT_EQ(WaitExit(third), 0);
    EXPECT_TRUE(std::filesystem::exists(home + "/started.third"));
    EXPECT_EQ(Slurp(home + "/boxes.third"), "");
}

// A restart asked for by the main window starts the program again only after the loop has ended and
// the marker of the running copy is free.
TEST(ProgramEntry, RestartBeginsAfterTheMarkerIsReleased) {
    test_support::TTempFolder folder{"tarvelix-restart"};
    const std::string home = folder.Path();
    std::ofstream(home + "/local.ini") << "[user]\r\nAPLO=" << (DefaultAPLO | NoStartPage) << "\r\n";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TARVELIX_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", test_support::OffscreenPlatform(), 1);
        OnProgramStarted = [] {
            auto* later = new TTimer(Application);
            later->SetInterval(50);
            later->SetOnTimer([later](TObject*) {
                later->SetEnabled(false);
                if (FMain) FMain->RestartProgram();
            });
        };
        OnRestartProgram = [home] {
            // A new copy could take the marker now.
            TInstanceMarker next(IncludeTrailingPathDelimiter(ProgramHome()) + "tarvelix");
            std::ofstream(home + "/restart") << (next.Acquire() ? "free" : "held");
        };
        TarvelixMain();
        _exit(RestartRequested ? 4 : 0);
    }
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_EQ(Slurp(home + "/restart"), "free");
}

// A data folder that cannot be made (a file stands where it should go): "No" to the question ends the
// program before its main window is made; "Yes" makes the folder in its default place and starts.
TEST(ProgramEntry, AFolderThatCannotBeMadeEndsTheProgramOnNo) {
    struct TCase {
        int answer;
        bool started;
    } cases[] = {{IDNO, false}, {IDYES, true}};
    for (const TCase& c : cases) {
        test_support::TTempFolder folder{"tarvelix-nofolder"};
        const std::string home = folder.Path();
        std::ofstream(home + "/blocker") << "a file, not a folder";
        std::ofstream(home + "/local.ini") << "[user]\r\nAPLO=" << (DefaultAPLO | NoStartPage) << "\r\n[dir]\r\nData="
                                           << home << "/blocker/Data\r\n";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("TARVELIX_HOME", home.c_str(), 1);
            setenv("QT_QPA_PLATFORM", test_support::OffscreenPlatform(), 1);
            AnswerNextMessageBox(c.answer);
            OnProgramStarted = [home] {
                std::ofstream(home + "/started") << "1";
                auto* later = new TTimer(Application);
                later->SetInterval(20);
                later->SetOnTimer([](TObject*) {
                    if (FMain && !IsAnyModals()) FMain->Close();
                });
            };
            const int rc = TarvelixMain();
            std::ofstream boxes(home + "/boxes");
            for (const AnsiString& b : AnsweredMessageBoxes()) boxes << b << "\n";
            boxes.close();
            _exit(rc == 0 ? 0 : 3);
        }
        EXPECT_EQ(WaitExit(pid), 0) << c.answer;
        EXPECT_NE(Slurp(home + "/boxes").find("Error creating directory: " +
                                               std::filesystem::path(home + "/blocker/Data").lexically_normal().string()), std::string::npos)
            << Slurp(home + "/boxes");
        EXPECT_EQ(std::filesystem::exists(home + "/started"), c.started) << c.answer;
    }
}

// Pictures of the start page and of the main window in both theme presets.
TEST_F(MainTest, PicturesOfTheStartPageAndTheMainWindow) {
    SetUser("Ann", "Lee");
    Write(home.Path() + "/install.ini", "[install]\r\nSchoolName=Lee Driving School\r\nUserName1=Ann\r\n"
                                        "UserName2=Lee\r\nUserAccount=lee_ann\r\nSwitchboardHost=www.example.org\r\n");
    LoadInstallSettings();
    ShowStartPage(false);
    TFStartPage* page = FindStartPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->eSwitchboard->Caption(), "www.example.org");
    std::unique_ptr<TBitmap> shot = GrabControl(page);
    picture::SaveGallery(*shot, "start-page");
    EXPECT_EQ(shot->Width(), 750);
    EXPECT_EQ(shot->Height(), 518);
    page->SetTag(0);
    delete page;

    for (TThemeID id : DesignThemes) {
        THEME->LoadTheme_Res(id);
        MakeMain();
        main->SetWindowState(wsNormal);
        main->SetBounds(0, 0, 1032, 571);
        ShowMain();
        ProcessPendingEvents();
        main->SBar->Panels(3)->SetText("12");
        main->SBar->Panels(5)->SetText("15:30");
        std::unique_ptr<TBitmap> window = GrabControl(main);
        picture::SaveGallery(*window, id == tiDEF ? "main-window-default" : "main-window-classic");
        // The tool bar's colour shows along its top.
        EXPECT_LE(picture::Distance(GrabControl(main->ToolPan)->Pixel(300, 2), 15790320), 8);
        FreeMain();
    }
}
