// Declarations of custom functions: the packed form read by an independent reader, the errors of
// incomplete declarations, names found without regard to case, and the engine's inactive rule, with the
// declared names known to filters once the engine runs.

#include <fstream>
#include <sstream>

#include "access_support.h"
#include "engine/access/vantor_functions.h"
#include "engine/access/vantor_params.h"
#include "engine/cursor/script_support.h"
#include "engine/sql/query_statement.h"

using namespace access_test;

namespace {

// Checks custom function declarations from both ends: the packed bytes they become, and the calls
// the running engine makes with them. Packing, refusals and name lookup work on a list with no
// engine, while the other tests stop the shared engine, change its declarations and start it
// again, because a running engine refuses changes. The value tests share one path: Declare
// registers the functions, a handler is set, and CallValue runs a SELECT whose single result shows
// what the handler returned. The guard from Declare must stay in scope for the whole test, since
// its destructor removes the handler and the declarations.
class Functions : public TAccessTest {
protected:
    // Writes the definitions back to back, PackedFunctionSize bytes each, and returns the script's
    // output split into lines, which the caller compares with one line per function. The inner
    // block closes the file, and so flushes it, before the script opens it.
    std::vector<std::string> ReadBack(const std::vector<TPackedFunctionDefinition>& packed) {
        const std::string path = folder.Path() + "/functions.bin";
        {
            std::ofstream file(path, std::ios::binary);
            for (const TPackedFunctionDefinition& definition : packed)
                file.write(reinterpret_cast<const char*>(definition.data()), PackedFunctionSize);
        }
        std::string output;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // function that returns a value; after a failure the lines printed so far are still
        // returned.
        EXPECT_EQ(cursor_test::RunScript("engine_forms.py", {"functions", path}, &output), 0) << output;
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // Declares functions of one argument on the engine, which restarts for them (the test's database
    // opened again); the guard clears them and the handler again.
    struct TDeclaration {
        TFieldType Result;
        const char* Name;
        TFieldType Argument;
    };
    struct TDeclared {
        // The engine has to be stopped before its list is cleared, and starting it again leaves it
        // active for whatever runs next.
        ~TDeclared() {
            TVANTOREngine* engine = Engine();
            engine->SetOnCustomFunction({});
            engine->SetActive(false);
            engine->Functions().Clear();
            engine->SetActive(true);
        }
    };
    // Dropping the returned guard at once would undo the declarations before any call. The
    // database object is replaced on the way, so a test should take cursors or handles from it
    // only after this returns.
    std::unique_ptr<TDeclared> Declare(std::initializer_list<TDeclaration> declarations) {
        TVANTOREngine* engine = Engine();
        database.reset();
        engine->SetActive(false);
        for (const TDeclaration& d : declarations)
            engine->Functions().CreateFunction(d.Result, d.Name)->CreateFunctionParam(d.Argument);
        engine->SetActive(true);
        auto declared = std::make_unique<TDeclared>();
        SetUp();
        return declared;
    }

    // The value of `call` over the first record of the table as text ("null" for none); BLOB values as
    // their bytes.
    std::string CallValue(const std::string& call, const std::string& table) {
        // The call is the only column, so its value is field 1 of the result.
        TQueryStatement statement(*database->Handle());
        statement.PrepareStatement(("SELECT " + call + " AS V FROM " + table).c_str());
        TDataCursor* result = nullptr;
        statement.ExecuteStatement(result);
        std::vector<Byte> record(std::size_t(result->RecordSize()));
        // SetToBegin stands before the first record, so the record still has to be fetched into
        // the buffer.
        result->SetToBegin();
        EXPECT_EQ(result->GetNextRecord(record.data()), 0);
        const TFieldDefinition& field = result->GetFieldDefinitionByPos(1);
        if (field.DataType == ntBlob) {
            // OpenBlob returns the length, which sizes the string. A length of 0 is reported as
            // "null", so this helper cannot tell an empty BLOB from a missing one.
            Integer size = result->OpenBlob(1, record.data(), BlobOpenRead);
            std::string bytes(std::size_t(size), '\0');
            if (size > 0)
                result->GetBlob(1, record.data(), 0, bytes.data(), size);
            result->FreeBlob(1, record.data());
            return size == 0 ? "null" : bytes;
        }
        // One zeroed byte beyond the field's size keeps a text that fills the field terminated
        // when it is read as a C string below.
        std::vector<Byte> data(std::size_t(field.DataSize) + 1, 0);
        if (!result->GetField(1, record.data(), data.data()))
            return "null";
        if (field.DataType == ntInteger)
            return std::to_string(*reinterpret_cast<Integer*>(data.data()));
        // std::to_string prints a double with six decimals, so 2.5 is expected as "2.500000".
        if (field.DataType == ntFloat)
            return std::to_string(*reinterpret_cast<double*>(data.data()));
        return std::string(reinterpret_cast<char*>(data.data()));
    }

    // A list owned by no engine, so that the inactive rule does not apply.
    TVANTORFunctions list{nullptr};
};

// Covers two argument types in order, a name beyond the stored length (140 letters come back as
// 128), a function without arguments, and the full 64 arguments.
TEST_F(Functions, DeclarationsArePackedAsTheEngineReadsThem) {
    TVANTORFunction* tax = list.CreateFunction(ftCurrency, "AddTax");
    tax->CreateFunctionParam(ftCurrency);
    tax->CreateFunctionParam(ftInteger);
    list.CreateFunction(ftMemo, "Notes")->CreateFunctionParam(ftGraphic);
    list.CreateFunction(ftString, AnsiString(140, 'L'));
    TVANTORFunction* wide = list.CreateFunction(ftBoolean, "Wide");
    // Two alternating types make a shifted or swapped argument visible: even positions are
    // ftLargeint, read back as 18.0, and odd ones ftDate, read back as 2.0.
    for (int i = 0; i < 64; ++i)
        wide->CreateFunctionParam(i % 2 ? ftDate : ftLargeint);
    std::vector<TPackedFunctionDefinition> packed;
    ASSERT_EQ(list.GetNativeBuffer(packed), 4);
    AnsiString wideArgs;
    for (int i = 0; i < 64; ++i)
        wideArgs += std::string(i ? "," : "") + (i % 2 ? "2.0" : "18.0");
    const std::vector<std::string> expected = {
        "AddTax|7|21|2|7.21,6.0",
        "Notes|3|22|1|3.26",
        std::string(128, 'L') + "|1|0|0|",
        "Wide|4|0|64|" + wideArgs,
    };
    EXPECT_EQ(ReadBack(packed), expected);
    // The same bytes also go through the engine's own unpacker, so both readers must agree on the
    // layout. Arguments count from 0 here, so index 1 is the ftInteger declared second.
    const TFunctionDefinition core = UnpackFunctionDefinition(packed[0]);
    EXPECT_EQ(core.Name, "AddTax");
    EXPECT_EQ(core.ArgumentCount, 2);
    EXPECT_EQ(core.Arguments[1].Type, ntInteger);
}

// The declarations themselves are made outside ErrorText and must succeed; the error is due only
// when GetNativeBuffer packs them.
TEST_F(Functions, IncompleteDeclarationsAreRefusedWhenPacked) {
    struct TCase {
        TFieldType result;
        std::vector<TFieldType> arguments;
        const char* error;
    };
    // One more than the 64 arguments that the packing test above shows to be accepted.
    std::vector<TFieldType> tooMany(65, ftInteger);
    const TCase cases[] = {
        {ftUnknown, {}, "No function result type for function 'F'"},
        {ftInteger, {ftInteger, ftUnknown}, "Function parameter data type missing for function 'F'"},
        {ftInteger, tooMany, "Too many parameters for function 'F' (at most 64)"},
        {ftVariant, {}, "No function result type for function 'F'"},
    };
    for (const TCase& c : cases) {
        // A new list for each case, because every function is named "F" and a repeated name would
        // refer to the first declaration.
        TVANTORFunctions functions(nullptr);
        TVANTORFunction* function = functions.CreateFunction(c.result, "F");
        for (TFieldType type : c.arguments)
            function->CreateFunctionParam(type);
        std::vector<TPackedFunctionDefinition> packed;
        EXPECT_EQ(ErrorText([&] { functions.GetNativeBuffer(packed); }), c.error);
    }
}

TEST_F(Functions, NamesAreFoundWithoutRegardToCase) {
    TVANTORFunction* first = list.CreateFunction(ftInteger, "Mix");
    list.CreateFunction(ftString, "MIX");
    EXPECT_EQ(list.FindFunction("mix"), first);
    EXPECT_EQ(list.FindFunction("MIX"), first);
    EXPECT_EQ(list.Items(1), first) << "the second declaration of the name refers to the first";
    // FindFunction answers an unknown name with nullptr, while FunctionByName raises an error that
    // carries the name.
    EXPECT_EQ(list.FindFunction("other"), nullptr);
    EXPECT_EQ(ErrorText([&] { list.FunctionByName("other"); }), "Function 'other' not found");
    TVANTORFunctions copy(nullptr);
    copy.Assign(&list);
    EXPECT_TRUE(copy.IsEqual(list));
    // The qualified call takes the base class's accessor instead of the list's own Items, which,
    // as checked above, may answer with an earlier declaration of the same name. Changing one
    // result type in the copy must be enough to make the lists differ.
    static_cast<TVANTORFunction*>(copy.TCollection::Items(0))->SetResultType(ftFloat);
    EXPECT_FALSE(copy.IsEqual(list));
}

TEST_F(Functions, TheRunningEngineRefusesChangesAndKnowsTheDeclaredNames) {
    TVANTOREngine* engine = Engine();
    ASSERT_TRUE(engine->Active());
    EXPECT_EQ(ErrorText([&] { engine->Functions().CreateFunction(ftInteger, "Twice"); }),
              "Cannot perform this operation when the engine is active");
    // The database is closed before the engine stops, the same order as in Declare.
    database.reset();
    engine->SetActive(false);
    TVANTORFunction* twice = engine->Functions().CreateFunction(ftInteger, "Twice");
    twice->CreateFunctionParam(ftInteger);
    engine->SetActive(true);
    // The core finds the function once the engine has been started with it, here by a name in
    // other case than the declared "Twice".
    EXPECT_NE(engine->Core().GetFunctionDefinitionByName("TWICE"), nullptr);
    // The rule also covers a declaration that already exists, reached through a pointer obtained
    // while the engine was stopped.
    EXPECT_EQ(ErrorText([&] { twice->SetName("Thrice"); }), "Cannot perform this operation when the engine is active");
    engine->SetActive(false);
    engine->Functions().Clear();
    engine->SetActive(true);
    EXPECT_EQ(engine->Core().GetFunctionDefinitionByName("TWICE"), nullptr);
}

TEST_F(Functions, TheHandlersResultBecomesTheValueOfTheDeclaredType) {
    TVANTOREngine* engine = Engine();
    const auto declared = Declare({{ftInteger, "AsInt", ftInteger},
                                   {ftString, "AsText", ftInteger},
                                   {ftMemo, "AsMemo", ftInteger},
                                   {ftBlob, "AsBlob", ftInteger},
                                   {ftFloat, "AsFloat", ftInteger}});

    const std::string longText(600, 'x');
    // The argument of each call is an index into this list: AsInt(0) gives 42 and AsFloat(6) the
    // text "2.5". Entry 1 only holds its place, because the handler leaves the result untouched
    // for 1, and entry 5 is the long text used by the direct call at the end.
    const std::vector<Variant> results = {Variant(42), Variant(), Variant::FromArray({Variant(1), Variant(2)}),
                                          Variant(7), Variant(AnsiString("memo text")), Variant(AnsiString(longText)),
                                          Variant(AnsiString("2.5"))};
    std::vector<AnsiString> names;
    engine->SetOnCustomFunction([&](TObject*, const AnsiString& name, TVANTORParams& params, Variant& result) {
        names.push_back(name);
        int which = params.Items(0)->Value().AsInteger();
        if (which != 1)
            result = results[std::size_t(which)];
    });
    // One record makes the SELECT yield one row; the calls take constants, so its ID does not
    // matter.
    CreateTable("one", MakeStructure({{"ID", ntInteger}}, {}));
    {
        TDataCursor cursor(*database->Handle());
        cursor.SetTableName("one");
        cursor.OpenCursor();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        cursor.InitRecord(record.data());
        Integer id = 1;
        cursor.PutField(1, record.data(), &id);
        cursor.AppendRecord(record.data());
    }
    struct TCase {
        const char* Call;
        std::string Expected;
    } cases[] = {
        {"AsInt(0)", "42"},
        {"AsInt(1)", "null"},         // left unassigned
        {"AsInt(2)", "null"},         // an array has no engine form
        {"AsBlob(3)", "null"},        // a number for a BLOB
        {"AsMemo(4)", "memo text"},   // a memo carries its text
        {"AsFloat(6)", "2.500000"},   // converted to the declared type
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call);
        EXPECT_EQ(CallValue(c.Call, "one"), c.Expected);
    }
    // Shows that the handler really ran, since several cases expect "null", which a call that
    // never reached it might give as well.
    EXPECT_FALSE(names.empty());

