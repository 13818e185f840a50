// The road of a school that serves its diary from a database server. The school's computer makes the
// diary "Smith" with the program (lessons in the week, the instructor's picture beside the diary);
// tarvelix-dbserver is set up with its own set-up options to serve that diary and the common tables to
// the user clerk, and tftpd-hpa serves the pictures. A new computer at the front desk starts the program
// on a fresh home (a diary of its own made at the first start): File > Open from Server, Find Server
// (the server's computer answers on the local network), Select, Connect, Open; the week shows the
// lessons and the instructor's picture comes over TFTP. File > Change password changes it on the
// server; by the server's address, the old password then fails and the new one logs on again. The
// server is stopped: the next week the user asks for ends the program with its message, and the other
// computers hear that the diary closed.
//
// Everything runs in network namespaces of the test's own (the names looked up in its hosts file, the
// LAN notices on the loopback broadcast address). Each program is this test program started again as the
// program with main()'s own installs; it writes what it saw line by line and pictures of its windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "admin/backup.h"
#include "app/program_modules.h"
#include "../data/diary_rows.h"
#include "../data/road_fixture.h"
#include "data/dm_diary.h"
#include "data/dm_lesson.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_neighbour.h"
#include "engine/access/vantor_engine.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/thumbs.h"
#include "mail/exporthtml.h"
#include "net/net_modules.h"
#include "net/openserver.h"
#include "net_fixture.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_logon.h"
#include "shell/diary_seam.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/tftpd.h"

namespace net_test {
namespace {

constexpr const char* kProgramTest = "ServerRoadProgram.Runs";
constexpr const char* kPassword = "secret";
constexpr const char* kNewPassword = "s3cret-too";

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

std::string Lines(TStrings* lines) {
    std::string text;
    for (Integer i = 0; i < lines->Count(); ++i) text += (i ? "|" : "") + std::string(lines->Strings(i));
    return text;
}

// The road of one program: the week grid written out, the log-on dialog driven.
class TServerRoad : public TRoad {
public:
    TDiary* Grid() const { return FMain ? dynamic_cast<TDiary*>(FMain->Diary) : nullptr; }

    // The shown week, one line a booking.
    void Week(const std::string& step) {
        TDiary* grid = Grid();
        if (!grid) {
            Note(step + " no week grid");
            return;
        }
        TStringList week;
        grid->GetWeekLessons(&week);
        for (int i = 0; i < week.Count(); ++i) {
            auto* l = static_cast<TLesson*>(week.Objects(i));
            Note(step + " lesson: " + LessonLine(*l, grid->WeekStart()));
        }
        Note(step + " lessons: " + std::to_string(grid->LessonsCount));
    }

    // What was seen so far, written out (a road that stops half-way still tells how far it came).
    void Save() const {
        if (const char* home = std::getenv("TARVELIX_ROAD_HOME")) Write(std::string(home) + "road.txt");
    }

    // The log-on dialog's state.
    void Logon(const std::string& step, TFOpenServer* dialog) {
        Note(step + " heading: " + std::string(dialog->Head1->Caption()));
        Note(step + " fields: " + std::string(dialog->eHost->Text()) + " " + std::string(dialog->eIP->Text()) + " " +
             std::string(dialog->eUser->Text()));
        Note(step + " diaries: " + Lines(dialog->DBs->Items()));
        Note(step + " open: " + (dialog->bOpen->Enabled() ? "enabled" : "disabled"));
        Save();
    }

