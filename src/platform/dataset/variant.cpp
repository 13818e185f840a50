/*
 * Stores a dynamically typed value as a type code plus one of three stores: a union for numbers,
 * dates and booleans, a string, or an owned vector of further variants. The code decides which
 * store is read, so the two must change together. The inline accessors answer a value of the asked
 * kind themselves and pass the others to the Convert methods, which switch on the code and raise
 * through CastError where no conversion exists. Equality and ordering build on these conversions.
 */
#include "platform/dataset/variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

Variant::Variant(const Variant& o) : fType(o.fType), fData(o.fData), fStr(o.fStr) {
    // The array is copied item by item, nested arrays included, so the two variants never share
    // items.
    if (o.fArr) fArr = std::make_unique<std::vector<Variant>>(*o.fArr);
}

Variant& Variant::AssignFull(const Variant& o) {
    if (this != &o) {
        fType = o.fType;
        fData = o.fData;
        // Most values carry no text and no array: nothing to copy over nothing.
        if (!fStr.empty() || !o.fStr.empty()) fStr = o.fStr;
        // The new array is built before the old one is released, so an item of this array can be
        // assigned to the array itself.
        if (fArr || o.fArr) fArr = o.fArr ? std::make_unique<std::vector<Variant>>(*o.fArr) : nullptr;
    }
    return *this;
}

void Variant::AssignText(const AnsiString& text) {
    fType = varString;
    fData.i = 0;
    // The text is copied before the array goes, since it may belong to one of that array's items.
    fStr = text;
    fArr.reset();
}

Variant Variant::FromArray(std::vector<Variant> items) {
    Variant v;
    v.fType = varArray;
    v.fArr = std::make_unique<std::vector<Variant>>(std::move(items));
    return v;
}

const char* Variant::TypeName(TVarType t) {
    switch (t) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varString:
        return "String";
    case varArray:
        return "Array Variant";
    }
    return "Unknown";
}

// Does not return, so callers can end a case with it and need no break. Null asked for as Integer
// gives "Could not convert variant of type (Null) into type (Integer)".
void Variant::CastError(TVarType to) const {
    throw EVariantTypeCastError(AnsiString("Could not convert variant of type (") + TypeName(fType) +
                                ") into type (" + TypeName(to) + ")");
}

// Boolean counts as ordinal, so VarCompareValues takes True as -1; money and dates do not count.
bool Variant::IsOrdinal() const {
    switch (fType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        return true;
    default:
        return false;
    }
}

AnsiString Variant::AsString() const {
    switch (fType) {
    case varEmpty:
        return "";
    case varBoolean:
        return fData.b ? "True" : "False";
    case varSingle:
    case varDouble:
        return FloatToStr(fData.d);
    case varCurrency:
        return CurrToStr(Currency::FromRaw(fData.i));
    case varDate:
        return DateTimeToStr(fData.d);
    case varString:
    case varOleStr:
        return fStr;
    case varNull:
    case varArray:
        CastError(varString);
    default:
        return std::to_string(fData.i);
    }
}

Int64 Variant::ConvertToInt64() const {
    switch (fType) {
    case varEmpty:
        return 0;
    case varBoolean:
        return fData.b ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: {
        double r = std::nearbyint(fData.d);
        // The limit lies just below 2^63, about 9.223e18, where the cast would stop being defined.
        // Written as a negated test it also catches NaN.
        if (!(std::fabs(r) < 9.2e18)) CastError(varInt64);
        return static_cast<Int64>(r);
    }
    case varCurrency: {
        // Banker's rounding of the money amount to whole units.
        Int64 q = fData.i / 10000, r = fData.i % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        return q;
    }
    case varString:
    case varOleStr: {
        Int64 v;
        // Integer parsing comes first because a double is exact for all whole numbers just up to
        // 2^53; longer numbers could lose their last digits.
        if (TryStrToInt64(Trim(fStr), v)) return v;
        double d;
        if (TryStrToFloat(fStr, d) && std::fabs(d) < 9.2e18) return static_cast<Int64>(std::nearbyint(d));
        CastError(varInt64);
    }
    case varNull:
    case varArray:
        CastError(varInt64);
    default:
        return fData.i;
    }
}

Integer Variant::ConvertToInteger() const {
    Int64 v;
    try {
        v = AsInt64();
    } catch (const EVariantTypeCastError&) {
        // Raised anew so that the message names Integer, the type asked for, and not Int64.
        CastError(varInteger);
    }
    // A number out of range raises the base EVariantError, so a handler for EVariantTypeCastError
    // does not see it: the Int64 3000000000 ends here, unreadable text above.
    if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
        throw EVariantError("Overflow while converting variant of type (" + AnsiString(TypeName(fType)) +
                            ") into type (Integer)");
    return static_cast<Integer>(v);
}

double Variant::ConvertToDouble() const {
    switch (fType) {
    case varEmpty:
        return 0;
    case varBoolean:
        return fData.b ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return fData.d;
    case varCurrency:
        return static_cast<double>(fData.i) / 10000.0;
    case varString:
    case varOleStr: {
        double d;
        if (TryStrToFloat(fStr, d)) return d;
        CastError(varDouble);
    }
    case varNull:
    case varArray:
        CastError(varDouble);
    default:
        return static_cast<double>(fData.i);
    }
}

