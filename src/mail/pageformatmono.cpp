// The page format dialogs.

#include "mail/pageformatmono.h"

#include <algorithm>
#include <memory>

#include "face/fcedit_value.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "mail/htmlthememan.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_progress.h"

// Lets the user edit a report's export settings on a sample page and keeps the three colour
// schemes on disk. One form serves printed pages and the office export. Its constructor builds
// labels tagged with an element number, and a click edits that element of the caller's group
// directly, marks the form modified and redraws the samples. The edits reach the theme file on OK
// or before a scheme switch, and Cancel reloads the group. Global.ThemePrint is shared state: it
// selects the scheme whose file is read and written, so it must be set before a group is loaded or
// saved.
const char* const CopyAllReports =
    "FWanup;FDiaryChanges;FPickPUP;FPickOVU;FMailing_List1;FMailing_List2;FProfileOvu;FProfilePup;FPrintHAU;"
    "FNewPup;FTheList;FCellEdit;FBlockBookPreview;FInvoices_Details;FInvoices_List;FBalanceSheet;FExpenses;"
    "FFranchise;FCashFlow;FSchedule;FPupProgress;FFeesSummary;FSummary;FPostCodes;FDefaultRates;FMemo;"
    "FEditSubjects;FEditTestCentre";

namespace {

// Cuts the list at each ";" and adds what is left as the last name, so "A;B" gives A and B. A ";"
// at the end of the list would add an empty name, for which the callers would then build and save
// a group.
std::vector<AnsiString> ReportNames() {
    std::vector<AnsiString> names;
    AnsiString all = CopyAllReports;
    size_t start = 0;
    for (size_t semi; (semi = all.find(';', start)) != AnsiString::npos; start = semi + 1)
        names.push_back(all.substr(start, semi - start));
    names.push_back(all.substr(start));
    return names;
}

AnsiString MissingDefaultText() {
    return "Unable to reset. The default Theme file is missing. Please download Theme files from " + web_HomePage();
}

} // namespace

