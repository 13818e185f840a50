#pragma once
// Test support for the data-access components: the global engine set up once with short lock waits, a
// database component on a temporary folder per test, and tables created through the engine cursor.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/cursor/data_cursor.h"
#include "support/temp_folder.h"

namespace access_test {

using TTempFolder = test_support::TTempFolder;

// Short lock waits so that refused locks fail fast; set before the engine first starts.
inline void ConfigureEngine() {
    TVANTOREngine* engine = Engine();
    if (engine->Active()) return;
    engine->SetTableReadLockRetryCount(200);
    engine->SetTableWriteLockRetryCount(200);
    engine->SetTableTransLockRetryCount(200);
    engine->SetTableReadLockWaitTime(1);
    engine->SetTableWriteLockWaitTime(1);
    engine->SetTableTransLockWaitTime(1);
    Session()->SetLockRetryCount(2);
    Session()->SetLockWaitTime(5);
}

// A field of a table made for a test.
struct TFieldLayout {
    const char* Name;
    Byte Type;
    Word Size = 0;
    Byte SubType = 0;
    Byte Decimals = 0;
};

// An index: name (empty for the primary), key field numbers, flags.
struct TIndexLayout {
    const char* Name;
    std::vector<Word> Fields;
    bool CaseInsensitive = false;
    bool Unique = false;
    bool Descending = false;
};

// The message of what the action raises; "(no error)" when it raises nothing.
inline AnsiString ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

// The engine error code the action raises; 0 when it raises none.
inline Word EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVANTOREngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

inline TTableStructure MakeStructure(const std::vector<TFieldLayout>& fields, const std::vector<TIndexLayout>& indexes) {
    TTableStructure structure;
    Word number = 0;
    for (const TFieldLayout& f : fields)
        structure.Fields.push_back(MakeFieldDefinition(++number, f.Name, f.Type, f.SubType, f.Size, f.Decimals));
    for (const TIndexLayout& wanted : indexes) {
        TIndexDefinition index{};
        index.SetName(wanted.Name);
        for (std::size_t i = 0; i < wanted.Fields.size(); ++i)
            index.KeyFields[i] = wanted.Fields[i];
        index.FieldCount = Byte(wanted.Fields.size());
        index.CaseInsensitive = wanted.CaseInsensitive;
        index.Unique = wanted.Unique;
        index.Descending = wanted.Descending;
        structure.Indexes.push_back(index);
    }
    return structure;
}

// The people table: ID (unique primary index), Name (case-insensitive index "ByName"), Amount, Born.
inline TTableStructure PeopleStructure() {
    return MakeStructure({{"ID", ntInteger}, {"Name", ntString, 40}, {"Amount", ntFloat}, {"Born", ntDate}},
                         {{"", {1}, false, true}, {"ByName", {2}, true}});
}

class TAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ConfigureEngine(); }

    void SetUp() override {
        static int counter = 0;
        database = std::make_unique<TVANTORDatabase>();
        database->SetDatabaseName("Test" + std::to_string(++counter));
        database->SetDirectory(folder.Path());
        database->Open();
    }
    void TearDown() override {
        tables.clear();
        database.reset();
    }

    void CreateTable(const AnsiString& name, TTableStructure structure) {
        TDataCursor cursor(*database->Handle());
        cursor.SetTableName(name);
        cursor.Exclusive = true;
        cursor.CreateTable(structure, false, false);
    }

    // A closed table component on the test's database.
    TVANTORTable& NewTable(const AnsiString& name) {
        auto table = std::make_unique<TVANTORTable>();
        table->SetDatabaseName(database->DatabaseName());
        table->SetTableName(name);
        tables.push_back(std::move(table));
        return *tables.back();
    }

    TVANTORTable& OpenPeople(const AnsiString& name = "people") {
        CreateTable(name, PeopleStructure());
        TVANTORTable& table = NewTable(name);
        table.Open();
        return table;
    }

    static void AddPerson(TVANTORTable& table, int id, const AnsiString& name, double amount) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(name);
        table.FieldByName("Amount")->SetAsFloat(amount);
        table.Post();
    }

    // The IDs of the visible records in order, from the first.
    static std::vector<int> IDs(TVANTORTable& table) {
        std::vector<int> ids;
        table.First();
        while (!table.Eof()) {
            ids.push_back(table.FieldByName("ID")->AsInteger());
            table.Next();
        }
        return ids;
    }

    TTempFolder folder;
    std::unique_ptr<TVANTORDatabase> database;
    std::vector<std::unique_ptr<TVANTORTable>> tables;
};

// An integer field's values over a grid's window, its first row first, the window's active row left
// as it was; `check`, where given, sees each row's value while that row is the dataset's active record.
inline std::vector<int> WindowValues(TDataLink& grid, TDataSet& data, const AnsiString& field = "ID",
                                     const std::function<void(int)>& check = nullptr) {
    std::vector<int> values;
    const int saved = grid.ActiveRecord();
    for (int row = 0; row < grid.RecordCount(); ++row) {
        grid.SetActiveRecord(row);
        values.push_back(data.FieldByName(field)->AsInteger());
        if (check) check(values.back());
    }
    grid.SetActiveRecord(saved);
    return values;
}

} // namespace access_test
