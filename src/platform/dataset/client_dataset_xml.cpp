// The XML data packet of TClientDataSet:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype=".." .../>...</FIELDS>
//   <PARAMS .../></METADATA><ROWDATA><ROW name="value" .../>...</ROWDATA></DATAPACKET>
// A missing attribute in a ROW is a NULL value. Texts are written as UTF-8; binary and memo values as
// Base64. The reader accepts attributes in any order, ignores ones it does not know and reads files
// written without an encoding declaration in Windows-1252.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/dataset/client_dataset.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace detail {

namespace {

// The position of a character is its six-bit value, so encoder and decoder share this table and
// its order must not change. The decoder searches it with strchr, which relies on the terminating
// zero.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Turns three bytes into four characters. A remainder of one or two bytes still gives a full
// group, padded with "=": the single byte "M" (77) splits into 19 and 16 and becomes "TQ==".
AnsiString Base64Encode(const AnsiString& data) {
    AnsiString out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // The cast through unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and overwrite the other bytes in v.
    auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(data[k])); };
    // Written as i + 2 < size rather than i < size - 2, because size is unsigned and the
    // subtraction would wrap for data shorter than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += kBase64[v >> 6 & 63];
        out += kBase64[v & 63];
    }
    if (i < data.size()) {
        unsigned v = byte(i) << 16 | (i + 1 < data.size() ? byte(i + 1) << 8 : 0);
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += i + 1 < data.size() ? kBase64[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Collects six bits per character and emits a byte whenever eight are available. White space,
// control characters and "=" are skipped wherever they stand, so wrapped text decodes too. On
// false, out may already hold the bytes decoded before the bad character.
bool Base64Decode(const AnsiString& text, AnsiString& out) {
    out.clear();
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || static_cast<unsigned char>(c) <= ' ') continue;
        const char* p = std::strchr(kBase64, c);
        if (!p || !c) return false;
        // Old bits are not cleared; they shift out of the unsigned value, and the 0xFF mask below
        // picks the eight that count.
        v = v << 6 | static_cast<unsigned>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(v >> bits & 0xFF);
        }
    }
    // Up to six leftover bits are dropped. "TQ==" delivers twelve bits: eight make the byte "M"
    // and the four padding bits are ignored.
    return true;
}

} // namespace detail

namespace {

// One FIELD element as read. Read collects these first and turns them into field definitions after
// the whole packet has been decoded.
struct PacketField {
    AnsiString name;     // the field's name
    AnsiString attrName; // the attribute that holds its values in ROW elements
    TFieldType type = ftUnknown;
    // Its meaning depends on the type: half of WIDTH for ftWideString, the number of decimals for
    // ftBCD, 38 for ftGuid, 0 for BLOBs.
    int size = 0;
    // Filled from WIDTH for ftBCD; stays 0 for other types, which Read takes as "not given".
    int precision = 0;
    bool required = false;
    bool readOnly = false;
};

bool SameName(const xmlChar* a, const char* b) {
    return SameText(reinterpret_cast<const char*>(a), b);
}

// Joins the text and entity nodes below the attribute into one string, which libxml allocates and
// the caller must free. libxml may return null for an empty value; that becomes an empty string
// here.
AnsiString AttrText(xmlAttr* attr) {
    xmlChar* v = xmlNodeListGetString(attr->doc, attr->children, 1);
    AnsiString s = v ? Utf8ToAnsi(reinterpret_cast<const char*>(v)) : AnsiString();
    xmlFree(v);
    return s;
}

// The result tells a missing attribute (nullopt) from an empty one. Names are compared without
// regard to case and the first match wins.
std::optional<AnsiString> FindAttr(xmlNode* node, const char* name) {
    for (xmlAttr* a = node->properties; a; a = a->next)
        if (SameName(a->name, name)) return AttrText(a);
    return std::nullopt;
}

// Accepts a null node and then returns null, so calls can be nested: Child(Child(root, "ROWDATA"),
// "ROW") gives null when either level is missing.
xmlNode* Child(xmlNode* node, const char* name) {
    for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && SameName(c->name, name)) return c;
    return nullptr;
}

// A value that is not a number counts as missing and gives def too, so callers choose a default
// they can either use or reject later.
int IntAttr(xmlNode* node, const char* name, int def) {
    auto v = FindAttr(node, name);
    Integer i;
    return v && TryStrToInt(Trim(*v), i) ? i : def;
}

