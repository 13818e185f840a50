// The invoices window's record filters against SQLite on the same generated diary in one run, and the
// HTML template engine's cost per row of the invoice list.
//
// The diary: the generated diary of diary_gen.h with payments to the instructor on every third lesson row
// and releases by the school on every fourth, added on both sides outside the time.
//
// Amount left: "Amount left greater than 10.00": the snapshot of the lesson rows (one walk of a second
//   Groups table, charges rounded to pennies per invoice) and the Invoices table filtered by the record
//   filter; against SELECT ... LEFT JOIN (SELECT InvSID, SUM(Charge) ... GROUP BY InvSID).
// Unpaid: "Unpaid Lessons": the kind expression of the preset and the record filter over the snapshot;
//   against the kinds and InvSID IN (SELECT InvSID ... WHERE IFee IS NULL GROUP BY InvSID).
// Both sides must find the same invoice keys.
// HTML: TableToHTML of an invoice list of 3,000 and 30,000 rows; the time per 1,000 rows of each.
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Cache: 64 MB on each side. BENCH_PARTS prints the time of
// each step of a round (snapshot, filter set, filter on with its totals, list walk, filter off).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "bench_data.h"
#include "bench_pairs.h"
#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "diary_gen.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "mail/exporthtml.h"
#include "money/invfilter.h"
#include "money/invsnapshot.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"

using namespace bench_data;
using namespace bench_pairs;
using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 5;

struct TState {
    std::string Home;
    TDiarySize Size{};
    TDiary Diary;
    TBenchDm Dm;
    sqlite3* Db = nullptr;
    std::set<std::string> Keys[2][2]; // [filter][side]
};

TState& State() {
    static TState state;
    return state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invoice bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// Payments on every third lesson row and releases on every fourth, by the rows' counters.
void AddPayments() {
    std::unique_ptr<TDataSet> groups(Dat::CloneTable(TbGrp->DataSet()));
    groups->Open();
    for (groups->First(); !groups->Eof(); groups->Next()) {
        const int counter = groups->FieldByName("Counter")->AsInteger();
        if (counter % 3 != 0 && counter % 4 != 0) continue;
        groups->Edit();
        const Currency charge = groups->FieldByName("Charge")->AsCurrency();
        if (counter % 3 == 0) groups->FieldByName("IFee")->SetAsCurrency(charge);
        if (counter % 4 == 0) groups->FieldByName("SPaidOut")->SetAsCurrency(charge);
        groups->Post();
    }
    groups->Close();
    Exec(State().Db, "ALTER TABLE groups ADD COLUMN IFee INTEGER");
    Exec(State().Db, "ALTER TABLE groups ADD COLUMN SPaidOut INTEGER");
    Exec(State().Db, "UPDATE groups SET IFee = Charge WHERE Counter % 3 = 0");
    Exec(State().Db, "UPDATE groups SET SPaidOut = Charge WHERE Counter % 4 = 0");
}

// The window's procedure: the snapshot, the filter's expression and the record filter on the Invoices
// table; the keys it leaves.
void EngineFilter(TInvFilter& filter, std::set<std::string>& keys) {
    // With BENCH_PARTS, the time of each step from the last.
    const bool parts = std::getenv("BENCH_PARTS") != nullptr;
    auto mark = std::chrono::steady_clock::now();
    auto step = [&](const char* what) {
        if (!parts) return;
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "  %s %.1f ms", what, std::chrono::duration<double, std::milli>(now - mark).count());
        mark = now;
    };
    TGroupSnapshot snapshot;
    std::unique_ptr<TDataSet> groups(Dat::CloneTable(TbGrp->DataSet()));
    groups->Open();
    snapshot.Build(groups.get());
    step("snapshot");
    TDataSet* invoices = TbInv->DataSet();
    invoices->SetFiltered(false);
    invoices->SetFilter(filter.GetWhere());
    TField* sid = invoices->FieldByName("SID");
    TField* amount = invoices->FieldByName("Amount");
    TField* kind = invoices->FieldByName("PayKind");
    TGroupSnapshot::KeepRecordFilterResult(invoices, true);
    invoices->SetOnFilterRecord([&](TDataSet*, bool& accept) {
        accept = snapshot.Accept(filter, sid->AsString(), amount->AsCurrency(), kind->AsInteger());
    });
    step("filter set");
    invoices->SetFiltered(true);
    step("filter on");
    keys.clear();
    for (invoices->First(); !invoices->Eof(); invoices->Next()) keys.insert(sid->AsString());
    step("list");
    invoices->SetFiltered(false);
    invoices->SetOnFilterRecord(nullptr);
    TGroupSnapshot::KeepRecordFilterResult(invoices, false);
    invoices->SetFilter("");
    step("filter off");
    if (parts) std::fprintf(stderr, "\n");
}

void SQLiteKeys(const char* sql, std::set<std::string>& keys) {
    sqlite3_stmt* st = Prepare(State().Db, sql);
    keys.clear();
    while (sqlite3_step(st) == SQLITE_ROW) keys.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
}

void DataAmountLeft(benchmark::State& st) {
    TInvFilter f;
    f.SetAmountLeftGt(Currency(10));
    TimeRounds(st, kRounds, [](int) {}, [&](int) { EngineFilter(f, State().Keys[0][0]); });
}

