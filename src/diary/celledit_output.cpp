// What the booking page prints and exports, its HTML page and the lesson reminder e-mails.

#include "data/dat.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/celledit.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/glob.h"
#include "platform/rtl/format.h"
#include "platform/vcl/menus.h"
#include "shell/export_seam.h"
#include "shell/main_form.h"
#include "shell/prnexpo.h"

namespace {

// The page's template blocks.
constexpr const char* kMasterBlock = "<!--MASTER_BLOCK-->";
constexpr const char* kMasterEnd = "<!--MASTER_END-->";
// Each pair of markers encloses a piece of the template. The master block takes the lesson and the
// current group row, the OVU block takes the instructor, and the group block is repeated for each
// pupil found.
constexpr const char* kOvuBlock = "<!--OVU_BLOCK-->";
constexpr const char* kOvuEnd = "<!--OVU_END-->";
constexpr const char* kGroupBlock = "<!--GROUP_BLOCK-->";
constexpr const char* kGroupEnd = "<!--GROUP_END-->";

// The e-mail templates of the three booking kinds (lesson, test, DNB).
constexpr int kReminderTemplates[] = {1, 2, 3};

// The text between the markers, found from the start; false when either marker is missing.
bool Between(const AnsiString& text, const char* start, const char* end, size_t& from, size_t& to) {
    // The end marker is sought from the start marker onwards, so an end marker standing earlier in
    // the text is ignored.
    const size_t a = text.find(start);
    if (a == AnsiString::npos) return false;
    const size_t b = text.find(end, a);
    if (b == AnsiString::npos) return false;
    // The range excludes both markers. With the 16-character kOvuBlock found at 100 and its end
    // marker at 150, from is 116 and to is 150, a block of 34 characters.
    from = a + std::char_traits<char>::length(start);
    to = b;
    return true;
}

// Runs fill on the text between the markers and puts the result back there.
template <class TFill> void FillBlock(AnsiString& page, const char* start, const char* end, TFill fill) {
    size_t from = 0, to = 0;
    // A template without this block is allowed: the page stays as it is and fill is not called.
    if (!Between(page, start, end, from, to)) return;
    // The work is done on a copy, so fill may change its length freely. The replaced range is
    // still the old one, and only the first such block in the page is filled.
    AnsiString block = page.substr(from, to - from);
    fill(block);
    page.replace(from, to - from, block);
}

} // namespace

// ============================================================================================ report

void TFCellEdit::ResetReport() {
    // The base class sets its defaults first; the two values below then override them for this
    // page.
    TFDlgBaseFind::ResetReport();
    Report.RecordsOffered = oaAll;
    Report.RecordFilter = ftPeriod;
}

// Picks the template by the kind of the current lesson. Without a lesson table or a current lesson
// the plain booking page is used.
AnsiString TFCellEdit::ReportFileName() {
    if (TbLsn && TbLsn->DataSet() && !TbLsn->DataSet()->IsEmpty()) {
        if (TbLsn->IsDNB()) return "Booking_DNB.htm";
        if (TbLsn->IsTest()) return "Booking_Test.htm";
    }
    return "Booking.htm";
}

AnsiString TFCellEdit::PageFileName() {
    // The lesson's key goes into the name, so that pages of different lessons do not overwrite
    // each other: Booking.htm with key K12 gives Booking-K12.htm.
    return InsertBeforeExt(ReportFileName(), "-" + (TbLsn ? TbLsn->SIDField->AsString() : AnsiString()));
}

// NullDate stands for "no lesson", so a caller has to expect it.
TDateTime TFCellEdit::RecordDate() {
    return TbLsn && !TbLsn->DataSet()->IsEmpty() ? TbLsn->LsnDate->AsDateTime() : NullDate;
}

