// The report text builder and the export settings over a client dataset.

#include "dialog_helpers.h"
#include "foundation/fn_dates.h"
#include "foundation/ini.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/graphics.h"
#include "shell/prnstr.h"
#include "outside_tools.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell_fixture.h"
#include "test_fields.h"

namespace {

// Report text is built with TPrintStrings and read back line by line together with its element
// tags; after that the settings of TExpoGroup are checked in memory and in their scheme file. Most
// formatting tests pass values as "Field=value" lines, so the dataset supplies labels and field
// classes, while AddMemo reads the current record itself. A builder made without a group gives
// untagged lines, which leaves the plain text to compare. Save and a second group of the same name
// form the round trip through the file.
const AnsiString Dash = "\x97";

class PrnstrTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ds = new TClientDataSet(&owner);
        Add<TStringField>("Name", "Name", 30);
        Add<TStringField>("Car", "[Vehicle] Car", 20);
        Add<TStringField>("Plate", "[Vehicle]Plate", 20);
        Add<TStringField>("Secret", " Secret", 20);
        Add<TBooleanField>("Paid", "Paid");
        Add<TDateField>("Born", "Born");
        Add<TIntegerField>("Kind", "Kind");
        Add<TMemoField>("Notes", "Notes");
        ds->CreateDataSet();
        ds->Append();
        ds->FieldByName("Name")->SetAsString("Ann");
        // The character \x1a parts the lines inside one stored value.
        ds->FieldByName("Notes")->SetAsString("Line one\x1aLine two");
        ds->Post();
    }
    // The conversion hook is global, so a lambda set by one test must not format the values of the
    // next.
    void TearDown() override {
        OnFmtFieldValue = nullptr;
        ShellTest::TearDown();
    }
    template <class T> T* Add(const char* name, const char* label, int size = 0) {
        return AddTestField<T>(ds, name, label, size);
    }
    static std::vector<AnsiString> Lines(const TStrings& s) {
        std::vector<AnsiString> v;
        for (int i = 0; i < s.Count(); ++i) v.push_back(s.Strings(i));
        return v;
    }
    static std::unique_ptr<TStringList> Values(std::initializer_list<const char*> lines) {
        auto l = std::make_unique<TStringList>();
        for (const char* s : lines) l->Add(s);
        return l;
    }

    // The component owns the dataset and frees it with the fixture, so ds is never deleted here.
    TComponent owner;
    TClientDataSet* ds = nullptr;
};

TEST_F(PrnstrTest, WithoutGroupLinesAreUntaggedAndWrapIs80) {
    TPrintStrings p;
    EXPECT_EQ(p.rWrap(), 80);
    // This text is 17 characters long, and AddLastLine draws a rule just as long beneath it.
    p.AddFilter("Applied Filter: x");
    p.AddLastLine(expoiFilter);
    p.AddLine(0, expoiGridLnTop);
    ASSERT_EQ(p.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.rExpoi(i), expoiNone);
        EXPECT_EQ(p.rKind(i), expokind_NONE);
    }
    EXPECT_EQ(p.Strings(1), AnsiString(17, '\x97'));
    EXPECT_EQ(p.Strings(2), Dash) << "a rule of width 0 still has one dash";
}

// The label and its colon are filled up to LabelWidth, indent included, and one blank follows:
// with 17, "Car:" gets 13 dots and "Golf" starts in column 19. A tab replaces the filling, and the
// comma form ignores both width and indent.
TEST_F(PrnstrTest, TabStrFormsForEachSeparator) {
    TPrintStrings p;
    p.LabelWidth = 17;
    struct Case {
        char sep;
        int indent;
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {' ', 2, "Car", "Golf", "  Car:            Golf"},
        {' ', 0, "Car", "Golf", "Car:              Golf"},
        {'.', 0, "Car", "Golf", "Car:............. Golf"},
        {'\t', 0, "Car", "Golf", "Car:\t Golf"},
        {',', 2, "Car", "Golf", "\"Car:\",\"Golf\","},
        // Quotes inside a CSV pair are doubled so that the row stays intact.
        {',', 0, "Note", "say \"hi\"", "\"Note:\",\"say \"\"hi\"\"\","},
    };
    for (const Case& c : cases) {
        // AddTabStr answers the index of the line it added, so one builder can serve all cases.
        int i = p.AddTabStr(c.name, c.value, c.sep, c.indent, expoiText);
        EXPECT_EQ(p.Strings(i), c.expected) << "separator '" << c.sep << "'";
    }
}

