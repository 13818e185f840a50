// The cash flow table on a real diary: for each set of generation options the rows, their kinds, amounts
// and running balances equal what SQLite builds from the same source rows, in the table's date order; the
// options dialog's settings rules; sorting moves the balances; unique table files.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/dat_sum.h"
#include "data/lessons_fixture.h"
#include "engine/access/vantor_table.h"
#include "engine/storage/os_layer.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "money/cashflow_table.h"
#include "money/cashflowgenerate.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "sqlite_copy.h"

namespace data_test {
namespace {

// One cash flow row as both sides give it; money in ten-thousandths.
struct TFlowRow {
    int Date;
    std::string SID;
    int Kind;
    std::int64_t Income, Expenses, Balance;
    bool operator==(const TFlowRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TFlowRow& r) {
    return os << r.Date << " " << r.SID << " kind " << r.Kind << " +" << r.Income << " -" << r.Expenses << " = "
              << r.Balance;
}

class CashFlow : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    }
    void TearDown() override {
        if (lite) sqlite3_close(lite);
        TLessonsTest::TearDown();
    }

    static TDateTime Day(int d) { return EncodeDate(2024, 6, Word(d)); }

    AnsiString Invoice(const AnsiString& pupil, int kind, int day, int amount, int status, const AnsiString& link = "") {
        const AnsiString key = AddInvoice(pupil, kind, Day(day), Currency(amount));
        EXPECT_TRUE(TbInv->LocateSID(key));
        EXPECT_TRUE(TbInv->Edit(true));
        TbInv->Paid->SetAsInteger(status);
        if (!link.empty()) TbInv->RfndL->SetAsString(link);
        TbInv->MemoField->SetAsString("first line\r\nsecond line");
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }

    // A lesson of the pupil with its pupil row's money fields (negative: left empty).
    void Lesson(const AnsiString& pupil, int start, const AnsiString& invoice, int charge, int paid, int paidDay,
                int released, int releasedDay) {
        const AnsiString lesson = Book(pupil, start, 60, kMonday);
        ASSERT_FALSE(lesson.empty()) << LastJixError;
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        // Booking may have charged the lesson to a prepaid invoice with funds left: the row says which.
        if (invoice.empty())
            TbGrp->InvSID->Clear();
        else
            TbGrp->InvSID->SetAsString(invoice);
        if (charge >= 0) TbGrp->Charge->SetAsCurrency(Currency(charge));
        if (paid >= 0) TbGrp->IFee->SetAsCurrency(Currency(paid));
        if (paidDay > 0) TbGrp->IFeeDate->SetAsDateTime(Day(paidDay));
        if (released >= 0) TbGrp->SPaidOut->SetAsCurrency(Currency(released));
        if (releasedDay > 0) TbGrp->SPaidOutDate->SetAsDateTime(Day(releasedDay));
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }

    void Expense(int day, const char* kind, int amount) {
        AnsiString key;
        ASSERT_NE(TbExp->AppendWithID(key, true), 0) << LastJixError;
        TbExp->DateField->SetAsDateTime(Day(day));
        TbExp->Expense->SetAsString(kind);
        TbExp->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbExp->Post(true)) << LastJixError;
    }

