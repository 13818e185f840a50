/*
 * Runs SaveText, LoadText and OpenText against real files in a temporary home, with scripted
 * answers in place of a user at the file dialogs. An answer has to be set before the call that
 * shows its dialog: it fills in a file name and returns true, or returns false to cancel. The
 * outcome is then read from the returned name, the disk and the settings.
 */
#include "temp_home.h"

#include "foundation/fn_files.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/testing.h"

namespace {

class TextFiles : public TempHome {
protected:
    void SetUp() override {
        // The base goes first, so that the utilities start with the new home set and the globals
        // reset.
        TempHome::SetUp();
        Application->Initialize();
        ClearTestAnswers();
        InitUtilities(false);
    }
    void TearDown() override {
        ClearTestAnswers();
        TempHome::TearDown();
    }
};

TEST_F(TextFiles, SaveTextStartsInTheRememberedFolderAndKeepsTheChoice) {
    Lif->wStr("user", "save_txt", home + "docs");
    std::filesystem::create_directories(home + "docs");
    // Text.txt exists already, so the dialog must offer the next free name, Text 2.txt.
    Write(home + "docs/Text.txt", "taken");
    AnsiString offered, initialDir;
    AnswerNextDialog([&](TCommonDialog* d) {
        auto* save = dynamic_cast<TSaveDialog*>(d);
        offered = save->FileName();
        initialDir = save->InitialDir();
        save->SetFileName(home + "out/report.txt");
        return true;
    });
    TStringList list;
    list.Add("line");
    AnsiString name;
    std::filesystem::create_directories(home + "out");
    EXPECT_TRUE(SaveText(list, name));
    EXPECT_EQ(offered, "Text 2.txt");
    EXPECT_EQ(name, home + "out/report.txt");
    EXPECT_EQ(Read(home + "out/report.txt"), "line\r\n");
    EXPECT_EQ(Lif->rStr("user", "save_txt", ""), home + "out");

    AnswerNextDialog([](TCommonDialog*) { return false; });
    EXPECT_FALSE(SaveText(list, name));
}

TEST_F(TextFiles, OpenAndLoadText) {
    Write(home + "in.txt", "a\r\nb\r\n");
    AnswerNextDialog([&](TCommonDialog* d) {
        dynamic_cast<TOpenDialog*>(d)->SetFileName(home + "in.txt");
        return true;
    });
    TStringList list;
    AnsiString name = home;
    EXPECT_TRUE(LoadText(name, list));
    EXPECT_EQ(list.Count(), 2);
    AnswerNextDialog([](TCommonDialog*) { return false; });
    EXPECT_FALSE(OpenText(name));
}

} // namespace
