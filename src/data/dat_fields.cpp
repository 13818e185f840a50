// The custom field classes: colour, enumerations and flags, dates, minutes, and the totalling and balance
// fields.

#include "data/dat_fields.h"

#include <algorithm>
#include <cmath>

#include "data/dat.h"
#include "face/fcedit_value.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_numbers.h"
#include "platform/dataset/db_consts.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"

// ---------------------------------------------------------------------------------------------- colour

TColorField::TColorField(TComponent* owner) : TIntegerField(owner) {}

// ----------------------------------------------------------------------------------- enumerations and flags

JEnumBaseField::JEnumBaseField(TComponent* owner) : TSmallintField(owner) {
    SetAlignment(taLeftJustify);
}

JEnumField::JEnumField(TComponent* owner) : JEnumBaseField(owner) {}

JEnumField::~JEnumField() = default;

void JEnumField::WItems(const TStrings& items) {
    fItems->Assign(items);
    int width = 0;
    for (int i = 0; i < fItems->Count(); ++i)
        width = std::max(width, int(fItems->Strings(i).size()));
    SetDisplayWidth(width);
}

TEnumField::TEnumField(TComponent* owner) : JEnumField(owner) {
    MakeItems();
}

std::unique_ptr<TStrings> TEnumField::CreateItems() {
    return std::make_unique<TStringList>();
}

void TEnumField::GetText(AnsiString& text, bool) const {
    text.clear();
    const TDataSet* ds = DataSet();
    if (ds && ds->State() != dsInsert && ds->Bof() && ds->Eof()) return;
    const int index = AsInteger();
    if (index >= 0 && index < Items().Count()) text = Items().Strings(index);
}

void TEnumField::SetTextValue(const AnsiString& text) {
    // Only an item of the list is a value: any other text is refused (never stored as "no item"), so a
    // slip of the keys cannot wipe the value. An empty text is the empty item, or no item when the list
    // has none.
    const int index = Items().IndexOf(text);
    if (index < 0 && !text.empty())
        DatabaseErrorFmt("'%s' is not one of the values of the field '%s'", {text, DisplayName()});
    SetAsInteger(index);
}

TFlagsField::TFlagsField(TComponent* owner) : JEnumField(owner) {
    MakeItems();
}

TFlagsField::~TFlagsField() = default;

std::unique_ptr<TStrings> TFlagsField::CreateItems() {
    return std::make_unique<TStringList>();
}

bool TFlagsField::IsFlag(int index) const {
    if (index < 0 || index > 15) return false;
    return (Word(AsInteger()) >> index) & 1u;
}

AnsiString TFlagsField::FlagsString(const AnsiString& separator) const {
    std::vector<AnsiString> names;
    for (int i = 0; i < Items().Count(); ++i)
        names.push_back(Items().Strings(i));
    return FlagsToString(Word(AsInteger()), names, separator);
}

int TFlagsField::RFlagsCount() const {
    int count = 0;
    for (int i = 0; i < Items().Count() && i < 16; ++i)
        if (IsFlag(i)) ++count;
    return count;
}

TStrings* TFlagsField::RFlaggedList() {
    return GetFlaggedList(nullptr);
}

TStrings* TFlagsField::GetFlaggedList(TImageList* images) {
    FreeFlaggedList();
    fFlagged = std::make_unique<TStringList>();
    for (int i = 0; i < Items().Count() && i < 16; ++i) {
        if (!IsFlag(i)) continue;
        TBitmap* bitmap = nullptr;
        if (images && i < images->Count()) {
            fFlaggedBitmaps.push_back(std::make_unique<TBitmap>());
            bitmap = fFlaggedBitmaps.back().get();
            images->GetBitmap(i, bitmap);
        }
        fFlagged->AddObject(Items().Strings(i), bitmap);
    }
    return fFlagged.get();
}

void TFlagsField::FreeFlaggedList() {
    fFlagged.reset();
    fFlaggedBitmaps.clear();
}

void TFlagsField::GetText(AnsiString& text, bool) const {
    text = FlagsString(", ");
}

