// The three windows of the local network offscreen, with scripted answers: the messages window, the
// "Server Settings" dialog and the "Deploy Settings" dialog. Each writes its picture to the gallery.

#include <filesystem>
#include <fstream>

#include "../face/picture.h"
#include "data/dm_common.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "face/fcmemo.h"
#include "face/pops.h"
#include "net/localnet.h"
#include "face/fcedit.h"
#include "face/gridex.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "net/connectlan.h"
#include "net/deploysettings.h"
#include "net_fixture.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dbgrids.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"

#include "support/net_namespace.h"

namespace net_test {
namespace {

// Common ground of the window tests: an open diary, a way to compare a list as one string, and a
// way to store a picture of a control. The dialog fixtures below build on it.
class Windows : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
    }
    void TearDown() override {
        // Answers a failed test left unused are dropped here, so that they do not answer a dialog
        // of the next test.
        ClearTestAnswers();
        TNetTest::TearDown();
    }
    // Joins the lines with "|" between them, so two lines "a" and "b" give "a|b". An empty list
    // and a list of one empty line both give "".
    static std::string Lines(TStrings* lines) {
        std::string text;
        for (int i = 0; i < lines->Count(); ++i) text += (i ? "|" : "") + std::string(lines->Strings(i));
        return text;
    }
    // Waiting messages are handled before the grab, so that the picture shows the control after
    // its pending changes.
    static void Picture(TControl* control, const std::string& name) {
        Application->ProcessMessages();
        picture::SaveGallery(*GrabControl(control), name);
    }
};

// Follows one window through its life: opened by a received notice, filled with computers, used to
// send in three ways, and closed. A listener on the refresh port writes down what really went out.
TEST_F(Windows, TheMessagesWindowListsItselfFirstAndSendsWhatIsTyped) {
    const std::string user = std::string(TLAN::GetMessageUserName());
    // A message received while the window is closed opens it with the message as its first line.
    LAN->RecvUDPUDPRead(Notice(400, "OFFICE2", "OFFICE1", "Ann", "$", "Sam says: Are you there?"));
    // A received notice takes effect when the queue is drained, so the window is looked for only
    // after this call.
    LAN->DrainLanQueue();
    TFLocalNet* window = FindLocalNet();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Lines(window->M->Lines()), "Sam says: Are you there?");
    EXPECT_EQ(Lines(window->LB->Items()), "<OFFICE1>=" + user);
    EXPECT_EQ(window->LB->ItemIndex(), 0) << "the only line is selected";
    // Two answers of one computer give one line.
    for (int i = 0; i < 2; ++i)
        LAN->RecvUDPUDPRead(Notice(101, "OFFICE2", "OFFICE1", "Ann", "$", "OFFICE2=Sam"), "127.0.0.1");
    LAN->DrainLanQueue();
    EXPECT_EQ(Lines(window->LB->Items()), "<OFFICE1>=" + user + "|OFFICE2=Sam");

    // A message of blanks is not sent and stays in the edit.
    const std::string heard = home.Path() + "heard.txt";
    // The listener has to be ready before the first message is sent, because a UDP datagram that
    // nobody hears is not sent again.
    TPeer listener("listen " + std::to_string(Port) + " 60 " + Quoted(heard));
    ASSERT_TRUE(listener.Ready());
    window->LB->SetItemIndex(1);
    window->eSendMsg->SetText("   ");
    window->bSendMessageClick(nullptr);
    EXPECT_EQ(std::string(window->eSendMsg->Text()), "   ");
    // Enter sends to the selected computer; the sender's memo keeps the line.
    window->eSendMsg->SetText("  Yes, here  ");
    Word enter = VK_RETURN;
    window->eSendMsgKeyDown(nullptr, enter, TShiftState());
    // A message that was sent empties the edit, unlike the blank one above. The blanks around the
    // words are cut off: the memo and the notice hold "Yes, here".
    EXPECT_EQ(std::string(window->eSendMsg->Text()), "");
    // This computer's own line addresses a name in angle brackets, which no computer takes.
    window->LB->SetItemIndex(0);
    window->eSendMsg->SetText("Note to self");
    window->bSendMessageClick(nullptr);
    // With no line selected the message goes to all.
    window->LB->SetItemIndex(-1);
    window->eSendMsg->SetText("Tea?");
    window->bSendMessageClick(nullptr);
    // "Tea?" is not in the memo yet. A message to one computer is written there as it is sent,
    // while one to all comes in through the sender's own broadcast, which is drained further down.
    EXPECT_EQ(Lines(window->M->Lines()),
              "Sam says: Are you there?|" + user + " says: Yes, here|" + user + " says: Note to self");
    // The END notice stops the listener, which still writes it down as its last line. Waiting for
    // the listener makes the file complete before it is read.
    Inject(Port, {Notice(999, "END", "ALL", "", "$", "")});
    listener.Wait();
    std::vector<std::string> sent;
    std::ifstream in(heard);
    // The notice is what follows the first tab. In a line without a tab, find gives npos, and npos
    // + 1 is 0, so the whole line would be kept.
    for (std::string line; std::getline(in, line);) sent.push_back(line.substr(line.find('\t') + 1));
    // Code 400 goes to one computer and 401 to ALL. The message of blanks is missing, which proves
    // that it was not sent. 1899-12-30 is day zero of TDateTime.
    EXPECT_EQ(sent, (std::vector<std::string>{"400|OFFICE1@OFFICE2[1899-12-30*Ann]$&" + user + " says: Yes, here",
                                               "400|OFFICE1@<OFFICE1>[1899-12-30*Ann]$&" + user + " says: Note to self",
                                               "401|OFFICE1@ALL[1899-12-30*Ann]$&" + user + " says: Tea?",
                                               "999|END@ALL[1899-12-30*]$&"}));
    // Its own broadcast comes back to it as to every computer.
    EXPECT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        // The three lines from before and the returned "Tea?" make four.
        return window->M->Lines()->Count() == 4;
    }));
    window->SetClientWidth(560);
    Picture(window, "net-local-mail");
    // The window is gone once the messages below are handled, so the pointer must not be used
    // after that.
    window->bExitClick(nullptr);
    Application->ProcessMessages();
    EXPECT_EQ(FindLocalNet(), nullptr) << "closed, the window is gone";
}

