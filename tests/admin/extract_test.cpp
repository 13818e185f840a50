// Extract Records on a diary with two instructors: the new diary beside the open one holds exactly the
// chosen instructor's rows, each pupil and invoice once, within the period; the open diary stays open.

#include "admin/extract.h"
#include "admin_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

class TExtractTest : public TAdminTest {
protected:
    void SetUp() override {
        TAdminTest::SetUp();
        // Cat (8) teaches Ben once; Ben's second lesson with Bob names the invoice too.
        TBooking b = Request(Ben, 600, 60, kMonday + 2);
        b.OvuID = 8;
        ASSERT_TRUE(TbLsn->BookLesson(b)) << LastJixError;
        CatLesson = b.LsnSID;
    }
    // The keys of a table of the diary in that folder, sorted.
    static std::vector<std::string> Keys(const AnsiString& folder, const char* table, const char* field = "SID") {
        std::unique_ptr<TVANTORTable> t(Dat::TableCreate(nullptr, dtVANTOR));
        t->SetDatabaseName(folder);
        t->SetTableName(table);
        t->Open();
        std::vector<std::string> keys;
        for (t->First(); !t->Eof(); t->Next()) keys.push_back(std::string(t->FieldByName(field)->AsString()));
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static std::vector<std::string> Sorted(std::vector<AnsiString> keys) {
        std::vector<std::string> out(keys.begin(), keys.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Types the text into the edit as a user does: the old text selected and deleted first.
    static void Type(TfcDbEditScroll* edit, const char* text) {
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        if (edit->IsMasked()) edit->SetCursor(0);
        SimulateText(edit, text);
    }
    AnsiString CatLesson;
};

TEST_F(TExtractTest, OneInstructorWithoutAPeriod) {
    // A picture named by Bob's row but missing on disk is skipped without an error.
    TbOvu->LocateOvuID(7);
    TbOvu->Edit(true);
    TbOvu->DataSet()->FieldByName("Img")->SetAsString("png");
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(7);
    auto form = std::make_unique<TFExtractRecords>(Main);
    form->BtnOKClick(form->BtnOK);
    EXPECT_EQ(form->ErrorCount, 0);
    const AnsiString folder = form->NewDiaryDir;
    EXPECT_EQ(GetDbFold(DelSlash(folder)), "Bob Baker (2024-06-03)");
    EXPECT_TRUE(Boxes.Has("Operation complete with 0 error(s)"));
    EXPECT_EQ(Keys(folder, "Instructors", "OvuID"), std::vector<std::string>{"7"});
    EXPECT_EQ(Keys(folder, "Lessons"), Sorted(Lessons));
    EXPECT_EQ(Keys(folder, "Groups", "LsnSID"), Sorted(Lessons));
    // Amy has two lessons with Bob, Ben one: each copied once.
    EXPECT_EQ(Keys(folder, "Pupils"), Sorted({Amy, Ben}));
    EXPECT_TRUE(Keys(folder, "Memo").empty());
    EXPECT_EQ(form->Lsnrec->Caption(), "3 records extracted");
    EXPECT_EQ(form->Puprec->Caption(), "2 records extracted");
    form.reset();
    // The open diary is the same one, still open.
    EXPECT_EQ(SESN->GetDiaryName(), "Ann");
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());

    // A second extraction the same day: "(2)".
    TFExtractRecords again(Main);
    again.BtnOKClick(again.BtnOK);
    EXPECT_EQ(GetDbFold(DelSlash(again.NewDiaryDir)), "Bob Baker (2024-06-03)(2)");
}

// Enter on Extract extracts; Extract is off meanwhile and Exit (Cancel then) holds the focus, but once the
// extraction is done Extract has it back: the next Enter extracts again, it never closes the window.
TEST_F(TExtractTest, EnterAfterAnExtractionIsExtractAgain) {
    TbOvu->SelectInstructor(7);
    TFExtractRecords form(Main);
    form.Show();
    ProcessPendingEvents();
    form.BtnOK->SetFocus();
    ProcessPendingEvents();
    SimulateKey(form.BtnOK, VK_RETURN);
    ProcessPendingEvents();
    EXPECT_TRUE(Boxes.Has("Operation complete with 0 error(s)"));
    const AnsiString first = form.NewDiaryDir;
    EXPECT_EQ(form.ActiveControl(), form.BtnOK);
    Boxes.Shown.clear();
    auto* focused = dynamic_cast<TWinControl*>(form.ActiveControl());
    ASSERT_NE(focused, nullptr);
    SimulateKey(focused, VK_RETURN);
    ProcessPendingEvents();
    EXPECT_TRUE(Boxes.Has("Operation complete with 0 error(s)")) << "the second Enter did not extract";
    EXPECT_NE(form.NewDiaryDir, first);
    EXPECT_TRUE(form.Visible());
}

TEST_F(TExtractTest, PeriodsAndAllInstructors) {
    struct Case {
        const char* from;
        const char* till;
        int radio;
        std::vector<AnsiString> lessons;
    } cases[] = {
        {"11/06/2024", "", 3, {}},                // from the 11th on: Bob's 11th and 17th
        {"10/06/2024", "12/06/2024", 1, {}},      // everybody, 10th to 12th: Bob's 10th and 11th, Cat's 12th
    };
    cases[0].lessons = {Lessons[1], Lessons[2]};
    cases[1].lessons = {Lessons[0], Lessons[1], CatLesson};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TbOvu->SelectInstructor(7);
        TFExtractRecords form(Main);
        form.rOvu_All->SetRadioIndex(c.radio);
        if (c.radio == 1) form.rOvu_AllClick(form.rOvu_All);
        form.SetPeriod(c.from, c.till);
        form.BtnOKClick(form.BtnOK);
        EXPECT_EQ(Keys(form.NewDiaryDir, "Lessons"), Sorted(c.lessons));
    }
}

TEST_F(TExtractTest, AnInvalidPeriodCreatesNothing) {
    const std::vector<std::string> before = Folders(PathDatabase);
    TFExtractRecords form(Main);
    form.SetPeriod("12/06/2024", "10/06/2024");
    form.BtnOKClick(form.BtnOK);
    EXPECT_TRUE(Boxes.Has("Invalid Period"));
    EXPECT_EQ(Folders(PathDatabase), before);
    EXPECT_TRUE(form.Stopped);
}

// A date of the period that cannot be read is refused by its edit, with the reason under it and the focus
// back in it, and nothing is extracted: never the instructor's whole history for a typo.
TEST_F(TExtractTest, AnUnreadableDateIsRefusedAndExtractsNothing) {
    const std::vector<std::string> before = Folders(PathDatabase);
    TbOvu->SelectInstructor(7);
    struct Case {
        bool from;
        const char* typed;
    } cases[] = {{true, "31/02/2024"}, {true, "11/06/20"}, {true, "1"}, {false, "32/06/2024"}, {false, "29/02/2023"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TFExtractRecords form(Main);
        form.Show();
        TfcDbEditScroll* edit = c.from ? form.eFrom : form.eTill;
        Type(edit, c.typed);
        Boxes.Shown.clear();
        const unsigned refusals = ValueRefusals;
        form.BtnOKClick(form.BtnOK);
        EXPECT_EQ(ValueRefusals, refusals + 1);
        EXPECT_TRUE(edit->Focused());
        ASSERT_NE(ErrHint, nullptr);
        EXPECT_TRUE(ErrHint->ErrShowing());
        EXPECT_NE(ErrHint->HintText().find(c.from ? "From" : "Till"), AnsiString::npos) << ErrHint->HintText();
        ErrHint->HideHint();
        EXPECT_FALSE(Boxes.Has("Operation complete"));
        EXPECT_TRUE(form.NewDiaryDir.empty());
        EXPECT_EQ(Folders(PathDatabase), before);
        EXPECT_TRUE(form.Stopped);
    }
    // Letters are not taken by the date's mask: the box stays empty, which asks for no period.
    TFExtractRecords form(Main);
    form.Show();
    Type(form.eFrom, "abc");
    EXPECT_TRUE(form.eFrom->IsValueEmpty()) << form.eFrom->Text();
}

} // namespace
} // namespace admin_test
