// The HTML page generator.

#include "mail/expohtml.h"

#include <algorithm>
#include <memory>

#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"

namespace {

// Walks the whole control tree below parent and switches the controls that carry the tag. A
// container with a different tag is left as it is, but its children are still visited, so tagged
// buttons are found at whatever depth they sit.
void EnableTagged(TWinControl* parent, int tag, bool enable) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c->Tag() == tag) c->SetEnabled(enable);
        if (auto* w = dynamic_cast<TWinControl*>(c)) EnableTagged(w, tag, enable);
    }
}

} // namespace

// Takes the controls the base class made, moves them to the right and adds the template, template
// set and style sheet columns. From there the user either generates pages or an e-mail; both go
// through PrepareGeneration, which hands the choices to Window and Report. Those two belong to the
// calling window and must outlive this form.
TFExpoHtml::TFExpoHtml(TFCodePrint* owner, TReportInfo* report)
    : TFExpoToMSO(owner, nullptr, report), Window(owner) {
    SetName("FExpoHtml");
    SetCaption("HTML Page Generator");
    SetHelpTopic("Q_6610-Generate_Html_Page.htm");
    SetClientWidth(720);
    SetClientHeight(486);

    // The options base's controls move to the right-hand column.
    Records->SetBounds(440, 60, 270, 120);
    FilterHelp->SetWidth(170);
    bFilter->SetLeft(190);
    Schemes->SetBounds(440, 190, 270, 80);
    Schemes->SetCaption("Cascading Style Sheets");
    // The base's theme buttons serve here as the choice between linking and embedding the style
    // sheet. The third has no meaning for that and is hidden; linking is preselected.
    bTheme1->SetCaption("Link CSS");
    bTheme2->SetCaption("Embed CSS");
    bTheme3->SetVisible(false);
    bTheme1->SetChecked(true);

    // The tag decides whether a button depends on a style sheet. UpdateControls switches those
    // with tag 2 together, while those with tag 0 are not touched by it, so a new button that
    // works on the selected sheet needs tag 2.
    auto link = [this](TWinControl* parent, const char* name, const AnsiString& caption, int left, int top, int width,
                       int context, int tag) {
        auto* b = Put<TButton>(parent, name, left, top, width, 24);
        b->SetCaption(caption);
        b->SetHelpContext(context);
        b->SetTag(tag);
        return b;
    };
    Text(this, "Template:", 170, 48, 70);
    eTempl = Put<TEdit>(this, "eTempl", 240, 48, 190, 24);
    eTempl->SetReadOnly(true);
    // The template is fixed by the report being shown. The field is read-only, and
    // TemplateFileName reads its text back for the theme manager's buttons.
    eTempl->SetText(Window->ReportFileName());
    eTempl->OnDblClick = [this](TObject* s) { ThemeMan_TemplViewClick(s); };
    auto bind = [](TButton* b, std::function<void(TObject*)> f) { b->OnClick = std::move(f); };
    bind(link(this, "bViewTempl", "View", 240, 76, 60, 1, 0), [this](TObject* s) { ThemeMan_TemplViewClick(s); });
    bind(link(this, "bDesign", "Open in design mode", 304, 76, 126, 1, 0),
         [this](TObject* s) { ThemeMan_TemplDesignClick(s); });
    bind(link(this, "bBackup", "Backup", 240, 104, 60, 1, 0), [this](TObject* s) { ThemeMan_TemplBackupClick(s); });
    bind(link(this, "bRestore", "Restore", 304, 104, 60, 1, 0), [this](TObject* s) { ThemeMan_TemplRestoreClick(s); });
    bind(link(this, "bStorage", "Open template storage directory", 240, 132, 190, 1, 0),
         [this](TObject* s) { ThemeMan_StorageClick(s); });

    Text(this, "Templates Sets", 170, 156, 120);
    auto* sets = Put<TListBox>(this, "LB_Sets", 170, 192, 126, 146);
    sets->SetSorted(true);
    sets->OnClick = [this](TObject* s) { LB_SetsClick(s); };
    bind(link(this, "setsDup", "Duplicate", 170, 342, 62, 1, 0), [this](TObject* s) { ThemeMan_SetsDupClick(s); });
    bind(link(this, "setsDel", "Delete", 234, 342, 62, 1, 0), [this](TObject* s) { ThemeMan_SetsDelClick(s); });
    bind(link(this, "fcLink1", "More templates online", 170, 370, 140, 0, 0),
         [this](TObject* s) { ThemeMan_MoreTemplClick(s); });

    Text(this, "Apply Cascading Style Sheets (CSS)", 300, 156, 130);
    LB_Styles = Put<TListBox>(this, "LB_Styles", 300, 192, 130, 146);
    LB_Styles->OnClick = [this](TObject*) { UpdateControls(); };
    // A double click does the same as "Generate HTML page" but does not depend on that button
    // being enabled; PrepareGeneration makes the check itself.
    LB_Styles->OnDblClick = [this](TObject* s) { GenerateHTMLtemplClick(s); };
    bind(link(this, "styleEdit", "View/Edit", 440, 280, 84, 1, 2), [this](TObject* s) { ThemeMan_ViewCssClick(s); });
    bind(link(this, "stylesDup", "Duplicate", 528, 280, 84, 1, 2), [this](TObject* s) { stylesDupClick(s); });
    bind(link(this, "styleRename", "Rename", 616, 280, 84, 1, 2), [this](TObject* s) { styleRenameClick(s); });
    bind(link(this, "stylesDel", "Delete", 440, 308, 84, 1, 2), [this](TObject* s) { stylesDelClick(s); });
    bind(link(this, "GenerateHTMLtempl", "Generate HTML page", 440, 342, 130, 1, 2),
         [this](TObject* s) { GenerateHTMLtemplClick(s); });
    bind(link(this, "GenerateEmailTempl", "Generate E-mail", 574, 342, 126, 1, 2),
         [this](TObject* s) { GenerateEmailTemplClick(s); });
    auto* note = Text(this, "Design mode is always in the preset style which is determined by CSS and is assigned "
                            "during page generation", 170, 396, 260);
    note->SetHeight(48);
    bind(link(this, "bViewGenerated", "View generated pages", 170, 450, 140, 0, 0),
         [this](TObject* s) { bViewGeneratedClick(s); });
    BtnOK->SetCaption("Generate");
    BtnOK->SetBounds(520, 448, 90, 28);
    CancelBtn->SetCaption("Exit");
    CancelBtn->SetBounds(620, 448, 90, 28);

    PlaceBesideLinks(this, "HTML Page Generator", "Help on HTML", true);
    // The sets must be loaded before FillStyles, which lists the style sheets of the current set.
    // UpdateControls comes last because it needs the resulting selection.
    InitSets();
    AnsiString style;
    // Without a settings file, or if the remembered sheet is not in this set, FillStyles falls
    // back to the first one.
    if (Lif) style = Lif->rStr("FExpoHtml", "style", "");
    FillStyles(style);
    UpdateControls();
}

