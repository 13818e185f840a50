#pragma once
// The HTML template editor: an HTML file edited in place in the browser control in design mode, with a
// formatting toolbar, edit and print commands, saved back to the file. The e-mail composer derives
// from it.

#include "shell/basewincpp.h"

class TAction;
class TActionList;
class TButton;
class TComboBox;
class TCppWebBrowser;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TStatusBar;

class TFIEtemp : public TFBaseWinCpp {
public:
    TFIEtemp(TComponent* owner, const AnsiString& fileName);
    ~TFIEtemp() override;

    // Writes the document to the file and clears the change count.
    virtual void SaveDocument();
    // True to keep the window open: asks to save a changed document (Yes saves, No discards, Cancel
    // keeps the window); a document that is not kept open is shown again as last saved.
    virtual bool QueryUnsaved();

    void LoadFile(const AnsiString& path);
    void SetEditMode(bool on);
    void UpdateToolbarState();
    void DiscardEdits();
    const AnsiString& FileName() const { return fFileName; }
    int ChangeCount() const { return fChanges; }
    void ResetChanges() { fChanges = 0; }
    void AlignToScreen() override;
    // The template menu's print commands: the print dialog, then the document on the chosen printer (a PDF
    // file in the output folder's "Pdf" folder when "PDF file" is chosen); the preview, paged, whose Print
    // prints; the page setup of the program's printer.
    void PrintDocument();
    void PreviewDocument();
    void PageSetup();

    TCppWebBrowser* CWBrowser = nullptr;
    TPanel* ControlBar1 = nullptr;
    TPanel *Container1 = nullptr, *Container2 = nullptr;
    TButton *bTemp = nullptr, *bEdit = nullptr;
    TComboBox *eFontName = nullptr, *eFontSize = nullptr, *eFontColor = nullptr;
    TButton *Bold = nullptr, *Italic = nullptr, *Underline = nullptr, *JLeft = nullptr, *JCenter = nullptr,
            *JRight = nullptr, *Ident = nullptr, *Outdent = nullptr, *Para = nullptr, *HLine = nullptr,
            *NumPara = nullptr, *BulPara = nullptr, *CreateLink = nullptr, *Unlink = nullptr, *BackColor = nullptr,
            *HelpTopic = nullptr;
    TStatusBar* SBar = nullptr;
    TPopupMenu *PopTemp = nullptr, *PopEdit = nullptr;
    TMenuItem *TempSave = nullptr, *TempSaveLine = nullptr, *LiveResize = nullptr, *Overwrite = nullptr,
              *EditMode = nullptr;
    TActionList* Actions = nullptr;
    TAction *aTempSave = nullptr, *aTempPrint = nullptr, *aTempPrintPreview = nullptr, *aBold = nullptr,
            *aItalic = nullptr, *aUnderline = nullptr, *aFindOnThsPage = nullptr;

protected:
    // Sends a document command and counts one change.
    void Command(const AnsiString& command, const AnsiString& value = AnsiString(), bool showUI = false);
    void CountChange() { ++fChanges; }
    // The status text before its ":" + ": " + the file's name without folder.
    void ShowFileName();
    // The section of this window's settings.
    virtual AnsiString SettingsSection() const { return "FIEtemp"; }

    AnsiString fFileName;
    int fChanges = 0;
    AnsiString fStatusText = " Template:";

private:
    void BuildToolbar();
    void BuildMenus();
    void BrowserKeyDown(Word& key, TShiftState shift);
    void SetSelected(TButton* button, bool on);
};

// Opens the HTML template in the editor. A missing file is first re-created from the default template
// when the user agrees; false when the user declined.
bool EditHtmlTemplate(const AnsiString& path);
// The address of the product's web site named in the missing-file question.
extern const char* const kTemplatesSite;
