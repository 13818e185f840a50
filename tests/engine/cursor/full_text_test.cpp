// Full-text indexes: word search through the index against the search record by record and against the
// test's own reading of the texts, entries kept right through random edits, the work of a memo edit, the
// word rules, and a write that fails in its full-text step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

enum : Integer { fKey = 1, fTitle, fBody };

const char* const kVocabulary[] = {"red",  "blue", "green", "car",  "cars", "cart", "boat",  "road",
                                   "Road", "the",  "and",   "of",   "a",    "it",   "\xC9lan", "\xE9lan"};
const std::set<std::string> kStopWords = {"A",  "AN", "AND", "BE",   "FOR", "HOW",  "IN",   "IS",    "IT",  "OF", "ON",
                                          "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

std::string Upper(std::string word) {
    for (char& c : word)
        c = AnsiUpperCase(c);
    return word;
}

// The words of a text as the default rules read it: letters and digits, blanks and punctuation between.
std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == ',' || c == '.') {
            if (!word.empty())
                words.insert(Upper(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Whether the words hold every search word (a trailing "*" a prefix of a kept word); stop words ask
// for nothing.
bool Holds(const std::set<std::string>& words, const std::vector<std::string>& search) {
    for (const std::string& item : search) {
        if (item.back() == '*') {
            const std::string prefix = Upper(item.substr(0, item.size() - 1));
            if (!std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                    return w.compare(0, prefix.size(), prefix) == 0 && !kStopWords.count(w);
                }))
                return false;
        } else if (!kStopWords.count(Upper(item)) && !words.count(Upper(item))) {
            return false;
        }
    }
    return true;
}

class FullText : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        CreateTexts("texts");
        cursor = &use->NewCursor("texts");
        cursor->OpenCursor();
    }
    void CreateTexts(const AnsiString& name) {
        TTableStructure s;
        s.Fields = {MakeFieldDefinition(fKey, "ID", ntInteger), MakeFieldDefinition(fTitle, "Title", ntString, 0, 40),
                    MakeFieldDefinition(fBody, "Body", ntBlob, sbMemo)};
        s.Indexes.resize(1);
        s.Indexes[0].KeyFields[0] = fKey;
        const Word texts[] = {fTitle, fBody};
        s.FullTextIndex = MakeFullTextIndex(texts, 2);
        TDataCursor& creator = use->NewCursor(name, true);
        creator.CreateTable(s, false, false);
        delete &creator;
    }
    std::vector<Byte> Record() const { return std::vector<Byte>(std::size_t(cursor->RecordSize()), 0); }
    void Fill(Byte* record, Integer id, const std::string& title, const std::string& body) {
        cursor->PutField(fKey, record, &id);
        cursor->PutField(fTitle, record, title.c_str());
        cursor->OpenBlob(fBody, record, BlobOpenReadWrite);
        cursor->TruncateBlob(fBody, record, 0);
        cursor->PutBlob(fBody, record, 0, body.data(), Integer(body.size()));
    }
    void Append(Integer id, const std::string& title, const std::string& body) {
        std::vector<Byte> record = Record();
        cursor->InitRecord(record.data());
        Fill(record.data(), id, title, body);
        cursor->AppendRecord(record.data());
        cursor->FreeAllBlobs(true);
        texts[id] = {title, body};
    }
    std::vector<Byte> Find(Integer id) {
        cursor->SetIndexPos(0);
        std::vector<Byte> record = Record();
        cursor->PutField(fKey, record.data(), &id);
        EXPECT_TRUE(cursor->Find(false, record.data(), 0, false, 0, record.data()));
        return record;
    }
    void Modify(Integer id, const std::string& title, const std::string& body) {
        std::vector<Byte> record = Find(id);
        cursor->GetCurrentRecord(record.data(), true);
        Fill(record.data(), id, title, body);
        cursor->ModifyRecord(record.data());
        cursor->FreeAllBlobs(true);
        texts[id] = {title, body};
    }
    void Delete(Integer id) {
        std::vector<Byte> record = Find(id);
        cursor->DeleteRecord(record.data());
        texts.erase(id);
    }
    std::set<Integer> Search(const std::string& condition, bool optimize) {
        cursor->OptimizeFilters = optimize;
        const Cardinal handle =
            cursor->AddFilter(nullptr, condition.c_str(), nullptr, true, {}, false, true, false, false);
        cursor->OptimizeFilters = true;
        EXPECT_EQ(cursor->GetFilter(handle)->OptimizeLevel, optimize ? olFull : olNone) << condition;
        cursor->ActivateFilter(handle);
        std::set<Integer> ids;
        std::vector<Byte> record = Record();
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            ids.insert(IDOf(*cursor, record.data()));
        cursor->DropFilter(handle);
        return ids;
    }
    // The entries of the full-text index, counted through the index itself.
    Integer Entries() {
        TDataCursor& c = use->NewCursor("texts");
        c.OpenCursor();
        c.SetIndexPos(FullTextSlot);
        std::vector<Byte> low(MaxKeySize, 0), high(MaxKeySize, 0);
        c.FillAllLowBytes(low.data());
        c.FillAllHighBytes(high.data());
        Integer count = 0;
        c.NavigateIndexedRecords(low.data(), high.data(), [&](Integer) { ++count; });
        delete &c;
        return count;
    }
    Integer ExpectedEntries() const {
        Integer count = 0;
        for (const auto& [id, text] : texts)
            for (const std::string* field : {&text.first, &text.second})
                for (const std::string& word : Words(*field))
                    count += kStopWords.count(word) ? 0 : 1;
        return count;
    }

    // The bytes of a table's BLOB file after its header.
    std::string BlobBlocks(const std::string& table) const {
        std::ifstream file(folder.Path() + table + ".blb", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return bytes.size() > 512 ? bytes.substr(512) : std::string();
    }

    // Builds a unique index on Title over two records of the same title: the second record goes with its
    // words, and its BLOB value is emptied as a delete of the record empties it (a twin table where the
    // record was deleted holds the same blocks); the records that follow find nothing of it.
    void BuildRemovingADuplicate(const std::function<void(TIndexDefinition&)>& build) {
        const std::string elephant = "elephant body " + std::string(2000, 'x');
        CreateTexts("twin");
        TDataCursor* built = cursor;
        cursor = &use->NewCursor("twin");
        cursor->OpenCursor();
        Append(1, "same zebra", "giraffe body");
        Append(2, "same zebra", elephant);
        Delete(2);
        delete cursor;
        cursor = built;
        texts.clear();
        Append(1, "same zebra", "giraffe body");
        Append(2, "same zebra", elephant);
        cursor->CloseCursor();
        cursor->Exclusive = true;
        cursor->OpenCursor();
        TIndexDefinition unique{};
        unique.SetName("ByTitle");
        unique.KeyFields[0] = fTitle;
        unique.Unique = 1;
        build(unique);
        texts.erase(2);
        EXPECT_EQ(cursor->GetRecordCount(), 1);
        EXPECT_TRUE(cursor->VerifyIndexes());
        cursor->CloseCursor();
        cursor->Exclusive = false; // the counts below read through a cursor of their own
        cursor->OpenCursor();
        EXPECT_EQ(Entries(), ExpectedEntries());
        EXPECT_TRUE(Search("TEXTSEARCH('elephant' IN Body)", true).empty());
        EXPECT_EQ(BlobBlocks("texts"), BlobBlocks("twin"));

        // The next record takes the freed slot; its words are its own.
        Append(3, "other", "plain words");
        for (bool optimize : {true, false}) {
            EXPECT_TRUE(Search("TEXTSEARCH('elephant' IN Body)", optimize).empty()) << optimize;
            EXPECT_EQ(Search("TEXTSEARCH('plain' IN Body)", optimize), (std::set<Integer>{3})) << optimize;
            EXPECT_EQ(Search("TEXTSEARCH('same zebra' IN Title)", optimize), (std::set<Integer>{1})) << optimize;
        }
        EXPECT_EQ(Entries(), ExpectedEntries());
        std::vector<Byte> record = Record();
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            EXPECT_TRUE(cursor->VerifyTextIndexes(record.data())) << IDOf(*cursor, record.data());
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::map<Integer, std::pair<std::string, std::string>> texts;
};

std::string RandomText(std::mt19937& random, int most) {
    std::string text;
    const int words = int(random() % unsigned(most + 1));
    for (int i = 0; i < words; ++i) {
        text += std::string(i ? (random() % 4 == 0 ? ", " : " ") : "");
        text += kVocabulary[random() % (sizeof kVocabulary / sizeof *kVocabulary)];
    }
    return text;
}

} // namespace

