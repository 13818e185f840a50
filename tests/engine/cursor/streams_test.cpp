// Table streams: streams written by an independent writer (versions 40100 and 42900) load in modes 0 to 2;
// saved streams read back with an independent reader; the cases of fields matched by name, converted
// sizes, damaged and hostile streams; and a bounded loop of mutated streams that must end in an engine
// error or a load, never a crash.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "cursor_support.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "script_support.h"

using namespace cursor_test;

namespace {

// The pets table: Name (20), Age, Weight, Photo (BLOB), Tag (bytes of 20), Extra (default "x").
enum : Integer { pName = 1, pAge, pWeight, pPhoto, pTag, pExtra };

// The Name size is a parameter so that the conversion test can build tables with a wider or a
// narrower Name. The other fields stay fixed, and the numbers 1 to 6 have to agree with the enum
// above.
TTableStructure PetsStructure(Word nameSize = 20) {
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(1, "Name", ntString, 0, nameSize), MakeFieldDefinition(2, "Age", ntInteger),
                MakeFieldDefinition(3, "Weight", ntFloat),            MakeFieldDefinition(4, "Photo", ntBlob),
                MakeFieldDefinition(5, "Tag", ntBytes, 0, 20),         MakeFieldDefinition(6, "Extra", ntString, 0, 5)};
    // Fields is indexed from 0 while field numbers start at 1, so Fields[5] is Extra, field 6. The
    // default makes it visible in a row whether a load left the field alone.
    s.Fields[5].SetDefaultValueText("x");
    return s;
}

// Gives two lowercase digits per byte, so 0x0a becomes "0a"; the third place in the buffer is for
// the terminating zero. The text serves for comparing rows and as the "hash" value handed to the
// stream writer.
std::string Hex(const Byte* bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Each test works in its own folder and creates its tables through Make. The cursors Make returns
// are deleted by the test itself, before TearDown resets the use. They all report progress into
// the one vector, so a test that checks the steps of a single load or save clears it first.
class Streams : public ::testing::Test {
protected:
    void SetUp() override { use = std::make_unique<TDatabaseUse>(folder.Path()); }
    void TearDown() override { use.reset(); }

    // One cursor creates the table and is deleted before a second one opens it; only the second
    // takes the exclusive argument. The progress callback captures the fixture, so the cursor must
    // not report after the fixture is gone.
    TDataCursor& Make(const AnsiString& name, Word nameSize = 20, bool exclusive = true) {
        TDataCursor& creator = use->NewCursor(name, true);
        TTableStructure structure = PetsStructure(nameSize);
        creator.CreateTable(structure, true, false);
        delete &creator;
        TDataCursor& cursor = use->NewCursor(name, exclusive);
        cursor.OpenCursor();
        cursor.SetProgressCallback([this](void*, Word percent) { progress.push_back(percent); }, nullptr);
        return cursor;
    }
    // Tag and Extra are not put here. The tests still expect "x" for Extra in these records, so
    // InitRecord has to come before the fields are put.
    void Add(TDataCursor& cursor, const AnsiString& name, Integer age, double weight, const std::string& photo) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        cursor.InitRecord(record.data());
        cursor.PutField(pName, record.data(), name.c_str());
        cursor.PutField(pAge, record.data(), &age);
        cursor.PutField(pWeight, record.data(), &weight);
        // An empty photo opens no BLOB at all, which leaves the field NULL. Otherwise the BLOB is
        // written through the record buffer first, and the record is appended afterwards.
        if (!photo.empty()) {
            cursor.OpenBlob(pPhoto, record.data(), BlobOpenReadWrite, false, true);
            cursor.PutBlob(pPhoto, record.data(), 0, photo.data(), Integer(photo.size()));
        }
        cursor.AppendRecord(record.data());
    }
    // The rows in physical order: name|age|weight|photo|tag hex|extra, "-" for NULL.
    std::vector<std::string> Rows(TDataCursor& cursor) {
        std::vector<std::string> rows;
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        // The walk needs physical order, so the active index is remembered here and set again at
        // the end. The cursor's position is not restored: after the call it stands past the last
        // record.
        const Byte slot = cursor.IndexPos();
        cursor.SetIndexPos(PhysicalOrder);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == ResultOK) {
            // Room for the widest Name in these tests, 40 characters, and its terminating zero.
            char text[64] = {};
            std::string row = cursor.GetField(pName, record.data(), text) ? text : "-";
            Integer age = 0;
            row += "|" + (cursor.GetField(pAge, record.data(), &age) ? std::to_string(age) : std::string("-"));
            double weight = 0;
            row += "|" + (cursor.GetField(pWeight, record.data(), &weight) ? std::string(FloatToStr(weight)) : "-");
            // The size returned here decides the text: a size of 0 gives "-", so a row does not
            // tell an empty BLOB from a NULL one. The BLOB is freed before the next read reuses
            // the record buffer.
            const Integer size = cursor.OpenBlob(pPhoto, record.data(), BlobOpenRead);
            std::string photo(std::size_t(size), '\0');
            cursor.GetBlob(pPhoto, record.data(), 0, photo.data(), size);
            cursor.FreeBlob(pPhoto, record.data());
            row += "|" + (size ? photo : std::string("-"));
            Byte tag[20] = {};
            row += "|" + (cursor.GetField(pTag, record.data(), tag) ? Hex(tag, 20) : std::string("-"));
            char extra[8] = {};
            row += "|" + (cursor.GetField(pExtra, record.data(), extra) ? std::string(extra) : std::string("-"));
            rows.push_back(row);
        }
        cursor.SetIndexPos(slot);
        return rows;
    }
    // Turns a JSON description into stream bytes by running the script's "write" command; both
    // file names are reused by every call. The temporary ofstream closes at the end of its
    // statement, so the script finds the whole text. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::string Written(const std::string& contents) {
        const std::string contentsName = folder / "contents.json", out = folder / "stream.bin";
        std::ofstream(contentsName, std::ios::trunc) << contents;
        EXPECT_EQ(RunScript("stream_tool.py", {"write", contentsName, out}), 0);
        return FileBytes(out);
    }
    static void Load(TDataCursor& cursor, const std::string& stream, Byte mode) {
        cursor.LoadFromStream(reinterpret_cast<const Byte*>(stream.data()), Integer(stream.size()), mode);
    }
    // The hash is read like a field, through a special position instead of a field number, and
    // takes 16 bytes, hence 32 hex digits.
    static std::string Hash(TDataCursor& cursor, const Byte* record) {
        Byte hash[16];
        cursor.GetField(RecordHashPosition, record, hash);
        return Hex(hash, 16);
    }

    // Declared before the use so that it is destroyed after it, since members are destroyed in
    // reverse order.
    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    std::vector<Word> progress;
};

