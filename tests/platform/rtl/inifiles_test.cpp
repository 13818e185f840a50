/*
 * Exercises an ini file held in memory: loading from disk or from strings, lookups, typed reads
 * and writes, and writing back. Changes stay in memory until UpdateFile, so the tests call it
 * before they compare bytes on disk. The fixture gives each test its own folder and fixed British
 * format settings, because numbers and dates are turned into text through that shared global. A
 * counting subclass shows that the typed writers end in the virtual WriteString.
 */
#include "platform/rtl/inifiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"

namespace {

using Lines = std::vector<AnsiString>;

Lines Items(const TStrings& list) {
    Lines out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tarvelix-ini-XXXXXX";
        fDir = mkdtemp(tmpl);
        // FormatSettings() refers to one shared object that a test may alter, for example its
        // DecimalSeparator, so the old state is kept for TearDown.
        fSaved = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
    }
    void TearDown() override {
        FormatSettings() = fSaved;
        std::filesystem::remove_all(fDir);
    }
    AnsiString Path(const AnsiString& name) const { return fDir + "/" + name; }
    // Binary mode keeps the line ends exactly as given. The temporary stream is closed at the end
    // of the statement, so the file is complete before a test loads it.
    void WriteFile(const AnsiString& name, const AnsiString& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    AnsiString ReadFile(const AnsiString& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

private:
    AnsiString fDir;
    TFormatSettings fSaved;
};

TEST_F(IniFileTest, LoadsWithCaseInsensitiveLookupAndFileOrder) {
    // Mixes CRLF and LF line ends, spaces around names and values, a line before any header, a
    // line without an equals sign and a header repeated in another case.
    WriteFile("a.ini", "; comment\r\n"
                       "stray=before any section\r\n"
                       "[Main]\r\n"
                       "  Zeta = last letter \r\n"
                       "alpha=1\r\n"
                       "\r\n"
                       "url=http://x/?a=b&c=d\r\n"
                       "bare line\n"
                       "[Other]\n"
                       "k=v\n"
                       "[MAIN]\n"
                       "beta=2\n");
    TMemIniFile ini(Path("a.ini"));
    EXPECT_EQ(ini.ReadString("main", "ZETA", "?"), "last letter");
    // Only the first equals sign separates key from value, so the ones inside the address stay in
    // the value.
    EXPECT_EQ(ini.ReadString("Main", "url", "?"), "http://x/?a=b&c=d");
    EXPECT_EQ(ini.ReadString("Main", "stray", "?"), "?");
    EXPECT_EQ(ini.ReadString("Nowhere", "k", "dflt"), "dflt");

    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(Items(list), (Lines{"Main", "Other"})); // the repeated header joined the first
    ini.ReadSection("MAIN", list);
    // "bare line" has no equals sign and is left out of the key names, yet ReadSectionValues below
    // still returns it in its place.
    EXPECT_EQ(Items(list), (Lines{"Zeta", "alpha", "url", "beta"}));
    ini.ReadSectionValues("main", list);
    EXPECT_EQ(Items(list),
              (Lines{"Zeta=last letter", "alpha=1", "url=http://x/?a=b&c=d", "bare line", "beta=2"}));

    EXPECT_TRUE(ini.SectionExists("other"));
    EXPECT_FALSE(ini.SectionExists("none"));
    EXPECT_TRUE(ini.ValueExists("OTHER", "K"));
    EXPECT_FALSE(ini.ValueExists("Other", "v"));
}

TEST_F(IniFileTest, MissingFileGivesEmptyIniAndUpdateCreatesIt) {
    TMemIniFile ini(Path("new.ini"));
    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list.Count(), 0);
    ini.WriteString("S", "a", "x=y");
    ini.WriteInteger("S", "n", -5);
    ini.WriteBool("T", "flag", true);
    ini.UpdateFile();
    // Each section ends with a blank line, the last one included. The value "x=y" is written
    // unquoted, which is enough because reading splits at the first equals sign.
    EXPECT_EQ(ReadFile("new.ini"), "[S]\r\na=x=y\r\nn=-5\r\n\r\n[T]\r\nflag=1\r\n\r\n");
}

TEST_F(IniFileTest, RoundTripRewritesWholeFile) {
    WriteFile("r.ini", "[One]\na=1\nb=2\n[Two]\nc=3\n");
    {
        TMemIniFile ini(Path("r.ini"));
        ini.WriteString("one", "A", "changed"); // replaces the key, whatever its case
        ini.WriteString("Two", "d", "");        // an empty value is still a key
        ini.DeleteKey("ONE", "b");
        ini.EraseSection("missing");
        ini.WriteString("Three", "e", "5");
        ini.UpdateFile();
    }
    // The key takes the spelling of the last write, "A", and keeps its place, while the header
    // stays "One" although it was addressed as "one". The LF line ends of the input come out as
    // CRLF.
    EXPECT_EQ(ReadFile("r.ini"),
              "[One]\r\nA=changed\r\n\r\n[Two]\r\nc=3\r\nd=\r\n\r\n[Three]\r\ne=5\r\n\r\n");

    TMemIniFile again(Path("r.ini"));
    EXPECT_EQ(again.ReadString("ONE", "a", "?"), "changed");
    EXPECT_TRUE(again.ValueExists("two", "D"));
    EXPECT_EQ(again.ReadString("two", "d", "?"), "");
    again.EraseSection("TWO");
    TStringList list;
    again.ReadSections(list);
    EXPECT_EQ(Items(list), (Lines{"One", "Three"}));
}

TEST_F(IniFileTest, TypedReadersAndWriters) {
    TMemIniFile ini(Path("t.ini"));
    struct IntCase {
        AnsiString text;
        int expected;
    };
    // The whole text must be a number that fits, otherwise the default 99 comes back: "12a" is not
    // cut to 12, and "0x" has no digits. Hexadecimal takes either prefix and may fill all 32 bits,
    // so $FFFFFFFF reads as -1, while decimal 99999999999 is too large.
    const IntCase ints[] = {
        {"42", 42}, {"-7", -7},  {"0x1F", 31}, {"$ff", 255}, {"$FFFFFFFF", -1},
        {"", 99},   {"12a", 99}, {"1.5", 99},  {"0x", 99},   {"99999999999", 99},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        ini.WriteString("n", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("n", "v", 99), c.expected);
    }
    EXPECT_EQ(ini.ReadInteger("n", "missing", 3), 3);

    ini.WriteString("b", "v", "2");
    // The default is the opposite of the expected result here and in the next check, so a reader
    // that just returned the default would fail.
    EXPECT_TRUE(ini.ReadBool("b", "v", false));
    ini.WriteString("b", "v", "0");
    EXPECT_FALSE(ini.ReadBool("b", "v", true));
    ini.WriteString("b", "v", "yes");
    EXPECT_TRUE(ini.ReadBool("b", "v", true));
    ini.WriteBool("b", "w", false);
    EXPECT_EQ(ini.ReadString("b", "w", ""), "0");

    ini.WriteFloat("f", "v", 12.5);
    EXPECT_EQ(ini.ReadString("f", "v", ""), "12.5");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("f", "v", 0), 12.5);
    ini.WriteString("f", "v", "abc");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("f", "v", 1.25), 1.25);
    // Writer and reader both follow the current separator: 0.25 is stored as "0,25" and read back
    // as 0.25. A file written under one setting therefore depends on it when read.
    FormatSettings().DecimalSeparator = ',';
    ini.WriteFloat("f", "v", 0.25);
    EXPECT_EQ(ini.ReadString("f", "v", ""), "0,25");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("f", "v", 0), 0.25);
}

