/*
 * Runs the log-on, administrator, server log-on, password and user administration dialogs from end
 * to end. Each test queues a function that plays the user, then calls the entry point, which opens
 * the dialog and hands it to that function. A refused OK shows up as a modal result of mrNone,
 * which keeps the dialog running so that the same function can try again. Results are read from
 * the shared DbUsers object, from the message boxes shown, and from the users file, which a fresh
 * TDbUsers loads to show what was really stored.
 */
#include "shell_fixture.h"

#include "dialog_helpers.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "shell/cc_logon.h"

namespace {

class LogOnTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Name and password of the owner, who is the first row of the user list and can log on
        // even when the users file is damaged.
        Installation.UserName1 = "Owner";
        Installation.OwnerPassword = "OwnerPw";
        // Appears in the question asked on Exit, which the tests compare word for word.
        Global.ProductCaption = "Tarvelix.NET";
    }
    // Users with accounts in force, saved and loaded as at start.
    void AccountsInForce() {
        // Loading comes first because it brings in the owner, so the added users follow as rows 1
        // and 2.
        DbUsers->LoadFromFile();
        DbUsers->Add(TDbUsers::FormatUser("Mary", "m1", ulOperator));
        DbUsers->Add(TDbUsers::FormatUser("Ann", "a1", ulView));
        // Free access is stored with the users, so it must be off before saving or the reload
        // would turn it on again.
        DbUsers->FreeAccess = false;
        ASSERT_TRUE(DbUsers->SaveToFile());
        ASSERT_TRUE(DbUsers->LoadFromFile());
    }
    // Sets the text directly, without moving the focus or sending keys. Tests that care about the
    // focus type through simulated keys instead.
    static void Type(TCustomForm* f, const char* name, const AnsiString& text) { Part<TCustomEdit>(f, name)->SetText(text); }
    static void Ok(TCustomForm* f) { Part<TfcButton>(f, "BtnOK")->Click(); }
    // Gives null for a form of another class, so use it only inside an answer to EditDbUsers.
    static TFEditDbUsers* Admin(TCustomForm* f) { return dynamic_cast<TFEditDbUsers*>(f); }
    // Joins the rows of the list box in display order, so one comparison covers both the names and
    // their order.
    static AnsiString Names(TFEditDbUsers* d) {
        AnsiString out;
        for (int i = 0; i < d->LB->Items()->Count(); ++i)
            out += d->LB->Items()->Strings(i) + ";";
        return out;
    }
};

TEST_F(LogOnTest, FreeAccessLogsOnWithEmptyFields) {
    DbUsers->LoadFromFile();
    // Starts as false, so the test also fails if the dialog never opened.
    bool freeShown = false;
    AnswerNextModal([&](TCustomForm* f) {
        freeShown = Part<TfcLabel>(f, "LabFree")->Visible() && Part<TfcLink>(f, "LinkHowTo")->Visible();
        Ok(f);
    });
    EXPECT_TRUE(StoyKtoIdet());
    EXPECT_TRUE(freeShown);
    EXPECT_TRUE(AdminAccess()) << "no dialog under free access";
    // No answer is left in the queue, so the dialog was opened by the log-on and the administrator
    // check went through without one.
    EXPECT_EQ(PendingModalAnswers(), 0);
}

TEST_F(LogOnTest, AccountsInForceCheckNamesPasswordsAndExit) {
    AccountsInForce();
    // A wrong password is refused and the dialog stays with the focus on the name; then the right one.
    AnswerNextModal([&](TCustomForm* f) {
        EXPECT_FALSE(Part<TfcLabel>(f, "LabFree")->Visible());
        // The name matches in any capitals, the password does not: this pair is refused, and the
        // same name passes once the password is typed exactly. The current user name then has the
        // stored spelling, "Mary".
        Type(f, "eUserName", "MARY");
        Type(f, "ePassword", "M1");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        EXPECT_EQ(f->ActiveControl()->Name(), "eUserName");
        Type(f, "ePassword", "m1");
        Ok(f);
    });
    EXPECT_TRUE(StoyKtoIdet());
    EXPECT_EQ(DbUsers->CurrentUserName, "Mary");
    EXPECT_EQ(DbUsers->CurrentLevel, ulOperator);
    EXPECT_TRUE(BoxShown("Access Denied"));
    // Exit asks first: No keeps the dialog, Yes ends it.
    ClearTestAnswers();
    // The answers are used in the order they are queued: No for the first press of Exit, Yes for
    // the second.
    AnswerNextMessageBox(IDNO);
    AnswerNextMessageBox(IDYES);
    AnswerNextModal([&](TCustomForm* f) {
        Part<TfcButton>(f, "BtnExit")->Click();
        EXPECT_EQ(f->ModalResult(), mrNone);
        Part<TfcButton>(f, "BtnExit")->Click();
    });
    EXPECT_FALSE(StoyKtoIdet());
    EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"Exit Tarvelix.NET?", "Exit Tarvelix.NET?"}));
    // Mary was logged on before this attempt, so the cancelled dialog took away rights that were
    // in force.
    EXPECT_EQ(DbUsers->CurrentLevel, ulDenied) << "a cancelled log-on leaves nobody with rights";
}

