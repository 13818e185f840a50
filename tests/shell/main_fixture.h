#pragma once
// The main window under test: recording neighbours with answers a test sets, a fixed clock and a fixed
// tick count for the start page, and the main window made and freed by the test.

#include <memory>

#include "shell_fixture.h"

#include "foundation/ini.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/extctrls.h"
#include "platform/rtl/dateutils.h"
#include "face/fcctrl_buttons.h"
#include "shell/admin_seam.h"
#include "shell/cc_logon.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/mail_seam.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"
#include "shell/startpage.h"

// Every call a neighbour got, in order.
inline std::vector<AnsiString>& Calls() {
    // One list serves the whole test process. SetUp empties it, and tests empty it again just
    // before the step whose calls they compare.
    static std::vector<AnsiString> calls;
    return calls;
}
inline bool Called(const AnsiString& what) {
    // Compares the whole text, arguments included: "ShowTheList" does not match a recorded
    // "ShowTheList 2".
    for (const AnsiString& c : Calls())
        if (c == what) return true;
    return false;
}

struct TRecDm : TDmNeighbour {
    bool open = false;
    bool openLast = false; // OpenLastDiary opens
    int repairs = 0;
    void CreateDM(TComponent*) override { Calls().push_back("CreateDM"); }
    void FreeDM() override { Calls().push_back("FreeDM"); }
    bool IsDiaryOpen() override { return open; }
    bool OpenLastDiary() override {
        Calls().push_back("OpenLastDiary");
        // Overwrites the open state in both directions, so with openLast false a diary set open
        // beforehand counts as closed after this call.
        open = openLast;
        return open;
    }
    int RepairCount() override { return repairs; }
    bool ConnectAndOpenDiary(const AnsiString&, const AnsiString& folder, const AnsiString&, int) override {
        // The trailing delimiter goes first, because the file name of a path ending in one is
        // empty. A folder ending in "Only/" is recorded as "ConnectAndOpenDiary Only".
        Calls().push_back("ConnectAndOpenDiary " + ExtractFileName(ExcludeTrailingPathDelimiter(folder)));
        return open = true;
    }
    bool CreateAndOpenDiary(const AnsiString& folder) override {
        Calls().push_back("CreateAndOpenDiary " + ExtractFileName(folder));
        return open = true;
    }
    bool NewDiary() override {
        Calls().push_back("NewDiary");
        return false;
    }
    bool OpenDiaryFromFolder() override {
        Calls().push_back("OpenDiaryFromFolder");
        return false;
    }
    void ReopenDiary(const std::function<bool()>& callback) override {
        Calls().push_back("ReopenDiary");
        // Runs the callback at once and ignores its answer, so whatever the callback calls is
        // recorded after "ReopenDiary".
        if (callback) callback();
    }
    void RunDueSchedules() override { Calls().push_back("RunDueSchedules"); }
    void ForgetFilters() override { Calls().push_back("ForgetFilters"); }
};

struct TRecSesn : TSesnNeighbour {
    AnsiString name;
    AnsiString GetDiaryName() override { return name; }
    void FireDueReminders() override { Calls().push_back("FireDueReminders"); }
    AnsiString InstructorFullName() override { return "Ann Lee"; }
};

struct TRecNet : TNetNeighbour {
    int upgrade = 7;
    bool unsent = false;
    int CheckForUpgrade(int) override { return upgrade; }
    bool HasUnsentUpdates() override { return unsent; }
    void ShowWanup(int page, int mode) override { Calls().push_back(Format("ShowWanup %d %d", {page, mode})); }
    void NotifyLogOff() override { Calls().push_back("NotifyLogOff"); }
    void NotifyLogOn() override { Calls().push_back("NotifyLogOn"); }
    bool logonOpens = false; // LogonToServer opens a diary
    bool LogonToServer() override {
        Calls().push_back("LogonToServer");
        return logonOpens;
    }
};

