/*
 * Exercises the registry, environment, machine-information, sound, shell and program-launch
 * helpers on top of the temporary home that TempHome sets up. Text passed to OnErrorMsg is
 * collected by the fixture, so a test can read what a failed call reported or show that it
 * reported nothing. The sound, beep, hourglass and shell hooks are process-wide: a test puts a
 * lambda in place of the real effect, and the hook is emptied again at the end of the test body or
 * in TearDown.
 */
#include "temp_home.h"

#include <fstream>

#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"

namespace {

class SystemTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitUtilities(false);
        // The recorder goes in last, so nothing the two calls above do to OnErrorMsg can replace
        // it.
        OnErrorMsg = [this](const AnsiString& text) { errors.push_back(text); };
    }
    void TearDown() override {
        // The lambdas that tests put into these hooks capture locals of the test body, which no
        // longer exist here. Emptying the hooks keeps later code from calling into them.
        PlaySoundHook = nullptr;
        BeepHook = nullptr;
        HourglassHook = nullptr;
        TempHome::TearDown();
    }
    // Holds one entry per OnErrorMsg call, in call order, and starts empty because gtest builds a
    // new fixture object for each test. Tests address entries by position, so one extra message
    // shifts the checks that follow it.
    std::vector<std::string> errors;
};

TEST_F(SystemTest, RegistryRoundTrip) {
    const AnsiString key = "Software\\Tarvelix\\Test";
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, key, "Name"), "");
    EXPECT_FALSE(std::filesystem::exists(home + "registry.ini")); // reading creates nothing
    EXPECT_TRUE(WriteReg(HKEY_CURRENT_USER, key, "Name", "Value 1"));
    EXPECT_TRUE(WriteReg(HKEY_CURRENT_USER, key + "\\Sub", "X", "2"));
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, key, "Name"), "Value 1");
    // A backslash before or after the key path makes no difference to the lookup.
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, "\\" + key + "\\", "Name"), "Value 1");
    EXPECT_EQ(ReadReg(HKEY_LOCAL_MACHINE, key, "Name"), ""); // roots are separate
    EXPECT_FALSE(DelRegName(HKEY_CURRENT_USER, key, "Other"));
    EXPECT_TRUE(DelRegName(HKEY_CURRENT_USER, key, "Name"));
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, key, "Name"), "");
    // The key's own value is already gone, but Sub still holds one. Deleting the key succeeds and
    // takes Sub with it, and a second delete finds nothing and returns false.
    EXPECT_TRUE(DeleteReg(HKEY_CURRENT_USER, key));
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, key + "\\Sub", "X"), "");
    EXPECT_FALSE(DeleteReg(HKEY_CURRENT_USER, key));

    // The version is taken from the key name v1.1 without its v; the value name 4322 does not show
    // up in the result.
    WriteReg(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.1", "4322", "x");
    EXPECT_EQ(GetDotNET_Ver(), "1.1");
}

TEST_F(SystemTest, ShellFoldersComeFromTheXdgUserFolders) {
    const char* oldHome = std::getenv("HOME");
    // The text is copied at once because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    // Without a user-dirs.dirs file the desktop is the Desktop folder under HOME. The same read
    // after the file is written gives the new folder, so the first answer must not be cached.
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop"), dir + "/Desktop");
    Write(dir + "/cfg/user-dirs.dirs", "# x\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop"), dir + "/Schreibtisch");
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Programs"), dir + "/data/applications");
    // A written value wins.
    WriteReg(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop", "/elsewhere");
    EXPECT_EQ(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop"), "/elsewhere");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", saved.c_str(), 1);
}

TEST_F(SystemTest, EnvironmentExpansion) {
    setenv("TVX_A", "alpha", 1);
    unsetenv("TVX_NONE");
    AnsiString out;
    EXPECT_TRUE(GetEnviron("plain text", out));
    EXPECT_EQ(out, "plain text");
    // Three cases in one text: a set variable is replaced, an unset one keeps its percent signs,
    // and a lone percent sign stays. The sign after 100 and the next one enclose just a blank,
    // which names no variable, and the second must still open TVX_A for the final alpha to appear.
    EXPECT_TRUE(GetEnviron("x%TVX_A%y %TVX_NONE% 100% %TVX_A%", out));
    EXPECT_EQ(out, "xalphay %TVX_NONE% 100% alpha");
    setenv("TVX_A", std::string(5000, 'z').c_str(), 1);
    // Two copies of 5000 characters would need 10000. The call then returns false and leaves the
    // reason in the output string instead of a partial expansion.
    EXPECT_FALSE(GetEnviron("%TVX_A%%TVX_A%", out));
    EXPECT_EQ(out, "Buffer is too small");
    unsetenv("TVX_A");
}

