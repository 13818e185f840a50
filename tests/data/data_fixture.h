#pragma once
// A program home and an engine database folder of their own for each test, British formats, and the
// message boxes recorded and answered from a script (Cancel when the script runs out). Tables are made
// through the table component's definitions, the way the table classes make theirs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "engine/access/access_support.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "platform/rtl/format_settings.h"
#include "support/temp_folder.h"

class DataTest : public ::testing::Test {
protected:
    // Short lock waits, so that refused locks fail fast.
    static void SetUpTestSuite() { access_test::ConfigureEngine(); }

    void SetUp() override {
        setenv("TARVELIX_HOME", home.Path().c_str(), 1);
        savedFormats = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
        Global = TGlobal{};
        InitUtilities(false);
        ClearMessageHooks();
        auto record = [this](const char* kind) {
            return [this, kind](const AnsiString& text) { boxes.push_back(AnsiString(kind) + ":" + text); };
        };
        auto answer = [this](const char* kind) {
            return [this, kind](const AnsiString& text) {
                boxes.push_back(AnsiString(kind) + ":" + text);
                if (answers.empty()) return false;
                const bool ok = answers.front();
                answers.pop_front();
                return ok;
            };
        };
        OnInform = record("Inform");
        OnExclaim = record("Exclaim");
        OnErrorMsg = record("ErrorMsg");
        OnStopMsg = record("StopMsg");
        OnErrorOC = answer("ErrorOC");
        OnWarning = answer("Warning");
        LastJixError.clear();

        static int counter = 0;
        database = std::make_unique<TVANTORDatabase>();
        database->SetDatabaseName("DataTest" + std::to_string(++counter));
        database->SetDirectory(folder.Path());
        database->Open();
    }

    void TearDown() override {
        tables.clear();
        database.reset();
        DatShutdown();
        DoneUtilities();
        ClearMessageHooks();
        FormatSettings() = savedFormats;
        Global = TGlobal{};
        unsetenv("TARVELIX_HOME");
    }

    // A closed table component of the given class on the test's database.
    template <class T = TVANTORTable> T& NewTable(const AnsiString& name) {
        auto table = std::make_unique<T>();
        table->SetName(AnsiString("Tb") + name);
        table->SetDatabaseName(database->DatabaseName());
        table->SetTableName(name);
        T& result = *table;
        tables.push_back(std::move(table));
        return result;
    }

    // The list table of the row tests: SID (string 29, unique primary index unless unkeyed), Counter, Name,
    // Minutes, Fee.
    template <class T = TVANTORTable>
    T& MakeList(const AnsiString& name, std::vector<std::string> names, bool keyed = true) {
        T& table = NewTable<T>(name);
        table.FieldDefs().Add("SID", ftString, 29);
        table.FieldDefs().Add("Counter", ftInteger);
        table.FieldDefs().Add("Name", ftString, 40);
        table.FieldDefs().Add("Minutes", ftSmallint);
        table.FieldDefs().Add("Fee", ftCurrency);
        if (keyed) table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
        table.CreateTable(0, 4, 2);
        table.Open();
        int n = 0;
        for (const std::string& person : names) {
            ++n;
            table.Append();
            table.FieldByName("SID")->SetAsString("K" + std::to_string(n));
            table.FieldByName("Counter")->SetAsInteger(n);
            table.FieldByName("Name")->SetAsString(person);
            table.FieldByName("Minutes")->SetAsInteger(n * 10);
            table.FieldByName("Fee")->SetAsFloat(n * 1.5);
            table.Post();
        }
        table.First();
        return table;
    }

    // The values of one field in the dataset's order, from the first record.
    static std::vector<std::string> Column(TDataSet& ds, const AnsiString& field) {
        std::vector<std::string> values;
        const TBookmark here = ds.GetBookmark();
        ds.First();
        while (!ds.Eof()) {
            values.push_back(ds.FieldByName(field)->AsString());
            ds.Next();
        }
        if (!here.empty()) ds.GotoBookmark(here);
        return values;
    }

    test_support::TTempFolder home{"tarvelix-data-home"};
    test_support::TTempFolder folder{"tarvelix-data-db"};
    std::unique_ptr<TVANTORDatabase> database;
    std::vector<std::unique_ptr<TDataSet>> tables;
    std::vector<AnsiString> boxes;
    std::deque<bool> answers;
    TFormatSettings savedFormats;
};