void TFlagsField::SetTextValue(const AnsiString& text) {
    // Whole items only: "C1" in the entry sets C1 and not C, whatever else the entry holds.
    std::vector<AnsiString> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        entries.push_back(Trim(text.substr(start, comma == AnsiString::npos ? AnsiString::npos : comma - start)));
        if (comma == AnsiString::npos) break;
        start = comma + 1;
    }
    Word bits = 0;
    for (int i = 0; i < Items().Count() && i < 16; ++i)
        for (const AnsiString& entry : entries)
            if (!entry.empty() && entry == Items().Strings(i)) {
                bits |= Word(1u << i);
                break;
            }
    SetAsInteger(SmallInt(bits));
}

// ------------------------------------------------------------------------------------------------- dates

TDateExField::TDateExField(TComponent* owner) : TDateField(owner) {}

void TDateExField::GetText(AnsiString& text, bool displayText) const {
    const TDateTime value = AsDateTime();
    if (value == 0 || value == -693594) {
        text.clear();
        return;
    }
    if (displayText) {
        TDateField::GetText(text, displayText);
        return;
    }
    // The text to edit fits the date box's mask: the little date format with a year of four digits, as
    // a typed date is read.
    AnsiString format = FetchDateFormat(dfLittle);
    const std::size_t y = format.find('y');
    if (y != AnsiString::npos) {
        const std::size_t end = format.find_first_not_of('y', y);
        format.replace(y, end == AnsiString::npos ? AnsiString::npos : end - y, "yyyy");
    }
    text = FormatDateTime(format, value);
}

void TDateExField::SetAsStringValue(const AnsiString& v) {
    // A typed date is read as the date edits read it (day, month and a year of four digits, a real day
    // in the calendar's range); a date in words ("1 Feb 2020") is taken too. An empty box empties the
    // date; anything else is refused with its reason and the value stays as it was.
    TValueRule rule = DefaultValueRule(vkDate, DisplayName());
    rule.AllowEmpty = true;
    TTypedValue value;
    AnsiString message;
    if (ReadTypedValue(v, rule, value, message)) {
        if (value.Empty)
            Clear();
        else
            SetAsDateTime(value.Date);
        return;
    }
    TDateTime date = 0;
    if (v.find(FormatSettings().DateSeparator) == AnsiString::npos && StringToDate(v, date)) {
        if (date < rule.Min.Trunc() || date >= rule.Max.Trunc() + 1) {
            TTypedValue outside;
            ReadTypedValue(TypedValueText(vkDate, Currency(static_cast<long long>(std::floor(date)))), rule, outside,
                           message);
        } else {
            SetAsDateTime(date);
            return;
        }
    }
    DatabaseError(message);
}

// ------------------------------------------------------------------------------------------------ minutes

THMTimeField::THMTimeField(TComponent* owner) : TSmallintField(owner) {
    SetMask();
    SetAlignment(taLeftJustify);
}

void THMTimeField::SetMask() {
    SetEditMask(GetTimeEditMask());
}

void THMTimeField::GetText(AnsiString& text, bool) const {
    const int minutes = AsInteger();
    text = minutes == 0 ? AnsiString() : MinutesToHours(minutes);
}

void THMTimeField::SetTextValue(const AnsiString& text) {
    // What a user types is read as the time and duration edits read it: the digits in the hours of the
    // mask are the hours ("1 :30" is 1 h 30), the minutes are two digits below 60, and a text that is no
    // time or lies outside the field's range is refused with its reason; nothing is stored then.
    int low = SmallInt(MinValue());
    int high = SmallInt(MaxValue());
    if (low == 0 && high == 0) high = 1439;
    TValueRule rule = DefaultValueRule(low > 0 || high > 1439 ? vkDuration : vkHMTime, DisplayName());
    rule.Min = Currency(low);
    rule.Max = Currency(high);
    // An empty box is no time (0 shows as nothing) where 0 lies in the range.
    rule.AllowEmpty = low <= 0;
    TTypedValue value;
    AnsiString message;
    if (!ReadTypedValue(text, rule, value, message)) DatabaseError(message);
    SetAsInteger(value.Empty ? 0 : Integer(value.Number));
}

