#pragma once
// The settings file object: a whole ini file in memory with typed accessors whose text forms are fixed,
// a changed flag, and a write-back when freed. Lif (local.ini: this computer's settings) and Nif
// (network.ini: settings shared by an installation) live from the start-up of the utilities to their
// shutdown.

#include "foundation/glob.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/inifiles.h"

class TFont;
class TCustomForm;
class TControl;

class TNetIniFile : public TMemIniFile {
public:
    // Loads the file at once; a missing file gives an empty object.
    explicit TNetIniFile(const AnsiString& fileName);
    // Writes the file when it was changed.
    ~TNetIniFile() override;

    // Every write (the typed writers go through WriteString) and every section erase marks the file
    // changed; deleting a single key does not.
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    void EraseSection(const AnsiString& section) override;
    // Creates the file's folder, then rewrites the file and clears the changed flag. A failure shows the
    // error box with "INI-01" and keeps the flag, so a later write tries again.
    void UpdateFile() override;

    bool Changed() const { return fChanged; }
    // Whether the last write failed (and was reported); a later write clears it.
    bool WriteFailed() const { return fWriteFailed; }

    // Readers answer the default when the key is missing or its text is not valid for the type; writers
    // store the fixed text form; the rw forms read into the variable when read is true, else write it.
    AnsiString rStr(const AnsiString& section, const AnsiString& key, const AnsiString& def) const;
    void wStr(const AnsiString& section, const AnsiString& key, const AnsiString& value);
    void rwStr(bool read, const AnsiString& section, const AnsiString& key, AnsiString& var,
               const AnsiString& def);

    int rInt(const AnsiString& section, const AnsiString& key, int def) const;
    void wInt(const AnsiString& section, const AnsiString& key, int value);
    void rwInt(bool read, const AnsiString& section, const AnsiString& key, int& var, int def);

    bool rBool(const AnsiString& section, const AnsiString& key, bool def) const;
    void wBool(const AnsiString& section, const AnsiString& key, bool value);
    void rwBool(bool read, const AnsiString& section, const AnsiString& key, bool& var, bool def);

    double rFloat(const AnsiString& section, const AnsiString& key, double def) const;
    void wFloat(const AnsiString& section, const AnsiString& key, double value);
    void rwFloat(bool read, const AnsiString& section, const AnsiString& key, double& var, double def);

    // A float text in currency units, rounded to the nearest ten-thousandth when read.
    Currency rMoney(const AnsiString& section, const AnsiString& key, Currency def) const;
    void wMoney(const AnsiString& section, const AnsiString& key, Currency value);
    void rwMoney(bool read, const AnsiString& section, const AnsiString& key, Currency& var, Currency def);

    // A colour name (clBlack) or "$" and eight hexadecimal digits.
    TColor rCol(const AnsiString& section, const AnsiString& key, TColor def) const;
    void wCol(const AnsiString& section, const AnsiString& key, TColor value);
    void rwCol(bool read, const AnsiString& section, const AnsiString& key, TColor& var, TColor def);

    // The whole day number; 0 reads as the default.
    TDateTime rDate(const AnsiString& section, const AnsiString& key, TDateTime def) const;
    void wDate(const AnsiString& section, const AnsiString& key, TDateTime value);
    void rwDate(bool read, const AnsiString& section, const AnsiString& key, TDateTime& var, TDateTime def);

    // Minutes since midnight, clamped to 0..1439 when read.
    SmallInt rHM(const AnsiString& section, const AnsiString& key, SmallInt def) const;
    void wHM(const AnsiString& section, const AnsiString& key, SmallInt value);
    void rwHM(bool read, const AnsiString& section, const AnsiString& key, SmallInt& var, SmallInt def);

    // "<start day>/<end day>"; either part 0 or missing gives the whole default.
    TPeriod rPeriod(const AnsiString& section, const AnsiString& key, const TPeriod& def) const;
    void wPeriod(const AnsiString& section, const AnsiString& key, const TPeriod& value);
    void rwPeriod(bool read, const AnsiString& section, const AnsiString& key, TPeriod& var,
                  const TPeriod& def);

    // "L:%d;R:%d;T:%d;B:%d;"; a missing or bad number takes that member of the default.
    TMargin rMarg(const AnsiString& section, const AnsiString& key, const TMargin& def) const;
    void wMarg(const AnsiString& section, const AnsiString& key, const TMargin& value);

    // The whole section: keys "0", "1" ... each holding one line. Writing replaces the section.
    void rSL(const AnsiString& section, TStrings& list) const;
    void wSL(const AnsiString& section, const TStrings& list);
    void rwSL(bool read, const AnsiString& section, const AnsiString& key, TStrings& list);

    // "nm:%s;sz:%d;cl:%s;b:%d;i:%d;u:%d;s:%d;". Reading answers whether a value was found; a font that is
    // not installed reads as Verdana, the size is clamped to 4..72, a bad colour reads as black. Writing a
    // null font deletes the key.
    bool rFont(const AnsiString& section, const AnsiString& key, TFont* font) const;
    void wFont(const AnsiString& section, const AnsiString& key, const TFont* font);
    void rwFont(bool read, const AnsiString& section, const AnsiString& key, TFont* font);

    // Section "wpos", key the form's class name: "L:%d;T:%d;W:%d;H:%d;", all -1 for a maximised window.
    // Reading answers whether a position was applied (any number missing: false); the form is then moved
    // fully onto the screen. A key given replaces the class name (a form that is being destroyed no
    // longer knows its own class).
    bool rForm(TCustomForm* form, const AnsiString& key = AnsiString()) const;
    void wForm(const TCustomForm* form, const AnsiString& key = AnsiString());
    // Section the holding form's name, key the control's name: "L:%d;T:%d;".
    bool rCtrl(TControl* control) const;
    void wCtrl(const TControl* control);

private:
    void WriteWhole();
    bool fChanged = false;
    bool fWriteFailed = false;
};

extern TNetIniFile* Lif;
extern TNetIniFile* Nif;

// Writes Lif and Nif now when they were changed, so that what a window confirmed is on disk when it
// closes; a file whose last write failed (and was reported) waits for the next explicit write or the
// shutdown rather than repeating the report at every window.
void FlushSettings();
