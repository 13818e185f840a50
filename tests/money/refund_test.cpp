// Refunds on a real diary: the rules by kind, role and earlier refund; what the dialog opens with and how
// its radios set the lessons' operations; the refund invoice with its lessons deleted, kept or cancelled;
// and a failure half way that leaves every row of the touched tables as it was.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "data/lessons_fixture.h"
#include "engine/access/vantor_query.h"
#include "face/fcctrl_buttons.h"
#include "face/picture.h"
#include "foundation/fn_install.h"
#include "money/invoicelist.h"
#include "money/invoicerefund.h"
#include "platform/vcl/grids.h"
#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "face/face_faces.h"
#include "face/face_theme.h"
#include "face/fcedit_db.h"
#include "typing.h"
#include "face/fcgrid.h"
#include "foundation/fn_money.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/testing.h"
#include "support/second_program.h"
#include "platform/vcl/comctrls.h"
#include "shell/dlg_progress.h"

namespace data_test {
namespace {

class Refund : public TLessonsTest {
protected:
    void TearDown() override {
        BeforeRefundLesson = nullptr;
        BeforeInvoiceLessonFreed = nullptr;
        BeforeRefundPairPost = nullptr;
        Installation = TInstallSettings{};
        TLessonsTest::TearDown();
    }
    // Every row of the table, every field, in key order.
    static std::string Dump(const char* table) {
        std::unique_ptr<TVANTORQuery> q(
            Dat::QueryCreate(nullptr, dtVANTOR, std::string("select * from ") + table + " order by SID"));
        Dat::SetSessionName(q.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
        q->Open();
        std::string all;
        for (q->First(); !q->Eof(); q->Next()) {
            for (int i = 0; i < q->FieldCount(); ++i) all += std::string(q->Fields(i)->AsString()) + "|";
            all += "\n";
        }
        return all;
    }
    static std::string State() { return Dump("Invoices") + Dump("Lessons") + Dump("Groups"); }
    // A prepaid invoice of Amy for 100.00 at 20.00 an hour with lessons booked on it (each charged 20.00).
    AnsiString InvoiceWithLessons(std::initializer_list<TDateTime> days) {
        const AnsiString inv = AddInvoice(Amy, 1, today, Currency(100), Currency(20));
        int start = 600;
        for (TDateTime day : days) {
            EXPECT_FALSE(Book(Amy, start, 60, day).empty()) << LastJixError;
            start += 60;
        }
        EXPECT_EQ(RowsWhere("Groups", "InvSID", inv), int(days.size()));
        EXPECT_TRUE(TbInv->LocateSID(inv));
        return inv;
    }
    const TDateTime today = EncodeDate(2024, 6, 3), tomorrow = EncodeDate(2024, 6, 4);
};

TEST_F(Refund, RulesByKindRoleAndEarlierRefund) {
    struct TCase {
        int kind;
        TInstallRole role;
        bool refunded, answer, allowed;
        const char* message;
    } cases[] = {
        {4, irInstructor, false, true, false, "Cannot refund a refund invoice"},
        {1, irInstructor, false, true, true, nullptr},
        {0, irInstructor, false, true, true, nullptr},
        {3, irInstructor, false, true, true, nullptr},
        {2, irInstructor, false, true, false, "Instructor can refund Cash, Top-up and Prepaid Invoices only"},
        {2, irSchool, false, true, true, nullptr},
        {1, irSchool, false, true, false, "Driving Schools can refund Holding Invoices only"},
        {1, irInstructor, true, false, false, "This invoice already has been refunded. Are you sure you want to refund it again?"},
        {1, irInstructor, true, true, true, "This invoice already has been refunded. Are you sure you want to refund it again?"},
    };
    for (const TCase& c : cases) {
        const AnsiString inv = AddInvoice(Amy, c.kind, today, Currency(50));
        ASSERT_TRUE(TbInv->LocateSID(inv));
        if (c.refunded) {
            ASSERT_TRUE(TbInv->Edit(true));
            TbInv->RfndL->SetAsString("X");
            ASSERT_TRUE(TbInv->Post(true));
        }
        Installation.Role = c.role;
        Boxes.Shown.clear();
        Boxes.Answers = {c.answer};
        EXPECT_EQ(CanRefundInvoice(), c.allowed) << c.kind << " " << c.role;
        if (c.message)
            EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{c.message}) << c.kind;
        else
            EXPECT_TRUE(Boxes.Shown.empty()) << c.kind;
    }
}

TEST_F(Refund, OpeningAmountsAndRadios) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow});
    TRefundFacts f = LoadRefundFacts(today);
    EXPECT_EQ(f.HoursGiven, 60);
    EXPECT_EQ(f.Charged, Currency(20));
    EXPECT_EQ(f.AmountLeft, Currency(80));
    ASSERT_EQ(f.Rows.size(), 2u);
    EXPECT_EQ(f.Rows[0].Operat, roIgnore);
    EXPECT_EQ(f.Rows[1].Operat, roDelete);
    EXPECT_EQ(InitialRefundKind(f), rkPartial);
    EXPECT_EQ(ApplyRefundKind(f, rkTotal, today, Currency()), Currency(100));
    EXPECT_EQ(f.Rows[0].Operat, roCancel);
    EXPECT_EQ(f.Rows[1].Operat, roCancel);
    EXPECT_EQ(ApplyRefundKind(f, rkPartial, today, Currency()), Currency(80));
    EXPECT_EQ(f.Rows[0].Operat, roIgnore);
    EXPECT_EQ(f.Rows[1].Operat, roCancel);
    EXPECT_EQ(ApplyRefundKind(f, rkCustom, today, Currency(33)), Currency(33));
    EXPECT_EQ(f.Rows[1].Operat, roCancel);

    // No lessons: Total with the whole amount; lessons using up the whole amount: Custom.
    AddInvoice(Ben, 1, today, Currency(60));
    TRefundFacts none = LoadRefundFacts(today);
    EXPECT_TRUE(none.Rows.empty());
    EXPECT_EQ(InitialRefundKind(none), rkTotal);
    EXPECT_EQ(none.AmountLeft, Currency(60));
    TRefundFacts used;
    used.Total = Currency(40);
    used.AmountLeft = Currency();
    EXPECT_EQ(InitialRefundKind(used), rkCustom);
}