void THMTimeField::SetAsIntegerValue(Integer v) {
    int low = SmallInt(MinValue());
    int high = SmallInt(MaxValue());
    if (low == 0 && high == 0) high = 1439;
    if (v < low || v > high)
        DatabaseErrorFmt(_BadHMTimeRange, {MinutesToHours(v), DisplayName(), MinutesToHours(low), MinutesToHours(high)});
    const SmallInt value = SmallInt(v);
    SetData(&value);
}

void THMTimeField::SetAsLargeIntValue(Int64 v) {
    SetAsIntegerValue(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : Integer(v));
}

void THMTimeField::SetAsStringValue(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    Int64 n = 0;
    if (!TryStrToInt64(Trim(v), n)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
    SetAsLargeIntValue(n);
}

void THMTimeField::SetAsFloatValue(double v) {
    SetAsLargeIntValue(Int64(std::nearbyint(v)));
}

void THMTimeField::SetVarValue(const Variant& v) {
    SetAsLargeIntValue(v.AsInt64());
}

// ------------------------------------------------------------------------------------------------- totals

void TSumFieldParts::SetSumControl(TComponent* self, TControl* control) {
    if (fSumControl == control) return;
    if (fSumControl) fSumControl->RemoveFreeNotification(self);
    fSumControl = control;
    if (fSumControl) fSumControl->FreeNotification(self);
}

void TSumFieldParts::ForgetSumControl(TComponent* component) {
    if (component == fSumControl) fSumControl = nullptr;
}

void TSumFieldParts::ShowSum() {
    if (fSumControl) fSumControl->SetText(GetSumStr());
}

void TSumFieldParts::FinishSum(TField* self) {
    ShowSum();
    if (AfterSum) AfterSum(self);
}

TSumHMTimeField::TSumHMTimeField(TComponent* owner) : THMTimeField(owner) {}

void TSumHMTimeField::Notification(TComponent* component, TOperation operation) {
    THMTimeField::Notification(component, operation);
    if (operation == opRemove) ForgetSumControl(component);
}

void TSumHMTimeField::Accumulate() {
    AccumulateValue(AsInteger(), 0);
    if (OnSum) OnSum(this);
}

AnsiString TSumHMTimeField::GetSumStr() const {
    return MinutesToHours(fSum);
}

TSumMoneyField::TSumMoneyField(TComponent* owner) : TCurrencyField(owner) {}

void TSumMoneyField::Notification(TComponent* component, TOperation operation) {
    TCurrencyField::Notification(component, operation);
    if (operation == opRemove) ForgetSumControl(component);
}

void TSumMoneyField::Accumulate() {
    AccumulateValue(AsCurrency(), 0);
    if (OnSum) OnSum(this);
}

namespace {
// Money rounded to whole pennies, halves to the even penny, exactly.
::Currency ToPennies(::Currency value) {
    std::int64_t raw = value.Raw();
    std::int64_t pennies = raw / 100, rest = raw % 100;
    if (rest < 0) {
        rest += 100;
        --pennies;
    }
    if (rest > 50 || (rest == 50 && (pennies & 1))) ++pennies;
    return ::Currency::FromRaw(pennies * 100);
}
} // namespace

void TSumMoneyField::AccumulateValue(::Currency value, int) {
    // Each value is rounded to whole pennies before it joins the total.
    fSum += ToPennies(value);
}

AnsiString TSumMoneyField::GetSumStr() const {
    return ValToMoney(fSum);
}

// ------------------------------------------------------------------------------------------------ balances

namespace {
// The dataset's record number of the current record, 0 when it has none.
int CurrentRecNo(const TField* field) {
    const TDataSet* ds = field->DataSet();
    return ds ? ds->RecNo() : 0;
}
int CurrentRecordCount(const TField* field) {
    const TDataSet* ds = field->DataSet();
    return ds ? ds->RecordCount() : 0;
}
} // namespace

TBalanceHMTimeField::TBalanceHMTimeField(TComponent* owner) : TSumHMTimeField(owner) {}

void TBalanceHMTimeField::ClearSum() {
    TSumHMTimeField::ClearSum();
    fBalance = 0;
}

void TBalanceHMTimeField::DoBeforeSum() {
    fRecordCount = std::max(0, CurrentRecordCount(this));
    if (fRecordCount > fCapacity) {
        fCapacity = fRecordCount;
        fBalances.assign(std::size_t(fCapacity), 0);
    }
    TSumHMTimeField::DoBeforeSum();
}

void TBalanceHMTimeField::Accumulate() {
    AccumulateValue(AsInteger(), CurrentRecNo(this));
}

void TBalanceHMTimeField::AccumulateValue(Integer value, int recordNumber) {
    fSum += value;
    fBalance += value;
    if (OnBalance) OnBalance(this, fBalance);
    StoreBalance(recordNumber);
}

void TBalanceHMTimeField::StoreBalance(int recordNumber) {
    // Under a filter record numbers keep their places in the whole index and may pass the record count:
    // the array grows to hold them, so that no filtered record loses its balance.
    if (recordNumber < 1) return;
    if (recordNumber > fCapacity) {
        fCapacity = recordNumber;
        fBalances.resize(std::size_t(fCapacity), 0);
    }
    fRecordCount = std::max(fRecordCount, recordNumber);
    fBalances[std::size_t(recordNumber - 1)] = fBalance;
}

AnsiString TBalanceHMTimeField::GetBalanceText() const {
    const int recNo = CurrentRecNo(this);
    if (fRecordCount == 0 || recNo <= 0 || recNo > fRecordCount || recNo > fCapacity) return AnsiString();
    return MinutesToHours(fBalances[std::size_t(recNo - 1)]);
}

TBalanceMoneyField::TBalanceMoneyField(TComponent* owner) : TSumMoneyField(owner) {}

void TBalanceMoneyField::ClearSum() {
    TSumMoneyField::ClearSum();
    fBalance = ::Currency();
}

void TBalanceMoneyField::DoBeforeSum() {
    fRecordCount = std::max(0, CurrentRecordCount(this));
    if (fRecordCount > fCapacity) {
        fCapacity = fRecordCount;
        fBalances.assign(std::size_t(fCapacity), ::Currency());
    }
    TSumMoneyField::DoBeforeSum();
}

void TBalanceMoneyField::Accumulate() {
    if (LessField)
        AccumulateValue(AsCurrency(), LessField->AsCurrency(), CurrentRecNo(this));
    else
        AccumulateValue(AsCurrency(), CurrentRecNo(this));
}

void TBalanceMoneyField::AccumulateValue(::Currency value, int recordNumber) {
    AccumulateValue(value, ::Currency(), recordNumber);
}

void TBalanceMoneyField::AccumulateValue(::Currency value, ::Currency less, int recordNumber) {
    fSum += value;
    fBalance += value;
    fBalance -= less;
    if (OnBalance) OnBalance(this, fBalance);
    StoreBalance(recordNumber);
}

void TBalanceMoneyField::StoreBalance(int recordNumber) {
    // As for minutes: record numbers past the record count under a filter are kept too.
    if (recordNumber < 1) return;
    if (recordNumber > fCapacity) {
        fCapacity = recordNumber;
        fBalances.resize(std::size_t(fCapacity), ::Currency());
    }
    fRecordCount = std::max(fRecordCount, recordNumber);
    fBalances[std::size_t(recordNumber - 1)] = fBalance;
}

AnsiString TBalanceMoneyField::GetBalanceText() const {
    const int recNo = CurrentRecNo(this);
    if (fRecordCount == 0 || recNo <= 0 || recNo > fRecordCount || recNo > fCapacity) return AnsiString();
    return ValToMoney(fBalances[std::size_t(recNo - 1)]);
}
