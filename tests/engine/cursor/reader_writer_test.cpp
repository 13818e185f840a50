// A reader process with caches of a few buffers, so that nearly every record and page it walks is read
// from the files (through their maps), while a writer process appends, changes, deletes, empties and
// re-creates the table: the reader sees every committed change, never a record half written, and a file
// cut under it gives an engine error or the right records, never a signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cursor_support.h"
#include "engine/storage/base_file.h"
#include "engine/storage/open_table.h"

using namespace cursor_test;

namespace {

struct TRow {
    Integer ID;
    std::string Name;
    double Amount;
    bool operator==(const TRow& other) const {
        return ID == other.ID && Name == other.Name && Amount == other.Amount;
    }
};

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The reader's side, inside its process: its own engine with caches of a few records and pages (its
// walks miss on nearly every step), under strict or lazy change detection; a hung reader ends instead of
// hanging the run.
struct TReader {
    TReader(const std::string& folder, bool strict) : Use(folder) {
        ::alarm(120);
        Use.Engine.MaxTableDataBufferCount = 4;
        Use.Engine.MaxTableIndexBufferCount = 4;
        Use.Engine.MaxTableBlobBufferCount = 4;
        Use.Session->SetStrictChangeDetection(strict);
    }
    TDataCursor& Open() {
        TDataCursor& c = Use.NewCursor("people");
        c.OpenCursor();
        return c;
    }
    TDatabaseUse Use;
};

// Reads of the file served from its map.
Int64 MappedReads(const TEngineFile& file) {
    auto* physical = dynamic_cast<const TPhysicalFile*>(file.BaseFile());
    return physical ? physical->MappedReads() : 0;
}

// Empties the table as the engine does: under the write lock, the files cut to their headers, the
// stamps raised.
void EmptyTable(TDataCursor& c) {
    TDataTable& table = *c.Table();
    table.WriteLockTable();
    table.EmptyTable();
    table.FlushBuffers(false, true, true, true);
    table.WriteUnlockTable();
}

// The tests' short lock waits (a few milliseconds) are for refusals; where a reader walks while a writer
// commits without pause, each side waits its turn up to two seconds, so that a loaded machine, which
// stretches the other side's hold, does not make a refused lock of what is only a longer wait.
void Patient(TDataEngine& engine) {
    engine.TableReadLockRetryCount = 2000;
    engine.TableWriteLockRetryCount = 2000;
    engine.TableTransLockRetryCount = 2000;
}

std::vector<TRow> Walk(TDataCursor& c, Byte slot, bool forward) {
    c.SetIndexPos(slot);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    std::vector<TRow> rows;
    forward ? c.SetToBegin() : c.SetToEnd();
    while ((forward ? c.GetNextRecord(record.data()) : c.GetPriorRecord(record.data())) == ResultOK) {
        double amount = 0;
        c.GetField(fAmount, record.data(), &amount);
        rows.push_back({IDOf(c, record.data()), NameOf(c, record.data()), amount});
    }
    return rows;
}

void Append(TDataCursor& c, const TRow& row) {
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    FillPerson(c, record.data(), row.ID, row.Name, row.Amount);
    c.AppendRecord(record.data());
}

bool Find(TDataCursor& c, Integer id, std::vector<Byte>& record) {
    c.SetIndexPos(0);
    record.assign(std::size_t(c.RecordSize()), 0);
    std::vector<Byte> search(record.size());
    FillPerson(c, search.data(), id, "", 0);
    return c.Find(false, search.data(), 0, false, 0, record.data());
}

// The table after each step of the writer, by ID.
constexpr int kSteps = 6;
std::vector<TRow> RowsAfter(int step) {
    auto name = [](Integer id, int variant) {
        return std::string(variant == 0   ? "n"
                           : variant == 2 ? "M"
                                          : "r") +
               std::to_string((id * 7919) % 1009) + "x" + std::to_string(id);
    };
    std::vector<TRow> rows;
    if (step == 4) return rows; // emptied
    if (step == 5) {            // re-created
        for (Integer id = 1; id <= 60; ++id)
            rows.push_back({id, name(id, 5), double(-id)});
        return rows;
    }
    for (Integer id = 1; id <= (step >= 1 ? 400 : 300); ++id) {
        if (step >= 3 && id % 5 == 0) continue;
        if (step >= 2 && id % 3 == 0)
            rows.push_back({id, name(id, 2), double(id + 1000)});
        else
            rows.push_back({id, name(id, 0), double(id)});
    }
    return rows;
}

// The rows as the ByName index orders them (names are unique here).
std::vector<TRow> ByName(std::vector<TRow> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const TRow& a, const TRow& b) { return Upper(a.Name) < Upper(b.Name); });
    return rows;
}