    // A text longer than the value buffer is cut to its 512 characters and the terminator.
    TFieldDefinition argument = MakeFieldDefinition(1, "Which", ntInteger);
    argument.Offset = 0;
    // This argument record makes the handler choose entry 5, the text of 600 characters.
    Byte data[5] = {1, 5, 0, 0, 0};
    Integer size = 0;
    void* output = nullptr;
    engine->Core().CustomFunction("ASTEXT", 1, &argument, data, {}, ntString, 0, size, output);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(size, 513);
    EXPECT_EQ(std::string(static_cast<char*>(output)), std::string(512, 'x'));
    // The output buffer belongs to the caller and is released with std::free, not delete.
    std::free(output);
}

// Long texts, memos and BLOBs reach the handler whole: a text of more than 512 characters travels as a
// memo, like a memo or BLOB field's value, and every one of them comes out of the parameters with its
// bytes, zero bytes included.
TEST_F(Functions, LongTextsMemosAndBlobsReachTheHandler) {
    TVANTOREngine* engine = Engine();
    const auto declared = Declare({{ftInteger, "LenOf", ftMemo}, {ftInteger, "SizeOf", ftBlob}});

    std::vector<std::string> seen;
    engine->SetOnCustomFunction([&](TObject*, const AnsiString&, TVANTORParams& params, Variant& result) {
        TVANTORParam* param = params.Items(0);
        // Returning early leaves seen empty, so an argument that wrongly arrives as null fails the
        // count check below.
        if (param->IsNull())
            return;
        const AnsiString bytes = param->Value().AsString();
        seen.push_back(bytes);
        result = Variant(Integer(bytes.size()));
    });
    // 600 characters, beyond the 512 limit; the digits at the end would be missing if the text
    // were cut.
    const std::string longText = std::string(590, 'm') + "0123456789";
    // The explicit length 6 keeps the zero byte inside the literal, where a plain C string would
    // end. With 700 filler bytes and a final zero the value has 707 bytes, and a reader that stops
    // at or trims zeros returns fewer.
    const std::string binary = std::string("\x89PNG\0\x01", 6) + std::string(700, '\x7f') + std::string(1, '\0');
    CreateTable("notes", MakeStructure({{"ID", ntInteger}, {"Notes", ntBlob, 0, sbMemo}, {"Data", ntBlob}}, {}));
    {
        TDataCursor writer(*database->Handle());
        writer.SetTableName("notes");
        writer.OpenCursor();
        std::vector<Byte> record(std::size_t(writer.RecordSize()));
        writer.InitRecord(record.data());
        Integer id = 1;
        writer.PutField(1, record.data(), &id);
        writer.OpenBlob(2, record.data(), BlobOpenReadWrite);
        writer.PutBlob(2, record.data(), 0, longText.data(), Integer(longText.size()));
        writer.OpenBlob(3, record.data(), BlobOpenReadWrite);
        writer.PutBlob(3, record.data(), 0, binary.data(), Integer(binary.size()));
        writer.AppendRecord(record.data());
        // The BLOBs opened on the record are released only after AppendRecord has stored it.
        writer.FreeAllBlobs(true);
    }
    struct TCase {
        std::string Call;
        std::string Expected;
        std::string Bytes; // what the handler received
    } cases[] = {
        {"LenOf('" + longText.substr(0, 10) + "')", "10", longText.substr(0, 10)},
        {"LenOf('" + longText + "')", "600", longText},
        {"LenOf(Notes)", "600", longText},
        {"SizeOf(Data)", std::to_string(binary.size()), binary},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call.substr(0, 20));
        // Emptied for each case, so that the count of 1 below means this statement called the
        // handler exactly once with a value.
        seen.clear();
        EXPECT_EQ(CallValue(c.Call, "notes"), c.Expected);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.Bytes);
    }
}

} // namespace
