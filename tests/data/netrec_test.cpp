// Change records: the writers' texts byte for byte, the reader's fields and errors, update file names,
// audit files and a round trip over random values.

#include <filesystem>
#include <fstream>
#include <random>

#include "data/netrec.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "platform/rtl/format.h"
#include "framework_fixture.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"

namespace data_test {
namespace {

// Record bytes typed from the layout, never made by the writer.
const AnsiString kFieldList = "SID\x1CP7-12\x1D"
                              "Counter\x1C\x1D"
                              "Name\x1C"
                              "Ann\x1A"
                              "Able\x1D"
                              "Memo\x1Cone\x1Atwo\x1Athree  x\x1D"
                              "Active\x1C"
                              "1\x1D"
                              "Rate\x1C"
                              "12.5\x1D"
                              "Fee\x1C\x1D"
                              "Amount\x1C"
                              "1234.5\x1D"
                              "Day\x1C"
                              "2026-03-04\x1D"
                              "Stamp\x1C"
                              "2026-03-04\x1D"
                              "Hours\x1C"
                              "0.75\x1D"
                              "Pic\x1C\x1D";

// Typed by hand so that writer and reader are checked against the layout and not against each
// other. 0x06 opens the record, each header field ends in 0x0B, then come the command between two
// 0x0E and the field list between 0x02 and 0x03. Literals are split wherever a hex digit follows
// an escape: "\x066" would be read as one escape, not as 0x06 and "6". The double 0x0B after
// "Admin" appears because the identity already ends in a separator and the writer adds its own.
const AnsiString kAudit = "\x06"
                          "6\x0B"
                          "P\x0B"
                          "2026-03-04\x0B"
                          "13:45:00\x0B"
                          "PC1\x0Bpat\x0B"
                          "Admin\x0B\x0B"
                          "\x05\x0EN\x0E\x02" +
                          kFieldList + "\x03";

// Eight fields in fixed order, each closed by a tab: time id, caption, installation, owner,
// target, type, version, account. Tests put an audit record, and where wanted a footer, directly
// behind it.
const AnsiString kNetHead = "\x01\x09"
                            "2026-03-04 13.45.00(1)\x09"
                            "Pupil Profile\x09"
                            "42\x09"
                            "7\x09"
                            "0\x09"
                            "1\x09"
                            "3\x09"
                            "ann@school+1\x09";

// A field of a type the factories do not make.
template <class TF>
void AddField(TClientDataSet& rows, const AnsiString& name, TFieldType type) {
    // The field class and the type code are passed separately, so a caller must keep them in step,
    // as TFloatField with ftFloat or TTimeField with ftTime.
    auto* field = new TF(&rows);
    field->SetFieldName(name);
    field->SetDataSet(&rows);
    rows.FieldDefs().Add(name, type, 0);
}

class Netrecs : public TFrameworkTest {
protected:
    // The base fixture goes first; the clock is then fixed at the date and time typed into kAudit.
    // Without that the byte comparison of FmtAudiRecord would fail, and the audit file of the last
    // test would have another name.
    void SetUp() override {
        TFrameworkTest::SetUp();
        FixClock(EncodeDate(2026, 3, 4) + EncodeTime(13, 45, 0, 0));
    }
    // These settings are global and would leak into later tests. Putting them back here also
    // covers a test that an ASSERT ends early.
    void TearDown() override {
        FormatSettings() = TFormatSettings::EnglishGB();
        Switchboard = TSwitchboard{};
        RemoteSesn = false;
        TFrameworkTest::TearDown();
    }

