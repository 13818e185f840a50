#pragma once
// The roads of a user through the running program: the test program starts itself again as the program
// (with main()'s own installs) on a home of the test's, the program drives the road once its first show
// has ended, writes what it saw line by line and pictures of its windows, and closes; the test reads the
// lines back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "../face/picture.h"
#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_lesson.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "foundation/fn_windows.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/testing.h"
#include "shell/admin_seam.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"
#include "support/road_program.h"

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

// A booking of the shown week as a line: its day (0 the week's first), start+minutes, kind and pupils.
inline std::string LessonLine(const TLesson& l, TDateTime weekStart) {
    return std::to_string(int(l.LsnDate - weekStart)) + " " + std::string(l.LsnTime.GetText()) + "+" +
           std::to_string(l.Dura.Minutes()) + " " + std::string(BookKindString(l.LsnKind)) + " " +
           std::string(l.GetPupilsStr(0));
}

// What the program saw on the road, written line by line for the test to read.
class TRoad {
public:
    void Note(const std::string& line) {
        fLines.push_back(line);
        // Each line reaches the report at once, so that a program stopped half-way shows how far it came.
        if (fLive.is_open()) fLive << line << "\n" << std::flush;
    }
    // Lines noted from now on are also appended to this file as they come.
    void WriteAsNoted(const std::string& path) { fLive.open(path, std::ios::trunc); }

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
    void Picture(const std::string& name, TControl* control = nullptr) {
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(control ? control : FMain), name);
    }
    // The whole report; the same lines the live file holds when the path is the same.
    void Write(const std::string& path) const {
        std::ofstream out(path);
        for (const std::string& line : fLines) out << line << "\n";
    }

private:
    std::vector<std::string> fLines;
    std::ofstream fLive;
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program's side: runs the program in the home the test gave (TARVELIX_ROAD_HOME) with main()'s
// installs; atStart answers the first show's dialogs, drive is the road once the first show has ended.
// Writes "road.txt" into the home and ends the process. Skipped when not started by a road test.
void RunRoadProgram(TRoad& road, const std::function<void()>& atStart, const std::function<void()>& drive) {
    const char* home = std::getenv("TARVELIX_ROAD_HOME");
    if (!home) GTEST_SKIP() << "runs only as the program of a road test";
    const std::string report = std::string(home) + "road.txt";
    test_support::PrepareRoadProgram(home);
    road.WriteAsNoted(report);
    // A modal form left unanswered for long means the road waits on something it did not expect: it is
    // named in the report, so that a road stopped from outside tells what held it.
    auto* watch = new TTimer(nullptr);
    watch->SetInterval(15000);
    watch->SetOnTimer([&road, ticks = std::map<TCustomForm*, int>{}](TObject*) mutable {
        std::map<TCustomForm*, int> still;
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* form = Screen->Forms(i);
            if (!(form->FormState() & fsModal)) continue;
            // Noted once, on the third tick that finds it modal: at least half a minute.
            if ((still[form] = ticks[form] + 1) != 3) continue;
            std::string text;
            if (auto* box = dynamic_cast<TFMsg*>(form)) text = ": " + OneLine(box->fcParagraph1->Lines()->Text());
            road.Note("modal form still showing: " + std::string(form->Name()) + " '" +
                      std::string(form->Caption()) + "'" + text);
        }
        ticks = std::move(still);
    });
    watch->SetEnabled(true);
    InstallDatNeighbours();
    InstallDataModules();
    // The road starts on a fresh home: there is no earlier installation's data to convert, as the
    // import subsystem finds in the program.
    struct TFreshHome : TAdminNeighbour {
        bool HasOlderData() override { return false; }
    };
    static TFreshHome freshHome;
    if (typeid(AdminNeighbour()) == typeid(TAdminNeighbour)) InstallAdminNeighbour(&freshHome);
    // The common tables' import lines need not stay readable here.
    CommonPause = [](DWord) {};
    DmPause = [](DWord) {};
    if (atStart) atStart();
    OnProgramStarted = [&road, report, drive] {
        auto* later = new TTimer(Application);
        later->SetInterval(20);
        later->SetOnTimer([later, &road, report, drive](TObject*) {
            // The first show has ended once it armed the minute clock.
            if (!FMain || !FMain->Timer1->Enabled() || IsAnyModals()) return;
            later->SetEnabled(false);
            drive();
            if (WinStat) {
                TStringList status;
                WnStat_Get(status);
                road.Note("status window: " + std::string(WinStat->Caption()) + ": " + OneLine(status.Text()));
            }
            road.Write(report);
            // A road that ended the program (a lost server) leaves it to end by itself.
            if (!Application->Terminated()) FMain->Close();
        });
    };
    const int rc = TarvelixMain();
    DatShutdown();
    std::_Exit(rc == 0 ? 0 : 3);
}

// The test's side: starts the program test of that name on the home and waits for it to end (four minutes
// at most: a loaded machine runs the program built with the sanitizers several times slower than a minute
// allows); whether it ended, and its wait status.
inline std::pair<bool, int> LaunchRoadProgram(const char* programTest, const std::string& home) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TARVELIX_ROAD_HOME", home.c_str(), 1);
        const std::string filter = std::string("--gtest_filter=") + programTest;
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(97);
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 240000 && !ended; waited += 20) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return {ended, status};
}

// The test's side with the report: starts the program test on the home; whether it ended with status 0,
// and the lines of its "road.txt", each ending in "\n".
inline std::pair<bool, std::string> LaunchAndReadRoad(const char* programTest, const std::string& home) {
    const auto [ended, status] = LaunchRoadProgram(programTest, home);
    std::string all;
    for (const std::string& line : ReadLines(home + "road.txt")) all += line + "\n";
    return {ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, all};
}

} // namespace
