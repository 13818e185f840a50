#pragma once
// The cash flow window: the cash flow table in a totalling grid with its running balance, sorted by date,
// instructor, pupil or kind, narrowed by filters from the column menus (saved as named filter files),
// searched by invoice number and record key, regenerated, and printed or exported. Go to and View open
// the invoice, expense, franchise payment or lesson behind a row.

#include <map>
#include <memory>

#include "money/cashflow_table.h"
#include "money/invfilter.h"
#include "shell/baseprint.h"

class TAction;
class TBitmap;
class TfcButton;
class TfcSumDbGrid;
class TGdbColumn;
class TMenuItem;
class TPanel;
class TPopupMenu;

class TFCashFlow : public TFBasePrint {
public:
    TFCashFlow(TComponent* owner, const TCashFlowOptions& options);
    ~TFCashFlow() override;

    TCashFlowOptions FlowOptions;
    std::unique_ptr<TCashFlowFilter> FlowFilter;
    // Whether a column's title stands for a condition in force; such a title shows FilterImg in place of
    // its title button (the invoice number's condition shows no mark).
    bool TitleFiltered(const TGdbColumn* column) const;
    std::unique_ptr<TBitmap> FilterImg;
    QCashFlow* FlowQuery = nullptr;

    TPanel* TopBar = nullptr;
    TfcSumDbGrid* Grid = nullptr;
    TfcButton *bFilterOff = nullptr, *bFilterON = nullptr, *bSort = nullptr, *bColumns = nullptr,
              *bRefresh = nullptr, *bGoto = nullptr, *bView = nullptr, *bChart = nullptr, *bExit = nullptr,
              *bHelp = nullptr;
    // Go to (Ctrl+G), View (Ctrl+V) and Refresh (F5).
    TAction *aGoto = nullptr, *aView = nullptr, *aRefresh = nullptr;
    TPopupMenu *popPeriod = nullptr, *popOVU = nullptr, *popPUP = nullptr, *popInvNumber = nullptr,
               *popPayKind = nullptr, *popDescription = nullptr, *PopSort = nullptr, *PopupColumns = nullptr,
               *popFilterButton = nullptr, *PopHelp = nullptr;

    TDataSet* Table() const;
    // The column of a field, or null.
    TGdbColumn* Column(const AnsiString& field) const;
    // "Reset" puts every column at its place and width; otherwise only the widths are set.
    void SetColumnLayout(bool reset);
    // Sorts by the index ("" the date order).
    void SortBy(const AnsiString& indexName);
    // Applies the filter's conditions; with ask, an empty result offers to clear all filters.
    void ApplyFilter();
    void ClearFilters();
    // Builds a new table over the same options, keeping the row and the filter.
    void Regenerate();
    // Opens what the current row came from: the invoice, expense, franchise payment or (view) lesson.
    void bGotoClick(bool view);
    // Searches a field for a prefix; false after "Invoice not found".
    bool SearchPrefix(const AnsiString& field, const AnsiString& text);
    // The balance text of the totals bar: income less expenses over the rows shown.
    AnsiString TotalBalanceText() const;

    // ---- Reports ----
    void ResetReport() override;
    bool PrepareReport(TPrintStrings& text) override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    // The text size of printed reports at which the width question is asked (null: the export setting).
    int ReportFontSize() const;
    int ReportFontSizeOverride = 0;

private:
    void BuildBar();
    void BuildGrid();
    void BuildMenus();
    void FillSavedFilters();
    void BindGrid();
    void ReadPosition();

    std::vector<TMenuItem*> fSavedItems;
    std::map<TMenuItem*, AnsiString> fSortIndex;
    AnsiString fLastInvSearch, fLastSidSearch, fLastInvFilter;
};

// The generation dialog, then (after "Generate") the window, not modal.
void ShowCashFlow();
