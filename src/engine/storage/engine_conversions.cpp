/*
 * Turns dates, times, timestamps, floats and BCD numbers into text and back, in fixed literal
 * forms or in formats given by the caller. The parsers split a text, read each piece with
 * ReadDecimal, check the ranges and raise EConvertError through ConvertErrorFmt. The buffer
 * converters sit on top: they copy the input out of the caller's buffer, write the result over the
 * same bytes and turn a conversion exception into false. Dates and times pass through TTimeStamp
 * on the way to and from storage. Nothing is kept between calls, but numbers and two-digit years
 * depend on FormatSettings.
 */
#include "engine/storage/engine_conversions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/storage/engine_errors.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// Each of these templates has a single %s for the rejected text, because ConvertErrorFmt supplies
// exactly one argument.
constexpr const char* kDateError = "'%s' is not a valid date";
constexpr const char* kTimeError = "'%s' is not a valid time";
constexpr const char* kDateTimeError = "'%s' is not a valid date and time";

// A piece of text read as a plain decimal number: optional sign and digits only.
bool ReadDecimal(const AnsiString& text, Integer& value) {
    AnsiString t = Trim(text);
    // The sign is skipped for the digit check only. TryStrToInt still sees it, so "-5" is read as
    // -5 and the callers' range checks have to refuse it.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // Catches empty text and a lone sign, which the loop below would pass without looking at a
    // single character.
    if (i == t.size()) return false;
    // Checked before the conversion so that other integer notations, such as $1F, are refused.
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    return TryStrToInt(t, value);
}

// Reads up to the first zero byte but no further than 255 characters. Because the result is a
// copy, the converters can then write over the same buffer.
AnsiString ShortText(const char* buffer) {
    return AnsiString(buffer, strnlen(buffer, 255));
}

// The terminator is copied too, hence size + 1. Nothing is bounded here: callers cut the text to
// 255 characters, so their buffer needs 256 bytes.
void StoreText(void* buffer, const AnsiString& text) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// Writes the stored form of a date, time or timestamp value into the buffer.
void StoreDateTime(void* buffer, Byte dataType, TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    switch (dataType) {
    case NATIVE_DATE:
        // A date or a time keeps only its own half of the stamp, in 4 bytes; the other half is
        // dropped.
        std::memcpy(buffer, &stamp.Date, 4);
        break;
    case NATIVE_TIME:
        std::memcpy(buffer, &stamp.Time, 4);
        break;
    // Writes 8 bytes for any other code. The converters ask IsDateTimeType first, so from them
    // only NATIVE_TIMESTAMP arrives here.
    default: {
        double msecs = TimeStampToMSecs(stamp);
        std::memcpy(buffer, &msecs, 8);
        break;
    }
    }
}

TDateTime LoadDateTime(const void* buffer, Byte dataType) {
    Integer part;
    switch (dataType) {
    case NATIVE_DATE:
        std::memcpy(&part, buffer, 4);
        // TTimeStamp lists Time before Date, so this is midnight on the stored day.
        return TimeStampToDateTime({0, part});
    case NATIVE_TIME:
        std::memcpy(&part, buffer, 4);
        // DateDelta as the day number becomes day 0, which leaves only the fraction: 43,200,000 ms
        // gives 0.5.
        return TimeStampToDateTime({part, DateDelta});
    default: {
        double msecs;
        std::memcpy(&msecs, buffer, 8);
        return TimeStampToDateTime(MSecsToTimeStamp(msecs));
    }
    }
}

bool IsDateTimeType(Byte dataType) {
    return dataType == NATIVE_DATE || dataType == NATIVE_TIME || dataType == NATIVE_TIMESTAMP;
}

// Takes the text by value and changes that copy, at each occurrence and not just the first.
AnsiString ReplaceChar(AnsiString text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

// A date plus a time of day; before 1899-12-30 the time still counts forwards from midnight.
TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // Example: -1.0 is 1899-12-29, and adding 06:00 (0.25) must give -1.25; -0.75 would be a time
    // on the following day.
    return date < 0 ? date - time : date + time;
}

