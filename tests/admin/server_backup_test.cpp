// The backup of a diary opened from a database server. The diary "Ann" (lessons in two weeks, an
// invoice, a memo, the instructor's picture) moves into the data folder of the real tarvelix-dbserver,
// which serves it with the common tables to the user clerk; tftpd-hpa, set up as the README says, serves
// the pictures. The backup window copies the diary from the server into the layout of a local backup,
// and the ordinary restore makes a local diary of it with every row of every table and the picture. What
// cannot be copied ends in an error box that names it.

#include "admin_fixture.h"
#include "net/ned.h"
#include "support/server_process.h"
#include "support/tftpd.h"

namespace admin_test {
namespace {

class TServerBackupTest : public TAdminTest {
protected:
    void SetUp() override {
        TAdminTest::SetUp();
        if (HasFatalFailure()) return;
        InstallDataNetNeighbour(&fNet);
        // The instructor's picture beside the diary, named by its record.
        ASSERT_TRUE(TbOvu->Edit(true));
        const AnsiString images = TbOvu->Img->GetImagePath();
        ForceDirectories(images);
        Picture = TbOvu->Img->GetFileNameOnly() + ".jpg";
        PictureBytes = std::string("\xFF\xD8 a portrait ") + std::string(3000, 'p');
        std::ofstream(Os(AddSlash(images) + Picture), std::ios::binary) << PictureBytes;
        TbOvu->Img->SetAsString("jpg");
        ASSERT_TRUE(TbOvu->Post(true));
        Before = DiaryRows();
        BeforeRecordForm = DiaryRows(true);
        DM->CloseDiary(false, false);

        // The diary in the server's data folder, the way a school sets a server up.
        const std::string data = home.Path() + "server/Data/";
        const std::string local = Os(MakeDbName("Ann"));
        fs::create_directories(data);
        fs::copy(local, data + "Ann", fs::copy_options::recursive);
        fs::remove_all(local);
        const test_support::TServerOptions options =
            test_support::DiaryServerOptions("Ann", (data + "Ann").c_str(), CommonTables);
        Server = std::make_unique<test_support::TServerProcess>(Engine()->Core(), options, home.Path() + "server/");
        Tftp = test_support::TTftpServer::AsReadme(data);
        SesnConfig.PortRemote = Server->MainPort;
        SesnConfig.PortFTP = Tftp->Port;
        SesnConfig.TimeoutFTP = 2000;
        SESN->ApplyNetSettings();
        AnsiString user = "clerk", password = "clerk-pw";
        ASSERT_TRUE(SESN->ConnectServer("127.0.0.1", user, password)) << ::testing::PrintToString(Boxes.Shown);
        ASSERT_TRUE(SESN->Connect("127.0.0.1", "Ann", "")) << ::testing::PrintToString(Boxes.Shown);
        DM->OpenDiary(0, "");
        ASSERT_TRUE(TDM_Base::IsDiaryOpen()) << ::testing::PrintToString(Boxes.Shown);
        ASSERT_TRUE(SESN->IsRemote());
        // Error boxes apart from the others.
        OnErrorMsg = [this](const AnsiString& text) {
            Errors.push_back(text);
            Boxes.Shown.push_back(text);
        };
    }
    void TearDown() override {
        DM->CloseDiary(false, false);
        Server.reset();
        Tftp.reset();
        TAdminTest::TearDown();
        InstallDataNetNeighbour(nullptr);
    }

    std::vector<std::string> Before;
    // As a snapshot keeps them: an empty flag comes back as False.
    std::vector<std::string> BeforeRecordForm;
    AnsiString Picture;
    std::string PictureBytes;
    std::vector<AnsiString> Errors;
    std::unique_ptr<test_support::TServerProcess> Server;
    std::unique_ptr<test_support::TTftpServer> Tftp;

private:
    TNedAnswers<data_test::TLessonsNet> fNet;
};

TEST_F(TServerBackupTest, BacksUpTheServerDiaryAndRestoresItAsALocalDiary) {
    EXPECT_EQ(DiaryRows(), Before) << "the server serves the diary's rows";
    const std::vector<std::string> dataFolder = Files(PathDatabase);
    auto form = Window();
    form->BkImgBack->SetSelected(true);
    RtComBack_On(*form);
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_EQ(GetDbFold(copy), "Ann.2024-06-03");
    EXPECT_TRUE(Boxes.Has("Source: Ann on the server ")) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
    const auto log = StatusFile(copy);
    EXPECT_TRUE(HasLine(log, "Errors:    0")) << ::testing::PrintToString(log);
    // The layout of a local backup: the tables' files, the picture, the common tables; no lock table.
    const std::vector<std::string> files = Files(copy);
    for (const char* table : {"Instructors", "Pupils", "Lessons", "Groups", "Invoices", "Memo"})
        EXPECT_NE(std::find(files.begin(), files.end(), std::string(table) + ".dat"), files.end()) << table;
    for (const std::string& name : files) EXPECT_NE(name.rfind("wan.", 0), 0u) << name;
    EXPECT_EQ(test_support::ReadWholeFile(Os(AddSlash(copy) + "Images/" + Picture)), PictureBytes);
    EXPECT_FALSE(Files(AddSlash(copy) + "Common Tables").empty());
    // Nothing was made in this computer's data folder, and the server diary is open again.
    EXPECT_EQ(Files(PathDatabase), dataFolder);
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetDiaryName(), "Ann");

