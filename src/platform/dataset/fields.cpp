/*
 * Turns the raw bytes a dataset keeps for a column into typed values, and typed values back into
 * bytes. Several reads first look for a browse slot, where a flag byte tells whether there is a
 * value and the bytes follow it, and otherwise fall back on GetData. Writes are converted and
 * checked first, then stored in place where that is possible or handed to SetData. Numeric, date
 * and boolean conversions that a field class does not override end in an access error. Properties
 * that shape the record need a closed dataset, while those for display only notify an open one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dataset/db.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/format_settings.h"

namespace {

// A field buffer on the stack for fixed-size values, on the heap only for long texts.
class FieldBuffer {
public:
    // Zeroes the value's bytes and one more (a text's terminator), not the whole small buffer: a text
    // field's setter and reader fill or read no further.
    explicit FieldBuffer(int size) {
        // A size of 263 needs 264 bytes and still fits the small buffer; 264 needs 265 and goes to
        // the vector. A negative size counts as 0, so at least one byte is there to clear.
        const size_t used = static_cast<size_t>(std::max(size, 0)) + 1;
        if (used > sizeof fSmall) fLarge.resize(used);
        std::memset(Data(), 0, used);
    }
    // An empty fLarge is the sign that the small buffer is in use, so the resize must come before
    // the first call.
    void* Data() { return fLarge.empty() ? static_cast<void*>(fSmall) : fLarge.data(); }
    const char* Text() { return static_cast<const char*>(Data()); }

private:
    alignas(8) char fSmall[264];
    std::vector<char> fLarge;
};

// Money text in the current settings.
AnsiString MoneyText(double v) {
    return FloatToStrF(v, ffCurrency, 18, FormatSettings().CurrencyDecimals);
}

// The letter case tells whether there is a value: a null memo shows as (Memo), a filled one as
// (MEMO).
AnsiString ClassDesc(const char* name, bool isNull) {
    AnsiString s = AnsiString("(") + name + ")";
    return isNull ? s : AnsiUpperCase(s);
}

AnsiString IntText(Int64 v) {
    return std::to_string(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner) {}

// An open dataset is closed before the field leaves its list, since it was opened with this field
// in it. A dataset that is itself being destroyed is not closed from here. The kept list is
// searched last because the close can put this very field on it.
TField::~TField() {
    Destroying();
    if (fDataSet) {
        if (fDataSet->Active() && !fDataSet->ComponentState().Contains(csDestroying)) fDataSet->Close();
        fDataSet->fFields->Remove(this);
        // A field kept aside by the dataset's close is no longer one to take back.
        auto& kept = fDataSet->fKeptFields;
        if (!kept.empty()) kept.erase(std::remove(kept.begin(), kept.end(), this), kept.end());
        fDataSet = nullptr;
    }
}

// Both datasets are checked before either list is touched, so a refusal leaves the field where it
// was. Passing null detaches the field.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == fDataSet) return;
    if (fDataSet) fDataSet->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        dataSet->fFields->CheckFieldName(fFieldName);
    }
    if (fDataSet) fDataSet->fFields->Remove(this);
    if (dataSet) dataSet->fFields->Add(this);
    fDataSet = dataSet;
    // Offsets worked out for the old dataset's record do not fit the new one's, so they go back to
    // -1 and the browse mode to None.
    fBrowseOffset = -1;
    fBrowseRead = TBrowseRead::None;
    fStoreOffset = -1;
}

void TField::SetFieldName(const AnsiString& name) {
    if (fDataSet) {
        fDataSet->CheckInactive();
        // A change in letter case alone skips the check, because the list already holds this field
        // under that name: going from Name to NAME is allowed.
        if (AnsiCompareText(name, fFieldName) != 0) fDataSet->fFields->CheckFieldName(name);
    }
    fFieldName = name;
    Changed();
}

// A label equal to the field name is stored as empty, that is, as no label of its own.
void TField::SetDisplayLabel(const AnsiString& label) {
    AnsiString v = label == fFieldName ? AnsiString() : label;
    ChangeProperty(fDisplayLabel, v, true);
}

void TField::SetDisplayWidth(int w) {
    ChangeProperty(fDisplayWidth, w, true);
}

void TField::SetAlignment(TAlignment a) {
    ChangeProperty(fAlignment, a, false);
}

void TField::SetEditMask(const AnsiString& m) {
    fEditMask = m;
    PropertyChanged(false);
}

void TField::SetVisible(bool v) {
    ChangeProperty(fVisible, v, true);
}

void TField::SetReadOnly(bool v) {
    ChangeProperty(fReadOnly, v, true);
}

// The check runs before the assignment, so a refused size leaves the old one in place. Which sizes
// pass is up to the field class, which overrides CheckTypeSize.
void TField::SetSize(int size) {
    if (fDataSet) fDataSet->CheckInactive();
    CheckTypeSize(size);
    fSize = size;
    Changed();
}

// Types of fixed width keep size 0. A class with a real size must override this, or SetSize throws
// for any other value.
void TField::CheckTypeSize(int size) const {
    if (size != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == fFieldKind) return;
    if (fDataSet) fDataSet->CheckInactive();
    fFieldKind = kind;
    Changed();
}

// Passing false makes it a data field, whatever its kind was before.
void TField::SetLookup(bool lookup) {
    SetFieldKind(lookup ? fkLookup : fkData);
}

int TField::Index() const {
    return fDataSet ? fDataSet->fFields->IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
    if (!fDataSet) return;
    fDataSet->fFields->SetFieldIndex(this, index);
    PropertyChanged(true);
}

// Changed goes out in any case, the dataset's event only while it is open. SetIndex passes true
// because columns move, which sends deLayoutChange; SetEditMask passes false and sends
// deDataSetChange.
void TField::PropertyChanged(bool layoutAffected) {
    Changed();
    if (fDataSet && fDataSet->Active())
        fDataSet->Notify(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::DataChanged() {
    if (fDataSet) fDataSet->Notify(deFieldChange, reinterpret_cast<std::intptr_t>(this));
}

bool TField::IsIndexField() const {
    return fDataSet && fDataSet->GetIsIndexField(this);
}

// A field without a positive field number is refused first. In the dsSetKey state a search key is
// filled in and no record is edited, so fReadOnly and the dataset's own CanModify do not count
// there; what counts is that the field belongs to the index.
bool TField::CanModify() const {
    if (!fDataSet || fFieldNo <= 0) return false;
    if (fDataSet->State() != dsSetKey) return !fReadOnly && fDataSet->CanModify();
    return IsIndexField();
}

void TField::FocusControl() {
    if (!fDataSet) return;
    // The receiver gets the address of a local pointer, so it can change that pointer without
    // touching the field. The address is good only during the Notify call.
    TField* self = this;
    fDataSet->Notify(deFocusControl, reinterpret_cast<std::intptr_t>(&self));
}

// A null buffer asks only whether there is a value; nothing is copied.
bool TField::IsNull() const {
    return !GetData(nullptr);
}

// A null pointer in place of a buffer stands for the null value, in storing as well as in
// validation.
void TField::Clear() {
    SetData(nullptr);
}

bool TField::ReadData(void* buffer, bool nativeFormat) const {
    if (!fDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // While OnValidate runs, its handler must see the value about to be stored and not the one in
    // the record, so the answer comes from fValueBuffer. A null pointer there means the field is
    // being cleared. The native copy takes DataSize() bytes, which the buffer given to Validate
    // must hold.
    if (fValidating) {
        if (!fValueBuffer) return false;
        if (buffer) {
            if (nativeFormat)
                std::memcpy(buffer, fValueBuffer, static_cast<size_t>(DataSize()));
            else
                fDataSet->DataConvert(const_cast<TField*>(this), fValueBuffer, buffer, false);
        }
        return true;
    }
    return fDataSet->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::StoreData(const void* buffer, bool nativeFormat) {
    if (!fDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    fDataSet->SetFieldData(this, buffer, nativeFormat);
}

// The handler refuses a value by throwing, and the exception goes on to the caller. Flag and
// pointer are put back on that path too; otherwise later reads would be answered from a buffer
// that may no longer exist. Without a handler nothing is checked.
void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    const void* saved = fValueBuffer;
    fValueBuffer = buffer;
    fValidating = true;
    try {
        OnValidate(this);
    } catch (...) {
        fValidating = false;
        fValueBuffer = saved;
        throw;
    }
    fValidating = false;
    fValueBuffer = saved;
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

// Fallback for types without a readable text: the type's name, with ClassDesc's letter case
// showing whether there is a value.
AnsiString TField::GetAsString() const {
    return ClassDesc(FieldTypeName(fDataType), IsNull());
}
// Typed accessors refuse by default, and a field class overrides those its value can serve. No
// return follows AccessError because it throws.
Integer TField::GetAsInteger() const {
    AccessError("Integer");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
::Currency TField::GetAsCurrency() const {
    // Goes through GetAsFloat, so a class that overrides only the float accessor also answers for
    // currency; SetAsCurrencyValue does the same for writing. A class that keeps exact decimals
    // must override both, as TBCDField does, or its amounts pass through a double.
    return ::Currency::FromDouble(GetAsFloat());
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
Variant TField::GetAsVariant() const {
    AccessError("Variant");
}
void TField::SetAsStringValue(const AnsiString&) {
    AccessError("String");
}
void TField::SetAsIntegerValue(Integer) {
    AccessError("Integer");
}
void TField::SetAsFloatValue(double) {
    AccessError("Float");
}
void TField::SetAsCurrencyValue(::Currency v) {
    SetAsFloatValue(v.ToDouble());
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError("DateTime");
}
void TField::SetAsBooleanValue(bool) {
    AccessError("Boolean");
}
void TField::SetVarValue(const Variant&) {
    AccessError("Variant");
}

// A variant without a value is turned into Clear here, so SetVarValue in the field classes need
// not deal with it when reached this way.
void TField::SetAsVariant(const Variant& v) {
    if (v.IsClear())
        Clear();
    else
        SetVarValue(v);
}

void TField::GetText(AnsiString& text, bool) const {
    text = GetAsString();
}

// A handler replaces GetText altogether. The text is empty when it starts, so a handler that
// leaves it alone yields an empty text. displayText is true for showing the value and false for
// editing it.
AnsiString TField::GetTextValue(bool displayText) const {
    AnsiString text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, displayText);
    else
        GetText(text, displayText);
    return text;
}

// With a handler set, nothing is stored here: the handler itself has to assign the value.
void TField::SetText(const AnsiString& text) {
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

bool TField::IsValidChar(char) const {
    return true;
}

// Asks the dataset for the field's value as seen in another state, as NewValue and CurValue do.
// Without a dataset the answer is null, and SetNewValue does nothing.
Variant TField::OldValue() const {
    if (!fDataSet) return Variant::Null();
    return fDataSet->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

Variant TField::NewValue() const {
    if (!fDataSet) return Variant::Null();
    return fDataSet->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& v) {
    if (fDataSet) fDataSet->SetStateFieldValue(dsNewValue, this, v);
}

Variant TField::CurValue() const {
    if (!fDataSet) return Variant::Null();
    return fDataSet->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

void TField::SetLookupDataSet(TDataSet* ds) {
    if (fDataSet) fDataSet->CheckInactive();
    // The test for null matters: on a field without a dataset, clearing the lookup dataset would
    // compare null with null and raise the error.
    if (ds == fDataSet && ds) DatabaseErrorFmt(SCircularReference, {ds->Name()}, this);
    if (fLookupDataSet) RemoveFreeNotification(fLookupDataSet);
    fLookupDataSet = ds;
    if (ds) FreeNotification(ds);
    Changed();
}

void TField::SetLookupKeyFields(const AnsiString& v) {
    if (fDataSet) fDataSet->CheckInactive();
    fLookupKeyFields = v;
    Changed();
}

void TField::SetLookupResultField(const AnsiString& v) {
    if (fDataSet) fDataSet->CheckInactive();
    fLookupResultField = v;
    Changed();
}

void TField::SetKeyFields(const AnsiString& v) {
    if (fDataSet) fDataSet->CheckInactive();
    fKeyFields = v;
    Changed();
}

// SetLookupDataSet registers for this call. Without the reset, Bind and CalcLookupValue would go
// on using a dataset that has been destroyed.
void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fLookupDataSet) fLookupDataSet = nullptr;
}

// Does nothing on unbinding or for fields of another kind. A lookup field needs all four settings,
// and its lookup dataset is opened before its fields are searched. The lists and the field found
// are thrown away: the calls let a wrong name fail at binding time, and CalcLookupValue works from
// the names again.
void TField::Bind(bool binding) {
    if (!binding || fFieldKind != fkLookup) return;
    if (!fLookupDataSet || fLookupKeyFields.empty() || fLookupResultField.empty() || fKeyFields.empty())
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, fDataSet);
    std::vector<TField*> keys;
    fDataSet->GetFieldList(keys, fKeyFields);
    fLookupDataSet->Open();
    std::vector<TField*> lookupKeys;
    fLookupDataSet->GetFieldList(lookupKeys, fLookupKeyFields);
    fLookupDataSet->FieldByName(fLookupResultField);
}

// The key may be one plain value or an array, and both are searched for nulls. If any part is
// null, Lookup is not called and nothing is stored; the same goes for a closed lookup dataset.
void TField::CalcLookupValue() {
    if (fLookupDataSet && fLookupDataSet->Active()) {
        Variant keys = fDataSet->FieldValues(fKeyFields);
        bool missing = keys.IsClear();
        if (keys.IsArray())
            for (int i = 0; i < keys.ArrayCount(); ++i)
                missing = missing || keys[i].IsClear();
        if (!missing) SetAsVariant(fLookupDataSet->Lookup(fLookupKeyFields, keys, fLookupResultField));
    }
}

// ---------------------------------------------------------------------------------------------------
// Text fields

TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    // CheckTypeSize is virtual, and during this constructor the string version answers even when a
    // TGuidField is being built. That is why 20 passes here although the guid class accepts only
    // 38, which its own constructor sets afterwards.
    TField::SetSize(20);
}

// Only the two plain text types are swapped. A guid field keeps ftGuid and just records the flag.
void TStringField::SetFixedChar(bool v) {
    fFixedChar = v;
    Changed();
    if (v && DataType() == ftString)
        SetDataType(ftFixedChar);
    else if (!v && DataType() == ftFixedChar)
        SetDataType(ftString);
}

void TStringField::CheckTypeSize(int size) const {
    if (size < 0 || size > 8192) DatabaseError(SInvalidFieldSize);
}

// The result tells null from an empty text. On null the text is cleared too, so a string used
// again holds nothing old.
bool TStringField::ReadText(AnsiString& text) const {
    if (const Byte* slot = BrowseSlot()) {
        // The text where the record keeps it: no copy into a field buffer first.
        if (!slot[0]) {
            text.clear();
            return false;
        }
        const char* p = reinterpret_cast<const char*>(slot + 1);
        // A text that fills the field may have no closing zero before other data begins, so the
        // search stops at Size(): in a field of size 5 no sixth byte is read.
        text.assign(p, strnlen(p, static_cast<size_t>(Size())));
        return true;
    }
    FieldBuffer buf(DataSize());
    if (!GetData(buf.Data())) {
        text.clear();
        return false;
    }
    const char* p = buf.Text();
    text.assign(p, strnlen(p, static_cast<size_t>(Size())));
    return true;
}

// Repeats the browse path of ReadText so that the result is built directly. Null comes out as an
// empty text; GetAsVariant calls ReadText instead because it must tell the two apart.
AnsiString TStringField::GetAsString() const {
    if (const Byte* slot = BrowseSlot()) {
        if (!slot[0]) return AnsiString();
        const char* p = reinterpret_cast<const char*>(slot + 1);
        return AnsiString(p, strnlen(p, static_cast<size_t>(Size())));
    }
    AnsiString s;
    ReadText(s);
    return s;
}

Variant TStringField::GetAsVariant() const {
    AnsiString s;
    if (!ReadText(s)) return Variant::Null();
    return Variant(s);
}

Integer TStringField::GetAsInteger() const {
    // This and the other number and date accessors convert through a Variant, so a text field
    // follows the Variant's conversion rules.
    return Variant(GetAsString()).AsInteger();
}
Int64 TStringField::GetAsLargeInt() const {
    return Variant(GetAsString()).AsInt64();
}
double TStringField::GetAsFloat() const {
    return Variant(GetAsString()).AsDouble();
}
TDateTime TStringField::GetAsDateTime() const {
    return Variant(GetAsString()).AsDateTime();
}
bool TStringField::GetAsBoolean() const {
    AnsiString s = GetAsString();
    // Only the first letter counts, in either case: Yes and true give true, while 1, no and an
    // empty text give false. SetAsBooleanValue writes T or F to match.
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

// Returns false when there is no slot to write to; the caller must then go through SetData.
bool TField::StoreTextInPlace(const AnsiString& v) {
    Byte* slot = InPlaceSlot();
    if (!slot) return false;
    const size_t size = static_cast<size_t>(fStoreSize);
    // The length is cut to Size() and to the room in the slot less one byte for a closing zero,
    // then at the first zero inside the text.
    size_t n = std::min({v.size(), static_cast<size_t>(std::max(Size(), 0)), size - 1});
    n = strnlen(v.data(), n);
    // With room for 11 bytes, "ab" and two blanks end at n = 2, and the other 9 bytes are zeroed
    // below.
    if (fStoreDropsBlanks)
        while (n > 0 && v[n - 1] == ' ')
            --n;
    Byte* data = slot + 1;
    std::memcpy(data, v.data(), n);
    std::memset(data + n, 0, size - n);
    // A text of length 0 is stored as null on this path, and so is one of blanks only when blanks
    // are dropped.
    slot[0] = n > 0 ? 1 : 0;
    return true;
}

void TStringField::SetAsStringValue(const AnsiString& v) {
    if (StoreTextInPlace(v)) return;
    // The field buffer holds the text and zeroes up to its end, so that a dataset that keeps the
    // whole buffer stores no stray bytes. Usual sizes are filled on the stack in one pass.
    const size_t size = static_cast<size_t>(std::max(DataSize(), 0)) + 1;
    // Longer text is cut without an error: a field of size 5 takes at most the first five bytes of
    // abcdefg. The bound of size - 1 leaves room for the closing zero.
    const size_t n = std::min({v.size(), static_cast<size_t>(std::max(Size(), 0)), size - 1});
    alignas(8) char small[264];
    if (size <= sizeof small) {
        std::memcpy(small, v.data(), n);
        std::memset(small + n, 0, size - n);
        SetData(small);
        return;
    }
    FieldBuffer buf(DataSize());
    std::memcpy(buf.Data(), v.data(), n);
    static_cast<char*>(buf.Data())[n] = 0;
    SetData(buf.Data());
}

void TStringField::SetAsIntegerValue(Integer v) {
    SetAsStringValue(IntText(v));
}
void TStringField::SetAsLargeIntValue(Int64 v) {
    SetAsStringValue(IntText(v));
}
void TStringField::SetAsFloatValue(double v) {
    SetAsStringValue(FloatToStr(v));
}
void TStringField::SetAsDateTimeValue(TDateTime v) {
    SetAsStringValue(DateTimeToStr(v));
}
void TStringField::SetAsBooleanValue(bool v) {
    SetAsStringValue(v ? "T" : "F");
}
void TStringField::SetVarValue(const Variant& v) {
    SetAsStringValue(v.AsString());
}
void TStringField::GetText(AnsiString& text, bool) const {
    text = GetAsString();
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
    SetDataType(ftGuid);
    TField::SetSize(38);
}

void TGuidField::CheckTypeSize(int size) const {
    if (size != 38) DatabaseError(SInvalidFieldSize);
}

// ---------------------------------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const AnsiString& v) {
    fDisplayFormat = v;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& v) {
    fEditFormat = v;
    PropertyChanged(false);
}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftInteger);
}

// Judges one character at a time, so 1-2 can be typed and is refused only when SetAsStringValue
// reads the whole text.
bool TIntegerField::IsValidChar(char c) const {
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

Int64 TIntegerField::TypeMin() const {
    return std::numeric_limits<std::int32_t>::min();
}
Int64 TIntegerField::TypeMax() const {
    return std::numeric_limits<std::int32_t>::max();
}

// Both limits at 0 mean that none is set. Once either differs, both apply: -5 and 0 allow -5 to 0.
// They can only narrow the type's own range, so an upper limit of 5000000000 on a 32-bit field
// still stops at 2147483647.
void TIntegerField::CheckBoundedRange(Int64 v) const {
    Int64 lo = TypeMin(), hi = TypeMax();
    if (fMinValue != 0 || fMaxValue != 0) {
        lo = std::max(lo, fMinValue);
        hi = std::min(hi, fMaxValue);
    }
    if (v < lo || v > hi)
        DatabaseErrorFmt(SFieldRangeError, {IntText(v), DisplayName(), IntText(lo), IntText(hi)});
}

// On null it returns false and sets v to 0, which GetAsInteger and GetAsLargeInt rely on when they
// ignore the result.
bool TIntegerField::ReadValue(Int64& v) const {
    Byte buf[8] = {0};
    const Byte* value = buf;
    int size = 0;
    if (const Byte* slot = BrowseSlot()) {
        // Browsing reads the value where the record keeps it.
        if (!slot[0]) {
            v = 0;
            return false;
        }
        value = slot + 1;
        size = BrowseSize();
    } else {
        if (!GetData(buf)) {
            v = 0;
            return false;
        }
        size = DataSize();
    }
    switch (size) {
    case 2:
        // The same two bytes can mean different numbers: 0xFFFF is 65535 in a word field and -1 in
        // a small integer field.
        if (DataType() == ftWord) {
            std::uint16_t w;
            std::memcpy(&w, value, 2);
            v = w;
        } else {
            std::int16_t s;
            std::memcpy(&s, value, 2);
            v = s;
        }
        break;
    case 4: {
        std::int32_t i;
        std::memcpy(&i, value, 4);
        v = i;
        break;
    }
    default:
        std::memcpy(&v, value, 8);
        break;
    }
    return true;
}

void TIntegerField::WriteValue(Int64 v) {
    // Must come before the casts below, which drop the high bits silently: 70000 cast to 16 bits
    // would be 4464.
    CheckRange(v);
    Byte buf[8] = {0};
    switch (DataSize()) {
    case 2: {
        // Serves signed fields too: -1 becomes 0xFFFF, which ReadValue turns back into -1.
        auto w = static_cast<std::uint16_t>(v);
        std::memcpy(buf, &w, 2);
        break;
    }
    case 4: {
        auto i = static_cast<std::int32_t>(v);
        std::memcpy(buf, &i, 4);
        break;
    }
    default:
        std::memcpy(buf, &v, 8);
        break;
    }
    // Storing in place is tried first; when it reports false, SetData takes the same bytes.
    if (!StoreInPlace(buf)) SetData(buf);
}

AnsiString TIntegerField::GetAsString() const {
    Int64 v;
    return ReadValue(v) ? IntText(v) : AnsiString();
}

Integer TIntegerField::GetAsInteger() const {
    // A four-byte value browsed where the record keeps it, as most reads of a walk are.
    if (const Byte* slot = BrowseSlot(); slot && BrowseSize() == 4) {
        std::int32_t i = 0;
        // Null leaves i at 0, the same answer that ReadValue gives on the longer way.
        if (slot[0]) std::memcpy(&i, slot + 1, 4);
        return i;
    }
    Int64 v;
    ReadValue(v);
    return static_cast<Integer>(v);
}

Int64 TIntegerField::GetAsLargeInt() const {
    Int64 v;
    ReadValue(v);
    return v;
}

double TIntegerField::GetAsFloat() const {
    return static_cast<double>(GetAsLargeInt());
}

Variant TIntegerField::GetAsVariant() const {
    Int64 v;
    if (!ReadValue(v)) return Variant::Null();
    // Only eight-byte fields give a 64-bit variant. Narrower values fit an int, a word's 65535
    // included.
    if (DataSize() == 8) return Variant(static_cast<long long>(v));
    return Variant(static_cast<int>(v));
}

void TIntegerField::SetAsStringValue(const AnsiString& v) {
    // Empty text sets null, not 0. Blanks around a number are trimmed for reading, but the error
    // message quotes the text as it was given.
    if (v.empty()) {
        Clear();
        return;
    }
    Int64 n;
    if (!TryStrToInt64(Trim(v), n)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
    WriteValue(n);
}

void TIntegerField::SetAsFloatValue(double v) {
    double r = std::nearbyint(v);
    // Written as a negation so that NaN, which fails the comparison, is refused too. The bound
    // lies just under 2 to the power 63, about 9.22e18, from where the cast to Int64 would be
    // undefined. Halves go to the even neighbour in the default rounding mode, so 2.5 is stored as
    // 2.
    if (!(std::fabs(r) < 9.2e18))
        DatabaseErrorFmt(SFieldRangeError,
                         {FloatToStr(v), DisplayName(), IntText(TypeMin()), IntText(TypeMax())});
    WriteValue(static_cast<Int64>(r));
}

void TIntegerField::SetVarValue(const Variant& v) {
    WriteValue(v.AsInt64());
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const {
    Int64 v;
    if (!ReadValue(v)) {
        text.clear();
        return;
    }
    // The edit format is used only for editing and only if it is set; otherwise the display format
    // serves both. With no format the plain digits are given.
    const AnsiString& fmt = (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
    text = fmt.empty() ? IntText(v) : FormatFloat(fmt, static_cast<double>(v));
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftSmallint);
}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftWord);
}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftAutoInc);
}
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftLargeint);
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftFloat);
}

void TFloatField::SetCurrency(bool v) {
    fCurrency = v;
    PropertyChanged(false);
}

void TFloatField::SetPrecision(int v) {
    // Values outside 2 to 15 are moved to the nearer end without an error: 1 becomes 2 and 20
    // becomes 15.
    fPrecision = v < 2 ? 2 : v > 15 ? 15 : v;
    PropertyChanged(false);
}

bool TFloatField::IsValidChar(char c) const {
    const TFormatSettings& fs = FormatSettings();
    // Money takes its thousand separator and currency symbol too: dropping them as they are typed would
    // change the amount ("12,50" becoming 1250) where the text reader can refuse it whole.
    if (fCurrency && (c == fs.ThousandSeparator || (!fs.CurrencyString.empty() && c == fs.CurrencyString[0])))
        return true;
    // An exponent is allowed only outside money, so 1e3 can be typed into a plain float field.
    if (!fCurrency && (c == 'E' || c == 'e')) return true;
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || c == fs.DecimalSeparator;
}

// Plain floats are read by SetAsStringValue, money by TryTextToMoney, the counterpart to the wider
// set of characters that IsValidChar lets through. In a money field blanks alone count as empty
// and set null.
void TFloatField::SetTextValue(const AnsiString& text) {
    if (!fCurrency) {
        SetAsStringValue(text);
        return;
    }
    const AnsiString trimmed = Trim(text);
    if (trimmed.empty()) {
        Clear();
        return;
    }
    ::Currency money;
    if (!TryTextToMoney(trimmed, money)) DatabaseErrorFmt(SInvalidFloatValue, {text, DisplayName()});
    SetAsCurrencyValue(money);
}

namespace {

// GetAsFloat's road through GetData, out of line: the browse read before it needs no frame.
[[gnu::noinline]] double ReadFloatData(const TFloatField& field) {
    double d = 0;
    if (!field.GetData(&d)) return 0;
    return d;
}

} // namespace

double TFloatField::GetAsFloat() const {
    // An eight-byte value browsed where the record keeps it, as the reads of a walk are.
    if (const Byte* slot = BrowseSlot(); slot && BrowseSize() == 8) {
        if (!slot[0]) return 0;
        double d;
        std::memcpy(&d, slot + 1, 8);
        return d;
    }
    return ReadFloatData(*this);
}

AnsiString TFloatField::GetAsString() const {
    double d = 0;
    return GetData(&d) ? FloatToStr(d) : AnsiString();
}

Integer TFloatField::GetAsInteger() const {
    // Rounds instead of cutting: 2.7 gives 3, and 2.5 gives 2 in the default rounding mode.
    return static_cast<Integer>(std::nearbyint(GetAsFloat()));
}

::Currency TFloatField::GetAsCurrency() const {
    return ::Currency::FromDouble(GetAsFloat());
}

Variant TFloatField::GetAsVariant() const {
    double d = 0;
    if (!GetData(&d)) return Variant::Null();
    return Variant(d);
}

void TFloatField::SetAsFloatValue(double v) {
    // Limits of 0 and 0 mean none. If either is set both apply, and the end values themselves are
    // allowed.
    if ((fMinValue != 0 || fMaxValue != 0) && (v < fMinValue || v > fMaxValue))
        DatabaseErrorFmt(SFieldRangeError,
                         {FloatToStr(v), DisplayName(), FloatToStr(fMinValue), FloatToStr(fMaxValue)});
    if (!StoreInPlace(&v)) SetData(&v);
}

void TFloatField::SetAsStringValue(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    double d;
    if (!TryStrToFloat(v, d)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
    SetAsFloatValue(d);
}

void TFloatField::SetVarValue(const Variant& v) {
    SetAsFloatValue(v.AsDouble());
}

void TFloatField::GetText(AnsiString& text, bool displayText) const {
    double d = 0;
    if (!GetData(&d)) {
        text.clear();
        return;
    }
    const AnsiString& fmt = (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
    // An explicit format wins over the money flag. Money for editing gets plain digits without
    // symbol or thousand separators: with two decimals the format becomes "0.00".
    if (!fmt.empty())
        text = FormatFloat(fmt, d);
    else if (fCurrency)
        text = displayText ? MoneyText(d)
                           : FormatFloat("0." + AnsiString(FormatSettings().CurrencyDecimals, '0'), d);
    else
        text = FloatToStr(d);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftCurrency);
    // Switches on the base class's money rules for typing, for reading typed text and for display.
    SetCurrency(true);
}

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftBCD);
    TField::SetSize(4);
}

void TBCDField::CheckTypeSize(int size) const {
    if (size < 0 || size > 32) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool v) {
    fCurrency = v;
    PropertyChanged(false);
}

bool TBCDField::IsValidChar(char c) const {
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || c == FormatSettings().DecimalSeparator;
}

::Currency TBCDField::GetAsCurrency() const {
    ::Currency c;
    // The value travels as a ::Currency and does not pass through a double on the way. Null reads
    // as zero.
    if (!GetData(&c)) return ::Currency();
    return c;
}

AnsiString TBCDField::GetAsString() const {
    ::Currency c;
    return GetData(&c) ? CurrToStr(c) : AnsiString();
}

Integer TBCDField::GetAsInteger() const {
    return static_cast<Integer>(GetAsCurrency().Round());
}
double TBCDField::GetAsFloat() const {
    return GetAsCurrency().ToDouble();
}

Variant TBCDField::GetAsVariant() const {
    ::Currency c;
    if (!GetData(&c)) return Variant::Null();
    return Variant(c);
}

void TBCDField::SetAsCurrencyValue(::Currency v) {
    // The float, text and variant setters all end here, so the limits hold for them as well. Two
    // zero limits mean no limit.
    if ((fMinValue != ::Currency() || fMaxValue != ::Currency()) && (v < fMinValue || v > fMaxValue))
        DatabaseErrorFmt(SFieldRangeError,
                         {CurrToStr(v), DisplayName(), CurrToStr(fMinValue), CurrToStr(fMaxValue)});
    SetData(&v);
}

void TBCDField::SetAsFloatValue(double v) {
    // The negated comparison also catches NaN, so FromDouble is reached only by numbers within the
    // bound.
    if (!(std::fabs(v) < 922337203685477.0))
        DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(v), DisplayName()});
    SetAsCurrencyValue(::Currency::FromDouble(v));
}

void TBCDField::SetAsStringValue(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    ::Currency c;
    if (!TryStrToCurr(v, c)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
    SetAsCurrencyValue(c);
}

void TBCDField::SetVarValue(const Variant& v) {
    SetAsCurrencyValue(v.AsCurrency());
}

void TBCDField::GetText(AnsiString& text, bool displayText) const {
    ::Currency c;
    if (!GetData(&c)) {
        text.clear();
        return;
    }
    const AnsiString& fmt = (displayText || EditFormat().empty()) ? DisplayFormat() : EditFormat();
    // A format wins over the money flag, and the money style is for display only; for editing the
    // amount comes as CurrToStr gives it.
    if (!fmt.empty())
        text = FormatCurr(fmt, c);
    else if (fCurrency && displayText)
        text = MoneyText(c.ToDouble());
    else
        text = CurrToStr(c);
}

// ---------------------------------------------------------------------------------------------------
// Booleans

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(ftBoolean);
}

// Wide enough for the longer of the two texts, which is 5 for True and False.
int TBooleanField::GetDefaultWidth() const {
    return static_cast<int>(std::max(fTrueText.size(), fFalseText.size()));
}

// "Yes;No" sets both texts. Without a semicolon the whole value becomes the text for true, and
// false shows as empty. The default width depends on these texts, hence the layout notice at the
// end.
void TBooleanField::SetDisplayValues(const AnsiString& v) {
    fDisplayValues = v;
    if (v.empty()) {
        fTrueText = "True";
        fFalseText = "False";
    } else {
        auto p = v.find(';');
        fTrueText = v.substr(0, p);
        fFalseText = p == AnsiString::npos ? AnsiString() : v.substr(p + 1);
    }
    PropertyChanged(true);
}

bool TBooleanField::GetAsBoolean() const {
    // The stored form is a two-byte number, and any value but 0 counts as true. Null gives false
    // here, while GetAsString and GetAsVariant keep it apart.
    std::uint16_t w = 0;
    return GetData(&w) && w != 0;
}

Integer TBooleanField::GetAsInteger() const {
    return GetAsBoolean() ? 1 : 0;
}

AnsiString TBooleanField::GetAsString() const {
    std::uint16_t w = 0;
    if (!GetData(&w)) return AnsiString();
    return w ? fTrueText : fFalseText;
}

Variant TBooleanField::GetAsVariant() const {
    std::uint16_t w = 0;
    if (!GetData(&w)) return Variant::Null();
    return Variant(w != 0);
}

void TBooleanField::SetAsBooleanValue(bool v) {
    // Eight bytes, as StoreInPlace may copy for another field's size; the buffer's two are the value.
    std::uint16_t w[4] = {std::uint16_t(v ? 1 : 0)};
    if (!StoreInPlace(w)) SetData(w);
}

void TBooleanField::SetAsStringValue(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    // A leading part in any letter case is enough, so f or fal matches False, but an input longer
    // than the text does not. False is tried first, so a beginning that both texts share stores
    // false: D does so with "Done;Due".
    auto prefix = [&](const AnsiString& text) {
        return text.size() >= v.size() && SameText(text.substr(0, v.size()), v);
    };
    if (prefix(fFalseText))
        SetAsBooleanValue(false);
    else if (prefix(fTrueText))
        SetAsBooleanValue(true);
    else
        DatabaseErrorFmt(SNotABoolean, {v});
}

void TBooleanField::SetVarValue(const Variant& v) {
    SetAsBooleanValue(v.AsBoolean());
}

// ---------------------------------------------------------------------------------------------------
// Dates and times

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    SetDataType(ftDateTime);
}
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftDate);
}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftTime);
}

void TDateTimeField::SetDisplayFormat(const AnsiString& v) {
    fDisplayFormat = v;
    PropertyChanged(false);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    double d = 0;
    // The second argument asks for a TDateTime and not for the record's native form.
    // SetAsDateTimeValue passes the same false, and the two must agree, or a value would be read
    // in another form than it was written.
    if (!GetData(&d, false)) return 0;
    return d;
}

AnsiString TDateTimeField::GetAsString() const {
    AnsiString s;
    // Asking for the edit text leaves the display format out, so the result depends only on the
    // field's type and the general conversion.
    GetText(s, false);
    return s;
}

Variant TDateTimeField::GetAsVariant() const {
    double d = 0;
    if (!GetData(&d, false)) return Variant::Null();
    return Variant::FromDateTime(d);
}

void TDateTimeField::SetAsDateTimeValue(TDateTime v) {
    SetData(&v, false);
}

void TDateTimeField::SetAsStringValue(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    TDateTime d = 0;
    // The data type picks the reader, so a date field takes only what TryStrToDate accepts. A
    // failure raises EConvertError directly, where the number fields go through DatabaseErrorFmt.
    switch (DataType()) {
    case ftDate:
        if (!TryStrToDate(v, d)) throw EConvertError(DbFormat(SInvalidDate, {v}));
        break;
    case ftTime:
        if (!TryStrToTime(v, d)) throw EConvertError(DbFormat(SInvalidTime, {v}));
        break;
    default:
        if (!TryStrToDateTime(v, d)) throw EConvertError(DbFormat(SInvalidDateTime, {v}));
    }
    SetAsDateTimeValue(d);
}

void TDateTimeField::SetVarValue(const Variant& v) {
    SetAsDateTimeValue(v.AsDateTime());
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const {
    double d = 0;
    if (!GetData(&d, false)) {
        text.clear();
        return;
    }
    if (displayText && !fDisplayFormat.empty())
        text = FormatDateTime(fDisplayFormat, d);
    else if (DataType() == ftDate)
        text = DateToStr(d);
    else if (DataType() == ftTime)
        text = TimeToStr(d);
    else
        text = DateTimeToStr(d);
}

// ---------------------------------------------------------------------------------------------------
// Binary

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {
    TField::SetSize(16);
}

// The upper bound keeps Size() within 16 bits, which the length prefix of VarBytes and the cast in
// GetAsString need.
void TBinaryField::CheckTypeSize(int size) const {
    if (size < 1 || size > 65533) DatabaseError(SInvalidFieldSize);
}

AnsiString TBinaryField::GetAsString() const {
    FieldBuffer buf(DataSize());
    if (!GetData(buf.Data())) return AnsiString();
    // VarBytes begin with a two-byte length. It is held to Size(), so a larger stored length
    // cannot carry the copy past the data. Plain bytes have no length and give all Size() bytes,
    // trailing zeros included.
    if (DataType() == ftVarBytes) {
        std::uint16_t len;
        std::memcpy(&len, buf.Data(), 2);
        len = std::min<std::uint16_t>(len, static_cast<std::uint16_t>(Size()));
        return AnsiString(buf.Text() + 2, len);
    }
    return AnsiString(buf.Text(), static_cast<size_t>(Size()));
}

Variant TBinaryField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}

// Longer input is cut to Size(). For abc in a field of 16, VarBytes get the length 3 and three
// bytes, while plain bytes get abc and 13 zeros from the cleared buffer. Empty input is handed on
// as a value and does not set null.
void TBinaryField::SetAsStringValue(const AnsiString& v) {
    FieldBuffer buf(DataSize());
    size_t n = std::min(v.size(), static_cast<size_t>(Size()));
    if (DataType() == ftVarBytes) {
        auto len = static_cast<std::uint16_t>(n);
        std::memcpy(buf.Data(), &len, 2);
        std::memcpy(static_cast<char*>(buf.Data()) + 2, v.data(), n);
    } else {
        std::memcpy(buf.Data(), v.data(), n);
    }
    SetData(buf.Data());
}

void TBinaryField::SetVarValue(const Variant& v) {
    SetAsStringValue(v.AsString());
}

// Shows only the type and, by its letter case, whether there is a value; the bytes themselves come
// from GetAsString.
void TBinaryField::GetText(AnsiString& text, bool) const {
    text = ClassDesc(DataType() == ftVarBytes ? "VarBytes" : "Bytes", IsNull());
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftBytes);
}
TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftVarBytes);
}

// ---------------------------------------------------------------------------------------------------
// BLOBs

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    SetDataType(ftBlob);
}

void TBlobField::CheckTypeSize(int size) const {
    if (size < 0) DatabaseError(SInvalidFieldSize);
}

// A type that is not a blob type is ignored without an error, and the old one stays.
void TBlobField::SetFieldType(TFieldType t) {
    if (IsBlobType(t)) SetDataType(t);
}

void TBlobField::SetBlobType(TFieldType t) {
    SetFieldType(t);
}

// The bytes come from the dataset by field number and not through GetData. A count of 0 or less
// gives an empty string, so the result alone does not tell null from empty data; IsNull does that.
AnsiString TBlobField::BlobData() const {
    if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    TBlobByteData bytes;
    int n = DataSet()->GetBlobFieldData(FieldNo(), bytes);
    if (n <= 0) return AnsiString();
    return AnsiString(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n));
}

// Loads the whole blob just to measure it, so a caller who needs the size more than once should
// keep it.
int TBlobField::BlobSize() const {
    return static_cast<int>(BlobData().size());
}

void TBlobField::SetBlobData(const AnsiString& data) {
    if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    DataSet()->SetBlobFieldData(this, data);
    // Set only after the dataset has taken the data; if that throws, the flag stays as it was.
    fModified = true;
}

bool TBlobField::IsNull() const {
    return TField::IsNull();
}

// Clearing stores empty data and marks the blob as modified, unlike the base class, which passes a
// null pointer to SetData.
void TBlobField::Clear() {
    SetBlobData(AnsiString());
}

// Reads from the stream's current position to its end: at position 10 in a stream of 50 bytes it
// loads 40. With nothing left to read, the blob is set to empty data.
void TBlobField::LoadFromStream(TStream& stream) {
    Int64 size = stream.Size() - stream.Position();
    AnsiString data(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) stream.ReadBuffer(data.data(), size);
    SetBlobData(data);
}

void TBlobField::SaveToStream(TStream& stream) const {
    AnsiString data = BlobData();
    stream.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
}

void TBlobField::LoadFromFile(const AnsiString& fileName) {
    // Others may read the file during the load but not write to it.
    TFileStream fs(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(fs);
}

void TBlobField::SaveToFile(const AnsiString& fileName) const {
    // fmCreate replaces an existing file of that name.
    TFileStream fs(fileName, fmCreate);
    SaveToStream(fs);
}

Variant TBlobField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(BlobData());
}

void TBlobField::SetVarValue(const Variant& v) {
    SetBlobData(v.AsString());
}

// Even a memo shows only its type here; its content comes from BlobData.
void TBlobField::GetText(AnsiString& text, bool) const {
    const char* name = DataType() == ftMemo || DataType() == ftFmtMemo ? "Memo"
                       : DataType() == ftGraphic                       ? "Graphic"
                                                                       : "Blob";
    text = ClassDesc(name, IsNull());
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftMemo);
}
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftGraphic);
}
