// Two programs, each with a program home of its own, on one data folder: each opens the diary the first
// program made through its own main data module, and both add an instructor at once.

#include <fstream>
#include <set>

#include "data/dm_common.h"
#include "dm_fixture.h"
#include "second_program.h"

namespace data_test {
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
        if (!DM->ConnectAndOpenDiary("", "Shared", "", 0, settings.Folder)) return 10;
        settings.Parent.Send('r');
        if (settings.Parent.Receive() != 'g') return 11;
        const int number = TbOvu->AddInstructor("Second", "Program");
        settings.Parent.Send(char('0' + number));
        delete Main;
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        StopProgram();
        return number > 0 ? 0 : 12;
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

} // namespace
} // namespace data_test
