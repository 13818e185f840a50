// The road of two users on one shared diary: two copies of the program, each started with main()'s own
// installs in a home of its own with a computer name of its own, both on one data folder and one
// common-tables folder, LAN notification on and the loopback broadcast address. OFFICE1 makes the
// diary; OFFICE2 opens it from the File menu. A lesson booked on OFFICE1 shows in the week grid of
// OFFICE2's main window once OFFICE2 has worked the notice, and one booked on OFFICE2 shows in OFFICE1's
// week behind its messages window; Server > Local Mail lists both computers and carries a message each way; a lesson held by OFFICE1 is refused
// on OFFICE2 with the holder's name and shows on the "Explicit Record Locks" page of Server > Settings,
// which stores the lock time-out; Deploy lists the computers.
//
// Each program runs its real main loop (the idle handler works the LAN queue) and does one step at a time
// that this test sends it over a pipe, answering a line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "../face/picture.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "diary/diary.h"
#include "diary/diary_neighbour.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcmemo.h"
#include "face/gridex.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_windows.h"
#include "net/connectlan.h"
#include "net/deploysettings.h"
#include "net/dm_lan.h"
#include "net/dm_wan.h"
#include "net/localnet.h"
#include "net/net_modules.h"
#include "net_fixture.h"
#include "road_steps.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/main_form.h"
#include "support/road_program.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kRoadTest = "LanRoadProgram.Runs";
const TDateTime kLessonDay = EncodeDate(2025, 3, 4);

std::string OneLine(const AnsiString& text) {
    std::string line;
    for (char c : std::string(Trim(text))) line += c == '\r' || c == '\n' ? ' ' : c;
    return line;
}

void Click(const char* item) {
    if (auto* menu = dynamic_cast<TMenuItem*>(FMain->FindComponent(item))) menu->Click();
}

void Picture(TControl* control, const std::string& name) {
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(control), name);
}

// The next modal form is a message box: its text is kept and it closes with OK.
void CaptureBox(std::string& text) {
    AnswerNextModal([&text](TCustomForm* form) {
        auto* box = dynamic_cast<TFMsg*>(form);
        text = box ? OneLine(box->fcParagraph1->Lines()->Text()) : "unexpected form " + std::string(form->Name());
        form->SetModalResult(mrOk);
    });
}

