// The plug-in library of the home's "PBM" folder: which file is loaded, the Help menu item it names, its
// account name, the upgrade request of an old library, and the extra fields it gives the Instructors and
// Pupils tables, with the library's buffers and records not trusted.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "../data/dm_fixture.h"
#include "admin/admin_module.h"
#include "admin/pbm.h"
#include "data/dm_diary.h"
#include "foundation/fn_paths.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/admin_seam.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

class TPbmTest : public data_test::TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        InstallAdmin();
        item = std::make_unique<TMenuItem>(nullptr);
        item->SetCaption("pbm_menu");
        item->SetVisible(false);
    }
    void TearDown() override {
        AdminNeighbour().UnloadPrivateBuildModule();
        InstallAdminNeighbour(nullptr);
        item.reset();
        TDmTest::TearDown();
    }
    // Copies the test libraries into the home's "PBM" folder under the names given.
    static void Put(std::initializer_list<const char*> files) {
        const fs::path folder = std::string(MeFname("PBM"));
        fs::create_directories(folder);
        for (const char* file : files) fs::copy_file(std::string(PBM_PLUGINS_DIR) + file, folder / file);
    }
    // Loads the plug-in as the main window does; the message boxes asked meanwhile are answered OK and
    // returned.
    std::vector<AnsiString> Load() {
        for (int i = 0; i < 3; ++i) AnswerNextMessageBox(IDOK);
        const std::size_t before = AnsweredMessageBoxes().size();
        AdminNeighbour().LoadPrivateBuildModule(item.get());
        std::vector<AnsiString> asked(AnsweredMessageBoxes().begin() + long(before), AnsweredMessageBoxes().end());
        ClearTestAnswers();
        return asked;
    }
    // The names of the extra fields of the table after its own last field, in order.
    static std::vector<std::string> Extras(TTableBase* table, const char* lastOwn) {
        std::vector<std::string> names;
        TDataSet* ds = table->DataSet();
        const int from = ds->FieldByName(lastOwn)->Index() + 1;
        for (int i = from; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->FieldKind() == fkData) names.push_back(std::string(ds->Fields(i)->FieldName()));
        return names;
    }
    std::unique_ptr<TMenuItem> item;
};

TEST_F(TPbmTest, WithoutALibraryNothingChanges) {
    EXPECT_TRUE(Load().empty());
    EXPECT_FALSE(item->Visible());
    EXPECT_EQ(AdminNeighbour().PbmAbout(), nullptr);
    EXPECT_EQ(AdminNeighbour().PlugInAccountName(), "");
    // A folder with no library whose name begins with "pbm" loads nothing either.
    Put({"other.so"});
    EXPECT_TRUE(Load().empty());
    EXPECT_FALSE(item->Visible());
    ASSERT_TRUE(NewDiary("Ann"));
    EXPECT_TRUE(Extras(TbOvu, "Memo").empty());
    EXPECT_TRUE(Extras(TbPup, "Memo").empty());
}

TEST_F(TPbmTest, TheFirstPbmLibraryNamesTheHelpItemAndAddsItsFields) {
    Put({"other.so", "Pbm.so", "pbm_old.so"});
    EXPECT_TRUE(Load().empty()) << "a current library asks for no upgrade";
    EXPECT_TRUE(item->Visible());
    EXPECT_EQ(item->Caption(), "Test Driving School");
    EXPECT_EQ(AdminNeighbour().PlugInAccountName(), "plugin-account");
    ASSERT_NE(AdminNeighbour().PbmAbout(), nullptr);

    ASSERT_TRUE(NewDiary("Ann"));
    // Instructors: the library's own fields; the one named as a field of the table is left out.
    EXPECT_EQ(Extras(TbOvu, "Memo"), (std::vector<std::string>{"Badge", "Points"}));
    TField* badge = TbOvu->DataSet()->FieldByName("Badge");
    EXPECT_EQ(badge->DisplayLabel(), "ADI Badge");
    EXPECT_EQ(badge->Size(), 12);
    EXPECT_NE(dynamic_cast<TIntegerField*>(TbOvu->DataSet()->FieldByName("Points")), nullptr);
    EXPECT_EQ(TbOvu->DataSet()->FieldByName("Name1")->Size(), 20) << "the table's own field stays";
    EXPECT_EQ(Extras(TbPup, "Memo"), (std::vector<std::string>{"Gearbox", "Car"}));
    EXPECT_NE(dynamic_cast<TEnumField*>(TbPup->DataSet()->FieldByName("Gearbox")), nullptr);
    EXPECT_NE(dynamic_cast<TPickField*>(TbPup->DataSet()->FieldByName("Car")), nullptr);

    // The fields are stored with the records.
    ASSERT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
    TbOvu->OvuID->SetAsInteger(7);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->DataSet()->FieldByName("Badge")->SetAsString("ADI-1234");
    ASSERT_TRUE(TbOvu->Post(true)) << LastJixError;
    TbOvu->DataSet()->Refresh();
    TbOvu->SelectInstructor(7);
    EXPECT_EQ(TbOvu->DataSet()->FieldByName("Badge")->AsString(), "ADI-1234");

    // Unloaded: no entry point is left.
    AdminNeighbour().UnloadPrivateBuildModule();
    EXPECT_EQ(AdminNeighbour().PbmAbout(), nullptr);
    EXPECT_EQ(AdminNeighbour().PlugInAccountName(), "");
    EXPECT_EQ(AdminNeighbour().PbmFieldCount(TAdminNeighbour::pbmPupils), 0);
}

