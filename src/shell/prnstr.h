#pragma once
// The report text builder: report windows write their report as lines, each tagged with the export
// element that says how it is printed or exported (title, filter line, grid row, total ...). It also
// formats name/value lines of record listings, CSV pairs, memo blocks, sections and grids.

#include <functional>
#include <utility>
#include <vector>

#include "shell/prnexpo.h"

class TDataSet;
class TField;

// Converts a stored value of one of the data layer's own field classes (enumeration, flags, minutes of
// the day) into its text; answers false for any other field. The data layer fills it; while it is empty
// such values are printed as stored.
extern std::function<bool(TField* field, AnsiString& value)> OnFmtFieldValue;

class TPrintStrings : public TPrintStringsRead {
public:
    explicit TPrintStrings(TExpoGroup* group = nullptr) : Group(group) {}

    int rWrap() const { return Group ? Group->rWrap() : 80; }
    TExportBas* rExpos(int index) const { return Group ? Group->rExpos(index) : nullptr; }
    int AddIndexed(AnsiString text, int index) { return AddObject(std::move(text), rExpos(index)); }

    void AddLine(int width, int index);
    void AddWrapLine(int index);
    void AddLastLine(int index);
    void AddFilter(const AnsiString& text);
    int AddFilter(const AnsiString& name, const AnsiString& value, char separator);
    void AddParaHead(const AnsiString& text);
    int AddTabStr(const AnsiString& name, const AnsiString& value, char separator, int indent, int index);
    void AddMemo(const AnsiString& caption, TField* memo, char separator, int indent);
    void FmtField(TField* field, const AnsiString& value, char separator);
    // names: the field names to write, in their order; null writes every line.
    void FmtRecord(TDataSet* dataSet, const TStrings& lines, const TStrings* names, char separator);

    void InitGrid(TDataSet* dataSet) { GridDataSet = dataSet; }
    void AddTitle1(const AnsiString& text);
    void AddTitle2(const AnsiString& text) { AddIndexed(text, expoiGridTitle); }
    void StartGrid();
    void AddRow(const AnsiString& text) { AddIndexed(text, expoiGridText); }
    void FinishGrid();
    void AddTotal(const AnsiString& text) { AddIndexed(text, expoiGridTotal); }

    void AddFldVal(const AnsiString& caption, TDataSet* dataSet, const TStrings& lines);
    // One entry per record: its name=value lines.
    void AddFldValList(const AnsiString& caption, TDataSet* dataSet, const std::vector<const TStrings*>& list);

    TExpoGroup* Group;
    AnsiString LastSection;
    AnsiString Section;
    AnsiString GridRule;
    TDataSet* GridDataSet = nullptr;
    int LabelWidth = 0;
    bool ShowHidden = false;

private:
    void StartSection();
    void AppendLines(const AnsiString& value, int indent);
};