const char* const kFields42900 =
    R"("fields": [[7, 8, 0, "weight"], [1, 21, 0, "NAME"], [6, 4, 0, "age"], [3, 8, 0, "Photo"]])";

TEST_F(Streams, IndependentStreamsLoadInEveryMode) {
    TDataCursor& pets = Make("Pets");
    // Mode 0, version 42900: fields by name in any case and order; Tag and Extra keep their defaults.
    Load(pets, Written(std::string(R"({"version": 42900, "mode": 0, )") + kFields42900 + R"(, "records": [
        {"values": [12.5, "Rex", 5, "bone"]}, {"values": [null, "Tib", null, null]}]})"), 0);
    EXPECT_EQ(Rows(pets), (std::vector<std::string>{"Rex|5|12.5|bone|-|x", "Tib|-|-|-|-|x"}));
    EXPECT_EQ(progress.back(), 100);

    // Mode 1, version 40100: one-byte sizes, headers without hashes (computed from the records).
    TDataCursor& copy = Make("Copy");
    Load(copy, Written(R"({"version": 40100, "mode": 1,
        "fields": [[1, 21, 0, "Name"], [6, 4, 0, "Age"]],
        "records": [{"number": 4, "id": 40, "status": 0, "values": ["Ann", 3]},
                    {"number": 9, "id": 90, "status": 0, "values": ["Bo", 4]}]})"),
         1);
    // Sized from Copy but used below for Pets as well, which works because Make gives both tables
    // the same structure.
    std::vector<Byte> record(std::size_t(copy.RecordSize()), 0);
    copy.SetIndexPos(PhysicalOrder);
    copy.SetToBegin();
    std::vector<std::pair<Integer, Integer>> headers;
    while (copy.GetNextRecord(record.data()) == ResultOK) {
        Integer id = 0;
        copy.GetField(RecordIDPosition, record.data(), &id);
        std::vector<Byte> stored(record.size());
        // Fetches the stored record by its physical number, because the number carried over from
        // the stream is in the record's header. It starts at byte 1, an unaligned place, so it is
        // copied out with memcpy.
        copy.GetRecord(copy.GetPhysicalRecordNumber(), false, 0, false, stored.data());
        Integer number = 0;
        std::memcpy(&number, stored.data() + 1, sizeof number);
        headers.push_back({number, id});
    }
    // The stream's numbers 4 and 9 leave gaps on purpose of the check: a load that numbered the
    // records afresh would give 1 and 2.
    EXPECT_EQ(headers, (std::vector<std::pair<Integer, Integer>>{{4, 40}, {9, 90}}));
    // Make opened this table exclusively, so the cursor goes before the check below asks for
    // exclusive use of the same table.
    delete &copy;
    EXPECT_TRUE([&] {
        TDataCursor& check = use->NewCursor("Copy", true);
        const bool sound = check.RepairTable(true);
        delete &check;
        return sound;
    }());

    // Mode 2: a change set against the pets table (the hashes of the stored records, read here).
    std::vector<std::string> hashes;
    pets.SetIndexPos(PhysicalOrder);
    pets.SetToBegin();
    while (pets.GetNextRecord(record.data()) == ResultOK)
        hashes.push_back(Hash(pets, record.data()));
    // Status 3 with a known number, ID and hash changes Rex; status 1 with the same kind of match
    // deletes Tib. With number and ID 0 and no hash, status 3 adds Kit, while status 1 for Gone
    // finds nothing to delete and must pass without an error. Rex keeps his Tag and Extra, which
    // the stream does not carry.
    Load(pets, Written(std::string(R"({"version": 42900, "mode": 2, )") + kFields42900 + R"(, "records": [
        {"number": 1, "id": 1, "hash": ")" + hashes[0] + R"(", "status": 3, "values": [13.0, "Rex", 6, "ball"]},
        {"number": 2, "id": 2, "hash": ")" + hashes[1] + R"(", "status": 1, "values": [null, "Tib", null, null]},
        {"number": 0, "id": 0, "status": 3, "values": [2.0, "Kit", 1, null]},
        {"number": 0, "id": 0, "status": 1, "values": [9.0, "Gone", 9, null]}]})"),
         2);
    EXPECT_EQ(Rows(pets), (std::vector<std::string>{"Rex|6|13|ball|-|x", "Kit|1|2|-|-|x"}));
    delete &pets;
}

