// The pay-as-you-go cash invoice on a real diary: which lessons it finds, what it charges, the question,
// the locks, and the invoice and its links written together or not at all.

#include <functional>

#include "data/lessons_fixture.h"
#include "money/invoicenew.h"

namespace data_test {
namespace {

// Runs a step of the test while the lessons are being locked, as another computer would meanwhile.
class TRacingNet : public TLessonsNet {
public:
    bool LockLessonGroup(TStrings& keys, TTableBase* groups) override {
        // The step may clear WhileLocking while it runs: it runs from a copy of its own.
        if (WhileLocking) {
            const std::function<void()> step = std::move(WhileLocking);
            WhileLocking = nullptr;
            step();
        }
        const bool ok = TLessonsNet::LockLessonGroup(keys, groups);
        Held += keys.Count();
        return ok;
    }
    bool UnlockRecordList(TStrings& keys) override {
        Held -= keys.Count();
        return TLessonsNet::UnlockRecordList(keys);
    }
    std::function<void()> WhileLocking;
    int Held = 0; // keys locked and not released
};

class PayAsYouGo : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallDataNetNeighbour(&Racing);
    }
    void TearDown() override {
        TFInvoiceNew::BeforePayAsYouGoLink = nullptr;
        TLessonsTest::TearDown();
    }
    // A lesson of the pupil on the day at the start, its pupil row charged (and paid when asked); the
    // pupil row's key.
    static AnsiString Lesson(const AnsiString& pupil, TDateTime day, int start, int minutes, double charge,
                             double paid = -1, const AnsiString& invoice = "") {
        const AnsiString lesson = Book(pupil, start, minutes, day);
        EXPECT_FALSE(lesson.empty()) << LastJixError;
        EXPECT_TRUE(TbLsn->LocateSID(lesson));
        EXPECT_TRUE(TbGrp->Edit(true));
        if (charge < 0 && charge > -0.5)
            TbGrp->Charge->Clear();
        else
            TbGrp->Charge->SetAsFloat(charge);
        if (paid >= 0) TbGrp->IFee->SetAsFloat(paid);
        if (!invoice.empty()) TbGrp->InvSID->SetAsString(invoice);
        EXPECT_TRUE(TbGrp->Post(true)) << LastJixError;
        return TbGrp->SIDField->AsString();
    }
    static int Linked(const AnsiString& invoice) { return RowsWhere("Groups", "InvSID", invoice); }
    // The pupil rows that belong to any invoice.
    static int Invoiced() {
        std::unique_ptr<TVANTORQuery> q(
            Dat::QueryCreate(nullptr, dtVANTOR, "select count(*) as N from Groups where InvSID is not null"));
        Dat::SetSessionName(q.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
        q->Open();
        return q->FieldByName("N")->AsInteger();
    }

    TRacingNet Racing;
    const TDateTime day1 = EncodeDate(2024, 6, 10), day2 = EncodeDate(2024, 6, 11), day3 = EncodeDate(2024, 6, 12);
    const TDateTime invoiceDate = EncodeDate(2024, 6, 12);
};

TEST_F(PayAsYouGo, ChargesTheUninvoicedLessonsUpToTheDateAndLinksThem) {
    Lesson(Amy, day1, 600, 60, 20);
    Lesson(Amy, day2, 600, 60, 20);
    Lesson(Amy, day3, 600, 90, 25);
    // Not found: after the date, no charge, a charge of 0, already invoiced, another pupil.
    Lesson(Amy, EncodeDate(2024, 6, 13), 600, 60, 30);
    Lesson(Amy, day1, 720, 60, -0.1);
    Lesson(Amy, day1, 840, 60, 0);
    const AnsiString old = AddInvoice(Amy, 1, day1, Currency(100));
    Lesson(Amy, day2, 840, 60, 40, -1, old);
    Lesson(Ben, day1, 900, 60, 50);
    const int invoicesBefore = AllRows("Invoices");

    Boxes.Answers.push_back(true);
    const AnsiString key = TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate);
    ASSERT_FALSE(key.empty()) << LastJixError;
    EXPECT_TRUE(Boxes.Has("3 lesson(s) found for total amount of \xA3" "65.00\nWould you like to create an invoice?"));
    EXPECT_EQ(AllRows("Invoices"), invoicesBefore + 1);
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->Hours->AsInteger(), 210);
    EXPECT_EQ(Text(TbInv->Amount->AsCurrency()), Text(Currency(65)));
    EXPECT_EQ(Text(TbInv->Rate->AsCurrency()), Text(Currency::FromRaw(185714)));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 0);
    EXPECT_EQ(TbInv->Paid->AsInteger(), 1);
    EXPECT_EQ(TbInv->DateField->AsDateTime(), invoiceDate);
    EXPECT_EQ(Linked(key), 3);
    EXPECT_EQ(Linked(old), 1);
    EXPECT_EQ(Racing.Count("lock 3"), 1);

    // The lessons now belong to an invoice: a second run finds nothing.
    Boxes.Shown.clear();
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate).empty());
    EXPECT_TRUE(Boxes.Has("No unpaid lessons"));
}

