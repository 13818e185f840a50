// Filter texts of the list windows: conditions one per line, the filter edits that change them, and the
// date and period conditions of each database type.

#include "data/filt.h"

#include <cctype>

#include "data/dat.h"
#include "face/fcedit.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_input.h"

namespace {

constexpr const char* kJoin = " AND ";

// The cast is needed because std::isalnum has undefined behaviour for negative values, which a
// plain char can hold for accented letters.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsOperatorChar(char c) {
    return c == '=' || c == '<' || c == '>';
}

// Whether the text from position `from` is a condition on the field: the name (letter case ignored)
// directly followed by an operator, so that PoCo does not stand for PoCoPk.
bool IsConditionOn(const AnsiString& line, std::size_t from, const AnsiString& field) {
    // The length test guarantees that a character follows the name, so the read of the operator
    // position below stays inside the line. An empty field name matches nothing.
    if (field.empty() || line.size() <= from + field.size()) return false;
    if (!SameText(line.substr(from, field.size()), field)) return false;
    return IsOperatorChar(line[from + field.size()]);
}

// Doubling inner quotes keeps the value one SQL literal: O'Brien becomes 'O''Brien'. Unquote
// reverses both steps.
AnsiString Quote(const AnsiString& value) {
    return "'" + StringReplace(value, "'", "''", rfReplaceAll) + "'";
}

// A quoted value: the enclosing quotes removed and inner quotes un-doubled; any other text as it is.
AnsiString Unquote(const AnsiString& value) {
    // A lone quote character is both front and back of its text, so the length test keeps it from
    // being taken for an enclosing pair.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return StringReplace(value.substr(1, value.size() - 2), "''", "'", rfReplaceAll);
    return value;
}

// The operator of a condition written by this unit: right after the leading field name. Answers its
// position and length; false when the line does not start with a name and an operator.
bool OperatorAfterName(const AnsiString& line, std::size_t& at, std::size_t& length) {
    // Reading from the name keeps operators inside a value out of play: for Name='a<>b' the scan
    // stops at position 4 with length 1, where a search of the whole line would find the "<>"
    // first.
    std::size_t i = 0;
    while (i < line.size() && IsNameChar(line[i]))
        ++i;
    if (i == 0 || i >= line.size() || !IsOperatorChar(line[i])) return false;
    at = i;
    const AnsiString two = line.substr(i, 2);
    length = two == "<>" || two == ">=" || two == "<=" ? 2 : 1;
    return true;
}

// The operator anywhere in the line, the first found of "<>", ">=", "<=", then "=", ">", "<".
bool OperatorAnywhere(const AnsiString& line, std::size_t& at, std::size_t& length) {
    // The two-character operators are tried first, since a search for "=" would also hit the
    // second half of ">=" and leave the wrong position and length.
    for (const char* op : {"<>", ">=", "<="}) {
        at = line.find(op);
        if (at != AnsiString::npos) {
            length = 2;
            return true;
        }
    }
    for (const char* op : {"=", ">", "<"}) {
        at = line.find(op);
        if (at != AnsiString::npos) {
            length = 1;
            return true;
        }
    }
    return false;
}

// Types 1 and 2 must be written in the form DeformatPeriodFilter parses again: DateToStr pairs
// with TryStrToDate, DateToISO with ISOtoDate.
AnsiString DateText(int dbType, TDateTime date) {
    switch (dbType) {
    case 1:
        return DateToStr(date);
    case 2:
        return DateToISO(date);
    default:
        return AnsiString();
    }
}

