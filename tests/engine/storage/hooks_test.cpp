/*
 * Exercises the storage engine's replaceable hooks and its locale services through a TDataEngine
 * created afresh in each test. The hook tests install lambdas for ciphering, compression, word
 * lists, custom functions and triggers, and check what the engine does around them: what it falls
 * back to, how it treats a throwing hook and what it cleans up afterwards. The locale tests call
 * PopulateLocales before they look up names, IDs, character maps or formats. The inside-engine
 * marker and the format settings reach beyond one engine object, so the tests that change them put
 * them back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>

#include "engine/storage/data_engine.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/locales.h"
#include "platform/rtl/format_settings.h"

namespace {

// Turns the list into pairs of text and number, so that one comparison checks words, order and
// values together. The number (a count or an offset) is kept in the object pointer slot itself,
// which is why the pointer is cast and never followed.
std::vector<std::pair<AnsiString, std::uintptr_t>> Items(const TLocaleStringList& list) {
    std::vector<std::pair<AnsiString, std::uintptr_t>> items;
    for (int i = 0; i < list.Count(); ++i)
        items.emplace_back(list[i], reinterpret_cast<std::uintptr_t>(list.Objects(i)));
    return items;
}

TEST(EngineHooks, DefaultCipherEnciphersWholeBlocksAsOwnChains) {
    TDataEngine engine;
    TMD5Digest key = MD5String("secret");
    TCipherData data;
    engine.CryptoInit(key.data(), 16, data);
    EXPECT_EQ(data.Size, 4184);
    // Twenty bytes make two whole 8-byte blocks and a tail of 4. The checks below expect bytes 0
    // to 7 and 8 to 15 to change and bytes 16 to 19 to stay plain.
    std::vector<Byte> plain(20);
    for (int i = 0; i < 20; ++i)
        plain[std::size_t(i)] = Byte(i);
    std::vector<Byte> once = plain, twice = plain;
    engine.Encrypt(data, once.data(), 20);
    engine.Encrypt(data, twice.data(), 20);
    EXPECT_EQ(once, twice); // every buffer starts its own chain
    EXPECT_NE(std::memcmp(once.data(), plain.data(), 8), 0);
    EXPECT_NE(std::memcmp(once.data() + 8, plain.data() + 8, 8), 0);
    EXPECT_EQ(std::memcmp(once.data() + 16, plain.data() + 16, 4), 0);
    engine.Decrypt(data, once.data(), 20);
    EXPECT_EQ(once, plain);
    // Seven bytes hold no whole block, so the buffer stays as it was. A negative length must
    // likewise touch nothing.
    std::vector<Byte> shortBuffer = {1, 2, 3, 4, 5, 6, 7};
    engine.Encrypt(data, shortBuffer.data(), 7);
    EXPECT_EQ(shortBuffer, (std::vector<Byte>{1, 2, 3, 4, 5, 6, 7}));
    engine.Encrypt(data, shortBuffer.data(), -8);
    EXPECT_EQ(shortBuffer[0], 1);
}

TEST(EngineHooks, CipherHooksReplaceTheDefaultAndResetAlwaysFollows) {
    TDataEngine engine;
    int resets = 0;
    // A state of one byte, where the built-in cipher makes 4184, shows that the hook ran in place
    // of the default.
    engine.SetCryptoInitCallback([](const void*, Integer, TCipherData& d) {
        d.Size = 1;
        d.Data = std::make_unique<Byte[]>(1);
    });
    engine.SetEncryptBlockCallback([](TCipherData&, void* block) {
        auto* b = static_cast<Byte*>(block);
        // Throws only for a block that starts with 0xFF, so the test can choose which block of a
        // buffer fails.
        if (b[0] == 0xFF) throw std::runtime_error("bad block");
        for (int i = 0; i < 8; ++i)
            b[i] ^= 0x5A;
    });
    engine.SetCryptoResetCallback([&](TCipherData&) { ++resets; });
    TCipherData data;
    engine.CryptoInit("k", 1, data);
    EXPECT_EQ(data.Size, 1);
    Byte buffer[16] = {0};
    engine.Encrypt(data, buffer, 16);
    EXPECT_EQ(buffer[15], 0x5A);
    // Byte 8 is the first byte of the second block, so this call fails halfway through the buffer.
    buffer[8] = 0xFF;
    EXPECT_THROW(engine.Encrypt(data, buffer, 16), std::runtime_error);
    // One reset for each Encrypt call, not for each block: the first call adds one for its two
    // blocks, and the call that threw adds the other. The reset must therefore also run while an
    // exception leaves the engine.
    EXPECT_EQ(resets, 2);
}

TEST(EngineHooks, CompressionRoundTripAndFailures) {
    TDataEngine engine;
    std::vector<Byte> input(10000, 'a'), packed, unpacked;
    engine.Compress(input.data(), Integer(input.size()), 6, packed);
    EXPECT_LT(packed.size(), input.size());
    engine.Decompress(packed.data(), Integer(packed.size()), unpacked);
    EXPECT_EQ(unpacked, input);
    // With a bound, inflating stops just past it.
    engine.Decompress(packed.data(), Integer(packed.size()), unpacked, 100);
    // One byte more than the bound of 100 lets a caller tell data that is too long from data of
    // exactly 100 bytes.
    EXPECT_EQ(unpacked.size(), 101u);
    const Byte garbage[] = {1, 2, 3, 4};
    try {
        engine.Decompress(garbage, 4, unpacked);
        // Reached only if nothing was thrown; FAIL records the failure and returns from the test.
        FAIL();
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 15002);
        EXPECT_EQ(e.Message(), "VANTOR Engine Error # 15002 Error uncompressing data");
    }
    // A stream cut short is refused too.
    EXPECT_THROW(engine.Decompress(packed.data(), Integer(packed.size()) - 3, unpacked), EVANTOREngineError);
    // Throws an int, which no handler for std::exception would catch. The engine still has to turn
    // it into its own error 15001.
    engine.SetCompressCallback([](const Byte*, Integer, Integer, std::vector<Byte>&) { throw 1; });
    try {
        engine.Compress(input.data(), 10, 6, packed);
        FAIL();
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 15001);
    }
    // A null hook brings the built-in compression back, so the call that has just failed now gives
    // output.
    engine.SetCompressCallback(nullptr);
    engine.Compress(input.data(), 10, 1, packed);
    EXPECT_FALSE(packed.empty());
}

TEST(EngineHooks, WordListsWithDefaultSets) {
    TDataEngine engine;
    TCharSet space = TDataEngine::GetDefaultTextIndexSpaceChars();
    TCharSet include = TDataEngine::GetDefaultTextIndexIncludeChars();
    TLocaleStringList list;
    AnsiString text = "Don't re-use the DAT* file; the End";
    // The apostrophe is dropped and joins its neighbours (Dont), while the hyphen splits re from
    // use. Words come out sorted without regard to case, each with its number of occurrences, so
    // "the" carries 2.
    engine.BuildWordList("t", "f", text.c_str(), Integer(text.size()), list, space, include, true, false);
    using P = std::pair<AnsiString, std::uintptr_t>;
    EXPECT_EQ(Items(list),
              (std::vector<P>{
                  {"DAT", 1}, {"Dont", 1}, {"End", 1}, {"file", 1}, {"re", 1}, {"the", 2}, {"use", 1}}));
    // With the last two flags the other way round the numbers are byte offsets of the first
    // occurrence: "the" stands at 13 and again at 28, and 13 is kept. The asterisk of DAT* now
    // stays in the word.
    engine.BuildWordList("t", "f", text.c_str(), Integer(text.size()), list, space, include, false, true);
    EXPECT_EQ(Items(list),
              (std::vector<P>{
                  {"DAT*", 17}, {"Dont", 0}, {"End", 32}, {"file", 22}, {"re", 6}, {"the", 13}, {"use", 9}}));

    AnsiString many;
    for (int i = 0; i < 70000; ++i)
        many += "go ";
    // The count stops at 65535, the largest 16-bit value, rather than wrapping: 70000 occurrences
    // would otherwise come out as 4464.
    engine.BuildWordList("t", "f", many.c_str(), Integer(many.size()), list, space, include, true, false);
    EXPECT_EQ(Items(list), (std::vector<P>{{"go", 65535}}));
    AnsiString longWord(70, 'x');
    engine.BuildWordList("t", "f", longWord.c_str(), 70, list, space, include, true, false);
    // A word of 70 characters is cut to 61, not dropped.
    EXPECT_EQ(list[0], AnsiString(61, 'x'));

    // The filter removes a word by clearing keep. When it throws, as for "boom", the word stays in
    // the list and the exception does not reach the caller.
    engine.SetTextIndexTokenFilterCallback(
        [](const AnsiString&, const AnsiString&, const AnsiString& word, bool& keep) {
            if (word == "boom") throw 1;
            keep = word != "skip";
        });
    AnsiString filtered = "skip keep boom";
    engine.BuildWordList("t", "f", filtered.c_str(), Integer(filtered.size()), list, space, include, true,
                         false);
    EXPECT_EQ(Items(list), (std::vector<P>{{"boom", 1}, {"keep", 1}}));

    EXPECT_EQ(engine.TextIndexFilter("t", "f", "abc"), "abc");
    // A text filter edits its argument in place. If it throws, TextIndexFilter hands back the text
    // it was given, here "bad" without the mark.
    engine.SetTextIndexFilterCallback([](const AnsiString&, const AnsiString&, AnsiString& t) {
        if (t == "bad") throw 1;
        t += "!";
    });
    EXPECT_EQ(engine.TextIndexFilter("t", "f", "abc"), "abc!");
    EXPECT_EQ(engine.TextIndexFilter("t", "f", "bad"), "bad");

    TStringList stopWords;
    TCharSet s2, i2;
    engine.GetDefaultTextIndexParams(stopWords, s2, i2);
    EXPECT_EQ(stopWords.Count(), 22);
    EXPECT_EQ(stopWords[21], "WILL");
    EXPECT_TRUE(s2['`']);
    // The default include set ends at 254, so character 255 is left out.
    EXPECT_FALSE(i2[255]);
    EXPECT_TRUE(i2[254]);
}

TEST(EngineHooks, CustomFunctions) {
    TDataEngine engine;
    // The hook hands its definitions over by moving them, so the list owns them from then on. It
    // has to be installed before Initialize, after which the functions can be found.
    engine.SetGetCustomFunctionsCallback([](TDataEngine::TFunctionList& list, Word capacity) {
        EXPECT_EQ(capacity, 1024);
        for (const char* name : {"Double", "Triple"}) {
            auto definition = std::make_unique<TFunctionDefinition>();
            definition->Name = name;
            definition->ArgumentCount = 1;
            list.push_back(std::move(definition));
        }
        return true;
    });
    engine.Initialize("vantor.lck");
    EXPECT_EQ(engine.FunctionCount(), 2);
    // Positions count from 1: with two functions, 0 and 3 are both out of range and give null.
    // Lookup by name ignores case.
    EXPECT_EQ(engine.GetFunctionDefinitionByPos(0), nullptr);
    EXPECT_EQ(engine.GetFunctionDefinitionByPos(2)->Name, "Triple");
    EXPECT_EQ(engine.GetFunctionDefinitionByPos(3), nullptr);
    EXPECT_EQ(engine.GetFunctionDefinitionByName("DOUBLE")->Name, "Double");
    EXPECT_EQ(engine.GetFunctionDefinitionByName("Quad"), nullptr);
    Integer size = 0;
    // Starts as a non-null value, so that the null found afterwards proves the engine cleared it.
    void* result = reinterpret_cast<void*>(1);
    engine.CustomFunction("Double", 0, nullptr, nullptr, {}, 6, 0, size, result);
    EXPECT_EQ(result, nullptr); // no evaluation hook: no result
    // Static because the hook returns its address: the result must still exist once the hook has
    // returned.
    static Integer value = 0;
    engine.SetCustomFunctionCallback([](const AnsiString&, Word, const void*, const void* data,
                                        const std::vector<AnsiString>&, Byte, Byte, Integer& resultSize,
                                        void*& resultData) {
        value = *static_cast<const Integer*>(data) * 2;
        resultSize = 4;
        resultData = &value;
    });
    Integer argument = 21;
    engine.CustomFunction("Double", 1, nullptr, &argument, {}, 6, 0, size, result);
    EXPECT_EQ(*static_cast<Integer*>(result), 42);
    engine.Reset();
    EXPECT_EQ(engine.FunctionCount(), 0);
}

TEST(EngineHooks, TriggersMarkTheSessionInsideTheEngine) {
    static std::vector<std::pair<TDataSession*, bool>> marks;
    static bool inside = false;
    // Sets the flag and returns the previous one, which lets the engine restore the earlier state
    // instead of simply clearing it. That matters when triggers nest.
    TDataEngine::SetInsideEngineMarker([](TDataSession* s, bool flag) {
        marks.emplace_back(s, flag);
        bool was = inside;
        inside = flag;
        return was;
    });
    TDataEngine engine;
    // A made-up address that is only passed along and compared; following it would be undefined.
    auto* session = reinterpret_cast<TDataSession*>(0x10);
    engine.Trigger(0, session, nullptr, nullptr, -1, nullptr, nullptr); // no hook: nothing happens
    EXPECT_TRUE(marks.empty());
    std::vector<Integer> kinds;
    engine.SetTriggerCallback(
        [&](Integer kind, TDataSession*, TDataDirectory*, TDataCursor*, Integer, void*, void*) {
            EXPECT_TRUE(inside);
            kinds.push_back(kind);
            if (kind == 4) throw std::runtime_error("refused");
        });
    engine.Trigger(1, session, nullptr, nullptr, 7, nullptr, nullptr);
    // The trigger's exception reaches the caller, yet the mark has to be taken off on the way out,
    // as the next check shows.
    EXPECT_THROW(engine.Trigger(4, session, nullptr, nullptr, 7, nullptr, nullptr), std::runtime_error);
    EXPECT_FALSE(inside);
    EXPECT_EQ(kinds, (std::vector<Integer>{1, 4}));
    // Already inside (a trigger inside a trigger): the mark stays.
    inside = true;
    engine.Trigger(2, session, nullptr, nullptr, 7, nullptr, nullptr);
    EXPECT_TRUE(inside);
    engine.SetErrorCallback([](Integer kind, TDataSession*, TDataDirectory*, TDataCursor*, Integer, void*,
                               const std::exception& error, Byte& action) {
        EXPECT_EQ(kind, 3);
        EXPECT_STREQ(error.what(), "x");
        action = 2;
    });
    // The nested case above set the flag by hand, so it is cleared before the error hook is tried.
    // That hook reports its decision through action.
    inside = false;
    Byte action = 0;
    engine.Error(3, session, nullptr, nullptr, 7, nullptr, std::runtime_error("x"), action);
    EXPECT_EQ(action, 2);
    EXPECT_FALSE(inside);
    // The marker belongs to the class and not to this engine, so it would otherwise stay installed
    // for later tests.
    TDataEngine::SetInsideEngineMarker(nullptr);
}

TEST(Locales, ListMapsAndSettings) {
    TDataEngine engine;
    engine.PopulateLocales();
    ASSERT_FALSE(engine.Locales().empty());
    const TDataLocale& first = *engine.Locales().front();
    EXPECT_EQ(first.LocaleID(), 0u);
    EXPECT_EQ(first.Name(), "ANSI Standard");
    EXPECT_EQ(first.Abbreviation(), "ANSI");
    // Starts at 2 so that the first pair compared is entries 1 and 2: ANSI Standard leads the list
    // outside the sort order.
    for (std::size_t i = 2; i < engine.Locales().size(); ++i)
        EXPECT_LE(CompareLocales(*engine.Locales()[i - 1], *engine.Locales()[i]), 0);
    EXPECT_TRUE(engine.IsValidLocale(0));
    EXPECT_TRUE(engine.IsValidLocaleConstant("ansi standard"));
    // An unknown name gives 0, which is also the ID of ANSI Standard, so the result alone does not
    // tell the two apart. An unknown ID gives an empty name.
    EXPECT_EQ(engine.ConvertLocaleConstantToID("No Such Locale"), 0u);
    EXPECT_EQ(engine.ConvertIDToLocaleConstant(0), "ANSI Standard");
    EXPECT_EQ(engine.ConvertIDToLocaleConstant(0x7FFFFFF), "");
    // Checked only where the system offers German. 66567 is 0x10407: sort order 1 in the upper 16
    // bits above language 0x0407.
    if (engine.IsValidLocale(0x0407)) {
        EXPECT_EQ(engine.ConvertIDToLocaleConstant(66567), "German (German Phone Book)");
        EXPECT_EQ(engine.ConvertLocaleConstantToID("GERMAN (GERMAN PHONE BOOK)"), 66567u);
    }
    // Under a named locale letters sort with their accented and capital forms.
    TLocaleCharMap english = engine.GetLocaleCharMap(0x0409);
    // The map lists byte values in sorting order, so a character's rank is the index at which its
    // byte is found. \xE9 is an accented e and must fall between d and f.
    auto at = [&](char c) { return std::find(english.begin(), english.end(), Byte(c)) - english.begin(); };
    EXPECT_LT(at('a'), at('b'));
    EXPECT_LT(at('\xE9'), at('f'));
    EXPECT_GT(at('\xE9'), at('d'));
    for (int c = 0; c < 31; ++c)
        EXPECT_EQ(english[std::size_t(c)], c);
    // An unknown locale gets the plain byte order, where each character's rank is its own code.
    TLocaleCharMap map = engine.GetLocaleCharMap(0x7FFFFFF);
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(map[std::size_t(c)], c);
    TStringList names;
    engine.GetLocaleNames(names);
    ASSERT_EQ(names.Count(), int(engine.Locales().size()));
    EXPECT_EQ(names[0], "ANSI Standard");
    EXPECT_EQ(names.Objects(0), nullptr);

    TLocaleSettings s;
    engine.GetDefaultLocaleSettings(0, s);
    EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(s.LongDateFormat, "dddd, mmmm dd, yyyy");
    EXPECT_EQ(s.DateSeparator, '-');
    EXPECT_EQ(s.CurrencyString, "");
    EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(s.LongMonthNames[11], "December");
    EXPECT_EQ(s.ShortDayNames[0], "Sun");

    // Named locales take the system's formats.
    TLocaleSettings german;
    engine.GetDefaultLocaleSettings(0x0407, german);
    EXPECT_EQ(german.DecimalSeparator, ',');
    EXPECT_EQ(german.ThousandSeparator, '.');
    EXPECT_EQ(german.DateSeparator, '.');
    EXPECT_EQ(german.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(german.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(german.CurrencyString, "\x80"); // the euro sign
    EXPECT_EQ(german.LongMonthNames[0], "Januar");
    EXPECT_EQ(german.LongDayNames[0], "Sonntag");
    TLocaleSettings american;
    engine.GetDefaultLocaleSettings(0x0409, american);
    EXPECT_EQ(american.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(american.DateSeparator, '/');
    EXPECT_EQ(american.CurrencyString, "$");
    EXPECT_EQ(american.CurrencyDecimals, 2);
    EXPECT_EQ(american.LongMonthNames[11], "December");
    // The negative currency form and the currency decimals come from the system's currency pattern of
    // each locale, direction marks and all.
    struct TCurrencyCase {
        Cardinal Locale;
        Integer NegCurrFormat, CurrencyDecimals;
    } currencies[] = {
        {0x0409, 1, 2},  // -$1.00
        {0x0407, 8, 2},  // -1,00 EUR with a blank before the symbol
        {0x0413, 12, 2}, // EUR -1,00
        {0x0807, 2, 2},  // CHF-1.00
        {0x0416, 9, 2},  // -R$ 1,00
        {0x0411, 1, 0},  // -JPY1, no decimals
        {0x040D, 8, 2},  // right to left, the pattern's direction marks left out
    };
    for (const TCurrencyCase& c : currencies) {
        TLocaleSettings named;
        engine.GetDefaultLocaleSettings(c.Locale, named);
        // Hex output makes a failure name the locale as the table writes it.
        EXPECT_EQ(named.NegCurrFormat, c.NegCurrFormat) << std::hex << c.Locale;
        EXPECT_EQ(named.CurrencyDecimals, c.CurrencyDecimals) << std::hex << c.Locale;
    }

    // Installing settings and restoring the saved ones, as an upgrade of an old table does.
    TFormatSettings original = FormatSettings();
    // The order matters: take the lock, save the current settings, install others, restore, and
    // only then unlock. Unlocking before the restore would let another holder of the lock meet the
    // temporary formats.
    engine.LockLocaleSettings();
    TLocaleSettings saved;
    engine.GetLocaleSettings(saved);
    engine.SetLocaleSettings(s);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(FormatSettings().DateSeparator, '-');
    engine.SetLocaleSettings(saved);
    engine.UnlockLocaleSettings();
    EXPECT_EQ(FormatSettings().ShortDateFormat, original.ShortDateFormat);
    EXPECT_EQ(FormatSettings().CurrencyString, original.CurrencyString);
}

// Sessions of a database server ask for a locale's character map from their own threads; the first
// askers at once all get the whole map, built once.
TEST(Locales, ThreadsAskingForACharacterMapAtOnceGetItWhole) {
    TDataEngine engine;
    engine.PopulateLocales();
    const Cardinal id = engine.IsValidLocale(0x0409) ? 0x0409 : 0;
    constexpr int kThreads = 6;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates beneath them.
    std::vector<TLocaleCharMap> maps(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Each thread reports in and spins until all six have, so that their first requests
            // for the map collide as closely as possible.
            ++ready;
            while (ready.load() < kThreads) {
            }
            maps[std::size_t(i)] = engine.GetLocaleCharMap(id);
        });
    for (std::thread& t : threads)
        t.join();
    const TLocaleCharMap whole = engine.GetLocaleCharMap(id);
    for (const TLocaleCharMap& map : maps)
        EXPECT_TRUE(map == whole);
    // Equal maps could still share the same mistake, so the content is checked too: once sorted, a
    // map that lost or doubled a byte no longer reads 0 to 255.
    std::vector<Byte> sorted(whole.begin(), whole.end());
    std::sort(sorted.begin(), sorted.end());
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(sorted[std::size_t(c)], c); // every character once
}

} // namespace
