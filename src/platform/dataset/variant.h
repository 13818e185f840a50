#pragma once
// Variant: a value of one of the simple kinds a field or parameter can hold (integers, floating
// point, money, dates, text, booleans) or one of the two "no value" kinds, Empty (never assigned)
// and Null (known to be missing), or an array of variants. Conversions follow the platform's rules
// and raise EVariantTypeCastError when a value cannot be converted.

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

TARVELIX_DECLARE_EXCEPTION(EVariantError, Exception)
TARVELIX_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)

// The platform's variant type codes.
enum TVarType : Word {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varBoolean = 0x000B,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varString = 0x0100,
    varArray = 0x2000,
};

class Variant {
public:
    Variant() = default;
    Variant(bool v) : fType(varBoolean) { fData.b = v; }
    Variant(signed char v) : fType(varShortInt) { fData.i = v; }
    Variant(unsigned char v) : fType(varByte) { fData.i = v; }
    Variant(short v) : fType(varSmallint) { fData.i = v; }
    Variant(unsigned short v) : fType(varWord) { fData.i = v; }
    Variant(int v) : fType(varInteger) { fData.i = v; }
    Variant(unsigned v) : fType(varLongWord) { fData.i = v; }
    Variant(long v) : fType(varInt64) { fData.i = v; }
    Variant(long long v) : fType(varInt64) { fData.i = v; }
    Variant(float v) : fType(varSingle) { fData.d = v; }
    Variant(double v) : fType(varDouble) { fData.d = v; }
    Variant(const char* v) : fType(varString), fStr(v ? v : "") {}
    Variant(AnsiString v) : fType(varString), fStr(std::move(v)) {}
    Variant(Currency v) : fType(varCurrency) { fData.i = v.Raw(); }

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept = default;
    // A value without text or array assigned over another such value takes its kind and data in place.
    Variant& operator=(const Variant& o) {
        if (fStr.empty() && o.fStr.empty() && !fArr && !o.fArr) {
            fType = o.fType;
            fData = o.fData;
            return *this;
        }
        return AssignFull(o);
    }
    Variant& operator=(Variant&& o) noexcept = default;
    ~Variant() = default;

    static Variant Null() {
        Variant v;
        v.fType = varNull;
        return v;
    }
    static Variant Empty() { return Variant(); }
    static Variant FromDateTime(TDateTime d) {
        Variant v;
        v.fType = varDate;
        v.fData.d = d;
        return v;
    }
    static Variant FromArray(std::vector<Variant> items);

    TVarType Type() const { return fType; }
    bool IsEmpty() const { return fType == varEmpty; }
    bool IsNull() const { return fType == varNull; }
    // Empty or Null.
    bool IsClear() const { return fType == varEmpty || fType == varNull; }
    bool IsArray() const { return fType == varArray; }
    bool IsOrdinal() const;
    bool IsFloat() const { return fType == varSingle || fType == varDouble; }
    bool IsNumeric() const { return IsOrdinal() || IsFloat() || fType == varCurrency; }
    bool IsStr() const { return fType == varString || fType == varOleStr; }

    // The text a text value holds, without a copy; null for any other kind.
    const AnsiString* StringRef() const { return IsStr() ? &fStr : nullptr; }
    // Becomes a text value, the same as assigning Variant(text), but into this variant's own text
    // buffer.
    void AssignText(const AnsiString& text);

    // Conversions; Empty gives 0 / "" / false, Null raises EVariantTypeCastError. A value of the asked
    // kind itself is answered here; the others go through the conversion.
    AnsiString AsString() const;
    Integer AsInteger() const { return fType == varInteger ? Integer(fData.i) : ConvertToInteger(); }
    Int64 AsInt64() const { return fType == varInt64 ? fData.i : ConvertToInt64(); }
    double AsDouble() const { return fType == varDouble ? fData.d : ConvertToDouble(); }
    bool AsBoolean() const { return fType == varBoolean ? fData.b : ConvertToBoolean(); }
    TDateTime AsDateTime() const { return fType == varDate ? fData.d : ConvertToDateTime(); }
    Currency AsCurrency() const;

    // Array access (0-based; the array's low bound is 0).
    int ArrayCount() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

    // Same kind family and same value: numbers compare by value across integer, float and money
    // kinds, texts exactly, Null equals Null, Empty equals Empty, arrays item by item.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

    // The kind's name as the platform's error texts show it ("Integer", "Null", ...).
    static const char* TypeName(TVarType t);

private:
    [[noreturn]] void CastError(TVarType to) const;
    Variant& AssignFull(const Variant& o);
    Integer ConvertToInteger() const;
    Int64 ConvertToInt64() const;
    double ConvertToDouble() const;
    bool ConvertToBoolean() const;
    TDateTime ConvertToDateTime() const;

    TVarType fType = varEmpty;
    union {
        Int64 i;
        double d;
        bool b;
    } fData{0};
    AnsiString fStr;
    std::unique_ptr<std::vector<Variant>> fArr;
};

inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsClear(const Variant& v) {
    return v.IsClear();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
inline TVarType VarType(const Variant& v) {
    return v.Type();
}
// A variant array of the given values, bounds 0 .. count - 1.
Variant VarArrayOf(std::initializer_list<Variant> items);
Variant VarArrayOf(const std::vector<Variant>& items);
inline int VarArrayLowBound(const Variant&, int) {
    return 0;
}
int VarArrayHighBound(const Variant& v, int dim);
// The value as text; Null and Empty give the empty text.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& def);

// Ordering used by searches and in-memory indexes: -1, 0 or 1. Null and Empty sort before every
// value; numbers, dates and money compare by value; texts byte-wise, or without case when asked.
int VarCompareValues(const Variant& a, const Variant& b, bool caseInsensitive = false);