AnsiString TwoDigits(Word n) {
    return n < 10 ? "0" + IntToStr(int(n)) : IntToStr(int(n));
}

} // namespace

// --- Time stamps -------------------------------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // trunc cuts towards zero, so day and time separate alike on both sides of it: -1.25 gives day
    // -1 and, through fabs, 0.25 of a day or 21,600,000 ms.
    double whole = std::trunc(value);
    TTimeStamp stamp;
    stamp.Date = Integer(DateDelta + whole);
    stamp.Time = Integer(std::llround(std::fabs(value - whole) * MSecsPerDay));
    // A value less than half a millisecond before midnight rounds up to a full 86,400,000 ms. The
    // carry keeps Time below one day, and it raises the date for negative values too, since their
    // time also runs forwards.
    if (stamp.Time >= MSecsPerDay) {
        stamp.Time -= MSecsPerDay;
        ++stamp.Date;
    }
    return stamp;
}

// Mirrors DateTimeToTimeStamp: a Date of DateDelta - 1 with 21,600,000 ms gives -1 - 0.25 = -1.25.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    double days = double(stamp.Date) - DateDelta;
    double fraction = double(stamp.Time) / MSecsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
    // Multiplied as double because the result does not fit an Integer. Day 693,594 is
    // 59,926,521,600,000 ms, which a double still holds exactly.
    return double(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    // floor keeps the remainder from going negative: -1 ms gives day -1 and 86,399,999 ms.
    double days = std::floor(msecs / MSecsPerDay);
    return {Integer(msecs - days * MSecsPerDay), Integer(days)};
}

// --- Buffers -----------------------------------------------------------------------------------------

void ResizeBuffer(Integer size, Byte*& buffer, Integer& capacity, bool shrink) {
    // A capacity of 0 means that the buffer owns nothing, so its pointer is ignored. Otherwise the
    // block must come from the malloc family, because realloc and free are applied to it.
    if (size > 0 && size > capacity) {
        void* grown =
            capacity == 0 ? std::calloc(std::size_t(size), 1) : std::realloc(buffer, std::size_t(size));
        // Thrown before buffer and capacity are touched, so after a failed growth the caller still
        // owns the old block with its right size.
        if (!grown) throw std::bad_alloc();
        buffer = static_cast<Byte*>(grown);
        // realloc leaves the added bytes undefined. Growing from 100 to 160 clears 60 bytes from
        // offset 100, so capacity must still hold the old size here.
        if (capacity > 0) std::memset(buffer + capacity, 0, std::size_t(size - capacity));
        capacity = size;
    } else if (size > 0 && size < capacity && shrink) {
        // Without the shrink flag a smaller size changes nothing, so capacity can be larger than
        // the size last asked for.
        void* shrunk = std::realloc(buffer, std::size_t(size));
        if (!shrunk) throw std::bad_alloc();
        buffer = static_cast<Byte*>(shrunk);
        capacity = size;
    } else if (size <= 0 && capacity > 0) {
        // Resetting pointer and capacity together makes a repeated call with 0 do nothing and lets
        // the next growth start afresh with calloc.
        std::free(buffer);
        buffer = nullptr;
        capacity = 0;
    }
}

// With blocks of 4096, 5000 leaves a rest of 904 and becomes 8192, while 4096 stays as it is. The
// block size must not be zero.
Int64 BlockOffset(Int64 n, Int64 blockSize) {
    Int64 rest = n % blockSize;
    return rest == 0 ? n : n + blockSize - rest;
}

// --- ANSI literals -----------------------------------------------------------------------------------