// Remembers the selected sheet however the dialog was closed. The list box can still be read here
// because owned components are freed only later, by the base destructors.
TFExpoHtml::~TFExpoHtml() {
    if (Lif) {
        Lif->wStr("FExpoHtml", "style", StyleSheetName());
        Lif->UpdateFile();
    }
}

// Gives an empty name as long as the field has not been created.
AnsiString TFExpoHtml::TemplateFileName() { return eTempl ? eTempl->Text() : AnsiString(); }

// Returns an empty string only when there is no sheet to choose, which callers use as their test.
// Otherwise it may change the selection: with nothing selected it picks the first line.
AnsiString TFExpoHtml::StyleSheetName() {
    if (!LB_Styles || LB_Styles->Items()->Count() == 0) return "";
    if (LB_Styles->ItemIndex() < 0) LB_Styles->SetItemIndex(0);
    return LB_Styles->Items()->Strings(LB_Styles->ItemIndex());
}

void TFExpoHtml::UpdateControls() {
    TFHtmlThemeMan::UpdateControls();
    // The base's update can be wanted before the constructor has made LB_Styles; the tagged
    // buttons are then left for the call that ends the constructor.
    if (LB_Styles) EnableTagged(this, 2, HasSet() && !StyleSheetName().empty());
}

// Reloads the list from the current set's folder and selects name if it is there. Otherwise the
// old row is kept as far as possible: after deleting the last of three sheets, position 2 is
// clamped to 1, the new last row. With no selection before, -1 becomes 0.
void TFExpoHtml::FillStyles(const AnsiString& name) {
    if (!LB_Styles || !HasSet()) {
        if (LB_Styles) LB_Styles->Items()->Clear();
        return;
    }
    // Read before Clear, which loses the selection.
    const int position = LB_Styles->ItemIndex();
    TStrings* items = LB_Styles->Items();
    items->BeginUpdate();
    items->Clear();
    for (const AnsiString& file : ListFolder(PathTemplCss(CurrentSet()), "*.css")) items->Add(file);
    items->EndUpdate();
    if (!name.empty() && items->IndexOf(name) >= 0)
        LB_Styles->SetItemIndex(items->IndexOf(name));
    else if (items->Count() > 0)
        LB_Styles->SetItemIndex(std::clamp(position, 0, items->Count() - 1));
}

void TFExpoHtml::LB_SetsClick(TObject*) {
    // The empty name means the same row, not the same sheet, is selected in the newly chosen set.
    FillStyles("");
    UpdateControls();
}

