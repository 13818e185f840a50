// Query parameters: markers found in SQL text, items of one name sharing their value, the kinds a value
// gives its parameter, and the engine form checked byte for byte by an independent reader.

#include <cstring>
#include <fstream>
#include <sstream>

#include "access_support.h"
#include "engine/access/vantor_params.h"
#include "engine/cursor/script_support.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

std::vector<AnsiString> NamesOf(const TVANTORParams& params) {
    std::vector<AnsiString> names;
    for (int i = 0; i < params.Count(); ++i)
        names.push_back(params.Item(i)->Name());
    return names;
}

TEST(ParseSQL, MarkersQuotesCommentsAndCounters) {
    struct TCase {
        const char* sql;
        const char* statement;
        std::vector<AnsiString> names;
        TVANTORParams::TParsePosition after; // position, line, column, start line, start column
    };
    const TCase cases[] = {
        {"SELECT * FROM t WHERE A = :A AND B = :\"my name\" AND C = :[x y]",
         "SELECT * FROM t WHERE A = ? AND B = ? AND C = ?", {"A", "my name", "x y"}, {63, 1, 63, 1, 1}},
        {"SELECT '12:30', \"c:d\", [e:f] FROM t WHERE a = :p", "SELECT '12:30', \"c:d\", [e:f] FROM t WHERE a = ?",
         {"p"}, {49, 1, 49, 1, 1}},
        {"SELECT 'it'':s' -- :no\r\nFROM t WHERE x = :y", "SELECT 'it'':s' -- :no\r\nFROM t WHERE x = ?", {"y"},
         {44, 2, 20, 1, 1}},
        {"/* :c\n :d */ SELECT :e", "/* :c\n :d */ SELECT ?", {"e"}, {23, 2, 17, 1, 1}},
        {"a::b", "a??", {"b"}, {5, 1, 5, 1, 1}},
        {"x = :\"a\"\"b\" + :a$b@c!d e + : f", "x = ? + ? e + ? f", {"a\"b", "a$b@c!d"}, {31, 1, 31, 1, 1}},
        {"SELECT :a;\r\n  SELECT :b", "SELECT ?\r\n  ", {"a"}, {15, 2, 3, 1, 1}},
        {"UPDATE t SET x = ':' WHERE y = :Y; -- tail", "UPDATE t SET x = ':' WHERE y = ? -- tail", {"Y"},
         {43, 1, 43, 1, 1}},
    };
    for (const TCase& c : cases) {
        TVANTORParams params;
        TVANTORParams::TParsePosition position;
        EXPECT_EQ(params.ParseSQL(c.sql, position, true), c.statement) << c.sql;
        EXPECT_EQ(NamesOf(params), c.names) << c.sql;
        EXPECT_EQ(position, c.after) << c.sql << ": " << position.Position << " " << position.Line << ":"
                                     << position.Column;
    }
}

TEST(ParseSQL, AScriptIsParsedStatementByStatement) {
    const AnsiString script = "SELECT 1; SELECT :a;\r\n\r\n  INSERT INTO t VALUES (:b, :a)";
    TVANTORParams params;
    TVANTORParams::TParsePosition position;
    EXPECT_EQ(params.ParseSQL(script, position, true), "SELECT 1 ");
    EXPECT_EQ(position, (TVANTORParams::TParsePosition{11, 1, 11, 1, 1}));
    EXPECT_EQ(params.ParseSQL(script, position, true), "SELECT ?\r\n\r\n  ");
    EXPECT_EQ(position, (TVANTORParams::TParsePosition{27, 3, 3, 1, 11}));
    EXPECT_EQ(params.ParseSQL(script, position, true), "INSERT INTO t VALUES (?, ?)");
    EXPECT_EQ(NamesOf(params), (std::vector<AnsiString>{"b", "a"}));
    EXPECT_EQ(position.StartLine, 3);
    EXPECT_EQ(position.StartColumn, 3);
    // Without create the collection stays as it is.
    TVANTORParams::TParsePosition again;
    params.ParseSQL(script, again, false);
    EXPECT_EQ(params.Count(), 2);
}

