// The lesson operations against other programs: SQLite runs the lesson queries' SQL texts as they stand
// over the same rows and answers as the engine does; Python's decimal module works out the prepaid
// prices and balances, and its calendar the schedules' due dates.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/access/vantor_query.h"
#include "lessons_fixture.h"

namespace data_test {
namespace {

// Runs a Python script on an input file; its output lines.
std::vector<std::string> RunPython(const std::string& script, const std::string& input) {
    // The quotes keep a path with spaces as one argument of the shell command.
    const std::string command = "python3 '" + script + "' '" + input + "'";
    std::vector<std::string> lines;
    std::FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the result is empty, so the caller's comparison fails instead of passing
    // unseen.
    if (!pipe) return lines;
    std::string output;
    char chunk[4096];
    // A chunk can end in the middle of a line, so the whole output is gathered before it is split.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    // Closed only after the output is drained, so the script can finish writing. A missing
    // interpreter or a script error shows up here as a status other than 0.
    EXPECT_EQ(pclose(pipe), 0);
    std::istringstream text(output);
    // An empty line in the middle is kept as an empty string; a case without due dates needs that
    // to stay level with its neighbours.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Money with its four decimals, as Python's Decimal.quantize writes it.
std::string Fixed(Currency c) {
    // The sign is taken off before the division and written by itself. For -0.5 the raw value
    // -5000 gives whole 0 and part 5000, and a minus carried by the whole part would be lost.
    const std::int64_t raw = c.Raw();
    const std::int64_t whole = (raw < 0 ? -raw : raw) / Currency::kScale, part = (raw < 0 ? -raw : raw) % Currency::kScale;
    char text[64];
    // The fraction is padded to four digits: 10.645 has the raw value 106450 and becomes 10.6450.
    std::snprintf(text, sizeof text, "%s%lld.%04lld", raw < 0 ? "-" : "", static_cast<long long>(whole),
                  static_cast<long long>(part));
    return text;
}

class Peers : public TLessonsTest {
protected:
    // The rows of an engine query as lines of "|"-joined texts.
    static std::vector<std::string> EngineRows(TVANTORQuery* query) {
        std::vector<std::string> rows;
        // Starts from the first row wherever the query stood, and keeps the row order, so a
        // comparison also checks the sorting.
        for (query->First(); !query->Eof(); query->Next()) {
            std::string row;
            for (int i = 0; i < query->FieldCount(); ++i)
                row += (i ? "|" : "") + std::string(query->Fields(i)->AsString());
            rows.push_back(row);
        }
        return rows;
    }
    static std::vector<std::string> EngineRows(const AnsiString& sql) {
        // The query has no owner, so the unique pointer is what frees it.
        std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(nullptr, dtVANTOR, sql));
        // Session and database have to be named before the query is opened.
        Dat::SetSessionName(q.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
        q->Open();
        return EngineRows(q.get());
    }
    // The rows SQLite answers for the SQL, with the parameter :OvuID bound when given.
    static std::vector<std::string> SqliteRows(sqlite3* db, const std::string& sql, int ovuID = -1) {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
        // A text that SQLite cannot prepare leaves no statement to step; the failed expectation
        // above has already reported it.
        if (!statement) return rows;
        // The default of -1 means that there is no parameter. 0 is a real value, used for pupils
        // without an instructor, so the test is for zero or more.
        if (ovuID >= 0) sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":OvuID"), ovuID);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQLite turns integers into text here and gives a null pointer for NULL, which
                // becomes an empty text. The pointer does not outlive the next step, so the text
                // is copied at once.
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }
    // Copies the engine's rows of the columns into a SQLite table of the same name.
    static void CopyTable(sqlite3* db, const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<bool>& numeric) {
        // Three lists are built side by side. Columns SID and OvuID, the second numeric, give
        // "SID, OvuID", "?,?" and "SID TEXT, OvuID INTEGER".
        std::string list, marks, create;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            list += (i ? ", " : "") + columns[i];
            marks += i ? ",?" : "?";
            // The declared type decides how SQLite compares: numbers must be stored as integers,
            // because as text 1000 would sort before 540.
            create += (i ? ", " : "") + columns[i] + (numeric[i] ? " INTEGER" : " TEXT");
        }
        sqlite3_exec(db, ("CREATE TABLE " + table + "(" + create + ")").c_str(), nullptr, nullptr, nullptr);
        std::unique_ptr<TVANTORQuery> q(
            Dat::QueryCreate(nullptr, dtVANTOR, AnsiString("select " + list + " from " + table)));
        Dat::SetSessionName(q.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
        q->Open();
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES(" + marks + ")").c_str(), -1, &insert, nullptr);
        // Each column is bound anew for every row, since bindings survive a reset and a skipped
        // one would repeat the previous row's value. Bind positions count from 1, fields from 0.
        // Texts are passed as transient because the temporary strings are gone before the step,
        // and dates go in as yyyy-mm-dd, whose text order is the date order.
        for (q->First(); !q->Eof(); q->Next()) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                TField* field = q->Fields(int(i));
                // NULL has to stay NULL: count() over a column passes it over, while a 0 would be
                // counted.
                if (field->IsNull())
                    sqlite3_bind_null(insert, int(i) + 1);
                else if (numeric[i])
                    sqlite3_bind_int(insert, int(i) + 1, field->AsInteger());
                else if (field->DataType() == ftDate)
                    sqlite3_bind_text(insert, int(i) + 1, FormatDateTime("yyyy-mm-dd", field->AsDateTime()).c_str(), -1,
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_text(insert, int(i) + 1, field->AsString().c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            // A statement has to be reset after its step before it can take the next row's values.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
};

TEST_F(Peers, SQLiteAnswersTheLessonQueriesAsTheEngineDoes) {
    const AnsiString dan = TbPup->AddPupil("Amy", "Abbot"), eve = TbPup->AddPupil("Eve", "Zane");
    // Eve goes to instructor 8 and stays in the Status=0 query; dan gets AllocOVU 0 and status 2,
    // so he falls out of that query and appears only among the pupils of instructor 0.
    for (const auto& [key, alloc, status] : {std::tuple{eve, 8, 0}, std::tuple{dan, 0, 2}}) {
        ASSERT_TRUE(TbPup->LocateSID(key));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->AllocOVU->SetAsInteger(alloc);
        TbPup->Status->SetAsInteger(status);
        ASSERT_TRUE(TbPup->Post(true));
    }
    const AnsiString nine = Book(Amy, 540);
    Book(Ben, 630, 45);
    Book(Amy, 720, 90, kMonday + 1);
    // This lesson of instructor 8 lies on the same day as those booked before it on kMonday, so an
    // overlap query that ignored the instructor would give itself away.
    TBooking other = Request(eve, 600);
    other.OvuID = 8;
    ASSERT_TRUE(TbLsn->BookLesson(other));
    TbOvu->SelectInstructor(7);

    // The tables are copied once, after the last booking. A row posted later would be known to the
    // engine only, and the two sides would differ.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    CopyTable(db, "Lessons", {"SID", "OvuID", "LsnDate", "LsnTime", "Dura"}, {false, true, false, true, true});
    CopyTable(db, "Groups", {"SID", "LsnSID", "PupSID"}, {false, false, false});
    CopyTable(db, "Pupils", {"Name1", "Name2", "SID", "AllocOVU", "Status"}, {false, false, false, true, true});

    // PupilHasLessons is compared with the number of rows, not just with yes or no; dan, who has
    // no lesson, covers the zero.
    for (const AnsiString& pupil : {Amy, Ben, dan, eve}) {
        const std::string sql = std::string(Format("select PupSID from Groups where PupSID='%s'", {pupil}));
        EXPECT_EQ(int(SqliteRows(db, sql).size()), PupilHasLessons(pupil)) << sql;
    }
    // 99 belongs to nobody. A count without grouping still answers one row, so even there a "0" is
    // compared and not an empty result.
    for (const char* value : {"7", "8", "0", "99"}) {
        const std::string sql = std::string(
            Format("select count(%s) as RecCount from %s where %s=%s", {"AllocOVU", "Pupils", "AllocOVU", value}));
        EXPECT_EQ(SqliteRows(db, sql), std::vector<std::string>{std::to_string(CountRecordsWhere("Pupils", "AllocOVU", value))})
            << sql;
    }
    // The SQL for SQLite is written out here, while the engine's side comes from the program's own
    // query; 0 asks for pupils allocated to no one.
    for (int ovu : {7, 8, 0}) {
        std::unique_ptr<TVANTORQuery> q(OpenAllocatedPupilsQuery(ovu));
        EXPECT_EQ(SqliteRows(db, "select Name1, Name2, SID from Pupils where AllocOVU=:OvuID order by Name1, Name2", ovu),
                  EngineRows(q.get()))
            << ovu;
    }
    std::unique_ptr<TVANTORQuery> active(OpenActivePupilsQuery());
    EXPECT_EQ(SqliteRows(db, "select Name1, Name2, SID from Pupils where Status=0 order by Name1, Name2"),
              EngineRows(active.get()));

    // The spans probe the edges of the lessons booked above. Ben's runs from 630 to 675, so 570
    // for 60 minutes stops just where it starts, 675 begins just where it ends, and 660 for 30
    // minutes cuts into it. The span with nine as Skip leaves out the lesson at 540, as when a
    // lesson is checked against all but itself.
    struct TSpan {
        int Ovu, Start, Duration;
        AnsiString Skip;
        TDateTime Date;
    } spans[] = {{7, 600, 30, "", kMonday},  {7, 570, 60, "", kMonday},   {7, 540, 60, nine, kMonday},
                 {7, 540, 60, "", kMonday},  {7, 675, 30, "", kMonday},   {7, 660, 30, "", kMonday},
                 {8, 630, 30, "", kMonday},  {7, 800, 30, "", kMonday + 1}, {7, 700, 20, "", kMonday + 1},
                 {8, 500, 500, "", kMonday + 1}};
    for (const TSpan& s : spans) {
        TStringList sql;
        // The query text takes the end minute, while FindOverlappingLessons below takes the
        // duration: 600 for 30 minutes is passed here as 600 and 630.
        FormatOverlapQuery(sql, s.Ovu, s.Skip, s.Date, s.Start, s.Start + s.Duration);
        std::string text;
        // The line breaks keep the last word of one line apart from the first word of the next.
        for (int i = 0; i < sql.Count(); ++i) text += std::string(sql[i]) + "\n";
        const bool engine = FindOverlappingLessons(s.Ovu, s.Skip, s.Date, s.Start, s.Duration, false);
        // Two checks on one text: first that SQLite finds a row exactly when the program reports
        // an overlap, then that both engines return the same rows.
        EXPECT_EQ(!SqliteRows(db, text).empty(), engine) << text;
        EXPECT_EQ(SqliteRows(db, text), EngineRows(AnsiString(text))) << text;
    }
    sqlite3_close(db);
}

TEST_F(Peers, PythonsDecimalPricesPrepaidBookingsAlike) {
    // One lesson holds the pupil rows that use money of the invoices.
    const AnsiString holder = Book(Ben, 480);
    // A fixed seed with a plain remainder gives the same cases on each run and each standard
    // library; the library's distributions would not promise that.
    std::mt19937 random(45);
    auto money = [&random](int wholeMax) {
        // Gives an amount from 0.0001 up to wholeMax itself, never zero.
        return Currency::FromRaw(std::int64_t(random() % std::uint32_t(wholeMax * 10000)) + 1);
    };
    struct TCase {
        Currency First, Second, Used, Rate;
        int Minutes;
    };
    std::vector<TCase> cases = {
        // Sums that end on a half cent: rounded to the even cent.
        {StrToCurr("50.005"), StrToCurr("20.01"), StrToCurr("0.0001"), StrToCurr("30"), 60},
        {StrToCurr("50.025"), StrToCurr("20"), StrToCurr("10.005"), StrToCurr("29.99"), 45},
        {StrToCurr("0.015"), StrToCurr("0"), StrToCurr("0"), StrToCurr("0.01"), 1},
        {StrToCurr("100"), StrToCurr("0"), StrToCurr("99.985"), StrToCurr("25"), 1},
    };
    for (int i = 0; i < 36; ++i) {
        TCase c{money(200), money(100), Currency(), money(60), int(random() % 180) + 1};
        // Stays below the first invoice's amount, so that invoice always has money left and
        // remains the payer. First is at least 0.0001, so the remainder never divides by zero.
        c.Used = Currency::FromRaw(std::int64_t(random() % std::uint64_t(c.First.Raw())));
        cases.push_back(c);
    }
    const std::string input = home.Path() + "prices.txt", script = home.Path() + "prices.py";
    std::ofstream in(input);
    std::vector<std::string> ours;
    int n = 0;
    for (const TCase& c : cases) {
        // A new pupil for each case keeps the balances apart.
        const AnsiString pupil = TbPup->AddPupil("Price", IntToStr(++n));
        const AnsiString first = AddInvoice(pupil, 1, EncodeDate(2024, 6, 1), c.First, c.Rate);
        // The later invoice adds to the balance but must not set the price; its rate of 1 would
        // show in the charge if it were taken as the payer.
        AddInvoice(pupil, 3, EncodeDate(2024, 6, 2), c.Second, Currency(1));
        // A used amount of zero writes no row, so the path without any use is covered too.
        if (c.Used != Currency()) {
            TBooking use = Request(pupil);
            use.InvSID = first;
            use.HourRate = Currency();
            use.Charge = c.Used;
            // The used money is put on a row in the one shared lesson, so the many cases need no
            // free diary time of their own.
            ASSERT_TRUE(TbGrp->AddPupilToLesson(holder, use));
        }
        TBooking b = Request(pupil, 600, c.Minutes);
        // Not interactive, so a shortfall only makes the answer false and no funds dialog can
        // change the charge.
        const bool paid = TbInv->ApplyPrepaidInvoice(b, false);
        // The order of charge, balance and answer has to match the script's print line, as the two
        // are compared as plain text.
        ours.push_back(Fixed(b.Charge) + "|" + Fixed(b.Balance) + "|" + (paid ? "1" : "0"));
        in << Fixed(c.First) << "," << Fixed(c.Second) << ";" << Fixed(c.Used) << ";" << Fixed(c.Rate) << ";"
           << c.Minutes << "\n";
    }
    // Closing writes out what is still buffered; the script would otherwise read a file cut short.
    in.close();
    // The order of rounding matters. The invoices are added first and then rounded half to even,
    // and the used money is rounded by itself. In the first fixed case 50.005 + 20.01 = 70.015
    // becomes 70.02, and the used 0.0001 becomes 0.00, so the balance is 70.02. The charge is cut,
    // not rounded: 45 minutes at 29.99 are 22.4925 and give 22.492.
    std::ofstream(script) << "import sys\n"
                             "from decimal import Decimal as D, ROUND_DOWN, ROUND_HALF_EVEN\n"
                             "for line in open(sys.argv[1]):\n"
                             "    amounts, used, rate, minutes = line.strip().split(';')\n"
                             "    total = sum(D(a) for a in amounts.split(','))\n"
                             "    balance = total.quantize(D('0.01'), ROUND_HALF_EVEN) - D(used).quantize(D('0.01'), "
                             "ROUND_HALF_EVEN)\n"
                             "    balance = balance.quantize(D('0.001'), ROUND_DOWN)\n"
                             "    charge = (D(rate) * int(minutes) / 60).quantize(D('0.001'), ROUND_DOWN)\n"
                             "    q = D('0.0001')\n"
                             "    print(f\"{charge.quantize(q)}|{balance.quantize(q)}|{1 if balance >= charge else 0}\")\n";
    EXPECT_EQ(RunPython(script, input), ours);
}

TEST_F(Peers, PythonsCalendarGivesTheSameDueDates) {
    std::mt19937 random(1957);
    const std::string input = home.Path() + "dates.txt", script = home.Path() + "dates.py";
    std::ofstream in(input);
    std::vector<std::string> ours;
    const TDateTime base = EncodeDate(2023, 1, 1);
    for (int i = 0; i < 60; ++i) {
        // The three intervals take turns, 20 cases each: 0 daily, 1 weekly, 2 monthly.
        const int interval = i % 3;
        // Starts spread over 500 days from the beginning of 2023, which takes in the 29 February
        // of 2024.
        const TDateTime start = base + int(random() % 500);
        // About one case in four gets a date far before every start, so that it holds nothing
        // back. The others lie from 10 days before the start to 49 days after it.
        const TDateTime from = random() % 4 == 0 ? EncodeDate(1957, 4, 21) : start + int(random() % 60) - 10;
        // The run date can fall before the from date, and then the list of due dates is empty.
        const TDateTime run = start + int(random() % 120);
        Word y = 0, m = 0, d = 0;
        DecodeDate(start, y, m, d);
        // The number means something else for each interval: a seven-bit mask of weekdays for
        // weekly, the day of the month for monthly, and nothing for daily.
        const int days = interval == 1 ? int(random() % 128) : (interval == 2 ? d : 0);
        // The end of the period is not an argument of the calls below, so it has to be set before
        // them.
        TbSch->RunDate = run;
        if (interval == 0) TbSch->DueDatesDaily(start, from);
        if (interval == 1) TbSch->DueDatesWeekly(days, start, from);
        if (interval == 2) TbSch->DueDatesMonthly(days, start, from);
        std::string line;
        for (int k = 0; k < TbSch->DueDates.Count(); ++k) line += (k ? ";" : "") + std::string(TbSch->DueDates[k]);
        ours.push_back(line);
        in << interval << " " << days << " " << FormatDateTime("yyyy-mm-dd", start) << " "
           << FormatDateTime("yyyy-mm-dd", from) << " " << FormatDateTime("yyyy-mm-dd", run) << "\n";
    }
    in.close();
    // A date is due when it lies after the from date and not after the run date, and not before
    // the start. Bit 0 of the mask is Monday, so 5 means Monday and Wednesday, and an empty mask
    // means each day. A monthly day that the month lacks falls back to its last day: 31 becomes 30
    // in April and 29 in February 2024.
    std::ofstream(script)
        << "import sys, calendar, datetime\n"
           "def day(t): return datetime.date.fromisoformat(t)\n"
           "for line in open(sys.argv[1]):\n"
           "    interval, days, start, frm, run = line.split()\n"
           "    days, start, frm, run = int(days), day(start), day(frm), day(run)\n"
           "    due = []\n"
           "    d = start\n"
           "    while d <= run:\n"
           "        if d > frm:\n"
           "            if interval == '0': due.append(d)\n"
           "            if interval == '1' and ((days & 127) == 0 or days >> d.weekday() & 1): due.append(d)\n"
           "        d += datetime.timedelta(days=1)\n"
           "    if interval == '2':\n"
           "        y, m = start.year, start.month\n"
           "        while datetime.date(y, m, 1) <= run:\n"
           "            x = datetime.date(y, m, min(days, calendar.monthrange(y, m)[1]))\n"
           "            if frm < x <= run and x >= start: due.append(x)\n"
           "            y, m = (y + 1, 1) if m == 12 else (y, m + 1)\n"
           "    print(';'.join(x.strftime('%d %b %Y, %a') for x in due))\n";
    // The lists are compared case by case in input order, and a case without dates counts as an
    // empty line on both sides.
    EXPECT_EQ(RunPython(script, input), ours);
}

} // namespace
} // namespace data_test