TEST_F(Streams, SavedStreamsReadBackIndependentlyAndLoadAsCopies) {
    TDataCursor& pets = Make("Pets");
    // Every third pet has no photo; the others get 50 bytes per step of a letter of their own. Pet
    // 10 has 500 times 'k' ('a' + 10), which the filtered load below expects.
    for (Integer i = 1; i <= 12; ++i)
        Add(pets, "pet " + IntToStr(i), i, i * 1.5, i % 3 ? std::string(std::size_t(i * 50), char('a' + i)) : "");
    std::vector<Byte> record(std::size_t(pets.RecordSize()), 0);
    pets.SetIndexPos(PhysicalOrder);
    for (Integer number : {3, 7}) { // two deleted slots
        // In physical order the current record is chosen by its slot number. It is read into the
        // buffer first, since DeleteRecord is given the record itself.
        pets.SetCurrentRecord(number);
        pets.GetCurrentRecord(record.data());
        pets.DeleteRecord(record.data());
    }
    pets.SetIndexPos(0);
    std::vector<Byte> stream;
    pets.SaveToStream(stream, 1);
    std::ofstream(folder / "saved.bin", std::ios::binary) << std::string(stream.begin(), stream.end());
    std::string text;
    ASSERT_EQ(RunScript("stream_tool.py", {"read", folder / "saved.bin", "1"}, &text), 0) << text;
    std::istringstream lines(text);
    std::string line;
    // The script prints one line about the stream and then one line per record, so the first line
    // is taken off before counting. Twelve records less the two deleted leave 10.
    std::getline(lines, line);
    EXPECT_NE(line.find("\"version\": 42900"), std::string::npos);
    Integer count = 0;
    while (std::getline(lines, line))
        ++count;
    EXPECT_EQ(count, 10);

    TDataCursor& copy = Make("Copy");
    copy.LoadFromStream(stream.data(), Integer(stream.size()), 1);
    EXPECT_EQ(Rows(copy), Rows(pets));
    // The same records under the same numbers, IDs and hashes.
    // A record's number: the source's own slot, the copy's original number kept in its header.
    auto headers = [&](TDataCursor& cursor, bool original) {
        // Builds one "number/ID/hash" text per record, so that comparing two lists compares all
        // three at once and in physical order. It leaves the cursor in that order, which is why
        // index 0 is set again before the filtered save.
        std::vector<std::string> all;
        cursor.SetIndexPos(PhysicalOrder);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == ResultOK) {
            Integer id = 0, number = cursor.GetPhysicalRecordNumber();
            cursor.GetField(RecordIDPosition, record.data(), &id);
            if (original) {
                std::vector<Byte> stored(record.size());
                cursor.GetRecord(number, false, 0, false, stored.data());
                std::memcpy(&number, stored.data() + 1, sizeof number);
            }
            all.push_back(std::to_string(number) + "/" + std::to_string(id) + "/" + Hash(cursor, record.data()));
        }
        return all;
    };
    EXPECT_EQ(headers(copy, true), headers(pets, false));
    // Without this count, two empty lists would also compare equal.
    EXPECT_EQ(headers(copy, true).size(), 10u);
    pets.SetIndexPos(0);

    // Mode 0 of a filtered cursor: only the records that pass, in the index's order.
    const Cardinal filter = pets.AddFilter(nullptr, "Age > 8", nullptr, false, nullptr, false, false, false, false);
    pets.ActivateFilter(filter);
    TDataCursor& some = Make("Some");
    // Drops the reports of the earlier saves and loads, so that the steps checked below belong to
    // the filtered save alone.
    progress.clear();
    use->Session->SetProgress(10);
    // The vector still holds the mode 1 stream, which this save has to replace. The filter is
    // needed only while saving and is dropped straight after it.
    pets.SaveToStream(stream, 0);
    pets.DropFilter(filter);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1] + 10);
    EXPECT_EQ(progress.back(), 100);
    some.LoadFromStream(stream.data(), Integer(stream.size()), 0);
    EXPECT_EQ(Rows(some), (std::vector<std::string>{"pet 9|9|13.5|-|-|x", "pet 10|10|15|" + std::string(500, 'k') + "|-|x",
                                                    "pet 11|11|16.5|" + std::string(550, 'l') + "|-|x",
                                                    "pet 12|12|18|-|-|x"}));
    delete &pets;
    delete &copy;
    delete &some;
}