// One step of the road on this program; its answer.
std::string Step(const std::string& line) {
    std::istringstream in(line);
    std::string command, argument;
    in >> command;
    std::getline(in >> std::ws, argument);
    if (command == "caption") return std::string(FMain->Caption());
    if (command == "open") {
        // File > Open Diary: the diary of the name among those of the data folder.
        AnswerNextModal([&argument](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDb*>(form);
            if (dialog) dialog->LB->SetItemIndex(dialog->LB->Items()->IndexOf(argument.c_str()));
            form->SetModalResult(dialog && dialog->LB->ItemIndex() >= 0 ? mrOk : mrCancel);
        });
        Click("Db_Open1");
        ClearTestAnswers();
        return std::string(FMain->Caption());
    }
    if (command == "book") {
        // The booking as the grid hands it to the lessons table: the current instructor, a date and a time.
        if (!TbLsn->AppendNew(false)) return "no " + std::string(LastJixError);
        TbLsn->LsnDate->SetAsDateTime(kLessonDay);
        TbLsn->LsnTime->SetAsInteger(600);
        TbLsn->Dura->SetAsInteger(60);
        if (!TbLsn->Post(false)) return "no " + std::string(LastJixError);
        return "ok " + std::string(TbLsn->SIDField->AsString());
    }
    if (command == "showweek") {
        // The main window's week grid turned to the lesson's week, as the user leaves it.
        auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
        if (!grid) return "no week grid";
        grid->ResetDate(kLessonDay);
        return "ok";
    }
    if (command == "week") {
        // The lessons of the day as the grid shows them now: only the notice of the other computer's
        // change reloads its week.
        auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
        if (!grid) return "no week grid";
        TStringList week;
        grid->GetWeekLessons(&week);
        int count = 0;
        for (int i = 0; i < week.Count(); ++i)
            if (static_cast<TLesson*>(week.Objects(i))->LsnDate == kLessonDay) ++count;
        return std::to_string(count);
    }
    if (command == "front") {
        TCustomForm* active = Screen->ActiveForm();
        return active == FMain ? "main window" : active && active == FindLocalNet() ? "messages window" : "another";
    }
    if (command == "localmail") {
        Click("LocalNetwork1");
        return FindLocalNet() ? "ok" : "no window";
    }
    if (command == "computers" || command == "messages") {
        TFLocalNet* window = FindLocalNet();
        if (!window) return "none";
        TStrings* lines = command == "computers" ? window->LB->Items() : window->M->Lines();
        std::string text;
        for (int i = 0; i < lines->Count(); ++i) text += (i ? "|" : "") + std::string(lines->Strings(i));
        return text;
    }
    if (command == "mailto") {
        std::istringstream words(argument);
        std::string computer, message;
        words >> computer;
        std::getline(words >> std::ws, message);
        TFLocalNet* window = FindLocalNet();
        if (!window) return "none";
        for (int i = 0; i < window->LB->Items()->Count(); ++i)
            if (std::string(window->LB->Items()->Strings(i)).rfind(computer + "=", 0) == 0) window->LB->SetItemIndex(i);
        window->eSendMsg->SetText(message.c_str());
        window->bSendMessageClick(nullptr);
        return "ok";
    }
    if (command == "picture") {
        if (TFLocalNet* window = FindLocalNet()) Picture(window, argument);
        return "ok";
    }
    if (command == "lock")
        return DataNetNeighbour().LockRecord(argument.c_str(), TbLsn, true) ? "ok" : "no " + std::string(LastJixError);
    if (command == "unlock") return DataNetNeighbour().UnlockRecord(argument.c_str()) ? "ok" : "no";
    if (command == "edit") {
        // The user opens the lesson to change it.
        std::string box;
        CaptureBox(box);
        if (!TbLsn->LocateSID(argument.c_str())) return "no such lesson";
        const bool editing = TbLsn->Edit(false);
        if (editing) TbLsn->DataSet()->Cancel();
        ClearTestAnswers();
        return editing ? "ok" : "refused: " + box;
    }
    if (command == "settings") {
        // Server > Settings: the lock page, then Deploy with its scan, then the lock time-out and OK.
        std::string answer;
        AnswerNextModal([&answer](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFConnectLAN*>(form);
            if (!dialog) {
                answer = "unexpected form " + std::string(form->Name());
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->Pages->SetActivePage(dialog->PageLocks);
            TDataSet* locks = dialog->DsLocks->DataSet();
            answer = "locks:";
            if (locks)
                for (locks->First(); !locks->Eof(); locks->Next())
                    answer += " " + std::string(locks->FieldByName("SID")->AsString()) + " " +
                              std::string(locks->FieldByName("Host")->AsString());
            Picture(dialog, "road-lan-settings-locks");
            AnswerNextModal([&answer](TCustomForm* deploy) {
                auto* d = dynamic_cast<TFDeploySettings*>(deploy);
                if (d) {
                    d->ScanNetwork();
                    answer += " deploy:";
                    for (d->TB->First(); !d->TB->Eof(); d->TB->Next())
                        answer += " " + std::string(d->TBMachine->AsString());
                    Picture(d, "road-lan-deploy");
                }
                deploy->SetModalResult(mrCancel);
            });
            dialog->BtnDeploy->Click();
            dialog->Pages->SetActivePage(dialog->PageAdvanced);
            dialog->eExplicTimeout->SetText("300");
            Picture(dialog, "road-lan-settings-advanced");
            dialog->BtnOK->Click();
        });
        Click("Set_LAN1");
        return answer;
    }
    if (command == "quit") {
        FMain->Close();
        return "bye";
    }
    return "unknown " + command;
}

// The program itself: this test program started again as one of the two computers.
TEST(LanRoadProgram, Runs) {
    const test_support::TChildSettings settings;
    if (!settings.Scenario || std::string(settings.Scenario).rfind("road ", 0) != 0)
        GTEST_SKIP() << "runs only as a program of the two-program road";
    std::istringstream scenario(settings.Scenario);
    std::string word, host;
    scenario >> word >> host;
    test_support::PrepareRoadProgram(settings.Home);
    InstallDatNeighbours();
    InstallDataModules();
    InstallNetModules();
    // The week grid on the main window.
    InstallDiary();
    CommonPause = [](DWord) {};
    // The first computer finds no diary and makes one; its common tables are made on the way.
    if (host == "OFFICE1") {
        AnswerNextModal([](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDbNew*>(form);
            if (!dialog) {
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->eLocator->SetText("Shared");
            dialog->SetModalResult(dialog->CheckName() ? mrOk : mrCancel);
        });
        AnswerNextModalWith(mrOk);
    } else {
        // The start looks for diaries in the program folder's own data folder, which holds none here: the
        // second computer offers a new diary, which the user declines to open the shared one instead.
        AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrCancel); });
    }
    const test_support::TProgramChannel& parent = settings.Parent;
    OnProgramStarted = [&] {
        ThisHost = host.c_str();
        // This computer mounts no network share.
        MountTableFile = (std::string(settings.Home) + "mounts").c_str();
        AnswerRoadSteps(parent, Step);
    };
    const int rc = TarvelixMain();
    DatShutdown();
    std::_Exit(rc == 0 ? 0 : 3);
}

