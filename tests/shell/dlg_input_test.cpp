/*
 * Drives the small input, list, period, colour, font, backup and calendar dialogs through the
 * functions the program calls. A modal dialog holds its caller until it closes, so a test first
 * queues a handler with AnswerNextModal and then makes the call. The handler runs while the dialog
 * is open, works the controls, notes what it sees in locals captured by reference and closes the
 * dialog; the checks on the answer and on the caller's variable follow the call. A handler that
 * queues another handler answers a dialog opened from inside the first. The tests also lean on
 * shared state: the clock set by SetClock, the hint window ErrHint, the running count
 * ValueRefusals and the settings and files under the test's home folder.
 */
#include "shell_fixture.h"

#include "dialog_helpers.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/pops.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/basewincpp.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_period.h"

namespace {

class DialogTest : public ShellTest {
protected:
    // Hands the clock back before the base class tears down, so that a date pinned by one test
    // does not reach the next.
    void TearDown() override {
        SetClock(nullptr);
        ShellTest::TearDown();
    }
    // Asks for the base class TCustomEdit, so it serves the dialogs whose Edit1 is a TRollEdit as
    // well as the plain text ones. A missing control is reported by Part but still comes back as
    // null.
    static TCustomEdit* Edit(TCustomForm* f) { return Part<TCustomEdit>(f, "Edit1"); }
};

// Runs the dialog twice on one variable: the first run is accepted with Enter, the second
// cancelled, so the "Kate" of the first run is what the second must leave alone.
TEST_F(DialogTest, TextInputNeedsATextForOk) {
    // Both flags start at the opposite of what is expected, so a handler that did not run fails
    // the checks.
    bool okAtStart = true, okAfterTyping = false;
    AnsiString caption, label;
    AnswerNextModal([&](TCustomForm* f) {
        okAtStart = Part<TfcButton>(f, "BtnOK")->Enabled();
        caption = f->Caption();
        label = Part<TfcLabel>(f, "Label1")->Caption();
        Edit(f)->SetFocus();
        SimulateText(Edit(f), "Kate");
        okAfterTyping = Part<TfcButton>(f, "BtnOK")->Enabled();
        // Enter is what closes this dialog: the handler sets no modal result itself, so the true
        // answer below shows that the key reached OK.
        SimulateKey(Edit(f), VK_RETURN);
    });
    AnsiString text;
    EXPECT_TRUE(InputString(text, "New user", "", 20));
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okAfterTyping);
    EXPECT_EQ(text, "Kate");
    EXPECT_EQ(caption, "New user");
    EXPECT_EQ(label, "New user") << "a caption without a label is the label too";
    // "<caption>|<label>", and Cancel leaves the text.
    AnswerNextModal([&](TCustomForm* f) {
        caption = f->Caption();
        label = Part<TfcLabel>(f, "Label1")->Caption();
        Edit(f)->SetText("changed");
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(InputString(text, "Find Text|Look for:"));
    EXPECT_EQ(text, "Kate");
    EXPECT_EQ(caption, "Find Text");
    EXPECT_EQ(label, "Look for:");
}

TEST_F(DialogTest, FilterInputAnswersByHowItClosed) {
    // A row gives the way the dialog is closed, the text typed before that, the number InputFilter
    // answers and what the caller's text holds afterwards.
    struct Case {
        const char* how;
        const char* typed;
        int result;
        const char* text;
    };
    // The answer is 0 for a text taken, -2 for a filter emptied, -1 for Cancel or Esc and 2 for
    // closing the window. OK on an empty box counts as emptying, the same as Clear, which drops
    // the typed "Jones". The last three rows leave "Old" in place.
    const Case cases[] = {
        {"ok", "Smith", 0, "Smith"}, {"ok", "", -2, ""},          {"clear", "Jones", -2, ""},
        {"cancel", "Jones", -1, "Old"}, {"esc", "Jones", -1, "Old"}, {"close", "Jones", 2, "Old"},
    };
    for (const Case& c : cases) {
        AnswerNextModal([&](TCustomForm* f) {
            Edit(f)->SetText(c.typed);
            const std::string how = c.how;
            if (how == "ok")
                Part<TfcButton>(f, "BtnOK")->Click();
            else if (how == "clear")
                Part<TfcButton>(f, "BtnClear")->Click();
            else if (how == "cancel")
                Part<TfcButton>(f, "BtnCancel")->Click();
            else if (how == "esc") {
                // Esc goes in as a key to the focused edit, not as a click on Cancel, though both
                // must answer -1.
                Edit(f)->SetFocus();
                SimulateKey(Edit(f), VK_ESCAPE);
            }
            else
                f->Close();
        });
        // Set afresh for each row, so an untouched text shows as "Old" whatever the row before
        // wrote.
        AnsiString text = "Old";
        EXPECT_EQ(InputFilter(text, "Pupil filter|Surname:"), c.result) << c.how << " " << c.typed;
        EXPECT_EQ(text, c.text) << c.how;
    }
    // The postcode filter writes capitals and keeps to ten characters.
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_EQ(Edit(f)->MaxLength(), 10);
        EXPECT_EQ(f->Caption(), "Postcode filter");
        Edit(f)->SetFocus();
        // Typed as keystrokes in small letters; the dialog hands back "SW1A".
        SimulateText(Edit(f), "sw1a");
        Part<TfcButton>(f, "BtnOK")->Click();
    });
    AnsiString code;
    EXPECT_EQ(InputFilterZip(code), 0);
    EXPECT_EQ(code, "SW1A");
}

