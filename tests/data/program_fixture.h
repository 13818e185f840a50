#pragma once
// A program home of its own for each test with the utilities, the face and the engine started, message
// boxes answered from a script and recorded, the time server off, the installation numbered (instructor
// 5, database 35), and a session module connected to the diary "Smith" and the common tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/dat_fields.h"
#include "engine/access/access_support.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "face/face_theme.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/dlg_status.h"
#include "support/temp_folder.h"
#include "support/test_boxes.h"

namespace data_test {

// The main data module as tests see it: fixed installation numbers, recorded edit watches.
class TTestDm : public TDataDmNeighbour {
public:
    int InstructorNumber() override { return Owner; }
    int DatabaseNumber() override { return Database; }
    bool StoreDatabaseNumber(int number) override {
        Database = number;
        ++Stored;
        return true;
    }
    void StartEditWatch(TKernelTable*) override {
        ++EditWatches;
        Log("start-watch");
    }
    void StopEditWatch() override {
        --EditWatches;
        Log("stop-watch");
    }
    bool NoTracking() override { return Untracked; }
    AnsiString AuditAuthor() override { return Author; }
    void ActivityStart(const AnsiString& caption) override { Log("activity " + caption); }
    void ActivityStop() override { Log("activity end"); }
    void ReceiveUpdatesNow() override { Log("receive-updates"); }
    void Log(const std::string& call) {
        if (Calls) Calls->push_back(call);
    }
    std::vector<std::string>* Calls = nullptr;
    AnsiString Author;
    int Owner = 5;
    int Database = 35;
    int Stored = 0;
    int EditWatches = 0;
    bool Untracked = false;
};

using test_support::TBoxes;

class TDataTest : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(home.Path(), true); }

    // The program's start in a home; with connect, the session module opens the diary "Smith".
    void StartProgram(const std::string& homePath, bool connect) {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("TARVELIX_HOME", homePath.c_str(), 1);
        FormatSettings() = TFormatSettings::EnglishGB();
        Installation = TInstallSettings{};
        RemoteSesn = false;
        ClearMessageHooks();
        InstallBoxHooks();
        Application->Initialize();
        InitUtilities(false);
        InitFace();
        // Keys never wait for an Internet time server in tests.
        Lif->wBool("sntp", "auto", false);
        ForceDirectory(PathDatabase + "\\Smith");
        ForceDirectory(CommonTables);
        DbUsers = new TDbUsers();
        InstallDataDmNeighbour(&dm);
        InstallDataNetNeighbour(nullptr);
        access_test::ConfigureEngine();
        LastJixError.clear();
        SESN = new TSESN();
        SESN->DSession->SetLockRetryCount(2);
        SESN->DSession->SetLockWaitTime(5);
        if (connect) {
            ASSERT_TRUE(SESN->Connect("", "Smith", "")) << Boxes.Shown.size();
        }
    }

    void TearDown() override { StopProgram(); }

    void StopProgram() {
        delete Druid;
        Druid = nullptr;
        delete SESN;
        SESN = nullptr;
        WnStat_Close();
        // The closed window is freed only once the event loop runs again: it goes now, so that the next
        // test starts without it and without the lines written to it.
        delete WinStat;
        delete DbUsers;
        DbUsers = nullptr;
        InstallDataDmNeighbour(nullptr);
        InstallDataNetNeighbour(nullptr);
        DatShutdown();
        DoneFace();
        DoneUtilities();
        ClearMessageHooks();
        SetClock(nullptr);
        Installation = TInstallSettings{};
        RemoteSesn = false;
    }

    void InstallBoxHooks() { Boxes.InstallHooks(); }

    // The lines of the status window (empty when it never opened).
    static std::vector<AnsiString> StatusLines() {
        std::vector<AnsiString> lines;
        if (!WinStat) return lines;
        TStringList list;
        WnStat_Get(list);
        for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
        return lines;
    }
    static int StatusLinesWith(const AnsiString& part) {
        int count = 0;
        for (const AnsiString& line : StatusLines())
            if (line.find(part) != AnsiString::npos) ++count;
        return count;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The diary's folder on disk, with a trailing '/'.
    static std::string DiaryFolder() { return std::string(PathDatabase) + "/Smith/"; }
    std::string CounterPath() const { return home.Path() + "Druids/Smith.counter"; }

    // Fixes the clock (local time = UTC in tests).
    static void FixClock(TDateTime at) {
        SetClock([at] { return at; });
    }

    test_support::TTempFolder home{"tarvelix-data"};
    TTestDm dm;
    TBoxes Boxes;
};

} // namespace data_test
