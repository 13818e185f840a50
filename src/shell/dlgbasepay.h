#pragma once
// The base of the payment lists (expenses, franchise fees): the period and filter strip over the payment
// table, the chart of the table's stored query, the scheduled tasks, the filter list and the payment
// methods.

#include "shell/dlgbasedbprint.h"

class IGrid;
class TField;
class TFFramePeriod;
class TAppendTable;

class TFDlgBasePay : public TFDlgBaseDbPrint {
public:
    TFDlgBasePay(TComponent* owner, int mode, TDataSource* source);
    ~TFDlgBasePay() override;

    // Gives the strip the payment table's dataset; derived windows call it once their fields are set.
    void AttachPeriodFrame();
    void NewRecord() override;
    void DeleteRecord() override;

    void ScheduledTasksClick(TObject* sender);
    void bChartClick(TObject* sender);
    void EditFilterListClick(TObject* sender);
    void EditPayMethodsClick(TObject* sender);

    TfcToolBtn* bChart = nullptr;
    TImgLink* EditFilterList = nullptr;
    TImgLink* ScheduledTasks = nullptr;
    TImgLink* EditPayMethods = nullptr;
    TFFramePeriod* FP = nullptr;

    // Set by the derived window: the payment table, its grid, the payment method field (may be none) and
    // the stored query file of the chart.
    TAppendTable* PayTable = nullptr;
    IGrid* PayGrid = nullptr;
    TField* PayMethodField = nullptr;
    AnsiString ChartQuery;
};