// Searches through the index equal the search record by record and the test's own reading, while
// records are appended, changed and deleted; every record's entries exist and no others do.
TEST_F(FullText, IndexAndRecordsAgreeThroughEdits) {
    std::mt19937 random(7);
    Integer next = 1;
    for (; next <= 60; ++next)
        Append(next, RandomText(random, 3), RandomText(random, 8));
    const char* searches[] = {"red",     "car",      "car*",   "ca*",       "red car", "the",       "the and",
                              "blue ro*", "\xE9lan", "road",   "cart boat", "of car*", "green cars"};
    for (int round = 0; round < 6; ++round) {
        for (const char* search : searches) {
            for (const char* field : {"Body", "Title"}) {
                const std::string condition = std::string("TEXTSEARCH('") + search + "' IN " + field + ")";
                std::set<Integer> expected;
                std::vector<std::string> items;
                for (const std::string& item : Words(search))
                    items.push_back(item);
                for (const auto& [id, text] : texts)
                    if (Holds(Words(std::string(field) == "Body" ? text.second : text.first), items))
                        expected.insert(id);
                EXPECT_EQ(Search(condition, true), expected) << condition << " round " << round;
                EXPECT_EQ(Search(condition, false), expected) << condition << " round " << round;
            }
        }
        for (int edit = 0; edit < 20 && !texts.empty(); ++edit) {
            auto at = texts.begin();
            std::advance(at, random() % texts.size());
            switch (random() % 3) {
            case 0:
                Append(next++, RandomText(random, 3), RandomText(random, 8));
                break;
            case 1:
                Modify(at->first, RandomText(random, 3), RandomText(random, 8));
                break;
            default:
                Delete(at->first);
                break;
            }
        }
        std::vector<Byte> record = Record();
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            EXPECT_TRUE(cursor->VerifyTextIndexes(record.data())) << IDOf(*cursor, record.data());
        EXPECT_EQ(Entries(), ExpectedEntries()) << "round " << round;
    }
}