TEST_F(Refund, LessonsDeletedKeptOrCancelled) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow, tomorrow});
    // The third lesson is shared with Ben: deleting Amy's row keeps the lesson.
    TRefundFacts f = LoadRefundFacts(today);
    ASSERT_EQ(f.Rows.size(), 3u);
    TBooking ben = Request(Ben);
    ASSERT_TRUE(TbGrp->AddPupilToLesson(f.Rows[2].LsnSID, ben));
    f.Rows[0].Operat = roCancel;
    const AnsiString key = MakeRefund(f, "Cash", today, Currency(80));
    ASSERT_FALSE(key.empty()) << LastJixError;
    // The refund and its link.
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 4);
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(-80));
    EXPECT_EQ(TbInv->RfndL->AsString(), inv);
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->RfndL->AsString(), key);
    // Cancelled: the lesson stays with status 1 and no charge.
    EXPECT_EQ(RowsWhere("Lessons", "SID", f.Rows[0].LsnSID), 1);
    ASSERT_TRUE(TbLsn->LocateSID(f.Rows[0].LsnSID));
    EXPECT_EQ(TbLsn->Status->AsInteger(), 1);
    ASSERT_TRUE(TbGrp->DataSet()->Locate("SID", Variant(f.Rows[0].GrpSID), {}));
    EXPECT_TRUE(TbGrp->Charge->IsNull());
    EXPECT_EQ(TbGrp->MemoField->AsString().substr(0, 18), "Refund Invoice No.");
    // Amy's only lesson tomorrow is gone; the shared one keeps Ben.
    EXPECT_EQ(RowsWhere("Lessons", "SID", f.Rows[1].LsnSID), 0);
    EXPECT_EQ(RowsWhere("Groups", "SID", f.Rows[1].GrpSID), 0);
    EXPECT_EQ(RowsWhere("Lessons", "SID", f.Rows[2].LsnSID), 1);
    EXPECT_EQ(RowsWhere("Groups", "LsnSID", f.Rows[2].LsnSID), 1);
    EXPECT_EQ(RowsWhere("Groups", "SID", f.Rows[2].GrpSID), 0);
}