TEST_F(SystemTest, NamesFoldersAndReport) {
    EXPECT_FALSE(ComputerName().empty());
    EXPECT_LE(ComputerName().size(), 15u);
    EXPECT_FALSE(UserName().empty());
    AnsiString d;
    EXPECT_TRUE(CurrentDir(d));
    EXPECT_TRUE(TempPath(d));
    EXPECT_FALSE(WindowsVersion().empty());
    TStringList lines;
    GetComputerInfo(lines);
    // The 26 characters are the fixed heading; the computer name after it differs between
    // machines.
    EXPECT_EQ(lines[0].substr(0, 26), "System Info for computer: ");
    EXPECT_GE(lines.IndexOf("[DriveInfo for C:]"), 0);
    EXPECT_GE(lines.IndexOf("[GlobalMemoryStatus]"), 0);
    const int path = lines.IndexOf("[PATH]");
    // This has to be an ASSERT: the next check reads the line before the heading, and an index of
    // 0 or -1 would put that outside the list.
    ASSERT_GT(path, 0);
    EXPECT_NE(lines[path - 1], ""); // no empty line before the path list
}

TEST_F(SystemTest, UniqueComponentNames) {
    TComponent owner;
    auto* t1 = new TComponent(&owner);
    t1->SetName("Table1");
    auto* t2 = new TComponent(&owner);
    t2->SetName("Table2");
    // Table1 and Table2 are taken, so the first free number is 3. No component is called Query1,
    // so numbering there starts at 1.
    EXPECT_EQ(GetUniqueName(&owner, "Table"), "Table3");
    EXPECT_EQ(GetUniqueName(&owner, "Query"), "Query1");
}

TEST_F(SystemTest, SoundsFollowTheOptionAndFallBackToTheBeep) {
    std::vector<std::string> played;
    int beeps = 0;
    PlaySoundHook = [&](const AnsiString& name) {
        played.push_back(name);
        // False tells the caller that the sound could not be played, which is what brings the
        // beep.
        return name != "WAV_SIFI";
    };
    BeepHook = [&] { ++beeps; };
    SetAPLO(PlaySound, false);
    PlayResWav(wavDONE);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(beeps, 0);
    SetAPLO(PlaySound, true);
    PlayResWav(wavNone);
    PlayResWav(wavDONE);
    PlayResWav(wavSIFI);
    // wavNone never reaches the hook. WAV_DONE plays, and WAV_SIFI is tried and refused, which
    // gives the single beep.
    EXPECT_EQ(played, (std::vector<std::string>{"WAV_DONE", "WAV_SIFI"}));
    EXPECT_EQ(beeps, 1);
}

TEST_F(SystemTest, ShellFailuresShowTheReasonAndTheName) {
    const AnsiString missing = FromOSPath(dir + "/none.doc");
    EXPECT_FALSE(DoShellExecute(seoOpen, missing));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "File not found\r\rFile name:\r" + missing);
    EXPECT_FALSE(DoShellExecute(seoOpen, FromOSPath(dir + "/no/such/x.doc")));
    // The folder /no/such is missing too, and that has a reason of its own, apart from a missing
    // file in an existing folder.
    EXPECT_EQ(errors[1].substr(0, 15), "Path not found\r");
    // From here the hook's return code picks the reason; the 70 characters compared below are the
    // sentence for code 31 with its two line breaks.
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 31; };
    EXPECT_FALSE(DoShellExecute(seoPrint, missing));
    EXPECT_EQ(errors[2].substr(0, 70),
              "There is no application associated with the given filename extension\r\r");
    // A web address without a browser is given to copy.
    EXPECT_FALSE(DoShellExecute(seoOpen, "https://example.invalid/help.htm"));
    EXPECT_EQ(errors[3], "No web browser is set up on this computer.\r\rCopy this address into a browser:\r"
                         "https://example.invalid/help.htm");
    // Dropping the web address entry puts the next message at index 3 again.
    errors.erase(errors.begin() + 3);
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 99; };
    DoShellExecute(seoOpen, missing);
    // A code without a text of its own is reported by its number.
    EXPECT_EQ(errors[3].substr(0, 22), "ShellExecute Error: 99");
    ShellOpenHook = nullptr;
}