// Checks that each function sets up Edit1 for its own kind of value, with the matching knob, and
// that a valid text reaches the caller's variable when OK is clicked.
TEST_F(DialogTest, NumberTimeAndMoneyInputsTakeTheirKindAndRange) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* typed;
        TRollKind kind;
        TKnopkaKind knob;
        const char* range; // the range line, "" when hidden
    };
    // The rows share these variables by reference and run in order, so the values checked at the
    // end come from the last row of each kind: number becomes 9 and then 3, minutes 12:30 and then
    // 07:15.
    int number = 5, year = 2020, minutes = 90;
    Currency money(12);
    // The limits are passed with the maximum first: 10, 1 shows as "Min: 1 - Max: 10", and the
    // flag before them shows or hides that line. Both time rows call InputHMTime; the one with the
    // maximum 5940 (99 hours) gets a duration editor, the one with 1439 (23:59) a time of day
    // editor.
    const Case cases[] = {
        {"number", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "9", rkNumber, knopRolNumber,
         "Min: 1 - Max: 10"},
        {"number no range", [&] { return InputNumber(number, "Copies", "", false, 10, 1); }, "3", rkNumber,
         knopRolNumber, ""},
        {"year", [&] { return InputYear(year, "Year"); }, "2031", rkYear, knopRolYear, ""},
        {"duration", [&] { return InputHMTime(minutes, "Lesson", "", 5940, 0); }, "12:30", rkDuration,
         knopRolDuration, ""},
        {"time", [&] { return InputHMTime(minutes, "Start", "", 1439, 0); }, "07:15", rkHMTime, knopRolHMTime, ""},
        {"money", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "27.5", rkMoney, knopRolMoney,
         "Min: 0 - Max: 100"},
    };
    for (const Case& c : cases) {
        TRollKind kind = rkNumber;
        // Starts as no knob, which is no row's expected value, so it has to be read from the
        // dialog to pass.
        TKnopkaKind knob = knopNone;
        bool knobShown = false;
        AnsiString range;
        AnswerNextModal([&](TCustomForm* f) {
            auto* edit = Part<TRollEdit>(f, "Edit1");
            kind = edit->Kind();
            knob = edit->KnopkaKind();
            // A knob can exist and still not be seen, so it must also be visible and have a width.
            knobShown = edit->Knopka() && edit->Knopka()->Visible() && edit->KnopkaWidth() > 0;
            auto* lab = Part<TfcLabel>(f, "LabRange");
            // A hidden range line may still carry a caption; it is read as empty so that one
            // comparison covers both shown and hidden.
            range = lab->Visible() ? lab->Caption() : AnsiString();
            edit->SetText(c.typed);
            Part<TfcButton>(f, "BtnOK")->Click();
        });
        EXPECT_TRUE(c.run()) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(knob, c.knob) << c.name;
        EXPECT_TRUE(knobShown) << c.name;
        EXPECT_EQ(range, c.range) << c.name;
    }
    EXPECT_EQ(number, 3);
    EXPECT_EQ(year, 2031);
    // Times are held as minutes: 07:15 is 7 * 60 + 15 = 435.
    EXPECT_EQ(minutes, 7 * 60 + 15);
    EXPECT_EQ(money, Currency::FromDouble(27.5));
}