    // A row of every field type the records know, and a calculated field they leave out.
    void MakeRow(TClientDataSet& rows) {
        // The fields are made in the order of kFieldList, which the writer's output must match
        // byte for byte. A new or moved field here needs the same change there.
        New_TStringField(fkData, &rows, "SID", "Key", 29);
        New_TIntegerField(fkData, &rows, "Counter", "Counter", 0, 0);
        New_TStringField(fkData, &rows, "Name", "Name", 40);
        New_TMemoField(fkData, &rows, "Memo", "Memo", 0);
        New_TBooleanField(fkData, &rows, "Active", "Active", "");
        AddField<TFloatField>(rows, "Rate", ftFloat);
        New_TCurrencyField(fkData, &rows, "Fee", "Fee", 0, 0);
        New_TCurrencyField(fkData, &rows, "Amount", "Amount", 0, 0);
        New_TDateField(fkData, &rows, "Day", "Day", "");
        New_TDateTimeField(fkData, &rows, "Stamp", "Stamp", "");
        AddField<TTimeField>(rows, "Hours", ftTime);
        New_TBlobField(fkData, &rows, "Pic", "Picture");
        New_TStringField(fkCalculated, &rows, "Calc", "Calc", 10);
        rows.CreateDataSet();
        rows.Append();
        // Counter and Pic are given no value, to show that an empty field is still written with
        // its name, as in "Counter" 0x1C 0x1D.
        rows.FieldByName("SID")->SetAsString("P7-12");
        rows.FieldByName("Name")->SetAsString("Ann\r\nAble");
        // A lone CR and a lone LF each become one 0x1A, just as the CR LF in Name does. The 0x1D
        // and 0x02 would break the record's structure and become blanks, hence the two spaces in
        // "three  x".
        rows.FieldByName("Memo")->SetAsString("one\rtwo\nthree\x1D\x02x");
        rows.FieldByName("Active")->SetAsBoolean(true);
        rows.FieldByName("Rate")->SetAsFloat(12.5);
        // Zero is a set value here, not a null, yet the record writes it as empty. GetRecordValues
        // writes the same field as "0".
        rows.FieldByName("Fee")->SetAsCurrency(Currency());
        rows.FieldByName("Amount")->SetAsCurrency(Currency::FromDouble(1234.5));
        rows.FieldByName("Day")->SetAsDateTime(EncodeDate(2026, 3, 4));
        // The record keeps only the date of this field, "2026-03-04". GetRecordValues keeps the
        // time too: 18:30 is 18.5 / 24 = 0.7708333333 after day 46085.
        rows.FieldByName("Stamp")->SetAsDateTime(EncodeDate(2026, 3, 4) + EncodeTime(18, 30, 0, 0));
        // A time is written as a fraction of a day: 18 / 24 = 0.75.
        rows.FieldByName("Hours")->SetAsDateTime(EncodeTime(18, 0, 0, 0));
        rows.Post();
    }
};

TEST_F(Netrecs, WritersMakeTheLayoutByteForByteUnderAnyRegionalSetting) {
    // A comma decimal separator and a point time separator change nothing in the records.
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().TimeSeparator = '.';
    TClientDataSet rows;
    MakeRow(rows);
    TSnapshot snapshot(&rows, 'P');
    EXPECT_EQ(snapshot.GetRecord(false), kFieldList);
    EXPECT_EQ(snapshot.FmtSnapRecord('A'), "\x05\x0E" "A\x0E\x02" + kFieldList + "\x03");
    // The identity is handed over with its separators, the last one included, which gives the
    // empty field at the end of kAudit's header.
    EXPECT_EQ(snapshot.FmtAudiRecord('N', "PC1\x0Bpat\x0B" "Admin\x0B"), kAudit);

    // Without an identity: this computer, its user and the database user, no empty field.
    const AnsiString own = snapshot.FmtAudiRecord('D');
    TNetRecord read;
    ASSERT_TRUE(read.ReadAudiString(own)) << read.GetNetErrorStr();
    // The expected name follows the same choice as the writer, so the test holds whether or not
    // ThisHost is set.
    EXPECT_EQ(read.Computer, ThisHost.empty() ? ComputerName() : ThisHost);
    EXPECT_EQ(own.find("\x0B\x0B"), AnsiString::npos);
    EXPECT_EQ(read.GetCommandStr(), "Deleted");

    // The net record: the header fields in order, the version "0" when empty, this installation's number.
    const AnsiString installation = IntToStr(DataDmNeighbour().InstructorNumber());
    AnsiString timeID;
    // The time id differs from call to call, so it is taken back through the last argument and
    // built into the expected text. The arguments come in another order than the fields: the empty
    // version is passed second but lands seventh, as "0".
    const AnsiString net = snapshot.MakeNetRecord("Pupil Profile", "", "ann@school+1", "7", "0", kAudit,
                                                  Netrec::ntTable, timeID);
    EXPECT_EQ(net, "\x01\x09" + timeID + "\x09Pupil Profile\x09" + installation + "\x09" "7\x09" "0\x09" "1\x09" "0\x09"
                   "ann@school+1\x09" + kAudit);

    // The helpers.
    EXPECT_EQ(Netrec::GetRecordValues(&rows),
              "P7-12\x1D\x1D" "Ann\x1A" "Able\x1Done\x1Atwo\x1Athree  x\x1D" "1\x1D" "12.5\x1D" "0\x1D" "1234.5\x1D"
              "46085\x1D" "46085.7708333333\x1D" "0.75\x1D\x1D");
    EXPECT_EQ(Netrec::ExtractFieldValue(kFieldList, "Amount"), "1234.5");
    // A missing field gives the same empty text as a field without a value, so a caller can't tell
    // the two apart by this function.
    EXPECT_EQ(Netrec::ExtractFieldValue(kFieldList, "Missing"), "");
    EXPECT_EQ(Netrec::FormatFooter("a@b"), "\x0C" "a@b\x0C");
    // The "+1" after the address makes the difference: without the number the text is refused.
    EXPECT_TRUE(Netrec::IsImail("ann@school+1"));
    EXPECT_FALSE(Netrec::IsImail("ann@school"));
}

TEST_F(Netrecs, TheReaderTakesATypedRecordApart) {
    TNetRecord read;
    ASSERT_TRUE(read.ReadNetString(kNetHead + kAudit + "\x0C" "ann@school+1\x0C")) << read.GetNetErrorStr();
    // Kind tells how much was wrapped around the field list: 4 for a net record, 3 for a bare
    // audit record as read further down.
    EXPECT_EQ(read.Kind, 4);
    EXPECT_EQ(read.TimeID, "2026-03-04 13.45.00(1)");
    EXPECT_EQ(read.Caption, "Pupil Profile");
    EXPECT_EQ(read.InstallationID, "42");
    EXPECT_EQ(read.OwnerNo, 7);
    EXPECT_TRUE(read.OwnerInRange);
    EXPECT_EQ(read.TargetNo, 0);
    EXPECT_EQ(read.NetType, Netrec::ntTable);
    EXPECT_EQ(read.Version, 3);
    EXPECT_EQ(read.Account, "ann@school+1");
    EXPECT_EQ(read.FormatVersion, "6");
    EXPECT_EQ(read.TableLetter, 'P');
    EXPECT_EQ(read.Date, "2026-03-04");
    EXPECT_EQ(read.Time, "13:45:00");
    EXPECT_EQ(read.Computer, "PC1");
    EXPECT_EQ(read.WinUser, "pat");
    EXPECT_EQ(read.DbUser, "Admin");
    // Identity keeps its separators and the closing 0x0B, so it can be passed unchanged to
    // FmtAudiRecord.
    EXPECT_EQ(read.Identity, "PC1\x0Bpat\x0B" "Admin\x0B");
    EXPECT_EQ(read.GetCommandStr(), "New");
    EXPECT_TRUE(read.HasFooter);
    EXPECT_EQ(read.ReturnAddress, "ann@school+1");
    EXPECT_EQ(read.SID, "P7-12");
    ASSERT_NE(read.Values, nullptr);
    EXPECT_EQ(read.Values->Section(), 'P');
    // Field names are found whatever their letter case, and 0x1A comes back as CR LF.
    EXPECT_EQ(read.Values->Values("name"), "Ann\r\nAble");
    EXPECT_EQ(read.Values->Values("Fee"), "");
    EXPECT_EQ(read.Values->Values("Amount"), "1234.5");
    // Empty fields count too: Counter, Fee and Pic are among the twelve.
    EXPECT_EQ(read.Values->Count(), 12);

    // An audit record written while an update was applied reads like any other.
    ASSERT_TRUE(read.ReadAudiString(kAudit));
    EXPECT_EQ(read.Kind, 3);
    EXPECT_EQ(read.SID, "P7-12");

    // A lesson package: its five sections, the pupils' names.
    const AnsiString package = "\x10OvuID\x1C" "7\x1D\x10"
                               "\x11SID\x1CL7-1\x1DLsnDate\x1C" "2026-03-04\x1D\x11"
                               "\x12SID\x1CG7-1\x1DPupSID\x1CP7-12\x1D\x1ESID\x1CG7-2\x1DPupSID\x1C\x1D\x1E\x12"
                               "\x13SID\x1CP7-12\x1DName1\x1C" "Ann\x1DName2\x1C" "Able\x1D\x1E\x13"
                               "\x14\x14";
    // Type "2" marks the package. Its body holds sections between pairs of the same byte, 0x10 to
    // 0x14, and each group or pupil record inside one ends in 0x1E.
    const AnsiString lesson = "\x01\x09t\x09Lesson\x09" "42\x09" "7\x09" "0\x09" "2\x09" "4\x09\x09"
                              "\x06" "6\x0BL\x0B" "2026-03-04\x0B" "13:45:00\x0BPC1\x0Bpat\x0B\x0B"
                              "\x05\x0E" "A\x0E\x02" + package + "\x03";
    ASSERT_TRUE(read.ReadNetString(lesson)) << read.GetNetErrorStr();
    // The same reader found a footer in its first record, so this also shows that the flag doesn't
    // outlive a later read.
    EXPECT_FALSE(read.HasFooter);
    // An empty database user is allowed and reads as "Unknown", while an empty Windows user is
    // error 55 in the error test.
    EXPECT_EQ(read.DbUser, "Unknown");
    // In a package the key comes from the lesson section, 0x11, although the section before it has
    // fields of its own.
    EXPECT_EQ(read.SID, "L7-1");
    EXPECT_EQ(read.Values->Values("OvuID"), "7");
    EXPECT_EQ(read.LessonValues->Values("LsnDate"), "2026-03-04");
    // The second group has an empty PupSID and still counts as a record.
    ASSERT_EQ(read.Groups->Count(), 2);
    EXPECT_EQ(read.Groups->GetFldVal(1)->Values("SID"), "G7-2");
    EXPECT_EQ(read.Groups->GetFldVal(0)->Section(), 'G');
    ASSERT_EQ(read.Pupils->Count(), 1);
    EXPECT_EQ(read.Invoices->Count(), 0);
    EXPECT_EQ(read.PupilNames.Text(), "P7-12=Ann Able\r\n");

    // An owner number beyond the numbers of instructors reads, out of range.
    AnsiString farOwner = kNetHead;
    // The search text includes both tabs, so it matches the whole field "7" and not a digit inside
    // another one. Three characters, tab, 7 and tab, are replaced.
    farOwner.replace(farOwner.find("\x09" "7\x09"), 3, "\x09" "2500\x09");
    // Such a record still reads without error, so a caller has to look at OwnerInRange itself. An
    // owner of "0", by contrast, is error 30.
    ASSERT_TRUE(read.ReadNetString(farOwner + kAudit));
    EXPECT_EQ(read.OwnerNo, 2500);
    EXPECT_FALSE(read.OwnerInRange);
}

TEST_F(Netrecs, ReaderErrorsComeInFieldOrderWithTheirTexts) {
    const AnsiString audit = kAudit;
    auto net = [](const std::vector<AnsiString>& fields) {
        AnsiString text = "\x01\x09";
        for (const AnsiString& f : fields) text += f + "\x09";
        return text;
    };
    // The fields stand in header order, so an index here is the field's number less one. Only the
    // account, the last, is empty, which the reader accepts.
    const std::vector<AnsiString> good = {"t", "Memo", "42", "7", "0", "1", "3", ""};
    auto with = [&](int index, const AnsiString& value) {
        std::vector<AnsiString> f = good;
        f[std::size_t(index)] = value;
        return net(f) + audit;
    };
    struct TCase {
        const char* What;
        AnsiString Text;
        int Error;
    };
    // The numbers follow the layout. In the net header an unclosed field gives 10 plus its number
    // counted from one (field 3: 13), an empty one 20 plus its index counted from zero (version,
    // index 6: 26), and bad numbers give 30 to 32 or 39. The audit header uses 40 and 50 the same
    // way: field 3 unclosed is 43, an empty Windows user, index 5, is 55. With several faults the
    // first field wins, so fields 2 and 5 empty give 21.
    const std::vector<TCase> cases = {
        {"empty", "", 1},
        {"one character", "\x01", 1},
        {"unknown start", "Hello", 2},
        {"net without tab", "\x01xyz", 10},
        {"field 3 not closed", "\x01\x09t\x09Memo\x09" "42", 13},
        {"field 8 not closed", "\x01\x09t\x09Memo\x09" "42\x09" "7\x09" "0\x09" "1\x09" "3\x09" "acc", 18},
        {"fields 2 and 5 empty", [&] {
             std::vector<AnsiString> f = good;
             f[1] = "";
             f[4] = "";
             return net(f) + audit;
         }(), 21},
        {"time id empty", with(0, ""), 20},
        {"version empty", with(6, ""), 26},
        {"owner zero", with(3, "0"), 30},
        {"target negative", with(4, "-1"), 31},
        {"target not a number", with(4, "x"), 31},
        {"type out of range", with(5, "6"), 39},
        {"type unknown", with(5, "0"), 39},
        {"version negative", with(6, "-2"), 32},
        {"audit without VT", "\x06" "abc", 40},
        {"audit field 3 not closed", "\x06" "6\x0BP\x0B" "2026", 43},
        {"format version 5", "\x06" "5\x0BP\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B\x05\x0EN\x0E\x02SID\x1Cx\x1D\x03", 50},
        {"table letter empty", "\x06" "6\x0B\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B\x05\x0EN\x0E\x02SID\x1Cx\x1D\x03", 51},
        {"Windows user empty", "\x06" "6\x0BP\x0B" "d\x0Bt\x0B" "c\x0B\x0B\x0B\x05\x0EN\x0E\x02SID\x1Cx\x1D\x03", 55},
        {"no snapshot head", "\x06" "6\x0BP\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B\x02SID\x1Cx\x1D\x03", 5},
        {"command X", "\x05\x0EX\x0E\x02SID\x1Cx\x1D\x03", 6},
        {"footer not closed", net(good) + audit + "\x0C" "ann", 61},
        {"footer empty", net(good) + audit + "\x0C\x0C", 70},
        {"body without SID", "\x05\x0E" "A\x0E\x02Name\x1Cx\x1D\x03", 83},
        {"package without lesson SID",
         net({"t", "Lesson", "42", "7", "0", "2", "1", ""}) + "\x06" "6\x0BL\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B"
         "\x05\x0E" "A\x0E\x02\x10\x10\x11LsnDate\x1C" "2026-03-04\x1D\x11\x12\x12\x13\x13\x14\x14\x03", 80},
    };
    for (const TCase& c : cases) {
        TNetRecord read;
        EXPECT_FALSE(read.ReadNetString(c.Text)) << c.What;
        EXPECT_EQ(read.ErrorNo, c.Error) << c.What;
    }
    TNetRecord read;
    read.ReadNetString(with(6, ""));
    // The number is printed after a fixed "0" without padding: 26 becomes "NR-026", but 5 becomes
    // "NR-05". The table name is the record's caption.
    EXPECT_EQ(read.GetNetErrorStr(), "Bad Net-String format, NR-026 - Table: Memo");
    read.ReadNetString("\x05\x0E" "A\x0E\x02" "abc");
    EXPECT_EQ(read.ErrorNo, 83);
    read.ReadNetString("\x06" "6\x0BP\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B\x02SID\x1Cx\x1D\x03");
    // An audit record has no caption, so the caller supplies the table name.
    EXPECT_EQ(read.FormatNetError("Pupils"), "Bad Net-String format, NR-05 - Table: Pupils");
    read.ReadNetString("\x01\x09t\x09Memo");
    EXPECT_EQ(read.ErrorNo, 12);
    // Reading stopped inside the caption, so there is no name to show.
    EXPECT_EQ(read.GetNetErrorStr(), "Bad Net-String format, NR-012 - Table: Unknown");
    read.ReadNetString(with(0, ""));
    // The time id is the first field, yet the caption is known here: the header is split
    // completely before empty fields are looked for.
    EXPECT_EQ(read.GetNetErrorStr(), "Bad Net-String format, NR-020 - Table: Memo");
}

TEST_F(Netrecs, RandomValuesRoundTripWithSeparatorsMadeHarmless) {
    FormatSettings().DecimalSeparator = ',';
    TClientDataSet rows;
    New_TStringField(fkData, &rows, "SID", "Key", 29);
    New_TMemoField(fkData, &rows, "Memo", "Memo", 0);
    AddField<TFloatField>(rows, "Rate", ftFloat);
    New_TCurrencyField(fkData, &rows, "Amount", "Amount", 0, 0);
    rows.CreateDataSet();
    TSnapshot snapshot(&rows, 'M');
    // The fixed seed gives the same values on each run, so the row number printed with a failure
    // is enough to find it again.
    std::mt19937 random(56);
    // CR LF stands in twice to make line breaks frequent. The control bytes mix those that become
    // blanks with those that pass unchanged, and 0xE9 covers bytes above 0x7F.
    const std::string alphabet = std::string("abc XYZ=;,.") + "\r\n\r\n\x01\x02\x03\x05\x06\x09\x0B\x0C\x0E\x10\x12"
                                                              "\x14\x1A\x1C\x1D\x1E\xE9";
    for (int n = 0; n < 200; ++n) {
        AnsiString memo;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i) memo += alphabet[random() % alphabet.size()];
        // Values run from -1000 to 999.999 in steps of a thousandth, which fits the four decimals
        // of Currency.
        const double value = double(int(random() % 2000000) - 1000000) / 1000.0;
        // The factor is -1, 0 or 1, so about a third of the amounts are zero and test the empty
        // form.
        const Currency money = Currency::FromDouble(double(int(random() % 3) - 1) * value);
        rows.Append();
        rows.FieldByName("SID")->SetAsString("M1-" + IntToStr(n));
        rows.FieldByName("Memo")->SetAsString(memo);
        rows.FieldByName("Rate")->SetAsFloat(value);
        rows.FieldByName("Amount")->SetAsCurrency(money);
        rows.Post();

        // What a reader gets back: every line break as CR LF, the characters with a role as blanks.
        AnsiString expected;
        for (std::size_t i = 0; i < memo.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(memo[i]);
            if (c == '\r' || c == '\n') {
                expected += "\r\n";
                // CR LF is one break, so its LF is skipped; LF CR counts as two.
                if (c == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n') ++i;
            } else if (c == 0x02 || c == 0x03 || c == 0x0C || (c >= 0x10 && c <= 0x14) || c == 0x1A ||
                       (c >= 0x1C && c <= 0x1E)) {
                expected += ' ';
            } else {
                // Tab, 0x0B and 0x0E stay as they are although they separate header fields, so a
                // reader must not search the body for header separators.
                expected += char(c);
            }
        }
        const AnsiString audit = snapshot.FmtAudiRecord('A');
        // One line of an audit file: no raw line break.
        ASSERT_EQ(audit.find_first_of("\r\n"), AnsiString::npos) << n;
        TNetRecord read;
        ASSERT_TRUE(read.ReadNetString(audit)) << read.GetNetErrorStr() << " " << n;
        EXPECT_EQ(read.Values->Values("Memo"), expected) << n;
        // FloatToStr follows the comma set above, while the record uses a point; the replacement
        // brings both to one form.
        EXPECT_EQ(read.Values->Values("Rate"), StringReplace(FloatToStr(value), ",", ".", rfReplaceAll)) << n;
        EXPECT_EQ(read.Values->Values("Amount"), money == Currency() ? AnsiString() : read.Values->Values("Amount"));
        if (money != Currency()) {
            // Nonzero amounts are compared as money and not as text, so the number of decimals
            // written doesn't matter.
            EXPECT_EQ(Currency::FromDouble(std::stod(std::string(read.Values->Values("Amount")))), money) << n;
        }
    }
}

TEST_F(Netrecs, UpdateFileNamesKeepInsideTheirFolder) {
    ThisHost = "OFFICE";
    EXPECT_EQ(Netrec::FmtOutgoingNetFname("Pupil Profile", "7", "P7-12", "t1"),
              "P7-12 Pupil Profile to Instructor No. 7 [OFFICE].tvnu");
    // A lesson deletion notice has no key: "z" and the time id.
    EXPECT_EQ(Netrec::FmtOutgoingNetFname("Deleted", "7", "", "2026-03-04 13.45.00(3)"),
              "z2026-03-04 13.45.00(3) Deleted to Instructor No. 7 [OFFICE].tvnu");

    // Received names by the Inbox style; hostile parts never leave the folder.
    TNetRecord read;
    ASSERT_TRUE(read.ReadNetString(kNetHead + kAudit));
    struct TCase {
        Byte Style;
        const char* Origin;
    };
    for (const TCase c : {TCase{InboxStyle_Email, "ann@school+1"}, TCase{InboxStyle_Computer, "PC1"},
                          TCase{InboxStyle_User, "pat"}, TCase{InboxStyle_DbUser, "Admin"}}) {
        Switchboard.InboxStyle = c.Style;
        const AnsiString name = read.FmtIncomingNetFname("ann@school+1");
        // Only the start and the ending are fixed here; rfind with position 0 tests for a prefix.
        EXPECT_EQ(name.rfind(AnsiString("P7-12 Pupil Profile from ") + c.Origin + " [OFFICE]", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 5), ".tvnu");
    }
    Switchboard.InboxStyle = InboxStyle_Email;
    // With the e-mail style and no address the origin falls back to "Unknown".
    EXPECT_NE(read.FmtIncomingNetFname("").find(" from Unknown ["), AnsiString::npos);
    for (const char* hostile : {"..\\..\\x", "../../etc/passwd", "C:\\Windows\\x", "a\x01\x1F/b", "..", "",
                                "\\\\server\\share"}) {
        // The same text goes in as caption, key and origin, so each part of the name has to be
        // cleaned, not just one.
        const AnsiString name = Netrec::FmtIncomingNetFname(hostile, hostile, "t", hostile);
        EXPECT_EQ(name.find_first_of("/\\:"), AnsiString::npos) << hostile;
        EXPECT_EQ(name.find(".."), AnsiString::npos) << hostile;
        for (const char ch : name) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << hostile;
        const std::filesystem::path inbox = std::filesystem::path(home.Path()) / "Inbox";
        // The path is worked out from its text alone, without touching the disk. A name that kept
        // a separator or ".." would end up with another parent than the Inbox.
        const auto joined = (inbox / std::string(name)).lexically_normal();
        EXPECT_EQ(joined.parent_path(), inbox.lexically_normal()) << hostile;
    }
    // Key and origin of 5000 characters must be cut, since common file systems take no more than
    // 255 in one name.
    EXPECT_LE(Netrec::FmtIncomingNetFname("Lesson", AnsiString(5000, 'k'), "t", AnsiString(5000, 'o')).size(), 250u);
}

TEST_F(Netrecs, PostsWriteTheAuditFileAndTheOutboxAndAServerSessionWritesNothing) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    Switchboard.Mode = sm_SaveNetRecord;
    const AnsiString dbFolder = Dat::GetDatabaseDirectory(notes.DataSet());
    // The name comes from the fixed clock's date, and AuditTbPath has to return its folder with
    // the closing separator.
    const std::string audit = std::string(AuditTbPath(dbFolder, "Memo.dat")) + "2026-03-04.audit";
    auto osPath = [](const std::string& path) {
        std::string p = path;
        // The program's paths use backslashes, which the standard streams take as separators only
        // on Windows.
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    };
    auto read = [&](const std::string& path) {
        std::ifstream in(osPath(path), std::ios::binary);
        // A file that doesn't exist reads as empty text, so the first round can take its "before"
        // without a check.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The diary's audit status file is made with the writer.
    EXPECT_EQ(read(std::string(BackStatusFileName(AuditDbParent(dbFolder)))).rfind("Tarvelix.NET audit status\r\n", 0),
              0u);

    for (const bool auditOn : {true, false}) {
        SetAPLO(Audit, auditOn);
        // Cleared in each round, so that the single change expected below belongs to this post.
        net.Changes.clear();
        const std::string before = read(audit);
        const AnsiString sid = AddNote(notes, auditOn ? "Audited" : "Not audited", "line one\nline two");
        const std::string after = read(audit);
        if (auditOn) {
            // An ASSERT, because the next line cuts the old text off and makes sense only if the
            // file has grown.
            ASSERT_GT(after.size(), before.size());
            const std::string line = after.substr(before.size());
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line, CR LF";
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
            TNetRecord record;
            // The line end belongs to the file and not to the record, so its two characters are
            // taken off before reading.
            ASSERT_TRUE(record.ReadAudiString(line.substr(0, line.size() - 2))) << record.GetNetErrorStr();
            EXPECT_EQ(record.SID, sid);
            EXPECT_EQ(record.Values->Values("Notes"), "line one\r\nline two");
        } else {
            EXPECT_EQ(after, before) << "the audit trail option is off";
        }
        // The update file in the Outbox is the whole net record.
        ASSERT_EQ(net.Changes.size(), 1u);
        const TStoredChange& change = net.Changes[0];
        EXPECT_EQ(read(std::string(change.Path)), std::string(change.Record));
        EXPECT_EQ(std::string(change.Path).rfind(std::string(NetPath_Outbox(dbFolder)), 0), 0u);
        // After a successful save LastJixError holds the path of the update file, so a text in it
        // is no sign of failure.
        EXPECT_EQ(LastJixError, change.Path);
        TNetRecord record;
        ASSERT_TRUE(record.ReadNetString(change.Record));
        EXPECT_EQ(record.SID, sid);
        EXPECT_EQ(record.OwnerNo, 7);
    }

    // On a database server neither file is written, and the writers report success.
    SetAPLO(Audit, true);
    // The audit option is switched on just before, so that the missing audit line can only come
    // from the server session.
    RemoteSesn = true;
    net.Changes.clear();
    const std::string before = read(audit);
    AddNote(notes, "On the server");
    // Success here doesn't mean that a file exists: on a server the writer returns true without
    // making one.
    EXPECT_TRUE(notes.Snapshot()->SaveNetRecord("Memo", "1", "", "", "7", "0", kAudit, Netrec::ntTable));
    EXPECT_EQ(read(audit), before);
    EXPECT_TRUE(net.Changes.empty());
    RemoteSesn = false;
}

} // namespace
} // namespace data_test
