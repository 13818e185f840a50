// Table cursor work over loopback against the same work on the local engine and on PostgreSQL 15, in
// one run, with the ratios remote/local and remote/PostgreSQL printed at the end. The program starts its
// own tarvelix-dbserver and its own PostgreSQL (initdb in a temporary folder, TCP on 127.0.0.1, no SSL,
// an unprivileged user); neither side forces data to disk.
//
// Work: key lookups (PostgreSQL: a prepared SELECT), ranges of 1,000 rows and a scan of the 100,000 rows
// read in blocks of 100 (PostgreSQL: a cursor fetching 100 at a time), 10,000 appends in one transaction,
// and changes and deletions of 1% of the rows one at a time. Then SQL statements, each prepared once and
// run repeatedly with parameters (PostgreSQL: prepared statements): a key SELECT, indexed ranges of 100
// rows, a GROUP BY over the 100,000 rows, and single-row INSERTs and UPDATEs.

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "bench_people.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/remote/remote_session.h"
#include "engine/server/server_config.h"
#include "engine/sql/query_statement.h"

namespace {

// The work takes the loaded IDs to be 1 to kRecords: lookups are drawn from that span, appends
// start right after it, and the later SQL inserts start at 300000. Raising this number means
// moving those insert keys too, or they meet existing rows.
constexpr int kRecords = 100000;
constexpr int kLookups = 20000;
constexpr int kRanges = 20;
constexpr int kRangeSize = 1000;
// PostgreSQL's scan spells this number out in its FETCH statement, and its loop ends at the first
// fetch that gives fewer than kBlock rows, so the two must change together.
constexpr int kBlock = 100;
constexpr int kAppends = 10000;
// The changes and deletions step through the IDs by 100, so a hundredth of the rows spreads them
// over the whole table: with 100,000 rows, 1,000 steps reach ID 99,901 before the round is added.
constexpr int kChanges = kRecords / 100;
// Text that is not a number gives 0 from atoi and is raised to 1, so at least one round runs.
const int kReadRounds = getenv("BENCH_ROUNDS") ? std::max(1, atoi(getenv("BENCH_ROUNDS"))) : 3;
// Capped at 3 even when more read rounds are asked for, since write rounds use up rows and keys.
// Three delete rounds take three IDs of every hundred, which the row check in EngineSql allows
// for.
const int kWriteRounds = std::min(kReadRounds, 3);
// BENCH_SIDES: the sides to time, any of "remote", "local" and "postgres" (all three when unset); a side
// left out prints nothing for its columns, as when only one side is profiled.
const char* const kSides = getenv("BENCH_SIDES");
// A plain substring test, so "remote,local" selects two sides and the separator does not matter. A
// BENCH_SIDES that is set but holds none of the names times nothing.
bool Timed(const char* side) {
    return !kSides || std::strstr(kSides, side) != nullptr;
}

using TClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "remote_bench: %s\n", what.c_str());
    std::exit(1);
}

// The address keeps port 0, which lets the kernel pick an unused port at bind. getsockname then
// reads the number, which must happen before the socket is closed.
Word FreePort() {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(sock);
    return ntohs(address.sin_port);
}

// --- PostgreSQL ----------------------------------------------------------------------------------------

