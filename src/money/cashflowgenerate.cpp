/*
 * Lets the user choose which transactions go into a cash flow and remembers the choice in the
 * settings. The dialog starts from the stored options, and each preset or pick in a combo passes
 * through ShowItem, which keeps the shown text, the remembered index and the label style in step.
 * Generate turns the indexes back into options, saves them and closes the dialog with mrOk. Lesson
 * charges and lesson payments are kept from being on together at every stage, from reading to
 * saving.
 */
#include "money/cashflowgenerate.h"

#include <algorithm>

#include "data/dat_factories.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "foundation/ini.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

namespace {

const AnsiString Section = "FCashFlowGenerate";
// Serve both as setting names and as field names of the dialog's in-memory record. They stand in
// the order of TCashFlowOption, as do the rows below, because all are reached by the same index.
const char* const Keys[9] = {"ovu", "som", "ref", "unp", "feer", "feec", "feep", "exp", "fra"};
// These two options can be 0, 1 or 2 and are stored as integers; the others are stored as
// booleans.
bool ThreeWay(int option) { return option == ReleasedFees || option == FranchiseRows; }

struct TOptionRow {
    const char* Combo;
    const char* Label;
    const char* Caption;
    std::initializer_list<const char*> Choices;
};
// The position of a choice is the option's value, so "As Expense" must stay third for the released
// fee and the franchise, where the fill takes 2 as expense.
const TOptionRow Rows[9] = {
    {"eInvOVU", "lInvOVU", "Cash, Prepaid and Top-up", {"No", "As Income"}},
    {"eInvSOM", "lInvSOM", "Holding Invoices", {"No", "As Income"}},
    {"eInvRefund", "lInvRefund", "Refund Invoices", {"No", "As Negative Income"}},
    {"eInvUnpaid", "lInvUnpaid", "Include unpaid invoices", {"No", "Yes"}},
    {"eFeeReleased", "lFeeReleased", "Released Fee", {"No", "As Income", "As Expense"}},
    {"eFeeCharge", "lFeeCharge", "Lesson Charge", {"No", "As Income"}},
    {"eFeePaid", "lFeePaid", "Lesson Paid", {"No", "As Income"}},
    {"eExpenses", "lExpenses", "Expenses", {"No", "As Expense"}},
    {"eFranchise", "lFranchise", "Franchise", {"No", "As Income", "As Expense"}},
};

// When both are on, the charges stay and the payments are cleared.
void ExcludePaidWithCharges(TCashFlowOptions& o) {
    if (o[LessonCharges] && o[LessonPayments]) o[LessonPayments] = 0;
}

} // namespace

// Without a settings object the defaults are returned. A stored three-way value is brought into
// range, so 7 becomes 2 and -1 becomes 0. The exclusion comes last because stored settings may
// have both lesson options on.
TCashFlowOptions ReadCashFlowOptions() {
    TCashFlowOptions o = CashFlowDefaults;
    if (Lif)
        for (int i = 0; i < 9; ++i)
            o[std::size_t(i)] = ThreeWay(i) ? Byte(std::clamp(Lif->rInt(Section, Keys[i], CashFlowDefaults[std::size_t(i)]), 0, 2))
                                            : Byte(Lif->rBool(Section, Keys[i], CashFlowDefaults[std::size_t(i)] != 0));
    ExcludePaidWithCharges(o);
    return o;
}

// With no settings object nothing is saved, and the choice lasts only as long as the options array
// that holds it.
void WriteCashFlowOptions(const TCashFlowOptions& o) {
    if (!Lif) return;
    for (int i = 0; i < 9; ++i) {
        if (ThreeWay(i))
            Lif->wInt(Section, Keys[i], o[std::size_t(i)]);
        else
            Lif->wBool(Section, Keys[i], o[std::size_t(i)] != 0);
    }
}

