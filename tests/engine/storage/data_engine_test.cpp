/*
 * Checks the engine object's defaults, the arithmetic of its lock offsets, the lifetime of the
 * server and sessions it owns, and its random numbers. Servers and sessions come from factories
 * that the tests replace with fakes: a heap integer cast to the pointer type, which the engine
 * stores and hands back to be freed. The factories are set on the class and not on one engine, so
 * each test that installs them clears them at its end, after its engines are gone.
 */
#include <gtest/gtest.h>

#include "engine/storage/data_engine.h"

namespace {

TEST(DataEngine, DefaultsAndSignature) {
    TDataEngine engine;
    // Constructing an engine is enough to make it the one the global accessor returns.
    EXPECT_EQ(DataEngine(), &engine);
    EXPECT_EQ(engine.EngineSignature(), "VANTOR_SIG");
    EXPECT_EQ(engine.EngineSignatureDigest(), MD5String("VANTOR_SIG"));
    // The order here must match the expected list below. The temporary extensions equal the plain
    // ones, while backup and upgrade files have their own.
    const AnsiString extensions[] = {
        engine.TableDataExtension,        engine.TableIndexExtension,        engine.TableBlobExtension,
        engine.TableDataBackupExtension,  engine.TableIndexBackupExtension,  engine.TableBlobBackupExtension,
        engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension, engine.TableBlobUpgradeExtension,
        engine.TableDataTempExtension,    engine.TableIndexTempExtension,    engine.TableBlobTempExtension};
    const char* expected[] = {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk",
                              ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(extensions[i], expected[i]);
    EXPECT_EQ(engine.LockFileName, "vantor.lck");
    EXPECT_EQ(engine.MaxTableIndexBufferSize, 65536);
    EXPECT_EQ(engine.TableReadLockRetryCount, 32768);
    EXPECT_EQ(engine.TableMaxReadLockCount, 100);
    EXPECT_FALSE(engine.Active());
    // The digest has to follow a change of signature; a stored one from construction would still
    // match the old text.
    engine.SetSignature("");
    EXPECT_EQ(MD5DigestToString(engine.EngineSignatureDigest()), "D41D8CD98F00B204E9800998ECF8427E");
    // Initialize both replaces the lock file name and makes the engine active; Reset ends the
    // active state.
    engine.Initialize("other.lck");
    EXPECT_TRUE(engine.Active());
    EXPECT_EQ(engine.LockFileName, "other.lck");
    engine.Reset();
    EXPECT_FALSE(engine.Active());
}

// One row of expected limits and offsets for one setting of LargeFileSupport.
struct TGeometry {
    bool Large;
    Int64 MaxFileSize, MaxRecordCount, Top, LockFileRegion, FirstTableRegion, AllTablesRegion, TableLock;
};

TEST(DataEngine, LockGeometryForBothFileSizeSettings) {
    // The offsets hang together. In the first row the lock file region is 4294967295 - 65535 =
    // 4294901760. The read lock base lies 4096 lower, at 4294897664, and the first table region
    // another 65535 lower, at 4294832129. The second row repeats the same steps from the largest
    // signed 64-bit value.
    const TGeometry cases[] = {
        {false, 4000000000LL, 200000000, 4294967295LL, 4294901760LL, 4294832129LL, 4026466304LL,
         4094967295LL},
        {true, 128000000000LL, 1000000000, 9223372036854775807LL, 9223372036854710272LL,
         9223372036854706176LL - 65535, 9223372036586274816LL, 9223372035854775807LL},
    };
    for (const TGeometry& g : cases) {
        SCOPED_TRACE(g.Large);
        TDataEngine engine;
        // The setting is made before Initialize, and each row has a new engine so that nothing
        // carries over.
        engine.LargeFileSupport = g.Large;
        engine.Initialize("vantor.lck");
        EXPECT_EQ(engine.MaxFileSize, g.MaxFileSize);
        EXPECT_EQ(engine.MaxRecordCount, g.MaxRecordCount);
        EXPECT_EQ(engine.LockFileTop, g.Top);
        EXPECT_EQ(engine.DataFileTop, g.Top);
        EXPECT_EQ(engine.LockFileRegionOffset(), g.LockFileRegion);
        EXPECT_EQ(engine.LockFileRegionSize, 65535);
        EXPECT_EQ(engine.TransLockBase, g.LockFileRegion);
        // Lock numbers count downwards from their base, so number 1 sits just below it.
        EXPECT_EQ(engine.TransLockOffset(1), g.LockFileRegion - 1);
        EXPECT_EQ(engine.TableReadLockBase, g.LockFileRegion - 4096);
        EXPECT_EQ(engine.TableLockRegionOffset(1), g.FirstTableRegion);
        // Room for 4096 tables of 65535 bytes each. The region starts that far below the read lock
        // base: 4294897664 - 268431360 = 4026466304.
        EXPECT_EQ(engine.AllTablesRegionSize, 268431360);
        EXPECT_EQ(engine.AllTablesRegionOffset(), g.AllTablesRegion);
        // Lies MaxRecordCount below the top: 4294967295 - 200000000 = 4094967295. Record locks
        // count down from the top towards it, and semaphores carry on below it.
        EXPECT_EQ(engine.TableLockOffset(), g.TableLock);
        EXPECT_EQ(engine.SemaphoreBase, g.TableLock);
        EXPECT_EQ(engine.SemaphoreOffset(1), g.TableLock - 1);
        EXPECT_EQ(engine.RecordLockOffset(7), g.Top - 7);
        EXPECT_EQ(engine.MaxSemaphoreCount, 1024);
        EXPECT_EQ(engine.MaxTableCount, 4096);
    }
}

// The counters are static because the factory lambdas capture nothing and could not reach a local
// variable.
struct TFakeServerHolder {
    static inline int Created = 0;
    static inline int Freed = 0;
};

TEST(DataEngine, ServerIsMadeOnlyForTheServerTypeAndKeptAcrossInitialize) {
    // The free function casts back to the integer type before deleting, so that delete matches the
    // new in the create function.
    TDataEngine::SetServerFactory(
        [](TDataEngine&, const TServerStartParams&) {
            ++TFakeServerHolder::Created;
            return reinterpret_cast<TDataServer*>(new int(0));
        },
        [](TDataServer* s) {
            ++TFakeServerHolder::Freed;
            delete reinterpret_cast<int*>(s);
        });
    {
        TDataEngine client;
        client.Initialize("vantor.lck");
        EXPECT_EQ(client.Server(), nullptr);
    }
    {
        TDataEngine server;
        server.EngineType = etServer;
        server.Initialize("vantor.lck");
        TDataServer* first = server.Server();
        EXPECT_NE(first, nullptr);
        // A second Initialize must keep the server it finds; making another would change the
        // pointer and raise the count to 2.
        server.Initialize("vantor.lck");
        EXPECT_EQ(server.Server(), first);
        EXPECT_EQ(TFakeServerHolder::Created, 1);
    }
    // Read after the block has ended, since the engine's destructor is what frees the server.
    EXPECT_EQ(TFakeServerHolder::Freed, 1);
    TDataEngine::SetServerFactory(nullptr, nullptr);
}

TEST(DataEngine, SessionsAreStartedClosedAndFreedLastFirst) {
    // Records the order of freeing. It is static so that the lambda can reach it without a
    // capture.
    static std::vector<int> freed;
    TDataEngine::SetSessionFactory([](TDataEngine&) { return reinterpret_cast<TDataSession*>(new int(0)); },
                                   [](TDataSession* s) {
                                       // The tag must be read before the integer is deleted.
                                       freed.push_back(*reinterpret_cast<int*>(s));
                                       delete reinterpret_cast<int*>(s);
                                   });
    {
        TDataEngine engine;
        TDataSession* a = nullptr;
        TDataSession* b = nullptr;
        // The new session comes back through the argument. Each one is then tagged with a number
        // so that the list can tell them apart.
        engine.StartDataSession(a);
        engine.StartDataSession(b);
        *reinterpret_cast<int*>(a) = 1;
        *reinterpret_cast<int*>(b) = 2;
        int stranger = 9;
        // A pointer the engine does not own is ignored. Freeing it would delete a variable on the
        // stack.
        engine.CloseDataSession(reinterpret_cast<TDataSession*>(&stranger));
        EXPECT_EQ(engine.DataSessions().size(), 2u);
        TDataSession* c = nullptr;
        engine.StartDataSession(c);
        *reinterpret_cast<int*>(c) = 3;
        engine.CloseDataSession(a);
        EXPECT_EQ(freed, std::vector<int>{1});
    }
    // Closing a frees 1 at once. The engine's destructor then takes the remaining sessions from
    // the last to the first, which gives 3 and then 2.
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 2}));
    TDataEngine::SetSessionFactory(nullptr, nullptr);
}

TEST(DataEngine, EngineRandomStaysInRange) {
    TDataEngine engine;
    engine.Initialize("vantor.lck");
    for (int i = 0; i < 1000; ++i) {
        // The argument is an upper bound that is itself excluded, and a bound of 0, tested last,
        // yields 0.
        Integer r = engine.EngineRandom(65535);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 65535);
    }
    EXPECT_EQ(engine.EngineRandom(0), 0);
}

} // namespace