struct TRecPeople : TPeopleNeighbour {
    // Index 0 is the card the tests call ovu, index 1 the one they call pup. No other index is
    // valid.
    bool cards[2] = {false, false};
    int ovu = 7;
    void ShowTheList(int page) override { Calls().push_back("ShowTheList " + IntToStr(page)); }
    bool CardVisible(int card) override { return cards[card]; }
    void ShowCard(int card, intptr_t what) override {
        cards[card] = true;
        Calls().push_back(Format("ShowCard %d %d", {card, int(what)}));
    }
    // Not recorded in the call list; a test sees the close by looking at cards.
    void CloseCard(int card) override { cards[card] = false; }
    int CurrentOvuID() override { return ovu; }
    void RestoreCardPosition() override { Calls().push_back("RestoreCardPosition"); }
};

struct TRecAdmin : TAdminNeighbour {
    void ShowBackup() override { Calls().push_back("ShowBackup"); }
};

struct TRecMail : TMailNeighbour {
    void FreeMSO() override { Calls().push_back("FreeMSO"); }
};

struct TRecDiary : TDiaryNeighbour {
    std::unique_ptr<TBitmap> GetPrintPageBitmap() override {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(200, 120);
        b->Canvas()->Brush()->SetColor(clWhite);
        b->Canvas()->FillRect(TRect{0, 0, 200, 120});
        return b;
    }
    // The Monday of the week in which the fixture's fixed date, 5 June 2024, lies.
    TDateTime WeekStart() override { return EncodeDate(2024, 6, 3); }
};

class MainTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Calls().clear();
        // The recorders are members of the fixture and are installed by address, so TearDown has
        // to take them out before the fixture is destroyed.
        InstallDmNeighbour(&dm);
        InstallSesnNeighbour(&sesn);
        InstallNetNeighbour(&net);
        InstallPeopleNeighbour(&people);
        InstallAdminNeighbour(&admin);
        InstallMailNeighbour(&mail);
        InstallDiaryNeighbour(&diary);
        SetClock([this] { return now; });
        StartPageTicks = [this] { return ticks; };
        // Adds the requested wait to the tick count instead of sleeping, so a wait measured in
        // ticks ends without real time passing.
        StartPageWait = [this](DWord ms, bool) { ticks += ms; };
    }
    void TearDown() override {
        // Comes first, so that calls made while the window is destroyed still reach the recorders.
        FreeMain();
        // The hooks set in SetUp hold a pointer to this fixture, so they must be replaced before
        // it goes.
        StartPageTicks = [] { return GetTickCount(); };
        StartPageWait = [](DWord ms, bool) { Sleep(ms); };
        SetClock(nullptr);
        InstallStandIns();
        ShellTest::TearDown();
    }

    // Puts the neighbours' stand-ins back.
    static void InstallStandIns() {
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        InstallNetNeighbour(nullptr);
        InstallPeopleNeighbour(nullptr);
        InstallAdminNeighbour(nullptr);
        InstallMailNeighbour(nullptr);
        InstallDiaryNeighbour(nullptr);
    }

    TFMain* MakeMain() {
        main = new TFMain(Application);
        return main;
    }
    void FreeMain() {
        if (main) {
            // The clock is stopped before the window it belongs to is deleted. Clearing the
            // pointer afterwards lets TearDown call this again after a test that has already freed
            // its window.
            main->Timer1->SetEnabled(false);
            delete main;
            main = nullptr;
            Application->SetMainForm(nullptr);
        }
        // A start page shown without a main window goes too.
        while (TFStartPage* p = FindStartPage()) {
            p->SetTag(0);
            delete p;
        }
    }
    // The installation's user names, read by the main window's construction.
    void SetUser(const std::string& first, const std::string& second) {
        Write(home.Path() + "/install.ini",
              "[install]\r\nUserName1=" + first + "\r\nUserName2=" + second + "\r\n");
    }
    // The first show (the main window shown for the first time).
    void ShowMain() { main->Show(); }

    TRecDm dm;
    TRecSesn sesn;
    TRecNet net;
    TRecPeople people;
    TRecAdmin admin;
    TRecMail mail;
    TRecDiary diary;
    // The 42 seconds matter to the clock test: 18 seconds remain to the next full minute.
    TDateTime now = EncodeDate(2024, 6, 5) + EncodeTime(10, 15, 42, 0);
    DWord ticks = 100000;
    TFMain* main = nullptr;
};
