// Field factories and field labels.

#include "data/dat_factories.h"

#include <algorithm>
#include <memory>

#include "engine/access/vantor_table.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/sysutils.h"

namespace {

// The registration every factory ends with: kind, name and label, component name, place, attachment,
// field definition and the dataset's label width.
template <class F> F* Register(F* field, TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                               const AnsiString& label, TFieldType defType, int defSize) {
    field->SetFieldKind(kind);
    field->SetFieldName(name);
    field->SetDisplayLabel(label);
    field->SetName(dataSet->Name() + "_" + name);
    // FieldCount is read before the field is attached on the next line, so it does not count the
    // field itself: with three fields present the index given is 3.
    field->SetIndex(dataSet->FieldCount());
    field->SetDataSet(dataSet);
    // Only stored fields get a definition. Calculated and lookup fields, and fields of other
    // dataset classes, are registered without one.
    if (kind == fkData) {
        if (auto* table = dynamic_cast<TVANTORTable*>(dataSet))
            table->FieldDefs().Add(name, defType, defSize, false);
        else if (dynamic_cast<TClientDataSet*>(dataSet))
            dataSet->FieldDefs().Add(name, defType, defSize, false);
    }
    AnsiString shown = label;
    // A bracketed prefix does not count towards the width: "[Address] City" is measured as "City".
    // Without a closing bracket nothing is left to measure, and the width comes out as 4.
    if (!label.empty() && label[0] == '[') {
        const auto close = label.find(']');
        shown = close == AnsiString::npos ? AnsiString() : Trim(label.substr(close + 1));
    }
    // One leading blank is not counted either, so " City" and "City" both give 4 + 4 = 8.
    const int width = int(shown.size()) - (!label.empty() && label[0] == ' ' ? 1 : 0) + 4;
    // The Tag is a running maximum over the fields registered so far. A larger number put there
    // for another purpose would stay and be taken for the label width.
    dataSet->SetTag(std::max<std::intptr_t>(dataSet->Tag(), width));
    return field;
}

// Makes the dataset the owner of the field, so the dataset frees it and the factories can hand out
// plain pointers. The field joins the dataset's field list later, in Register.
template <class F> F* Make(TDataSet* dataSet) {
    return new F(dataSet);
}

// A number field with its range and display width.
template <class F>
F* Ranged(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label, Integer minValue,
          Integer maxValue, int width, TFieldType defType) {
    auto* field = Make<F>(dataSet);
    field->SetMinValue(minValue);
    field->SetMaxValue(maxValue);
    field->SetDisplayWidth(width);
    return Register(field, kind, dataSet, name, label, defType, 0);
}

// An enumeration or flags field with its items.
template <class F>
F* Listed(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label, const TStrings& items) {
    auto* field = Make<F>(dataSet);
    // WItems copies the texts, so the caller's list may be freed afterwards. It also sets the
    // display width to the longest item, which is why no width is set here.
    field->WItems(items);
    return Register(field, kind, dataSet, name, label, ftSmallint, 0);
}

// Measures the maximum alone; the minimum and its sign add nothing. 9999 needs five characters
// with its separator, and a maximum of 0 is measured as the largest 32-bit integer, 13 characters.
int NumberWidth(Integer maxValue) {
    return int(FormatNumber(maxValue == 0 ? 2147483647 : maxValue).size());
}

// The same idea for money: the maximum is measured as ValToMoney writes it, and 0 stands for an
// amount just below three thousand million.
int MoneyWidth(Integer maxValue) {
    return int((maxValue == 0 ? ValToMoney(2999999999.99) : ValToMoney(double(maxValue))).size());
}

// "New;Open;Closed" becomes a list with New at 0, Open at 1 and Closed at 2. The caller owns the
// list.
std::unique_ptr<TStringList> ItemsOf(const AnsiString& items) {
    auto list = std::make_unique<TStringList>();
    StrToList(*list, ";", items);
    return list;
}

} // namespace

TStringField* New_TStringField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                               int size) {
    auto* field = Make<TStringField>(dataSet);
    // The size goes to the field here and to its definition through Register; the two must agree
    // for a table created from the definitions to fit the field.
    field->SetSize(size);
    return Register(field, kind, dataSet, name, label, ftString, size);
}

