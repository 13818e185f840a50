#include "program_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "engine/access/vantor_table.h"
#include "platform/rtl/sysutils.h"
#include "support/sntp_responder.h"

namespace data_test {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const char* const kTag = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

class DruidTest : public TDataTest {
protected:
    // A diary table with a Counter field (or without one), its description, and rows with those counters.
    void MakeTable(const AnsiString& name, const AnsiString& description, std::vector<int> counters,
                   bool withCounter = true) {
        TVANTORTable table;
        table.SetSessionName(SESN->GetSessionName());
        table.SetDatabaseName(SESN->GetDatabaseName());
        table.SetTableName(name);
        table.FieldDefs().Add("SID", ftString, 29);
        if (withCounter) table.FieldDefs().Add("Counter", ftInteger);
        table.CreateTable(0, 4, 2, false, "", description);
        table.Open();
        for (int counter : counters) {
            table.Append();
            table.FieldByName("SID")->SetAsString("X" + IntToStr(counter));
            table.FieldByName("Counter")->SetAsInteger(counter);
            table.Post();
        }
        table.Close();
    }
    TDruid& OpenDruid() {
        if (!Druid) Druid = new TDruid();
        EXPECT_TRUE(Druid->OpenCounterFile()) << LastJixError;
        return *Druid;
    }
    std::string Slot(int n) { return ReadFile(CounterPath()).substr(std::size_t(9 * n), 9); }
    Int64 StampMs() {
        const std::string bytes = ReadFile(CounterPath()).substr(CounterStampOffset, 8);
        UInt64 value = 0;
        for (int i = 7; i >= 0; --i) value = (value << 8) | Byte(bytes[std::size_t(i)]);
        return Int64(value);
    }
    static Int64 Ms(TDateTime utc) { return Int64(std::llround((utc - 25569.0) * 86400000.0)); }
};

TEST_F(DruidTest, KeysAndDisplayNumbers) {
    EXPECT_EQ(TDruid::FormatSID('L', 5, 35, 36, 37), "L5-Z-10-11");
    EXPECT_EQ(TDruid::FormatSID('T', 0, 1, 0, 0), "T0-1-0-0");
    struct {
        const char* sid;
        const char* number;
    } cases[] = {
        {"L5-Z-10-11", "5.35.37"}, {"l5-z-10-11", "5.35.37"}, {"I5-Z-11", "5.37"},
        {"", ""},                  {"L5-Z", ""},              {"L1-2-3-4-5", ""},
        {"P10-1-ABC-1Z", "36.1.71"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDruid::SIDToDisplayNumber(c.sid), c.number) << c.sid;
}

TEST_F(DruidTest, ABrandNewDiaryGetsAFileOfOnesItsTagAndTheTime) {
    const TDateTime now = EncodeDate(2024, 3, 4) + EncodeTime(10, 20, 30, 400);
    FixClock(now);
    MakeTable("Instructors", kTag, {});
    TDruid& druid = OpenDruid();
    std::string expected;
    for (int n = 0; n < 9; ++n) expected += "$00000001";
    expected += std::string(9, '\0') + kTag;
    const std::string bytes = ReadFile(CounterPath());
    ASSERT_EQ(bytes.size(), std::size_t(CounterFileSize));
    EXPECT_EQ(bytes.substr(0, 81), expected.substr(0, 81));
    EXPECT_EQ(bytes.substr(89), expected.substr(89));
    EXPECT_EQ(StampMs(), Ms(now));
    EXPECT_NEAR(druid.GetCounterFileTime(), now, 0.001 * kSecond);

    // The first lesson gets counter 2; its key carries owner, database and the file's generation.
    AnsiString sid;
    EXPECT_EQ(druid.MakeRecordID(2, 'L', sid), 2);
    const Int64 timeID = Int64(std::floor((now - 25569.0) * 86400.0)) - 1283445000;
    EXPECT_EQ(druid.GetCounterFileTimeID(), timeID);
    EXPECT_EQ(sid, TDruid::FormatSID('L', 5, 35, UInt64(timeID), 2));
    EXPECT_EQ(Slot(2), "$00000002");
    // The eight tables that do not exist yet count as tables without a Counter field.
    EXPECT_EQ(StatusLinesWith("DR-102"), 8);
}

TEST_F(DruidTest, ReopeningContinuesAndAForeignTagReseedsFromTheTables) {
    const TDateTime first = EncodeDate(2024, 3, 4) + EncodeTime(10, 0, 0, 0);
    FixClock(first);
    MakeTable("Instructors", kTag, {});
    MakeTable("Lessons", "", {7, 40, 12});
    AnsiString sid;
    EXPECT_EQ(OpenDruid().MakeRecordID(2, 'L', sid), 41);
    Druid->CloseCounterFile();

    // The same diary: nothing re-seeded, the counter goes on, the generation stays.
    FixClock(first + 1);
    EXPECT_EQ(OpenDruid().MakeRecordID(2, 'L', sid), 42);
    EXPECT_EQ(StampMs(), Ms(first));
    Druid->CloseCounterFile();

    // A file left by another diary of the same name: every slot from its table, a new generation.
    std::string bytes = ReadFile(CounterPath());
    bytes.replace(CounterTagOffset, 36, "11111111-2222-3333-4444-555555555555");
    WriteFile(CounterPath(), bytes);
    FixClock(first + 2);
    TDruid& druid = OpenDruid();
    EXPECT_EQ(Slot(2), "$00000028");
    EXPECT_EQ(Slot(0), "$00000001");
    EXPECT_EQ(ReadFile(CounterPath()).substr(CounterTagOffset, 36), kTag);
    EXPECT_EQ(StampMs(), Ms(first + 2));
    EXPECT_EQ(druid.MakeRecordID(2, 'L', sid), 41);
}

TEST_F(DruidTest, SlotsAndStampsAreReseededSafely) {
    const TDateTime now = EncodeDate(2024, 6, 1) + EncodeTime(12, 0, 0, 0);
    FixClock(now);
    MakeTable("Instructors", kTag, {});
    MakeTable("Lessons", "", {35});
    MakeTable("Memo", "", {}, false);
    TDruid& druid = OpenDruid();
    AnsiString sid;

    // Counter 36 is "10" in a key and "$00000024" in its slot.
    EXPECT_EQ(druid.MakeRecordID(2, 'L', sid), 36);
    EXPECT_EQ(sid.substr(sid.rfind('-') + 1), "10");
    EXPECT_EQ(Slot(2), "$00000024");
    // A table without a Counter field is seeded with 1.
    EXPECT_EQ(druid.MakeRecordID(5, 'M', sid), 2);

    // A slot overwritten with zeros re-seeds from the table and stamps again; with the clock set back
    // a day the generation is the stored one plus a second.
    druid.CloseCounterFile();
    std::string bytes = ReadFile(CounterPath());
    bytes.replace(18, 9, std::string(9, '\0'));
    WriteFile(CounterPath(), bytes);
    FixClock(now - 1);
    OpenDruid();
    EXPECT_EQ(druid.MakeRecordID(2, 'L', sid), 36);
    EXPECT_EQ(StampMs(), Ms(now) + 1000);
    const Int64 id = druid.GetCounterFileTimeID();
    EXPECT_EQ(sid, TDruid::FormatSID('L', 5, 35, UInt64(id), 36));

    // A file that was never stamped is re-seeded when it opens.
    druid.CloseCounterFile();
    bytes = ReadFile(CounterPath());
    bytes.replace(CounterStampOffset, 8, std::string(8, '\0'));
    bytes.replace(18, 9, "$00000064");
    WriteFile(CounterPath(), bytes);
    FixClock(now + 1);
    OpenDruid();
    EXPECT_EQ(Slot(2), "$00000023");
    EXPECT_EQ(StampMs(), Ms(now + 1));
}

TEST_F(DruidTest, AReseedWithinTheSameSecondStillMakesANewKey) {
    const TDateTime now = EncodeDate(2024, 6, 1) + EncodeTime(12, 0, 0, 0);
    FixClock(now);
    MakeTable("Instructors", kTag, {});
    MakeTable("Lessons", "", {35});
    TDruid& druid = OpenDruid();
    AnsiString first;
    EXPECT_EQ(druid.MakeRecordID(2, 'L', first), 36);

    // Counter 36 never reached the table; its slot is lost and re-seeded from the table, so 36 is handed
    // out again within the same second (and a moment later within it): the generation must differ.
    for (const TDateTime clock : {now, now + 0.5 * kSecond}) {
        druid.CloseCounterFile();
        std::string bytes = ReadFile(CounterPath());
        bytes.replace(18, 9, std::string(9, '\0'));
        WriteFile(CounterPath(), bytes);
        FixClock(clock);
        const Int64 before = StampMs();
        OpenDruid();
        AnsiString again;
        EXPECT_EQ(druid.MakeRecordID(2, 'L', again), 36);
        EXPECT_NE(again, first);
        EXPECT_EQ(StampMs(), before + 1000);
        first = again;
    }
}

TEST_F(DruidTest, TheGenerationTimeComesFromTheTimeServerWhenAllowed) {
    test_support::TSntpResponder responder;
    const TDateTime served = EncodeDate(2025, 1, 2) + EncodeTime(3, 4, 5, 0);
    responder.SetTime(served);
    const TDateTime clock = EncodeDate(2024, 1, 1);
    FixClock(clock);
    Lif->wBool("sntp", "auto", true);
    Lif->wStr("sntp", "host", " 127.0.0.1 ");
    Lif->wInt("sntp", "port", responder.Port());
    MakeTable("Instructors", kTag, {});
    Druid = new TDruid();
    EXPECT_EQ(Druid->TimeServerHost, "127.0.0.1");
    OpenDruid();
    EXPECT_NEAR(double(StampMs()), double(Ms(served)), 1000.0);
    EXPECT_EQ(responder.Requests(), 1);

    // No answer: the stored time plus one second.
    Druid->CloseCounterFile();
    const Int64 before = StampMs();
    std::string bytes = ReadFile(CounterPath());
    bytes.replace(CounterTagOffset, 36, std::string(36, 'x'));
    WriteFile(CounterPath(), bytes);
    responder.SetSilent(true);
    OpenDruid();
    EXPECT_EQ(StampMs(), before + 1000);
}

TEST_F(DruidTest, WithoutADatabaseNumberTheSwitchboardIsAskedAndItsAnswerKept) {
    struct TRefusingNet : TDataNetNeighbour {
        int RequestDatabaseNumber(AnsiString& reply) override {
            reply = "-ERR no account";
            return Answer;
        }
        int Answer = 0;
    } net;
    InstallDataNetNeighbour(&net);
    dm.Database = 0;
    MakeTable("Instructors", kTag, {});
    TDruid& druid = OpenDruid();
    AnsiString sid;
    EXPECT_EQ(druid.MakeRecordID(1, 'P', sid), 0);
    EXPECT_EQ(sid, "");
    EXPECT_EQ(LastJixError, FmtECode("DR-170", "Unable to contact server to obtain database ID\nServer reply: "
                                               "-ERR no account"));
    net.Answer = 12;
    EXPECT_EQ(druid.MakeRecordID(1, 'P', sid), 2);
    EXPECT_EQ(dm.Database, 12);
    EXPECT_EQ(sid.substr(0, 5), "P5-C-");
}

TEST_F(DruidTest, ASecondProgramOnTheSameHomeCannotOpenTheCounterFile) {
    MakeTable("Instructors", kTag, {});
    OpenDruid();
    const pid_t child = fork();
    if (child == 0) {
        TDruid second;
        _exit(second.OpenCounterFile() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Once this program lets go, another may take it.
    Druid->CloseCounterFile();
    const pid_t again = fork();
    if (again == 0) {
        TDruid second;
        const bool opened = second.OpenCounterFile();
        _exit(opened ? 0 : 1);
    }
    ASSERT_EQ(waitpid(again, &status, 0), again);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace data_test
