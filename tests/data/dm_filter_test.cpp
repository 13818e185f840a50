// The list filter module on an open diary: the record tests, the filter files (also as another program
// reads and writes them: Python's configparser), the remembered files, the allocation filter and a filter
// text the engine refuses.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "data/filt.h"
#include "dm_fixture.h"
#include "foundation/fn_install.h"
#include "foundation/ini.h"
#include "shell/people_seam.h"

namespace data_test {
namespace {

class ListFilters : public TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
    }
    // A row written as it stands through the list's own table object, which runs none of the table's
    // rules (they would tidy the postcodes).
    static void RawInstructor(int number, const AnsiString& postcodes, int days, int categories) {
        BTbOvu& list = *DMF->OvuList;
        list.DataSet()->Append();
        list.SIDField->SetAsString("T-raw-" + IntToStr(number));
        list.OvuID->SetAsInteger(number);
        list.Name1->SetAsString("N" + IntToStr(number));
        list.WkPoCo->SetAsString(postcodes);
        list.WkDays->SetAsInteger(days);
        list.MotoCat->SetAsInteger(categories);
        list.DataSet()->Post();
    }
    // The numbers the instructor list shows.
    static std::set<int> ListedInstructors() {
        std::set<int> numbers;
        TDataSet* ds = DMF->OvuList->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) numbers.insert(DMF->OvuList->OvuID->AsInteger());
        return numbers;
    }
    static std::set<std::string> ListedPostcodes() {
        std::set<std::string> postcodes;
        TDataSet* ds = DMF->PupList->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) postcodes.insert(std::string(DMF->PupList->PoCo->AsString()));
        return postcodes;
    }
    static AnsiString FilterFile(const AnsiString& name) { return PathFilters() + name; }
};

TEST_F(ListFilters, InstructorsAreTestedByPostcodeDaysAndCategories) {
    RawInstructor(10, "AB1", 0, 0);
    RawInstructor(11, "AB12", 0, 0);
    RawInstructor(12, "XX,AB1", 0, 0);
    RawInstructor(13, "XX, AB1", 0, 0);
    RawInstructor(14, "CAB1", 0, 0);
    RawInstructor(15, "CAB1,AB1", 0, 0);
    RawInstructor(20, "", 16 | 32 | 64, 2 | 64);
    RawInstructor(21, "", 32, 2);
    DMF->RefreshOvuList();
    struct TCase {
        const char* Postcode;
        int Days, Categories;
        std::set<int> Listed;
    } cases[] = {
        {"AB1", 0, 0, {10, 11, 12}},
        {"", 32 | 64, 0, {1, 20}},
        {"", 0, 2 | 64, {1, 20}},
        {"", 0, 0, {1, 10, 11, 12, 13, 14, 15, 20, 21}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Postcode + std::to_string(c.Days) + " " + std::to_string(c.Categories));
        DMF->OvuWZ = c.Postcode;
        DMF->OvuWD = c.Days;
        DMF->OvuMC = c.Categories;
        EXPECT_EQ(DMF->ApplyOvuFilter(), DMF->HasOvuFilter());
        EXPECT_EQ(ListedInstructors(), c.Listed);
    }
    // The diary's own table is never filtered by the list.
    EXPECT_FALSE(TbOvu->DataSet()->Filtered());
}

