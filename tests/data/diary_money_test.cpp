// The Invoices table and the groups-by-invoice view, the Memo table's due reminders, and the Franchise,
// Expenses and Schedule tables.

#include "diary_fixture.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"

namespace data_test {
namespace {

// Drives the diary's tables through the shared fixture with the clock fixed at 9:00 on one day, so
// default dates and due reminders can be compared with exact values. The helpers post a row and
// leave the table on it, and the tests then read or edit that current row. The reminder tests move
// the clock forward, call FireDueReminders by hand and read what the grid recorded. Tests of sent
// changes set Switchboard.Mode first and clear net.Changes just before the post they measure.
const TDateTime kDay = EncodeDate(2026, 3, 4);

class Money : public TDiaryTest {
protected:
    void SetUp() override {
        TDiaryTest::SetUp();
        At(kDay, 9, 0);
    }
    // A TDateTime holds the day in its whole part and the time in its fraction, so adding the two
    // gives one moment. Tests call this again to move the clock on.
    static void At(TDateTime day, int hour, int minute) { FixClock(day + EncodeTime(Word(hour), Word(minute), 0, 0)); }
    // Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    static AnsiString AddInvoice(const AnsiString& pupSID, TDateTime date, Currency amount, int kind = 0) {
        EXPECT_TRUE(TbInv->AppendNew(true)) << LastJixError;
        TbInv->PupSID->SetAsString(pupSID);
        TbInv->DateField->SetAsDateTime(date);
        TbInv->Amount->SetAsCurrency(amount);
        TbInv->PayKind->SetAsInteger(kind);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return TbInv->SIDField->AsString();
    }
    static AnsiString AddMemo(TDateTime date, int reminder, const AnsiString& text) {
        EXPECT_TRUE(TbMem->AppendNew(true)) << LastJixError;
        // A date of 0 leaves MemDate unset, so that the table's own default can be seen.
        if (date != 0) TbMem->MemDate->SetAsDateTime(date);
        TbMem->Reminder->SetAsInteger(reminder);
        TbMem->MemoField->SetAsString(text);
        EXPECT_TRUE(TbMem->Post(true)) << LastJixError;
        return TbMem->SIDField->AsString();
    }
    // Returned by reference, so a test can clear the list between two firings.
    std::vector<AnsiString>& Shown() { return ddm.Grid.Reminders; }
};

TEST_F(Money, InvoiceNumbersAndRefundLinks) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    const AnsiString cash = AddInvoice(pupil, kDay, Currency(30));
    EXPECT_EQ(TbInv->PupName->AsString(), "Ann Able");
    EXPECT_EQ(TbInv->InvNumber->DisplayText(), TDruid::SIDToDisplayNumber(cash));
    EXPECT_FALSE(TbInv->InvNumber->DisplayText().empty());
    EXPECT_EQ(TbInv->RefundNum->DisplayText(), "");
    // A negative amount with kind 4 turns the empty refund text into the prompt; once RfndL holds
    // the first invoice's SID, that invoice's number takes its place.
    AddInvoice(pupil, kDay, Currency(-30), 4);
    EXPECT_EQ(TbInv->RefundNum->DisplayText(), "No link, click to assign");
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->RfndL->SetAsString(cash);
    ASSERT_TRUE(TbInv->Post(true));
    EXPECT_EQ(TbInv->RefundNum->DisplayText(), TDruid::SIDToDisplayNumber(cash));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(-30));
}

TEST_F(Money, AmountsTotalExactlyAndRatesStayPositive) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    // FromRaw counts ten-thousandths, so 101000 is 10.10 and 5 is 0.0005. The two amounts of
    // 2,000,000,000 are accepted and cancel out; one unit beyond the negative one is refused
    // below.
    for (const Currency amount : {Currency::FromRaw(101000), Currency::FromRaw(-33300), Currency(-2000000000),
                                  Currency(2000000000), Currency::FromRaw(5)})
        AddInvoice(pupil, kDay, amount);
    // The totals must be worked out before Sum is read. Without rounding each amount the raw sum
    // would be 67705, not 67700.
    TbInv->CalculateTotals();
    // Each amount is rounded to pennies for the total: 10.10 - 3.33 - 2e9 + 2e9 + 0.00.
    EXPECT_EQ(TbInv->Amount->Sum(), Currency::FromRaw(67700));
    ASSERT_TRUE(TbInv->Edit(true));
    // The refusal comes from the assignment itself, not from Post, so the row is still being
    // edited afterwards and has to be cancelled.
    EXPECT_ANY_THROW(TbInv->Rate->SetAsCurrency(Currency(-1)));
    EXPECT_ANY_THROW(TbInv->Amount->SetAsCurrency(Currency(-2000000001)));
    TbInv->DataSet()->Cancel();
}

