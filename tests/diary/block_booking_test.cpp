// The block booking dialog and its preview on a real diary: the request the dialog builds, the rows the
// preview plans (dates, prepaid and cash payments), and the booking of rows, which tests each row again
// against the diary as it is at that moment.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/dm_diary.h"
#include "diary/blockbook.h"
#include "diary/blockbookpreview.h"
#include "diary/booktest.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_money.h"
#include "foundation/ini.h"
#include "shell/dlg_parts.h"
#include "platform/vcl/extctrls.h"
#include "foundation/fn_system.h"
#include "data/dat_sum.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "real_diary_fixture.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

namespace diary_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The table fill of the HTML export, counted.
class TRecordingExport : public TExportNeighbour {
public:
    void TableToHTML(TDataSet*, AnsiString&, TField*) override { ++Tables; }
    int Tables = 0;
};

class BlockBooking : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        Grid()->ResetDate(Day(12));
    }
    TBooking Request(TDateTime date, int count, int weekDays) const {
        TBooking r;
        r.Clear();
        r.OvuID = 7;
        r.PupSID = amy;
        r.LsnDate = date;
        r.LsnTime = 600;
        r.Dura = 60;
        r.Count = Word(count);
        r.WeekDays = Word(weekDays);
        return r;
    }
    // The preview's rows: "date kind charge rate", the booked ones marked.
    static std::vector<std::string> Rows(TFBlockBookPreview& p) {
        std::vector<std::string> rows;
        for (p.LoT->First(); !p.LoT->Eof(); p.LoT->Next())
            rows.push_back(std::string(FormatDateTime("ddd dd", p.LsnDate->AsDateTime())) + " " +
                           std::string(p.PayKind->DisplayText()) + " " + std::string(CurrToStr(p.Charge->AsCurrency())) +
                           " at " + std::string(CurrToStr(p.Rate->AsCurrency())) +
                           (p.Overlap->AsBoolean() ? " overlap" : "") + (p.BookedLsnSID->IsNull() ? "" : " booked"));
        p.LoT->First();
        return rows;
    }
    static int LessonsOn(TDateTime day) {
        int n = 0;
        TDataSet* ds = TbLsn->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (TbLsn->LsnDate->AsDateTime() == day) ++n;
        return n;
    }
    static void SetRates(const AnsiString& pupil, int weekday, int weekend) {
        ASSERT_TRUE(TbPup->LocateSID(pupil));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->MRate->SetAsCurrency(Currency(weekday));
        TbPup->WRate->SetAsCurrency(Currency(weekend));
        ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    }
    static AnsiString AddPrepaid(const AnsiString& pupil, Currency amount, Currency rate) {
        AnsiString key;
        EXPECT_NE(TbInv->AppendWithID(key, true), 0) << LastJixError;
        TbInv->PupSID->SetAsString(pupil);
        TbInv->DateField->SetAsDateTime(Day(1));
        TbInv->PayKind->SetAsInteger(1);
        TbInv->Amount->SetAsCurrency(amount);
        TbInv->Rate->SetAsCurrency(rate);
        TbInv->AllocOVU->SetAsInteger(7);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }
    AnsiString amy;
};

TEST_F(BlockBooking, RowsFallOnTheStartingDateThenOnTheTickedWeekdays) {
    struct TCase {
        int start, count, days;
        std::vector<std::string> dates;
    };
    const TCase cases[] = {
        // Wednesday with Monday and Thursday ticked.
        {12, 4, 0x01 | 0x08, {"Wed 12", "Thu 13", "Mon 17", "Thu 20"}},
        // One lesson, no weekday: the starting date itself.
        {15, 1, 0, {"Sat 15"}},
        // Sunday wraps to the start of the next week's bits.
        {14, 3, 0x40, {"Fri 14", "Sun 16", "Sun 23"}},
    };
    for (const TCase& c : cases) {
        TFBlockBookPreview p(nullptr, Request(Day(c.start), c.count, c.days));
        std::vector<std::string> dates;
        for (const std::string& row : Rows(p)) dates.push_back(row.substr(0, 6));
        EXPECT_EQ(dates, c.dates) << c.start;
    }
}

