// Datasets over texts and the conversions between field buffers and texts.

#include "foundation/tb.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// Lets dataset fields work over plain texts in place of database records. Reads and writes pass
// from GetFieldData and SetFieldData to the concrete dataset, which finds the text as a single
// value, a line by field number or a value by field name. ConvertFromData turns that text into the
// field's native buffer, and ConvertToData turns it back. Replacing the texts or writing a field
// raises a change event while the dataset is active. This hook, when installed, picks out the
// small integers that hold minutes.
std::function<bool(const TField*)> IsMinutesField;

// ---------------------------------------------------------------------------------------------------
// TDataSetBase

TDataSetBase::~TDataSetBase() {
    Destroying();
    // Closing has to happen here: once this destructor has ended, virtual calls no longer reach
    // this class's InternalClose.
    Close();
}

bool TDataSetBase::GetFieldData(TField* field, void* buffer) {
    if (buffer) return ReadFieldData(field, buffer);
    // Asked only whether there is a value.
    std::vector<Byte> scratch(static_cast<std::size_t>(field->DataSize() > 8 ? field->DataSize() : 8) + 2, 0);
    // The full conversion runs, because only it knows whether the text is valid. The scratch holds
    // at least 8 bytes for a double or date, with 2 to spare.
    return ReadFieldData(field, scratch.data());
}

void TDataSetBase::SetFieldData(TField* field, const void* buffer) {
    WriteFieldData(field, buffer);
    const TDataSetState s = State();
    // The text is stored in every state, but writes made while calculating, filtering or setting a
    // new value raise no event.
    if (s != dsCalcFields && s != dsFilter && s != dsNewValue) FieldChanged(field);
}

void TDataSetBase::FieldChanged(TField* field) {
    // Without this test, texts assigned before opening would raise events on a closed dataset.
    if (field && Active()) DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TDataSetBase::AllFieldsChanged() {
    for (int i = 0; i < FieldCount(); ++i)
        FieldChanged(Fields(i));
}

TRecordBuffer TDataSetBase::AllocRecordBuffer() {
    // The values live in the texts, so the record buffer is only a zeroed placeholder byte. It
    // comes from new[], which FreeRecordBuffer matches with delete[].
    return new Byte[1]();
}

void TDataSetBase::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

TGetResult TDataSetBase::GetRecord(TRecordBuffer, TGetMode, bool) {
    return grBOF;
}

void TDataSetBase::InternalOpen() {
    // The definitions are built from the fields first, so that they exist when the fields are
    // bound.
    InternalInitFieldDefs();
    BindFields(true);
}

void TDataSetBase::InternalClose() {
    BindFields(false);
    FieldDefs().Clear();
}

void TDataSetBase::InternalInitFieldDefs() {
    // Starting empty keeps a repeated call from listing each field twice.
    FieldDefs().Clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        if (f->FieldKind() != fkData) continue;
        FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
}

void TDataSetBase::InternalHandleException() {}

// ---------------------------------------------------------------------------------------------------
// Conversions

namespace {

template <class T> T Load(const void* p) {
    // Copying bytes works at any alignment, which a cast of the pointer would not guarantee.
    T v{};
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool IsMinutes(const TField* field) {
    // Calling an empty std::function throws, so an absent hook is taken as "not minutes".
    return IsMinutesField && IsMinutesField(field);
}

} // namespace

AnsiString TStringDataSetBase::ConvertToData(TField* field, const void* buffer) {
    // A null buffer is a cleared field. It becomes empty text, which ConvertFromData reads back as
    // no value for the types it handles.
    if (!buffer) return "";
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar: {
        const char* s = static_cast<const char*>(buffer);
        // The length stops at the terminator or at the field's size, so a full buffer without a
        // terminator is not read past its end.
        return AnsiString(s, strnlen(s, static_cast<std::size_t>(field->Size())));
    }
    case ftSmallint:
        if (IsMinutes(field)) return MinutesToHours(Load<std::int16_t>(buffer));
        return IntToStr(Load<std::int16_t>(buffer));
    case ftInteger:
        return IntToStr(Load<std::int32_t>(buffer));
    case ftBoolean:
        // Any non-zero value is stored as "-1" and zero as "0".
        return IntToStr(static_cast<std::int16_t>(Load<std::uint16_t>(buffer) ? -1 : 0));
    case ftFloat:
        return FloatToStr(Load<double>(buffer));
    case ftCurrency:
        return ValToMoney(Load<double>(buffer));
    case ftDate:
    case ftDateTime:
        // The cast to Int64 cuts the time of day, also for ftDateTime: 45000.75 is passed on as
        // 45000.
        return DateToISO(
            static_cast<double>(static_cast<Int64>(NativeToDateTime(field->DataType(), buffer))));
    default:
        return "";
    }
}

bool TStringDataSetBase::ConvertFromData(TField* field, const AnsiString& text, void* buffer) {
    const TFieldType type = field->DataType();
    const bool known = type == ftString || type == ftFixedChar || type == ftSmallint || type == ftInteger ||
                       type == ftBoolean || type == ftFloat || type == ftCurrency || type == ftDate ||
                       type == ftDateTime;
    if (!known) return true; // nothing is written and the field counts as having a value
    if (text.empty()) return false;
    switch (type) {
    case ftString:
    case ftFixedChar: {
        // Longer text is cut and the terminator follows it, so the buffer needs Size + 1 bytes.
        // With size 5, "Monday" becomes "Monda".
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(field->Size()));
        std::memcpy(buffer, text.data(), n);
        static_cast<char*>(buffer)[n] = '\0';
        return true;
    }
    case ftSmallint:
        if (IsMinutes(field)) {
            Store<std::int16_t>(buffer, StrToShortTime(text));
            return true;
        }
        // A small integer that is not minutes is parsed like an integer and then stored in its own
        // width.
        [[fallthrough]];
    case ftInteger: {
        Integer v = 0;
        if (!TryStrToInt(text, v)) return false;
        if (type == ftSmallint)
            Store<std::int16_t>(buffer, static_cast<std::int16_t>(v));
        else
            Store<std::int32_t>(buffer, v);
        return true;
    }
    case ftBoolean:
        // "-1" becomes 65535 in the unsigned 16 bits, which ConvertToData sees as non-zero and
        // writes as "-1" again. Text that is not a number counts as false, not as missing.
        Store<std::uint16_t>(buffer, static_cast<std::uint16_t>(StrToIntDef(text, 0)));
        return true;
    case ftFloat: {
        double v = 0;
        if (!TryStrToFloat(text, v)) return false;
        Store<double>(buffer, v);
        return true;
    }
    case ftCurrency: {
        double v = 0;
        // The text was written in money form by ValToMoney, so its formatting is taken out before
        // parsing.
        if (!TryStrToFloat(DeformatNum(text), v)) return false;
        Store<double>(buffer, v);
        return true;
    }
    default: { // ftDate, ftDateTime
        TDateTime d = 0;
        if (!ISOtoDate(text, d)) return false;
        DateTimeToNative(type, d, buffer);
        return true;
    }
    }
}

