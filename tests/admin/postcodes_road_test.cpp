// The road of a user with a plug-in and a postcode table to merge: the program started through its entry
// with main()'s installs, a plug-in library in the home's "PBM" folder. The Help menu shows the plug-in's
// item, which opens its about box; the new diary's instructor and pupil tables carry the plug-in's fields;
// Tools > Postcodes merges a postcode table file chosen on this computer, then the extended table
// downloaded from the local web host. The program writes what it saw and pictures of the windows.

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../diary/diary_road.h"
#include "../net/web_host.h"
#include "admin/postcodes.h"
#include "postcode_files.h"
#include "data/dm_common.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_table.h"
#include "face/fcgrid.h"
#include "foundation/fn_paths.h"
#include "foundation/glob.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/home.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/prnstr.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

namespace fs = std::filesystem;
using admin_test::MakeZipFile;

// The next modal form is the HTML message: its link is clicked.
void ClickHtmlLink(TDiaryRoad& road, const char* link) {
    AnswerNextModal([&road, link](TCustomForm* form) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
        const TRect r = browser ? browser->LinkRect(link) : TRect{};
        road.Note(std::string("merge choice: ") + (r.IsEmpty() ? "no link" : link));
        road.Picture("postcodes-road-merge-choice", form);
        if (!r.IsEmpty()) SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
}

std::string Postcodes() {
    std::string codes;
    TDataSet* ds = TbZip->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) codes += std::string(TbZip->PostCode->AsString()) + ";";
    return codes;
}