AnsiString AnsiDateToStr(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    AnsiString year = IntToStr(int(y));
    // The year is padded to four digits, so year 33 is written as 0033.
    return StringOfChar('0', 4 - int(year.size())) + year + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

AnsiString AnsiTimeToStr(TDateTime value, bool hours24) {
    Word h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    Word shownHour = h;
    // Hour 0 shows as 12 and hour 15 as 3; the suffix below is chosen from h, not from the shown
    // hour.
    if (!hours24) shownHour = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    AnsiString text = TwoDigits(shownHour) + ":" + TwoDigits(n);
    if (s != 0) {
        text += ":" + TwoDigits(s);
        // Milliseconds are written as a count without padding, 5 ms as ".5", and StrToAnsiTime
        // reads them back as a count, not as a decimal fraction.
        if (ms != 0) text += "." + IntToStr(int(ms));
    }
    if (!hours24) text += h >= 12 ? " PM" : " AM";
    return text;
}

AnsiString AnsiDateTimeToStr(TDateTime value, bool hours24) {
    return AnsiDateToStr(value) + " " + AnsiTimeToStr(value, hours24);
}

TDateTime StrToAnsiDate(const AnsiString& text) {
    std::size_t first = text.find('-');
    // If the first dash is missing, second becomes npos too, so the one test below covers both
    // dashes before any substr uses their positions.
    std::size_t second = first == AnsiString::npos ? first : text.find('-', first + 1);
    Integer y, m, d;
    TDateTime result;
    // The ranges are checked before the casts to Word, where 65537 would wrap to 1. TryEncodeDate
    // then refuses days that the month does not have, such as 30 February.
    if (second == AnsiString::npos || !ReadDecimal(text.substr(0, first), y) ||
        !ReadDecimal(text.substr(first + 1, second - first - 1), m) ||
        !ReadDecimal(text.substr(second + 1), d) || y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31 ||
        !TryEncodeDate(Word(y), Word(m), Word(d), result))
        ConvertErrorFmt(kDateError, text);
    return result;
}

TDateTime StrToAnsiTime(const AnsiString& text) {
    AnsiString rest = text;
    // The marker is looked up in an upper-case copy and erased from the text itself at the same
    // position, so "pm" works as well as "PM".
    AnsiString upper = UpperCase(text);
    bool twelveHour = false, afternoon = false;
    std::size_t marker = upper.find("AM");
    if (marker == AnsiString::npos) {
        marker = upper.find("PM");
        afternoon = marker != AnsiString::npos;
    }
    if (marker != AnsiString::npos) {
        twelveHour = true;
        rest.erase(marker, 2);
    }
    rest = Trim(rest);
    std::size_t colon = rest.find(':');
    Integer h = 0, n = 0, s = 0, ms = 0;
    // Hours and minutes are the least that is accepted; a text without a colon fails.
    bool ok = colon != AnsiString::npos && ReadDecimal(rest.substr(0, colon), h);
    if (ok) {
        AnsiString after = rest.substr(colon + 1);
        std::size_t colon2 = after.find(':');
        if (colon2 != AnsiString::npos) {
            ok = ReadDecimal(after.substr(0, colon2), n);
            AnsiString secs = after.substr(colon2 + 1);
            std::size_t point = secs.find('.');
            if (point != AnsiString::npos)
                ok = ok && ReadDecimal(secs.substr(0, point), s) && ReadDecimal(secs.substr(point + 1), ms);
            else
                ok = ok && ReadDecimal(secs, s);
        } else {
            ok = ReadDecimal(after, n);
        }
    }
    // 12 AM is hour 0, 12 PM stays 12 and 1:30 PM becomes 13:30. This runs before the range check,
    // so 13:00 PM turns into 25 and is refused.
    if (ok && twelveHour) {
        if (h == 12)
            h = afternoon ? 12 : 0;
        else if (afternoon)
            h += 12;
    }
    TDateTime result;
    if (!ok || h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999 ||
        !TryEncodeTime(Word(h), Word(n), Word(s), Word(ms), result))
        ConvertErrorFmt(kTimeError, text);
    return result;
}

TDateTime StrToAnsiDateTime(const AnsiString& text) {
    try {
        // The first blank is the split, so in "2024-01-15 1:30 PM" the blank before PM stays with
        // the time.
        std::size_t blank = text.find(' ');
        if (blank != AnsiString::npos) {
            TDateTime date = StrToAnsiDate(text.substr(0, blank));
            TDateTime time = StrToAnsiTime(text.substr(blank + 1));
            return CombineDateTime(date, time);
        }
        return text.find(':') != AnsiString::npos ? StrToAnsiTime(text) : StrToAnsiDate(text);
    } catch (const EConvertError&) {
        // The inner error quotes only the date or the time part; this one replaces it and quotes
        // the whole text.
        ConvertErrorFmt(kDateTimeError, text);
    }
}

AnsiString AnsiBooleanToStr(bool value) {
    return value ? "True" : "False";
}

bool StrToAnsiBoolean(const AnsiString& text) {
    if (SameText(text, "TRUE")) return true;
    if (SameText(text, "FALSE")) return false;
    ConvertErrorFmt("'%s' is not a valid boolean", text);
}

AnsiString AnsiFloatToStr(double value) {
    // FloatToStr writes the separator of FormatSettings. Under a comma, "3,14" becomes "3.14", so
    // a literal looks the same whatever the setting.
    return ReplaceChar(FloatToStr(value), FormatSettings().DecimalSeparator, '.');
}

AnsiString AnsiCurrToStr(Currency value) {
    return ReplaceChar(CurrToStr(value), FormatSettings().DecimalSeparator, '.');
}

double StrToAnsiFloat(const AnsiString& text) {
    // The opposite swap, made before parsing because StrToFloat expects the separator of
    // FormatSettings.
    return StrToFloat(ReplaceChar(text, '.', FormatSettings().DecimalSeparator));
}

Currency StrToAnsiCurr(const AnsiString& text) {
    return StrToCurr(ReplaceChar(text, '.', FormatSettings().DecimalSeparator));
}

// --- Formatted forms ---------------------------------------------------------------------------------

Word GetCurrentYear() {
    return YearOf(Date());
}

TDateTime FormatStrToDate(const AnsiString& text, const AnsiString& format) {
    char slots[3] = {};
    int slotCount = 0;
    char separator = 0;
    // The format gives the order of the parts: dd/mm/yyyy yields the slots D, M, Y and the
    // separator '/'. Repeated letters count once, blanks are skipped, and the first other
    // character becomes the separator.
    for (char c : format) {
        char u = AnsiUpperCase(c);
        if (u == 'D' || u == 'M' || u == 'Y') {
            if (slotCount > 0 && slots[slotCount - 1] == u) continue;
            if (slotCount < 3) slots[slotCount++] = u;
        } else if (c != ' ' && separator == 0) {
            separator = c;
        }
    }
    Integer day = 0, month = 0, year = 0;
    std::size_t yearLength = 0;
    bool ok = true;
    AnsiString rest = text;
    for (int i = 0; i < 3 && ok; ++i) {
        std::size_t cut = separator ? rest.find(separator) : AnsiString::npos;
        AnsiString piece = cut == AnsiString::npos ? rest : rest.substr(0, cut);
        rest = cut == AnsiString::npos ? AnsiString() : rest.substr(cut + 1);
        Integer value = 0;
        // Pieces beyond the parts of the format are ignored. A part that the format names but the
        // text lacks arrives as an empty piece, which ReadDecimal refuses.
        if (i >= slotCount) continue;
        ok = ReadDecimal(piece, value);
        switch (slots[i]) {
        case 'D':
            day = value;
            break;
        case 'M':
            month = value;
            break;
        default:
            year = value;
            // The written length decides about the century, not the value: "24" is completed
            // below, "0024" stays year 24.
            yearLength = piece.size();
            break;
        }
    }
    if (ok && yearLength <= 2) {
        // Puts the year into the hundred years that start at base. In 2024 with a window of 50,
        // base is 1974: 80 becomes 1980, while 24 becomes 1924 and then 2024. A window of 0 only
        // adds the current century.
        Integer window = FormatSettings().TwoDigitYearCenturyWindow;
        Integer base = Integer(GetCurrentYear()) - window;
        year += base / 100 * 100;
        if (window != 0 && year < base) year += 100;
    }
    TDateTime result;
    if (!ok || year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
        !TryEncodeDate(Word(year), Word(month), Word(day), result))
        ConvertErrorFmt(kDateError, text);
    return result;
}

TDateTime FormatStrToTime(const AnsiString& text, const AnsiString& format) {
    char slots[4] = {};
    int slotCount = 0;
    char separator = 0;
    bool twelveHour = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char u = AnsiUpperCase(format[i]);
        // Stepping over both letters keeps the M of AM or PM from being taken for the minutes.
        if ((u == 'A' || u == 'P') && i + 1 < format.size() && AnsiUpperCase(format[i + 1]) == 'M') {
            twelveHour = true;
            ++i;
        } else if (u == 'H' || u == 'M' || u == 'S' || u == 'Z') {
            if (slotCount > 0 && slots[slotCount - 1] == u) continue;
            if (slotCount < 4) slots[slotCount++] = u;
        } else if (u != 'A' && u != 'P' && u != ' ' && separator == 0) {
            separator = format[i];
        }
    }
    // Parts that the format does not name stay 0.
    Integer parts[4] = {};
    bool ok = true, afternoon = false;
    AnsiString rest = text;
    for (int i = 0; i < 4 && ok; ++i) {
        std::size_t cut = separator ? rest.find(separator) : AnsiString::npos;
        // When no separator is left, the point splits what remains: "10:20:30.125" gives 10, 20,
        // 30 and 125.
        if (cut == AnsiString::npos) cut = rest.find('.');
        AnsiString piece = cut == AnsiString::npos ? rest : rest.substr(0, cut);
        rest = cut == AnsiString::npos ? AnsiString() : rest.substr(cut + 1);
        // The marker shares a piece with digits, as in "30 PM", and has to go before ReadDecimal
        // sees them.
        if (twelveHour) {
            AnsiString upper = UpperCase(piece);
            std::size_t marker = upper.find("AM");
            if (marker != AnsiString::npos) {
                piece = Trim(piece.erase(marker, 2));
            } else if ((marker = upper.find("PM")) != AnsiString::npos) {
                piece = Trim(piece.erase(marker, 2));
                afternoon = true;
            }
        }
        if (i >= slotCount) continue;
        Integer value = 0;
        ok = ReadDecimal(piece, value);
        switch (slots[i]) {
        case 'H':
            parts[0] = value;
            break;
        case 'M':
            parts[1] = value;
            break;
        case 'S':
            parts[2] = value;
            break;
        default:
            parts[3] = value;
            break;
        }
    }
    Integer& hour = parts[0];
    if (ok && twelveHour) {
        if (hour == 12)
            hour = afternoon ? 12 : 0;
        else if (afternoon)
            hour += 12;
    }
    TDateTime result;
    if (!ok || hour < 0 || hour > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59 ||
        parts[3] < 0 || parts[3] > 999 ||
        !TryEncodeTime(Word(hour), Word(parts[1]), Word(parts[2]), Word(parts[3]), result))
        ConvertErrorFmt(kTimeError, text);
    return result;
}

