/*
 * Shows one pupil's lessons in an editable grid and writes the changes back to the diary tables.
 * ShowPupilProgress runs the window in a loop: the constructor takes pupil and lesson from
 * ProgressReportRequest, BuildReport copies the lessons into the in-memory dataset LoT, and the
 * user edits that copy. Posting a row sets Modified, and SaveProgress then carries the rows to the
 * lesson table and the pupil view. Choosing another pupil closes the window with mrRetry, which
 * makes the loop build a new one. fBuilt tells the chart, print, export and lesson commands that
 * LoT is complete.
 */
#include "money/pupprogress.h"

#include <algorithm>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_messages.h"
#include "money/chartform.h"
#include "money/report_parts.h"
#include "platform/dataset/db.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"
#include "shell/main_form.h"
#include "shell/people_seam.h"
#include "shell/prnstr.h"

using namespace money_parts;

namespace {
// The stored mark is the position in this list, counted from 0: the empty first item is no mark,
// Failed is 6 and Passed is 7. The range check in BuildReport has to change together with the
// list.
const char* const Marks = ";1 - Introduced;2 - Under full instruction;3 - Prompted;4 - Seldom prompted;5 - Independent;Failed;Passed";
} // namespace

// Creates the controls but leaves DsPrg without a dataset and the grid without a source;
// BuildReport connects them once the rows are in place.
TFPupProgress::TFPupProgress(TComponent* owner) : TFDlgBaseCpp(owner, 2) {
    SetName("FPupProgress");
    SetCaption("Pupils's Progress Report");
    SetHelpTopic("Q_2460-Progress_Report.htm");
    if (HelpTopic) HelpTopic->SetCaption("Help on Progress Report");
    SetClientWidth(1100);
    SetClientHeight(560);
    Head1->SetCaption("Progress Report - Pupil: ");
    ePup = new TfcEditEllipsis(this);
    ePup->SetName("ePup");
    ePup->SetParent(this);
    ePup->SetBounds(230, 6, 260, 22);
    ePup->SetKnopkaKind(knopEllipsis);
    ePup->SetCaret(cNoCaret);
    ePup->OnKnopkaClick = [this](TObject* s) { ePupKnopkaClick(s); };
    ePup->OnDblClick = [this](TObject* s) { ePupKnopkaClick(s); };

    LoT = new TSumClientDataSet(this);
    LoT->SetName("LoT");
    DsPrg = new TDataSource(this);
    DsPrg->SetName("DsPrg");
    DsPrg->OnStateChange = [this](TObject* s) { DsPrgStateChange(s); };
    Grid = new TfcSumDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    // The grid and the comment, the buttons, then the links menu along the right edge.
    Grid->SetBounds(0, 40, ClientWidth() - 320, ClientHeight() - 170);
    Grid->SetAnchors(akLeft | akTop | akRight | akBottom);
    Grid->WSumBarStatus(" Total Hours:");
    Grid->OnKnopkaClick = [this](TObject* s) { GridKnopkaClick(s); };
    MemGrp = new TfcDbMemo(this);
    MemGrp->SetName("MemGrp");
    MemGrp->SetParent(this);
    MemGrp->SetBounds(0, ClientHeight() - 126, ClientWidth() - 320, 90);
    MemGrp->SetAnchors(akLeft | akRight | akBottom);
    MemGrp->SetEmptyTextLabel("Comments");
    MemGrp->SetDataSource(DsPrg);
    MemGrp->SetDataField("PupProg");

    const int right = ClientWidth() - 310;
    BtnOK = Button(this, this, "BtnOK", "&OK", right, 50, 130);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnCancel = Button(this, this, "BtnCancel", "Cancel", right, 84, 130);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetCancel(true);
    bGoto = Button(this, this, "bGoto", "Go to lesson", right, 130, 130);
    bGoto->SetHint("Go to lesson");
    bGoto->OnClick = [this](TObject* s) { bGotoClick(s); };
    bChart = Button(this, this, "bChart", "Chart", right, 164, 130);
    bChart->SetHint("Chart");
    bChart->OnClick = [this](TObject* s) { bChartClick(s); };
    // Save and Undo of the row being edited: on only while it is.
    bSave = Button(this, this, "bSave", "Save", right, 210, 130);
    bSave->SetHint("Save recent change");
    bUndo = Button(this, this, "bUndo", "Undo", right, 244, 130);
    bUndo->SetHint("Undo recent change");
    aSave = AddAction(ActionPrint, "aSave", "Save", ShortCut('S', ssCtrl), [this] { aSaveExecute(nullptr); });
    aSave->SetHint("Save recent change");
    aUndo = AddAction(ActionPrint, "aUndo", "Undo", ShortCut('Z', ssCtrl), [this] { aUndoExecute(nullptr); });
    aUndo->SetHint("Undo recent change");
    bSave->OnClick = [this](TObject*) { aSave->Execute(); };
    bUndo->OnClick = [this](TObject*) { aUndo->Execute(); };
    for (TfcButton* b : {BtnOK, BtnCancel, bGoto, bChart, bSave, bUndo}) b->SetAnchors(akTop | akRight);
    Saving = MakeCaptioned<TLabel>(this, "Saving", "Saving...", 12, ClientHeight() - 30);
    Saving->SetVisible(false);
    Bar = new TProgressBar(this);
    Bar->SetName("Bar");
    Bar->SetParent(this);
    Bar->SetBounds(90, ClientHeight() - 30, ClientWidth() - 420, 14);
    Bar->SetVisible(false);

    // DsPrg has no dataset yet, so this call switches Save and Undo off for the start.
    DsPrgStateChange(nullptr);

    // The request reads "pupil|lesson": "P1|L7" gives PupSID "P1" and LessonSID "L7". Without a
    // bar the whole text is the pupil and the lesson stays empty.
    const AnsiString request = ProgressReportRequest;
    const auto bar = request.find('|');
    PupSID = bar == AnsiString::npos ? request : request.substr(0, bar);
    LessonSID = bar == AnsiString::npos ? AnsiString() : request.substr(bar + 1);
}