TEST_F(PrnstrTest, FilterLinePaddedToWrapExceptCsv) {
    TExpoGroup g("Rep", nullptr, extoPrint, false);
    // The wrap width of the group takes the place of the default of 80.
    g.WrapPrint = 40;
    TPrintStrings p(&g);
    p.LabelWidth = 10;
    EXPECT_EQ(p.AddFilter("Period", "May", '.'), 40);
    EXPECT_EQ(p.Strings(0).substr(0, 16), "Period:... May..");
    EXPECT_EQ(p.rExpoi(0), expoiFilter);
    EXPECT_EQ(p.rKind(0), expokind_FILT);
    // A CSV row keeps its own length, since filling characters would become part of the data.
    p.AddFilter("Period", "May", ',');
    EXPECT_EQ(p.Strings(1), "\"Period:\",\"May\",");
}

TEST_F(PrnstrTest, RecordFormattingSectionsHiddenAndConversions) {
    TPrintStrings p;
    p.LabelWidth = 10;
    // The list holds a field the dataset lacks and a hidden one, and both are left out. Car and
    // Plate share one section heading with blank lines around it. Name stands twice and gives two
    // lines, since nothing is merged. The date 1899-12-30 is day zero and prints as empty.
    auto lines = Values({"Name=Ann", "Car=Golf", "Plate=AB12", "Missing=x", "Secret=s3", "Paid=0",
                                "Born=1899-12-30", "Kind=2", "Name=Bob"});
    p.FmtRecord(ds, *lines, nullptr, ' ');
    std::vector<AnsiString> expected = {"Name:      Ann", "", "[Vehicle]", "  Car:     Golf", "  Plate:   AB12", "",
                                        "Paid:      No", "Born:      ", "Kind:      2", "Name:      Bob"};
    EXPECT_EQ(Lines(p), expected);
    EXPECT_EQ(p.rExpoi(2), expoiNone) << "no group: the section header is untagged too";

    // With hidden fields shown the leading blank of the label is dropped; the name list picks and orders.
    TPrintStrings q;
    q.LabelWidth = 10;
    q.ShowHidden = true;
    // The order of this list wins over that of the values: Secret comes first, then both lines for
    // Name.
    auto names = Values({"Secret", "Name"});
    q.FmtRecord(ds, *lines, names.get(), ' ');
    EXPECT_EQ(Lines(q), (std::vector<AnsiString>{"Secret:    s3", "Name:      Ann", "Name:      Bob"}));
}

