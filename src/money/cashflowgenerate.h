#pragma once
// "Generate Cash Flow": the nine generation options of the cash flow statement, each a pick list with its
// label (struck out while the option is "No"), three preset links and "Generate". The options are read
// from and, on "Generate", written to the computer's settings; Cancel writes nothing.

#include <array>

#include "money/cashflow_table.h"
#include "shell/basenoprint.h"

class TClientDataSet;
class TDataSource;
class TfcButton;
class TfcDbStringCombo;
class TfcLabel;
class TfcLink;

class TFCashFlowGenerate : public TFBaseNoPrint {
public:
    // Loads the options from the settings into the caller's array and shows them.
    TFCashFlowGenerate(TComponent* owner, TCashFlowOptions& options);

    // The combos of the nine options and their labels, in option order.
    std::array<TfcDbStringCombo*, 9> Combos{};
    std::array<TfcLabel*, 9> Labels{};
    TfcDbStringCombo *eInvOVU = nullptr, *eInvSOM = nullptr, *eInvRefund = nullptr, *eInvUnpaid = nullptr,
                     *eFeeReleased = nullptr, *eFeeCharge = nullptr, *eFeePaid = nullptr, *eExpenses = nullptr,
                     *eFranchise = nullptr;
    TfcLink *SetSOM = nullptr, *SetOVU = nullptr, *SetBypass = nullptr;
    TfcButton* bGenerate = nullptr;
    TfcButton* bCancel = nullptr;

    // Shows the options (Lesson Paid cleared while Lesson Charge is set).
    void SetOptions(TCashFlowOptions values);
    // The item index a combo shows.
    int ComboIndex(int option) const;
    // Sets the combo of an option to an item as a choice of the user would.
    void ChooseItem(int option, int index);
    void SetSOMClick(TObject* sender);
    void SetOVUClick(TObject* sender);
    void SetBypassClick(TObject* sender);
    void bGenerateClick(TObject* sender);

    static constexpr TCashFlowOptions SchoolPreset{0, 1, 1, 1, 2, 0, 0, 1, 1};
    static constexpr TCashFlowOptions BypassPreset{0, 0, 0, 1, 1, 1, 0, 1, 2};

private:
    // The combo shows the item; its label is struck out for "No".
    void ShowItem(int option, int index);

    TCashFlowOptions& fOptions;
    // The item each combo shows: the combos hold no field, so their text is not the record of the choice.
    std::array<int, 9> fShown{};
    TClientDataSet* fValues = nullptr;
    TDataSource* fSource = nullptr;
};

// Reads the nine options from the settings (the defaults where a key is missing; the released fee and
// franchise options limited to 0 to 2; Lesson Paid cleared while Lesson Charge is set).
TCashFlowOptions ReadCashFlowOptions();
void WriteCashFlowOptions(const TCashFlowOptions& options);