TDateTime FormatStrToDateTime(const AnsiString& text, const AnsiString& dateFormat,
                              const AnsiString& timeFormat) {
    std::size_t blank = text.find(' ');
    // Unlike StrToAnsiDateTime, this needs both halves and both formats. Past this check an error
    // quotes only the half that failed.
    if (blank == AnsiString::npos || blank == 0 || blank + 1 == text.size() || dateFormat.empty() ||
        timeFormat.empty())
        ConvertErrorFmt(kDateTimeError, text);
    TDateTime date = FormatStrToDate(text.substr(0, blank), dateFormat);
    TDateTime time = FormatStrToTime(text.substr(blank + 1), timeFormat);
    return CombineDateTime(date, time);
}

double FormatStrToFloat(const AnsiString& text, char decimalSeparator) {
    return StrToFloat(ReplaceChar(text, decimalSeparator, FormatSettings().DecimalSeparator));
}

Currency FormatStrToCurr(const AnsiString& text, char decimalSeparator) {
    return StrToCurr(ReplaceChar(text, decimalSeparator, FormatSettings().DecimalSeparator));
}

AnsiString FloatToFormatStr(char decimalSeparator, double value) {
    return ReplaceChar(FloatToStr(value), FormatSettings().DecimalSeparator, decimalSeparator);
}