// A null field gives type 0, which the date builders treat as unknown and answer with an empty
// text.
int DbTypeOf(TField* field) {
    return field ? Dat::GetTbType(field->DataSet()) : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------- TFilterParam

TFilterParam::TFilterParam(TDataSet* dataSet) : fDataSet(dataSet) {
    // Without a dataset the list starts empty, and Epilogue later leaves without applying
    // anything.
    if (dataSet) WFilter(dataSet->Filter());
}

// Splits in one pass. For "A=1 AND B=2" the join is found at position 3, "A=1" is added, and start
// moves to 8, where "B=2" begins. The comparison is case-sensitive, which is what keeps the
// lower-case " and " of a period inside its line.
void TFilterParam::WFilter(const AnsiString& text) {
    Clear();
    const AnsiString join = kJoin;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled inner quote flips the flag twice and so leaves it unchanged. After an
        // unmatched quote the rest of the text stays one line.
        if (text[i] == '\'') quoted = !quoted;
        if (!quoted && text.compare(i, join.size(), join) == 0) {
            Add(text.substr(start, i - start));
            // Stops on the last character of the join, because the loop's own increment takes the
            // final step.
            i += join.size() - 1;
            start = i + 1;
        }
    }
    // The last condition has no join after it and is added here; an empty text adds no line.
    if (start < text.size()) Add(text.substr(start));
}

AnsiString TFilterParam::RFilter() const {
    AnsiString text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) text += kJoin;
        text += Strings(i);
    }
    return text;
}

// Only the start of a line is compared, so a condition that opens with a parenthesis is not found
// here; RemoveOR looks for those. Put and Remove act on this first match alone.
int TFilterParam::FindField(const AnsiString& field) const {
    for (int i = 0; i < Count(); ++i)
        if (IsConditionOn(Strings(i), 0, field)) return i;
    return -1;
}

AnsiString TFilterParam::GetParam(int index) const {
    // FindField's -1 ends here, which lets the overload by field name pass its result on
    // unchecked.
    if (index < 0 || index >= Count()) return AnsiString();
    const AnsiString line = Strings(index);
    // A period keeps its field names and operators, because DeformatPeriodFilter locates the two
    // dates by ">=" and "<=".
    if (filt::IsPeriod(line)) return StringReplace(line, "'", "", rfReplaceAll);
    std::size_t at = 0, length = 0;
    // The search of the whole line is the fallback for lines that do not begin with a name and
    // operator, such as "Name = 'x'" with a space before the sign.
    if (!OperatorAfterName(line, at, length) && !OperatorAnywhere(line, at, length)) return AnsiString();
    return Unquote(Trim(line.substr(at + length)));
}

AnsiString TFilterParam::GetParam(const AnsiString& field) const {
    return GetParam(FindField(field));
}

void TFilterParam::Remove(const AnsiString& field) {
    const int index = FindField(field);
    if (index >= 0) Delete(index);
}

void TFilterParam::RemoveOR(const AnsiString& field) {
    for (int i = 0; i < Count(); ++i) {
        // Position 1 skips one leading character, so "(City='A' or City='B')" counts as a
        // condition on City. The method returns right after deleting, so the shifted indexes are
        // not used.
        if (IsConditionOn(Strings(i), 1, field)) {
            Delete(i);
            return;
        }
    }
}

// Replacing in place keeps the order of the other conditions and avoids a second line for a field
// FindField can already see.
void TFilterParam::Put(const AnsiString& field, const AnsiString& condition) {
    const int index = FindField(field);
    if (index >= 0)
        SetStrings(index, condition);
    else
        Add(condition);
}

// Integers are written without quotes, as in Kind=3; the text overload below quotes its value.
void TFilterParam::Append(const AnsiString& field, const AnsiString& op, int value) {
    Put(field, Format("%s%s%d", {field, op, value}));
}

void TFilterParam::Append(const AnsiString& field, const AnsiString& op, const AnsiString& value) {
    Put(field, field + op + Quote(value));
}

void TFilterParam::Append(const AnsiString& field, const TPeriod& period) {
    Put(field, filt::FormatPeriodFilter(fDataSet ? Dat::GetTbType(fDataSet) : 0, field, period));
}

void TFilterParam::AppendOR(const AnsiString& field, const AnsiString& condition) {
    Put(field, condition);
}

