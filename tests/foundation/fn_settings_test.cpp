/*
 * Checks the start and end of the utilities: which settings are read from the ini files, how they
 * are limited, and what is written back. A test first writes the ini files into its temporary
 * home, then calls InitUtilities, which fills globals such as PathDatabase, Switchboard and Inet.
 * Lif and Nif are the open local.ini and network.ini, and most changes are read through them or
 * from disk after DoneUtilities. Passing true to InitUtilities acts as the main program, which
 * also creates the folders and asks the user when one cannot be made.
 */
#include "temp_home.h"

#include <algorithm>
#include <filesystem>

#include "foundation/fn_cursors.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"

namespace {

using StartupTest = TempHome;

TEST_F(StartupTest, FreshHomeGivesDefaultsAndWritesVersionFlag) {
    InitUtilities(false);
    ASSERT_NE(Lif, nullptr);
    ASSERT_NE(Nif, nullptr);
    EXPECT_EQ(PathDatabase, home + "Data");
    EXPECT_EQ(PathConfig, home + "Common Files/Configuration");
    EXPECT_FALSE(std::filesystem::exists(home + "Data")) << "only the main program creates folders";
    EXPECT_EQ(APLO, DefaultAPLO);
    EXPECT_EQ(INOP, DefaultINOP);
    EXPECT_EQ(SesnConfig.FileTimeout, 2000);
    EXPECT_EQ(SesnConfig.PortRemote, 12005u);
    EXPECT_EQ(Switchboard.Min, 15);
    EXPECT_EQ(UpgradeGap, ugFortnight);
    EXPECT_EQ(StatusLine1[btAudit], "Tarvelix.NET audit status");
    EXPECT_EQ(Global.WebHost, "www.tarvelix.example");
    EXPECT_EQ(FormatSettings().ShortDateFormat, "DD/MM/YYYY");
    // The flag is already visible through Nif here, but the file is examined after DoneUtilities,
    // which brings it to disk.
    EXPECT_TRUE(Nif->rBool("ver", "4200", false));
    // The application's Tag carries the address of Global, so code that has just the Application
    // object can reach the settings.
    EXPECT_EQ(reinterpret_cast<TGlobal*>(Application->Tag()), &Global);
    DoneUtilities();
    EXPECT_NE(Read(home + "network.ini").find("[ver]\r\n4200=1\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home + "local.ini")) << "nothing changed in local.ini";
}

TEST_F(StartupTest, DragCursorsJoinTheScreensTable) {
    // The screen's table is shared by the whole process, and an earlier start may have filled
    // these numbers. Emptying them first proves that InitUtilities loads them.
    for (int n : {crDragRecord, crDragRecords, crDragHint})
        Screen->SetCursors(n, "no such resource"); // a missing resource leaves the number empty
    EXPECT_FALSE(Screen->HasCursor(crDragRecord));
    InitUtilities(false);
    // One picture of the three, four times enlarged on grey, to look at.
    TBitmap sheet(3 * 4 * 32 + 16, 4 * 32 + 8);
    sheet.Canvas()->Brush()->SetColor(clGray);
    sheet.Canvas()->FillRect(Rect(0, 0, sheet.Width(), sheet.Height()));
    int left = 4;
    for (int n : {crDragRecord, crDragRecords, crDragHint}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Screen->HasCursor(n));
        const TBitmap* cursor = Screen->CursorImage(n);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->Width(), 32);
        EXPECT_EQ(cursor->Height(), 32);
        EXPECT_EQ(Screen->CursorHotSpot(n), (TPoint{0, 0}));
        // StretchDraw takes a pointer that is not const, though the cursor is just the source of
        // the drawing.
        sheet.Canvas()->StretchDraw(Rect(left, 4, left + 4 * 32, 4 + 4 * 32), const_cast<TBitmap*>(cursor));
        // The arrow's tip is black at the hot spot, white inside; the far corner shows what lies below.
        EXPECT_EQ(sheet.Pixel(left + 1, 4 + 1), clBlack);
        // Each cursor pixel covers a 4 by 4 block on the sheet, and the added 1 keeps the sample
        // inside the block. This one is cursor pixel 1,3, and the next is the far corner 31,31.
        EXPECT_EQ(sheet.Pixel(left + 4 * 1 + 1, 4 + 4 * 3 + 1), clWhite);
        EXPECT_EQ(sheet.Pixel(left + 4 * 31 + 1, 4 + 4 * 31 + 1), clGray);
        left += 4 * 32 + 4;
    }
    std::filesystem::create_directories("pictures");
    TPicture picture;
    picture.Assign(&sheet);
    picture.SaveToFile("pictures/drag_cursors.png");
    // The page marked 1 and the two pages marked 2 differ; the hint has no page.
    EXPECT_FALSE(Screen->CursorImage(crDragRecord)->SameAs(*Screen->CursorImage(crDragRecords)));
    EXPECT_FALSE(Screen->CursorImage(crDragRecords)->SameAs(*Screen->CursorImage(crDragHint)));
}

TEST_F(StartupTest, MainProgramCreatesFolders) {
    InitUtilities(true);
    for (const AnsiString& f : {PathDatabase, CommonTables, PathConfig, PathAudit, PathBackup, PathSnapshot,
                                PathOutput, LogSchedulePath()})
        EXPECT_TRUE(DirectoryExists(f)) << f;
    EXPECT_TRUE(std::filesystem::is_directory(home + "Common Files/Logs/Schedule"));
}

// Folders an older installation kept with backslashes are read as the same Linux paths, so what is shown
// and what the builders make from them carries no backslash, and the main program finds them on disk.
TEST_F(StartupTest, OlderBackslashedFoldersReadAsLinuxPaths) {
    AnsiString old = home;
    // The home part is turned round too, so the stored folders are in the older form from their
    // first character.
    std::replace(old.begin(), old.end(), '/', '\\');
    // The folder is held as a pointer because the global gets its value later, in InitUtilities.
    // Expected values have no closing slash even where the stored text ends with a separator, and
    // doubled separators shrink to one.
    const struct {
        const char* key;
        AnsiString stored;
        const AnsiString* folder;
        std::string expected;
    } cases[] = {
        {"Data", old + "Diaries\\", &PathDatabase, home + "Diaries"},
        {"Common Tables", old + "Shared\\Tables", &CommonTables, home + "Shared/Tables"},
        {"Configuration", old + "Common Files\\Configuration\\", &PathConfig, home + "Common Files/Configuration"},
        {"Backups", old + "Copies\\\\Weekly", &PathBackup, home + "Copies/Weekly"},
        {"Output", home + "Out/Mixed\\Office", &PathOutput, home + "Out/Mixed/Office"},
        {"Audit", home + "Trail/", &PathAudit, home + "Trail"},
    };
    std::string ini = "[dir]\r\n";
    for (const auto& c : cases) ini += std::string(c.key) + "=" + c.stored + "\r\n";
    Write(home + "local.ini", ini);
    InitUtilities(true);
    for (const auto& c : cases) {
        EXPECT_EQ(*c.folder, c.expected) << c.key;
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.key;
    }
    for (const AnsiString& built : {PathFilters(), OutputTo("Office"), BackStatusFileName(PathBackup)})
        EXPECT_EQ(built.find('\\'), AnsiString::npos) << built;
    EXPECT_EQ(PathFilters(), home + "Common Files/Configuration/Filters/");
}

TEST_F(StartupTest, UncreatableFolderAsksAndFallsBackOrTerminates) {
    // A plain file named blocker makes every folder below it impossible to create.
    Write(home + "blocker", "x");
    Write(home + "local.ini", "[dir]\r\nData=" + home + "blocker/Data\\\r\n");
    AnsiString question;
    // Answering yes accepts the default folder in place of the one that failed, so the start goes
    // on with home + "Data" and requests no termination.
    OnAskYN = [&](const AnsiString& t) {
        question = t;
        return true;
    };
    InitUtilities(true);
    EXPECT_EQ(question.rfind("Error creating directory: " + home + "blocker/Data\r\r", 0), 0u) << question;
    EXPECT_EQ(PathDatabase, home + "Data");
    EXPECT_TRUE(DirectoryExists(PathDatabase));
    EXPECT_FALSE(TerminateRequested);

    DoneUtilities();
    // The first start created these folders. They are removed so that the check on PathConfig at
    // the end can tell whether the second start got that far.
    std::filesystem::remove_all(home + "Data");
    std::filesystem::remove_all(home + "Common Files");
    int asked = 0;
    OnAskYN = [&](const AnsiString&) {
        ++asked;
        return false;
    };
    bool told = false;
    OnTerminateRequest = [&] { told = true; };
    // Two folders are impossible here, yet one question is expected: the first no already requests
    // termination.
    Write(home + "local.ini",
          "[dir]\r\nData=" + home + "blocker/Data\r\nCommon Tables=" + home + "blocker/CT\r\n");
    InitUtilities(true);
    // The lambda refers to a local variable, so the hook is emptied before that goes out of scope.
    OnTerminateRequest = nullptr;
    EXPECT_TRUE(TerminateRequested);
    EXPECT_TRUE(told);
    EXPECT_EQ(asked, 1) << "folders after a termination request are not examined";
    EXPECT_FALSE(DirectoryExists(PathConfig));
}

TEST_F(StartupTest, FirstRunCopiesFromConfiguration) {
    // The home has no network.ini yet, so this is a first run and the files come from the
    // configuration folder. Both numbers lie outside their ranges: 0 is read as 1 and 70000 as
    // 65535.
    Write(home + "Common Files/Configuration/network.ini", "[sesn]\r\nFileTimeout=0\r\nPortRemote=70000\r\n");
    Write(home + "Common Files/Configuration/mua", "users");
    Write(home + "Common Files/Configuration/emc.ini", "[a]\r\nb=c\r\n");
    InitUtilities(false);
    EXPECT_EQ(SesnConfig.FileTimeout, 1) << "0 reads as the lower bound";
    EXPECT_EQ(SesnConfig.PortRemote, 65535u);
    EXPECT_EQ(Read(home + "mua"), "users");
    // The copy of emc.ini gets another name in the home folder, while mua keeps its own.
    EXPECT_EQ(Read(home + "ioma.ini"), "[a]\r\nb=c\r\n");
    DoneUtilities();
    const std::string net = Read(home + "network.ini");
    // The limit applies to the value in memory; the file still holds the 0 that was copied.
    EXPECT_NE(net.find("FileTimeout=0"), std::string::npos);
    EXPECT_NE(net.find("4200=1"), std::string::npos);

    // With the flag set nothing is copied, even when ioma.ini is missing.
    std::filesystem::remove(home + "ioma.ini");
    InitUtilities(false);
    EXPECT_FALSE(std::filesystem::exists(home + "ioma.ini"));
}

struct ClampCase {
    const char* file;
    const char* section;
    const char* key;
    const char* value;
};

TEST_F(StartupTest, BoundsAndDateSeparator) {
    // Each value breaks one bound and is read as the nearest allowed one: GridWheel 0 becomes 1,
    // UpgradeGap 9 becomes ugMonth and FormBlend 300 becomes 255.
    Write(home + "local.ini", "[user]\r\nGridWheel=0\r\nUpgradeGap=9\r\nFormBlend=300\r\n");
    // The version flag keeps first-run copying out of the test. DateSep is a character code, so 46
    // is a full stop, and SDateOrder 2 puts the year first.
    Write(home + "network.ini", "[ver]\r\n4200=1\r\n[user]\r\nDateSep=46\r\nCurrSym=2\r\nSDateOrder=2\r\n"
                                "[Switchboard]\r\nMode=7\r\n[inet]\r\nInetWaitTime=5\r\n");
    InitUtilities(false);
    EXPECT_EQ(GridWheel, 1);
    EXPECT_EQ(UpgradeGap, ugMonth);
    EXPECT_EQ(FormAlphaBlend, 255);
    EXPECT_EQ(Switchboard.Mode, sm_LiveData);
    EXPECT_EQ(Inet.InetWaitTime, 1000);
    EXPECT_EQ(FormatSettings().DateSeparator, '.');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "YYYY.MM.DD");
    // Byte 0x80 is the euro sign in Windows code page 1252.
    EXPECT_EQ(FormatSettings().CurrencyString, "\x80");
}