TEST_F(LogOnTest, AdministratorAccessDoesNotChangeTheUser) {
    AccountsInForce();
    // Ann has view rights only, so the administrator check cannot pass on the strength of the
    // current user and has to ask.
    ASSERT_TRUE(DbUsers->SetUser("Ann", "a1", false));
    AnsiString heading, exitCaption;
    AnswerNextModal([&](TCustomForm* f) {
        heading = dynamic_cast<TFSlovo*>(f)->Head1->Caption();
        exitCaption = Part<TfcButton>(f, "BtnExit")->Caption();
        Type(f, "eUserName", "Mary");
        Type(f, "ePassword", "m1");
        Ok(f);
        // Name and password are right here, so the refusal comes from the level alone.
        EXPECT_EQ(f->ModalResult(), mrNone) << "an operator is no administrator";
        Type(f, "eUserName", "Owner");
        Type(f, "ePassword", "OwnerPw");
        Ok(f);
    });
    EXPECT_TRUE(AdminAccess());
    EXPECT_EQ(heading, "Administrator access only");
    EXPECT_EQ(exitCaption, "Cancel");
    // The owner's password opened the way, but Ann stays the current user: the check grants access
    // once and does not log anyone on.
    EXPECT_EQ(DbUsers->CurrentUserName, "Ann");
    AnswerNextModal([](TCustomForm* f) { Part<TfcButton>(f, "BtnExit")->Click(); });
    EXPECT_FALSE(AdminAccess()) << "Cancel ends it without a question";
    // No answer is queued for the next call, so in a remote session access is granted without a
    // dialog.
    RemoteSesn = true;
    EXPECT_TRUE(AdminAccess());
}

TEST_F(LogOnTest, ServerLogOnWritesTheTextsBackAndNeedsHostAndUser) {
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_FALSE(Part<TfcLabel>(f, "LabFree")->Visible());
        // The fields are checked in order, host before user name, and each gap has its own
        // message. An empty password is let through.
        Type(f, "eHost", "");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        Type(f, "eHost", "server1");
        Type(f, "eUserName", "");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        Type(f, "eUserName", "admin");
        Type(f, "ePassword", "");
        Ok(f);
    });
    // These go in as the starting texts and come back with what was typed, so the caller's
    // variables change even when the result is false.
    AnsiString host = "old", user = "u", password = "p";
    EXPECT_TRUE(StoyKtoIdet(host, user, password));
    EXPECT_EQ(host, "server1");
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "") << "an empty password is accepted";
    EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"Server name required", "User name required"}));
    AnswerNextModal([](TCustomForm* f) {
        Type(f, "eHost", "server2");
        Part<TfcButton>(f, "BtnExit")->Click();
    });
    EXPECT_FALSE(StoyKtoIdet(host, user, password));
    EXPECT_EQ(host, "server2") << "written back however the dialog closed";
}

