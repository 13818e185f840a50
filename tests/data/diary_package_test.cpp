// The lesson package a booking travels in, and the readable listing of change records.

#include "diary_fixture.h"
#include "platform/rtl/dateutils.h"

namespace data_test {
namespace {

// Pins down the byte layout of the lesson package and the text listing made from a change record.
// Rows are posted through the fixture, BuildLessonPackage gathers the current lesson with its
// groups, pupils and invoices, and DataOf cuts the body out of the finished record. The body is a
// run of sections, each enclosed by a pair of the same mark byte, and an empty section keeps its
// pair. Change records go to the fixture's own numbered neighbour, so they are read from there and
// not from net.
const TDateTime kDay = EncodeDate(2026, 3, 4);

// The body of a record: the text between the 0x02 that follows its snapshot head and the last 0x03.
AnsiString DataOf(const AnsiString& record) {
    // The search for 0x02 starts at the 0x05 so that an earlier 0x02 is not taken for the start of
    // the body.
    const std::size_t head = record.find('\x05');
    const std::size_t open = record.find('\x02', head);
    const std::size_t close = record.rfind('\x03');
    // A missing mark is reported but does not stop the helper. With no 0x02, open + 1 wraps round
    // to 0, so substr still gets a valid start and does not throw.
    EXPECT_NE(open, AnsiString::npos);
    EXPECT_NE(close, AnsiString::npos);
    return record.substr(open + 1, close - open - 1);
}

class Package : public TDiaryTest {
protected:
    void SetUp() override {
        TDiaryTest::SetUp();
        // Comes after the base set-up so that this neighbour is the one in place when the test
        // body runs.
        InstallDataNetNeighbour(&numbered);
    }
    // Builds one field as it travels: name, 0x1C, value, 0x1D. Keeping the marks in literals of
    // their own matters, because a hex escape swallows any hex digit after it: the A of Ann would
    // join a 0x1C written in the same literal.
    static AnsiString Field(const AnsiString& name, const AnsiString& value) {
        return name + "\x1C" + value + "\x1D";
    }
    TDiaryNet numbered{&log};
};

TEST_F(Package, ALessonWithoutPupilsHasEmptySections) {
    const AnsiString lesson = AddLesson(kDay, 600, 60, "Pass Plus");
    // The comparison is exact, so the order of the fields counts too. Empty fields such as
    // TestTime still travel, as a name with nothing between 0x1C and 0x1D.
    const AnsiString record = Field("OvuID", "5") + Field("LsnDate", "2026-03-04") + Field("LsnTime", "600") +
                              Field("SID", lesson) + Field("Counter", TbLsn->CounterField->AsString()) +
                              Field("VER", "1") + Field("TestTime", "") + Field("Dura", "60") +
                              Field("LsnKind", "") + Field("Flags", "2") + Field("Status", "0") +
                              Field("Course", "Pass Plus") + Field("Subject", "") + Field("Memo", "");
    // The lesson lies between the two 0x11 bytes. The pairs of 0x10, 0x12, 0x13 and 0x14 have
    // nothing between them, as this lesson has no groups, pupils or invoices.
    const AnsiString expected = "\x10\x10\x11" + record + "\x11\x12\x12\x13\x13\x14\x14";
    EXPECT_EQ(DataOf(BuildLessonPackage('A')), expected);
}

TEST_F(Package, GroupsPupilsAndInvoicesTravelWithTheLesson) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    ASSERT_TRUE(TbInv->AppendNew(true));
    TbInv->PupSID->SetAsString(pupil);
    TbInv->DateField->SetAsDateTime(kDay);
    ASSERT_TRUE(TbInv->Post(true));
    const AnsiString invoice = TbInv->SIDField->AsString();
    AddLesson(kDay, 600, 60);
    // One row without a pupil and one with: both must travel as groups, but only the second can
    // bring a pupil along.
    AddGroupRow("", 0);
    AddGroupRow(pupil, 1);
    // The table is still on the row added last, so the invoice is linked to the pupil's row.
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString(invoice);
    ASSERT_TRUE(TbGrp->Post(true));
    const AnsiString data = DataOf(BuildLessonPackage('A'));
    // Returns the text between the first two occurrences of a mark, which works because marks come
    // in pairs.
    auto section = [&](char mark) {
        const std::size_t open = data.find(mark);
        const std::size_t close = data.find(mark, open + 1);
        return data.substr(open + 1, close - open - 1);
    };
    const AnsiString groups = section('\x12');
    // In these sections each row carries one 0x1E, so counting that byte counts the rows.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), '\x1E'), 2);
    // Both searches landing on the same place means that the first PupSID in the section is the
    // empty one, so the row without a pupil comes first.
    EXPECT_EQ(groups.find("PupSID\x1C\x1D"), groups.find("PupSID"));
    const AnsiString pupils = section('\x13');
    EXPECT_EQ(std::count(pupils.begin(), pupils.end(), '\x1E'), 1);
    EXPECT_NE(pupils.find(Field("SID", pupil)), AnsiString::npos);
    EXPECT_NE(pupils.find(Field("Name1", "Ann")), AnsiString::npos);
    const AnsiString invoices = section('\x14');
    EXPECT_EQ(std::count(invoices.begin(), invoices.end(), '\x1E'), 1);
    EXPECT_NE(invoices.find(Field("SID", invoice)), AnsiString::npos);
    // No calculated field travels.
    EXPECT_EQ(data.find("PupName"), AnsiString::npos);

