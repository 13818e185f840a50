/*
 * Turns records, memos and grids into report lines, each added with a pointer to its export
 * element, or with none where the line has no tag or there is no group. FmtRecord takes the stored
 * text of name=value lines, uses the data set's fields to choose the display form, and hands each
 * value to FmtField, which lays out sections and labels. Section and LastSection carry the section
 * state from one field to the next, so the order of the fields shapes the output. A grid needs
 * AddTitle1, StartGrid, the rows and FinishGrid in that order.
 */
#include "shell/prnstr.h"

#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

std::function<bool(TField* field, AnsiString& value)> OnFmtFieldValue;

namespace {

constexpr char Sub = 26; // a line break inside a stored value

AnsiString LastLine(const TStrings& s) { return s.Count() ? s.Strings(s.Count() - 1) : AnsiString(); }

// The medium display date of a stored date: an ISO date ("-" inside) or a day number; empty for none.
AnsiString DateValueText(const AnsiString& value) {
    TDateTime d = 0;
    if (value.find('-') != AnsiString::npos) {
        // Characters 0-3, 5-6 and 8-9 are year, month and day, as in "2026-12-05"; anything after
        // them is ignored. Year 1899 holds the zero date of TDateTime and prints as blank. A
        // negative number also lands here and comes out blank if shorter than ten characters.
        if (value.size() < 10 || value.compare(0, 4, "1899") == 0) return {};
        Word y = Word(StrToIntDef(value.substr(0, 4), 0)), m = Word(StrToIntDef(value.substr(5, 2), 0)),
             day = Word(StrToIntDef(value.substr(8, 2), 0));
        if (!TryEncodeDate(y, m, day, d)) return {};
    } else {
        double n = 0;
        if (!TryStrToFloat(value, n) || n == 0) return {};
        // Decoding and encoding again drops the time of day: 45000.75 becomes 45000.
        d = n;
        Word y, m, day;
        DecodeDate(d, y, m, day);
        if (!TryEncodeDate(y, m, day, d)) return {};
    }
    return FormatDateTime(FetchDateFormat(dfMedium), d);
}

} // namespace

// The width is raised to at least 1, so AddLastLine after a blank line, or in an empty report,
// asks for a rule one character wide.
void TPrintStrings::AddLine(int width, int index) { AddIndexed(MakeLine(std::max(1, width)), index); }
void TPrintStrings::AddWrapLine(int index) { AddLine(rWrap(), index); }
void TPrintStrings::AddLastLine(int index) { AddLine(int(LastLine(*this).size()), index); }
void TPrintStrings::AddFilter(const AnsiString& text) { AddIndexed(text, expoiFilter); }
void TPrintStrings::AddParaHead(const AnsiString& text) { AddIndexed(text, expoiParaHead); }

// Returns the length of the finished line, not its index as AddTabStr does. CSV lines are left out
// of the alignment to the wrap width.
int TPrintStrings::AddFilter(const AnsiString& name, const AnsiString& value, char separator) {
    int i = AddTabStr(name, value, separator, 0, expoiFilter);
    AnsiString line = Strings(i);
    if (separator != ',') {
        line = AlignString(line, rWrap(), jaLeft, separator);
        SetStrings(i, line);
    }
    return int(line.size());
}

int TPrintStrings::AddTabStr(const AnsiString& name, const AnsiString& value, char separator, int indent, int index) {
    AnsiString line;
    // CSV ignores indent and LabelWidth: the name Size with the value 5"x gives "Size:","5""x",
    // including the last comma. Otherwise the indent is taken off the label width, so values line
    // up at different indents: with LabelWidth 20 and indent 2 the label gets 18.
    if (separator == ',')
        // Quotes inside the name or value are doubled so that the pair stays one CSV field each side.
        line = "\"" + StringReplace(name, "\"", "\"\"", {rfReplaceAll}) + ":\",\"" +
               StringReplace(value, "\"", "\"\"", {rfReplaceAll}) + "\",";
    else
        line = Indent(indent) + AlignString(name + ":", LabelWidth - indent, jaLeft, separator) + " " + value;
    return AddIndexed(std::move(line), index);
}

void TPrintStrings::AddMemo(const AnsiString& caption, TField* memo, char, int indent) {
    if (!memo || memo->IsNull()) return;
    AddParaHead(caption.empty() ? memo->DisplayLabel() : caption);
    AppendIndentSL(*this, StrToMemo(memo->AsString(), rWrap()), indent);
    Add("");
}

void TPrintStrings::StartSection() {
    // A blank line sets the section apart, unless the report is empty or already ends in one.
    if (Count() > 0 && !LastLine(*this).empty()) Add("");
    AddParaHead(Section);
}

void TPrintStrings::AppendLines(const AnsiString& value, int indent) {
    AppendIndentSL(*this, StrToMemo(value, rWrap()), indent);
}