// A PostgreSQL cluster of its own in a temporary folder, run by an unprivileged user when the bench runs
// as root.
class TPostgres {
public:
    // The order matters: the folder must belong to the unprivileged user before initdb writes into
    // it, the settings must be in the file before the server starts, and the server must be up
    // before the connection is made.
    TPostgres() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tarvelix-pg-XXXXXX";
        Folder = std::string(::mkdtemp(pattern)) + "/";
        // Without the version 15 folder the prefix stays empty and the shell finds initdb and
        // pg_ctl on the PATH.
        std::string bin = std::filesystem::exists("/usr/lib/postgresql/15/bin/initdb") ? "/usr/lib/postgresql/15/bin/" : "";
        fPgCtl = bin + "pg_ctl";
        // initdb and the PostgreSQL server refuse to run as root, so under root the folder goes to
        // user 65534 and the commands are prefixed to run as that user.
        if (::geteuid() == 0) {
            if (::chown(Folder.c_str(), 65534, 65534) != 0)
                Fail("cannot give the PostgreSQL folder to nobody");
            fAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        Port = FreePort();
        Run(fAs + bin + "initdb -D " + Folder + "data -U bench --auth=trust -E UTF8 --no-sync > " + Folder + "initdb.log 2>&1");
        // These lines are appended to the file initdb made; PostgreSQL takes the last value given
        // for a setting, so they win over earlier ones. The socket directory is moved into the
        // folder, where the unprivileged user can write.
        std::string settings = "listen_addresses = '127.0.0.1'\nport = " + std::to_string(Port) +
                               "\nunix_socket_directories = '" + Folder +
                               "'\nssl = off\nfsync = off\nsynchronous_commit = on\nfull_page_writes = off\n";
        // The settings hold single quotes, which stay literal inside the shell's double quotes.
        // Going through printf's %s keeps the text from being read as a format.
        Run("printf '%s' \"" + settings + "\" >> " + Folder + "data/postgresql.conf");
        // With -w pg_ctl returns once the server accepts connections, so the connection below
        // needs no retry.
        Run(fAs + fPgCtl + " -D " + Folder + "data -l " + Folder + "server.log -w start > /dev/null");
        Connection = PQconnectdb(("host=127.0.0.1 port=" + std::to_string(Port) +
                                  " user=bench dbname=postgres sslmode=disable")
                                     .c_str());
        if (PQstatus(Connection) != CONNECTION_OK)
            Fail(std::string("PostgreSQL: ") + PQerrorMessage(Connection));
    }
    // The connection is closed first, then -w waits for the server to end, so that it no longer
    // writes to the folder while the folder is removed.
    ~TPostgres() {
        PQfinish(Connection);
        std::system((fAs + fPgCtl + " -D " + Folder + "data -m fast -w stop > /dev/null 2>&1").c_str());
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    // Takes commands and queries alike and drops the rows. COPY FROM STDIN cannot go through here,
    // because its status is neither of the two accepted ones.
    void Exec(const std::string& sql) {
        PGresult* result = PQexec(Connection, sql.c_str());
        ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail("PostgreSQL: " + sql + ": " + PQresultErrorMessage(result));
        PQclear(result);
    }
    // No parameter types are given, so the server infers them from the statement: in "ID = $1" the
    // text that Run passes becomes an integer.
    void Prepare(const char* name, const char* sql, int parameters) {
        PGresult* result = PQprepare(Connection, name, sql, parameters, nullptr);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            Fail(std::string("PostgreSQL: ") + sql + ": " + PQresultErrorMessage(result));
        PQclear(result);
    }
    // Runs a prepared statement with text parameters; returns the rows it gave.
    int Run(const char* name, std::initializer_list<std::string> values) {
        // Room for eight parameters, more than any statement here takes. The pointers refer to the
        // strings of the caller's list, which live until the call returns.
        const char* texts[8];
        int n = 0;
        for (const std::string& value : values)
            texts[n++] = value.c_str();
        // Null lengths and formats mean zero-terminated text parameters, and the final 0 asks for
        // the results as text too.
        PGresult* result = PQexecPrepared(Connection, name, n, texts, nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(std::string("PostgreSQL: ") + name + ": " + PQresultErrorMessage(result));
        // The count of rows returned, which is 0 for INSERT, UPDATE and DELETE, however many rows
        // they changed.
        int rows = PQntuples(result);
        PQclear(result);
        return rows;
    }

    std::string Folder;
    Word Port = 0;
    PGconn* Connection = nullptr;

private:
    // The command goes through the shell, which the redirections and quoting of the callers rely
    // on. Any exit status other than 0 ends the bench.
    static void Run(const std::string& command) {
        if (std::system(command.c_str()) != 0)
            Fail("failed: " + command);
    }
    std::string fPgCtl;
    // Empty unless the bench runs as root; otherwise it ends in a space, so it can be put directly
    // before a command. The destructor needs it again, as pg_ctl must stop the server under the
    // same user.
    std::string fAs;
};

// One row in COPY's text format: tabs between the columns, a newline at the end, t or f for a
// boolean. The values follow the column order of CREATE TABLE in LoadPostgres, and nothing is
// escaped, so the texts must hold no tab, newline or backslash.
std::string CopyLine(const TPerson& p) {
    char line[512];
    std::snprintf(line, sizeof line, "%d\t%d\t%d\t%s\t%s\t%s\t%s\t%d\t%.2f\t%s\t%d\t%d\t%s\t%s\t%lld\n", p.ID, p.Code,
                  int(p.Qty), p.Name.c_str(), p.City.c_str(), p.Street.c_str(), p.Postcode.c_str(), p.Born, p.Amount,
                  p.Active ? "t" : "f", p.Category, p.Rank, p.Notes.c_str(), p.Phone.c_str(), (long long)p.Ref);
    return line;
}

void LoadPostgres(TPostgres& pg, const std::vector<TPerson>& people) {
    pg.Exec("CREATE TABLE people (ID integer PRIMARY KEY, Code integer, Qty smallint, Name varchar(30), "
            "City varchar(20), Street varchar(30), Postcode varchar(10), Born integer, Amount double precision, "
            "Active boolean, Category integer, Rank integer, Notes varchar(20), Phone varchar(15), Ref bigint)");
    pg.Exec("CREATE INDEX ByName ON people (lower(Name))");
    pg.Exec("CREATE INDEX ByBorn ON people (Born, Category)");
    // Sent with PQexec directly because a COPY that waits for data answers with a status of its
    // own, which Exec would treat as a failure.
    PGresult* result = PQexec(pg.Connection, "COPY people FROM STDIN");
    PQclear(result);
    std::string lines;
    for (const TPerson& p : people)
        lines += CopyLine(p);
    PQputCopyData(pg.Connection, lines.data(), int(lines.size()));
    PQputCopyEnd(pg.Connection, nullptr);
    // After the end of the data, the COPY's own result has to be collected before the connection
    // can take the next command.
    PQclear(PQgetResult(pg.Connection));
    pg.Exec("ANALYZE people");
    // The statements are prepared after ANALYZE, so the planner has the table's statistics. They
    // belong to this connection and serve both later runs: PostgresSql uses "lookup" and "modify"
    // again.
    pg.Prepare("lookup", "SELECT * FROM people WHERE ID = $1", 1);
    pg.Prepare("range", "SELECT * FROM people WHERE ID BETWEEN $1 AND $2 ORDER BY ID", 2);
    pg.Prepare("append", "INSERT INTO people VALUES ($1, 1, 1, $2, 'City', 'Street', 'PC', 720000, 1.5, true, 1, 1, "
                         "'Notes', 'Phone', 1)", 2);
    pg.Prepare("modify", "UPDATE people SET Category = $1 WHERE ID = $2", 2);
    pg.Prepare("delete", "DELETE FROM people WHERE ID = $1", 1);
}

// --- The engine sides --------------------------------------------------------------------------------------

void FillEngineTable(TDataSession& session, const std::string& folder, const std::vector<TPerson>& people) {
    TDataDirectory* database = session.OpenDataDirectory("Bench", folder, false);
    auto* cursor = new TDataCursor(*database);
    cursor->SetTableName("people");
    CreateEngineTable(*cursor);
    std::vector<Byte> record(std::size_t(cursor->RecordSize()));
    // One transaction spans the whole load, so there is a single commit instead of one for every
    // row.
    database->StartTransaction(false);
    for (const TPerson& p : people) {
        FillRecord(*cursor, record.data(), p);
        cursor->AppendRecord(record.data(), false);
    }
    database->CommitTransaction(false, true);
    // The cursor was made on this database, so it goes before the database is closed.
    delete cursor;
    session.CloseDataDirectory(database);
}

// The server program on free ports, with a configuration that lets the user bench work on the folder.
class TServer {
public:
    // The configuration is prepared in this process before the fork. The child then moves into the
    // folder and names server.scf relative to it, and its standard output is a pipe from which the
    // parent learns the port.
    TServer(TDataEngine& engine, const std::string& folder) {
        TConfiguration configuration(engine);
        configuration.SetFileName(folder + "server.scf");
        configuration.SetPassword("bench");
        configuration.ReadFromFile();
        bool failed = false;
        configuration.AddDatabase("Bench", "", folder + "data", failed);
        configuration.AddUser("bench", "bench-pw", "", false, 100);
        configuration.AddDatabaseUser("Bench", "bench", AllDatabaseRights);
        int out[2];
        if (::pipe(out) != 0)
            Fail("pipe");
        fPid = ::fork();
        if (fPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // Makes the relative configuration file name below resolve to the file set up above.
            // The child leaves with _exit, so it does not run the parent's exit handlers or flush
            // its copied output buffers.
            if (::chdir(folder.c_str()) != 0)
                ::_exit(97);
            ::execl(TARVELIX_DBSERVER, TARVELIX_DBSERVER, "--ServerMainAddress=127.0.0.1", "--ServerMainPort=0",
                    "--ServerAdminAddress=127.0.0.1", "--ServerAdminPort=0", "--ServerConfigFileName=server.scf",
                    "--ServerConfigPassword=bench", nullptr);
            ::_exit(96);
        }
        ::close(out[1]);
        // The parent's copy of the write end is closed by now. If the child ends early, fgets
        // therefore meets the end of the pipe instead of waiting, and the port stays 0.
        std::FILE* in = ::fdopen(out[0], "r");
        char line[128];
        unsigned port = 0;
        // Lines before the port are skipped: sscanf answers 1 only when the line starts with the
        // literal text and a number follows. "ServerMainPort=40123" ends the loop with 40123.
        while (std::fgets(line, sizeof line, in))
            if (std::sscanf(line, "ServerMainPort=%u", &port) == 1)
                break;
        std::fclose(in);
        if (port == 0)
            Fail("the server did not start");
        Port = Word(port);
    }
    // waitpid holds until the server has really ended after the signal, and it reaps the process.
    ~TServer() {
        ::kill(fPid, SIGTERM);
        ::waitpid(fPid, nullptr, 0);
    }
    // The number the server reported for itself; it was started with port 0 and so chose its own.
    Word Port = 0;

private:
    pid_t fPid = 0;
};

// One side of the engine work: a session (local or remote), its database and the cursor on the table.
struct TEngineSide {
    // A plain pointer to a session that main keeps as a local variable; the structure frees
    // nothing itself. The cursor is made with new and deleted by main.
    TDataSession* Session = nullptr;
    TDataDirectory* Database = nullptr;
    TDataCursor* Cursor = nullptr;
};

// The field stream of a record: per field its null byte and data.
std::vector<Byte> FieldStream(TDataCursor& cursor, const Byte* record) {
    // A field takes DataSize + 1 bytes from its offset, the null byte first, so a 4-byte integer
    // adds 5 bytes. The pieces are joined in field order without any gaps the record may have
    // between them.
    std::vector<Byte> stream;
    for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        stream.insert(stream.end(), record + field.Offset, record + field.Offset + field.DataSize + 1);
    }
    return stream;
}

// --- Timing --------------------------------------------------------------------------------------------

// The rows of the two tables, in the order the work is timed. BENCH_ONLY: only the rows whose name holds
// the text are timed (the others print a dash), as when one of them is profiled.
const char* const kWorks[] = {"Lookup 20,000 keys", "Range 20 x 1,000 rows", "Scan 100,000 in blocks of 100",
                              "Append 10,000 (1 transaction)", "Modify 1,000 (1%)", "Delete 1,000 (1%)"};
// Names are matched to times by position alone, so EngineSql and PostgresSql must both make their
// calls of Best in this order. The counts in the texts are typed by hand and have to follow the
// constants.
const char* const kStatements[] = {"SQL key SELECT x 5,000",       "SQL range 200 x 100 rows",
                                   "SQL GROUP BY 100,000 x 3",     "SQL GROUP BY 5 aggregates x 3",
                                   "SQL INSERT 2,000 rows",        "SQL UPDATE 2,000 rows"};
// A case-sensitive substring: "GROUP BY" keeps both grouping rows, "Lookup" the first row of the
// cursor table.
const char* const kOnly = getenv("BENCH_ONLY");
const char* const* gRowNames = nullptr;
// The position of the next call of Best within the current names. StartTable sets it back to 0,
// and Best moves it on.
std::size_t gRow = 0;

// Must run before the first Best of a side. Without it the index would go on from the previous
// side and read past the end of the names.
void StartTable(const char* const* names) {
    gRowNames = names;
    gRow = 0;
}

// The fastest of the rounds in ms, or NaN for a row left out.
double Best(int rounds, const std::function<void(int)>& work) {
    // The index moves on before the filter is applied, so a row left out still uses up its name
    // and the following rows keep theirs.
    const char* name = gRowNames ? gRowNames[gRow++] : "";
    // NaN holds the row's place in the vector of times; PrintTable turns it into a dash.
    if (kOnly && !std::strstr(name, kOnly))
        return std::nan("");
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = TClock::now();
        // The round number goes to the work so that write rounds can take fresh keys. Without it a
        // second round would insert duplicates or delete rows already gone.
        work(round);
        double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        best = round == 0 ? seconds : std::min(best, seconds);
    }
    return best * 1000;
}