// A memo edit changes only the entries of the words that changed.
TEST_F(FullText, AMemoEditTouchesOnlyTheChangedWords) {
    Append(1, "title", "the red car");
    Integer changes = 0;
    cursor->WriteProbe = [&](const char* step) { changes += std::strcmp(step, "text") == 0; };
    Modify(1, "title", "the blue car");
    EXPECT_EQ(changes, 2); // RED removed, BLUE added
    EXPECT_EQ(Search("TEXTSEARCH('blue car' IN Body)", true), (std::set<Integer>{1}));
    EXPECT_TRUE(Search("TEXTSEARCH('red' IN Body)", true).empty());
}

TEST_F(FullText, WordRules) {
    Append(1, "red,green", "red red green");
    Append(2, "plain", std::string(70, 'x') + " cars and boats");
    Append(3, "", "");
    Append(4, "Car", "THE the The");
    struct {
        const char* Condition;
        std::set<Integer> IDs;
    } cases[] = {
        {"TEXTSEARCH('green' IN Title)", {1}},
        {"TEXTSEARCH('car*' IN Body)", {2}},
        {"TEXTSEARCH('car' IN Body)", {}},
        {"TEXTSEARCH('the of' IN Body)", {1, 2, 3, 4}},
        {"TEXTSEARCH('CAR' IN Title)", {4}},
        {"TEXTOCCURS('red' IN Body) = 2", {1}},
        {"TEXTOCCURS('r*' IN Body) = 2", {1}},
        {"TEXTOCCURS('the' IN Body) = 0", {1, 2, 3, 4}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Search(k.Condition, false), k.IDs) << k.Condition;
        if (std::strncmp(k.Condition, "TEXTSEARCH", 10) == 0) {
            EXPECT_EQ(Search(k.Condition, true), k.IDs) << k.Condition;
        }
    }
    // A 70-letter word is kept as its first 61 letters; a word twice in a field, and a NULL field, give
    // no further entry.
    EXPECT_EQ(Search("TEXTSEARCH('" + std::string(61, 'x') + "' IN Body)", true), (std::set<Integer>{2}));
    EXPECT_EQ(Entries(), 2 + 2 + 1 + 3 + 1); // RED GREEN, RED GREEN | PLAIN, X... CARS BOATS | CAR

    // When the comma is neither a blank nor part of a word, "red,green" is the one word REDGREEN.
    TCharSet spaces = TDataEngine::GetDefaultTextIndexSpaceChars(), include = TDataEngine::GetDefaultTextIndexIncludeChars();
    spaces.reset(',');
    const std::vector<AnsiString> stops(cursor->GetTextStopWords());
    cursor->SetTextIndexParams(&stops, spaces, include);
    EXPECT_TRUE(cursor->TextSearch(fTitle, "Title", "redgreen", 8, "red,green", 9));
    EXPECT_FALSE(cursor->TextSearch(fTitle, "Title", "green", 5, "red,green", 9));
}