// Each filter edit ends here, after its overload has put a chosen condition into the lines. The
// code is passed by reference because a refusal by the dataset has to reach the caller.
void TFilterParam::Epilogue(const AnsiString& field, int& code) {
    if (code == fcCancelled || !fDataSet) return;
    // The line must go before RFilter is built, or the cleared condition would be sent to the
    // dataset again.
    if (code == fcClear) Remove(field);
    try {
        fDataSet->SetFilter(RFilter());
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        // Recovery may throw as well, for instance while the dataset reacts to the change. That
        // second error is dropped, since the first was already shown, and the code still becomes
        // fcRefused.
        try {
            fDataSet->SetFiltered(false);
            fDataSet->SetFilter(AnsiString());
            fDataSet->SetOnFilterRecord(nullptr);
        } catch (const std::exception&) {
        }
        code = fcRefused;
    }
}

// Only a chosen value changes the lines here. Clearing and cancelling are left to the common
// overload, which receives the same code.
void TFilterParam::Epilogue(const AnsiString& field, const AnsiString& op, int& code, int value) {
    if (code == fcChosen) Append(field, op, value);
    Epilogue(field, code);
}

void TFilterParam::Epilogue(const AnsiString& field, const AnsiString& op, int& code, const AnsiString& value) {
    if (code == fcChosen) Append(field, op, value);
    Epilogue(field, code);
}

void TFilterParam::Epilogue(const AnsiString& field, const TPeriod& period, int& code) {
    if (code == fcChosen) Append(field, period);
    Epilogue(field, code);
}

void TFilterParam::EpilogueOR(const AnsiString& field, const AnsiString& condition, int& code) {
    if (code == fcChosen) AppendOR(field, condition);
    // Clearing drops both forms: the parenthesised alternative here, and a plain condition on the
    // field through Remove in the common overload.
    if (code == fcClear) RemoveOR(field);
    Epilogue(field, code);
}

// Without a condition the box is left as it is. "0" shows as No and any other value as Yes,
// matching the numbers SetAsBool writes.
void TFilterParam::HiliteAsBool(JEditEmptyText* box, const AnsiString& field) {
    const AnsiString value = GetParam(field);
    if (value.empty()) return;
    pkfi::SetDisplayBool(box, value != "0");
}

void TFilterParam::HiliteAsEnum(JEditEmptyText* box, const AnsiString& field, const TStrings& items) {
    const AnsiString value = GetParam(field);
    // A value that is not a number, or lies outside the list, is shown as its raw text. A field
    // without a condition gives an empty value, which empties the box.
    const int index = StrToIntDef(value, -1);
    pkfi::SetDisplayText(box, index >= 0 && index < items.Count() ? items.Strings(index) : value, fcChosen);
}

void TFilterParam::HiliteByValue(JEditEmptyText* box, const AnsiString& field) {
    pkfi::SetDisplayText(box, GetParam(field), fcChosen);
}

// Three outcomes: no condition sets an empty period, a readable one sets its dates, and a
// condition that is not a period or has unreadable dates puts the box in its error state.
void TFilterParam::HiliteAsPeriod(TfcEditPeriod* box, const AnsiString& field) {
    if (!box) return;
    const AnsiString value = GetParam(field);
    if (value.empty()) {
        box->WPeriod(TPeriod{NullDate, NullDate});
        return;
    }
    TPeriod period;
    if (filt::DeformatPeriodFilter(fDataSet ? Dat::GetTbType(fDataSet) : 0, value, period))
        box->WPeriod(period);
    else
        box->SetError();
}

// ---------------------------------------------------------------------------------------------- filt

