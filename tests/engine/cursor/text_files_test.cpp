// Delimited text import and export: the cases of lines, names, quotes, separators and errors; files that
// Python's csv module reads to the same values and writes for the import; lines across the edge of the
// 64 KB window.

#include <gtest/gtest.h>

#include <fstream>

#include "cursor_support.h"
#include "engine/expr/exp_support.h"
#include "engine/storage/engine_conversions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "script_support.h"

using namespace cursor_test;

namespace {

// The things table: ID, Name (80), Amount (float), Born (date), Flag (boolean), Note (memo).
enum : Integer { tID = 1, tName, tAmount, tBorn, tFlag, tNote };

// Filled by brace lists in this member order, with the date as day, month, year: 2, 1, 2024 is 2
// January 2024.
struct TThing {
    Integer ID = 0;
    AnsiString Name;
    double Amount = 0;
    Integer Day = 0, Month = 1, Year = 2000;
    bool Flag = false;
};

// Binary mode keeps each "\r\n" and each lone "\r" or "\n" exactly as the test spells it. The file
// is closed when the statement ends, so it can be read at once.
void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// JSON string text as Python's json.dumps writes it (non-ASCII as \u escapes; the test's texts keep to
// ASCII and the Latin range where Windows-1252 and Unicode agree).
std::string Json(const AnsiString& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x80) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Holds what was read from a caught engine error. A Code of 0 means that the action ended without
// one.
struct TCaughtError {
    Word Code = 0;
    AnsiString Message;
    Integer Line = 0;
    AnsiString Field;
};

// The tests share one table, Things, one open cursor on it and the files in.txt and out.txt in the
// folder. Rows already added stay until EmptyTable, so a test that imports after adding or
// importing empties the table first.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("Things", true);
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger),      MakeFieldDefinition(2, "Name", ntString, 0, 80),
                            MakeFieldDefinition(3, "Amount", ntFloat),    MakeFieldDefinition(4, "Born", ntDate),
                            MakeFieldDefinition(5, "Flag", ntBoolean),    MakeFieldDefinition(6, "Note", ntBlob, sbMemo)};
        // Fields[1] is Name. Its default shows in a row when an import gave the column no value.
        structure.Fields[1].SetDefaultValueText("nobody");
        creator.CreateTable(structure, false, false);
        cursor = &use->NewCursor("Things", true);
        cursor->OpenCursor();
        cursor->SetProgressCallback([this](void*, Word percent) { progress.push_back(percent); }, nullptr);
    }
    void TearDown() override { use.reset(); }

    // Builds the column list for an import or export, in file order. Position 0 gives a null
    // pointer, which stands for a column to skip. The other pointers refer to the cursor's own
    // definitions, so the list must not outlive them.
    std::vector<const TFieldDefinition*> Fields(std::initializer_list<Integer> positions) {
        std::vector<const TFieldDefinition*> fields;
        for (Integer p : positions)
            fields.push_back(p == 0 ? nullptr : &cursor->GetFieldDefinitionByPos(p));
        return fields;
    }
    std::vector<const TFieldDefinition*> AllFields() { return Fields({tID, tName, tAmount, tBorn, tFlag, tNote}); }
    // Note is never put, so it stays NULL in these records.
    void Add(const TThing& t) {
        std::vector<Byte> record(std::size_t(cursor->RecordSize()));
        cursor->InitRecord(record.data());
        cursor->PutField(tID, record.data(), &t.ID);
        cursor->PutField(tName, record.data(), t.Name.c_str());
        cursor->PutField(tAmount, record.data(), &t.Amount);
        // The date field stores a day number in an Integer, so the date is converted first; Rows
        // converts it back the same way.
        const Integer day = detail::DateTimeToDayNumber(EncodeDate(Word(t.Year), Word(t.Month), Word(t.Day)));
        cursor->PutField(tBorn, record.data(), &day);
        // The boolean field is passed as a Word, so the one-byte bool cannot be handed over
        // directly.
        const Word flag = t.Flag ? 1 : 0;
        cursor->PutField(tFlag, record.data(), &flag);
        cursor->AppendRecord(record.data());
    }
    // The records in ID order as text: ID|Name|Amount|Born|Flag|note null ("-" for a null value).
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::vector<Byte> record(std::size_t(cursor->RecordSize()));
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK) {
            std::string row;
            Integer id = 0;
            row += cursor->GetField(tID, record.data(), &id) ? std::to_string(id) : "-";
            // Name's 80 characters and the terminating zero.
            char name[81] = {};
            row += "|" + (cursor->GetField(tName, record.data(), name) ? std::string(name) : "-");
            double amount = 0;
            row += "|" + (cursor->GetField(tAmount, record.data(), &amount) ? std::string(FloatToStr(amount)) : "-");
            Integer day = 0;
            row += "|" + (cursor->GetField(tBorn, record.data(), &day)
                              ? std::string(FormatDateTime("dd/mm/yyyy", detail::DayNumberToDateTime(day)))
                              : "-");
            Word flag = 0;
            row += "|" + (cursor->GetField(tFlag, record.data(), &flag) ? std::string(flag ? "T" : "F") : "-");
            // With a null buffer GetField only tells whether the field has a value, which is all a
            // row shows of the memo.
            row += "|" + std::string(cursor->GetField(tNote, record.data(), nullptr) ? "note" : "-");
            rows.push_back(row);
        }
        return rows;
    }
    // Writes the text to in.txt and returns the number of records the import reports. With names
    // set, the first line chooses the columns and the field list may be empty.
    Integer Import(const std::string& text, const std::vector<const TFieldDefinition*>& fields, bool names = false,
                   char delimiter = ',', char separator = '.') {
        WriteText(folder / "in.txt", text);
        return cursor->ImportTable(folder / "in.txt", delimiter, fields, "dd/mm/yyyy", "hh:nn:ss", separator, names);
    }
    // Returns the file's bytes, so the record count that ExportTable gives is kept in exported for
    // the test to check afterwards.
    std::string Export(const std::vector<const TFieldDefinition*>& fields, bool names = false, char delimiter = ',',
                       char separator = '.') {
        exported = cursor->ExportTable(folder / "out.txt", delimiter, fields, "dd/mm/yyyy", "hh:nn:ss", separator, names);
        return FileBytes(folder / "out.txt");
    }
    // Only engine errors become a result; another exception passes through and fails the test.
    static TCaughtError Caught(const std::function<void()>& action) {
        TCaughtError caught;
        try {
            action();
        } catch (const EVANTOREngineError& e) {
            caught.Code = e.ErrorCode();
            caught.Message = e.ErrorMessage();
            caught.Line = e.ErrorLine();
            caught.Field = e.ErrorFieldName();
        }
        return caught;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::vector<Word> progress;
    Integer exported = 0;
};

