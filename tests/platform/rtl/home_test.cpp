/*
 * Checks how the home folder follows from environment variables, and how the executable's full
 * name relates to its folder. The home test changes process-wide variables, so its guards are
 * built before the first setenv and put the old values back on exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/files.h"
#include "platform/rtl/home.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // The value is copied at once because a later setenv may invalidate the pointer from getenv.
    // fHad keeps an unset variable apart from an empty one.
    explicit EnvGuard(const char* name) : fName(name) {
        if (const char* v = std::getenv(name)) fOld = v, fHad = true;
    }
    ~EnvGuard() {
        if (fHad)
            ::setenv(fName, fOld.c_str(), 1);
        else
            ::unsetenv(fName);
    }

private:
    const char* fName;
    std::string fOld;
    bool fHad = false;
};

std::string MakeTempFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/tarvelix-home-XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

} // namespace

TEST(Home, ProgramHomeFromEnvironmentAndDefault) {
    EnvGuard homeVar("TARVELIX_HOME"), userHome("HOME");
    std::string tmp = MakeTempFolder();
    ASSERT_FALSE(tmp.empty());

    ::setenv("TARVELIX_HOME", (tmp + "/my home/T\xC3\xA9st").c_str(), 1);
    // The UTF-8 pair C3 A9 comes back as the single byte E9, with a closing slash added.
    EXPECT_EQ(ProgramHome(), tmp + "/my home/T\xE9st/");
    EXPECT_TRUE(DirectoryExists(tmp + "/my home/T\xE9st"));

    ::unsetenv("TARVELIX_HOME");
    ::setenv("HOME", tmp.c_str(), 1);
    EXPECT_EQ(ProgramHome(), tmp + "/.local/share/Tarvelix/");
    EXPECT_TRUE(DirectoryExists(tmp + "/.local/share/Tarvelix"));
    std::filesystem::remove_all(tmp);
}

TEST(Home, ProgramFileNameAndDir) {
    AnsiString exe = ProgramFileName();
    EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "rtl_tests");
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(ProgramDir(), exe.substr(0, exe.find_last_of('/') + 1));
}