namespace filt {

AnsiString FormatDateFilter(int dbType, const AnsiString& fieldName, TDateTime date, const AnsiString& op) {
    // The type is tested first because DateText answers an empty text for other types, which would
    // leave a comparison with ''.
    if (dbType != 1 && dbType != 2) return AnsiString();
    return Format("%s%s'%s'", {fieldName, op, DateText(dbType, date)});
}

AnsiString FormatDateFilter(TField* field, TDateTime date, const AnsiString& op) {
    return field ? FormatDateFilter(DbTypeOf(field), field->FieldName(), date, op) : AnsiString();
}

// Both bounds are inclusive. The conjunction has to stay in lower case, or WFilter would split the
// period into two lines when it reads the filter back.
AnsiString FormatPeriodFilter(int dbType, const AnsiString& fieldName, const TPeriod& period) {
    if (dbType != 1 && dbType != 2) return AnsiString();
    return Format("%s>='%s' and %s<='%s'",
                  {fieldName, DateText(dbType, period.Start), fieldName, DateText(dbType, period.End)});
}

AnsiString FormatPeriodFilter(TField* field, const TPeriod& period) {
    return field ? FormatPeriodFilter(DbTypeOf(field), field->FieldName(), period) : AnsiString();
}

bool IsPeriod(const AnsiString& text) {
    return text.find(" and ") != AnsiString::npos;
}

bool DeformatPeriodFilter(int dbType, const AnsiString& text, TPeriod& period) {
    if (!IsPeriod(text) || (dbType != 1 && dbType != 2)) return false;
    // Removing quotes here lets the method take both a raw condition line and the already unquoted
    // text from GetParam.
    const AnsiString plain = StringReplace(text, "'", "", rfReplaceAll);
    const AnsiString startText = Trim(GetBetween(plain, ">=", " and"));
    const AnsiString endText = Trim(GetAfter(plain, "<="));
    TDateTime start = 0, end = 0;
    const bool ok = dbType == 1 ? TryStrToDate(startText, start) && TryStrToDate(endText, end)
                                : ISOtoDate(startText, start) && ISOtoDate(endText, end);
    // The period is assigned only once both dates have parsed, so the caller's value is unchanged
    // when the answer is false.
    if (!ok) return false;
    period = TPeriod{start, end};
    return true;
}

// Uses fixed patterns, so type 1 is written day first with dots whatever form DateToStr gives in
// DateText. The result carries no quotes.
AnsiString FormatSQLDate(int dbType, TDateTime date) {
    switch (dbType) {
    case 1:
        return FormatDateTime("dd.mm.yyyy", date);
    case 2:
        return FormatDateTime("yyyy-mm-dd", date);
    default:
        return AnsiString();
    }
}

} // namespace filt

// ---------------------------------------------------------------------------------------------- TSaveFilter

TSaveFilter::TSaveFilter(TDataSet* dataSet)
    : fDataSet(dataSet), fFilter(dataSet->Filter()), fOnFilterRecord(dataSet->OnFilterRecord()),
      fFiltered(dataSet->Filtered()) {
    // The old state was already copied by the initialisers, which need a non-null dataset.
    // Filtering is switched off first, so the text and the handler are cleared on a dataset that
    // is no longer filtering.
    fDataSet->SetFiltered(false);
    fDataSet->SetFilter(AnsiString());
    fDataSet->SetOnFilterRecord(nullptr);
    Dat::Refresh(fDataSet);
}