TEST_F(Refund, AFailureAtTheSecondLessonLeavesEverythingUnchanged) {
    InvoiceWithLessons({today, tomorrow, tomorrow});
    TRefundFacts f = LoadRefundFacts(today);
    ApplyRefundKind(f, rkTotal, today, Currency());
    const std::string before = State();
    int calls = 0;
    BeforeRefundLesson = [&calls](const TRefundRow&) {
        if (++calls == 2) throw std::runtime_error("disk full");
    };
    Boxes.Shown.clear();
    EXPECT_TRUE(MakeRefund(f, "Cash", today, Currency(100)).empty());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"disk full"});
    // A second try without the failure refunds once.
    BeforeRefundLesson = nullptr;
    EXPECT_FALSE(MakeRefund(f, "Cash", today, Currency(100)).empty());
}

// The operations of the dialog's rows as the grid shows them, joined by ", ".
// The refund amount the dialog shows.
Currency ShownAmount(TFInvoiceRefund& dialog) {
    Currency amount(-1);
    EXPECT_TRUE(dialog.ReadAmount(amount));
    return amount;
}

std::string Operations(TFInvoiceRefund& dialog) {
    std::string all;
    TDataSet* rows = dialog.MemTB;
    const int at = rows->RecNo();
    for (rows->First(); !rows->Eof(); rows->Next())
        all += (all.empty() ? "" : ", ") + std::string(rows->FieldByName("Operat")->DisplayText());
    rows->SetRecNo(at);
    return all;
}

TEST_F(Refund, DialogOpensOnTheInvoiceAndRefunds) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow});
    TFInvoiceRefund dialog(Main);
    EXPECT_TRUE(dialog.PartialRefund->Selected());
    EXPECT_EQ(ShownAmount(dialog), Currency(80));
    EXPECT_EQ(Operations(dialog), "Ignore, Delete Lesson");
    dialog.TotalRefund->Click();
    EXPECT_EQ(ShownAmount(dialog), Currency(100));
    EXPECT_EQ(Operations(dialog), "Cancel Lesson, Cancel Lesson");
    dialog.PartialRefund->Click();
    EXPECT_EQ(Operations(dialog), "Ignore, Cancel Lesson");
    // The Operation title's menu sets the current row's operation; so does the cell.
    ASSERT_NE((*dialog.Grid->Columns())[4]->PopupMenu(), nullptr);
    dialog.MemTB->SetRecNo(2);
    AnswerNextPopup("Delete Lesson");
    money_test::ClickTitle(dialog.Grid, 4);
    EXPECT_EQ(Operations(dialog), "Ignore, Delete Lesson");
    EXPECT_EQ(dialog.Facts.Rows[1].Operat, roDelete);
    dialog.MemTB->SetRecNo(1);
    dialog.MemTB->Edit();
    dialog.MemTB->FieldByName("Operat")->SetAsInteger(roCancel);
    dialog.MemTB->Post();
    EXPECT_EQ(dialog.Facts.Rows[0].Operat, roCancel);
    dialog.SetOperation(0, roIgnore);
    EXPECT_EQ(Operations(dialog), "Ignore, Delete Lesson");
    // The totals row: both lessons' duration and charge.
    EXPECT_EQ(std::string(dialog.Grid->SumBarStatus()), "Totals:");
    EXPECT_EQ(std::string(dialog.MemTB->FieldByName("Charge")->DisplayText()), std::string(ValToMoney(Currency(20))));
    EXPECT_EQ(static_cast<TSumMoneyField*>(dialog.MemTB->FieldByName("Charge"))->Sum(), Currency(40));
    // Tomorrow's lesson is drawn in the theme's red; today's keeps the grid's colours.
    TBitmap scratch;
    scratch.SetSize(4, 4);
    for (int row : {1, 2}) {
        dialog.MemTB->SetRecNo(row);
        bool handled = false;
        dialog.Grid->OnCellColors((*dialog.Grid->Columns())[0], scratch.Canvas(), false, false, handled);
        EXPECT_EQ(handled, row == 2) << row;
        if (handled) EXPECT_EQ(scratch.Canvas()->Font()->Color(), THEME->GridColumn->RedTx);
    }
    dialog.Show();
    ProcessPendingEvents();
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*GrabControl(&dialog), "invoice-refund")));
    // A mistyped refund date is refused by its editor; nothing is written and the dialog stays open.
    const int invoices = AllRows("Invoices");
    money_test::TypeInto(dialog.eDate, "31/02/2024");
    Boxes.Shown.clear();
    const unsigned refusals = ValueRefusals;
    dialog.BtnOKClick(nullptr);
    EXPECT_GT(ValueRefusals, refusals);
    EXPECT_TRUE(dialog.eDate->Focused());
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(AllRows("Invoices"), invoices);
    money_test::TypeInto(dialog.eDate, DateToStr(today));
    Boxes.Shown.clear();
    dialog.BtnOKClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Refund has been successfully created"});
    ASSERT_TRUE(TbInv->LocateSID(dialog.RefundKey));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(-80));
    EXPECT_EQ(RowsWhere("Groups", "InvSID", inv), 1);
}