TFCashFlowGenerate::TFCashFlowGenerate(TComponent* owner, TCashFlowOptions& options)
    : TFBaseNoPrint(owner, BsWin_MODAL), fOptions(options) {
    SetName("FCashFlowGenerate");
    SetCaption("Generate Cash Flow");
    Head1->SetCaption("Generate Cash Flow");
    SetHelpTopic("Q_4051-Generate_Cash_Flow.htm");
    HelpTopic->SetCaption("Help on Cash Flow");
    SetClientWidth(800);
    // Room below the options for the themed buttons (33 pixels high).
    SetClientHeight(428);

    // The presets down the left side.
    MakeCaptioned<TfcLabel>(this, "lPresets", "Set included transactions as", 12, 48)->Font()->SetStyle(fsBold);
    SetSOM = MakeCaptioned<TfcLink>(this, "SetSOM", "Driving School's Income", 20, 76);
    SetOVU = MakeCaptioned<TfcLink>(this, "SetOVU", "Instructor's Income", 20, 100);
    SetBypass = MakeCaptioned<TfcLink>(this, "SetBypass", "Instructor's Income|(bypass invoices)", 20, 124);
    SetBypass->aCaption()->SetMultiLine(true);
    SetBypass->SetAutoSize(true);
    SetSOM->OnClick = [this](TObject* s) { SetSOMClick(s); };
    SetOVU->OnClick = [this](TObject* s) { SetOVUClick(s); };
    SetBypass->OnClick = [this](TObject* s) { SetBypassClick(s); };

    // The options, the two invoice groups captioned.
    const int left = 270, comboLeft = 450;
    MakeCaptioned<TfcLabel>(this, "lIncluded", "Included Transactions", left, 48)->Font()->SetStyle(fsBold);
    MakeCaptioned<TfcLabel>(this, "lGroupOVU", "Instructors' Invoices", left, 72)->Font()->SetStyle(fsItalic);
    MakeCaptioned<TfcLabel>(this, "lGroupSOM", "Driving Schools' Invoices", left, 96 + 24)->Font()->SetStyle(fsItalic);
    // The combos edit one in-memory record, a text field per option, so that they keep their text when
    // they take and lose the focus.
    fValues = new TClientDataSet(this);
    // The fields must exist before CreateDataSet makes the record layout. Append then opens the
    // single record that ShowItem writes into.
    for (int i = 0; i < 9; ++i) New_TStringField(fkData, fValues, Keys[i], Rows[i].Caption, 24);
    fValues->CreateDataSet();
    fValues->Append();
    fSource = new TDataSource(this);
    fSource->SetDataSet(fValues);
    // The extra gaps make room for the group captions: the first combo is at 94, the second at
    // 144, the third at 182 and the last at 338. That leaves top at 364, so the buttons stand at
    // 380 and end at 413, inside the height of 428. A further row would need a taller window.
    int top = 94;
    for (int i = 0; i < 9; ++i) {
        if (i == 1) top += 24;
        if (i == 2) top += 12;
        const TOptionRow& row = Rows[i];
        Labels[std::size_t(i)] = MakeCaptioned<TfcLabel>(this, row.Label, row.Caption, left + 12, top + 3);
        auto* combo = new TfcDbStringCombo(this);
        combo->SetName(row.Combo);
        combo->SetParent(this);
        combo->SetBounds(comboLeft, top, 150, 22);
        combo->SetKnopkaKind(knopPickString);
        // An option is one of its choices: picked from the list or by its first letter, never typed.
        combo->SetCaret(cNoCaret);
        combo->SetDataSource(fSource);
        combo->SetDataField(Keys[i]);
        for (const char* choice : row.Choices) combo->PkStrsItems()->Add(choice);
        // The option number is captured by value, so each combo keeps its own after the loop ends.
        // A pick goes through ChooseItem, which also sees to the other lesson option.
        combo->OnComboValueSet = [this, i](JDbCombo*, const AnsiString&, TObject*, int index) { ChooseItem(i, index); };
        Combos[std::size_t(i)] = combo;
        top += 26;
    }
    // Second names for the same combos, matched by position to the order of the options.
    eInvOVU = Combos[0], eInvSOM = Combos[1], eInvRefund = Combos[2], eInvUnpaid = Combos[3];
    eFeeReleased = Combos[4], eFeeCharge = Combos[5], eFeePaid = Combos[6], eExpenses = Combos[7];
    eFranchise = Combos[8];

    bGenerate = new TfcButton(this);
    bGenerate->SetName("bGenerate");
    bGenerate->SetParent(this);
    bGenerate->SetCaption("Generate");
    bGenerate->SetBounds(left + 60, top + 16, 97, 33);
    bGenerate->SetDefault(true);
    bGenerate->OnClick = [this](TObject* s) { bGenerateClick(s); };
    bCancel = new TfcButton(this);
    bCancel->SetName("bCancel");
    bCancel->SetParent(this);
    bCancel->SetCaption("Cancel");
    bCancel->SetBounds(left + 170, top + 16, 97, 33);
    bCancel->SetCancel(true);
    // Cancel ends the dialog without reaching WriteCashFlowOptions, so the saved settings stay as
    // they were.
    bCancel->SetModalResult(mrCancel);

    // Has to come after the combos, labels and record are made, since SetOptions writes to all of
    // them.
    fOptions = ReadCashFlowOptions();
    SetOptions(fOptions);
}

