// Declarations of custom functions: the packed form read by an independent reader, the errors of
// incomplete declarations, names found without regard to case, and the engine's inactive rule, with the
// declared names known to filters once the engine runs.

#include <fstream>
#include <sstream>

#include "access_support.h"
#include "engine/access/vantor_functions.h"
#include "engine/cursor/script_support.h"

using namespace access_test;

namespace {

class Functions : public TAccessTest {
protected:
    std::vector<std::string> ReadBack(const std::vector<TPackedFunctionDefinition>& packed) {
        const std::string path = folder.Path() + "/functions.bin";
        {
            std::ofstream file(path, std::ios::binary);
            for (const TPackedFunctionDefinition& definition : packed)
                file.write(reinterpret_cast<const char*>(definition.data()), PackedFunctionSize);
        }
        std::string output;
        EXPECT_EQ(cursor_test::RunScript("engine_forms.py", {"functions", path}, &output), 0) << output;
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // A list owned by no engine, so that the inactive rule does not apply.
    TVANTORFunctions list{nullptr};
};

TEST_F(Functions, DeclarationsArePackedAsTheEngineReadsThem) {
    TVANTORFunction* tax = list.CreateFunction(ftCurrency, "AddTax");
    tax->CreateFunctionParam(ftCurrency);
    tax->CreateFunctionParam(ftInteger);
    list.CreateFunction(ftMemo, "Notes")->CreateFunctionParam(ftGraphic);
    list.CreateFunction(ftString, AnsiString(140, 'L'));
    TVANTORFunction* wide = list.CreateFunction(ftBoolean, "Wide");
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
    const TFunctionDefinition core = UnpackFunctionDefinition(packed[0]);
    EXPECT_EQ(core.Name, "AddTax");
    EXPECT_EQ(core.ArgumentCount, 2);
    EXPECT_EQ(core.Arguments[1].Type, ntInteger);
}

TEST_F(Functions, IncompleteDeclarationsAreRefusedWhenPacked) {
    struct TCase {
        TFieldType result;
        std::vector<TFieldType> arguments;
        const char* error;
    };
    std::vector<TFieldType> tooMany(65, ftInteger);
    const TCase cases[] = {
        {ftUnknown, {}, "No function result type for function 'F'"},
        {ftInteger, {ftInteger, ftUnknown}, "Function parameter data type missing for function 'F'"},
        {ftInteger, tooMany, "Too many parameters for function 'F' (at most 64)"},
        {ftVariant, {}, "No function result type for function 'F'"},
    };
    for (const TCase& c : cases) {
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
    EXPECT_EQ(list.FindFunction("other"), nullptr);
    EXPECT_EQ(ErrorText([&] { list.FunctionByName("other"); }), "Function 'other' not found");
    TVANTORFunctions copy(nullptr);
    copy.Assign(&list);
    EXPECT_TRUE(copy.IsEqual(list));
    static_cast<TVANTORFunction*>(copy.TCollection::Items(0))->SetResultType(ftFloat);
    EXPECT_FALSE(copy.IsEqual(list));
}

TEST_F(Functions, TheRunningEngineRefusesChangesAndKnowsTheDeclaredNames) {
    TVANTOREngine* engine = Engine();
    ASSERT_TRUE(engine->Active());
    EXPECT_EQ(ErrorText([&] { engine->Functions().CreateFunction(ftInteger, "Twice"); }),
              "Cannot perform this operation when the engine is active");
    database.reset();
    engine->SetActive(false);
    TVANTORFunction* twice = engine->Functions().CreateFunction(ftInteger, "Twice");
    twice->CreateFunctionParam(ftInteger);
    engine->SetActive(true);
    EXPECT_NE(engine->Core().GetFunctionDefinitionByName("TWICE"), nullptr);
    EXPECT_EQ(ErrorText([&] { twice->SetName("Thrice"); }), "Cannot perform this operation when the engine is active");
    engine->SetActive(false);
    engine->Functions().Clear();
    engine->SetActive(true);
    EXPECT_EQ(engine->Core().GetFunctionDefinitionByName("TWICE"), nullptr);
}

} // namespace
