#pragma once
// The status window, in which long operations tell the user what they do, and the text report viewer
// built on the same window.
//
// There is at most one shared status window (TFWinStatBar): a small always-on-top text window that
// collects lines, can show a progress bar, offers Cancel while an operation can be stopped, and lets the
// user save, print, e-mail or search its text. Every WnStat_ function is safe while it does not exist.

#include <functional>

#include "platform/vcl/forms.h"

class TfcLink;
class TActiveLabel;
class TMemo;
class TPanel;
class TProgressBar;
class TStrings;

// The window's cancel action: what the user's Cancel calls while an operation can be stopped.
using TStatCancel = std::function<void()>;

// Prints the head line and the text through the monospace print dialog; true when that dialog leaves
// the saving of the text to its caller (the window then runs its own Save As). The report engine
// installs it; while it is empty the Print command does nothing.
extern std::function<bool(const AnsiString& head, TStrings& text)> OnStatusPrint;

class TFWinStat : public TForm {
public:
    explicit TFWinStat(TComponent* owner);
    ~TFWinStat() override;

    TPanel* Box1 = nullptr;
    TMemo* Memo1 = nullptr;
    TfcLink* LabSave = nullptr;
    TfcLink* LabPrint = nullptr;
    TfcLink* LabFind = nullptr;
    TfcLink* LabFindNext = nullptr;
    TfcLink* LabExit = nullptr;
    TfcLink* LabEmail = nullptr;
    TfcLink* LabHelp = nullptr;
    TActiveLabel* BtnColor = nullptr;

    // The name Save As proposes.
    AnsiString DefaultFileName;
    // While set the close box is refused (an operation runs).
    bool Running = false;
    // While set one of the window's own commands runs and the window refuses to close.
    bool BusyCmd = false;
    bool HasCancel() const { return bool(fCancel); }
    // With an action: stores it and captions the exit command "Cancel"; with none: "Exit".
    void WantCancel(TStatCancel cancel);

    void SaveAsClick(TObject* sender);
    void PrintClick(TObject* sender);
    void EmailClick(TObject* sender);
    void FindClick(TObject* sender);
    void FindNextClick(TObject* sender);
    void ExitClick(TObject* sender);
    void HelpClick(TObject* sender);
    void BackgroundClick(TObject* sender);
    void FontClick(TObject* sender);

    // The text's lines.
    TStrings* Lines() const;
    // Adds the lines at the end in one step and shows the last.
    void AddLines(const TStrings& lines);
    // Searches the text for what, from one character after the previous hit; the 1-based position of the
    // hit (selected), 0 when not found.
    int SearchText(const AnsiString& what);

protected:
    void BeforeShowing() override;
    void KeyDown(Word& key, TShiftState shift) override;
    // The form's own settings section of local.ini.
    AnsiString SettingsSection() const;
    // Places the window when no position is saved: inside the screen at its left and bottom edges.
    virtual void PlaceUnsaved();
    // Runs a command with BusyCmd set.
    void RunCommand(const std::function<void()>& command);
    // Lines the command labels up from the left, each after the one before at its present width, so
    // that a caption that changed ("Exit" and "Cancel") never draws over its neighbour.
    void LayoutCommands();

private:
    void Find(bool again);
    TStatCancel fCancel;
    bool fPlaced = false;
    AnsiString fKey;
    AnsiString fLastFind;
    int fFindPos = 0;
};

// The shared status window: lime text on black and a progress bar under its commands.
class TFWinStatBar : public TFWinStat {
public:
    explicit TFWinStatBar(TComponent* owner);
    ~TFWinStatBar() override;
    TProgressBar* PBar = nullptr;
    // The command bar's height as designed.
    int BoxHeight = 33;
};

// The modal text report viewer.
class TFMemoReport : public TFWinStat {
public:
    explicit TFMemoReport(TComponent* owner);
    TfcLink* LabWeb = nullptr;

protected:
    // Centred on the screen.
    void PlaceUnsaved() override {}
};

// The shared status window while it exists.
extern TFWinStatBar* WinStat;

void WnStat_Start(const AnsiString& caption);
void WnStat_StartIfNot(const AnsiString& caption);
bool IsWnStart_Visible();
// Adds the text (every "<br>" a line break, a text with line breaks as several lines) when force is set
// or "Verbose Status" is on; the index of the last line added, -1 when nothing was.
int WnStat_Add(const AnsiString& text, bool force = true);
// The same for lines, whose "<br>" replacement is made in the list itself; the index of the window's
// last line, -1 when nothing was added.
int WnStat_Add(TStrings& lines, bool force = true);
// Opens the window captioned "Errors" when there is none and adds the text; the window stays until the
// user presses Exit.
void WnStat_Error(const AnsiString& text);
// Adds "END" and an empty line; the operation can no longer be cancelled and the window may close.
void WnStat_End();
// Closes the window (it is only hidden while a cancel action is still stored).
void WnStat_Close();
void WnStat_WantCancel(TStatCancel cancel);
void WnStat_Clear();
void WnStat_Get(TStrings& lines);
AnsiString WnStat_Get(int index);
void WnStat_Set(int index, const AnsiString& text);
void WnStat_SetLast(const AnsiString& text);
// Writes the text to the file; a failure adds the error text as a line.
void WnStat_Save(const AnsiString& fileName);
// With n: shows the progress bar at 0 of n under the commands; with 0: hides it.
void WnStat_Max(int n);
void WnStat_Position(int n);
void WnStat_AddPosition(int delta);

// Shows the lines modally in a report window captioned caption; Save As proposes fileName, or the
// caption with ".txt" made a valid, unused name.
void MemoReport(const AnsiString& caption, TStrings& lines, const AnsiString& fileName);
// The same with the text of the file when it exists; Save As proposes the file name as it is.
void MemoReport(const AnsiString& caption, const AnsiString& fileName);