bool Variant::ConvertToBoolean() const {
    switch (fType) {
    case varEmpty:
        return false;
    case varBoolean:
        return fData.b;
    case varSingle:
    case varDouble:
    case varDate:
        return fData.d != 0;
    case varString:
    case varOleStr: {
        if (SameText(fStr, "True")) return true;
        if (SameText(fStr, "False")) return false;
        double d;
        if (TryStrToFloat(fStr, d)) return d != 0;
        CastError(varBoolean);
    }
    case varNull:
    case varArray:
        CastError(varBoolean);
    default:
        // Money lands here too and is tested in raw units, so 0.0001 is true.
        return fData.i != 0;
    }
}

TDateTime Variant::ConvertToDateTime() const {
    switch (fType) {
    case varString:
    case varOleStr: {
        TDateTime d;
        if (TryStrToDateTime(fStr, d)) return d;
        CastError(varDate);
    }
    case varNull:
    case varArray:
        CastError(varDate);
    default:
        return AsDouble();
    }
}

Currency Variant::AsCurrency() const {
    switch (fType) {
    case varCurrency:
        return Currency::FromRaw(fData.i);
    case varString:
    case varOleStr: {
        Currency c;
        if (TryStrToCurr(fStr, c)) return c;
        CastError(varCurrency);
    }
    case varNull:
    case varArray:
        CastError(varCurrency);
    case varSingle:
    case varDouble:
    case varDate: {
        // The largest amount an Int64 of ten-thousandths can hold is 922337203685477.5807; larger
        // doubles and NaN are turned away before scaling.
        if (!(std::fabs(fData.d) < 922337203685477.0)) CastError(varCurrency);
        return Currency::FromDouble(fData.d);
    }
    default:
        return Currency::FromRaw(AsInt64() * 10000);
    }
}

int Variant::ArrayCount() const {
    return fArr ? static_cast<int>(fArr->size()) : 0;
}

const Variant& Variant::operator[](int index) const {
    if (!fArr || index < 0 || index >= ArrayCount())
        throw EVariantError("Variant or safe array index out of bounds");
    return (*fArr)[static_cast<size_t>(index)];
}

Variant& Variant::operator[](int index) {
    if (!fArr || index < 0 || index >= ArrayCount())
        throw EVariantError("Variant or safe array index out of bounds");
    return (*fArr)[static_cast<size_t>(index)];
}

bool operator==(const Variant& a, const Variant& b) {
    // Empty and Null differ here, whereas VarCompareValues ranks them as equal.
    if (a.IsClear() || b.IsClear()) return a.fType == b.fType;
    if (a.IsArray() || b.IsArray()) {
        if (a.fType != b.fType || a.ArrayCount() != b.ArrayCount()) return false;
        for (int i = 0; i < a.ArrayCount(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    if (a.IsStr() && b.IsStr()) return a.fStr == b.fStr;
    // Text never equals a number, not even "1" and 1; without this line the comparison below would
    // parse the text and could raise.
    if (a.IsStr() != b.IsStr()) return false;
    // True and the integer -1 differ here, although VarCompareValues gives 0 for them.
    if (a.fType == varBoolean || b.fType == varBoolean) return a.fType == b.fType && a.fData.b == b.fData.b;
    return VarCompareValues(a, b) == 0;
}

Variant VarArrayOf(std::initializer_list<Variant> items) {
    return Variant::FromArray(std::vector<Variant>(items));
}
Variant VarArrayOf(const std::vector<Variant>& items) {
    return Variant::FromArray(items);
}

int VarArrayHighBound(const Variant& v, int) {
    if (!v.IsArray()) throw EVariantError("Invalid argument");
    // An empty array gives -1, so a loop from low bound to high bound does not run.
    return v.ArrayCount() - 1;
}

AnsiString VarToStr(const Variant& v) {
    return VarToStrDef(v, "");
}
AnsiString VarToStrDef(const Variant& v, const AnsiString& def) {
    return v.IsClear() ? def : v.AsString();
}

int VarCompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    bool ca = a.IsClear(), cb = b.IsClear();
    if (ca || cb) return ca == cb ? 0 : (ca ? -1 : 1);
    if (a.IsStr() && b.IsStr()) {
        return caseInsensitive ? AnsiCompareText(a.AsString(), b.AsString())
                               : AnsiCompareStr(a.AsString(), b.AsString());
    }
    if (a.Type() == varCurrency && b.Type() == varCurrency) {
        Currency x = a.AsCurrency(), y = b.AsCurrency();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Whole numbers compare as Int64, so 9007199254740993 and 9007199254740992 stay distinct,
    // which they would not as doubles.
    if (a.IsOrdinal() && b.IsOrdinal()) {
        Int64 x = a.AsInt64(), y = b.AsInt64();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Mixed kinds meet as doubles. Text against a number is parsed here, and text that is no
    // number, or an array, raises EVariantTypeCastError.
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}
