// The engine component's events: a before-trigger changes the record written, handlers see the table and
// components over the writing session and database, an ordinary exception of a handler fails the write
// with the trigger error naming the table, and the error events choose what follows a failed write; the
// cipher, compression and full-text filter events serve the core while they are assigned.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <zlib.h>

#include "access_support.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "engine/sql/query_statement.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

// Assigns handlers to the engine that Engine() returns, provokes them through table writes or
// direct calls, and checks both what they received and what their changes did to the stored data.
// Many handlers capture a test's local variables by reference, so they must not outlive the test;
// TearDown therefore empties the events before the base class cleans up. The service events are
// cleared by a function of their own, because the cipher test also needs to drop them halfway and
// go on with the core's own services.
class EngineEvents : public TAccessTest {
protected:
    void TearDown() override {
        TVANTOREngine* engine = Engine();
        // The six trigger events share one type, so a loop over their addresses can empty them. A
        // new trigger event has to be added to this list, or its handler would stay on the engine
        // after the test.
        for (TVANTOREngine::TTriggerEvent* event :
             {&engine->BeforeInsertTrigger, &engine->AfterInsertTrigger, &engine->BeforeUpdateTrigger,
              &engine->AfterUpdateTrigger, &engine->BeforeDeleteTrigger, &engine->AfterDeleteTrigger})
            *event = nullptr;
        engine->OnInsertError = nullptr;
        engine->OnUpdateError = nullptr;
        engine->OnDeleteError = nullptr;
        ClearServiceEvents();
        // The base class goes last, so nothing it does while cleaning up can run a handler whose
        // captured variables are gone.
        TAccessTest::TearDown();
    }

    static void ClearServiceEvents() {
        TVANTOREngine* engine = Engine();
        engine->SetOnCryptoInit({});
        engine->SetOnEncryptBlock({});
        engine->SetOnDecryptBlock({});
        engine->SetOnCryptoReset({});
        engine->SetOnCompress({});
        engine->SetOnDecompress({});
        engine->SetOnTextIndexFilter({});
        engine->SetOnTextIndexTokenFilter({});
    }

    // When Post throws, the exception leaves this function with the new record still pending, so
    // callers that expect a failure call Cancel afterwards.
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
    // Builds a handler for one event. The label is captured by value because the parameter no
    // longer exists when the handler runs, while the log is captured by reference so that the six
    // events write into one list in order.
    auto note = [&](const char* what) {
        return [&, what](TObject*, TVANTORSession* session, TVANTORDatabase* database, const AnsiString& table,
                         TVANTORRecord* record) {
            EXPECT_NE(session, nullptr);
            // The handler's parameter hides the fixture's member of the same name, hence the
            // explicit this. Handles are compared rather than components, so the component passed
            // in may be a different object over the same database.
            EXPECT_EQ(database ? database->Handle() : nullptr, this->database->Handle());
            // The after-delete handler receives a record without a name, so IsClear is asked
            // before the value is read as a string.
            Variant name = record->GetFieldValue("Name");
            seen.push_back(std::string(what) + " " + std::string(table) + " " +
                           (name.IsClear() ? std::string("(none)") : std::string(name.AsString())));
        };
    };
    // The entry is logged before the name is changed, so the log shows "Ada" here and "Mrs Ada"
    // from the after-insert trigger on.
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
    // Only Amount changes, and the prefix is added by the insert trigger alone, so the name stays
    // "Mrs Ada" through the update and is not prefixed twice.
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
    // The row is added before the trigger is assigned, so there is a stored record to return to.
    AddPerson(people, 1, "Ada");
    engine->BeforeUpdateTrigger = [](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString&, TVANTORRecord*) {
        throw std::runtime_error("no changes today");
    };
    people.Edit();
    people.FieldByName("Name")->SetAsString("Bea");
    // A failed Post leaves the edit pending, so the same write can be tried twice: once for the
    // code and once for the text.
    Word code = EngineCode([&] { people.Post(); });
    EXPECT_EQ(code, 11314);
    std::string text(ErrorText([&] { people.Post(); }));
    EXPECT_NE(text.find("people"), std::string::npos);
    // The handler's own message must be the end of the text, so as many characters are cut from
    // the back as it has, which is 16.
    EXPECT_EQ(text.substr(text.size() - std::string("no changes today").size()), "no changes today");
    // Cancel drops the pending edit, and Refresh then reads the record again, so "Ada" is the
    // stored name and not a leftover of the buffer.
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
        // The key must change before the retry, because a second attempt with ID 1 would meet the
        // same duplicate. With ID 2 the write succeeds, so the handler is called exactly once.
        record->SetFieldValue("ID", Variant(2));
        action = daRetry;
    };
    AddPerson(people, 1, "Twin");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(people.RecordCount(), 2);
    // Fail passes the write's own error on.
    engine->OnInsertError = [&](TObject*, TVANTORSession*, TVANTORDatabase*, const AnsiString&, TVANTORRecord*,
                                const std::exception&, TDataAction& action) { action = daFail; };
    // The retry handler has been replaced, so key 1 fails again; the record count must stay at 2.
    EXPECT_NE(EngineCode([&] { AddPerson(people, 1, "Again"); }), 0);
    people.Cancel();
    EXPECT_EQ(people.RecordCount(), 2);
}

