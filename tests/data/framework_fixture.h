#pragma once
// The program fixture with the table framework's neighbours recording into one call log, the record-key
// service open on the diary (whose Instructors table gives the tag), and the notes table at hand.

#include <algorithm>
#include <memory>

#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_settings.h"
#include "program_fixture.h"
#include "test_tables.h"

namespace data_test {

class TFrameworkTest : public TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        dm.Calls = &log.Calls;
        InstallDataNetNeighbour(&net);
        Switchboard = TSwitchboard{};
        instructors = std::make_unique<TTestInstructors>();
        ASSERT_TRUE(instructors->CreateTableFile()) << LastJixError;
        instructors->CloseTable();
        Druid = new TDruid();
        ASSERT_TRUE(Druid->OpenCounterFile()) << LastJixError;
    }
    void TearDown() override {
        tables.clear();
        instructors.reset();
        Switchboard = TSwitchboard{};
        RemSave = TRemSave{};
        TDataTest::TearDown();
    }

    // A notes table on the diary, created and opened through the framework.
    TTestNotes& Notes(char lockKind = 'M') {
        auto table = std::make_unique<TTestNotes>(&log, lockKind);
        TTestNotes& notes = *table;
        tables.push_back(std::move(table));
        EXPECT_TRUE(notes.Open(true, "")) << LastJixError;
        return notes;
    }
    // Creates the notes table's file on the diary (as a new diary does), without opening it.
    void CreateNotesFile() {
        TTestNotes maker;
        ASSERT_TRUE(maker.CreateTableFile()) << LastJixError;
        maker.CloseTable();
    }
    // Appends a note with a title and notes text and posts it; its SID.
    static AnsiString AddNote(TTestNotes& notes, const AnsiString& title, const AnsiString& text = "") {
        AnsiString sid;
        EXPECT_NE(notes.AppendWithID(sid, true), 0) << LastJixError;
        notes.Title->SetAsString(title);
        if (!text.empty()) notes.MemoField->SetAsString(text);
        EXPECT_TRUE(notes.Post(true)) << LastJixError;
        return sid;
    }
    static int Count(TDataSet* dataSet) {
        int n = 0;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) ++n;
        return n;
    }
    // The calls logged since the last Clear that are in the wanted set, in their order.
    std::vector<std::string> Logged() const { return log.Calls; }

    TCallLog log;
    TRecordingNet net{&log};
    std::unique_ptr<TTestInstructors> instructors;
    std::vector<std::unique_ptr<TKernelTable>> tables;
};

} // namespace data_test
