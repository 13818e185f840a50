// The main data module: opening and closing diaries with their notices, counts and caption, the
// training diaries' dates, the shutdown record, a table that fails to open, the diary table registry and
// the format detection of diary folders.

#include <filesystem>
#include <fstream>

#include "data/dm_diary.h"
#include "dm_fixture.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_folders.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "shell/cc_users.h"

namespace data_test {
namespace {

const AnsiString kClosed = "Tarvelix.NET - Diary is closed";

AnsiString Caption(const AnsiString& diary, const AnsiString& access) {
    return "Tarvelix.NET  [Diary: " + diary + "] - [User: Free Access] - [Access Method: " + access + "]";
}

class DataModule : public TDmTest {};

// The make and the open each connect, which closes first; every close is told before and after, an open
// only after it succeeded.
TEST_F(DataModule, OpenAndCloseAreToldToTheMainWindow) {
    ASSERT_TRUE(NewDiary("Ann"));
    EXPECT_EQ(Main->Notices, "3434342");
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_EQ(TDM_Base::GetDatabaseType(), dtVANTOR);
    EXPECT_EQ(DM->Tag(), 1) << "the missing common tables asked for maintenance";
    EXPECT_TRUE(Boxes.Has("This diary needs conversion"));
    EXPECT_EQ(Main->Caption(), Caption("Ann", "Single-user at Local Computer"));
    for (const char* folder : {"Net/Inbox", "Net/InboxProcessed", "Net/InboxPending", "Net/Outbox",
                               "Net/OutboxProcessed", "Net/OutboxPending", "Net/Changes", "Images"})
        EXPECT_TRUE(std::filesystem::is_directory(DiaryFolder() + "../Ann/" + folder)) << folder;
    EXPECT_NE(DMF->OvuList, nullptr);
    EXPECT_NE(DMF->PupList, nullptr);

    Main->Notices.clear();
    DM->CloseDiary(false, false);
    EXPECT_EQ(Main->Notices, "34");
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    EXPECT_EQ(TDM_Base::GetDatabaseType(), dtNone);
    EXPECT_EQ(TbOvu, nullptr);
    EXPECT_EQ(DMF->OvuList, nullptr);
    EXPECT_FALSE(SESN->IsConnected());
    EXPECT_EQ(Main->Caption(), kClosed);
    EXPECT_EQ(Main->Grid->Calls.back(), "DoClosed");

    // A connect that names no diary only says the diary is closed.
    Main->Notices.clear();
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "", "", 0));
    EXPECT_EQ(Main->Notices, "4");

    // A folder without diary tables ends closed with one error counted.
    Main->Notices.clear();
    Boxes.Shown.clear();
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "Smith", "", 0));
    EXPECT_TRUE(Boxes.Has("'Smith' is not Tarvelix.NET database"));
    EXPECT_EQ(Main->Notices, "3434");
    EXPECT_EQ(DM->Tag(), 1);
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    EXPECT_FALSE(SESN->IsConnected());

    // An open diary opens again without the question, its error count 0.
    Boxes.Shown.clear();
    EXPECT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_EQ(DM->Tag(), 0);
    EXPECT_FALSE(Boxes.Has("needs conversion"));
}

// The caption by where the diary lies: the data folder here, a shared folder written as a network path,
// a folder on a network mount, or no diary at all.
TEST_F(DataModule, TheCaptionNamesTheDiaryTheUserAndTheAccessMethod) {
    const std::string root = home.Path();
    std::filesystem::create_directories(root + "share/Data");
    std::filesystem::create_directories(root + "mnt/Data");
    std::filesystem::create_directories(root + "nfs/Data");
    const std::string table = root + "mounts";
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "//office/share " << root << "share cifs rw 0 0\n"
                         << "//fileserver/diaries " << root << "mnt smb3 rw 0 0\n"
                         << "nas:/export/diaries " << root << "nfs nfs4 rw 0 0\n";
    MountTableFile = table.c_str();
    struct TCase {
        AnsiString DataFolder, Diary, Access;
    } cases[] = {
        {PathDatabase, "Local", "Single-user at Local Computer"},
        {"\\\\office\\share\\Data", "Shared", "Multi-user at \\\\office"},
        {(root + "mnt/Data").c_str(), "Mounted", "Multi-user at \\\\fileserver"},
        {(root + "nfs/Data").c_str(), "Exported", "Multi-user at \\\\nas"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Diary);
        PathDatabase = c.DataFolder;
        ASSERT_TRUE(NewDiary(c.Diary)) << LastJixError;
        EXPECT_EQ(Main->Caption(), Caption(c.Diary, c.Access));
        DM->CloseDiary(false, false);
        EXPECT_EQ(Main->Caption(), kClosed);
    }
    EXPECT_TRUE(std::filesystem::is_directory(root + "share/Data/Shared/Net/Inbox"));
    MountTableFile = "/proc/self/mounts";
}