    // The next modal form is the log-on dialog: the action drives it (or, another form, it is noted).
    void LogonDialog(const std::function<void(TFOpenServer*)>& action) {
        AnswerNextModal([this, action](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenServer*>(form);
            if (!dialog) {
                Note("unexpected form: " + std::string(form->Name()));
                form->SetModalResult(mrCancel);
                return;
            }
            action(dialog);
            if (dialog->ModalResult() == mrNone) dialog->SetModalResult(mrCancel);
        });
    }
};

// The instructor's portrait: a face on a blue ground, as a JPEG file.
void DrawPortrait(const AnsiString& file) {
    TBitmap portrait;
    portrait.SetSize(120, 150);
    TCanvas* c = portrait.Canvas();
    c->Brush()->SetColor(TColor(0x00D8B070));
    c->FillRect(TRect{0, 0, 120, 150});
    c->Pen()->SetColor(TColor(0x00603010));
    c->Brush()->SetColor(TColor(0x00804020));
    c->Ellipse(15, 95, 105, 190);
    c->Brush()->SetColor(TColor(0x0090B8E8));
    c->Ellipse(30, 20, 90, 95);
    c->Brush()->SetColor(TColor(0x00202020));
    c->Ellipse(45, 45, 53, 53);
    c->Ellipse(67, 45, 75, 53);
    c->Pen()->SetColor(TColor(0x002020A0));
    c->MoveTo(48, 72);
    c->LineTo(60, 78);
    c->LineTo(72, 72);
    portrait.SaveToFile(file);
}

// The school's computer: the diary "Smith" made at the first start, its instructor Bob Baker with a
// picture, two pupils and the week's lessons.
void SchoolRun(TServerRoad& road) {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->WkDays->SetAsInteger(0x1F);
    TbOvu->Post(true);
    TbOvu->ReselectInstructor();
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    struct Booking {
        AnsiString pupil;
        int day, time, minutes;
    } bookings[] = {{amy, 10, 600, 60}, {ben, 12, 840, 120}, {"D", 13, 540, 60}, {amy, 14, 660, 90}};
    for (const Booking& b : bookings) {
        TBooking booking;
        booking.PupSID = b.pupil;
        booking.LsnDate = Day(b.day);
        booking.LsnTime = Word(b.time);
        booking.Dura = Word(b.minutes);
        if (!TbLsn->BookLesson(booking)) road.Note("not booked: " + std::string(LastJixError));
    }

    // The picture beside the diary, named by the instructor's record, with its time stamp.
    ASSERT_TRUE(TbOvu->Edit(true));
    const AnsiString folder = TbOvu->Img->GetImagePath();
    ForceDirectories(folder);
    const AnsiString name = TbOvu->Img->GetFileNameOnly() + ".jpg";
    DrawPortrait(AddSlash(folder) + name);
    TbOvu->Img->SetAsString("jpg");
    TbOvu->Imgd4->SetAsDateTime(GetFileD4(AddSlash(folder) + name));
    TbOvu->Post(true);

    road.Note("diary folder: " + std::string(ToOSPath(SESN->GetDirectory())));
    road.Note("common folder: " + std::string(ToOSPath(CommonTables)));
    road.Note("picture: " + std::string(name));
    road.Grid()->ResetDate(Day(12));
    road.Week("school");
}

// Find Server, Select the server's computer, Connect with the password; the dialog's state after each.
void FindAndConnect(TServerRoad& road, TFOpenServer* dialog, const char* password) {
    road.Logon("opened", dialog);
    road.Picture("road-server-logon", dialog);
    // The search waits a moment for the computers' answers; a user on a busy computer searches again.
    dialog->bFindSrv1->Click();
    for (int again = 0; again < 5 && Pos("diaryserver=", Lines(dialog->SVRs->Items())) == 0; ++again)
        dialog->bFindSrv2->Click();
    road.Note("found: " + Lines(dialog->SVRs->Items()));
    road.Picture("road-server-find", dialog);
    for (Integer i = 0; i < dialog->SVRs->Items()->Count(); ++i)
        if (Pos("diaryserver=", dialog->SVRs->Items()->Strings(i)) == 1) dialog->SVRs->SetItemIndex(i);
    road.Save();
    if (dialog->SVRs->ItemIndex() < 0) return;
    dialog->bSelect->Click();
    dialog->eUser->SetText("clerk");
    dialog->ePass->SetText(password);
    dialog->bConnect->Click();
    road.Logon("connected", dialog);
    road.Picture("road-server-logon-connected", dialog);
}

// Picks the diary and opens it.
void OpenSmith(TServerRoad& road, TFOpenServer* dialog) {
    dialog->DBs->SetItemIndex(dialog->DBs->Items()->IndexOf("Smith"));
    dialog->bOpen->Click();
    road.Note(std::string("dialog ended: ") + (dialog->ModalResult() == mrOk ? "OK" : "no"));
}

// The week on the main window beside the instructor's picture, as the image field finds it.
void WeekWithPicture(TServerRoad& road, const std::string& serverData) {
    road.Grid()->ResetDate(Day(12));
    road.Grid()->SetVertScrollPos(0);
    road.State("server");
    road.Week("server");
    const AnsiString file = TbOvu->Img->GetFileName();
    const std::string onServer = serverData + "Smith/Images/" + std::string(TbOvu->Img->GetFileNameOnly()) + ".jpg";
    road.Note("picture in: " + std::string(ExtractFilePath(file) == SESN->ImageCacheFolder() ? "the cache" : file));
    const std::string fetched = FileExists(file) ? test_support::ReadWholeFile(std::string(ToOSPath(file))) : "";
    road.Note(std::string("picture fetched: ") +
              (!fetched.empty() && fetched == test_support::ReadWholeFile(onServer) ? "whole" : "no"));

    // The picture in a window of its own, drawn beside the main window into one gallery picture.
    TForm card(nullptr);
    card.SetCaption("Instructor");
    card.SetBounds(0, 0, 150, 200);
    auto* image = new TImage(&card);
    image->SetParent(&card);
    image->SetBounds(15, 10, 120, 150);
    auto* caption = new TLabel(&card);
    caption->SetParent(&card);
    caption->SetBounds(15, 168, 120, 20);
    caption->SetCaption(TbOvu->Name1->AsString() + " " + TbOvu->Name2->AsString());
    card.Show();
    road.Note(std::string("picture shown: ") + (SetImageAfterScroll(file, image, clNone) ? "yes" : "no"));
    Application->ProcessMessages();
    const std::unique_ptr<TBitmap> week = GrabControl(FMain);
    const std::unique_ptr<TBitmap> picture = GrabControl(&card);
    TBitmap both;
    both.SetSize(week->Width() + picture->Width() + 8, std::max(week->Height(), picture->Height()));
    both.Canvas()->Brush()->SetColor(clWhite);
    both.Canvas()->FillRect(TRect{0, 0, both.Width(), both.Height()});
    both.Canvas()->Draw(0, 0, week.get());
    both.Canvas()->Draw(week->Width() + 8, 0, picture.get());
    picture::SaveGallery(both, "road-server-week");
    card.Hide();
}

// A pupil, a lesson and two invoices booked on the server's diary.
void BookOnServer(TServerRoad& road) {
    const AnsiString cat = TbPup->AddPupil("Cat", "Moon");
    TBooking booking;
    booking.PupSID = cat;
    booking.LsnDate = Day(11);
    booking.LsnTime = Word(780);
    booking.Dura = Word(60);
    if (!TbLsn->BookLesson(booking)) road.Note("not booked on the server: " + std::string(LastJixError));
    for (int amount : {30, 45}) {
        AnsiString key;
        if (TbInv->AppendWithID(key, true) == 0) {
            road.Note("no invoice on the server: " + std::string(LastJixError));
            continue;
        }
        TbInv->PupSID->SetAsString(cat);
        TbInv->DateField->SetAsDateTime(Day(11));
        TbInv->PayKind->SetAsInteger(1);
        TbInv->Amount->SetAsCurrency(Currency(amount));
        TbInv->Rate->SetAsCurrency(Currency(30));
        if (!TbInv->Post(true)) road.Note("invoice not posted on the server: " + std::string(LastJixError));
    }
}

// File > Backup on the server's diary, and the backup restored: the window's boxes noted, the restored
// diary's week, picture and every row of its tables against the server's.
void BackUpAndRestore(TServerRoad& road, const std::string& serverData) {
    const std::vector<std::string> served = data_test::DiaryRows();
    road.Note("rows on the server: " + std::to_string(served.size()));
    road.Note("invoices on the server: " +
              std::to_string(std::count_if(served.begin(), served.end(),
                                           [](const std::string& row) { return row.rfind("Invoices|", 0) == 0; })));
    const std::string onServer = serverData + "Smith/Images/" + std::string(TbOvu->Img->GetFileNameOnly()) + ".jpg";
    const AnsiString picture = TbOvu->Img->GetFileNameOnly() + ".jpg";
    AnsiString copy;
    AnswerNextModal([&road, &copy](TCustomForm* form) {
        auto* backup = dynamic_cast<TFBackup*>(form);
        road.Note(std::string("backup window: ") + (backup ? std::string(backup->Caption()) : "none"));
        if (backup) {
            backup->BkImgBack->SetSelected(true);
            road.Box(mrYes);
            road.Box(mrOk);
            backup->bBackFilesClick(backup->bBackFiles);
            copy = backup->DestPath;
            road.Note("backup name: " + std::string(GetDbFold(copy)));
            road.Picture("road-server-backup", backup);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("Db_Backup1");
    road.Note(std::string("after backup: ") + std::string(SESN->GetDiaryName()) +
              (SESN->IsRemote() ? " on the server" : " here"));
    if (copy.empty()) return;
    AnswerNextModal([&road, copy](TCustomForm* form) {
        auto* backup = dynamic_cast<TFBackup*>(form);
        if (backup) {
            backup->TakeRestoreFrom(btBackup, copy);
            backup->RtImgBack->SetSelected(true);
            road.Box(mrYes);
            road.Box(mrOk);
            road.Box(mrCancel);  // no re-audit
            backup->bRestoreFilesClick(backup->bRestoreFiles);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("Db_Backup1");
    road.Note(std::string("restored: ") + std::string(SESN->GetDiaryName()) +
              (SESN->IsRemote() ? " on the server" : " here"));
    if (!DmNeighbour().IsDiaryOpen() || !road.Grid()) return;
    road.Grid()->ResetDate(Day(12));
    road.Week("restored");
    const std::vector<std::string> rows = data_test::DiaryRows();
    road.Note("rows restored: " + std::to_string(rows.size()));
    for (const std::string& row : served)
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) road.Note("row lost: " + row);
    for (const std::string& row : rows)
        if (std::find(served.begin(), served.end(), row) == served.end()) road.Note("row not on the server: " + row);
    const std::string restored = std::string(ToOSPath(AddSlash(ImageFieldPath(SESN->GetDirectory())) + picture));
    road.Note(std::string("restored picture: ") +
              (FileExists(restored.c_str()) &&
                       test_support::ReadWholeFile(restored) == test_support::ReadWholeFile(onServer)
                   ? "whole"
                   : "no"));
}

// The front desk: a fresh home, the diary opened from the server, the password changed, the log-on
// tried with the old and the new one, then the server stopped while the diary is open.
void ClientRun(TServerRoad& road, const test_support::TChildSettings& child) {
    const std::string serverData = child.Folder ? child.Folder : "";
    road.Note(std::string("diary at start: ") + (DmNeighbour().IsDiaryOpen() ? "open" : "none"));

    // File > Open from Server.
    road.LogonDialog([&road](TFOpenServer* dialog) {
        FindAndConnect(road, dialog, kPassword);
        OpenSmith(road, dialog);
    });
    road.Click("LogonToServer1");
    road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
    if (!DmNeighbour().IsDiaryOpen() || !road.Grid()) return;
    WeekWithPicture(road, serverData);

    // File > Change password.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFChangeSlovo*>(form);
        if (!dialog) {
            road.Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(mrCancel);
            return;
        }
        road.Note("change dialog: " + std::string(dialog->Caption()));
        dialog->eOldSlovo->SetText(kPassword);
        dialog->eNewSlovo->SetText(kNewPassword);
        dialog->eConfirmSlovo->SetText(kNewPassword);
        road.Picture("road-server-change-password", dialog);
        dialog->BtnOK->Click();
    });
    road.Box(mrOk);
    road.Click("Db_ChangePsw1");

    // File > Open from Server again, by the server's address: the old password fails, the new one logs
    // on.
    road.LogonDialog([&road](TFOpenServer* dialog) {
        road.Logon("again", dialog);
        dialog->eHost->SetText("");
        dialog->ePass->SetText(kPassword);
        road.Box(mrOk);
        dialog->bConnect->Click();
        road.Logon("old password", dialog);
        dialog->ePass->SetText(kNewPassword);
        dialog->bConnect->Click();
        road.Logon("new password", dialog);
        OpenSmith(road, dialog);
    });
    road.Click("LogonToServer1");
    road.Note(std::string("reopened: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
    if (!DmNeighbour().IsDiaryOpen()) return;
    road.Grid()->ResetDate(Day(12));
    road.Week("reopened");

    // Lessons and invoices booked on the server's diary.
    BookOnServer(road);
    road.Grid()->ResetDate(Day(12));
    road.Week("booked");

    // File > Backup: the server's diary backed up with its pictures into this computer's backups, then
    // restored from there as a diary of this computer with the same week and picture.
    BackUpAndRestore(road, serverData);
    if (!DmNeighbour().IsDiaryOpen()) return;
    // File > Open from Server once more, to the server's diary.
    road.LogonDialog([&road](TFOpenServer* dialog) {
        dialog->ePass->SetText(kNewPassword);
        dialog->bConnect->Click();
        road.Logon("after restore", dialog);
        OpenSmith(road, dialog);
    });
    road.Click("LogonToServer1");
    road.Note(std::string("on the server again: ") + (DmNeighbour().IsDiaryOpen() && SESN->IsRemote() ? "yes" : "no"));
    if (!DmNeighbour().IsDiaryOpen()) return;

    // The server stops; the next week the user asks for finds it gone.
    road.Save();
    child.Parent.SendLine("stop");
    road.Note("server: " + child.Parent.ReceiveLine());
    // Navigate > Next Week, from the event loop as a click comes: what fails there reaches the
    // application's exception display.
    road.Box(mrOk);
    road.Box(mrOk);
    auto* click = new TTimer(Application);
    click->SetInterval(1);
    click->SetOnTimer([click](TObject*) {
        click->SetEnabled(false);
        if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("Navig_Next_Week1"))) item->Click();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (!Application->Terminated() || click->Enabled() || PendingModalAnswers() > 1) {
        if (std::chrono::steady_clock::now() > deadline) break;
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ClearTestAnswers();
    road.Note(std::string("terminated: ") + (Application->Terminated() ? "yes" : "no"));
}

// A home's network settings: the server's ports, the refresh port on the loopback broadcast address,
// LAN notification on.
void WriteHomeSettings(const std::string& home, int lanPort, Word serverPort, Word tftpPort) {
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home + "network.ini") << "[sesn]\r\nPortRefresh=" << lanPort << "\r\nPortRemote=" << serverPort
                                        << "\r\nPortFTP=" << tftpPort
                                        << "\r\nTimeoutFTP=10000\r\nBroadcastAddress=127.255.255.255\r\n"
                                        << "[user]\r\nINOP=" << (6928 | 32) << "\r\n";
}

// The set-up of tarvelix-dbserver as a new user does it: a user, the diary and the common tables.
void SetUpServer(const std::string& configFile, const std::string& diaryFolder, const std::string& commonFolder) {
    const std::string server = std::string(TARVELIX_DBSERVER) + " --ServerConfigFileName=" + Quoted(configFile) +
                               " --ServerConfigPassword=test-config";
    for (const std::string& options :
         {std::string("--AddUser=clerk --UserPassword=") + kPassword,
          "--AddDatabase=Smith --DatabaseFolder=" + Quoted(diaryFolder) + " --DatabaseUser=clerk",
          "--AddDatabase=Common --DatabaseFolder=" + Quoted(commonFolder) + " --DatabaseUser=clerk"}) {
        const std::string command = server + " " + options + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// Starts this test program again as the program of the scenario on the home.
std::unique_ptr<test_support::TSecondProgram> StartProgram(const char* scenario, const std::string& home,
                                                           const std::string& folder) {
    std::remove((home + "road.txt").c_str());
    setenv("TARVELIX_ROAD_HOME", home.c_str(), 1);
    auto program = std::make_unique<test_support::TSecondProgram>(kProgramTest, scenario, home, 0, folder);
    unsetenv("TARVELIX_ROAD_HOME");
    return program;
}

// The value after "key: " on the first line that has it.
std::string Value(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return "";
}

test_support::TNetNamespace RoadNamespace() {
    test_support::TNetNamespace setup;
    setup.HostName = "front-desk";
    setup.Hosts = "127.0.0.2 front-desk\n127.0.0.3 diaryserver\n";
    return setup;
}

} // namespace

// The program itself, for one scenario: this test program started again with the home to run in.
TEST(ServerRoadProgram, Runs) {
    const test_support::TChildSettings child;
    const bool school = child.Scenario && std::string(child.Scenario) == "school";
    TServerRoad road;
    RunRoadProgram(
        road,
        [&road, school] {
            const TDateTime now = EncodeDateTime(2025, 3, 12, 9, 0, 0, 0);
            SetClock([now] { return now; });
            // main()'s last installs.
            InstallProgramModules();
            // The first start finds no diary and asks for a new one: the school makes "Smith", the front
            // desk a diary of its own (a computer with a diary open hears the others on the network).
            road.NewDiaryDialog(school ? "Smith" : "Front Desk");
        },
        [&road, &child, school] {
            if (school) {
                if (DmNeighbour().IsDiaryOpen() && road.Grid()) SchoolRun(road);
                road.Note(std::string("school diary: ") + (DmNeighbour().IsDiaryOpen() ? "open" : "none"));
            } else {
                ClientRun(road, child);
            }
        });
}

TEST(ServerRoad, OpensTheServersDiaryWithItsPictureChangesThePasswordAndEndsWhenTheServerStops) {
    RUN_IN_NET_NAMESPACE(RoadNamespace());
    test_support::TTempFolder schoolHome{"tarvelix-school"};
    test_support::TTempFolder deskHome{"tarvelix-desk"};
    test_support::TTempFolder serverHome{"tarvelix-dbserver"};
    const int lanPort = FreeUdpPort();

    // The school's computer makes the diary.
    WriteHomeSettings(schoolHome.Path(), lanPort, 12005, 12008);
    {
        auto program = StartProgram("school", schoolHome.Path(), "");
        EXPECT_EQ(program->WaitOrKill(90000), 0);
    }
    const std::vector<std::string> school = ReadLines(schoolHome.Path() + "road.txt");
    std::string schoolText;
    for (const std::string& line : school) schoolText += line + "\n";
    ASSERT_NE(schoolText.find("school diary: open"), std::string::npos) << schoolText;
    EXPECT_EQ(schoolText.find("not booked"), std::string::npos) << schoolText;
    std::string diaryFolder = Value(school, "diary folder");
    const std::string commonFolder = Value(school, "common folder");
    const std::string portrait = Value(school, "picture");
    ASSERT_FALSE(diaryFolder.empty()) << schoolText;
    while (!diaryFolder.empty() && diaryFolder.back() == '/') diaryFolder.pop_back();
    const std::string dataFolder = diaryFolder.substr(0, diaryFolder.rfind('/') + 1);
    ASSERT_TRUE(std::filesystem::exists(dataFolder + "Smith/Images/" + portrait)) << schoolText;

    // The server set up with its own options and started; tftpd-hpa serves the data folder as the README
    // sets it up, a name "diary|picture" naming the picture in that diary's "Images" folder.
    SetUpServer(serverHome.Path() + "server.scf", diaryFolder, commonFolder);
    test_support::TServerOptions options;
    options.Address = "127.0.0.3";
    auto server = std::make_unique<test_support::TServerProcess>(Engine()->Core(), options, serverHome.Path());
    const auto tftpServer = test_support::TTftpServer::AsReadme(dataFolder, "127.0.0.3");
    test_support::TTftpServer& tftp = *tftpServer;

    // The server's computer answers the on-line query of the local network; a listener hears the rest.
    TPeer answering("answer " + std::to_string(lanPort) + " 127.255.255.255 diaryserver admin 170");
    ASSERT_TRUE(answering.Ready());
    const std::string heard = deskHome.Path() + "heard.txt";
    TPeer listener("listen " + std::to_string(lanPort) + " 170 " + Quoted(heard));
    ASSERT_TRUE(listener.Ready());

    // The front desk.
    WriteHomeSettings(deskHome.Path(), lanPort, server->MainPort, tftp.Port);
    int exitCode = -2;
    {
        auto program = StartProgram("client", deskHome.Path(), dataFolder);
        // The program asks for the server's stop once the diary is open again (well within a minute and
        // a half on a loaded machine); a program that never asks is ended.
        const std::string request =
            program->Channel().Waiting(90000) ? program->Channel().ReceiveLine() : std::string();
        if (request == "stop") {
            const int stopped = server->Stop();
            program->Channel().SendLine("stopped " + std::to_string(stopped));
        }
        exitCode = program->WaitOrKill(60000);
    }
    Inject(lanPort, {Notice(999, "END", "ALL", "", "$", "")});
    listener.Wait();
    answering.Wait();

    std::string all;
    for (const std::string& line : ReadLines(deskHome.Path() + "road.txt")) all += line + "\n";
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_EQ(exitCode, 0) << "the program ends by itself\n" << all;
    EXPECT_TRUE(has("diary at start: open")) << all;

    // The dialog: disconnected at first; Find Server lists this computer and the server's; connected to
    // the address of the name selected, with the server's diaries.
    EXPECT_TRUE(has("opened heading: Logon to Server  -  Disconnected")) << all;
    EXPECT_TRUE(has("opened open: disabled")) << all;
    EXPECT_NE(all.find("diaryserver=127.0.0.3"), std::string::npos) << all;
    EXPECT_NE(all.find("front-desk=127.0.0.2"), std::string::npos) << all;
    EXPECT_TRUE(has("connected heading: Logon to Server  -  Connected to server at 127.0.0.3")) << all;
    EXPECT_TRUE(has("connected fields: diaryserver 127.0.0.3 clerk")) << all;
    EXPECT_TRUE(has("connected diaries: Smith")) << "the common tables are no diary" << all;
    EXPECT_TRUE(has("diary open: yes")) << all;

    // The week of the server's diary, and the picture fetched whole into the cache.
    const std::vector<std::string> week = {"lesson: 0 10:00+60 Lesson Amy Pond", "lesson: 2 14:00+120 Lesson Ben Bell",
                                           "lesson: 3 09:00+60 DNB <No Pupil>", "lesson: 4 11:00+90 Lesson Amy Pond",
                                           "lessons: 3"};
    for (const std::string& line : week) {
        EXPECT_NE(schoolText.find("school " + line + "\n"), std::string::npos) << line << "\n" << schoolText;
        EXPECT_TRUE(has("server " + line)) << line << "\n" << all;
        EXPECT_TRUE(has("reopened " + line)) << line << "\n" << all;
    }
    EXPECT_NE(all.find("server caption: Tarvelix.NET  [Diary: Smith]"), std::string::npos) << all;
    EXPECT_NE(all.find("server instructor bar: [1] Bob Baker"), std::string::npos) << all;
    EXPECT_TRUE(has("picture in: the cache")) << all;
    EXPECT_TRUE(has("picture fetched: whole")) << all;
    EXPECT_TRUE(has("picture shown: yes")) << all;

    // The password changed on the server: the old one refused, the new one logs on.
    EXPECT_TRUE(has("change dialog: Change password")) << all;
    EXPECT_TRUE(has("box: Password was successfully changed")) << all;
    EXPECT_NE(all.find("box: VANTOR Engine Error # 11287 A connection to the database server at '127.0.0.3' cannot be "
                       "established, the login information provided is invalid"),
              std::string::npos)
        << all;
    EXPECT_TRUE(has("old password heading: Logon to Server  -  Disconnected")) << all;
    EXPECT_TRUE(has("old password open: disabled")) << all;
    EXPECT_TRUE(has("new password heading: Logon to Server  -  Connected to server at 127.0.0.3")) << all;
    EXPECT_TRUE(has("reopened: yes")) << all;

    // The server's diary backed up and restored here: the same week, the picture, no error.
    EXPECT_TRUE(has("backup window: Backup / Restore")) << all;
    EXPECT_TRUE(has("backup name: Smith.2025-03-12")) << all;
    EXPECT_NE(all.find("box: Operation: Backup Source: Smith on the server diaryserver Destination: "), std::string::npos)
        << all;
    EXPECT_NE(all.find("box: Operation: Restore Source: "), std::string::npos) << all;
    EXPECT_NE(all.find("Errors:    0"), std::string::npos) << all;
    EXPECT_EQ(all.find("Errors:    1"), std::string::npos) << all;
    EXPECT_TRUE(has("after backup: Smith on the server")) << all;
    EXPECT_TRUE(has("restored: Smith.2025-03-12 here")) << all;
    // The lesson and invoices booked on the server are in the backup: every row of every table restored.
    for (const char* failure : {"not booked on the server", "no invoice on the server", "invoice not posted"})
        EXPECT_EQ(all.find(failure), std::string::npos) << failure << "\n" << all;
    std::vector<std::string> booked = week;
    booked.back() = "lessons: 4";
    booked.push_back("lesson: 1 13:00+60 Lesson Cat Moon");
    for (const std::string& line : booked) {
        EXPECT_TRUE(has("booked " + line)) << line << "\n" << all;
        EXPECT_TRUE(has("restored " + line)) << line << "\n" << all;
    }
    const std::vector<std::string> lines = ReadLines(deskHome.Path() + "road.txt");
    EXPECT_EQ(Value(lines, "invoices on the server"), "2") << all;
    EXPECT_GT(std::atoi(Value(lines, "rows on the server").c_str()), 10) << all;
    EXPECT_EQ(Value(lines, "rows restored"), Value(lines, "rows on the server")) << all;
    EXPECT_EQ(all.find("row lost"), std::string::npos) << all;
    EXPECT_EQ(all.find("row not on the server"), std::string::npos) << all;
    EXPECT_TRUE(has("restored picture: whole")) << all;
    EXPECT_TRUE(has("on the server again: yes")) << all;

    // The server stopped: the message, the program ended, the other computers told.
    EXPECT_TRUE(has("server: stopped 0")) << all;
    EXPECT_TRUE(has("box: The connection to server at 127.0.0.3 is lost. Terminating Application.")) << all;
    // The request that found the server gone fails too, shown as the engine's error before the end.
    EXPECT_NE(all.find("box: VANTOR Engine Error # 11276"), std::string::npos) << all;
    EXPECT_TRUE(has("terminated: yes")) << all;
    const std::string notices = test_support::ReadWholeFile(heard);
    EXPECT_NE(notices.find("\t202|"), std::string::npos) << notices;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
}

} // namespace net_test