// The group must not be null and must outlive the form, which keeps only the pointer and never
// frees it. Controls are built first and filled from the group afterwards, because PlaceTable and
// FormShow work on the finished samples.
TFPageFormatMono::TFPageFormatMono(TComponent* owner, TExpoGroup* group, bool office)
    : TFBaseNoPrint(owner, 2), Office(office), fGroup(group) {
    SetName(office ? "FPageFormatMso" : "FPageFormatMono");
    SetCaption("Page Format");
    SetHelpTopic("Q_6520-Page_Format.htm");
    SetClientWidth(640);
    SetClientHeight(500);

    // Sets up a control already created with the form as its owner, which therefore frees it. A
    // null name leaves the control unnamed, as for the plain text labels.
    auto put = [this](auto* c, TWinControl* parent, const char* name, int l, int t, int w, int h) {
        if (name) c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(l, t, w, h);
        return c;
    };

    ThemeBtn = put(new TButton(this), this, "ThemeBtn", 170, 44, 300, 26);
    PopTheme = new TPopupMenu(this);
    PopTheme->SetName("PopTheme");
    for (int i = 0; i < 3; ++i) {
        auto* item = new TMenuItem(this);
        item->SetName(("Theme" + IntToStr(i + 1)).c_str());
        item->SetCaption("Colour Scheme " + IntToStr(i + 1));
        item->SetRadioItem(true);
        item->SetTag(i + 1);
        // Schemes count from 1 while the array counts from 0, so Themes[0] stands for scheme 1.
        // The index is captured by value because the loop is over when the click comes.
        item->OnClick = [this, i](TObject*) { Theme1Click(i + 1); };
        PopTheme->Items()->Add(item);
        Themes[i] = item;
    }
    // The check marks are set just before the menu opens, since the scheme may have changed since
    // the last time. The point (0, height) is the button's lower left corner, so the menu drops
    // down beneath it.
    ThemeBtn->OnClick = [this](TObject*) {
        PopThemePopup();
        const TPoint p = ThemeBtn->ClientToScreen(TPoint{0, ThemeBtn->Height()});
        PopTheme->Popup(p.X, p.Y);
    };

    auto* wrapLabel = put(new TLabel(this), this, nullptr, 170, 82, 110, 22);
    wrapLabel->SetCaption("Word wrap after:");
    eWordWrap = put(new TEdit(this), this, "eWordWrap", 282, 80, 50, 24);
    auto* chars = put(new TLabel(this), this, nullptr, 338, 82, 80, 22);
    chars->SetCaption("characters");
    eWordWrap->OnChange = [this](TObject*) { Modified = true; };
    LabTableAlignment = put(new TLabel(this), this, nullptr, 420, 82, 100, 22);
    LabTableAlignment->SetCaption("Table alignment:");
    eTableAlignment = put(new TComboBox(this), this, "eTableAlignment", 522, 80, 100, 24);
    eTableAlignment->SetStyle(csDropDownList);
    // The order of the entries is the meaning of TableAlign: 0 left, 1 right, 2 centre. PlaceTable
    // tests the same numbers.
    for (const char* a : {"Left", "Right", "Center"}) eTableAlignment->Items()->Add(a);

    // The sample page.
    Sample = put(new TPanel(this), this, "Sample", 170, 114, 450, 330);
    Sample->SetColor(clWhite);
    HeadLine = AddSample(Sample, "HeadLine", expoiLineTop, office ? "" : AnsiString(60, '_'), 10, 4, 430, 18);
    Title = AddSample(Sample, "Title", expoiTitle, "Title Sample", 10, 24, 430, 30);
    Subtitle = AddSample(Sample, "Subtitle", expoiSubtitle, "Subtitle", 10, 56, 430, 24);
    Company = AddSample(Sample, "Company", expoiCompany, "Driving School Address", 10, 82, 430, 20);
    Label1 = AddSample(Sample, "Label1", expoiFilter, "Filter", 10, 104, 430, 20);
    ParaHead = AddSample(Sample, "ParaHead", expoiParaHead, "Paragraph Header", 10, 126, 430, 22);
    // Text1 and Text2 are two halves of one line, 215 wide each, and both show the same element.
    // They are paired below so that they change together.
    Text1 = AddSample(Sample, "Text1", expoiText, "The font does not represent true", 10, 150, 215, 20);
    Text2 = AddSample(Sample, "Text2", expoiText, "size. Please preview actual page.", 225, 150, 215, 20);
    GridPan = put(new TPanel(this), Sample, "GridPan", 10, 174, 430, 110);
    GridPan->SetColor(clWhite);
    GridPan->SetBevelOuter(bvNone);
    // The table takes 220 of the 430 that GridPan is wide. The remaining 210 is the room in which
    // PlaceTable moves it.
    GridTable = put(new TPanel(this), GridPan, "GridTable", 0, 0, 220, 110);
    GridTable->SetColor(clWhite);
    GridTable->SetBevelOuter(bvNone);
    const AnsiString rule = office ? AnsiString(16, '_') : AnsiString(18, '-');
    Title1 = AddSample(GridTable, "Title1", expoiGridTitle, "Table", 0, 0, 110, 20);
    Title2 = AddSample(GridTable, "Title2", expoiGridTitle, "Title", 110, 0, 110, 20);
    GTLine1 = AddSample(GridTable, "GTLine1", expoiGridLnTop, rule, 0, 20, 110, 18);
    GTLine2 = AddSample(GridTable, "GTLine2", expoiGridLnTop, rule, 110, 20, 110, 18);
    Value1 = AddSample(GridTable, "Value1", expoiGridText, "Value", 0, 40, 110, 20);
    // The literal is split after \xA3 because a hexadecimal escape takes in every hex digit that
    // follows, and the "0" of the amount would become part of it.
    Value2 = AddSample(GridTable, "Value2", expoiGridText, "\xA3" "0.00", 110, 40, 110, 20);
    GBLine1 = AddSample(GridTable, "GBLine1", expoiGridLnBtm, rule, 0, 60, 110, 18);
    GBLine2 = AddSample(GridTable, "GBLine2", expoiGridLnBtm, rule, 110, 60, 110, 18);
    Total1 = AddSample(GridTable, "Total1", expoiGridTotal, "Total", 0, 80, 110, 20);
    Total2 = AddSample(GridTable, "Total2", expoiGridTotal, "\xA3" "0.00", 110, 80, 110, 20);
    MonoFootLine = AddSample(Sample, "MonoFootLine", expoiLineBtm, office ? "" : AnsiString(60, '_'), 10, 288, 430, 16);
    MonoFoot = AddSample(Sample, "MonoFoot", expoiFoot, "Sample Footer", 10, 306, 430, 20);
    // Each pair shows one element in two labels. A new element shown in two labels needs an entry
    // here, or ShowElement restyles only one of them.
    fPairs = {{Title1, Title2}, {Value1, Value2}, {Total1, Total2}, {Text1, Text2}, {GTLine1, GTLine2}, {GBLine1, GBLine2}};
    // In the office export these two lines have no caption, and disabling them makes
    // SetSampleColorClick ignore them.
    if (office) {
        HeadLine->SetEnabled(false);
        MonoFootLine->SetEnabled(false);
    }

    const char* notes[] = {office ? "Click on one of the samples to set the font"
                                  : "Click on one of the samples to set the colour",
                           "If the theme file is not found, the page format takes setting from Scheme #1",
                           "Scheme Files #2 and #3 are created automatically as you edit the sample page"};
    const int noteTop[] = {236, 282, 344}, noteHeight[] = {44, 60, 76};
    for (int i = 0; i < 3; ++i) {
        auto* n = put(new TLabel(this), this, nullptr, 10, noteTop[i], 150, noteHeight[i]);
        n->SetWordWrap(true);
        n->SetCaption(notes[i]);
    }
    auto* web = put(new TLabel(this), this, "web4", 10, 424, 150, 20);
    web->SetCaption(office ? "Downloads Export Themes" : "Downloads Print Themes");
    web->Font()->SetColor(clBlue);
    web->OnClick = [](TObject*) { GotoPage(web_HomePage() + "/download_themes.htm"); };

    bPageFont = put(new TButton(this), this, "bPageFont", 10, 458, 90, 28);
    bPageFont->SetCaption("Font Size");
    bPageFont->OnClick = [this](TObject* s) { bPageFontClick(s); };
    bReset = put(new TButton(this), this, "bReset", 110, 458, 80, 28);
    bReset->SetCaption("Reset");
    bReset->OnClick = [this](TObject* s) { bResetClick(s); };
    bCopyAll = put(new TButton(this), this, "bCopyAll", 196, 458, 90, 28);
    bCopyAll->SetCaption("Copy to All");
    bCopyAll->OnClick = [this](TObject* s) { bCopyAllClick(s); };
    bResetAll = put(new TButton(this), this, "bResetAll", 292, 458, 90, 28);
    bResetAll->SetCaption("Reset All");
    bResetAll->OnClick = [this](TObject* s) { bResetAllClick(s); };
    BtnOK = put(new TButton(this), this, "BtnOK", 440, 458, 84, 28);
    BtnOK->SetCaption("OK");
    BtnOK->SetDefault(true);
    // The button closes the form only through its handler, so a refused word wrap can keep the
    // dialog open.
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = put(new TButton(this), this, "CancelBtn", 534, 458, 84, 28);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = [this](TObject* s) { BtnCancelClick(s); };

    // Table alignment and the common page font apply to printed pages only. The controls still
    // exist, so code that fills them needs no test for the office form.
    if (office) {
        LabTableAlignment->SetVisible(false);
        eTableAlignment->SetVisible(false);
        bPageFont->SetEnabled(false);
    }
    PlaceBesideLinks(this, office ? "Page Format - Export to MS Office" : "Printout Page Format",
                     "Help on Page Format", false);
    ShowThemeCaption();
    eWordWrap->SetText(IntToStr(fGroup->rWrap()));
    // A stored value above 2 is held to the last entry, so the index stays within the three items.
    eTableAlignment->SetItemIndex(std::min<int>(fGroup->TableAlign, 2));
    // Attached only after the index is set, so filling the box cannot reach the handler and count
    // as an edit.
    eTableAlignment->OnChange = [this](TObject* s) { eTableAlignmentChange(s); };
    PlaceTable();
    FormShow();
    // Must stay last: setting the word wrap text above can fire its OnChange, which marks the form
    // modified, and OK would then save a page nobody edited.
    Modified = false;
}