class ReaderAndWriter : public ::testing::Test {
protected:
    void CreateTable(TDatabaseUse& use, const std::vector<TRow>& rows) {
        TDataCursor& creator = use.NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        use.Database->StartTransaction(false);
        for (const TRow& row : rows)
            Append(c, row);
        use.Database->CommitTransaction(false, true);
        c.CloseCursor();
    }

    TTempFolder folder;
    TChannel toReader, toWriter;
};

// The writer takes the table through its steps one at a time; after each, the reader walks it in three
// orders and must find exactly the table as it now stands.
TEST_F(ReaderAndWriter, TheReaderSeesEveryCommittedStep) {
    TChild reader([&] {
        TReader side(folder.Path(), true);
        TDataCursor* c = nullptr;
        for (int step = 0; step < kSteps; ++step) {
            if (toReader.Receive() != 'g') return 90;
            if (!c) c = &side.Open();
            const std::vector<TRow> expected = RowsAfter(step);
            std::vector<TRow> backward = Walk(*c, 1, false);
            std::reverse(backward.begin(), backward.end());
            std::vector<TRow> physical = Walk(*c, PhysicalOrder, true);
            std::sort(physical.begin(), physical.end(),
                      [](const TRow& a, const TRow& b) { return a.ID < b.ID; });
            const bool ok = Walk(*c, 0, true) == expected && backward == ByName(expected) &&
                            physical == expected && c->GetRecordCount() == Integer(expected.size()) &&
                            (expected.empty() || MappedReads(c->Table()->DataFile()) > 0);
            // Before the table is made anew the reader lets it go.
            if (step == 4) {
                c->CloseCursor();
                c = nullptr;
            }
            toWriter.Send(ok ? '1' : '0');
        }
        return 0;
    });
    TDatabaseUse use(folder.Path());
    CreateTable(use, RowsAfter(0));
    TDataCursor& c = use.NewCursor("people");
    c.OpenCursor();
    std::vector<Byte> record;
    for (int step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        if (step == 1) {
            for (Integer id = 301; id <= 400; ++id)
                Append(c, RowsAfter(1)[std::size_t(id - 1)]);
        } else if (step == 2) {
            use.Database->StartTransaction(false);
            for (const TRow& row : RowsAfter(2)) {
                if (row.ID % 3 != 0) continue;
                ASSERT_TRUE(Find(c, row.ID, record));
                ASSERT_EQ(c.GetCurrentRecord(record.data(), true), ResultOK);
                FillPerson(c, record.data(), row.ID, row.Name, row.Amount);
                c.ModifyRecord(record.data());
            }
            use.Database->CommitTransaction(false, true);
        } else if (step == 3) {
            for (Integer id = 5; id <= 400; id += 5) {
                ASSERT_TRUE(Find(c, id, record));
                c.DeleteRecord(record.data());
            }
        } else if (step == 4) {
            EmptyTable(c);
            c.Refresh();
        } else if (step == 5) {
            c.CloseCursor();
            c.DeleteTable();
            CreateTable(use, RowsAfter(5));
        }
        toReader.Send('g');
        EXPECT_EQ(toWriter.Receive(), '1');
    }
    EXPECT_EQ(reader.Wait(), 0);
}