TEST_F(BlockBooking, PrepaidCreditCoversRowsUntilItRunsOutThenRowsAreCashAtTheirOwnDatesRate) {
    SetRates(amy, 30, 36);
    // Without credit every row is cash; a weekend row is charged at the weekend rate it shows, not at the
    // starting date's rate.
    {
        TFBlockBookPreview cash(nullptr, Request(Day(14), 2, 0x20));
        EXPECT_EQ(Rows(cash), (std::vector<std::string>{"Fri 14 Cash 30 at 30", "Sat 15 Cash 36 at 36"}));
    }
    const AnsiString invoice = AddPrepaid(amy, Currency(50), Currency(20));
    // Thursday, Friday, Saturday, Sunday: two prepaid at the invoice's 20.00, then cash.
    TFBlockBookPreview p(nullptr, Request(Day(13), 4, 0x7F));
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Thu 13 Prepaid 20 at 20", "Fri 14 Prepaid 20 at 20",
                                                 "Sat 15 Cash 36 at 36", "Sun 16 Cash 36 at 36"}));
    p.LoT->First();
    EXPECT_EQ(p.PPInvSID->AsString(), invoice);
    EXPECT_FALSE(p.InvNumber->AsString().empty());
    EXPECT_EQ(p.LabCreditBefore->Caption(), ValToMoney(Currency(50)));
    EXPECT_EQ(p.LabCreditAfter->Caption(), ValToMoney(Currency(10)));
}

TEST_F(BlockBooking, ThePreviewReportsItsPeopleCreditAndEveryRow) {
    SetRates(amy, 30, 36);
    AddPrepaid(amy, Currency(50), Currency(20));
    TFBlockBookPreview p(nullptr, Request(Day(13), 3, 0x7F));
    p.ResetReport();
    EXPECT_EQ(p.Report.Title, "Preview lessons before booking");
    EXPECT_EQ(p.Report.RecordCount, 3);
    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(p.FillReport(head, text, ' '));
    const std::string all = text.Text();
    for (const char* part : {"Instructor:", "Bob Baker", "Pupil:", "Amy Pond",
                             "Remaining credit of all prepaid invoices before booking:", "Estimated credit remaining after booking:",
                             "Thu", "Fri", "Sat", "Prepaid", "Cash", "Payment Kind"})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    // A line per row.
    int rows = 0;
    for (int i = 0; i < text.Count(); ++i)
        if (text.Strings(i).find("Prepaid") != AnsiString::npos || text.Strings(i).find("Cash") != AnsiString::npos)
            ++rows;
    EXPECT_EQ(rows, 3) << all;
    // The totals, in the grid's totals bar and on the report's last line: three hours and the three
    // charges.
    EXPECT_GT(p.Grid->SumBarHeight(), 0);
    EXPECT_EQ(p.Duration->GetSumStr(), "03:00");
    EXPECT_EQ(p.Charge->GetSumStr(), ValToMoney(Currency(76)));
    const AnsiString last = text.Strings(text.Count() - 1);
    EXPECT_NE(last.find("03:00"), AnsiString::npos) << last;
    EXPECT_NE(last.find(ValToMoney(Currency(76))), AnsiString::npos) << last;
    // The page repeats its table block for every row and fills the people and credit tags.
    TRecordingExport html;
    InstallExportNeighbour(&html);
    AnsiString page = "<!--DATA REPEAT-->[LsnDate];<!--UNTIL-->[/InstructorName] [/PupilName] [/CreditBef] [/CreditAft]";
    AnsiString link;
    p.FillHtmlTemplate(page, link);
    InstallExportNeighbour(nullptr);
    EXPECT_EQ(html.Tables, 1);
    EXPECT_NE(page.find("Bob Baker Amy Pond"), AnsiString::npos) << page;
    EXPECT_EQ(page.find("[/"), AnsiString::npos) << page;
}

