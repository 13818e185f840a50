// The audit trail browser on a diary with real edits: the tables and their daily files in date order,
// one row per change with deleted records in white on red, a change shown as a report, and a diary
// without a trail.

#include "../face/picture.h"
#include "admin/audit.h"
#include "admin_fixture.h"
#include "face/fcctrl_lists.h"
#include "shell/dlg_parts.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

class TAuditTest : public TAdminTest {
protected:
    void SetUp() override {
        TAdminTest::SetUp();
        // A second day's edits: a lesson moved to the next day's file and one deleted.
        FixClock(EncodeDate(2024, 6, 4) + EncodeTime(14, 30, 0, 0));
        Book(Ben, 900, 60, kMonday + 3);
        ASSERT_TRUE(TbLsn->DeleteLesson(Lessons[1], TbGrp, false, TbInv)) << LastJixError;
    }
    std::string Golden(const std::string& name) {
        std::ifstream in(std::string(getenv("TARVELIX_TEST_SOURCE")) + "/golden/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(TAuditTest, ListsTheDaysAndChangesAndShowsARecord) {
    TFAudit form(Main);
    form.Show();
    Application->ProcessMessages();
    EXPECT_EQ(form.Head1->Caption().find("Audit - Ann - Started on "), 0u) << form.Head1->Caption();
    ASSERT_EQ(form.eFolders->Items()->Count(), 9);
    EXPECT_EQ(form.eFolders->Items()->Strings(2), "Lessons");
    // Lessons: two days, in date order.
    form.eFolders->SetItemIndex(2);
    form.eFoldersClick(form.eFolders);
    ASSERT_EQ(form.eDates->Items()->Count(), 2);
    EXPECT_EQ(form.eDates->Items()->Strings(0), "2024-06-03.audit");
    EXPECT_EQ(form.eDates->Items()->Strings(1), "2024-06-04.audit");
    form.eDates->SetItemIndex(1);
    form.eDatesClick(form.eDates);
    ASSERT_GE(form.LB->Items()->Count(), 2);
    // The deleted lesson's row is red with white text when not selected.
    int deleted = -1;
    for (int i = 0; i < form.Lines.Count(); ++i) {
        TNetRecord r;
        if (r.ReadNetHeader(form.Lines[i]) && r.Command == 'D') deleted = i;
    }
    ASSERT_GE(deleted, 0);
    form.LB->SetItemIndex(deleted == 0 ? 1 : 0);
    form.LB->Invalidate();
    Application->ProcessMessages();
    auto shot = GrabControl(form.LB);
    const TRect row = form.LB->ItemRect(deleted);
    EXPECT_LT(picture::Distance(picture::At(*shot, row.Left + 2, (row.Top + row.Bottom) / 2), clRed), 40);
    const TRect ink = picture::InkBox(*shot, row, clWhite);
    EXPECT_GT(ink.Right, ink.Left) << "white text on the red row";
    picture::SaveGallery(*GrabControl(&form), "audit_window");

    // A line that does not parse shows its error number.
    form.Lines.Add("garbage line");
    form.LB->Items()->Add("x");
    Application->ProcessMessages();
    auto broken = GrabControl(form.LB);
    picture::SaveGallery(*broken, "audit_error_row");

    // The report of the deleted change.
    TStringList report;
    ASSERT_TRUE(form.RecordReport(deleted, report));
    // The computer and the users are this machine's: written as placeholders.
    for (int i = 0; i < report.Count(); ++i)
        for (const char* label : {"  Computer Name: ", "  User Name:     ", "  Database User: "})
            if (report[i].rfind(label, 0) == 0) report.SetStrings(i, AnsiString(label) + "<name>");
    const std::string text = std::string(report.Text());
    std::ofstream("audit_record.txt") << text;
    EXPECT_EQ(text, Golden("audit_record.txt"));
    // The unreadable line's report is the NR- error box.
    Boxes.Shown.clear();
    EXPECT_FALSE(form.RecordReport(form.Lines.Count() - 1, report));
    EXPECT_TRUE(Boxes.Has("Bad Net-String format, NR-0"));
}

// The window stays 1024 wide and at least 563 high, whatever size it is given; the lists follow its
// height and stay clear of the side menu.
TEST_F(TAuditTest, TheWindowKeepsItsWidthAndTheListsStretchWithItsHeight) {
    TFAudit form(Main);
    form.Show();
    Application->ProcessMessages();
    const int width = form.Width(), height = form.Height();
    EXPECT_EQ(form.ClientWidth(), 1024);
    EXPECT_GE(form.ClientHeight(), 563);
    struct TCase {
        int Width, Height, WantHeight;
    } cases[] = {{700, 400, height}, {1200, height + 200, height + 200}, {1024, height, height}};
    for (const TCase& c : cases) {
        form.SetBounds(form.Left(), form.Top(), c.Width, c.Height);
        Application->ProcessMessages();
        EXPECT_EQ(form.Width(), width) << c.Width << "x" << c.Height;
        EXPECT_EQ(form.Height(), c.WantHeight) << c.Width << "x" << c.Height;
        const int bottom = form.ClientHeight() - 10;
        EXPECT_EQ(form.LB->Top() + form.LB->Height(), bottom) << c.Height;
        EXPECT_EQ(form.eDates->Top() + form.eDates->Height(), bottom) << c.Height;
        EXPECT_LE(form.LB->Left() + form.LB->Width(), form.InternalLinks->Left()) << c.Height;
        EXPECT_LE(form.PB->Left() + form.PB->Width(), form.InternalLinks->Left()) << c.Height;
    }
}

TEST_F(TAuditTest, ATableWithoutFilesAndADiaryWithoutATrail) {
    {
        TFAudit form(Main);
        // Expenses were never edited: no folder, no dates, no rows.
        form.eFolders->SetItemIndex(7);
        form.eFoldersClick(form.eFolders);
        EXPECT_EQ(form.eDates->Items()->Count(), 0);
        EXPECT_EQ(form.LB->Items()->Count(), 0);
    }
    fs::remove_all(Os(AddSlash(PathAudit) + "Ann"));
    TFAudit form(Main);
    EXPECT_EQ(form.Head1->Caption(), "Audit directory not found");
    EXPECT_EQ(form.eFolders->Items()->Count(), 0);
}

} // namespace
} // namespace admin_test
