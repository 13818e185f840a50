/*
 * Follows an error from its code to the exception a caller catches. RaiseError combines a code,
 * the contexts passed with it and any pending system or socket error into the message and the
 * fields of the exception. The other tests cover the lookups around it: names of codes and
 * requests, version texts, the mapping of system errors to engine codes, and turning exceptions
 * back into codes. Pending errors belong to a thread and last until a raise uses them, so the
 * order of calls matters in these tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/storage/data_engine.h"

namespace {

// The contexts serve twice: they are the arguments of the raise, and some of them are compared
// with what the exception reports.
struct TRaiseCase {
    Word Code;
    TErrorContexts Contexts;
    const char* Expected;
};

TEST(EngineErrors, MessagesFillPlaceholdersFromTheirContexts) {
    // Fills a new context object by field name, so the fields a case does not mention keep their
    // defaults.
    auto ctx = [](auto fill) {
        TErrorContexts c;
        fill(c);
        return c;
    };
    // The last three rows share one fallback text: 0, 12345, and 11284, which does have a constant
    // name but no message of its own.
    const TRaiseCase cases[] = {
        {10225, ctx([](auto& c) { c.Table = "Customer"; }), "Cannot read lock the table 'Customer'"},
        {9729, ctx([](auto& c) { c.Table = "Customer", c.Index = "ByName"; }),
         "Duplicate key found in the index 'ByName' of the table 'Customer'"},
        {10051,
         ctx([](auto& c) { c.Table = "Customer", c.Message = "Expected )", c.Line = 1, c.Column = 12; }),
         "Filter error for the table 'Customer' - Expected ) at line 1, column 12"},
        {10023, ctx([](auto& c) { c.Table = "T", c.Field = "3", c.Index = "Ix"; }),
         "Invalid field number '3' specified in the index 'Ix' for the table 'T'"},
        {11288, ctx([](auto& c) { c.User = "ann", c.Database = "Diary", c.Server = "10.0.0.1"; }),
         "The user 'ann' is not authorized to perform this operation with the database 'Diary' on the "
         "database "
         "server at '10.0.0.1'"},
        {11303, ctx([](auto& c) { c.User = "bob", c.Procedure = "Sweep", c.Server = "srv"; }),
         "The procedure user 'bob' does not exist for the database 'Sweep' on the database server at 'srv'"},
        {11949, ctx([](auto& c) { c.Message = "Expected FROM", c.Line = 3, c.Column = 7; }),
         "SQL parsing error - Expected FROM at line 3, column 7"},
        {11016, {}, "There is insufficient operating system memory available for the current operation"},
        {11047, ctx([](auto& c) { c.Table = "a.dat", c.OSError = 11047; }),
         "An unknown operating system error 11047 occurred with the table or backup file 'a.dat'"},
        {0, {}, "An unknown error occurred"},
        {11284, {}, "An unknown error occurred"},
        {12345, {}, "An unknown error occurred"},
    };
    TDataEngine engine;
    for (const TRaiseCase& c : cases) {
        SCOPED_TRACE(c.Code);
        const TErrorContexts& x = c.Contexts;
        // RaiseError takes no system error as an argument, so it has to be made pending first.
        // OSError reads 1450, maps it to 11047 and keeps that for the raise, which puts it into
        // the text.
        if (x.OSError != 0) {
            OSSetLastError(1450); // an error number without a mapping of its own
            engine.OSError();
        }
        try {
            engine.RaiseError(c.Code, x.Server, x.User, x.Database, x.Table, x.Field, x.Index, x.Message,
                              x.Procedure, x.Event, x.Line, x.Column);
            FAIL() << "no exception";
        } catch (const EVANTOREngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            // The message begins with a fixed prefix and the numeric code, followed by the
            // filled-in text.
            EXPECT_EQ(e.Message(), "VANTOR Engine Error # " + std::to_string(c.Code) + " " + c.Expected);
            EXPECT_EQ(e.ErrorTableName(), x.Table);
            EXPECT_EQ(e.ErrorLine(), x.Line);
        }
    }
}

TEST(EngineErrors, ConstantNamesVersionsAndRequests) {
    EXPECT_EQ(TranslateErrorConstant(0), "VANTOR_NONE");
    EXPECT_EQ(TranslateErrorConstant(8705), "VANTOR_BOF");
    EXPECT_EQ(TranslateErrorConstant(11284), "VANTOR_REMOTECALLBACK");
    EXPECT_EQ(TranslateErrorConstant(15878), "VANTOR_CANNOTLOADLDDRV");
    // A code without a name gives an empty string and no error, and the request names below behave
    // alike.
    EXPECT_EQ(TranslateErrorConstant(11300), "");
    EXPECT_EQ(TranslateErrorConstant(1), "");
    EXPECT_EQ(TranslateRequestConstant(0), "REQUEST_CONNECTPARAMS");
    EXPECT_EQ(TranslateRequestConstant(1251), "REQUEST_PROCEDURE");
    EXPECT_EQ(TranslateRequestConstant(1360), "REQUEST_DELETERECORDBLOCK");
    EXPECT_EQ(TranslateRequestConstant(2), "");
    const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
    // The version byte is an index into the names, so 0 to 6 are valid and 7 is the first one
    // refused.
    for (Byte v = 0; v < 7; ++v) {
        EXPECT_TRUE(ValidVersion(v));
        EXPECT_EQ(VersionToStr(v), names[v]);
    }
    EXPECT_FALSE(ValidVersion(7));
    EXPECT_EQ(VersionToStr(7), "");
}

TEST(EngineErrors, OperatingSystemErrorsMapAndArePendingPerThread) {
    // Several system errors share one engine code: 5, 32, 65 and 183 all become 11013. The last
    // two, 1450 and 0, show the fallback to 11047.
    const std::pair<Integer, Word> mapping[] = {
        {2, 11010}, {3, 11010}, {4, 11012},  {5, 11013},  {32, 11013}, {65, 11013},   {183, 11013},
        {6, 11014}, {8, 11016}, {14, 11016}, {15, 11023}, {17, 11025}, {1450, 11047}, {0, 11047}};
    for (auto [os, code] : mapping)
        EXPECT_EQ(MapOSErrorToEngineCode(os), code) << os;

    TDataEngine engine;
    OSSetLastError(32);
    // Besides returning the mapped code, this call leaves it pending for the current thread.
    EXPECT_EQ(engine.OSError(), 11013);
    // Another thread's raise neither sees nor consumes this thread's pending error.
    std::thread other([&] {
        try {
            engine.RaiseError(9217, "", "", "", "x");
        } catch (const EVANTOREngineError& e) {
            EXPECT_EQ(e.OSErrorCode(), 0);
        }
    });
    // The join makes the other thread's raise finish first, so the checks below prove that it left
    // this thread's pending error in place.
    other.join();
    engine.SetPendingSocketError(10054);
    try {
        // This raise moves both pending errors into the exception and clears them, which is why
        // the two getters return 0 afterwards. The contexts, in contrast, can still be read from
        // the engine.
        engine.RaiseError(11013, "", "", "", "Customer");
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.OSErrorCode(), 11013);
        EXPECT_EQ(e.SocketErrorCode(), 10054);
    }
    EXPECT_EQ(engine.PendingOSError(), 0);
    EXPECT_EQ(engine.PendingSocketError(), 0);
    EXPECT_EQ(engine.ErrorContexts().Table, "Customer");
}

TEST(EngineErrors, ExceptionCodesAndConversionErrors) {
    TDataEngine engine;
    try {
        VANTORError(8962);
    } catch (const std::exception& e) {
        // An engine exception gives back the code it was raised with; a different kind, as in the
        // next check, becomes 11047.
        EXPECT_EQ(ConvertExceptionToCode(e), 8962);
    }
    EXPECT_EQ(ConvertExceptionToCode(EConvertError("x")), 11047);
    try {
        // The function formats the message and throws it itself, so the failure on the next line
        // is reached only if it returns.
        ConvertErrorFmt("'%s' is not a valid date", "2010-02-30");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2010-02-30' is not a valid date");
    }
}

} // namespace
