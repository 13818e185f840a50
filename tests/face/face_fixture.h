#pragma once
// A program home of its own for each test, the face start-up done afresh, the message boxes answered
// through the UI layer's seams, and the desktop opener recorded instead of run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "support/temp_folder.h"

class FaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TARVELIX_HOME", home.Path().c_str(), 1);
        ClearTestAnswers();
        // Every message box is answered OK unless a test queues its own answers; AnsweredMessageBoxes
        // tells which boxes showed.
        AnswerBoxes(IDOK, 20);
        ClearMessageHooks();
        InstallSystemMessageBox();
        opened.clear();
        ShellOpenHook = [this](const AnsiString& verb, const AnsiString& target) {
            opened.push_back(verb + " " + target);
            return 0;
        };
        // Help pages live on the web host, which the installation names (a link without it opens nothing).
        Global.WebHost = "www.tarvelix.example";
        OnMemoReport = nullptr;
        OnOpenDbFold = nullptr;
        OnOpenNewDbFold = nullptr;
        OnShowFaceEditor = nullptr;
        PStringsPopupCreate = nullptr;
        HTHELP_Mode = 0;
        ThemeFontDensity = 0;
        CustomFold.clear();
        LastJixError.clear();
        InitFace();
    }
    void TearDown() override {
        ClearTestAnswers();
        ShellOpenHook = nullptr;
        ThemeFontDensity = 0;
        unsetenv("TARVELIX_HOME");
    }

    static void AnswerBoxes(int id, int count) {
        for (int i = 0; i < count; ++i)
            AnswerNextMessageBox(id);
    }
    static const std::vector<AnsiString>& Boxes() { return AnsweredMessageBoxes(); }

    static std::string Read(const std::string& path) {
        AnsiString text;
        LoadFromFile(path, text);
        return text;
    }
    static void Write(const std::string& path, const std::string& text) {
        ForceDirectory(ExtractPath(path));
        SaveToFile(path, text);
    }
    // Starts a custom theme of that name from the current one; the test changes it, then SaveAndLoadCustom
    // writes it and loads it back as the program would.
    static void NewCustomTheme(const AnsiString& name) {
        OnOpenNewDbFold = [name](AnsiString& folder, const AnsiString&, const AnsiString&, const AnsiString&) {
            folder += "\\" + name;
            return true;
        };
        ASSERT_TRUE(THEME->NewTheme());
    }
    static void SaveAndLoadCustom(const AnsiString& name) {
        ASSERT_TRUE(THEME->Save());
        THEME->ChangeTheme(tiDEF);
        ASSERT_TRUE(THEME->LoadCustom(tiCUS, name));
    }
    // The folder of a theme in the test's program home ("<home>/Themes/<name>/").
    std::string ThemeDir(const std::string& name) const { return home.Path() + "Themes/" + name + "/"; }

    test_support::TTempFolder home{"tarvelix-face"};
    std::vector<AnsiString> opened; // what the desktop opener was asked to open
};
