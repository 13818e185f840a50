// The program's road for sending an e-mail (recipients, subject, HTML body, handed to the e-mail method
// chosen in the settings) and the Mail menu: a new e-mail, a mailing list and the weekly table of
// lessons for the current instructor.

#include "face/fcmenu.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/dat_seam.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/export_seam.h"
#include "shell/mail_seam.h"
#include "shell/main_form.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"

namespace {

// The two markers enclose the table row that is repeated for each lesson. FillWeeklyTable reads
// the row and writes the result back with the same pair, so both must match the text in the page
// template exactly.
const char* const kRepeatStart = "<!--DATA REPEAT-->";
const char* const kRepeatEnd = "<!--UNTIL-->";

// Fills the user and school placeholders and makes the e-mail style sheet and its pictures part of the
// page.
void PrepareEmailPage(AnsiString& page) {
    TExportNeighbour& templates = ExportNeighbour();
    templates.FormatTemplate(page);
    templates.MakeCssIndependent(EmailCssName(), PathTemplImages(ReadSetsFolder(templEmails)), page, true);
}

} // namespace

// An empty address means "ask": the recipient picker fills the list, and refusing it returns false
// before anything is composed. A given address goes into the list as it stands, without the
// picker.
bool SendEmail(const AnsiString& address, const AnsiString& subject, const AnsiString& body,
               const TStrings* attachments) {
    TMailList list;
    if (address.empty()) {
        if (!PeopleNeighbour().PickEmailRecipients(list, "")) return false;
    } else {
        list.Add(address);
    }
    return SendEmailToList(list, subject, body, attachments);
}

// An empty subject is replaced by the school's name and an empty body by e-mail template 0. If
// that template can't be loaded, the result is false and none of the three e-mail methods is
// called.
bool SendEmailToList(TMailList& list, const AnsiString& subject, const AnsiString& body,
                     const TStrings* attachments) {
    TMailNeighbour& mail = MailNeighbour();
    const AnsiString title = subject.empty() ? Installation.SchoolName : subject;
    // Starts as the chosen method and becomes 3 when the page comes from the template. Only the
    // default branch below passes it on.
    int mode = SEO;
    AnsiString page = body;
    if (page.empty()) {
        mode = 3;
        if (!ExportNeighbour().LoadEmailTemplate(0, page)) return false;
        PrepareEmailPage(page);
    }
    // The choice is made on SEO, not on mode, so a page built from the template still goes out by
    // the method in the settings.
    switch (SEO) {
    case 1: return mail.ComposeNewEmail(list, title, page, attachments);
    case 2: return EmailHtml(list.getAsString(), SesnNeighbour().EmailSender(), title, page, attachments);
    default: return mail.SendMailThroughOutlook(list.getAsString(), title, page, mode, attachments);
    }
}

void InstallEmailHooks() {
    // This hook has no address to give, so SendEmail always asks for recipients, and its result is
    // dropped.
    OnEmail = [](const AnsiString& subject, const AnsiString& html) { SendEmail("", subject, html, nullptr); };
    SendEmailHook = [](const AnsiString& address, const AnsiString& subject, const AnsiString& html) {
        return SendEmail(address, subject, html, nullptr);
    };
}

void RemoveEmailHooks() {
    OnEmail = nullptr;
    SendEmailHook = nullptr;
}

void TFMain::Mail1Click(TObject*) {
    MainMenu1->EnabMenuItems(Mail1, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::NewEmail1Click(TObject*) {
    SendEmail("", "", "", nullptr);
}

void TFMain::MailingList1Click(TObject* sender) {
    const AnsiString pupil = GetSenderPupilSID(sender);
    TMailList list;
    // The list is already picked here, so it goes straight to SendEmailToList; SendEmail with an
    // empty address would ask a second time.
    if (PeopleNeighbour().PickEmailRecipients(list, pupil)) SendEmailToList(list, "", "", nullptr);
}

void TFMain::Emailthisweektoinstructor1Click(TObject*) {
    AnsiString page;
    {
        // The inner block ends the busy state before SendEmail, which may open the recipient
        // picker when the instructor has no address.
        TAutoBusy busy;
        if (!ExportNeighbour().LoadEmailTemplate(4, page)) return;
        if (FillWeeklyTable(page) == 0) {
            Exclaim("No lessons found in this week");
            return;
        }
    }
    SendEmail(DatNeighbour().GetEmailAddress(), "Lessons Reminder from " + Installation.SchoolName, page, nullptr);
}

// Returns the number of lessons in the week. With 0 the text is left untouched, and the lesson
// list is freed on both ways out.
int TFMain::FillWeeklyTable(AnsiString& text) {
    TDmNeighbour& dm = DmNeighbour();
    TDiaryNeighbour& diary = DiaryNeighbour();
    TLessonList* week = dm.NewLessonList();
    diary.GetWeekLessons(week);
    const int lessons = dm.LessonCount(week);
    if (lessons == 0) {
        dm.FreeLessonList(week);
        return 0;
    }
    PrepareEmailPage(text);
    text = StringReplace(text, "[/InstructorName]", SesnNeighbour().InstructorFullName(), rfReplaceAll);
    const AnsiString period =
        Format("%s - %s", {WeekdayDateText(diary.WeekStart()), WeekdayDateText(diary.RLastWeekDate())});
    text = StringReplace(text, "[/Period]", period, rfReplaceAll);
    const AnsiString row = GetBetween(text, kRepeatStart, kRepeatEnd);
    AnsiString rows;
    for (int i = 0; i < lessons; ++i) {
        TLesson* lesson = dm.LessonAt(week, i);
        // FillLessonTemplate is given no lesson, only the row, so the lesson table must stand on
        // the right record first.
        SesnNeighbour().LocateSID(tbLsn, diary.LessonSID(lesson));
        AnsiString filled;
        dm.FillLessonTemplate(row, filled);
        rows += filled + "\r\n";
    }
    // Three lessons put three filled rows, each ending in a line break, in place of the single
    // template row.
    SetBetween(text, rows, kRepeatStart, kRepeatEnd);
    dm.FreeLessonList(week);
    return lessons;
}