// The Operation is picked in its cell: a key chooses the operation it starts, F4 drops the list; each
// row's choice is the refund's operation for its lesson.
TEST_F(Refund, TheOperationIsPickedInItsCell) {
    InvoiceWithLessons({today, tomorrow});
    TFInvoiceRefund dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    ASSERT_EQ(Operations(dialog), "Ignore, Delete Lesson");
    TfcSumDbGrid* grid = dialog.Grid;
    const int operation = grid->DataToRawColumn(4);
    const TRect second = grid->CellRect(operation, grid->TitleOffset() + 1);
    SimulateClick(grid, second.Left + 4, (second.Top + second.Bottom) / 2);
    SimulateText(grid, "C");
    TInplaceEditor* ed = grid->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    EXPECT_EQ(ed->Text(), "Cancel Lesson");
    SimulateKey(ed, VK_UP); // to the first lesson: the second's choice is posted
    EXPECT_EQ(dialog.Facts.Rows[1].Operat, roCancel);
    SimulateKey(grid, VK_F4);
    ASSERT_TRUE(ed->Dropped());
    SimulateKey(ed, VK_DOWN);
    SimulateKey(ed, VK_DOWN);
    SimulateKey(ed, VK_RETURN);
    SimulateKey(ed, VK_RETURN);
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(dialog.Facts.Rows[0].Operat, roDelete);
    EXPECT_EQ(Operations(dialog), "Delete Lesson, Cancel Lesson");
}

// OK works under the "Processing..." progress: a step per lesson collected and per lesson worked, and the
// progress gone when the refund is done.
TEST_F(Refund, OkShowsTheProcessingProgress) {
    InvoiceWithLessons({today, tomorrow});
    TFInvoiceRefund dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    std::vector<std::string> seen;
    BeforeRefundLesson = [&seen](const TRefundRow&) {
        seen.push_back(Progress ? std::string(Progress->Form()->Caption()) + " " +
                                      std::to_string(Progress->Form()->PBar->Position()) + " of " +
                                      std::to_string(Progress->Form()->PBar->Max())
                                : std::string("no progress"));
    };
    Boxes.Shown.clear();
    SimulateClick(dialog.BtnOK, 5, 5);
    // Two lessons collected, today's ignored: tomorrow's is worked at step 3 of 2 x 2 + 1.
    EXPECT_EQ(seen, std::vector<std::string>{"Processing... 3 of 5"});
    EXPECT_EQ(Progress, nullptr);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Refund has been successfully created"});
}