TEST_F(BlockBooking, BookingWritesFreeRowsAndTestsEachRowAgainstTheDiaryAsItIsThen) {
    AddLesson(Day(13), 600, 60, amy);
    TFBlockBookPreview p(nullptr, Request(Day(12), 3, 0x7F));
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Wed 12 Cash 23 at 23", "Thu 13 Cash 23 at 23 overlap",
                                                 "Fri 14 Cash 23 at 23"}));
    // Friday's hour is taken after planning, and another instructor is made current meanwhile: the row is
    // tested again, against the request's instructor, and refused.
    AddLesson(Day(14), 630, 60, amy);
    ASSERT_TRUE(TbOvu->AppendNew(true));
    TbOvu->OvuID->SetAsInteger(8);
    TbOvu->Name1->SetAsString("Cat");
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(8);
    EXPECT_FALSE(p.BookPreviewRows());
    EXPECT_EQ(p.BookedCount(), 1);
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Wed 12 Cash 23 at 23 booked", "Thu 13 Cash 23 at 23 overlap",
                                                 "Fri 14 Cash 23 at 23 overlap"}));
    TbOvu->SelectInstructor(7);
    EXPECT_EQ(LessonsOn(Day(12)), 1);
    EXPECT_EQ(LessonsOn(Day(13)), 1);
    EXPECT_EQ(LessonsOn(Day(14)), 1);
    EXPECT_TRUE(p.lBookAll->Enabled());

    // Thursday's lesson goes; Refresh clears the overlap and the row books; a booked row is not booked
    // twice.
    ASSERT_TRUE(TbLsn->GotoDate(Day(13)));
    TbLsn->DataSet()->Delete();
    p.RefreshClick();
    EXPECT_EQ(Rows(p)[1], "Thu 13 Cash 23 at 23");
    p.LoT->Locate("ItemID", Variant(2), {});
    EXPECT_TRUE(p.BookPreviewRow());
    EXPECT_FALSE(p.BookPreviewRow());
    EXPECT_EQ(LessonsOn(Day(13)), 1);

    // A booked lesson moved in the diary: Refresh shows where it is now.
    p.LoT->First();
    ASSERT_TRUE(TbLsn->LocateSID(p.BookedLsnSID->AsString()));
    ASSERT_TRUE(TbLsn->Edit(true));
    TbLsn->LsnTime->SetAsInteger(900);
    ASSERT_TRUE(TbLsn->Post(true));
    p.RefreshClick();
    EXPECT_EQ(p.LsnTime->AsInteger(), 900);
}

// "Book all" that leaves overlapping rows unbooked says how many and what to do, from the window's link
// and from the dialog's button alike; a list it books whole goes without a word.
TEST_F(BlockBooking, BookAllSaysWhyOverlappingRowsStayUnbooked) {
    AddLesson(Day(13), 600, 60, amy);
    const AnsiString two = Format(kOverlapsLeft, {AnsiString("1")});
    {
        TFBlockBookPreview p(nullptr, Request(Day(12), 2, 0x7F));
        Boxes.Shown.clear();
        p.BookAllClick();
        EXPECT_EQ(p.BookedCount(), 1);
        EXPECT_TRUE(Boxes.Has(two)) << "Book all said nothing of the overlapping row";
        // Again, with only the overlapping row left: it still says why rather than nothing.
        Boxes.Shown.clear();
        p.BookAllClick();
        EXPECT_EQ(p.BookedCount(), 1);
        EXPECT_TRUE(Boxes.Has(two));
    }
    Boxes.Shown.clear();
    TFBlockBookPreview* shown = ShowBlockBookPreview(Request(Day(19), 2, 0x7F), true);
    EXPECT_EQ(shown, nullptr) << "a list booked whole closes";
    EXPECT_TRUE(Boxes.Shown.empty());
    AddLesson(Day(27), 600, 60, amy);
    shown = ShowBlockBookPreview(Request(Day(26), 2, 0x7F), true);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(Boxes.Has(two));
    delete shown;
}