// While the writer commits generation after generation (every record's name and amount rewritten,
// some records deleted and others appended, each generation one transaction), the reader walks without
// pause: every record it reads belongs to one generation, the index orders hold, and once the writer is
// done the reader finds the last generation whole.
TEST_F(ReaderAndWriter, WalksDuringCommitsNeverSeeAHalfWrittenRecord) {
    constexpr int kGenerations = 25;
    constexpr Integer kRecords = 200;
    auto nameOf = [](int generation, Integer id) {
        return "g" + std::to_string(generation) + "n" + std::to_string((id * 37) % 211) + "x" +
               std::to_string(id);
    };
    {
        TDatabaseUse use(folder.Path());
        std::vector<TRow> rows;
        for (Integer id = 1; id <= kRecords; ++id)
            rows.push_back({id, nameOf(0, id), 0});
        CreateTable(use, rows);
    }
    const std::string done = folder.Path() + "/writer.done";
    TChild reader([&] {
        TReader side(folder.Path(), false);
        Patient(side.Use.Engine);
        TDataCursor& c = side.Open();
        toWriter.Send('r');
        auto consistent = [&](const std::vector<TRow>& rows, bool byName) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const TRow& row = rows[i];
                if (row.Name != nameOf(int(row.Amount), row.ID)) return false;
                if (i > 0 && byName && Upper(rows[i - 1].Name) > Upper(row.Name)) return false;
                if (i > 0 && !byName && rows[i - 1].ID < row.ID) return false;
            }
            return true;
        };
        int walks = 0;
        for (; walks < 5000 && !std::filesystem::exists(done); ++walks)
            if (!consistent(Walk(c, walks % 2 ? 1 : 0, walks % 2 == 1), walks % 2 == 1)) return 1;
        // On a loaded machine the walks can run out before the writer is through: the last generation is
        // looked for once it is committed.
        for (int wait = 0; wait < 1200 && !std::filesystem::exists(done); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.Refresh();
        const std::vector<TRow> last = Walk(c, 1, true);
        if (!consistent(last, true) || last.size() != std::size_t(kRecords)) return 2;
        for (const TRow& row : last)
            if (row.Amount != kGenerations) return 3;
        return walks > 0 ? 0 : 4;
    });
    TDatabaseUse use(folder.Path());
    Patient(use.Engine);
    TDataCursor& c = use.NewCursor("people");
    c.OpenCursor();
    ASSERT_EQ(toWriter.Receive(), 'r');
    std::vector<Byte> record;
    std::vector<Integer> ids;
    for (Integer id = 1; id <= kRecords; ++id)
        ids.push_back(id);
    Integer nextID = kRecords + 1;
    for (int generation = 1; generation <= kGenerations; ++generation) {
        use.Database->StartTransaction(false);
        c.LockTable();
        // Three records go and three new ones come, the rest take the new generation.
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = std::size_t((generation * 31 + k * 17) % Integer(ids.size()));
            ASSERT_TRUE(Find(c, ids[at], record));
            c.DeleteRecord(record.data());
            ids.erase(ids.begin() + std::ptrdiff_t(at));
        }
        for (Integer id : ids) {
            ASSERT_TRUE(Find(c, id, record));
            FillPerson(c, record.data(), id, nameOf(generation, id), generation);
            c.ModifyRecord(record.data());
        }
        for (int k = 0; k < 3; ++k) {
            Append(c, {nextID, nameOf(generation, nextID), double(generation)});
            ids.push_back(nextID++);
        }
        c.UnlockTable();
        use.Database->CommitTransaction(false, true);
    }
    std::fclose(std::fopen(done.c_str(), "w"));
    EXPECT_EQ(reader.Wait(), 0);
}