[[noreturn]] void InvalidPacket(const TComponent* ds) {
    DatabaseError(SInvalidDataPacket, ds);
}

// The packet's names of the field types. The first entry of a type is the one written; the others
// are read as well.
struct TypeName {
    // One type may have several entries and one pair of names may stand under several types, so
    // the table's order decides both directions.
    TFieldType type;
    const char* fieldType;
    const char* subType; // nullptr: none written, any read
};
// The first match wins when reading and writing. ftMemo stands before ftOraClob with the same
// names, so a CLOB written as "bin.hex"/"Text" comes back as ftMemo; likewise ftOraBlob comes back
// as ftBlob. Moving entries changes the packets written or the types read.
const TypeName kTypeNames[] = {
    {ftFixedChar, "string", "FixedChar"},
    {ftGuid, "string", "Guid"},
    {ftString, "string", nullptr},
    {ftWideString, "string.uni", nullptr},
    {ftSmallint, "i2", nullptr},
    {ftSmallint, "i1", nullptr},
    {ftWord, "ui2", nullptr},
    {ftWord, "ui1", nullptr},
    {ftAutoInc, "i4", "Autoinc"},
    {ftInteger, "i4", nullptr},
    {ftLargeint, "i8", nullptr},
    {ftLargeint, "ui4", nullptr},
    {ftBoolean, "boolean", nullptr},
    {ftCurrency, "r8", "Money"},
    {ftFloat, "r8", nullptr},
    {ftFloat, "r4", nullptr},
    {ftBCD, "fixed", nullptr},
    {ftBCD, "fixedFMT", nullptr},
    {ftDate, "date", nullptr},
    {ftTime, "time", nullptr},
    {ftDateTime, "dateTime", nullptr},
    {ftDateTime, "SQLdateTime", nullptr},
    {ftBytes, "bin.hex", "Bytes"},
    {ftVarBytes, "bin.hex", "VarBytes"},
    {ftMemo, "bin.hex", "Text"},
    {ftOraClob, "bin.hex", "Text"},
    {ftFmtMemo, "bin.hex", "Formatted"},
    {ftGraphic, "bin.hex", "Graphics"},
    {ftTypedBinary, "bin.hex", "TypedBinary"},
    {ftParadoxOle, "bin.hex", "Ole"},
    {ftDBaseOle, "bin.hex", "Ole"},
    {ftBlob, "bin.hex", "Binary"},
    {ftOraBlob, "bin.hex", "Binary"},
};

TFieldType TypeOf(const AnsiString& fieldType, const AnsiString& subType, bool hasWidth) {
    // Entries with a subtype are tried first, since the plain entry would otherwise hide them:
    // "i4" with "Autoinc" must give ftAutoInc, not ftInteger.
    for (const TypeName& t : kTypeNames)
        if (SameText(fieldType, t.fieldType) && t.subType && SameText(subType, t.subType)) return t.type;
    // Binary data without a known subtype: fixed bytes when it has a width, else a BLOB.
    if (SameText(fieldType, "bin.hex")) return hasWidth && subType.empty() ? ftBytes : ftBlob;
    // Here the subtype is absent or unknown and is ignored: "i4" without one skips the "Autoinc"
    // entry and gives ftInteger.
    for (const TypeName& t : kTypeNames)
        if (SameText(fieldType, t.fieldType) && !t.subType) return t.type;
    return ftUnknown;
}

// Leaves fieldType null when the table has no entry for the type; Write uses that to refuse the
// field. A null subType just means that no SUBTYPE attribute is written.
void TypeAttributes(TFieldType type, const char*& fieldType, const char*& subType) {
    fieldType = subType = nullptr;
    for (const TypeName& t : kTypeNames) {
        if (t.type == type) {
            fieldType = t.fieldType;
            subType = t.subType;
            return;
        }
    }
}

// Days from 0001-01-01 to 1899-12-30, as the native date form counts.
constexpr std::int32_t kDateDelta = 693594;

AnsiString DateText(std::int32_t nativeDays) {
    Word y, m, d;
    DecodeDate(static_cast<double>(nativeDays - kDateDelta - 1), y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04u%02u%02u", unsigned(y), unsigned(m), unsigned(d));
    return b;
}

// Splits milliseconds since midnight into hh:nn:ss and exactly three digits of milliseconds with
// no separator before them: 47107250 gives "13:05:07250". The zero padding matters because
// ParseTime reads those digits as a plain integer.
AnsiString TimeText(Int64 ms) {
    char b[24];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d%03d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60), int(ms % 1000));
    return b;
}