// A diary whose name begins with "Demo" or holds "Practice" opens on the date of its lessons, any other
// on today.
TEST_F(DataModule, TrainingDiariesOpenAtTheirLessons) {
    FixClock(EncodeDate(2024, 6, 5) + 0.5);
    ASSERT_TRUE(NewDiary("Lessons"));
    ASSERT_TRUE(TbLsn->AppendNew(true));
    TbLsn->LsnDate->SetAsDateTime(EncodeDate(2020, 5, 1));
    TbLsn->LsnTime->SetAsInteger(600);
    TbLsn->Dura->SetAsInteger(60);
    ASSERT_TRUE(TbLsn->Post(true)) << LastJixError;
    DM->CloseDiary(false, false);
    const struct {
        const char* Name;
        const char* Date;
    } cases[] = {{"Demo Diary", "2020-05-01"}, {"My Practice", "2020-05-01"}, {"Practice", "2020-05-01"},
                 {"Old Demo", "2024-06-05"}, {"demo lower", "2024-06-05"}};
    AnsiString folder = "Lessons";
    for (const auto& c : cases) {
        ASSERT_TRUE(RenameFile(MakeDbName(folder), MakeDbName(c.Name)));
        folder = c.Name;
        Main->Grid->Calls.clear();
        ASSERT_TRUE(DM->ConnectAndOpenDiary("", c.Name, "", 0));
        EXPECT_EQ(Main->Grid->Calls.back(), std::string("ResetDate ") + c.Date) << c.Name;
        EXPECT_FALSE(Main->Grid->LoadingLocked);
        DM->CloseDiary(false, false);
    }
}

// The diary, instructor and pupil open at the shutdown are where the next start opens; a shutdown during
// a failed log-on writes nothing.
TEST_F(DataModule, TheShutdownRecordOpensTheSameDiaryAgain) {
    const AnsiString pupil = DiaryWithBobAndAmy();
    ASSERT_FALSE(HasFailure());
    delete Main;
    Main = nullptr;
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(Lif->rStr("db", "fold", ""), "Ann");
    EXPECT_EQ(Lif->rStr("db", "host", "?"), "");
    EXPECT_EQ(Lif->rInt("db", "ovu", 0), 7);
    EXPECT_EQ(Lif->rStr("db", "pup", ""), pupil);

    Main = new TMainDouble();
    new TDM(Main);
    ASSERT_TRUE(DM->OpenLastDiary());
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7);
    EXPECT_EQ(TbPup->CurrentPupSID(), pupil);
    EXPECT_EQ(Main->OvuCombo->Text().substr(0, 13), "[7] Bob Baker");

    DM->ReLogOn = true;
    Lif->wStr("db", "fold", "Kept");
    delete Main;
    Main = nullptr;
    EXPECT_EQ(Lif->rStr("db", "fold", ""), "Kept");

    // The last diary gone: nothing opens and the grid is told the diary closed.
    Main = new TMainDouble();
    new TDM(Main);
    EXPECT_FALSE(DM->OpenLastDiary());
    EXPECT_EQ(Main->Grid->Calls.back(), "DoClosed");
}