TEST_F(ListFilters, PupilsAndLessonsAreTestedByTheirValues) {
    for (const char* postcode : {"AB1 2CD", "AB12 3EF", "XAB1 1AA", "CD1 1AA"}) {
        TbPup->AddPupil("P", postcode);
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->PoCo->SetAsString(postcode);
        TbPup->MotoCat->SetAsInteger(postcode[0] == 'A' ? 2 : 4);
        ASSERT_TRUE(TbPup->Post(true));
    }
    DMF->RefreshPupList();
    DMF->PupPC = "AB1";
    EXPECT_TRUE(DMF->ApplyPupFilter());
    EXPECT_EQ(ListedPostcodes(), (std::set<std::string>{"AB1 2CD", "AB12 3EF"}));
    DMF->PupPC.clear();
    DMF->PupMC = 4;
    DMF->ApplyPupFilter();
    EXPECT_EQ(ListedPostcodes(), (std::set<std::string>{"XAB1 1AA", "CD1 1AA"}));

    for (int kind : {0, 1, 2, 1}) {
        ASSERT_TRUE(TbLsn->AppendNew(true));
        TbLsn->LsnDate->SetAsDateTime(EncodeDate(2024, 6, 3 + kind));
        TbLsn->LsnTime->SetAsInteger(600);
        TbLsn->Dura->SetAsInteger(60);
        TbLsn->LsnKind->SetAsInteger(kind);
        ASSERT_TRUE(TbLsn->Post(true)) << LastJixError;
    }
    DMF->OpenLessonList();
    ASSERT_NE(DMF->LessonList, nullptr);
    EXPECT_EQ(DMF->LessonList->DataSet()->RecordCount(), 4) << "the list instructor's lessons";
    DMF->ADLK = 1;
    EXPECT_TRUE(DMF->ApplyLessonFilter());
    int tests = 0;
    TDataSet* ds = DMF->LessonList->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next(), ++tests) EXPECT_EQ(DMF->LessonList->LsnKind->AsInteger(), 1);
    EXPECT_EQ(tests, 2);
    DMF->ClearLessonFilter();
    EXPECT_FALSE(DMF->IsLessonListFiltered());
    EXPECT_EQ(DMF->ADLK, 0);
    // The pupil's lessons have no filter of their own and always count as filtered.
    DMF->OpenPupilLessonList();
    EXPECT_NE(DMF->PupilLessonList, nullptr);
    EXPECT_TRUE(DMF->IsListFiltered(ListPupilLessons));
    EXPECT_TRUE(DMF->ApplyFilter(ListPupilLessons));
    DMF->CloseLessonLists();
    EXPECT_EQ(DMF->LessonList, nullptr);
    EXPECT_EQ(DMF->PupilLessonList, nullptr);
}