struct TResult {
    const char* Work;
    double Remote, Local, Postgres;
};

// Runs the same calls on the local and the remote cursor. The reads must come before the writes:
// the scan expects exactly the loaded rows, which appends and deletions would change.
std::vector<double> EngineWork(TEngineSide& side, const std::vector<Integer>& lookups) {
    StartTable(kWorks);
    TDataCursor& c = *side.Cursor;
    // Both are whole records. The range step uses them as its lower and upper bound, the lookups
    // as key and result.
    std::vector<Byte> search(std::size_t(c.RecordSize())), found(search.size());
    std::vector<Byte> records(std::size_t(kBlock * c.RecordSize()));
    std::vector<Byte> bookmarks(std::size_t(kBlock * 8 + 8));
    std::vector<double> times;
    Int64 sum = 0;
    c.SetIndexName("");
    times.push_back(Best(kReadRounds, [&](int) {
        for (Integer id : lookups) {
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            if (c.Find(false, search.data(), 0, false, 0, found.data())) {
                Integer code;
                c.GetField(fCode, found.data(), &code);
                sum += code;
            }
        }
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        for (int range = 0; range < kRanges; ++range) {
            // The starts are spread evenly: range 1 begins at 1 + 99,000 / 20 = 4,951 and ends at
            // 5,950, and the last one ends at 95,050, inside the table.
            Integer from = 1 + range * (kRecords - kRangeSize) / kRanges, to = from + kRangeSize - 1;
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &from);
            c.ClearRecord(found.data());
            c.PutField(fID, found.data(), &to);
            c.SetRange(false, search.data(), 1, found.data(), 1);
            c.SetToBegin();
            // Passed in as the number wanted and read back as the number received. The loop goes
            // on only after a full block, so it still holds kBlock for the next call. A range of
            // 1,000 rows gives ten full blocks and needs one more call to find the end.
            Integer count = kBlock;
            while (c.ReadNextRecordBlock(count, records.data(), bookmarks.data()) == ResultOK && count == kBlock)
                sum += count;
            sum += count;
        }
        // Lifts the last range, so that the scan below covers the whole table.
        c.ResetRange();
    }));
    // Adds up over the rounds, so three rounds must give 300,000. It stays 0 when BENCH_ONLY
    // leaves the scan out, which the check lets pass.
    Int64 scanned = 0;
    times.push_back(Best(kReadRounds, [&](int) {
        Integer count = kBlock;
        Word result = c.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
        scanned += count;
        while (result == ResultOK && count == kBlock) {
            count = kBlock;
            result = c.ReadNextRecordBlock(count, records.data(), bookmarks.data());
            scanned += count;
        }
    }));
    if (scanned != 0 && scanned != Int64(kRecords) * kReadRounds)
        Fail("the scan read " + std::to_string(scanned) + " records");
    // Keys do not repeat between rounds: round 0 appends 100,001 to 110,000, round 1 goes on from
    // 110,001. PostgresWork inserts the same ones.
    times.push_back(Best(kWriteRounds, [&](int round) {
        side.Database->StartTransaction(false);
        for (int i = 0; i < kAppends; ++i) {
            TPerson p;
            p.ID = kRecords + 1 + round * kAppends + i;
            p.Name = "Appended";
            FillRecord(c, search.data(), p);
            c.AppendRecord(search.data(), false);
        }
        side.Database->CommitTransaction(false, true);
    }));
    // Changes and deletions go by the bookmark of the primary index, which is the key itself: one request
    // a record, as one statement a row on the other side. As in the engine benchmark, the transaction
    // locks the table once instead of each record.
    std::vector<Byte> bookmark(std::size_t(c.GetBookmarkSize()));
    times.push_back(Best(kWriteRounds, [&](int round) {
        side.Database->StartTransaction(false);
        c.LockTable();
        for (int i = 0; i < kChanges; ++i) {
            TPerson p;
            // Round 0 changes 1, 101, 201 and so on, round 1 changes 2, 102, 202. With i = 5 and
            // round = 1 the ID is 502.
            p.ID = 1 + i * 100 + round;
            p.Category = round;
            p.Name = "Changed";
            FillRecord(c, search.data(), p);
            // Takes the key out of the filled record, which addresses the row without a search
            // first.
            c.GetKeyValues(search.data(), bookmark.data());
            std::vector<Byte> stream = FieldStream(c, search.data());
            Integer count = 0;
            c.UpdateRecordBlock(count, stream.data(), bookmark.data(), search.data());
        }
        c.UnlockTable();
        side.Database->CommitTransaction(false, true);
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        side.Database->StartTransaction(false);
        c.LockTable();
        for (int i = 0; i < kChanges; ++i) {
            // Round 0 deletes 2, 102, 202 and so on, round 1 deletes 3, 103, 203, so a round finds
            // its rows still there. PostgresWork removes the same IDs, which keeps the tables
            // alike for the SQL part.
            Integer id = 2 + i * 100 + round;
            c.ClearRecord(search.data());
            c.PutField(fID, search.data(), &id);
            c.GetKeyValues(search.data(), bookmark.data());
            Integer count = 1;
            c.DeleteRecordBlock(count, bookmark.data(), found.data());
        }
        c.UnlockTable();
        side.Database->CommitTransaction(false, true);
    }));
    // Gives the sum a visible use, so that the optimiser cannot drop the reading of the fields.
    if (sum == 42)
        std::printf(" ");
    return times;
}

