/*
 * Holds the look and page setup of one report for one output, and keeps them in the section of a
 * colour scheme file that bears the group's name. The group builds its elements from a table of
 * defaults, text elements before rules, then lays the stored values over them; Save writes the
 * same keys back. A text element owns a font, while a rule owns just a colour and borrows the font
 * of a text element in the same group. Report lines point at these elements, so the group must
 * outlive the text.
 */
#include "shell/prnexpo.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/vcl/graphics.h"

// ---- Elements -----------------------------------------------------------------------------------------

AnsiString TExportBas::Key(const char* prefix) const { return AnsiString(prefix) + std::to_string(int(Index)); }

void TExportBas::Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo, TPrintAlignment alignment,
                      TColor, int, bool) {
    // Set before the test because CanAlignment() looks at it: an element whose default is
    // pnLeftOnly skips the file. The clamp keeps a stored number from making an element
    // pnLeftOnly; a stored 4 becomes 3, pnJustify.
    Alignment = alignment;
    if (CanAlignment())
        Alignment = TPrintAlignment(std::clamp(ini.rInt(section, Key("aln"), Alignment), 0, 3));
}

// rAlignment() turns pnLeftOnly into pnLeft, so a fixed element is stored as 0; Init skips that
// key when it loads the element again.
void TExportBas::Save(TNetIniFile& ini, const AnsiString& section, TExpoTo) const {
    ini.wInt(section, Key("aln"), rAlignment());
}

void TExportBas::Assign(const TExportBas& other) { Alignment = other.Alignment; }
void TExportBas::AssignColorAlign(const TExportBas& other) { Alignment = other.Alignment; }

TExportFon::TExportFon(TExpoIndex index, TExpoKind kind) : TExportBas(index, kind), Font(std::make_unique<TFont>()) {}
TExportFon::~TExportFon() = default;
TColor TExportFon::rColor() const { return Font->Color(); }
void TExportFon::wColor(TColor c) { Font->SetColor(c); }

void TExportFon::Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo output, TPrintAlignment alignment,
                      TColor color, int fontSize, bool bold) {
    TExportBas::Init(ini, section, output, alignment, color, fontSize, bold);
    Font->SetColor(color);
    Font->SetStyle(bold ? fsBold : 0);
    // Print has its own key, so one section can hold both a print font and a font for the other
    // outputs: the title, index 1, uses "mono1" or "font1". For print the fontSize argument is
    // ignored and the size starts at 8.
    if (output == extoPrint) {
        Font->SetName("Courier New");
        Font->SetSize(8);
        ini.rFont(section, Key("mono"), Font.get());
    } else {
        Font->SetName("Arial");
        Font->SetSize(fontSize);
        ini.rFont(section, Key("font"), Font.get());
    }
}

void TExportFon::Save(TNetIniFile& ini, const AnsiString& section, TExpoTo output) const {
    TExportBas::Save(ini, section, output);
    ini.wFont(section, Key(output == extoPrint ? "mono" : "font"), Font.get());
}

void TExportFon::Assign(const TExportBas& other) {
    TExportBas::Assign(other);
    // A rule's rFont() returns the font it borrows, so the cast accepts a font only from another
    // text element; a rule passes on just its alignment.
    if (TFont* f = other.rFont(); f && dynamic_cast<const TExportFon*>(&other)) Font->Assign(*f);
}

void TExportFon::AssignColorAlign(const TExportBas& other) {
    TExportBas::AssignColorAlign(other);
    Font->SetColor(other.rColor());
}

void TExportCol::Init(const TNetIniFile& ini, const AnsiString& section, TExpoTo output, TPrintAlignment alignment,
                      TColor color, int fontSize, bool bold) {
    TExportBas::Init(ini, section, output, alignment, color, fontSize, bold);
    Color = ini.rCol(section, Key("col"), color);
}

void TExportCol::Save(TNetIniFile& ini, const AnsiString& section, TExpoTo output) const {
    TExportBas::Save(ini, section, output);
    ini.wCol(section, Key("col"), Color);
}

void TExportCol::Assign(const TExportBas& other) {
    TExportBas::Assign(other);
    Color = other.rColor();
}

void TExportCol::AssignColorAlign(const TExportBas& other) {
    TExportBas::AssignColorAlign(other);
    Color = other.rColor();
}

// ---- Group --------------------------------------------------------------------------------------------

