// The instructor's "Diary started on" box on a real diary, typed into with keys: the box shows the mask of
// the date it takes, with a year of four digits also where the short date format shows two, reads a typed
// date as the checked date editors do, and a refusal names the form to type.

#include "data/dm_tabfun.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "platform/rtl/format_settings.h"

namespace people_test {
namespace {

class ProfileDates : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        OpenDiaryWithBob();
        fShortDateFormat = FormatSettings().ShortDateFormat;
    }
    void TearDown() override {
        FormatSettings().ShortDateFormat = fShortDateFormat;
        InitDateFormat();
        TPeopleTest::TearDown();
    }

private:
    AnsiString fShortDateFormat;
};

TEST_F(ProfileDates, DiaryStartedOnShowsItsMaskAndReadsTypedDates) {
    struct Case {
        const char* shortDateFormat;
        const char* typed;
        const char* shown;  // the box's text after the keys
        const char* stored; // the field's text after saving; nullptr when refused
    } cases[] = {
        {"dd/mm/yyyy", "01 Dec 2026", "01/20/26__", nullptr},
        {"dd/mm/yyyy", "01/12/2026", "01/12/2026", "01/12/2026"},
        {"dd/mm/yyyy", "31/02/2026", "31/02/2026", nullptr},
        {"dd/mm/yyyy", "01122026", "01/12/2026", "01/12/2026"},
        {"dd/mm/yy", "01 Dec 2026", "01/20/26__", nullptr},
        {"dd/mm/yy", "01/12/2026", "01/12/2026", "01/12/2026"},
        {"dd/mm/yy", "31/02/2026", "31/02/2026", nullptr},
    };
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    TDataSet* ds = TbOvu->DataSet();
    TField* field = ds->FieldByName("StaDate");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shortDateFormat) + " '" + c.typed + "'");
        FormatSettings().ShortDateFormat = c.shortDateFormat;
        InitDateFormat();
        field->SetEditMask(GetDateEditMask());
        const AnsiString before = field->AsString();
        std::unique_ptr<TFProfileOvu> profile(new TFProfileOvu(DM));
        profile->Show();
        profile->Folio1->MovePages(3);
        ProcessPendingEvents();
        auto* edit = dynamic_cast<TfcDbEditScroll*>(profile->FindComponent("eStaDate"));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->Visible());
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        // The empty box shows the mask of a year of four digits.
        EXPECT_EQ(edit->EditText(), "__/__/____");
        edit->SetCursor(0);
        SimulateText(edit, c.typed);
        EXPECT_EQ(edit->EditText(), c.shown);
        const unsigned refusals = ValueRefusals;
        const bool saved = profile->SaveChanges(false);
        EXPECT_EQ(saved, c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(field->AsString(), c.stored);
            EXPECT_EQ(ValueRefusals, refusals);
        } else {
            EXPECT_EQ(ValueRefusals, refusals + 1);
            ASSERT_NE(ErrHint, nullptr);
            EXPECT_TRUE(ErrHint->ErrShowing());
            EXPECT_EQ(ErrHint->HintText(), "Invalid value for the field Diary started on\r"
                                           "The text typed is not a valid date\rType the date as DD MM YYYY");
            ErrHint->HideHint();
            ds->Cancel();
            EXPECT_EQ(field->AsString(), before);
        }
    }
}

// A stored date comes into the box whole where the short date format shows the year with two digits: the
// box shows "01/12/2026" and the profile saves it unchanged.
TEST_F(ProfileDates, AStoredDateFillsTheMaskWithItsWholeYear) {
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    TDataSet* ds = TbOvu->DataSet();
    TField* field = ds->FieldByName("StaDate");
    ds->Edit();
    field->SetAsDateTime(EncodeDate(2026, 12, 1));
    ds->Post();
    FormatSettings().ShortDateFormat = "dd/mm/yy";
    InitDateFormat();
    field->SetEditMask(GetDateEditMask());
    std::unique_ptr<TFProfileOvu> profile(new TFProfileOvu(DM));
    profile->Show();
    profile->Folio1->MovePages(3);
    ProcessPendingEvents();
    auto* edit = dynamic_cast<TfcDbEditScroll*>(profile->FindComponent("eStaDate"));
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    ProcessPendingEvents();
    EXPECT_EQ(edit->EditText(), "01/12/2026");
    const unsigned refusals = ValueRefusals;
    EXPECT_TRUE(profile->SaveChanges(false));
    EXPECT_EQ(ValueRefusals, refusals);
    EXPECT_EQ(field->AsDateTime(), EncodeDate(2026, 12, 1));
}

} // namespace
} // namespace people_test