// A row that would reach midnight keeps what is left of its day, is charged for that, and is booked so.
TEST_F(BlockBooking, ARowThatWouldReachMidnightKeepsTheRestOfItsDayAndItsCharge) {
    SetRates(amy, 30, 36);
    TBooking r = Request(Day(12), 2, 0x7F);
    r.LsnTime = 1410;
    TFBlockBookPreview p(nullptr, r);
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Wed 12 Cash 14.5 at 30", "Thu 13 Cash 14.5 at 30"}));
    EXPECT_EQ(p.Duration->GetSumStr(), "00:58");
    EXPECT_TRUE(p.BookPreviewRows());
    ASSERT_TRUE(TbLsn->LocateSID(p.BookedLsnSID->AsString()));
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 29);
    EXPECT_EQ(TbGrp->Charge->AsCurrency(), Currency::FromRaw(145000));
}

// A lesson typed to run past midnight is not cut without a word: "Book all" and "Preview" first say what
// it is cut to (Cancel keeps the dialog open, nothing booked), and the preview says it above its rows.
TEST_F(BlockBooking, ALessonPastMidnightIsCutOnlyAfterTheUserWasTold) {
    SetRates(amy, 30, 36);
    const AnsiString told = "A lesson at 22:30 for 02:00 would run past midnight.\rIt will end at 23:59 and last 01:29, "
                            "and it is charged for that time.";
    auto typeInto = [](TfcDbEditScroll* edit, const char* text) {
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        SimulateText(edit, text);
    };
    struct TCase {
        const char* Button;
        bool Ok;
    };
    for (const TCase& c : {TCase{"BtnOK", false}, TCase{"BtnPreview", true}, TCase{"BtnOK", true}}) {
        SCOPED_TRACE(std::string(c.Button) + (c.Ok ? " OK" : " Cancel"));
        Boxes.Shown.clear();
        Boxes.Answers = {c.Ok};
        TFBlockBook d(nullptr, 600, Day(12), amy);
        d.Show();
        ProcessPendingEvents();
        typeInto(d.eTime, "2230");
        typeInto(d.eDuration, "0200");
        SimulateClick(dynamic_cast<TControl*>(d.FindComponent(c.Button)), 4, 4);
        ProcessPendingEvents();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0], told);
        EXPECT_EQ(d.ModalResult(), c.Ok ? mrOk : mrNone);
        TFBlockBookPreview* preview = nullptr;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* p = dynamic_cast<TFBlockBookPreview*>(Screen->Forms(i))) preview = p;
        if (std::string(c.Button) == "BtnPreview") {
            ASSERT_NE(preview, nullptr);
            EXPECT_TRUE(preview->LabCutAtMidnight->Visible());
            EXPECT_EQ(preview->LabCutAtMidnight->Caption(),
                      "The lessons at 22:30 for 02:00 would run past midnight: each ends at 23:59, lasts 01:29 and is "
                      "charged for that time.");
            EXPECT_EQ(Rows(*preview), (std::vector<std::string>{"Wed 12 Cash 44.5 at 30"}));
            delete preview;
        } else {
            EXPECT_EQ(preview, nullptr);
            EXPECT_EQ(LessonsOn(Day(12)), c.Ok ? 1 : 0);
        }
    }
    ASSERT_TRUE(TbLsn->DataSet()->Locate("LsnTime", Variant(1350), {}));
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 89);
    // A block that keeps its length says nothing and shows no note.
    Boxes.Shown.clear();
    TFBlockBookPreview p(nullptr, Request(Day(13), 1, 0));
    EXPECT_FALSE(p.LabCutAtMidnight->Visible());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(BlockBooking, BookAllOnAFullyBookedListBooksNothingAndAnswersTrue) {
    TFBlockBookPreview p(nullptr, Request(Day(12), 2, 0x7F));
    EXPECT_TRUE(p.BookPreviewRows());
    EXPECT_EQ(LessonsOn(Day(12)) + LessonsOn(Day(13)), 2);
    EXPECT_TRUE(p.BookPreviewRows());
    EXPECT_EQ(p.BookedCount(), 2);
    EXPECT_EQ(LessonsOn(Day(12)) + LessonsOn(Day(13)), 2);
    EXPECT_FALSE(p.lBookAll->Enabled());
    EXPECT_FALSE(p.lBookSelected->Enabled());
}