// The tag ties the label to its element, and ElementOf reads it back. Automatic sizing is off
// because the alignment of a caption shows only in a label wider than its text. Adding the label
// to Samples is what makes FormShow and ShowAll reach it.
TLabel* TFPageFormatMono::AddSample(TWinControl* parent, const char* name, int element, const AnsiString& caption,
                                    int left, int top, int width, int height) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(parent);
    l->SetAutoSize(false);
    l->SetBounds(left, top, width, height);
    l->SetCaption(caption);
    l->SetTag(element);
    l->SetCursor(crHandPoint);
    l->OnClick = [this, l](TObject*) { SetSampleColorClick(l); };
    Samples.push_back(l);
    return l;
}

TExportBas* TFPageFormatMono::ElementOf(const TLabel* label) const { return fGroup->rExpos(int(label->Tag())); }

// Looks at both sides of each pair, so either label finds the other. Returns null for a label that
// stands alone, such as Title.
TLabel* TFPageFormatMono::Partner(TLabel* label) const {
    for (const auto& [a, b] : fPairs) {
        if (a == label) return b;
        if (b == label) return a;
    }
    return nullptr;
}

void TFPageFormatMono::ShowThemeCaption() {
    ThemeBtn->SetCaption(Format("Click here to change Colour Scheme #%d", {int(Global.ThemePrint)}));
}