// The cipher, compression and full-text filter events serve the core while they are assigned: an
// encrypted table with a compressed memo and a full-text index is written and read through them, and
// clearing them gives the core its own services back.
TEST_F(EngineEvents, CipherCompressionAndTextFilterEventsServeTheCore) {
    TVANTOREngine* engine = Engine();
    // Reading a label that was never counted yields 0, so a service that did not run shows up as a
    // failed comparison below.
    std::map<std::string, int> calls;
    constexpr Byte mask = 0x5A;
    engine->SetOnCryptoInit([&](TObject* sender, const void*, Integer keyLength, std::vector<Byte>& state) {
        ++calls["init"];
        EXPECT_EQ(sender, engine);
        EXPECT_GT(keyLength, 0);
        // The state is whatever bytes the handler leaves here; the block and reset handlers get it
        // back as their data pointer, so this one byte is the whole key schedule.
        state = {mask};
    });
    // XOR with the same byte undoes itself, so one function serves both directions: 'P' is 0x50,
    // becomes 0x0A under the mask 0x5A, and turns back into 0x50. A block is 8 bytes.
    auto flip = [&](const char* what) {
        return [&, what](TObject*, void* data, void* block) {
            ++calls[what];
            for (int i = 0; i < 8; ++i)
                static_cast<Byte*>(block)[i] ^= *static_cast<Byte*>(data);
        };
    };
    engine->SetOnEncryptBlock(flip("encrypt"));
    engine->SetOnDecryptBlock(flip("decrypt"));
    engine->SetOnCryptoReset([&](TObject*, void* data) {
        ++calls["reset"];
        EXPECT_EQ(*static_cast<Byte*>(data), mask);
    });
    // The "compression" writes the bytes backwards behind an R.
    engine->SetOnCompress([&](TObject*, const void* in, Integer inBytes, Byte level, std::vector<Byte>& out) {
        ++calls["compress"];
        // The level is the one given to the Notes field when the structure is built below.
        EXPECT_EQ(level, 6);
        const Byte* bytes = static_cast<const Byte*>(in);
        out.assign(1, 'R');
        // Reverse iterators run from the end of the input to its start, so "abc" is stored as
        // "Rcba".
        out.insert(out.end(), std::make_reverse_iterator(bytes + inBytes), std::make_reverse_iterator(bytes));
    });
    engine->SetOnDecompress([&](TObject*, const void* in, Integer inBytes, std::vector<Byte>& out) {
        ++calls["decompress"];
        const Byte* bytes = static_cast<const Byte*>(in);
        // The marker is checked before the bytes are used, and an ASSERT returns from the handler
        // at once, so empty input is not read. This works because the lambda returns nothing.
        ASSERT_GT(inBytes, 0);
        ASSERT_EQ(bytes[0], 'R');
        // Stopping at bytes + 1 leaves out the R, so "Rcba" gives "abc" again.
        out.assign(std::make_reverse_iterator(bytes + inBytes), std::make_reverse_iterator(bytes + 1));
    });
    engine->SetOnTextIndexFilter([&](TObject*, const AnsiString& table, const AnsiString& field, AnsiString& text) {
        ++calls["text"];
        // The extra word goes only into the text to be indexed; the memo itself must read back
        // without it.
        if (SameText(table, "vault") && SameText(field, "Notes"))
            text += " stamped";
    });
    engine->SetOnTextIndexTokenFilter(
        [&](TObject*, const AnsiString&, const AnsiString&, const AnsiString& token, bool& include) {
            ++calls["token"];
            include = !SameText(token, "gamma");
        });

    TTableStructure structure =
        MakeStructure({{"ID", ntInteger}, {"Title", ntString, 40}, {"Notes", ntBlob, 0, sbMemo}}, {{"", {1}, false, true}});
    // Fields is counted from 0, while the column numbers given to the full-text index are counted
    // from 1: Fields[2] and the 3 below both mean Notes.
    structure.Fields[2].CompressionLevel = 6;
    const Word texts[] = {3};
    structure.FullTextIndex = MakeFullTextIndex(texts, 1);
    structure.Encrypted = true;
    structure.Password = "vault key";
    CreateTable("vault", structure);
    const std::string notes = "alpha beta " + std::string(3000, 'n');
    {
        TVANTORTable& vault = NewTable("vault");
        vault.Open();
        vault.Append();
        vault.FieldByName("ID")->SetAsInteger(1);
        vault.FieldByName("Title")->SetAsString("Plain Title Here");
        vault.FieldByName("Notes")->SetAsString(notes);
        vault.Post();
        // The table is closed and opened again so that the values are read back through the
        // decrypt and decompress handlers.
        vault.Close();
        vault.Open();
        EXPECT_EQ(vault.FieldByName("Title")->AsString(), "Plain Title Here");
        EXPECT_EQ(vault.FieldByName("Notes")->AsString(), notes);
        vault.Close();
    }
    // The token count is left out here because it is checked separately with BuildWordList.
    for (const char* what : {"init", "encrypt", "decrypt", "reset", "compress", "decompress", "text"})
        EXPECT_GT(calls[what], 0) << what;
    // The records on disk are the handler's cipher text.
    std::ifstream file(folder.Path() + "vault.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The mask works on each byte by itself, so the title's cipher text is the same wherever the
    // field lies within the 8-byte blocks and can be searched for as one run.
    std::string masked = "Plain Title Here";
    for (char& c : masked)
        c = char(Byte(c) ^ mask);
    EXPECT_EQ(bytes.find("Plain Title Here"), std::string::npos);
    EXPECT_NE(bytes.find(masked), std::string::npos);
    // The words the text filter added are indexed.
    auto found = [&](const char* condition) {
        TQueryStatement statement(*database->Handle());
        statement.PrepareStatement((AnsiString("SELECT ID FROM vault WHERE ") + condition).c_str());
        TDataCursor* result = nullptr;
        statement.ExecuteStatement(result);
        return result->GetRecordCount();
    };
    // The stored memo does not contain "stamped", so a hit can only come from the filtered text.
    // The second search shows that a word found in neither gives no rows.
    EXPECT_EQ(found("TEXTSEARCH('stamped' IN Notes)"), 1);
    EXPECT_EQ(found("TEXTSEARCH('missing' IN Notes)"), 0);
    // The token filter leaves out the words it refuses.
    TVANTORStringList words;
    TStringList stopWords;
    AnsiString spaces, letters;
    engine->GetDefaultTextIndexParams(stopWords, spaces, letters);
    // The counter starts again from 0, so that calls made while the table was written do not mix
    // with the three words below.
    calls["token"] = 0;
    // The filter is asked about all three words, but only alpha and beta reach the list.
    engine->BuildWordList("vault", "Notes", "alpha gamma beta", words, spaces, letters, false, false);
    EXPECT_EQ(calls["token"], 3);
    EXPECT_EQ(words.Count(), 2);
    EXPECT_EQ(words.IndexOf("gamma"), -1);

    // Cleared events give the core its own services back.
    ClearServiceEvents();
    // The map is emptied and must still be empty at the end, which shows that no handler ran.
    // Nothing in between may read it with [], since that alone would add an entry.
    calls.clear();
    TDataEngine& core = engine->Core();
    TCipherData state;
    core.CryptoInit("key", 3, state);
    // The test handler left a state of one byte, so a larger one must come from the core's own
    // cipher.
    EXPECT_GT(state.Size, 1);
    Byte block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    core.Encrypt(state, block, 8);
    core.Decrypt(state, block, 8);
    EXPECT_EQ(block[7], 8);
    const std::string text = "some text to compress, some text to compress";
    std::vector<Byte> packed;
    core.Compress(reinterpret_cast<const Byte*>(text.data()), Integer(text.size()), 6, packed);
    // zlib's uncompress needs the room available in length and replaces it with the bytes written,
    // so the buffer is sized to the original text beforehand. Its Z_OK also shows that the core's
    // own compression produces a zlib stream.
    std::vector<Byte> unpacked(text.size());
    uLongf length = uLongf(unpacked.size());
    EXPECT_EQ(uncompress(unpacked.data(), &length, packed.data(), uLong(packed.size())), Z_OK);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
    EXPECT_EQ(core.TextIndexFilter("vault", "Notes", "as it was"), "as it was");
    engine->BuildWordList("vault", "Notes", "alpha gamma beta", words, spaces, letters, false, false);
    // Without the token filter, gamma is kept as well.
    EXPECT_EQ(words.Count(), 3);
    EXPECT_TRUE(calls.empty());
}

} // namespace