// The Groups view (fifth of the eleven) cannot open: the sixth to eleventh are made but never opened and
// no data source is bound; the diary does not open.
TEST_F(DataModule, ADiaryWhoseFifthTableFailsDoesNotOpen) {
    struct TGroupsWithoutPupilIndex : BTbGrp {
        TGroupsWithoutPupilIndex() : BTbGrp(false) {}
        void DefineIndexes() override {
            BTbGrp::DefineIndexes();
            TDefCollection* indexes = Dat::GetIndexDefs(DataSet());
            indexes->Delete(indexes->IndexOf("PupIndex"));
        }
    };
    ASSERT_TRUE(NewDiary("Ann"));
    DM->CloseDiary(false, false);
    ASSERT_TRUE(SESN->Connect("", "Ann", ""));
    {
        std::unique_ptr<TTableBase> groups(CreateDiaryTableByCode('G'));
        ASSERT_TRUE(groups->Open(false, ""));
        ASSERT_TRUE(Dat::DeleteTable(groups->DataSet()));
        groups->CloseTable();
        TGroupsWithoutPupilIndex bare;
        ASSERT_TRUE(bare.CreateTableFile()) << LastJixError;
    }
    ASSERT_TRUE(Druid->OpenCounterFile());
    EXPECT_FALSE(DM->OpenTables());
    for (TTableBase* opened : std::initializer_list<TTableBase*>{TbOvu, TbPup, TbLsn, TbGrp})
        EXPECT_TRUE(opened->DataSet() && opened->DataSet()->Active());
    for (TTableBase* idle : std::initializer_list<TTableBase*>{TbInv, DuGIN, TbMem, TbFra, TbExp, TbSch}) {
        ASSERT_NE(idle, nullptr);
        EXPECT_EQ(idle->DataSet(), nullptr);
    }
    for (TDataSource* source : {DM->DsOvu, DM->DsPup, DM->DsLsn, DM->DsInv, DM->DsSch})
        EXPECT_EQ(source->DataSet(), nullptr);
    DM->CloseDiary(false, false);
    EXPECT_EQ(TbSch, nullptr);

    Main->Notices.clear();
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_GE(DM->Tag(), 1);
    EXPECT_EQ(Main->Notices, "3434");
}

// A diary whose Instructors table is empty and whose first instructor cannot be made (the user may only
// view the diary) does not open: the program says so and closes its main window at once, asking nothing.
TEST_F(DataModule, AFirstInstructorThatCannotBeMadeClosesTheProgram) {
    ASSERT_TRUE(NewDiary("Ann"));
    DM->CloseDiary(false, false);
    ASSERT_TRUE(SESN->Connect("", "Ann", ""));
    {
        std::unique_ptr<TTableBase> instructors(CreateDiaryTableByCode('T'));
        ASSERT_TRUE(instructors->Open(true, ""));
        TDataSet* rows = instructors->DataSet();
        for (rows->First(); !rows->Eof();) rows->Delete();
        instructors->CloseTable();
    }
    std::unique_ptr<TDbUsers> ownUsers;
    if (!DbUsers) {
        ownUsers = std::make_unique<TDbUsers>();
        DbUsers = ownUsers.get();
    }
    const bool freeAccess = DbUsers->FreeAccess;
    const auto level = DbUsers->CurrentLevel;
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    TCustomForm* mainForm = Application->MainForm();
    Application->SetMainForm(Main);
    Boxes.Shown.clear();
    EXPECT_FALSE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    Application->ProcessMessages();
    Application->SetMainForm(mainForm);
    DbUsers->FreeAccess = freeAccess;
    DbUsers->CurrentLevel = level;
    if (ownUsers) DbUsers = nullptr;
    EXPECT_TRUE(Boxes.Has("Failed to initialize Application\rPlease restart Diary"));
    EXPECT_TRUE(DmNeighbour().QuitAtOnce);
    EXPECT_EQ(Main->Closes, 1);
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    DmNeighbour().QuitAtOnce = false;
}

