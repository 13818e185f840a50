// Two programs, each with a program home of its own, on one data folder: each opens the diary the first
// program made through its own main data module, and both add an instructor at once.

#include <fstream>
#include <set>

#include "data/dm_common.h"
#include "data/dm_data_copies.h"
#include "dm_fixture.h"
#include "foundation/fn_folders.h"
#include "support/second_program.h"

namespace data_test {
using namespace test_support;
namespace {

constexpr const char* kChildTest = "DataModuleSecondProgram.RunsItsScenario";

// The second program: the program's start in its own home, the data module as the program makes it,
// the shared diary opened.
class TDmChild : public TDmTest {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}
    int Run() {
        const TChildSettings settings;
        std::ofstream(std::string(settings.Home) + "install.ini")
            << "[install]\r\nDatabaseID=" << settings.Database << "\r\n";
        StartProgram(settings.Home, false);
        StartDataModule();
        // The common tables of this home are made on the way.
        Boxes.Answers.push_back(true);
        const std::string scenario = settings.Scenario;
        // A diary in a folder of a network mount is a shared diary.
        if (scenario == "hold-edit") MountTableFile = AnsiString(std::string(settings.Folder) + "/mounts");
        if (!DM->ConnectAndOpenDiary("", "Shared", "", 0, settings.Folder)) return 10;
        int code = 0;
        if (scenario == "add") code = AddAnInstructor(settings.Parent);
        if (scenario == "copy-lock") code = HoldTheCopySemaphore(settings.Parent);
        if (scenario == "hold-edit") code = HoldAPupilInEdit(settings.Parent);
        delete Main;
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        StopProgram();
        return code;
    }

private:
    static int AddAnInstructor(const TProgramChannel& parent) {
        parent.Send('r');
        if (parent.Receive() != 'g') return 11;
        const int number = TbOvu->AddInstructor("Second", "Program");
        parent.Send(char('0' + number));
        return number > 0 ? 0 : 12;
    }
    // Holds the semaphore of the weekly copies until told to let it go.
    static int HoldTheCopySemaphore(const TProgramChannel& parent) {
        if (!Dat::LockSemaphore(TbLsn->DataSet(), 11)) return 20;
        parent.Send('l');
        if (parent.Receive() != 'g') return 21;
        Dat::UnlockSemaphore(TbLsn->DataSet(), 11);
        parent.Send('u');
        return parent.Receive() == 'q' ? 0 : 22;
    }
    // Leaves the first pupil in edit state until the edit watch's ticks (three and a half minutes of them,
    // driven here) save it.
    int HoldAPupilInEdit(const TProgramChannel& parent) {
        TbPup->DataSet()->First();
        if (!TbPup->Edit(true)) return 30;
        TbPup->TelM->SetAsString("07700 from the second");
        if (!DM->WatchedTable()) return 31;
        parent.Send('e');
        if (parent.Receive() != 'g') return 32;
        for (int tick = 0; tick < 7; ++tick) DM->AutoSaveTimerTimer(nullptr);
        parent.Send(TbPup->DataSet()->State() == dsBrowse && !DM->WatchedTable() ? 's' : 'x');
        return parent.Receive() == 'q' ? 0 : 33;
    }
};

TEST(DataModuleSecondProgram, RunsItsScenario) {
    if (!TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    ExitWithScenario<TDmChild>();
}

class DataModuleTwoPrograms : public TDmTest {};

TEST_F(DataModuleTwoPrograms, InstructorsAddedAtOnceGetTheirOwnNumbers) {
    ASSERT_TRUE(NewDiary("Shared"));
    DM->CloseDiary(false, false);
    test_support::TTempFolder homeA{"tarvelix-dm-a"}, homeB{"tarvelix-dm-b"};
    const std::string folder = std::string(PathDatabase);
    TSecondProgram a(kChildTest, "add", homeA.Path(), 36, folder);
    TSecondProgram b(kChildTest, "add", homeB.Path(), 37, folder);
    ASSERT_EQ(a.Receive(), 'r');
    ASSERT_EQ(b.Receive(), 'r');
    a.Send('g');
    b.Send('g');
    const std::set<char> numbers = {a.Receive(), b.Receive()};
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(numbers, (std::set<char>{'2', '3'}));

    // Both rows are in the diary, each with its number.
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Shared", "", 0));
    std::set<int> held;
    TDataSet* ds = TbOvu->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) held.insert(TbOvu->OvuID->AsInteger());
    EXPECT_EQ(held, (std::set<int>{1, 2, 3}));
}

// While another computer writes copies, this one writes none: the copies' semaphore is refused (and the
// retry cancelled), nothing is written; once it is free the copies go in.
TEST_F(DataModuleTwoPrograms, CopiesWaitForTheOtherComputersCopies) {
    ASSERT_TRUE(NewDiary("Shared"));
    AddInstructorRow(7, "Bob", "Baker");
    TbOvu->SelectInstructor(7);
    TBooking booking;
    booking.OvuID = 7;
    booking.PupSID = "D";
    booking.LsnDate = EncodeDate(2024, 6, 10);
    booking.LsnTime = 600;
    booking.Dura = 60;
    ASSERT_TRUE(TbLsn->BookLesson(booking));
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = booking.LsnSID;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 2, true));
    list.LogName = "copies";
    DmPause = [](DWord) {};
    const int before = CountRecordsWhere("Lessons", "OvuID", "7");

    test_support::TTempFolder homeB{"tarvelix-dm-b"};
    TSecondProgram other(kChildTest, "copy-lock", homeB.Path(), 37, std::string(PathDatabase));
    ASSERT_EQ(other.Receive(), 'l');
    Boxes.Answers.push_back(false);
    EXPECT_EQ(TLessonList::CopyLessons(&list), 0);
    EXPECT_TRUE(Boxes.Has("Failed to lock table 'Lessons'"));
    EXPECT_EQ(CountRecordsWhere("Lessons", "OvuID", "7"), before);
    other.Send('g');
    ASSERT_EQ(other.Receive(), 'u');
    EXPECT_EQ(TLessonList::CopyLessons(&list), 2);
    EXPECT_EQ(CountRecordsWhere("Lessons", "OvuID", "7"), before + 2);
    other.Send('q');
    EXPECT_EQ(other.Wait(), 0);
}

