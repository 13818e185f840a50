#pragma once
// A fresh program home in a temporary folder for one test, with British formats, empty message hooks
// and the utilities' globals reset; everything is removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/format_settings.h"

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvelix-foundation-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        home = dir + "/";
        setenv("TARVELIX_HOME", dir.c_str(), 1);
        savedFs = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
        Global = TGlobal{};
        ClearMessageHooks();
        TerminateRequested = false;
    }
    void TearDown() override {
        DoneUtilities();
        ClearMessageHooks();
        FormatSettings() = savedFs;
        Global = TGlobal{};
        unsetenv("TARVELIX_HOME");
        std::filesystem::remove_all(dir);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string dir;  // without a trailing '/'
    std::string home; // with it
    TFormatSettings savedFs;
};