TEST(Params, ItemsOfOneNameShareTheirValue) {
    TVANTORParams params;
    params.ParseSQL("SELECT * FROM t WHERE a = :x OR b = :X OR c = :y", true);
    ASSERT_EQ(params.Count(), 3);
    params[0]->SetAsInteger(5);
    EXPECT_EQ(params[1]->GetAsInteger(), 5);
    EXPECT_EQ(params.Item(1)->DataType(), ftInteger);
    params.Item(1)->SetAsString("text");
    EXPECT_EQ(params[0]->GetAsString(), "text");
    EXPECT_TRUE(params[2]->IsNull());
    EXPECT_EQ(ErrorText([&] { params.ParamByName("z"); }), "Parameter 'z' not found");
    params.SetParamValue("x;y", VarArrayOf({Variant(1), Variant("two")}));
    const Variant values = params.GetParamValue("y;X");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(values[0].AsString(), "two");
    EXPECT_EQ(values[1].AsInteger(), 1);
    // Renaming the first item hands the name's value to the second.
    params.Item(0)->SetName("w");
    params.Item(1)->SetAsInteger(9);
    EXPECT_EQ(params.ParamByName("x")->GetAsInteger(), 9);
    EXPECT_EQ(params.ParamByName("w")->GetAsInteger(), 1);
}

TEST(Params, ValueKindsGiveTheirTypes) {
    struct TCase {
        Variant value;
        TFieldType type;
        bool bound;
        bool null;
    };
    const TCase cases[] = {
        {Variant(short(1)), ftSmallint, true, false},
        {Variant((unsigned char)(1)), ftSmallint, true, false},
        {Variant(1), ftInteger, true, false},
        {Variant(1u), ftInteger, true, false},
        {Variant(1.5), ftFloat, true, false},
        {Variant(Currency::FromRaw(15000)), ftBCD, true, false},
        {Variant::FromDateTime(45000.5), ftDateTime, true, false},
        {Variant("a"), ftString, true, false},
        {Variant(true), ftBoolean, true, false},
        {Variant((unsigned short)(1)), ftWord, true, false},
        {Variant(5000000000LL), ftLargeint, true, false},
        {Variant::Null(), ftUnknown, true, true},
        {Variant(), ftUnknown, false, true},
    };
    for (const TCase& c : cases) {
        TVANTORParams params;
        TVANTORParam* param = params.CreateParam(ftUnknown, "p");
        param->SetAsVariant(c.value);
        EXPECT_EQ(param->DataType(), c.type) << Variant::TypeName(c.value.Type());
        EXPECT_EQ(param->Bound(), c.bound) << Variant::TypeName(c.value.Type());
        EXPECT_EQ(param->IsNull(), c.null) << Variant::TypeName(c.value.Type());
    }
    TVANTORParams params;
    TVANTORParam* param = params.CreateParam(ftUnknown, "p");
    param->SetAsInteger(3);
    param->SetDataType(ftFloat);
    EXPECT_TRUE(param->IsNull()) << "a new type clears the value";
    param->SetAsBoolean(true);
    EXPECT_EQ(param->GetAsString(), "True");
}

TEST(Params, AssigningValuesGoesByName) {
    TVANTORParams target;
    target.CreateParam(ftInteger, "A")->SetAsInteger(1);
    target.CreateParam(ftString, "B")->SetAsString("b");
    TVANTORParams other;
    other.CreateParam(ftInteger, "C")->SetAsInteger(3);
    target.AssignValues(other);
    EXPECT_EQ(target[0]->GetAsInteger(), 1);
    EXPECT_EQ(target[1]->GetAsString(), "b");
    TParams framework;
    TParam* a = framework.CreateParam(ftFloat, "a", ptInput);
    a->SetAsFloat(2.5);
    target.AssignValues(framework);
    EXPECT_EQ(target[0]->DataType(), ftFloat);
    EXPECT_EQ(target[0]->GetAsFloat(), 2.5);
    EXPECT_EQ(target[0]->Name(), "a");
    EXPECT_TRUE(target[0]->Bound());
    TParams copy;
    target.AssignTo(copy);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1)->AsString(), "b");
}

