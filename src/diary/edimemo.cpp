// The memo editor over the diary's Memo table.

#include "diary/edimemo.h"

#include <cmath>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/netrec_copy.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnexpo.h"
#include "diary/overlapbooking.h"

using namespace diary_dialogs;

namespace {

// Edits the diary's day memos in a modal dialog over one shared table: the grid, the memo text and
// the reminder box are bound to the same data source, so they follow one current row. The
// constructor builds and binds the controls, places the table on a row and then sets the view
// through RefreshView, which swaps the memo text for the no-memo panel. Scrolling, adding and
// deleting come back to RefreshView. EditMemos runs the dialog and reads the chosen day from the
// row that is current when it closes.
constexpr const char* kHelpPage = "Q_4900-Reminders.htm";

TDataSet* Memos() {
    return TbMem ? TbMem->DataSet() : nullptr;
}

// Without DbUsers the answer is false, so nothing is refused.
bool EditDenied() {
    return DbUsers && DbUsers->rAccessDenied();
}

// Owner and parent are separate: the owner frees the control, while the parent gives the origin of
// its bounds. EdReminder, for instance, is owned by the form but placed at 86, 20 inside
// ReminderBox.
template <class T> T* Put(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width,
                          int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

} // namespace

TFMemo::TFMemo(TComponent* owner, bool searchMode, TDateTime date)
    : TFDlgBaseFind(owner, 2, DM ? DM->DsMem : nullptr, nullptr), fRequested(date), fSearchMode(searchMode) {
    SetName("FMemo");
    SetCaption("Reminder");
    Head1->SetCaption("Reminder");
    SetHelpTopic(kHelpPage);
    HelpTopic->SetCaption("Help on Reminders");
    SetClientWidth(720);
    SetClientHeight(520);

    MemoGrid = Put<TfcDbGrid>(this, this, "MemoGrid", 16, 56, 480, 170);
    for (const char* field : {"MemDate", "Memo"}) MemoGrid->Columns()->Add()->SetFieldName(field);
    (*MemoGrid->Columns())[0]->Title()->SetCaption("Date");
    (*MemoGrid->Columns())[1]->Title()->SetCaption("Memo first line");
    (*MemoGrid->Columns())[0]->SetWidth(112);
    (*MemoGrid->Columns())[1]->SetWidth(330);
    MemoGrid->SetReadOnly(true);
    // Showing the window passes the focus through the grid on its way to the chosen control: only a
    // later entry is the user's.
    MemoGrid->OnEnter = [this](TObject*) {
        // A user entering the grid picks from the existing rows, which ends the no-memo state.
        if (fShown) RefreshView(false);
    };

    LabMemo = DialogText(this, "Memo", 16, 236, 200);
    LabMemo->Font()->SetStyle(fsBold);
    MemoText = Put<TfcDbMemo>(this, this, "MemoText", 16, 256, 480, 150);
    MemoText->SetDataField("Memo");
    MemoText->SetScrollBars(ssVertical);
    // The panel has the same bounds as MemoText, and RefreshView shows just one of the two.
    NoMemo = Put<TPanel>(this, this, "NoMemo", 16, 256, 480, 150);
    NoMemo->SetBevelOuter(bvNone);
    NoMemo->SetColor(clWhite);
    LabNoRecord = DialogText(NoMemo, "No record on", 0, 48, 480);
    LabNoRecord->SetAlignment(taCenter);
    LabNoDate = DialogText(NoMemo, "", 0, 74, 480);
    LabNoDate->SetAlignment(taCenter);
    LabNoDate->Font()->SetStyle(fsBold);

    ReminderBox = Put<TGroupBox>(this, this, "ReminderBox", 16, 414, 480, 56);
    ReminderBox->SetCaption("Reminder");
    auto* labReminder = DialogText(ReminderBox, "&Reminder:", 12, 24, 70);
    EdReminder = Put<TfcDbEditScroll>(ReminderBox, this, "EdReminder", 86, 20, 70, 22);
    EdReminder->SetDataField("Reminder");
    labReminder->SetFocusControl(EdReminder);
    lClearReminder = DialogLink(ReminderBox, "lClearReminder", "Clear Reminder", 190, 24);
    lClearReminder->OnClick = [this](TObject*) { ClearReminderClick(); };
    lClearAll = DialogLink(ReminderBox, "lClearAll", "Clear All", 320, 24);
    lClearAll->OnClick = [this](TObject*) { ClearAllClick(); };

    BtnGoTo = Put<TfcButton>(this, this, "BtnGoTo", 16, 480, 110, 28);
    BtnGoTo->SetCaption("Go to date");
    BtnGoTo->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnExit = Put<TfcButton>(this, this, "BtnExit", 386, 480, 110, 28);
    BtnExit->SetCaption("Exit");
    BtnExit->SetCancel(true);
    BtnExit->OnClick = [this](TObject*) { ExitClick(); };

    if (DM) {
        MemoGrid->SetDataSource(DM->DsMem);
        MemoText->SetDataSource(DM->DsMem);
        EdReminder->SetDataSource(DM->DsMem);
    }

    // Where the dialog opens: the first memo for a search, else the requested day's memo or the no-memo
    // state of that day with "Exit" to hand.
    bool noMemo = false;
    if (TDataSet* ds = Memos()) {
        if (fSearchMode)
            ds->First();
        else if (!TbMem->FindDate(fRequested == NullDate ? Date() : fRequested))
            noMemo = true;
    }
    // The table must already stand on its row here, because RefreshView loads the text of the
    // current memo.
    RefreshView(noMemo);
    // "Exit" takes the focus first, so that entering the grid does not end the no-memo state.
    if (noMemo) SetActiveControl(BtnExit);
    // The find prompt waits for the window to show, since BeforeFind can focus the memo text only
    // once it is visible. fActivated keeps a second showing from starting the search again.
    OnShow = [this](TObject* s) {
        FormShow(s);
        fShown = true;
        if (fSearchMode && !fActivated) {
            fActivated = true;
            BeforeFind();
            aFindNextExecute(aFind);
        }
    };
}

// The no-memo state has no flag of its own; it is read back from the visibility that RefreshView
// sets.
bool TFMemo::MemoShown() const {
    return MemoText->Visible();
}

void TFMemo::RefreshView(bool noMemo) {
    TDataSet* ds = Memos();
    // An empty or absent table forces the no-memo state even when the caller passes false, so
    // callers need not test for rows first.
    const bool none = noMemo || !ds || ds->IsEmpty();
    MemoText->SetVisible(!none);
    // The text of a memo just shown is loaded at once, so that the first key typed goes into it.
    if (!none) MemoText->LoadMemo();
    NoMemo->SetVisible(none);
    DelRec->SetEnabled(!none);
    EdReminder->SetEnabled(!none);
    LabNoDate->SetCaption(FormatDateTime(FetchDateFormat(dfSmall), fRequested == NullDate ? Date() : fRequested));
}

// A move to another row ends the no-memo state, because the row now current has a memo to show.
void TFMemo::DoAfterScroll(TDataSet* dataSet) {
    TFDlgBaseFind::DoAfterScroll(dataSet);
    RefreshView(false);
}

void TFMemo::ResetReport() {
    TFDlgBaseFind::ResetReport();
    Report.RecordsOffered = oaAll;
    Report.RecordFilter = ftPeriod;
}

bool TFMemo::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (!TbMem || Memos()->IsEmpty()) return false;
    text.AddTabStr("Date", TbMem->MemDate->DisplayText(), separator, 0, expoiParaHead);
    text.AddMemo("Memo", TbMem->MemoField, separator, 4);
    return true;
}

