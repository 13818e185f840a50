// The invoice and cash flow filters: the expressions they build, the setter rules, the saved files, and
// each expression applied by the engine to a table leaving the same rows as SQLite's own query.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "data/data_fixture.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "money/invfilter.h"
#include "money/invsnapshot.h"
#include "platform/rtl/files.h"

namespace {

// Checks the filter's generated conditions by running them against two copies of the same rows: an
// engine table and an in-memory SQLite database. Invoices fills both copies, EngineKeys applies
// the generated expression to the first, LiteKeys runs a hand-written SQL condition on the second,
// and the sorted keys must agree. Other tests need no invoice rows: they drive a filter's setters,
// or save it and load it back through its own folder. The last test builds a separate table of
// lesson rows and compares two ways of gathering sums per invoice. The SQLite handle belongs to
// the fixture, opened by Invoices and closed in TearDown.
class InvFilter : public DataTest {
protected:
    void TearDown() override {
        // Tests that don't call Invoices leave the handle null, so there is nothing to close for
        // them.
        if (lite) sqlite3_close(lite);
        DataTest::TearDown();
    }

    // One invoice for both stores. The -1 and nullptr marks must end as real nulls on both sides,
    // because several cases turn on how a null kind, paid state or method is matched.
    struct TRow {
        const char* sid;
        int payKind; // -1: none
        const char* pupil;
        int ovu, hours;
        std::int64_t rate, amount; // ten-thousandths
        int paid;                  // -1: none
        const char* method;        // nullptr: none
    };

