/*
 * Shows the lessons changed in one session, read from a text file in the changes folder.
 * LoadSession sorts the lines and turns each readable one into an entry "shown=number|SID", kept
 * in fEntries. The list box, Go to, the print and the HTML table all take their values from those
 * entries through SplitEntry, so the entry format ties ReadDiaryChangeLine to the rest. The list
 * box stores no text of its own, so a change to fEntries must be followed by ShowEntries.
 */
#include "net/diary_changes.h"

#include <algorithm>

#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/dm_session.h"
#include "data/netrec.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

namespace {

// The component name by which FindDiaryChanges recognises the window; the constructor sets the
// same one.
constexpr const char* kFormName = "FChanges";
constexpr const char* kHelp = "Q_8020-Diary_Changes.htm";

// Creating and finding the window must use the same owner, or a second window would be made beside
// the first.
TComponent* WindowOwner() {
    if (Application && Application->MainForm()) return Application->MainForm();
    return Application;
}

AnsiString ChangesFolder() {
    return NetPath_Changes(SESN ? SESN->GetDirectory() : AnsiString());
}

// Accepts only ten characters with dashes at positions 4 and 7, so the substr calls stay in range.
// "2024-02-30" has the right shape but fails in TryEncodeDate.
bool ReadISODate(const AnsiString& text, TDateTime& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    Integer y = 0, m = 0, d = 0;
    return TryStrToInt(text.substr(0, 4), y) && TryStrToInt(text.substr(5, 2), m) &&
           TryStrToInt(text.substr(8, 2), d) && TryEncodeDate(Word(y), Word(m), Word(d), date);
}

// The parts of an entry "date time - kind=instructor|SID".
void SplitEntry(const AnsiString& entry, AnsiString& shown, AnsiString& number, AnsiString& sid) {
    // "05.03.2024 10:30 - Modified=7|A1" gives that text up to "Modified", then "7", then "A1".
    // The bar is looked for from the equals sign onwards.
    const std::size_t eq = entry.find('=');
    const std::size_t bar = entry.find('|', eq == AnsiString::npos ? 0 : eq);
    shown = entry.substr(0, eq);
    // Without a bar the length becomes very large and substr stops at the end of the text, so the
    // number is the whole rest. Without an equals sign the number is empty.
    number = eq == AnsiString::npos ? AnsiString() : entry.substr(eq + 1, bar - eq - 1);
    sid = bar == AnsiString::npos ? AnsiString() : entry.substr(bar + 1);
}

// One printed cell: padded to the width for the monospace print, then the separator of the output kind
// (a tab, or a quoted value and a comma).
// A value of the printed grid: padded with blanks to its width for the print, followed by a tab or
// quoted and followed by a comma for the delimited outputs.
AnsiString Cell(const AnsiString& value, int width, char separator) {
    return AlignString(value, width, jaLeft, separator);
}

// Gives an empty name while the instructor table is not there or has no data set, so that printing
// still works.
AnsiString InstructorName(const AnsiString& number) {
    return TbOvu && TbOvu->DataSet() ? TbOvu->LookupName(number) : AnsiString();
}

} // namespace

bool ReadDiaryChangeLine(const AnsiString& line, AnsiString& entry) {
    // The added dots give the first and the last field a separator on both sides, as the walk goes
    // from one separator to the next.
    const AnsiString text = "." + line + ".";
    std::vector<AnsiString> fields;
    for (std::size_t at = 0;;) {
        AnsiString field;
        const std::size_t next = Netrec::WalkerField(text, at, '.', field);
        if (next == AnsiString::npos) break;
        fields.push_back(field);
        at = next;
    }
    // A time written with "." between hours and minutes gives six fields: join them back.
    if (fields.size() == 6) {
        // "2024-03-05.10.30.7.A1.1" becomes the five fields 2024-03-05, 10:30, 7, A1 and 1. The
        // minutes are joined on before the erase, which moves the later fields to the places read
        // below.
        fields[1] += ":" + fields[2];
        fields.erase(fields.begin() + 2);
    }
    if (fields.size() < 5) return false;
    TDateTime date = 0;
    if (!ReadISODate(fields[0], date)) return false;
    // A kind that is no number, or is neither 0 nor 1, becomes 2 and shows as "Error". This also
    // keeps the index inside words.
    int kind = StrToIntDef(fields[4], 2);
    if (kind != 0 && kind != 1) kind = 2;
    static const char* const words[] = {"New lesson", "Modified", "Error"};
    // DateToStr writes the date in the user's format, so entries no longer sort by date as text;
    // LoadSession sorts the raw lines for that reason.
    entry = Format("%s %s - %s=%s|%s", {DateToStr(date), fields[1], words[kind], fields[2], fields[3]});
    return true;
}

