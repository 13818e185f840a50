// The backup window's pages as a user turns them: each page shows its own controls only, whatever a
// chosen copy has put into them.

#include <filesystem>

#include "admin_fixture.h"
#include "face/fcctrl_folio.h"
#include "platform/rtl/home.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

using TBackupPagesTest = TAdminTest;

// The database type read from a chosen backup stays on the Backup page: turning to the Audit page and
// back shows it only there, and no page's fields are drawn over it.
TEST_F(TBackupPagesTest, TheDetectedDatabaseTypeStaysOnTheBackupPage) {
    auto form = Window();
    form->Show();
    const AnsiString copy = MakeCopy(*form, 0);
    AnswerNextFolder(copy);
    form->eRestFromBack->ClickKnopku();
    ASSERT_EQ(form->eDbTypeBack->Caption(), "VANTOR");
    for (int page : {2, 1, 0, 2}) {
        SimulateClick(form->Folio1->GetLab(page), 5, 5);
        ASSERT_EQ(form->Page(), page);
        EXPECT_EQ(form->eDbTypeBack->Visible() && form->eDbTypeBack->Left() >= 0 &&
                      form->eDbTypeBack->Parent()->Visible() && form->eDbTypeBack->Parent()->Left() >= 0,
                  page == 0)
            << "page " << page;
    }
    SimulateClick(form->Folio1->GetLab(0), 5, 5);
    EXPECT_EQ(form->eDbTypeBack->Caption(), "VANTOR");
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtVANTOR);
}

} // namespace
} // namespace admin_test

namespace admin_test {
namespace {

// A folder the copy cannot be named from, emptied by the user and the button pressed: the window says so
// and gives the field back, Backup's parent folder as well as Restore's copy.
TEST_F(TBackupPagesTest, ARefusedFolderGivesItsFieldBack) {
    auto form = Window();
    form->Show();
    struct TCase {
        TfcEditEllipsis* field;
        TfcButton* button;
        const char* typed;
        const char* message;
    } cases[] = {
        {form->eParentBack, form->bBackFiles, "", "SourcDestination directory required"},
        {form->eRestFromSnap, form->bRestoreSnap, "nothing here", "is not a valid"},
        // A parent folder without its full path would be made under wherever the program was started.
        {form->eParentBack, form->bBackFiles, "relpar", "'relpar' is not a full folder path"},
        {form->eParentSnap, form->bMakeSnap, "relpar/", "'relpar/' is not a full folder path"},
        {form->eParentAudi, form->bRestoreAudit, "relpar", "'relpar' is not a full folder path"},
        {form->eParentBack, form->bRestoreFiles, "relpar", "'relpar' is not a full folder path"},
    };
    const std::filesystem::path started = std::filesystem::current_path();
    const std::string cwd = std::string(ProgramHome().c_str()) + "started-here";
    std::filesystem::create_directories(cwd);
    std::filesystem::current_path(cwd);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.field->Name());
        SimulateClick(form->Folio1->GetLab(c.field->Tag()), 5, 5);
        c.field->SetFocus();
        SimulateKey(c.field, 'A', ssCtrl);
        SimulateKey(c.field, VK_DELETE);
        SimulateText(c.field, c.typed);
        ASSERT_EQ(c.field->Text(), c.typed);
        Boxes.Shown.clear();
        SimulateClick(c.button, 5, 5);
        ProcessPendingEvents();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].find(c.message), AnsiString::npos) << Boxes.Shown[0];
        ASSERT_NE(Screen->ActiveControl(), nullptr);
        EXPECT_EQ(Screen->ActiveControl(), c.field) << Screen->ActiveControl()->Name();
    }
    std::filesystem::current_path(started);
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "a folder made where the program was started";
    EXPECT_EQ(std::string(PathBackup.c_str()).find("relpar"), std::string::npos) << "kept as the backup folder";
}

} // namespace
} // namespace admin_test