AnsiString CurrToFormatStr(char decimalSeparator, Currency value) {
    return ReplaceChar(CurrToStr(value), FormatSettings().DecimalSeparator, decimalSeparator);
}

// --- Buffer converters -------------------------------------------------------------------------------

bool ConvertStringToDateTime(void* buffer, Byte dataType) {
    if (!IsDateTimeType(dataType)) return true;
    AnsiString text = ShortText(static_cast<const char*>(buffer));
    try {
        TDateTime value = dataType == NATIVE_DATE   ? StrToAnsiDate(text)
                          : dataType == NATIVE_TIME ? StrToAnsiTime(text)
                                                    : StrToAnsiDateTime(text);
        StoreDateTime(buffer, dataType, value);
        return true;
    } catch (const EConvertError&) {
        // The rejected text is overwritten as well, so the buffer holds a stored form either way:
        // 1899-12-30 for a date, midnight for a time.
        StoreDateTime(buffer, dataType, 0);
        return false;
    }
}

bool ConvertFormatToDateTime(void* buffer, Byte dataType, const AnsiString& dateFormat,
                             const AnsiString& timeFormat) {
    if (!IsDateTimeType(dataType)) return true;
    AnsiString text = ShortText(static_cast<const char*>(buffer));
    try {
        TDateTime value = dataType == NATIVE_DATE   ? FormatStrToDate(text, dateFormat)
                          : dataType == NATIVE_TIME ? FormatStrToTime(text, timeFormat)
                                                    : FormatStrToDateTime(text, dateFormat, timeFormat);
        StoreDateTime(buffer, dataType, value);
        return true;
    } catch (const EConvertError&) {
        StoreDateTime(buffer, dataType, 0);
        return false;
    }
}