// Opens the real "Server Settings" dialog and drives it from a script. Run returns the modal
// result that the script left, so mrOk means the settings were taken and mrNone that the dialog
// stayed open.
class SettingsDialog : public Windows {
protected:
    // Runs the dialog with the script; the modal result.
    TModalResult Run(std::function<void(TFConnectLAN*)> script) {
        TModalResult result = mrNone;
        // The answer is queued before EditLanSettings opens the dialog, and the script runs while
        // that call is still waiting. The references captured here are therefore valid throughout.
        AnswerNextModal([&](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFConnectLAN*>(form);
            // An assertion that fails in here leaves the lambda only, not the test.
            ASSERT_NE(dialog, nullptr);
            script(dialog);
            // The result is read before the dialog is cancelled below; otherwise a refused OK
            // would look like a Cancel.
            result = dialog->ModalResult();
            // A dialog that refused OK has no modal result and would stay open for ever, so it is
            // cancelled.
            if (result == mrNone) dialog->SetModalResult(mrCancel);
        });
        EditLanSettings();
        return result;
    }
};

TEST_F(SettingsDialog, ShowsAndStoresThePortsTimeOutsAndTheNotificationOption) {
    EXPECT_EQ(Run([](TFConnectLAN* d) {
                  EXPECT_EQ(std::string(d->ePortRemote->Text()), "12005");
                  EXPECT_EQ(std::string(d->ePortFTP->Text()), "12008");
                  // The refresh port is compared with the configuration and not with a fixed
                  // number, as the other ports are.
                  EXPECT_EQ(std::string(d->ePortRefresh->Text()), std::to_string(SesnConfig.PortRefresh));
                  // Item 1 stands for notices on; item 0 is the "No" chosen in the second run.
                  EXPECT_EQ(d->eNotification->ItemIndex(), 1);
                  EXPECT_EQ(std::string(d->eExplicTimeout->Text()), "180");
                  d->Pages->SetActivePageIndex(1);
                  Picture(d, "net-server-settings-ports");
                  d->ePortFTP->SetText("12018");
                  d->eExplicTimeout->SetText("240");
                  d->eRetryCountUser->SetText("9");
                  d->eFileTimeout->SetText("1500");
                  d->BtnOK->Click();
              }),
              mrOk);
    // An accepted value has to reach both the settings in use and the stored ones. The default 0
    // in the reads below makes a key that was not written fail.
    EXPECT_EQ(SesnConfig.PortFTP, 12018u);
    EXPECT_EQ(SesnConfig.ExplicTimeout, 240);
    EXPECT_EQ(Nif->rInt("sesn", "PortFTP", 0), 12018);
    EXPECT_EQ(Nif->rInt("sesn", "ExplicTimeout", 0), 240) << "the lock time-out the page shows is stored";
    EXPECT_EQ(Nif->rInt("sesn", "RetryCountUser", 0), 9);
    EXPECT_EQ(Nif->rInt("sesn", "FileTimeout", 0), 1500);
    EXPECT_TRUE(LAN->Active()) << "the notices restart on the refresh port";
    // "No" turns the notices off.
    Run([](TFConnectLAN* d) {
        d->eNotification->SetItemIndex(0);
        d->BtnOK->Click();
    });
    // The option and the running notices are checked apart, as switching off must change both at
    // once.
    EXPECT_FALSE(GetINOP(NotiLAN));
    EXPECT_FALSE(LAN->Active());
}