// One of the two programs as the test drives it.
class TRoadProgram {
public:
    TRoadProgram(const std::string& host, int database, const std::string& home, const std::string& shared,
                 const std::function<bool()>& prepare = nullptr)
        : fProgram(kRoadTest, "road " + host, home, database, shared, prepare) {}
    pid_t Pid() const { return fProgram.Pid(); }
    std::string Line() {
        if (!fProgram.Channel().Waiting(60000)) return "timed out";
        return fProgram.Channel().ReceiveLine();
    }
    std::string Ask(const std::string& step) {
        fProgram.Channel().SendLine(step);
        return Line();
    }
    // Asks until the answer is the one expected (at most 300 times, 100 ms apart: a loaded machine is slow);
    // the last answer.
    std::string AskUntil(const std::string& step, const std::string& expected) {
        std::string answer;
        for (int i = 0; i < 300; ++i) {
            answer = Ask(step);
            if (answer == expected) break;
            ::usleep(100000);
        }
        return answer;
    }
    // Asks until the answer holds the part (the last answer either way).
    std::string AskUntilHolds(const std::string& step, const std::string& part) {
        std::string answer;
        for (int i = 0; i < 300; ++i) {
            answer = Ask(step);
            if (answer.find(part) != std::string::npos) break;
            ::usleep(100000);
        }
        return answer;
    }
    int Quit() {
        Ask("quit");
        return fProgram.WaitOrKill(60000);
    }

private:
    test_support::TSecondProgram fProgram;
};

// A home of one computer: its folders on the shared ones, LAN notification on the shared port.
void PrepareHome(const std::string& home, const std::string& shared, int port, int database) {
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n[dir]\r\nData=" << shared << "Data\r\nCommon Tables="
                                      << shared << "Common Tables\r\n";
    WriteNetworkIni(home, port, true);
    std::ofstream(home + "install.ini") << "[install]\r\nDatabaseID=" << database << "\r\n";
    std::ofstream(home + "mounts");
}