TFPupProgress::~TFPupProgress() {
    // Detached while the window's fields still exist, since the state handler uses them through
    // the captured this.
    DsPrg->SetDataSet(nullptr);
}

// Runs once for a window, as it adds the fields to LoT and creates the dataset. When a table does
// not open or the user cancels, it returns early with fBuilt still false.
void TFPupProgress::BuildReport() {
    TAutoBusy busy;
    ePup->SetText(TbPup ? TbPup->GetPupilName(PupSID) : AnsiString());
    New_TIntegerField(fkData, LoT, "OvuID", "Instructor No.", 0, 0);
    New_TStringField(fkData, LoT, "LsnSID", "LsnSID", 29);
    New_TStringField(fkData, LoT, "GrpSID", "GrpSID", 29);
    New_TStringField(fkData, LoT, "OvuName", "Instructor Name", 41);
    New_TDateField(fkData, LoT, "LsnDate", "Date", "dd mmm yyyy");
    New_THMTimeField(fkData, LoT, "LsnTime", "Time", 0, 1440);
    New_TSumHMTimeField(fkData, LoT, "Duration", "Duration");
    New_TSmallintField(fkData, LoT, "LsnKind", "Lesson Kind", 0, 2);
    New_TStringField(fkData, LoT, "Course", "Course", 50);
    TField* subject = New_TStringField(fkData, LoT, "Subject", "Subject", 120);
    New_TEnumField(fkData, LoT, "DSAMark", "DSA Mark", Marks);
    New_TMemoField(fkData, LoT, "PupProg", "Pupil's Progress", 240);
    // The label of the lesson's bar in the chart: its subject, or its date and time when it has none, so
    // that every bar is named.
    TField* chartLabel = New_TStringField(fkCalculated, LoT, "ChartLabel", "Lesson", 140);
    LoT->OnCalcFields = [subject, chartLabel](TDataSet* ds) {
        const AnsiString text = subject->DisplayText();
        chartLabel->SetAsString(!text.empty() ? text
                                              : ds->FieldByName("LsnDate")->DisplayText() + " " +
                                                    ds->FieldByName("LsnTime")->DisplayText());
    };
    LoT->CreateDataSet();
    // Hidden fields can still be read by name: the two keys lead SaveProgress back to the source
    // records, and OvuID and LsnSID tell bGotoClick where to go.
    for (const char* f : {"OvuID", "LsnSID", "GrpSID", "LsnKind", "ChartLabel"}) LoT->FieldByName(f)->SetVisible(false);

    auto lessons = std::make_unique<BTbLsn>(false);
    fView = std::make_unique<RLkPUL>();
    if (!lessons->Open(true, "") || !fView->Open(true, "")) return;
    // FindKey searches by the current index, so the index is set before the first lookup.
    // SaveProgress depends on the same setting, because this table object is kept in fLessons.
    Dat::SetIndexName(lessons->DataSet(), "IndexSID");
    fView->SetPupil(PupSID);
    TDataSet* view = fView->DataSet();
    for (view->First(); !view->Eof() && !Cancelled; view->Next()) {
        const AnsiString lesson = fView->LsnSID->AsString();
        // A lesson that is not in the lesson table still gets its row, with kind 0 and an empty
        // course and subject.
        const bool found = Dat::FindKey(lessons->DataSet(), {Variant(lesson)});
        LoT->Append();
        LoT->FieldByName("OvuID")->SetAsInteger(fView->LsnOvuID->AsInteger());
        LoT->FieldByName("LsnSID")->SetAsString(lesson);
        LoT->FieldByName("GrpSID")->SetAsString(fView->SIDField->AsString());
        LoT->FieldByName("OvuName")->SetAsString(TbOvu ? TbOvu->LookupName(IntToStr(fView->LsnOvuID->AsInteger())) : AnsiString());
        LoT->FieldByName("LsnDate")->SetAsDateTime(fView->LsnDate->AsDateTime());
        LoT->FieldByName("LsnTime")->SetAsInteger(fView->LsnTime->AsInteger());
        LoT->FieldByName("Duration")->SetAsInteger(fView->LsnDura->AsInteger());
        LoT->FieldByName("LsnKind")->SetAsInteger(found ? lessons->LsnKind->AsInteger() : 0);
        LoT->FieldByName("Course")->SetAsString(found ? lessons->Course->DisplayText() : AnsiString());
        LoT->FieldByName("Subject")->SetAsString(found ? lessons->Subject->DisplayText() : AnsiString());
        // A mark that is none of the list's items (as older diaries may hold) shows as no mark.
        const int mark = fView->DSAMark->IsNull() ? 0 : fView->DSAMark->AsInteger();
        LoT->FieldByName("DSAMark")->SetAsInteger(mark >= 0 && mark <= 7 ? mark : 0);
        LoT->FieldByName("PupProg")->SetAsString(fView->MemoField->AsString());
        LoT->Post();
        // Lets the progress window handle a click on its cancel button; that sets Cancelled, which
        // the loop tests before the next row.
        Application->ProcessMessages();
        ::StepProgress(1, false);
    }
    fLessons = std::move(lessons);
    if (Cancelled) return;
    Dat::EnabledTotals(LoT, etAuto);
    // Connected after the loop, so the grid does not have to follow each appended row.
    DsPrg->SetDataSet(LoT);
    Grid->SetDataSource(DsPrg);
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    const std::pair<const char*, int> columns[] = {{"OvuName", 130}, {"LsnDate", 90}, {"LsnTime", 50}, {"Duration", 60},
                                                   {"Course", 100}, {"Subject", 150}, {"DSAMark", 150}};
    for (const auto& [field, width] : columns) {
        TGdbColumn* c = AddColumn(Grid, field, LoT->FieldByName(field)->DisplayLabel(), width);
        // Course and Subject get the button that opens the subject picker, DSAMark keeps its
        // default options, and the remaining columns are closed to editing.
        if (std::string(field) == "Course" || std::string(field) == "Subject") c->KnopkaKind = knopEllipsis;
        else if (std::string(field) != "DSAMark") c->SetOptions(coNoEdit);
    }
    Grid->EndLayout();
    // Loading leaves LoT on the last row added. The requested lesson is made current instead, or
    // the first row when none was requested or it is not among the rows.
    if (LessonSID.empty() || !LoT->Locate("LsnSID", Variant(LessonSID), TLocateOptions{})) LoT->First();
    // A test shows its subject as the test it is.
    subject->OnGetText = [this](TField* f, AnsiString& text, bool) {
        text = LoT->FieldByName("LsnKind")->AsInteger() == 1 ? "Driving Test in " + f->AsString() : f->AsString();
    };
    // Hooked up after loading, because the Post of each loaded row would otherwise set Modified
    // and an untouched report would count as changed.
    LoT->AfterPost = [this](TDataSet*) { Modified = true; };
    fBuilt = true;
}