// The column behind this field is text of the given size, not picture data. The two companion
// fields are passed as pointers, so a caller that links them has to create them first.
TImageField* New_TImageField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             int size, TField* fileNameField, TField* imgStampField, const AnsiString& prefix) {
    auto* field = Make<TImageField>(dataSet);
    field->SetSize(size);
    field->WFileNameField(fileNameField);
    field->WImgStampField(imgStampField);
    field->Prefix = prefix;
    return Register(field, kind, dataSet, name, label, ftString, size);
}

TMemoField* New_TMemoField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           int size) {
    // Changed ahead of both uses, so that the field and its definition get the same 0. Other
    // datasets keep the size they were given.
    if (dynamic_cast<TVANTORTable*>(dataSet)) size = 0;
    auto* field = Make<TMemoField>(dataSet);
    field->SetSize(size);
    return Register(field, kind, dataSet, name, label, ftMemo, size);
}

TBlobField* New_TBlobField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label) {
    auto* field = Make<TBlobField>(dataSet);
    field->SetSize(0);
    return Register(field, kind, dataSet, name, label, ftBlob, 0);
}

TGraphicField* New_TGraphicField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label) {
    auto* field = Make<TGraphicField>(dataSet);
    field->SetSize(0);
    return Register(field, kind, dataSet, name, label, ftGraphic, 0);
}

TPickField* New_TPickField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           int size, const AnsiString& defaultItems, const AnsiString& pickListName, bool learn) {
    GetPickItems(pickListName.empty() ? name : pickListName, defaultItems);
    auto* field = Make<TPickField>(dataSet);
    field->SetSize(size);
    field->AllowLearn = learn;
    // Stored as it came, not as resolved above: an empty name stays empty in the field, and the
    // field's own name has to be used in its place.
    field->PickListName = pickListName;
    return Register(field, kind, dataSet, name, label, ftString, size);
}

// The position in the list is the stored value, so "Low;High" stores 0 and 1. Inserting or
// reordering items changes the meaning of rows already saved; new items belong at the end.
TEnumField* New_TEnumField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           const TStrings& items) {
    return Listed<TEnumField>(kind, dataSet, name, label, items);
}

TEnumField* New_TEnumField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           const AnsiString& items) {
    // The temporary list lives until this whole call has returned, which is enough because the
    // field keeps its own copy.
    return New_TEnumField(kind, dataSet, name, label, *ItemsOf(items));
}

// Item i belongs to bit i of the stored number: with "Red;Green;Blue" a value of 5 means Red and
// Blue. The number has 16 bits, so items after the sixteenth have no flag.
TFlagsField* New_TFlagsField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const TStrings& items) {
    return Listed<TFlagsField>(kind, dataSet, name, label, items);
}

TFlagsField* New_TFlagsField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const AnsiString& items) {
    return New_TFlagsField(kind, dataSet, name, label, *ItemsOf(items));
}

TAutoIncField* New_TAutoIncField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label) {
    return Register(Make<TAutoIncField>(dataSet), kind, dataSet, name, label, ftAutoInc, 0);
}

TIntegerField* New_TIntegerField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label, Integer minValue, Integer maxValue) {
    return Ranged<TIntegerField>(kind, dataSet, name, label, minValue, maxValue, NumberWidth(maxValue), ftInteger);
}

TSmallintField* New_TSmallintField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue) {
    return Ranged<TSmallintField>(kind, dataSet, name, label, minValue, maxValue, NumberWidth(maxValue), ftSmallint);
}

TColorField* New_TColorField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label) {
    return Register(Make<TColorField>(dataSet), kind, dataSet, name, label, ftInteger, 0);
}

TCurrencyField* New_TCurrencyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue) {
    return Ranged<TCurrencyField>(kind, dataSet, name, label, minValue, maxValue, MoneyWidth(maxValue), ftCurrency);
}

TSumMoneyField* New_TSumMoneyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue) {
    return Ranged<TSumMoneyField>(kind, dataSet, name, label, minValue, maxValue, MoneyWidth(maxValue), ftCurrency);
}