TEST(LanRoad, TwoUsersShareADiary) {
    test_support::TTempFolder shared{"tarvelix-lan-shared"}, homeA{"tarvelix-lan-a"}, homeB{"tarvelix-lan-b"};
    const int port = FreeUdpPort();
    PrepareHome(homeA.Path(), shared.Path(), port, 41);
    PrepareHome(homeB.Path(), shared.Path(), port, 42);
    TRoadProgram a("OFFICE1", 41, homeA.Path(), shared.Path());
    ASSERT_EQ(a.Line(), "ready");
    EXPECT_NE(a.Ask("caption").find("[Diary: Shared]"), std::string::npos);
    TRoadProgram b("OFFICE2", 42, homeB.Path(), shared.Path());
    ASSERT_EQ(b.Line(), "ready");
    EXPECT_NE(b.Ask("open Shared").find("[Diary: Shared]"), std::string::npos);

    // A lesson booked on one shows in the other's week.
    ASSERT_EQ(b.Ask("showweek"), "ok");
    EXPECT_EQ(b.Ask("week"), "0");
    const std::string booked = a.Ask("book");
    ASSERT_EQ(booked.substr(0, 3), "ok ");
    const std::string lesson = booked.substr(3);
    EXPECT_EQ(b.AskUntil("week", "1"), "1");

    // Server > Local Mail lists both computers and carries a message each way.
    ASSERT_EQ(a.Ask("showweek"), "ok");
    ASSERT_EQ(a.Ask("localmail"), "ok");
    // The week behind the messages window shows the other computer's new lesson while the user looks on.
    EXPECT_EQ(a.Ask("front"), "messages window");
    ASSERT_EQ(b.Ask("book").substr(0, 3), "ok ");
    EXPECT_EQ(a.AskUntil("week", "2"), "2");
    const std::string user = std::string(UserName());
    EXPECT_EQ(a.AskUntil("computers", "<OFFICE1>=" + user + "|OFFICE2=" + user),
              "<OFFICE1>=" + user + "|OFFICE2=" + user);
    EXPECT_EQ(a.Ask("mailto OFFICE2 The lesson at ten is booked"), "ok");
    EXPECT_EQ(b.AskUntil("messages", user + " says: The lesson at ten is booked"),
              user + " says: The lesson at ten is booked");
    // The answer goes to the computer chosen in the list: the sender of the message must be listed first,
    // which takes a notice on a busy machine.
    EXPECT_NE(b.AskUntilHolds("computers", "OFFICE1=" + user).find("OFFICE1=" + user), std::string::npos);
    EXPECT_EQ(b.Ask("mailto OFFICE1 Thank you"), "ok");
    EXPECT_EQ(a.AskUntil("messages", user + " says: The lesson at ten is booked|" + user + " says: Thank you"),
              user + " says: The lesson at ten is booked|" + user + " says: Thank you");
    a.Ask("picture road-lan-local-mail");

    // A lesson held on one is refused on the other with the holder's name, and shows on its lock page.
    ASSERT_EQ(a.Ask("lock " + lesson), "ok");
    EXPECT_EQ(b.Ask("edit " + lesson), "refused: Record is locked by another user (computer: OFFICE1)");
    EXPECT_EQ(b.Ask("settings"), "locks: " + lesson + " OFFICE1 deploy: OFFICE2 OFFICE1");
    ASSERT_EQ(a.Ask("unlock " + lesson), "ok");
    EXPECT_EQ(b.Ask("edit " + lesson), "ok");

    EXPECT_EQ(b.Quit(), 0);
    EXPECT_EQ(a.Quit(), 0);
    // The lock time-out set in the settings is stored.
    TMemIniFile network((homeB.Path() + "network.ini").c_str());
    EXPECT_EQ(network.ReadInteger("sesn", "ExplicTimeout", 0), 300);
    EXPECT_EQ(std::string(network.ReadString("sesn", "BroadcastAddress", "")), "127.255.255.255");
}

// ---- Two computers of a network ----

