// Weekly copies of bookings: the plan of the copies with their pupils, overlaps and prepaid money, the
// confirmation page, and the writing of each copy whole under the copies' semaphore.

#include "data/dm_data_copies.h"

#include <cmath>
#include <exception>

#include "data/dat.h"
#include "data/dm_data.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_progress.h"

namespace {

// The engine semaphore of the Lessons table that keeps two computers from writing copies at once.
constexpr Integer kCopySemaphore = 11;

// The cast on the address gives null for a foreign exception instead of throwing, so the program's
// own Exception answers with its Message() and the rest with what().
AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

// One row of the confirmation page: a label cell and a value cell.
AnsiString PageRow(const AnsiString& label, const AnsiString& value) {
    // Neither cell is escaped here, which lets FormatCopyItem pass ready markup as a value; a
    // caller with text from the data must run it through HtmlEscape first. The label stays outside
    // the Format call, so a percent sign in it is not read as a placeholder.
    return "<tr><td><i>" + label + Format("</i></td><td>%s</td></tr>", {value});
}

// The single %s takes the table rows. ShowCopyReport compares the dialog's answer with "#Copy", so
// the link targets here and that comparison have to change together.
const char* const kCopyPage =
    "<H1>Booking Replication</H1><H2>Please Note:</H2>Overlapped bookings are not copied.<br>Booking status "
    "<i>Cancelled</i> is changed to <i>Booked</i><br>Subject and Comments are not copied<H2>Confirm "
    "operation</H2><ul><li><a href=\"#Copy\">Click here to replicate</a></li><li><a "
    "href=\"#Abort\">Cancel</a></li></ul><table border=0 cellspacing=0 cellpadding=2>%s</table><H2>Confirm "
    "operation</H2><ul><li><a href=\"#Copy\">Click here to replicate</a></li><li><a "
    "href=\"#Abort\">Cancel</a></li></ul>";

} // namespace

// ---------------------------------------------------------------------------------------------- the list

TLessonItem* TLessonList::Add() {
    // Each item sits in its own allocation, so the pointer handed out stays valid while the vector
    // grows. The list keeps ownership.
    fItems.push_back(std::make_unique<TLessonItem>());
    return fItems.back().get();
}

// Destroys the items, so pointers got from Add or Items end here. The week's lessons, Plan,
// LogName and Success keep their values.
void TLessonList::Clear() {
    fItems.clear();
}