TEST_F(Streams, FieldsConvertBetweenSizesAndTypes) {
    TDataCursor& source = Make("Source");
    Add(source, "A name of twenty xx", 1, 2, "");
    std::vector<Byte> stream;
    source.SaveToStream(stream, 0);
    struct {
        Word NameSize;
        const char* Name;
    } cases[] = {{40, "A name of twenty xx"}, {10, "A name of"}}; // cut to 10, the trailing blank not kept
    for (const auto& c : cases) {
        // The size is part of the table's name, so each case creates a table of its own in the
        // shared folder.
        TDataCursor& target = Make("Target" + IntToStr(c.NameSize), c.NameSize);
        target.LoadFromStream(stream.data(), Integer(stream.size()), 0);
        // The compared part includes the "|" after the name, so a name that is too long fails too.
        // For size 10 it is "A name of|"; a kept blank would put a space in place of the bar.
        EXPECT_EQ(Rows(target).at(0).substr(0, std::string(c.Name).size() + 1), std::string(c.Name) + "|");
        delete &target;
    }
    // A shorter BYTES value leaves zeros behind it.
    TDataCursor& tags = Make("Tags");
    Load(tags, Written(R"({"version": 42900, "mode": 0, "fields": [[9, 10, 0, "Tag"]],
        "records": [{"values": [{"bytes": "0102030405060708090a"}]}]})"),
         0);
    // Ten bytes give 20 hex digits, and the other ten bytes of the field give 20 zeros. Only Tag
    // is in the stream, so the rest is NULL, or "x" for Extra.
    EXPECT_EQ(Rows(tags).at(0), "-|-|-|-|0102030405060708090a" + std::string(20, '0') + "|x");
    delete &tags;
    delete &source;
}

