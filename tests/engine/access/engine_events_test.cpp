// The engine component's trigger and error events: a before-trigger changes the record written, handlers
// see the table and components over the writing session and database, an ordinary exception of a handler
// fails the write with the trigger error naming the table, and the error events choose what follows a
// failed write.

#include "access_support.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"

using namespace access_test;

namespace {

class EngineEvents : public TAccessTest {
protected:
    void TearDown() override {
        TVANTOREngine* engine = Engine();
        for (TVANTOREngine::TTriggerEvent* event :
             {&engine->BeforeInsertTrigger, &engine->AfterInsertTrigger, &engine->BeforeUpdateTrigger,
              &engine->AfterUpdateTrigger, &engine->BeforeDeleteTrigger, &engine->AfterDeleteTrigger})
            *event = nullptr;
        engine->OnInsertError = nullptr;
        engine->OnUpdateError = nullptr;
        engine->OnDeleteError = nullptr;
        TAccessTest::TearDown();
    }

    void AddPerson(TVANTORTable& table, Integer id, const AnsiString& name) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
        table.FieldByName("Name")->SetAsString(name);
        table.Post();
    }
};

TEST_F(EngineEvents, TriggersSeeEveryWriteAndABeforeTriggerChangesTheRecord) {
    TVANTOREngine* engine = Engine();
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        return [&, what](TObject*, TVANTORSession* session, TVANTORDatabase* database, const AnsiString& table,
                         TVANTORRecord* record) {
            EXPECT_NE(session, nullptr);
            EXPECT_EQ(database ? database->Handle() : nullptr, this->database->Handle());
            Variant name = record->GetFieldValue("Name");
            seen.push_back(std::string(what) + " " + std::string(table) + " " +
                           (name.IsClear() ? std::string("(none)") : std::string(name.AsString())));
        };
    };
    engine->BeforeInsertTrigger = [&](TObject* sender, TVANTORSession* session, TVANTORDatabase* database,
                                      const AnsiString& table, TVANTORRecord* record) {
        note("before insert")(sender, session, database, table, record);
        record->SetFieldValue("Name", Variant(AnsiString("Mrs ") + record->GetFieldValue("Name").AsString()));
    };
    engine->AfterInsertTrigger = note("after insert");
    engine->BeforeUpdateTrigger = note("before update");
    engine->AfterUpdateTrigger = note("after update");
    engine->BeforeDeleteTrigger = note("before delete");
    engine->AfterDeleteTrigger = note("after delete");
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "Ada");
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Mrs Ada");
    people.Edit();
    people.FieldByName("Amount")->SetAsFloat(2.5);
    people.Post();
    people.Delete();
    // After a delete only the record's number is left of it.
    const std::vector<std::string> expected = {
        "before insert people Ada",         "after insert people Mrs Ada", "before update people Mrs Ada",
        "after update people Mrs Ada",      "before delete people Mrs Ada", "after delete people (none)"};
    EXPECT_EQ(seen, expected);
}

TEST_F(EngineEvents, AnOrdinaryExceptionOfATriggerFailsTheWriteNamingTheTable) {
    TVANTOREngine* engine = Engine();
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "Ada");
    engine->BeforeUpdateTrigger = [](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString&, TVANTORRecord*) {
        throw std::runtime_error("no changes today");
    };
    people.Edit();
    people.FieldByName("Name")->SetAsString("Bea");
    Word code = EngineCode([&] { people.Post(); });
    EXPECT_EQ(code, 11314);
    std::string text(ErrorText([&] { people.Post(); }));
    EXPECT_NE(text.find("people"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - std::string("no changes today").size()), "no changes today");
    people.Cancel();
    engine->BeforeUpdateTrigger = nullptr;
    people.Refresh();
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Ada");
}

TEST_F(EngineEvents, ErrorEventsChooseWhatFollowsAFailedWrite) {
    TVANTOREngine* engine = Engine();
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "Ada");
    // Without an error event the duplicate key fails the insert.
    EXPECT_NE(EngineCode([&] { AddPerson(people, 1, "Twin"); }), 0);
    people.Cancel();
    // Retry with the record changed by the handler: the insert goes through under a new key.
    int calls = 0;
    engine->OnInsertError = [&](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString& table,
                                TVANTORRecord* record, const std::exception&, TDataAction& action) {
        ++calls;
        EXPECT_EQ(table, "people");
        record->SetFieldValue("ID", Variant(2));
        action = daRetry;
    };
    AddPerson(people, 1, "Twin");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(people.RecordCount(), 2);
    // Fail passes the write's own error on.
    engine->OnInsertError = [&](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString&, TVANTORRecord*,
                                const std::exception&, TDataAction& action) { action = daFail; };
    EXPECT_NE(EngineCode([&] { AddPerson(people, 1, "Again"); }), 0);
    people.Cancel();
    EXPECT_EQ(people.RecordCount(), 2);
}

} // namespace
