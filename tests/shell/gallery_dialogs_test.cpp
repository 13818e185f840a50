/*
 * Opens the shell's dialogs one after another with sample data and saves a picture of each under a
 * fixed name. Modal dialogs go through Shoot, which takes the call that opens the dialog and,
 * optionally, a step that prepares its form; the year calendar and the plain form are shown
 * modelessly, so their tests pump events and grab the control themselves. Tests that depend on the
 * date fix the clock first, and TearDown restores it. Few results are asserted, so the pictures
 * are the main output.
 */
#include "shell_fixture.h"

#include <functional>

#include "dialog_helpers.h"
#include "face/fcctrl_lists.h"
#include "face/picture.h"
#include "platform/rtl/dateutils.h"
#include "shell/basenoprint.h"
#include "shell/cc_logon.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_period.h"
#include "shell/dlg_status.h"

namespace {

class DialogGallery : public ShellTest {
protected:
    void TearDown() override {
        SetClock(nullptr);
        ShellTest::TearDown();
    }
    std::unique_ptr<TBitmap> Shoot(const char* name, const std::function<void()>& run,
                                   const std::function<void(TCustomForm*)>& prepare = nullptr) {
        return ShootDialog(name, run, prepare);
    }
};

TEST_F(DialogGallery, InputDialogs) {
    AnsiString text = "Smith";
    // 540 minutes after midnight is 09:00. The limits 0 and 1439 passed to InputHMTime below span
    // one day, 00:00 to 23:59.
    int number = 4, minutes = 540;
    Currency money(25);
    auto shot = Shoot("input-string", [&] { InputString(text, "Rename user|New name:"); });
    // The heading bar runs across the top in the header face.
    EXPECT_FALSE(picture::InkBox(*shot, Rect(0, 0, shot->Width(), 33), THEME->FormHeader->Pen()->Color(), 8).IsEmpty());
    Shoot("input-filter", [&] { InputFilter(text, "Pupil filter|Surname:"); });
    Shoot("input-number", [&] { InputNumber(number, "Number of copies|Copies:", "", true, 10, 1); });
    Shoot("input-time", [&] { InputHMTime(minutes, "Lesson start", "", 1439, 0); });
    Shoot("input-money", [&] { InputMoney(money, "Lesson fee", "", true, 100, 0); });
}

TEST_F(DialogGallery, ChoosersAndEditors) {
    // A fixed clock keeps today's date in the pictures the same on every run.
    SetClock([] { return EncodeDateTime(2024, 1, 14, 10, 0, 0, 0); });
    TPeriod p{EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)};
    Shoot("select-period", [&] { SelectPeriod(p, "", "", "All records"); });
    TStringList lines;
    lines.SetText("Cash\r\nCheque\r\nCredit Card\r\nDebit Card\r\nPayPal\r\nVoucher\r\n");
    bool sorted = false;
    // Index 2 is the third line, "Credit Card", selected so that the picture shows a marked row.
    Shoot("edit-strings", [&] { EditStrings(lines, 30, sorted); },
          [](TCustomForm* f) { dynamic_cast<TFEditStrings*>(f)->LB->SetSelected(2, true); });
    char letter = 'A';
    Shoot("select-alpha", [&] { SelectAlpha(letter); });
    TColor color = 0x808080;
    Shoot("select-color", [&] { SelectColor(color); });
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(11);
    Shoot("select-font", [&] { SelectFont(&font, 0, 0, false, clWhite); });
    TFontDlg styles(nullptr);
    styles.SetResTemplate(fdtStyleOnly);
    styles.SetAlignment(pnCenter);
    Shoot("select-font-styles", [&] { styles.Execute(); });
}

TEST_F(DialogGallery, LogOnAndUsers) {
    Installation.UserName1 = "Owner";
    DbUsers->LoadFromFile();
    DbUsers->Add(TDbUsers::FormatUser("Mary Smith", "m", ulOperator));
    DbUsers->Add(TDbUsers::FormatUser("Ann Lee", "a", ulView));
    DbUsers->SaveToFile();
    Shoot("logon-free", [] { StoyKtoIdet(); });
    // The same call is pictured before and after this switch, so the free-access shot has to come
    // first.
    DbUsers->FreeAccess = false;
    Shoot("logon", [] { StoyKtoIdet(); });
    AnsiString host = "server1", user = "admin", password;
    Shoot("logon-server", [&] { StoyKtoIdet(host, user, password); });
    Shoot("edit-users", [] { EditDbUsers(); });
    // Makes Mary Smith the current user before the password dialog opens; her name and password
    // must match the entry added above.
    DbUsers->SetUser("Mary Smith", "m", false);
    Shoot("change-password", [] { ChangeSlovo(); });
}

TEST_F(DialogGallery, WindowsAndReports) {
    SetClock([] { return EncodeDateTime(2024, 5, 20, 10, 0, 0, 0); });
    // This call returns while the calendar stays open, so the window is looked up afterwards and
    // has to paint before it is grabbed.
    YearCalendar(NullDate, nullptr, nullptr);
    TFYearCalendar* calendar = FindYearCalendar();
    ASSERT_NE(calendar, nullptr);
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(calendar), "year-calendar");
    // Closed and its events processed before the next dialog opens, so the calendar is out of the
    // way of the later pictures.
    calendar->Close();
    ProcessPendingEvents();

    TStringList lines;
    lines.SetText("Theme errors\r\n[Error: FACE-12] Bitmap 'Btn97x33.bmp' not found\r\n");
    Shoot("memo-report", [&] { MemoReport("Errors", lines, ""); });

    // A local form although Application is its owner: it is destroyed at the end of the test,
    // before the owner could free it.
    TFBaseNoPrint form(Application, 2);
    form.Head1->SetCaption("Diary options");
    form.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&form), "base-noprint");
}

} // namespace
