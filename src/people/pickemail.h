#pragma once
// The e-mail recipients picker ("Mailing list"): the pupil picker's list of names with their e-mail
// addresses beside the list of chosen recipients, which the user keeps as named mailing lists (one
// ".lst" file per list in the mailing-list folder).

#include <vector>

#include "people/pickpup.h"

class TAction;
class TActiveLabel;
class TfcLabel;
class TfcListBox;
class TfcRadio;
class TfcToolBtn;
class TMailList;

class TFPickEmail : public TFPickPUP {
public:
    // Pupil mode with the key preselected (empty: none); list is the caller's and is edited in place.
    TFPickEmail(TComponent* owner, TMailList* list, const AnsiString& pupSID);
    ~TFPickEmail() override;

    void InitPicker() override;
    void StoreChoice() override;
    void BindSource() override;

    AnsiString ReportFileName() override;
    AnsiString ReportName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    void RadioPupClick(TObject* sender);
    void RadioOvuClick(TObject* sender);
    void bEditEmailClick(TObject* sender);
    void IncAllClick(TObject* sender);
    void aInsExecute(TObject* sender);
    void aDelExecute(TObject* sender);
    void ExlAllClick(TObject* sender);
    void bAddClick(TObject* sender);
    void MailingList_SaveClick(TObject* sender);
    void MailingList_NewClick(TObject* sender);
    void MailingList_DupClick(TObject* sender);
    void MailingList_DelClick(TObject* sender);
    // Loads the saved list of that name (as the drop-down's items do).
    void BtnMailListsMenuItemClick(const AnsiString& name);
    // The names of the saved lists, without ".lst"; saves the current list as "Default" when there is none.
    void MailListNames(TStrings& names);
    void BtnOKClickEmail(TObject* sender);
    void GridDblClickEmail(TObject* sender);

    TfcRadio* RadioPup = nullptr;
    TfcRadio* RadioOvu = nullptr;
    TActiveLabel* bEditEmail = nullptr;
    TfcToolBtn* IncAll = nullptr;
    TfcToolBtn* IncOne = nullptr;
    TfcToolBtn* ExlOne = nullptr;
    TfcToolBtn* ExlAll = nullptr;
    TActiveLabel* BtnMailLists = nullptr;
    TActiveLabel* bMailListFile = nullptr;
    TfcButton* bMailListSave = nullptr;
    TfcButton* bAdd = nullptr;
    TfcListBox* MList = nullptr;
    TfcToolBtn* PrintBtn2 = nullptr;
    TfcToolBtn* HtmlBtn2 = nullptr;
    TfcToolBtn* ExportMsWord2 = nullptr;
    TfcToolBtn* ExportMsExcel2 = nullptr;
    TfcLabel* fcHelp1 = nullptr;
    TAction* aIns = nullptr;
    TAction* aDel = nullptr;
    TAction* aMailListSave = nullptr;

    TMailList* MailList = nullptr;
    bool ListOutput = false;
    bool ListModified() const { return fListModified; }
    AnsiString ChosenAddress;

private:
    void Build();
    // Asks for the current row's address and stores it in the person's record; false when cancelled.
    bool EditEmail();
    // Adds the address (nothing for an empty one) and selects its entry; marks the list changed only
    // when the entry is new.
    void Include(const AnsiString& address);
    // Saves under "Default" (numbered when taken) unless the list has a name already.
    void SaveList();
    // New and Duplicate: a new list file of a typed name; false when cancelled or refused.
    bool SaveUnderNewName(bool clear);
    void SetListModified(bool on);
    void ListChanged();
    void ShowListName();
    AnsiString RowEmail() const;
    TField* fEmail = nullptr;
    bool fListModified = false;
    // The list names the drop-down shows, in its order: a chosen item is found by its place.
    std::vector<AnsiString> fShownListNames;
};

// Runs the picker; true when the user confirmed a list, which the caller's list then holds.
bool PickEmailRecipients(TMailList& list, const AnsiString& pupSID);

// Whether a typed mailing-list name can be a file name of the mailing-list folder: a plain name without
// folder separators, "..", characters that file names may not hold, or control characters. why takes the
// reason of a refusal.
bool ValidMailListName(const AnsiString& name, AnsiString& why);