// Expects yyyymmdd and ignores whatever follows the eighth character. The digits are checked first
// because std::stoi would throw on letters and accept signs or spaces. TryEncodeDate then rejects
// dates that do not exist, such as "20240230".
bool ParseDate(const AnsiString& s, std::int32_t& native) {
    if (s.size() < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (s[static_cast<size_t>(i)] < '0' || s[static_cast<size_t>(i)] > '9') return false;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    TDateTime dt;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), dt)) return false;
    native = static_cast<std::int32_t>(dt) + kDateDelta + 1;
    return true;
}

bool ParseTime(const AnsiString& s, Int64& ms) {
    // hh:nn:ss followed by up to three digits of milliseconds.
    int h, n, sec;
    char tail[8] = {0};
    // Three conversions are enough, as the milliseconds are optional. The set %3[0-9] stores at
    // most three digits and a terminator, which fits tail.
    if (std::sscanf(s.c_str(), "%2d:%2d:%2d%3[0-9]", &h, &n, &sec, tail) < 3) return false;
    if (h > 23 || n > 59 || sec > 59) return false;
    int msec = tail[0] ? std::atoi(tail) : 0;
    // h is widened before the multiplication, and the sum is milliseconds since midnight: 13:05:07
    // is 47107 seconds, so with "250" the result is 47107250.
    ms = (static_cast<Int64>(h) * 3600 + n * 60 + sec) * 1000 + msec;
    return true;
}