// Mirrors EngineWork step by step with the same keys and rounds; a change to one has to be made in
// the other, or the ratios compare different work.
std::vector<double> PostgresWork(TPostgres& pg, const std::vector<Integer>& lookups) {
    StartTable(kWorks);
    std::vector<double> times;
    times.push_back(Best(kReadRounds, [&](int) {
        for (Integer id : lookups)
            pg.Run("lookup", {std::to_string(id)});
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        for (int range = 0; range < kRanges; ++range) {
            int from = 1 + range * (kRecords - kRangeSize) / kRanges;
            // libpq receives the whole range in one result, where the engine side asks for it in
            // blocks.
            pg.Run("range", {std::to_string(from), std::to_string(from + kRangeSize - 1)});
        }
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        // A cursor declared without WITH HOLD exists only inside a transaction.
        pg.Exec("BEGIN");
        pg.Exec("DECLARE scan CURSOR FOR SELECT * FROM people ORDER BY ID");
        int rows = 0, got;
        // 100,000 rows make 1,000 full fetches and then an empty one that ends the loop. A failed
        // fetch also counts 0 rows, ends the loop and is caught by the total below.
        do {
            PGresult* result = PQexec(pg.Connection, "FETCH 100 FROM scan");
            got = PQntuples(result);
            rows += got;
            PQclear(result);
        } while (got == kBlock);
        pg.Exec("CLOSE scan");
        pg.Exec("COMMIT");
        if (rows != kRecords)
            Fail("PostgreSQL scanned " + std::to_string(rows) + " rows");
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        pg.Exec("BEGIN");
        for (int i = 0; i < kAppends; ++i)
            pg.Run("append", {std::to_string(kRecords + 1 + round * kAppends + i), "Appended"});
        pg.Exec("COMMIT");
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        pg.Exec("BEGIN");
        for (int i = 0; i < kChanges; ++i)
            pg.Run("modify", {std::to_string(round), std::to_string(1 + i * 100 + round)});
        pg.Exec("COMMIT");
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        pg.Exec("BEGIN");
        for (int i = 0; i < kChanges; ++i)
            pg.Run("delete", {std::to_string(2 + i * 100 + round)});
        pg.Exec("COMMIT");
    }));
    return times;
}