// Moves the sample table within its panel. With 430 and 220 the free room is 210, so the left edge
// is 210 for right, 105 for centre and 0 for left.
void TFPageFormatMono::PlaceTable() {
    if (Office) return; // the office export has no table alignment
    const int free = GridPan->Width() - GridTable->Width();
    const int left = fGroup->TableAlign == 1 ? free : fGroup->TableAlign == 2 ? free / 2 : 0;
    GridTable->SetLeft(left);
}

// A null element leaves the label as it is. The alignment is set for every kind of element, and
// anything but right or centre, pnLeftOnly included, shows as left.
void TFPageFormatMono::StyleLabel(TLabel* label, TExportBas* element) {
    if (!element) return;
    const TPrintAlignment a = element->rAlignment();
    label->SetAlignment(a == pnRight ? taRightJustify : a == pnCenter ? taCenter : taLeftJustify);
    const bool fontElement = dynamic_cast<TExportFon*>(element) != nullptr;
    // Only the office export takes over the whole font. Printed pages take colour and style here
    // and keep the name and the capped size that FormShow has set. An element that is no
    // TExportFon gives its colour alone.
    if (Office && fontElement && element->rFont())
        label->Font()->Assign(*element->rFont());
    else {
        label->Font()->SetColor(element->rColor());
        if (fontElement && element->rFont()) label->Font()->SetStyle(element->rFont()->Style());
    }
}

void TFPageFormatMono::ShowElement(TLabel* label) {
    StyleLabel(label, ElementOf(label));
    if (TLabel* p = Partner(label)) StyleLabel(p, ElementOf(p));
}

// Names and sizes come first and the styling after, because StyleLabel does not set them for
// printed pages.
void TFPageFormatMono::FormShow() {
    for (TLabel* l : Samples)
        if (TExportBas* e = ElementOf(l); e && e->rFont()) {
            l->Font()->SetName(e->rFont()->Name());
            // The cap touches the sample only: a title of 32 points is drawn at 12 while its
            // element keeps 32.
            l->Font()->SetSize(Office ? e->rFont()->Size() : std::min(12, e->rFont()->Size()));
        }
    ShowAll();
}

void TFPageFormatMono::ShowAll() {
    for (TLabel* l : Samples) ShowElement(l);
}