// The custom amount typed: what is not money is refused by its editor, nothing or less by the dialog, more
// than the invoice's total asks first; nothing is written until an amount is taken.
TEST_F(Refund, TheCustomAmountIsCheckedBeforeAnythingIsWritten) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow});
    TFInvoiceRefund dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    EXPECT_TRUE(dialog.eRefund->ReadOnly()) << "typed only with Custom Refund";
    dialog.CustomRefund->Click();
    ASSERT_FALSE(dialog.eRefund->ReadOnly());
    ASSERT_TRUE(dialog.eRefund->Knopka() && dialog.eRefund->Knopka()->KnobEnabled());
    const std::string before = State();
    const struct {
        const char* typed;
        bool refusedByEditor;
        const char* message;
        bool answer;
    } cases[] = {
        {"abc", true, nullptr, false},
        {"12,50", true, nullptr, false},
        {"", true, nullptr, false},
        {"-50", false, "Cannot refund -\xA3" "50.00: the refund amount must be above zero", false},
        {"0", false, "the refund amount must be above zero", false},
        {"1000", false, "The refund of \xA3" "1,000.00 is more than the invoice's total of \xA3" "100.00.", false},
    };
    for (const auto& c : cases) {
        money_test::TypeInto(dialog.eRefund, c.typed);
        Boxes.Shown.clear();
        Boxes.Answers = {c.answer};
        const unsigned refusals = ValueRefusals;
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.ModalResult(), mrNone) << c.typed;
        EXPECT_EQ(ValueRefusals > refusals, c.refusedByEditor) << c.typed;
        if (c.message) EXPECT_TRUE(Boxes.Has(c.message)) << c.typed << ": " << (Boxes.Shown.empty() ? "" : Boxes.Shown[0]);
        EXPECT_FALSE(Boxes.Has("Refund has been successfully created")) << c.typed;
        EXPECT_TRUE(dialog.eRefund->Focused()) << c.typed;
        EXPECT_EQ(State(), before) << c.typed << " wrote something";
    }
    money_test::TypeInto(dialog.eRefund, "30");
    Boxes.Shown.clear();
    dialog.BtnOKClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    ASSERT_TRUE(TbInv->LocateSID(dialog.RefundKey));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(-30));
}

// An invoice whose lessons used more than it holds has nothing to refund: the amount the dialog offers
// (what is left, below nothing) is refused, and the table layer makes no refund of it either.
TEST_F(Refund, AnOverdrawnInvoiceIsNotRefundedAsACharge) {
    const AnsiString inv = AddInvoice(Amy, 1, today, Currency(20), Currency(20));
    for (int start : {600, 660}) {
        const AnsiString lesson = Book(Amy, start, 60, today);
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(inv);
        TbGrp->Charge->SetAsCurrency(Currency(20));
        ASSERT_TRUE(TbGrp->Post(true));
    }
    ASSERT_TRUE(TbInv->LocateSID(inv));
    const std::string before = State();
    {
        TFInvoiceRefund dialog(Main);
        EXPECT_EQ(dialog.Facts.AmountLeft, Currency(-20));
        EXPECT_EQ(ShownAmount(dialog), Currency(-20));
        Boxes.Shown.clear();
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.ModalResult(), mrNone);
        EXPECT_TRUE(Boxes.Has("the refund amount must be above zero"));
    }
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_TRUE(TbInv->CreateRefund(inv, "Cash", today, Currency(-20)).empty());
    EXPECT_TRUE(TbInv->CreateRefund(inv, "Cash", today, Currency()).empty());
    EXPECT_EQ(State(), before);
}