TEST_F(TextFiles, ImportReadsLinesByTheirShape) {
    // Either kind of quote may enclose a value, and a doubled quote inside stands for one: "Bo
    // ""B""" gives Bo "B". A comma as both delimiter and decimal separator works only because the
    // number is quoted: 7,"3,5" gives 7 and 3.5.
    struct {
        const char* Name;
        std::string Text;
        std::vector<Integer> Fields; // 0: an ignored column
        bool Names;
        char Delimiter, Separator;
        std::vector<std::string> Rows;
    } cases[] = {
        {"a line per record, last one without its line end",
         "1,'Ann',2.5,03/04/2001,True\r\n2,\"Bo \"\"B\"\"\",-1,31/12/1999,False",
         {tID, tName, tAmount, tBorn, tFlag},
         false, ',', '.',
         {"1|Ann|2.5|03/04/2001|T|-", "2|Bo \"B\"|-1|31/12/1999|F|-"}},
        {"a quoted value holds the delimiter", "1,'x,y',3\r\n", {tID, tName, tAmount}, false, ',', '.', {"1|x,y|3|-|-|-"}},
        {"two delimiters in a row keep the default; an empty line adds nothing",
         "1,,7\r\n\r\n2,Cy,8\r\n",
         {tID, tName, tAmount},
         false, ',', '.',
         {"1|nobody|7|-|-|-", "2|Cy|8|-|-|-"}},
        {"a first line of names in its own order", "Amount,ID\r\n4.5,9\r\n", {}, true, ',', '.', {"9|nobody|4.5|-|-|-"}},
        {"an ignored column", "5,skip me,Dee\r\n", {tID, 0, tName}, false, ',', '.', {"5|Dee|-|-|-|-"}},
        {"the decimal comma under another delimiter", "6;3,5\r\n", {tID, tAmount}, false, ';', ',', {"6|nobody|3.5|-|-|-"}},
        {"the decimal comma quoted under the comma", "7,\"3,5\"\r\n", {tID, tAmount}, false, ',', ',', {"7|nobody|3.5|-|-|-"}},
        {"a memo column is always null", "8,whatever text\r\n", {tID, tNote}, false, ',', '.', {"8|nobody|-|-|-|-"}},
        {"an empty file", "", {tID}, false, ',', '.', {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cursor->EmptyTable();
        progress.clear();
        // Done here and not by Fields, which takes an initializer list and so cannot be given the
        // vector of a case.
        std::vector<const TFieldDefinition*> fields;
        for (Integer p : c.Fields)
            fields.push_back(p == 0 ? nullptr : &cursor->GetFieldDefinitionByPos(p));
        // The result counts records and not lines: the case with an empty line between two records
        // gives 2.
        EXPECT_EQ(Import(c.Text, fields, c.Names, c.Delimiter, c.Separator), Integer(c.Rows.size()));
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(progress.back(), 100);
        // The final 100 must come exactly once, for the empty file as well.
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    }
}

TEST_F(TextFiles, ImportErrorsNameTheLineAndKeepWhatCameBefore) {
    // With 70000 characters in one value, the line cannot fit into the 65536 bytes of the window.
    const std::string longLine = "3," + std::string(70000, 'x') + "\r\n4,y\r\n";
    // Line is where the import stopped, counted from 1, and Kept is the number of records from the
    // lines before it. A null Message leaves the text unchecked. The text with the zero byte is
    // built with an explicit length of 8 and an appended character, as a plain literal would end
    // at the zero.
    struct {
        const char* Name;
        std::string Text;
        bool Names;
        Word Code;
        const char* Message; // the part after the table's name
        Integer Line;
        Integer Kept;
    } cases[] = {
        {"more values than fields", "1,a\r\n2,b,c\r\n", false, 11309, "Invalid number of fields in import data", 2, 1},
        {"a carriage return without its line feed", "1,a\r2,b\r\n", false, 11309,
         "Expected \n but instead found 2 in import data", 1, 0},
        {"an unclosed quote", "1,'ab\r\n", false, 11309, "Expected ' but instead found 'ab in import data", 1, 0},
        {"a value that does not convert", "1,a\r\nx,b\r\n", false, 11309, "Invalid expression x found  in import data", 2, 1},
        {"a line longer than the window", longLine, false, 11309, nullptr, 1, 0},
        {"a zero byte inside the file", std::string("1,a\r\n2,b", 8) + '\0' + "c\r\n", false, 11309, nullptr, 2, 1},
        {"a line feed alone", "1,a\n2,b\r\n", false, 11309, nullptr, 1, 0},
        {"a first line of names without names", "\r\n1,a\r\n", true, 11309, "No fields specified in import data", 1, 0},
        {"a name the table lacks", "ID,Colour\r\n", true, 9985, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cursor->EmptyTable();
        // When the first line gives the names, the field list is left empty; otherwise the columns
        // are ID and Name.
        const TCaughtError caught =
            Caught([&] { Import(c.Text, c.Names ? Fields({}) : Fields({tID, tName}), c.Names); });
        EXPECT_EQ(caught.Code, c.Code);
        if (c.Message) {
            EXPECT_NE(caught.Message.find(c.Message), AnsiString::npos) << caught.Message;
        }
        // The line is compared only for error 11309; the 0 listed with error 9985 is just a
        // filler.
        if (c.Code == 11309) {
            EXPECT_EQ(caught.Line, c.Line);
        }
        // The import is not undone on an error: a bad second line leaves the record of the first
        // one.
        EXPECT_EQ(cursor->GetRecordCount(), c.Kept);
    }
    // Neither a field list nor a line of names: this is an error and not an import of nothing.
    const TCaughtError none = Caught([&] { Import("1\r\n", {}); });
    EXPECT_EQ(none.Code, 11309);
    EXPECT_NE(none.Message.find("No fields specified in import data"), AnsiString::npos);
}

TEST_F(TextFiles, ExportWritesEachTypeInItsForm) {
    Add({1, "Ann \"the\" first", 3.5, 2, 1, 2024, true});
    Add({2, "", -0.25, 31, 12, 1999, false}); // an empty string is NULL
    // Name is quoted and its inner quotes are doubled. NULL values are written as nothing, so the
    // second line has two commas in a row, and each line ends with the comma before the empty
    // Note.
    EXPECT_EQ(Export(AllFields(), true), "ID,Name,Amount,Born,Flag,Note\r\n"
                                         "1,\"Ann \"\"the\"\" first\",3.5,02/01/2024,True,\r\n"
                                         "2,,-0.25,31/12/1999,False,\r\n");
    EXPECT_EQ(exported, 2);
    // The decimal comma needs quotes only when the delimiter is a comma too: the same amount is
    // 3,5 between semicolons and "3,5" between commas.
    EXPECT_EQ(Export(Fields({tID, tAmount}), false, ';', ','), "1;3,5\r\n2;-0,25\r\n");
    EXPECT_EQ(Export(Fields({tID, tAmount}), false, ',', ','), "1,\"3,5\"\r\n2,\"-0,25\"\r\n");
    // and the import reads the quoted number back
    cursor->EmptyTable();
    EXPECT_EQ(Import("1,\"3,5\"\r\n", Fields({tID, tAmount}), false, ',', ','), 1);
    EXPECT_EQ(Rows(), std::vector<std::string>{"1|nobody|3.5|-|-|-"});

    cursor->EmptyTable();
    // An empty table still gives the line of names, but that line does not count as an exported
    // record.
    EXPECT_EQ(Export(Fields({tName, tID}), true), "Name,ID\r\n");
    EXPECT_EQ(exported, 0);
}

TEST_F(TextFiles, ExportRefusesWhatCouldNotBeReadBack) {
    // The line break inside the value would split the record over two lines, which the line-based
    // import could not put together again. The error has to name the field.
    Add({1, "two\r\nlines", 1, 1, 1, 2000, false});
    const TCaughtError broken = Caught([&] { Export(AllFields()); });
    EXPECT_EQ(broken.Code, 11310);
    EXPECT_NE(broken.Message.find("Error exporting data value"), AnsiString::npos);
    EXPECT_EQ(broken.Field, "Name");
    const TCaughtError empty = Caught([&] { Export({}); });
    EXPECT_EQ(empty.Code, 11310);
    EXPECT_NE(empty.Message.find("No fields specified for export data"), AnsiString::npos);
}

TEST_F(TextFiles, PythonsCsvReadsTheExportAndWritesWhatTheImportReads) {
    // The names cover what a delimited file can get wrong: the delimiter, an apostrophe, double
    // quotes, bytes above 0x7F and leading blanks. The amounts add a negative number, fractions
    // and a large value.
    const std::vector<TThing> things = {
        {1, "Smith, Ann", 12.5, 1, 2, 1980, true},   {2, "O'Neil", -3, 28, 2, 2000, false},
        {3, "say \"hi\"", 0.125, 9, 11, 2011, true}, {4, "Zo\xEB \xC5se", 1e6, 1, 1, 1900, false},
        {5, "  padded", 7.75, 15, 6, 2023, true}};
    for (const TThing& t : things)
        Add(t);
    Export(AllFields());
    std::string rows;
    ASSERT_EQ(RunScript("text_csv.py", {"read", folder / "out.txt", ","}, &rows), 0) << rows;
    std::string expected;
    // The script prints each record as a JSON list of strings, for example ["1", "Smith, Ann",
    // "12.5", "01/02/1980", "True", ""]. The last, empty text is the NULL Note.
    for (const TThing& t : things)
        expected += "[" + Json(IntToStr(t.ID)) + ", " + Json(t.Name) + ", " + Json(FloatToStr(t.Amount)) + ", " +
                    Json(FormatDateTime("dd/mm/yyyy", EncodeDate(Word(t.Year), Word(t.Month), Word(t.Day)))) + ", " +
                    Json(t.Flag ? "True" : "False") + ", \"\"]\n";
    EXPECT_EQ(rows, expected);

    const std::vector<std::string> before = Rows();
    std::string json = "[";
    // The text starts with "[", so its size is above 1 from the second record on, and only then is
    // a comma needed. Here the ID, amount and flag are bare JSON values, not strings.
    for (const TThing& t : things)
        json += std::string(json.size() > 1 ? "," : "") + "[" + std::to_string(t.ID) + "," + Json(t.Name) + "," +
                std::string(FloatToStr(t.Amount)) + "," +
                Json(FormatDateTime("dd/mm/yyyy", EncodeDate(Word(t.Year), Word(t.Month), Word(t.Day)))) + "," +
                (t.Flag ? "true" : "false") + "]";
    WriteText(folder / "rows.json", json + "]");
    ASSERT_EQ(RunScript("text_csv.py", {"write", folder / "in.txt", ";", folder / "rows.json"}), 0);
    cursor->EmptyTable();
    // Called directly because the script has already written in.txt, which Import would overwrite.
    // Note is not among the columns, as rows.json does not hold it; it is NULL before and after,
    // so the rows can still match.
    EXPECT_EQ(cursor->ImportTable(folder / "in.txt", ';', Fields({tID, tName, tAmount, tBorn, tFlag}), "dd/mm/yyyy",
                                  "hh:nn:ss", '.', false),
              Integer(things.size()));
    EXPECT_EQ(Rows(), before);
}

// Lines of 38 bytes after a first line that puts the window's edge at each place of a line.
TEST_F(TextFiles, LinesAcrossTheWindowEdgeImportWhole) {
    // A line has its number in bytes 0 to 4, the comma at 5, the name in 6 to 35, "\r" at 36 and
    // "\n" at 37. So the edge falls between two lines, inside the number, before the comma, inside
    // the name, before the line end and between its two characters.
    for (Integer at : {0, 2, 5, 20, 36, 37}) {
        SCOPED_TRACE("edge at byte " + std::to_string(at) + " of a line");
        cursor->EmptyTable();
        // The first line is 38 + extra bytes long, and extra moves all later lines so that byte
        // 65536 falls at the wanted place. For at = 0, extra is 24: 65536 - 62 = 65474, which is
        // 1723 whole lines. It stays below 38, so the longer name still fits into 80 characters.
        const Integer extra = ((65536 - 38 - at) % 38 + 38) % 38;
        std::string text = "00000," + std::string(30 + std::size_t(extra), 'a') + "\r\n";
        Integer lines = 1;
        // Going up to 70000 bytes puts whole lines behind the window's edge as well. The count
        // starts at 1 because the first line is already there, and it doubles as the next ID.
        for (; text.size() < 70000; ++lines) {
            char line[40];
            std::snprintf(line, sizeof line, "%05d,%030d\r\n", lines, lines);
            text += line;
        }
        // Checks the arithmetic itself, so that a changed line format cannot quietly move the edge
        // to another place.
        EXPECT_EQ((65536 - (38 + extra)) % 38, at);
        EXPECT_EQ(Import(text, Fields({tID, tName})), lines);
        std::vector<std::string> rows = Rows();
        ASSERT_EQ(Integer(rows.size()), lines);
        // Starts at 1 because the first record has the name of 'a' characters. The ID loses its
        // leading zeros as a number while the name keeps them as text, so a byte lost or repeated
        // at the edge shows in the row.
        for (Integer i = 1; i < lines; ++i) {
            char row[60];
            std::snprintf(row, sizeof row, "%d|%030d|-|-|-|-", i, i);
            ASSERT_EQ(rows[std::size_t(i)], row);
        }
    }
}

} // namespace