class NativeParams : public ::testing::Test {
protected:
    // The reader's lines for the packed collection.
    std::vector<std::string> ReadBack(const TParamRecord& record) {
        const std::string base = folder.Path() + "/params";
        {
            std::ofstream definitions(base + ".def", std::ios::binary);
            for (const TFieldDefinition& definition : record.Definitions)
                definitions.write(reinterpret_cast<const char*>(&definition), sizeof definition);
            std::ofstream slots(base + ".rec", std::ios::binary);
            slots.write(reinterpret_cast<const char*>(record.Record.data()), std::streamsize(record.Record.size()));
            std::ofstream blobs(base + ".blb", std::ios::binary);
            for (const AnsiString& blob : record.Blobs) {
                const Cardinal length = Cardinal(blob.size());
                blobs.write(reinterpret_cast<const char*>(&length), 4);
                blobs.write(blob.data(), std::streamsize(blob.size()));
            }
        }
        std::string output;
        EXPECT_EQ(cursor_test::RunScript("engine_forms.py", {"params", base + ".def", base + ".rec", base + ".blb"},
                                         &output),
                  0)
            << output;
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string Hex(const AnsiString& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : bytes) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    }

    TTempFolder folder;
};

TEST_F(NativeParams, TheEngineFormByteForByte) {
    const AnsiString long513(513, 'x');
    const AnsiString long512(512, 'y');
    TVANTORParams params;
    params.CreateParam(ftUnknown, "Int")->SetAsInteger(7);
    params.CreateParam(ftUnknown, "Small")->SetAsSmallInt(-2);
    params.CreateParam(ftUnknown, "Word")->SetAsWord(65000);
    params.CreateParam(ftUnknown, "Flag")->SetAsBoolean(true);
    params.CreateParam(ftUnknown, "Float")->SetAsFloat(1.5);
    params.CreateParam(ftUnknown, "Money")->SetAsCurrency(2.25);
    params.CreateParam(ftUnknown, "Day")->SetAsDate(EncodeDate(2024, 2, 29));
    params.CreateParam(ftUnknown, "Time")->SetAsTime(EncodeTime(13, 45, 10, 500));
    params.CreateParam(ftUnknown, "Stamp")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 500));
    params.CreateParam(ftUnknown, "Large")->SetAsLargeInt(-5000000000LL);
    params.CreateParam(ftUnknown, "Text")->SetAsString("abc  ");
    params.CreateParam(ftUnknown, "Blank")->SetAsString("   ");
    params.CreateParam(ftUnknown, "Fixed")->SetAsString("ab ");
    params.Item(12)->SetDataType(ftFixedChar);
    params.Item(12)->SetAsVariant(Variant("ab "));
    params.CreateParam(ftUnknown, "Long")->SetAsString(long513);
    params.CreateParam(ftUnknown, "Max")->SetAsString(long512);
    params.CreateParam(ftUnknown, "Bytes")->SetAsBlob(AnsiString("\x00\x01\xff", 3));
    params.CreateParam(ftUnknown, "Memo")->SetAsMemo("m");
    params.CreateParam(ftInteger, "Null");
    TParamRecord record;
    ASSERT_EQ(params.GetNativeBuffer(record), 18);
    const std::vector<std::string> expected = {
        "1|Int|6|0|4|0|0|1|07000000",
        "2|Small|5|0|2|0|5|1|feff",
        "3|Word|12|0|2|0|8|1|e8fd",
        "4|Flag|4|0|2|0|11|1|0100",
        "5|Float|7|0|8|0|14|1|000000000000f83f",
        "6|Money|7|21|8|0|23|1|0000000000000240",
        "7|Day|2|0|4|0|32|1|81460b00",
        "8|Time|10|0|4|0|37|1|6478f302",
        "9|Stamp|11|0|8|0|42|1|0032ea378608cd42",
        "10|Large|18|0|8|0|51|1|000efad5feffffff",
        // Trailing blanks go; a text of blanks is null; a fixed text keeps them.
        "11|Text|1|0|6|0|60|1|616263000000",
        "12|Blank|1|0|4|0|67|0|00000000",
        "13|Fixed|1|31|4|0|72|1|61622000",
        "14|Long|3|22|8|0|77|1|blob:" + Hex(long513),
        "15|Max|1|0|513|0|86|1|" + Hex(long512) + "00",
        "16|Bytes|3|0|8|0|600|1|blob:0001ff",
        "17|Memo|3|22|8|0|609|1|blob:6d",
        "18|Null|6|0|4|0|618|0|00000000",
    };
    EXPECT_EQ(ReadBack(record), expected);

    // And back: the collection rebuilt from the engine form holds the same values.
    TVANTORParams back;
    back.PutNativeBuffer(record);
    ASSERT_EQ(back.Count(), 18);
    for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 13, 14, 15, 16})
        EXPECT_EQ(back[i]->GetAsString(), TrimRight(params[i]->GetAsString())) << params.Item(i)->Name();
    EXPECT_EQ(back[6]->GetAsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(back[8]->GetAsDateTime(), params[8]->GetAsDateTime(), 1e-9);
    EXPECT_EQ(back[13]->DataType(), ftMemo);
    EXPECT_TRUE(back[11]->IsNull());
    EXPECT_TRUE(back[17]->IsNull());
}