// Shows one choice without looking at the other options; callers see to the exclusion. The index
// is held within the combo's list, so 2 on a two-choice option becomes 1. A label is struck out
// while its option is "No".
void TFCashFlowGenerate::ShowItem(int option, int index) {
    TStrings* items = Combos[std::size_t(option)]->PkStrsItems();
    index = std::clamp(index, 0, items->Count() - 1);
    fValues->FieldByName(Keys[option])->SetAsString(items->Strings(index));
    fShown[std::size_t(option)] = index;
    Labels[std::size_t(option)]->Font()->SetStyle(index == 0 ? TFontStyles(fsStrikeOut) : TFontStyles(0));
}

// Reads the index remembered by ShowItem and doesn't work it out from the combo's text.
int TFCashFlowGenerate::ComboIndex(int option) const { return fShown[std::size_t(option)]; }

// Picking "As Income" for Lesson Paid while Lesson Charge is on sets the charge to "No" first.
// Picking "No" leaves the other alone, so both may be off.
void TFCashFlowGenerate::ChooseItem(int option, int index) {
    // Lesson charges and lesson payments exclude each other.
    if (index != 0 && option == LessonCharges) ShowItem(LessonPayments, 0);
    if (index != 0 && option == LessonPayments) ShowItem(LessonCharges, 0);
    ShowItem(option, index);
}

// Takes its own copy, so that applying the exclusion doesn't change the caller's array or a
// preset. Nothing is saved here; a preset reaches the settings only through Generate.
void TFCashFlowGenerate::SetOptions(TCashFlowOptions values) {
    ExcludePaidWithCharges(values);
    for (int i = 0; i < 9; ++i) ShowItem(i, values[std::size_t(i)]);
}

void TFCashFlowGenerate::SetSOMClick(TObject*) { SetOptions(SchoolPreset); }
void TFCashFlowGenerate::SetOVUClick(TObject*) { SetOptions(CashFlowDefaults); }
void TFCashFlowGenerate::SetBypassClick(TObject*) { SetOptions(BypassPreset); }

void TFCashFlowGenerate::bGenerateClick(TObject*) {
    for (int i = 0; i < 9; ++i) {
        const int index = ComboIndex(i);
        // The index is the value for a three-way option, and any other option is reduced to 0 or
        // 1.
        fOptions[std::size_t(i)] = ThreeWay(i) ? Byte(index) : Byte(index != 0);
    }
    ExcludePaidWithCharges(fOptions);
    WriteCashFlowOptions(fOptions);
    // Set last, so the options are complete and saved before the dialog reports success.
    SetModalResult(mrOk);
}
