// Rates and discounts: postcode lookups from the district to the area to the defaults, the day's rate,
// money read exactly whatever the decimal separator, discounts by purchased length, and the rates tables'
// rules and imports.

#include <filesystem>

#include "common_fixture.h"
#include "data/dat.h"
#include "data/dat_fields.h"
#include "platform/rtl/dateutils.h"

namespace data_test {
namespace {

// Converts through the same reader the tests exercise. A text it cannot read marks the test as
// failed but does not stop it, and the value is still returned.
Currency Money(const char* text) {
    Currency value;
    EXPECT_TRUE(ReadRateText(text, value)) << text;
    return value;
}

// The order is lesson, test, Pass Plus, each midweek first and then weekend. Swapping two
// arguments compiles without complaint and puts a rate in the wrong place.
TSixRates Six(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f) {
    return {Money(a), Money(b), Money(c), Money(d), Money(e), Money(f)};
}

// 2011-03-09 is a Wednesday, 2011-03-12 a Saturday, 2011-03-13 a Sunday.
const TDateTime Wednesday = EncodeDate(2011, 3, 9);
const TDateTime Saturday = EncodeDate(2011, 3, 12);
const TDateTime Sunday = EncodeDate(2011, 3, 13);

TEST(Rates, TheDistrictWinsOverTheAreaAndAnUnlistedPostcodeGetsTheDefault) {
    TRates rates(RatesManuFile);
    rates.AddPostcode("AB", Six("20.00", "21.00", "60", "70", "25", "26"));
    rates.AddPostcode("AB12", Six("19.00", "20.00", "61", "71", "25.50", "26.50"));
    struct TCase {
        const char* Postcode;
        TDateTime Date;
        const char* Rate;
        const char* Found;
    };
    // The part before the space is looked up first, then its leading letters: AB99 is not listed
    // and falls back to AB. Case is ignored, but a leading blank is not trimmed, so that postcode
    // is not found. 12 has no area letters to fall back on. Weekend days select the second rate of
    // each pair.
    const TCase cases[] = {
        {"AB12 3CD", Wednesday, "19.00", "AB12"}, {"AB99 1XY", Wednesday, "20.00", "AB"},
        {"ZZ1 1AA", Wednesday, "23", "Not found"}, {"AB12", Wednesday, "19.00", "AB12"},
        {" AB12 3CD", Wednesday, "23", "Not found"}, {"ab12 3cd", Wednesday, "19.00", "AB12"},
        {"AB12 3CD", Saturday, "20.00", "AB12"},   {"AB99 1XY", Sunday, "21.00", "AB"},
        {"", Saturday, "25", "Not found"},         {"12", Wednesday, "23", "Not found"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Postcode) + " " + DateToISO(c.Date));
        // The lookup overwrites its argument with the key that matched, or with Not found. A fresh
        // copy is therefore needed for every call, and the single checks after the loop set the
        // variable again for the same reason.
        AnsiString postcode = c.Postcode;
        EXPECT_EQ(rates.LessonRate(postcode, c.Date), Money(c.Rate));
        EXPECT_EQ(postcode, c.Found);
    }
    AnsiString postcode = "AB12 3CD";
    EXPECT_EQ(rates.TestRate(postcode, Saturday), Currency(71));
    postcode = "AB1 1AA";
    EXPECT_EQ(rates.PlusRate(postcode, Sunday), Currency(26));
    postcode = "AB12";
    EXPECT_EQ(rates.PlusMidweek(postcode), Money("25.50"));
}

TEST(Rates, LinesAreWrittenWithAPointAndReadWithAPointOrAComma) {
    // The separators are global, so they are put back further down. Only EXPECT checks stand in
    // between: an ASSERT would leave the test early and let the changed separators reach the tests
    // that follow.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    TRates rates(RatesAutoFile);
    rates.AddPostcode("LS1", Six("30.10", "31.25", "60", "70", "25", "26"));
    // In a stored line the midweek rate stands bare and its weekend rate follows in brackets:
    // round for lessons, square for tests, angled for Pass Plus. The decimal point is written even
    // though the current separator is a comma.
    EXPECT_EQ(rates[0], "LS1=30.10(31.25)60.00[70.00]25.00<26.00>");
    // A line written on a computer with a decimal comma.
    rates.Add("LS2=30,10(31,25)60,00[70,00]25,00<x>");
    AnsiString postcode = "LS2 7AB";
    EXPECT_EQ(rates.LessonWeekend(postcode), Money("31.25"));
    EXPECT_EQ(rates.RateAt(1, rkPlusWeekend), Currency(27)) << "an unreadable rate gives the default";
    TStringList exported;
    rates.ExportList(exported);
    // Adds to the same list without clearing it, so the expected text ends with the defaults under
    // the given name. Exported lines separate the six rates with bars in place of the brackets.
    rates.ExportDefaults(exported, "DEF_AUTO");
    EXPECT_EQ(exported.Text(),
              "LS1=30.10|31.25|60.00|70.00|25.00|26.00\r\nLS2=30.10|31.25|60.00|70.00|25.00|27.00\r\n"
              "DEF_AUTO=24.00|26.00|65.00|75.00|26.00|27.00\r\n");
    FormatSettings() = saved;
    // Money is exact: no trip through a floating value.
    EXPECT_EQ(Money("0.29"), Currency::FromRaw(2900));
    // The raw value 12345678900 is beyond 32 bits, so it also shows that larger amounts are not
    // cut off.
    EXPECT_EQ(Money("1234567.89"), Currency::FromRaw(12345678900));
    EXPECT_EQ(Money("9999,99"), Currency::FromRaw(99999900));
}

TEST(Discounts, TheLongestEntryNotLongerThanTheLengthGivesTheDiscount) {
    TDiscount discount(DiscountLesnFile);
    TStringList lines;
    // The lines arrive longest first, yet 600 and 1199 minutes both find the 600 entry, while 599
    // is shorter than every entry and gets no discount.
    lines.SetText("1200=2.00\r\n600=1.00\r\n");
    discount.LoadFromList(lines);
    struct TCase {
        int Minutes;
        const char* Discount;
    };
    for (const TCase& c : {TCase{599, "0"}, TCase{600, "1.00"}, TCase{1199, "1.00"}, TCase{1500, "2.00"}})
        EXPECT_EQ(discount.GetDiscount(c.Minutes), Money(c.Discount)) << c.Minutes;

    lines.SetText("ten=1,50\r\n90=0.5\r\n5940=zz\r\n");
    // Loading replaces what was there: three entries are counted, not five. Items are held by
    // rising minutes, 90, 600, 5940, whatever the order of the lines, and an unreadable amount
    // becomes zero without losing its entry. The export below runs the other way, from the longest
    // to the shortest.
    discount.LoadFromList(lines);
    ASSERT_EQ(discount.Count(), 3);
    EXPECT_EQ(discount.Item(0).Minutes, 90);
    EXPECT_EQ(discount.Item(1).Minutes, 600) << "a key that is not a number counts as 600 minutes";
    EXPECT_EQ(discount.Item(1).Discount, Money("1.50"));
    EXPECT_EQ(discount.Item(2).Discount, Currency());
    TStringList exported;
    discount.ExportList(exported);
    EXPECT_EQ(exported.Text(), "5940=0.00\r\n600=1.50\r\n90=0.50\r\n");
    discount.Clear();
    EXPECT_EQ(discount.GetDiscount(6000), Currency());
}

using RatesTables = TCommonTest;

TEST_F(RatesTables, TheDefaultRowSetsTheDefaultsAndCannotBeDeleted) {
    FirstStart();
    ASSERT_TRUE(TbManu->Open(0));
    TDataSet* ds = TbManu->DataSet();
    ASSERT_TRUE(ds->Locate("Postcode", Variant(AnsiString("(DEFAULT)")), TLocateOptions()));
    ASSERT_TRUE(TbManu->Edit(true));
    TbManu->Rates[rkLesnMidweek]->SetAsCurrency(Money("28.50"));
    ASSERT_TRUE(TbManu->Post(true));
    ASSERT_TRUE(TbManu->AppendNew(true));
    EXPECT_EQ(TbManu->Rates[rkTestWeekend]->AsCurrency(), Currency(70)) << "a new row starts from the defaults";
    // Typed in lower case on purpose: the post turns the postcode into capitals, and the list is
    // then searched with AB12.
    TbManu->Postcode->SetAsString("ab12");
    TbManu->Rates[rkLesnMidweek]->SetAsCurrency(Money("19.99"));
    ASSERT_TRUE(TbManu->Post(true));
    EXPECT_EQ(TbManu->Postcode->AsString(), "AB12");
    // Defaults and postcode rates are both taken from the rows here. The (DEFAULT) row goes to
    // Defaults, which is why the unlisted ZZ9 now gets 28.50 in place of the built-in 23.
    TbManu->LoadMemoryLists();
    EXPECT_EQ(RatesManu->Defaults[rkLesnMidweek], Money("28.50"));
    AnsiString postcode = "ZZ9";
    EXPECT_EQ(RatesManu->LessonRate(postcode, Wednesday), Money("28.50"));
    postcode = "AB12 3CD";
    EXPECT_EQ(RatesManu->LessonRate(postcode, Wednesday), Money("19.99"));
    // The diary context answers from the same lists.
    TCommonDataDm context;
    // A pupil who does not exist still gets a rate, the default of the manual list: 25 at the
    // weekend, where the automatic list would give 26.
    EXPECT_EQ(context.GetHourRate("P-none", Saturday), Currency(25));
    EXPECT_EQ(context.GetHourRate("P-none", Wednesday), Money("28.50"));
    EXPECT_EQ(context.PostcodeRate(TDataDmNeighbour::rkLesson, false, "AB12 3CD", Wednesday), Money("19.99"));
    // The second argument selects the automatic list. AB12 is listed only in the manual one, so
    // the answer is the automatic default of 75 for a weekend test, not the manual 70.
    EXPECT_EQ(context.PostcodeRate(TDataDmNeighbour::rkTest, true, "AB12 3CD", Sunday), Currency(75));

    ASSERT_TRUE(ds->Locate("Postcode", Variant(AnsiString("(DEFAULT)")), TLocateOptions()));
    EXPECT_FALSE(TbManu->Delete(false));
    EXPECT_TRUE(Boxes.Has("Cannot delete (DEFAULT) record"));
    EXPECT_TRUE(ds->Locate("Postcode", Variant(AnsiString("(DEFAULT)")), TLocateOptions()));

    // A rate outside 0 to 9999 is refused by the field.
    ASSERT_TRUE(TbManu->Edit(true));
    // One past the highest value allowed. The row is still in edit mode after the refusal, so the
    // edit has to be cancelled before going on.
    EXPECT_ANY_THROW(TbManu->Rates[rkLesnMidweek]->SetAsCurrency(Currency(10000)));
    Dat::Cancel(ds);

    // A table whose default row went missing (here past the table's rules) gets it back on the next load.
    ASSERT_TRUE(TbAuto->Open(0));
    TbAuto->DataSet()->BeforeDelete = nullptr;
    TbAuto->DataSet()->First();
    TbAuto->DataSet()->Delete();
    EXPECT_EQ(Rows(TbAuto->DataSet()), 0);
    TbAuto->LoadMemoryLists();
    EXPECT_EQ(Column(TbAuto->DataSet(), "Postcode"), std::vector<std::string>{"(DEFAULT)"});
}

TEST_F(RatesTables, DiscountsLoadFromTheirRows) {
    FirstStart();
    ASSERT_TRUE(TbDiscPls->Open(0));
    // Posted longest first, so that the list cannot be right merely because the rows came in
    // ascending order.
    for (int minutes : {1200, 600}) {
        ASSERT_TRUE(TbDiscPls->AppendNew(true));
        EXPECT_EQ(TbDiscPls->Discount->AsCurrency(), Currency(1));
        TbDiscPls->Hours->SetAsInteger(minutes);
        TbDiscPls->Discount->SetAsCurrency(minutes == 1200 ? Money("2.25") : Money("1.10"));
        ASSERT_TRUE(TbDiscPls->Post(true));
    }
    TbDiscPls->LoadMemoryLists();
    EXPECT_EQ(Discount_Plus->GetDiscount(1199), Money("1.10"));
    EXPECT_EQ(Discount_Plus->GetDiscount(1200), Money("2.25"));
    EXPECT_EQ(Discount_Lesn->Count(), 0);
    TCommonDataDm context;
    // True asks for the Pass Plus discounts and false for the lesson ones. The lesson table has no
    // rows, so its answer is zero for the same 1300 minutes.
    EXPECT_EQ(context.DiscountPercent(true, 1300), Money("2.25"));
    EXPECT_EQ(context.DiscountPercent(false, 1300), Currency());
    ASSERT_TRUE(TbDiscPls->AppendNew(true));
    EXPECT_ANY_THROW(TbDiscPls->Hours->SetAsInteger(5941));
    Dat::Cancel(TbDiscPls->DataSet());
}

TEST_F(RatesTables, NewTablesAreFilledFromTheOlderInstallation) {
    const std::string older = home.Path() + "older/";
    std::filesystem::create_directories(older);
    // One line uses decimal commas and the other points, as both kinds have to be read. The empty
    // brackets at the end of the second line leave AB12 without a Pass Plus weekend rate.
    WriteFile(older + "rates-postcode-manual.ini", "AB=20,00(21,00)60,00[70,00]25,00<26,00>\r\n"
                                                   "AB12=19.00(20.00)61.00[71.00]25.50<>\r\n");
    // Only two of the six manual rates are given, so the others have to keep their built-in
    // values. In the second section the duration of 5 lies below the allowed range on purpose.
    WriteFile(older + "rates-default.ini", "[manu]\r\nLesn_Midweek=22.5\r\nPlus_Weekend=30\r\n"
                                           "[DM_Base]\r\nLsn1Duration=5\r\nTestDuration=90\r\nTestCenter=Leeds\r\n");
    WriteFile(older + "rates-discount-lesson.ini", "600=1.00\r\n1200=2.00\r\n");
    DMC->OldConfigDir = older;
    FirstStart();

    ASSERT_TRUE(TbManu->Open(0));
    // The index puts (DEFAULT) first because a bracket sorts before the letters.
    EXPECT_EQ(Column(TbManu->DataSet(), "Postcode"), (std::vector<std::string>{"(DEFAULT)", "AB", "AB12"}));
    EXPECT_EQ(RatesManu->Defaults[rkLesnMidweek], Money("22.50"));
    EXPECT_EQ(RatesManu->Defaults[rkPlusWeekend], Currency(30));
    EXPECT_EQ(RatesManu->Defaults[rkTestMidweek], Currency(60)) << "a missing key keeps the built-in default";
    AnsiString postcode = "AB12 3CD";
    // The default used is the 30 read from the ini file, so the defaults must be known before the
    // empty rate is filled in.
    EXPECT_EQ(RatesManu->PlusWeekend(postcode), Currency(30)) << "a missing rate takes its default";
    postcode = "AB3";
    // AB3 is not listed, so the area AB supplies its weekend rate, the 21,00 of the first line.
    EXPECT_EQ(RatesManu->LessonWeekend(postcode), Currency(21));
    ASSERT_TRUE(TbAuto->Open(0));
    EXPECT_EQ(Column(TbAuto->DataSet(), "Postcode"), std::vector<std::string>{"(DEFAULT)"});
    ASSERT_TRUE(TbDiscLsn->Open(0));
    EXPECT_EQ(Rows(TbDiscLsn->DataSet()), 2);
    EXPECT_EQ(Discount_Lesn->GetDiscount(1500), Currency(2));

    // The defaults file gives the durations, limited to their ranges, without writing them to the table.
    EXPECT_EQ(TbDef->Lsn1Duration, 15);
    EXPECT_EQ(TbDef->Lsn2Duration, 120);
    EXPECT_EQ(TbDef->TestDuration, 90);
    EXPECT_EQ(TbDef->TestCentre, "Leeds");
    ASSERT_TRUE(TbDef->Open(0));
    EXPECT_EQ(Rows(TbDef->DataSet()), 0);
}

} // namespace
} // namespace data_test