TEST_F(BlockBooking, TheDiarysDragAsksForAFreeCellAndBooksTheRowThere) {
    TFBlockBookPreview p(nullptr, Request(Day(12), 2, 0x7F));
    EXPECT_EQ(p.Perform(UM_DIARYDRAG, 1, 1), 0) << "an occupied cell";
    EXPECT_EQ(p.Perform(UM_DIARYDRAG, 1, 0), 1) << "a free cell";
    p.LoT->Locate("ItemID", Variant(2), {});
    TBooking b;
    b.Clear();
    p.Perform(UM_DIARYDRAG, 2, LPARAM(&b));
    EXPECT_EQ(b.PupSID, amy);
    EXPECT_EQ(b.BlockRow, 2);
    EXPECT_EQ(b.LsnDate, Day(13));
    EXPECT_EQ(b.Dura, 60);
    EXPECT_EQ(b.Count, 1);
    // The diary books it at the drop cell, Friday 14:00.
    b.LsnDate = Day(14);
    b.LsnTime = 840;
    ASSERT_TRUE(TbLsn->BookLesson(b));
    p.Perform(UM_DIARYDRAG, 3, LPARAM(&b));
    EXPECT_EQ(Rows(p)[1], "Fri 14 Cash 23 at 23 booked");
    EXPECT_EQ(p.BookedCount(), 1);
    // The booked row, dragged again, is refused over a free cell: a drop would book its lesson twice. A
    // booking reported for it again (as the diary would after a drop) is not counted twice.
    p.LoT->Locate("ItemID", Variant(2), {});
    EXPECT_EQ(p.Perform(UM_DIARYDRAG, 1, 0), 0) << "a booked row over a free cell";
    p.Perform(UM_DIARYDRAG, 3, LPARAM(&b));
    EXPECT_EQ(p.BookedCount(), 1);
    p.LoT->Locate("ItemID", Variant(1), {});
    EXPECT_EQ(p.Perform(UM_DIARYDRAG, 1, 0), 1) << "the unbooked row";
}

