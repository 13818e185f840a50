// Indexes on wide-text fields: a key holds the whole text, ordered character by character (or by the
// table's locale), upper-cased one character at a time when the index ignores case; an index whose keys
// an older engine cut at the text's first zero byte is found out when its table opens and built again.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cursor_support.h"
#include "engine/storage/index_format.h"

using namespace cursor_test;

namespace {

enum : Integer { fKey = 1, fText = 2 };
constexpr Word TextCharacters = 20;

// Names sharing their first letters, one beyond the first 256 characters, in the order they go in.
const std::u16string Names[] = {u"Anna", u"anders", u"Āda", u"Andrew", u"ANNIE", u"Ann",
                                u"Annika", u"Anne", u"Anton", u"Annabel"};

std::vector<Byte> WideBytes(const std::u16string& text) {
    std::vector<Byte> bytes;
    for (char16_t c : text) {
        bytes.push_back(Byte(c));
        bytes.push_back(Byte(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::u16string WideText(const Byte* bytes, Integer size) {
    std::u16string text;
    for (Integer i = 0; i + 1 < size && (bytes[i] || bytes[i + 1]); i += 2)
        text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

// The table: a key and a wide text with two indexes on it, one exact and one that ignores case. A
// table written as an older engine wrote one has a plain text field of the same room instead.
TTableStructure WideStructure(Cardinal locale, bool asOlder) {
    TTableStructure structure;
    structure.LocaleID = locale;
    structure.Fields = {MakeFieldDefinition(fKey, "ID", ntInteger),
                        asOlder ? MakeFieldDefinition(fText, "Name", ntString, 0, 2 * TextCharacters)
                                : MakeFieldDefinition(fText, "Name", ntString, sbWide, TextCharacters)};
    structure.Indexes.resize(3);
    structure.Indexes[0].KeyFields[0] = fKey;
    structure.Indexes[1].SetName("ByName");
    structure.Indexes[1].KeyFields[0] = fText;
    structure.Indexes[2].SetName("ByNameNoCase");
    structure.Indexes[2].KeyFields[0] = fText;
    structure.Indexes[2].CaseInsensitive = 1;
    return structure;
}

// Makes the table with the names; with asOlder, the text bytes go into the record directly, as an older
// engine's caller wrote them, and its keys are those it built.
void MakeNames(TDatabaseUse& use, const AnsiString& table, Cardinal locale, bool asOlder = false) {
    TDataCursor& cursor = use.NewCursor(table, true);
    TTableStructure structure = WideStructure(locale, asOlder);
    cursor.CreateTable(structure, false, true);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    Integer id = 0;
    for (const std::u16string& name : Names) {
        ++id;
        cursor.InitRecord(record.data());
        cursor.PutField(fKey, record.data(), &id);
        std::vector<Byte> bytes = WideBytes(name);
        if (asOlder) {
            const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(fText);
            record[field.Offset] = 1;
            std::memcpy(record.data() + field.Offset + 1, bytes.data(), bytes.size());
        } else {
            cursor.PutField(fText, record.data(), bytes.data());
        }
        cursor.AppendRecord(record.data());
    }
    delete &cursor;
}

// The names in the order of the index.
std::vector<std::u16string> InIndexOrder(TDataCursor& cursor, const AnsiString& index) {
    cursor.SetIndexName(index);
    cursor.SetToBegin();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    std::vector<std::u16string> names;
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(fText);
    while (cursor.GetNextRecord(record.data()) == 0)
        names.push_back(WideText(record.data() + field.Offset + 1, field.DataSize));
    return names;
}

// The name that a nearest search for the text lands on.
std::u16string Nearest(TDataCursor& cursor, const AnsiString& index, const std::u16string& text) {
    cursor.SetIndexName(index);
    std::vector<Byte> record(std::size_t(cursor.RecordSize())), found(record.size());
    cursor.InitRecord(record.data());
    std::vector<Byte> bytes = WideBytes(text);
    cursor.PutField(fText, record.data(), bytes.data());
    cursor.Find(false, record.data(), 1, true, 0, found.data());
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(fText);
    return WideText(found.data() + field.Offset + 1, field.DataSize);
}

using TNames = std::vector<std::u16string>;

// Character order: capitals before small letters, a character beyond the first 256 last; ignoring case,
// the upper-cased texts in that order. Under the English locale the letters compare alike in both.
const TNames ExactOrder = {u"ANNIE", u"Andrew", u"Ann",  u"Anna",   u"Annabel",
                           u"Anne",  u"Annika", u"Anton", u"anders", u"Āda"};
const TNames NoCaseOrder = {u"anders", u"Andrew", u"Ann",    u"Anna",  u"Annabel",
                            u"Anne",   u"ANNIE",  u"Annika", u"Anton", u"Āda"};
const TNames EnglishOrder = {u"Āda", u"anders", u"Andrew", u"Ann",    u"Anna",
                             u"Annabel", u"Anne", u"ANNIE",  u"Annika", u"Anton"};

TEST(WideKeys, OrderAndNearestSearchFollowTheWholeText) {
    struct TCase {
        const char* What;
        Cardinal Locale;
        TNames Exact, NoCase;
        std::u16string NearAnnb;
    } cases[] = {
        {"character order", 0, ExactOrder, NoCaseOrder, u"Anne"},
        {"English locale", 0x0809, EnglishOrder, EnglishOrder, u"Anne"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        test_support::TTempFolder folder("tarvelix-wide");
        TDatabaseUse use(folder.Path());
        MakeNames(use, "names", c.Locale);
        TDataCursor& cursor = use.NewCursor("names");
        cursor.OpenCursor();
        EXPECT_TRUE(InIndexOrder(cursor, "ByName") == c.Exact);
        EXPECT_TRUE(InIndexOrder(cursor, "ByNameNoCase") == c.NoCase);
        EXPECT_TRUE(Nearest(cursor, "ByName", u"Annb") == c.NearAnnb);
        EXPECT_TRUE(Nearest(cursor, "ByName", u"Annabel") == u"Annabel");
        EXPECT_TRUE(Nearest(cursor, "ByNameNoCase", u"ANNIK") == u"Annika");
        delete &cursor;
    }
}

// An index file of an older engine: the same table with its text field's definition turned from plain
// text of the same room into wide text, so that its keys are those that engine built (cut at the
// first zero byte). Opening the table builds the indexes on the text again; the mark it leaves keeps
// the next open from doing it once more.
TEST(WideKeys, AnIndexAnOlderEngineKeyedIsBuiltAgainWhenItsTableOpens) {
    test_support::TTempFolder folder("tarvelix-wide");
    {
        TDatabaseUse use(folder.Path());
        MakeNames(use, "names", 0, true);
    }
    {
        // The text field's subtype and declared size in the data file, as the wide field has them.
        std::fstream data(folder.Path() + "names.dat", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(data.good());
        const std::streamoff field = DataHeaderSize + (fText - 1) * FieldDefinitionSize;
        data.seekp(field + offsetof(TFieldDefinition, SubType));
        data.put(char(sbWide));
        const Word declared = TextCharacters;
        data.seekp(field + offsetof(TFieldDefinition, DeclaredSize));
        data.write(reinterpret_cast<const char*>(&declared), sizeof declared);
    }
    auto stamps = [&] {
        TDatabaseUse use(folder.Path());
        TDataCursor& cursor = use.NewCursor("names");
        cursor.OpenCursor();
        EXPECT_TRUE(InIndexOrder(cursor, "ByName") == ExactOrder);
        EXPECT_TRUE(InIndexOrder(cursor, "ByNameNoCase") == NoCaseOrder);
        EXPECT_TRUE(Nearest(cursor, "ByNameNoCase", u"annb") == u"Anne");
        std::vector<Integer> marks;
        for (Integer slot = 0; slot <= 2; ++slot)
            marks.push_back(cursor.GetIndexDefinition(slot).WideKeyFormat);
        delete &cursor;
        return marks;
    };
    EXPECT_EQ(stamps(), (std::vector<Integer>{0, WideKeysByCharacter, WideKeysByCharacter}));
    const std::string index = FileBytes(folder.Path() + "names.idx");
    EXPECT_EQ(stamps(), (std::vector<Integer>{0, WideKeysByCharacter, WideKeysByCharacter}));
    EXPECT_EQ(FileBytes(folder.Path() + "names.idx"), index);
}

} // namespace