TEST_F(LogOnTest, AdministrationOfTheUsers) {
    DbUsers->LoadFromFile(); // free access, the owner alone
    ASSERT_TRUE(DbUsers->FreeAccess);
    AnswerNextModal([&](TCustomForm* f) {
        TFEditDbUsers* d = Admin(f);
        EXPECT_TRUE(d->BtnOK->Enabled());
        EXPECT_EQ(Names(d), "Owner;");
        // A new user: View only, the default password.
        AnswerNextModal([](TCustomForm* input) {
            Part<TCustomEdit>(input, "Edit1")->SetText("  Kate ");
            input->SetModalResult(mrOk);
        });
        d->NewClick(nullptr);
        // The typed name had spaces around it and is stored without them.
        EXPECT_EQ(Names(d), "Owner;Kate;");
        EXPECT_EQ(d->LB->ItemIndex(), 1);
        // The radio index is the same number as the user level, and the buttons form one group, so
        // any of them can be asked for the selection.
        EXPECT_EQ(d->rView->GetRadioIndex(), ulView);
        // Renaming to an existing name in other capitals is refused.
        AnswerNextModal([](TCustomForm* input) {
            Part<TCustomEdit>(input, "Edit1")->SetText("OWNER");
            input->SetModalResult(mrOk);
        });
        d->RenameClick(nullptr);
        EXPECT_EQ(Names(d), "Owner;Kate;");
        // A level change of the selected user.
        d->rOperator->Click();
        EXPECT_EQ(d->Users()->GetLevel(1), ulOperator);
        // The user logged on (the owner) cannot be changed, only have the password reset.
        d->LB->SetItemIndex(0);
        d->rView->Click();
        EXPECT_EQ(d->Users()->GetLevel(0), ulAdmin);
        // The click had already moved the selection, so the dialog has to set it back or the
        // buttons would show a level the user does not have.
        EXPECT_EQ(d->rAdmin->GetRadioIndex(), ulAdmin) << "the refused level goes back";
        d->DeleteClick(nullptr);
        EXPECT_EQ(d->Users()->Count(), 2);
        EXPECT_TRUE(BoxShown("Cannot alter user settings. The user is currently logged on."));
        EXPECT_TRUE(BoxShown("User 'OWNER' already exists"));
        ClearTestAnswers();
        // Answers the question that the password reset asks before it acts.
        AnswerNextMessageBox(IDYES);
        d->ResetClick(nullptr);
        // Free access goes off.
        d->cFreeAccess->Click();
        d->LB->SetItemIndex(1);
        d->OkClick(nullptr);
    });
    ASSERT_TRUE(EditDbUsers());
    EXPECT_FALSE(DbUsers->FreeAccess);
    EXPECT_EQ(DbUsers->CurrentUserName, "Owner") << "the owner is current after accounts are turned on";
    EXPECT_EQ(DbUsers->CurrentLevel, ulAdmin);
    // The new user logs on with the default password, as an operator now.
    TDbUsers fresh;
    ASSERT_TRUE(fresh.LoadFromFile());
    EXPECT_FALSE(fresh.FreeAccess);
    // The lower-case name matches the stored "Kate". She was given the default password when she
    // was created, and the owner got the same one through the reset.
    EXPECT_TRUE(fresh.SetUser("kate", "quibtern", false));
    EXPECT_EQ(fresh.CurrentLevel, ulOperator);
    EXPECT_TRUE(fresh.SetUser("Owner", "quibtern", false)) << "the owner's password was reset";
}

TEST_F(LogOnTest, DeletingRowsAndTurningFreeAccessBackOn) {
    AccountsInForce();
    // The owner has to be the current user, because the logged-on user cannot be deleted and the
    // test removes the other two.
    ASSERT_TRUE(DbUsers->SetUser("Owner", "OwnerPw", false));
    ClearTestAnswers();
    AnswerBoxes(IDYES, 10);
    AnswerNextModal([&](TCustomForm* f) {
        TFEditDbUsers* d = Admin(f);
        EXPECT_EQ(Names(d), "Owner;Mary;Ann;");
        d->LB->SetItemIndex(2);
        d->DeleteClick(nullptr);
        EXPECT_EQ(Names(d), "Owner;Mary;");
        // Row 2 is gone, so the selection moves to row 1, and the next delete takes Mary without
        // selecting her first.
        EXPECT_EQ(d->LB->ItemIndex(), 1) << "deleting the last row selects the new last";
        d->DeleteClick(nullptr);
        EXPECT_EQ(Names(d), "Owner;");
        // Goes straight to the list, since DeleteClick refuses the logged-on owner. This is how
        // the test reaches an empty list.
        d->Users()->Delete(0);
        // Asks for row 0 when there is none. The selection has to end at -1 rather than keep the
        // level of the deleted user.
        d->FillList(0);
        EXPECT_EQ(d->rAdmin->GetRadioIndex(), -1) << "no level selected in an empty list";
        d->cFreeAccess->Click();
        EXPECT_TRUE(d->cFreeAccess->Selected());
        d->OkClick(nullptr);
    });
    ASSERT_TRUE(EditDbUsers());
    EXPECT_TRUE(DbUsers->FreeAccess);
    EXPECT_EQ(DbUsers->CurrentUserName, "Owner") << "turning free access on leaves the user";
    // The list was stored without its owner, yet the owner is found afterwards, so the row is put
    // back along the way.
    EXPECT_GE(DbUsers->GetUserIndex("Owner"), 0) << "deleting the owner has no lasting effect";
    // Cancel stores nothing.
    const std::string before = Read(home / "mua");
    AnswerNextModal([](TCustomForm* f) {
        Admin(f)->cFreeAccess->Click();
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditDbUsers());
    EXPECT_TRUE(DbUsers->FreeAccess);
    EXPECT_EQ(Read(home / "mua"), before);
}

// Every field's caption ends before its edit box begins ("Confirm Password:" once ran under its box).
TEST_F(LogOnTest, FieldCaptionsStayLeftOfTheirBoxes) {
    TFSlovo logon(Application);
    TFSlovoServer server(Application);
    TFChangeSlovo change(Application);
    int captions = 0;
    for (TCustomForm* form : std::initializer_list<TCustomForm*>{&logon, &server, &change}) {
        form->Show();
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* label = dynamic_cast<TfcLabel*>(form->Components(i));
            // Labels without a linked control and components that are not labels are passed over.
            TWinControl* box = label ? label->FocusControl() : nullptr;
            if (!box) continue;
            ++captions;
            // At least 4 pixels must lie between caption and box: for a box that starts at 120,
            // the caption may reach 116.
            EXPECT_LE(label->Left() + label->Width(), box->Left() - 4) << form->Caption() << ": " << label->Caption();
            // The right-hand 160 pixels of the client area are kept for the links, so no box may
            // reach into them.
            EXPECT_LE(box->Left() + box->Width(), form->ClientWidth() - 160) << "clear of the links: " << box->Name();
        }
        form->Hide();
    }
    // Two captions in the first dialog and three in each of the others. Without this count the
    // test would pass even if no linked label were found.
    EXPECT_EQ(captions, 2 + 3 + 3);
}

