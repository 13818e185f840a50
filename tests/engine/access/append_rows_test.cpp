// Filling a table through the dataset's kept rows (BeginAppendRows, KeepAppendRow, EndAppendRows): the
// table ends as posting the same records one at a time leaves it, in a transaction or not, across more
// records than one batch holds; a record the checks refuse, or a key met twice, stops the fill where a
// post would, with the records before it stored.

#include <functional>
#include <tuple>

#include "access_support.h"
#include "engine/access/vantor_engine.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

class AppendRows : public TAccessTest {
protected:
    // Number (auto-increment), Day, Name, Note; the primary index on Day and Number, one on Name and
    // Number.
    TVANTORTable& OpenFlow(const AnsiString& name) {
        CreateTable(name, MakeStructure({{"Number", ntInteger, 0, sbAutoInc},
                                         {"Day", ntInteger},
                                         {"Name", ntString, 20},
                                         {"Note", ntString, 30}},
                                        {{"", {2, 1}, false, true}, {"ByName", {3, 1}, true}}));
        TVANTORTable& table = NewTable(name);
        table.Open();
        // A new record's note is set when the record starts, as a default.
        table.OnNewRecord = [](TDataSet* ds) { ds->FieldByName("Note")->SetAsString("new"); };
        return table;
    }
    static void SetRow(TVANTORTable& t, int i) {
        t.FieldByName("Day")->SetAsInteger((i * 37) % 101);
        if (i % 5 != 0) t.FieldByName("Name")->SetAsString("name" + IntToStr(i % 13));
        if (i % 7 == 0) t.FieldByName("Note")->SetAsString("row " + IntToStr(i));
    }
    using TRow = std::tuple<int, int, AnsiString, AnsiString, bool>; // Number, Day, Name, Note, Name null
    static std::vector<TRow> Rows(TVANTORTable& t, const AnsiString& index) {
        t.SetIndexName(index);
        std::vector<TRow> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.emplace_back(t.FieldByName("Number")->AsInteger(), t.FieldByName("Day")->AsInteger(),
                              t.FieldByName("Name")->AsString(), t.FieldByName("Note")->AsString(),
                              t.FieldByName("Name")->IsNull());
        return rows;
    }
};

TEST_F(AppendRows, KeptRowsEndAsRowsPostedOneAtATime) {
    constexpr int Count = 9000; // more than two batches
    for (bool transaction : {true, false}) {
        SCOPED_TRACE(transaction);
        const AnsiString suffix = transaction ? "t" : "n";
        TVANTORTable& posted = OpenFlow("posted" + suffix);
        TVANTORTable& kept = OpenFlow("kept" + suffix);
        if (transaction) database->StartTransaction();
        for (int i = 0; i < Count; ++i) {
            posted.Append();
            SetRow(posted, i);
            posted.Post();
        }
        kept.BeginAppendRows();
        EXPECT_EQ(kept.State(), dsInsert);
        for (int i = 0; i < Count; ++i) {
            SetRow(kept, i);
            kept.KeepAppendRow();
            EXPECT_EQ(kept.State(), dsInsert);
        }
        kept.EndAppendRows();
        if (transaction) database->Commit();
        EXPECT_EQ(kept.State(), dsBrowse);
        // Both stand on the last record made.
        EXPECT_EQ(kept.FieldByName("Number")->AsInteger(), Count);
        EXPECT_EQ(posted.FieldByName("Number")->AsInteger(), Count);
        EXPECT_EQ(kept.RecordCount(), Count);
        for (const char* index : {"", "ByName"})
            EXPECT_EQ(Rows(kept, index), Rows(posted, index)) << index;
        EXPECT_TRUE(kept.Handle()->VerifyIndexes());
        // The table goes on numbering after them.
        kept.Append();
        kept.FieldByName("Day")->SetAsInteger(1);
        kept.Post();
        EXPECT_EQ(kept.FieldByName("Number")->AsInteger(), Count + 1);
    }
}

TEST_F(AppendRows, AFillStopsWhereAPostWouldWithTheRowsBeforeStored) {
    // A required field left empty: refused at the row, the dataset still inserting; the rows kept before
    // it are written when the fill ends.
    TVANTORTable& t = OpenFlow("required");
    t.FieldByName("Day")->SetRequired(true);
    database->StartTransaction();
    t.BeginAppendRows();
    for (int i = 0; i < 3; ++i) {
        SetRow(t, i + 1);
        t.KeepAppendRow();
    }
    EXPECT_EQ(ErrorText([&] { t.KeepAppendRow(); }), "Field 'Day' must have a value");
    EXPECT_EQ(t.State(), dsInsert);
    t.EndAppendRows();
    database->Commit();
    EXPECT_EQ(t.RecordCount(), 3);

    // A key met twice (the primary index is on Day and Number, and Number given twice): the fill's end
    // raises the key violation; the rows before the second one are stored, as posts store them.
    TVANTORTable& twice = OpenFlow("twice");
    TVANTORTable& posted = OpenFlow("twiceposted");
    auto fill = [](TVANTORTable& table, bool keep) {
        const int numbers[] = {0, 0, 50, 0, 50, 0};
        if (keep) table.BeginAppendRows();
        for (int number : numbers) {
            if (!keep) table.Append();
            table.FieldByName("Day")->SetAsInteger(4);
            if (number) table.FieldByName("Number")->SetAsInteger(number);
            if (keep)
                table.KeepAppendRow();
            else
                table.Post();
        }
        if (keep) table.EndAppendRows();
    };
    database->StartTransaction();
    const Word postedCode = EngineCode([&] { fill(posted, false); });
    if (posted.State() == dsInsert) posted.Cancel();
    const Word keptCode = EngineCode([&] { fill(twice, true); });
    database->Commit();
    EXPECT_EQ(postedCode, VANTOR_KEYVIOL);
    EXPECT_EQ(keptCode, VANTOR_KEYVIOL);
    EXPECT_EQ(twice.State(), dsBrowse);
    EXPECT_EQ(Rows(twice, ""), Rows(posted, ""));
    EXPECT_EQ(twice.RecordCount(), 4);
}

// An assigned trigger sees every kept record, as it sees every post, and may change it.
TEST_F(AppendRows, AnAssignedTriggerSeesEveryKeptRow) {
    TVANTOREngine* engine = Engine();
    int calls = 0;
    engine->BeforeInsertTrigger = [&](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString&,
                                      TVANTORRecord* record) {
        ++calls;
        record->SetFieldValue("Note", Variant(AnsiString("seen")));
    };
    TVANTORTable& t = OpenFlow("hooked");
    try {
        database->StartTransaction();
        t.BeginAppendRows();
        for (int i = 0; i < 20; ++i) {
            SetRow(t, i);
            t.KeepAppendRow();
        }
        t.EndAppendRows();
        database->Commit();
    } catch (...) {
        engine->BeforeInsertTrigger = nullptr;
        throw;
    }
    engine->BeforeInsertTrigger = nullptr;
    EXPECT_EQ(calls, 20);
    for (const TRow& row : Rows(t, "")) EXPECT_EQ(std::get<3>(row), "seen");
}

} // namespace