// --- SQL -----------------------------------------------------------------------------------------------

constexpr int kSqlLookups = 5000;
constexpr int kSqlRanges = 200;
constexpr int kSqlRangeSize = 100;
constexpr int kSqlGroups = 3;
// Also the number of keys the updates take from the front of the lookup list, so neither this nor
// kSqlLookups may exceed kLookups.
constexpr int kSqlWrites = 2000;
const char* const kSqlGroup = "SELECT Category, COUNT(*) AS N, SUM(Amount) AS Total FROM people GROUP BY Category";
// The grouping of every aggregate: COUNT, SUM, AVG, MIN and MAX over the 100,000 rows, about 50 groups.
const char* const kSqlAggregates = "SELECT Category, COUNT(*) AS N, SUM(Amount) AS Total, AVG(Amount) AS Mean, "
                                   "MIN(Rank) AS Low, MAX(Rank) AS High FROM people GROUP BY Category";
const char* const kSqlInsert = "INSERT INTO people (ID, Name) VALUES (?, ?)";
const char* const kSqlUpdate = "UPDATE people SET Category = ? WHERE ID = ?";

// A parameter record of integer and text values, each after its null flag.
struct TSqlParams {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    // Appends one parameter. For Int followed by Text("Inserted"), the first has offset 0 and
    // takes 1 + 4 bytes; the second has offset 5 and takes 1 + 9, which makes a record of 15
    // bytes.
    void Add(Byte type, Word size, const void* value, std::size_t bytes) {
        TFieldDefinition definition = MakeFieldDefinition(Word(Definitions.size() + 1), "P", type);
        definition.DataSize = size;
        // Taken before the flag is added, so the offset points at the flag and not at the value,
        // as in the table records that FieldStream reads.
        definition.Offset = Word(Record.size());
        Definitions.push_back(definition);
        Record.push_back(1);
        std::size_t at = Record.size();
        // Fills with zeros, which leaves the terminating zero after a text, whose size is one more
        // than the bytes copied. The address for memcpy is taken afterwards, as growing the vector
        // may move it.
        Record.resize(at + size, 0);
        std::memcpy(&Record[at], value, bytes);
    }
    // Returns the object itself for chaining. On a temporary, as in the calls of RunSql, the
    // reference is good until that whole call has ended.
    TSqlParams& Int(Integer value) {
        Add(ntInteger, 4, &value, 4);
        return *this;
    }
    TSqlParams& Text(const std::string& value) {
        Add(ntString, Word(value.size() + 1), value.c_str(), value.size());
        return *this;
    }
};

