// The diary preferences dialog on a real diary and header: the values it opens with, the look changed
// live and stored by OK or put back by Cancel, the date, first-day and currency settings it writes, and
// the refusal to store the look for a user without edit rights.

#include "../face/picture.h"
#include "diary/diary_header.h"
#include "diary/diarypref.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/ini.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "real_diary_fixture.h"
#include "shell/cc_users.h"

namespace diary_test {
namespace {

class Preferences : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        fSavedGlobal = Global;
        fSavedFormats = FormatSettings();
    }
    void TearDown() override {
        Global = fSavedGlobal;
        FormatSettings() = fSavedFormats;
        TRealDiaryTest::TearDown();
    }
    // The next dialog runs the action, then OK unless the action closed it.
    static void Answer(std::function<void(TFPref*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFPref*>(form);
            ASSERT_NE(dialog, nullptr) << form->Name();
            action(dialog);
            if (dialog->ModalResult() == mrNone) dialog->BtnOK->Click();
        });
    }
    static void Cancel(TFPref* dialog) { dialog->CancelBtn->Click(); }
    static void Pick(TComboBox* box, int index) {
        box->SetItemIndex(index);
        if (box->OnChange) box->OnChange(box);
    }
    static void Type(TfcEdit* edit, const AnsiString& text) {
        edit->SetText(text);
        if (edit->OnChange) edit->OnChange(edit);
    }
    // A number box typed into as a user does: on its page, everything selected, the text, then Tab.
    static void Keys(TFPref* dialog, TfcDbEditScroll* box, const AnsiString& text, Word leave = VK_TAB) {
        dialog->Folio1->SetPageNumber(box->Tag());
        ProcessPendingEvents();
        box->SetFocus();
        SimulateKey(box, 'A', ssCtrl);
        if (text.empty())
            SimulateKey(box, VK_DELETE);
        else
            SimulateText(box, text);
        if (leave) SimulateKey(box, leave);
        ProcessPendingEvents();
    }
    static void ClickLink(TFPref* dialog, const char* name, TColor answer) {
        AnswerNextDialog([answer](TCommonDialog* d) {
            static_cast<TColorDialog*>(d)->SetColor(answer);
            return true;
        });
        auto* link = dynamic_cast<TControl*>(dialog->FindComponent(name));
        ASSERT_NE(link, nullptr) << name;
        link->OnClick(link);
    }

    TGlobal fSavedGlobal;
    TFormatSettings fSavedFormats;
};

TEST_F(Preferences, OpensOnTheLiveValuesAndShowsEveryPage) {
    TDiary* grid = Main->Grid;
    grid->WRowHeight(24);
    grid->WTimeInterval(30);
    Main->Header->WDayFmt("dddd");
    Global.FirstDayOfWeek = 7;
    Global.CurrSym = 4;
    Answer([this](TFPref* dialog) {
        EXPECT_EQ(dialog->Caption(), "Preferences");
        EXPECT_EQ(dialog->Folio1->PageNumber(), 2);
        EXPECT_EQ(dialog->cbFirstDay->ItemIndex(), 7);
        EXPECT_EQ(dialog->cbHeadDayFmt->ItemIndex(), 1);
        EXPECT_EQ(dialog->cbHeadDateFmt->Items()->Strings(dialog->cbHeadDateFmt->ItemIndex()),
                  Main->Header->DateFmt());
        EXPECT_EQ(dialog->eRowHeight->Text(), "24");
        EXPECT_EQ(dialog->cbTimeInterval->ItemIndex(), 3);
        EXPECT_EQ(dialog->rCurrency[0]->GetRadioIndex(), 4);
        // The Windows radio shows the program's start symbol.
        EXPECT_EQ(dialog->rCurrency[0]->Caption(), "\xA3");
        const char* names[5] = {"diary_pref_header", "diary_pref_date", "diary_pref_currency", "diary_pref_grid",
                                "diary_pref_booking"};
        for (int page = 0; page < 5; ++page) {
            dialog->Folio1->SetPageNumber(page);
            ProcessPendingEvents();
            picture::SaveGallery(*GrabControl(dialog), names[page]);
        }
        Cancel(dialog);
    });
    EditPreferences(grid, 2);
}

