#pragma once
// The template-set manager: the form base of the dialogs that choose an HTML template set of one
// category ("Emails ..." or "Pages ..." folders below the HTML template folder), with the commands on
// sets (duplicate, delete), on the dialog's template (view, design, backup, restore) and on its style
// sheet. A derived form places the controls; its list box named "LB_Sets" holds the sets.

#include "foundation/fn_paths.h"
#include "shell/basenoprint.h"

class TListBox;

class TFHtmlThemeMan : public TFBaseNoPrint {
public:
    TFHtmlThemeMan(TComponent* owner, int mode, TTemplSetsCat category);
    ~TFHtmlThemeMan() override;

    // Finds "LB_Sets", makes the template folder and fills the list on the stored set; derived forms
    // call it once their controls exist.
    void InitSets();
    AnsiString CurrentSet();
    bool HasSet() { return !CurrentSet().empty(); }
    void FillSets(const AnsiString& name);
    AnsiString SetFolder() { return PathTemplSet(CurrentSet()); }

    virtual AnsiString TemplateFileName() { return ""; }
    virtual AnsiString StyleSheetName() { return ""; }
    // Controls whose help context is 1 need a set.
    virtual void UpdateControls();

    // The set name a user typed, made a folder name of the category; "" (after the warning) for the
    // reserved name and for names holding a folder separator.
    AnsiString SetNameFor(const AnsiString& typed);
    void ThemeMan_SetsDupClick(TObject* sender);
    void ThemeMan_SetsDelClick(TObject* sender);
    void ThemeMan_ViewCssClick(TObject* sender);
    void ThemeMan_StorageClick(TObject* sender);
    void ThemeMan_TemplViewClick(TObject* sender);
    void ThemeMan_TemplDesignClick(TObject* sender);
    void ThemeMan_TemplBackupClick(TObject* sender);
    void ThemeMan_TemplRestoreClick(TObject* sender);
    void ThemeMan_MoreTemplClick(TObject* sender);

    TTemplSetsCat Category;
    TListBox* LB_Sets = nullptr;

protected:
    AnsiString TemplatePath() { return SetFolder() + TemplateFileName(); }
};

// Lays out a dialog built on a content area that starts at (170, 44): its heading goes into the base's
// heading bar, the content moves below the bar (and, with toLeft, 160 pixels to the left), and the
// form widens to keep the base's column of links at its right.
void PlaceBesideLinks(TFBaseNoPrint* form, const AnsiString& heading, const AnsiString& helpCaption, bool toLeft);

// A name typed for a file or folder: false (after the warning) when it holds "/" or "\".
bool RefuseFolderName(const AnsiString& name);
