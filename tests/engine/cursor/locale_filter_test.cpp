// Filters over text fields of tables with a named locale, where texts of other bytes may sort as one
// ("e", "é"): the records a comparison shows through the field's index are those a test of every record
// shows, for strict and inclusive comparisons, not-equal, NOT BETWEEN and NOT IN, in every order.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

enum : Integer { lID = 1, lName, lCode };

// Letters with their accented and other-case forms, and marks that sort before the letters.
const std::string kLetters = "aAbBeEzZ\xE9\xC9\xE7\xC7\xF6\xD6\x9A\x8A\xFF\x9F_-' ";

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

class LocaleFilters : public ::testing::Test {
protected:
    // The table of the locale: Name under a case-insensitive index, Code under a case-sensitive one.
    void Make(Cardinal locale, const AnsiString& table = "names") {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        use->Engine.PopulateLocales(); // as the program's engine component does
        TDataCursor& creator = use->NewCursor(table, true);
        TTableStructure s;
        s.LocaleID = locale;
        s.IndexPageSize = 1024;
        s.Fields = {MakeFieldDefinition(lID, "ID", ntInteger), MakeFieldDefinition(lName, "Name", ntString, 0, 8),
                    MakeFieldDefinition(lCode, "Code", ntString, 0, 4)};
        s.Indexes.resize(3);
        s.Indexes[0].KeyFields[0] = lID;
        s.Indexes[1].SetName("ByName");
        s.Indexes[1].KeyFields[0] = lName;
        s.Indexes[1].CaseInsensitive = 1;
        s.Indexes[2].SetName("ByCode");
        s.Indexes[2].KeyFields[0] = lCode;
        creator.CreateTable(s, false, false);
        delete &creator;
        cursor = &use->NewCursor(table);
        cursor->OpenCursor();
    }
    void Add(Integer id, const char* name, const char* code) {
        std::vector<Byte> record(std::size_t(cursor->RecordSize()), 0);
        cursor->ClearRecord(record.data());
        cursor->PutField(lID, record.data(), &id);
        if (name)
            cursor->PutField(lName, record.data(), name);
        if (code)
            cursor->PutField(lCode, record.data(), code);
        cursor->AppendRecord(record.data(), false);
    }
    // The IDs the filter shows, with the optimiser on or off.
    std::vector<Integer> Shown(const std::string& text, bool optimize, bool caseInsensitive) {
        cursor->OptimizeFilters = optimize;
        const Cardinal handle =
            cursor->AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, caseInsensitive, false);
        cursor->OptimizeFilters = true;
        cursor->ActivateFilter(handle);
        std::vector<Integer> ids;
        std::vector<Byte> record(std::size_t(cursor->RecordSize()), 0);
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            ids.push_back(IDOf(*cursor, record.data()));
        EXPECT_EQ(cursor->GetRecordCount(), Integer(ids.size())) << text;
        cursor->DropFilter(handle);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

TEST_F(LocaleFilters, ComparisonsOfTextsThatSortAsOne) {
    Make(0x0809);
    const char* codes[] = {"e", "\xE9", "E", "\xC9", "d", "f", "ez", "Ez", nullptr};
    Integer id = 0;
    for (const char* code : codes)
        Add(++id, code, code);
    // Under the English locale "e" and "é" sort as one, "E" and "É" as one just above them.
    const struct {
        const char* Filter;
        std::vector<Integer> IDs;
    } cases[] = {
        {"Code > 'e'", {3, 4, 6, 7, 8}},
        {"Code < 'E'", {1, 2, 5, 9}},
        {"Code <> 'e'", {3, 4, 5, 6, 7, 8, 9}},
        {"Code >= '\xC9'", {3, 4, 6, 7, 8}},
        {"Code NOT BETWEEN 'e' AND 'E'", {5, 6, 7, 8, 9}},
        {"Code NOT IN ('\xE9', 'f')", {3, 4, 5, 7, 8, 9}},
    };
    for (Byte slot : {Byte(0), Byte(2), PhysicalOrder}) {
        cursor->SetIndexPos(slot);
        for (const auto& c : cases) {
            EXPECT_EQ(Shown(c.Filter, true, false), c.IDs) << c.Filter << " in order " << int(slot);
            EXPECT_EQ(Shown(c.Filter, false, false), c.IDs) << c.Filter << " in order " << int(slot);
        }
    }
}

// Random texts and comparisons under several locales: the index's answer is the record test's.
TEST_F(LocaleFilters, IndexesAnswerAsTheRecordsDo) {
    for (Cardinal locale : {Cardinal(0x0809), Cardinal(0x040C), Cardinal(0x0407)}) {
        SCOPED_TRACE(testing::Message() << "locale " << locale);
        cursor = nullptr;
        use.reset();
        Make(locale, "names" + IntToStr(Integer(locale)));
        std::mt19937 random(locale);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        auto word = [&](int longest) {
            std::string w;
            for (int i = pick(longest) + 1; i > 0; --i)
                w += kLetters[std::size_t(pick(int(kLetters.size())))];
            return w;
        };
        for (Integer row = 1; row <= 200; ++row) {
            const std::string name = word(6), code = word(3);
            Add(row, pick(10) ? name.c_str() : nullptr, pick(10) ? code.c_str() : nullptr);
        }
        const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const Byte orders[] = {0, 1, 2, PhysicalOrder};
        for (int i = 0; i < 160; ++i) {
            const bool onName = pick(2);
            const std::string field = onName ? "Name" : "Code";
            std::string text;
            switch (pick(4)) {
            case 0:
                text = field + " NOT BETWEEN " + Quote(word(3)) + " AND " + Quote(word(3));
                break;
            case 1:
                text = field + " NOT IN (" + Quote(word(3)) + ", " + Quote(word(3)) + ")";
                break;
            default:
                text = field + " " + ops[pick(6)] + " " + Quote(word(onName ? 5 : 3));
                break;
            }
            const bool caseInsensitive = pick(3) == 0;
            cursor->SetIndexPos(orders[i % 4]);
            EXPECT_EQ(Shown(text, true, caseInsensitive), Shown(text, false, caseInsensitive))
                << text << " ci " << caseInsensitive << " order " << int(orders[i % 4]);
        }
    }
}

} // namespace
