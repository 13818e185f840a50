// The template-set manager.

#include "mail/htmlthememan.h"

#include <algorithm>

#include "foundation/fn_folders.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "mail/ietemp.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"

namespace {

// Keeps the template sets of one category, each a folder below PathTemplHtml(), and runs the
// user's commands on them. A derived form creates its controls and then calls InitSets(), which
// fills LB_Sets from the disk. The commands on a set or its files first test HasSet() and then
// build their paths from CurrentSet(), with file names supplied by the virtual TemplateFileName()
// and StyleSheetName(). Duplicating and deleting also refill the list and refresh the enabled
// controls. The destructor stores the selected set for the next InitSets().
constexpr const char* kReserved = "Templates";

// Walks the whole control tree, so marked controls inside panels and group boxes are reached too.
// Controls with another help context keep their state.
void EnableNeeding(TWinControl* parent, int context, bool enable) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c->HelpContext() == context) c->SetEnabled(enable);
        if (auto* w = dynamic_cast<TWinControl*>(c)) EnableNeeding(w, context, enable);
    }
}

// Warns by itself when the file is absent, so callers just stop on true.
bool FileMissing(const AnsiString& path) {
    if (FileExists(path)) return false;
    Warning(Format("File '%s' not found", {ExtractFile(path)}));
    return true;
}

} // namespace

void PlaceBesideLinks(TFBaseNoPrint* form, const AnsiString& heading, const AnsiString& helpCaption, bool toLeft) {
    form->Head1->SetCaption(heading);
    form->HelpTopic->SetCaption(helpCaption);
    const int dx = toLeft ? -160 : 0;
    // The content was laid out from top 44; dy moves that line to 8 pixels below the heading bar.
    // A bar at top 0 with height 40 gives dy = 4, and the content starts at 48.
    const int dy = form->Head1->Top() + form->Head1->Height() + 8 - 44;
    for (int i = 0; i < form->ControlCount(); ++i) {
        TControl* c = form->Controls(i);
        if (c == form->Head1 || c == form->InternalLinks) continue;
        // Controls left of 160 keep their horizontal place; with toLeft, one at 170 goes to 10.
        c->SetBounds(c->Left() + (c->Left() >= 160 ? dx : 0), c->Top() + dy, c->Width(), c->Height());
    }
    form->SetClientWidth(form->ClientWidth() + dx + form->InternalLinks->Width());
    form->SetClientHeight(form->ClientHeight() + dy);
}

bool RefuseFolderName(const AnsiString& name) {
    if (name.find('/') == AnsiString::npos && name.find('\\') == AnsiString::npos) return false;
    Warning("A name may not hold \"/\" or \"\\\"");
    return true;
}

TFHtmlThemeMan::TFHtmlThemeMan(TComponent* owner, int mode, TTemplSetsCat category)
    : TFBaseNoPrint(owner, mode), Category(category) {}

TFHtmlThemeMan::~TFHtmlThemeMan() {
    // The list box still exists here, since owned components are freed later by the base
    // destructors. The set is stored however the dialog was closed, but not when InitSets() found
    // no list.
    if (LB_Sets) WriteSetsFolder(Category, CurrentSet());
}

void TFHtmlThemeMan::InitSets() {
    LB_Sets = dynamic_cast<TListBox*>(FindComponent("LB_Sets"));
    if (LB_Sets) {
        // The folder is made before FillSets() lists it.
        ForceDirectories(PathTemplHtml());
        FillSets(ReadSetsFolder(Category));
    }
    UpdateControls();
}

// Not a plain getter: with sets in the list but none selected, it selects the first. "" therefore
// means that there is no list or that it is empty.
AnsiString TFHtmlThemeMan::CurrentSet() {
    if (!LB_Sets || LB_Sets->Items()->Count() == 0) return "";
    if (LB_Sets->ItemIndex() < 0) LB_Sets->SetItemIndex(0);
    return LB_Sets->Items()->Strings(LB_Sets->ItemIndex());
}

void TFHtmlThemeMan::FillSets(const AnsiString& name) {
    if (!LB_Sets) return;
    // Must be read before Clear(), which loses the selection.
    const int position = LB_Sets->ItemIndex();
    const AnsiString word = STemplSetsCat[Category];
    TStrings* items = LB_Sets->Items();
    items->BeginUpdate();
    items->Clear();
    for (const AnsiString& folder : ListFolder(PathTemplHtml(), "*", true)) {
        if (folder.empty() || folder[0] == '.' || !DirectoryExists(PathTemplHtml() + folder)) continue;
        // A set belongs to the category when its folder name starts with the category's word; the
        // comparison is case-sensitive.
        if (folder.compare(0, word.size(), word) != 0 || folder == kReserved) continue;
        items->Add(folder);
    }
    items->EndUpdate();
    if (!name.empty())
        LB_Sets->SetItemIndex(items->IndexOf(name));
    else if (items->Count() > 0)
        LB_Sets->SetItemIndex(std::min(std::max(position, 0), items->Count() - 1));
}