void TPrintStrings::FmtField(TField* field, const AnsiString& value, char separator) {
    AnsiString label = field->DisplayLabel();
    // A leading space in the display label marks a hidden field; it is written only with
    // ShowHidden, and without the space.
    if (!label.empty() && label[0] == ' ') {
        if (!ShowHidden) return;
        label.erase(0, 1);
    }
    if (field->DataType() == ftMemo || field->DataType() == ftFmtMemo) {
        // Section is set just for StartSection to print and cleared afterwards, so the next plain
        // field doesn't add a second blank line.
        Section = "[" + label + "]";
        StartSection();
        AppendLines(value, 2);
        Add("");
        Section.clear();
        return;
    }
    // A label such as "[Address] City" splits into the section "[Address]" and the label "City".
    // The heading is written only when the section differs from LastSection, so neighbouring
    // fields share one.
    if (auto close = label.find(']'); close != AnsiString::npos) {
        Section = label.substr(0, close + 1);
        if (Section != LastSection) StartSection();
        label = Trim(label.substr(close + 1));
        if (value.find(Sub) != AnsiString::npos)
            AppendLines(value, 2);
        else
            AddTabStr(label, value, separator, 2, expoiNone);
        LastSection = Section;
        return;
    }
    if (!Section.empty()) {
        Section.clear();
        Add("");
    }
    if (value.find(Sub) != AnsiString::npos) {
        Add("[" + label + "]");
        AppendLines(value, 2);
        Add("");
        Section.clear();
    } else
        AddTabStr(label, value, separator, 0, expoiNone);
}

void TPrintStrings::FmtRecord(TDataSet* dataSet, const TStrings& lines, const TStrings* names, char separator) {
    std::vector<AnsiString> selected;
    selected.reserve(static_cast<size_t>(lines.Count()));
    auto nameOf = [](const AnsiString& line) { return line.substr(0, line.find('=')); };
    // The names run in the outer loop, so they set the order; a name with no matching line is
    // skipped.
    if (names) {
        for (int n = 0; n < names->Count(); ++n)
            for (int i = 0; i < lines.Count(); ++i)
                if (nameOf(lines.Strings(i)) == names->Strings(n)) selected.push_back(lines.Strings(i));
    } else
        for (int i = 0; i < lines.Count(); ++i) selected.push_back(lines.Strings(i));

    for (AnsiString& line : selected) {
        auto eq = line.find('=');
        AnsiString value = eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
        // The selected copy is the name once its value is taken.
        if (eq != AnsiString::npos) line.erase(eq);
        const AnsiString& name = line;
        TField* field = dataSet ? dataSet->FindField(name) : nullptr;
        if (!field) continue;
        // The hook goes first; when it answers true, its text stands and the conversions below are
        // passed over.
        if (OnFmtFieldValue && OnFmtFieldValue(field, value)) {
        } else if (auto* b = dynamic_cast<TBooleanField*>(field)) {
            // DisplayValues "On;Off" prints "On" for a stored "1" and "Off" for anything else; a
            // missing half becomes "Yes" or "No".
            AnsiString dv = b->DisplayValues();
            auto semi = dv.find(';');
            AnsiString yes = semi == AnsiString::npos ? dv : dv.substr(0, semi);
            AnsiString no = semi == AnsiString::npos ? AnsiString() : dv.substr(semi + 1);
            value = value == "1" ? (yes.empty() ? "Yes" : yes) : (no.empty() ? "No" : no);
        } else if (dynamic_cast<TDateTimeField*>(field) && !dynamic_cast<TTimeField*>(field)) {
            value = DateValueText(value);
        } else if (dynamic_cast<TCurrencyField*>(field)) {
            value = StrToMoney(value);
        }
        FmtField(field, value, separator);
    }
}

void TPrintStrings::AddTitle1(const AnsiString& text) {
    AddIndexed(text, expoiGridTitle);
    // The grid's top and bottom rules take their width from this title; AddTitle2 leaves it alone.
    GridRule = MakeLine(std::max<int>(1, int(text.size())));
}

void TPrintStrings::StartGrid() {
    AddIndexed(GridRule, expoiGridLnTop);
    if (GridDataSet) {
        GridDataSet->DisableControls();
        GridDataSet->First();
    }
}

// Undoes the DisableControls of StartGrid, so GridDataSet must not change in between. The data set
// is left on its first record, not where it stood before.
void TPrintStrings::FinishGrid() {
    if (GridDataSet) {
        GridDataSet->First();
        GridDataSet->EnableControls();
    }
    AddIndexed(GridRule, expoiGridLnBtm);
}

void TPrintStrings::AddFldVal(const AnsiString& caption, TDataSet* dataSet, const TStrings& lines) {
    Add("[" + caption + "]");
    FmtRecord(dataSet, lines, nullptr, ' ');
    Add("");
}

void TPrintStrings::AddFldValList(const AnsiString& caption, TDataSet* dataSet,
                                  const std::vector<const TStrings*>& list) {
    int n = int(list.size());
    for (int i = 0; i < n; ++i) AddFldVal(Format("%s %d of %d", {caption, i + 1, n}), dataSet, *list[i]);
}
