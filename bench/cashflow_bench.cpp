// The cash flow statement against SQLite on the same generated diary in one run.
//
// The diary: the generated diary of diary_gen.h (a year of lessons, two years of invoices) grown by 5,000
// expenses and 2,000 franchise payments, added on both sides outside the time.
//
// Cash flow: QCashFlow with the default options (invoices as income, unpaid ones too, lesson charges
// without invoice as income, expenses, franchise payments as expenses): a new totalling table in the
// private folder with its four indexes, filled and totalled. Against SQLite building the same rows into a
// table with the same four indexes and the running balance by a window SUM. Both must give the same
// income total, expense total and final balance.
//
// The cash flow's time includes the progress window's closing pause: once the rows are in, the window runs
// its bar to the end in up to four steps of 150 ms each, a wait for the eye whatever the size. The same pause is timed alone over a progress window of the same length, and the cash
// flow is also given less it.
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dat_sum.h"
#include "diary_gen.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "money/cashflow_table.h"
#include "platform/rtl/dateutils.h"
#include "shell/dlg_progress.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 3;
constexpr int kExpenses = 5000, kFranchise = 2000;

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    std::int64_t Totals[2][3] = {}; // [side][income, expenses, balance] in ten-thousandths
    int Rows[2] = {};
    double PauseMs = 0; // the progress window's closing pause, timed alone (fastest of the rounds)
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "cash flow bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

std::int64_t ExpenseAmount(int i) { return (1000 + 37 * (i % 200)) * 100; }
std::int64_t FranchiseAmount(int i) { return (5000 + 11 * (i % 90)) * 100; }
int RowDay(int i) { return DayOf(2026, 1, 1) + i % 365; }