TEST_F(Money, InvoiceViewNamesInstructorsAndSendsTheLessonPackage) {
    Switchboard.Mode = sm_SaveNetRecord;
    const AnsiString pupil = AddPupil("Ann", "Able");
    const AnsiString invoice = AddInvoice(pupil, kDay, Currency(60));
    const AnsiString lesson = AddLesson(kDay, 600, 60);
    AddGroupRow(pupil);
    ASSERT_TRUE(TbGrp->Edit(true));
    // The invoice's SID in the group row is what brings that row into the invoice view.
    TbGrp->InvSID->SetAsString(invoice);
    ASSERT_TRUE(TbGrp->Post(true));
    ASSERT_TRUE(TbInv->LocateSID(invoice));
    DuGIN->DataSet()->Refresh();
    DuGIN->EnableTotals(true);
    DuGIN->DataSet()->Refresh();
    ASSERT_EQ(Count(DuGIN->DataSet()), 1);
    DuGIN->DataSet()->First();
    EXPECT_EQ(DuGIN->OvuName->AsString(), "Ann Owner");
    ASSERT_TRUE(DuGIN->Edit(true));
    // Entering an amount while the pay-out date is empty fills in today's date. A date that is
    // already there survives a second entry, as the 15 shows.
    DuGIN->SPaidOut->SetText("12.50");
    EXPECT_EQ(DuGIN->SPaidOutDate->AsDateTime(), kDay);
    DuGIN->SPaidOutDate->SetAsDateTime(kDay - 3);
    DuGIN->SPaidOut->SetText("15");
    EXPECT_EQ(DuGIN->SPaidOutDate->AsDateTime(), kDay - 3);
    // Drops the records of the posts above, so that back() can come only from the post of the
    // view's row.
    net.Changes.clear();
    ASSERT_TRUE(DuGIN->Post(true));
    ASSERT_FALSE(net.Changes.empty());
    EXPECT_EQ(net.Changes.back().NetType, Netrec::ntLesson);
    EXPECT_EQ(net.Changes.back().Caption, "Lesson");
    DuGIN->EnableTotals(false);

    // A row whose lesson is gone sends nothing.
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    ASSERT_TRUE(TbLsn->Delete(true));
    DuGIN->DataSet()->First();
    EXPECT_FALSE(DuGIN->SendNetRecord(true));
}

TEST_F(Money, MemoWithoutDateIsToday) {
    AddMemo(0, 0, "Call the garage\r\nabout the clutch");
    EXPECT_EQ(TbMem->MemDate->AsDateTime(), kDay);
    EXPECT_EQ(TbMem->MemoField->DisplayText(), "Call the garage");
    AddMemo(kDay + 7, 0, "Next week");
    EXPECT_EQ(TbMem->MemDate->AsDateTime(), kDay + 7);
    EXPECT_TRUE(TbMem->FindDate(kDay));
    EXPECT_EQ(TbMem->MemDate->AsDateTime(), kDay);
    // FindDate needs an exact day: the memo a week later does not count as a match.
    EXPECT_FALSE(TbMem->FindDate(kDay + 1));
}

// Reminder is a minute of the day: 480 is 8:00, 1020 is 17:00 and 1030 is 17:10. The memos are
// added out of order on purpose.
TEST_F(Money, RemindersComeDueInTimeOrder) {
    AddMemo(kDay, 1030, "late");
    AddMemo(kDay, 480, "morning");
    AddMemo(kDay, 1020, "five");
    AddMemo(kDay + 1, 100, "tomorrow");
    AddMemo(kDay - 1, 600, "yesterday");
    // Yesterday's memo is left out. The one for 8:00 stays although it is already 9:00, because a
    // missed reminder of the same day is still due.
    ASSERT_EQ(TbMem->DueReminders().size(), std::size_t(4));
    // 17:05 is minute 1025, so 480 and 1020 are due and 1030 is not.
    At(kDay, 17, 5);
    TbMem->FireDueReminders();
    const int day = int(kDay);
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{IntToStr(day) + " 480 morning", IntToStr(day) + " 1020 five"}));
    // Acknowledged reminders are cleared in their memos and do not come back.
    ASSERT_TRUE(TbMem->FindDate(kDay));
    int cleared = 0;
    for (TbMem->DataSet()->First(); !TbMem->DataSet()->Eof(); TbMem->DataSet()->Next())
        cleared += TbMem->Reminder->AsInteger() == 0 ? 1 : 0;
    EXPECT_EQ(cleared, 2);
    Shown().clear();
    TbMem->FireDueReminders();
    EXPECT_TRUE(Shown().empty());

    // Dismissed without acknowledging: shown again the next minute.
    ddm.Grid.AcknowledgeReminders = false;
    // 17:10 is minute 1030 exactly: a reminder is due in its own minute, not the one after.
    At(kDay, 17, 10);
    TbMem->FireDueReminders();
    At(kDay, 17, 11);
    TbMem->FireDueReminders();
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{IntToStr(day) + " 1030 late", IntToStr(day) + " 1030 late"}));
}