// On a shared diary a record the other computer left in edit state is locked here; the other computer's
// edit watch saves it after its ticks, and then this computer can edit it.
TEST_F(DataModuleTwoPrograms, ARecordLeftInEditOnASharedDiaryIsSavedForTheOthers) {
    ASSERT_TRUE(NewDiary("Shared"));
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    WriteFile(std::string(PathDatabase) + "/mounts", "//office/school " + std::string(PathDatabase) + " cifs rw 0 0\n");
    test_support::TTempFolder homeB{"tarvelix-dm-b"};
    TSecondProgram other(kChildTest, "hold-edit", homeB.Path(), 37, std::string(PathDatabase));
    ASSERT_EQ(other.Receive(), 'e');
    ASSERT_TRUE(TbPup->LocateSID(amy));
    EXPECT_FALSE(TbPup->Edit(true)) << "held by the other computer";
    other.Send('g');
    ASSERT_EQ(other.Receive(), 's');
    TbPup->Refresh();
    ASSERT_TRUE(TbPup->LocateSID(amy));
    EXPECT_EQ(TbPup->TelM->AsString(), "07700 from the second");
    ASSERT_TRUE(TbPup->Edit(true)) << LastJixError;
    TbPup->TelH->SetAsString("0113");
    EXPECT_TRUE(TbPup->Post(true));
    other.Send('q');
    EXPECT_EQ(other.Wait(), 0);
}

} // namespace
} // namespace data_test