// Writes the lesson's own lines, then a section for each pupil in the group, then the lesson's
// memo. False means that there is no lesson to report, and nothing has been added to the text.
bool TFCellEdit::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (!TbLsn || !TbGrp || TbLsn->DataSet()->IsEmpty()) return false;
    // These two flags choose the lines below: a test has two times and a test centre, a DNB
    // booking has neither a course nor a subject of that name, and everything else reads as a
    // lesson.
    const bool test = TbLsn->IsTest(), dnb = TbLsn->IsDNB();
    auto line = [&](const AnsiString& name, const AnsiString& value) {
        text.AddTabStr(name, value, separator, 0, expoiNone);
    };
    text.AddTabStr("Date", FormatDateTime(FetchDateFormat(dfMedium), TbLsn->LsnDate->AsDateTime()), separator, 0,
                   expoiParaHead);
    if (test) {
        line("Pickup Time", TbLsn->LsnTime->DisplayText());
        line("Test Time", TbLsn->TestTime->DisplayText());
    } else {
        line("Time", TbLsn->LsnTime->DisplayText());
    }
    line("Duration", TbLsn->Dura->DisplayText());
    line("Instructor", TbOvu ? TbOvu->GetFullName() : AnsiString());
    line("Booking Type", TbLsn->LsnKind->DisplayText());
    line("Status", TbLsn->Status->DisplayText());
    if (!test && !dnb) line("Course", TbLsn->Course->AsString());
    // The same Subject field is printed under three names: "To do" for DNB, "Test Centre" for a
    // test and "Subject" otherwise.
    line(dnb ? "To do" : test ? "Test Centre" : "Subject", TbLsn->Subject->AsString());
    text.Add("");

    TDataSet* groups = TbGrp->DataSet();
    const int count = groups->RecordCount();
    // The walk below moves the current row, so the pupil the user stood on is remembered and
    // restored.
    TBookmark here = groups->GetBookmark();
    groups->DisableControls();
    try {
        int n = 0;
        for (groups->First(); !groups->Eof(); groups->Next()) {
            // The counter is raised before it is printed, so a group of three reads "Pupil 1 of 3"
            // to "Pupil 3 of 3".
            text.AddTabStr(Format("Pupil %d of %d", {++n, count}), "", separator, 0, expoiParaHead);
            text.AddTabStr("Pupil Name", TbGrp->PupName->AsString(), separator, 4, expoiNone);
            text.AddTabStr("Charge", TbGrp->Charge->DisplayText(), separator, 4, expoiNone);
            text.AddTabStr("Paid", TbGrp->IFee->DisplayText(), separator, 4, expoiNone);
            text.AddTabStr("Invoice No.", TbGrp->InvSID->DisplayText(), separator, 4, expoiNone);
            text.AddTabStr("DSA Mark", TbGrp->DSAMark->DisplayText(), separator, 4, expoiNone);
            text.Add("");
            text.AddMemo(TbGrp->PupName->AsString() + "'s Progress", TbGrp->MemoField, separator, 4);
        }
        groups->GotoBookmark(here);
    } catch (...) {
        // The calls to disable and enable controls must balance. Without this one, an exception in
        // the loop would leave the pupils' grid frozen after the error has been shown.
        groups->EnableControls();
        throw;
    }
    groups->EnableControls();
    text.AddMemo("", TbLsn->MemoField, separator, 4);
    return true;
}

// ============================================================================================ HTML page

void TFCellEdit::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    // Fills the blocks in turn and then the table of pupils. If a table is missing or there is no
    // lesson, page and link are left as they came. On the way the instructor table moves to the
    // lesson's instructor and the pupils table to the last pupil looked up.
    if (!TbLsn || !TbGrp || !TbOvu || !TbPup || TbLsn->DataSet()->IsEmpty()) return;
    TExportNeighbour& html = ExportNeighbour();
    // The lesson's instructor number reads as the instructor's name; every record is written.
    TField* ovuField = TbLsn->OvuID;
    // The hook covers every export call in this function, the final table included. Fields other
    // than the instructor number keep their value, since only value is changed and true is
    // returned for all.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> names(
        Exporthtml::OnAskLookup, [ovuField](TField* field, AnsiString& value) {
            if (field == ovuField) value = TbOvu->LookupName(ovuField->AsString());
            return true;
        });
    FillBlock(page, kMasterBlock, kMasterEnd, [&](AnsiString& block) {
        // The lesson is written into the block first and the current group row into the result. An
        // empty group leaves the block with the lesson's values alone.
        html.RecordToHTML(TbLsn->DataSet(), block);
        if (!TbGrp->DataSet()->IsEmpty()) html.RecordToHTML(TbGrp->DataSet(), block);
    });
    // The OVU block writes the current instructor record, so the table has to stand on the
    // lesson's instructor beforehand.
    TbOvu->SelectInstructor(TbLsn->OvuID->AsInteger());
    FillBlock(page, kOvuBlock, kOvuEnd, [&](AnsiString& block) { html.RecordToHTML(TbOvu->DataSet(), block); });
    FillBlock(page, kGroupBlock, kGroupEnd, [&](AnsiString& block) {
        AnsiString pupils;
        TDataSet* groups = TbGrp->DataSet();
        TBookmark here = groups->GetBookmark();
        groups->DisableControls();
        for (groups->First(); !groups->Eof(); groups->Next()) {
            // A group row whose pupil is not found is left out. The loop's own Next still runs
            // after continue, so the walk goes on with the following row.
            if (!TbPup->LocateSID(TbGrp->PupSID->AsString())) continue;
            // Each pupil starts from a fresh copy, because filling replaces the template's fields
            // and block must stay unfilled for the next one. Two pupils give two filled copies,
            // each after a line break; none gives an empty block.
            AnsiString copy = block;
            html.RecordToHTML(TbPup->DataSet(), copy);
            pupils += "\n" + copy;
        }
        groups->GotoBookmark(here);
        groups->EnableControls();
        block = pupils;
    });
    html.TableToHTML(TbGrp->DataSet(), page);
    link = FormatDateTime(FetchDateFormat(dfSmall), TbLsn->LsnDate->AsDateTime());
}

