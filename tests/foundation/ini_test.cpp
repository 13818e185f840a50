/*
 * Covers the typed readers and writers of TNetIniFile and the moment its contents reach the disk.
 * Values are held as text, and a text that cannot be used gives the caller's default or is brought
 * into range, depending on the type. Changes stay in the object until UpdateFile, FlushSettings or
 * the destructor writes them; success clears the changed flag and failure keeps it. The tests
 * therefore use inner scopes to force the write on freeing, and raw files to supply texts the
 * writers would not produce.
 */
#include "temp_home.h"

#include "foundation/ini.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

namespace {

using IniTest = TempHome;

struct IntReadCase {
    const char* text;
    int def;
    int expected;
};

TEST_F(IniTest, TextFormsAndClamps) {
    TNetIniFile ini(home + "x.ini");
    ini.wStr("s", "str", "hello");
    ini.wInt("s", "int", -42);
    ini.wBool("s", "bool", true);
    ini.wMoney("s", "money", Currency::FromDouble(12.5));
    ini.wCol("s", "col", clWindow);
    ini.wCol("s", "rgb", 0x00A0B0C0);
    ini.wDate("s", "date", EncodeDate(2010, 11, 2) + 0.75);
    ini.wHM("s", "hm", 90);
    ini.wPeriod("s", "period", {EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 31) + 0.5});
    ini.wMarg("s", "marg", {1, 2, 3, 4});
    EXPECT_EQ(ini.ReadString("s", "bool", ""), "1");
    EXPECT_EQ(ini.ReadString("s", "money", ""), "12.5");
    // A colour with a name is stored by that name, any other as $ and eight hex digits.
    EXPECT_EQ(ini.ReadString("s", "col", ""), "clWindow");
    EXPECT_EQ(ini.ReadString("s", "rgb", ""), "$00A0B0C0");
    // Dates are stored as whole days counted from 30 December 1899: 1 January 2010 is 40179, and 2
    // November, 305 days later, is 40484. The 0.75 of a day given above is dropped.
    EXPECT_EQ(ini.ReadString("s", "date", ""), "40484");
    // The period is stored as two day numbers with a slash between them, again without the half
    // day of its end.
    EXPECT_EQ(ini.ReadString("s", "period", ""), "40179/40209");
    EXPECT_EQ(ini.ReadString("s", "marg", ""), "L:1;R:2;T:3;B:4;");

    EXPECT_EQ(ini.rStr("s", "str", "d"), "hello");
    EXPECT_EQ(ini.rStr("s", "none", "d"), "d");
    EXPECT_EQ(ini.rInt("s", "int", 0), -42);
    EXPECT_TRUE(ini.rBool("s", "bool", false));
    EXPECT_EQ(ini.rMoney("s", "money", Currency()), Currency::FromDouble(12.5));
    EXPECT_EQ(ini.rCol("s", "col", clBlack), clWindow);
    EXPECT_EQ(ini.rCol("s", "rgb", clBlack), TColor(0x00A0B0C0));
    EXPECT_EQ(ini.rDate("s", "date", 0), EncodeDate(2010, 11, 2)) << "stored without its time of day";
    EXPECT_EQ(ini.rHM("s", "hm", 0), 90);
    const TPeriod p = ini.rPeriod("s", "period", {});
    EXPECT_EQ(p.Start, EncodeDate(2010, 1, 1));
    EXPECT_EQ(p.End, EncodeDate(2010, 1, 31));
    const TMargin m = ini.rMarg("s", "marg", {});
    // The weights put the margins into one number, so any two that were swapped would show: 1 + 20
    // + 300 + 4000 = 4321.
    EXPECT_EQ(m.Left + m.Right * 10 + m.Top * 100 + m.Bottom * 1000, 4321);
}

