#pragma once
// A program home of its own for each test, British formats and display settings, a fixed clock, and the
// message boxes recorded (questions answered OK).

#include <gtest/gtest.h>

#include <cstdlib>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "support/temp_folder.h"
#include "support/test_boxes.h"

class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TARVELIX_HOME", home.Path().c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        savedFormats = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
        Global = TGlobal{};
        InitUtilities(false);
        ClearMessageHooks();
        boxes.InstallHooks();
        SetClock([] { return EncodeDate(2010, 11, 2) + EncodeTime(14, 5, 9, 0); });
    }
    void TearDown() override {
        SetClock(nullptr);
        OnFirstRunCopies = nullptr;
        DatShutdown();
        DoneUtilities();
        ClearMessageHooks();
        FormatSettings() = savedFormats;
        Global = TGlobal{};
        unsetenv("TARVELIX_HOME");
    }
    // A path of the program's own (with '\') as a host path.
    static std::string Host(const AnsiString& path) {
        std::string s = path;
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    }

    test_support::TTempFolder home{"tarvelix-mail"};
    test_support::TBoxes boxes;
    TFormatSettings savedFormats;
};
