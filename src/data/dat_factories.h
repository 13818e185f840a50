#pragma once
// Field factories: every table class defines its fields in code through these. Each factory creates the
// field on the dataset, sets the field's own attributes (size, range, display width, lists, formats) and
// registers it the same way: kind, name and label, a component name "<dataset>_<field>", its place after
// the fields made before it, and (for a data field of an engine table or a client dataset) the matching
// field definition, so that the table can later be created from its fields. The dataset's Tag ends up
// holding the widest label plus four, which record printing uses to align labels and values.

#include "data/dat_fields.h"

TStringField* New_TStringField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                               int size);
TImageField* New_TImageField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             int size, TField* fileNameField, TField* imgStampField, const AnsiString& prefix);
// On an engine table the size is forced to 0.
TMemoField* New_TMemoField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           int size);
TBlobField* New_TBlobField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label);
TGraphicField* New_TGraphicField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label);
// Loads the pick list (named pickListName, or after the field when that is empty) with its defaults first.
TPickField* New_TPickField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           int size, const AnsiString& defaultItems, const AnsiString& pickListName, bool learn);
TEnumField* New_TEnumField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           const TStrings& items);
// The items as one text split at ';'.
TEnumField* New_TEnumField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                           const AnsiString& items);
TFlagsField* New_TFlagsField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const TStrings& items);
TFlagsField* New_TFlagsField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const AnsiString& items);
TAutoIncField* New_TAutoIncField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label);
// The display width is that of the maximum written with thousand separators (of 2147483647 for 0).
TIntegerField* New_TIntegerField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label, Integer minValue, Integer maxValue);
TSmallintField* New_TSmallintField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue);
TColorField* New_TColorField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label);
// Range in whole money units; the display width is that of the maximum as money (of 2999999999.99 for 0).
TCurrencyField* New_TCurrencyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue);
TSumMoneyField* New_TSumMoneyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, Integer minValue, Integer maxValue);
TBalanceMoneyField* New_TBalanceMoneyField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                           const AnsiString& label);
THMTimeField* New_THMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                               SmallInt minValue, SmallInt maxValue);
// 0 to 32760 minutes.
TSumHMTimeField* New_TSumHMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                     const AnsiString& label);
TBalanceHMTimeField* New_TBalanceHMTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                             const AnsiString& label);
TBooleanField* New_TBooleanField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                 const AnsiString& label, const AnsiString& displayValues);
// A TDateExField with the date edit mask; an empty format takes the small date format of the settings.
TDateExField* New_TDateField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name, const AnsiString& label,
                             const AnsiString& displayFormat);
TDateTimeField* New_TDateTimeField(TFieldKind kind, TDataSet* dataSet, const AnsiString& name,
                                   const AnsiString& label, const AnsiString& displayFormat);

// Turns an existing field into a lookup field.
void SetLookupField(TDataSet* lookupDataSet, TField* field, const AnsiString& lookupKeyFields,
                    const AnsiString& keyFields, const AnsiString& lookupResultField);
// A blank before every capital A to Z that is not the first character: FirstName gives "First Name".
AnsiString LabelFromField(const AnsiString& fieldName);
