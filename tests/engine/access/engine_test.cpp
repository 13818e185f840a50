// The engine component: its defaults and limits, the settings that only an inactive engine takes, the
// singleton rule, session numbers, the field-type mapping and size rule, and the rights sets.

#include <functional>

#include "access_support.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

// A fresh engine for each test, released afterwards; the other suites configure theirs again.
class EngineComponent : public ::testing::Test {
protected:
    // The release comes before the Engine() call so that the pointer is taken from an engine with
    // default settings; otherwise the defaults test could read values that an earlier test or
    // suite had set.
    void SetUp() override {
        Engine()->Release();
        engine = Engine();
    }
    // The engine that carries the test's changes is given up first and only then is the shared
    // configuration applied. In the other order the configuration would go away with the released
    // engine.
    void TearDown() override {
        Engine()->Release();
        ConfigureEngine();
    }
    // Borrowed from Engine() and fetched anew in each SetUp. It must not be used after TearDown
    // has released the engine, and the tests don't delete it.
    TVANTOREngine* engine = nullptr;
};

// Numbers and Booleans go through IntToStr, so one text comparison serves every setting; a false
// Boolean reads "0". All getters run while the array is being built, before the first expectation.
TEST_F(EngineComponent, AFreshEngineHasEveryDefault) {
    struct TCase {
        const char* name;
        AnsiString value;
        AnsiString expected;
    };
    TVANTOREngine& e = *engine;
    const TCase cases[] = {
        {"Active", IntToStr(e.Active()), "0"},
        {"EngineVersion", e.EngineVersion(), "4.29 Build 4"},
        {"EngineType", IntToStr(e.EngineType()), IntToStr(etClient)},
        {"EngineSignature", e.EngineSignature(), "VANTOR_SIG"},
        {"LargeFileSupport", IntToStr(e.LargeFileSupport()), "0"},
        {"FilterRecordCounts", IntToStr(e.FilterRecordCounts), "1"},
        {"LockFileName", e.LockFileName(), "vantor.lck"},
        {"MaxTableDataBufferSize", IntToStr(e.MaxTableDataBufferSize()), "32768"},
        {"MaxTableDataBufferCount", IntToStr(e.MaxTableDataBufferCount()), "8192"},
        {"MaxTableIndexBufferSize", IntToStr(e.MaxTableIndexBufferSize()), "65536"},
        {"MaxTableIndexBufferCount", IntToStr(e.MaxTableIndexBufferCount()), "8192"},
        {"MaxTableBlobBufferSize", IntToStr(e.MaxTableBlobBufferSize()), "32768"},
        {"MaxTableBlobBufferCount", IntToStr(e.MaxTableBlobBufferCount()), "8192"},
        {"TableDataExtension", e.TableDataExtension(), ".dat"},
        {"TableIndexExtension", e.TableIndexExtension(), ".idx"},
        {"TableBlobExtension", e.TableBlobExtension(), ".blb"},
        {"TableDataBackupExtension", e.TableDataBackupExtension(), ".dbk"},
        {"TableIndexBackupExtension", e.TableIndexBackupExtension(), ".ibk"},
        {"TableBlobBackupExtension", e.TableBlobBackupExtension(), ".bbk"},
        {"TableDataUpgradeExtension", e.TableDataUpgradeExtension(), ".dup"},
        {"TableIndexUpgradeExtension", e.TableIndexUpgradeExtension(), ".iup"},
        {"TableBlobUpgradeExtension", e.TableBlobUpgradeExtension(), ".bup"},
        {"TableDataTempExtension", e.TableDataTempExtension(), ".dat"},
        {"TableIndexTempExtension", e.TableIndexTempExtension(), ".idx"},
        {"TableBlobTempExtension", e.TableBlobTempExtension(), ".blb"},
        {"CreateTempTablesInDatabase", IntToStr(e.CreateTempTablesInDatabase()), "0"},
        {"TableFilterIndexThreshhold", IntToStr(e.TableFilterIndexThreshhold()), "1"},
        {"TableReadLockWaitTime", IntToStr(e.TableReadLockWaitTime()), "3"},
        {"TableReadLockRetryCount", IntToStr(e.TableReadLockRetryCount()), "32768"},
        {"TableWriteLockWaitTime", IntToStr(e.TableWriteLockWaitTime()), "3"},
        {"TableWriteLockRetryCount", IntToStr(e.TableWriteLockRetryCount()), "32768"},
        {"TableTransLockWaitTime", IntToStr(e.TableTransLockWaitTime()), "3"},
        {"TableTransLockRetryCount", IntToStr(e.TableTransLockRetryCount()), "32768"},
        {"TableMaxReadLockCount", IntToStr(e.TableMaxReadLockCount()), "100"},
        {"ServerName", e.ServerName(), "DBSRVR"},
        {"ServerDescription", e.ServerDescription(), "VANTOR Database Server"},
        {"ServerMainAddress", e.ServerMainAddress(), ""},
        {"ServerMainPort", IntToStr(e.ServerMainPort()), "12005"},
        {"ServerMainThreadCacheSize", IntToStr(e.ServerMainThreadCacheSize()), "10"},
        {"ServerAdminAddress", e.ServerAdminAddress(), ""},
        {"ServerAdminPort", IntToStr(e.ServerAdminPort()), "12006"},
        {"ServerAdminThreadCacheSize", IntToStr(e.ServerAdminThreadCacheSize()), "1"},
        {"ServerEncryptedOnly", IntToStr(e.ServerEncryptedOnly()), "0"},
        {"ServerEncryptionPassword", e.ServerEncryptionPassword(), "plumwickery"},
        {"ServerConfigFileName", e.ServerConfigFileName(), "dbsrvr.scf"},
        {"ServerConfigPassword", e.ServerConfigPassword(), "plumwickery"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a wrong default, and the name in the
    // message tells which setting it was.
    for (const TCase& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    // The version has a setter, but the call neither fails nor changes anything: "1.0" is dropped
    // and the built-in text is still read.
    e.SetEngineVersion("1.0");
    EXPECT_EQ(e.EngineVersion(), "4.29 Build 4");
}

// All cases run in order on one engine, so a case sees what the earlier ones set. The threshold of
// 150 is expected to leave the default 1; were the case that stores 100 moved before it, it would
// read 100 and fail.
TEST_F(EngineComponent, OutOfRangeSettingsAreLimitedOrIgnored) {
    struct TCase {
        const char* name;
        // Setter and getter are stored as functions because the value must be read after the
        // setting was made. A plain value, as in the defaults test, would be read while the table
        // is built.
        std::function<void(TVANTOREngine&)> set;
        std::function<AnsiString(TVANTOREngine&)> get;
        AnsiString expected;
    };
    // There are two kinds of answer to a bad value. Buffer sizes and counts are raised to a
    // minimum, for example a data buffer size of 1000 to 8192 and a BLOB buffer count of 31 to 32,
    // while the threshold and the lock count keep their former value. An extension gets its dot
    // only when it lacks one: "tbl" becomes ".tbl", ".ndx" stays.
    const TCase cases[] = {
        {"data buffer size raised to its minimum", [](auto& e) { e.SetMaxTableDataBufferSize(1000); },
         [](auto& e) { return IntToStr(e.MaxTableDataBufferSize()); }, "8192"},
        {"data buffer count", [](auto& e) { e.SetMaxTableDataBufferCount(3); },
         [](auto& e) { return IntToStr(e.MaxTableDataBufferCount()); }, "16"},
        {"index buffer size", [](auto& e) { e.SetMaxTableIndexBufferSize(1000); },
         [](auto& e) { return IntToStr(e.MaxTableIndexBufferSize()); }, "32768"},
        {"index buffer count", [](auto& e) { e.SetMaxTableIndexBufferCount(1); },
         [](auto& e) { return IntToStr(e.MaxTableIndexBufferCount()); }, "8"},
        {"BLOB buffer size", [](auto& e) { e.SetMaxTableBlobBufferSize(0); },
         [](auto& e) { return IntToStr(e.MaxTableBlobBufferSize()); }, "8192"},
        {"BLOB buffer count", [](auto& e) { e.SetMaxTableBlobBufferCount(31); },
         [](auto& e) { return IntToStr(e.MaxTableBlobBufferCount()); }, "32"},
        {"a size above the minimum is kept", [](auto& e) { e.SetMaxTableDataBufferSize(100000); },
         [](auto& e) { return IntToStr(e.MaxTableDataBufferSize()); }, "100000"},
        {"threshold above 100 ignored", [](auto& e) { e.SetTableFilterIndexThreshhold(150); },
         [](auto& e) { return IntToStr(e.TableFilterIndexThreshhold()); }, "1"},
        {"threshold of 100 taken", [](auto& e) { e.SetTableFilterIndexThreshhold(100); },
         [](auto& e) { return IntToStr(e.TableFilterIndexThreshhold()); }, "100"},
        {"read lock count of 0 ignored", [](auto& e) { e.SetTableMaxReadLockCount(0); },
         [](auto& e) { return IntToStr(e.TableMaxReadLockCount()); }, "100"},
        {"extension without its separator", [](auto& e) { e.SetTableDataExtension("tbl"); },
         [](auto& e) { return e.TableDataExtension(); }, ".tbl"},
        {"extension with its separator", [](auto& e) { e.SetTableIndexExtension(".ndx"); },
         [](auto& e) { return e.TableIndexExtension(); }, ".ndx"},
        {"empty extension ignored", [](auto& e) { e.SetTableBlobExtension(""); },
         [](auto& e) { return e.TableBlobExtension(); }, ".blb"},
    };
    for (const TCase& c : cases) {
        c.set(*engine);
        EXPECT_EQ(c.get(*engine), c.expected) << c.name;
    }
}

TEST_F(EngineComponent, AnActiveEngineRefusesItsStartSettings) {
    // The refusals below depend on this: the same setters are accepted by an inactive engine.
    engine->SetActive(true);
    EXPECT_EQ(ErrorText([&] { engine->SetLockFileName("other.lck"); }),
              "Cannot perform this operation when the engine is active");
    // A refused call must leave the old value, so the state has to be tested before the value is
    // stored.
    EXPECT_EQ(engine->LockFileName(), "vantor.lck");
    EXPECT_EQ(ErrorText([&] { engine->SetTableDataExtension(".x"); }),
              "Cannot perform this operation when the engine is active");
    engine->FilterRecordCounts = false; // a plain value
    EXPECT_FALSE(engine->FilterRecordCounts);
    // Stopping the engine is enough to make the setting writable again; the LockFileName call that
    // failed above now succeeds on the same object.
    engine->SetActive(false);
    engine->SetLockFileName("other.lck");
    EXPECT_EQ(engine->LockFileName(), "other.lck");
}

// The startup handler looks at the core while it runs and would log "startup-after" if the core
// were already active. The plain "startup" expected at the end therefore proves that the event
// comes before the core starts. The shutdown handler records only that it was called.
TEST_F(EngineComponent, StartupAndShutdownEventsFrameTheCore) {
    std::vector<std::string> log;
    // Both handlers hold the local log by reference and stay set on the engine after this body
    // ends, so the engine has to be stopped while log still exists.
    engine->OnStartup = [&](TObject*) { log.push_back(engine->Core().Active() ? "startup-after" : "startup"); };
    engine->OnShutdown = [&](TObject*) { log.push_back("shutdown"); };
    Session()->SetActive(true); // a session starts the engine first
    EXPECT_TRUE(engine->Active());
    engine->SetActive(false);
    EXPECT_FALSE(Session()->Active()); // stopping the engine stops its sessions
    // The whole list is compared, which also rules out an event that fires twice.
    EXPECT_EQ(log, (std::vector<std::string>{"startup", "shutdown"}));
}

// The first Create returns the existing global engine instead of a new object and takes the one
// free place. A further Create throws until that place is given back.
TEST_F(EngineComponent, BesidesTheGlobalEngineOneMoreComponentMayBePlaced) {
    TVANTOREngine* second = TVANTOREngine::Create();
    EXPECT_EQ(second, engine);
    EXPECT_EQ(ErrorText([] { TVANTOREngine::Create(); }), "An engine component already exists");
    // Gives the place back; without this the next Create would throw like the one above.
    second->Release();
    TVANTOREngine* again = TVANTOREngine::Create();
    EXPECT_EQ(again, engine);
    again->Release();
}

// Three numbers are taken, 0 to 2, and 1 is returned. The next request fills that gap with 1, and
// the one after it gets 3, as 0, 1 and 2 are in use again.
TEST_F(EngineComponent, SessionNumbersAreReusedLowestFirst) {
    EXPECT_EQ(engine->GetSessionNumber(), 0);
    EXPECT_EQ(engine->GetSessionNumber(), 1);
    EXPECT_EQ(engine->GetSessionNumber(), 2);
    engine->PutSessionNumber(1);
    // A negative number must be ignored. If it were put among the free ones, it would be the
    // lowest and the next request would return -1 instead of 1.
    engine->PutSessionNumber(-1);
    EXPECT_EQ(engine->GetSessionNumber(), 1);
    EXPECT_EQ(engine->GetSessionNumber(), 3);
}

TEST_F(EngineComponent, SessionsAreFoundByNameWithoutCase) {
    // Never opened in this test: having its name set is enough for the engine to find and list it.
    TVANTORSession session;
    session.SetSessionName("Reports");
    EXPECT_EQ(engine->FindSession("REPORTS"), &session);
    EXPECT_EQ(engine->FindSession(""), Session());
    EXPECT_EQ(engine->FindSession("Missing"), nullptr);
    // The two lookups differ on an unknown name: FindSession returns null, so its caller must
    // check, while GetSessionByName throws and puts the name in the message.
    EXPECT_EQ(ErrorText([&] { engine->GetSessionByName("Missing"); }), "Session name 'Missing' is not valid");
    TStringList names;
    engine->GetSessionNames(names);
    // Only presence is tested, not position or count, so other sessions in the list do no harm.
    EXPECT_GE(names.IndexOf("Reports"), 0);
    EXPECT_GE(names.IndexOf("Default"), 0);
    // An unknown name gives a new session that is already active. The second call, with the name
    // in lower case, returns the same pointer rather than a second session.
    TVANTORSession* opened = engine->OpenSession("Batch");
    EXPECT_TRUE(opened->Active());
    EXPECT_EQ(engine->OpenSession("batch"), opened);
    // The test frees the opened session itself. Both calls gave one object, so there is one
    // delete.
    delete opened;
}

// Needs no engine, as the conversion works on the definition alone. The expected size is the
// declared one for strings, GUIDs and bytes, and 0 for most others. BCD is the exception: a field
// of size 20 with 4 decimals reports 4, its decimals.
TEST(FieldMapping, EngineTypesGiveTheFrameworkTypes) {
    struct TCase {
        Byte type, subType;
        Word size;
        Byte decimals;
        TFieldType expected;
        int expectedSize;
    };
    // A number means different things as type and as subtype: 23 as a BLOB subtype gives ftBlob,
    // but 23 as a type gives ftDataSet. Types without a counterpart, such as 14 and 0, give
    // ftUnknown and no exception.
    const TCase cases[] = {
        {ntString, 0, 30, 0, ftString, 30},        {ntString, sbFixed, 10, 0, ftFixedChar, 10},
        {ntString, sbWide, 8, 0, ftWideString, 8}, {ntString, sbGUID, 38, 0, ftGuid, 38},
        {ntBlob, sbMemo, 0, 0, ftMemo, 0},         {ntBlob, 24, 0, 0, ftMemo, 0},
        {ntBlob, 33, 0, 0, ftMemo, 0},             {ntBlob, sbGraphic, 0, 0, ftGraphic, 0},
        {ntBlob, 23, 0, 0, ftBlob, 0},             {ntBlob, 40, 0, 0, ftBlob, 0},
        {ntInteger, sbAutoInc, 0, 0, ftAutoInc, 0}, {ntInteger, 0, 0, 0, ftInteger, 0},
        {ntFloat, sbMoney, 0, 0, ftCurrency, 0},   {ntFloat, 0, 0, 0, ftFloat, 0},
        {ntBCD, 0, 20, 4, ftBCD, 4},               {ntDate, 0, 0, 0, ftDate, 0},
        {ntTime, 0, 0, 0, ftTime, 0},              {ntTimeStamp, 0, 0, 0, ftDateTime, 0},
        {ntBoolean, 0, 0, 0, ftBoolean, 0},        {ntSmallInt, 0, 0, 0, ftSmallint, 0},
        {ntWord, 0, 0, 0, ftWord, 0},              {ntLargeInt, 0, 0, 0, ftLargeint, 0},
        {ntBytes, 0, 12, 0, ftBytes, 12},          {ntVarBytes, 0, 12, 0, ftVarBytes, 12},
        {13, 0, 0, 0, ftInteger, 0},               {19, 0, 0, 0, ftLargeint, 0},
        {20, 0, 0, 0, ftADT, 0},                   {23, 0, 0, 0, ftDataSet, 0},
        {14, 0, 0, 0, ftUnknown, 0},               {24, 0, 0, 0, ftUnknown, 0},
        {0, 0, 0, 0, ftUnknown, 0},
    };
    for (const TCase& c : cases) {
        TFieldDefinition definition = MakeFieldDefinition(3, "F", c.type, c.subType, c.size, c.decimals);
        // Set alike for every case, to show that number, required flag and description pass
        // through whatever the type is.
        definition.Required = 1;
        definition.SetDescription("A field");
        TVANTORFieldInfo info = ConvertFieldDefinition(definition);
        // The casts make the message show numbers; a byte streamed directly may print as a
        // character.
        EXPECT_EQ(info.DataType, c.expected) << int(c.type) << "/" << int(c.subType);
        EXPECT_EQ(info.Size, c.expectedSize) << int(c.type) << "/" << int(c.subType);
        EXPECT_EQ(info.FieldNo, 3);
        EXPECT_TRUE(info.Required);
        EXPECT_EQ(info.Description, "A field");
    }
}

// Limits are tested from both sides: strings take 1 to 512, BCD takes 0 to 32. Types of fixed
// width accept only 0, so an integer with size 4 is refused although it might look right.
TEST(FieldMapping, TheSizeRuleOfFieldDefinitions) {
    struct TCase {
        TFieldType type;
        int size;
        bool accepted;
    };
    const TCase cases[] = {
        {ftString, 0, false},  {ftString, 1, true},     {ftString, 512, true},   {ftString, 513, false},
        {ftBytes, 16, true},   {ftVarBytes, 0, false},  {ftFixedChar, 512, true}, {ftGuid, 38, true},
        {ftWideString, 513, false}, {ftBCD, 0, true},   {ftBCD, 32, true},        {ftBCD, 33, false},
        {ftInteger, 0, true},  {ftInteger, 4, false},   {ftMemo, 0, true},        {ftDate, 8, false},
    };
    for (const TCase& c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(CheckFieldSize(c.type, c.size)) << FieldTypeName(c.type) << " " << c.size;
        else
            EXPECT_EQ(ErrorText([&] { CheckFieldSize(c.type, c.size); }), "Invalid field size")
                << FieldTypeName(c.type) << " " << c.size;
    }
}

TEST(Rights, MasksAndSetsConvertBothWays) {
    // The bits are 0, 2 and 10, which give read, update and restore; together they make 0x405, the
    // value expected on the way back.
    TDatabaseRights rights = DatabaseRightsOfMask(0x1 | 0x4 | 0x400);
    EXPECT_TRUE(rights.Contains(drRead));
    EXPECT_TRUE(rights.Contains(drUpdate));
    EXPECT_TRUE(rights.Contains(drRestore));
    EXPECT_FALSE(rights.Contains(drInsert));
    EXPECT_EQ(MaskOfDatabaseRights(rights), 0x405u);
    // Bits that name no right are dropped on the way into the set: of 32 set bits only the lowest
    // eleven, 0x7FF, come back.
    EXPECT_EQ(MaskOfDatabaseRights(DatabaseRightsOfMask(0xFFFFFFFF)), 0x7FFu);
    EXPECT_TRUE(ProcedureRightsOfMask(1).Contains(prExecute));
    // 6 is bits 1 and 2, neither of which is a procedure right, so the set is empty and its mask
    // is 0.
    EXPECT_EQ(MaskOfProcedureRights(ProcedureRightsOfMask(6)), 0u);
}

} // namespace

namespace {

// The engine component's conversions, locales and word lists are the core's, reached through it.
TEST(EngineServices, ConversionsLocalesAndWords) {
    // Works on the shared engine without the fixture; nothing is set on it here, so it needs no
    // release.
    TVANTOREngine& e = *Engine();
    struct TCase {
        AnsiString value, expected;
    };
    // The flag of the time conversions selects the 24-hour form: 15:04 or 03:04 PM. Zero seconds
    // are left out, but 9:30:15 shows them. Currency is raw ten-thousandths, so 123450 reads as
    // 12.345. Adding a date and a time works because a date is whole days and a time a fraction of
    // one.
    const TCase cases[] = {
        {e.QuotedSQLStr("O'Neil"), "'O''Neil'"},
        {e.DateToAnsiStr(EncodeDate(2024, 3, 5)), "2024-03-05"},
        {e.TimeToAnsiStr(EncodeTime(15, 4, 0, 0), true), "15:04"},
        {e.TimeToAnsiStr(EncodeTime(15, 4, 0, 0), false), "03:04 PM"},
        {e.DateTimeToAnsiStr(EncodeDate(2024, 3, 5) + EncodeTime(9, 30, 15, 0), true), "2024-03-05 09:30:15"},
        {e.BooleanToAnsiStr(true), "True"},
        {e.FloatToAnsiStr(2.5), "2.5"},
        {e.CurrToAnsiStr(Currency::FromRaw(123450)), "12.345"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.value, c.expected);
    EXPECT_DOUBLE_EQ(e.AnsiStrToDate("2024-03-05"), EncodeDate(2024, 3, 5));
    // Case is ignored on reading: capitals are accepted although the engine itself writes "True"
    // in mixed case.
    EXPECT_TRUE(e.AnsiStrToBoolean("FALSE") == false);
    EXPECT_DOUBLE_EQ(e.AnsiStrToFloat("2.25"), 2.25);
    EXPECT_EQ(e.AnsiStrToCurr("1.5"), Currency::FromRaw(15000));

    TStringList locales;
    e.GetLocaleNames(locales);
    // ASSERT, because the lines below read the first entry and would go past the end of an empty
    // list.
    ASSERT_GT(locales.Count(), 0);
    // Takes whichever locale comes first, so no particular one is required, and follows it from
    // name to ID and back to the same name.
    const Cardinal id = e.ConvertLocaleConstantToID(locales[0]);
    EXPECT_TRUE(e.IsValidLocale(id));
    EXPECT_TRUE(e.IsValidLocaleConstant(locales[0]));
    EXPECT_EQ(e.ConvertIDToLocaleConstant(id), locales[0]);

    TStringList stopWords;
    AnsiString spaces, includes;
    e.GetDefaultTextIndexParams(stopWords, spaces, includes);
    // The space must be a separator, or the sample text below would not be split at its blanks.
    EXPECT_NE(spaces.find(' '), AnsiString::npos);
    TVANTORStringList words;
    e.BuildWordList("t", "f", "driving lessons, driving tests", words, spaces, includes, false, false);
    // Either spelling passes, so the test does not depend on whether the list folds words to
    // capitals.
    EXPECT_GE(words.IndexOf("DRIVING") >= 0 || words.IndexOf("driving") >= 0, true);
    // The text has four words but three different ones, so a lower bound of 3 holds whether or not
    // the repeated word is stored twice.
    EXPECT_GE(words.Count(), 3);
}

} // namespace