// A web address whose host is empty (a host setting left empty) is never handed to the desktop: the user
// is told that the link's address is not set. Addresses with a host, file addresses and file names go on.
TEST_F(SystemTest, AWebAddressWithoutAHostIsNotOpenedAndTheUserIsTold) {
    std::vector<AnsiString> opened, told;
    ShellOpenHook = [&](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        // Zero counts as success, so DoShellExecute returns true for the addresses that get this
        // far.
        return 0;
    };
    OnExclaim = [&](const AnsiString& text) { told.push_back(text); };
    struct TCase {
        const char* Address;
        bool NoHost;
    };
    // An address can carry a user and a port and still lack a host, as in user@:80, and a blank
    // does not count as one. The colons inside [::1] belong to the host and do not start a port.
    // The last path contains :// but is a file name, so it goes on to the desktop.
    for (const TCase& c : {TCase{"http:///Jix2/login.pl?&&", true}, TCase{"http://", true},
                           TCase{"http:///kb/index.htm", true}, TCase{"https://?q=1", true},
                           TCase{"http://user@:80/x", true}, TCase{"http:// /x", true},
                           TCase{"http://www.example.test/kb/", false}, TCase{"http://127.0.0.1:8080", false},
                           TCase{"http://[::1]/x", false}, TCase{"file:///tmp/page.htm", false},
                           TCase{"mailto:someone@example.test", false}, TCase{"/tmp/a://b.txt", false}}) {
        SCOPED_TRACE(c.Address);
        opened.clear();
        told.clear();
        EXPECT_EQ(IsAddressWithoutHost(c.Address), c.NoHost);
        EXPECT_EQ(DoShellExecute(seoOpen, c.Address), !c.NoHost);
        if (c.NoHost) {
            EXPECT_TRUE(opened.empty());
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], "This link cannot be opened: its web address is not set on this installation (the "
                               "address has no host name).");
        } else {
            EXPECT_EQ(opened.size(), 1u);
            EXPECT_TRUE(told.empty());
        }
    }
    ShellOpenHook = nullptr;
    OnExclaim = nullptr;
    EXPECT_TRUE(errors.empty());
}

// A file that is there but that no program opens (an export that worked, on a computer without a
// desktop opener) is no error: the user is told where it is.
TEST_F(SystemTest, AFileNothingOpensIsReportedWithItsPlaceNotAsAnError) {
    const std::string file = dir + "/Cash Flow.xlsx";
    std::ofstream(file) << "x";
    std::vector<std::string> told;
    OnInform = [&](const AnsiString& text) { told.push_back(text); };
    // Both codes lead to the same text, which is why the second message is compared with the
    // first.
    for (int code : {27, 31}) {
        ShellOpenHook = [code](const AnsiString&, const AnsiString&) { return code; };
        EXPECT_FALSE(DoShellExecute(seoOpen, FromOSPath(file)));
    }
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 31; };
    // Exploring a folder with the same code 31 changes the wording from a program to a file
    // manager.
    EXPECT_FALSE(DoShellExecute(seoExplore, FromOSPath(dir)));
    ShellOpenHook = nullptr;
    OnInform = nullptr;
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], "No program was found on this computer to open this file.\r\rThe file is here:\r" +
                           FromOSPath(file));
    EXPECT_EQ(told[1], told[0]);
    EXPECT_EQ(told[2], "No file manager was found on this computer to show this folder.\r\rThe folder is here:\r" +
                           FromOSPath(dir));
}

TEST_F(SystemTest, RunProgramStartsOrReports) {
    const std::string marker = dir + "/ran";
    // The double quotes keep the whole command together as the one argument after -c; the single
    // quotes inside are for the shell.
    EXPECT_TRUE(RunProgram("/bin/sh", "-c \"touch '" + marker + "'\""));
    // The program may still be running when RunProgram returns, so the marker is polled up to 200
    // times at 10 ms, about two seconds at most.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(RunProgram(FromOSPath(dir + "/no-such-program"), ""));
    // One message in total also shows that the successful start reported nothing.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(SystemTest, DoAbortIsSilent) {
    bool cursorReset = false;
    // The hook gets false when the busy cursor is switched off, so the flag ends true if the last
    // call did that.
    HourglassHook = [&](bool busy) { cursorReset = !busy; };
    try {
        DoAbort();
        FAIL();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    EXPECT_TRUE(cursorReset);
    EXPECT_TRUE(errors.empty());
}

} // namespace