// ---------------------------------------------------------------------------------------------------
// The three datasets

void TFieldDataSet::WValue(const AnsiString& text) {
    fValue = text;
    // The dataset holds one text, and the event is raised for its first field only.
    if (FieldCount() > 0) FieldChanged(Fields(0));
}

bool TFieldDataSet::ReadFieldData(TField* field, void* buffer) {
    return ConvertFromData(field, fValue, buffer);
}

void TFieldDataSet::WriteFieldData(TField* field, const void* buffer) {
    fValue = ConvertToData(field, buffer);
}

void TStringsDataSet::WItems(const TStrings& lines) {
    fItems.Clear();
    // The list gets exactly one line per field: with three fields, "a" and "b" become "a", "b" and
    // "", and surplus lines are dropped.
    for (int i = 0; i < FieldCount(); ++i)
        fItems.Add(i < lines.Count() ? lines[i] : AnsiString());
    AllFieldsChanged();
}

void TStringsDataSet::InternalInitFieldDefs() {
    TStringDataSetBase::InternalInitFieldDefs();
    for (int i = 0; i < FieldDefs().Count(); ++i)
        fItems.Add("");
}

bool TStringsDataSet::ReadFieldData(TField* field, void* buffer) {
    // Field numbers start at 1 and lines at 0. A field numbered 0 gives -1, which reads as empty
    // text.
    const int line = field->FieldNo() - 1;
    return ConvertFromData(field, line >= 0 && line < fItems.Count() ? fItems[line] : AnsiString(), buffer);
}

void TStringsDataSet::WriteFieldData(TField* field, const void* buffer) {
    const int line = field->FieldNo() - 1;
    if (line < 0) return;
    // The list grows until the line exists: writing field 4 into a list of one line adds three
    // empty lines, and the last is then replaced.
    while (fItems.Count() <= line)
        fItems.Add("");
    fItems.SetStrings(line, ConvertToData(field, buffer));
}

void TNameValueDataSet::WItems(const TStrings* lines) {
    // A null list empties the dataset, and the fields are still told to read again.
    if (lines)
        fItems.Assign(*lines);
    else
        fItems.Clear();
    AllFieldsChanged();
}

bool TNameValueDataSet::ReadFieldData(TField* field, void* buffer) {
    // Lines are found by field name, so their order does not matter here.
    return ConvertFromData(field, fItems.Values(field->FieldName()), buffer);
}

void TNameValueDataSet::WriteFieldData(TField* field, const void* buffer) {
    fItems.SetValues(field->FieldName(), ConvertToData(field, buffer));
}