// Display values are "true;false" texts. Where the needed half is given it is used, and an empty
// setting falls back to Yes and No.
TEST_F(PrnstrTest, ValueConversionsByFieldClass) {
    auto* paid = static_cast<TBooleanField*>(ds->FieldByName("Paid"));
    struct Case {
        const char* displayValues;
        const char* stored;
        const char* shown;
    } cases[] = {{";No", "0", "No"}, {"", "0", "No"}, {"", "1", "Yes"}, {"Paid;Owing", "1", "Paid"},
                 {"Paid;Owing", "0", "Owing"}};
    for (const Case& c : cases) {
        paid->SetDisplayValues(c.displayValues);
        TPrintStrings p;
        auto l = Values({});
        l->Add(AnsiString("Paid=") + c.stored);
        p.FmtRecord(ds, *l, nullptr, ' ');
        EXPECT_EQ(p.Strings(0), AnsiString("Paid: ") + c.shown) << c.displayValues << " / " << c.stored;
    }
    Global.DateFormats[dfMedium] = "dd mmm yyyy";
    TPrintStrings p;
    // A date may come as ISO text or as a day number counted from 30 December 1899: 45337 is 15
    // February 2024. Day 0 in either form means no date.
    auto dates = Values({"Born=2024-02-15", "Born=45337", "Born=0", "Born=1899-12-30"});
    p.FmtRecord(ds, *dates, nullptr, ' ');
    EXPECT_EQ(Lines(p), (std::vector<AnsiString>{"Born: 15 Feb 2024", "Born: 15 Feb 2024", "Born: ", "Born: "}));

    // The data layer's own field classes convert through its hook.
    OnFmtFieldValue = [](TField* f, AnsiString& v) {
        // Answering false leaves the value to the built-in conversion; true says that the hook has
        // dealt with it.
        if (f->FieldName() != "Kind") return false;
        const char* items[] = {"Car", "Bike", "Lorry"};
        int i = StrToIntDef(v, -1);
        // A number outside the table stays as it is, so 7 is shown as "7".
        if (i >= 0 && i < 3) v = items[i];
        return true;
    };
    TPrintStrings k;
    auto kinds = Values({"Kind=2", "Kind=7"});
    k.FmtRecord(ds, *kinds, nullptr, ' ');
    EXPECT_EQ(Lines(k), (std::vector<AnsiString>{"Kind: Lorry", "Kind: 7"}));
}

TEST_F(PrnstrTest, MemoAndMultiLineValues) {
    TPrintStrings p;
    p.LabelWidth = 8;
    p.Add("Top");
    p.FmtField(ds->FieldByName("Notes"), "Line one\x1aLine two", ' ');
    // The literal is split because B is a hexadecimal digit and would otherwise be read as part of
    // the escape. A value with several lines is set as a section even in a plain string field, and
    // one blank line, not two, parts it from the section before.
    p.FmtField(ds->FieldByName("Name"), "A\x1a" "B", ' ');
    EXPECT_EQ(Lines(p), (std::vector<AnsiString>{"Top", "", "[Notes]", "  Line one", "  Line two", "", "[Name]",
                                                 "  A", "  B", ""}));
    TPrintStrings m;
    // An empty title is replaced by the label of the field. The lines come from the current
    // record, indented by 4.
    m.AddMemo("", ds->FieldByName("Notes"), ' ', 4);
    m.AddMemo("Other", ds->FieldByName("Car"), ' ', 4); // null: nothing
    EXPECT_EQ(Lines(m), (std::vector<AnsiString>{"Notes", "    Line one", "    Line two", ""}));
}

TEST_F(PrnstrTest, GridRulesAndRecordLists) {
    TExpoGroup g("Rep", nullptr, extoWord, false);
    TPrintStrings p(&g);
    p.InitGrid(ds);
    p.AddTitle1("Name  | Car");
    p.AddTitle2("      | make");
    p.StartGrid();
    p.AddRow("Ann   | Golf");
    p.FinishGrid();
    p.AddTotal("1");
    // The rule is as long as the first title line, 11 characters, although the second title and
    // the row have 12.
    EXPECT_EQ(p.GridRule, AnsiString(11, '\x97'));
    std::vector<TExpoIndex> tags;
    for (int i = 0; i < p.Count(); ++i) tags.push_back(p.rExpoi(i));
    EXPECT_EQ(tags, (std::vector<TExpoIndex>{expoiGridTitle, expoiGridTitle, expoiGridLnTop, expoiGridText,
                                             expoiGridLnBtm, expoiGridTotal}));
    EXPECT_EQ(p.rKind(0), expokind_GRID);

    TPrintStrings r;
    r.LabelWidth = 6;
    auto a = Values({"Name=Ann"});
    auto b = Values({"Name=Bob"});
    // The headings number the records and state the total, and a blank line closes each record,
    // the last one too.
    r.AddFldValList("Pupil", ds, {a.get(), b.get()});
    EXPECT_EQ(Lines(r), (std::vector<AnsiString>{"[Pupil 1 of 2]", "Name:  Ann", "", "[Pupil 2 of 2]", "Name:  Bob", ""}));
}