// OK takes only a value of the dialog's kind within its range: anything else keeps the dialog open with
// the reason under the edit and the focus in it, and a Cancel then leaves the caller's value as it was.
TEST_F(DialogTest, NumberTimeAndMoneyInputsRefuseWhatIsNoValue) {
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* typed;
        const char* message;
    };
    // The duration row has a variable of its own, so the two uses of InputHMTime are checked apart
    // at the end.
    int number = 5, year = 2020, minutes = 90, duration = 75;
    Currency money(12);
    // Two sorts of refusal are covered: a text that is no value of the kind, and a value outside
    // the limits. 24:30 is 1470 minutes against a maximum of 1439, 99:30 is 5970 against 5940, and
    // 100.01 is over 100 by one hundredth. A comma is not read as a decimal point, nor skipped to
    // make 1250. The \r parts the heading of the message from its reason, and an empty box has a
    // message of its own.
    const Case cases[] = {
        {"number letters", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "abc",
         "Invalid value for the field Number\r'abc' is not a whole number"},
        {"number led by a letter", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "x7",
         "Invalid value for the field Number\r'x7' is not a whole number"},
        {"number above", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "15",
         "Invalid value for the field Number\rThe allowed range is 1 to 10"},
        {"number below", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "-1",
         "Invalid value for the field Number\rThe allowed range is 1 to 10"},
        {"number empty", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "",
         "Field 'Number' must have a value"},
        {"year", [&] { return InputYear(year, "Year"); }, "20x6", "Invalid value for the field Year\r'20x6' is not a year"},
        {"money with a comma", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "12,50",
         "Invalid value for the field Amount\r'12,50' is not an amount of money"},
        {"money negative", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "-75",
         "Invalid value for the field Amount\rThe allowed range is 0 to 100"},
        {"money letters", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "abc",
         "Invalid value for the field Amount\r'abc' is not an amount of money"},
        {"time past the day", [&] { return InputHMTime(minutes, "Start", "", 1439, 0); }, "24:30",
         "Invalid value for the field Time\rThe allowed range is 00:00 to 23:59"},
        {"duration past 99 hours", [&] { return InputHMTime(duration, "Lesson", "", 5940, 0); }, "99:30",
         "Invalid value for the field Time\rThe allowed range is 00:00 to 99:00"},
        {"number with a comma", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "12,50",
         "Invalid value for the field Number\r'12,50' is not a whole number"},
        {"money a date", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "31/02/2024",
         "Invalid value for the field Amount\rThe text typed is not an amount of money"},
        {"money above", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "100.01",
         "Invalid value for the field Amount\rThe allowed range is 0 to 100"},
        {"year empty", [&] { return InputYear(year, "Year"); }, "", "Field 'Year' must have a value"},
    };
    for (const Case& c : cases) {
        // closedOnOk starts true and the other two false, so the row fails if the handler does not
        // run.
        bool closedOnOk = true, focused = false, typedKept = false;
        AnsiString message;
        AnswerNextModal([&](TCustomForm* f) {
            auto* edit = Part<TRollEdit>(f, "Edit1");
            edit->SetText(c.typed);
            Part<TfcButton>(f, "BtnOK")->Click();
            closedOnOk = f->ModalResult() != mrNone;
            focused = edit->Focused();
            // The hint and the text are read straight after the click, before Enter brings a
            // second refusal.
            message = ErrHint->HintText();
            typedKept = edit->Text() == c.typed;
            ErrHint->HideHint();
            // Enter is refused the same way.
            SimulateKey(edit, VK_RETURN);
            // Can turn the flag on but not off, so a dialog closed by the click stays recorded as
            // a failure.
            if (f->ModalResult() != mrNone) closedOnOk = true;
            // The message of the click is replaced only when Enter's differs, with a prefix that
            // tells in the failure text which of the two went wrong.
            if (ErrHint->HintText() != c.message) message = "Enter: " + ErrHint->HintText();
            ErrHint->HideHint();
            // The refusals leave the dialog open, so the handler must cancel it or the call under
            // test would not return.
            f->SetModalResult(mrCancel);
        });
        EXPECT_FALSE(c.run()) << c.name;
        EXPECT_FALSE(closedOnOk) << c.name;
        EXPECT_TRUE(focused) << c.name;
        EXPECT_TRUE(typedKept) << c.name << ": the refused text stays for mending";
        EXPECT_EQ(message, c.message) << c.name;
    }
    // None of the refused texts may have reached the caller, not even one that reads as a number,
    // such as 15 or -1.
    EXPECT_EQ(number, 5);
    EXPECT_EQ(year, 2020);
    EXPECT_EQ(money, Currency(12));
    EXPECT_EQ(minutes, 90);
    EXPECT_EQ(duration, 75);
}

// A text refused as the user leaves the box with Tab or presses Enter, then Esc: the first Esc undoes the
// typed text (the box shows the value it had) and the dialog stays open; a second Esc cancels it.
TEST_F(DialogTest, EscAfterARefusalUndoesTheTextAndASecondEscCancels) {
    // A row gives the text to type, the key that makes the box judge it, and the text the box
    // shows for the caller's value when it opens.
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* typed;
        Word leave;
        const char* shown;
    };
    int number = 5, minutes = 90;
    Currency money(12);
    // The starting values appear in the box in the form of their kind: 5 as "5", 12 as "12.00" and
    // 90 minutes as "01:30". The time is typed as four digits without the colon, so "2430" stands
    // for 24:30, past the end of the day.
    const Case cases[] = {
        {"number above, Tab", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "15", VK_TAB, "5"},
        {"number above, Enter", [&] { return InputNumber(number, "Copies", "", true, 10, 1); }, "15", VK_RETURN, "5"},
        {"money with a comma, Tab", [&] { return InputMoney(money, "Fee", "", true, 100, 0); }, "12,50", VK_TAB, "12.00"},
        {"time past the day, Enter", [&] { return InputHMTime(minutes, "Start", "", 1439, 0); }, "2430", VK_RETURN, "01:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = false, openAfterFirst = false, cancelledBySecond = false;
        AnsiString before, afterEsc;
        AnswerNextModal([&](TCustomForm* f) {
            auto* edit = Part<TRollEdit>(f, "Edit1");
            // Lets the events still waiting from the opening run before the box's first text is
            // noted.
            ProcessPendingEvents();
            edit->SetFocus();
            before = edit->Text();
            // Selects the old text so that the typed one replaces it and is not added to it.
            SimulateKey(edit, 'A', ssCtrl);
            SimulateText(edit, c.typed);
            // ValueRefusals is a running count that other rows have already raised, so only its
            // growth from here tells of a refusal.
            const unsigned refusals = ValueRefusals;
            SimulateKey(edit, c.leave);
            // A refusal needs three signs together: the count grew, the focus is in the box even
            // after Tab, and the dialog is still open.
            refused = ValueRefusals > refusals && edit->Focused() && f->ModalResult() == mrNone;
            SimulateKey(edit, VK_ESCAPE);
            openAfterFirst = f->ModalResult() == mrNone && f->Visible();
            // Read before the second Esc.
            afterEsc = edit->Text();
            ErrHint->HideHint();
            SimulateKey(edit, VK_ESCAPE);
            // Noted before the handler sets mrCancel itself; afterwards the result would prove
            // nothing about the key. Setting it then still ends the dialog if the second Esc did
            // not.
            cancelledBySecond = f->ModalResult() == mrCancel;
            f->SetModalResult(mrCancel);
        });
        EXPECT_FALSE(c.run());
        EXPECT_TRUE(refused);
        EXPECT_TRUE(openAfterFirst) << "the first Esc closed the dialog";
        // Trimmed because only the value matters here; the next check compares the untrimmed
        // texts, so undoing must bring back exactly what was shown.
        EXPECT_EQ(Trim(before), c.shown);
        EXPECT_EQ(afterEsc, before) << "the first Esc did not undo the typed text";
        EXPECT_TRUE(cancelledBySecond) << "the second Esc did not cancel the dialog";
    }
    EXPECT_EQ(number, 5);
    EXPECT_EQ(money, Currency(12));
    EXPECT_EQ(minutes, 90);
}