// Runs the statement and reads every row of a SELECT's result; answers the rows read.
Integer RunSql(TQueryStatement& statement, const TSqlParams& params) {
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, Integer(params.Definitions.size()), params.Definitions.data(),
                               Integer(params.Record.size()), params.Record.data());
    // A statement without a result set, such as INSERT or UPDATE, leaves the pointer null, and the
    // answer is its count of affected rows instead.
    if (!result)
        return statement.RowsAffected;
    // Rows come from a server 100 at a time, as a dataset with that remote read size asks for them.
    result->SetRemoteReadSize(100);
    static std::vector<Byte> record;
    record.resize(std::size_t(result->RecordSize()));
    Integer rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0)
        ++rows;
    return rows;
}

// Runs on the table as EngineWork left it, with some rows appended, changed and deleted. Every
// statement is prepared outside the timing and lives in a block of its own, so it is gone before
// the next one is prepared.
std::vector<double> EngineSql(TDataDirectory& database, const std::vector<Integer>& lookups) {
    StartTable(kStatements);
    std::vector<double> times;
    Int64 rows = 0;
    {
        TQueryStatement select(database);
        select.RequestLive = true;
        select.PrepareStatement("SELECT * FROM people WHERE ID = ?");
        // Some of these keys may belong to deleted rows and give no row, so the count is added up
        // but not checked.
        times.push_back(Best(kReadRounds, [&](int) {
            for (int i = 0; i < kSqlLookups; ++i)
                rows += RunSql(select, TSqlParams().Int(lookups[std::size_t(i)]));
        }));
    }
    {
        TQueryStatement range(database);
        range.RequestLive = true;
        range.PrepareStatement("SELECT * FROM people WHERE ID BETWEEN ? AND ?");
        times.push_back(Best(kReadRounds, [&](int) {
            for (int i = 0; i < kSqlRanges; ++i) {
                // Range 1 starts at 1 + 99,900 / 200 = 500, the half being cut off by integer
                // division, and ends at 599.
                Integer from = 1 + i * (kRecords - kSqlRangeSize) / kSqlRanges;
                Integer read = RunSql(range, TSqlParams().Int(from).Int(from + kSqlRangeSize - 1));
                // Any 100 consecutive loaded IDs include three that three delete rounds removed,
                // which leaves 97. The limit of 95 lets that pass and still notices a range that
                // was not read through.
                if (read < kSqlRangeSize - 5)
                    Fail("a range read " + std::to_string(read) + " rows");
                rows += read;
            }
        }));
    }
    {
        TQueryStatement group(database);
        group.PrepareStatement(kSqlGroup);
        times.push_back(Best(kReadRounds, [&](int) {
            for (int i = 0; i < kSqlGroups; ++i)
                rows += RunSql(group, TSqlParams());
        }));
    }
    {
        TQueryStatement group(database);
        group.PrepareStatement(kSqlAggregates);
        times.push_back(Best(kReadRounds, [&](int) {
            for (int i = 0; i < kSqlGroups; ++i)
                if (RunSql(group, TSqlParams()) < 10)
                    Fail("the grouping gave fewer than 10 groups");
        }));
    }
    {
        TQueryStatement insert(database);
        insert.PrepareStatement(kSqlInsert);
        // Three rounds use the keys 300,000 to 305,999, clear of the appended ones, which end at
        // 130,000.
        times.push_back(Best(kWriteRounds, [&](int round) {
            for (int i = 0; i < kSqlWrites; ++i)
                RunSql(insert, TSqlParams().Int(300000 + round * kSqlWrites + i).Text("Inserted"));
        }));
    }
    {
        TQueryStatement update(database);
        update.PrepareStatement(kSqlUpdate);
        // Sets categories 7, 8 and 9 in turn. A key may occur twice in the list or belong to a
        // deleted row, so fewer than 2,000 rows can change; PostgreSQL gets the same keys.
        times.push_back(Best(kWriteRounds, [&](int round) {
            for (int i = 0; i < kSqlWrites; ++i)
                RunSql(update, TSqlParams().Int(round + 7).Int(lookups[std::size_t(i)]));
        }));
    }
    if (rows == 42)
        std::printf(" ");
    return times;
}