TEST_F(Preferences, OkStoresTheLookAndCancelPutsItBack) {
    TDiary* grid = Main->Grid;
    TDiaryHeader* header = Main->Header;
    grid->AutoOptions(false, true);
    header->AutoOptions(false, true);
    const TColor headBk = grid->LsnHeadBk, cross = grid->CancelledCross, weekend = header->WeekendCl();
    const int rows = grid->RowHeight();
    // Cancel: the live changes are seen while the dialog is open, then undone.
    Answer([&](TFPref* dialog) {
        dialog->Folio1->SetPageNumber(4);
        ClickLink(dialog, "lnkLsnHeadBk", 0x00123456);
        EXPECT_EQ(grid->LsnHeadBk, TColor(0x00123456));
        ClickLink(dialog, "lnkCancelled", 0x00654321);
        ClickLink(dialog, "lnkWeekend", 0x00010203);
        EXPECT_EQ(header->WeekendCl(), TColor(0x00010203));
        Keys(dialog, dialog->eRowHeight, "40");
        EXPECT_EQ(grid->RowHeight(), 40);
        Cancel(dialog);
    });
    EditPreferences(grid, 0);
    EXPECT_EQ(grid->LsnHeadBk, headBk);
    EXPECT_EQ(grid->CancelledCross, cross);
    EXPECT_EQ(header->WeekendCl(), weekend);
    EXPECT_EQ(grid->RowHeight(), rows);
    // A colour dialog closed without a choice keeps the colour; OK stores what changed.
    Answer([&](TFPref* dialog) {
        AnswerNextDialog([](TCommonDialog* d) {
            static_cast<TColorDialog*>(d)->SetColor(0x00FFFFFF);
            return false;
        });
        auto* link = dynamic_cast<TControl*>(dialog->FindComponent("lnkLsnHeadTx"));
        link->OnClick(link);
        ClickLink(dialog, "lnkLsnHeadBk", 0x00123456);
        ClickLink(dialog, "lnkWeekend", 0x00010203);
        Keys(dialog, dialog->eRowHeight, "40");
    });
    const TColor text = grid->LsnHeadTx;
    EditPreferences(grid, 4);
    EXPECT_EQ(grid->LsnHeadTx, text);
    grid->AutoOptions(true, false);
    header->AutoOptions(true, false);
    EXPECT_EQ(grid->LsnHeadBk, TColor(0x00123456));
    EXPECT_EQ(header->WeekendCl(), TColor(0x00010203));
    EXPECT_EQ(grid->RowHeight(), 40);
}

