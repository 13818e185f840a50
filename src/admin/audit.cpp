/*
 * Shows the audit trail of the current diary: a folder for each table, files in it, and one audit
 * record on each line of a file. Choosing a table lists its files and loads the first; choosing a
 * file reads it into Lines, and the record list draws its rows from there. Row n of that list
 * stands for Lines[n], so the two have to change together. Rows are painted from a line's header
 * alone, while the report of a record parses the whole line.
 */
#include "admin/audit.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "admin/admin_parts.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"
#include "shell/prnstr.h"

namespace {

// Top of the content area: the controls placed on the form itself take their offsets from it, and
// the list heights subtract it.
constexpr int kTop = 41;

using admin_parts::Place;

// A string list kept in a registry entry's spare slot.
class TFileList : public TStringList {};

// The four columns of a row or of the header: 4..64, then three equal columns over the rest.
void DrawColumns(TCanvas& canvas, const TRect& rect, const AnsiString (&texts)[4]) {
    // In a rectangle from 0 to 664, third is 200 and the columns start at 4, 64, 264 and 464. The
    // last one ends at rect.Right, so it takes up the pixels lost in the division.
    const int third = (rect.Width() - 64) / 3;
    const int lefts[5] = {rect.Left + 4, rect.Left + 64, rect.Left + 64 + third, rect.Left + 64 + 2 * third,
                          rect.Right};
    for (int c = 0; c < 4; ++c) {
        TRect cell{lefts[c], rect.Top, c == 0 ? rect.Left + 64 : lefts[c + 1], rect.Bottom};
        canvas.DrawText(texts[c], cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    }
}

} // namespace

TFAudit::TFAudit(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL_SZ), fRecord(std::make_unique<TNetRecord>()) {
    SetName("FAudit");
    SetCaption("Audit");
    SetHelpTopic("Q_1901-Audit.htm");
    HelpTopic->SetCaption("Help on Audit");
    // The client size is set before the limits, which are read from the outer width and height
    // that result from it.
    SetClientWidth(1024);
    SetClientHeight(563);
    // The window keeps its width and grows only in height: the lists stretch down with it, never under
    // the side menu's links.
    Constraints().MinWidth = Width();
    Constraints().MaxWidth = Width();
    Constraints().MinHeight = Height();
    ApplyConstraints();

    MakeCaptioned<TfcLabel>(this, "", "Table Names", 12, kTop + 6);
    eFolders = Place<TfcListBox>(this, this, "eFolders", 8, kTop + 24, 150, 200);
    MakeCaptioned<TfcLabel>(this, "", "Audit Date", 12, kTop + 234);
    // With a client height of 563 this list runs from 293 to 553, and LB below from 85 to 553, so
    // both end 10 pixels above the bottom edge.
    eDates = Place<TfcListBox>(this, this, "eDates", 8, kTop + 252, 150, ClientHeight() - kTop - 262);
    eDates->SetAnchors(TAnchors(akLeft | akTop | akBottom));
    const int listWidth = ClientWidth() - InternalLinks->Width() - 166 - 12;
    PB = Place<TPaintBox>(this, this, "PB", 166, kTop + 24, listWidth, 20);
    PB->SetAnchors(TAnchors(akLeft | akTop | akRight));
    PB->OnPaint = [this](TObject* s) { PBPaint(s); };
    LB = Place<TListBox>(this, this, "LB", 166, kTop + 44, listWidth, ClientHeight() - kTop - 54);
    LB->SetAnchors(TAnchors(akLeft | akTop | akRight | akBottom));
    LB->SetStyle(lbOwnerDrawFixed);
    // A font height can be negative in the VCL convention, hence the absolute value before the 6
    // pixels of spacing.
    LB->SetItemHeight(std::abs(LB->Font()->Height()) + 6);
    LB->OnDrawItem = [this](TWinControl* c, int i, const TRect& r, TOwnerDrawState s) { LBDrawItem(c, i, r, s); };
    LB->OnDblClick = [this](TObject* s) { ViewRecordClick(s); };
    eFolders->OnClick = [this](TObject* s) { eFoldersClick(s); };
    eDates->OnClick = [this](TObject* s) { eDatesClick(s); };

    ViewRecord = MakeCaptioned<TfcLink>(InternalLinks, "ViewRecord", "View record", 8, 200);
    ViewRecord->OnClick = [this](TObject* s) { ViewRecordClick(s); };
    bExit = MakeCaptioned<TfcLink>(InternalLinks, "bExit", "Exit", 8, 224);
    // Setting the modal result is what ends ShowModal in ShowAudit.
    bExit->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    HowAudit = MakeCaptioned<TfcLink>(InternalLinks, "HowAudit", "How Audit is saved", 8, 248);
    HowAudit->OnClick = [](TObject*) { GotoTopicHelp("Q_1902-How_Audit_is_saved.htm"); };
    auto* note = Place<TfcParagraph>(InternalLinks, this, "RestoreNote", 8, 284, InternalLinks->Width() - 16, 60);
    note->SetJustify(false);
    note->Lines()->Add("To restore database from Audit, use Backup/Restore utility.");
    note->SetJustifyHeight();

    // Registered ahead of the early return below, so that the destructor's FreeDiaryTableHelpers
    // has its counterpart on both paths.
    RegisterDiaryTables();
    const AnsiString diary = SESN ? SESN->GetDiaryName() : AnsiString();
    AuditFolder = AddSlash(PathAudit) + diary;
    // Without a diary name or its folder the window still opens, with the reason in its heading
    // and its lists left empty.
    if (diary.empty() || !DirectoryExists(AuditFolder)) {
        Head1->SetCaption("Audit directory not found");
        return;
    }
    // The folder's own time: when the trail began.
    TDateTime started = 0;
    struct stat info {};
    if (::stat(ToOSPath(AuditFolder).c_str(), &info) == 0) {
        std::tm local{};
        localtime_r(&info.st_mtime, &local);
        // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 give March 2026.
        started = EncodeDate(Word(local.tm_year + 1900), Word(local.tm_mon + 1), Word(local.tm_mday)) +
                  EncodeTime(Word(local.tm_hour), Word(local.tm_min), Word(local.tm_sec), 0);
    }
    Head1->SetCaption(Format("Audit - %s - Started on %s",
                             {diary, FormatDateTime(FormatSettings().LongDateFormat, started)}));
    // A missing entry still gets a blank row, so that a row number in eFolders is also the entry's
    // position, which TableFiles and LoadFile rely on.
    for (int i = 0; i < 9; ++i) {
        const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
        eFolders->Items()->Add(entry ? entry->Name : AnsiString());
    }
    eFolders->SetItemIndex(0);
    // Called directly so that the first table's files and records are there when the window opens.
    eFoldersClick(eFolders);
}

TFAudit::~TFAudit() {
    FreeDiaryTableHelpers();
}

// Scans a table's folder on the first request and keeps the list in the entry's Attached slot;
// later clicks get the same list without another scan. Returns null when there is no entry at that
// position.
TStrings* TFAudit::TableFiles(int position) {
    TDiaryTableEntry* entry = GetDiaryTableEntry(position);
    if (!entry) return nullptr;
    if (!entry->Attached) {
        auto* files = new TFileList();
        ScanFiles(*files, AddSlash(AuditFolder) + entry->Name, "audit");
        // Listed by name: the daily files' names are their dates.
        files->Sort();
        entry->Attached = files;
    }
    // The cast holds only while nothing but a TFileList is put into Attached.
    return static_cast<TFileList*>(entry->Attached);
}

void TFAudit::eFoldersClick(TObject*) {
    const int position = eFolders->ItemIndex();
    if (position < 0) return;
    TStrings* files = TableFiles(position);
    eDates->Items()->Clear();
    // A table without audit files empties Lines as well as the rows, so no record of the table
    // shown before can be reached.
    if (!files || files->Count() == 0) {
        Lines.Clear();
        LB->Items()->Clear();
        PB->Invalidate();
        return;
    }
    eDates->Items()->Assign(*files);
    // LoadFile takes the file name from the selected row, so the selection has to come first.
    eDates->SetItemIndex(0);
    LoadFile();
}

void TFAudit::eDatesClick(TObject*) {
    LoadFile();
}

void TFAudit::LoadFile() {
    const TDiaryTableEntry* entry = SelectDiaryTableEntry(eFolders->ItemIndex());
    if (!entry || eDates->ItemIndex() < 0) {
        LB->Items()->Clear();
        return;
    }
    const AnsiString path = AddSlash(AddSlash(AuditFolder) + entry->Name) + eDates->Items()->Strings(eDates->ItemIndex());
    // The names come from a scan that may be older than the folder's present contents, so the file
    // is looked for again.
    if (!FileExists(path)) return;
    try {
        Lines.LoadFromFile(path);
    } catch (const std::exception& e) {
        WnStat_Error(e.what());
        return;
    }
    LB->Items()->Clear();
    // The row texts are mere placeholders, "0", "1", "2" for three lines; LBDrawItem paints from
    // Lines and ignores them.
    for (int i = 0; i < Lines.Count(); ++i) LB->Items()->Add(IntToStr(i));
    if (Lines.Count() > 0) LB->SetItemIndex(0);
    PB->Invalidate();
}

void TFAudit::LBDrawItem(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = *LB->Canvas();
    TNetRecord record;
    // The index is tested first so that a repaint never reads past the end of Lines. The header is
    // parsed again at each paint, into a local record that leaves fRecord alone.
    const bool parsed = index < Lines.Count() && record.ReadNetHeader(Lines[index]);
    // Selection is tested before the command, so a 'D' row loses its red while it is selected.
    if (state & odSelected) {
        canvas.Brush()->SetColor(clHighlight);
        canvas.Font()->SetColor(clHighlightText);
    } else if (parsed && record.Command == 'D') {
        canvas.Brush()->SetColor(clRed);
        canvas.Font()->SetColor(clWhite);
    } else {
        canvas.Brush()->SetColor(LB->Color());
        canvas.Font()->SetColor(LB->Font()->Color());
    }
    canvas.FillRect(rect);
    // The background is filled by now; a clear brush lets the text be drawn over it without boxes
    // of its own. The solid style is put back at the end because all rows share this canvas.
    canvas.Brush()->SetStyle(bsClear);
    AnsiString texts[4];
    // A line that fails to parse shows its error number in the second column, as the first is only
    // 60 pixels wide.
    if (parsed) {
        texts[0] = record.Time;
        texts[1] = record.Computer;
        texts[2] = record.WinUser;
        texts[3] = record.DbUser;
    } else
        texts[1] = "Error: " + IntToStr(record.ErrorNo);
    DrawColumns(canvas, rect, texts);
    canvas.Brush()->SetStyle(bsSolid);
}

void TFAudit::PBPaint(TObject*) {
    TCanvas& canvas = *PB->Canvas();
    canvas.Brush()->SetStyle(bsClear);
    const AnsiString titles[4] = {"Time", "Computer Name", "User Name", "Database User"};
    // Uses the list's client width, not the paint box's own, so the titles divide into the same
    // columns as the rows beneath them.
    DrawColumns(canvas, TRect{0, 0, LB->ClientWidth(), PB->Height()}, titles);
}

// Parses the whole line of that row and writes it out as text. Returns false for a row outside
// Lines, and for an unreadable line after showing its error; report is assigned only on success.
bool TFAudit::RecordReport(int row, TStrings& report) {
    const TDiaryTableEntry* entry = SelectDiaryTableEntry(eFolders->ItemIndex());
    if (!entry || row < 0 || row >= Lines.Count()) return false;
    // fRecord is reused from one report to the next, so the previous record's values are cleared
    // first.
    fRecord->Clear();
    if (!fRecord->ReadAudiString(Lines[row])) {
        ErrorMsg(fRecord->FormatNetError(entry->Name));
        return false;
    }
    TPrintStrings text;
    text.Add("[Audit]");
    text.Add("  Table Name:    " + entry->Name);
    text.Add("  Status:        " + fRecord->GetCommandStr());
    text.Add("  Date:          " + fRecord->Date);
    text.Add("  Time:          " + fRecord->Time);
    text.Add("  Computer Name: " + fRecord->Computer);
    text.Add("  User Name:     " + fRecord->WinUser);
    text.Add("  Database User: " + fRecord->DbUser);
    text.Add("");
    text.Add("[Record Data]");
    text.Add("");
    text.LabelWidth = 32;
    // An entry without a table passes null fields on to FmtRecord, and a record without values
    // ends after its heading.
    TDataSet* fields = entry->Table ? entry->Table->DataSet() : nullptr;
    if (fRecord->Values) text.FmtRecord(fields, *fRecord->Values, nullptr, ' ');
    report.Assign(text);
    return true;
}

void TFAudit::ViewRecordClick(TObject*) {
    if (LB->Items()->Count() == 0) return;
    if (!SelectDiaryTableEntry(eFolders->ItemIndex())) return;
    // With rows present but none selected, the first one is shown.
    const int row = LB->ItemIndex() < 0 ? 0 : LB->ItemIndex();
    TStringList report;
    if (!RecordReport(row, report)) return;
    MemoReport("Audit Record", report, "");
}

void ShowAudit() {
    // The form is a local, so it is destroyed, and the table helpers freed, as soon as the modal
    // window closes.
    TFAudit form(Application->MainForm());
    form.ShowModal();
}
