// A diary opened from the database server is not synchronised over the Switchboard: its update folders
// would lie beside its database on the server's computer. Sending and applying updates stop at once with
// "Wrong database type", before any session starts or any file is written.

#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "server_fixture.h"
#include "shell/net_seam.h"

namespace net_test {
namespace {

class ServedDiarySync : public ServerSession {
protected:
    ServedDiarySync() { RealNetModules = true; }
};

TEST_F(ServedDiarySync, SendingAndApplyingRefuseAServedDiary) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    OpenServerDiary();
    ASSERT_TRUE(SESN->IsRemote());
    ASSERT_NE(WAN, nullptr);
    NetNeighbour().Connection().Enabled = true;
    Boxes.Shown.clear();
    EXPECT_FALSE(WAN->SendOutbox());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0], "Wrong database type");
    EXPECT_FALSE(WAN->SessionBusy()) << "no session started";
    Boxes.Shown.clear();
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Wrong database type"});
}

} // namespace
} // namespace net_test