// What one execution of a prepared statement sends over the wire, every row of a result read: requests,
// and round trips (requests that leave one behind the other without a reply between them share one),
// counted by the session's trace over executions after the first. `params` gives execution i its
// parameters.
std::pair<double, double> Exchanges(TRemoteSession& link, TDataDirectory& database, const char* sql, bool live,
                                    const std::function<TSqlParams(int)>& params) {
    TQueryStatement statement(database);
    statement.RequestLive = live;
    statement.PrepareStatement(sql);
    // One execution before the trace is switched on, so that work done only the first time stays
    // out of the average.
    RunSql(statement, params(0));
    int requests = 0;
    int roundTrips = 0;
    // Starts as true so that the first request opens a round trip. The sequence request, request,
    // reply, request, reply counts 3 requests in 2 round trips.
    bool replied = true;
    link.RemoteTrace = true;
    link.OnTrace = [&](const TDataTraceRecord& record) {
        if (record.EventType == teRequest) {
            ++requests;
            roundTrips += replied ? 1 : 0;
            replied = false;
        } else if (record.EventType == teReply) {
            replied = true;
        }
    };
    constexpr int kCounted = 100;
    for (int i = 1; i <= kCounted; ++i)
        RunSql(statement, params(i));
    // The handler refers to local variables of this function, so it has to be removed before they
    // go out of scope.
    link.OnTrace = nullptr;
    link.RemoteTrace = false;
    return {double(requests) / kCounted, double(roundTrips) / kCounted};
}

// Expects LoadPostgres to have prepared "lookup" and "modify" on this connection; the four
// statements added here are prepared before any timing starts.
std::vector<double> PostgresSql(TPostgres& pg, const std::vector<Integer>& lookups) {
    StartTable(kStatements);
    pg.Prepare("sql_range", "SELECT * FROM people WHERE ID BETWEEN $1 AND $2", 2);
    pg.Prepare("sql_group", "SELECT Category, COUNT(*), SUM(Amount) FROM people GROUP BY Category", 0);
    pg.Prepare("sql_aggregates", "SELECT Category, COUNT(*), SUM(Amount), AVG(Amount), MIN(Rank), MAX(Rank) "
                                 "FROM people GROUP BY Category", 0);
    pg.Prepare("sql_insert", "INSERT INTO people (ID, Name) VALUES ($1, $2)", 2);
    std::vector<double> times;
    times.push_back(Best(kReadRounds, [&](int) {
        for (int i = 0; i < kSqlLookups; ++i)
            pg.Run("lookup", {std::to_string(lookups[std::size_t(i)])});
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        for (int i = 0; i < kSqlRanges; ++i) {
            int from = 1 + i * (kRecords - kSqlRangeSize) / kSqlRanges;
            pg.Run("sql_range", {std::to_string(from), std::to_string(from + kSqlRangeSize - 1)});
        }
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        for (int i = 0; i < kSqlGroups; ++i)
            pg.Run("sql_group", {});
    }));
    times.push_back(Best(kReadRounds, [&](int) {
        for (int i = 0; i < kSqlGroups; ++i)
            pg.Run("sql_aggregates", {});
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        for (int i = 0; i < kSqlWrites; ++i)
            pg.Run("sql_insert", {std::to_string(300000 + round * kSqlWrites + i), "Inserted"});
    }));
    times.push_back(Best(kWriteRounds, [&](int round) {
        for (int i = 0; i < kSqlWrites; ++i)
            pg.Run("modify", {std::to_string(round + 7), std::to_string(lookups[std::size_t(i)])});
    }));
    return times;
}

// One table of times and ratios; a side that was not timed has no times and prints a dash.
void PrintTable(const char* what, const char* const* names, const std::vector<double>& remote,
                const std::vector<double>& local, const std::vector<double>& pg) {
    std::printf("\n%-32s %10s %10s %12s %13s %16s\n", what, "remote ms", "local ms", "PostgreSQL ms", "remote/local",
                "remote/Postgres");
    // A side that was not timed has an empty vector, so the longest of the three gives the number
    // of rows. With no side timed the table is just its heading.
    std::size_t rows = std::max({remote.size(), local.size(), pg.size()});
    auto time = [](const std::vector<double>& times, std::size_t i) {
        char text[32] = "-";
        if (i < times.size() && !std::isnan(times[i]))
            std::snprintf(text, sizeof text, "%.1f", times[i]);
        return std::string(text);
    };
    // Needs a time on both sides. 12 ms against 8 ms prints 1.50x, so a value above 1 means the
    // first side took longer.
    auto ratio = [](const std::vector<double>& a, const std::vector<double>& b, std::size_t i) {
        char text[32] = "-";
        if (i < a.size() && i < b.size() && !std::isnan(a[i]) && !std::isnan(b[i]))
            std::snprintf(text, sizeof text, "%.2fx", a[i] / b[i]);
        return std::string(text);
    };
    for (std::size_t i = 0; i < rows; ++i)
        std::printf("%-32s %10s %10s %12s %13s %16s\n", names[i], time(remote, i).c_str(), time(local, i).c_str(),
                    time(pg, i).c_str(), ratio(remote, local, i).c_str(), ratio(remote, pg, i).c_str());
}

} // namespace