bool RunCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The process becomes a computer of its own: a network namespace with its loopback up and a computer name.
bool BecomeComputer(const char* name) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0) return false;
    if (::sethostname(name, std::strlen(name)) != 0) return false;
    return RunCommand("ip link set lo up");
}

// Gives the computer's end of the cable its address on the test network and turns it on.
bool PlugIn(const char* end, const char* address) {
    return RunCommand(std::string("ip addr add ") + address + "/24 broadcast 10.77.0.255 dev " + end) &&
           RunCommand(std::string("ip link set ") + end + " up");
}

// Two programs, each in a network namespace of its own with its own computer name, joined by a virtual
// cable (a veth pair) on a small test network of their own. The network settings name no broadcast
// address, as a school's do: the notices go to the directed broadcast of the computer's interface. A
// lesson booked on each computer shows in the other's week.
TEST(LanRoad, TwoComputersOnANetworkSeeEachOthersLessons) {
    if (::geteuid() != 0 || !RunCommand("ip -V")) GTEST_SKIP() << "needs root and the ip command";
    test_support::TTempFolder shared{"tarvelix-lan-ns-shared"}, homeA{"tarvelix-lan-ns-a"}, homeB{"tarvelix-lan-ns-b"};
    for (const std::string& home : {homeA.Path(), homeB.Path()}) {
        PrepareHome(home, shared.Path(), 12007, home == homeA.Path() ? 51 : 52);
        std::ofstream(home + "network.ini") << "[user]\r\nINOP=" << (6928 | 32) << "\r\n";
    }
    // OFFICE2 waits, in its own namespace, for its end of the cable; OFFICE1 lays the cable into it.
    int unshared[2];
    ASSERT_EQ(::pipe(unshared), 0);
    TRoadProgram b("OFFICE2", 52, homeB.Path(), shared.Path(), [&unshared] {
        if (!BecomeComputer("OFFICE2")) return false;
        (void)!::write(unshared[1], "x", 1);
        for (int i = 0; i < 200 && !RunCommand("ip link show vB"); ++i) ::usleep(50000);
        return PlugIn("vB", "10.77.0.2");
    });
    const pid_t officeTwo = b.Pid();
    TRoadProgram a("OFFICE1", 51, homeA.Path(), shared.Path(), [&unshared, officeTwo] {
        if (!BecomeComputer("OFFICE1")) return false;
        char c = 0;
        if (::read(unshared[0], &c, 1) != 1) return false;
        return RunCommand("ip link add vA type veth peer name vB netns " + std::to_string(officeTwo)) &&
               PlugIn("vA", "10.77.0.1");
    });
    ASSERT_EQ(a.Line(), "ready");
    EXPECT_NE(a.Ask("caption").find("[Diary: Shared]"), std::string::npos);
    ASSERT_EQ(b.Line(), "ready");
    EXPECT_NE(b.Ask("open Shared").find("[Diary: Shared]"), std::string::npos);
    // The network outlives the first computer to leave: the second still says goodbye over it.
    const int networks[] = {::open(("/proc/" + std::to_string(a.Pid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC),
                            ::open(("/proc/" + std::to_string(officeTwo) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC)};

    ASSERT_EQ(a.Ask("showweek"), "ok");
    ASSERT_EQ(b.Ask("showweek"), "ok");
    ASSERT_EQ(a.Ask("book").substr(0, 3), "ok ");
    EXPECT_EQ(b.AskUntil("week", "1"), "1");
    ASSERT_EQ(b.Ask("book").substr(0, 3), "ok ");
    EXPECT_EQ(a.AskUntil("week", "2"), "2");

    EXPECT_EQ(b.Quit(), 0);
    EXPECT_EQ(a.Quit(), 0);
    for (int fd : networks) ::close(fd);
    ::close(unshared[0]);
    ::close(unshared[1]);
}

} // namespace
} // namespace net_test
