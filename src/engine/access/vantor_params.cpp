/*
 * Holds named statement parameters, finds their markers in SQL text and converts their values to
 * and from the engine's record. ParseSQL writes '?' for each marker and can add an item per named
 * one, so a name used twice gives two items. ParamRef then leads both to the first of them,
 * through a reference cached until the collection's generation changes. GetNativeBuffer sizes the
 * values first and then writes the slots, with BLOBs and long texts stored beside the record.
 * PutNativeBuffer and ReadBinaryData rebuild the items from a record or a stream. Code that writes
 * fName directly must call ForgetReferences before using the item's value.
 */
#include "engine/access/vantor_params.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/access/vantor_dataset.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

// Value forms of the slots (GetData / SetData):
//   ftSmallint, ftWord: 16-bit integer; ftBoolean: 16-bit word (1 true);
//   ftInteger, ftAutoInc: 32-bit integer; ftDate: 32-bit day number (days since 1 January of year 1
//   plus one); ftTime: 32-bit milliseconds since midnight; ftFloat, ftCurrency: 64-bit float;
//   ftDateTime: 64-bit float milliseconds since 1 January of year 1; ftLargeint: 64-bit integer;
//   ftBCD: the engine's 34-byte BCD with 4 decimals; ftBytes, ftVarBytes: the bytes of the value's
//   array; BLOB kinds but memo: the bytes; texts and memo: the characters and a zero byte.