int main() {
    std::vector<TPerson> people = MakePeople(kRecords);
    // A fixed seed, so the three sides, and repeated runs, look up the same keys in the same
    // order.
    std::mt19937 random(99);
    std::vector<Integer> lookups;
    for (int i = 0; i < kLookups; ++i)
        lookups.push_back(Integer(random() % kRecords) + 1);

    char pattern[] = "/tmp/tarvelix-remote-bench-XXXXXX";
    std::string folder = std::string(::mkdtemp(pattern)) + "/";
    // The server works on "data" and this process on "local". With a copy each, both sides can
    // append the same keys and delete the same rows.
    std::filesystem::create_directories(folder + "data");
    std::filesystem::create_directories(folder + "local");
    TDataEngine engine;
    engine.Initialize("vantor.lck");
    InstallDataSessions();
    InstallTableStore();
    std::printf("Filling the tables of %d rows...\n", kRecords);
    std::fflush(stdout);
    {
        // The block ends the loading session before the server is started on the same folder.
        TDataSession loader(engine);
        FillEngineTable(loader, folder + "data/", people);
        FillEngineTable(loader, folder + "local/", people);
    }
    TPostgres pg;
    LoadPostgres(pg, people);
    TServer server(engine, folder);

    TDataSession localSession(engine);
    TEngineSide local;
    local.Session = &localSession;
    local.Database = localSession.OpenDataDirectory("Bench", folder + "local/", false);
    local.Cursor = new TDataCursor(*local.Database);
    local.Cursor->SetTableName("people");
    local.Cursor->OpenCursor();

    TDataSession remoteSession(engine);
    TRemoteSession& link = TRemoteSession::Of(remoteSession);
    // The port and the credentials have to be set before Connect and Login use them. The session
    // and its link are two views of one connection: the port is set on the first, the user on the
    // second.
    remoteSession.RemotePort = server.Port;
    link.RemoteUser = "bench";
    link.RemotePassword = "bench-pw";
    link.Connect();
    link.Login();
    TEngineSide remote;
    remote.Session = &remoteSession;
    // "Bench" is the name under which TServer registered the folder and gave the user rights to
    // it.
    remote.Database = remoteSession.OpenDataDirectory("Bench", "", false);
    remote.Cursor = new TDataCursor(*remote.Database);
    remote.Cursor->SetTableName("people");
    remote.Cursor->OpenCursor();

    std::printf("Timing (fastest of %d rounds for reads, %d for writes)...\n", kReadRounds, kWriteRounds);
    std::fflush(stdout);
    std::vector<double> remoteTimes = Timed("remote") ? EngineWork(remote, lookups) : std::vector<double>();
    std::vector<double> localTimes = Timed("local") ? EngineWork(local, lookups) : std::vector<double>();
    std::vector<double> pgTimes = Timed("postgres") ? PostgresWork(pg, lookups) : std::vector<double>();

    PrintTable("work", kWorks, remoteTimes, localTimes, pgTimes);
    std::printf("(remote: tarvelix-dbserver over 127.0.0.1; local: the engine in this process; ratios below 1: the "
                "remote side is faster)\n");
    std::fflush(stdout);

    // Comes after the cursor work on purpose of the data: its range check and insert keys count on
    // what those steps left behind.
    std::vector<double> remoteSql = Timed("remote") ? EngineSql(*remote.Database, lookups) : std::vector<double>();
    std::vector<double> localSql = Timed("local") ? EngineSql(*local.Database, lookups) : std::vector<double>();
    std::vector<double> pgSql = Timed("postgres") ? PostgresSql(pg, lookups) : std::vector<double>();
    PrintTable("statement", kStatements, remoteSql, localSql, pgSql);
    // Turns the time of a whole row into ms per execution: 250 ms for 5,000 key SELECTs gives
    // 0.050. The index is the row's place in kStatements, and a side that was not timed gives 0.
    auto perStatement = [](const std::vector<double>& times, std::size_t at, int count) {
        return at < times.size() ? times[at] / count : 0.0;
    };
    std::printf("(each statement prepared once; ms per execution, remote / local / PostgreSQL: key SELECT %.3f / "
                "%.3f / %.3f, GROUP BY of 5 aggregates %.2f / %.2f / %.2f, INSERT %.3f / %.3f / %.3f, UPDATE %.3f / "
                "%.3f / %.3f)\n",
                perStatement(remoteSql, 0, kSqlLookups), perStatement(localSql, 0, kSqlLookups),
                perStatement(pgSql, 0, kSqlLookups), perStatement(remoteSql, 3, kSqlGroups),
                perStatement(localSql, 3, kSqlGroups), perStatement(pgSql, 3, kSqlGroups),
                perStatement(remoteSql, 4, kSqlWrites), perStatement(localSql, 4, kSqlWrites),
                perStatement(pgSql, 4, kSqlWrites), perStatement(remoteSql, 5, kSqlWrites),
                perStatement(localSql, 5, kSqlWrites), perStatement(pgSql, 5, kSqlWrites));
    // Measured on the remote session whatever BENCH_SIDES says, after the timing, so the trace
    // does not slow the timed rounds.
    auto [requests, roundTrips] = Exchanges(link, *remote.Database, "SELECT * FROM people WHERE ID = ?", true,
                                            [&](int i) { return TSqlParams().Int(lookups[std::size_t(i)]); });
    std::printf("(over the wire, requests in round trips per execution: key SELECT %.2f in %.2f", requests, roundTrips);
    // Execution i inserts 900000 + i, from 0 for the untraced one to 100, above the keys inserted
    // before.
    std::tie(requests, roundTrips) = Exchanges(link, *remote.Database, kSqlInsert, false, [](int i) {
        return TSqlParams().Int(900000 + i).Text("Counted");
    });
    std::printf(", INSERT %.2f in %.2f", requests, roundTrips);
    std::tie(requests, roundTrips) = Exchanges(link, *remote.Database, kSqlUpdate, false, [&](int i) {
        return TSqlParams().Int(3).Int(lookups[std::size_t(i)]);
    });
    std::printf(", UPDATE %.2f in %.2f; PostgreSQL: 1 in 1 each)\n", requests, roundTrips);

    // The remote cursor is deleted while the session is still logged in, before Logout ends its
    // access to the server.
    delete remote.Cursor;
    link.Logout();
    delete local.Cursor;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