TEST_F(StartupTest, WindowsDateFormatsIgnoreDateSep) {
    // With WODF at 0 the separator code 46 is read past, and the format keeps its slashes and
    // lower-case letters.
    Write(home + "network.ini", "[ver]\r\n4200=1\r\n[user]\r\nWODF=0\r\nDateSep=46\r\n");
    InitUtilities(false);
    EXPECT_EQ(FormatSettings().DateSeparator, '/');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/mm/yyyy");
}

TEST_F(StartupTest, OptionBitsAndSaves) {
    InitUtilities(false);
    SetAPLO(UseWinMessageBox, true);
    EXPECT_TRUE(GetAPLO(UseWinMessageBox | Audit));
    // One call can clear several bits at once, because the first argument is a mask.
    SetAPLO(Audit | UseWinMessageBox, false);
    EXPECT_FALSE(GetAPLO(Audit | UseWinMessageBox));
    SaveAPLO();
    SetINOP(NotiLAN, true);
    SaveINOP();
    SesnConfig.ExplicTimeout = 99;
    SaveSesnConfig();
    SaveSwitchboard();
    SaveInet();
    // UseWinMessageBox was set and then cleared again, so Audit is the one bit that differs from
    // the defaults.
    EXPECT_EQ(Lif->rInt("user", "APLO", 0), static_cast<int>(DefaultAPLO & ~Audit));
    EXPECT_EQ(Nif->rInt("user", "INOP", 0), static_cast<int>(DefaultINOP | NotiLAN));
    // SaveSesnConfig leaves ExplicTimeout out even though it was changed to 99, while TimeoutFTP
    // from the same structure is written.
    EXPECT_FALSE(Nif->ValueExists("sesn", "ExplicTimeout"));
    EXPECT_TRUE(Nif->ValueExists("sesn", "TimeoutFTP"));
    EXPECT_EQ(Nif->rInt("Switchboard", "Min", 0), 15);
    EXPECT_EQ(Nif->rInt("inet", "PacketGap", 0), 100);
    Global.ThemePrint = pTheme3;
    EXPECT_TRUE(SaveCurrentTheme());
    // DoneUtilities has not run, so SaveCurrentTheme itself must bring the value to disk.
    EXPECT_NE(Read(home + "network.ini").find("ThemePrint=3"), std::string::npos);
}