TEST_F(TPbmTest, AnOldOrHalfLibraryAsksForAnUpgradeAndStillServes) {
    const struct {
        const char* file;
        bool visible;
        const char* account;
        int instructorFields;
    } cases[] = {
        // Version 0: the upgrade request, then everything as a current library.
        {"pbm_old.so", true, "plugin-account", 3},
        // No version entry point: the request too; a count without its description adds nothing.
        {"PBM_half.so", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(std::string(MeFname("PBM")));
        Put({c.file});
        item->SetVisible(false);
        EXPECT_EQ(Load(), (std::vector<AnsiString>{"Please Upgrade Private Build Module"}));
        EXPECT_EQ(item->Visible(), c.visible);
        EXPECT_EQ(AdminNeighbour().PlugInAccountName(), c.account);
        EXPECT_EQ(AdminNeighbour().PbmFieldCount(TAdminNeighbour::pbmInstructors), c.instructorFields);
        AdminNeighbour().UnloadPrivateBuildModule();
    }
}

TEST_F(TPbmTest, UnterminatedBuffersBadCountsAndBrokenDescriptionsAreContained) {
    Put({"pbmBad.so"});
    EXPECT_TRUE(Load().empty());
    // Texts filled to the buffer's last byte end at its 99th.
    EXPECT_EQ(item->Caption(), AnsiString(99, 'S'));
    EXPECT_EQ(AdminNeighbour().PlugInAccountName(), AnsiString(99, 'A'));
    // Count -1 is none; 10^6 is capped.
    EXPECT_EQ(AdminNeighbour().PbmFieldCount(TAdminNeighbour::pbmInstructors), 0);
    EXPECT_EQ(AdminNeighbour().PbmFieldCount(TAdminNeighbour::pbmPupils), kPbmMaxFields);
    // Null records, a null name or label and kind 9 are each left out.
    for (int i : {0, 1, 2, 3, 5, kPbmMaxFields - 1, kPbmMaxFields, -1})
        EXPECT_EQ(AdminNeighbour().PbmFieldDesc(TAdminNeighbour::pbmPupils, i), nullptr) << i;
    ASSERT_NE(AdminNeighbour().PbmFieldDesc(TAdminNeighbour::pbmPupils, 4), nullptr);
    ASSERT_TRUE(NewDiary("Ann"));
    EXPECT_TRUE(Extras(TbOvu, "Memo").empty());
    EXPECT_EQ(Extras(TbPup, "Memo"), (std::vector<std::string>{"Usable"}));
}

TEST_F(TPbmTest, TheAboutEntryPointReceivesAHundredBytes) {
    Put({"Pbm.so"});
    Load();
    const auto about = AdminNeighbour().PbmAbout();
    ASSERT_NE(about, nullptr);
    void* library = dlopen((std::string(MeFname("PBM")) + "/Pbm.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the loaded library";
    auto last = reinterpret_cast<const char* (*)()>(dlsym(library, "pbm_LastAbout"));
    char buffer[PBM_BUFFER_SIZE] = {};
    std::memset(buffer, 'h', 51);
    about(buffer);
    EXPECT_EQ(std::string(last(), PBM_BUFFER_SIZE), std::string(51, 'h') + std::string(49, '\0'));
    dlclose(library);
}

} // namespace
} // namespace admin_test