namespace {

struct TElementDefault {
    bool text;
    TExpoKind kind;
    TPrintAlignment alignment;
    TColor color;
    int size;
    bool bold;
    TExpoIndex fontFrom; // a rule's text element
};

constexpr TColor Orange = 33023, Grey = 8421504, Black = 0;

// Row i describes the element with TExpoIndex i + 1, so the rows must keep the order of the
// enumeration. The fourth row, for example, is expoiLineTop and borrows the font of expoiSubtitle.
// Size and bold have no effect on a rule.
const std::array<TElementDefault, ExpoCount> ElementDefaults = {{
    {true, expokind_HEAD, pnRight, Orange, 16, true, expoiNone},
    {true, expokind_HEAD, pnRight, Orange, 12, true, expoiNone},
    {true, expokind_HEAD, pnRight, Orange, 8, false, expoiNone},
    {false, expokind_HEAD, pnRight, Orange, 0, false, expoiSubtitle},
    {true, expokind_FILT, pnLeft, Grey, 12, true, expoiNone},
    {true, expokind_TEXT, pnLeftOnly, Grey, 12, true, expoiNone},
    {true, expokind_TEXT, pnLeftOnly, Black, 10, false, expoiNone},
    {true, expokind_GRID, pnLeftOnly, Grey, 10, true, expoiNone},
    {false, expokind_GRID, pnLeftOnly, Grey, 0, false, expoiGridTitle},
    {true, expokind_GRID, pnLeftOnly, Black, 10, false, expoiNone},
    {false, expokind_GRID, pnLeftOnly, Grey, 0, false, expoiGridTotal},
    {true, expokind_GRID, pnLeftOnly, Black, 10, true, expoiNone},
    {false, expokind_FOOT, pnRight, Orange, 0, false, expoiFoot},
    {true, expokind_FOOT, pnRight, Orange, 10, false, expoiNone},
}};

} // namespace

TExpoGroup::TExpoGroup(const AnsiString& name, const TPageInfo* pageInfo, TExpoTo expoTo, bool defaultScheme)
    : ExpoTo(expoTo), DefaultScheme(defaultScheme), Name(name) {
    if (pageInfo)
        PageInfo = *pageInfo;
    else
        Prnexpo::InitPageInfo(PageInfo, poPortrait, poPortrait, 4, 4, 6, 6, 10, 10, 25, 25);
    // Text elements first so that each rule can point at its font's element.
    for (int i = 0; i < ExpoCount; ++i)
        if (ElementDefaults[i].text)
            fElements[i] = std::make_unique<TExportFon>(TExpoIndex(i + 1), ElementDefaults[i].kind);
    // fontFrom counts from 1, hence the - 1. The static_cast is unchecked, so fontFrom must name a
    // row with text set. The rule doesn't own the element it points at.
    for (int i = 0; i < ExpoCount; ++i)
        if (!ElementDefaults[i].text)
            fElements[i] = std::make_unique<TExportCol>(
                TExpoIndex(i + 1), ElementDefaults[i].kind,
                static_cast<TExportFon*>(fElements[ElementDefaults[i].fontFrom - 1].get()));
    // Comes last because it calls Init on each element, so all of them must exist.
    Init();
}

TExpoGroup::~TExpoGroup() = default;

AnsiString TExpoGroup::ThemeFname(bool defaultScheme) {
    // The theme is looked up at each call: a group loaded under theme 1 and saved after a switch
    // to theme 2 is written to the file of scheme 2.
    Global.ThemePrint = Byte(std::clamp<int>(Global.ThemePrint, pTheme1, pTheme3));
    return PathTemplates("Print and Export") +
           Format("%sColour Scheme %d.ini", {defaultScheme ? "Default " : "", int(Global.ThemePrint)});
}

void TExpoGroup::Init() {
    TNetIniFile ini(ThemeFname());
    const AnsiString& s = Name;
    // The current page information is the default for these four reads, so the constructor's
    // values hold where the file has none. Most settings below fall back to fixed values instead.
    PageInfo.PrintOrientation = Byte(ini.rInt(s, "porient", PageInfo.PrintOrientation));
    PageInfo.MsoOrientation = Byte(ini.rInt(s, "morient", PageInfo.MsoOrientation));
    PageInfo.PrintMargins = ini.rMarg(s, "prnmarg", PageInfo.PrintMargins);
    PageInfo.MsoMargins = ini.rMarg(s, "msomarg", PageInfo.MsoMargins);
    WrapMso = ini.rInt(s, "wrap", 80);
    WrapPrint = ini.rInt(s, "prap", 80);
    TableAlign = Byte(ini.rInt(s, "taln", 0));
    LineSpacing = Byte(ini.rInt(s, "lspace", 0));
    Paper = Byte(ini.rInt(s, "paper", 7));
    Spell = Byte(ini.rInt(s, "spell", 0));
    if (AnsiString c = ini.rStr(s, "stacol", "A"); !c.empty()) StartColumn = c[0];
    StartRow = ini.rInt(s, "starow", 1);
    Underline = ini.rInt(s, "under", 2);
    for (int i = 0; i < ExpoCount; ++i) {
        const TElementDefault& d = ElementDefaults[i];
        fElements[i]->Init(ini, s, ExpoTo, d.alignment, d.color, d.size, d.bold);
    }
}

