#pragma once
// Data analysis: the chart window over the result of a stored query file (".sql" in the SQL folder),
// with the result listed on the page "Data" below the chart. A query may ask for a year (":Yr") and an instructor (":IID");
// its first three column aliases name the labels and the two series.

#include "money/chartform.h"

class TDataSource;
class TfcDbGrid;
class TVANTORQuery;
class TForm;
class TPanel;
class TModalForm;

class TFChartData : public TFChartForm {
public:
    explicit TFChartData(TComponent* owner);
    ~TFChartData() override;

    // The next alias of a column list ("... as Name,"), taken out of text so that the next call finds the
    // following one; empty when there is none.
    static AnsiString ParseQueryLabels(AnsiString& text);
    bool ChooseQueryFile();
    bool RunQueryFile(const AnsiString& fileName);

    TDataSource* DS = nullptr;
    TfcDbGrid* Grid = nullptr;
    TfcLink* bLoadSQL = nullptr;
    // The seventh page of the page menu: the query's rows and "Load Query"; the window opens on it.
    static constexpr int DataPage = 6;
    TPanel* LeafData = nullptr;
    void ShowLeaf(int page) override;
    TVANTORQuery* Query() const { return fQuery.get(); }
    // The small "Working - Please wait..." window, shown with the other windows disabled while a query runs.
    void ShowWorking();
    void HideWorking();
    TForm* Working = nullptr;

private:
    void LayOutColumns(const AnsiString& text, const AnsiString& a1, const AnsiString& a2, const AnsiString& a3);
    bool Fail();
    std::unique_ptr<TVANTORQuery> fQuery;
    TModalForm* fWorkingModal = nullptr;
};

// Writes the stored queries the program ships into the SQL folder where they are missing.
void InstallStoredQueries();
// The data analysis window over the query file; an empty name asks for one.
void ShowDataAnalysis(const AnsiString& queryFile);