// Three sessions of the list editor: without the "always sorted" choice, with it, and cancelled.
// In the first the list goes from Cash, Cheque, Voucher to PayPal, Gift voucher.
TEST_F(DialogTest, ListEditorAddsRenamesDeletesAndKeepsSorted) {
    TStringList lines;
    lines.SetText("Cash\r\nCheque\r\nVoucher\r\n");
    // Add an existing item (refused), a new one (selected alone), rename, delete, move to the top.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFEditStrings*>(f);
        // The box is hidden because this call passes no variable to take its state.
        EXPECT_FALSE(dlg->cSorted->Visible());
        // Queued while the editor is already open, so it answers the input box that AddClick
        // opens. It has to be queued before AddClick is called, since that call waits for the
        // input box.
        AnswerNextModal([](TCustomForm* input) {
            // The spaces around the name must not get it past the check for duplicates: the
            // message below names 'Cheque' without them.
            Edit(input)->SetText("  Cheque ");
            input->SetModalResult(mrOk);
        });
        dlg->AddClick(nullptr);
        EXPECT_EQ(dlg->LB->Items()->Count(), 3);
        AnswerNextModal([](TCustomForm* input) {
            Edit(input)->SetText("PayPal");
            input->SetModalResult(mrOk);
        });
        dlg->AddClick(nullptr);
        EXPECT_EQ(dlg->LB->Items()->Strings(3), "PayPal");
        EXPECT_EQ(dlg->LB->SelCount(), 1);
        EXPECT_TRUE(dlg->LB->Selected(3));
        // Moves the selected item, PayPal, to the top and gives PayPal, Cash, Cheque, Voucher. The
        // indices used from here on refer to that order.
        dlg->BtnFirst->Click();
        EXPECT_EQ(dlg->LB->Items()->Strings(0), "PayPal");
        for (int i = 0; i < 4; ++i)
            dlg->LB->SetSelected(i, i == 3);
        AnswerNextModal([](TCustomForm* input) {
            // The input box opens with the name of the selected item, which is Voucher at index 3.
            EXPECT_EQ(Edit(input)->Text(), "Voucher");
            Edit(input)->SetText("Gift voucher");
            input->SetModalResult(mrOk);
        });
        dlg->RenameClick(nullptr);
        for (int i = 0; i < 4; ++i)
            dlg->LB->SetSelected(i, i == 1 || i == 2);
        // Cash and Cheque, at 1 and 2, go in one call; PayPal and the renamed voucher remain.
        dlg->DeleteClick(nullptr);
        f->SetModalResult(mrOk);
    });
    ASSERT_TRUE(EditStrings(lines, 30));
    EXPECT_EQ(lines.Text(), "PayPal\r\nGift voucher\r\n");
    EXPECT_TRUE(BoxShown("An item named 'Cheque' already exists"));
    EXPECT_TRUE(BoxShown("Delete selected item?"));

    // "Always sorted" sorts, disables the moves and is written back.
    bool sorted = false;
    lines.SetText("b\r\nc\r\na\r\n");
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFEditStrings*>(f);
        EXPECT_TRUE(dlg->cSorted->Visible());
        EXPECT_TRUE(dlg->BtnUp->Enabled());
        // Ticking the box sorts the items already there, b, c, a, at once.
        dlg->cSorted->Click();
        EXPECT_EQ(dlg->LB->Items()->Text(), "a\r\nb\r\nc\r\n");
        // Moving an item by hand would break the sorted order, so these five buttons are off while
        // the box is ticked.
        for (TfcButton* b : {dlg->BtnSort, dlg->BtnFirst, dlg->BtnUp, dlg->BtnDown, dlg->BtnLast})
            EXPECT_FALSE(b->Enabled());
        AnswerNextModal([](TCustomForm* input) {
            Edit(input)->SetText("ab");
            input->SetModalResult(mrOk);
        });
        dlg->AddClick(nullptr);
        // The new item goes to its sorted place between "a" and "b", not to the end.
        EXPECT_EQ(dlg->LB->Items()->Strings(1), "ab");
        f->SetModalResult(mrOk);
    });
    ASSERT_TRUE(EditStrings(lines, 30, sorted));
    EXPECT_TRUE(sorted);
    EXPECT_EQ(lines.Text(), "a\r\nab\r\nb\r\nc\r\n");
    // Cancel changes nothing.
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(EditStrings(lines, 30, sorted));
    EXPECT_EQ(lines.Count(), 4);
}