// Works through the whole of LoT, not just the changed rows, and stops at the first record that
// cannot be written. Rows written before that stay written; Modified remains true, so the next
// call starts again from the first row. Callers use the false result to keep the window open.
bool TFPupProgress::SaveProgress() {
    if (!Modified) return true;
    TAutoBusy busy(crAppStart);
    if (LoT->State() == dsEdit || LoT->State() == dsInsert) LoT->Post();
    LoT->DisableControls();
    Bar->SetPosition(0);
    Bar->SetMax(LoT->RecordCount());
    Bar->SetVisible(true);
    Saving->SetVisible(true);
    bool all = true;
    BTbLsn* lsn = fLessons.get();
    // Edits the found record of a table, fills it and posts; false when the edit or the post fails.
    auto write = [](TTableBase* table, const std::function<void()>& fill) {
        if (!table->Edit(false)) return false;
        fill();
        return table->Post(false);
    };
    for (LoT->First(); !LoT->Eof() && all; LoT->Next()) {
        // The tests run from left to right: a lesson that is not found is passed over and is no
        // error, whereas a found one that cannot be edited or posted ends the save.
        if (lsn && Dat::FindKey(lsn->DataSet(), {Variant(LoT->FieldByName("LsnSID")->AsString())}) &&
            !write(lsn, [this, lsn] {
                lsn->Course->SetAsString(LoT->FieldByName("Course")->AsString());
                lsn->Subject->SetAsString(LoT->FieldByName("Subject")->AsString());
            })) {
            all = false;
            break;
        }
        // GrpSID is the key of the view's own record, so mark and comment go back to the record
        // they were read from. A record that is gone is passed over too.
        if (fView->LocateSID(LoT->FieldByName("GrpSID")->AsString()) &&
            !write(fView.get(), [this] {
                fView->DSAMark->SetAsInteger(LoT->FieldByName("DSAMark")->AsInteger());
                fView->MemoField->SetAsString(LoT->FieldByName("PupProg")->AsString());
            })) {
            all = false;
            break;
        }
        Bar->StepIt();
        Delay(100);
    }
    if (!all) ErrorMsg(LastJixError);
    Bar->SetVisible(false);
    Saving->SetVisible(false);
    // The loop has moved the cursor, so the grid comes back on the first row, not on the one the
    // user had.
    LoT->First();
    LoT->EnableControls();
    if (all) Modified = false;
    return all;
}