// The keys must match those in Init, or a setting is lost on the next load. ExpoTo decides which
// of the two font keys the text elements write.
void TExpoGroup::Save() const {
    TNetIniFile ini(ThemeFname());
    const AnsiString& s = Name;
    ini.wInt(s, "porient", PageInfo.PrintOrientation);
    ini.wInt(s, "morient", PageInfo.MsoOrientation);
    ini.wMarg(s, "prnmarg", PageInfo.PrintMargins);
    ini.wMarg(s, "msomarg", PageInfo.MsoMargins);
    ini.wInt(s, "wrap", WrapMso);
    ini.wInt(s, "prap", WrapPrint);
    ini.wInt(s, "taln", TableAlign);
    ini.wInt(s, "lspace", LineSpacing);
    ini.wInt(s, "paper", Paper);
    ini.wInt(s, "spell", Spell);
    ini.wStr(s, "stacol", AnsiString(1, StartColumn));
    ini.wInt(s, "starow", StartRow);
    ini.wInt(s, "under", Underline);
    for (const auto& e : fElements) e->Save(ini, s, ExpoTo);
}

// Name and DefaultScheme stay unchanged, so a later Save still goes to this group's own section.
// ExpoTo is copied, and with it the choice of wrap width and font key. Elements are copied in
// place, which keeps each rule's FontSource inside this group.
void TExpoGroup::Assign(const TExpoGroup& o) {
    PageInfo = o.PageInfo;
    ExpoTo = o.ExpoTo;
    WrapMso = o.WrapMso;
    WrapPrint = o.WrapPrint;
    TableAlign = o.TableAlign;
    LineSpacing = o.LineSpacing;
    Paper = o.Paper;
    Spell = o.Spell;
    StartColumn = o.StartColumn;
    StartRow = o.StartRow;
    Underline = o.Underline;
    for (int i = 0; i < ExpoCount; ++i) fElements[i]->Assign(*o.fElements[i]);
}

void TExpoGroup::AssignColorsAlign(const TExpoGroup& o) {
    for (int i = 0; i < ExpoCount; ++i) fElements[i]->AssignColorAlign(*o.fElements[i]);
}

// The cast passes over the rules, which follow anyway because they borrow their fonts from text
// elements.
void TExpoGroup::AssignFont(const TFont& font) {
    for (auto& e : fElements)
        if (auto* f = dynamic_cast<TExportFon*>(e.get())) f->Font->Assign(font);
}

// Sets name and size alone, so each element keeps its own colour and style.
void TExpoGroup::AssignPageFont(const TFont& font) {
    for (auto& e : fElements)
        if (auto* f = dynamic_cast<TExportFon*>(e.get())) {
            f->Font->SetName(font.Name());
            f->Font->SetSize(font.Size());
        }
}

// ---- Read side ----------------------------------------------------------------------------------------

TExportBas* TPrintStringsRead::rExpob(int i) const { return dynamic_cast<TExportBas*>(Objects(i)); }

TExpoIndex TPrintStringsRead::rExpoi(int i) const {
    TExportBas* e = rExpob(i);
    return e ? e->Index : expoiNone;
}

TExpoKind TPrintStringsRead::rKind(int i) const {
    TExportBas* e = rExpob(i);
    return e ? e->Kind : expokind_NONE;
}

// ---- Helpers ------------------------------------------------------------------------------------------

namespace Prnexpo {

void InitPageInfo(TPageInfo& info, Byte printOrientation, Byte msoOrientation, int pl, int pr, int pt, int pb,
                  int ml, int mr, int mt, int mb) {
    info.PrintOrientation = printOrientation;
    info.MsoOrientation = msoOrientation;
    info.PrintMargins = Margin(pl, pr, pt, pb);
    info.MsoMargins = Margin(ml, mr, mt, mb);
}

void CopyPageInfo(TPageInfo& to, const TPageInfo& from) { to = from; }

TMargin Margin(int left, int right, int top, int bottom) { return TMargin{left, right, top, bottom}; }

// The form feed must be the whole line; one followed by text doesn't count.
bool IsFormFeed(const AnsiString& line) { return line.size() == 1 && line[0] == '\f'; }

AnsiString GeneratedBy() { return "Generated by " + Global.ProductCaption; }

AnsiString InternetDateNow() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    TDateTime now = Now();
    Word y, m, d;
    DecodeDate(now, y, m, d);
    // Offset of local time from GMT in whole minutes, from the same clock's UTC reading.
    int offset = int(std::lround((now - LocalToUTC(now)) * 24 * 60));
    // The sign is taken before abs() so that the division and remainder work on a positive number.
    // An offset of -210 minutes gives '-', then 210 / 60 = 3 and 210 % 60 = 30, written "-0330";
    // without abs() both parts would carry a minus.
    char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    AnsiString zone = Format("%s%.2d%.2d", {AnsiString(1, sign), offset / 60, offset % 60});
    // DayOfWeek counts from 1 for Sunday and months from 1, hence the - 1 on both. In this format
    // "nn" stands for minutes.
    return Format("%s, %d %s %d %s %s", {AnsiString(days[DayOfWeek(now) - 1]), int(d), AnsiString(months[m - 1]),
                                         int(y), FormatDateTime("hh:nn:ss", now), zone});
}

AnsiString GeneratedOn() { return GeneratedBy() + " on " + InternetDateNow(); }

} // namespace Prnexpo