TEST_F(DialogTest, PeriodChooser) {
    // Sunday 14 January 2024.
    SetClock([] { return EncodeDateTime(2024, 1, 14, 10, 30, 0, 0); });
    // The last millisecond of a day. A period that covers whole days ends with it, so that times
    // during the last day still belong to the period.
    const TDateTime eod = EncodeTime(23, 59, 59, 999);
    // A row gives the caller's period, what is done in the dialog, how it is closed, and the
    // answer and period expected back.
    struct Case {
        const char* name;
        TPeriod start;
        std::function<void(TFSelectPeriod*)> act;
        TModalResult close;
        int result;
        TPeriod expected;
    };
    const TPeriod empty{NullDate, NullDate};
    const TPeriod january{EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 31) + eod};
    // Dates in the wrong order are exchanged as they are. A whole month moves to a whole month, so
    // 31 January becomes 28 February, while a move by a week shifts both ends by seven days, 31
    // January to 7 February. Weeks run from Monday to Sunday: Sunday the 14th belongs to the 8th
    // to 14th. With no period set, the year before is counted from the clock, 2024, giving 2023.
    // "All records" empties the period, and Cancel restores it even after it was cleared in the
    // dialog.
    const Case cases[] = {
        {"swapped", {EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)}, nullptr, mrOk, mrOk,
         {EncodeDate(2024, 2, 1), EncodeDate(2024, 3, 1)}},
        {"next month", january, [](TFSelectPeriod* d) { d->MoveClick(TFSelectPeriod::puMonth, 1); }, mrOk, mrOk,
         {EncodeDate(2023, 2, 1), EncodeDate(2023, 2, 28) + eod}},
        {"previous month", january, [](TFSelectPeriod* d) { d->MoveClick(TFSelectPeriod::puMonth, -1); }, mrOk, mrOk,
         {EncodeDate(2022, 12, 1), EncodeDate(2022, 12, 31) + eod}},
        {"this week on a Sunday", empty, [](TFSelectPeriod* d) { d->ThisClick(TFSelectPeriod::puWeek); }, mrOk, mrOk,
         {EncodeDate(2024, 1, 8), EncodeDate(2024, 1, 14) + eod}},
        {"previous year from nothing", empty, [](TFSelectPeriod* d) { d->MoveClick(TFSelectPeriod::puYear, -1); },
         mrOk, mrOk, {EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31) + eod}},
        {"next week", january, [](TFSelectPeriod* d) { d->MoveClick(TFSelectPeriod::puWeek, 1); }, mrOk, mrOk,
         {EncodeDate(2023, 1, 8), EncodeDate(2023, 2, 7) + eod}},
        {"typed", january,
         [](TFSelectPeriod* d) {
             d->EditTill->SetFocus();
             SimulateKey(d->EditTill, 'A', ssCtrl);
             // Eight digits without separators, day first: 10 February 2023. The expected period
             // shows that the end of that day is added to it.
             SimulateText(d->EditTill, "10022023");
         },
         mrOk, mrOk,
         {EncodeDate(2023, 1, 1), EncodeDate(2023, 2, 10) + eod}},
        {"all records", january, nullptr, mrAllRecords, mrAllRecords, empty},
        {"cancel", january, [](TFSelectPeriod* d) { d->ClearPeriod(); }, mrCancel, mrCancel, january},
    };
    for (const Case& c : cases) {
        AnsiString focus;
        AnswerNextModal([&](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
            // Read before the row's action, which may move the focus; it records where the dialog
            // puts the focus on opening.
            focus = dlg->ActiveControl() ? dlg->ActiveControl()->Name() : AnsiString("none");
            EXPECT_TRUE(dlg->BtnAll->Visible());
            EXPECT_EQ(dlg->BtnAll->Caption(), "All records");
            if (c.act) c.act(dlg);
            // OK is clicked so that its checks and the reading of the dates run; the other ways of
            // closing only set the result.
            if (c.close == mrOk) {
                dlg->BtnOK->Click();
                // A refused OK would leave the dialog open and the test waiting, so it is reported
                // and the dialog cancelled.
                if (dlg->ModalResult() != mrOk) {
                    ADD_FAILURE() << c.name << ": OK refused";
                    f->SetModalResult(mrCancel);
                }
            } else {
                f->SetModalResult(c.close);
            }
        });
        TPeriod p = c.start;
        EXPECT_EQ(SelectPeriod(p, "", "", "All records"), c.result) << c.name;
        // Dates are floating-point numbers and the end of day is added as a fraction, so they are
        // compared with a small tolerance for rounding.
        EXPECT_DOUBLE_EQ(p.Start, c.expected.Start) << c.name;
        EXPECT_DOUBLE_EQ(p.End, c.expected.End) << c.name;
        EXPECT_EQ(focus, "BtnCancel") << c.name;
    }
    // OK needs both dates; the extra button is hidden without its caption.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
        EXPECT_FALSE(dlg->BtnAll->Visible());
        dlg->ClearPeriod();
        // With both dates empty, OK brings up the "Date period required" box that is checked after
        // the call.
        dlg->BtnOK->Click();
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        dlg->EditFrom->SetFocus();
        // 31 February 2023: complete in its digits but no date of the calendar.
        SimulateText(dlg->EditFrom, "31022023");
        dlg->EditTill->SetFocus();
        SimulateText(dlg->EditTill, "01032023");
        // Taken after the focus has moved between the boxes, so that the growth checked below
        // comes from the OK click itself.
        const unsigned refusals = ValueRefusals;
        dlg->BtnOK->Click();
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        EXPECT_GT(ValueRefusals, refusals);
        // The focus returns to the first date although the second was the last one typed.
        EXPECT_TRUE(dlg->EditFrom->Focused());
        EXPECT_EQ(ErrHint->HintText(), "Invalid value for the field From\rThe text typed is not a valid date\rType the date as DD MM YYYY");
        ErrHint->HideHint();
        f->SetModalResult(mrCancel);
    });
    TPeriod p = january;
    EXPECT_EQ(SelectPeriod(p), mrCancel);
    EXPECT_TRUE(BoxShown("Date period required"));
}