TSaveFilter::~TSaveFilter() {
    // Text and handler go back before the switch, so filtering resumes with both in place.
    // Exceptions are caught because one leaving a destructor would end the program. The dataset
    // must outlive this object.
    try {
        fDataSet->SetFilter(fFilter);
        fDataSet->SetOnFilterRecord(fOnFilterRecord);
        fDataSet->SetFiltered(fFiltered);
        Dat::Refresh(fDataSet);
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------------------------------------- pkfi

namespace pkfi {

// The order of the items matters: the index returned is also the value, 0 for No and 1 for Yes.
int DropYesNoFilter(TControl* control) {
    TStringList items;
    items.Add("No");
    items.Add("Yes");
    return Popup(&items, control);
}

int DropFilter(const TStrings& items, TControl* control) {
    // Works on a copy, so the two extra entries do not end up in the caller's list.
    TStringList list;
    list.AddStrings(items);
    list.Add("-");
    list.Add("Clear this filter");
    const int chosen = Popup(&list, control);
    if (chosen < 0) return fcCancelled;
    // With three items the popup has five entries: 0 to 2 are returned as they are, while 3 (the
    // separator) and 4 give fcClear.
    return chosen >= items.Count() ? fcClear : chosen;
}

namespace {

// A drop-down choice of the items: the code, and the chosen index.
int Choose(JEditEmptyText* box, const TStrings& items, int& index) {
    // Index and code are kept apart because an item's index is not a result code: the second item
    // gives index 1 and the code fcChosen.
    index = DropFilter(items, box);
    return index < 0 ? index : fcChosen;
}

} // namespace

int SetByValue(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& op,
               const TStrings& items) {
    int index = -1;
    int code = Choose(box, items, index);
    // The list is read only for a real choice, as the index is negative after clearing or
    // cancelling.
    const AnsiString text = code == fcChosen ? items.Strings(index) : AnsiString();
    // The temporary object loads the dataset's present filter, so conditions on other fields
    // survive. Epilogue may turn the code into fcRefused, which is then what the caller gets.
    if (code != fcCancelled) TFilterParam(dataSet).Epilogue(field, op, code, text);
    SetDisplayText(box, text, code);
    return code;
}

int SetAsEnum(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& op,
              const TStrings& items) {
    int index = -1;
    int code = Choose(box, items, index);
    const AnsiString text = code == fcChosen ? items.Strings(index) : AnsiString();
    // The condition stores the index while the box shows the text: choosing the third item with
    // "=" filters on field=2. Reordering the items therefore changes what a filter means.
    if (code != fcCancelled) TFilterParam(dataSet).Epilogue(field, op, code, index);
    SetDisplayText(box, text, code);
    return code;
}

int SetAsBool(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field) {
    TStringList items;
    items.Add("No");
    items.Add("Yes");
    return SetAsEnum(box, dataSet, field, "=", items);
}

int SetStrVal(JEditEmptyText* box, TDataSet* dataSet, const AnsiString& field, const AnsiString& value) {
    // An empty text means no filter on the field, not a search for empty values.
    int code = value.empty() ? fcClear : fcChosen;
    TFilterParam(dataSet).Epilogue(field, "=", code, value);
    SetDisplayText(box, value, code);
    return code;
}

int SetPeriod(TfcEditPeriod* box, TDataSet* dataSet, const AnsiString& field) {
    if (!box) return fcCancelled;
    // The box supplies the period itself, so no popup is involved and an empty period stands for
    // clearing.
    int code = IsPeriodNull(box->Period()) ? fcClear : fcChosen;
    TFilterParam(dataSet).Epilogue(field, box->Period(), code);
    return code;
}

int SetPostCode(JEditEmptyText* box, AnsiString& postcode) {
    // No dataset is touched here. The postcode is emptied only on clearing, and the returned code
    // tells the caller whether to build or remove its condition.
    int code = InputFilterZip(postcode, box);
    // A window closed without OK or Cancel changes nothing either.
    if (code != fcChosen && code != fcClear) return fcCancelled;
    if (code == fcClear) postcode.clear();
    SetDisplayText(box, postcode, code);
    return code;
}

void SetDisplayBool(JEditEmptyText* box, bool value) {
    SetDisplayText(box, value ? "Yes" : "No", fcChosen);
}

void SetDisplayText(JEditEmptyText* box, Word flags, const TStrings& items) {
    if (!box) return;
    std::vector<AnsiString> names;
    for (int i = 0; i < items.Count(); ++i)
        names.push_back(items.Strings(i));
    // The joined names replace the box's text without the hint in front, unlike the overload
    // below.
    box->SetText(FlagsToString(flags, names, ","));
}

void SetDisplayText(JEditEmptyText* box, const AnsiString& text, int code) {
    if (!box || code == fcCancelled) return;
    if (code == fcClear || text.empty()) {
        box->SetText(AnsiString());
        return;
    }
    // With the hint "Paid = All" and the text "Yes" the box shows "Paid = Yes". With the text
    // "All" the result equals the hint, so the box is emptied.
    const AnsiString hint = box->EmptyTextLabel();
    const AnsiString shown = GetBefore(hint, '=') + "= " + text;
    box->SetText(shown == hint ? AnsiString() : shown);
}

} // namespace pkfi