// ============================================================================================ reminders

void TFCellEdit::ReminderRecipients(int who, TMailList& list) {
    if (!TbLsn || !TbGrp || !TbPup || !TbOvu) return;
    // The two conditions are written as "not the other one", so rmBoth passes both and collects
    // the pupils and the instructor.
    if (who != rmInstructor) {
        TDataSet* groups = TbGrp->DataSet();
        TBookmark here = groups->GetBookmark();
        groups->DisableControls();
        for (groups->First(); !groups->Eof(); groups->Next())
            if (TbPup->LocateSID(TbGrp->PupSID->AsString())) list.Add(TbPup->GetEmailAddress());
        // Returns to the pupil that was current, since collecting the addresses should not move
        // the page's selection.
        groups->GotoBookmark(here);
        groups->EnableControls();
    }
    if (who != rmPupils && TbOvu->LocateOvuID(TbLsn->OvuID->AsInteger())) list.Add(TbOvu->GetEmailAddress());
}

// Collects the addresses, saves the page, prepares the template and sends it. False comes back
// when there is no lesson, the save is refused, the booking type is unknown or the template cannot
// be loaded; otherwise the result is that of the sending.
bool TFCellEdit::EmailReminder(int who) {
    if (!TbLsn || TbLsn->DataSet()->IsEmpty()) return false;
    TMailList list;
    ReminderRecipients(who, list);
    // The save comes before the page is filled, and a refused save stops the mail, so that a
    // reminder does not go out with changes that were never stored.
    if (!SaveChanges(false)) return false;
    const int kind = TbLsn->LsnKind->AsInteger();
    // The kind is the index into kReminderTemplates, so it must be 0 to 2 before it is used: kind
    // 0 loads template 1 and kind 2 loads template 3.
    if (kind < 0 || kind > 2) {
        ErrorMsg("Error: CE-100; Unknown booking type");
        return false;
    }
    TExportNeighbour& html = ExportNeighbour();
    AnsiString page;
    if (!html.LoadEmailTemplate(kReminderTemplates[kind], page)) return false;
    // Layout and styles are settled on the bare template, and the lesson's data goes in last.
    html.FormatTemplate(page);
    html.MakeCssIndependent(EmailCssName(), PathTemplImages(ReadSetsFolder(templEmails)), page, true);
    AnsiString title;
    // FillHtmlTemplate hands back the lesson's date here, but the mail has a subject of its own
    // and does not use it.
    FillHtmlTemplate(page, title);
    return SendEmailToList(list, "Lesson Reminder from " + Installation.SchoolName, page, nullptr);
}

void TFCellEdit::BuildReminderMenu() {
    ReminderMenu = new TPopupMenu(this);
    ReminderMenu->SetName("ReminderMenu");
    struct TItem {
        const char* name;
        const char* caption;
        int who;
    };
    for (const TItem& i : {TItem{"MiRemindPupils", "E-mail this lesson to pupil", rmPupils},
                           TItem{"MiRemindOvu", "E-mail this lesson instructor", rmInstructor},
                           TItem{"MiRemindBoth", "E-mail to both", rmBoth}}) {
        // The menu owns its items, so they are freed together with it.
        auto* item = new TMenuItem(ReminderMenu);
        item->SetName(i.name);
        item->SetCaption(i.caption);
        // The recipient kind is copied into the handler. The list the loop runs over is gone by
        // the time the item is clicked, so a reference to i would not do.
        item->OnClick = [this, who = i.who](TObject*) { EmailReminder(who); };
        ReminderMenu->Items()->Add(item);
    }
}