    // A Groups change goes out as the whole lesson's package under the lesson's key and version.
    Switchboard.Mode = sm_SaveNetRecord;
    net.Changes.clear();
    numbered.Changes.clear();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->DSAMark->SetAsInteger(1);
    ASSERT_TRUE(TbGrp->Post(true));
    // One edited group row makes one record, and its key and version are those of the lesson, not
    // of the group.
    ASSERT_EQ(numbered.Changes.size(), std::size_t(1));
    EXPECT_EQ(numbered.Changes[0].Key, TbLsn->SIDField->AsString());
    EXPECT_EQ(numbered.Changes[0].Version, TbLsn->VERField->AsString());
    EXPECT_EQ(numbered.Changes[0].NetType, Netrec::ntLesson);
    // 0x10 is the first byte of a package, which tells it from the record of a single row.
    EXPECT_EQ(DataOf(numbered.Changes[0].Record)[0], '\x10');
}

TEST_F(Package, UpdateListingLines) {
    const AnsiString pupil = AddPupil("Ann", "Able");
    AddLesson(kDay, 600, 60);
    AddGroupRow(pupil);
    AnsiString timeID;
    // The "5" comes back as the instructor number in the listing and the 'N' as the status New.
    // The "0" means no previous number, so no line is listed for it.
    const AnsiString record = TbLsn->Snapshot()->MakeNetRecord("Lesson", "1", "", "5", "0", BuildLessonPackage('N'),
                                                               Netrec::ntLesson, timeID);
    // Computer, users, date and time depend on the machine and the moment, so the expected lines
    // take them from the same record, parsed separately.
    TNetRecord parsed;
    ASSERT_TRUE(parsed.ReadNetString(record)) << parsed.GetNetErrorStr();
    TStringList lines;
    ASSERT_TRUE(FormatUpdateRecord(record, lines));
    const std::vector<AnsiString> head = {"[Tarvelix.NET Update]",
                                          "  Update Type:   Lessons Text Update",
                                          "  Instructor No. 5",
                                          "  Computer       " + parsed.Computer,
                                          "  User           " + parsed.WinUser,
                                          "  DbUser         " + parsed.DbUser,
                                          "  Status:        New",
                                          "  Date:          " + parsed.Date,
                                          "  Time:          " + parsed.Time,
                                          ""};
    // Stops here if the listing is too short, before the loop reads lines by index.
    ASSERT_GT(lines.Count(), int(head.size()));
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[int(i)], head[i]) << i;
    const AnsiString text = lines.Text();
    for (const char* heading : {"[Lesson]", "[Group 1 of 1]", "[Pupil 1 of 1]"})
        EXPECT_NE(text.find(heading), AnsiString::npos) << heading;

    // An instructor's record whose target number is set carries the previous number: its own line.
    ASSERT_TRUE(TbOvu->LocateOvuID(5) || TbOvu->DataSet()->RecordCount() > 0);
    const AnsiString renumbered = TbOvu->Snapshot()->MakeNetRecord(
        "Instructor Profile", "1", "", "5", "3", TbOvu->Snapshot()->FmtAudiRecord('A'), Netrec::ntTable, timeID);
    ASSERT_TRUE(FormatUpdateRecord(renumbered, lines)) << LastJixError;
    // The extra line goes in after DbUser, at index 6, and moves Status from 6 to 7.
    EXPECT_EQ(lines[6], "  Previous No.   3");
    EXPECT_EQ(lines[7], "  Status:        Modified");

    // A table code that no diary table carries: only the listing's lines.
    TSnapshot foreignTable(TbPup->DataSet(), 'Z');
    const AnsiString foreign = foreignTable.MakeNetRecord("Pupil Profile", "1", "", "5", "0",
                                                          foreignTable.FmtAudiRecord('A'), Netrec::ntTable, timeID);
    ASSERT_TRUE(FormatUpdateRecord(foreign, lines));
    // Ten lines are the heading block alone, with its closing blank line. The call still succeeds;
    // only the update type reads Error.
    EXPECT_EQ(lines.Count(), 10);
    EXPECT_EQ(lines[1], "  Update Type:   Error");

    // A text that is not a record: nothing listed, the record's error text.
    EXPECT_FALSE(FormatUpdateRecord("not a record", lines));
    // The same list served the calls before, so a count of 0 shows that a failed call also empties
    // it.
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(LastJixError, "Bad Net-String format, NR-02 - Table: ");
}

} // namespace
} // namespace data_test
