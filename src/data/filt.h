#pragma once
// Filter texts of the list windows. A dataset's filter is a conjunction of conditions, one per line of a
// TFilterParam, each line beginning with its field's name; the filter text is the lines joined by
// " AND ". Period conditions keep their inner conjunction in lower case (" and ") so that they stay on one
// line. The small filter edit boxes of the list windows turn a choice into a condition through pkfi; filt
// builds the date and period conditions in the form each database type expects.
//
// Text values are written between single quotes with inner quotes doubled, and read back un-doubled, so
// a value such as O'Brien (or one that looks like a condition) stays one value.

#include "foundation/glob.h"
#include "platform/dataset/db.h"
#include "platform/rtl/classes.h"

class JEditEmptyText;
class TControl;
class TfcEditPeriod;

// Result codes of the filter edits.
constexpr int fcChosen = 0;     // the condition is added or replaced
constexpr int fcCancelled = -1; // nothing changes
constexpr int fcClear = -2;     // the condition is removed
constexpr int fcRefused = -3;   // the dataset refused the filter; its filter was switched off

class TFilterParam : public TStringList {
public:
    // Loads the dataset's current filter text.
    explicit TFilterParam(TDataSet* dataSet);

    TDataSet* DataSet() const { return fDataSet; }
    // Replaces the lines with the text split at " AND " (outside quoted values).
    void WFilter(const AnsiString& text);
    // The lines joined with " AND "; empty when there are none.
    AnsiString RFilter() const;
    // The first line that is a condition on the field: its name followed by an operator; -1 when none.
    int FindField(const AnsiString& field) const;
    // The value of a condition: a period condition whole, otherwise the text after the operator with the
    // enclosing quotes removed and inner quotes un-doubled. Empty for a field without a condition.
    AnsiString GetParam(int index) const;
    AnsiString GetParam(const AnsiString& field) const;
    void Remove(const AnsiString& field);
    // Deletes the first parenthesised alternative on the field.
    void RemoveOR(const AnsiString& field);
    // Replaces the field's condition in place, or adds one.
    void Append(const AnsiString& field, const AnsiString& op, int value);
    void Append(const AnsiString& field, const AnsiString& op, const AnsiString& value);
    void Append(const AnsiString& field, const TPeriod& period);
    // Replaces the field's condition by the alternative, or adds the alternative.
    void AppendOR(const AnsiString& field, const AnsiString& condition);

    // The common end of a filter edit: applies the code and sets the dataset's filter text; a refused
    // text shows its message, switches the dataset's filter off and sets the code to fcRefused.
    void Epilogue(const AnsiString& field, int& code);
    void Epilogue(const AnsiString& field, const AnsiString& op, int& code, int value);
    void Epilogue(const AnsiString& field, const AnsiString& op, int& code, const AnsiString& value);
    void Epilogue(const AnsiString& field, const TPeriod& period, int& code);
    void EpilogueOR(const AnsiString& field, const AnsiString& condition, int& code);

    // Show an existing condition in a filter edit box when a window opens.
    void HiliteAsBool(JEditEmptyText* box, const AnsiString& field);
    void HiliteAsEnum(JEditEmptyText* box, const AnsiString& field, const TStrings& items);
    void HiliteByValue(JEditEmptyText* box, const AnsiString& field);
    void HiliteAsPeriod(TfcEditPeriod* box, const AnsiString& field);

private:
    // Replaces the field's line, or adds the condition.
    void Put(const AnsiString& field, const AnsiString& condition);
    TDataSet* fDataSet;
};

namespace filt {

// "field op 'date'" with the date as the database type writes it; empty for an unknown type.
AnsiString FormatDateFilter(int dbType, const AnsiString& fieldName, TDateTime date, const AnsiString& op);
AnsiString FormatDateFilter(TField* field, TDateTime date, const AnsiString& op);
// "field>='start' and field<='end'"; empty for an unknown type.
AnsiString FormatPeriodFilter(int dbType, const AnsiString& fieldName, const TPeriod& period);
AnsiString FormatPeriodFilter(TField* field, const TPeriod& period);
// Reads a period condition back; false when the text is not one or its dates cannot be read.
bool DeformatPeriodFilter(int dbType, const AnsiString& text, TPeriod& period);
// The text holds " and ".
bool IsPeriod(const AnsiString& text);
// The date as SQL of the database type writes it; empty for an unknown type.
AnsiString FormatSQLDate(int dbType, TDateTime date);

} // namespace filt

// Switches a dataset's filter off for as long as it lives and puts it back.
class TSaveFilter {
public:
    explicit TSaveFilter(TDataSet* dataSet);
    ~TSaveFilter();
    TSaveFilter(const TSaveFilter&) = delete;
    TSaveFilter& operator=(const TSaveFilter&) = delete;

private:
    TDataSet* fDataSet;
    AnsiString fFilter;
    TFilterRecordEvent fOnFilterRecord;
    bool fFiltered;
};

namespace pkfi {

// "No" and "Yes" under the control: the chosen index, or -1.
int DropYesNoFilter(TControl* control);
// The items, "-" and "Clear this filter": an item's index, fcClear for the last two, fcCancelled.
int DropFilter(const TStrings& items, TControl* control);
// The chosen item's text becomes a text condition.
int SetByValue(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& op,
               const TStrings& items);
// The chosen item's index becomes an integer condition.
int SetAsEnum(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& op,
              const TStrings& items);
// "No" gives 0, "Yes" 1, with "=".
int SetAsBool(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field);
// field = value; an empty value clears the condition.
int SetStrVal(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& value);
// The box's period; an empty period clears the condition.
int SetPeriod(TfcEditPeriod* box, TDataSet* dataSet, const AnsiString& field);
// Asks for a postcode filter and shows it; the caller builds the condition.
int SetPostCode(JEditEmptyText* box, AnsiString& postcode);
void SetDisplayBool(JEditEmptyText* box, bool value);
// The names of the set bits joined by ",".
void SetDisplayText(JEditEmptyText* box, Word flags, const TStrings& items);
// The box's hint before its first "=", then "= " and the value; fcClear or an empty text empties it,
// fcCancelled leaves it.
void SetDisplayText(JEditEmptyText* box, const AnsiString& text, int code);

} // namespace pkfi