TEST_F(IniFileTest, DatesAndTimesInTheCurrentFormats) {
    TMemIniFile ini(Path("d.ini"));
    // A date counts whole days and a time is a fraction of a day, so adding them gives one moment.
    // 13:05:09 is 47109 of 86400 seconds, about 0.54524.
    const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
    ini.WriteDate("d", "date", when);
    ini.WriteTime("d", "time", when);
    ini.WriteDateTime("d", "both", when);
    EXPECT_EQ(ini.ReadString("d", "date", ""), "29/02/2024");
    EXPECT_EQ(ini.ReadString("d", "time", ""), "13:05:09");
    EXPECT_EQ(ini.ReadString("d", "both", ""), "29/02/2024 13:05:09");
    EXPECT_DOUBLE_EQ(ini.ReadDate("d", "date", 0), EncodeDate(2024, 2, 29));
    // Such a fraction has no exact binary form, so times are compared within 1e-9 of a day, less
    // than a tenth of a millisecond.
    EXPECT_NEAR(ini.ReadTime("d", "time", 0), EncodeTime(13, 5, 9, 0), 1e-9);
    EXPECT_NEAR(ini.ReadDateTime("d", "both", 0), when, 1e-9);
    // February has no 31st day, so the text has the right shape but no valid date, and the default
    // 7 comes back instead of an exception.
    ini.WriteString("d", "bad", "31/02/2024");
    EXPECT_DOUBLE_EQ(ini.ReadDate("d", "bad", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadTime("d", "bad", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("d", "missing", 7), 7);
}

// The settings classes of the program derive from TMemIniFile and watch every write.
class TCountingIni : public TMemIniFile {
public:
    using TMemIniFile::TMemIniFile;
    int writes = 0;
    // Counts after the base class has stored the value, so a write that throws is not counted.
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override {
        TMemIniFile::WriteString(section, ident, value);
        ++writes;
    }
};

TEST_F(IniFileTest, TypedWritersGoThroughWriteString) {
    TCountingIni ini(Path("c.ini"));
    ini.WriteInteger("s", "i", 1);
    ini.WriteBool("s", "b", true);
    ini.WriteFloat("s", "f", 2.5);
    // Exactly three: each typed writer must reach the override once. A writer that stored its
    // value directly would slip past a derived class.
    EXPECT_EQ(ini.writes, 3);
    // The call through the base reference still has to land in the override, which keeps the count
    // right for code that only knows TCustomIniFile.
    TCustomIniFile& base = ini;
    base.WriteString("s", "t", "x");
    EXPECT_EQ(ini.writes, 4);
}

TEST_F(IniFileTest, StringsRenameAndCaseSensitive) {
    TMemIniFile ini(Path("s.ini"));
    TStringList lines;
    lines.SetText("[A]\r\nx=1\r\n[b]\r\ny=2\r\n");
    ini.SetStrings(lines);
    TStringList out;
    ini.GetStrings(out);
    // The text is rebuilt from the parsed content and not echoed, which is why blank lines appear
    // that the input did not have.
    EXPECT_EQ(out.Text(), "[A]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n");

    // The switch acts on content already loaded: the same keys are matched exactly until it is
    // turned off again.
    ini.SetCaseSensitive(true);
    EXPECT_EQ(ini.ReadString("a", "x", "?"), "?");
    EXPECT_EQ(ini.ReadString("A", "X", "?"), "?");
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
    ini.SetCaseSensitive(false);

    // With false only the name changes and the content in memory stays. With true, further down,
    // the content is replaced by what the named file holds.
    ini.Rename(Path("other.ini"), false);
    EXPECT_EQ(ini.FileName(), Path("other.ini"));
    EXPECT_EQ(ini.ReadString("B", "Y", "?"), "2");
    ini.Rename(Path("other.ini"), true); // does not exist: empty
    EXPECT_EQ(ini.ReadString("B", "Y", "?"), "?");
}

TEST_F(IniFileTest, UpdateFileFailureRaises) {
    TMemIniFile ini(Path("no/such/folder/x.ini"));
    ini.WriteString("a", "b", "c");
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    EXPECT_EQ(ini.ReadString("a", "b", ""), "c"); // content survives
}

} // namespace
