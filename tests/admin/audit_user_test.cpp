// The audit trail browser as a user works it: a table and a day chosen with the mouse and the arrow keys,
// a change opened by a double click and by "View record", a day's double click that opens nothing, and a
// table without a trail that has nothing to show.

#include "admin/audit.h"
#include "admin_fixture.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

class TAuditUserTest : public TAdminTest {
protected:
    void SetUp() override {
        TAdminTest::SetUp();
        // A second day's edits: a lesson moved to the next day's file and one deleted.
        FixClock(EncodeDate(2024, 6, 4) + EncodeTime(14, 30, 0, 0));
        Book(Ben, 900, 60, kMonday + 3);
        ASSERT_TRUE(TbLsn->DeleteLesson(Lessons[1], TbGrp, false, TbInv)) << LastJixError;
    }
};

// The caption of the window that the action opens (closed again at once); empty when none opens.
std::string Opened(const std::function<void()>& action) {
    std::string caption;
    AnswerNextModal([&caption](TCustomForm* f) {
        caption = std::string(f->Caption());
        f->SetModalResult(mrCancel);
    });
    action();
    ClearTestAnswers();
    return caption;
}

void ClickRow(TCustomListBox* list, int row, bool twice = false) {
    const TRect r = list->ItemRect(row);
    if (twice)
        SimulateDblClick(list, r.Left + 20, (r.Top + r.Bottom) / 2);
    else
        SimulateClick(list, r.Left + 20, (r.Top + r.Bottom) / 2);
}

TEST_F(TAuditUserTest, TablesDaysAndChangesAreChosenWithTheMouseAndTheKeys) {
    TFAudit form(Main);
    form.Show();
    Application->ProcessMessages();
    ASSERT_EQ(form.eFolders->Items()->Count(), 9);

    // Lessons clicked: its two days listed, the first one's changes shown.
    ClickRow(form.eFolders, 2);
    EXPECT_EQ(form.eFolders->ItemIndex(), 2);
    ASSERT_EQ(form.eDates->Items()->Count(), 2);
    EXPECT_EQ(form.eDates->ItemIndex(), 0);
    const int firstDay = form.LB->Items()->Count();
    EXPECT_GT(firstDay, 0);
    // The second day clicked: its own changes, the first one selected.
    ClickRow(form.eDates, 1);
    EXPECT_EQ(form.eDates->ItemIndex(), 1);
    EXPECT_EQ(form.LB->Items()->Count(), form.Lines.Count());
    EXPECT_GE(form.LB->Items()->Count(), 2);
    EXPECT_EQ(form.LB->ItemIndex(), 0);

    // A day's double click opens nothing; a change's double click and "View record" open its report.
    EXPECT_EQ(Opened([&] { ClickRow(form.eDates, 1, true); }), "");
    EXPECT_EQ(Opened([&] { ClickRow(form.LB, 1, true); }), "Audit Record");
    EXPECT_EQ(Opened([&] { form.ViewRecord->Click(); }), "Audit Record");

    // Up from Lessons with the keyboard: Pupils and its own days.
    form.eFolders->SetFocus();
    SimulateKey(form.eFolders, VK_UP);
    EXPECT_EQ(form.eFolders->ItemIndex(), 1);
    EXPECT_GT(form.eDates->Items()->Count(), 0);
    EXPECT_EQ(form.LB->Items()->Count(), form.Lines.Count());

    // Expenses were never edited: no days, no changes, and "View record" has nothing to open.
    ClickRow(form.eFolders, 7);
    EXPECT_EQ(form.eDates->Items()->Count(), 0);
    EXPECT_EQ(form.LB->Items()->Count(), 0);
    EXPECT_EQ(Opened([&] { form.ViewRecord->Click(); }), "");
}

} // namespace
} // namespace admin_test
