#pragma once
// The base forms of the small dialogs of the shell and the rules every window base shares: the window
// modes, the main window's count of open dialogs, saved positions and transparency.
//
// The main form's Tag counts the open dialog windows: a dialog adds 1 while it exists. The minute clock
// of the main window does its reminder and schedule work only while the count is 0.

#include "platform/vcl/forms.h"

class TDlgBar;
class TfcButton;
class TfcLink;
class TfcToolBtn;

enum TBsWinStyle { BsWin_MANY, BsWin_ONE, BsWin_MODAL, BsWin_MODAL_SZ };

// Raises or lowers the main form's count of open dialogs. The lowering goes to the main form that was
// raised, and only while it is still the main form, so the count stays balanced.
class TDialogCount {
public:
    void Raise();
    void Lower();
    ~TDialogCount() { Lower(); }

private:
    TCustomForm* fRaised = nullptr;
};

namespace detail {
// The key of a window's saved position ("wpos") and of its own settings section.
AnsiString WindowKey(const TCustomForm* form);
// Applies the transparency setting to the form when allowed and the border is not a dialog border.
void ApplyFormBlend(TCustomForm* form, bool allow);
// Shift+F1 arms help mode, as a click on a title-bar help button does.
bool IsHelpModeKey(Word key, TShiftState shift);
} // namespace detail

// A dialog: while it exists the count of open dialogs is one higher.
class TFBaseForm : public TForm {
public:
    explicit TFBaseForm(TComponent* owner);
    ~TFBaseForm() override;

private:
    TDialogCount fCount;
};

// The base of the shell's own windows: theme-coloured, stay-on-top, keys seen first by the form, placed
// and remembered by its window mode.
//  BsWin_MODAL: a centred dialog, counted as an open dialog.
//  BsWin_ONE (or any mode while "Open each list in the same window" is set): other windows of the same
//    class close when it shows, and it takes its saved position (else AlignToScreen places it); the
//    position is saved when it is destroyed.
//  other modes: the platform's default position.
// Every mode but BsWin_MODAL takes the transparency setting (unless its border is a dialog border) and
// takes it anew on message 0x7403. Esc closes the window; a window that is not modal frees itself when
// closed.
class TFBaseWinPas : public TForm {
public:
    TFBaseWinPas(TComponent* owner, TBsWinStyle mode);
    ~TFBaseWinPas() override;

    TBsWinStyle WindowMode() const { return fMode; }
    bool IsModal() const { return (FormState() & fsModal) != 0; }
    // Places the window when no position was saved: centred on the screen.
    virtual void AlignToScreen();
    void ApplyAlphaBlend();
    // The exit command: ends a modal window with OK, else closes it.
    void ExitClick(TObject* sender);
    // The help command: the help page of the clicked control, else the window's own.
    void HelpClick(TObject* sender);

    void Dispatch(TMessage& m) override;

protected:
    void BeforeShowing() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void DoClose(TCloseAction& action) override;
    bool RemembersPlace() const;

private:
    TBsWinStyle fMode;
    bool fTransparency;
    bool fPlaced = false;
    AnsiString fKey;
    TDialogCount fCount;
};

// A modal dialog with a heading bar and OK and Cancel buttons. The help text is "<topic>|<link
// caption>": the topic (else "index.htm") becomes the help keyword, and the help entry reads "Help on "
// with the link caption, or with the caption up to its first " - ". A caption becomes both the window
// caption and the heading.
class TFDlgBasePas1 : public TFBaseWinPas {
public:
    TFDlgBasePas1(TComponent* owner, const AnsiString& help, const AnsiString& caption);

    TDlgBar* Head1 = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    // "Help on ..." as the constructor made it.
    const AnsiString& HelpEntry() const { return fHelpEntry; }
    // Sets the caption and the heading.
    void SetDialogCaption(const AnsiString& caption);

protected:
    // Puts OK and Cancel at the bottom right of the client area, with margin 8 between them and the
    // edges; derived dialogs call it after sizing.
    void PlaceButtons();

private:
    AnsiString fHelpEntry;
};

// With a help tool button whose menu offers the help entry and the maker's pages.
class TFDlgBasePasMenuHelp : public TFDlgBasePas1 {
public:
    TFDlgBasePasMenuHelp(TComponent* owner, const AnsiString& help, const AnsiString& caption);
    TfcToolBtn* HelpBtn = nullptr;
};

// With the same choices as a column of links.
class TFDlgBasePasListHelp : public TFDlgBasePas1 {
public:
    TFDlgBasePasListHelp(TComponent* owner, const AnsiString& help, const AnsiString& caption);
    TfcLink* HelpTopic = nullptr;
};

// "Help on <link caption>" of a help text, or of the caption up to its first " - ".
AnsiString HelpEntryOf(const AnsiString& help, const AnsiString& caption);
// The topic of a help text: the part before "|", "index.htm" when empty.
AnsiString HelpTopicOf(const AnsiString& help);