// A port, time-out or retry count that is no whole number of its range keeps the dialog open and
// stores nothing, the folders included.
TEST_F(SettingsDialog, ANumberThatIsNoneOrOutOfRangeStoresNothing) {
    const AnsiString output = PathOutput;
    // The numbers sit just outside their ranges: 65536 is one above the highest port, 256 one
    // above the highest retry count and 0 one below the lowest port. The others are no whole
    // numbers.
    const struct {
        const char* Edit;
        const char* Text;
    } cases[] = {{"ePortRemote", "abc"}, {"ePortRemote", "0"},       {"ePortFTP", "65536"}, {"ePortRefresh", ""},
                 {"eWaitTimeUser", "12,5"}, {"eRetryCountSys", "256"}, {"eExplicTimeout", "x7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Edit) + " " + c.Text);
        EXPECT_EQ(Run([&](TFConnectLAN* d) {
                      // A good folder is typed along with the bad number. It must not be stored
                      // either, which shows that the numbers are checked before anything is kept.
                      d->Folders[6]->SetText((home.Path() + "Elsewhere/Output").c_str());
                      // The edit is found by its component name, so renaming it in the dialog
                      // makes the assertion below fail.
                      auto* edit = dynamic_cast<TCustomEdit*>(d->FindComponent(c.Edit));
                      ASSERT_NE(edit, nullptr);
                      edit->SetText(c.Text);
                      d->BtnOK->Click();
                  }),
                  mrNone);
        EXPECT_EQ(SesnConfig.PortRemote, 12005u);
        EXPECT_EQ(SesnConfig.PortFTP, 12008u);
        // The default equals the expected port, so this passes both when the key was never written
        // and when it still holds 12005.
        EXPECT_EQ(Nif->rInt("sesn", "PortRemote", 12005), 12005);
        EXPECT_EQ(std::string(PathOutput), std::string(output));
    }
}

// A bad number typed on one page and left for another page, then OK: the refusal brings its page back,
// names the box and puts the focus in it, whichever page is shown when it is refused.
TEST_F(SettingsDialog, ARefusedNumberShowsItsPageAndNamesItsBox) {
    // The empty text has a message of its own, while a number out of range is told the range. The
    // "\r" parts the two lines of the hint.
    const struct {
        const char* Edit;
        int Page;
        const char* Text;
        const char* Message;
    } cases[] = {
        {"eRetryCountUser", 2, "999", "Invalid value for the field User Retry Count\rThe allowed range is 1 to 255"},
        {"eFileTimeout", 2, "", "Field 'File lock timeout' must have a value"},
        {"ePortRefresh", 1, "70000", "Invalid value for the field Refresh UDP Port\rThe allowed range is 1 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        EXPECT_EQ(Run([&](TFConnectLAN* d) {
                      auto* edit = dynamic_cast<TRollEdit*>(d->FindComponent(c.Edit));
                      ASSERT_NE(edit, nullptr);
                      while (d->Pages->ActivePageIndex() != c.Page) d->Pages->SelectNextPage(true);
                      // The edit's page has to be shown first, since a control on a hidden page
                      // cannot take the focus.
                      edit->SetFocus();
                      // Ctrl+A selects the old number, so that typing replaces it. For the empty
                      // case there is nothing to type, and Delete removes the selection instead.
                      SimulateKey(edit, 'A', ssCtrl);
                      if (*c.Text)
                          SimulateText(edit, c.Text);
                      else
                          SimulateKey(edit, VK_DELETE);
                      // Another page, as a click on its tab gives; then OK.
                      d->Pages->SelectNextPage(false);
                      // The first pass checks the refusal on leaving the page, the second the
                      // refusal on OK. Both must end on the same page with the same box and
                      // message.
                      for (const bool ok : {false, true}) {
                          SCOPED_TRACE(ok ? "OK" : "page left");
                          if (ok) {
                              // The hint of the first pass is hidden, so that a hint showing later
                              // proves a second refusal.
                              if (ErrHint->ErrShowing()) ErrHint->HideHint();
                              // The first page is shown from code, so that OK is clicked while the
                              // bad number is out of sight.
                              d->Pages->SetActivePageIndex(0);
                              d->BtnOK->SetFocus();
                              SimulateClick(d->BtnOK, d->BtnOK->Width() / 2, d->BtnOK->Height() / 2);
                          }
                          // What the refusal left in the message queue is handled before the page
                          // and the focus are read.
                          Application->ProcessMessages();
                          EXPECT_EQ(d->Pages->ActivePageIndex(), c.Page);
                          EXPECT_TRUE(edit->Focused());
                          EXPECT_TRUE(ErrHint->ErrShowing());
                          EXPECT_EQ(std::string(ErrHint->HintText()), c.Message);
                      }
                      // The hint is hidden before the dialog closes, so the next case starts
                      // without one.
                      ErrHint->HideHint();
                  }),
                  mrNone);
        // The refused 999 must not have replaced the 15 in use.
        EXPECT_EQ(SesnConfig.RetryCountUser, 15);
        EXPECT_EQ(SesnConfig.PortRefresh, Word(Nif->rInt("sesn", "PortRefresh", 0)));
    }
}