// With no memo to export, page and link stay as the caller passed them.
void TFMemo::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    if (!TbMem || Memos()->IsEmpty()) return;
    link = TbMem->MemDate->DisplayText();
    ExportNeighbour().RecordToHTML(Memos(), page);
}

TDateTime TFMemo::RecordDate() {
    return TbMem && !Memos()->IsEmpty() ? TbMem->MemDate->AsDateTime() : NullDate;
}

bool TFMemo::CanExit() {
    // In the no-memo state the table may still have a current row, but not one for the day shown.
    // Refusing here keeps that unrelated day from being the answer.
    if (MemoShown() && Memos() && !Memos()->IsEmpty()) return true;
    Exclaim("Please select an item");
    FocusRefusedBox(MemoGrid);
    return false;
}

void TFMemo::NewRecord() {
    // The calendar starts on the requested day only while the no-memo panel is up for it. When a
    // memo is shown, that day may already be taken, so today is proposed instead.
    TDateTime date = MemoShown() ? Date() : (fRequested == NullDate ? Date() : fRequested);
    if (!DropCalendar(date, NewRec, nullptr)) return;
    if (AddMemo(date) && MemoText->CanFocus()) MemoText->SetFocus();
}

bool TFMemo::AddMemo(TDateTime date) {
    if (!TbMem || !Memos()) return false;
    // Memos belong to whole days, so the time is dropped: 45000.75 becomes 45000, the value that
    // is both looked up and stored.
    date = std::floor(date);
    if (TbMem->FindDate(date)) {
        Exclaim(Format("Memo on %s already exists", {FormatDateTime(FetchDateFormat(dfFull), date)}));
        return false;
    }
    if (!TbMem->AppendNew(false)) return false;
    TbMem->MemDate->SetAsDateTime(date);
    if (!TbMem->Post(false)) return false;
    RefreshView(false);
    return true;
}