// A change made to the parameters between two packings, named for the failure message.
struct TPackingStep {
    const char* what;
    std::function<void()> change;
};

// Two packed records hold the same definitions, record bytes and BLOB values.
bool SameBytes(const TParamRecord& a, const TParamRecord& b) {
    return a.Definitions.size() == b.Definitions.size() &&
           std::memcmp(a.Definitions.data(), b.Definitions.data(),
                       a.Definitions.size() * sizeof(TFieldDefinition)) == 0 &&
           a.Record == b.Record && a.Blobs == b.Blobs;
}

// Makes each step's change, packs into kept again and compares it with a packing into a new record.
template <std::size_t N>
void RepackAfterEachStep(TVANTORParams& params, TParamRecord& kept, const TPackingStep (&steps)[N]) {
    for (const TPackingStep& step : steps) {
        step.change();
        TParamRecord fresh;
        params.GetNativeBuffer(fresh);
        params.GetNativeBuffer(kept, TVANTORParams::MaxNativeParams, true);
        EXPECT_TRUE(SameBytes(kept, fresh)) << step.what;
    }
}

// A prepared query packs into one record again and again, keeping its definitions: every packing must
// leave the same bytes as a packing into a new record, whatever changed in between.
TEST_F(NativeParams, PackingAgainIntoOneRecordEqualsAFreshPacking) {
    TVANTORParams params;
    params.CreateParam(ftUnknown, "AVeryLongParameterName")->SetAsString("first text");
    params.CreateParam(ftUnknown, "Number")->SetAsInteger(1);
    params.CreateParam(ftUnknown, "Memo")->SetAsString(AnsiString(600, 'm'));
    TParamRecord kept;
    params.GetNativeBuffer(kept, TVANTORParams::MaxNativeParams, true);
    const TPackingStep steps[] = {
        {"shorter and longer values", [&] {
             params[0]->SetAsString("x");
             params[2]->SetAsString("short now");
         }},
        {"a shorter name", [&] { params.Item(0)->SetName("A"); }},
        {"another type", [&] { params[1]->SetAsFloat(2.5); }},
        {"a null and blanks", [&] {
             params[1]->Clear();
             params[0]->SetAsString("   ");
         }},
        {"one parameter more", [&] { params.CreateParam(ftUnknown, "More")->SetAsBoolean(true); }},
        {"two parameters fewer", [&] {
             params.Delete(3);
             params.Delete(1);
         }},
        {"a refused packing before", [&] {
             EXPECT_NE(EngineCode([&] { params.GetNativeBuffer(kept, 1, true); }), 0);
             EXPECT_TRUE(kept.Definitions.empty());
         }},
        {"nothing", [] {}},
    };
    RepackAfterEachStep(params, kept, steps);
    EXPECT_EQ(ReadBack(kept), (std::vector<std::string>{"1|A|1|0|4|0|0|0|00000000",
                                                         "2|Memo|1|0|10|0|5|1|73686f7274206e6f7700"}));

    // A record that did not come from a packing (here one read from a peer, with a description set)
    // is written anew without the flag: nothing of it stays.
    TParamRecord foreign = kept;
    foreign.Definitions[0].SetDescription("left by the peer");
    params.GetNativeBuffer(foreign);
    EXPECT_TRUE(SameBytes(foreign, kept));
}