    void Franchise(int day, int ovu, int amount) {
        AnsiString key;
        ASSERT_NE(TbFra->AppendWithID(key, true), 0) << LastJixError;
        TbFra->DateField->SetAsDateTime(Day(day));
        TbFra->OvuID->SetAsInteger(ovu);
        TbFra->Payment->SetAsString("Franchise");
        TbFra->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbFra->Post(true)) << LastJixError;
    }

    // Every kind of source row the options decide on.
    void Fixture() {
        cash = Invoice(Amy, 0, 1, 100, 1);
        Invoice(Amy, 1, 2, 30, 0);      // unpaid prepaid
        Invoice(Ben, 3, 3, 40, 2);      // void top-up
        holding = Invoice(Ben, 2, 4, 200, 1);
        Invoice(Amy, 4, 5, -20, 1, cash);    // refund of the cash invoice
        Invoice(Ben, 4, 6, -50, 1, holding); // refund of the holding invoice
        Invoice(Ben, 4, 6, -5, 1);           // refund without a link
        Invoice(Ben, 4, 6, -7, 1, "I.NONE"); // refund of an invoice that is gone
        Lesson(Amy, 600, holding, 25, -1, 0, 25, 11); // a released holding fee
        Lesson(Ben, 720, holding, 25, -1, 0, -1, 0);  // a holding lesson not released yet
        Lesson(Amy, 840, "", 30, 30, 12, -1, 0);      // paid on a later day
        Lesson(Ben, 960, "", 20, 15, 0, -1, 0);       // paid without a date
        Lesson(Amy, 1080, cash, 25, 25, 10, -1, 0);   // charged to the cash invoice
        Expense(7, "Petrol", 50);
        Franchise(8, 7, 60);
    }

    void CopySources() {
        money_test::CopyToSqlite(lite, "Invoices", {"SID", "PayKind", "Paid", "Amount", "InvDate", "RfndL"}, "inv");
        money_test::CopyToSqlite(lite, "Groups", {"SID", "InvSID", "SPaidOut", "SPaidOutDate", "LsnDate", "Charge", "IFee", "IFeeDate"}, "grp");
        money_test::CopyToSqlite(lite, "Expenses", {"SID", "ExpDate", "Amount"}, "exp");
        money_test::CopyToSqlite(lite, "Franchise", {"SID", "FraDate", "Amount"}, "fra");
    }

    // SQLite's cash flow over the copied rows: the same rules written as one query, the running balance a
    // window sum in date and key order.
    std::vector<TFlowRow> Expected(const TCashFlowOptions& o) {
        std::string sql = R"(
with rows(d, sid, k, inc, ex) as (
  select InvDate, SID, 1 << PayKind, Amount, 0 from inv
   where Paid <> 2 and (Paid <> 0 or :unp)
     and ((PayKind in (0, 1, 3) and :ovu) or (PayKind = 2 and :som)
          or (PayKind = 4 and :ref and exists (select 1 from inv r where r.SID = inv.RfndL
                                               and ((r.PayKind = 2 and :som) or (r.PayKind <> 2 and :ovu)))))
  union all
  select SPaidOutDate, SID, case :feer when 1 then 64 else 32 end,
         case :feer when 1 then SPaidOut else 0 end, case :feer when 2 then SPaidOut else 0 end from grp
   where :feer <> 0 and SPaidOut is not null and InvSID in (select SID from inv where PayKind = 2)
  union all
  select case when :feec then LsnDate else coalesce(IFeeDate, LsnDate) end, SID, case when :feec then 128 else 256 end,
         case when :feec then coalesce(Charge, 0) else coalesce(IFee, 0) end, 0 from grp
   where (:feec or :feep) and InvSID is null
  union all
  select ExpDate, SID, 512, 0, Amount from exp where :exp
  union all
  select FraDate, SID, 1024, case :fra when 1 then Amount else 0 end, case :fra when 2 then Amount else 0 end
    from fra where :fra <> 0)
select d, sid, k, inc, ex, sum(inc - ex) over (order by d, sid collate nocase rows unbounded preceding)
  from rows order by d, sid collate nocase)";
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
        const char* names[9] = {":ovu", ":som", ":ref", ":unp", ":feer", ":feec", ":feep", ":exp", ":fra"};
        for (int i = 0; i < 9; ++i) {
            const int at = sqlite3_bind_parameter_index(st, names[i]);
            if (at > 0) sqlite3_bind_int(st, at, o[std::size_t(i)]);
        }
        std::vector<TFlowRow> rows;
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                            sqlite3_column_int(st, 2), sqlite3_column_int64(st, 3), sqlite3_column_int64(st, 4),
                            sqlite3_column_int64(st, 5)});
        sqlite3_finalize(st);
        return rows;
    }

    // The table's rows in its current order, the balance read back from the balance column's text.
    static std::vector<TFlowRow> Rows(QCashFlow& flow) {
        std::vector<TFlowRow> rows;
        TDataSet* t = flow.DataSet();
        for (t->First(); !t->Eof(); t->Next())
            rows.push_back({int(flow.FlowDate->AsDateTime()), std::string(flow.SID->AsString()), flow.PayKind->AsInteger(),
                            flow.Income->AsCurrency().Raw(), flow.Expenses->AsCurrency().Raw(),
                            NumToMoneyDef(flow.Balance->DisplayText(), Currency()).Raw()});
        return rows;
    }

    sqlite3* lite = nullptr;
    AnsiString cash, holding;
};

