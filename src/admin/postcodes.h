#pragma once
// The postcode table window ("Postcodes List"): the common postcode table listed and edited a row at a
// time, and merged with a whole postcode table, either a file chosen on this computer or the extended
// table downloaded from the maker's web site. A merge adds the postcodes the table does not hold yet and
// leaves every existing row as it is; it runs under semaphore 9 of the postcode table, so two computers
// never merge at once.

#include "foundation/fun.h"
#include "shell/dlg_base.h"
#include "shell/dlgbasedb.h"

class TAction;
class TCheckBox;
class TDataSource;
class TfcButton;
class TfcDbGrid;
class TfcEdit;
class TfcLabel;
class TImgLink;
class TOpenDialog;
class TProgressBar;
class TVANTORTable;

// The extended table's files and the sizes they have when complete; tests may replace the sizes.
extern const char* const PostcodesDatName; // "Postcodes27213.dat"
extern const char* const PostcodesIdxName; // "Postcodes27213.idx"
extern Int64 PostcodesDatSize;             // 3,922,256
extern Int64 PostcodesIdxSize;             // 6,586,880

// What the postcode dialog says when OK is clicked without a postcode.
extern const char* const PostcodeMissingText;

// The folder the extended table is downloaded into: "Postcodes\Download\" of the configuration folder.
AnsiString PostcodesDownloadFolder();

// The dialog of one postcode ("New Postcode").
class TFPostCodesNew : public TFDlgBasePasMenuHelp {
public:
    explicit TFPostCodesNew(TComponent* owner);

    // Refuses an empty postcode with PostcodeMissingText, else closes with OK.
    void BtnOKClick(TObject* sender);

    TfcEdit* ePostCode = nullptr;
    TfcEdit* eStreet = nullptr;
    TfcEdit* eTown = nullptr;
    TfcEdit* eCounty = nullptr;
    // The base's Cancel button.
    TfcButton* Cancel = nullptr;
};

class TFPostCodes : public TFDlgBaseDb {
public:
    TFPostCodes(TComponent* owner, const AnsiString& postcode);
    ~TFPostCodes() override;

    void NewRecord() override;
    void DeleteRecord() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    Byte AlphaFilterTest() override;

    void FormCloseQuery(TObject* sender, bool& canClose);
    void NavigBeforeAct(TObject* sender, bool& allow);
    void GridColEnter(TObject* sender);
    void EditPostcodeClick(TObject* sender);
    void MergeClick(TObject* sender);
    void CancelDownloadClick(TObject* sender);

    // Saves the dialog's postcode: a new row, or new county, town and street for a known postcode once
    // the user agrees to replace them.
    void SavePostcode(TFPostCodesNew& dialog);
    // Merges the table of the data and index files; a download first when the data file is empty. True
    // when rows were merged to the end.
    bool DownloadAndMerge(AnsiString dataFile, AnsiString indexFile);
    // Adds every postcode of ImportZip the table does not hold; false when cancelled or failed (the rows
    // added so far stay).
    bool MergeTable();
    void AddMergedRow(const AnsiString& postcode);
    void SetBusyUi(bool on);
    bool Busy() const;

    TfcDbGrid* Grid = nullptr;
    TfcEdit* Locator = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TfcButton* CancelDownload = nullptr;
    TfcLabel* WorkLab = nullptr;
    TfcButton* bExit = nullptr;
    TImgLink* Merge = nullptr;
    TCheckBox* UpdatePostCodes = nullptr;
    TImgLink* EditPostcode = nullptr;
    TAction* aEdit = nullptr;
    TOpenDialog* OpenDlg = nullptr;
    // The postcode table to merge, opened on the chosen or downloaded file.
    TVANTORTable* ImportZip = nullptr;
    bool Cancelled = false;

private:
    // Runs the dialog on its values; true when it closed with OK.
    bool RunDialog(TFPostCodesNew& dialog);
    // Downloads one file of the extended table with the bar and the cancel button.
    bool Download(const AnsiString& name, const AnsiString& file);
};

// Opens the window modally over the postcode table, on the postcode when one is given.
void ShowPostCodes(const AnsiString& postcode);
