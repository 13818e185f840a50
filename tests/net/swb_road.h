#pragma once
// What the Switchboard roads share: the status window's lines, the wait for the minute clock's first
// tick, and a program home whose installation, network settings and account point at the stand-in
// Switchboard.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "foundation/cc.h"
#include "net/swb_fake.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/inifiles.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"

namespace net_test {

// The lines of the status window, on one line.
inline std::string StatusText() {
    TStringList lines;
    WnStat_Get(lines);
    return OneLine(lines.Text());
}

// The minute clock's first tick may ask the start question; a road drives once it has come, so that the
// question never lands in the middle of a later step on a slow machine.
inline void WaitForFirstTick(TRoad& road) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FMain && FMain->TimerStage() < 1 && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!FMain || FMain->TimerStage() < 1) road.Note("the first tick did not come");
}

// The program's start on the road's day with main()'s installs; the first start makes the named diary and
// confirms the box that follows.
inline void StartWithNewDiary(TRoad& road, const AnsiString& name) {
    SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
    InstallProgramModules();
    road.NewDiaryDialog(name);
}

// A home of a Switchboard road.
struct TRoadHome {
    bool School = false;
    std::string Account, Password;
    // Further install.ini lines, each "Key=Value\r\n".
    std::string Install;
    int Mode = 1;
    int Inop = 6928;
    bool Enabled = true;
};

inline void WriteRoadHome(const std::string& home, const TRoadHome& h, const FakeSwitchboard& fake) {
    std::ofstream(home + "install.ini") << "[install]\r\nRole=" << (h.School ? "School" : "Instructor")
                                        << "\r\nUserAccount=" << h.Account
                                        << "\r\nSwitchboardHost=www.switch.test\r\nSwitchboardPort=" << fake.port
                                        << "\r\n" << h.Install;
    std::ofstream(home + "network.ini") << "[sesn]\r\nBroadcastAddress=127.255.255.255\r\n"
                                        << "[Switchboard]\r\nMode=" << h.Mode << "\r\n[user]\r\nINOP=" << h.Inop
                                        << "\r\n";
    TMemIniFile ioma(home + "ioma.ini");
    ioma.WriteString("IIOM", "Email", h.Account + "@switch+switch.test");
    ioma.WriteString("IIOM", "Pass", EncodeJX(h.Password));
    ioma.WriteInteger("IIOM", "Port", fake.port);
    ioma.WriteString("IIOM", "http_ver", "1.0");
    ioma.WriteString("IIOM", "cgi_bin", "Jix2");
    ioma.WriteBool("IIOM", "Enab", h.Enabled);
    ioma.UpdateFile();
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

} // namespace net_test