TEST_F(SettingsDialog, FoldersAreFilledTestedAndStoredWithoutTheirLastSeparator) {
    const std::string other = home.Path() + "Elsewhere";
    Run([&](TFConnectLAN* d) {
        EXPECT_EQ(std::string(d->Folders[0]->Text()), std::string(PathDatabase));
        Picture(d, "net-server-settings-folders");
        // An empty edit takes its default; a folder is stored without its last separator.
        d->Folders[3]->SetText("");
        // The trailing slash is typed on purpose: what is stored below must end in "Output".
        d->Folders[6]->SetText((other + "/Output/").c_str());
        d->BtnOK->Click();
    });
    EXPECT_EQ(std::string(PathAudit), std::string(DefPathAudit()));
    EXPECT_EQ(std::string(PathOutput), other + "/Output");
    EXPECT_TRUE(std::filesystem::is_directory(other + "/Output")) << "a missing folder is made";
    // The default is empty, so a key that was not written cannot pass for the right folder.
    EXPECT_EQ(std::string(Lif->rStr("dir", "Output", "")), other + "/Output");

    // A folder that cannot be made keeps the dialog open with the reason.
    std::ofstream(home.Path() + "afile") << "x";
    Boxes.Shown.clear();
    // "afile" is a plain file, so no folder can be made below it, whatever permissions the tests
    // run with.
    EXPECT_EQ(Run([&](TFConnectLAN* d) {
                  d->Folders[5]->SetText((home.Path() + "afile/Snapshots").c_str());
                  d->BtnOK->Click();
              }),
              mrNone);
    ASSERT_FALSE(Boxes.Shown.empty());
    // Position 0 means that the message starts with this text; the folders and their reasons may
    // follow it.
    EXPECT_EQ(Boxes.Shown.back().find("Some directories cannot be accessed. Make sure that you have appropriate "
                                      "permission.\n\n"),
              0u)
        << Boxes.Shown.back();
    EXPECT_NE(std::string(PathSnapshot), home.Path() + "afile/Snapshots");
}

// A folder typed without its full path is one of the reasons OK gives: nothing is made where the program
// was started and the folder in use stays.
TEST_F(SettingsDialog, AFolderWithoutItsFullPathIsRefused) {
    // The working folder belongs to the whole process, so it is kept here and set back as soon as
    // the dialog is closed.
    const std::filesystem::path started = std::filesystem::current_path();
    const std::string cwd = home.Path() + "started-here";
    std::filesystem::create_directories(cwd);
    // An empty folder becomes the working folder. "Data2" taken as a relative path would be made
    // in it and show up in the emptiness check at the end.
    std::filesystem::current_path(cwd);
    const AnsiString before = PathDatabase;
    Boxes.Shown.clear();
    const int result = Run([&](TFConnectLAN* d) {
        d->Folders[0]->SetFocus();
        SimulateKey(d->Folders[0], 'A', ssCtrl);
        SimulateText(d->Folders[0], "Data2");
        SimulateClick(d->BtnOK, 5, 5);
    });
    // Set back before the first ASSERT, which could otherwise leave the test with the wrong
    // working folder.
    std::filesystem::current_path(started);
    EXPECT_EQ(result, mrNone);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_NE(Boxes.Shown.back().find("'Data2' is not a full folder path"), AnsiString::npos) << Boxes.Shown.back();
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "a folder made where the program was started";
    EXPECT_EQ(std::string(PathDatabase), std::string(before));
}

// Alt with the underlined letter of a folder's caption puts the focus in that folder's box and types
// nothing.
TEST_F(SettingsDialog, EachFolderCaptionsKeyFocusesItsBox) {
    Run([](TFConnectLAN* d) {
        d->Pages->SetActivePageIndex(0);
        // The letters belong to folders 0 to 5. Folder 6 is not in the table and serves as the
        // starting point.
        const struct {
            Word Key;
            int Folder;
        } keys[] = {{'D', 0}, {'M', 1}, {'C', 2}, {'A', 3}, {'B', 4}, {'S', 5}};
        for (const auto& k : keys) {
            SCOPED_TRACE(k.Folder);
            // Going back to folder 6 each time means that the key itself has to move the focus.
            // Its text is compared as well, since a letter typed by mistake would land there.
            d->Folders[6]->SetFocus();
            const AnsiString text = d->Folders[6]->Text();
            SimulateKey(d, k.Key, ssAlt);
            EXPECT_TRUE(d->Folders[k.Folder]->Focused());
            EXPECT_EQ(d->Folders[6]->Text(), text);
        }
    });
}

// Explorer opens the folder of the folder edit that had the focus when it was clicked, or the Database
// folder when the focus was elsewhere.
TEST_F(SettingsDialog, ExplorerOpensTheFolderBeingEdited) {
    std::vector<AnsiString> opened;
    // The hook is global. It is kept here and put back at the end, because the replacement writes
    // to a vector that lives only as long as this test.
    const auto shell = ShellOpenHook;
    // Notes the verb and the folder and starts nothing.
    ShellOpenHook = [&opened](const AnsiString& verb, const AnsiString& target) {
        opened.push_back(verb + " " + target);
        return 0;
    };
    const auto click = [](TControl* c) {
        SimulateClick(c, c->Width() / 2, c->Height() / 2);
        ProcessPendingEvents();
    };
    Run([&](TFConnectLAN* d) {
        d->Show();
        ProcessPendingEvents();
        const auto focus = [](TWinControl* c) {
            c->SetFocus();
            ProcessPendingEvents();
        };
        focus(d->Folders[3]);
        click(d->BtnExplorer);
        focus(d->Folders[5]);
        click(d->BtnExplorer);
        // No folder edit gets the focus between these two clicks, and folder 5 opens again. The
        // button's own click must not count as the focus having gone elsewhere.
        click(d->BtnExplorer);
        // A control that is no folder edit takes the focus: the Database folder.
        d->Pages->SetActivePage(d->PageServer);
        // The port edit is on another page, which has to be shown before the edit can take the
        // focus. The folder page then comes back for the click.
        focus(d->ePortRemote);
        d->Pages->SetActivePage(d->PageDirs);
        ProcessPendingEvents();
        click(d->BtnExplorer);
        EXPECT_EQ(opened, (std::vector<AnsiString>{"explore " + d->Folders[3]->Text(), "explore " + d->Folders[5]->Text(),
                                                   "explore " + d->Folders[5]->Text(),
                                                   "explore " + AnsiString(PathDatabase)}));
    });
    ShellOpenHook = shell;
}

