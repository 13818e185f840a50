#pragma once
// Other computers of the local network for the multi-program tests: each is this test program started
// again as a second program with a home of its own, a computer name of its own and the networking
// modules main() installs, on the diary "Ann" of the first program's data folder and its refresh port.
// It works LAN notices while it waits, and does what the first program asks, one line at a time:
//
//   query                   asks who is on line
//   window                  the lines of its messages window, joined by "|" ("none" while it is closed)
//   islocked KEY            "yes <reason>" or "no"
//   lock KEY / unlock KEY   a logical lock of the pupil's record
//   edit KEY                puts the pupil's record into edit state and cancels it: "ok" or "no <reason>"
//   useredit KEY            as a user's typing starts an edit of the pupil's record, each box answered
//                           Cancel: "ok" or "no", then " | " and each box shown
//   addpupil FIRST          adds a pupil: "ok <key>"
//   pupils                  how many pupils its table shows (after a refresh a notice asked for)
//   begin / end             the maintenance gate for a missing table (answered "#Repair")
//   clock SECONDS           fixes its clock at the tests' base moment plus the seconds (UTC)
//   send400 HOST TEXT / send401 TEXT / send203
//   switchboard PORT ACCOUNT PASSWORD   tracks changes as the school office of the account, on the stand-in
//                           Switchboard of the port ("www.switch.test")
//   allot KEY NUMBER        allocates the pupil to the instructor of the number
//   send                    sends the Outbox: "sent N" or "not sent", then " | " and each message shown
//   alarm                   the grid's calls to its alarm mark, joined by "|"
//   quit                    ends
//
// Answers are lines; "ready" comes first once the diary is open.

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include "face/fcmemo.h"
#include "net/localnet.h"
#include "net_fixture.h"
#include "support/second_program.h"