TEST_F(Refund, LinksARefundToItsInvoiceBothWaysOrNotAtAll) {
    const AnsiString inv = AddInvoice(Amy, 1, today, Currency(100));
    const AnsiString refund = AddInvoice(Amy, 4, today, Currency(-30));
    const AnsiString bens = AddInvoice(Ben, 1, today, Currency(100));
    // Another pupil's invoice names both pupils and links nothing.
    Boxes.Shown.clear();
    EXPECT_FALSE(LinkRefund(refund, bens, 0));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].find("Amy Pond\nID: " + std::string(Amy)), AnsiString::npos) << Boxes.Shown[0];
    EXPECT_NE(Boxes.Shown[0].find("Ben Bell\nID: " + std::string(Ben)), AnsiString::npos) << Boxes.Shown[0];
    // The second post failing leaves neither side written.
    const std::string before = Dump("Invoices");
    BeforeRefundPairPost = [](TDataSet*) { throw std::runtime_error("post refused"); };
    EXPECT_FALSE(LinkRefund(refund, inv, 0));
    EXPECT_EQ(Dump("Invoices"), before);
    BeforeRefundPairPost = nullptr;
    EXPECT_TRUE(LinkRefund(refund, inv, 0));
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->RfndA->AsCurrency(), Currency(-30));
    EXPECT_EQ(TbInv->RfndL->AsString(), refund);
    ASSERT_TRUE(TbInv->LocateSID(refund));
    EXPECT_EQ(TbInv->RfndA->AsCurrency(), Currency(100));
    EXPECT_EQ(TbInv->RfndL->AsString(), inv);
}

// Every write of a refund link goes through the invoices table object: each makes its audit record, and its
// change record for the other diaries goes out once the pair is stored (none when the pair is rolled back).
TEST_F(Refund, EachWriteOfALinkMakesItsAuditAndChangeRecords) {
    std::vector<std::string> changed, audited;
    TRecordWatch watch([&](const AnsiString& path, const AnsiString& record) {
        if (!record.empty() && record[0] == RecNetStart)
            changed.push_back(std::string(ReadStoredChange(path, record).Key));
        else
            audited.push_back(std::string(record));
    });
    auto auditedKey = [&audited](const AnsiString& key) {
        return std::count_if(audited.begin(), audited.end(),
                             [&key](const std::string& r) { return r.find(std::string(key)) != std::string::npos; });
    };
    const AnsiString inv = AddInvoice(Amy, 1, today, Currency(100));
    const AnsiString refund = AddInvoice(Amy, 4, today, Currency(-30));
    const AnsiString other = AddInvoice(Amy, 1, today, Currency(40));
    const AnsiString otherRefund = AddInvoice(Amy, 4, today, Currency(-10));

    // A pair whose second post fails is rolled back: no change record leaves.
    changed.clear();
    BeforeRefundPairPost = [](TDataSet*) { throw std::runtime_error("post refused"); };
    EXPECT_FALSE(LinkRefund(otherRefund, other, 0));
    BeforeRefundPairPost = nullptr;
    EXPECT_TRUE(changed.empty());

    // Linking: the refunded invoice, then the refund.
    changed.clear();
    audited.clear();
    ASSERT_TRUE(LinkRefund(refund, inv, 0));
    EXPECT_EQ(changed, (std::vector<std::string>{std::string(inv), std::string(refund)}));
    // One audit line a write, each naming both invoices (the row's key and its new link).
    ASSERT_EQ(audited.size(), 2u);
    EXPECT_EQ(auditedKey(inv), 2);
    EXPECT_EQ(auditedKey(refund), 2);

    // Deleting the refund clears the refunded invoice's link: its change record goes out.
    changed.clear();
    audited.clear();
    Boxes.Answers = {true};
    ASSERT_TRUE(DeleteInvoice(refund));
    EXPECT_EQ(changed, std::vector<std::string>{std::string(inv)});
    EXPECT_GE(auditedKey(inv), 1);
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_TRUE(TbInv->RfndL->AsString().empty());

    // The refund dialog's pair: the new refund, then the invoice's link to it.
    changed.clear();
    const AnsiString made = TbInv->CreateRefund(inv, "Cash", today, Currency(20));
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(changed, (std::vector<std::string>{std::string(made), std::string(inv)}));
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->RfndL->AsString(), made);
}

