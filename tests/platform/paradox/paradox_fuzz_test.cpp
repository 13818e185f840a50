// The reader against damaged copies of the tests' own 1.4b diary: thousands of headers and data blocks
// changed byte by byte, word by word or cut short, each table opened and every value of every row read
// with a time limit. A damaged table must be refused or read with errors, never hang or crash.
//
// The cases run in a child process, which tells the parent each case before it starts; a case that runs
// past its time limit ends the child with SIGALRM, and the parent names the case. The mutations follow
// from the case's number, so a failing case is met again by the same run. TARVELIX_PARADOX_FUZZ_CASES
// asks for a longer run (3000 cases by default).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "admin/diary14_fixture.h"
#include "platform/paradox/paradox_table.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct TOriginal {
    std::string Name;  // the ".DB" file's name
    std::string Table;
    std::string Memo;  // its ".MB" file, empty when it has none
    std::size_t HeaderSize = 0;
    std::size_t BlockSize = 0;
};

// One damaged copy: which table, which file of it, and what was done, for the report.
struct TMutation {
    std::size_t Original = 0;
    bool InMemo = false;
    std::string What;
};

TMutation Mutate(int number, const std::vector<TOriginal>& originals, std::string& table, std::string& memo) {
    std::mt19937 random(std::uint32_t(number) * 2654435761u + 17u);
    auto below = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(random() % n); };
    static const unsigned char kSpecial[] = {0x00, 0x01, 0x7F, 0x80, 0xCC, 0xFE, 0xFF};
    auto value = [&] { return below(2) ? kSpecial[below(sizeof kSpecial)] : (unsigned char)(random() & 0xFF); };
    TMutation m;
    m.Original = below(originals.size());
    const TOriginal& o = originals[m.Original];
    table = o.Table;
    memo = o.Memo;
    const std::size_t kind = below(10);
    m.InMemo = kind == 9 && !memo.empty();
    std::string& bytes = m.InMemo ? memo : table;
    auto set = [&](std::size_t at, unsigned char v) {
        if (at >= bytes.size()) return;
        bytes[at] = char(v);
        m.What += " [" + std::to_string(at) + "]=" + std::to_string(v);
    };
    if (kind <= 2) {
        // A byte of the header.
        set(below(o.HeaderSize), value());
    } else if (kind <= 4) {
        // A word of the header's fixed part (sizes, counts, block numbers) set to an edge value.
        static const unsigned kWords[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF};
        const std::size_t at = below(0x80);
        const unsigned w = below(2) ? kWords[below(6)] : unsigned(random() & 0xFFFF);
        set(at, (unsigned char)(w & 0xFF));
        set(at + 1, (unsigned char)(w >> 8));
    } else if (kind <= 6) {
        // A data block's head (next, previous, size of its records) or any byte of a block.
        const std::size_t blocks = (bytes.size() - o.HeaderSize) / o.BlockSize;
        const std::size_t start = o.HeaderSize + below(std::max<std::size_t>(blocks, 1)) * o.BlockSize;
        set(start + (kind == 5 ? below(6) : below(o.BlockSize)), value());
    } else if (kind == 7) {
        // Several bytes anywhere.
        for (std::size_t i = 0, n = 2 + below(7); i < n; ++i) set(below(bytes.size()), value());
    } else {
        // Cut short.
        const std::size_t length = below(bytes.size());
        bytes.resize(length);
        m.What += " cut to " + std::to_string(length);
    }
    return m;
}

// Opens the table and reads every value of every row, as the import does.
void ReadAll(const std::string& name) {
    TParadoxTable t;
    if (!t.Open(name)) return;
    for (int row = 0; t.Go(row); ++row) {
        for (const TPxFieldDef& field : t.Fields()) {
            try {
                (void)t.IsNull(field.Name);
                (void)t.AsString(field.Name);
                (void)t.AsInteger(field.Name);
                (void)t.AsFloat(field.Name);
                (void)t.AsCurrency(field.Name);
                (void)t.AsDateTime(field.Name);
                (void)t.AsBoolean(field.Name);
                (void)t.AsBytes(field.Name);
            } catch (const std::exception&) {
                // A damaged value is an error the import reports; only a hang or a crash is a fault.
            }
        }
    }
}

TEST(ParadoxFuzz, DamagedHeadersAndBlocksNeitherHangNorCrashTheReader) {
    const char* asked = std::getenv("TARVELIX_PARADOX_FUZZ_CASES");
    const int cases = asked ? std::max(1, std::atoi(asked)) : 3000;
    test_support::TTempFolder folder("paradox-fuzz");
    ASSERT_TRUE(admin_test::WriteDiary14(folder.Path(), admin_test::SampleDiary()));
    std::vector<TOriginal> originals;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".DB") continue;
        TOriginal o;
        o.Name = name;
        o.Table = test_support::ReadWholeFile(entry.path().string());
        const fs::path memo = fs::path(entry.path()).replace_extension(".MB");
        if (fs::exists(memo)) o.Memo = test_support::ReadWholeFile(memo.string());
        ASSERT_GE(o.Table.size(), 6u);
        o.HeaderSize = std::size_t((unsigned char)o.Table[2] | ((unsigned char)o.Table[3] << 8));
        o.BlockSize = std::size_t((unsigned char)o.Table[5]) * 0x400;
        ASSERT_GT(o.BlockSize, 0u);
        TParadoxTable whole;
        ASSERT_TRUE(whole.Open(entry.path().string())) << name << ": " << whole.LastError();
        originals.push_back(o);
    }
    ASSERT_GE(originals.size(), 9u);
    const std::string work = folder.Path() + "work/";
    fs::create_directories(work);

    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // pxlib's own complaints about the damaged files would flood the test's output.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        for (int number = 0; number < cases; ++number) {
            std::string table, memo;
            const TMutation m = Mutate(number, originals, table, memo);
            const std::string name = work + originals[m.Original].Name;
            std::ofstream(name, std::ios::binary | std::ios::trunc) << table;
            const std::string memoName = fs::path(name).replace_extension(".MB").string();
            if (memo.empty())
                fs::remove(memoName);
            else
                std::ofstream(memoName, std::ios::binary | std::ios::trunc) << memo;
            if (::write(channel[1], &number, sizeof number) != sizeof number) ::_exit(3);
            ::alarm(5);
            ReadAll(name);
            ::alarm(0);
            fs::remove(name);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    int last = -1, number = 0;
    while (::read(channel[0], &number, sizeof number) == sizeof number) last = number;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string what;
    if (last >= 0) {
        std::string table, memo;
        const TMutation m = Mutate(last, originals, table, memo);
        what = originals[m.Original].Name + (m.InMemo ? " (memo file)" : "") + m.What;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "case " << last << " of " << cases << " ended the reader with signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? " (it ran past its time)" : "")
                                   << ": " << what;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(last, cases - 1);
}

} // namespace