TEST_F(CashFlow, EachSetOfOptionsGivesSQLitesRowsAndRunningBalances) {
    Fixture();
    CopySources();
    const std::vector<std::pair<const char*, TCashFlowOptions>> cases = {
        {"instructor's income", CashFlowDefaults},
        {"driving school's income", TFCashFlowGenerate::SchoolPreset},
        {"bypass invoices", TFCashFlowGenerate::BypassPreset},
        {"paid fees, no unpaid invoices", {1, 1, 1, 0, 0, 0, 1, 0, 0}},
        {"refunds without their invoices", {0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"released fee and franchise as income", {0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"nothing", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        QCashFlow flow(nullptr, options);
        const std::vector<TFlowRow> expected = Expected(options);
        if (options == CashFlowDefaults) EXPECT_GE(expected.size(), 6u) << "the fixture feeds the defaults";
        EXPECT_EQ(Rows(flow), expected);
        std::int64_t income = 0, expenses = 0;
        for (const TFlowRow& r : expected) income += r.Income, expenses += r.Expenses;
        EXPECT_EQ(flow.Income->Sum().Raw(), income);
        EXPECT_EQ(flow.Expenses->Sum().Raw(), expenses);
        EXPECT_EQ(flow.FinalBalance().Raw(), income - expenses);
    }
}

TEST_F(CashFlow, RowsCarryTheirNamesTextsAndKinds) {
    Fixture();
    TCashFlowOptions options = CashFlowDefaults;
    options[ReleasedFees] = 2;
    QCashFlow flow(nullptr, options);
    TDataSet* t = flow.DataSet();
    ASSERT_TRUE(t->Locate("SID", Variant(cash), {}));
    EXPECT_EQ(flow.PupName->AsString(), "Amy Pond");
    EXPECT_EQ(flow.OvuName->AsString(), "Bob Baker");
    EXPECT_EQ(flow.Comment->AsString(), "first line") << "the memo up to its first line break";
    EXPECT_EQ(flow.PayKind->DisplayText(), "Cash Invoice");
    EXPECT_EQ(flow.InvNumber->AsString(), TDruid::SIDToDisplayNumber(cash));
    // The released fee as the school's expense.
    ASSERT_TRUE(t->Locate("PayKind", Variant(int(cfkFeeReleased)), {}));
    EXPECT_EQ(flow.PayKind->DisplayText(), "Holding Fee (released)");
    EXPECT_EQ(flow.Description->AsString(), "Driving School Expenses");
    EXPECT_EQ(flow.Expenses->DisplayText(), ValToMoney(Currency(25)));
    EXPECT_EQ(flow.Income->DisplayText(), "") << "an amount of 0 shows nothing";
    EXPECT_EQ(flow.InvNumber->AsString(), TDruid::SIDToDisplayNumber(holding));
    ASSERT_TRUE(t->Locate("PayKind", Variant(int(cfkFranchise)), {}));
    EXPECT_EQ(flow.Description->AsString(), "Franchise");
    EXPECT_EQ(flow.OvuName->AsString(), "Bob Baker");
    // Kind labels by the highest bit.
    EXPECT_EQ(CashFlowKindLabel(1024), "Franchise");
    EXPECT_EQ(CashFlowKindLabel(64), "Holding Fee (received)");
    EXPECT_EQ(CashFlowKindLabel(0), "");
    EXPECT_EQ(CashFlowKindLabel(4096), "");
}

TEST_F(CashFlow, BalancesRunDownTheRowsInTheTablesOrder) {
    // Income 100.00 and 30.00 and expenses of 50.00 in date order.
    Invoice(Amy, 0, 1, 100, 1);
    Invoice(Amy, 0, 3, 30, 1);
    Expense(4, "Petrol", 50);
    const TCashFlowOptions options{1, 0, 0, 1, 0, 0, 0, 1, 0};
    QCashFlow flow(nullptr, options);
    std::vector<std::string> balances;
    TDataSet* t = flow.DataSet();
    for (t->First(); !t->Eof(); t->Next()) balances.push_back(std::string(flow.Balance->DisplayText()));
    EXPECT_EQ(balances, (std::vector<std::string>{std::string(ValToMoney(Currency(100))), std::string(ValToMoney(Currency(130))),
                                                  std::string(ValToMoney(Currency(80)))}));
    EXPECT_EQ(flow.Income->Sum(), Currency(130));
    // Sorted by pupil the expense, which has none, leads, and the balances follow the new order.
    Dat::SetIndexName(t, "Index3");
    balances.clear();
    for (t->First(); !t->Eof(); t->Next()) balances.push_back(std::string(flow.Balance->DisplayText()));
    EXPECT_EQ(balances, (std::vector<std::string>{std::string(ValToMoney(Currency(-50))), std::string(ValToMoney(Currency(50))),
                                                  std::string(ValToMoney(Currency(80)))}));
    EXPECT_EQ(flow.FinalBalance(), Currency(80));
    // A filter on one kind starts the balance again at its first row.
    t->SetFilter("PayKind = 1");
    t->SetFiltered(true);
    t->First();
    EXPECT_EQ(flow.Balance->DisplayText(), ValToMoney(Currency(100)));
    EXPECT_EQ(flow.FinalBalance(), Currency(130));
}

TEST_F(CashFlow, EachTableHasItsOwnFileDeletedWithIt) {
    auto first = std::make_unique<QCashFlow>(nullptr, CashFlowDefaults);
    auto second = std::make_unique<QCashFlow>(nullptr, CashFlowDefaults);
    EXPECT_EQ(std::string(ExtractFileName(first->FileName())), "CashFlow.dat");
    EXPECT_EQ(std::string(ExtractFileName(second->FileName())), "CashFlow2.dat");
    const AnsiString file = first->FileName();
    EXPECT_TRUE(FileExists(file));
    first.reset();
    EXPECT_FALSE(FileExists(file));
}

TEST_F(CashFlow, RowsReachTheFilesWithoutWaitingForTheDisk) {
    Fixture();
    // The flushes of the table's own files (data, index, BLOB, journal), told by the name the system
    // gives the handle; the private folder's lock file is flushed as for any table and is not counted.
    std::vector<std::string> flushed;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
        if (kind != TOSWriteKind::Flush) return true;
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(handle);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string name = n > 0 ? std::string(target, std::size_t(n)) : link;
        if (name.find("CashFlow") != std::string::npos) flushed.push_back(name);
        return true;
    });
    auto flow = std::make_unique<QCashFlow>(nullptr, CashFlowDefaults);
    OSSetWriteFailureHook(nullptr);
    EXPECT_EQ(flushed, std::vector<std::string>{}) << "the table is made anew for every statement: no write "
                                                      "of it waits for the disk";
    const int rows = flow->DataSet()->RecordCount();
    ASSERT_GE(rows, 6);
    // The committed rows are in the files all the same: a copy of the files taken while the table is open
    // opens elsewhere with every row and the same totals.
    const AnsiString source = flow->FileName();
    const AnsiString folder = ExtractFilePath(source) + "copy\\";
    ASSERT_TRUE(ForceDirectories(folder));
    int copied = 0;
    for (const char* ext : {".dat", ".idx", ".blb"}) {
        const AnsiString file = ChangeFileExt(source, ext);
        if (!FileExists(file)) continue;
        // Read past the engine's share locks, as another program would.
        std::ifstream in(ToOSPath(file), std::ios::binary);
        std::ofstream out(ToOSPath(folder + ExtractFileName(file)), std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(in && out) << file;
        ++copied;
    }
    ASSERT_GE(copied, 2) << "data and index files";
    TVANTORTable copy(nullptr);
    copy.SetDatabaseName(folder);
    copy.SetTableName(ExtractFileName(source));
    copy.Open();
    EXPECT_EQ(copy.RecordCount(), rows);
    std::int64_t income = 0, expenses = 0;
    for (copy.First(); !copy.Eof(); copy.Next()) {
        income += copy.FieldByName("Income")->AsCurrency().Raw();
        expenses += copy.FieldByName("Expenses")->AsCurrency().Raw();
    }
    EXPECT_EQ(income, flow->Income->Sum().Raw());
    EXPECT_EQ(expenses, flow->Expenses->Sum().Raw());
    copy.Close();
}

TEST_F(CashFlow, SettingsAreReadWithinTheirRanges) {
    Lif->wInt("FCashFlowGenerate", "fra", 5);
    Lif->wBool("FCashFlowGenerate", "feec", true);
    Lif->wBool("FCashFlowGenerate", "feep", true);
    Lif->wInt("FCashFlowGenerate", "feer", -3);
    const TCashFlowOptions o = ReadCashFlowOptions();
    EXPECT_EQ(o[FranchiseRows], 2);
    EXPECT_EQ(o[ReleasedFees], 0);
    EXPECT_EQ(o[LessonCharges], 1);
    EXPECT_EQ(o[LessonPayments], 0) << "lesson payments give way to lesson charges";
}

} // namespace
} // namespace data_test
