#include "remote_support.h"

namespace remote_test {
namespace {

TEST(RemoteCursor, ReadsTheServersRecordsOneByOneAndInBlocks) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 30);
    TRemoteClient client(server);
    TDataCursor& cursor = client.NewCursor("People");
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetRecordCount(), 30);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    std::vector<Integer> ids;
    while (cursor.GetNextRecord(record.data()) == 0)
        ids.push_back(IDOf(cursor, record.data()));
    ASSERT_EQ(ids.size(), 30u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 30);
    EXPECT_TRUE(cursor.Eof());

    Integer count = 100;
    std::vector<Byte> records(std::size_t(count * cursor.RecordSize()));
    std::vector<Byte> bookmarks(std::size_t(count * cursor.GetBookmarkSize()));
    Word result = cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    EXPECT_EQ(result, 8706);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(IDOf(cursor, records.data() + 29 * cursor.RecordSize()), 30);
}

} // namespace
} // namespace remote_test
