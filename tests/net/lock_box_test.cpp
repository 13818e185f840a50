// The box that says a record could not be locked names the computer that holds it where the diary's lock
// table knows it: a second program on the same computer (which the lock table's own checks take for this
// computer) meets the engine's record lock, and its box says which computer holds the record.

#include "net_computer.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

class LockBox : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        Amy = TbPup->AddPupil("Amy", "Pond");
    }
    test_support::TTempFolder home{"tarvelix-net-lockbox"};
    AnsiString Amy;
};

TEST_F(LockBox, TheLockBoxNamesTheComputerThatHoldsTheRecord) {
    // Another program of this computer, OFFICE1 as this one.
    TComputer other("OFFICE1", Port, 38, home.Path(), std::string(PathDatabase));
    ASSERT_EQ(other.Line(), "ready");
    // Nobody holds the record: no box.
    EXPECT_EQ(other.Ask("useredit " + std::string(Amy)), "ok");
    // A user here changes Amy's record.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(false));
    TbPup->Name2->SetAsString("Pond-Williams");
    EXPECT_EQ(other.Ask("useredit " + std::string(Amy)),
              "no | Failed to lock record in the table 'Pupils'\rRecord is locked by another user (computer: OFFICE1)");
    ASSERT_TRUE(TbPup->Post(false));
    EXPECT_EQ(other.Quit(), 0);
}

} // namespace
} // namespace net_test