// Packing again with values of the types packed last takes the slots' sizes from that packing; any
// change of type, kind of value, name or item, or a text past 512 characters, must go the whole way.
TEST_F(NativeParams, PackingAgainWithTheSameTypesEqualsAFreshPacking) {
    TVANTORParams params;
    params.CreateParam(ftUnknown, "Id")->SetAsInteger(1);
    params.CreateParam(ftUnknown, "Name")->SetAsString("Ann");
    params.CreateParam(ftUnknown, "Day")->SetAsDate(EncodeDate(2024, 2, 29));
    params.CreateParam(ftUnknown, "Amount")->SetAsFloat(1.5);
    params.CreateParam(ftUnknown, "Name")->SetAsString("shared");
    params.CreateParam(ftUnknown, "Code")->SetAsString("ab ");
    params.Item(5)->SetDataType(ftFixedChar);
    params.Item(5)->SetAsVariant(Variant("ab "));
    params.CreateParam(ftUnknown, "Ref")->SetAsLargeInt(-5000000000LL);
    TParamRecord kept;
    params.GetNativeBuffer(kept, TVANTORParams::MaxNativeParams, true);
    const TPackingStep steps[] = {
        {"new values of the same types", [&] {
             params[0]->SetAsInteger(-7);
             params[1]->SetAsString("a much longer name than before");
             params[3]->SetAsFloat(-2.25);
             params[5]->SetAsVariant(Variant("xyz"));
         }},
        {"the same again", [] {}},
        {"a text through the other item of its name", [&] { params.Item(4)->SetAsString("Bo"); }},
        {"an empty text and one of blanks", [&] {
             params[1]->SetAsString("");
             params[5]->SetAsVariant(Variant("   "));
         }},
        {"a text of 513 characters", [&] { params[1]->SetAsString(AnsiString(513, 'n')); }},
        {"a text of 512 characters", [&] { params[1]->SetAsString(AnsiString(512, 'n')); }},
        {"a null text", [&] { params[1]->Clear(); }},
        {"a text again", [&] { params[1]->SetAsString("Cy"); }},
        {"a null number", [&] { params[0]->Clear(); }},
        {"a text in a number's place", [&] { params[0]->SetAsVariant(Variant("42")); }},
        {"a number again", [&] { params[0]->SetAsInteger(43); }},
        {"a number in a text's place", [&] { params[1]->SetAsVariant(Variant(12)); }},
        {"another type", [&] { params[3]->SetAsInteger(3); }},
        {"a text of that type again", [&] { params[1]->SetAsString("Di"); }},
        {"another day", [&] { params[2]->SetAsDate(EncodeDate(2025, 1, 1)); }},
        {"a renamed item", [&] { params.Item(6)->SetName("Other"); }},
        {"new values after the rename", [&] {
             params[6]->SetAsLargeInt(9);
             params[1]->SetAsString("Ed");
         }},
        {"one parameter more", [&] { params.CreateParam(ftUnknown, "More")->SetAsBoolean(true); }},
        {"new values after it", [&] {
             params[7]->SetAsBoolean(false);
             params[1]->SetAsString("Flo");
         }},
        {"one parameter fewer", [&] { params.Delete(7); }},
        {"new values after that", [&] { params[1]->SetAsString("Gus"); }},
    };
    RepackAfterEachStep(params, kept, steps);

    // Texts grown past the limit together after a packing that fitted are refused, and a packing after
    // the refusal gives the values of that moment.
    TVANTORParams texts;
    for (int i = 0; i < 140; ++i)
        texts.CreateParam(ftUnknown, "t" + std::to_string(i))->SetAsString("short");
    TParamRecord record;
    texts.GetNativeBuffer(record, TVANTORParams::MaxNativeParams, true);
    for (int i = 0; i < 140; ++i)
        texts[i]->SetAsString(AnsiString(500, 'l'));
    EXPECT_EQ(EngineCode([&] { texts.GetNativeBuffer(record, TVANTORParams::MaxNativeParams, true); }),
              VANTOR_SQLEXEC);
    EXPECT_TRUE(record.Record.empty());
    texts[0]->SetAsString("x");
    for (int i = 1; i < 140; ++i)
        texts[i]->SetAsString("y");
    texts.GetNativeBuffer(record, TVANTORParams::MaxNativeParams, true);
    TParamRecord fresh;
    texts.GetNativeBuffer(fresh);
    EXPECT_TRUE(SameBytes(record, fresh));
}