// "Date period required" puts the focus in the date still missing, not on the OK button just pressed.
TEST_F(DialogTest, PeriodChooserRefusalFocusesTheMissingDate) {
    SetClock([] { return EncodeDateTime(2024, 1, 14, 10, 30, 0, 0); });
    struct TCase {
        const char* from; // typed, empty for none
        const char* till;
        const char* focus;
    } cases[] = {{"", "", "EditFrom"}, {"01022023", "", "EditTill"}, {"", "10022023", "EditFrom"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(Format("%s-%s", {c.from, c.till}));
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        AnsiString focused;
        TModalResult after = mrNone;
        AnswerNextModal([&](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
            for (auto [edit, text] : {std::pair{dlg->EditFrom, c.from}, std::pair{dlg->EditTill, c.till}}) {
                // The period starts empty, so a box that is skipped stays the missing date.
                if (!*text) continue;
                edit->SetFocus();
                SimulateKey(edit, 'A', ssCtrl);
                SimulateText(edit, text);
            }
            // Puts the focus where a real press would leave it; if the refusal did not move it,
            // "BtnOK" would be read below and the row would fail.
            dlg->BtnOK->SetFocus();
            dlg->BtnOK->Click();
            after = dlg->ModalResult();
            focused = dlg->ActiveControl() ? dlg->ActiveControl()->Name() : AnsiString("none");
            f->SetModalResult(mrCancel);
        });
        TPeriod p{NullDate, NullDate};
        EXPECT_EQ(SelectPeriod(p), mrCancel);
        EXPECT_TRUE(BoxShown("Date period required"));
        EXPECT_EQ(after, mrNone);
        EXPECT_EQ(focused, c.focus);
    }
}

// The period's dates are the rolling date editors: Ctrl+Up and Ctrl+Down move a date by a day, the date
// knob drops the calendar whose day is taken, "Clear Period" empties both and "Set Period" is a button.
TEST_F(DialogTest, PeriodChooserDatesRollAndArePickedFromTheCalendar) {
    SetClock([] { return EncodeDateTime(2024, 1, 14, 10, 30, 0, 0); });
    const TDateTime eod = EncodeTime(23, 59, 59, 999);
    AnswerNextModal([&](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->EditFrom->KnopkaKind(), knopRolDate);
        EXPECT_EQ(dlg->EditTill->KnopkaKind(), knopRolDate);
        EXPECT_EQ(dlg->EditFrom->Field()->AsDateTime(), EncodeDate(2023, 1, 1));
        EXPECT_EQ(std::string(dlg->BtnSetPeriod->ClassName()), "TfcButton");
        EXPECT_EQ(dlg->BtnSetPeriod->Caption(), "Set Period");
        EXPECT_EQ(dlg->BtnClearPeriod->Caption(), "Clear Period");
        dlg->EditFrom->SetFocus();
        // Two steps of a day each: 1 January becomes 3 January.
        SimulateKey(dlg->EditFrom, VK_UP, ssCtrl);
        SimulateKey(dlg->EditFrom, VK_UP, ssCtrl);
        EXPECT_EQ(dlg->EditFrom->Text(), "03/01/2023") << "rolled while typing";
        // The knob's calendar: the 20th picked by a double click.
        AnswerNextModal([](TCustomForm* drop) {
            auto* calendar = dynamic_cast<TFDropCalendar*>(drop);
            ASSERT_NE(calendar, nullptr);
            // Sets the day directly on the calendar; the mrOk that follows stands in for the
            // double click that closes it.
            calendar->Calendar1->SetDate(EncodeDate(2023, 1, 20));
            drop->SetModalResult(mrOk);
        });
        ASSERT_NE(dlg->EditTill->Knopka(), nullptr);
        SimulateClick(dlg->EditTill->Knopka(), 3, 3);
        ProcessPendingEvents();
        // The field holds the bare date. The end of the day is added when the dialog hands the
        // period back, as the check of p.End shows.
        EXPECT_EQ(dlg->EditTill->Field()->AsDateTime(), EncodeDate(2023, 1, 20));
        dlg->BtnOK->Click();
        EXPECT_EQ(dlg->ModalResult(), mrOk);
    });
    TPeriod p{EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 31) + eod};
    EXPECT_EQ(SelectPeriod(p), mrOk);
    EXPECT_DOUBLE_EQ(p.Start, EncodeDate(2023, 1, 3));
    EXPECT_DOUBLE_EQ(p.End, EncodeDate(2023, 1, 20) + eod);

    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFSelectPeriod*>(f);
        SimulateClick(dlg->BtnClearPeriod, 3, 3);
        EXPECT_TRUE(dlg->EditFrom->Field()->IsNull());
        EXPECT_TRUE(dlg->EditTill->Field()->IsNull());
        f->SetModalResult(mrCancel);
    });
    EXPECT_EQ(SelectPeriod(p), mrCancel);
}