TEST_F(SettingsDialog, ACommonTablesFolderMustHoldEveryCommonTable) {
    const std::string partial = home.Path() + "Partial";
    std::filesystem::create_directories(partial);
    // One table short of the nine.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CommonTables)))
        if (entry.path().filename().string().rfind("Subjects.", 0) != 0)
            std::filesystem::copy(entry.path(), partial + "/" + entry.path().filename().string());
    // The folder now holds the common tables except the files starting with "Subjects.".
    Boxes.Shown.clear();
    Run([&](TFConnectLAN* d) {
        const std::string before = std::string(d->Folders[1]->Text());
        // The folder choice is queued first and taken by the button click that follows. The edit
        // must keep its old text when the choice is refused.
        AnswerNextFolder(partial.c_str());
        d->FolderButtonClick(1);
        EXPECT_EQ(std::string(d->Folders[1]->Text()), before);
        // A complete folder is taken, without its last separator.
        AnswerNextFolder((std::string(CommonTables) + "/").c_str());
        d->FolderButtonClick(1);
        EXPECT_EQ(std::string(d->Folders[1]->Text()), std::string(CommonTables));
    });
    // One message for two choices: the complete folder was taken without a word.
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Not valid common tables directory"}));
}

// UnlockClick(true) releases the whole list and UnlockClick(false) the current lock. With an empty
// list the user gets a message and no question.
TEST_F(SettingsDialog, TheLockPageShowsAndClearsTheExplicitLocks) {
    Boxes.Shown.clear();
    Run([&](TFConnectLAN* d) {
        d->Pages->SetActivePage(d->PageLocks);
        d->UnlockClick(true);
    });
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"No explicit locks found on the system"}));

    const AnsiString amy = TbPup->AddPupil("Amy", "Pond"), ben = TbPup->AddPupil("Ben", "Bell");
    ASSERT_TRUE(DataNetNeighbour().LockRecord(amy, TbPup, false));
    ASSERT_TRUE(DataNetNeighbour().LockRecord(ben, TbPup, false));
    Boxes.Shown.clear();
    // The answers are used up in this order, one for each click: No leaves 2 locks, Yes leaves 1,
    // and Yes to the whole list leaves 0.
    Boxes.Answers = {false, true, true};
    Run([&](TFConnectLAN* d) {
        d->Pages->SetActivePage(d->PageLocks);
        EXPECT_EQ(d->DsLocks->DataSet()->RecordCount(), 2);
        d->SetClientWidth(640);
        Picture(d, "net-server-settings-locks");
        d->UnlockClick(false); // No
        EXPECT_EQ(d->DsLocks->DataSet()->RecordCount(), 2);
        d->UnlockClick(false); // Yes: the current lock goes
        EXPECT_EQ(d->DsLocks->DataSet()->RecordCount(), 1);
        d->UnlockClick(true);
        EXPECT_EQ(d->DsLocks->DataSet()->RecordCount(), 0);
    });
    // Three clicks, three questions: clearing the whole list asks once, not once for each lock.
    ASSERT_EQ(Boxes.Shown.size(), 3u);
    EXPECT_EQ(Boxes.Shown[0],
              "~Locked record means that a user or the system is working on this record\nIt is recommended to wait "
              "until the lock is released\nUnlocking the record can compromise the integrity of database\n\nAre "
              "you sure you want to proceed?");
}

TEST_F(SettingsDialog, OnlyAnAdministratorOpensIt) {
    // Both settings are needed for a refusal here: free access is off and the user is an operator.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulOperator;
    EXPECT_FALSE(EditLanSettings());
    EXPECT_EQ(PendingModalAnswers(), 0);
    // These are global and are set back for the tests that follow. The checks above are EXPECTs,
    // so a failure still reaches this point.
    DbUsers->FreeAccess = true;
    DbUsers->CurrentLevel = ulAdmin;
}

