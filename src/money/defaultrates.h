#pragma once
// The default rates window: the two default lesson durations, the test duration and centre, the hourly
// rates by postcode for manual and automatic cars and the two discount lists, all kept in the common
// tables every diary of the installation shares. It prints and exports them, and the rates-publishing
// account sends them to the Switchboard. Closing it after a change tells the other computers to reload.

#include "shell/baseprint.h"

class TFolio;
class TfcButton;
class TfcDbEdit;
class TfcDbGrid;
class TfcDbStringCombo;
class TfcEdit;
class TfcLabel;
class TfcLink;
class TDbNavig;
class TClientDataSet;
class TDataSource;
class CTbCommon;
class TGdbColumn;

class TFDefaultRates : public TFBasePrint {
public:
    enum TPage { pgDuration, pgManual, pgAutomatic, pgDiscount };

    explicit TFDefaultRates(TComponent* owner);
    ~TFDefaultRates() override;

    void SetPage(int page);
    int Page() const;

    // The defaults row loaded again from the Defaults table, written nothing back.
    void LoadDefaults();
    // Posts the defaults row, then the manual, automatic, lesson and Pass Plus discount tables; false at
    // the first failure.
    bool SaveAll();
    // F5: every table read again and the defaults loaded.
    void aRefreshExecute();
    // Ctrl+N: a new row of the page's table (on the discount page the Pass Plus list when its grid has
    // the focus).
    void aNewExecute();
    // Ctrl+Z: the pending change of the page's table undone.
    void aUndoExecute();
    // An abandoned edit of a default: the stored values shown again.
    void eLsnDuration1EditAbort();
    // "Update Diary Exchange": administrators only, confirmed, everything saved, then the rate lists in
    // memory uploaded.
    void UpdateDiaryExClick();

    // The report.
    void ResetReport() override;
    bool PrepareReport(TPrintStrings& text) override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    TDlgBar* Head1 = nullptr;
    // The column of links at the right, beside every page: the help link first, then the maker's pages.
    TWinControl* InternalLinks = nullptr;
    TfcLink* HelpTopic = nullptr;
    TFolio* Folio1 = nullptr;
    TfcDbEdit* eLsnDuration1 = nullptr;
    TfcDbEdit* eLsnDuration2 = nullptr;
    TfcDbEdit* eTestDuration = nullptr;
    TfcDbStringCombo* eTestCentre = nullptr;
    TfcLink* EditTestCentres = nullptr;
    TfcButton* DefSave = nullptr;
    TfcButton* DefUndo = nullptr;
    TfcDbGrid* GridManu = nullptr;
    TfcDbGrid* GridAuto = nullptr;
    TfcDbGrid* GridDiscLesn = nullptr;
    TfcDbGrid* GridDiscPlus = nullptr;
    TfcEdit* SearchManu = nullptr;
    TfcEdit* SearchAuto = nullptr;
    TfcButton* ManuNavAdd = nullptr;
    TfcButton* AutoNavAdd = nullptr;
    TfcButton* DiscNavAdd = nullptr;
    TfcButton* PlusNavAdd = nullptr;
    TDbNavig* DefNavig = nullptr;
    TDbNavig* ManuNavig = nullptr;
    TDbNavig* AutoNavig = nullptr;
    TDbNavig* DiscNavig = nullptr;
    TDbNavig* PlusNavig = nullptr;
    TfcLink* UpdateDiaryEx = nullptr;
    TfcLabel* fcHelp1 = nullptr;
    TfcButton* CancelBtn = nullptr;
    TClientDataSet* TbInmemDef = nullptr;
    TDataSource* DsInmemDef = nullptr;

    // The sections the report holds; all off until the print options are confirmed.
    bool IncDuration = false;
    bool IncDiscount = false;
    bool IncManual = false;
    bool IncAuto = false;

private:
    void BuildDurationPage();
    TfcDbGrid* BuildRatesPage(int page, CTbCommon* table, const char* prefix, TfcEdit*& search, TfcButton*& add,
                              TDbNavig*& navig);
    TfcDbGrid* BuildDiscountGrid(int top, CTbCommon* table, const char* name, TfcButton*& add, TDbNavig*& navig);
    TDbNavig* Navigator(const char* prefix, int page, int left, int top, TDataSource* source);
    void Folio1AfterPageChange(int page);
    void TbInmemDefBeforeEdit();
    void TbInmemDefAfterPost();
    void Insert(CTbCommon* table, TfcDbGrid* grid);
    void GridColEnter(TfcDbGrid* grid, TfcEdit* search);
    void PrintDiscountList(TPrintStrings& text, char separator, TfcDbGrid* grid, const AnsiString& name);
    void PrintPostcodeRates(TPrintStrings& text, char separator, TfcDbGrid* grid, const AnsiString& name);
    // A duration of the defaults row as hours and minutes. The report prints the row, saved before every
    // report, rather than the values in memory, which are rebuilt only when the window closes.
    AnsiString Minutes(const char* field) const;
    // The stored defaults differ from the row's: the name of the first one that does, else empty.
    AnsiString StoredDefaultsDiffer();
    bool fLoading = false;
};

// The window on the page (0 durations, 1 manual rates, 2 automatic rates, 3 discount lists), run modally.
void EditDefaultRates(int page);
// Whether the default rates window is open on this computer.
bool IsDefaultRatesOpen();