TEST_F(Refund, LinkAccountRules) {
    struct TCase {
        int kind, account;
        const char* message; // null: linked
    } cases[] = {
        {2, 3, "This is a Holding Invoice. Please contact driving school for refund."},
        {4, 0, "Cannot refund a refund invoice"},
        {1, 2, "This is not a Holding Invoice. Please contact instructor for refund."},
        {2, 2, nullptr},
        {1, 0, nullptr},
    };
    for (const TCase& c : cases) {
        const AnsiString inv = AddInvoice(Amy, c.kind, today, Currency(100));
        const AnsiString refund = AddInvoice(Amy, 4, today, Currency(-30));
        Boxes.Shown.clear();
        EXPECT_EQ(LinkRefund(refund, inv, c.account), c.message == nullptr) << c.kind << " " << c.account;
        if (c.message) EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{c.message});
    }
}

// Refuses the logical lock of one key, as when another computer edits that record.
class TRefusingNet : public TLessonsNet {
public:
    bool LockRecord(const AnsiString& key, TTableBase* table, bool show) override {
        if (key == Refused) return false;
        Held.insert(key);
        return TLessonsNet::LockRecord(key, table, show);
    }
    bool UnlockRecord(const AnsiString& key) override {
        Held.erase(key);
        return TLessonsNet::UnlockRecord(key);
    }
    bool UnlockRecordList(TStrings& keys) override {
        for (int i = 0; i < keys.Count(); ++i) Held.erase(keys.Strings(i));
        return TLessonsNet::UnlockRecordList(keys);
    }
    AnsiString Refused;
    std::set<AnsiString> Held; // locks taken and not released
};

class DeleteInvoiceTest : public Refund {
protected:
    void SetUp() override {
        Refund::SetUp();
        InstallDataNetNeighbour(&Refusing);
    }
    TRefusingNet Refusing;
};

TEST_F(DeleteInvoiceTest, FreesTheLessonsAndDeletesTheInvoice) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow, tomorrow + 1});
    ASSERT_TRUE(DeleteInvoice(inv));
    EXPECT_EQ(RowsWhere("Invoices", "SID", inv), 0);
    EXPECT_EQ(RowsWhere("Groups", "InvSID", inv), 0);
    EXPECT_EQ(AllRows("Lessons"), 3);
    std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(
        nullptr, dtVANTOR, "select count(*) as N from Groups where PayKind is null and InvSID is null"));
    Dat::SetSessionName(q.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
    q->Open();
    EXPECT_EQ(q->FieldByName("N")->AsInteger(), 3);
    EXPECT_EQ(Boxes.Shown.back(), "The invoice has been successfully deleted");
    EXPECT_TRUE(Refusing.Held.empty());
}

TEST_F(DeleteInvoiceTest, RefundPairs) {
    // The refunded invoice with its refund: No keeps both, Yes deletes both.
    const AnsiString inv = AddInvoice(Amy, 1, today, Currency(100));
    const AnsiString refund = TbInv->CreateRefund(inv, "Cash", today, Currency(30));
    ASSERT_FALSE(refund.empty());
    Boxes.Answers = {true, false};
    Boxes.Shown.clear();
    EXPECT_FALSE(DeleteInvoice(inv));
    EXPECT_EQ(AllRows("Invoices"), 2);
    // The question about the refund asks for attention.
    EXPECT_TRUE(Boxes.Has("~Refund is found for this invoice. If you proceed then the refund will be deleted too."));
    Boxes.Answers = {true, true};
    EXPECT_TRUE(DeleteInvoice(inv));
    EXPECT_EQ(AllRows("Invoices"), 0);

    // Deleting a refund clears the link of the refunded invoice, even while a filter hides it.
    const AnsiString second = AddInvoice(Amy, 1, today, Currency(100));
    const AnsiString refund2 = TbInv->CreateRefund(second, "Cash", today, Currency(30));
    ASSERT_TRUE(TbInv->LocateSID(refund2));
    TbInv->DataSet()->SetFilter("PayKind=4");
    TbInv->DataSet()->SetFiltered(true);
    EXPECT_TRUE(DeleteInvoice(refund2));
    TbInv->ClearFilterAndRange();
    ASSERT_TRUE(TbInv->LocateSID(second));
    EXPECT_TRUE(TbInv->RfndL->IsNull() || TbInv->RfndL->AsString().empty());
    EXPECT_EQ(TbInv->RfndA->AsCurrency(), Currency());
    EXPECT_EQ(RowsWhere("Invoices", "SID", refund2), 0);
}