// Fifteen digits keep common values short (0.1 stays "0.1"). When they do not read back as the
// same double, seventeen are used, which always suffice: the sum 0.1 + 0.2 is written as
// 0.30000000000000004.
AnsiString FloatText(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    if (std::strtod(b, nullptr) != v) std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// raw counts ten-thousandths, so 125000 becomes "12.5" and 120000 becomes "12". The text is built
// from integers to keep it exact.
AnsiString MoneyText(Int64 raw) {
    bool neg = raw < 0;
    // The sign is removed in unsigned arithmetic because the smallest Int64 has no positive
    // counterpart and negating it directly would overflow.
    UInt64 a = neg ? UInt64(0) - static_cast<UInt64>(raw) : static_cast<UInt64>(raw);
    AnsiString s = std::to_string(a / 10000);
    if (a % 10000) {
        char f[8];
        std::snprintf(f, sizeof f, "%04u", unsigned(a % 10000));
        AnsiString frac = f;
        // The loop ends before frac is empty, since a non-zero remainder has at least one non-zero
        // digit.
        while (frac.back() == '0')
            frac.pop_back();
        s += "." + frac;
    }
    return neg ? "-" + s : s;
}

// The inverse of MoneyText: "12.5" splits into "12" and "5", the fraction is padded to "5000", and
// the result is 12 * 10000 + 5000 = 125000. Either side of the point may be empty, but not both;
// exponents are refused.
bool ParseMoney(const AnsiString& text, Int64& raw) {
    AnsiString s = Trim(text);
    // The sign is kept apart because the integer part alone would lose it: in "-0.5" that part is
    // 0.
    bool neg = !s.empty() && s[0] == '-';
    if (neg || (!s.empty() && s[0] == '+')) s.erase(0, 1);
    auto dot = s.find('.');
    AnsiString ip = s.substr(0, dot), fp = dot == AnsiString::npos ? AnsiString() : s.substr(dot + 1);
    if (ip.empty() && fp.empty()) return false;
    if (ip.find_first_not_of("0123456789") != AnsiString::npos ||
        fp.find_first_not_of("0123456789") != AnsiString::npos)
        return false;
    // Fourteen digits times 10000 stay below the Int64 limit of about 9.2e18; the limit also keeps
    // std::stoll from throwing.
    if (ip.size() > 14) return false;
    // Pads or cuts to four digits; further decimals are truncated, not rounded, so "1.23456" gives
    // 12345.
    fp = (fp + "0000").substr(0, 4);
    raw = (ip.empty() ? 0 : std::stoll(ip)) * 10000 + std::stoll(fp);
    if (neg) raw = -raw;
    return true;
}

// Writes the value text of one field into its place in a record image (null flag and field buffer);
// false when the text is no value of the type.
bool DecodeValue(const PacketField& f, const AnsiString& text, Byte* p, AnsiString* blob) {
    // The byte at p is the null flag and the value starts right behind it, so v may be unaligned.
    // That is why numbers are copied with memcpy and not stored through a cast pointer.
    Byte* v = p + 1;
    switch (f.type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: {
        // Longer text is cut to the field size without an error, which puts the terminator at
        // v[f.size] at the latest.
        size_t n = std::min(text.size(), static_cast<size_t>(f.size));
        std::memcpy(v, text.data(), n);
        v[n] = 0;
        break;
    }
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: {
        Int64 i;
        // All integer types are parsed as 64 bits first, so that a number too large for a narrower
        // field is refused below and not wrapped: 70000 in an ftWord field returns false.
        if (!TryStrToInt64(Trim(text), i)) return false;
        if (f.type == ftSmallint) {
            if (i < -32768 || i > 32767) return false;
            auto x = static_cast<std::int16_t>(i);
            std::memcpy(v, &x, 2);
        } else if (f.type == ftWord) {
            if (i < 0 || i > 65535) return false;
            auto x = static_cast<std::uint16_t>(i);
            std::memcpy(v, &x, 2);
        } else if (f.type == ftLargeint) {
            std::memcpy(v, &i, 8);
        } else {
            if (i < INT32_MIN || i > INT32_MAX) return false;
            auto x = static_cast<std::int32_t>(i);
            std::memcpy(v, &x, 4);
        }
        break;
    }
    case ftBoolean: {
        std::uint16_t b;
        if (SameText(text, "TRUE") || text == "1")
            b = 1;
        else if (SameText(text, "FALSE") || text == "0")
            b = 0;
        else
            return false;
        std::memcpy(v, &b, 2);
        break;
    }
    case ftFloat:
    case ftCurrency: {
        char* end = nullptr;
        AnsiString t = Trim(text);
        double d = std::strtod(t.c_str(), &end);
        // strtod stops at the first character it cannot use, so anything left at end, as in
        // "1.5x", makes the text invalid. Empty text needs its own test because there end already
        // points at the terminator.
        if (t.empty() || *end) return false;
        std::memcpy(v, &d, 8);
        break;
    }
    case ftBCD: {
        Int64 raw;
        if (!ParseMoney(text, raw)) return false;
        std::memcpy(v, &raw, 8);
        break;
    }
    case ftDate: {
        std::int32_t days;
        if (!ParseDate(text, days)) return false;
        std::memcpy(v, &days, 4);
        break;
    }
    case ftTime: {
        Int64 ms;
        if (!ParseTime(text, ms)) return false;
        auto x = static_cast<std::int32_t>(ms);
        std::memcpy(v, &x, 4);
        break;
    }
    case ftDateTime: {
        std::int32_t days;
        Int64 ms = 0;
        // A date without "T" is accepted and means midnight, since ms starts at 0. With a "T", the
        // time part must be valid.
        auto t = text.find('T');
        if (!ParseDate(text.substr(0, t), days)) return false;
        if (t != AnsiString::npos && !ParseTime(text.substr(t + 1), ms)) return false;
        // The record holds a date-time as one double: days times 86400000 plus the milliseconds of
        // the day. EncodeValue takes it apart the same way.
        double total = static_cast<double>(days) * 86400000.0 + static_cast<double>(ms);
        std::memcpy(v, &total, 8);
        break;
    }
    case ftBytes:
    case ftVarBytes: {
        AnsiString bytes;
        if (!detail::Base64Decode(text, bytes)) return false;
        size_t n = std::min(bytes.size(), static_cast<size_t>(f.size));
        // Variable bytes start with a two-byte length and their data follows at v + 2; fixed bytes
        // have no length. Both are cut to the field size.
        if (f.type == ftVarBytes) {
            auto len = static_cast<std::uint16_t>(n);
            std::memcpy(v, &len, 2);
            std::memcpy(v + 2, bytes.data(), n);
        } else {
            std::memcpy(v, bytes.data(), n);
        }
        break;
    }
    default:
        // BLOB contents go to the row's separate BLOB slot, and the image gets nothing but the
        // null flag. Types without a case above that are no BLOBs end here as false.
        if (!IsBlobType(f.type) || !blob) return false;
        if (!detail::Base64Decode(text, *blob)) return false;
        // An empty BLOB counts as NULL, unlike an empty string, whose flag is set at the end of
        // the function.
        p[0] = blob->empty() ? 0 : 1;
        return true;
    }
    // Set last, after the value is in place; rejected text returns earlier and leaves the flag as
    // it was.
    p[0] = 1;
    return true;
}

// The counterpart of DecodeValue for values outside the BLOB slots. It receives the value without
// its null flag, so the caller must test the flag first; Write also encodes BLOBs itself, which is
// why they have no case here.
AnsiString EncodeValue(TFieldType type, int size, const Byte* v) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        // The length is bounded by size, so a value that fills the field without a terminator does
        // not read past it.
        return AnsiString(reinterpret_cast<const char*>(v),
                          strnlen(reinterpret_cast<const char*>(v), static_cast<size_t>(size)));
    case ftSmallint: {
        std::int16_t x;
        std::memcpy(&x, v, 2);
        return std::to_string(x);
    }
    case ftWord: {
        std::uint16_t x;
        std::memcpy(&x, v, 2);
        return std::to_string(x);
    }
    case ftInteger:
    case ftAutoInc: {
        std::int32_t x;
        std::memcpy(&x, v, 4);
        return std::to_string(x);
    }
    case ftLargeint: {
        Int64 x;
        std::memcpy(&x, v, 8);
        return std::to_string(x);
    }
    case ftBoolean: {
        std::uint16_t x;
        std::memcpy(&x, v, 2);
        return x ? "TRUE" : "FALSE";
    }
    case ftFloat:
    case ftCurrency: {
        double d;
        std::memcpy(&d, v, 8);
        return FloatText(d);
    }
    case ftBCD: {
        Int64 raw;
        std::memcpy(&raw, v, 8);
        return MoneyText(raw);
    }
    case ftDate: {
        std::int32_t d;
        std::memcpy(&d, v, 4);
        return DateText(d);
    }
    case ftTime: {
        std::int32_t ms;
        std::memcpy(&ms, v, 4);
        return TimeText(ms);
    }
    case ftDateTime: {
        double total;
        std::memcpy(&total, v, 8);
        // floor rather than truncation keeps the remainder non-negative even for a negative total,
        // so the time part counts forward from midnight. llround removes small errors of the
        // double before the conversion.
        double days = std::floor(total / 86400000.0);
        auto ms = static_cast<Int64>(std::llround(total - days * 86400000.0));
        return DateText(static_cast<std::int32_t>(days)) + "T" + TimeText(ms);
    }
    case ftBytes:
        return detail::Base64Encode(AnsiString(reinterpret_cast<const char*>(v), static_cast<size_t>(size)));
    case ftVarBytes: {
        std::uint16_t len;
        std::memcpy(&len, v, 2);
        // The stored length is limited to the field size before it is used to read the data.
        len = std::min<std::uint16_t>(len, static_cast<std::uint16_t>(size));
        return detail::Base64Encode(AnsiString(reinterpret_cast<const char*>(v + 2), len));
    }
    default:
        return AnsiString();
    }
}

