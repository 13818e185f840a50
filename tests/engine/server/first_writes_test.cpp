// Sessions of one process (a server's sessions and scheduled events) that write to a table for the first
// time at once, on a folder without its lock file: the lock file and the table's journal are each made
// once, every write lands, and the table reads whole afterwards.

#include <latch>
#include <thread>

#include "engine/remote/remote_support.h"
#include "engine/sql/query_statement.h"

namespace remote_test {
namespace {

TEST(FirstWrites, SessionsOfOneProcessWritingATableAtOnceAllSucceed) {
    constexpr int kSessions = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TTempFolder folder("tarvelix-first-writes");
        const std::string data = folder.Path() + "data/";
        std::filesystem::create_directories(data);
        MakePeople(data, "People", 2);
        std::filesystem::remove(data + "vantor.lck");
        std::filesystem::remove(data + "People.jnl");
        std::latch start(kSessions);
        std::vector<std::string> errors(kSessions);
        std::vector<std::thread> threads;
        for (int i = 0; i < kSessions; ++i)
            threads.emplace_back([&, i] {
                TDataSession session(TClientEngine::Get());
                TDataDirectory* database = session.OpenDataDirectory("Writer" + IntToStr(i), data, false);
                start.arrive_and_wait();
                try {
                    TQueryStatement statement(*database);
                    statement.PrepareStatement(
                        ("INSERT INTO People (ID, Name, Amount) VALUES (" + std::to_string(100 + i) + ", 'w', 1)").c_str());
                    TDataCursor* result = nullptr;
                    statement.ExecuteStatement(result);
                } catch (const std::exception& failure) {
                    errors[std::size_t(i)] = failure.what();
                }
                session.CloseDataDirectory(database);
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(errors, std::vector<std::string>(kSessions));
        TLocalClient local(data);
        TDataCursor& people = local.NewCursor("People");
        people.OpenCursor();
        EXPECT_EQ(people.GetRecordCount(), 2 + kSessions);
        EXPECT_TRUE(people.VerifyIndexes());
        people.CloseCursor();
    }
}

} // namespace
} // namespace remote_test