void TFHtmlThemeMan::UpdateControls() { EnableNeeding(this, 1, HasSet()); }

AnsiString TFHtmlThemeMan::SetNameFor(const AnsiString& typed) {
    // Trimmed first, so blanks around the reserved name do not get it past the test.
    const AnsiString name = Trim(typed);
    if (name == kReserved) {
        Warning(Format("Directory 'Templates' is reserved by %s", {Global.ProductCaption}));
        return "";
    }
    if (name.empty() || RefuseFolderName(name)) return "";
    const AnsiString word = STemplSetsCat[Category];
    // With the word "Emails", "Blue" becomes "Emails Blue", while "Emails Blue" stays as typed.
    // Without the word FillSets() would not list the new folder.
    return name.compare(0, word.size(), word) == 0 ? name : word + " " + name;
}

void TFHtmlThemeMan::ThemeMan_SetsDupClick(TObject*) {
    if (!HasSet()) return;
    AnsiString typed;
    if (!InputString(typed, "Templates Set Name", HelpKeyword(), 30)) return;
    const AnsiString name = SetNameFor(typed);
    if (name.empty()) return;
    const AnsiString target = PathTemplSet(name);
    // Tested before copying, so that a duplicate is not mixed into an existing set.
    if (DirectoryExists(target)) {
        Warning("Template with the same name already exists");
        return;
    }
    {
        TAutoBusy busy;
        const AnsiString source = SetFolder();
        CopyFolder(source, target, nullptr, 50, false, false);
        CopyFolder(source + "css/", target + "css/", nullptr, 50, false, false);
        CopyFolder(source + "images/", target + "images/", nullptr, 50, false, false);
    }
    // The list is read again from disk and the new copy selected, so the next command works on the
    // copy.
    FillSets(name);
    UpdateControls();
}

void TFHtmlThemeMan::ThemeMan_SetsDelClick(TObject*) {
    if (!HasSet()) return;
    const AnsiString set = CurrentSet();
    if (WarningYN(Format("~Delete '%s'?\rPlease Confirm!", {set}))) {
        bool removed;
        {
            TAutoBusy busy;
            removed = RemoveFolder(SetFolder());
        }
        if (removed)
            FillSets("");
        else
            ErrorMsg(GetLastErrorStr());
    }
    UpdateControls();
}

void TFHtmlThemeMan::ThemeMan_ViewCssClick(TObject*) {
    if (!HasSet()) return;
    // The desktop's text editor stands for the original's Notepad.
    DoShellExecute(seoOpen, PathTemplCss(CurrentSet()) + StyleSheetName());
}

void TFHtmlThemeMan::ThemeMan_StorageClick(TObject*) {
    if (HasSet()) DoShellExecute(seoExplore, SetFolder());
}

void TFHtmlThemeMan::ThemeMan_TemplViewClick(TObject*) {
    // The set is tested first, because TemplatePath() needs one to point at a template.
    if (!HasSet() || FileMissing(TemplatePath())) return;
    DoShellExecute(seoOpen, TemplatePath());
}

void TFHtmlThemeMan::ThemeMan_TemplDesignClick(TObject*) {
    if (HasSet()) EditHtmlTemplate(TemplatePath());
}

void TFHtmlThemeMan::ThemeMan_TemplBackupClick(TObject*) {
    // The tests run from left to right: the question comes before the missing-file warning, and a
    // refusal ends the command silently.
    if (!HasSet() || !Ask("Backup current Template?") || FileMissing(TemplatePath())) return;
    const AnsiString backup = InsertBeforeExt(TemplatePath(), " Backup");
    if (FileExists(backup) && !Ask("Backup already exists. Click OK to override.")) return;
    if (CopyFile(TemplatePath(), backup, false))
        Inform("The Template has been backed up");
    else
        ShowLastError();
}

void TFHtmlThemeMan::ThemeMan_TemplRestoreClick(TObject*) {
    if (!HasSet()) return;
    // Must be built exactly as in ThemeMan_TemplBackupClick(), or the saved copy is not found.
    const AnsiString backup = InsertBeforeExt(TemplatePath(), " Backup");
    if (!FileExists(backup)) {
        Warning("Backup file is not found");
        return;
    }
    if (!Ask("Restore template from previously saved backup?")) return;
    if (CopyFile(backup, TemplatePath(), false))
        Inform("The Template has been restored");
    else
        ShowLastError();
}

void TFHtmlThemeMan::ThemeMan_MoreTemplClick(TObject*) { GotoPage(web_Templates()); }