TEST_F(StartupTest, SwitchboardScanCadence) {
    InitUtilities(false);
    EXPECT_FALSE(IsSwitchboardScan()) << "mode None";
    Switchboard.Mode = sm_AutoScan;
    Switchboard.Min = 15;
    // Starting with the count at its limit makes the first call scan.
    Switchboard.Count = Switchboard.Min;
    std::vector<int> hits;
    for (int call = 1; call <= 40; ++call)
        if (IsSwitchboardScan()) hits.push_back(call);
    // Fifteen calls pass without a scan between two hits, so hits are 16 calls apart: 1, 17, 33.
    EXPECT_EQ(hits, (std::vector<int>{1, 17, 33}));
    for (Byte mode : {sm_None, sm_SaveNetRecord, sm_LiveData}) {
        Switchboard.Mode = mode;
        // The count is far past Min, so the mode alone must be what prevents the scan.
        Switchboard.Count = 100;
        EXPECT_FALSE(IsSwitchboardScan());
    }
}

TEST_F(StartupTest, RemindSave) {
    RemSave = TRemSave{};
    EXPECT_FALSE(IsRemindSave());
    // The limits are 5 changes and 3 checks, with both counters at 0. Checks alone never bring the
    // reminder, however many there are.
    RemSave = {1, 5, 3, 0, 0};
    EXPECT_FALSE(IsRemindSave());
    EXPECT_FALSE(IsRemindSave());
    EXPECT_FALSE(IsRemindSave());
    EXPECT_FALSE(IsRemindSave()) << "check limit reached but no change counted";
    // One change is below the limit of 5, but enough checks have gone by, so the reminder comes
    // and the check count starts again at 0.
    RemSave.ChangeCount = 1;
    EXPECT_TRUE(IsRemindSave());
    EXPECT_EQ(RemSave.CheckCount, 0);
    // Reaching the limit of 5 changes brings the reminder on the very next check, without waiting
    // for the check limit.
    RemSave.ChangeCount = 5;
    EXPECT_TRUE(IsRemindSave());
}

TEST_F(StartupTest, CompanyAddressReachesTheDiskAtOnce) {
    TCompanyInfo info{"1 High St", "0123", "a@b.example", "www.b.example"};
    // The first argument is the direction: false writes info to company.ini, true fills the
    // structure from it.
    CompanyAddress(false, info);
    EXPECT_NE(Read(home + "company.ini").find("addr=1 High St"), std::string::npos);
    TCompanyInfo back;
    CompanyAddress(true, back);
    EXPECT_EQ(back.Web, "www.b.example");
    EXPECT_EQ(back.Phone, "0123");
}

} // namespace