void TFMemo::DeleteRecord() {
    if (!AskYN("Delete selected record?")) return;
    Dat::DeleteRecord(Memos());
    // Deleting the last memo leaves the table empty, and this call then switches to the no-memo
    // panel.
    RefreshView(false);
}

void TFMemo::BeforeFind() {
    // In the no-memo state the text is hidden and cannot take the focus, so the focus stays where
    // it is.
    if (MemoText->CanFocus()) MemoText->SetFocus();
}

void TFMemo::ClearReminderClick() {
    TDataSet* ds = Memos();
    // An empty reminder field reads as 0, so a memo without a reminder ends here before the
    // question is asked.
    if (!ds || ds->IsEmpty() || TbMem->Reminder->AsInteger() == 0) return;
    if (!Ask("Clear selected reminder?")) return;
    // The row must be in edit mode before its field can be cleared; if that fails, the memo stays
    // unchanged.
    if (!TbMem->Edit(false)) return;
    TbMem->Reminder->Clear();
    TbMem->Post(false);
}

void TFMemo::ClearAllClick() {
    if (!Ask("Clear all reminders?") || EditDenied() || !TbMem) return;
    // Changes pending in the editor's row are written first, so that the pass reads them from the
    // table. If they cannot be written, no reminder is cleared.
    if (!TbMem->Post(false)) return;
    // The pass runs on its own copy of the table, so the editor's row and its events stay where they are.
    std::unique_ptr<TDataSet> rows(Dat::CloneTable(Memos()));
    if (!rows) return;
    // The copy makes its fields when the pass opens it.
    TBatchTable batch(nullptr);
    batch.OnConditions = [](TDataSet* row, bool& accept) {
        TField* reminder = row->FindField("Reminder");
        // Rows whose reminder is already empty are passed over and not rewritten.
        accept = reminder && !reminder->IsNull();
    };
    batch.OnProcess = [](TDataSet* row) { row->FieldByName("Reminder")->Clear(); };
    const bool done = batch.ProcessRecords(rows.get());
    // The table and its list of due reminders follow the rows the pass changed.
    Dat::Refresh(Memos());
    TbMem->LoadReminders();
    // The refresh above runs even after an incomplete pass, which may have changed some rows; only
    // the message depends on the result.
    if (done) Inform("All reminders has been cleared");
}

void TFMemo::ExitClick() {
    // If the pending changes cannot be written, the dialog stays open and the user's text is not
    // lost.
    if (!TbMem || TbMem->Post(false)) SetModalResult(mrCancel);
}

bool EditMemos(bool searchMode, TDateTime& date) {
    if (!TbMem || !TbMem->DataSet()) return false;
    // Owned by the main window: the active form may be a passing status window that goes before it.
    TCustomForm* main = Application->MainForm();
    std::unique_ptr<TFMemo> editor(new TFMemo(main ? static_cast<TComponent*>(main) : Application, searchMode, date));
    if (editor->ShowModal() != mrOk) return false;
    // The table outlives the editor, so its current row gives the answer. On any other result the
    // caller's date is left as it was.
    date = TbMem->MemDate->AsDateTime();
    return true;
}