TBalanceMoneyField* New_TBalanceMoneyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                           const AnsiString& label) {
    auto* field = Make<TBalanceMoneyField>(dataSet);
    // The factory takes no range, so the width is the one used for a maximum of 0.
    field->SetDisplayWidth(MoneyWidth(0));
    return Register(field, kind, dataSet, name, label, ftCurrency, 0);
}

THMTimeField* New_THMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                               SmallInt minValue, SmallInt maxValue) {
    // Values are minutes, and five characters hold a time such as 23:59. Passing 0 for both limits
    // does not allow 0 alone: THMTimeField then takes the range as 0 to 1439, the minutes of one
    // day.
    return Ranged<THMTimeField>(kind, dataSet, name, label, minValue, maxValue, 5, ftSmallint);
}

TSumHMTimeField* New_TSumHMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                     const AnsiString& label) {
    // 32760 minutes are 546 hours, the last full hour that fits a SmallInt, and 546:00 takes six
    // characters.
    return Ranged<TSumHMTimeField>(kind, dataSet, name, label, 0, 32760, 6, ftSmallint);
}

TBalanceHMTimeField* New_TBalanceHMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                             const AnsiString& label) {
    // The range binds the value of a single record. The running balance is kept apart from it and
    // is not checked against these limits.
    return Ranged<TBalanceHMTimeField>(kind, dataSet, name, label, 0, 32760, 6, ftSmallint);
}

TBooleanField* New_TBooleanField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label, const AnsiString& displayValues) {
    auto* field = Make<TBooleanField>(dataSet);
    // The text for true comes first and the text for false after a semicolon, as in "Yes;No".
    field->SetDisplayValues(displayValues);
    return Register(field, kind, dataSet, name, label, ftBoolean, 0);
}

TDateExField* New_TDateField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const AnsiString& displayFormat) {
    auto* field = Make<TDateExField>(dataSet);
    field->SetEditMask(GetDateEditMask());
    // The settings are read once, when the field is made; a later change of the date format does
    // not reach a field that already exists.
    const AnsiString format = displayFormat.empty() ? FetchDateFormat(dfSmall) : displayFormat;
    // This format is for display only. For editing, TDateExField builds its text from the little
    // date format with a four-digit year.
    field->SetDisplayFormat(format);
    // The width is the length of the format text, so "dd.mm.yyyy" gives 10.
    field->SetDisplayWidth(int(format.size()));
    return Register(field, kind, dataSet, name, label, ftDate, 0);
}

TDateTimeField* New_TDateTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, const AnsiString& displayFormat) {
    auto* field = Make<TDateTimeField>(dataSet);
    // There is no fallback as for dates: an empty format is passed on as it is, with a display
    // width of 0.
    field->SetDisplayFormat(displayFormat);
    field->SetDisplayWidth(int(displayFormat.size()));
    return Register(field, kind, dataSet, name, label, ftDateTime, 0);
}

// The values of keyFields in the field's own dataset are searched in lookupKeyFields of
// lookupDataSet, and the row found supplies lookupResultField.
void SetLookupField(TDataSet* lookupDataSet, TField* field, const AnsiString& lookupKeyFields,
                    const AnsiString& keyFields, const AnsiString& lookupResultField) {
    // Only the field changes here. If it was registered as fkData, the definition added then
    // remains, so a field meant purely for lookup should be created with another kind.
    field->SetFieldKind(fkLookup);
    field->SetLookupDataSet(lookupDataSet);
    field->SetLookupKeyFields(lookupKeyFields);
    field->SetLookupResultField(lookupResultField);
    field->SetKeyFields(keyFields);
    field->SetLookup(true);
}

AnsiString LabelFromField(const AnsiString& fieldName) {
    AnsiString label;
    for (std::size_t i = 0; i < fieldName.size(); ++i) {
        // Each capital is taken by itself, so a run of them is split: "CustomerID" gives "Customer
        // I D". Digits and other characters pass unchanged, and an empty name gives an empty
        // label.
        if (i > 0 && fieldName[i] >= 'A' && fieldName[i] <= 'Z') label += ' ';
        label += fieldName[i];
    }
    return label;
}
