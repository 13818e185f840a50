// Names and literal texts of a table's structure are judged alike when the table is created, when the
// headers of a file that carries them are checked, and when they are repaired.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cursor_support.h"
#include "engine/storage/open_table.h"

using namespace cursor_test;

namespace {

enum TPart { pFieldName, pIndexName, pDefault, pMinimum, pMaximum };

struct TRuleCase {
    TPart Part;
    Byte Type;
    const char* Text;
    // The creation's error, 0 when the text is accepted.
    Word CreateCode;
    // What verifying the header of a file carrying the text reports (nothing when it is accepted).
    const char* Finding;
};

const TRuleCase RuleCases[] = {
    {pFieldName, ntInteger, "_Under", 0, ""},
    {pFieldName, ntInteger, "\x80x", 0, ""},
    {pFieldName, ntInteger, "\xFEx", 0, ""},
    {pFieldName, ntInteger, "\xFFx", VANTOR_INVALIDFIELDNAME,
     "Invalid field name (first character) for field \xFFx in table header"},
    {pFieldName, ntInteger, "1st", VANTOR_INVALIDFIELDNAME,
     "Invalid field name (first character) for field 1st in table header"},
    {pIndexName, ntInteger, "_idx", 0, ""},
    {pIndexName, ntInteger, "\x80idx", 0, ""},
    {pIndexName, ntInteger, "\xFFidx", VANTOR_INVALIDINDEXNAME, "Invalid index name for index \xFFidx"},
    {pIndexName, ntInteger, "9idx", VANTOR_INVALIDINDEXNAME, "Invalid index name for index 9idx"},
    {pDefault, ntInteger, "-2147483648", 0, ""},
    {pDefault, ntInteger, "$FFFFFFFF", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid default value for field F in table header"},
    {pMinimum, ntInteger, "0x80000000", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid minimum value for field F in table header"},
    {pMaximum, ntInteger, "2147483648", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid maximum value for field F in table header"},
    {pDefault, ntLargeInt, "9223372036854775807", 0, ""},
    {pDefault, ntLargeInt, "$FFFFFFFFFFFFFFFF", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid default value for field F in table header"},
    {pDefault, ntFloat, "1.5", 0, ""},
    {pDefault, ntFloat, "abc", VANTOR_INVALIDVCHKSTRUCT, "Invalid default value for field F in table header"},
    {pMinimum, ntSmallInt, "-40000", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid minimum value for field F in table header"},
    {pMaximum, ntWord, "-1", VANTOR_INVALIDVCHKSTRUCT, "Invalid maximum value for field F in table header"},
    {pDefault, ntDate, "2024-02-30", VANTOR_INVALIDVCHKSTRUCT,
     "Invalid default value for field F in table header"},
    {pDefault, ntBoolean, "TRUE", 0, ""},
};

// The structure of one case: field F of the case's type and an index over it, with the case's text in
// its place (or, for the file, a sound text of the same kind that the file is then given).
TTableStructure CaseStructure(const TRuleCase& c, bool sound) {
    const AnsiString text = sound ? AnsiString(c.Part == pFieldName   ? "F"
                                               : c.Part == pIndexName ? "ByF"
                                                                      : "")
                                  : AnsiString(c.Text);
    TTableStructure structure;
    structure.IndexPageSize = 1024;
    TFieldDefinition field = MakeFieldDefinition(1, c.Part == pFieldName ? text : "F", c.Type);
    if (c.Part == pDefault) field.SetDefaultValueText(text);
    if (c.Part == pMinimum) field.SetMinValueText(text);
    if (c.Part == pMaximum) field.SetMaxValueText(text);
    structure.Fields = {field};
    structure.Indexes.resize(2);
    structure.Indexes[1].SetName(c.Part == pIndexName ? text : "ByF");
    structure.Indexes[1].KeyFields[0] = 1;
    return structure;
}

// Writes the case's text into the definition it belongs to in the table's files.
void CarryText(const std::string& folder, const TRuleCase& c) {
    const bool index = c.Part == pIndexName;
    const std::string name = folder + (index ? "rules.idx" : "rules.dat");
    const long at = index ? IndexHeaderSize + IndexDefinitionSize : DataHeaderSize;
    std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
    if (index) {
        TIndexDefinition d;
        file.seekg(at);
        file.read(reinterpret_cast<char*>(&d), sizeof d);
        d.SetName(c.Text);
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(&d), sizeof d);
        return;
    }
    TFieldDefinition d;
    file.seekg(at);
    file.read(reinterpret_cast<char*>(&d), sizeof d);
    if (c.Part == pFieldName) d.SetName(c.Text);
    if (c.Part == pDefault) d.SetDefaultValueText(c.Text);
    if (c.Part == pMinimum) d.SetMinValueText(c.Text);
    if (c.Part == pMaximum) d.SetMaxValueText(c.Text);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(&d), sizeof d);
}

TEST(HeaderRules, CreationCheckAndRepairAgree) {
    TTempFolder folder;
    TDatabaseUse use(folder.Path());
    TDataCursor& creator = use.NewCursor("rules", true);
    for (const TRuleCase& c : RuleCases) {
        TTableStructure asGiven = CaseStructure(c, false);
        EXPECT_EQ(CodeOf([&] { creator.CreateTable(asGiven, true, false); }), c.CreateCode) << c.Text;

        TTableStructure sound = CaseStructure(c, true);
        creator.CreateTable(sound, true, false);
        CarryText(folder.Path(), c);
        const bool accepted = c.CreateCode == 0;
        auto table = std::make_unique<TDataTable>(nullptr, folder.Path(), "Main", "rules", true);
        EXPECT_EQ(CodeOf([&] { table->OpenTable(false, true); }), accepted ? 0 : VANTOR_HEADERCORRUPT)
            << c.Text;
        table = std::make_unique<TDataTable>(nullptr, folder.Path(), "Main", "rules", true);
        table->OpenTable(false, false, true);
        std::vector<AnsiString> findings;
        auto log = [&](const AnsiString& text) { findings.push_back(text); };
        bool dataOk = false, indexOk = false, blobOk = false;
        table->RepairHeaders(log, true, dataOk, indexOk, blobOk);
        EXPECT_EQ(dataOk && indexOk, accepted) << c.Text;
        EXPECT_EQ(findings, accepted ? std::vector<AnsiString>{} : std::vector<AnsiString>{c.Finding})
            << c.Text;
        if (accepted) continue;
        // The repair mends the text, after which the headers check as sound.
        table->RepairHeaders(nullptr, false, dataOk, indexOk, blobOk);
        table->FlushBuffers(false, true, true, true);
        table->CloseTable();
        table = std::make_unique<TDataTable>(nullptr, folder.Path(), "Main", "rules", true);
        EXPECT_EQ(CodeOf([&] { table->OpenTable(false, true); }), 0) << c.Text;
    }
}

} // namespace