// The registry by position and code, its helpers, and its table objects gone with the tables.
TEST_F(DataModule, TheRegistryFindsTablesOnlyWhileTheyAreOpen) {
    EXPECT_EQ(GetDiaryTableEntry(-1), nullptr);
    EXPECT_EQ(GetDiaryTableEntry(9), nullptr);
    ASSERT_NE(GetDiaryTableEntry(3), nullptr);
    EXPECT_EQ(GetDiaryTableEntry(3)->Name, "Groups");
    EXPECT_EQ(SelectDiaryTableEntry(9), nullptr);
    EXPECT_TRUE(Boxes.Has("Please select an item"));
    const struct {
        char Code;
        const char* Name;
        const char* Title;
    } codes[] = {{'T', "Instructors", "Instructors Text Update"}, {'S', "Schedule", "Schedule Text Update"},
                 {'G', "Groups", "Groups Text Update"},           {'@', "Unknown", "Message"},
                 {'X', "Unknown", "Error"}};
    for (const auto& c : codes) {
        EXPECT_EQ(GetDiaryTableNameByCode(c.Code), c.Name) << c.Code;
        EXPECT_EQ(GetUpdateTitle(c.Code), c.Title) << c.Code;
    }
    EXPECT_EQ(CreateDiaryTableByCode('X'), nullptr);
    EXPECT_EQ(LastJixError, "[Error: DM-0011]\rUnknown Table");
    std::unique_ptr<TTableBase> invoices(CreateDiaryTableByIndex(4));
    ASSERT_NE(dynamic_cast<BTbInv*>(invoices.get()), nullptr);
    EXPECT_EQ(invoices->DataSet(), nullptr);

    RegisterDiaryTables();
    EXPECT_EQ(FindDiaryTableEntryByCode('T'), nullptr) << "nothing is open";
    ASSERT_TRUE(NewDiary("Ann"));
    RegisterDiaryTables();
    ASSERT_NE(FindDiaryTableEntryByCode('P'), nullptr);
    EXPECT_EQ(FindDiaryTableEntryByCode('P')->Table, TbPup);
    struct TAttached : TObject {
        explicit TAttached(bool& gone) : Gone(gone) {}
        ~TAttached() override { Gone = true; }
        bool& Gone;
    };
    bool gone = false;
    GetDiaryTableEntry(0)->Attached = new TAttached(gone);
    DM->CloseDiary(false, false);
    EXPECT_TRUE(gone);
    EXPECT_EQ(GetDiaryTableEntry(0)->Attached, nullptr);
    EXPECT_EQ(FindDiaryTableEntryByCode('P'), nullptr) << "the freed tables are no longer registered";

    // The update listing after the close names its table and reads no freed object.
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    AnsiString timeID;
    const AnsiString record = TbOvu->Snapshot()->MakeNetRecord(
        "Instructor Profile", "1", "", "1", "0", TbOvu->Snapshot()->FmtAudiRecord('A'), Netrec::ntTable, timeID);
    DM->CloseDiary(false, false);
    TStringList lines;
    ASSERT_TRUE(FormatUpdateRecord(record, lines)) << LastJixError;
    EXPECT_EQ(lines[1], "  Update Type:   Instructors Text Update");
}

// A diary folder's format by its Instructors table, or by the file of a version 1.4b diary.
TEST_F(DataModule, DiaryFormatsAreToldApartByTheirInstructorsTable) {
    struct TFolder {
        const char* Name;
        Word Major, Minor;
        const char* Field;
        int Size;
        int Format;
    } folders[] = {
        {"Current", 4, 2, "Nickname", 10, 5}, {"Twenty-three", 2, 3, "ONEL", 512, 2},
        {"Forty-one", 4, 1, "TelH", 40, 4},   {"Thirty-six", 3, 6, "TelH", 13, 3},
        {"Other sizes", 4, 1, "TelH", 20, 0},
    };
    const std::string data = std::string(PathDatabase) + "/";
    for (const TFolder& f : folders) {
        std::filesystem::create_directories(data + f.Name);
        TVANTORTable table;
        table.SetSessionName("");
        table.SetDatabaseName(PathDatabase + "\\" + f.Name);
        table.SetTableName("Instructors");
        table.FieldDefs().Add("OvuID", ftInteger);
        table.FieldDefs().Add(f.Field, ftString, f.Size);
        table.CreateTable(0, f.Major, f.Minor, false, "", "", 4096, 512, -1);
    }
    std::filesystem::create_directories(data + "Paradox");
    std::ofstream(data + "Paradox/Ovus.DB") << "old";
    std::filesystem::create_directories(data + "Empty");
    for (const TFolder& f : folders)
        EXPECT_EQ(DetectDiaryFormat(PathDatabase + "\\" + f.Name), f.Format) << f.Name;
    EXPECT_EQ(DetectDiaryFormat(PathDatabase + "\\Paradox"), 1);
    EXPECT_EQ(DetectDiaryFormat(PathDatabase + "\\Empty"), 0);
    const char* names[] = {"Unknown", "1.4", "2.3", "3.6", "4.1", "4.2", "Unknown"};
    for (int format = 0; format <= 6; ++format) EXPECT_EQ(GetDiaryFormatName(format), names[format]);
    EXPECT_EQ(GetDiaryFormatName(-1), "Unknown");
    EXPECT_EQ(GetTableVersionText(), "0402");
    EXPECT_TRUE(IsDatabaseTypeInSet(1u << dtVANTOR, dtVANTOR));
    EXPECT_FALSE(IsDatabaseTypeInSet(1u << dtVANTOR, dtBDE));
    EXPECT_FALSE(IsDatabaseTypeInSet(~0u, 7));
}

} // namespace
} // namespace data_test