TEST_F(LogOnTest, ChangingTheOwnPassword) {
    AccountsInForce();
    ASSERT_TRUE(DbUsers->SetUser("Mary", "m1", false));
    AnswerNextModal([](TCustomForm* f) {
        Type(f, "eOldSlovo", "wrong");
        Type(f, "eNewSlovo", "n2");
        Type(f, "eConfirmSlovo", "n2");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        Type(f, "eOldSlovo", " m1 ");
        // The confirmation still holds the text from the first attempt and no longer matches. The
        // message expected is the one for a missing password, so that check comes before the
        // comparison.
        Type(f, "eNewSlovo", "");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        Type(f, "eNewSlovo", "n2");
        Type(f, "eConfirmSlovo", "n3");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        EXPECT_EQ(Part<TCustomEdit>(f, "eOldSlovo")->Text(), "m1") << "the texts are trimmed";
        // The trailing space is trimmed before comparing, so this counts as a match.
        Type(f, "eConfirmSlovo", "n2 ");
        Ok(f);
    });
    EXPECT_TRUE(ChangeSlovo());
    // One message per refused attempt, in this order. The fourth press of OK adds none.
    EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"Access Denied", "Please specify password", "Passwords do not match"}));
    // A separate object reads the file, so the new password must have been stored and not merely
    // kept in memory.
    TDbUsers fresh;
    fresh.LoadFromFile();
    EXPECT_TRUE(fresh.SetUser("Mary", "n2", false));
    // Free access: nothing to change.
    ClearTestAnswers();
    AnswerBoxes(IDOK, 3);
    DbUsers->FreeAccess = true;
    // No modal answer is queued: under free access a message appears in place of the dialog.
    EXPECT_FALSE(ChangeSlovo());
    EXPECT_TRUE(BoxShown("All users have free access."));
    // A server user's password: the caller keeps it, the users file is not touched.
    const std::string before = Read(home / "mua");
    AnswerNextModal([](TCustomForm* f) {
        Type(f, "eOldSlovo", "srv");
        Type(f, "eNewSlovo", "srv2");
        Type(f, "eConfirmSlovo", "srv2");
        Ok(f);
    });
    AnsiString password = "srv";
    // This form takes the old password from the variable and returns the new one in it, so storing
    // it is left to the caller.
    EXPECT_TRUE(ChangeSlovo(password));
    EXPECT_EQ(password, "srv2");
    EXPECT_EQ(Read(home / "mua"), before);
}