bool ConvertDateTimeToFormat(void* buffer, Byte dataType, const AnsiString& dateFormat,
                             const AnsiString& timeFormat) {
    if (!IsDateTimeType(dataType)) return true;
    try {
        TDateTime value = LoadDateTime(buffer, dataType);
        AnsiString text = dataType == NATIVE_DATE ? FormatDateTime(dateFormat, value)
                          : dataType == NATIVE_TIME
                              ? FormatDateTime(timeFormat, value)
                              : FormatDateTime(dateFormat, value) + " " + FormatDateTime(timeFormat, value);
        StoreText(buffer, text.substr(0, 255));
        return true;
    } catch (const Exception&) {
        StoreText(buffer, "");
        return false;
    }
}

bool ConvertFormatToNumber(void* buffer, Byte dataType, Integer decimals, char decimalSeparator) {
    if (dataType != NATIVE_FLOAT && dataType != NATIVE_BCD) return true;
    AnsiString text = ShortText(static_cast<const char*>(buffer));
    bool ok = true;
    double number = 0;
    Currency money;
    try {
        if (dataType == NATIVE_FLOAT)
            number = FormatStrToFloat(text, decimalSeparator);
        else
            money = FormatStrToCurr(text, decimalSeparator);
    } catch (const Exception&) {
        // Execution goes on to the store below, so the buffer receives a zero in its stored form
        // along with the false result.
        ok = false;
        number = 0;
        money = Currency();
    }
    if (dataType == NATIVE_FLOAT) {
        std::memcpy(buffer, &number, 8);
    } else {
        // BCD values pass through Currency in both directions; decimals matters on this path only.
        TBCD bcd = CurrToTBCD(decimals, money);
        std::memcpy(buffer, &bcd, sizeof bcd);
    }
    return ok;
}

bool ConvertNumberToFormat(void* buffer, Byte dataType, char decimalSeparator) {
    if (dataType != NATIVE_FLOAT && dataType != NATIVE_BCD) return true;
    try {
        AnsiString text;
        if (dataType == NATIVE_FLOAT) {
            double number;
            std::memcpy(&number, buffer, 8);
            text = FloatToFormatStr(decimalSeparator, number);
        } else {
            TBCD bcd;
            // Copied out first, because StoreText writes over the same bytes.
            std::memcpy(&bcd, buffer, sizeof bcd);
            text = CurrToFormatStr(decimalSeparator, TBCDToCurr(bcd));
        }
        StoreText(buffer, text.substr(0, 255));
        return true;
    } catch (const Exception&) {
        StoreText(buffer, "");
        return false;
    }
}