// The list keeps its record test's answers between walks, and still follows the records: a pupil whose
// postcode the diary changes comes into the filtered list or leaves it at the list's next walk, and one
// added likewise.
TEST_F(ListFilters, AFilteredListFollowsChangedPupils) {
    auto moveTo = [](const AnsiString& sid, const char* postcode) {
        ASSERT_TRUE(TbPup->LocateSID(sid));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->PoCo->SetAsString(postcode);
        ASSERT_TRUE(TbPup->Post(true));
    };
    auto add = [&moveTo](const char* postcode) {
        const AnsiString sid = TbPup->AddPupil("P", postcode);
        moveTo(sid, postcode);
        return sid;
    };
    add("AB1 2CD");
    const AnsiString moved = add("CD1 1AA");
    DMF->RefreshPupList();
    DMF->PupPC = "AB1";
    ASSERT_TRUE(DMF->ApplyPupFilter());
    ASSERT_EQ(ListedPostcodes(), (std::set<std::string>{"AB1 2CD"}));
    struct TCase {
        const char* What;
        std::function<void()> Change;
        std::set<std::string> Listed;
    } cases[] = {
        {"moved into the filter",
         [&] { moveTo(moved, "AB1 9ZZ"); },
         {"AB1 2CD", "AB1 9ZZ"}},
        {"added", [&] { add("AB1 5QQ"); }, {"AB1 2CD", "AB1 9ZZ", "AB1 5QQ"}},
        {"moved out of it",
         [&] { moveTo(moved, "CD1 1AA"); },
         {"AB1 2CD", "AB1 5QQ"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Change();
        EXPECT_EQ(ListedPostcodes(), c.Listed);
    }
}

// A filter file holds the values and the filter text of its kind; writing keeps what else it holds; the
// list remembers its file and reads it again when it opens.
TEST_F(ListFilters, FilterFilesCarryTheFilterAcrossCloses) {
    const AnsiString path = FilterFile("Leeds.pfilter");
    std::ofstream(ToOSPath(path)) << "[DMF]\r\nNote=kept\r\n[Other]\r\nKey=1\r\n";
    DMF->Alloc = true;
    DMF->PupPC = "LS1";
    DMF->PupMC = 6;
    DMF->PupList->DataSet()->SetFilter("Status=0");
    DMF->LoadSaveFilterFile(false, path);
    EXPECT_EQ(DMF->CurrentTitle[ListPup], "Leeds");
    TNetIniFile written(path);
    EXPECT_EQ(written.rStr("DMF", "Pup", ""), "Status=0");
    EXPECT_EQ(written.rStr("DMF", "PupPC", ""), "LS1");
    EXPECT_EQ(written.rStr("DMF", "Note", ""), "kept");
    EXPECT_EQ(written.rStr("Other", "Key", ""), "1");

    // Closing the diary closes the lists and remembers the file; the next open reads it again.
    DM->CloseDiary(false, false);
    EXPECT_EQ(Lif->rStr("Filter", "FPup", ""), "Leeds");
    DMF->ClearPupFilter();
    EXPECT_EQ(DMF->PupPC, "");
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_EQ(DMF->PupPC, "LS1");
    EXPECT_EQ(DMF->PupMC, 6);
    EXPECT_TRUE(DMF->Alloc);
    EXPECT_EQ(DMF->PupList->DataSet()->Filter(), "Status=0");
    EXPECT_TRUE(DMF->IsPupListFiltered());
    EXPECT_EQ(DMF->CurrentTitle[ListPup], "Leeds");

    // A missing file, an empty path and another extension change nothing.
    DMF->LoadSaveFilterFile(true, FilterFile("Missing.pfilter"));
    DMF->LoadSaveFilterFile(true, "");
    DMF->LoadSaveFilterFile(true, FilterFile("Leeds.txt"));
    EXPECT_EQ(DMF->CurrentTitle[ListPup], "Leeds");

    // Forgetting clears the filters and the remembered files.
    DMF->ForgetFilters();
    EXPECT_FALSE(DMF->IsPupListFiltered());
    EXPECT_EQ(DMF->PupPC, "");
    EXPECT_EQ(Lif->rStr("Filter", "FPup", "none"), "none");
}

TEST_F(ListFilters, FileNamesTakeTheListsExtension) {
    const struct {
        const char* Name;
        int Kind;
        const char* Result;
    } cases[] = {{"C:\\F\\Old.pfilter", ListOvu, "C:\\F\\Old.ifilter"},
                 {"", ListPup, ""},
                 {"Week.errext", ListLessons, "Week..lfilter"},
                 {"Week.lfilter.pfilter", ListPup, "Week.pfilter"},
                 {"Plain", ListPupilLessons, "Plain"}};
    for (const auto& c : cases) EXPECT_EQ(TDMF::SetFilterFileExt(c.Name, c.Kind), c.Result) << c.Name;
    EXPECT_EQ(TDMF::FilterTitle("C:\\F\\Old.pfilter"), "Old");
    EXPECT_EQ(TDMF::FilterTitle("/home/f/Waiting list.pfilter"), "Waiting list");
    // The default filter files are there from the start.
    EXPECT_TRUE(FileExists(FilterFile("Waiting list.pfilter")));
}

// The list window on its pupils page shows, with "allocated pupils only", the current instructor's
// pupils; the waiting-list condition and an instructor's own installation are left alone.
TEST_F(ListFilters, AllocatedPupilsFollowTheCurrentInstructor) {
    struct TListWindow : TForm {
        TListWindow() : TForm(Application) {}
        void Dispatch(TMessage& m) override {
            if (m.Msg == UM_MAINREQUEST && m.WParam == 8) {
                m.Result = Page;
                return;
            }
            TForm::Dispatch(m);
        }
        int Page = ListPup;
    } window;
    struct TPeople : TPeopleNeighbour {
        TCustomForm* TheListForm() override { return List; }
        TCustomForm* List = nullptr;
    } people;
    people.List = &window;
    InstallPeopleNeighbour(&people);
    AddInstructorRow(12, "Bob", "Baker");
    Installation.Role = irSchool;
    DMF->Alloc = true;
    DMF->PupList->DataSet()->SetFilter("Status=0");
    TbOvu->SelectInstructor(12);
    EXPECT_EQ(DMF->PupList->DataSet()->Filter(), "Status=0 AND AllocOVU=12");
    EXPECT_TRUE(DMF->IsPupListFiltered());
    DMF->Alloc = false;
    DMF->SyncPupilAllocationFilter();
    EXPECT_EQ(DMF->PupList->DataSet()->Filter(), "Status=0");

    const struct {
        const char* Text;
        TInstallRole Role;
        int Page;
    } untouched[] = {{"(AllocOVU=NULL or AllocOVU=0)", irSchool, ListPup},
                     {"AllocOVU=0", irInstructor, ListPup},
                     {"AllocOVU=0", irSchool, ListOvu}};
    // The instructor's installation is attached to a school: its copy of the diary has one instructor.
    Installation.UserAccount = "Acme_07";
    for (const auto& c : untouched) {
        Installation.Role = c.Role;
        window.Page = c.Page;
        DMF->Alloc = true;
        DMF->PupList->DataSet()->SetFilter(c.Text);
        TbOvu->ReselectInstructor();
        EXPECT_EQ(DMF->PupList->DataSet()->Filter(), c.Text);
    }
    Installation = TInstallSettings{};
    InstallPeopleNeighbour(nullptr);
}

// A filter file's text the engine refuses does not keep the diary from opening: the list opens without
// it and the status window names the file.
TEST_F(ListFilters, ARefusedFilterTextLeavesTheListOpen) {
    DM->CloseDiary(false, false);
    std::ofstream(ToOSPath(FilterFile("Broken.pfilter"))) << "[DMF]\r\nPupPC=LS\r\nPup=Status = = 0 ((\r\n";
    Lif->wStr("Filter", "FPup", "Broken");
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    ASSERT_NE(DMF->PupList, nullptr);
    EXPECT_EQ(DMF->PupList->DataSet()->Filter(), "");
    EXPECT_EQ(DMF->PupPC, "LS");
    EXPECT_TRUE(DMF->IsPupListFiltered()) << "the record test still applies";
    EXPECT_EQ(StatusLinesWith("DMF-0100"), 1);
    EXPECT_EQ(StatusLinesWith("Broken.pfilter"), 1);
    EXPECT_EQ(DM->Tag(), 0);
}

// Another program reads the files the module writes, and writes files it reads: Python's configparser,
// keeping the keys' letter case.
TEST_F(ListFilters, FilterFilesAreSettingsFilesForOtherPrograms) {
    DMF->OvuWZ = "LS1";
    DMF->OvuWD = 96;
    DMF->OvuMC = 66;
    DMF->OvuList->DataSet()->SetFilter("OvuActive=1");
    const AnsiString written = FilterFile("Leeds.ifilter");
    DMF->ExchangeOvuFilter(false, written);
    const AnsiString fromPython = FilterFile("Python.pfilter");
    const std::string script = home.Path() + "filters.py";
    std::ofstream(script) << "import configparser, sys\n"
                             "read = configparser.ConfigParser(interpolation=None)\n"
                             "read.optionxform = str\n"
                             "read.read(sys.argv[1])\n"
                             "print(';'.join(k + '=' + v for k, v in read['DMF'].items()))\n"
                             "out = configparser.ConfigParser(interpolation=None)\n"
                             "out.optionxform = str\n"
                             "out['DMF'] = {'Alloc': '1', 'PupPC': 'WF', 'PupMC': '4',\n"
                             "              'Pup': '(AllocOVU=NULL or AllocOVU=0)'}\n"
                             "with open(sys.argv[2], 'w') as f:\n"
                             "    out.write(f)\n";
    const std::string command = "python3 '" + script + "' '" + std::string(ToOSPath(written)) + "' '" +
                                std::string(ToOSPath(fromPython)) + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool gotLine = std::fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(gotLine);
    EXPECT_EQ(std::string(line), "OvuWZ=LS1;OvuWD=96;OvuMC=66;Ovu=OvuActive=1\n");

    DMF->ExchangePupFilter(true, fromPython);
    EXPECT_TRUE(DMF->Alloc);
    EXPECT_EQ(DMF->PupPC, "WF");
    EXPECT_EQ(DMF->PupMC, 4);
    EXPECT_EQ(DMF->PupList->DataSet()->Filter(), "(AllocOVU=NULL or AllocOVU=0)");
    EXPECT_TRUE(DMF->IsUnallocatedFilterOn());
    EXPECT_EQ(DMF->CurrentTitle[ListPup], "Python");
}

} // namespace
} // namespace data_test