TEST_F(DeleteInvoiceTest, ALockedPartnerOrAFailingLessonDeletesNothing) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow, tomorrow + 1});
    const AnsiString refund = TbInv->CreateRefund(inv, "Cash", today, Currency(30));
    const std::string before = State();
    Refusing.Refused = refund;
    Boxes.Answers = {true, true};
    EXPECT_FALSE(DeleteInvoice(inv));
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Refusing.Held.empty());

    Refusing.Refused.clear();
    int calls = 0;
    BeforeInvoiceLessonFreed = [&calls](TDataSet*) {
        if (++calls == 2) throw std::runtime_error("row locked");
    };
    Boxes.Answers = {true, true};
    EXPECT_FALSE(DeleteInvoice(inv));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(Refusing.Held.empty());
}


// Two programs on one diary refunding the same invoice at once: each loads the invoice's lessons, then
// both refund together. The refund semaphore lets one write its refund first; the other sees the refund
// link, asks whether to refund again, and on No changes nothing.
using namespace test_support;

constexpr const char* kRefundChild = "RefundSecondProgram.RunsItsScenario";

class TRefundChild : public TDmTest {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}
    int Run() {
        const TChildSettings settings;
        std::ofstream(std::string(settings.Home) + "install.ini")
            << "[install]\r\nDatabaseID=" << settings.Database << "\r\n";
        StartProgram(settings.Home, false);
        StartDataModule();
        Boxes.Answers.push_back(true);
        if (!DM->ConnectAndOpenDiary("", "Ann", "", 0, settings.Folder)) return 10;
        const TDateTime today = EncodeDate(2024, 6, 3);
        TbInv->DataSet()->First();
        TRefundFacts facts = LoadRefundFacts(today);
        if (facts.Rows.size() != 2) return 12;
        ApplyRefundKind(facts, rkTotal, today, Currency());
        // The program that comes second is asked whether to refund again: this user says No.
        Boxes.Answers = {false};
        settings.Parent.Send('r');
        if (settings.Parent.Receive() != 'g') return 11;
        const bool made = !MakeRefund(facts, "Cash", today, Currency(100)).empty();
        settings.Parent.Send(made ? 'y' : 'n');
        delete Main;
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        StopProgram();
        return 0;
    }
};

TEST(RefundSecondProgram, RunsItsScenario) {
    if (!TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    ExitWithScenario<TRefundChild>();
}

TEST_F(Refund, TwoProgramsRefundingOneInvoiceAtOnceWriteOneRefund) {
    const AnsiString inv = InvoiceWithLessons({today, tomorrow});
    DM->CloseDiary(false, false);
    test_support::TTempFolder homeA{"tarvelix-refund-a"}, homeB{"tarvelix-refund-b"};
    const std::string folder = std::string(PathDatabase);
    test_support::TSecondProgram a(kRefundChild, "refund", homeA.Path(), 36, folder);
    test_support::TSecondProgram b(kRefundChild, "refund", homeB.Path(), 37, folder);
    ASSERT_EQ(a.Receive(), 'r');
    ASSERT_EQ(b.Receive(), 'r');
    a.Send('g');
    b.Send('g');
    const char fromA = a.Receive(), fromB = b.Receive();
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(int(fromA == 'y') + int(fromB == 'y'), 1) << fromA << fromB;
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0));
    EXPECT_EQ(CountRecordsWhere("Invoices", "PayKind", "4"), 1);
    ASSERT_TRUE(TbInv->LocateSID(inv));
    const AnsiString refund = TbInv->RfndL->AsString();
    ASSERT_TRUE(TbInv->LocateSID(refund));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(-100));
    EXPECT_EQ(CountRecordsWhere("Invoices", "RfndL", "'" + inv + "'"), 1);
}

} // namespace
} // namespace data_test
