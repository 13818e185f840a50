/*
 * Reads and edits INI settings held in memory. The typed methods of TCustomIniFile convert to and
 * from text and go through ReadString and WriteString, so a storage class deals only in strings.
 * TMemIniFile supplies that storage: fSections lists the section names, and the object beside each
 * name is a TStringList of that section's lines. LoadValues fills it through SetStrings, and
 * UpdateFile writes it back through GetStrings. Edits reach the disk only when UpdateFile is
 * called; the destructor just frees the memory.
 */
#include "platform/rtl/inifiles.h"

#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// TCustomIniFile

namespace detail {
static TDateTime DateTimeOr(const AnsiString& text, TDateTime defaultValue,
                            bool (*tryParse)(const AnsiString&, TDateTime&)) {
    TDateTime value;
    return tryParse(text, value) ? value : defaultValue;
}
} // namespace detail

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) const {
    // The empty fallback makes a missing key fail to parse, so absent and malformed values both
    // end at defaultValue.
    return StrToIntDef(ReadString(section, ident, AnsiString()), defaultValue);
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) const {
    // Any non-zero integer counts as true. Text such as "yes" is not a number and gives the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident,
                                 double defaultValue) const {
    return StrToFloatDef(ReadString(section, ident, AnsiString()), defaultValue);
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
    // Uses the decimal separator current at this moment. A value written as "1,5" and read back
    // when the separator is '.' does not parse, and ReadFloat returns its default.
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const AnsiString& section, const AnsiString& ident,
                                   TDateTime defaultValue) const {
    return detail::DateTimeOr(ReadString(section, ident, AnsiString()), defaultValue, TryStrToDate);
}

void TCustomIniFile::WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, DateToStr(value));
}

TDateTime TCustomIniFile::ReadTime(const AnsiString& section, const AnsiString& ident,
                                   TDateTime defaultValue) const {
    return detail::DateTimeOr(ReadString(section, ident, AnsiString()), defaultValue, TryStrToTime);
}

void TCustomIniFile::WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, TimeToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(const AnsiString& section, const AnsiString& ident,
                                       TDateTime defaultValue) const {
    return detail::DateTimeOr(ReadString(section, ident, AnsiString()), defaultValue, TryStrToDateTime);
}

void TCustomIniFile::WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

// A section counts as existing only if ReadSection reports at least one key, so a bare header
// gives false.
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
    // The section lists are owned through these object pointers, so they are deleted before the
    // list forgets them.
    for (int i = 0; i < fSections.Count(); ++i)
        delete fSections.Objects(i);
    fSections.Clear();
}

// Returns a borrowed pointer, or null when the section is unknown. It dangles after Clear or
// EraseSection, and so after a reload. The cast holds because AddSection alone stores objects
// here, always a TStringList.
TStringList* TMemIniFile::FindSection(const AnsiString& section) const {
    int i = fSections.IndexOf(section);
    return i < 0 ? nullptr : static_cast<TStringList*>(fSections.Objects(i));
}

// Does not look for an existing section of that name; callers try FindSection first. The new list
// takes over the case rule of fSections, so keys and section names compare alike.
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
    if (!FileName().empty() && FileExists(FileName())) {
        TStringList list;
        list.LoadFromFile(FileName());
        SetStrings(list);
    } else {
        // A missing file or empty name is not an error: it leaves no sections.
        Clear();
    }
}

void TMemIniFile::Rename(const AnsiString& fileName, bool reload) {
    SetFileName(fileName);
    // Without a reload the sections in memory stay, and the next UpdateFile writes them under the
    // new name.
    if (reload) LoadValues();
}

// Replaces all content with the parsed lines. Blank lines, lines starting with ';' and anything
// before the first header are dropped, so a later UpdateFile does not write them back.
void TMemIniFile::SetStrings(const TStrings& list) {
    Clear();
    TStringList* lines = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        AnsiString s = Trim(list.Strings(i));
        if (s.empty() || s[0] == ';') continue;
        if (s[0] == '[' && s.back() == ']') {
            AnsiString name = s.substr(1, s.size() - 2);
            // A repeated header continues the earlier section: "[A]", "x=1", "[B]", "[A]", "y=2"
            // leaves both x and y in A.
            lines = FindSection(name);
            if (lines == nullptr) lines = AddSection(name);
        } else if (lines != nullptr) {
            // Splits at the first '=' only, so "a = b = c" is stored as "a=b = c". The blanks
            // around the name must go, or lookups by name would miss it.
            auto eq = s.find('=');
            if (eq != AnsiString::npos)
                lines->Add(Trim(s.substr(0, eq)) + "=" + Trim(s.substr(eq + 1)));
            else
                lines->Add(s);
        }
    }
}

// Appends to the list without clearing it. The blank line after each section is skipped again by
// SetStrings on loading.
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
    // The default stands in for a missing key only; a key present with nothing after '=' returns
    // empty text.
    return i < 0 ? defaultValue : lines->ValueFromIndex(i);
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    TStringList* lines = FindSection(section);
    if (lines == nullptr) lines = AddSection(section);
    AnsiString line = ident + "=" + value;
    // Replacing the line in place keeps the key's position in the section and avoids a second
    // entry for it.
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
                // Lines without a name are kept in the section but are not reported as keys.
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
        // Copies whole lines, values included; an unknown section leaves the result empty.
        if (TStringList* lines = FindSection(section)) strings.AddStrings(*lines);
    });
}

void TMemIniFile::EraseSection(const AnsiString& section) {
    int i = fSections.IndexOf(section);
    if (i < 0) return;
    // Freed first, since removing the entry drops the last pointer to the list.
    delete fSections.Objects(i);
    fSections.Delete(i);
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    TStringList* lines = FindSection(section);
    if (lines == nullptr) return;
    int i = lines->IndexOfName(ident);
    // Removing the last key leaves the section itself, whose header is still written out.
    if (i >= 0) lines->Delete(i);
}

// Looks the key up directly, without building the list of key names that the base version needs.
bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    TStringList* lines = FindSection(section);
    return lines != nullptr && lines->IndexOfName(ident) >= 0;
}
