// Snapshots and their restores against SQLite's text dump and its reading, on the same generated diary
// in one run: the diary tables written as snapshot records by the table copy component (every row of
// Instructors, Pupils, Lessons, Groups and Invoices) and restored into empty tables of a new diary, against
// the "sqlite3" program's ".dump" of the same rows and ".read" of that dump into a new database. Prints
// rows per second of each side and the ratios (target: each within 3x of SQLite).
//
// Size: DIARY_BENCH_SIZE=S or M (default M). Each side runs three times; the fastest counts.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench_data.h"
#include "diary_gen.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/netrec_copy.h"
#include "engine/access/vantor_database.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"

using namespace diary_gen;

namespace {

const Integer kCacheBytes = 64 * 1024 * 1024;
constexpr int kRounds = 3;
const char kCodes[] = {'T', 'P', 'L', 'G', 'I'};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "backup bench: %s failed: %s\n", what, LastJixError.c_str());
    std::exit(1);
}

// The fastest of the rounds, in seconds; before runs untimed ahead of each round.
double Fastest(const std::function<void()>& before, const std::function<void()>& run) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        before();
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "backup bench: \"%s\" failed (%d)\n", command.c_str(), rc);
        std::exit(1);
    }
    return rc;
}

} // namespace

int main() {
    bool small = false;
    const TDiarySize size = SizeFromEnvironment(small);
    const std::string home = MakeBenchHome("backup-bench");
    const TDiary diary = Generate(size);
    TBenchDm dm;
    StartFilledDiary(home, &dm, diary, size, kCacheBytes, Fail);
    sqlite3* db = FillSQLite(diary, home + "diary.sqlite", kCacheBytes);
    sqlite3_close(db);
    const long rows = long(size.Instructors + size.Pupils + size.Lessons + size.Groups + size.Invoices);
    const AnsiString snapshot = AnsiString(home.c_str()) + "Snapshot";

    // The snapshot: every row of the five filled tables into the snapshot folder.
    long written = 0;
    const double snapTime = Fastest([&] { std::filesystem::remove_all(std::string(snapshot)); },
                                    [&] {
                                        TCopyTable copy(nullptr);
                                        written = 0;
                                        for (char code : kCodes) {
                                            std::unique_ptr<TTableBase> table(CreateDiaryTableByCode(code));
                                            if (!table || !table->Open(true, "")) Fail("open for snapshot");
                                            // As the backup window walks it: in bulk.
                                            table->BeginUpdate(false);
                                            written += copy.TakeSnapshot(table.get(), snapshot, false);
                                            table->EndUpdate(false);
                                            if (copy.ErrorCount) Fail("snapshot");
                                        }
                                    });

    // The restore: a new diary's empty tables filled from the snapshot.
    long read = 0;
    int restoreRound = 0;
    const double restoreTime = Fastest(
        [&] {
            SESN->Disconnect();
            const AnsiString name = "Restore" + IntToStr(++restoreRound);
            ForceDirectory(PathDatabase + "\\" + name);
            if (!SESN->Connect("", name, "")) Fail("connect the new diary");
            for (char code : kCodes) {
                std::unique_ptr<TTableBase> table(CreateDiaryTableByCode(code));
                if (!table || !table->CreateTableFile()) Fail("create a table");
            }
        },
        [&] {
            TCopyTable copy(nullptr);
            read = 0;
            for (char code : kCodes) {
                std::unique_ptr<TTableBase> table(CreateDiaryTableByCode(code));
                if (!table || !table->Open(true, "")) Fail("open for restore");
                table->BeginUpdate(false);
                // As the backup window restores it: one transaction per table.
                SESN->DBvantor->StartTransaction();
                read += copy.RestoreSnapshot(table.get(), snapshot);
                SESN->DBvantor->Commit();
                table->EndUpdate(false);
                if (copy.ErrorCount) Fail("restore");
            }
        });

    // SQLite: the same rows dumped as text and read back into a new database.
    const std::string dump = home + "diary.sql";
    const std::string quoted = "'" + home + "diary.sqlite'";
    const double dumpTime = Fastest([] {}, [&] { Shell("sqlite3 " + quoted + " .dump > '" + dump + "'"); });
    const double readTime = Fastest([&] { std::filesystem::remove(home + "read.sqlite"); },
                                    [&] { Shell("sqlite3 '" + home + "read.sqlite' \".read '" + dump + "'\""); });

    std::printf("size %s: %ld rows (%d instructors, %d pupils, %d lessons, %d Groups rows, %d invoices)\n",
                small ? "S" : "M", rows, size.Instructors, size.Pupils, size.Lessons, size.Groups, size.Invoices);
    std::printf("snapshot   %9.0f rows/s (%ld written)   sqlite3 .dump %9.0f rows/s   ratio %.2fx\n",
                double(written) / snapTime, written, double(rows) / dumpTime, snapTime / dumpTime);
    std::printf("restore    %9.0f rows/s (%ld read)      sqlite3 .read %9.0f rows/s   ratio %.2fx\n",
                double(read) / restoreTime, read, double(rows) / readTime, restoreTime / readTime);
    std::printf("(fastest of %d rounds; target: each ratio at most 3x)\n", kRounds);
    SESN->Disconnect();
    bench_data::StopDataLayer(home);
    return 0;
}