// An attribute name for a field: the field name when it is a valid XML name, else a made-up one.
AnsiString AttrNameFor(const AnsiString& name, int index) {
    // Accepts a letter or "_" first, then letters, digits, "_", "-" and ".". Any other character,
    // such as a space, rejects the whole name.
    bool ok = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.')) ok = false;
    }
    // The made-up name comes from the position: "Unit Price" at index 2 becomes "F3_". Write then
    // stores the real name in "fieldname", from which Read restores it.
    return ok ? name : "F" + std::to_string(index + 1) + "_";
}

void SetProp(xmlNode* node, const char* name, const AnsiString& value) {
    // libxml works in UTF-8 and copies the value, so this local string need not outlive the call.
    std::string utf8 = AnsiToUtf8(value);
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(utf8.c_str()));
}

xmlDocPtr ParsePacket(const AnsiString& bytes) {
    // NOBLANKS drops white space between elements, HUGE lifts libxml's size limits so that long
    // BLOB attributes can be read, and NONET forbids network access while parsing. Messages are
    // silenced because the caller reports failure itself.
    int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_HUGE;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    if (!doc) {
        // Older files carry Windows-1252 text without saying so.
        doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "windows-1252", options);
    }
    return doc;
}

} // namespace

// Reads and writes packets for TClientDataSet, with access to its rows.
class TClientDataSetPacket {
public:
    static AnsiString Write(TClientDataSet& ds);
    static void Read(TClientDataSet& ds, const AnsiString& bytes);
};

