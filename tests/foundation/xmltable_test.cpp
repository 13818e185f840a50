/*
 * Checks that a table's rows survive being written to an XML file and read back, and that saving
 * and loading give up with an error while another process holds the file. Define and AddRow build
 * the same two-column table for each test, and the error hook collects messages in a list. The
 * global XmlFileTimeout is shortened by the lock test and put back in TearDown.
 */
#include "temp_home.h"

#include <sys/wait.h>

#include "foundation/xmltable.h"
#include "platform/rtl/files.h"

namespace {

class XmlTableTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        OnErrorMsg = [this](const AnsiString& t) { errors.push_back(t); };
    }
    void TearDown() override {
        XmlFileTimeout = 10000;
        TempHome::TearDown();
    }
    static void Define(TXMLTable& t) {
        t.FieldDefs().Add("Code", ftInteger);
        t.FieldDefs().Add("Name", ftString, 30);
        t.CreateDataSet();
    }
    static void AddRow(TXMLTable& t, int code, const char* name) {
        // A failed ASSERT returns from AddRow alone; the test that called it goes on.
        ASSERT_TRUE(t.AppendCkl());
        t.FieldByName("Code")->SetAsInteger(code);
        t.FieldByName("Name")->SetAsString(name);
        t.Post();
    }
    std::vector<std::string> errors;
};

TEST_F(XmlTableTest, SaveAndReloadGiveTheSameTable) {
    {
        TXMLTable t;
        t.SetXmlPath(FromOSPath(dir + "/Common Tables"));
        t.SetXmlFname("centres.xml");
        Define(t);
        AddRow(t, 1, "Leeds");
        AddRow(t, 2, "York \xE9");
        AddRow(t, 3, "Hull");
        t.First();
        // Leeds goes, so the next First lands on code 2, and the edit there turns its name into
        // plain York.
        ASSERT_TRUE(t.DeleteCkl());
        // A pending edit is posted by the save.
        t.First();
        ASSERT_TRUE(t.EditCkl());
        t.FieldByName("Name")->SetAsString("York");
        EXPECT_TRUE(t.SaveTable());
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(t.ChangeCount(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(dir + "/Common Tables/centres.xml"));
    TXMLTable r;
    r.SetXmlPath(FromOSPath(dir + "/Common Tables"));
    r.SetXmlFname("centres.xml");
    ASSERT_TRUE(r.LoadTable());
    EXPECT_TRUE(r.Active());
    ASSERT_EQ(r.RecordCount(), 2);
    r.First();
    EXPECT_EQ(r.FieldByName("Code")->AsInteger(), 2);
    EXPECT_EQ(r.FieldByName("Name")->AsString(), "York");
    r.Next();
    EXPECT_EQ(r.FieldByName("Name")->AsString(), "Hull");
    EXPECT_TRUE(errors.empty());
    // The last 12 characters are the slash, the seven of "centres" and the four of ".loc".
    EXPECT_EQ(r.GetLockFileName().substr(r.GetLockFileName().size() - 12), "/centres.loc");
}

TEST_F(XmlTableTest, DefaultNameInTheProgramHomeAndMissingFile) {
    TXMLTable t;
    EXPECT_FALSE(t.LoadTable());
    EXPECT_FALSE(t.Active());
    Define(t);
    AddRow(t, 7, "Seven");
    EXPECT_TRUE(t.SaveTable());
    EXPECT_TRUE(std::filesystem::exists(home + "noname.xml"));
    EXPECT_FALSE(std::filesystem::exists(home + "noname.loc"));
    TXMLTable closed;
    closed.SetXmlFname("none.xml");
    EXPECT_TRUE(closed.SaveTable()); // nothing to write
    EXPECT_FALSE(std::filesystem::exists(home + "none.xml"));
}

TEST_F(XmlTableTest, LockedFileTimesOut) {
    TXMLTable t;
    Define(t);
    AddRow(t, 1, "One");
    ASSERT_TRUE(t.SaveTable());
    XmlFileTimeout = 200;
    // Another process holds the file exclusively.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const THandle h = FileOpen(FromOSPath(home + "noname.xml"), fmOpenReadWrite | fmShareExclusive);
        // The byte tells the parent whether the lock was taken. The parent's read blocks until it
        // arrives, so SaveTable cannot run ahead of the lock.
        char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
        (void)!write(ready[1], &c, 1);
        // The lock must outlast both the save and the load that the parent tries below.
        usleep(1500000);
        // Leaving by _exit keeps the forked copy from running TearDown, which would remove the
        // folder the parent still uses.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(t.SaveTable());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Timeout, cannot lock file: "), std::string::npos);
    EXPECT_EQ(errors[0].substr(0, 6), "Error\x01");
    EXPECT_FALSE(t.LoadTable());
    EXPECT_EQ(errors.size(), 2u);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

} // namespace
