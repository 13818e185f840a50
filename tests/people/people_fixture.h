#pragma once
// The pupils and instructors windows on a real diary: the program's data module on a new diary in a home
// of its own, owned by a main window that answers the card requests (0x7408) through the installed
// pupils and instructors module and records them, with the people module installed as main() does.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../face/picture.h"
#include "diary/real_diary_fixture.h"
#include "foundation/ini.h"
#include "people/people_module.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/testing.h"

namespace people_test {

// The main window of the tests: the grid's window, answering the card requests as the program's does.
class TPeopleMain : public diary_test::TGridMain {
public:
    void Dispatch(TMessage& m) override {
        if (m.Msg != UM_MAINREQUEST) {
            diary_test::TGridMain::Dispatch(m);
            return;
        }
        Requests.push_back(int(m.WParam));
        TPeopleNeighbour& people = PeopleNeighbour();
        switch (m.WParam) {
        case 40:
        case 50: {
            const int card = m.WParam == 40 ? 0 : 1;
            const bool was = people.CardVisible(card);
            people.ShowCard(card, intptr_t(m.LParam));
            m.Result = was ? 1 : 0;
            break;
        }
        case 41:
            m.Result = 0;
            if (people.CardVisible(0)) {
                people.CloseCard(0);
                m.Result = people.CurrentOvuID();
            }
            break;
        case 51:
            if (people.CardVisible(1)) people.CloseCard(1);
            break;
        default: break;
        }
    }
    std::vector<int> Requests;
};

class TPeopleTest : public diary_test::TRealDiaryTest {
protected:
    void SetUp() override {
        data_test::TDataTest::SetUp();
        FixClock(EncodeDateTime(2025, 3, 12, 12, 0, 0, 0));
        SesnConfig.RetryCountUser = 3;
        SesnConfig.WaitTimeUser = 5;
        delete SESN;
        SESN = nullptr;
        InstallDataModules();
        CommonPause = [](DWord) {};
        People = new TPeopleMain();
        Main = People;
        Application->SetMainForm(People);
        new TDM(Main);
        InstallPeople();
        Main->Show();
        ProcessPendingEvents();
    }
    void TearDown() override {
        PeopleNeighbour().CloseCard(0);
        PeopleNeighbour().CloseCard(1);
        Application->SetMainForm(nullptr);
        StopGrid();
        InstallPeopleNeighbour(nullptr);
        data_test::TDataTest::TearDown();
    }
    // Writes the window's picture into the gallery.
    static void Shoot(TControl* control, const std::string& name) {
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(control), name);
    }
    // The value of local.ini as another program reads it (Python's configparser); "<none>" when missing.
    std::string ReadLocalIni(const char* section, const char* key) {
        Lif->UpdateFile();
        const std::string script = home.Path() + "read_ini.py";
        std::ofstream(script) << "import configparser, sys\n"
                                 "ini = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                 "ini.optionxform = str\n"
                                 "ini.read(sys.argv[1], encoding='cp1252')\n"
                                 "print(ini.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n";
        const std::string command =
            "python3 '" + script + "' '" + home.Path() + "local.ini' '" + section + "' '" + key + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "<no python>";
        char line[512] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        std::string value = got ? line : "";
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        return value;
    }
    TPeopleMain* People = nullptr;
};

} // namespace people_test