// Builds the XML tree in memory, field descriptions first and rows second, and returns it as UTF-8
// bytes. The names chosen for the fields are kept in attrNames, so the ROW attributes match the
// "attrname" values. Needs an open dataset.
AnsiString TClientDataSetPacket::Write(TClientDataSet& ds) {
    ds.CheckActive();
    ds.CheckBrowseMode();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    doc->standalone = 1;
    auto x = [](const char* s) { return reinterpret_cast<const xmlChar*>(s); };
    xmlNode* root = xmlNewNode(nullptr, x("DATAPACKET"));
    xmlDocSetRootElement(doc, root);
    xmlSetProp(root, x("Version"), x("2.0"));
    xmlNode* meta = xmlNewChild(root, nullptr, x("METADATA"), nullptr);
    xmlNode* fields = xmlNewChild(meta, nullptr, x("FIELDS"), nullptr);
    TFieldDefs& defs = ds.FieldDefs();
    std::vector<AnsiString> attrNames;
    bool hasAutoInc = false;
    for (int i = 0; i < defs.Count(); ++i) {
        TFieldDef* d = defs[i];
        const char* fieldType;
        const char* subType;
        TypeAttributes(d->DataType(), fieldType, subType);
        if (!fieldType) {
            // The document is a plain pointer and the error leaves the function, so it has to be
            // freed first.
            xmlFreeDoc(doc);
            DatabaseErrorFmt(SUnsupportedFieldType, {d->Name()}, &ds);
        }
        AnsiString attr = AttrNameFor(d->Name(), i);
        attrNames.push_back(attr);
        xmlNode* f = xmlNewChild(fields, nullptr, x("FIELD"), nullptr);
        SetProp(f, "attrname", attr);
        if (attr != d->Name()) SetProp(f, "fieldname", d->Name());
        xmlSetProp(f, x("fieldtype"), x(fieldType));
        if (d->Required()) xmlSetProp(f, x("required"), x("true"));
        if (d->Attributes().Contains(faReadonly)) xmlSetProp(f, x("readonly"), x("true"));
        if (subType) xmlSetProp(f, x("SUBTYPE"), x(subType));
        switch (d->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
        case ftBytes:
        case ftVarBytes:
            SetProp(f, "WIDTH", std::to_string(d->Size()));
            break;
        case ftWideString:
            // WIDTH counts two bytes per character for wide strings: size 20 is written as 40, and
            // Read halves it again.
            SetProp(f, "WIDTH", std::to_string(d->Size() * 2));
            break;
        case ftBCD:
            SetProp(f, "DECIMALS", std::to_string(d->Size()));
            SetProp(f, "WIDTH", std::to_string(d->Precision() > 0 ? d->Precision() : 32));
            break;
        case ftAutoInc:
            hasAutoInc = true;
            break;
        default:
            break;
        }
    }
    xmlNode* params = xmlNewChild(meta, nullptr, x("PARAMS"), nullptr);
    // The packet holds the next value to hand out, while fAutoIncValue holds the last one used: 7
    // is written as 8, and Read subtracts 1.
    if (hasAutoInc) SetProp(params, "AUTOINCVALUE", std::to_string(ds.fAutoIncValue + 1));
    xmlNode* rowData = xmlNewChild(root, nullptr, x("ROWDATA"), nullptr);
    // Goes through fRows in physical order, so filter, range and sorting have no effect on the
    // packet. Records in fDeleted and the change status are not written; a dataset loaded from it
    // has no change log.
    for (auto& row : ds.fRows) {
        xmlNode* r = xmlNewChild(rowData, nullptr, x("ROW"), nullptr);
        for (int i = 0; i < defs.Count(); ++i) {
            TFieldDef* d = defs[i];
            const Byte* p = row->image.data() + ds.fOffsets[static_cast<size_t>(i)];
            int slot = ds.fBlobIndex[static_cast<size_t>(i)];
            if (slot >= 0) {
                const AnsiString& blob = row->blobs[static_cast<size_t>(slot)];
                // A NULL field gets no attribute at all, which is how the reader recognises it.
                if (p[0]) SetProp(r, attrNames[static_cast<size_t>(i)].c_str(), detail::Base64Encode(blob));
            } else if (p[0]) {
                SetProp(r, attrNames[static_cast<size_t>(i)].c_str(),
                        EncodeValue(d->DataType(), d->Size(), p + 1));
            }
        }
    }
    xmlChar* mem = nullptr;
    int size = 0;
    // libxml allocates the buffer and reports its length; it is copied into out and released with
    // xmlFree. The 0 turns indentation off.
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "UTF-8", 0);
    AnsiString out(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
    xmlFree(mem);
    xmlFreeDoc(doc);
    return out;
}