    // The ordinary restore makes a local diary of it, row for row, with the picture.
    EXPECT_EQ(Restore(*form, 0, copy), "Ann.2024-06-03");
    EXPECT_TRUE(SESN->IsLocalSession());
    EXPECT_EQ(DiaryRows(), Before);
    EXPECT_EQ(test_support::ReadWholeFile(Os(ImageFieldPath(SESN->GetDirectory()) + "/" + Picture)), PictureBytes);
}

// A diary opened from a server on a port of its own ("127.0.0.1:<port>", while the network settings name
// another port where nothing listens) is backed up from that server, and opens again from it afterwards.
TEST_F(TServerBackupTest, BacksUpFromTheServerOnThePortOfItsLogOn) {
    DM->CloseDiary(false, false);
    SESN->Disconnect();
    const AnsiString server = "127.0.0.1:" + IntToStr(Server->MainPort);
    SesnConfig.PortRemote = Server->MainPort == 12005 ? 12009 : 12005;
    SESN->ApplyNetSettings();
    AnsiString user = "clerk", password = "clerk-pw";
    ASSERT_TRUE(SESN->ConnectServer(server, user, password)) << ::testing::PrintToString(Boxes.Shown);
    ASSERT_TRUE(SESN->Connect(server, "Ann", "")) << ::testing::PrintToString(Boxes.Shown);
    DM->OpenDiary(0, "");
    ASSERT_TRUE(TDM_Base::IsDiaryOpen()) << ::testing::PrintToString(Boxes.Shown);

    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
    EXPECT_TRUE(HasLine(StatusFile(copy), "Errors:    0")) << ::testing::PrintToString(StatusFile(copy));
    EXPECT_TRUE(Dat::TableExists(AddSlash(copy) + "Lessons"));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen()) << "the diary is open again";
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_EQ(SESN->ServerAddressToKeep(), server);
    EXPECT_EQ(DiaryRows(), Before);
}

// A backup that cannot reach its diary leaves no folder behind that a restore would take for a copy.
TEST_F(TServerBackupTest, ABackupThatCannotReachItsDiaryLeavesNoFolder) {
    auto form = Window();
    // The diary's folder on the server goes before the copy is made.
    fs::rename(home.Path() + "server/Data/Ann", home.Path() + "server/Data/Gone");
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_FALSE(Errors.empty());
    EXPECT_FALSE(DirectoryExists(copy)) << ::testing::PrintToString(Files(GetDbData(DelSlash(copy))));
    EXPECT_EQ(IsBackup(copy, btBackup), ibNotMyBackup);
}

// A snapshot of the server diary writes every table's rows and the common tables' rows, as of a local
// diary, and restores as one.
TEST_F(TServerBackupTest, SnapshotsTheServerDiary) {
    auto form = Window();
    form->SetPage(btSnapshot);
    form->BkImgSnap->SetSelected(true);
    const AnsiString copy = MakeCopy(*form, 1);
    EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
    EXPECT_TRUE(HasLine(StatusFile(copy), "Errors:    0")) << ::testing::PrintToString(StatusFile(copy));
    for (const char* table : {"Instructors", "Pupils", "Lessons", "Groups", "Invoices", "Memo"})
        EXPECT_FALSE(Files(AddSlash(copy) + table).empty()) << table;
    EXPECT_EQ(test_support::ReadWholeFile(Os(AddSlash(copy) + "Images/" + Picture)), PictureBytes);
    // The common tables' rows are written here, not on the server.
    for (const char* table : {"Postcodes", "EmailAccounts", "Defaults"})
        EXPECT_TRUE(FileExists(AddSlash(copy) + table + ".csv")) << table;
    EXPECT_EQ(Files(PathDatabase), std::vector<std::string>{});

    // Restored as a local diary, row for row.
    EXPECT_EQ(Restore(*form, 1, copy), "Ann.2024-06-03");
    EXPECT_TRUE(SESN->IsLocalSession());
    EXPECT_EQ(DiaryRows(true), BeforeRecordForm);
}

// A picture a row names that the server does not have is named in an error box, and the copy's error
// count is not 0.
TEST_F(TServerBackupTest, WhatCannotBeCopiedEndsInAnErrorBoxThatNamesIt) {
    fs::remove(home.Path() + "server/Data/Ann/Images/" + std::string(Picture));
    auto form = Window();
    form->BkImgBack->SetSelected(true);
    const AnsiString copy = MakeCopy(*form, 0);
    ASSERT_EQ(Errors.size(), 1u) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_NE(Errors[0].find("Errors:    1"), AnsiString::npos) << Errors[0];
    EXPECT_NE(Errors[0].find("The picture " + Picture + " cannot be fetched from the server"), AnsiString::npos)
        << Errors[0];
    EXPECT_TRUE(HasLine(StatusFile(copy), "Errors:    1")) << ::testing::PrintToString(StatusFile(copy));
}

} // namespace
} // namespace admin_test