TEST_F(Streams, DamagedAndHostileStreamsFailWithTheirMessage) {
    TDataCursor& pets = Make("Pets");
    const std::string good = Written(std::string(R"({"version": 42900, "mode": 1, )") + kFields42900 + R"(, "records": [
        {"number": 1, "id": 1, "status": 0, "values": [1.0, "One", 1, "photo one"]},
        {"number": 2, "id": 2, "status": 0, "values": [2.0, "Two", 2, "photo two"]}]})");
    // The offset where the field definitions end and the records begin. Each definition takes 1 +
    // 2 + 1 + 1 bytes and its name: 11 for "weight", 9 for "NAME", 8 for "age" and 10 for "Photo",
    // so head is 26 + 38 = 64. The list must follow kFields42900.
    const std::size_t head = 26 + (1 + 2 + 1 + 1 + 6) + (1 + 2 + 1 + 1 + 4) + (1 + 2 + 1 + 1 + 3) + (1 + 2 + 1 + 1 + 5);
    // Overwrites bytes without changing the length, so the offsets counted from either end of the
    // good stream stay valid.
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // Offsets 26, 31 and 38 hit the first field's type, the first letter of its name and the
    // second field's size, which becomes 0x07d0, or 2000. The last BLOB is a 4-byte length and the
    // 9 bytes "photo two", so its length starts 13 bytes before the end. A null Message leaves the
    // text unchecked.
    struct {
        const char* Name;
        std::string Stream;
        Byte Mode;
        Word Code;
        const char* Message;
        Integer Kept;
    } cases[] = {
        {"a signature of another engine", patched(3, "\x01"), 1, 11312, "Invalid signature in stream data", 0},
        {"cut inside the version", good.substr(0, 20), 1, 11312, "Invalid engine version number in stream data", 0},
        {"a field the table lacks", patched(26 + 5, "q"), 1, 9985, nullptr, 0},
        {"a size beyond any string", patched(26 + 12, std::string("\xd0\x07", 2)), 1, 11312,
         "Invalid field definitions in stream data", 0},
        {"a BLOB into a number", patched(26, "\x03"), 1, 11312, "Invalid data value in stream data", 0},
        {"cut inside a record header", good.substr(0, head + 10), 1, 11312, "Invalid record header in stream data", 0},
        {"cut inside a BLOB value", good.substr(0, good.size() - 3), 1, 11312,
         "Invalid BLOB data value in stream data", 1},
        {"a BLOB length beyond the stream", patched(good.size() - 13, std::string("\xf0\xff\xff\xff", 4)), 1, 11312,
         "Invalid BLOB data value in stream data", 1},
        {"no fields but more bytes", good.substr(0, 24) + std::string("\0\0", 2) + "xyz", 1, 11312,
         "Invalid field count in stream data", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        pets.EmptyTable();
        try {
            Load(pets, c.Stream, c.Mode);
            ADD_FAILURE() << "loaded";
        } catch (const EVANTOREngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            if (c.Message) {
                EXPECT_EQ(e.ErrorMessage(), c.Message);
            }
        }
        // A failed load does not take back the records it has already added: damage in the second
        // record leaves the first one in the table.
        EXPECT_EQ(pets.GetRecordCount(), c.Kept);
    }
    progress.clear();
    // An empty stream, even with a null pointer, is a load of nothing and not an error; it reports
    // 100 exactly once.
    pets.LoadFromStream(nullptr, 0, 0);
    EXPECT_EQ(progress, std::vector<Word>{100});
    progress.clear();
    // Cut right after the field definitions, the stream is still complete and simply has no
    // records.
    Load(pets, good.substr(0, head), 1);
    EXPECT_EQ(progress.back(), 100);
    delete &pets;
}

// Mutated and cut copies of a valid stream: every load ends in a load or an engine error.
TEST_F(Streams, MutatedStreamsNeverBreakTheEngine) {
    TDataCursor& source = Make("Source");
    for (Integer i = 1; i <= 4; ++i)
        Add(source, "pet " + IntToStr(i), i, i, std::string(std::size_t(30 * i), 'p'));
    std::vector<Byte> stream;
    source.SaveToStream(stream, 1);
    TDataCursor& target = Make("Target");
    // The fixed seed repeats the same mutations in each run, so a failing round can be reproduced.
    std::mt19937 random(20240611);
    Integer loaded = 0, refused = 0;
    for (Integer round = 0; round < 400; ++round) {
        std::vector<Byte> mutated = stream;
        // The first 100 rounds only cut: round 0 leaves nothing, round 50 half of the stream. The
        // other 300 keep the length and overwrite one to three bytes at random places; round 100,
        // for example, makes 1 + 100 % 3 = 2 writes.
        if (round < 100) {
            mutated.resize(std::size_t(round) * mutated.size() / 100);
        } else {
            for (Integer k = 0; k < 1 + round % 3; ++k)
                mutated[random() % mutated.size()] = Byte(random());
        }
        target.EmptyTable();
        try {
            // The stream was saved in mode 1, but even rounds read it in mode 0, so the loader
            // also meets data laid out for another mode. Only engine errors are caught; another
            // exception would escape and fail the test.
            target.LoadFromStream(mutated.data(), Integer(mutated.size()), Byte(round % 2));
            ++loaded;
        } catch (const EVANTOREngineError&) {
            ++refused;
        }
    }
    // Both outcomes have to occur, or the loop would have exercised only one side of the loader.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    delete &source;
    delete &target;
}

} // namespace
