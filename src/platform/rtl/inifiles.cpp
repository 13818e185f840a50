#include "platform/rtl/inifiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/format_settings.h"

namespace detail {
// Stand-ins until the shared text, number and file routines are available.
std::string OsFileName(const AnsiString& name);

static AnsiString TrimText(const AnsiString& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Decimal or "$" hexadecimal with an optional sign and leading blanks; the whole text must be used.
bool TryParseInt(const AnsiString& text, int& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        int d;
        char c = text[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFLL) return false;
    }
    if (negative) v = -v;
    // Hexadecimal texts may give the full 32-bit pattern; decimal ones must fit the signed range.
    if (base == 16 && v > INT_MAX) v -= 0x100000000LL;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

static AnsiString FloatText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    AnsiString s = buf;
    auto e = s.find('E');
    if (e != AnsiString::npos) {
        AnsiString mantissa = s.substr(0, e);
        AnsiString exponent = s.substr(e + 1);
        bool negative = !exponent.empty() && exponent[0] == '-';
        size_t digits = exponent.find_first_not_of("+-0");
        s = mantissa + "E" + (negative ? "-" : "") +
            (digits == AnsiString::npos ? "0" : exponent.substr(digits));
    }
    auto dot = s.find('.');
    if (dot != AnsiString::npos) s[dot] = FormatSettings().DecimalSeparator;
    return s;
}

static bool TryFloatText(const AnsiString& text, double& value) {
    AnsiString s = TrimText(text);
    if (s.empty()) return false;
    for (char& c : s) {
        if (c == FormatSettings().DecimalSeparator)
            c = '.';
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE) return false;
    value = v;
    return true;
}

static bool FileExists(const AnsiString& fileName) {
    struct stat st {};
    return ::stat(OsFileName(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) const {
    int value;
    return detail::TryParseInt(ReadString(section, ident, AnsiString()), value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident,
                                 double defaultValue) const {
    double value;
    return detail::TryFloatText(ReadString(section, ident, AnsiString()), value) ? value : defaultValue;
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
    WriteString(section, ident, detail::FloatText(value));
}

bool TCustomIniFile::SectionExists(const AnsiString& section) const {
    TStringList keys;
    ReadSection(section, keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    TStringList keys;
    ReadSection(section, keys);
    return keys.IndexOf(ident) >= 0;
}

// ---------------------------------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const AnsiString& fileName) : TCustomIniFile(fileName) {
    LoadValues();
}

TMemIniFile::~TMemIniFile() {
    Clear();
}

void TMemIniFile::Clear() {
    for (int i = 0; i < fSections.Count(); ++i)
        delete fSections.Objects(i);
    fSections.Clear();
}

TStringList* TMemIniFile::FindSection(const AnsiString& section) const {
    int i = fSections.IndexOf(section);
    return i < 0 ? nullptr : static_cast<TStringList*>(fSections.Objects(i));
}

TStringList* TMemIniFile::AddSection(const AnsiString& section) {
    auto* lines = new TStringList();
    lines->SetCaseSensitive(fSections.CaseSensitive());
    fSections.AddObject(section, lines);
    return lines;
}

void TMemIniFile::SetCaseSensitive(bool value) {
    fSections.SetCaseSensitive(value);
    for (int i = 0; i < fSections.Count(); ++i)
        static_cast<TStringList*>(fSections.Objects(i))->SetCaseSensitive(value);
}

void TMemIniFile::LoadValues() {
    if (!FileName().empty() && detail::FileExists(FileName())) {
        TStringList list;
        list.LoadFromFile(FileName());
        SetStrings(list);
    } else {
        Clear();
    }
}

void TMemIniFile::Rename(const AnsiString& fileName, bool reload) {
    SetFileName(fileName);
    if (reload) LoadValues();
}

void TMemIniFile::SetStrings(const TStrings& list) {
    Clear();
    TStringList* lines = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        AnsiString s = detail::TrimText(list.Strings(i));
        if (s.empty() || s[0] == ';') continue;
        if (s[0] == '[' && s.back() == ']') {
            AnsiString name = s.substr(1, s.size() - 2);
            lines = FindSection(name);
            if (lines == nullptr) lines = AddSection(name);
        } else if (lines != nullptr) {
            auto eq = s.find('=');
            if (eq != AnsiString::npos)
                lines->Add(detail::TrimText(s.substr(0, eq)) + "=" + detail::TrimText(s.substr(eq + 1)));
            else
                lines->Add(s);
        }
    }
}

void TMemIniFile::GetStrings(TStrings& list) const {
    detail::WithinUpdate(list, [&] {
        for (int i = 0; i < fSections.Count(); ++i) {
            list.Add("[" + fSections.Strings(i) + "]");
            list.AddStrings(*static_cast<TStringList*>(fSections.Objects(i)));
            list.Add(AnsiString());
        }
    });
}

void TMemIniFile::UpdateFile() {
    TStringList list;
    GetStrings(list);
    list.SaveToFile(FileName());
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& defaultValue) const {
    TStringList* lines = FindSection(section);
    if (lines == nullptr) return defaultValue;
    int i = lines->IndexOfName(ident);
    return i < 0 ? defaultValue : lines->ValueFromIndex(i);
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    TStringList* lines = FindSection(section);
    if (lines == nullptr) lines = AddSection(section);
    AnsiString line = ident + "=" + value;
    int i = lines->IndexOfName(ident);
    if (i >= 0)
        lines->SetStrings(i, line);
    else
        lines->Add(line);
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings& strings) const {
    detail::WithinUpdate(strings, [&] {
        strings.Clear();
        if (TStringList* lines = FindSection(section)) {
            for (int i = 0; i < lines->Count(); ++i) {
                AnsiString name = lines->Names(i);
                if (!name.empty()) strings.Add(name);
            }
        }
    });
}

void TMemIniFile::ReadSections(TStrings& strings) const {
    detail::WithinUpdate(strings, [&] {
        strings.Clear();
        for (int i = 0; i < fSections.Count(); ++i)
            strings.Add(fSections.Strings(i));
    });
}

void TMemIniFile::ReadSectionValues(const AnsiString& section, TStrings& strings) const {
    detail::WithinUpdate(strings, [&] {
        strings.Clear();
        if (TStringList* lines = FindSection(section)) strings.AddStrings(*lines);
    });
}

void TMemIniFile::EraseSection(const AnsiString& section) {
    int i = fSections.IndexOf(section);
    if (i < 0) return;
    delete fSections.Objects(i);
    fSections.Delete(i);
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    TStringList* lines = FindSection(section);
    if (lines == nullptr) return;
    int i = lines->IndexOfName(ident);
    if (i >= 0) lines->Delete(i);
}

bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    TStringList* lines = FindSection(section);
    return lines != nullptr && lines->IndexOfName(ident) >= 0;
}