// Judges by the Overlap flag alone. CopyLessons refreshes that flag for the items it reaches, so
// the answer can differ before and after writing; an item whose writing failed still counts, with
// its LsnSID empty.
TLessonItem* TLessonList::FirstCopiedItem(TLessonList* list) {
    if (!list) return nullptr;
    for (int i = 0; i < list->Count(); ++i)
        if (!list->Items(i)->Overlap) return list->Items(i);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------- planning

bool TLessonList::PrepareCopies(TLessonList* list, TLesson* lesson, int weeks, bool batch) {
    TAutoBusy busy(crHourGlass);
    // LocateSID puts TbLsn on the source lesson; the test check and the field reads below all take
    // the current record, so nothing may move the table in between.
    if (!list || !lesson || !TbLsn || !TbLsn->LocateSID(lesson->LsnSID)) return false;
    // Driving tests are booked one by one around their test time; they are never copied.
    if (TbLsn->IsTest()) return false;
    // The source's values go into locals before the loop, so each week is built from the same
    // figures wherever the table cursors stand by then.
    const int ovuID = TbLsn->OvuID->AsInteger();
    const int start = TbLsn->LsnTime->AsInteger();
    const int duration = TbLsn->Dura->AsInteger();
    const Word kind = Word(TbLsn->LsnKind->AsInteger());
    const AnsiString course = TbLsn->Course->AsString();
    // Dropping the fraction leaves a whole day, so adding 7 keeps the weekday: 45000.4 becomes
    // 45000, and the copies fall on 45007, 45014 and so on.
    TDateTime date = std::floor(TbLsn->LsnDate->AsDateTime());
    // The source's pupils with their charges, read once: the prepaid search below moves other tables.
    std::vector<std::pair<AnsiString, Currency>> pupils;
    // Kind 2 leaves the pupil vector empty, so its copies are planned with no pupil rows.
    if (kind != 2)
        for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next())
            pupils.emplace_back(TbGrp->PupSID->AsString(), TbGrp->Charge->AsCurrency());
    // A reference into the list, not reset here: when several lessons are planned into one list,
    // the money taken by the earlier ones still counts for the later ones.
    TPrepaidPlan& plan = list->Plan;
    for (int week = 0; week < weeks; ++week) {
        // The date moves on before it is used, so the first copy lies one week after the source.
        // With weeks at 0 the loop plans nothing and the answer is still true.
        date += 7;
        TLessonItem* item = list->Add();
        TBooking& booking = item->Booking;
        booking.OvuID = ovuID;
        booking.LsnDate = date;
        booking.LsnTime = Word(start);
        booking.Dura = Word(duration);
        booking.Course = course;
        item->Kind = kind;
        // An overlap does not drop the item; it stays in the plan so that the confirmation page
        // can show it, and CopyLessons asks again before writing.
        item->Overlap = FindOverlappingLessons(ovuID, AnsiString(), date, start, duration, false);
        for (const auto& [pupSID, charge] : pupils) {
            TCopyPupil row;
            row.PupSID = pupSID;
            row.Charge = charge;
            // One booking serves all pupils of the copy in turn, so what the prepaid search puts
            // into it is taken over into the row before the next pupil overwrites it.
            booking.PupSID = pupSID;
            booking.Charge = charge;
            // Each copy is priced against the money the copies planned before it leave.
            if (TbInv->ApplyPrepaidInvoice(booking, !batch, &plan)) {
                row.InvSID = booking.InvSID;
                row.PayKind = booking.PayKind;
                // A charge of 25 raises the used sum by 25. If a top-up of 100 was chosen, the sum
                // then drops by 100, a net change of -75, so later copies find 75 more to draw on.
                plan.Used[row.InvSID] += row.Charge;
                if (plan.TopUpChoice != 0) {
                    // The row needs its own copy of the choice, as CopyLessons makes the invoice
                    // from the row and does not look at the plan.
                    row.TopUpChoice = plan.TopUpChoice;
                    row.TopUpAmount = plan.TopUpAmount;
                    row.TopUpMethod = plan.TopUpMethod;
                    plan.Used[row.InvSID] -= row.TopUpAmount;
                }
            }
            // The row is added even when no prepaid invoice was applied; InvSID is then empty and
            // PayKind 0, and the pupil is still copied with the charge.
            item->Pupils.push_back(row);
        }
        if (!batch) StepIt();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------- the page

AnsiString TLessonList::FormatCopyItem(TLessonItem* item) {
    const TBooking& b = item->Booking;
    // Start and duration are counted in minutes, a start of 570 being half past nine. The overlap
    // value is markup and relies on PageRow not escaping it.
    return PageRow("Date ", FormatDateTime(Global.DateFormats[dfMedium], b.LsnDate)) +
           PageRow("Time  ", MinutesToHours(b.LsnTime)) + PageRow("Duration ", MinutesToHours(b.Dura)) +
           PageRow("Overlaps ", item->Overlap ? "<b style=\"color:red\">Yes</b>" : "No");
}

AnsiString TLessonList::FormatMemberLines(const TCopyPupil& row) {
    // Without a pupils table the key stands in for the name. Both values are escaped because they
    // come from data and PageRow inserts them as they are.
    AnsiString lines = PageRow("Pupil ", HtmlEscape(TbPup ? TbPup->LookupName(row.PupSID) : row.PupSID)) +
                       PageRow("Charge ", HtmlEscape(ValToMoney(row.Charge)));
    if (!row.InvSID.empty()) lines += PageRow("Invoice ", HtmlEscape(row.InvSID));
    return lines;
}

AnsiString TLessonList::CopyReportPage(TLessonList* list) {
    AnsiString rows;
    for (int i = 0; i < list->Count(); ++i) {
        TLessonItem* item = list->Items(i);
        rows += FormatCopyItem(item);
        for (const TCopyPupil& row : item->Pupils) rows += FormatMemberLines(row);
        rows += "<tr><td colspan=2><hr></td></tr>";
    }
    // Line breaks are replaced in the rows alone, before they go into the page as an argument, so
    // the page's own text is untouched.
    return Format(kCopyPage, {StringReplace(rows, "\n", "<br>", rfReplaceAll)});
}

bool TLessonList::ShowCopyReport(TLessonList* list) {
    if (!list) return false;
    // Closing the page by any answer other than "#Copy" leaves LogName as it was.
    if (ShowHtmlMessage(CopyReportPage(list), 740, 563) != "#Copy") return false;
    // CopyLessons hands this name to LogDiaryChange for each written copy, so the copies of one
    // confirmation are logged under one name.
    list->LogName = DateToISO(Date()) + " (copy operation)";
    return true;
}

// ---------------------------------------------------------------------------------------------- writing

int TLessonList::CopyLessons(TLessonList* list) {
    if (!list || !TbLsn || !TbLsn->DataSet()) return 0;
    TDataSet* lessons = TbLsn->DataSet();
    // From here on the function must reach UnlockSemaphore at its end: failures leave the loop by
    // break, and exceptions are caught inside it, instead of returning early.
    if (!Dat::TrySemaphore(lessons, kCopySemaphore)) return 0;
    TAutoBusy busy(crAppStart);
    const bool many = list->Count() > 1;
    // The range has one step more than there are copies, 13 for 12, kept for the closing StepIt
    // after the loop.
    if (many) MakeProgress("Copying...", AnsiString(), list->Count() + 1);
    list->Success = true;
    int copied = 0;
    for (int i = 0; i < list->Count(); ++i) {
        TLessonItem* item = list->Items(i);
        TBooking& b = item->Booking;
        try {
            // Another computer may have booked the time since the plan was made.
            item->Overlap = FindOverlappingLessons(b.OvuID, AnsiString(), b.LsnDate, b.LsnTime, b.Dura, false);
            // A skipped copy is not a failure: Success stays true, the item's LsnSID stays empty
            // and the count does not grow.
            if (item->Overlap) continue;
            bool withInvoices = false;
            for (const TCopyPupil& row : item->Pupils) withInvoices = withInvoices || row.TopUpChoice != 0;
            std::vector<AnsiString> invoices;
            AnsiString key;
            // Emptied so that an empty text after a failed write really means that no step gave a
            // reason; an old message would otherwise be shown as the cause.
            LastJixError.clear();
            // The first callback fills the lesson's fields; the second receives the lesson's key,
            // which the pupil rows need, and answers false to give up the copy. Both capture
            // locals by reference, so they must run within this call.
            const bool written = TbLsn->WriteLesson(
                [&] {
                    TbLsn->OvuID->SetAsInteger(b.OvuID);
                    TbLsn->LsnDate->SetAsDateTime(b.LsnDate);
                    TbLsn->LsnTime->SetAsInteger(b.LsnTime);
                    TbLsn->Dura->SetAsInteger(b.Dura);
                    TbLsn->LsnKind->SetAsInteger(item->Kind);
                    TbLsn->Course->SetAsString(b.Course);
                },
                [&](const AnsiString& lessonSID) {
                    for (const TCopyPupil& row : item->Pupils) {
                        if (row.TopUpChoice != 0) {
                            const AnsiString invoice = TbInv->CreateTopUpInvoice(
                                row.InvSID, row.PupSID, Date(), row.TopUpAmount, row.TopUpMethod, row.TopUpChoice);
                            if (invoice.empty()) return false;
                            // The keys are only collected here; the invoices are announced to
                            // others after the whole copy has been written.
                            invoices.push_back(invoice);
                        }
                        if (!TbGrp->AppendNew(false)) return false;
                        TbGrp->LsnSID->SetAsString(lessonSID);
                        TbGrp->PupSID->SetAsString(row.PupSID);
                        TbGrp->InvSID->SetAsString(row.InvSID);
                        TbGrp->PayKind->SetAsInteger(row.PayKind);
                        TbGrp->Charge->SetAsCurrency(row.Charge);
                        // The pupil's row repeats the lesson's date, time, duration and
                        // instructor, so these must stay equal to what the first callback sets.
                        TbGrp->LsnDate->SetAsDateTime(b.LsnDate);
                        TbGrp->LsnTime->SetAsInteger(b.LsnTime);
                        TbGrp->LsnDura->SetAsInteger(b.Dura);
                        TbGrp->LsnOvuID->SetAsInteger(b.OvuID);
                        if (!TbGrp->Post(false)) return false;
                    }
                    return true;
                },
                key, withInvoices);
            if (!written) {
                if (LastJixError.empty()) LastJixError = FmtECode("DM-0924", "The copy could not be written");
                list->Success = false;
                // The first failure ends the run. Copies written before it stay and are included
                // in the returned number.
                break;
            }
            item->LsnSID = key;
            ++copied;
            TbLsn->AnnounceLesson(key);
            for (const AnsiString& invoice : invoices)
                if (TbInv->LocateSID(invoice)) {
                    TbInv->SendNetRecord(false);
                    TbInv->BroadcastChange();
                }
            if (many) StepIt();
            if (DM) DM->LogDiaryChange(list->LogName, b.LsnTime, 0, key, b.OvuID, b.LsnDate);
        } catch (const std::exception& e) {
            list->Success = false;
            LastJixError = FmtECode("DM-0924", MessageOf(e));
            break;
        }
    }
    // Both tables may still hold a half-filled record after a failure; it is cancelled before the
    // message appears and before the semaphore is released.
    if (!list->Success) {
        Dat::Cancel(lessons);
        Dat::Cancel(TbGrp->DataSet());
        ErrorMsg(LastJixError);
    }
    Dat::UnlockSemaphore(lessons, kCopySemaphore);
    if (many) {
        DmPause(200);
        StepIt();
        EndProgress();
    }
    return copied;
}