// Several lessons typed, every weekday unticked and "Book all" pressed: the window says a weekday is
// needed and the focus is on the first weekday box, where Space ticks it, not on the button.
TEST_F(BlockBooking, NoWeekdayForSeveralLessonsGivesTheWeekdaysBack) {
    bool answered = false;
    AnswerNextModal([&](TCustomForm* form) {
        answered = true;
        auto* d = dynamic_cast<TFBlockBook*>(form);
        ASSERT_NE(d, nullptr);
        ProcessPendingEvents();
        d->eLsnCount->SetFocus();
        SimulateKey(d->eLsnCount, 'A', ssCtrl);
        SimulateKey(d->eLsnCount, VK_DELETE);
        SimulateText(d->eLsnCount, "3");
        for (TfcCheck* day : d->Days)
            if (day->Selected()) SimulateClick(day, 5, 5);
        ASSERT_EQ(d->WeekDays(), 0);
        Boxes.Shown.clear();
        SimulateClick(d->BtnOK, 5, 5);
        ProcessPendingEvents();
        EXPECT_TRUE(Boxes.Has(kNoWeekDays)) << Boxes.Shown.size();
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_EQ(Screen->ActiveControl(), d->Days[0])
            << (Screen->ActiveControl() ? Screen->ActiveControl()->Name() : AnsiString("nothing"));
        SimulateKey(Screen->ActiveControl(), VK_SPACE);
        EXPECT_EQ(d->WeekDays(), 0x01);
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(BookLessonBlock(amy, 600, Day(12)));
    EXPECT_TRUE(answered);
    EXPECT_EQ(LessonsOn(Day(12)), 0);
}

TEST_F(BlockBooking, TheDialogOffersItsLastDurationAndCountAndRefusesSeveralLessonsWithoutAWeekday) {
    Lif->wInt("FBlockBook", "Dura", 90);
    Lif->wInt("FBlockBook", "Count", 2);
    Grid()->ResetDate(Day(14));
    {
        // From the diary: the weekday ticked is the one of the date shown (Friday), not the starting
        // Wednesday's.
        TFBlockBook d(nullptr, 600, Day(12), amy);
        EXPECT_EQ(d.eDuration->Text(), "01:30");
        EXPECT_EQ(d.eLsnCount->Text(), "2");
        EXPECT_EQ(d.WeekDays(), 0x10);
        d.LSelectAllClick(false);
        d.LSelectAllClick(true);
        EXPECT_EQ(d.WeekDays(), 0x7F);
        d.LSelectAllClick(false);
        d.eLsnCount->Field()->SetAsInteger(3);
        d.BtnOKClick(true);
        EXPECT_TRUE(Boxes.Has(kNoWeekDays)) << Boxes.Shown.size();
        EXPECT_EQ(d.ModalResult(), mrNone);
        // One lesson without a weekday goes through.
        d.eLsnCount->Field()->SetAsInteger(1);
        d.eDuration->Field()->SetAsInteger(45);
        TBooking r;
        ASSERT_TRUE(d.MakeRequest(r));
        EXPECT_EQ(r.OvuID, 7);
        EXPECT_EQ(r.PupSID, amy);
        EXPECT_EQ(r.LsnDate, Day(12));
        EXPECT_EQ(r.LsnTime, 600);
        EXPECT_EQ(r.Dura, 45);
        EXPECT_EQ(r.HourRate, Currency(-1));
        d.BtnOKClick(false);
        EXPECT_EQ(d.ModalResult(), mrOk);
    }
    EXPECT_EQ(LessonsOn(Day(12)), 1);
    EXPECT_EQ(Lif->rInt("FBlockBook", "Dura", 0), 45);
    EXPECT_EQ(Lif->rInt("FBlockBook", "Count", 0), 1);
    // From a request (the preview's "Edit"): its own values, the stored ones untouched; they are what the
    // next dialog from the diary offers once it closes.
    TBooking r = Request(Day(19), 5, 0x09);
    r.Dura = 75;
    {
        TFBlockBook again(nullptr, r);
        EXPECT_EQ(again.eLsnCount->Text(), "5");
        EXPECT_EQ(again.eDuration->Text(), "01:15");
        EXPECT_EQ(again.WeekDays(), 0x09);
        EXPECT_EQ(Lif->rInt("FBlockBook", "Dura", 0), 45);
    }
    TFBlockBook next(nullptr, 600, Day(12), amy);
    EXPECT_EQ(next.eDuration->Text(), "01:15");
    EXPECT_EQ(next.eLsnCount->Text(), "5");
}

// Several lessons asked with no weekday ticked: the warning says so and the focus goes to the weekdays,
// where the user ticks one with its caption's key; then the same press of "Preview" goes through.
TEST_F(BlockBooking, SeveralLessonsWithoutAWeekdayLeadTheFocusToTheWeekdays) {
    bool asked = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        ASSERT_NE(d, nullptr);
        ProcessPendingEvents();
        d->eLsnCount->SetFocus();
        d->eLsnCount->SelectAll();
        SimulateText(d->eLsnCount, "3");
        SimulateClick(dynamic_cast<TControl*>(d->FindComponent("LClearAll")), 4, 4);
        SimulateClick(d->BtnPreview, 4, 4);
        ProcessPendingEvents();
        asked = Boxes.Has(kNoWeekDays);
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_TRUE(d->Days[0]->Focused()) << "the focus stayed on the pressed button";
        SimulateKey(d->Days[0], 'W', ssAlt);
        ProcessPendingEvents();
        EXPECT_EQ(d->WeekDays(), 0x04);
        if (d->WeekDays() == 0) d->SetWeekDays(0x04);
        SimulateClick(d->BtnPreview, 4, 4);
        ProcessPendingEvents();
        EXPECT_EQ(d->ModalResult(), mrOk);
    });
    EXPECT_TRUE(BookLessonBlock(amy, 600, Day(12)));
    ClearTestAnswers();
    EXPECT_TRUE(asked);
}