// Sets up a small network for the "Deploy Settings" dialog: a mount table of its own names two
// other computers, and OFFICE2's share leads to a temporary folder. ScanNetwork fills the table of
// computers, TestClick finds out which can take the settings, and CopySettingsClick writes them.
class DeployDialog : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        // OFFICE2's program folder is mounted here; OFFICE3 shares other folders only.
        office2 = std::make_unique<test_support::TTempFolder>("tarvelix-office2");
        mounts = home.Path() + "mounts";
        // The lines have the form of a mount table: the share, where it is mounted, the file
        // system and its options. The unnamed stream is closed at the end of the statement, so the
        // file is complete before the dialog reads it.
        std::ofstream(mounts) << "//OFFICE2/Tarvelix-V4 " << office2->Path() << " cifs rw 0 0\n"
                              << "//OFFICE3/Music /mnt/music cifs rw 0 0\n";
        // The path is global, so the old one is kept for TearDown.
        saved = MountTableFile;
        MountTableFile = mounts.c_str();
        // These two need only exist, as the copy is expected to deliver four files. The two calls
        // below write out the other settings.
        for (const char* name : {"ioma.ini", "company.ini"}) std::ofstream(home.Path() + name) << "[x]\r\n";
        Lif->UpdateFile();
        Nif->UpdateFile();
    }
    void TearDown() override {
        MountTableFile = saved;
        Windows::TearDown();
    }
    // Runs the dialog with the script; the running-diary query waits the milliseconds.
    void Run(std::function<void(TFDeploySettings*)> script, DWord wait = 1) {
        AnswerNextModal([&](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFDeploySettings*>(form);
            ASSERT_NE(dialog, nullptr);
            // The wait has to be set before the script, whose scan and test may ask the computers.
            // One millisecond is enough where no computer answers.
            dialog->QueryWait = wait;
            script(dialog);
            dialog->SetModalResult(mrCancel);
        });
        ShowDeploySettings();
    }
    // OFFICE3's program folder typed into its cell, then "Yes" picked in its "Include" cell.
    static void TypeOffice3Folder(TFDeploySettings* d, const std::string& folder) {
        // The table must have been scanned before this. Ctrl+Home and two steps down reach the
        // third row, after OFFICE1 and OFFICE2.
        d->Grid->SetFocus();
        SimulateKey(d->Grid, VK_HOME, ssCtrl);
        SimulateKey(d->Grid, VK_DOWN);
        SimulateKey(d->Grid, VK_DOWN);
        ASSERT_EQ(std::string(d->TBMachine->AsString()), "OFFICE3");
        while (d->Grid->SelectedIndex() < 2) SimulateKey(d->Grid, VK_RIGHT);
        // F2 opens the cell's editor; from here on the keys go to the editor, until Return accepts
        // the text.
        SimulateKey(d->Grid, VK_F2);
        SimulateKey(d->Grid->InplaceEditor(), 'A', ssCtrl);
        SimulateText(d->Grid->InplaceEditor(), folder.c_str());
        SimulateKey(d->Grid->InplaceEditor(), VK_RETURN);
        while (d->Grid->SelectedIndex() < 6) SimulateKey(d->Grid, VK_RIGHT);
        SimulateKey(d->Grid, VK_F2);
        // Alt+Down drops the list "Yes|No". The cell stands at "No", so one step up picks "Yes".
        SimulateKey(d->Grid->InplaceEditor(), VK_DOWN, ssAlt);
        SimulateKey(d->Grid->InplaceEditor(), VK_UP);
        SimulateKey(d->Grid->InplaceEditor(), VK_RETURN);
        // The Return before this one went to the editor; this one goes to the grid itself.
        SimulateKey(d->Grid, VK_RETURN);
    }
    // The rows as "Machine|OvuPath|Running|ScheduleON|CanDeploy|Include|Copied".
    static std::vector<std::string> Rows(TFDeploySettings* d) {
        std::vector<std::string> rows;
        // Walking through the rows leaves the table at its end. A test that needs a certain row
        // afterwards has to locate it again.
        for (d->TB->First(); !d->TB->Eof(); d->TB->Next()) {
            std::string row = std::string(d->TBMachine->AsString()) + "|" + std::string(d->TBOvuPath->AsString());
            // The casts give the different field classes one type for the list. DisplayText gives
            // the "Yes" and "No" that the user sees.
            for (TField* f : {static_cast<TField*>(d->TBRunning), static_cast<TField*>(d->TBScheduleON),
                              static_cast<TField*>(d->TBCanDeploy), static_cast<TField*>(d->TBInclude),
                              static_cast<TField*>(d->TBCopied)})
                row += "|" + std::string(f->DisplayText());
            rows.push_back(row);
        }
        return rows;
    }
    std::unique_ptr<test_support::TTempFolder> office2;
    std::string mounts;
    AnsiString saved;
};

// The computers' addresses come from the resolver, which knows OFFICE3 only.
test_support::TNetNamespace DeployHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.7 OFFICE3\n";
    return setup;
}

