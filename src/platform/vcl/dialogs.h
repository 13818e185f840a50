#pragma once
// Common dialogs (open, save, folder, colour, font), message dialogs and a simple input query.

#include <functional>
#include <vector>

#include "platform/vcl/forms.h"

class QWidget;

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
    // Shows the dialog modally; true when the user accepted it.
    virtual bool Execute() = 0;
    const AnsiString& Title() const { return fTitle; }
    void SetTitle(const AnsiString& v) { fTitle = v; }
    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int v) { fHelpContext = v; }
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    // A queued test answer runs instead of the real dialog; true when one was queued (result in answer).
    bool TakeAnswer(bool& answer);

private:
    AnsiString fTitle;
    int fHelpContext = 0;
};

using TOpenOptions = unsigned;
enum : TOpenOptions {
    ofReadOnly = 1,
    ofOverwritePrompt = 2,
    ofHideReadOnly = 4,
    ofNoChangeDir = 8,
    ofShowHelp = 16,
    ofNoValidate = 32,
    ofAllowMultiSelect = 64,
    ofExtensionDifferent = 128,
    ofPathMustExist = 256,
    ofFileMustExist = 512,
    ofCreatePrompt = 1024,
    ofNoReadOnlyReturn = 4096,
    ofEnableSizing = 0x800000,
};

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;
    const AnsiString& FileName() const { return fFileName; }
    void SetFileName(const AnsiString& v) { fFileName = v; }
    // "Text (*.txt)|*.txt|All files (*.*)|*.*"
    const AnsiString& Filter() const { return fFilter; }
    void SetFilter(const AnsiString& v) { fFilter = v; }
    // 1-based, as on the platform.
    int FilterIndex() const { return fFilterIndex; }
    void SetFilterIndex(int v) { fFilterIndex = v; }
    const AnsiString& DefaultExt() const { return fDefaultExt; }
    void SetDefaultExt(const AnsiString& v) { fDefaultExt = v; }
    const AnsiString& InitialDir() const { return fInitialDir; }
    void SetInitialDir(const AnsiString& v) { fInitialDir = v; }
    TOpenOptions Options() const { return fOptions; }
    void SetOptions(TOpenOptions v) { fOptions = v; }
    TStrings* Files() const;
    bool Execute() override;
    // The file name with the default extension added when it has none (used after Execute).
    AnsiString WithDefaultExt(const AnsiString& name) const;
    // The Qt name filters made from Filter.
    std::vector<AnsiString> NameFilters() const;
    // Called while the dialog runs whenever its current file changes (a folder, or a typed name that
    // does not exist, comes as it is): fires OnSelectionChange.
    virtual void SelectionChange(const AnsiString& fileName);
    TNotifyEvent OnSelectionChange;

protected:
    virtual bool IsSave() const { return false; }
    // A control shown beside the file list while the dialog runs (a preview); with one, the dialog is
    // always the program's own rather than the desktop's, which has no room for it.
    void SetSidePanel(TWinControl* panel) { fSidePanel = panel; }

private:
    AnsiString fFileName, fFilter, fDefaultExt, fInitialDir;
    int fFilterIndex = 1;
    TOpenOptions fOptions = ofHideReadOnly | ofEnableSizing;
    std::unique_ptr<TStringList> fFiles;
    TWinControl* fSidePanel = nullptr;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

protected:
    bool IsSave() const override { return true; }
};

using TColorDialogOptions = unsigned;
enum : TColorDialogOptions {
    cdFullOpen = 1,
    cdPreventFullOpen = 2,
    cdShowHelp = 4,
    cdSolidColor = 8,
    cdAnyColor = 16
};

class TColorDialog : public TCommonDialog {
public:
    explicit TColorDialog(TComponent* AOwner);
    TColor Color() const { return fColor; }
    void SetColor(TColor c) { fColor = c; }
    TColorDialogOptions Options() const { return fOptions; }
    void SetOptions(TColorDialogOptions v) { fOptions = v; }
    // The sixteen custom colours, read by the dialog and written back on OK.
    std::vector<TColor>& CustomColors() { return fCustom; }
    // Screen position of the dialog's top-left corner; negative leaves the placement to the system.
    void SetPlacement(int left, int top) {
        fLeft = left;
        fTop = top;
    }
    bool Execute() override;

private:
    TColor fColor = clBlack;
    TColorDialogOptions fOptions = 0;
    std::vector<TColor> fCustom;
    int fLeft = -1, fTop = -1;
};

class TFontDialog : public TCommonDialog {
public:
    explicit TFontDialog(TComponent* AOwner);
    ~TFontDialog() override;
    TFont* Font() const { return fFont.get(); }
    // Limits the sizes offered (0 = no limit) and can offer fixed-pitch fonts only.
    int MinFontSize() const { return fMinSize; }
    void SetMinFontSize(int v) { fMinSize = v; }
    int MaxFontSize() const { return fMaxSize; }
    void SetMaxFontSize(int v) { fMaxSize = v; }
    bool FixedPitchOnly() const { return fFixedOnly; }
    void SetFixedPitchOnly(bool v) { fFixedOnly = v; }
    bool Execute() override;

private:
    std::unique_ptr<TFont> fFont;
    int fMinSize = 0, fMaxSize = 0;
    bool fFixedOnly = false;
};

// The folder chooser. Each change of the folder selected in it is told to OnFolderChange, which may
// refuse the folder by turning OK off (SetOKEnabled) until another one is selected.
class TFolderDialog : public TCommonDialog {
public:
    explicit TFolderDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    // The folder shown first; after Execute the folder chosen.
    const AnsiString& Folder() const { return fFolder; }
    void SetFolder(const AnsiString& v) { fFolder = v; }
    bool OKEnabled() const { return fOKEnabled; }
    void SetOKEnabled(bool v);
    // Where the mouse is now, in screen coordinates (for hints shown beside it while the dialog runs).
    TPoint MousePos() const;
    // Where the dialog's OK and Cancel buttons are on the screen while it runs (empty otherwise), for
    // hints that must leave them free.
    TRect ButtonsRect() const;
    // A folder queued by the test seam is reported to OnFolderChange like a selection, and the dialog
    // answers as if OK were pressed, which fails while OK is off.
    bool Execute() override;
    std::function<void(TFolderDialog* Dialog, const AnsiString& Folder)> OnFolderChange;

private:
    AnsiString fFolder;
    bool fOKEnabled = true;
    QWidget* fWidget = nullptr;
};

// Lets the user pick a folder; true with the folder in directory.
bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = unsigned;
enum : TMsgDlgButtons {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
    mbAll = 128,
    mbNoToAll = 256,
    mbYesToAll = 512,
    mbHelp = 1024
};
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// The message box with the given buttons; returns the modal result of the button chosen (mrYes ...).
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
void ShowMessage(const AnsiString& msg);
// A small form with a prompt and an edit; true when confirmed with OK (value changed then).
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value);