void SQLiteAmountLeft(benchmark::State& st) {
    TimeRounds(st, kRounds, [](int) {}, [](int) {
        SQLiteKeys("SELECT i.SID FROM invoices i LEFT JOIN (SELECT InvSID, SUM(Charge) AS Charges FROM groups "
                   "WHERE InvSID IS NOT NULL GROUP BY InvSID) g ON g.InvSID = i.SID "
                   "WHERE i.Amount - COALESCE(g.Charges, 0) > 100000",
                   State().Keys[0][1]);
    });
}

void DataUnpaid(benchmark::State& st) {
    TInvFilter f;
    f.SetUnpaidLessons(true);
    TimeRounds(st, kRounds, [](int) {}, [&](int) { EngineFilter(f, State().Keys[1][0]); });
}

void SQLiteUnpaid(benchmark::State& st) {
    TimeRounds(st, kRounds, [](int) {}, [](int) {
        SQLiteKeys("SELECT SID FROM invoices WHERE (PayKind IN (0, 1, 3) OR PayKind IS NULL) AND SID IN "
                   "(SELECT InvSID FROM groups WHERE IFee IS NULL AND InvSID IS NOT NULL GROUP BY InvSID)",
                   State().Keys[1][1]);
    });
}

// TableToHTML of an invoice list of rows rows; milliseconds per 1,000 rows (fastest of the rounds).
double HtmlPerThousand(int rows) {
    TSumClientDataSet list;
    New_TDateField(fkData, &list, "InvDate", "Date", "");
    New_TStringField(fkData, &list, "PupName", "Pupil Name", 41);
    New_TStringField(fkData, &list, "InvNumber", "Invoice No.", 20);
    New_TStringField(fkData, &list, "TransNum", "Transaction No.", 40);
    New_TStringField(fkData, &list, "PayKind", "Invoice Type", 20);
    New_TSumMoneyField(fkData, &list, "Amount", "Amount", 0, 0);
    list.CreateDataSet();
    list.WEnabledTotals(etManual);
    const TDiary& d = State().Diary;
    for (int i = 0; i < rows; ++i) {
        const TGenInvoice& v = d.Invoices[std::size_t(i) % d.Invoices.size()];
        list.AppendRecord({Variant::FromDateTime(v.Day), Variant(AnsiString("Pupil & Co ") + std::to_string(i)),
                           Variant(AnsiString("1.5.") + std::to_string(i)), Variant(AnsiString("TX<") + std::to_string(i) + ">"),
                           Variant(AnsiString("Cash")), Variant(double(v.Amount) / 10000)});
    }
    list.CalculateTotals();
    const AnsiString templ =
        "<table><!--DATA REPEAT--><tr><td>[InvDate]</td><td>[PupName]</td><td>[InvNumber]</td><td>[TransNum]</td>"
        "<td>[PayKind]</td><td>[Amount]</td></tr>\r\n<!--UNTIL--><tr><td>Totals:</td><td>[+Amount]</td></tr></table>";
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        AnsiString html = templ;
        const auto start = std::chrono::steady_clock::now();
        TableToHTML(&list, html);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = round == 0 ? ms : std::min(best, ms);
        if (html.size() < size_t(rows) * 40) Fail("html");
    }
    return best * 1000 / rows;
}

void Setup() {
    TState& s = State();
    StartFilledDiary(s.Home, &s.Dm, s.Diary, s.Size, kCacheBytes, Fail);
    OpenDiaryTables(s.Dm, Fail);
    s.Db = FillSQLite(s.Diary, s.Home + "diary.sqlite", kCacheBytes);
    AddPayments();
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
    s.Home = MakeBenchHome("invoice-bench");
    s.Diary = Generate(s.Size);
    Setup();
    const std::vector<TPair> pairs = {{"AmountLeft", DataAmountLeft, SQLiteAmountLeft},
                                      {"Unpaid", DataUnpaid, SQLiteUnpaid}};
    TRatioReporter reporter;
    RunPairs(argc, argv, "Invoices", pairs, reporter);
    std::printf("\nsize %s: %d Groups rows, %d invoices\n", small ? "S" : "M", s.Size.Groups, s.Size.Invoices);
    PrintRatios(reporter, "Invoices", pairs, "within 2x");
    std::printf("(fastest of %d rounds; keys: amount left %zu/%zu %s, unpaid %zu/%zu %s)\n", kRounds,
                s.Keys[0][0].size(), s.Keys[0][1].size(), s.Keys[0][0] == s.Keys[0][1] ? "agree" : "DIFFER",
                s.Keys[1][0].size(), s.Keys[1][1].size(), s.Keys[1][0] == s.Keys[1][1] ? "agree" : "DIFFER");
    const double small3 = HtmlPerThousand(3000), large30 = HtmlPerThousand(30000);
    std::printf("TableToHTML of the invoice list: %.2f ms per 1,000 rows at 3,000 rows, %.2f at 30,000 (ratio %.2f, "
                "target equal cost per row)\n",
                small3, large30, large30 / small3);
    Teardown();
    return 0;
}