// Works in two stages: it decodes the whole packet into local lists, then replaces the dataset's
// contents. A packet that is malformed or holds a bad value therefore raises its error while the
// dataset still has its old definitions and records.
void TClientDataSetPacket::Read(TClientDataSet& ds, const AnsiString& bytes) {
    xmlDocPtr doc = ParsePacket(bytes);
    if (!doc) InvalidPacket(&ds);
    std::vector<PacketField> fields;
    std::vector<std::unique_ptr<TClientDataSet::Row>> rows;
    Int64 autoInc = 0;
    std::vector<int> offsets, blobIndex;
    int recordSize = 0, blobCount = 0;
    try {
        xmlNode* root = xmlDocGetRootElement(doc);
        if (!root || !SameName(root->name, "DATAPACKET")) InvalidPacket(&ds);
        xmlNode* meta = Child(root, "METADATA");
        xmlNode* fieldList = Child(meta, "FIELDS");
        if (!fieldList) InvalidPacket(&ds);
        for (xmlNode* f = fieldList->children; f; f = f->next) {
            if (f->type != XML_ELEMENT_NODE || !SameName(f->name, "FIELD")) continue;
            PacketField pf;
            auto attr = FindAttr(f, "attrname");
            auto type = FindAttr(f, "fieldtype");
            // InvalidPacket raises an exception, so attr and type may be dereferenced below. The
            // handler at the end of the block frees the document.
            if (!attr || !type) InvalidPacket(&ds);
            pf.attrName = *attr;
            pf.name = FindAttr(f, "fieldname").value_or(*attr);
            auto width = FindAttr(f, "WIDTH");
            pf.type = TypeOf(*type, FindAttr(f, "SUBTYPE").value_or(""), width.has_value());
            if (pf.type == ftUnknown) DatabaseErrorFmt(SUnknownFieldType, {pf.name}, &ds);
            pf.size = IntAttr(f, "WIDTH", 0);
            if (pf.type == ftWideString) pf.size /= 2;
            // The text form of a GUID with braces and hyphens has 38 characters, whatever WIDTH
            // says.
            if (pf.type == ftGuid) pf.size = 38;
            // For ftBCD, WIDTH is the precision and DECIMALS the size, with 4 decimals when it is
            // missing.
            if (pf.type == ftBCD) {
                pf.precision = pf.size;
                pf.size = IntAttr(f, "DECIMALS", 4);
            }
            // These types need a usable width. A missing or unreadable WIDTH arrives here as 0 and
            // is refused.
            if ((pf.type == ftString || pf.type == ftFixedChar || pf.type == ftWideString ||
                 pf.type == ftBytes || pf.type == ftVarBytes) &&
                (pf.size < 1 || pf.size > 65533))
                InvalidPacket(&ds);
            if (IsBlobType(pf.type)) pf.size = 0;
            pf.required = SameText(FindAttr(f, "required").value_or(""), "true");
            pf.readOnly = SameText(FindAttr(f, "readonly").value_or(""), "true");
            // Lays out the record image: a null flag, then the field buffer, for each field in
            // turn. The images are later handed to the dataset unchanged, so this must stay in
            // step with the offsets it uses in fOffsets.
            offsets.push_back(recordSize);
            recordSize += 1 + FieldBufferSize(pf.type, pf.size);
            blobIndex.push_back(IsBlobType(pf.type) ? blobCount++ : -1);
            fields.push_back(pf);
        }
        if (xmlNode* params = Child(meta, "PARAMS")) autoInc = IntAttr(params, "AUTOINCVALUE", 1) - 1;
        std::int32_t nextId = 1;
        TClientDataSet::Row* last = nullptr;
        // Without ROWDATA or any ROW the loop does not run, and the dataset opens empty.
        for (xmlNode* r = Child(Child(root, "ROWDATA"), "ROW"); r; r = r->next) {
            if (r->type != XML_ELEMENT_NODE || !SameName(r->name, "ROW")) continue;
            int state = IntAttr(r, "RowState", 0);
            // A change log written into the packet: deleted rows are dropped and a modification
            // (RowState 8) overlays the row before it.
            if (state & 2) continue;
            TClientDataSet::Row* row;
            if ((state & 8) && last) {
                row = last;
            } else {
                auto fresh = std::make_unique<TClientDataSet::Row>();
                fresh->id = nextId++;
                // Zeroed null flags make every field NULL until an attribute supplies a value.
                fresh->image.assign(static_cast<size_t>(recordSize), 0);
                fresh->blobs.assign(static_cast<size_t>(blobCount), AnsiString());
                row = fresh.get();
                rows.push_back(std::move(fresh));
            }
            last = row;
            // Only the attributes present are decoded, so a modification changes those fields and
            // leaves the rest of the earlier row alone. Attributes that match no field are passed
            // over.
            for (xmlAttr* a = r->properties; a; a = a->next) {
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (!SameName(a->name, fields[i].attrName.c_str())) continue;
                    int slot = blobIndex[i];
                    AnsiString* blob = slot >= 0 ? &row->blobs[static_cast<size_t>(slot)] : nullptr;
                    if (!DecodeValue(fields[i], AttrText(a), row->image.data() + offsets[i], blob))
                        DatabaseErrorFmt(SFieldValueError, {fields[i].name}, &ds);
                    if (fields[i].type == ftAutoInc) {
                        std::int32_t v;
                        std::memcpy(&v, row->image.data() + offsets[i] + 1, 4);
                        // Raises the counter to the largest value found in the rows, in case
                        // AUTOINCVALUE is missing or too low.
                        autoInc = std::max<Int64>(autoInc, v);
                    }
                    break;
                }
            }
        }
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
    xmlFreeDoc(doc);

    // The packet is sound: replace the dataset's definitions and records.
    ds.Close();
    // Definitions are created in packet order with the same types and sizes that shaped the images
    // above; a different order would make the dataset read values at wrong offsets.
    TFieldDefs& defs = ds.FieldDefs();
    defs.BeginUpdate();
    defs.Clear();
    for (const PacketField& pf : fields) {
        auto* d = new TFieldDef(&defs, pf.name, pf.type, pf.size, pf.required, 0);
        if (pf.precision) d->SetPrecision(pf.precision);
        if (pf.readOnly) d->SetAttributes(d->Attributes() + TFieldAttributes{faReadonly});
    }
    defs.EndUpdate();
    defs.SetUpdated(true);
    ds.FreeRows();
    ds.fRows = std::move(rows);
    // fById holds plain pointers to rows that fRows owns. Moving the vector does not move the rows
    // themselves, so the pointers stay valid.
    for (auto& r : ds.fRows)
        ds.fById[r->id] = r.get();
    // The ids were given out as 1 to n without gaps, so n + 1 is the next free one.
    ds.fNextId = static_cast<std::int32_t>(ds.fRows.size()) + 1;
    ds.fAutoIncValue = autoInc;
    ds.fHasData = true;
    ds.Open();
}