TFDiaryChanges::TFDiaryChanges(TComponent* owner, const AnsiString& sessionName) : TFCodePrint(owner, BsWin_ONE) {
    SetName(kFormName);
    SetCaption("Diary Changes");
    SetClientWidth(520);
    SetClientHeight(380);
    SetHelpTopic(kHelp);
    fCaption = "Diary Changes: ";
    Head1 = MakeHeadBar(this, fCaption, 12);

    // Each row holds a reference to the member that receives the button, so the loop fills Goto,
    // Exit and the others directly. A null click marks a button whose handler is set after the
    // loop.
    struct TButton {
        TfcButton*& slot;
        const char* name;
        const char* caption;
        void (TFDiaryChanges::*click)(TObject*);
    } buttons[] = {
        {Goto, "Goto", "Go to", &TFDiaryChanges::GotoClick},
        {bSessions, "bSessions", "Change Date", &TFDiaryChanges::bSessionsClick},
        {PrintButton, "PrintButton", "Print", nullptr},
        {ClearListLab, "ClearListLab", "Clear All", &TFDiaryChanges::ClearListLabClick},
        {Help2, "Help2", "Help", nullptr},
        {Exit, "Exit", "Exit", &TFDiaryChanges::ExitClick},
    };
    int top = 44;
    for (TButton& b : buttons) {
        b.slot = new TfcButton(this);
        b.slot->SetName(b.name);
        b.slot->SetParent(this);
        b.slot->SetCaption(b.caption);
        b.slot->SetBounds(ClientWidth() - 112, top, 104, 26);
        b.slot->SetAnchors(akTop | akRight);
        // The handler captures its own copy of the member pointer, because the buttons array is
        // gone once the constructor returns.
        if (auto click = b.click) b.slot->OnClick = [this, click](TObject* s) { (this->*click)(s); };
        // The next below this one, at the height the theme gives a button.
        top += b.slot->Height() + 4;
    }
    PrintButton->OnClick = [this](TObject* s) { OnePrintClick(s); };
    Help2->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };

    LB = new TListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    // A virtual list holds just a count and asks for each line through OnData when it paints.
    LB->SetStyle(lbVirtual);
    LB->SetBounds(8, 44, ClientWidth() - 128, ClientHeight() - 52);
    LB->SetAnchors(akLeft | akTop | akRight | akBottom);
    LB->OnData = [this](TWinControl* c, int i, AnsiString& data) { LBData(c, i, data); };
    LB->OnDblClick = [this](TObject* s) { GotoClick(s); };

    AnsiString name = sessionName;
    if (name.empty()) {
        const std::vector<AnsiString> sessions = ListFolder(ChangesFolder(), "*.txt");
        // Takes the last name in the order ListFolder returns. With no session files the name
        // stays empty and the window opens with an empty list.
        if (!sessions.empty()) name = sessions.back();
    }
    // Stands last because LoadSession writes to Head1 and LB, which must exist by then.
    if (!name.empty()) LoadSession(name);
}

void TFDiaryChanges::LoadSession(const AnsiString& name) {
    Screen->SetCursor(crHourGlass);
    fEntries.Clear();
    // Reduces a full path, a file name or a bare name to the plain session name, so the file is
    // read from the changes folder in each case.
    const AnsiString plain = RemoveFileExt(ExtractFile(name));
    const AnsiString file = ChangesFolder() + plain + ".txt";
    TStringList lines;
    if (FileExists(file) && LoadFromFileEx(file, lines)) {
        // The lines begin with the date as YYYY-MM-DD, so sorting them as text puts them in order
        // of date.
        lines.Sort();
        for (int i = 0; i < lines.Count(); ++i) {
            AnsiString entry;
            // Lines that do not read are left out, so the list may be shorter than the file.
            if (ReadDiaryChangeLine(lines[i], entry)) fEntries.Add(entry);
        }
        Head1->SetCaption(fCaption + plain);
    }
    // Runs even when the file is missing or cannot be read; the list then shows empty, since the
    // entries were cleared above.
    ShowEntries();
    Screen->SetCursor(crDefault);
}

void TFDiaryChanges::ShowEntries() {
    LB->SetCount(fEntries.Count());
    // Two sessions may have the same number of entries. The count would then not change, and the
    // repaint is what brings up the new texts.
    LB->Invalidate();
}