// Changes the element in place once the dialog is accepted; a cancelled dialog leaves the element
// and the Modified flag alone. An element with a font opens the font dialog, any other the plain
// colour choice.
void TFPageFormatMono::SetSampleColorClick(TLabel* label) {
    if (!label->Enabled()) return;
    TExportBas* element = ElementOf(label);
    if (!element) return;
    if (auto* fon = dynamic_cast<TExportFon*>(element)) {
        // Printed pages change the style, colour and alignment ("FontStyles", fixed-pitch faces of 6 to
        // 32 points); the office export the whole font and the alignment ("FontMso"). An element without
        // an alignment of its own shows the left sample only.
        TFontDlg dialog(nullptr);
        dialog.SetName(Office ? "FontMso" : "FontStyles");
        dialog.Font()->Assign(*fon->Font);
        dialog.SetAlignment(element->CanAlignment() ? element->rAlignment() : pnLeftOnly);
        if (!Office) {
            dialog.SetResTemplate(fdtStyleOnly);
            dialog.MinFontSize = 6;
            dialog.MaxFontSize = 32;
            dialog.FixedPitchOnly = true;
        }
        if (!dialog.Execute()) return;
        if (Office)
            fon->Font->Assign(*dialog.Font());
        else {
            // Only style and colour are taken over, so a face or size picked in the dialog is
            // dropped. For printed pages these change through the Font Size button, for the whole
            // page at once.
            fon->Font->SetStyle(dialog.Font()->Style());
            fon->Font->SetColor(dialog.Font()->Color());
        }
        // The test keeps the pnLeftOnly handed to the dialog above from being written into an
        // element that has no alignment of its own.
        if (element->CanAlignment()) element->wAlignment(dialog.Alignment());
    } else {
        TColor color = element->rColor();
        if (!SelectColor(color)) return;
        element->wColor(color);
    }
    Modified = true;
    FormShow();
}

// Starts from the font of the text element, which stands for the page. The choice is made on a
// local copy, so cancelling it leaves the group untouched.
void TFPageFormatMono::bPageFontClick(TObject*) {
    TExportBas* text = fGroup->rExpos(expoiText);
    if (!text || !text->rFont()) return;
    TFont font;
    font.Assign(*text->rFont());
    if (!SelectFont(&font, 6, 32, true)) return;
    fGroup->AssignPageFont(font);
    Modified = true;
    FormShow();
}

void TFPageFormatMono::eTableAlignmentChange(TObject*) {
    // The index is -1 when nothing is selected. Without the lower limit the cast to Byte would
    // store 255; with it the table goes left.
    fGroup->TableAlign = Byte(std::max(0, eTableAlignment->ItemIndex()));
    PlaceTable();
    Modified = true;
}

bool TFPageFormatMono::ReadWordWrap(int& wrap) {
    return ReadEditInteger(eWordWrap, "Word wrap", 20, 500, wrap);
}

// The typed word wrap enters the group only here or in Theme1Click, so it has to be read before
// saving. A refused number returns without a modal result and the dialog stays open. Without edits
// nothing is read or written.
void TFPageFormatMono::BtnOKClick(TObject*) {
    if (Modified) {
        int wrap = 0;
        if (!ReadWordWrap(wrap)) return;
        fGroup->wWrap(wrap);
        fGroup->Save();
    }
    SetModalResult(mrOk);
}

// The edits went straight into the caller's group, so Init has to bring back the stored values.
// Edits saved by an earlier scheme switch stay, because the switch cleared Modified.
void TFPageFormatMono::BtnCancelClick(TObject*) {
    if (Modified) fGroup->Init();
    SetModalResult(mrCancel);
}

void TFPageFormatMono::PopThemePopup() {
    // Any value other than 2 or 3 counts as scheme 1, so one entry is checked whatever the setting
    // holds.
    const int current = Global.ThemePrint == 2 || Global.ThemePrint == 3 ? Global.ThemePrint : 1;
    for (int i = 0; i < 3; ++i) Themes[i]->SetChecked(i + 1 == current);
}