TEST_F(Preferences, ANumberBoxThatIsNoNumberInItsRangeStopsOkOnItsPage) {
    TDiary* grid = Main->Grid;
    grid->WRowHeight(24);
    grid->WLsnHeadHeight(20);
    grid->AutoOptions(false, true);
    struct TCase {
        const char* Box;
        const char* Text;
        int Page;
        const char* Reason; // shown under the box
    };
    const TCase cases[] = {
        {"eRowHeight", "9.5", 3, "Invalid value for the field Row height\r'9.5' is not a whole number"},
        {"eRowHeight", "9", 3, "Invalid value for the field Row height\rThe allowed range is 10 to 100"},
        {"eRowHeight", "9999", 3, "Invalid value for the field Row height\rThe allowed range is 10 to 100"},
        {"eRowHeight", "", 3, "Field 'Row height' must have a value"},
        {"eRowHeight", "12,5", 3, "Invalid value for the field Row height\r'12,5' is not a whole number"},
        {"eTimeColWidth", "101", 3, "Invalid value for the field Time column width\rThe allowed range is 0 to 100"},
        {"eWheelScroll", "-501", 3, "Invalid value for the field Mouse wheel scroll\rThe allowed range is -500 to 500"},
        {"eLsnHeadHeight", "15", 4, "Invalid value for the field Lesson header height\rThe allowed range is 16 to 100"},
        {"eLsnHeadHeight", "", 4, "Field 'Lesson header height' must have a value"},
        // Letters are not typed into a number box: what is left of the text is read.
        {"eLsnHeadHeight", "x7", 4, "Invalid value for the field Lesson header height\rThe allowed range is 16 to 100"}};
    for (const TCase& c : cases)
        for (const Word leave : {Word(VK_TAB), Word(0)}) {
            SCOPED_TRACE(std::string(c.Box) + " \"" + c.Text + "\"" + (leave ? " Tab" : " OK"));
            Answer([&](TFPref* dialog) {
                Keys(dialog, dialog->eRowHeight, "40");
                EXPECT_EQ(grid->RowHeight(), 40);
                dialog->Folio1->SetPageNumber(0);
                auto* box = dynamic_cast<TfcDbEditScroll*>(dialog->FindComponent(c.Box));
                ASSERT_NE(box, nullptr);
                // Typed key by key: the diary shows no number on the way ("99" of "9999") nor the refused one.
                const unsigned refusals = ValueRefusals;
                Keys(dialog, box, c.Text, leave);
                EXPECT_EQ(grid->RowHeight(), 40);
                EXPECT_EQ(grid->LsnHeadHeight(), 20);
                if (leave) {
                    // Left with Tab: refused at once, the reason with the range under the box.
                    EXPECT_GT(ValueRefusals, refusals);
                    EXPECT_TRUE(box->Focused());
                    EXPECT_TRUE(ErrHint->ErrShowing());
                    EXPECT_EQ(ErrHint->HintText(), c.Reason);
                    ErrHint->HideHint();
                    dialog->Folio1->SetPageNumber(0);
                }
                const unsigned beforeOk = ValueRefusals;
                // OK pressed with the mouse, and what the press leaves queued run, as on a desktop.
                SimulateClick(dialog->BtnOK, 4, 4);
                ProcessPendingEvents();
                EXPECT_EQ(dialog->ModalResult(), mrNone) << "OK closed the dialog";
                EXPECT_GT(ValueRefusals, beforeOk);
                EXPECT_EQ(dialog->Folio1->PageNumber(), c.Page);
                EXPECT_TRUE(box->Focused());
                EXPECT_TRUE(ErrHint->ErrShowing()) << "the reason is not shown under the box";
                EXPECT_EQ(ErrHint->HintText(), c.Reason);
                ErrHint->HideHint();
                EXPECT_EQ(grid->RowHeight(), 40);
                EXPECT_EQ(grid->LsnHeadHeight(), 20);
                Cancel(dialog);
            });
            EditPreferences(grid, 0);
            // Nothing was stored.
            grid->AutoOptions(true, false);
            EXPECT_EQ(grid->RowHeight(), 24);
            EXPECT_EQ(grid->LsnHeadHeight(), 20);
        }
    // Numbers in range are taken: the diary shows them as each box is left, and OK stores them.
    Answer([&](TFPref* dialog) {
        Keys(dialog, dialog->eWheelScroll, "-500");
        EXPECT_EQ(grid->WheelScroll(), -500);
        Keys(dialog, dialog->eLsnHeadHeight, "100", 0);
    });
    EditPreferences(grid, 0);
    grid->AutoOptions(true, false);
    EXPECT_EQ(grid->WheelScroll(), -500);
    EXPECT_EQ(grid->LsnHeadHeight(), 100);
}

