#pragma once
// The chart window: up to two value columns of a dataset drawn as bars or pies, one point per row, labelled
// by a third column, with the appearance settings, paging, chart view files, a picture file, the clipboard
// and the printer.

#include <array>
#include <utility>
#include <vector>

#include "platform/chart/chart.h"
#include "shell/basewincpp.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDataSet;
class TDlgBar;
class TfcDbEditScroll;
class TfcButton;
class TfcLink;
class TLabel;
class TPaintBox;
class TPanel;
class TControl;

class TFChartForm : public TFBaseWinCpp {
public:
    explicit TFChartForm(TComponent* owner);
    ~TFChartForm() override;

    // A chart column is written "field|title". Normalises one: "" becomes "|", a bare field name gets "|"
    // and itself as its title, and the "MthNum" column (a month number, never charted) becomes "|".
    static AnsiString NormaliseColumn(const AnsiString& column);
    bool Setup(const AnsiString& title, TDataSet* data, const AnsiString& series2, const AnsiString& series1,
               const AnsiString& labels);
    // Reads the points of both series from the dataset in the chosen kind; false (no series) when a column
    // is missing.
    bool BuildSeries(int kind);
    void UpdatePageInfo();
    void SaveView(const AnsiString& file);
    bool LoadView(const AnsiString& file);
    // The chart drawn as the window shows it.
    std::unique_ptr<TBitmap> Picture();

    TChartModel Model;
    TDataSet* Data = nullptr;
    AnsiString LabelsColumn, Series1Column, Series2Column;

    TDlgBar* Head1 = nullptr;
    TPaintBox* Chart = nullptr;
    TfcButton *TabBar = nullptr, *TabPie = nullptr;
    TCheckBox *MarkVisible = nullptr, *Legend = nullptr, *AxisVisible = nullptr;
    TComboBox *MarkStyle = nullptr, *GradientDirection = nullptr;
    TfcDbEditScroll* MaxPointsPerPage = nullptr;
    TButton *NavFirst = nullptr, *NavPrev = nullptr, *NavNext = nullptr, *NavLast = nullptr;
    TLabel* PageNums = nullptr;
    // The page menu and its pages of settings: Marks, Perspective, Colours, View, File and Help.
    TComboBox* LeafMenu1 = nullptr;
    std::vector<TPanel*> Leaves;
    // Each setting's control by the setting's name.
    std::vector<std::pair<AnsiString, TControl*>> SettingControls;
    std::array<TfcLink*, 2> MarkBackLinks{};
    // The mark background colours of series 1 and 2.
    std::array<TColor, 2> MarkBacks{TColor(0x00FFFFFF), TColor(0x00FFFFFF)};
    // Shows the page of settings (its index in the page menu).
    virtual void ShowLeaf(int page);
    TfcLink *SaveAs = nullptr, *CopyBitmap = nullptr, *bPrint = nullptr, *bSaveView = nullptr, *LoadViewLink = nullptr;

    // "Print": on OK of "Send to Printer?" the chart goes to the printer, or without one to a PDF file the
    // user names.
    void PrintClick();

protected:
    void Redraw();

private:
    void ShowSettings();
    void SettingChanged(const AnsiString& name);
    void ShowAngleBoxesState();
    std::unique_ptr<TBitmap> fShown;
    bool fShowing = false;
};

void ShowChart(const AnsiString& title, TDataSet* data, const AnsiString& labels, const AnsiString& series2,
               const AnsiString& series1);