TEST_F(NativeParams, BcdValuesRoundTrip) {
    TVANTORParams params;
    params.CreateParam(ftUnknown, "B")->SetAsBCD(Currency::FromRaw(-123456));
    TParamRecord record;
    params.GetNativeBuffer(record);
    // Compared as copies: the packed definition's fields lie at odd addresses.
    EXPECT_EQ(int(record.Definitions[0].DataSize), 34);
    EXPECT_EQ(int(record.Definitions[0].DataDecimals), 4);
    TVANTORParams back;
    back.PutNativeBuffer(record);
    EXPECT_EQ(back[0]->GetAsBCD().Raw(), -123456);
}

TEST_F(NativeParams, LimitsAreRefusedBeforePacking) {
    struct TCase {
        const char* what;
        int count;
        int bytesEach;
        Word code;
    };
    const TCase cases[] = {
        {"1023 parameters", 1023, 0, 0},
        {"1024 parameters", 1024, 0, VANTOR_SQLEXEC},
        {"slots of 65,535 bytes", 2, 32766, 0},
        {"slots of 65,537 bytes", 2, 32767, VANTOR_SQLEXEC},
    };
    for (const TCase& c : cases) {
        TVANTORParams params;
        for (int i = 0; i < c.count; ++i) {
            TVANTORParam* param = params.CreateParam(ftUnknown, "p" + std::to_string(i));
            if (c.bytesEach == 0) {
                param->SetAsInteger(i);
            } else {
                std::vector<Variant> bytes(std::size_t(c.bytesEach), Variant(1));
                param->SetDataType(ftBytes);
                param->SetAsVariant(VarArrayOf(bytes));
            }
        }
        TParamRecord record;
        EXPECT_EQ(EngineCode([&] { params.GetNativeBuffer(record); }), c.code) << c.what;
        EXPECT_EQ(record.Record.empty(), c.code != 0) << c.what;
    }
    TVANTORParams untyped;
    untyped.ParseSQL("SELECT :nothing", true);
    TParamRecord record;
    EXPECT_EQ(ErrorText([&] { untyped.GetNativeBuffer(record); }), "No parameter type for parameter 'nothing'");
}

TEST_F(NativeParams, RecordsThatDoNotFitAreRefused) {
    TVANTORParams params;
    params.CreateParam(ftUnknown, "I")->SetAsInteger(1);
    params.CreateParam(ftUnknown, "B")->SetAsBlob("bytes");
    TParamRecord good;
    params.GetNativeBuffer(good);
    struct TCase {
        const char* what;
        std::function<void(TParamRecord&)> damage;
    };
    const TCase cases[] = {
        {"an offset past the record", [](TParamRecord& r) { r.Definitions[0].Offset = 60000; }},
        {"a size past the record", [](TParamRecord& r) { r.Definitions[0].DataSize = 4000; }},
        {"an unknown BLOB handle", [](TParamRecord& r) { r.Record[r.Definitions[1].Offset + 5] = 9; }},
        {"a BLOB longer than its copy", [](TParamRecord& r) { r.Record[r.Definitions[1].Offset + 1] = 200; }},
    };
    for (const TCase& c : cases) {
        TParamRecord record = good;
        c.damage(record);
        TVANTORParams back;
        EXPECT_EQ(ErrorText([&] { back.PutNativeBuffer(record); }).substr(0, 24), "Invalid value for field ") << c.what;
    }
}

} // namespace
