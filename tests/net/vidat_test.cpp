// The view of the six update folders: entries, cached scans, single files added and removed, and the
// item count of the list box it drives.

#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "net/vidat.h"
#include "net_fixture.h"
#include "platform/vcl/stdctrls.h"

namespace net_test {
namespace {

class FolderView : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        folder = SESN->GetDirectory();
        box = new TListBox(nullptr);
        box->SetStyle(lbVirtual);
    }
    void TearDown() override {
        if (WAN) WAN->DetachView();
        delete box;
        TNetTest::TearDown();
    }
    static void Touch(const AnsiString& path) { ASSERT_TRUE(SaveToFileEx(path, "x")); }

    AnsiString folder;
    TListBox* box = nullptr;
};

TEST_F(FolderView, FoldersScanOnceAndFollowSingleFiles) {
    int changes = 0;
    ASSERT_NE(WAN, nullptr);
    WAN->AttachView(box, [&](TObject*) { ++changes; }, nullptr);
    TViDat* view = WAN->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Count(), 6);
    EXPECT_GE(changes, 6);
    EXPECT_EQ((*view)[TViDat::vdOutbox], NetPath_Outbox(folder));
    EXPECT_EQ((*view)[TViDat::vdInboxPending], NetPath_Inbox_Pending(folder));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(view->Stale(i));

    // The Inbox: update files only, sorted without regard to case; a name differing only in case is kept
    // beside the other.
    const AnsiString inbox = NetPath_Inbox(folder);
    Touch(inbox + "b.tvnu");
    Touch(inbox + "A.tvnu");
    Touch(inbox + "notes.txt");
    box->SetTag(TViDat::vdInbox);
    view->ShowFolder(TViDat::vdInbox);
    EXPECT_FALSE(view->Stale(TViDat::vdInbox));
    EXPECT_EQ(box->Count(), 2);
    EXPECT_EQ(view->AddFile(inbox + "a.tvnu"), TViDat::vdInbox);
    ASSERT_EQ(box->Count(), 3);
    EXPECT_EQ(view->GetFileName(TViDat::vdInbox, 2), "b.tvnu");
    EXPECT_EQ(view->GetFilePath(TViDat::vdInbox, 2), inbox + "b.tvnu");
    // Past the last file or entry: empty texts, so a stale count never fails the list box.
    EXPECT_EQ(view->GetFileName(TViDat::vdInbox, 3), "");
    EXPECT_EQ(view->GetFileName(6, 0), "");
    EXPECT_EQ(view->GetFilePath(6, 0), "");
    EXPECT_EQ(view->GetFileList(6), nullptr);

    // Shown again: the cached list, the disk not read.
    Touch(inbox + "c.tvnu");
    view->ShowFolder(TViDat::vdInbox);
    EXPECT_EQ(box->Count(), 3);
    // Files added and removed one by one keep the shown count; a path outside the folders changes nothing.
    EXPECT_EQ(view->AddFile(inbox + "c.tvnu"), TViDat::vdInbox);
    EXPECT_EQ(box->Count(), 4);
    EXPECT_EQ(view->AddFile(folder + "elsewhere.tvnu"), -1);
    EXPECT_EQ(view->AddFile(NetPath_Outbox(folder) + "out.tvnu"), TViDat::vdOutbox);
    EXPECT_EQ(box->Count(), 4) << "the Outbox is not shown";
    view->RemoveFile(inbox + "a.tvnu");
    EXPECT_EQ(box->Count(), 3);
    view->RemoveFile(inbox + "missing.tvnu");
    EXPECT_EQ(box->Count(), 3);
    // Invalidated: scanned again from the disk (A, b, c).
    view->Invalidate(TViDat::vdInbox);
    EXPECT_EQ(box->Count(), 3);
    view->ShowFolder(9);
    EXPECT_EQ(box->Count(), 0);
}

} // namespace
} // namespace net_test