TEST_F(IniTest, BadTextsGiveDefaults) {
    // The file must be complete before the object below is created, as the object is to read these
    // texts from it.
    Write(home + "x.ini",
          "[s]\r\nint=abc\r\nbool=7\r\nfloat=1.5x\r\nmoney=oops\r\ncol=notacolour\r\n"
          "date=0\r\nbaddate=x\r\nhm1=2000\r\nhm2=-5\r\np1=40179\r\np2=40179/0\r\np3=x/40180\r\n"
          "marg=L:7;T:x;B:9\r\nmoney4=1.23456\r\n");
    TNetIniFile ini(home + "x.ini");
    EXPECT_EQ(ini.rInt("s", "int", 5), 5);
    EXPECT_TRUE(ini.rBool("s", "bool", false)) << "any non-zero integer is true";
    EXPECT_DOUBLE_EQ(ini.rFloat("s", "float", 2.5), 2.5);
    EXPECT_EQ(ini.rMoney("s", "money", Currency(3)), Currency(3));
    EXPECT_EQ(ini.rMoney("s", "missing", Currency(3)), Currency(3));
    // Currency counts in ten-thousandths, so 1.23456 is rounded to 1.2346, raw value 12346.
    EXPECT_EQ(ini.rMoney("s", "money4", Currency()), Currency::FromRaw(12346));
    EXPECT_EQ(ini.rCol("s", "col", clRed), clRed);
    EXPECT_EQ(ini.rCol("s", "missing", clRed), clRed);
    // A stored 0 counts as no date and gives the default, just like a text that is no number.
    EXPECT_EQ(ini.rDate("s", "date", 7), 7);
    EXPECT_EQ(ini.rDate("s", "baddate", 7), 7);
    // Minutes outside the day are clamped, not replaced by the default: 2000 becomes 23 * 60 + 59
    // = 1439, and -5 becomes 0 although the default is 100.
    EXPECT_EQ(ini.rHM("s", "hm1", 0), 1439);
    EXPECT_EQ(ini.rHM("s", "hm2", 100), 0);
    const TPeriod def{1, 2};
    // A period is taken whole or not at all: p2 has a good start, yet both ends come from the
    // default.
    for (const char* key : {"p1", "p2", "p3", "missing"}) {
        const TPeriod p = ini.rPeriod("s", key, def);
        EXPECT_EQ(p.Start, 1) << key;
        EXPECT_EQ(p.End, 2) << key;
    }
    // Margins fall back one by one instead: L is read as 7, while the absent R and the unreadable
    // T keep 2 and 3.
    const TMargin m = ini.rMarg("s", "marg", {1, 2, 3, 4});
    EXPECT_EQ(m.Left, 7);
    EXPECT_EQ(m.Right, 2);
    EXPECT_EQ(m.Top, 3);
    EXPECT_EQ(m.Bottom, 4) << "no ';' after B: means no number";
}

TEST_F(IniTest, CombinedAccessorsReadOrWrite) {
    TNetIniFile ini(home + "x.ini");
    int value = 5;
    // The first argument gives the direction, false to write and true to read. The variable is
    // zeroed in between, so the 5 must come from the file object.
    ini.rwInt(false, "s", "k", value, 0);
    value = 0;
    ini.rwInt(true, "s", "k", value, 9);
    EXPECT_EQ(value, 5);
    AnsiString text;
    ini.rwStr(true, "s", "missing", text, "def");
    EXPECT_EQ(text, "def");
}

TEST_F(IniTest, ChangedFlagAndWriteOnFree) {
    const std::string file = home + "sub/dir/x.ini";
    {
        // The inner scope makes the destructor run before the file is checked. Opening a file that
        // does not exist yet is no change.
        TNetIniFile ini(file);
        EXPECT_FALSE(ini.Changed());
        ini.wInt("s", "k", 1);
        EXPECT_TRUE(ini.Changed());
    }
    EXPECT_EQ(Read(file), "[s]\r\nk=1\r\n\r\n") << "folder created and file written when freed";
    {
        TNetIniFile ini(file);
        ini.rInt("s", "k", 0);
        ini.DeleteKey("s", "k");
        EXPECT_FALSE(ini.Changed()) << "deleting a key alone does not mark the file";
        ini.wInt("s", "k", 1);
        EXPECT_TRUE(ini.Changed()) << "the same value written again still marks it";
        ini.UpdateFile();
        EXPECT_FALSE(ini.Changed());
        // Erasing a section marks the file even when no section of that name exists.
        ini.EraseSection("none");
        EXPECT_TRUE(ini.Changed());
    }
    // The file is removed first, so any write on freeing would show by bringing it back.
    std::filesystem::remove(file);
    { TNetIniFile ini(file); }
    EXPECT_FALSE(std::filesystem::exists(file)) << "an object that was only read writes nothing";
}

