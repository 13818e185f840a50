#pragma once
// Export settings of a report: the export group (page information and the look of the fourteen kinds of
// report line for one output), kept per report in the chosen colour scheme file; the read side of the
// report text (each line tagged with its export element); small helpers shared by the outputs.

#include <array>
#include <memory>

#include "foundation/glob.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/printers.h"

class TFont;
class TNetIniFile;

enum TExpoTo : Byte { extoPrint, extoWord, extoExcel, extoTxt, extoCsv, extoHtml, extoEmail };

enum TExpoIndex : Byte {
    expoiNone,
    expoiTitle,
    expoiSubtitle,
    expoiCompany,
    expoiLineTop,
    expoiFilter,
    expoiParaHead,
    expoiText,
    expoiGridTitle,
    expoiGridLnTop,
    expoiGridText,
    expoiGridLnBtm,
    expoiGridTotal,
    expoiLineBtm,
    expoiFoot
};
constexpr int ExpoCount = expoiFoot;

enum TExpoKind : Byte { expokind_NONE, expokind_HEAD, expokind_FILT, expokind_TEXT, expokind_GRID, expokind_FOOT };
enum TPrintAlignment : Byte { pnLeft, pnRight, pnCenter, pnJustify, pnLeftOnly };
enum TLineSpacing : Byte { lsNone, lsEighthLine, lsQuorterLine, lsHalfLine, ls3QuortersLine, lsOneLine };
enum TMsoSpell : Byte { msoSpellDef, msoSpellON, msoSpellOFF };

struct TPageInfo {
    Byte PrintOrientation = poPortrait;
    Byte MsoOrientation = poPortrait;
    TMargin PrintMargins;
    TMargin MsoMargins;
};

class TExportBas : public TObject {
public:
    TExportBas(TExpoIndex index, TExpoKind kind) : Index(index), Kind(kind) {}
    ~TExportBas() override = default;
    virtual TColor rColor() const = 0;
    virtual void wColor(TColor c) = 0;
    virtual TFont* rFont() const = 0;
    // Sets the default alignment, then reads the stored one unless the alignment is fixed.
    virtual void Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo output, TPrintAlignment alignment,
                      TColor color, int fontSize, bool bold);
    virtual void Save(TNetIniFile& ini, const AnsiString& section, TExpoTo output) const;
    // Alignment and the colour of a rule or the whole font of a text element.
    virtual void Assign(const TExportBas& other);
    virtual void AssignColorAlign(const TExportBas& other);

    TPrintAlignment rAlignment() const { return Alignment == pnLeftOnly ? pnLeft : Alignment; }
    void wAlignment(TPrintAlignment a) {
        if (CanAlignment()) Alignment = a;
    }
    bool CanAlignment() const { return Alignment != pnLeftOnly; }
    AnsiString Key(const char* prefix) const;

    TExpoIndex Index;
    TExpoKind Kind;
    TPrintAlignment Alignment = pnLeft;
};

// A text line's element: its own font; the colour is the font's.
class TExportFon : public TExportBas {
public:
    TExportFon(TExpoIndex index, TExpoKind kind);
    ~TExportFon() override;
    TColor rColor() const override;
    void wColor(TColor c) override;
    TFont* rFont() const override { return Font.get(); }
    void Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo output, TPrintAlignment alignment,
              TColor color, int fontSize, bool bold) override;
    void Save(TNetIniFile& ini, const AnsiString& section, TExpoTo output) const override;
    void Assign(const TExportBas& other) override;
    void AssignColorAlign(const TExportBas& other) override;

    std::unique_ptr<TFont> Font;
};

// A rule line's element: a colour, and the font of the text element it is drawn with.
class TExportCol : public TExportBas {
public:
    TExportCol(TExpoIndex index, TExpoKind kind, TExportFon* fontSource)
        : TExportBas(index, kind), FontSource(fontSource) {}
    TColor rColor() const override { return Color; }
    void wColor(TColor c) override { Color = c; }
    TFont* rFont() const override { return FontSource ? FontSource->rFont() : nullptr; }
    void Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo output, TPrintAlignment alignment,
              TColor color, int fontSize, bool bold) override;
    void Save(TNetIniFile& ini, const AnsiString& section, TExpoTo output) const override;
    void Assign(const TExportBas& other) override;
    void AssignColorAlign(const TExportBas& other) override;

    TColor Color = 0;
    TExportFon* FontSource;
};

class TExpoGroup : public TObject {
public:
    // Builds the fourteen elements and reads the report's section of the scheme file. Without page
    // information: portrait, portrait, print margins 4, 4, 6, 6 and office margins 10, 10, 25, 25.
    TExpoGroup(const AnsiString& name, const TPageInfo* pageInfo, TExpoTo expoTo, bool defaultScheme);
    ~TExpoGroup() override;

    void Init();
    void Save() const;
    AnsiString ThemeFname() const { return ThemeFname(DefaultScheme); }
    // Clamps the print theme number to 1..3 (stored back), then "Print and Export/[Default ]Colour Scheme n.ini".
    static AnsiString ThemeFname(bool defaultScheme);
    void Assign(const TExpoGroup& other);
    void AssignColorsAlign(const TExpoGroup& other);
    void AssignFont(const TFont& font);
    void AssignPageFont(const TFont& font);

    int rWrap() const { return ExpoTo == extoPrint ? WrapPrint : WrapMso; }
    void wWrap(int w) { (ExpoTo == extoPrint ? WrapPrint : WrapMso) = w; }
    TExportBas* rExpos(int index) const {
        return index >= 1 && index <= ExpoCount ? fElements[index - 1].get() : nullptr;
    }

    TExpoTo ExpoTo;
    bool DefaultScheme;
    AnsiString Name;
    TPageInfo PageInfo;
    int WrapMso = 80;
    int WrapPrint = 80;
    Byte TableAlign = 0;
    Byte LineSpacing = lsNone;
    Byte Paper = 7;
    Byte Spell = msoSpellDef;
    char StartColumn = 'A';
    int StartRow = 1;
    int Underline = 2;

private:
    std::array<std::unique_ptr<TExportBas>, ExpoCount> fElements;
};

// The report text's read side: each line's object is its export element (or none).
class TPrintStringsRead : public TStringList {
public:
    TExportBas* rExpob(int i) const;
    TExpoIndex rExpoi(int i) const;
    TExpoKind rKind(int i) const;
};

namespace Prnexpo {
void InitPageInfo(TPageInfo& info, Byte printOrientation, Byte msoOrientation, int pl, int pr, int pt, int pb,
                  int ml, int mr, int mt, int mb);
void CopyPageInfo(TPageInfo& to, const TPageInfo& from);
TMargin Margin(int left, int right, int top, int bottom);
bool IsFormFeed(const AnsiString& line);
AnsiString GeneratedBy();
// Now as Internet mail dates write it: "Sat, 12 Dec 2026 13:05:09 +0000" (English names, the local time
// and its offset from GMT).
AnsiString InternetDateNow();
// GeneratedBy + " on " + InternetDateNow().
AnsiString GeneratedOn();
}
