// The open-diary, new-diary, database-type and Switchboard connection dialogs.

#include "shell_fixture.h"

#include <filesystem>

#include "dialog_helpers.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "face/picture.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_opendb.h"

namespace {

class OpenDbTest : public ShellTest {
protected:
    // A data transmission mode chosen: OK of the connection dialog asks nothing more.
    void SetUp() override {
        ShellTest::SetUp();
        Switchboard.Mode = sm_SaveNetRecord;
    }
    // A data folder with the diaries "Alpha" and "Beta"; the folder in program form.
    AnsiString Diaries() {
        std::filesystem::create_directories(home.Path() + "/diaries/Alpha");
        std::filesystem::create_directories(home.Path() + "/diaries/Beta");
        std::ofstream(home.Path() + "/diaries/notes.txt") << "x";
        return AnsiString(home.Path()) + "/diaries";
    }
};

} // namespace

TEST_F(OpenDbTest, OpenListsTheFoldersAndAnswersTheChosenOne) {
    AnsiString folder = Diaries();
    const AnsiString start = folder;
    bool okBeforeChoice = true;
    AnswerNextModal([&](TCustomForm* f) {
        auto* lb = Part<TfcListBox>(f, "LB");
        EXPECT_EQ(lb->Items()->Count(), 2);
        okBeforeChoice = Part<TfcButton>(f, "BtnOK")->Enabled();
        EXPECT_EQ(f->Caption(), "Open");
        lb->SetItemIndex(1);
        lb->Click();
        EXPECT_TRUE(Part<TfcButton>(f, "BtnOK")->Enabled());
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(OpenDbFold(folder));
    EXPECT_FALSE(okBeforeChoice);
    EXPECT_EQ(folder, start + "/Beta");
    // Cancel leaves the folder.
    AnsiString unchanged = start;
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(OpenDbFold(unchanged));
    EXPECT_EQ(unchanged, start);
    // Files by their mask.
    AnsiString file = start;
    AnswerNextModal([&](TCustomForm* f) {
        auto* lb = Part<TfcListBox>(f, "LB");
        ASSERT_EQ(lb->Items()->Count(), 1);
        lb->SetItemIndex(0);
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(OpenDbFile(file, "*.txt"));
    EXPECT_EQ(file, start + "/notes.txt");
}

// The only diary of the folder is chosen by the keyboard alone: the arrow key chooses it, OK is enabled
// and Enter opens it.
TEST_F(OpenDbTest, TheKeyboardChoosesTheOnlyDiary) {
    std::filesystem::create_directories(home.Path() + "/single/Smith");
    AnsiString folder = AnsiString(home.Path()) + "/single";
    const AnsiString start = folder;
    bool okBefore = true, okAfter = false;
    AnswerNextModal([&](TCustomForm* f) {
        auto* lb = Part<TfcListBox>(f, "LB");
        auto* ok = Part<TfcButton>(f, "BtnOK");
        lb->SetFocus();
        ProcessPendingEvents();
        okBefore = ok->Enabled();
        SimulateKey(lb, VK_DOWN);
        okAfter = ok->Enabled();
        SimulateKey(lb, VK_RETURN);
        if (f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(OpenDbFold(folder));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(folder, start + "/Smith");
}

// The open, rename and delete dialogs start with the focus in the list of diaries: Enter before a
// diary is chosen finds OK disabled and leaves the dialog open with nothing chosen, the arrow key then
// chooses a diary and Enter takes that one.
TEST_F(OpenDbTest, EnterBeforeAChoiceKeepsTheDiaryDialogOpen) {
    const AnsiString start = Diaries();
    for (const char* caption : {"", "Rename Diary", "Delete Diary"}) {
        SCOPED_TRACE(caption);
        AnsiString folder = start;
        bool openAfterEnter = false, okAfterEnter = true;
        AnsiString chosen;
        AnswerNextModal([&](TCustomForm* f) {
            ProcessPendingEvents();
            SimulateKey(f, VK_RETURN);
            ProcessPendingEvents();
            openAfterEnter = f->ModalResult() == mrNone;
            okAfterEnter = Part<TfcButton>(f, "BtnOK")->Enabled();
            if (!openAfterEnter) return;
            SimulateKey(f, VK_DOWN);
            auto* lb = Part<TfcListBox>(f, "LB");
            if (lb->ItemIndex() >= 0) chosen = lb->Items()->Strings(lb->ItemIndex());
            SimulateKey(f, VK_RETURN);
            if (f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
        });
        EXPECT_TRUE(OpenDbFold(folder, caption));
        EXPECT_TRUE(openAfterEnter);
        EXPECT_FALSE(okAfterEnter);
        ASSERT_FALSE(chosen.empty());
        EXPECT_EQ(folder, start + "/" + chosen);
    }
}

// The connection window opens with the focus in the account box, first in its tab order: what the user
// types goes there, and Enter then asks for the password instead of storing a cleared account.
TEST_F(OpenDbTest, ConnectionStartsInTheAccountBox) {
    Installation.SwitchboardHost = "www.relay.example";
    TConnectionIOMA account;
    account.Email = "@";
    ClearTestAnswers();
    AnswerNextMessageBox(IDOK);
    AnsiString focused, typed;
    TModalResult after = mrNone;
    AnswerNextModal([&](TCustomForm* f) {
        ProcessPendingEvents();
        focused = f->ActiveControl() ? f->ActiveControl()->Name() : AnsiString("none");
        if (f->ActiveControl()) SimulateText(f->ActiveControl(), "bob");
        typed = Part<TCustomEdit>(f, "eAccount")->Text();
        EXPECT_EQ(Part<TCustomEdit>(f, "ePass")->PasswordChar(), '\x95') << "the password shows as bullets";
        SimulateKey(f->ActiveControl() ? f->ActiveControl() : f, VK_RETURN);
        after = f->ModalResult();
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditConnection(account, false, 0));
    EXPECT_EQ(focused, "eAccount");
    EXPECT_EQ(typed, "bob");
    EXPECT_EQ(after, mrNone);
    EXPECT_TRUE(BoxShown("Field 'Password:' must have a value"));
    EXPECT_EQ(account.Email, "@") << "nothing stored";
}

TEST_F(OpenDbTest, NewDiaryNeedsANewName) {
    struct TCase {
        const char* typed;
        const char* box; // the message OK shows, empty when it closes
    } cases[] = {{"  ", "Please specify name"},
                 {"alpha", "An item named 'alpha' already exists"},
                 // A folder part would put the diary outside the folder listed.
                 {"..\\..\\Away", "'..\\..\\Away' is not a plain name."},
                 {"../Away", "'../Away' is not a plain name."},
                 {"..", "'..' is not a plain name."},
                 {"C:Away", "'C:Away' is not a plain name."},
                 {"Gamma", ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        AnsiString folder = Diaries();
        const AnsiString start = folder;
        TModalResult after = mrNone;
        AnswerNextModal([&](TCustomForm* f) {
            EXPECT_EQ(Part<TCustomEdit>(f, "eLocator")->Text(), "Proposed");
            Part<TCustomEdit>(f, "eLocator")->SetText(c.typed);
            // Pressed as a click does: the button has the focus, which a refusal gives back to the name.
            Part<TfcButton>(f, "BtnOK")->SetFocus();
            Part<TfcButton>(f, "BtnOK")->Click();
            after = f->ModalResult();
            if (after == mrNone) EXPECT_EQ(f->ActiveControl(), Part<TCustomEdit>(f, "eLocator"));
            if (after == mrNone) f->SetModalResult(mrCancel);
        });
        const bool ok = OpenNewDbFold(folder, "Proposed");
        if (*c.box) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(BoxShown(c.box));
            EXPECT_EQ(folder, start);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(after, mrOk);
            EXPECT_EQ(folder, start + "/Gamma");
        }
    }
    // The typed form answers the engine's type, or none on cancel.
    AnsiString folder = Diaries();
    AnswerNextModal([](TCustomForm* f) {
        Part<TCustomEdit>(f, "eLocator")->SetText("Delta: 2024");
        Part<TfcButton>(f, "BtnOK")->Click();
    });
    EXPECT_EQ(OpenNewTypeDbFold(folder, ""), dtVANTOR);
    EXPECT_EQ(ExtractFileName(folder), MakeValidFilename("Delta: 2024"));
    AnswerNextModalWith(mrCancel);
    EXPECT_EQ(OpenNewTypeDbFold(folder, ""), dtNone);
    AnswerNextModalWith(mrOk);
    EXPECT_EQ(SelectDbType(), dtVANTOR);
    AnswerNextModalWith(mrCancel);
    EXPECT_EQ(SelectDbType(), dtNone);
}

TEST_F(OpenDbTest, ConnectionProposesTheSwitchboardAndValidates) {
    Installation.SwitchboardHost = "www.relay.example";
    TConnectionIOMA account;
    account.Email = "@";
    ClearTestAnswers();
    AnswerNextMessageBox(IDOK);  // "Field 'Account:' must have a value"
    AnswerNextMessageBox(IDYES); // enable the disabled account
    AnsiString heading;
    AnswerNextModal([&](TCustomForm* f) {
        heading = dynamic_cast<TFConnectionIOMA*>(f)->Head1->Caption();
        EXPECT_EQ(Part<TCustomEdit>(f, "eAccount")->Text(), "");
        EXPECT_EQ(Part<TCustomEdit>(f, "eHost")->Text(), "switch+relay.example");
        EXPECT_FALSE(Part<TfcButton>(f, "BtnTest")->Visible());
        // A password without an account is refused with the field's label.
        Part<TCustomEdit>(f, "ePass")->SetText("secret");
        Part<TfcButton>(f, "BtnOK")->Click();
        EXPECT_EQ(f->ModalResult(), mrNone);
        Part<TCustomEdit>(f, "eAccount")->SetText(" school ");
        Part<TfcButton>(f, "BtnOK")->Click();
    });
    EXPECT_TRUE(EditConnection(account, true, 2));
    EXPECT_EQ(heading, "Diary-Switchboard Account (account #2)");
    EXPECT_TRUE(BoxShown("Field 'Account:' must have a value"));
    EXPECT_TRUE(BoxShown("The account is disabled. Would you like to enable this account?"));
    EXPECT_EQ(account.Email, "school@switch+relay.example");
    EXPECT_EQ(account.Pass, "secret");
    EXPECT_TRUE(account.Enabled);

    // Clearing both fields clears the account; Test answers the enabled flag.
    int tested = 0;
    AnswerNextModal([&](TCustomForm* f) {
        Part<TCustomEdit>(f, "ePass")->SetText("");
        Part<TCustomEdit>(f, "eAccount")->SetText("");
        EXPECT_TRUE(Part<TfcButton>(f, "BtnTest")->Visible());
        Part<TfcButton>(f, "BtnTest")->Click();
        Part<TfcButton>(f, "BtnOK")->Click();
    });
    EXPECT_TRUE(EditConnection(account, false, 0, [&](TConnectionIOMA& a) {
        ++tested;
        return !a.Email.empty();
    }));
    EXPECT_EQ(tested, 1);
    EXPECT_EQ(account.Email, "");
    EXPECT_FALSE(account.Enabled);

    // Only administrators edit it.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulOperator;
    AnswerBoxes(IDOK, 2);
    EXPECT_FALSE(EditConnection(account, false, 0));
    DbUsers->FreeAccess = true;
}

// With no data transmission mode chosen, OK offers "Mode 1 - Track diary changes": its link sets and
// writes the mode, Cancel leaves it; with a mode chosen nothing more is asked.
TEST_F(OpenDbTest, OkWithoutATransmissionModeOffersModeOne) {
    TConnectionIOMA account;
    account.Email = "school@switch+relay.example";
    account.Pass = "secret";
    account.Enabled = true;
    struct TCase {
        Byte modeBefore;
        const char* link; // null: no page expected
        Byte modeAfter;
    };
    for (const TCase& c : {TCase{sm_None, "#Mode1", sm_SaveNetRecord}, TCase{sm_None, nullptr, sm_None},
                           TCase{sm_AutoScan, nullptr, sm_AutoScan}}) {
        Switchboard.Mode = c.modeBefore;
        SaveSwitchboard();
        bool pageShown = false;
        AnswerNextModal([&](TCustomForm* f) {
            Part<TfcButton>(f, "BtnOK")->Click();
            if (c.modeBefore != sm_None) return;
            AnswerNextModal([&](TCustomForm* page) {
                pageShown = true;
                auto* browser = dynamic_cast<TCppWebBrowser*>(page->FindComponent("WebBrowser1"));
                ASSERT_NE(browser, nullptr);
                EXPECT_NE(browser->DocumentSource().find("Data transmission mode"), AnsiString::npos);
                if (!c.link) {
                    page->Close();
                    return;
                }
                const TRect r = browser->LinkRect(c.link);
                ASSERT_FALSE(r.IsEmpty());
                SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            });
        });
        EXPECT_TRUE(EditConnection(account, false, 0));
        EXPECT_EQ(pageShown, c.modeBefore == sm_None);
        EXPECT_EQ(Switchboard.Mode, c.modeAfter);
        LoadSwitchboard();
        EXPECT_EQ(Switchboard.Mode, c.modeAfter) << "written to the settings";
    }
}

TEST_F(OpenDbTest, GalleryOfTheDiaryDialogs) {
    AnsiString folder = Diaries();
    auto shoot = [](const char* name) {
        AnswerNextModal([name](TCustomForm* f) {
            picture::SaveGallery(*GrabControl(f), name);
            f->SetModalResult(mrCancel);
        });
    };
    shoot("open-diary");
    OpenDbFold(folder);
    shoot("new-diary");
    OpenNewDbFold(folder, "My Diary");
    TConnectionIOMA account;
    account.Email = "school@switch+relay.example";
    shoot("switchboard-connection");
    EditConnection(account, false, 1, [](TConnectionIOMA&) { return true; });
    EXPECT_TRUE(std::filesystem::exists("gallery/new-diary.png"));
}