void AddExpensesAndFranchise() {
    {
        BTbExp exp(false);
        BTbFra fra(false);
        for (TTableBase* t : std::initializer_list<TTableBase*>{&exp, &fra}) {
            if (!t->CreateTableFile()) Fail("create");
            t->CloseTable();
        }
    }
    FillTable("Expenses", [](TVANTORTable& t, std::size_t i) {
        t.FieldByName("SID")->SetAsString("E1-1-B-" + std::to_string(i + 1));
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("ExpDate")->SetAsDateTime(RowDay(int(i)));
        t.FieldByName("Expense")->SetAsString(i % 2 ? "Petrol" : "Insurance");
        t.FieldByName("Amount")->SetAsCurrency(Currency::FromRaw(ExpenseAmount(int(i))));
    }, kExpenses);
    FillTable("Franchise", [&](TVANTORTable& t, std::size_t i) {
        t.FieldByName("SID")->SetAsString("F1-1-B-" + std::to_string(i + 1));
        t.FieldByName("Counter")->SetAsInteger(int(i) + 1);
        t.FieldByName("VER")->SetAsInteger(1);
        t.FieldByName("OvuID")->SetAsInteger(1 + int(i) % State().Size.Instructors);
        t.FieldByName("FraDate")->SetAsDateTime(RowDay(int(i) * 7));
        t.FieldByName("Payment")->SetAsString("Franchise");
        t.FieldByName("Amount")->SetAsCurrency(Currency::FromRaw(FranchiseAmount(int(i))));
    }, kFranchise);
    sqlite3* db = State().Db;
    Exec(db, "CREATE TABLE expenses (SID TEXT, ExpDate INTEGER, Amount INTEGER)");
    Exec(db, "CREATE TABLE franchise (SID TEXT, OvuID INTEGER, FraDate INTEGER, Amount INTEGER)");
    Exec(db, "BEGIN");
    sqlite3_stmt* e = Prepare(db, "INSERT INTO expenses VALUES (?,?,?)");
    for (int i = 0; i < kExpenses; ++i) {
        const std::string sid = "E1-1-B-" + std::to_string(i + 1);
        sqlite3_bind_text(e, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(e, 2, RowDay(i));
        sqlite3_bind_int64(e, 3, ExpenseAmount(i));
        sqlite3_step(e);
        sqlite3_reset(e);
    }
    sqlite3_finalize(e);
    sqlite3_stmt* f = Prepare(db, "INSERT INTO franchise VALUES (?,?,?,?)");
    for (int i = 0; i < kFranchise; ++i) {
        const std::string sid = "F1-1-B-" + std::to_string(i + 1);
        sqlite3_bind_text(f, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(f, 2, 1 + i % State().Size.Instructors);
        sqlite3_bind_int(f, 3, RowDay(i * 7));
        sqlite3_bind_int64(f, 4, FranchiseAmount(i));
        sqlite3_step(f);
        sqlite3_reset(f);
    }
    sqlite3_finalize(f);
    Exec(db, "COMMIT");
}

void DataCashFlow(benchmark::State& st) {
    std::unique_ptr<QCashFlow> flow;
    const TCashFlowOptions options = CashFlowDefaults;
    TimeRounds(st, kRounds, [&](int) { flow.reset(); }, [&](int) { flow = std::make_unique<QCashFlow>(nullptr, options); });
    TState& s = State();
    s.Totals[0][0] = flow->Income->Sum().Raw();
    s.Totals[0][1] = flow->Expenses->Sum().Raw();
    s.Totals[0][2] = flow->FinalBalance().Raw();
    s.Rows[0] = flow->DataSet()->RecordCount();
    flow.reset();
}

// The progress window as the cash flow leaves it once every source row has been stepped (the default
// options read all four tables), ended as the cash flow ends it; the time of that end alone.
double ClosingPauseMs() {
    const TState& s = State();
    const int n = s.Size.Invoices + s.Size.Groups + kExpenses + kFranchise;
    MakeProgress("Cash Flow", "Searching...", n + std::max(3, n / 3));
    for (int i = 0; i < n; ++i) StepProgress(1, false);
    const auto start = std::chrono::steady_clock::now();
    EndProgress(150);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void SQLiteCashFlow(benchmark::State& st) {
    sqlite3* db = State().Db;
    TimeRounds(
        st, kRounds, [&](int) { Exec(db, "DROP TABLE IF EXISTS cashflow"); },
        [&](int) {
            Exec(db, "BEGIN");
            Exec(db, "CREATE TABLE cashflow (FlowDate INTEGER, SID TEXT, AutoID INTEGER PRIMARY KEY, OvuID INTEGER, "
                     "PupSID TEXT, LsnSID TEXT, InvNumber TEXT, OvuName TEXT, PupName TEXT, Comment TEXT, "
                     "PayKind INTEGER, Description TEXT, Income INTEGER, Expenses INTEGER)");
            Exec(db, "CREATE UNIQUE INDEX cf1 ON cashflow (FlowDate, SID COLLATE NOCASE, AutoID)");
            Exec(db, "CREATE INDEX cf2 ON cashflow (OvuName COLLATE NOCASE, FlowDate, AutoID)");
            Exec(db, "CREATE INDEX cf3 ON cashflow (PupName COLLATE NOCASE, FlowDate, AutoID)");
            Exec(db, "CREATE INDEX cf4 ON cashflow (PayKind, FlowDate, AutoID)");
            Exec(db, "INSERT INTO cashflow (FlowDate, SID, PupSID, PupName, PayKind, Income) "
                     "SELECT i.InvDate, i.SID, i.PupSID, p.Name1 || ' ' || p.Name2, 1 << i.PayKind, i.Amount "
                     "FROM invoices i LEFT JOIN pupils p ON p.SID = i.PupSID WHERE i.PayKind IN (0, 1, 3)");
            Exec(db, "INSERT INTO cashflow (FlowDate, SID, OvuID, PupSID, LsnSID, PupName, PayKind, Income) "
                     "SELECT g.LsnDate, g.SID, g.LsnOvuID, g.PupSID, g.LsnSID, p.Name1 || ' ' || p.Name2, 128, "
                     "g.Charge FROM groups g LEFT JOIN pupils p ON p.SID = g.PupSID WHERE g.InvSID IS NULL");
            Exec(db, "INSERT INTO cashflow (FlowDate, SID, PayKind, Expenses) SELECT ExpDate, SID, 512, Amount FROM expenses");
            Exec(db, "INSERT INTO cashflow (FlowDate, SID, OvuID, PayKind, Expenses) "
                     "SELECT FraDate, SID, OvuID, 1024, Amount FROM franchise");
            Exec(db, "COMMIT");
            sqlite3_stmt* q = Prepare(db, "SELECT SUM(COALESCE(Income, 0)) OVER w - SUM(COALESCE(Expenses, 0)) OVER w, "
                                          "Income, Expenses FROM cashflow INDEXED BY cf1 "
                                          "WINDOW w AS (ORDER BY FlowDate, SID COLLATE NOCASE, AutoID ROWS UNBOUNDED PRECEDING) "
                                          "ORDER BY FlowDate, SID COLLATE NOCASE, AutoID");
            TState& s = State();
            std::int64_t income = 0, expenses = 0, balance = 0;
            int rows = 0;
            while (sqlite3_step(q) == SQLITE_ROW) {
                balance = sqlite3_column_int64(q, 0);
                income += sqlite3_column_int64(q, 1);
                expenses += sqlite3_column_int64(q, 2);
                ++rows;
            }
            sqlite3_finalize(q);
            s.Totals[1][0] = income, s.Totals[1][1] = expenses, s.Totals[1][2] = balance;
            s.Rows[1] = rows;
        });
}

void Setup() {
    TState& s = State();
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenDiaryTables(s.Dm, Fail);
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    AddExpensesAndFranchise();
}

void Teardown() {
    TState& s = State();
    sqlite3_close(s.Db);
    CloseDiaryTables(s.Dm);
    StopDataLayer(s.Home);
}

} // namespace

int main(int argc, char** argv) {
    TState& s = State();
    bool small = false;
    s.Size = SizeFromEnvironment(small);
    s.Home = MakeBenchHome("cashflow-bench");
    s.Diary = Generate(s.Size);
    Setup();
    const std::vector<TPair> pairs = {{"CashFlow", DataCashFlow, SQLiteCashFlow}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "Diary", pairs, reporter);
    std::printf("\nsize %s: %d Groups rows, %d invoices, %d expenses, %d franchise payments\n", small ? "S" : "M",
                s.Size.Groups, s.Size.Invoices, kExpenses, kFranchise);
    PrintRatios(reporter, "Diary", pairs, "within 2x");
    for (int round = 0; round < kRounds; ++round) {
        const double pause = ClosingPauseMs();
        s.PauseMs = round == 0 ? pause : std::min(s.PauseMs, pause);
    }
    const double flow = SideTime(reporter, "Diary/CashFlow"), lite = SideTime(reporter, "SQLite/CashFlow");
    if (flow > 0 && lite > 0)
        std::printf("progress window's closing pause %.2f ms (timed alone); cash flow less the pause %.2f ms, "
                    "%.2fx SQLite\n",
                    s.PauseMs, flow - s.PauseMs, (flow - s.PauseMs) / lite);
    const bool agree = s.Totals[0][0] == s.Totals[1][0] && s.Totals[0][1] == s.Totals[1][1] &&
                       s.Totals[0][2] == s.Totals[1][2] && s.Rows[0] == s.Rows[1];
    std::printf("(fastest of %d rounds; rows %d/%d, income %lld/%lld, expenses %lld/%lld, balance %lld/%lld: %s)\n",
                kRounds, s.Rows[0], s.Rows[1], (long long)s.Totals[0][0], (long long)s.Totals[1][0],
                (long long)s.Totals[0][1], (long long)s.Totals[1][1], (long long)s.Totals[0][2],
                (long long)s.Totals[1][2], agree ? "agree" : "DIFFER");
    Teardown();
    return agree ? 0 : 1;
}