void Drive(TDiaryRoad& road, const std::string& web) {
    // The plug-in's Help item and its about box.
    auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("pbm_menu"));
    road.Note(std::string("plug-in item: ") + (item && item->Visible() ? std::string(item->Caption()) : "hidden"));
    road.Click("pbm_menu");
    void* library = dlopen((std::string(MeFname("PBM")) + "/Pbm.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto calls = library ? reinterpret_cast<int (*)()>(dlsym(library, "pbm_AboutCalls")) : nullptr;
    road.Note("about calls: " + std::to_string(calls ? calls() : -1));
    if (library) dlclose(library);
    // The plug-in's fields in the instructor and pupil tables.
    const std::pair<TDataSet*, const char*> fields[] = {
        {TbOvu->DataSet(), "Badge"}, {TbOvu->DataSet(), "Points"}, {TbPup->DataSet(), "Gearbox"}, {TbPup->DataSet(), "Car"}};
    for (const auto& [table, field] : fields) {
        TField* f = table->FindField(field);
        road.Note(std::string("field ") + field + ": " + (f ? std::string(f->DisplayLabel()) : "none"));
    }

    // An instructor's value of a plug-in field is stored and printed with the profile's record.
    TbOvu->Edit(true);
    TbOvu->DataSet()->FieldByName("Badge")->SetAsString("ADI-1234");
    TbOvu->Post(true);
    TPrintStrings profile;
    TbOvu->PrintRecord(&profile, ' ');
    const std::string printed = std::string(profile.Text());
    road.Note(std::string("profile report: ") +
              (printed.find("ADI Badge") != std::string::npos && printed.find("ADI-1234") != std::string::npos
                   ? "badge printed"
                   : printed));

    // The files to merge: one chosen on this computer, the extended table on the web host.
    const std::string local = std::string(ProgramHome().c_str()) + "merge-source/";
    MakeZipFile(local, "Postcodes", {{"ab1 2cd", "Kent", "Ashford", "High Street"}, {"CT1 1AA", "Kent", "Canterbury", "Castle Street"}});
    const std::string offered = web + "/download/Postcodes/";
    MakeZipFile(offered, "Postcodes27213", {{"EH1 1AA", "Lothian", "Edinburgh", "Princes Street"}, {"CT1 1AA", "Other", "Other", "Other"}});
    PostcodesDatSize = Int64(fs::file_size(offered + PostcodesDatName));
    PostcodesIdxSize = Int64(fs::file_size(offered + PostcodesIdxName));

    AnswerNextModal([&road, local](TCustomForm* form) {
        auto* window = dynamic_cast<TFPostCodes*>(form);
        road.Note("postcodes window: " + (window ? std::string(window->Caption()) : std::string(form->Name())));
        if (window) {
            road.Note("before: " + Postcodes());
            ClickHtmlLink(road, "#Local");
            AnswerNextDialog([local](TCommonDialog* d) {
                static_cast<TOpenDialog*>(d)->SetFileName((local + "Postcodes.dat").c_str());
                return true;
            });
            road.Box(mrOk);
            window->MergeClick(window->Merge);
            road.Note("after the file: " + Postcodes());
            road.Picture("postcodes-road-file-merged", window);
            ClickHtmlLink(road, "#Downl");
            road.Box(mrOk);
            window->MergeClick(window->Merge);
            road.Note("after the download: " + Postcodes());
            window->Grid->DataSource()->DataSet()->First();
            road.Picture("postcodes-road-downloaded", window);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("PostCodes1");
    road.Picture("postcodes-road-main");
}

} // namespace

TEST(PostcodesRoadProgram, Runs) {
    const char* web = std::getenv("TARVELIX_POSTCODES_ROAD_WEB");
    TDiaryRoad road;
    RunRoadProgram(
        road,
        [&road] {
            InstallProgramModules();
            road.NewDiaryDialog("My Diary");
        },
        [&road, web] {
            if (!DmNeighbour().IsDiaryOpen()) {
                road.Note("no diary");
                return;
            }
            Drive(road, web ? web : "");
        });
}

TEST(PostcodesRoad, APlugInsItemAndFieldsThenAFileAndADownloadMerged) {
    test_support::TTempFolder home{"tarvelix-postcodes-road"};
    web_host::WebHost host;
    std::ofstream(home.Path() + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home.Path() + "install.ini") << "[install]\r\nWebHost=" << host.Host() << "\r\n";
    fs::create_directories(home.Path() + "PBM");
    fs::copy_file(std::string(PBM_PLUGINS_DIR) + "Pbm.so", home.Path() + "PBM/Pbm.so");
    fs::copy_file(std::string(PBM_PLUGINS_DIR) + "other.so", home.Path() + "PBM/other.so");
    setenv("TARVELIX_POSTCODES_ROAD_WEB", host.dir.c_str(), 1);
    const auto [ended, status] = LaunchRoadProgram("PostcodesRoadProgram.Runs", home.Path());
    unsetenv("TARVELIX_POSTCODES_ROAD_WEB");
    std::string all;
    for (const std::string& line : ReadLines(home.Path() + "road.txt")) all += line + "\n";
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
    EXPECT_TRUE(has("plug-in item: Test Driving School")) << all;
    EXPECT_TRUE(has("about calls: 1")) << all;
    EXPECT_TRUE(has("field Badge: ADI Badge")) << all;
    EXPECT_TRUE(has("field Points: Points")) << all;
    EXPECT_TRUE(has("field Gearbox: Gearbox")) << all;
    EXPECT_TRUE(has("field Car: Car")) << all;
    EXPECT_TRUE(has("profile report: badge printed")) << all;
    EXPECT_TRUE(has("postcodes window: Postcodes List")) << all;
    EXPECT_TRUE(has("merge choice: #Local")) << all;
    EXPECT_TRUE(has("after the file: AB1 2CD;CT1 1AA;")) << all;
    EXPECT_TRUE(has("merge choice: #Downl")) << all;
    EXPECT_TRUE(has("after the download: AB1 2CD;CT1 1AA;EH1 1AA;")) << all;
    EXPECT_NE(all.find("box: Postcode table has been successfully merged"), std::string::npos) << all;
}

} // namespace diary_test