// Each rolling edit needs a value of its kind in its range: one emptied or typed wrong is refused under
// the edit with the focus back in it, whichever button asked, and nothing is booked or previewed; the
// same dialog books once the value is mended.
TEST_F(BlockBooking, AnEmptiedOrWrongEditIsRefusedAndNothingIsBooked) {
    auto previews = [] {
        int n = 0;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (dynamic_cast<TFBlockBookPreview*>(Screen->Forms(i))) ++n;
        return n;
    };
    struct TCase {
        const char* What;
        TfcDbEditScroll* TFBlockBook::*Edit;
        const char* Typed; // nullptr: the edit is emptied
        const char* Button;
        const char* Message;
    };
    const TCase cases[] = {
        {"time emptied", &TFBlockBook::eTime, nullptr, "BtnOK", "Field 'Time' must have a value"},
        {"duration emptied", &TFBlockBook::eDuration, nullptr, "BtnOK", "Field 'Duration' must have a value"},
        {"lessons emptied", &TFBlockBook::eLsnCount, nullptr, "BtnOK", "Field 'Lessons' must have a value"},
        {"date emptied", &TFBlockBook::eDate, nullptr, "BtnOK", "Field 'Starting Date' must have a value"},
        {"time emptied, preview", &TFBlockBook::eTime, nullptr, "BtnPreview", "Field 'Time' must have a value"},
        {"duration too short", &TFBlockBook::eDuration, "0010", "BtnOK",
         "Invalid value for the field Duration\rThe allowed range is 00:15 to 23:45"},
        {"no day of February", &TFBlockBook::eDate, "31022025", "BtnPreview",
         "Invalid value for the field Starting Date\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TFBlockBook d(nullptr, 600, Day(12), amy);
        d.Show();
        ProcessPendingEvents();
        TfcDbEditScroll* edit = d.*c.Edit;
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        if (c.Typed) SimulateText(edit, c.Typed);
        const unsigned refusals = ValueRefusals;
        auto* button = dynamic_cast<TfcButton*>(d.FindComponent(c.Button));
        ASSERT_NE(button, nullptr);
        SimulateClick(button, 4, 4);
        ProcessPendingEvents();
        EXPECT_GT(ValueRefusals, refusals);
        EXPECT_TRUE(ErrHint->ErrShowing());
        EXPECT_EQ(ErrHint->HintText(), c.Message);
        EXPECT_TRUE(edit->Focused()) << "the focus is not back in the refused edit";
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_EQ(previews(), 0);
        EXPECT_EQ(LessonsOn(Day(12)), 0) << "a refused request booked";
        ErrHint->HideHint();
    }
    // Mended, the same edits book.
    TFBlockBook d(nullptr, 600, Day(12), amy);
    d.Show();
    ProcessPendingEvents();
    d.eTime->SetFocus();
    d.eTime->SelectAll();
    SimulateKey(d.eTime, VK_DELETE);
    SimulateText(d.eTime, "1130");
    SimulateClick(d.BtnOK, 4, 4);
    ProcessPendingEvents();
    EXPECT_EQ(d.ModalResult(), mrOk);
    ASSERT_EQ(LessonsOn(Day(12)), 1);
    TbLsn->DataSet()->First();
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 690);
}

// The pupil's credit shown pushes the notes under it down: the row of buttons moves below them and the
// window grows by as much, and hiding the credit puts both back. A dialog opened with the credit shown (as
// it was left) has the same places as one that showed it by the click.
TEST_F(BlockBooking, ShowingTheCreditMovesTheButtonsBelowItsNotesAndHidingItPutsThemBack) {
    Lif->wBool("AutoCredit", "FBlockBook", false);
    struct TPlaces {
        int Height, Cover, OK, Cancel, Preview;
        bool operator==(const TPlaces&) const = default;
    };
    auto places = [](TFBlockBook& d) {
        return TPlaces{d.ClientHeight(), d.Cover->Top(), d.BtnOK->Top(), d.BtnCancel->Top(), d.BtnPreview->Top()};
    };
    TPlaces hidden{}, shown{};
    {
        TFBlockBook d(nullptr, 600, Day(12), amy);
        ASSERT_FALSE(d.CreditShown());
        hidden = places(d);
        d.AutoCalculateCreditClick();
        ASSERT_TRUE(d.CreditShown());
        shown = places(d);
        EXPECT_EQ(shown.OK, shown.Cancel);
        EXPECT_EQ(shown.OK, shown.Preview);
        EXPECT_GE(shown.OK, shown.Cover + d.Cover->Height()) << "the buttons lie over the credit's notes";
        EXPECT_LE(shown.OK + d.BtnOK->Height(), shown.Height) << "the buttons run out of the window";
        EXPECT_EQ(shown.Height - hidden.Height, shown.Cover - hidden.Cover);
        d.AutoCalculateCreditClick();
        EXPECT_FALSE(d.CreditShown());
        EXPECT_TRUE(places(d) == hidden);
        d.AutoCalculateCreditClick();
    }
    ASSERT_TRUE(Lif->rBool("AutoCredit", "FBlockBook", false));
    TFBlockBook again(nullptr, 600, Day(12), amy);
    EXPECT_TRUE(again.CreditShown());
    EXPECT_TRUE(places(again) == shown);
}

