#pragma once
// A program home of its own for each test, the utilities, the face and the shell started afresh, message
// boxes going to the UI layer's seam (unless a test puts the themed box back), sounds recorded instead
// of played, and the desktop opener recorded instead of run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "face/pops.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_ui.h"
#include "foundation/glob.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/cc_users.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_start.h"
#include "support/temp_folder.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TARVELIX_HOME", home.Path().c_str(), 1);
        FormatSettings() = TFormatSettings::EnglishGB();
        Global = TGlobal{};
        Installation = TInstallSettings{};
        RemoteSesn = false;
        OnEmail = nullptr;
        ClearTestAnswers();
        ClearMessageHooks();
        Application->Initialize();
        InitUtilities(false);
        InstallUiHooks();
        PrimaryScreenSize = [] { return TSize{1024, 768}; };
        sounds.clear();
        PlaySoundHook = [this](const AnsiString& name) {
            sounds.push_back(name);
            return true;
        };
        opened.clear();
        ShellOpenHook = [this](const AnsiString& verb, const AnsiString& target) {
            opened.push_back(verb + " " + target);
            return 0;
        };
        HTHELP_Mode = 0;
        LastJixError.clear();
        InitFace();
        InitShell();
        // Boxes go to the seam: every one is answered OK unless a test queues its own answers, and
        // Boxes() tells which showed.
        ClearMsgBoxPtr();
        InstallSystemMessageBox();
        AnswerBoxes(IDOK, 20);
    }
    void TearDown() override {
        DoneShell();
        ClearTestAnswers();
        ShellOpenHook = nullptr;
        PlaySoundHook = nullptr;
        OnEmail = nullptr;
        RemoteSesn = false;
        DoneUtilities();
        Installation = TInstallSettings{};
        Global = TGlobal{};
        unsetenv("TARVELIX_HOME");
    }

    static void AnswerBoxes(int id, int count) {
        for (int i = 0; i < count; ++i)
            AnswerNextMessageBox(id);
    }
    static const std::vector<AnsiString>& Boxes() { return AnsweredMessageBoxes(); }
    static bool BoxShown(const AnsiString& part) {
        for (const AnsiString& b : Boxes())
            if (b.find(part) != AnsiString::npos) return true;
        return false;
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

    test_support::TTempFolder home{"tarvelix-shell"};
    std::vector<AnsiString> sounds; // sound resources asked for
    std::vector<AnsiString> opened; // what the desktop opener was asked to open
};