namespace net_test {

constexpr const char* kComputerTest = "NetComputer.RunsItsScenario";

// The moment the tests' clocks start from.
inline TDateTime BaseMoment() {
    return EncodeDate(2025, 3, 4) + EncodeTime(9, 0, 0, 0);
}

// Handles events and works the LAN queue until a line waits on the channel or the milliseconds pass.
inline bool PumpUntilLine(const test_support::TProgramChannel& channel, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (channel.Waiting(2)) return true;
        Application->ProcessMessages();
        if (LAN) LAN->DrainLanQueue();
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

// Answers the first program's lines one by one until "quit", or until it has been silent for the
// milliseconds (a parent that went away ends the program too).
inline void ServeParent(const test_support::TProgramChannel& parent, int ms,
                        const std::function<std::string(const std::string&)>& execute) {
    for (;;) {
        if (!PumpUntilLine(parent, ms)) break;
        const std::string line = parent.ReceiveLine();
        if (line.empty() || line == "quit") break;
        parent.SendLine(execute(line));
    }
}

inline std::string JoinLines(TStrings* lines) {
    std::string text;
    for (int i = 0; i < lines->Count(); ++i) text += (i ? "|" : "") + std::string(lines->Strings(i));
    return text;
}

// A computer run by a second program: it tells its parent it is ready, answers the parent's lines until
// told to end (then runs served, when given), and ends as the program does.
class TServedComputer : public data_test::TDmTest {
protected:
    int ServeAndEnd(const test_support::TProgramChannel& parent, int waitMs,
                    const std::function<std::string(const std::string&)>& execute,
                    const std::function<void()>& served = nullptr) {
        parent.SendLine("ready");
        ServeParent(parent, waitMs, execute);
        if (served) served();
        delete Main;
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        InstallNetNeighbour(nullptr);
        StopProgram();
        return 0;
    }
};

// The other computer, as run by the second program.
class TComputerChild : public TServedComputer {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}

    int Run() {
        const test_support::TChildSettings settings;
        std::istringstream scenario(settings.Scenario);
        std::string host;
        int port = 0;
        scenario >> host >> port;
        const std::string homePath = settings.Home;
        WriteNetworkIni(homePath, port, true);
        std::ofstream(homePath + "install.ini") << "[install]\r\nDatabaseID=" << settings.Database << "\r\n";
        StartProgram(homePath, false);
        ThisHost = host.c_str();
        net::WaitProcessing = [](DWord) {
            Application->ProcessMessages();
            if (LAN) LAN->DrainLanQueue();
        };
        InstallNetModules();
        StartDataModule();
        DataNetNeighbour().OnRepairQuestion = [](const AnsiString&) { return AnsiString("#Repair"); };
        // The common tables of this home are made on the way.
        Boxes.Answers.push_back(true);
        if (!DM->ConnectAndOpenDiary("", "Ann", "", 0, settings.Folder)) return 10;
        return ServeAndEnd(settings.Parent, 60000, [this](const std::string& line) { return Execute(line); });
    }

private:
    std::string Execute(const std::string& line) {
        std::istringstream in(line);
        std::string command, argument;
        in >> command;
        std::getline(in >> std::ws, argument);
        TDataNetNeighbour& net = DataNetNeighbour();
        if (command == "query") {
            LAN->QueryOnline();
            return "ok";
        }
        if (command == "window") {
            TFLocalNet* window = FindLocalNet();
            return window ? JoinLines(window->M->Lines()) : "none";
        }
        if (command == "islocked")
            return net.IsRecordLocked(argument.c_str()) ? "yes " + std::string(LastJixError) : "no";
        if (command == "lock") return net.LockRecord(argument.c_str(), TbPup, false) ? "ok" : "no " + std::string(LastJixError);
        if (command == "unlock") return net.UnlockRecord(argument.c_str()) ? "ok" : "no";
        if (command == "edit") {
            if (!TbPup->LocateSID(argument.c_str())) return "no such pupil";
            if (!TbPup->Edit(true)) return "no " + std::string(LastJixError);
            TbPup->DataSet()->Cancel();
            return "ok";
        }
        if (command == "useredit") {
            if (!TbPup->LocateSID(argument.c_str())) return "no such pupil";
            Boxes.Shown.clear();
            Boxes.Answers = {false, false, false};
            std::string text = TbPup->Edit(false) ? "ok" : "no";
            if (TbPup->DataSet()->State() == dsEdit) TbPup->DataSet()->Cancel();
            Boxes.Answers.clear();
            for (const AnsiString& shown : Boxes.Shown) text += " | " + std::string(shown);
            return text;
        }
        if (command == "rename") {
            // The pupil's first name changed as the profile does it, on the row this computer read earlier.
            std::istringstream words(argument);
            std::string key, name;
            words >> key >> name;
            if (!TbPup->LocateSID(key.c_str())) return "no such pupil";
            if (!TbPup->Edit(false)) return "no " + std::string(LastJixError);
            TbPup->Name1->SetAsString(name.c_str());
            if (!TbPup->Post(false)) return "no " + std::string(LastJixError);
            return "ok " + std::string(TbPup->Name1->AsString()) + " " + std::string(TbPup->Name2->AsString());
        }
        if (command == "addpupil") return "ok " + std::string(TbPup->AddPupil(argument.c_str(), "Computer"));
        if (command == "pupils") {
            // As a window that shows the table: a refresh marked by a notice is done first.
            TbPup->RefreshIfStale();
            return std::to_string(TbPup->DataSet()->RecordCount());
        }
        if (command == "begin") return net.BeginExclusive(ekTableMissing, "Lessons") ? "ok" : "no";
        if (command == "end") {
            net.EndExclusive();
            return "ok";
        }
        if (command == "clock") {
            const TDateTime at = BaseMoment() + std::stoi(argument) / 86400.0;
            SetClockUTC([at] { return at; });
            return "ok";
        }
        if (command == "send400") {
            std::istringstream words(argument);
            std::string target, text;
            words >> target;
            std::getline(words >> std::ws, text);
            LAN->SendMessageTo(target.c_str(), text.c_str());
            return "ok";
        }
        if (command == "send401") {
            LAN->BroadcastMessage(argument.c_str());
            return "ok";
        }
        if (command == "send203") {
            LAN->NotifyUpdatesReceived();
            return "ok";
        }
        if (command == "switchboard") {
            std::istringstream words(argument);
            int port = 0;
            std::string account, password;
            words >> port >> account >> password;
            Installation.Role = irSchool;
            Installation.UserAccount = account.c_str();
            Installation.SwitchboardHost = "www.switch.test";
            Installation.SwitchboardPort = std::to_string(port).c_str();
            AccountOnFake(NetNeighbour().Connection(), port, account.c_str(), password.c_str());
            Switchboard.Mode = sm_SaveNetRecord;
            return "ok";
        }
        if (command == "allot") {
            std::istringstream words(argument);
            std::string key;
            int number = 0;
            words >> key >> number;
            if (!TbPup->LocateSID(key.c_str()) || !TbPup->Edit(true)) return "no " + std::string(LastJixError);
            TbPup->AllocOVU->SetAsInteger(number);
            return TbPup->Post(true) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "send") {
            // A question on the way is declined.
            Boxes.Shown.clear();
            Boxes.Answers = {false};
            const bool sent = WAN->SendOutbox();
            Boxes.Answers.clear();
            std::string text = sent ? "sent " + std::to_string(WAN->SentCount()) : "not sent";
            for (const AnsiString& shown : Boxes.Shown) text += " | " + std::string(shown);
            return text;
        }
        if (command == "alarm") {
            std::string calls;
            for (const std::string& call : Main->Grid->Calls)
                if (call.rfind("SetAlarm", 0) == 0) calls += (calls.empty() ? "" : "|") + call;
            return calls;
        }
        return "unknown command " + command;
    }
};

// Another computer as the first program drives it.
class TComputer {
public:
    TComputer(const std::string& host, int port, int database, const std::string& home, const std::string& folder)
        : fProgram(kComputerTest, host + " " + std::to_string(port), home, database, folder) {}
    ~TComputer() { Quit(); }

    // The next line, working this program's events meanwhile; empty after 30 seconds.
    std::string Line() {
        if (!PumpUntilLine(fProgram.Channel(), 30000)) return std::string();
        return fProgram.Channel().ReceiveLine();
    }
    void Send(const std::string& command) { fProgram.Channel().SendLine(command); }
    // Sends the command and waits for its answer.
    std::string Ask(const std::string& command) {
        Send(command);
        return Line();
    }
    // Ends the other program; its exit code.
    int Quit() {
        if (fQuit) return fCode;
        fQuit = true;
        Send("quit");
        fCode = fProgram.Wait();
        return fCode;
    }

private:
    test_support::TSecondProgram fProgram;
    bool fQuit = false;
    int fCode = -1;
};

} // namespace net_test