void TFDiaryChanges::LBData(TWinControl*, int index, AnsiString& data) {
    // An index outside the entries leaves the text as it was passed in.
    if (index < 0 || index >= fEntries.Count()) return;
    AnsiString number, sid;
    SplitEntry(fEntries[index], data, number, sid);
}

void TFDiaryChanges::bSessionsClick(TObject*) {
    // Goes in as the folder to open and comes back as the file chosen.
    AnsiString file = ChangesFolder();
    if (OpenDbFile(file, "txt", "Diary Changes", AnsiString(kHelp) + "|Diary Changes")) LoadSession(file);
}

void TFDiaryChanges::GotoClick(TObject*) {
    if (fEntries.Count() == 0) return;
    // With no line selected the first entry is taken. The empty list has been ruled out above, so
    // index 0 exists.
    if (LB->ItemIndex() < 0) LB->SetItemIndex(0);
    AnsiString shown, number, sid;
    SplitEntry(fEntries[LB->ItemIndex()], shown, number, sid);
    // A number that does not read is passed on as 0.
    if (TbLsn) TbLsn->GotoLesson(StrToIntDef(number, 0), sid);
}

void TFDiaryChanges::ClearListLabClick(TObject*) {
    if (!Ask("Clear all received sessions?")) return;
    // Removes the whole folder with all its sessions, not just the one shown. A folder that does
    // not exist counts as already cleared; when removal fails, the list stays as it is.
    if (DirectoryExists(ChangesFolder()) && !RemoveFolder(ChangesFolder())) {
        ErrorMsg(LastJixError);
        return;
    }
    fEntries.Clear();
    ShowEntries();
}

void TFDiaryChanges::ExitClick(TObject*) {
    Close();
}

AnsiString TFDiaryChanges::ReportName() {
    return "Diary Changes";
}

bool TFDiaryChanges::FillReport(TStrings&, TPrintStrings& text, char separator) {
    Report.RecordCount = fEntries.Count();
    const AnsiString row = RowFormat(separator, "%s | %s | %s");
    // The title cells use the same widths, 40, 41 and 29, as the rows below. Change both together
    // or the printed columns no longer line up.
    text.AddTitle1(Format(row, {Cell("Date", 40, separator), Cell("Instructor Name", 41, separator),
                                Cell("Record ID", 29, separator)}));
    text.StartGrid();
    for (int i = 0; i < fEntries.Count(); ++i) {
        AnsiString shown, number, sid;
        SplitEntry(fEntries[i], shown, number, sid);
        text.AddRow(Format(row, {Cell(shown, 40, separator), Cell(InstructorName(number), 41, separator),
                                 Cell(sid, 29, separator)}));
    }
    text.FinishGrid();
    return true;
}

// The exporter takes a data set, so the entries are first copied into a temporary in-memory table
// that lasts for this call.
AnsiString TFDiaryChanges::HtmlTable() {
    TClientDataSet rows;
    auto add = [&rows](const char* name, int size) {
        // The field belongs to rows and goes with it, so it is not deleted here.
        auto* f = new TStringField(&rows);
        f->SetFieldName(name);
        f->SetSize(size);
        f->SetDataSet(&rows);
        rows.FieldDefs().Add(name, ftString, size);
    };
    add("Date", 35);
    add("OvuName", 41);
    add("RecID", 29);
    rows.CreateDataSet();
    for (int i = 0; i < fEntries.Count(); ++i) {
        AnsiString shown, number, sid;
        SplitEntry(fEntries[i], shown, number, sid);
        rows.Append();
        rows.FieldByName("Date")->SetAsString(shown);
        rows.FieldByName("OvuName")->SetAsString(InstructorName(number));
        rows.FieldByName("RecID")->SetAsString(sid);
        rows.Post();
    }
    AnsiString html;
    ExportNeighbour().TableToHTML(&rows, html);
    return html;
}

TFDiaryChanges* FindDiaryChanges() {
    TComponent* owner = WindowOwner();
    return owner ? dynamic_cast<TFDiaryChanges*>(owner->FindComponent(kFormName)) : nullptr;
}

void ShowDiaryChangesWindow(const AnsiString& sessionName) {
    TFDiaryChanges* window = FindDiaryChanges();
    // The new window belongs to its owner, which destroys it; nothing here has to delete it.
    if (!window) window = new TFDiaryChanges(WindowOwner(), sessionName);
    window->Show();
}