// A write that fails in its full-text step leaves the table's files as before.
TEST_F(FullText, FailedTextStepsLeaveTheTableAsBefore) {
    Append(1, "first", "one two");
    Append(2, "second", "three four");
    auto files = [&] { return TableFiles(folder.Path(), "texts"); };
    const std::vector<std::string> before = files();
    for (int kind = 0; kind < 3; ++kind) {
        int seen = 0;
        cursor->WriteProbe = [&](const char* step) {
            if (std::strcmp(step, "text") == 0 && ++seen == 2)
                throw EInOutError("disk full");
        };
        const auto saved = texts;
        if (kind == 0)
            EXPECT_THROW(Append(3, "new words", "more words here"), EInOutError);
        else if (kind == 1)
            EXPECT_THROW(Modify(2, "other title", "other body"), EInOutError);
        else
            EXPECT_THROW(Delete(2), EInOutError);
        texts = saved;
        cursor->CancelRecord();
        cursor->FreeAllBlobs(true);
        cursor->WriteProbe = nullptr;
        EXPECT_EQ(files(), before) << "write " << kind;
    }
    EXPECT_EQ(Entries(), ExpectedEntries());
}

// A unique index added with duplicates removed, and a declared primary index whose duplicate the data-lost
// callback lets go, take the removed record out of the table whole.
TEST_F(FullText, IndexBuildsRemoveTheDuplicateWhole) {
    BuildRemovingADuplicate([&](TIndexDefinition& unique) { cursor->AddSecondaryIndex(unique, true); });
}

TEST_F(FullText, PrimaryIndexBuildRemovesTheDuplicateWhole) {
    BuildRemovingADuplicate([&](TIndexDefinition& unique) {
        cursor->DeleteAllIndexes(); // the automatic primary index comes back, so a declared one may replace it
        int asked = 0;
        cursor->SetDataLostCallback([&](void*, Byte cause, const AnsiString&, bool&, bool& keepGoing) {
            ++asked;
            EXPECT_EQ(cause, 1);
            keepGoing = true;
        }, nullptr);
        unique.SetName("");
        cursor->AddPrimaryIndex(unique);
        EXPECT_EQ(asked, 1);
    });
}