TEST_F(PrnstrTest, GroupDefaultsThemeClampAndFontKeys) {
    for (auto [stored, used] : {std::pair{0, 1}, {5, 3}, {2, 2}}) {
        Global.ThemePrint = Byte(stored);
        // This call brings the stored theme into the range 1 to 3 and writes it back to Global, so
        // it has to come before the check: 0 becomes 1 and 5 becomes 3.
        AnsiString name = TExpoGroup::ThemeFname(true);
        EXPECT_EQ(Global.ThemePrint, used);
        EXPECT_NE(name.find(Format("Default Colour Scheme %d.ini", {used})), AnsiString::npos) << name;
    }
    Global.ThemePrint = 1;
    TPageInfo land;
    // Eight different numbers show up a mixed-up margin; the last one must arrive as the bottom
    // margin for office output.
    Prnexpo::InitPageInfo(land, poLandscape, poLandscape, 1, 2, 3, 4, 5, 6, 7, 8);
    // No settings are saved under this name, so the group takes the page info handed in and the
    // built-in colours and fonts.
    TExpoGroup g("NewReport", &land, extoWord, false);
    EXPECT_EQ(g.PageInfo.PrintOrientation, poLandscape);
    EXPECT_EQ(g.PageInfo.MsoMargins.Bottom, 8);
    EXPECT_EQ(g.rWrap(), 80);
    EXPECT_EQ(g.rExpos(expoiTitle)->rColor(), 33023u);
    EXPECT_EQ(g.rExpos(expoiTitle)->rFont()->Size(), 16);
    EXPECT_EQ(g.rExpos(expoiTitle)->rFont()->Name(), "Arial");
    // The pointers are compared: the rule and the subtitle share one font object, so a change to
    // one shows in the other.
    EXPECT_EQ(g.rExpos(expoiLineTop)->rFont(), g.rExpos(expoiSubtitle)->rFont());
    EXPECT_FALSE(g.rExpos(expoiText)->CanAlignment());
    EXPECT_EQ(g.rExpos(expoiFilter)->rAlignment(), pnLeft);
    EXPECT_EQ(g.rExpos(0), nullptr);
    // For printing the text defaults to a monospace font, and with no page info given the built-in
    // margins apply.
    TExpoGroup pg("NewReport", nullptr, extoPrint, false);
    EXPECT_EQ(pg.rExpos(expoiText)->rFont()->Name(), "Courier New");
    EXPECT_EQ(pg.rExpos(expoiText)->rFont()->Size(), 8);
    EXPECT_EQ(pg.PageInfo.PrintMargins.Left, 4);
    EXPECT_EQ(pg.PageInfo.MsoMargins.Top, 25);
}