// A click on a label is itself the choice: the handler sets no modal result, so the click has to
// close the dialog.
TEST_F(DialogTest, LetterChooser) {
    struct Case {
        const char* label;
        bool ok;
        char letter;
    };
    // Lab09 answers '9' for the digits as a group, LabAll answers 0 for no letter, and Cancel
    // leaves the caller's letter alone.
    for (const Case& c : {Case{"LabK", true, 'K'}, Case{"Lab09", true, '9'}, Case{"LabAll", true, 0},
                          Case{"BtnCancel", false, 'x'}}) {
        AnswerNextModal([&](TCustomForm* f) {
            EXPECT_EQ(f->Caption(), "Print Filter");
            auto* control = dynamic_cast<TControl*>(f->FindComponent(c.label));
            ASSERT_NE(control, nullptr);
            SimulateClick(control, 5, 5);
        });
        // 'x' is not an answer of the accepted rows, so an unchanged letter can be told from a
        // chosen one.
        char letter = 'x';
        EXPECT_EQ(SelectAlpha(letter), c.ok) << c.label;
        EXPECT_EQ(letter, c.letter) << c.label;
    }
}

TEST_F(DialogTest, ColourChooserListsTheNamedColour) {
    struct Case {
        TColor start;
        const char* listed;
    };
    // A TColor holds blue, green and red from the high byte down, so 0x0000FF is red. A colour
    // without a name in the list shows as "[None]".
    for (const Case& c : {Case{0x808080, "Dark Gray"}, Case{0xC0C0C0, "Light Gray"}, Case{clBtnFace, "Button Face"},
                          Case{0x0000FF, "Red"}, Case{0x123456, "[None]"}}) {
        AnsiString listed;
        AnswerNextModal([&](TCustomForm* f) {
            listed = Part<TComboBox>(f, "SystemColors")->Text();
            f->SetModalResult(mrOk);
        });
        TColor color = c.start;
        EXPECT_TRUE(SelectColor(color));
        EXPECT_EQ(listed, c.listed) << std::hex << c.start;
        // OK without a change gives back the same value, so clBtnFace stays a system colour and is
        // not turned into the shade it has at the moment.
        EXPECT_EQ(color, c.start);
    }
    // Any other command puts the list back on "[None]"; OK then gives the palette's colour.
    AnswerNextModal([](TCustomForm* f) {
        auto* list = Part<TComboBox>(f, "SystemColors");
        // The list starts on the button face, so the change to index 0 after the click on the
        // palette can be seen.
        EXPECT_EQ(list->ItemIndex(), NamedColorIndex(clBtnFace));
        SimulateClick(Part<TPaintBox>(f, "Basic"), 10, 9); // the first basic colour, FF8080
        EXPECT_EQ(list->ItemIndex(), 0);
        // 10, 20 and 30 are 0A, 14 and 1E in hex; with blue in the high byte they make 0x1E140A,
        // the value expected both as the answer and in the ini file.
        Part<TEdit>(f, "EditRed")->SetText("10");
        Part<TEdit>(f, "EditGreen")->SetText("20");
        Part<TEdit>(f, "EditBlue")->SetText("30");
        Part<TButton>(f, "BtnAddCustom")->Click();
        f->SetModalResult(mrOk);
    });
    TColor color = clBtnFace;
    ASSERT_TRUE(SelectColor(color));
    EXPECT_EQ(color, TColor(0x1E140A));
    // The custom colours live in CDlg.ini.
    EXPECT_NE(Read(home / "CDlg.ini").find("ColorA=1E140A"), std::string::npos) << Read(home / "CDlg.ini");
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(SelectColor(color));
}

// The template decides which groups of controls are shown, the alignment which of the three
// samples; both are set before the dialog runs.
TEST_F(DialogTest, FontDialogTemplatesAndAlignment) {
    struct Case {
        TFontDlgTemplate kind;
        TPrintAlignment alignment;
        const char* caption;
        bool faces, styles, script, radios;
        const char* sample;
    };
    // Justified text has no sample of its own and uses the centred one. Only the last row shows
    // the alignment buttons, so only there can the user change the alignment.
    const Case cases[] = {
        {fdtNormal, pnJustify, "Font", true, true, true, false, "SampleCenter"},
        {fdtStyleOnly, pnLeftOnly, "Font Styles", false, true, false, false, "SampleLeft"},
        {fdtFontOnly, pnRight, "Font", true, false, false, true, "SampleRight"},
    };
    for (const Case& c : cases) {
        TFontDlg dlg(nullptr);
        dlg.SetResTemplate(c.kind);
        dlg.SetAlignment(c.alignment);
        dlg.Font()->SetName("DejaVu Sans");
        dlg.Font()->SetSize(10);
        AnswerNextModal([&](TCustomForm* f) {
            EXPECT_EQ(f->Caption(), c.caption);
            EXPECT_EQ(Part<TListBox>(f, "ListFace")->Visible(), c.faces);
            EXPECT_EQ(Part<TListBox>(f, "ListSize")->Visible(), c.faces);
            EXPECT_EQ(Part<TListBox>(f, "ListStyle")->Visible(), c.styles);
            EXPECT_EQ(Part<TGroupBox>(f, "Effects")->Visible(), c.styles);
            EXPECT_EQ(Part<TComboBox>(f, "Script")->Visible(), c.script);
            EXPECT_EQ(Part<TRadioButton>(f, "RadioLeft")->Visible(), c.radios);
            for (const char* s : {"SampleLeft", "SampleRight", "SampleCenter"})
                EXPECT_EQ(Part<TLabel>(f, s)->Visible(), std::string(s) == c.sample) << s;
            if (c.styles) {
                SimulateClick(Part<TCheckBox>(f, "CheckUnderline"), 5, 5);
                // Checked while the dialog is still open: the sample must change on the click,
                // without waiting for OK.
                EXPECT_TRUE(Part<TLabel>(f, c.sample)->Font()->Style() & fsUnderline) << "samples follow at once";
            }
            if (c.radios) SimulateClick(Part<TRadioButton>(f, "RadioCenter"), 5, 5);
            f->SetModalResult(mrOk);
        });
        ASSERT_TRUE(dlg.Execute());
        // In the row without styles nothing is clicked, and the font must come back without an
        // underline.
        EXPECT_EQ(bool(dlg.Font()->Style() & fsUnderline), c.styles);
        EXPECT_EQ(dlg.Alignment(), c.radios ? pnCenter : c.alignment);
    }
    // SelectFont keeps the size within the range asked for.
    TFont font;
    // 30 is above the maximum of 16 asked for below, so OK without a change must return 16.
    font.SetSize(30);
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_EQ(Part<TListBox>(f, "ListSize")->Items()->Strings(0), "8");
        // Seven entries for a range of nine whole numbers: the list offers a choice of sizes, not
        // each one.
        EXPECT_EQ(Part<TListBox>(f, "ListSize")->Items()->Count(), 7) << "8 to 16";
        f->SetModalResult(mrOk);
    });
    ASSERT_TRUE(SelectFont(&font, 8, 16));
    EXPECT_EQ(font.Size(), 16);
}