// A yes/no cell of the computers offers its two texts: the user includes a computer by picking "Yes".
TEST_F(DeployDialog, AYesNoCellOffersItsTwoTexts) {
    RUN_IN_NET_NAMESPACE(DeployHosts());
    Run([&](TFDeploySettings* d) {
        d->ScanNetwork();
        d->Grid->SetFocus();
        // OFFICE3's row, the column "Include".
        SimulateKey(d->Grid, VK_HOME, ssCtrl);
        SimulateKey(d->Grid, VK_DOWN);
        SimulateKey(d->Grid, VK_DOWN);
        while (d->Grid->SelectedIndex() < 6) SimulateKey(d->Grid, VK_RIGHT);
        ASSERT_EQ(std::string(d->TBMachine->AsString()), "OFFICE3");
        SimulateKey(d->Grid, VK_F2);
        // The editor exists only once F2 has opened the cell, so it is fetched after that key.
        auto* editor = dynamic_cast<TInplaceEditList*>(d->Grid->InplaceEditor());
        ASSERT_NE(editor, nullptr);
        SimulateKey(editor, VK_DOWN, ssAlt);
        ASSERT_NE(editor->PickList(), nullptr);
        EXPECT_TRUE(editor->PickList()->Visible()) << "the cell drops its list";
        EXPECT_EQ(Lines(editor->PickList()->Items()), "Yes|No");
        SimulateKey(editor, VK_UP);
        SimulateKey(editor, VK_RETURN);
        SimulateKey(d->Grid, VK_RETURN);
        // The picked value may still be in an open edit, which is posted so that the row read next
        // holds it.
        if (d->TB->State() == dsEdit) d->TB->Post();
        EXPECT_EQ(Rows(d)[2], "OFFICE3||No|No|No|Yes|No");
    });
}

// A program folder typed without its full path names no folder of that computer: the row is neither
// deployable nor copied, and nothing is written where the program happens to run.
TEST_F(DeployDialog, AProgramFolderWithoutItsFullPathIsNoTarget) {
    RUN_IN_NET_NAMESPACE(DeployHosts());
    test_support::TTempFolder work("tarvelix-deploy-cwd");
    // The folder really exists below the working folder. A copy that took "Relative" as it stands
    // would succeed and leave files there.
    std::filesystem::create_directories(work.Path() + "Relative");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    Run([&](TFDeploySettings* d) {
        d->ScanNetwork();
        TypeOffice3Folder(d, "Relative");
        ASSERT_EQ(Rows(d)[2], "OFFICE3|Relative|No|No|No|Yes|No");
        d->TestClick();
        EXPECT_EQ(Rows(d)[2], "OFFICE3|Relative|No|No|No|Yes|No") << "not deployable";
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        d->CopySettingsClick();
        // The one computer is OFFICE2, which the scan includes by itself through its mounted
        // folder. OFFICE3 is included too but not counted.
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Deploy Settings?", "Settings has been deployed to 1 computer(s)"}));
        EXPECT_EQ(Rows(d)[2], "OFFICE3|Relative|No|No|No|Yes|No") << "not copied";
    });
    // The old working folder comes back before the temporary one goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(work.Path() + "Relative")) << "settings written in the working folder";
}

// This computer's own program folder typed into another computer's row, however it is spelt, is no copy
// target: Test finds it not deployable and Copy leaves this computer's local.ini as it was, while the
// other computers still take the settings.
TEST_F(DeployDialog, ThisComputersOwnProgramFolderIsNoTarget) {
    RUN_IN_NET_NAMESPACE(DeployHosts());
    // Appended to the mount table, this makes \\OFFICE3\Home another name for this computer's own
    // folder.
    std::ofstream(mounts, std::ios::app) << "//OFFICE3/Home " << home.Path() << " cifs rw 0 0\n";
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The content is read before the first run, after SetUp has written the settings out.
    const std::string own = home.Path() + "local.ini", before = read(own);
    // One folder in four spellings: with its last separator, without it, with a "./" that changes
    // nothing, and by the share that the mount table leads back here.
    const std::string spellings[] = {home.Path(), home.Path().substr(0, home.Path().size() - 1),
                                     home.Path() + "./", "\\\\OFFICE3\\Home"};
    for (const std::string& typed : spellings) {
        SCOPED_TRACE(typed);
        Run([&](TFDeploySettings* d) {
            d->ScanNetwork();
            TypeOffice3Folder(d, typed);
            ASSERT_EQ(Rows(d)[2], "OFFICE3|" + typed + "|No|No|No|Yes|No");
            d->TestClick();
            EXPECT_EQ(Rows(d)[2], "OFFICE3|" + typed + "|No|No|No|Yes|No") << "not deployable";
            Boxes.Shown.clear();
            Boxes.Answers = {true};
            d->CopySettingsClick();
            // OFFICE2, whose program folder is mounted here, takes the settings; OFFICE3 does not.
            EXPECT_EQ(Boxes.Shown,
                      (std::vector<AnsiString>{"Deploy Settings?", "Settings has been deployed to 1 computer(s)"}));
            EXPECT_EQ(Rows(d)[2], "OFFICE3|" + typed + "|No|No|No|Yes|No") << "not copied";
        });
        // The content is compared and not just the file's presence, since a copy onto itself would
        // leave a changed file in place.
        EXPECT_EQ(read(own), before) << "this computer's local.ini was replaced";
    }
}