void TFPupProgress::ePupKnopkaClick(TObject*) {
    AnsiString pupil = PupSID;
    if (!PeopleNeighbour().PickPupilSID(pupil)) return;
    // The empty part after the bar means no particular lesson, so the new window opens on its
    // first row.
    ProgressReportRequest = pupil + "|";
    // Pending changes are saved without a question; the report is then built for the new pupil.
    if (SaveProgress()) SetModalResult(mrRetry);
}

// Posts to LoT, which sets Modified through AfterPost; the diary tables are not written until
// SaveProgress runs. The Enabled test stands for the edit state that Post needs.
void TFPupProgress::aSaveExecute(TObject*) {
    if (!aSave->Enabled()) return;
    LoT->Post();
    Grid->SetEditorMode(false);
}

// Takes back the unposted changes of the current row. Changes already posted to LoT are kept.
void TFPupProgress::aUndoExecute(TObject*) {
    if (!aUndo->Enabled()) return;
    LoT->Cancel();
    Grid->SetEditorMode(false);
}

void TFPupProgress::DsPrgStateChange(TObject*) {
    // The handler is attached in the constructor before the actions are created, so it may be
    // called while they are still null.
    if (!aSave) return;
    const bool editing = DsPrg->DataSet() && (DsPrg->State() == dsEdit || DsPrg->State() == dsInsert);
    for (TAction* a : {aSave, aUndo}) a->SetEnabled(editing);
    for (TfcButton* b : {bSave, bUndo}) b->SetEnabled(editing);
}

// The buttons of both columns end up here, since course and subject are picked as a pair.
// Cancelling the picker leaves the row alone; otherwise the Post also stores whatever else was
// being edited in the row.
void TFPupProgress::GridKnopkaClick(TObject*) {
    AnsiString course = LoT->FieldByName("Course")->AsString(), subject = LoT->FieldByName("Subject")->AsString();
    if (!PeopleNeighbour().SelectSubject(course, subject)) return;
    LoT->Edit();
    LoT->FieldByName("Course")->SetAsString(course);
    LoT->FieldByName("Subject")->SetAsString(subject);
    LoT->Post();
}

void TFPupProgress::bGotoClick(TObject*) {
    if (!fBuilt || LoT->IsEmpty()) return;
    // The target is kept in the window's fields, where ShowPupilProgress reads it after the window
    // has closed with mrYes.
    GotoOvu = LoT->FieldByName("OvuID")->AsInteger();
    GotoLesson = LoT->FieldByName("LsnSID")->AsString();
    // Posted before the question, so that Modified also covers the row being edited. Answering no
    // still goes to the lesson; a failed save keeps the window open.
    if (LoT->State() == dsEdit || LoT->State() == dsInsert) LoT->Post();
    if (Modified && Ask("Save the changes") && !SaveProgress()) return;
    SetModalResult(mrYes);
}