    // The same invoice rows in an engine table and in SQLite.
    TVANTORTable& Invoices(const std::vector<TRow>& rows) {
        TVANTORTable& t = NewTable("Invoices");
        t.FieldDefs().Add("InvSID", ftString, 29);
        t.FieldDefs().Add("PayKind", ftSmallint);
        t.FieldDefs().Add("PupSID", ftString, 29);
        t.FieldDefs().Add("AllocOVU", ftInteger);
        t.FieldDefs().Add("Hours", ftSmallint);
        t.FieldDefs().Add("Rate", ftCurrency);
        t.FieldDefs().Add("Amount", ftCurrency);
        t.FieldDefs().Add("Paid", ftSmallint);
        t.FieldDefs().Add("PayMethod", ftString, 30);
        t.IndexDefs().Add("", "InvSID", {ixPrimary, ixUnique});
        t.CreateTable(0, 4, 2);
        t.Open();
        // This overwrites the handle, so a test calls Invoices once; a second call would lose the
        // first connection without closing it.
        EXPECT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
        // Rate and Amount are held as whole ten-thousandths, so SQLite compares them exactly. That
        // is why a condition such as Rate=18.5714 for the engine is paired with Rate=185714 here.
        Exec("create table Invoices(InvSID text primary key, PayKind int, PupSID text, AllocOVU int, Hours int, "
             "Rate int, Amount int, Paid int, PayMethod text)");
        for (const TRow& r : rows) {
            t.Append();
            t.FieldByName("InvSID")->SetAsString(r.sid);
            // A field that is not assigned after Append stays null, which matches the NULL written
            // to SQLite for the same row.
            if (r.payKind >= 0) t.FieldByName("PayKind")->SetAsInteger(r.payKind);
            t.FieldByName("PupSID")->SetAsString(r.pupil);
            t.FieldByName("AllocOVU")->SetAsInteger(r.ovu);
            t.FieldByName("Hours")->SetAsInteger(r.hours);
            t.FieldByName("Rate")->SetAsCurrency(Currency::FromRaw(r.rate));
            t.FieldByName("Amount")->SetAsCurrency(Currency::FromRaw(r.amount));
            if (r.paid >= 0) t.FieldByName("Paid")->SetAsInteger(r.paid);
            if (r.method) t.FieldByName("PayMethod")->SetAsString(r.method);
            t.Post();
            // Apostrophes are doubled for the SQL literal, so O'Brien becomes 'O''Brien', while a
            // nullptr becomes the bare word NULL without quotes.
            auto text = [](const char* s) { return s ? "'" + StringReplace(s, "'", "''", rfReplaceAll) + "'" : AnsiString("NULL"); };
            auto num = [](std::int64_t v, bool null) { return null ? AnsiString("NULL") : AnsiString(std::to_string(v)); };
            Exec("insert into Invoices values(" + text(r.sid) + "," + num(r.payKind, r.payKind < 0) + "," +
                 text(r.pupil) + "," + num(r.ovu, false) + "," + num(r.hours, false) + "," + num(r.rate, false) +
                 "," + num(r.amount, false) + "," + num(r.paid, r.paid < 0) + "," + text(r.method) + ")");
        }
        return t;
    }
    void Exec(const AnsiString& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << (error ? error : "");
        // The message is allocated by SQLite and has to go back through its own free; after a
        // success the pointer is still null and the call does nothing.
        sqlite3_free(error);
    }
    std::vector<std::string> LiteKeys(const AnsiString& where) {
        std::vector<std::string> keys;
        sqlite3_stmt* st = nullptr;
        // An empty condition drops the where clause altogether, so the cases without conditions
        // expect the whole table. The order by matches the sort that EngineKeys does on its side.
        const AnsiString sql = "select InvSID from Invoices" + (where.empty() ? AnsiString() : " where " + where) +
                               " order by InvSID";
        EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return keys;
    }
    // The table is shared by all the cases, so the filter left by the previous one is switched off
    // before the new expression is set. It goes on again only for a non-empty expression.
    static std::vector<std::string> EngineKeys(TVANTORTable& t, const AnsiString& filter) {
        t.SetFiltered(false);
        t.SetFilter(filter);
        t.SetFiltered(!filter.empty());
        std::vector<std::string> keys = Column(t, "InvSID");
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    sqlite3* lite = nullptr;
};

TEST_F(InvFilter, ExpressionsLeaveTheRowsSQLiteFinds) {
    // The values sit on and around the bounds used below. Hours of 60, 61, 90 and 120 show that
    // both ends of the range are left out, and the amount 20.3333 lies just above the bound of
    // 20.00.
    TVANTORTable& t = Invoices({
        {"I01", 0, "P1", 1, 60, 250000, 250000, 1, "Cash"},
        {"I02", -1, "P1", 1, 120, 200000, 400000, -1, nullptr},
        {"I03", 1, "O'Brien", 2, 90, 185714, 278571, 0, "Owner's card"},
        {"I04", 2, "P2", 2, 30, 300000, 150000, 2, "Cheque"},
        {"I05", 3, "P2", 0, 1800, 220000, 6600000, 1, "Owner's card"},
        {"I06", 4, "P3", 3, 45, 200000, -150000, 0, nullptr},
        {"I07", 0, "P3", 3, 61, 200500, 203333, -1, "Cash"},
    });
    // Each case gives the setters to run, the exact text GetWhere must build, and the same
    // condition in SQL. The SQL is written by hand so that the engine's reading of its own
    // expression has an independent answer.
    struct TCase {
        const char* name;
        std::function<void(TInvFilter&)> set;
        AnsiString expression, sqlite;
    } cases[] = {
        {"empty", [](TInvFilter&) {}, "", ""},
        {"exclude without kinds", [](TInvFilter& f) { f.SetInclude(false); }, "", ""},
        {"cash and refund",
         [](TInvFilter& f) {
             // A null kind counts as cash, so this case finds I02, which has no kind, along with
             // I01, I06 and I07.
             f.SetCash(true);
             f.SetRefund(true);
         },
         "((PayKind=0 or PayKind=NULL) or PayKind=4)", "PayKind=0 or PayKind is null or PayKind=4"},
        {"not cash, not refund",
         [](TInvFilter& f) {
             // With Include off the same kinds are negated and joined with "and", and the null
             // kind is excluded with cash. I03, I04 and I05 remain.
             f.SetInclude(false);
             f.SetCash(true);
             f.SetRefund(true);
         },
         "((PayKind<>0 and PayKind<>NULL) and PayKind<>4)", "PayKind<>0 and PayKind is not null and PayKind<>4"},
        {"apostrophe in the pupil key", [](TInvFilter& f) { f.PupilSID = "O'Brien"; }, "PupSID='O''Brien'",
         "PupSID='O''Brien'"},
        {"apostrophe in the method", [](TInvFilter& f) { f.PayMethod = "Owner's card"; },
         "PayMethod='Owner''s card'", "PayMethod='Owner''s card'"},
        {"no method", [](TInvFilter& f) { f.PayMethod = "[Null Value]"; }, "PayMethod=NULL", "PayMethod is null"},
        {"unpaid", [](TInvFilter& f) { f.PaidState = 0; }, "(Paid=NULL or Paid=0)", "Paid is null or Paid=0"},
        {"void and instructor",
         [](TInvFilter& f) {
             // The paid state is set before the instructor, yet the instructor comes first in the
             // expected text: the order of the conditions does not follow the order of the
             // assignments.
             f.PaidState = 2;
             f.OvuNo = 2;
         },
         "AllocOVU=2 AND Paid=2", "AllocOVU=2 and Paid=2"},
        {"hours range",
         [](TInvFilter& f) {
             // Both bounds are strict: 60 and 120 drop out, leaving I03 with 90 and I07 with 61.
             f.SetHoursGt(60);
             f.SetHoursLt(120);
         },
         "(Hours>60 and Hours<120)", "Hours>60 and Hours<120"},
        {"rate with four decimals", [](TInvFilter& f) { f.SetRateEq(Currency::FromRaw(185714)); }, "Rate=18.5714",
         "Rate=185714"},
        {"amount below", [](TInvFilter& f) { f.SetAmountDueLt(Currency(20)); }, "Amount<20.00", "Amount<200000"},
        {"everything in order",
         [](TInvFilter& f) {
             // Conditions from different groups are joined with AND in a fixed order: kind, pupil,
             // paid state, hours, rate, amount. I05 is the one row that meets them all.
             f.SetPrepaid(true);
             f.SetTopup(true);
             f.PupilSID = "P2";
             f.PaidState = 1;
             f.SetHoursEq(1800);
             f.SetRateGt(Currency(20));
             f.SetAmountDueGt(Currency(10));
         },
         "(PayKind=1 or PayKind=3) AND PupSID='P2' AND Paid=1 AND Hours=1800 AND Rate>20.00 AND Amount>10.00",
         "(PayKind=1 or PayKind=3) and PupSID='P2' and Paid=1 and Hours=1800 and Rate>200000 and Amount>100000"},
    };
    for (const TCase& c : cases) {
        // A new filter for each case, so no condition carries over from the one before.
        TInvFilter f;
        c.set(f);
        EXPECT_EQ(f.GetWhere(), c.expression) << c.name;
        EXPECT_EQ(EngineKeys(t, c.expression), LiteKeys(c.sqlite)) << c.name;
    }
}

// Money in an expression keeps its "." whatever the decimal separator of the settings.
TEST_F(InvFilter, MoneyIgnoresTheDecimalSeparator) {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    TInvFilter f;
    // 12345000 ten-thousandths are 1234.50, large enough for a thousand separator to appear if the
    // settings were used. The rate bound set next is -0.0005, and it leaves no trace in the
    // expression.
    f.SetAmountDueEq(Currency::FromRaw(12345000));
    f.SetRateLt(Currency::FromRaw(-5));
    EXPECT_EQ(f.GetWhere(), "Amount=1234.50") << "a bound that is not above 0 is no condition";
}

TEST_F(InvFilter, SetterRules) {
    TInvFilter f;
    f.SetHoursGt(60);
    f.SetHoursLt(120);
    // An exact value and a range exclude each other: setting the exact hours resets both bounds to
    // 0, and setting a bound afterwards resets the exact value.
    f.SetHoursEq(90);
    EXPECT_EQ(std::make_tuple(f.HoursEq, f.HoursGt, f.HoursLt), std::make_tuple(SmallInt(90), SmallInt(0), SmallInt(0)));
    f.SetHoursLt(30);
    EXPECT_EQ(f.HoursEq, 0);

    f.SetAmountLeftGt(Currency(10));
    f.SetAmountLeftLt(Currency(20));
    EXPECT_EQ(f.AmountLeftGt, Currency()) << "one amount-left condition at a time";
    f.SetAmountLeftNegative(true);
    EXPECT_EQ(f.AmountLeftLt, Currency());

    // A preset chooses the kinds itself and drops the amount-left conditions. The exclusion also
    // runs the other way, as the end of this block shows: an amount-left condition switches the
    // preset off.
    f.SetUnpaidLessons(true);
    EXPECT_FALSE(f.HasAmountLeft());
    EXPECT_TRUE(f.Include && f.Cash && f.Prepaid && f.Topup && !f.Holding && !f.Refund);
    f.SetPendingPayments(true);
    EXPECT_FALSE(f.UnpaidLessons);
    EXPECT_TRUE(f.Holding && !f.Cash && !f.Prepaid && !f.Topup && !f.Refund);
    f.SetPendingPayments(false);
    EXPECT_TRUE(f.Holding) << "switching a preset off leaves the kinds";
    f.SetPendingPayments(true);
    f.SetCash(true);
    EXPECT_FALSE(f.PendingPayments) << "a kind switches the preset off";
    f.SetUnpaidLessons(true);
    f.SetAmountLeftZero(true);
    EXPECT_FALSE(f.UnpaidLessons);

    // The menus' numeric conditions by index go through the same setters.
    f.SetValue(4, Currency(25));
    // Index 4 is filled first so that setting index 3 has a rate bound to clear, the same
    // exclusion as with the named setters.
    f.SetValue(3, Currency(30));
    EXPECT_EQ(f.RateGt, Currency());
    // ValueRefs points into the filter's own fields with two pointer types, money at index 3 and a
    // small integer at index 0. Asking std::get for the wrong type throws.
    EXPECT_EQ(*std::get<Currency*>(f.ValueRefs[3]), Currency(30));
    EXPECT_EQ(std::get<SmallInt*>(f.ValueRefs[0]), &f.HoursEq);
}

TEST_F(InvFilter, SavedFilesRoundTripAndFallBackToDefaults) {
    TInvFilter f;
    f.SetInclude(false);
    f.SetHoursEq(1800);
    f.SetRateEq(Currency::FromRaw(185714));
    f.SetAmountLeftEq(Currency::FromRaw(100050));
    f.PupilSID = "O'Brien";
    f.PayMethod = "[Null Value]";
    f.InvPeriod = {EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)};
    f.PaidState = 0;
    // Only the base name of the path counts. The folder and the .txt ending are dropped, and the
    // file goes to the filter's own folder as Monthly.ini.
    f.Save("C:\\elsewhere\\Monthly.txt");
    EXPECT_EQ(f.Name, "Monthly");
    const AnsiString file = f.GetFolder() + "/Monthly.ini";
    EXPECT_EQ(f.FileName, file);
    ASSERT_TRUE(FileExists(file));

