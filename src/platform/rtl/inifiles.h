#pragma once
// Settings files of the "[section]" / "key=value" form. TCustomIniFile is the interface, with the typed
// readers and writers built on ReadString/WriteString (so an override of those sees every access);
// TMemIniFile holds the whole file in memory and writes it back whole.

#include "platform/rtl/classes.h"

class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(AnsiString fileName) : fFileName(std::move(fileName)) {}
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const AnsiString& FileName() const { return fFileName; }

    virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                                  const AnsiString& defaultValue) const = 0;
    virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) = 0;
    // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
    virtual int ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) const;
    virtual void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
    // Read as an integer, non-zero is true; written as "1" or "0".
    virtual bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) const;
    virtual void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    // The general float text with the current decimal separator; bad text gives the default.
    virtual double ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue) const;
    virtual void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);
    // Dates and times in the current short date and long time formats; bad text gives the default.
    virtual TDateTime ReadDate(const AnsiString& section, const AnsiString& ident,
                               TDateTime defaultValue) const;
    virtual void WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value);
    virtual TDateTime ReadTime(const AnsiString& section, const AnsiString& ident,
                               TDateTime defaultValue) const;
    virtual void WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value);
    virtual TDateTime ReadDateTime(const AnsiString& section, const AnsiString& ident,
                                   TDateTime defaultValue) const;
    virtual void WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value);

    // The key names of a section in file order.
    virtual void ReadSection(const AnsiString& section, TStrings& strings) const = 0;
    virtual void ReadSections(TStrings& strings) const = 0;
    // The "key=value" lines of a section in file order.
    virtual void ReadSectionValues(const AnsiString& section, TStrings& strings) const = 0;
    virtual void EraseSection(const AnsiString& section) = 0;
    virtual void DeleteKey(const AnsiString& section, const AnsiString& ident) = 0;
    virtual void UpdateFile() = 0;
    // A section exists when it holds at least one key.
    virtual bool SectionExists(const AnsiString& section) const;
    virtual bool ValueExists(const AnsiString& section, const AnsiString& ident) const;

protected:
    void SetFileName(const AnsiString& fileName) { fFileName = fileName; }

private:
    AnsiString fFileName;
};

// The whole file in memory. Loading keeps sections and keys in file order, trims blanks around names,
// the '=' and values, merges repeated section headers, and drops blank lines, comment lines (';') and
// lines before the first section. Lookups of sections and keys ignore case unless CaseSensitive is set.
// A missing file gives an empty object. Nothing is written until UpdateFile.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const AnsiString& fileName);
    ~TMemIniFile() override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& defaultValue) const override;
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    void ReadSection(const AnsiString& section, TStrings& strings) const override;
    void ReadSections(TStrings& strings) const override;
    void ReadSectionValues(const AnsiString& section, TStrings& strings) const override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    // Rewrites the whole file: each section's header, its lines and a blank line, all ended by CR LF.
    void UpdateFile() override;
    bool ValueExists(const AnsiString& section, const AnsiString& ident) const override;

    void Clear();
    // The file text as lines, and the content replaced from such lines.
    void GetStrings(TStrings& list) const;
    void SetStrings(const TStrings& list);
    // Takes a new file name; with reload the content is read again from that file.
    void Rename(const AnsiString& fileName, bool reload);
    bool CaseSensitive() const { return fSections.CaseSensitive(); }
    void SetCaseSensitive(bool value);

private:
    TStringList* FindSection(const AnsiString& section) const;
    TStringList* AddSection(const AnsiString& section);
    void LoadValues();

    // Section names, each with its lines (an owned TStringList) as the object.
    TStringList fSections;
};
