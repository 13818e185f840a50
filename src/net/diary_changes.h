#pragma once
// The "Diary Changes" window: the lessons that one session of received changes, or one run of copied
// bookings, added or modified, read from the session's text file in the diary's changes folder. Go to
// takes the diary to a lesson; the list prints and exports; Clear All deletes every session. It exists at
// most once, as the component "FChanges" of the main window.

#include "platform/rtl/classes.h"
#include "shell/codeprint.h"

class TDlgBar;
class TfcButton;
class TListBox;

// One line of a session file ("YYYY-MM-DD.hh:nn.instructor.SID.kind") as the window's entry "date time -
// kind=instructor|SID"; false for a line that does not read. A time written with "." between hours and
// minutes (six fields) reads too.
bool ReadDiaryChangeLine(const AnsiString& line, AnsiString& entry);

class TFDiaryChanges : public TFCodePrint {
public:
    TFDiaryChanges(TComponent* owner, const AnsiString& sessionName);

    TDlgBar* Head1 = nullptr;
    TfcButton* Exit = nullptr;
    TfcButton* Goto = nullptr;
    TfcButton* Help2 = nullptr;
    TfcButton* ClearListLab = nullptr;
    TfcButton* bSessions = nullptr;
    TfcButton* PrintButton = nullptr;
    TListBox* LB = nullptr;

    // The entries of the session shown.
    const TStringList& Entries() const { return fEntries; }
    // Loads the session of the name (the file name in the changes folder, with or without ".txt").
    void LoadSession(const AnsiString& name);

    void bSessionsClick(TObject* sender);
    void GotoClick(TObject* sender);
    void ClearListLabClick(TObject* sender);
    void ExitClick(TObject* sender);
    void LBData(TWinControl* control, int index, AnsiString& data);

    AnsiString ReportName() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    // The entries as an HTML table.
    AnsiString HtmlTable();

private:
    AnsiString fCaption;
    TStringList fEntries;
    void ShowEntries();
};

// Shows the window when it exists, else makes it on the session (empty: the newest session). Named apart
// from the user option bit ShowDiaryChanges.
void ShowDiaryChangesWindow(const AnsiString& sessionName);
TFDiaryChanges* FindDiaryChanges();