// Copies the selected sheet under the first free number from 2 up, within the current set. Gaps
// are filled: copying Email5.css when there is no Email2.css makes Email2.css. A name made of
// digits alone loses them all, so 7.css gives 2.css if that is free.
void TFExpoHtml::stylesDupClick(TObject*) {
    const AnsiString style = StyleSheetName();
    if (style.empty() || !Ask("Duplicate current Template?")) return;
    const AnsiString folder = PathTemplCss(CurrentSet());
    // Trailing digits of the name are dropped before numbering: Email2.css copies to Email3.css.
    AnsiString base, ext;
    SplitFileExt(style, base, ext);
    while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
    AnsiString copy;
    for (int n = 2;; ++n) {
        copy = base + IntToStr(n) + "." + ext;
        if (!FileExists(folder + copy)) break;
    }
    // The last argument refuses to overwrite a file that appeared since the test. After a failed
    // copy FillStyles doesn't find the new name and stays on the old row.
    if (!CopyFile(folder + style, folder + copy, true)) ShowLastError();
    FillStyles(copy);
    UpdateControls();
}

// Forces the .css extension, which FillStyles needs to list the file: "Blue" and "Blue.txt" both
// become "Blue.css". If the split leaves no base, the trimmed text is used whole.
AnsiString TFExpoHtml::StyleFileName(const AnsiString& typed) {
    AnsiString base, ext;
    SplitFileExt(Trim(typed), base, ext);
    if (base.empty()) base = Trim(typed);
    return base + ".css";
}

void TFExpoHtml::styleRenameClick(TObject*) {
    const AnsiString style = StyleSheetName();
    if (style.empty()) return;
    AnsiString typed;
    // Cancelling and entering only blanks both leave the sheet as it was.
    if (!InputString(typed, "Cascading Style Sheets", HelpKeyword(), 30) || Trim(typed).empty()) return;
    if (RefuseFolderName(typed)) return;
    const AnsiString folder = PathTemplCss(CurrentSet());
    const AnsiString name = StyleFileName(typed);
    // This also stops a rename to the sheet's present name, since that file exists.
    if (FileExists(folder + name)) {
        Warning("Template with the same name already exists");
        return;
    }
    if (!RenameFile(folder + style, folder + name)) {
        ShowLastError();
        return;
    }
    FillStyles(name);
    UpdateControls();
}

void TFExpoHtml::stylesDelClick(TObject*) {
    const AnsiString style = StyleSheetName();
    if (style.empty() || !WarningYN(Format("~Delete '%s'?\rPlease Confirm!", {style}))) return;
    // The list is reloaded only after a successful delete, so on failure the sheet stays listed
    // and selected. On success the row that moved up into its place is selected.
    if (!DeleteFile(PathTemplCss(CurrentSet()) + style))
        ShowLastError();
    else
        FillStyles("");
    UpdateControls();
}

// Passes the choices to the window and report, and must succeed before either export is started.
// With no set or no sheet it returns false and has changed nothing. An e-mail is never given a
// linked style sheet: with "Link CSS" checked, CssLink is true for pages but false when asEmail is
// set.
bool TFExpoHtml::PrepareGeneration(const AnsiString& styleSheet, bool asEmail) {
    if (!HasSet() || styleSheet.empty()) return false;
    Report->CssLink = LinkCss()->Checked() && !asEmail;
    Window->TemplateSet = CurrentSet();
    Window->StyleSheet = styleSheet;
    ApplyOptions();
    return true;
}

void TFExpoHtml::GenerateHTMLtemplClick(TObject*) {
    // The dialog stays open afterwards, so further pages can be made with another sheet or set.
    if (PrepareGeneration(StyleSheetName(), false)) Window->ExportHtmlPages();
}

void TFExpoHtml::GenerateEmailTemplClick(TObject*) {
    if (!PrepareGeneration(StyleSheetName(), true)) return;
    // Only a made e-mail closes the dialog. Otherwise it stays open for another try, and EmailMade
    // is not set.
    if (Window->EmailReport()) {
        EmailMade = true;
        SetModalResult(mrOk);
    }
}

void TFExpoHtml::bViewGeneratedClick(TObject*) {
    TOpenDialog dialog(this);
    dialog.SetFilter("HTML Pages (*.htm)|*.htm");
    dialog.SetDefaultExt("htm");
    dialog.SetInitialDir(OutputTo("Pages"));
    if (dialog.Execute()) DoShellExecute(seoOpen, dialog.FileName());
}

// Returns true only if an e-mail was made; generating pages alone gives false. An owner that is
// null or not a TFCodePrint gives false without showing anything, because the form works directly
// on that window's Report.
bool ShowExpoHtml(TComponent* owner) {
    auto* window = dynamic_cast<TFCodePrint*>(owner);
    if (!window) return false;
    auto form = std::make_unique<TFExpoHtml>(window, &window->Report);
    form->ShowModal();
    return form->EmailMade;
}
