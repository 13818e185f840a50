// The Payments, Tools and Settings menus: invoices and refunds of the command pupil or the selected
// lesson, the finance windows, the catalogues, images and reports, the year calendar and the option
// dialogs.

#include "face/fcmenu.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "shell/diary_seam.h"
#include "shell/dlg_options.h"
#include "shell/dlg_period.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"
#include "shell/sesn_seam.h"

// Resolves the pupil or lesson a command is about and then hands the work to the neighbour
// modules. Pupil commands ask GetSenderPupilSID and stop on an empty key. Lesson commands take the
// selected cell's lesson from ChosenLesson and must pass CheckLessonForInvoice before group item 0
// is read. The progress report is deferred instead: its request waits in this global until a
// posted message is handled.
AnsiString ProgressReportRequest;

void TFMain::TOPMENU_PaymentsClick(TObject*) {
    const bool open = DmNeighbour().IsDiaryOpen();
    MainMenu1->EnabMenuItems(TOPMENU_Payments, "db", open);
    // The check mark is read from the option whenever the menu opens, so BackdateInvoice1Click
    // need not touch it. The leading :: selects the global option, because the menu item has the
    // same name.
    BackdateInvoice1->SetChecked(GetAPLO(::BackdateInvoice1));
    TCell* cell = DiaryNeighbour().RSelected();
    // The cell can be null, so it is tested before CellHasBooking receives it.
    const bool booked = open && cell && DiaryNeighbour().CellHasBooking(cell);
    // Set after EnabMenuItems, so that this narrower condition has the last word on both items.
    InvoiceThis1->SetEnabled(booked);
    RefundThis1->SetEnabled(booked);
}

void TFMain::MToolsClick(TObject*) {
    MainMenu1->EnabMenuItems(MTools, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::MSettings1Click(TObject*) {
    MainMenu1->EnabMenuItems(MSettings1, "db", DmNeighbour().IsDiaryOpen());
}

// ---- Payments ----

void TFMain::NewInvoice1Click(TObject* sender) {
    if (!CheckPupilsExist()) return;
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (pupil.empty()) return;
    const AnsiString invoice = MoneyNeighbour().NewInvoice(pupil);
    // Without this test an empty key would make the same call as Invoices1Click, ShowInvoice("").
    if (!invoice.empty()) MoneyNeighbour().ShowInvoice(invoice);
}

void TFMain::Invoices1Click(TObject* sender) {
    if (!CheckPupilsExist()) return;
    if (SesnNeighbour().IsEmpty(tbInv)) {
        Exclaim("Invoices list is empty");
        // The sender is passed on because the pupil for the new invoice depends on where the
        // command was given.
        NewInvoice1Click(sender);
        return;
    }
    MoneyNeighbour().ShowInvoice("");
}

void TFMain::PupilsInvoices1Click(TObject* sender) {
    if (!CheckPupilsExist()) return;
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (!pupil.empty()) MoneyNeighbour().ShowPupilInvoices(pupil, 1);
}

// True lets the callers use group item 0 as the lesson's one pupil; the refusals give the user a
// message first.
bool TFMain::CheckLessonForInvoice(TLesson* lesson) {
    if (!lesson) {
        Exclaim("Please select a lesson");
        return false;
    }
    const int pupils = DiaryNeighbour().GroupCount(lesson);
    if (pupils > 1) {
        Inform(Format("There are %d pupils in the lesson group\rPlease edit one at a time", {pupils}));
        // With 3 pupils the user reads "There are 3 pupils", the cell opens for editing them
        // singly, and the invoice command ends here.
        DiaryNeighbour().OpenCell();
        return false;
    }
    if (pupils == 0) {
        Exclaim("The lesson contains empty pupils list");
        return false;
    }
    return true;
}

namespace {

// The selected cell's lesson, of a double booking the member the user picks.
TLesson* ChosenLesson() {
    TCell* cell = DiaryNeighbour().RSelected();
    // A null result goes to the callers untested, since CheckLessonForInvoice turns it into a
    // message.
    return cell ? DiaryNeighbour().IfDblBookGetDblLesson(cell) : nullptr;
}

} // namespace

void TFMain::InvoiceThis1Click(TObject*) {
    TLesson* lesson = ChosenLesson();
    if (CheckLessonForInvoice(lesson))
        DmNeighbour().InvoiceLesson(lesson, DiaryNeighbour().GroupItemGrpSID(lesson, 0));
}

void TFMain::RefundThis1Click(TObject*) {
    TLesson* lesson = ChosenLesson();
    if (CheckLessonForInvoice(lesson))
        DmNeighbour().RefundLessonInvoice(lesson, DiaryNeighbour().GroupItemGrpSID(lesson, 0));
}

void TFMain::BackdateInvoice1Click(TObject*) {
    SetAPLO(::BackdateInvoice1, !GetAPLO(::BackdateInvoice1));
    SaveAPLO();
}

// ---- Tools ----

void TFMain::BalanceSheet1Click(TObject* sender) {
    if (!CheckPupilsExist()) return;
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (!pupil.empty()) ReportsNeighbour().ShowBalanceSheet(pupil, 0);
}

void TFMain::ProgressReport1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (pupil.empty()) return;
    // The report opens once the menu has closed.
    ProgressReportRequest = pupil + "|";
    // PostMessage returns before the message is handled, so the request must be stored first.
    PostMessage(Handle(), UM_SHOWWINDOW, 1, 0);
}

void TFMain::Marketing1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    if (!pupil.empty()) PeopleNeighbour().ShowPupilProfile(pupil, 5);
}

void TFMain::ImagesClick(TPictureField field, TObject* sender) {
    if (field == pfPupil) {
        const AnsiString pupil = GetSenderPupilSID(sender);
        if (pupil.empty()) return;
        // ShowImageManager is given the field but no key, so the record has to be located
        // beforehand.
        SesnNeighbour().LocateSID(tbPup, pupil);
    } else {
        SesnNeighbour().LocateOvuID(PeopleNeighbour().CurrentOvuID());
    }
    PeopleNeighbour().ShowImageManager(field);
}

void TFMain::ShowYearCalendar1Click(TObject*) {
    // The command is a toggle: an open calendar is closed and no new one is made.
    if (TFYearCalendar* calendar = FindYearCalendar()) {
        calendar->Close();
        return;
    }
    YearCalendar(
        DiaryNeighbour().GetDate(),
        [](TObject*, TDateTime date) {
            // The date is set before DayFirstLesson, which takes no date of its own. The callbacks
            // capture nothing, so they can run after this handler has returned.
            DiaryNeighbour().SetDate(date);
            DiaryNeighbour().DayFirstLesson();
        },
        [](TObject* sender, const TPeriod& period, DWord& mask) { DmNeighbour().GetDayState(sender, period, mask); });
}

// ---- Settings ----

void TFMain::Set_ApplOptions1Click(TObject*) {
    if (!EditAplo()) return;
    // Accepted options are passed on at once to the diary's sound and the school bar; a false
    // result from EditAplo skips both.
    DiaryNeighbour().SetSound(GetAPLO(PlaySound));
    SetSchoolBarCaption();
}