void TFPupProgress::BtnOKClick(TObject*) {
    if (SaveProgress()) SetModalResult(mrOk);
}

void TFPupProgress::bChartClick(TObject*) {
    if (!fBuilt) return;
    // The chart is given LoT itself, so marks posted but not yet saved to the diary are in it.
    ShowChart(Head1->Caption() + ePup->Text(), LoT, "ChartLabel", "", "DSAMark|DSA Mark");
}

void TFPupProgress::ResetReport() {
    // The base class resets first, so that the values below are the ones that remain.
    TFDlgBaseCpp::ResetReport();
    // The printed and exported report names its pupil in its title.
    Report.Title = Head1->Caption() + ePup->Text();
    Report.RecordCount = fBuilt ? LoT->RecordCount() : 0;
    Report.HeaderFilter = 0;
}

// Each lesson becomes a block: date, time, duration and subject, then instructor and mark, then
// the comment. DisplayText gives the mark in words and a test with its prefix. Without a built
// report nothing but the label width is set and the result is still true.
bool TFPupProgress::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.LabelWidth = 20;
    SaveProgress();
    if (!fBuilt) return true;
    const TBookmark mark = LoT->GetBookmark();
    LoT->DisableControls();
    for (LoT->First(); !LoT->Eof(); LoT->Next()) {
        for (const char* f : {"LsnDate", "LsnTime", "Duration", "Subject"}) {
            TField* field = LoT->FieldByName(f);
            text.AddTabStr(field->DisplayLabel(), field->DisplayText(), separator, 0, expoiNone);
        }
        text.AddIndexed("", expoiNone);
        for (const char* f : {"OvuName", "DSAMark"}) {
            TField* field = LoT->FieldByName(f);
            text.AddTabStr(field->DisplayLabel(), field->DisplayText(), separator, 0, expoiNone);
        }
        text.AddIndexed("", expoiNone);
        text.AddMemo("Comments", LoT->FieldByName("PupProg"), separator, 0);
        text.AddWrapLine(expoiNone);
    }
    // The total the window's sum bar shows closes the report.
    if (auto* duration = dynamic_cast<TSumHMTimeField*>(LoT->FieldByName("Duration")))
        text.AddTabStr("Total Hours", duration->GetSumStr(), separator, 0, expoiNone);
    if (!mark.empty() && LoT->BookmarkValid(mark)) LoT->GotoBookmark(mark);
    LoT->EnableControls();
    return true;
}

// Leaves page as it was when no report has been built.
void TFPupProgress::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    SaveProgress();
    if (fBuilt) ExportNeighbour().TableToHTML(LoT, page);
}

TDateTime TFPupProgress::RecordDate() { return fBuilt ? LoT->FieldByName("LsnDate")->AsDateTime() : TDateTime(0); }

// Each pass makes a new window, which reads ProgressReportRequest afresh; a result other than
// mrRetry ends the loop. The answer is true only after a lesson has been opened, so cancelling the
// search or closing with OK gives false.
bool ShowPupilProgress() {
    bool went = false;
    int result = mrRetry;
    while (result == mrRetry) {
        result = mrNone;
        auto window = std::make_unique<TFPupProgress>(Screen ? static_cast<TComponent*>(Screen->ActiveForm()) : nullptr);
        int rows = 0;
        // LkPUL serves here to count the rows for the progress bar; BuildReport walks a view of
        // its own.
        if (LkPUL) {
            LkPUL->SetPupil(window->PupSID);
            rows = LkPUL->DataSet() ? LkPUL->DataSet()->RecordCount() : 0;
        }
        TFPupProgress* w = window.get();
        // The bar gets a third more steps than there are rows, and at least 3 more: 30 rows make
        // 40 steps, 6 make 9 and none makes 3. The callback holds a plain pointer, so EndProgress
        // has to come before the window is destroyed.
        MakeProgress("Pupils's Progress Report", "Searching for lessons...", rows + std::max(3, rows / 3),
                     [w] { w->Cancelled = true; });
        w->BuildReport();
        EndProgress(150);
        if (w->Cancelled) break;
        result = w->ShowModal();
        if (TbGrp) TbGrp->Refresh();
        // Runs while the window still exists, as the target is read from it. The instructor is
        // selected before the lesson is located and opened.
        if (result == mrYes && w->GotoOvu != 0 && TbOvu && TbLsn) {
            TbOvu->SelectInstructor(w->GotoOvu);
            TbLsn->LocateSID(w->GotoLesson);
            TbLsn->GotoLesson(w->GotoOvu, w->GotoLesson);
            went = true;
        }
    }
    return went;
}