void TClientDataSet::SaveToStream(TStream& stream) {
    AnsiString packet = TClientDataSetPacket::Write(*this);
    stream.WriteBuffer(packet.data(), static_cast<Int64>(packet.size()));
}

void TClientDataSet::LoadFromStream(TStream& stream) {
    // Takes everything from the current position to the end, so a packet must be the last thing in
    // the stream. With nothing left, the empty text fails to parse and Read raises its error.
    Int64 size = stream.Size() - stream.Position();
    AnsiString bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) stream.ReadBuffer(bytes.data(), size);
    TClientDataSetPacket::Read(*this, bytes);
}

void TClientDataSet::SaveToFile(const AnsiString& fileName) {
    if (fileName.empty()) DatabaseError(SMissingFileName, this);
    // The packet is complete before the file is created, so an error while building it leaves an
    // existing file untouched.
    AnsiString packet = TClientDataSetPacket::Write(*this);
    TFileStream fs(fileName, fmCreate);
    fs.WriteBuffer(packet.data(), static_cast<Int64>(packet.size()));
}

void TClientDataSet::LoadFromFile(const AnsiString& fileName) {
    if (fileName.empty()) DatabaseError(SMissingFileName, this);
    // Other programs may read the file meanwhile but not write to it, so the size taken in
    // LoadFromStream still holds when the data is read.
    TFileStream fs(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(fs);
}

AnsiString TClientDataSet::XMLData() {
    return TClientDataSetPacket::Write(*this);
}

// Replaces definitions and records alike and leaves the dataset open, just as loading from a
// stream does.
void TClientDataSet::SetXMLData(const AnsiString& xml) {
    TClientDataSetPacket::Read(*this, xml);
}