TEST_F(DialogTest, BackupFolderMustHoldABackupOfThatKind) {
    const std::string good = home / "Backups/Diary.2024-01-14", bad = home / "Backups/Other";
    // The first line of BackupStatus.txt tells the kind of backup, so this folder counts as one of
    // kind btBackup; the other folder is left empty.
    Write(good + "/BackupStatus.txt", std::string(StatusLine1[btBackup]) + "\r\nDone\r\n");
    std::filesystem::create_directories(bad);
    AnsiString path;
    AnswerNextFolder(good);
    EXPECT_TRUE(SelectBackup(path, btBackup));
    EXPECT_EQ(path, good);
    AnswerNextFolder(bad);
    EXPECT_FALSE(SelectBackup(path, btBackup)) << "OK is refused for a folder that holds no backup";
    // A refused folder must not overwrite the path chosen before.
    EXPECT_EQ(path, good);
    AnswerNextFolder(good);
    EXPECT_FALSE(SelectBackup(path, btSnapshot)) << "a backup is no snapshot";
    // SelectPath takes the folder that SelectBackup refused, since it asks for a folder of no
    // special kind.
    AnswerNextFolder(bad);
    EXPECT_TRUE(SelectPath("Output folder", path));
    EXPECT_EQ(path, bad);
}

TEST_F(DialogTest, TransparencyIsAskedStoredAndTold) {
    // Made before the setting changes, so the checks at the end show that a window already open is
    // told of the new value.
    TFBaseWinCpp window(Application, 0);
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Edit forms transparency");
        EXPECT_EQ(Part<TfcLabel>(f, "LabRange")->Caption(), "Min: 50 - Max: 255");
        Edit(f)->SetText("180");
        f->SetModalResult(mrOk);
    });
    EditAlphaBlend();
    EXPECT_EQ(FormAlphaBlend, 180);
    // Read with 0 as the default, so 180 can only come from a stored entry.
    EXPECT_EQ(Lif->rInt("user", "FormBlend", 0), 180);
    EXPECT_TRUE(window.AlphaBlend());
    EXPECT_EQ(window.AlphaBlendValue(), 180);
}

TEST_F(DialogTest, YearCalendarIsOneWindowShowingTheDate) {
    // With no date given, the calendar opens on the clock's day, 20 May 2024.
    SetClock([] { return EncodeDateTime(2024, 5, 20, 9, 0, 0, 0); });
    std::vector<TDateTime> picked;
    int asked = 0;
    YearCalendar(NullDate, [&](TObject*, TDateTime d) { picked.push_back(d); },
                 [&](TObject*, const TPeriod&, DWord& mask) {
                     ++asked;
                     // One bit for each day of the month, the lowest for the 1st, so 1 makes the
                     // first day bold, as checked for 1 May.
                     mask = 1;
                 });
    TFYearCalendar* form = FindYearCalendar();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Caption(), "Year Calendar - (resize the window)");
    EXPECT_DOUBLE_EQ(form->Calendar1->Date(), EncodeDate(2024, 5, 20));
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(form->Calendar1->IsBold(EncodeDate(2024, 5, 1)));
    // The null handlers do not displace those of the first call: the pick further down still
    // reaches the picked list.
    YearCalendar(EncodeDate(2025, 2, 3), nullptr, nullptr);
    EXPECT_EQ(FindYearCalendar(), form) << "the window is found again, not made twice";
    EXPECT_DOUBLE_EQ(form->Calendar1->Date(), EncodeDate(2025, 2, 3));
    YearCalendar(EncodeDate(1700, 1, 1), nullptr, nullptr);
    EXPECT_DOUBLE_EQ(form->Calendar1->Date(), EncodeDate(2025, 2, 3)) << "a date out of range is refused";
    EXPECT_FALSE(Boxes().empty());
    // Calls the event directly in place of a click on a date; the handler receives the date the
    // calendar stands on, 3 February 2025, since the refused 1700 did not move it.
    form->Calendar1->OnHitTest(form->Calendar1, MCHT_CALENDARDATE, 1);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_DOUBLE_EQ(picked[0], EncodeDate(2025, 2, 3));
    // The window is not modal and its handlers refer to locals of this test, so it has to be gone
    // before the test returns. Its removal is checked after the pending events have run.
    form->Close();
    ProcessPendingEvents();
    EXPECT_EQ(FindYearCalendar(), nullptr);
}

} // namespace
