#pragma once
// The list editor: the user adds, renames, deletes, sorts and moves the items of a list.

#include "shell/dlg_base.h"

class TfcButton;
class TfcCheck;
class TMultiListBox;
class TStrings;

class TFEditStrings : public TFDlgBasePas1 {
public:
    TFEditStrings(TComponent* owner, int maxLength);

    TMultiListBox* LB = nullptr;
    TfcButton* BtnAdd = nullptr;
    TfcButton* BtnRename = nullptr;
    TfcButton* BtnDelete = nullptr;
    TfcButton* BtnSort = nullptr;
    TfcButton* BtnFirst = nullptr;
    TfcButton* BtnUp = nullptr;
    TfcButton* BtnDown = nullptr;
    TfcButton* BtnLast = nullptr;
    TfcCheck* cSorted = nullptr;

    void AddClick(TObject* sender);
    void RenameClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void SortClick(TObject* sender);
    // While "Always sorted" is on the list keeps itself sorted and cannot be reordered by hand.
    void SetAlwaysSorted(bool v);

private:
    // Asks for an item's text; empty when cancelled, left empty or already in the list (after a message).
    AnsiString AskItem(const AnsiString& caption, const AnsiString& start);
    int fMaxLength;
};

// Edits a copy of the lines; on OK the lines take the list's items. True on OK.
bool EditStrings(TStrings& lines, int maxLength);
// The same with the check box "Always sorted", set from and written back to sorted.
bool EditStrings(TStrings& lines, int maxLength, bool& sorted);