// This process has read and written the table (its files' pages are stored through their maps) when
// another process empties it, cutting the files to their headers. The records this process then appends
// lie at and past the files' new ends: they must make the files longer, and a third process finds
// exactly them.
TEST_F(ReaderAndWriter, AppendsAfterAnotherProcessEmptiedTheTableReachTheFiles) {
    TDatabaseUse use(folder.Path());
    CreateTable(use, RowsAfter(0));
    TDataCursor& c = use.NewCursor("people");
    c.OpenCursor();
    ASSERT_EQ(Walk(c, 0, true), RowsAfter(0));
    std::vector<Byte> record;
    ASSERT_TRUE(Find(c, 7, record));
    FillPerson(c, record.data(), 7, "changed", 7);
    c.ModifyRecord(record.data());
    auto* data = dynamic_cast<const TPhysicalFile*>(c.Table()->DataFile().BaseFile());
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->MappedWrites(), 0);

    TChild emptier([&] {
        TDatabaseUse other(folder.Path());
        TDataCursor& e = other.NewCursor("people");
        e.OpenCursor();
        EmptyTable(e);
        return 0;
    });
    ASSERT_EQ(emptier.Wait(), 0);

    const std::vector<TRow> rows = {{1001, "after1", 1.5}, {1002, "after2", 2.5}, {1003, "after3", 3.5}};
    for (const TRow& row : rows)
        Append(c, row);
    c.Refresh();
    EXPECT_EQ(Walk(c, 0, true), rows);

    TChild reader([&] {
        TReader side(folder.Path(), true);
        TDataCursor& r = side.Open();
        return Walk(r, 0, true) == rows && Walk(r, 1, true) == ByName(rows) && r.GetRecordCount() == 3 ? 0 : 1;
    });
    EXPECT_EQ(reader.Wait(), 0);
}

enum class TCut { Emptied, CutBehindTheEngine };

class TableCutUnderAReader : public ReaderAndWriter, public ::testing::WithParamInterface<TCut> {};

// The reader has walked part of the table when the table shrinks: emptied by another engine (under the
// write lock, with the stamps raised) or cut short behind every engine's back. The rest of its walk ends
// with records of the table or an engine error; the reader process itself always ends normally.
TEST_P(TableCutUnderAReader, TheWalkEndsWithRecordsOrAnEngineErrorNeverASignal) {
    std::vector<TRow> rows;
    for (Integer id = 1; id <= 300; ++id)
        rows.push_back({id, "p" + std::to_string((id * 53) % 307) + "x" + std::to_string(id), double(id)});
    {
        TDatabaseUse use(folder.Path());
        CreateTable(use, rows);
    }
    TChild reader([&] {
        TReader side(folder.Path(), false);
        TDataCursor& c = side.Open();
        c.SetIndexName("ByName");
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        c.SetToBegin();
        int read = 0;
        for (; read < 100; ++read)
            if (c.GetNextRecord(record.data()) != ResultOK) return 10;
        toWriter.Send('h');
        if (toReader.Receive() != 'g') return 11;
        const Word code = CodeOf([&] {
            while (c.GetNextRecord(record.data()) == ResultOK)
                if (NameOf(c, record.data()).empty()) throw std::runtime_error("empty record");
        });
        if (GetParam() == TCut::Emptied) {
            // The change is seen: the walk ends and the table is empty.
            c.Refresh();
            return code == 0 && c.GetRecordCount() == 0 ? 0 : 20;
        }
        return code == 0 || code >= 8000 ? 0 : 21;
    });
    ASSERT_EQ(toWriter.Receive(), 'h');
    if (GetParam() == TCut::Emptied) {
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        EmptyTable(c);
        c.CloseCursor();
    } else {
        // The header and field definitions stay, with twenty records of three hundred.
        const std::string data = folder.Path() + "/people.dat";
        const auto size = std::filesystem::file_size(data);
        std::filesystem::resize_file(data, size - (size - 512 - 4 * 768) / 300 * 280);
        std::filesystem::resize_file(folder.Path() + "/people.idx", 25088 + 4096);
    }
    toReader.Send('g');
    EXPECT_EQ(reader.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TableCutUnderAReader,
                         ::testing::Values(TCut::Emptied, TCut::CutBehindTheEngine),
                         [](const ::testing::TestParamInfo<TCut>& info) {
                             return std::string(info.param == TCut::Emptied ? "Emptied"
                                                                            : "CutBehindTheEngine");
                         });

} // namespace
