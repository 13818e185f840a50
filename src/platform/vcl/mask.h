#pragma once
// Edit masks: the rules of the platform's masked input ("!99/99/9999;1;_") as plain logic, and a thin
// masked edit on top of the standard edit.

#include <vector>

#include "platform/vcl/stdctrls.h"

TARVELIX_DECLARE_EXCEPTION(EDBEditError, Exception)

// Default character shown for an empty input position.
constexpr char DefaultBlank = '_';

class TEditMaskEngine {
public:
    TEditMaskEngine() = default;
    explicit TEditMaskEngine(const AnsiString& editMask);
    void SetMask(const AnsiString& editMask);
    bool Empty() const { return fPositions.empty(); }
    // Number of characters of the formatted text.
    int Length() const { return int(fPositions.size()); }
    bool IsLiteral(int pos) const;
    char LiteralAt(int pos) const;
    bool IsRequired(int pos) const;
    bool SaveLiterals() const { return fSaveLiterals; }
    char Blank() const { return fBlank; }
    // Whether ch may stand at pos, and the character stored (after case conversion).
    bool Accepts(int pos, char ch, char& stored) const;
    // The text of an empty edit: literals and blanks.
    AnsiString EmptyText() const;
    // A value (with or without literals, as the save flag says) laid out as edit text.
    AnsiString FormatText(const AnsiString& value) const;
    // The value of an edit text: blanks become spaces, literals stay only when saved; trailing spaces
    // (leading ones with "!") are removed.
    AnsiString ValueOf(const AnsiString& editText) const;
    // False with the first offending position when a required position is blank (a blank counts as filled
    // for "C") or a character does not fit.
    bool Validate(const AnsiString& editText, int& errorPos) const;
    // The first input position at or after pos (Length() when none), and the last before pos (-1 when none).
    int NextInput(int pos) const;
    int PriorInput(int pos) const;
    // The first literal position at or after pos that shows ch; -1 when none.
    int FindLiteral(int pos, char ch) const;
    // Feeds input into editText from pos as typing would, without refusing: a character that does not fit
    // its position leaves the blank there, a literal in the input passes its own literal position. Stops
    // at the end of the mask; end is the position after the last character placed.
    AnsiString Feed(const AnsiString& editText, int pos, const AnsiString& input, int& end) const;

private:
    struct Pos {
        bool Literal = false;
        char Ch = 0; // literal character, or the mask class letter
        bool Required = false;
        int Case = 0; // 0 none, 1 upper, -1 lower
    };
    std::vector<Pos> fPositions;
    bool fSaveLiterals = true;
    bool fLeadingBlanks = false;
    char fBlank = DefaultBlank;
};

// The value formatted by the mask, as the edit would show it.
AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value);

class TCustomMaskEdit : public TCustomEdit {
public:
    explicit TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
    const AnsiString& EditMask() const { return fEditMask; }
    void SetEditMask(const AnsiString& v);
    bool IsMasked() const { return !fEngine.Empty(); }
    // The text with literals and blanks.
    AnsiString EditText() const;
    void SetEditText(const AnsiString& v);
    // Raises EDBEditError and places the caret on the first offending position when the text does not fit.
    void ValidateEdit();
    const TEditMaskEngine& Engine() const { return fEngine; }

protected:
    AnsiString GetText() const override;
    void TextChanged() override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void InitWidget() override;

private:
    void PutEditText(const AnsiString& t, int caret);
    AnsiString fEditMask;
    TEditMaskEngine fEngine;
};

class TMaskEdit : public TCustomMaskEdit {
public:
    explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
};