TEST_F(PayAsYouGo, APaidLessonIsLinkedButNotChargedAgain) {
    Lesson(Amy, day1, 600, 60, 20, 20);
    Lesson(Amy, day2, 600, 90, 30);
    Boxes.Answers.push_back(true);
    const AnsiString key = TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate);
    ASSERT_FALSE(key.empty()) << LastJixError;
    EXPECT_TRUE(Boxes.Has("2 lesson(s) found for total amount of \xA3" "30.00"));
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->Hours->AsInteger(), 90);
    EXPECT_EQ(Text(TbInv->Rate->AsCurrency()), Text(Currency(20)));
    EXPECT_EQ(Linked(key), 2);
}

TEST_F(PayAsYouGo, NothingIsMadeWhenTheAnswerIsNoOrAllIsPaid) {
    Lesson(Amy, day1, 600, 60, 20, 20);
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate).empty());
    EXPECT_TRUE(Boxes.Has("No unpaid lessons"));
    Boxes.Answers.push_back(false);
    const int invoices = AllRows("Invoices");
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, false, invoiceDate).empty())
        << "without the flag the paid lesson is charged, but the answer is No";
    EXPECT_TRUE(Boxes.Has("1 lesson(s) found for total amount of \xA3" "20.00"));
    EXPECT_EQ(AllRows("Invoices"), invoices);
    EXPECT_EQ(Racing.Count("lock"), 0);
}

TEST_F(PayAsYouGo, LessonsChangedMeanwhileOrLockedElsewhereMakeNothing) {
    Lesson(Amy, day1, 600, 60, 20);
    const AnsiString second = Lesson(Amy, day2, 600, 60, 20);
    const int invoices = AllRows("Invoices");
    Racing.RefuseLocks = true;
    Boxes.Answers.push_back(true);
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate).empty());
    EXPECT_EQ(AllRows("Invoices"), invoices);

    // Another computer invoices one lesson between the search and the lock.
    Racing.RefuseLocks = false;
    const AnsiString other = AddInvoice(Amy, 0, day1, Currency(20));
    Racing.WhileLocking = [&] {
        Racing.WhileLocking = nullptr;
        ASSERT_TRUE(TbGrp->LocateSID(second));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(other);
        ASSERT_TRUE(TbGrp->Post(true));
    };
    Boxes.Answers.push_back(true);
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate).empty());
    EXPECT_TRUE(Boxes.Has("Similar operation was already performed on another computer!"));
    EXPECT_EQ(AllRows("Invoices"), invoices + 1) << "only the other computer's invoice";
    EXPECT_EQ(Racing.Held, 0) << "the locks are released";
}

// A link that fails leaves neither the invoice nor any link: the lessons stay uninvoiced, and the next
// run charges them once.
TEST_F(PayAsYouGo, ALinkFailingAtTheSecondRowLeavesNoInvoiceAndNoLink) {
    Lesson(Amy, day1, 600, 60, 20);
    Lesson(Amy, day2, 600, 60, 20);
    Lesson(Amy, day3, 600, 60, 20);
    const int invoices = AllRows("Invoices");
    int links = 0;
    TFInvoiceNew::BeforePayAsYouGoLink = [&links](TDataSet*) {
        if (++links == 2) throw Exception("The disk is full");
    };
    Boxes.Answers.push_back(true);
    EXPECT_TRUE(TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate).empty());
    EXPECT_TRUE(Boxes.Has("The disk is full"));
    EXPECT_EQ(AllRows("Invoices"), invoices);
    EXPECT_EQ(RowsWhere("Groups", "PupSID", Amy), 3);
    EXPECT_EQ(Invoiced(), 0) << "no lesson keeps a link";
    EXPECT_EQ(Racing.Held, 0);

    TFInvoiceNew::BeforePayAsYouGoLink = nullptr;
    Boxes.Answers.push_back(true);
    const AnsiString key = TFInvoiceNew::CreatePayAsYouGoInvoice(Amy, true, invoiceDate);
    ASSERT_FALSE(key.empty()) << LastJixError;
    EXPECT_EQ(Linked(key), 3);
    EXPECT_EQ(AllRows("Invoices"), invoices + 1);
}

} // namespace
} // namespace data_test