TEST_F(LogOnTest, ADamagedUsersFileIsNeitherAdministeredNorRewritten) {
    AccountsInForce();
    std::string text = Read(home / "mua");
    // Searching back from size - 3 skips the line end that closes the file and finds the one
    // before it; adding 2 gives the start of the last line. With 200 bytes and the previous line
    // end at 98, that line starts at 100 and the byte changed is 166. This relies on the file
    // ending in a line end and on a last line longer than 66 characters.
    text[text.rfind("\r\n", text.size() - 3) + 2 + 66] = '*'; // the last line no longer decodes
    Write(home / "mua", text);
    ClearTestAnswers();
    AnswerBoxes(IDOK, 10);
    EXPECT_FALSE(DbUsers->LoadFromFile());
    // Only the owner logs on.
    AnswerNextModal([](TCustomForm* f) {
        // This pair is valid in an intact file. With the damaged one it is refused, and the
        // owner's name and password come from Installation.
        Type(f, "eUserName", "Mary");
        Type(f, "ePassword", "m1");
        Ok(f);
        EXPECT_EQ(f->ModalResult(), mrNone);
        Type(f, "eUserName", "Owner");
        Type(f, "ePassword", "OwnerPw");
        Ok(f);
    });
    ASSERT_TRUE(StoyKtoIdet());
    EXPECT_EQ(DbUsers->CurrentUserName, "Owner");
    // The administration shows why it cannot store, with OK off.
    AnswerNextModal([](TCustomForm* f) {
        TFEditDbUsers* d = Admin(f);
        EXPECT_FALSE(d->BtnOK->Enabled());
        EXPECT_TRUE(d->LabNotSaved->Visible());
        // Calls the handler directly, past the disabled button, to show that the handler refuses
        // to store by itself.
        d->OkClick(nullptr);
        EXPECT_EQ(f->ModalResult(), mrNone);
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditDbUsers());
    // The own password cannot be changed either.
    ClearTestAnswers();
    AnswerBoxes(IDOK, 3);
    EXPECT_FALSE(ChangeSlovo());
    EXPECT_TRUE(BoxShown("nothing is written"));
    // Compared with the damaged text, so a well-meant repair or a file written anew would fail
    // here.
    EXPECT_EQ(Read(home / "mua"), text) << "the damaged file stays as it is";
}

// A refused OK gives the focus back to the box the user has to mend, not to the OK button just pressed.
TEST_F(LogOnTest, RefusalsFocusTheBoxToMend) {
    AccountsInForce();
    ASSERT_TRUE(DbUsers->SetUser("Mary", "m1", false));
    struct TCase {
        const char* box; // the message shown
        std::vector<std::pair<const char*, const char*>> typed;
        const char* focus;
        // Chooses the dialog: true opens the server log-on, false the change of the own password.
        bool server;
    } cases[] = {
        {"Server name required", {{"eHost", ""}, {"eUserName", "admin"}}, "eHost", true},
        {"User name required", {{"eHost", "server1"}, {"eUserName", ""}}, "eUserName", true},
        {"Access Denied", {{"eOldSlovo", "wrong"}, {"eNewSlovo", "n2"}, {"eConfirmSlovo", "n2"}}, "eOldSlovo", false},
        {"Please specify password", {{"eOldSlovo", "m1"}, {"eNewSlovo", ""}, {"eConfirmSlovo", ""}}, "eNewSlovo",
         false},
        {"Passwords do not match", {{"eOldSlovo", "m1"}, {"eNewSlovo", "n2"}, {"eConfirmSlovo", "n3"}},
         "eConfirmSlovo", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box);
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        AnsiString focused;
        TModalResult after = mrNone;
        AnswerNextModal([&](TCustomForm* f) {
            // Types as a user would: focus the box, select everything, delete, then enter the
            // text. Deleting first also empties a box that was filled in when the dialog opened,
            // which the cases with an empty text need.
            for (const auto& [name, text] : c.typed) {
                auto* edit = Part<TCustomEdit>(f, name);
                edit->SetFocus();
                SimulateKey(edit, 'A', ssCtrl);
                SimulateKey(edit, VK_DELETE);
                if (*text) SimulateText(edit, text);
            }
            auto* ok = Part<TfcButton>(f, "BtnOK");
            // Puts the focus on the button, so that a box found focused afterwards must have been
            // focused by the refusal.
            ok->SetFocus();
            ok->Click();
            // Result and focus are read before the dialog is cancelled below, because that
            // overwrites the result.
            after = f->ModalResult();
            focused = f->ActiveControl() ? f->ActiveControl()->Name() : AnsiString("none");
            f->SetModalResult(mrCancel);
        });
        AnsiString host, user, password;
        // The return values are not looked at, since every case is cancelled after its refusal.
        if (c.server)
            StoyKtoIdet(host, user, password);
        else
            ChangeSlovo();
        EXPECT_TRUE(BoxShown(c.box));
        EXPECT_EQ(after, mrNone);
        EXPECT_EQ(focused, c.focus);
    }
}

} // namespace