    // Python's configparser, reading raw, sees the keys in the order written.
    std::string hostFile = file;
    std::replace(hostFile.begin(), hostFile.end(), '\\', '/');
    // An independent reader checks the file format. RawConfigParser leaves percent signs alone,
    // and optionxform=str keeps the letter case of the keys, which the parser would otherwise turn
    // to lower case.
    FILE* p = popen(("python3 -c \"import configparser,sys; c=configparser.RawConfigParser(); c.optionxform=str; "
                     "c.read(sys.argv[1]); print(','.join(k+'='+v for k,v in c['F'].items()))\" '" + hostFile + "'")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    char buffer[2048] = {};
    // One byte less than the buffer is read, so the zeroed last byte still ends the text.
    const size_t n = fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    const std::string keys(buffer, n);
    EXPECT_EQ(keys.substr(0, keys.find(",PUP")), "iki=0,ik1=0,ik2=0,ik3=0,ik4=0,ik5=0") << keys;
    // The apostrophe is stored as it is; it is doubled only when GetWhere builds an expression.
    EXPECT_NE(keys.find("PUP=O'Brien,OVU=0,"), std::string::npos) << keys;
    EXPECT_NE(keys.find(",HE=1800,"), std::string::npos) << keys;
    EXPECT_NE(keys.find(",un=0,pe=0"), std::string::npos) << keys;

    TInvFilter g;
    g.Load("/some/other/folder/Monthly.txt");
    EXPECT_EQ(g.Name, "Monthly");
    EXPECT_FALSE(g.Include);
    EXPECT_EQ(g.HoursEq, 1800);
    EXPECT_EQ(g.RateEq, Currency::FromRaw(185714));
    EXPECT_EQ(g.AmountLeftEq, Currency::FromRaw(100050));
    EXPECT_EQ(g.PupilSID, "O'Brien");
    EXPECT_EQ(g.PayMethod, "[Null Value]");
    EXPECT_EQ(g.PaidState, 0);
    EXPECT_EQ(g.InvPeriod.Start, EncodeDate(2024, 1, 1));
    EXPECT_EQ(g.GetWhere(), f.GetWhere());

    // Missing keys and files give the defaults; the empty name clears all.
    SaveToFile(f.GetFolder() + "\\Sparse.ini", "[F]\r\nHL=45\r\n");
    g.Load("Sparse");
    EXPECT_TRUE(g.Include);
    EXPECT_EQ(g.HoursLt, 45);
    // The default is 3 and not 0, because 0 is a real choice that selects unpaid invoices.
    EXPECT_EQ(g.PaidState, 3);
    g.Load("Nowhere");
    EXPECT_EQ(g.HoursLt, 0);
    EXPECT_EQ(g.Name, "Nowhere");
    // A kind is set first so that the load of the empty name has something to clear.
    g.SetCash(true);
    g.Load("");
    EXPECT_TRUE(g.Name.empty());
    EXPECT_FALSE(g.Cash);
    EXPECT_EQ(g.GetWhere(), "");
}

TEST_F(InvFilter, SavedNamesAreListedSorted) {
    TInvFilter f;
    for (const char* name : {"zeta", "Alpha", "m10", "m2", "Beta", "c", "d", "e", "f", "g", "h", "i"}) f.Save(name);
    // A file with another ending in the same folder must not be listed, so the count stays at the
    // twelve names saved above.
    SaveToFile(f.GetFolder() + "\\notes.txt", "");
    TStringList names;
    f.ListSaved(names);
    ASSERT_EQ(names.Count(), 12);
    EXPECT_EQ(names.Strings(0), "Alpha");
    EXPECT_EQ(names.Strings(1), "Beta");
    EXPECT_EQ(names.Strings(11), "zeta");
}

TEST_F(InvFilter, CashFlowFilter) {
    TCashFlowFilter f;
    EXPECT_EQ(f.GetWhere(), "");
    // Kinds is a set of bits, and each bit that is set gives one comparison with its own value: 1
    // | 1024 gives PayKind=1 and PayKind=1024.
    f.Kinds = 1 | 1024;
    EXPECT_EQ(f.GetWhere(), "(PayKind=1 or PayKind=1024)");
    f.Include = false;
    // The invoice number is matched by its beginning: a "*" is added after the escaped text,
    // giving 'O''B*'. The description gets no such ending.
    f.InvNumber = "O'B";
    f.OvuNo = 4;
    f.PupilSID = "P1";
    f.Description = "Car's tax";
    EXPECT_EQ(f.GetWhere(), "(PayKind<>1 and PayKind<>1024) AND InvNumber='O''B*' AND OvuID=4 AND PupSID='P1' AND "
                            "Description='Car''s tax'");
    f.Save("Cash");
    TCashFlowFilter g;
    g.Load("Cash.ini");
    EXPECT_EQ(g.GetWhere(), f.GetWhere());
    EXPECT_EQ(g.GetCaption(), "Cash Flow Filters");
    EXPECT_NE(g.GetFolder().find("Cash Flow Filters"), AnsiString::npos);
}

} // namespace

namespace {

// The record filters' snapshot of the lesson rows: read straight from the engine along the invoice index,
// it holds what a walk of the dataset row by row gathers, and the exact sums.
TEST_F(InvFilter, GroupSnapshotReadsTheInvoiceRowsAsTheDatasetWalkDoes) {
    TVANTORTable& t = NewTable("Groups");
    t.FieldDefs().Add("SID", ftString, 29);
    t.FieldDefs().Add("InvSID", ftString, 29);
    t.FieldDefs().Add("Charge", ftCurrency);
    t.FieldDefs().Add("IFee", ftCurrency);
    t.FieldDefs().Add("SPaidOut", ftCurrency);
    t.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    // The index ignores letter case, so I-2 and i-2 stand together in it. The snapshot still has
    // to keep their sums apart.
    t.IndexDefs().Add("InvIndex", "InvSID", {ixCaseInsensitive});
    t.CreateTable(0, 4, 2);
    t.Open();
    struct TRow {
        const char* inv; // nullptr: no invoice
        double charge;   // < -1000: null
        bool paid, released;
    } rows[] = {
        {"I-2", 10.005, true, true}, {nullptr, 7, false, false}, {"i-2", 3, true, true},
        {"I-2", 5.004, true, false}, {"I-1", -1001, true, true}, {"I-3", 0.015, false, true},
        {"", 9, false, false},       {"I-2", 0.125, true, true}, {"I-3", 2.5, true, true},
    };
    int n = 0;
    for (const TRow& r : rows) {
        t.Append();
        t.FieldByName("SID")->SetAsString("G" + std::to_string(++n));
        if (r.inv) t.FieldByName("InvSID")->SetAsString(r.inv);
        if (r.charge > -1000) t.FieldByName("Charge")->SetAsFloat(r.charge);
        if (r.paid) t.FieldByName("IFee")->SetAsFloat(1);
        if (r.released) t.FieldByName("SPaidOut")->SetAsFloat(1);
        t.Post();
    }
    TGroupSnapshot read;
    int steps = 0;
    read.Build(&t, [&] { ++steps; });
    // Nine rows are added, one with a null invoice and one with an empty one, which leaves seven
    // steps.
    EXPECT_EQ(steps, 7) << "a step per row of an invoice";
    // A filtered dataset is walked row by row.
    TGroupSnapshot walked;
    t.CancelRange();
    // The condition holds for every row, since each has a key. It hides nothing and serves only to
    // make the table a filtered one.
    t.SetFilter("SID<>NULL");
    t.SetFiltered(true);
    walked.Build(&t);
    struct TWant {
        const char* inv;
        std::int64_t charges; // ten-thousandths
        bool unpaid, pending;
    } wants[] = {
        {"I-2", 150000 + 1200, false, true}, // 10.00 + 5.00 + 0.12 (halves to even)
        {"i-2", 30000, false, false},        // a key of other letter case adds apart
        {"I-1", 0, false, false},            // a null charge counts nothing
        {"I-3", 200 + 25000, true, false},   // 0.02 + 2.50
    };
    for (const TGroupSnapshot* snapshot : {&read, &walked}) {
        EXPECT_TRUE(snapshot->Made());
        for (const TWant& w : wants) {
            const TGroupSnapshot::TSums* sums = snapshot->Find(w.inv);
            // The assertion ends the test here on a missing invoice, before the lines below read
            // through a null pointer.
            ASSERT_NE(sums, nullptr) << w.inv;
            // Each charge is rounded to pennies before it is added. For I-2 that gives 15.12,
            // whereas rounding the plain sum of 15.134 would give 15.13.
            EXPECT_EQ(sums->Charges.Raw(), w.charges) << w.inv;
            // One charged lesson without a fee is enough to mark the invoice unpaid, as the 0.015
            // row does for I-3. Likewise one fee received but not paid out marks it pending, as
            // the 5.004 row does for I-2.
            EXPECT_EQ(sums->Unpaid, w.unpaid) << w.inv;
            EXPECT_EQ(sums->Pending, w.pending) << w.inv;
        }
        // Rows with a null or empty invoice must not be gathered under an empty key.
        EXPECT_EQ(snapshot->Find(""), nullptr);
        EXPECT_EQ(snapshot->AmountLeft("I-4", Currency(5)), Currency(5)) << "no lessons: the whole amount";
    }
}

} // namespace