TEST_F(Money, RemindersAcrossMidnightAndOfDeletedMemos) {
    AddMemo(kDay, 1439, "last minute");
    AddMemo(kDay + 1, 3, "early");
    const AnsiString gone = AddMemo(kDay + 1, 4, "gone");
    AddMemo(kDay + 1, 5, "after");
    // 23:58 is minute 1438, one short of the 1439 entry, so nothing is shown yet.
    At(kDay, 23, 58);
    TbMem->FireDueReminders();
    EXPECT_TRUE(Shown().empty());
    // The list is not rebuilt at midnight: yesterday's entry is dropped, not shown, and a memo deleted
    // meanwhile is skipped.
    ASSERT_TRUE(TbMem->LocateSID(gone));
    ASSERT_TRUE(TbMem->Delete(true));
    // Minute 5 of the new day makes 3, 4 and 5 due; 4 is the deleted memo.
    At(kDay + 1, 0, 5);
    TbMem->FireDueReminders();
    const int next = int(kDay) + 1;
    EXPECT_EQ(Shown(), (std::vector<AnsiString>{IntToStr(next) + " 3 early", IntToStr(next) + " 5 after"}));
}

TEST_F(Money, TenRemindersAMinuteAtMost) {
    TbMem->BeginUpdate(false);
    for (int i = 0; i < 12; ++i) AddMemo(kDay, 600 + i, "memo " + IntToStr(i));
    TbMem->EndUpdate(false);
    // Posts inside a bulk walk leave the list alone.
    EXPECT_TRUE(TbMem->DueReminders().empty());
    // The list is still empty after the bulk posts, so it has to be loaded by hand before anything
    // can fire. All twelve, minutes 600 to 611, are due by 12:00.
    TbMem->LoadReminders();
    ddm.Grid.AcknowledgeReminders = false;
    At(kDay, 12, 0);
    TbMem->FireDueReminders();
    EXPECT_EQ(Shown().size(), std::size_t(10));
}

TEST_F(Money, SchedulesAndFranchiseRows) {
    ASSERT_TRUE(TbSch->AppendNew(true));
    EXPECT_EQ(TbSch->Account->AsInteger(), 1);
    EXPECT_EQ(TbSch->StaDate->AsDateTime(), kDay);
    EXPECT_EQ(TbSch->WeekDays->AsInteger(), 1);
    EXPECT_EQ(TbSch->PayMethod->AsString(), "Cash");
    ASSERT_TRUE(TbSch->Post(true));
    // A schedule posted without a name is given one made from its own SID.
    EXPECT_EQ(TbSch->ScheduleName->AsString(), "Schedule ID: " + TbSch->SIDField->AsString());

    Switchboard.Mode = sm_SaveNetRecord;
    ASSERT_TRUE(TbFra->AppendNew(true));
    EXPECT_EQ(TbFra->OvuID->AsInteger(), 5);
    EXPECT_EQ(TbFra->DateField->AsDateTime(), kDay);
    TbFra->Amount->SetAsCurrency(Currency(100));
    net.Changes.clear();
    net.Audits.clear();
    ASSERT_TRUE(TbFra->Post(true));
    EXPECT_EQ(net.Changes.size(), std::size_t(1));
    // With this option on, the franchise edit and the new expense add no change record, so the
    // count stays at 1. The audits still reach 3, matching the three posts since the lists were
    // cleared.
    SetINOP(8192, true);
    ASSERT_TRUE(TbFra->Edit(true));
    TbFra->Amount->SetAsCurrency(Currency(110));
    ASSERT_TRUE(TbFra->Post(true));
    ASSERT_TRUE(TbExp->AppendNew(true));
    TbExp->Amount->SetAsCurrency(Currency(9));
    ASSERT_TRUE(TbExp->Post(true));
    // Switched off again so that the setting does not carry over into later tests.
    SetINOP(8192, false);
    EXPECT_EQ(net.Changes.size(), std::size_t(1));
    EXPECT_EQ(net.Audits.size(), std::size_t(3));
    AnsiString account, ovuID;
    TbExp->GetNetOwner(account, ovuID);
    EXPECT_EQ(ovuID, "5");
}

} // namespace
} // namespace data_test