namespace {

// A text of more characters is handed to the engine as a memo BLOB.
constexpr std::size_t MaxStringParam = 512;

// The two types left out have no data form here: they are neither fixed, text nor BLOB kinds, so
// DataSizeOf and DataOf end in TypeError for them.
bool IsBlobKind(TFieldType type) {
    return IsBlobType(type) && type != ftOraBlob && type != ftOraClob;
}

// These are the kinds that change to a memo BLOB once the text is longer than MaxStringParam. A
// memo is left out because it takes a BLOB slot at every length, and ftGuid because it stays an
// inline text.
bool IsTextKind(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

// Kinds whose data is the bytes of the value (BLOB kinds but memo), and kinds written as text and a zero.
bool IsBinaryBlob(TFieldType type) {
    return IsBlobKind(type) && type != ftMemo;
}

bool IsTerminatedText(TFieldType type) {
    return IsTextKind(type) || type == ftMemo || type == ftGuid;
}

// The value as text; a clear value is the empty text.
AnsiString TextOf(const Variant& value) {
    return value.IsClear() ? AnsiString() : value.AsString();
}

// The same without a copy when the value holds text; any other value is converted into `scratch`.
const AnsiString& TextRef(const Variant& value, AnsiString& scratch) {
    // The result refers either to the value's own text or to `scratch`, so both must outlive its
    // use and the value must not be assigned meanwhile.
    if (const AnsiString* text = value.StringRef()) return *text;
    scratch = TextOf(value);
    return scratch;
}

// What a null parameter packs: no value.
const Variant& NoValue() {
    static const Variant none;
    return none;
}

// Numbers, dates and times: slots of one size for every value.
bool IsFixedKind(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// How a parameter of a field type is packed, worked out once per type: its engine type and subtype,
// and whether its slot has one size for every value (and which), is always a BLOB slot, or depends on
// the value (texts, bytes, BCD; and types without an engine type, which are refused).
struct TPackForm {
    TNativeParamType Native;
    bool Fixed = false;
    bool Blob = false;
    bool Text = false;
    Byte Size = 0;
};

// The table is built on the first call and then read by index, so packing needs no type switch for
// each parameter. A type outside ftUnknown to ftFMTBcd must not index it and gets the empty form
// instead, which sends GetNativeBuffer to NativeFormOf.
const TPackForm& PackFormOf(TFieldType type) {
    static const std::array<TPackForm, ftFMTBcd + 1> forms = [] {
        std::array<TPackForm, ftFMTBcd + 1> all{};
        for (int t = ftUnknown; t <= ftFMTBcd; ++t) {
            TPackForm& form = all[std::size_t(t)];
            EngineTypeOfFieldType(TFieldType(t), form.Native.DataType, form.Native.SubType);
            // A type for which the engine type comes back as 0 keeps its three flags false, so
            // GetNativeBuffer treats it as depending on the value and then refuses it by name.
            if (form.Native.DataType == 0) continue;
            form.Fixed = IsFixedKind(TFieldType(t));
            form.Blob = IsBlobKind(TFieldType(t));
            form.Text = IsTextKind(TFieldType(t));
            if (form.Fixed) form.Size = Byte(FieldBufferSize(TFieldType(t), 0));
        }
        return all;
    }();
    static const TPackForm valueDependent{};
    return type >= ftUnknown && type <= ftFMTBcd ? forms[std::size_t(type)] : valueDependent;
}

// The bytes of an array value (each item one byte); none for any other value.
AnsiString BytesOf(const Variant& value) {
    AnsiString bytes;
    // A value that is no array gives an empty result, so an ftBytes parameter holding plain text
    // has a data size of 0. Each item keeps its low eight bits.
    if (!value.IsArray()) return bytes;
    for (int i = 0; i < value.ArrayCount(); ++i)
        bytes += char(Byte(value[i].AsInteger()));
    return bytes;
}

template <class T> void Put(Byte* buffer, T value) {
    // The bytes are copied rather than stored through a typed pointer because slot data follows a
    // flag byte and is often unaligned. With a slot at offset 5, a 32-bit value starts at offset
    // 6.
    std::memcpy(buffer, &value, sizeof value);
}

template <class T> T Get(const Byte* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

// The data of a number, date, time or BCD value, written in its data form; false for any other type.
inline bool PutFixedData(TFieldType type, const Variant& value, Byte* buffer) {
    // The caller must supply room for the whole data form, since nothing is checked here. A false
    // result means that nothing was written and that the kind has to be handled as text, bytes or
    // BLOB, which is how DataOf and GetNativeBuffer use it.
    switch (type) {
    case ftSmallint:
        Put<SmallInt>(buffer, SmallInt(value.AsInteger()));
        return true;
    case ftWord:
        Put<Word>(buffer, Word(value.AsInteger()));
        return true;
    case ftBoolean:
        Put<Word>(buffer, value.AsBoolean() ? 1 : 0);
        return true;
    case ftInteger:
    case ftAutoInc:
        Put<Integer>(buffer, value.AsInteger());
        return true;
    case ftDate:
        Put<Integer>(buffer, DateTimeToTimeStamp(value.AsDateTime()).Date);
        return true;
    case ftTime:
        // The day part is dropped and the time of day kept: a value of 0.5 is noon and is written
        // as 43200000 milliseconds.
        Put<Integer>(buffer, DateTimeToTimeStamp(value.AsDateTime()).Time);
        return true;
    case ftDateTime:
        Put<double>(buffer, TimeStampToMSecs(DateTimeToTimeStamp(value.AsDateTime())));
        return true;
    case ftFloat:
    case ftCurrency:
        Put<double>(buffer, value.AsDouble());
        return true;
    case ftLargeint:
        Put<Int64>(buffer, value.AsInt64());
        return true;
    case ftBCD: {
        // The value is built in a local and copied, so the buffer needs sizeof(TBCD) bytes but no
        // alignment. The scale of 4 matches the DataDecimals that GetNativeBuffer puts in the
        // definition.
        const TBCD bcd = CurrToTBCD(4, value.AsCurrency());
        std::memcpy(buffer, &bcd, sizeof bcd);
        return true;
    }
    default:
        return false;
    }
}

[[noreturn]] void RaiseParamLimit(const AnsiString& message) {
    Engine()->Core().RaiseError(VANTOR_SQLEXEC, "", "", "", "", "", "", message);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TVANTORParam

TVANTORParam::TVANTORParam(TCollection* collection) : TCollectionItem(collection) {}

TVANTORParams* TVANTORParam::Params() const {
    // The cast is not checked, so an item must belong to a TVANTORParams or to no collection at
    // all. Without a collection the result is null, which ParamRef and SetName allow for.
    return static_cast<TVANTORParams*>(Collection());
}

// Finds the item that holds the value for this one's name. With items a, b, a the third resolves
// to the first, so both markers share one value; an unnamed item, or one outside a collection,
// resolves to itself. The answer is reused while the collection's generation is the one it was
// found under, which is why a rename, an addition or a removal has to call ForgetReferences:
// otherwise fRef could point to a deleted item.
TVANTORParam* TVANTORParam::ParamRef() const {
    const TVANTORParams* params = Params();
    const unsigned generation = params ? params->fGeneration : 0;
    if (!fRef || fRefGeneration != generation) {
        fRef = params && !fName.empty() ? params->ParamByName(fName) : const_cast<TVANTORParam*>(this);
        fRefGeneration = generation;
    }
    return fRef;
}

void TVANTORParam::SetName(const AnsiString& value) {
    if (value == fName) return;
    fName = value;
    // The references are dropped here and not left to Changed, because inside BeginUpdate and
    // EndUpdate the collection's Update is held back, while ParamRef may be asked at once.
    if (Params()) Params()->ForgetReferences();
    Changed(false);
}

AnsiString TVANTORParam::GetDisplayName() const {
    return fName.empty() ? TCollectionItem::GetDisplayName() : fName;
}

// The type belongs to the referenced item, so it changes for all items of that name. The value
// goes with it, so a caller sets the type first and the value afterwards; the bound mark stays as
// it was.
void TVANTORParam::SetDataType(TFieldType value) {
    TVANTORParam* ref = ParamRef();
    ref->fDataType = value;
    // Outside a form designer a value never survives a change of type.
    ref->fValue = Variant();
    ref->fNull = true;
}

bool TVANTORParam::GetIsNull() const {
    // Both marks count: fNull may be set on its own, and a clear Variant is null even where fNull
    // is false, as on an item whose type was written directly.
    const TVANTORParam* ref = ParamRef();
    return ref->fNull || ref->fValue.IsClear();
}

// Stores the value and, while the type is still unknown, takes the type from the Variant's kind: a
// varCurrency value makes an ftBCD parameter, a varDate one ftDateTime. A type set earlier stays,
// even if the value is of another kind; the conversion then happens when the data is written. A
// kind missing from the table leaves the type unknown, and packing refuses such a parameter. An
// empty Variant leaves the parameter null and unbound, while Null leaves it null but bound.
void TVANTORParam::SetAsVariant(const Variant& value) {
    TVANTORParam* ref = ParamRef();
    ref->fBound = !value.IsEmpty();
    ref->fNull = value.IsClear();
    if (ref->fDataType == ftUnknown) {
        static const struct {
            TVarType Kind;
            TFieldType Type;
        } kinds[] = {{varSmallint, ftSmallint}, {varShortInt, ftSmallint}, {varByte, ftSmallint},
                     {varInteger, ftInteger},   {varLongWord, ftInteger},  {varSingle, ftFloat},
                     {varDouble, ftFloat},      {varCurrency, ftBCD},      {varDate, ftDateTime},
                     {varOleStr, ftString},     {varString, ftString},     {varBoolean, ftBoolean},
                     {varWord, ftWord},         {varInt64, ftLargeint}};
        for (const auto& kind : kinds)
            if (kind.Kind == value.Type()) ref->fDataType = kind.Type;
    }
    ref->fValue = value;
}

void TVANTORParam::SetTyped(TFieldType type, const Variant& value) {
    // SetDataType followed by SetAsVariant: the cleared value is overwritten at once, so the old one
    // is assigned over in place (a text keeps its buffer).
    TVANTORParam* ref = ParamRef();
    ref->fDataType = type;
    ref->fBound = !value.IsEmpty();
    ref->fNull = value.IsClear();
    ref->fValue = value;
}

void TVANTORParam::SetTypedText(TFieldType type, const AnsiString& text) {
    TVANTORParam* ref = ParamRef();
    ref->fDataType = type;
    // A text is a value: bound and not null.
    ref->fBound = true;
    ref->fNull = false;
    ref->fValue.AssignText(text);
}

// Type and bound mark survive, so a cleared parameter can still be packed as a null of its own
// type.
void TVANTORParam::Clear() {
    TVANTORParam* ref = ParamRef();
    ref->fNull = true;
    ref->fValue = Variant();
}

AnsiString TVANTORParam::GetAsString() const {
    // Null is tested before the conversion, here and in the getters below, so a null parameter
    // reads as the empty text, zero or false and no clear Variant is converted.
    return GetIsNull() ? AnsiString() : GetAsVariant().AsString();
}

Integer TVANTORParam::GetAsInteger() const {
    return GetIsNull() ? 0 : GetAsVariant().AsInteger();
}

Int64 TVANTORParam::GetAsLargeInt() const {
    return GetIsNull() ? 0 : GetAsVariant().AsInt64();
}

double TVANTORParam::GetAsFloat() const {
    return GetIsNull() ? 0.0 : GetAsVariant().AsDouble();
}

Currency TVANTORParam::GetAsBCD() const {
    return GetIsNull() ? Currency() : GetAsVariant().AsCurrency();
}

bool TVANTORParam::GetAsBoolean() const {
    return !GetIsNull() && GetAsVariant().AsBoolean();
}

TDateTime TVANTORParam::GetAsDateTime() const {
    return GetIsNull() ? 0.0 : GetAsVariant().AsDateTime();
}

void TVANTORParam::SetBlobData(const void* bytes, Integer length) {
    // A negative length counts as zero; without the bound its conversion to std::size_t would
    // become a huge length.
    SetAsBlob(AnsiString(static_cast<const char*>(bytes), std::size_t(std::max(length, 0))));
}

void TVANTORParam::Assign(TVANTORDataSet& dataSet) {
    // The whole dataset travels as one BLOB value: it is saved to memory and read back by
    // LoadFromStream, which rewinds the stream first. AssignTo does the reverse.
    TMemoryStream stream;
    dataSet.SaveToStream(stream);
    LoadFromStream(stream, ftBlob);
}

void TVANTORParam::AssignTo(TVANTORDataSet& dataSet) const {
    const AnsiString bytes = GetAsString();
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), Int64(bytes.size()));
    dataSet.LoadFromStream(stream);
}

void TVANTORParam::LoadFromStream(TStream& stream, TFieldType type) {
    // The type is set before the value because SetDataType clears the value, and because a known
    // type keeps SetAsVariant from deriving ftString from the text. The stream is read from its
    // start, wherever its position was.
    SetDataType(type);
    stream.SetPosition(0);
    AnsiString bytes(std::size_t(stream.Size()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), Int64(bytes.size()));
    SetAsVariant(Variant(bytes));
}

void TVANTORParam::LoadFromFile(const AnsiString& fileName, TFieldType type) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream, type);
}

void TVANTORParam::SaveToStream(TStream& stream) const {
    const AnsiString text = GetAsString();
    stream.SetPosition(0);
    if (!text.empty()) stream.WriteBuffer(text.data(), Int64(text.size()));
}

void TVANTORParam::SaveToFile(const AnsiString& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// The order of the steps matters. The type comes first since setting it clears the value, and the
// bound mark follows the value since SetAsVariant sets it too. The name comes last: until then the
// setters work on the item that the old name leads to, so a freshly added, unnamed item takes the
// value itself even if its new name already exists in the collection.
void TVANTORParam::Assign(const TVANTORParam& source) {
    if (&source == this) return;
    SetDataType(source.DataType());
    if (source.GetIsNull())
        Clear();
    else
        SetAsVariant(source.GetAsVariant());
    SetBound(source.Bound());
    SetName(source.Name());
}

// Follows the same order as the assignment from another TVANTORParam: type, value, bound mark,
// name.
void TVANTORParam::Assign(const TParam& source) {
    SetDataType(source.DataType());
    if (source.IsNull())
        Clear();
    else
        SetAsVariant(source.Value());
    SetBound(source.Bound());
    SetName(source.Name());
}

void TVANTORParam::AssignTo(TField* field) const {
    if (field) field->SetAsVariant(GetIsNull() ? Variant::Null() : GetAsVariant());
}

void TVANTORParam::AssignTo(TParam& target) const {
    target.SetDataType(DataType());
    if (GetIsNull())
        target.Clear();
    else
        target.SetValue(GetAsVariant());
    target.SetBound(Bound());
    target.SetName(Name());
}

void TVANTORParam::AssignFieldValue(TField* field, const Variant& value) {
    if (!field) return;
    TFieldType type = field->DataType();
    // A string field of fixed length reports a plain string type, so its flag is asked for to make
    // the parameter ftFixedChar. That matters in packing, where trailing blanks are cut from
    // ntString data unless the subtype is sbFixed.
    if (auto* text = dynamic_cast<TStringField*>(field); text && text->FixedChar()) type = ftFixedChar;
    // A memo field whose size is above 512 becomes a text parameter. Its kind is then chosen by
    // the value: up to 512 characters go inline, a longer text goes as a memo BLOB.
    if (type == ftMemo && field->Size() > int(MaxStringParam)) type = ftString;
    SetDataType(type);
    if (value.IsClear())
        Clear();
    else
        SetAsVariant(value);
    // Set last and for a null value too, so that a parameter fed from a field counts as bound
    // whatever the field held.
    SetBound(true);
}

void TVANTORParam::AssignField(TField* field) {
    if (!field) return;
    AssignFieldValue(field, field->AsVariant());
    SetName(field->FieldName());
}

bool TVANTORParam::IsEqual(const TVANTORParam& other) const {
    const Variant a = GetAsVariant();
    const Variant b = other.GetAsVariant();
    // The kinds are compared before the values, so an integer 1 and a floating 1 differ even if
    // the Variants would compare equal. Two empty values are equal without a value comparison.
    return a.Type() == b.Type() && (a.IsEmpty() || a == b) && Name() == other.Name() &&
           DataType() == other.DataType() && GetIsNull() == other.GetIsNull() && Bound() == other.Bound();
}

// ---------------------------------------------------------------------------------------------------
// Engine form

TNativeParamType TVANTORParam::GetNativeType() const {
    const TVANTORParam* ref = ParamRef();
    const TFieldType type = ref->fDataType;
    TNativeParamType native;
    AnsiString scratch;
    // The limit is inclusive: a text of 512 characters keeps its own engine type, one of 513 is
    // announced as a memo BLOB. NativeFormOf, GetNativeDataSize, GetNativeData and the packing
    // loops draw the same line and must change together, or a slot's size and its contents would
    // disagree.
    if (IsTextKind(type) && TextRef(ref->fValue, scratch).size() > MaxStringParam) {
        native.DataType = ntBlob;
        native.SubType = sbMemo;
        return native;
    }
    EngineTypeOfFieldType(type, native.DataType, native.SubType);
    return native;
}

void TVANTORParam::GetNativeForm(TNativeParamType& native, Integer& size) const {
    // The value is taken from the referenced item, while this item is passed along so that an
    // error names the parameter that was asked about.
    ParamRef()->NativeFormOf(native, size, *this);
}

// Works on this item's own fields, so the caller must have resolved the reference already. It
// gives type and size together, which for a text means one look at its length: "abc" takes 4 bytes
// with its zero, a text of 600 characters takes ParamBlobSlotSize.
void TVANTORParam::NativeFormOf(TNativeParamType& native, Integer& size, const TVANTORParam& named) const {
    const TFieldType type = fDataType;
    if (IsTextKind(type)) {
        // A text is looked at once for its kind and its size.
        AnsiString scratch;
        const std::size_t length = TextRef(fValue, scratch).size();
        if (length > std::size_t(MaxStringParam)) {
            native = {ntBlob, sbMemo};
            size = ParamBlobSlotSize;
            return;
        }
        EngineTypeOfFieldType(type, native.DataType, native.SubType);
        size = Integer(length) + 1;
        return;
    }
    EngineTypeOfFieldType(type, native.DataType, native.SubType);
    // A parameter without an engine type has no size (its packing is refused).
    if (native.DataType == 0)
        size = 0;
    else
        size = IsBlobKind(type) ? ParamBlobSlotSize : DataSizeOf(named);
}

Integer TVANTORParam::GetNativeDataSize() const {
    const TVANTORParam* ref = ParamRef();
    const TFieldType type = ref->fDataType;
    AnsiString scratch;
    // The size of the slot's data, not of the value: a BLOB of whatever length takes
    // ParamBlobSlotSize, because the slot holds its length and handle. GetDataSize gives the full
    // length of the same value.
    if (IsBlobKind(type) || (IsTextKind(type) && TextRef(ref->fValue, scratch).size() > MaxStringParam))
        return ParamBlobSlotSize;
    return GetDataSize();
}

void TVANTORParam::TypeError(bool unknown) const {
    DatabaseErrorFmt(unknown ? SUnknownFieldType : SUnsupportedFieldType, {DisplayName()});
}

Integer TVANTORParam::GetDataSize() const {
    return ParamRef()->DataSizeOf(*this);
}

// This must give exactly the number of bytes that DataOf writes, since callers size their buffers
// by it. Texts, memos and GUIDs count one more for the closing zero, binary BLOBs do not, so an
// empty text needs 1 byte and an empty BLOB none. An unknown or unsupported type raises an error
// in the name of `named`.
Integer TVANTORParam::DataSizeOf(const TVANTORParam& named) const {
    const Variant& value = fValue;
    const TFieldType type = fDataType;
    AnsiString scratch;
    if (IsBinaryBlob(type)) return Integer(TextRef(value, scratch).size());
    if (IsTerminatedText(type)) return Integer(TextRef(value, scratch).size()) + 1;
    if (IsFixedKind(type)) return FieldBufferSize(type, 0);
    switch (type) {
    case ftUnknown:
        named.TypeError(true);
    case ftBCD:
        return Integer(sizeof(TBCD));
    case ftBytes:
    case ftVarBytes:
        return Integer(BytesOf(value).size());
    default:
        named.TypeError(false);
    }
}

void TVANTORParam::GetData(Byte* buffer) const {
    ParamRef()->DataOf(buffer, *this);
}

void TVANTORParam::DataOf(Byte* buffer, const TVANTORParam& named) const {
    // A null value is replaced by an empty Variant, so the kind's data form is still written in
    // full and a text comes out as its closing zero. Whether the value is null has to be told
    // elsewhere, as the slot's flag byte does.
    const Variant& value = fNull || fValue.IsClear() ? NoValue() : fValue;
    const TFieldType type = fDataType;
    if (PutFixedData(type, value, buffer)) return;
    if (IsTerminatedText(type)) {
        AnsiString scratch;
        const AnsiString& text = TextRef(value, scratch);
        // The zero byte is copied with the text, so the buffer needs one byte more than the text
        // has characters.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return;
    }
    if (IsBinaryBlob(type)) {
        AnsiString scratch;
        const AnsiString& bytes = TextRef(value, scratch);
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        return;
    }
    if (type == ftBytes || type == ftVarBytes) {
        const AnsiString bytes = BytesOf(value);
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        return;
    }
    named.TypeError(type == ftUnknown);
}

// Reads a value back from the form that GetData writes, by the parameter's current type, so the
// type must be set first. A buffer shorter than a number, date or BCD needs is refused before it
// is read; extra bytes are ignored. Array kinds such as ftBytes have no way back here and end in
// TypeError.
void TVANTORParam::SetData(const Byte* buffer, Integer size) {
    const TFieldType type = DataType();
    auto need = [&](Integer bytes) {
        if (size < bytes) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    };
    if (IsBlobKind(type) || IsTerminatedText(type)) {
        const char* text = reinterpret_cast<const char*>(buffer);
        // The text ends at the first zero byte or at `size`, whichever comes first, so a missing
        // zero does not lead the read past the buffer. Binary data with zero bytes would be cut
        // here, which is why ReadBinaryData sets such values without this method.
        SetAsVariant(Variant(AnsiString(text, strnlen(text, std::size_t(std::max(size, 0))))));
        return;
    }
    switch (type) {
    case ftSmallint:
        need(2);
        SetAsVariant(Variant(Integer(Get<SmallInt>(buffer))));
        break;
    case ftWord:
        need(2);
        SetAsVariant(Variant(Integer(Get<Word>(buffer))));
        break;
    case ftBoolean:
        need(2);
        SetAsVariant(Variant(Get<Word>(buffer) != 0));
        break;
    case ftInteger:
    case ftAutoInc:
        need(4);
        SetAsVariant(Variant(Get<Integer>(buffer)));
        break;
    case ftDate:
        need(4);
        // A pure date is a time stamp with zero milliseconds; the ftTime case below pairs its
        // milliseconds with DateDelta, the day that TDateTime counts as 0, so that a fraction of a
        // day remains.
        SetAsVariant(Variant::FromDateTime(TimeStampToDateTime({0, Get<Integer>(buffer)})));
        break;
    case ftTime:
        need(4);
        SetAsVariant(Variant::FromDateTime(TimeStampToDateTime({Get<Integer>(buffer), DateDelta})));
        break;
    case ftDateTime:
        need(8);
        SetAsVariant(Variant::FromDateTime(TimeStampToDateTime(MSecsToTimeStamp(Get<double>(buffer)))));
        break;
    case ftFloat:
        need(8);
        SetAsVariant(Variant(Get<double>(buffer)));
        break;
    case ftCurrency:
        need(8);
        // Rounded to four decimals, the precision of a currency value: 1.23456 becomes 12345.6,
        // rounds to 12346 and is stored as 1.2346.
        SetAsVariant(Variant(std::round(Get<double>(buffer) * 10000.0) / 10000.0));
        break;
    case ftLargeint:
        need(8);
        SetAsVariant(Variant(Get<Int64>(buffer)));
        break;
    case ftBCD: {
        need(Integer(sizeof(TBCD)));
        TBCD bcd;
        std::memcpy(&bcd, buffer, sizeof bcd);
        Currency value;
        // A BCD that does not convert to a currency value gives Currency() instead of an error,
        // and the parameter is then set and not null.
        try {
            value = TBCDToCurr(bcd);
        } catch (const Exception&) {
            value = Currency();
        }
        SetAsVariant(Variant(value));
        break;
    }
    default:
        TypeError(type == ftUnknown);
    }
}

void TVANTORParam::GetNativeData(Byte* buffer, TParamRecord& record) const {
    const TVANTORParam* ref = ParamRef();
    const TFieldType type = ref->fDataType;
    AnsiString scratch;
    const bool longText = IsTextKind(type) && TextRef(ref->fValue, scratch).size() > MaxStringParam;
    // Values that fit their slot are written there by GetData. Only BLOB kinds and texts above the
    // limit go on to the BLOB list, so `buffer` must have been sized by GetNativeDataSize or
    // NativeFormOf.
    if (!IsBlobKind(type) && !longText) {
        GetData(buffer);
        return;
    }
    AnsiString bytes = GetIsNull() ? AnsiString() : TextOf(GetAsVariant());
    // The length is taken before the text is moved into the record, as the moved string no longer
    // holds it. The slot then gets the length in its first four bytes and the record's handle in
    // the next four; a null value gives an empty BLOB with length 0.
    const Cardinal length = Cardinal(bytes.size());
    const Cardinal handle = record.AddBlob(std::move(bytes));
    Put<Cardinal>(buffer, length);
    Put<Cardinal>(buffer + 4, handle);
}

void TVANTORParam::PutNativeData(const TParamRecord& record, Integer index) {
    // The parameter's type must already be the one the record's definition names, as
    // PutNativeBuffer arranges, since it decides whether the slot is read as a BLOB reference or
    // as inline data.
    if (IsBlobKind(DataType())) {
        AnsiString bytes;
        if (!record.BlobValue(index, bytes)) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
        // The value keeps the kind of BLOB the engine named (a memo stays a memo).
        SetAsVariant(Variant(bytes));
        return;
    }
    const Byte* data = record.Data(index);
    if (!data) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    SetData(data, record.Definitions[std::size_t(index)].DataSize);
}

void TVANTORParam::SetNativeDataType(Byte dataType, Byte subType) {
    SetDataType(FieldTypeOfEngineType(dataType, subType));
}

// ---------------------------------------------------------------------------------------------------
// TVANTORParams

TVANTORParams::TVANTORParams(TComponent* owner)
    : TCollection(TCollection::ItemClassOf<TVANTORParam>(), owner), fOwner(owner) {}

TVANTORParam* TVANTORParams::Items(int index) const {
    // Gives the item that holds the value, not necessarily the one at this position: with two
    // items of one name, both positions return the first. Item gives the entry itself, which is
    // what counts when names or positions matter.
    return Item(index)->ParamRef();
}

void TVANTORParams::Update(TCollectionItem* item) {
    // Changes to items may alter which item comes first for a name, so the cached references go
    // before the base class reports the change.
    ForgetReferences();
    TCollection::Update(item);
}

void TVANTORParams::Notify(TCollectionItem* item, TCollectionNotification action) {
    // Also inside update brackets: an item going away must not stay anybody's reference.
    ForgetReferences();
    TCollection::Notify(item, action);
}

void TVANTORParams::Assign(const TVANTORParams& source) {
    // Assigning a collection to itself must stop here, because Clear would remove the items about
    // to be copied.
    if (&source == this) return;
    BeginUpdate();
    try {
        Clear();
        // Item is read rather than Items, so repeated names keep their own positions in the copy.
        // On failure the update bracket is closed and the items copied so far remain.
        for (int i = 0; i < source.Count(); ++i)
            static_cast<TVANTORParam*>(Add())->Assign(*source.Item(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TVANTORParams::AssignTo(TParams& target) const {
    target.Clear();
    for (int i = 0; i < Count(); ++i)
        Item(i)->AssignTo(*target.Add());
}

// Matches by name and leaves the rest alone: a source parameter without a namesake here is
// skipped, and one that exists only here keeps its value.
void TVANTORParams::AssignValues(const TVANTORParams& source) {
    for (int i = 0; i < source.Count(); ++i)
        if (TVANTORParam* param = FindParam(source.Item(i)->Name())) param->Assign(*source.Items(i));
}

void TVANTORParams::AssignValues(const TParams& source) {
    for (int i = 0; i < source.Count(); ++i)
        if (TVANTORParam* param = FindParam(source.Items(i)->Name())) param->Assign(*source.Items(i));
}

TVANTORParam* TVANTORParams::CreateParam(TFieldType type, const AnsiString& name) {
    auto* param = static_cast<TVANTORParam*>(Add());
    // The members are written directly because the setters would go through ParamRef: for a
    // repeated name SetDataType would reach the first item and clear its value. Since SetName is
    // bypassed, the references have to be dropped here.
    param->fName = name;
    param->fDataType = type;
    ForgetReferences();
    return param;
}

bool TVANTORParams::IsEqual(const TVANTORParams& other) const {
    if (Count() != other.Count()) return false;
    // Parameters are compared position by position through their references, so the same
    // parameters in another order are not equal.
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(*other.Items(i))) return false;
    return true;
}

TVANTORParam* TVANTORParams::FindParam(const AnsiString& name) const {
    // The search ignores case and the first match wins, which makes the earliest item of a name
    // the holder of its value. It must use Item and not Items: Items resolves through ParamRef,
    // which calls ParamByName and so this method, and would recurse without end.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Item(i)->Name(), name)) return Item(i);
    return nullptr;
}

TVANTORParam* TVANTORParams::ParamByName(const AnsiString& name) const {
    TVANTORParam* param = FindParam(name);
    if (!param) DatabaseErrorFmt(SParameterNotFound, {name}, fOwner);
    return param;
}

Variant TVANTORParams::GetParamValue(const AnsiString& names) const {
    // One name gives the plain value, a list such as "a;b" gives an array with the values in the
    // order of the names. An unknown name raises an error.
    if (names.find(';') == AnsiString::npos) return ParamByName(names)->GetAsVariant();
    std::vector<TVANTORParam*> list;
    GetParamList(list, names);
    std::vector<Variant> values;
    for (TVANTORParam* param : list)
        values.push_back(param->GetAsVariant());
    return VarArrayOf(values);
}

void TVANTORParams::SetParamValue(const AnsiString& names, const Variant& value) {
    if (names.find(';') == AnsiString::npos) {
        ParamByName(names)->SetAsVariant(value);
        return;
    }
    std::vector<TVANTORParam*> list;
    // The list is resolved before a value is stored, so an unknown name raises its error while the
    // parameters are still unchanged. The values are taken by position: for "a;b", item 0 goes to
    // a and item 1 to b.
    GetParamList(list, names);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant(value[int(i)]);
}

void TVANTORParams::GetParamList(std::vector<TVANTORParam*>& list, const AnsiString& names) const {
    for (const AnsiString& name : SplitNameList(names))
        list.push_back(ParamByName(name));
}

// ---------------------------------------------------------------------------------------------------
// Markers in SQL text

namespace {

// Takes an unsigned byte because characters from 128 on also belong to names and would be negative
// in a signed char. Blanks and other punctuation end an unquoted marker, so ":a+1" names the
// parameter a.
bool IsNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           (c >= 128 && c <= 254) || c == '!' || c == '$' || c == '@';
}

// Walks one statement of SQL text; positions are 0-based here.
class TSQLScanner {
public:
    TSQLScanner(const AnsiString& sql, TVANTORParams::TParsePosition& position)
        : fSQL(sql), fPosition(position), fAt(std::size_t(std::max<Integer>(position.Position, 1) - 1)),
          fLine(position.Line),
          // The line began column - 1 characters before the starting position.
          fLineStart(Integer(fAt) - (position.Column - 1)) {}

    // Blanks and comments, copied; line ends counted.
    void CopyBlanksAndComments(AnsiString& out) {
        for (;;) {
            // The end must be tested before the character, because Peek gives 0 there and 0 would
            // pass for a blank, leading to a step past the text.
            if (AtEnd()) return;
            const unsigned char c = Peek();
            if (c == '\r' || c == '\n') {
                CopyLineEnd(out);
            } else if (c <= 32) {
                out += char(c);
                ++fAt;
            } else if (c == '-' && Peek(1) == '-') {
                while (!AtEnd() && Peek() != '\r' && Peek() != '\n')
                    out += fSQL[fAt++];
            } else if (c == '/' && Peek(1) == '*') {
                out += "/*";
                fAt += 2;
                for (;;) {
                    if (AtEnd()) break;
                    if (Peek() == '*' && Peek(1) == '/') {
                        out += "*/";
                        fAt += 2;
                        break;
                    }
                    if (Peek() == '\r' || Peek() == '\n')
                        CopyLineEnd(out);
                    else
                        out += fSQL[fAt++];
                }
            } else {
                return;
            }
        }
    }

    // A quoted text up to its closing quote (doubled quotes stay inside), copied unchanged.
    void CopyQuoted(AnsiString& out) {
        const char quote = fSQL[fAt];
        out += fSQL[fAt++];
        while (!AtEnd()) {
            const char c = fSQL[fAt++];
            out += c;
            if (c != quote) continue;
            // Two quotes in a row stand for one quote inside the text, so both are copied and the
            // scan goes on: 'it''s :x' is one text, and its colon starts no marker.
            if (!AtEnd() && fSQL[fAt] == quote) {
                out += fSQL[fAt++];
                continue;
            }
            return;
        }
    }

    // "[" up to and including "]", copied unchanged.
    void CopyBracketed(AnsiString& out) {
        // The scan starts on the opening bracket itself, so that one is copied by the first step.
        // Colons and quotes inside have no meaning, and the first closing bracket ends the name.
        while (!AtEnd()) {
            const char c = fSQL[fAt++];
            out += c;
            if (c == ']') return;
        }
    }

    // The marker at the colon; the scanner moves past it.
    AnsiString MarkerName() {
        // A marker's name has three forms: plain name characters, as in :id; a quoted name, in
        // which a doubled quote gives one, so :"a""b" names a"b; and a bracketed name, as in
        // :[order no]. Quotes and brackets are not part of the result, and a name left open ends
        // with the text.
        ++fAt;
        AnsiString name;
        if (!AtEnd() && fSQL[fAt] == '"') {
            ++fAt;
            while (!AtEnd()) {
                const char c = fSQL[fAt++];
                if (c != '"') {
                    name += c;
                } else if (!AtEnd() && fSQL[fAt] == '"') {
                    name += '"';
                    ++fAt;
                } else {
                    break;
                }
            }
        } else if (!AtEnd() && fSQL[fAt] == '[') {
            ++fAt;
            while (!AtEnd() && fSQL[fAt] != ']')
                name += fSQL[fAt++];
            if (!AtEnd()) ++fAt;
        } else {
            while (!AtEnd() && IsNameChar(Peek()))
                name += fSQL[fAt++];
        }
        return name;
    }

    bool AtEnd() const { return fAt >= fSQL.size(); }
    unsigned char Peek(std::size_t ahead = 0) const {
        // Looking beyond the end gives 0 instead of reading there, so two-character tests such as
        // "--" need no length check of their own.
        return fAt + ahead < fSQL.size() ? static_cast<unsigned char>(fSQL[fAt + ahead]) : 0;
    }
    void Skip(AnsiString& out) { out += fSQL[fAt++]; }
    void SkipOne() { ++fAt; }

    void Finish() {
        // Positions go back to being 1-based for the caller. Starting at position 11, column 4,
        // fAt is 10 and the line start 7; stopping with fAt at 15 gives position 16 and column 9.
        fPosition.Position = Integer(fAt) + 1;
        fPosition.Line = fLine;
        fPosition.Column = Integer(fAt) - fLineStart + 1;
    }

private:
    void CopyLineEnd(AnsiString& out) {
        // A carriage return with its line feed counts as one line end, and either of them alone
        // counts as one too. The next line starts right after it, which keeps the column right for
        // Finish.
        if (Peek() == '\r' && Peek(1) == '\n') {
            out += "\r\n";
            fAt += 2;
        } else {
            out += fSQL[fAt++];
        }
        ++fLine;
        fLineStart = Integer(fAt);
    }

    const AnsiString& fSQL;
    TVANTORParams::TParsePosition& fPosition;
    std::size_t fAt;
    Integer fLine;
    Integer fLineStart;
};

} // namespace

// Handles one statement and leaves `position` where the next one begins, so a script is parsed by
// calling it again with the same position. With "a=:x; b" from position 1 the result is "a=? ", a
// parameter x is created, and the position becomes 7. The separator is dropped, while the blanks
// and comments behind it are still copied. With `create` set the existing parameters are removed
// first; without it the collection stays untouched.
AnsiString TVANTORParams::ParseSQL(const AnsiString& sql, TParsePosition& position, bool create) {
    if (create) Clear();
    position.StartLine = position.Line;
    position.StartColumn = position.Column;
    TSQLScanner scanner(sql, position);
    AnsiString result;
    for (;;) {
        // Comments are taken out of the way on each round, before the character is judged, so that
        // a colon, quote or semicolon inside one has no effect.
        scanner.CopyBlanksAndComments(result);
        if (scanner.AtEnd()) break;
        const unsigned char c = scanner.Peek();
        if (c == '\'' || c == '"') {
            scanner.CopyQuoted(result);
        } else if (c == '[') {
            scanner.CopyBracketed(result);
        } else if (c == ':') {
            const AnsiString name = scanner.MarkerName();
            result += '?';
            if (create && !name.empty()) CreateParam(ftUnknown, name);
        } else if (c == ';') {
            scanner.SkipOne();
            scanner.CopyBlanksAndComments(result);
            break;
        } else {
            scanner.Skip(result);
        }
    }
    scanner.Finish();
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Engine form of the collection

Integer TVANTORParams::GetNativeBuffer(TParamRecord& record, Integer capacity, bool ownDefinitions) const {
    // Emptying the record first matters for more than its size: the later resize then fills each
    // byte with zero, and the text slots rely on that for their closing zero.
    record.Record.clear();
    record.Blobs.clear();
    const Integer count = Count();
    if (count == 0) {
        record.Definitions.clear();
        return 0;
    }
    // A refused collection leaves an empty record.
    auto refuse = [&](const AnsiString& message) {
        // The record is cleared before the error is raised, so a caller that catches it finds no
        // half-built definitions.
        record.Clear();
        RaiseParamLimit(message);
    };
    if (count > capacity)
        refuse("Too many parameters (" + IntToStr(count) + "), at most " + IntToStr(capacity) + " are allowed");
    // Definitions of an earlier packing of this record keep every byte but the members set below, which
    // are all written again (a name only when it changed); any others start zero-filled. When this
    // collection packed the record last and has not changed its items or names since, the names there
    // are its own.
    if (!ownDefinitions) record.Definitions.clear();
    // Reusing the names needs the same record, the same generation and the same number of
    // definitions. An open update bracket rules it out, since changes made there may not have been
    // reported yet.
    const bool namesKept = ownDefinitions && fPackedRecord == &record && fPackedGeneration == fGeneration &&
                           UpdateCount() == 0 && record.Definitions.size() == std::size_t(count);
    record.Definitions.resize(std::size_t(count));

    // The items holding the values (each name's reference), looked up once, and for each the text it
    // holds when its slot is that text's length and a zero (none for any other slot).
    std::array<const TVANTORParam*, 32> few;
    std::array<const AnsiString*, 32> fewTexts;
    std::vector<const TVANTORParam*> many;
    std::vector<const AnsiString*> manyTexts;
    if (count > Integer(few.size())) {
        many.resize(std::size_t(count));
        manyTexts.resize(std::size_t(count));
    }
    const TVANTORParam** refs = count > Integer(few.size()) ? many.data() : few.data();
    const AnsiString** texts = count > Integer(few.size()) ? manyTexts.data() : fewTexts.data();

    // First the kinds and sizes, checked before anything is written: offsets are 16-bit.
    std::size_t total = 0;
    // The slots of the last packing, when the items hold values of the same types: the definitions
    // already carry their types, only the text slots' sizes move.
    bool sized = false;
    // The stored item pointers may be used without a new lookup only because namesKept has shown
    // that the generation is unchanged, so no item was removed or renamed since they were stored.
    if (namesKept && fPackedSlots.size() == std::size_t(count)) {
        sized = true;
        for (Integer i = 0; i < count && sized; ++i) {
            const TPackedSlot& kept = fPackedSlots[std::size_t(i)];
            const TVANTORParam* param = kept.Param;
            refs[i] = param;
            texts[i] = nullptr;
            Integer size = kept.Size;
            if (param->fDataType != kept.Type) {
                sized = false;
            } else if (size == 0) {
                const AnsiString* text = param->fValue.StringRef();
                if (!text || text->size() > std::size_t(MaxStringParam))
                    sized = false;
                else {
                    size = Integer(text->size()) + 1;
                    texts[i] = text;
                }
            }
            // One byte is added for the flag in front of the data. An integer and the text "ab"
            // take 1 + 4 and 1 + 3 bytes, 9 in total.
            total += std::size_t(size) + 1;
            // A size written here before the shortcut is given up is overwritten by the general
            // loop, which sets it for each definition again.
            record.Definitions[std::size_t(i)].DataSize = Word(size);
        }
        // Past the limit the general road below refuses the collection.
        if (total > std::size_t(MaxParamRecordSize)) sized = false;
        if (!sized) total = 0;
    }
    try {
        if (!sized) {
            fPackedSlots.clear();
            bool keepSlots = ownDefinitions;
            for (Integer i = 0; i < count; ++i) {
                const TVANTORParam* item = Item(i);
                // The item's reference as ParamRef gives it, read in place while it holds.
                const TVANTORParam* param =
                    item->fRef && item->fRefGeneration == fGeneration ? item->fRef : item->ParamRef();
                refs[i] = param;
                const TPackForm& form = PackFormOf(param->fDataType);
                TNativeParamType native = form.Native;
                Integer size = form.Size;
                const AnsiString* text = form.Text ? param->fValue.StringRef() : nullptr;
                texts[i] = nullptr;
                if (form.Blob) {
                    size = ParamBlobSlotSize;
                } else if (text && text->size() <= std::size_t(MaxStringParam)) {
                    size = Integer(text->size()) + 1;
                    texts[i] = text;
                } else if (!form.Fixed) {
                    // Reached by long texts, by text kinds whose value is not held as text, by
                    // BCD, byte arrays and GUIDs, and by types without an engine type. The last
                    // come back with type 0 and are refused below.
                    param->NativeFormOf(native, size, *param);
                }
                // A single BLOB, long text, BCD or array value rules the shortcut out for the
                // whole collection, because its kind or size cannot be taken over from a kept
                // slot.
                keepSlots = keepSlots && ((form.Fixed && form.Size > 0) || texts[i]);
                if (native.DataType == 0)
                    DatabaseErrorFmt("No parameter type for parameter '%s'", {param->Name()}, fOwner);
                total += std::size_t(size) + 1;
                // The running total is checked at each item, before its size is narrowed to 16
                // bits in the definition, so an oversized value is refused instead of being cut.
                if (total > std::size_t(MaxParamRecordSize) || size > 0xFFFF)
                    refuse("The parameter values take more than " + IntToStr(MaxParamRecordSize) + " bytes");
                TFieldDefinition& definition = record.Definitions[std::size_t(i)];
                if (!namesKept) {
                    definition.FieldNumber = Word(i + 1);
                    // The name comes from the item and not from its reference: the two may differ
                    // in case, and the definition shows this marker's own spelling.
                    const AnsiString& name = item->Name();
                    const std::size_t nameLength = std::min<std::size_t>(name.size(), MaxFieldNameLength);
                    // FieldName holds its length in the first byte and the characters after it.
                    // Names are compared up to MaxFieldNameLength, so an over-long name is not
                    // taken as changed at each packing.
                    if (definition.FieldName[0] != nameLength ||
                        std::memcmp(definition.FieldName + 1, name.data(), nameLength) != 0)
                        definition.SetName(name);
                }
                definition.DataType = native.DataType;
                definition.SubType = native.SubType;
                definition.DataSize = Word(size);
                definition.DataDecimals = native.DataType == ntBCD ? 4 : 0;
            }
            if (keepSlots) {
                fPackedSlots.resize(std::size_t(count));
                for (Integer i = 0; i < count; ++i)
                    fPackedSlots[std::size_t(i)] = {
                        refs[i], refs[i]->fDataType,
                        Word(texts[i] ? 0 : record.Definitions[std::size_t(i)].DataSize)};
            }
        }
    } catch (...) {
        record.Clear();
        throw;
    }

    // Then the slots, zero-filled, each its flag byte and its data.
    record.Record.resize(total);
    std::size_t offset = 0;
    for (Integer i = 0; i < count; ++i) {
        const TVANTORParam* param = refs[i];
        TFieldDefinition& definition = record.Definitions[std::size_t(i)];
        definition.Offset = Word(offset);
        Byte* slot = record.Record.data() + offset;
        bool present = !param->fNull && !param->fValue.IsClear();
        if (definition.DataType == ntBlob)
            param->GetNativeData(slot + 1, record);
        else if (texts[i]) {
            // The text and its zero, or only the zero (the slot is zero-filled) for a null value.
            if (present) std::memcpy(slot + 1, texts[i]->data(), texts[i]->size());
        } else if (!PutFixedData(param->fDataType, present ? param->fValue : NoValue(), slot + 1))
            param->DataOf(slot + 1, *param);
        if (definition.DataType == ntString && definition.SubType != sbFixed) {
            // Trailing blanks go; a text of blanks is sent as null.
            char* text = reinterpret_cast<char*>(slot + 1);
            // The text "ab  " arrives with a data size of 5; the two blanks become zeros and the
            // length drops to 2, while the slot keeps its size and the next offset stays valid.
            // The blanks are cut in the slot, so the parameter's own value is unchanged.
            std::size_t length = strnlen(text, definition.DataSize);
            while (length > 0 && text[length - 1] == ' ')
                text[--length] = 0;
            present = present && length > 0;
        }
        slot[0] = present ? 1 : 0;
        offset += std::size_t(definition.DataSize) + 1;
    }
    // Remembered only after the packing has succeeded, and only for a record whose definitions may
    // be reused.
    if (ownDefinitions) {
        fPackedRecord = &record;
        fPackedGeneration = fGeneration;
    }
    return count;
}

// Replaces the collection with the record's parameters, in the record's order. Name and type are
// written directly, since the setters would go through a reference not yet renewed, and
// ForgetReferences must follow before the value is stored. If a slot is refused, the update
// bracket is closed, the error passes on and the items added so far remain.
void TVANTORParams::PutNativeBuffer(const TParamRecord& record) {
    BeginUpdate();
    try {
        Clear();
        for (Integer i = 0; i < record.Count(); ++i) {
            const TFieldDefinition& definition = record.Definitions[std::size_t(i)];
            auto* param = static_cast<TVANTORParam*>(Add());
            param->fName = definition.Name();
            param->fDataType = FieldTypeOfEngineType(definition.DataType, definition.SubType);
            ForgetReferences();
            // The record may come from another process: a slot outside it is an error, not a null.
            if (!record.SlotValid(i)) DatabaseErrorFmt(SFieldValueError, {param->Name()}, fOwner);
            if (record.HasValue(i))
                param->PutNativeData(record, i);
            else
                param->Clear();
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

namespace {

template <class T> T ReadValue(TStream& stream) {
    T value;
    stream.ReadBuffer(&value, sizeof value);
    return value;
}

// A counted run of bytes; a length the stream cannot hold is refused before anything is allocated.
AnsiString ReadCounted(TStream& stream) {
    const Integer length = ReadValue<Integer>(stream);
    // The length is compared with what is left of the stream, so a damaged length of, say, two
    // thousand million raises a read error instead of a huge allocation.
    if (length < 0 || Int64(length) > stream.Size() - stream.Position()) throw EReadError("Stream read error");
    AnsiString bytes(std::size_t(length), '\0');
    if (length > 0) stream.ReadBuffer(bytes.data(), length);
    return bytes;
}

} // namespace

// Reads a 32-bit count and then for each parameter its counted name, a type byte, the counted data
// unless the type is unknown, a null byte and a bound byte. An integer parameter named n takes 16
// bytes after the count: 4 + 1 for the name, 1 for the type, 4 + 4 for the data and 2 for the
// marks. The order is the format, so no read may be moved or skipped.
void TVANTORParams::ReadBinaryData(TStream& stream) {
    BeginUpdate();
    try {
        Clear();
        const Integer count = ReadValue<Integer>(stream);
        if (count < 0) throw EReadError("Stream read error");
        for (Integer i = 0; i < count; ++i) {
            auto* param = static_cast<TVANTORParam*>(Add());
            param->fName = ReadCounted(stream);
            ForgetReferences();
            const Byte stored = ReadValue<Byte>(stream);
            // A type beyond the field types has no data form.
            if (stored > ftFMTBcd) param->TypeError(false);
            const TFieldType type = TFieldType(stored);
            param->SetDataType(type);
            if (type != ftUnknown) {
                const AnsiString data = ReadCounted(stream);
                // The bytes of a binary BLOB kind are the value, zero bytes included; the parameter keeps
                // the kind it was stored with.
                if (IsBinaryBlob(type))
                    param->SetAsVariant(Variant(data));
                else
                    param->SetData(reinterpret_cast<const Byte*>(data.c_str()), Integer(data.size()));
            }
            // The null mark is applied after the data, which has just made the parameter not null,
            // and the bound mark comes last because storing the data has set it.
            if (ReadValue<Byte>(stream) != 0) param->Clear();
            param->SetBound(ReadValue<Byte>(stream) != 0);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}