TEST_F(IniTest, FailedWriteShowsIni01AndKeepsTheFlag) {
    AnsiString shown;
    OnErrorMsg = [&](const AnsiString& t) { shown = t; };
    OnStopMsg = [&](const AnsiString&) {};
    // A plain file standing where the folder should be makes the write fail for every user, while
    // missing permissions would not stop root.
    Write(home + "blocker", "a file where a folder should be");
    TNetIniFile ini(home + "blocker/x.ini");
    ini.wInt("s", "k", 1);
    ini.UpdateFile();
    EXPECT_EQ(shown.rfind("[Error: INI-01]\r", 0), 0u) << shown;
    EXPECT_TRUE(ini.Changed());
    // Once the obstacle is gone, the change still held in the object goes out with the next call.
    std::filesystem::remove(home + "blocker");
    ini.UpdateFile();
    EXPECT_FALSE(ini.Changed());
    EXPECT_TRUE(std::filesystem::exists(home + "blocker/x.ini"));
}

// FlushSettings writes what changed in Lif and Nif, leaving no half-written file beside them; a file whose
// write failed is reported once, not again at every window that closes, until a write succeeds.
TEST_F(IniTest, FlushSettingsWritesChangesAndReportsAFailureOnce) {
    int reports = 0;
    OnErrorMsg = [&](const AnsiString&) { ++reports; };
    OnStopMsg = [&](const AnsiString&) {};
    // FlushSettings works through these global pointers. They are saved here and put back at the
    // end, because the objects they point to in between die with this test.
    TNetIniFile* const savedLif = Lif;
    TNetIniFile* const savedNif = Nif;
    TNetIniFile local(home + "local.ini");
    Write(home + "blocker", "a file where a folder should be");
    TNetIniFile network(home + "blocker/network.ini");
    Lif = &local;
    Nif = &network;
    local.wStr("dir", "Data", "/srv/office/Data");
    network.wInt("user", "INOP", 32);
    // Two calls stand for two windows closing one after the other: the local file is written,
    // while the network file cannot be and stays marked as changed.
    FlushSettings();
    FlushSettings();
    EXPECT_EQ(Read(home + "local.ini"), "[dir]\r\nData=/srv/office/Data\r\n\r\n");
    EXPECT_FALSE(local.Changed());
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(network.Changed());
    std::filesystem::remove(home + "blocker");
    // A direct write that succeeds ends the failed state. The change made after it must then go
    // out through FlushSettings, with no second report.
    network.UpdateFile();
    network.wInt("user", "INOP", 0);
    FlushSettings();
    EXPECT_FALSE(network.Changed()) << "a write that succeeded again lets the next flush write";
    EXPECT_EQ(reports, 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home)) names.push_back(entry.path().filename());
    // A leftover with .new in its name would be the trace of an unfinished write.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find(".new") != std::string::npos; }), 0);
    Lif = savedLif;
    Nif = savedNif;
}

TEST_F(IniTest, StringListWrittenShorterLeavesNoOldKeys) {
    TNetIniFile ini(home + "x.ini");
    TStringList list;
    // The three lines are stored under the keys 0, 1 and 2, so key 2 holds c.
    list.SetText("a\r\nb\r\nc\r\n");
    ini.wSL("lines", list);
    EXPECT_EQ(ini.ReadString("lines", "2", ""), "c");
    list.SetText("x\r\n");
    // Writing one line has to remove keys 1 and 2, or b and c would come back as lines when the
    // section is read.
    ini.wSL("lines", list);
    TStringList back;
    // A line of its own shows that reading replaces the list's contents and does not add to them.
    back.Add("stale");
    ini.rwSL(true, "lines", "unused", back);
    EXPECT_EQ(back.Text(), "x\r\n");
}

} // namespace