// Takes the dialog through its normal order: scan, a copy refused because nothing was tested yet,
// test, copy. Afterwards the files in OFFICE2's folder are read back.
TEST_F(DeployDialog, ListsTheComputersTestsAndCopiesIntoTheMountedProgramFolders) {
    RUN_IN_NET_NAMESPACE(DeployHosts());
    Run([&](TFDeploySettings* d) {
        EXPECT_FALSE(d->BtnTest->Enabled());
        d->ScanNetwork();
        // OFFICE2 is included at once because its folder is known from the mount table, but
        // "CanDeploy" stays "No" until the test. OFFICE3 shares no program folder, so its path is
        // empty.
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"OFFICE1|(This Computer)|No|Yes|No|No|No",
                                                     "OFFICE2|\\\\OFFICE2\\Tarvelix-V4|No|No|No|Yes|No",
                                                     "OFFICE3||No|No|No|No|No"}));
        // Rows left the table at its end, so the row is located before its address is read.
        ASSERT_TRUE(d->TB->Locate("Machine", Variant("OFFICE3"), TLocateOptions()));
        EXPECT_EQ(std::string(d->TBIP->AsString()), "127.0.0.7") << "from the resolver";
        ASSERT_TRUE(d->TB->Locate("Machine", Variant("OFFICE2"), TLocateOptions()));
        EXPECT_EQ(std::string(d->TBIP->AsString()), "") << "neither resolved nor heard from";
        EXPECT_TRUE(d->BtnTest->Enabled() && d->BtnCopy->Enabled());
        Boxes.Shown.clear();
        d->CopySettingsClick();
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Cannot Deploy. Neither of computers grants the read/write "
                                                         "permissions. Click Test Button"}));
        d->TestClick();
        // The test changes one column, "CanDeploy", from "No" to "Yes".
        EXPECT_EQ(Rows(d)[1], "OFFICE2|\\\\OFFICE2\\Tarvelix-V4|No|No|Yes|Yes|No");
        d->SetClientWidth(720);
        Picture(d, "net-deploy-settings");
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        d->CopySettingsClick();
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Deploy Settings?", "Settings has been deployed to 1 computer(s)"}));
        // The last column, "Copied", turns to "Yes" after the copy.
        EXPECT_EQ(Rows(d)[1], "OFFICE2|\\\\OFFICE2\\Tarvelix-V4|No|No|Yes|Yes|Yes");
    });
    for (const char* name : {"local.ini", "network.ini", "ioma.ini", "company.ini"})
        EXPECT_TRUE(std::filesystem::exists(office2->Path() + name)) << name;
    // Each folder of this computer becomes a path under its network name, from its own value.
    TMemIniFile copied((office2->Path() + "local.ini").c_str());
    const struct {
        const char* Key;
        AnsiString Folder;
    } folders[] = {{"Data", PathDatabase}, {"Common Tables", CommonTables}, {"Configuration", PathConfig},
                   {"Audit", PathAudit}};
    for (const auto& f : folders) {
        // The first slash is dropped and the others are turned round: "/srv/Data" becomes
        // "\\OFFICE1\srv\Data".
        const std::string expected =
            "\\\\OFFICE1\\" + std::string(StringReplace(f.Folder.substr(1), "/", "\\", rfReplaceAll));
        EXPECT_EQ(std::string(copied.ReadString("dir", f.Key, "")), expected) << f.Key;
    }
    // The backup folder is not among the converted ones and arrives with the same text as here.
    EXPECT_EQ(std::string(copied.ReadString("dir", "Backups", "")), std::string(Lif->rStr("dir", "Backups", "")));
    // The default is false, so the copy must hold the key with a true value.
    EXPECT_TRUE(copied.ReadBool("DM_Base", "TMSO", false));
}

TEST_F(DeployDialog, ARunningComputerBlocksTheCopy) {
    RUN_IN_NET_NAMESPACE(DeployHosts());
    // The peer plays a running OFFICE2 on the refresh port. It must be ready before the scan, or
    // the first question would go unanswered.
    TPeer peer("answer " + std::to_string(Port) + " 127.255.255.255 OFFICE2 Sam 10");
    ASSERT_TRUE(peer.Ready());
    // The queries wait as the program does, a short real wait for the peer's answers.
    net::WaitProcessing = nullptr;
    Run(
        [&](TFDeploySettings* d) {
        d->ScanNetwork();
        // "Running" is "Yes" because the peer answered; in the test above, without a peer, the
        // same row says "No".
        EXPECT_EQ(Rows(d)[1], "OFFICE2|\\\\OFFICE2\\Tarvelix-V4|Yes|No|No|Yes|No");
        d->TestClick();
        Boxes.Shown.clear();
        d->CopySettingsClick();
        // The refusal comes in place of the "Deploy Settings?" question, so no answer is prepared
        // for it.
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Cannot Deploy. 1 Tarvelix is still active"}));
        ASSERT_TRUE(d->TB->Locate("Machine", Variant("OFFICE2"), TLocateOptions()));
        EXPECT_EQ(std::string(d->TBIP->AsString()), "127.0.0.1") << "unknown to the resolver: where its answers came from";
        },
        300);
    // The END notice lets the peer finish, and Wait returns once it has.
    Inject(Port, {Notice(999, "END", "ALL", "", "$", "")});
    peer.Wait();
    // A refused copy must not have written even the first of the files.
    EXPECT_FALSE(std::filesystem::exists(office2->Path() + "local.ini"));
}

} // namespace
} // namespace net_test