// Both booking dialogs keep their own help link and, under the maker's links, the one on prepaid lessons;
// the picture beside the credit's title shows and hides the credit as the title does.
TEST_F(BlockBooking, TheBookingDialogsKeepBothHelpLinksAndThePictureTogglesTheCredit) {
    struct TCase {
        std::function<TFBookBase*()> Make;
        const char *Caption, *Page;
    };
    const TCase cases[] = {
        {[this] { return new TFBlockBook(nullptr, 600, Day(12), amy); }, "Help on book new lesson",
         "Q_2000-Insert_New_Lesson.htm"},
        {[this] { return new TFBookTest(nullptr, amy, 600, Day(12)); }, "Help on book driving test",
         "Q_2030-Book_Test.htm"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        std::unique_ptr<TFBookBase> d(c.Make());
        EXPECT_EQ(d->HelpTopic->Caption(), c.Caption);
        EXPECT_EQ(d->HelpTopic->HelpKeyword(), c.Page);
        ASSERT_NE(d->HelpPrepaid, nullptr);
        EXPECT_EQ(d->HelpPrepaid->Caption(), "How to book prepaid lessons");
        EXPECT_EQ(d->HelpPrepaid->HelpKeyword(), "Q_4020-Book_Prepaid_Lessons.htm");
        const bool shown = d->CreditShown();
        SimulateClick(d->CreditImage, 4, 4);
        EXPECT_NE(d->CreditShown(), shown);
        SimulateClick(d->CreditImage, 4, 4);
        EXPECT_EQ(d->CreditShown(), shown);
    }
}

// The picture beside the block booking's heading and the preview's "Help" button open their help pages.
TEST_F(BlockBooking, TheHeadingsPictureAndThePreviewsHelpButtonOpenTheirHelpPages) {
    std::vector<AnsiString> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 42;
    };
    TFBlockBook d(nullptr, 600, Day(12), amy);
    d.Show();
    ProcessPendingEvents();
    ASSERT_NE(d.HelpImage, nullptr);
    EXPECT_LE(d.HelpImage->Top() + d.HelpImage->Height(), d.Head1->Height()) << "the picture is off the heading";
    SimulateClick(d.HelpImage, 8, 8);
    TFBlockBookPreview p(nullptr, Request(Day(12), 1, 0));
    p.Show();
    ProcessPendingEvents();
    SimulateClick(p.BtnHelp, 4, 4);
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("Q_2000-Insert_New_Lesson.htm"), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find("Q_2011-Lessons_Preview.htm"), std::string::npos) << opened[1];
}

// The preview's own keys stay its buttons' (F5 refreshes); Esc closes it as it closes the program's other
// windows.
TEST_F(BlockBooking, EscClosesThePreview) {
    auto showing = [] {
        int n = 0;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (dynamic_cast<TFBlockBookPreview*>(Screen->Forms(i)) && Screen->Forms(i)->Visible()) ++n;
        return n;
    };
    auto* p = new TFBlockBookPreview(nullptr, Request(Day(13), 2, 0x7F));
    p->Show();
    ProcessPendingEvents();
    ASSERT_EQ(showing(), 1);
    SimulateKey(p, VK_F5);
    ProcessPendingEvents();
    EXPECT_EQ(showing(), 1) << "F5 closed the preview";
    SimulateKey(p, VK_ESCAPE);
    ProcessPendingEvents();
    EXPECT_EQ(showing(), 0) << "Esc left the preview open";
}

} // namespace
} // namespace diary_test
