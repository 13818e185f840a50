#pragma once
// What the two payment lists (expenses, franchise and rental) share: the totalling grid with its columns,
// the record key and the Exit button along the bottom, the green schedule rows and the grid report.

#include <initializer_list>

#include "platform/rtl/types.h"
#include "shell/dat_seam.h"

class TCanvas;
class TDataSource;
class TField;
class TFDlgBasePay;
class TfcButton;
class TfcDbText;
class TfcSumDbGrid;
class TGdbColumn;
class TPrintStrings;
class TAutoIDTable;

namespace paylist_parts {

// The payment table as the list base appends to it: a new row with a new record key.
class TPayTable : public TAppendTable {
public:
    explicit TPayTable(TAutoIDTable* table) : fTable(table) {}
    TDataSet* DataSet() const override;
    bool AppendNew(bool silent) override;

private:
    TAutoIDTable* fTable;
};

struct TPayColumn {
    const char* Field;
    const char* Title; // "first|second" for a title on two lines
    int Width;
};

// Sets the window's size and heading and fills its client area with an editable totalling grid.
TfcSumDbGrid* BuildPayList(TFDlgBasePay* window, const AnsiString& heading, TDataSource* source,
                           std::initializer_list<TPayColumn> columns);
// "Record ID:" over the current row's key, at the bottom left.
TfcDbText* BuildRecordID(TFDlgBasePay* window, TDataSource* source);
// "Exit" at the bottom right: saves and closes.
TfcButton* BuildExitButton(TFDlgBasePay* window);
// Rows a payment schedule made are painted green with dark red text.
void PaintScheduleRow(TField* scheduleName, TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell,
                      bool& handled);
// The first count columns of the grid as a report: the title row (two with twoTitles), one row per record
// of the grid's dataset in its filter and order, and the totals row.
void GridReport(TfcSumDbGrid* grid, TPrintStrings& text, char separator, int count, bool twoTitles,
                const AnsiString& rowFormat, const AnsiString& totalsFormat);

} // namespace paylist_parts