// The order matters. Pending edits are saved while Global.ThemePrint still names the old scheme;
// after the assignment they would land in the new one. Init then loads the group from the new
// scheme and the controls are filled again. Modified is cleared last, since setting the word wrap
// text can raise it.
void TFPageFormatMono::Theme1Click(int scheme) {
    if (Modified) {
        int wrap = 0;
        if (!ReadWordWrap(wrap)) return;
        fGroup->wWrap(wrap);
        fGroup->Save();
    }
    Global.ThemePrint = Byte(scheme);
    SaveCurrentTheme();
    fGroup->Init();
    eWordWrap->SetText(IntToStr(fGroup->rWrap()));
    eTableAlignment->SetItemIndex(std::min<int>(fGroup->TableAlign, 2));
    PlaceTable();
    FormShow();
    ShowThemeCaption();
    Modified = false;
}

// Builds a second group with the same name, page and target from the default theme and copies it
// over the edited one. The file is checked first, so a missing default changes nothing. The result
// is saved only with OK, for which Modified is set.
void TFPageFormatMono::bResetClick(TObject*) {
    if (!Ask("Are you sure you want to reset this page?")) return;
    if (!FileExists(TExpoGroup::ThemeFname(true))) {
        Warning(MissingDefaultText());
        return;
    }
    TExpoGroup defaults(fGroup->Name, &fGroup->PageInfo, fGroup->ExpoTo, true);
    fGroup->Assign(defaults);
    FormShow();
    Modified = true;
}

// Copies the default theme file over the current scheme's file, so the other pages of the scheme
// are reset too. This happens at once and does not wait for OK. Init then reads this page back
// from the copied file.
void TFPageFormatMono::bResetAllClick(TObject*) {
    if (!Ask("Are you sure you want to reset all pages?")) return;
    const AnsiString source = TExpoGroup::ThemeFname(true);
    if (!FileExists(source)) {
        Warning(MissingDefaultText());
        return;
    }
    WaitProgress("Copying Colour Schemes", "", 500);
    CopyFile(source, TExpoGroup::ThemeFname(false), false);
    fGroup->Init();
    FormShow();
    Modified = true;
    EndProgress();
}

// Loads each listed report for the same target, print or office, and passes on only what
// AssignColorsAlign covers. Each group is saved at once, so Cancel does not undo the copies.
void TFPageFormatMono::bCopyAllClick(TObject*) {
    if (!Ask("Are you sure you want to copy these settings to all pages?")) return;
    const std::vector<AnsiString> names = ReportNames();
    // The progress runs over as many steps as there are names, so the loop must call StepIt once
    // per name.
    MakeProgress("Copying Colour Schemes", "", int(names.size()));
    for (const AnsiString& name : names) {
        TExpoGroup other(name, nullptr, fGroup->ExpoTo, false);
        other.AssignColorsAlign(*fGroup);
        other.Save();
        StepIt();
        ProcessMessages();
    }
    EndProgress();
}

// Returns true when the dialog was closed with OK, even if nothing was changed, and false for a
// null group or a cancelled dialog. The form has no owner, so the unique_ptr alone frees it.
bool EditPageFormatMono(TExpoGroup* group) {
    if (!group) return false;
    auto form = std::make_unique<TFPageFormatMono>(nullptr, group);
    return form->ShowModal() == mrOk;
}

bool EditPageFormatMso(TExpoGroup* group) {
    if (!group) return false;
    auto form = std::make_unique<TFPageFormatMso>(nullptr, group);
    return form->ShowModal() == mrOk;
}

// ThemeFname and Save go by Global.ThemePrint, so the function steps it through 1 to 3 and puts
// the user's scheme back at the end. SaveCurrentTheme is not called, as the change is only
// temporary.
void WriteMissingDefaultSchemes() {
    const Byte current = Global.ThemePrint;
    for (int scheme = 1; scheme <= 3; ++scheme) {
        Global.ThemePrint = Byte(scheme);
        // Tested once per scheme, before the first Save creates the file. Inside the loops below,
        // the test would stop after the first report. An existing file is left as it is.
        if (FileExists(TExpoGroup::ThemeFname(true))) continue;
        ForceDirectories(PathTemplates("Print and Export"));
        for (const AnsiString& name : ReportNames())
            for (TExpoTo kind : {extoPrint, extoWord}) {
                // The last argument directs the group to the default file instead of the user's
                // scheme. Each report is written twice, once for each target.
                TExpoGroup group(name, nullptr, kind, true);
                group.Save();
            }
    }
    Global.ThemePrint = current;
}