TEST_F(PrnstrTest, SchemeFileRoundTrip) {
    {
        // The groups of this block are destroyed before the file is read, so what the later ones
        // show can come only from the file.
        TExpoGroup print("Pupils", nullptr, extoPrint, false);
        print.WrapPrint = 96;
        print.PageInfo.PrintMargins = Prnexpo::Margin(2, 3, 4, 5);
        print.StartColumn = 'C';
        print.rExpos(expoiTitle)->wAlignment(pnCenter);
        print.rExpos(expoiText)->wAlignment(pnCenter); // fixed: stays
        print.rExpos(expoiGridLnTop)->wColor(255);
        print.rExpos(expoiText)->rFont()->SetSize(11);
        print.Save();
        // The same report is saved a second time for office output, which must leave the print
        // font of 11 and the shared colours in place.
        TExpoGroup office("Pupils", nullptr, extoExcel, false);
        office.rExpos(expoiText)->rFont()->SetSize(14);
        office.Save();
    }
    TNetIniFile ini(TExpoGroup::ThemeFname(false));
    EXPECT_EQ(ini.rStr("Pupils", "prnmarg", ""), "L:2;R:3;T:4;B:5;");
    EXPECT_EQ(ini.rStr("Pupils", "aln7", "?"), "0") << "fixed elements write 0";
    // The centred title is stored as 2, while the element with a fixed alignment ignored the
    // change and wrote 0.
    EXPECT_EQ(ini.rStr("Pupils", "aln1", "?"), "2");
    // The print font and the office font of one element have separate keys, here with sizes 11 and
    // 14.
    EXPECT_NE(ini.rStr("Pupils", "mono7", ""), ini.rStr("Pupils", "font7", ""));

    TExpoGroup print("Pupils", nullptr, extoPrint, false);
    EXPECT_EQ(print.WrapPrint, 96);
    EXPECT_EQ(print.StartColumn, 'C');
    EXPECT_EQ(print.PageInfo.PrintMargins.Bottom, 5);
    EXPECT_EQ(print.rExpos(expoiTitle)->rAlignment(), pnCenter);
    EXPECT_EQ(print.rExpos(expoiGridLnTop)->rColor(), 255u);
    EXPECT_EQ(print.rExpos(expoiText)->rFont()->Size(), 11);
    TExpoGroup office("Pupils", nullptr, extoExcel, false);
    EXPECT_EQ(office.rExpos(expoiText)->rFont()->Size(), 14) << "office fonts under their own keys";
    EXPECT_EQ(office.rExpos(expoiGridLnTop)->rColor(), 255u) << "rule colours shared";

    // The whole file reads back with Python's configparser.
    std::string out = RunPython(home.Path() + "/cp.py",
                                "import configparser,sys\nc=configparser.RawConfigParser()\n"
                                "c.read(sys.argv[1],encoding='cp1252')\nprint(c['Pupils']['prap'],c['Pupils']['col9'])\n",
                                "'" + ToOSPath(TExpoGroup::ThemeFname(false)) + "'");
    // The script prints both values in one call, so a missing colour key would stop it before any
    // output and fail this check as well.
    EXPECT_EQ(out.substr(0, 3), "96 ") << out;
}

TEST_F(PrnstrTest, HelpersAndGeneratedOn) {
    EXPECT_TRUE(Prnexpo::IsFormFeed("\f"));
    // The text has to be exactly one form feed; two in a row or an empty line do not count.
    EXPECT_FALSE(Prnexpo::IsFormFeed("\f\f"));
    EXPECT_FALSE(Prnexpo::IsFormFeed(""));
    Global.ProductCaption = "Tarvelix";
    // The single-digit minute and second, 5 and 9, show whether the time is filled up with zeros.
    SetClock([] { return EncodeDate(2026, 12, 12) + EncodeTime(13, 5, 9, 0); });
    AnsiString on = Prnexpo::GeneratedOn();
    SetClock(nullptr);
    const AnsiString by = "Generated by Tarvelix on ";
    // The rest of the test cuts the date off after this text, so it must match before going on.
    ASSERT_EQ(on.substr(0, by.size()), by);
    // Internet mail dates parse back to the same moment of the local clock.
    std::string out = RunPython(home.Path() + "/d.py",
                                "import sys,email.utils\nd=email.utils.parsedate_to_datetime(sys.argv[1])\n"
                                "print(d.strftime('%Y-%m-%d %H:%M:%S'))\n",
                                "'" + on.substr(by.size()) + "'");
    EXPECT_EQ(out, "2026-12-12 13:05:09\n") << on;
}

} // namespace