TEST_F(Preferences, DateFirstDayAndCurrencyAreAppliedAndStored) {
    TDiary* grid = Main->Grid;
    Global.WODF = 1;
    Answer([](TFPref* dialog) {
        Pick(dialog->cbFirstDay, 7);
        Pick(dialog->cbShortDate, 2);
        Type(dialog->eDateSep, "");
        // Applied at once: an empty separator is "/".
        EXPECT_EQ(FormatSettings().DateSeparator, '/');
        EXPECT_EQ(Global.DateFormats[0], "yyyy/mm/dd");
        Type(dialog->eDateSep, "-");
        EXPECT_EQ(Global.DateFormats[0], "yyyy-mm-dd");
        EXPECT_TRUE(dialog->cbShortDate->Enabled());
        dialog->rCurrency[0]->SetRadioIndex(4);
        dialog->rExport[0]->SetRadioIndex(1);
    });
    EditPreferences(grid, 1);
    EXPECT_EQ(Global.FirstDayOfWeek, 7);
    EXPECT_EQ(Lif->rInt("user", "FirstDayOfWeek", -1), 7);
    EXPECT_EQ(Nif->rInt("user", "DateSep", 0), '-');
    EXPECT_EQ(Nif->rInt("user", "WODF", -1), 1);
    EXPECT_EQ(Nif->rInt("user", "SDateOrder", -1), 2);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "YYYY-MM-DD");
    EXPECT_EQ(FormatSettings().CurrencyString, "\xA5");
    EXPECT_EQ(Nif->rInt("user", "CurrSym", -1), 4);
    EXPECT_EQ(Nif->rInt("user", "CurrExport", -1), 1);
    // The week starts on the locale's first day at once.
    EXPECT_EQ(DayOfTheWeek(grid->WeekStart()), GetLocaleFirstDayOfWeek() + 1);

    // "Windows settings": the date controls are disabled, the system formats are the start ones, the
    // display formats still rebuilt; Cancel puts back the formats of the opening.
    Answer([grid](TFPref* dialog) {
        Pick(dialog->cbWODF, 0);
        EXPECT_FALSE(dialog->cbShortDate->Enabled());
        EXPECT_FALSE(dialog->eDateSep->Enabled());
        EXPECT_EQ(FormatSettings().ShortDateFormat, TFormatSettings::EnglishGB().ShortDateFormat);
        EXPECT_EQ(Global.DateFormats[0], "dd/mm/yyyy");
        dialog->rCurrency[0]->SetRadioIndex(0);
        Pick(dialog->cbFirstDay, 2);
        EXPECT_EQ(DayOfTheWeek(grid->WeekStart()), 3); // Wednesday
        Cancel(dialog);
    });
    EditPreferences(grid, 1);
    // Cancel puts back every choice the lists applied at once.
    EXPECT_EQ(Global.WODF, 1);
    EXPECT_EQ(Global.FirstDayOfWeek, 7);
    EXPECT_EQ(Global.DateFormats[0], "yyyy-mm-dd");
    EXPECT_EQ(DayOfTheWeek(grid->WeekStart()), GetLocaleFirstDayOfWeek() + 1);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "YYYY-MM-DD");
    EXPECT_EQ(FormatSettings().DateSeparator, '-');
    EXPECT_EQ(FormatSettings().CurrencyString, "\xA5");
}

TEST_F(Preferences, AUserWithoutEditRightsKeepsTheStoredLookButStoresTheCurrency) {
    TDiary* grid = Main->Grid;
    grid->AutoOptions(false, true);
    const TColor stored = grid->LsnHeadBk;
    ASSERT_NE(DbUsers, nullptr);
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    Answer([&](TFPref* dialog) {
        ClickLink(dialog, "lnkLsnHeadBk", 0x00123456);
        dialog->rCurrency[0]->SetRadioIndex(1);
    });
    EditPreferences(grid, 4);
    DbUsers->FreeAccess = true;
    DbUsers->CurrentLevel = ulAdmin;
    EXPECT_EQ(Nif->rInt("user", "CurrSym", -1), 1);
    EXPECT_EQ(FormatSettings().CurrencyString, "$");
    grid->AutoOptions(true, false);
    EXPECT_EQ(grid->LsnHeadBk, stored);
}

} // namespace
} // namespace diary_test
