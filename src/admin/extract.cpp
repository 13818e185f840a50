/*
 * Runs a modal dialog that copies the chosen instructors' records out of the open diary into a new
 * one. BtnOKClick checks rights and period, fills OvuList and calls ExtractDiary, which creates
 * the diary, opens the long-lived tables and works through the instructors one by one, handing
 * lessons, groups and franchise rows to ExtractTable. CopiedPupils and CopiedInvoices span the
 * whole run, so a pupil shared by two instructors is copied once. The copy loops pump messages and
 * watch Stopped, which the Cancel button raises. Errors on single rows are logged and counted in
 * ErrorCount while the run goes on.
 */
#include "admin/extract.h"

#include "admin/admin_parts.h"
#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dat_records.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/dm_tables.h"
#include "data/filt.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_boxes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"
#include "shell/people_seam.h"

namespace {

constexpr int kTop = 41;
constexpr TDateTime kEndOfTime = 2958465; // 31 December 9999

// The owner frees the control and the parent displays it, so controls placed inside WinGroup are
// still owned by the form and need no delete.
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// A table object of the code opened on the open diary (empty database) or on a diary folder.
TTableBase* OpenTable(char code, const AnsiString& database) {
    // The caller owns the returned table. Null covers an unknown code, a failed Open and an
    // exception; the exception's text is kept in LastJixError, from where ExtractTable raises it
    // again.
    TTableBase* table = CreateDiaryTableByCode(code);
    if (!table) return nullptr;
    try {
        if (table->Open(true, database)) return table;
    } catch (const std::exception& e) {
        LastJixError = e.what();
    }
    // Reached when Open returned false as well as after an exception, so an unopened table is not
    // leaked.
    delete table;
    return nullptr;
}

} // namespace

TFExtractRecords::TFExtractRecords(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    SetName("FExtractRecords");
    SetCaption("Extract Records");
    SetHelpTopic("Q_1910-Extract_Records.htm");
    HelpTopic->SetCaption("Help on Extract Records");
    SetClientWidth(910);
    SetClientHeight(400);
    Head1->SetCaption("Extract records from current diary");

    // Each entry holds the address of the member to fill, so one loop can build all three buttons.
    // The index is the value BtnOKClick later switches on: 1 for all, 2 for active, anything else
    // for the selected instructor.
    struct Radio {
        TfcRadio** radio;
        const char* name;
        const char* caption;
        int index;
    } radios[] = {{&rOvu_All, "rOvu_All", "All instructors", 1},
                  {&rOvu_AllActive, "rOvu_AllActive", "All active instructors", 2},
                  {&rOvu_Selected, "rOvu_Selected", "Selected instructor", 3}};
    // The buttons land at 57, 81 and 105 and y ends at 129, the base for the instructor line
    // below.
    int y = kTop + 16;
    for (const Radio& r : radios) {
        *r.radio = Place<TfcRadio>(this, this, r.name, 16, y, 200, 20);
        (*r.radio)->SetCaption(r.caption);
        (*r.radio)->SetRadioGroup(1);
        (*r.radio)->WRadioIndex(r.index);
        y += 24;
    }
    rOvu_All->OnClick = [this](TObject* s) { rOvu_AllClick(s); };
    rOvu_AllActive->OnClick = [this](TObject* s) { rOvu_AllActiveClick(s); };
    rOvu_Selected->OnClick = [this](TObject* s) { rOvu_SelectedClick(s); };
    MakeCaptioned<TfcLabel>(this, "", "Instructor:", 16, y + 10);
    eOvu = Place<TfcEditEllipsis>(this, this, "eOvu", 100, y + 6, 250, 22);
    // The instructor comes from the picker: a name typed here would be shown but not extracted.
    eOvu->WCaret(cNoCaret);
    eOvu->SetKnopkaKind(knopEllipsis);
    eOvu->OnKnopkaClick = [this](TObject* s) { eOvuKnopkaClick(s); };
    // Moves y from 129 to 173: "From:" sits there, "Till:" 28 lower at 201 and the link at 231.
    y += 44;
    // The period's dates: each taken whole or refused, an empty one leaving that end open.
    const auto dateEdit = [this](const char* name, const char* label, int left, int top) {
        // Wide enough for the longest date it shows ("Mon, 24 May 2027") beside its knob.
        auto* edit = Place<TfcDbEditScroll>(this, this, name, left, top, 134, 22);
        edit->SetFakeDisplayLabel(label);
        edit->SetAllowEmpty(true);
        edit->SetKnopkaKind(knopRolDate);
        return edit;
    };
    MakeCaptioned<TfcLabel>(this, "", "From:", 16, y + 4);
    eFrom = dateEdit("eFrom", "From", 100, y);
    MakeCaptioned<TfcLabel>(this, "", "Till:", 16, y + 32);
    eTill = dateEdit("eTill", "Till", 100, y + 28);
    ClearPeriod = MakeCaptioned<TfcLink>(this, "ClearPeriod", "Clear Period", 100, y + 58);
    ClearPeriod->OnClick = [this](TObject* s) { ClearPeriodClick(s); };

    WinGroup = Place<TfcWinGroupBox>(this, this, "WinGroup", 390, kTop + 10, 290, 290);
    WinGroup->SetCaption(" Extracting ");
    LabNewDiary = Place<TfcLabel>(WinGroup, this, "LabNewDiary", 12, 24, 270, 18);
    LabNewDiary->SetCaption("Name is generated automatically");
    Ovu1of1 = Place<TfcLabel>(WinGroup, this, "Ovu1of1", 12, 50, 270, 18);
    PBar = Place<TProgressBar>(WinGroup, this, "PBar", 12, 74, 266, 14);
    // Hidden until StartCounter shows it at the first table; BtnOKClick hides it again after the
    // run.
    PBar->SetVisible(false);
    struct Counter {
        TfcLabel** label;
        const char* name;
        const char* caption;
    } counters[] = {{&Lsnrec, "Lsnrec", "Lessons"},
                    {&Grprec, "Grprec", "Groups"},
                    {&Puprec, "Puprec", "Pupils && Invoices"},
                    {&Frarec, "Frarec", "Franchise"}};
    y = 100;
    for (const Counter& c : counters) {
        MakeCaptioned<TfcLabel>(WinGroup, "", c.caption, 12, y);
        *c.label = Place<TfcLabel>(WinGroup, this, c.name, 130, y, 150, 18);
        (*c.label)->SetCaption("0 records extracted");
        y += 40;
    }

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 470, ClientHeight() - 36, 100, 25);
    BtnOK->SetCaption("Extract");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnCancel = Place<TfcButton>(this, this, "BtnCancel", 580, ClientHeight() - 36, 100, 25);
    BtnCancel->SetCaption("Exit");
    BtnCancel->SetCancel(true);
    BtnCancel->OnClick = [this](TObject* s) { BtnCancelClick(s); };

    // A TStringList honours dupIgnore only while sorted, and sorting also lets IndexOf search by
    // halves, which matters as both lists are asked once per group row. SIDs that differ only in
    // case count as the same.
    for (TStringList* list : {&CopiedPupils, &CopiedInvoices}) {
        list->SetSorted(true);
        list->SetCaseSensitive(false);
        list->SetDuplicates(dupIgnore);
    }
    // The handler is called directly as well, so that eOvu starts out filled from the current
    // instructor.
    rOvu_Selected->SetRadioIndex(3);
    rOvu_SelectedClick(rOvu_Selected);
    // Step 0 means nothing has started. The count falls back to 0 when the instructors table or
    // its data set is absent.
    ShowInstructorStep(0, TbOvu && TbOvu->DataSet() ? TbOvu->DataSet()->RecordCount() : 0);
}

TFExtractRecords::~TFExtractRecords() = default;

// 'T' maps to the "Instructor n of m" line so that StartCounter can put the bar beside it;
// ShowCounter is not called for 'T', as it would overwrite that text. Invoices have no label of
// their own and are counted under 'P'.
TfcLabel* TFExtractRecords::CounterLabel(char code) const {
    switch (code) {
    case 'T': return Ovu1of1;
    case 'L': return Lsnrec;
    case 'G': return Grprec;
    case 'P': return Puprec;
    case 'F': return Frarec;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------- choices

void TFExtractRecords::rOvu_SelectedClick(TObject*) {
    if (TbOvu && TbOvu->DataSet() && TbOvu->DataSet()->Active()) {
        // The id stored here, not the visible name, is what BtnOKClick reads back through rID.
        eOvu->wID(TbOvu->OvuID->AsInteger());
        eOvu->SetText(TbOvu->GetFullName());
    }
    eOvu->SetEnabled(true);
}

void TFExtractRecords::rOvu_AllClick(TObject*) {
    // The id goes together with the text, so that no earlier choice lingers behind an empty edit.
    eOvu->IdText.clear();
    eOvu->SetText("");
    eOvu->SetEnabled(false);
}

void TFExtractRecords::rOvu_AllActiveClick(TObject* sender) {
    rOvu_AllClick(sender);
}

void TFExtractRecords::eOvuKnopkaClick(TObject*) {
    if (!PeopleNeighbour().PickOvuEdit(eOvu)) return;
    // Moves the shared table to the picked instructor. Otherwise a later click on "Selected
    // instructor", which refills the edit from the current row, would bring back the previous one.
    if (TbOvu && eOvu->rID() != 0) TbOvu->SelectInstructor(eOvu->rID());
}

void TFExtractRecords::ClearPeriodClick(TObject*) {
    eFrom->SetText("");
    eTill->SetText("");
    PeriodFrom = PeriodTill = 0;
}

void TFExtractRecords::SetPeriod(const AnsiString& from, const AnsiString& till) {
    eFrom->SetText(from);
    eTill->SetText(till);
}

void TFExtractRecords::BtnCancelClick(TObject*) {
    // Stopped is true while idle, so the button closes the form. During a run it just raises the
    // flag; the form stays open until the loops notice it after their next ProcessMessages and
    // BtnOKClick unwinds.
    if (Stopped)
        SetModalResult(mrCancel);
    else
        Stopped = true;
}

// ---------------------------------------------------------------------------------------------- run

void TFExtractRecords::BtnOKClick(TObject*) {
    ShowInstructorStep(0, TbOvu && TbOvu->DataSet() ? TbOvu->DataSet()->RecordCount() : 0);
    for (TfcLabel* label : {Lsnrec, Grprec, Puprec, Frarec}) {
        // The tag holds a label's running total across instructors, so a second run has to start
        // it from zero.
        label->SetTag(0);
        label->SetCaption("records 0");
    }
    LabNewDiary->SetCaption("");
    // A missing users object counts as no rights.
    if (!DbUsers || !DbUsers->rIsAdmin()) {
        AccessDenied("Access Denied. This operation can only be done by Administrator");
        return;
    }
    // A date that cannot be read stops here, the edit saying why: never a whole history for a typo.
    TDateTime from = 0, till = 0;
    if (!eFrom->TryGetAsDate(from) || !eTill->TryGetAsDate(till)) return;
    // Zero stands for an unset date, so an empty edit is stored as zero whatever TryGetAsDate left
    // in the variable.
    PeriodFrom = eFrom->IsValueEmpty() ? 0 : from;
    PeriodTill = eTill->IsValueEmpty() ? 0 : till;
    if (PeriodFrom != 0) {
        // A start without an end runs to the last date, which lets the order check below work
        // without a special case. Equal dates pass.
        if (PeriodTill == 0) PeriodTill = kEndOfTime;
        if (PeriodFrom > PeriodTill) {
            Exclaim("Invalid Period");
            // Back to "From:", where the period is put right (Extract took the focus when pressed).
            eFrom->SetFocus();
            return;
        }
    }
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // The copy loops pump messages, so an enabled button could start a second run inside the
    // first.
    BtnOK->SetEnabled(false);
    BtnCancel->SetCaption("Cancel");
    // From here on a click on Cancel aborts the run instead of closing the form.
    Stopped = false;
    ErrorCount = 0;
    // Everything a previous run left is dropped. Old entries in CopiedPupils would make this run
    // skip pupils that its own new diary still lacks.
    OvuList.Clear();
    CopiedPupils.Clear();
    CopiedInvoices.Clear();
    NewDiaryDir.clear();
    try {
        // The index belongs to the radio group, so asking one button gives the choice made among
        // all three.
        switch (rOvu_All->GetRadioIndex()) {
        case 1:
            ListInstructors(false);
            ExtractDiary("All instructors");
            break;
        case 2:
            ListInstructors(true);
            ExtractDiary("All active instructors");
            break;
        default: {
            const int ovu = eOvu->rID();
            TbOvu->LocateOvuID(ovu);
            const AnsiString name = TbOvu->GetFullName();
            // The id travels in the object slot as a number cast to a pointer. It is not an object
            // and must not be dereferenced; ExtractDiary casts it back.
            OvuList.AddObject(name, reinterpret_cast<TObject*>(static_cast<intptr_t>(ovu)));
            ExtractDiary(name);
        }
        }
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
    }
    // An exception is reported above and does not leave the method, so the buttons, the bar and
    // the cursor are restored after a failure too.
    BtnOK->SetEnabled(true);
    BtnCancel->SetCaption("Exit");
    PBar->SetVisible(false);
    Screen->SetCursor(cursor);
    // An empty NewDiaryDir means no diary was made, and an ErrorCount of -1 means ExtractDiary has
    // already reported that its tables did not open. Neither gets the completion message.
    if (Stopped)
        Inform("Operation aborted");
    else if (!NewDiaryDir.empty() && ErrorCount >= 0)
        Inform(Format("Operation complete with %d error(s)\n\nNew diary has been saved as %s",
                      {ErrorCount, GetDbFold(DelSlash(NewDiaryDir))}));
    // Back to the idle state, in which the button closes the form.
    Stopped = true;
}

void TFExtractRecords::ListInstructors(bool activeOnly) {
    // The shared table is walked just to collect names and ids. The copying later seeks each id in
    // a table object of its own, so this cursor plays no part in it.
    TDataSet* ds = TbOvu->DataSet();
    TbOvu->BeginUpdate(true);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (activeOnly && !TbOvu->OvuActive->AsBoolean()) continue;
        OvuList.AddObject(TbOvu->GetFullName(),
                          reinterpret_cast<TObject*>(static_cast<intptr_t>(TbOvu->OvuID->AsInteger())));
    }
    TbOvu->EndUpdate(true);
}

bool TFExtractRecords::MakeNewDiaryFolder(const AnsiString& name) {
    // "All instructors" becomes "All instructors (year-month-day)" with today's date. The result
    // is made a valid file name because an instructor's name may hold characters a folder cannot.
    const AnsiString folderName = MakeValidFilename(Format("%s (%s)", {name, FormatDateTime("yyyy-mm-dd", Date())}));
    AnsiString path = AddSlash(PathDatabase) + folderName;
    if (!GetUniqueDirectory(path)) {
        ErrorMsg(LastJixError);
        return false;
    }
    // Set on success alone, from path as GetUniqueDirectory left it.
    NewDiaryDir = LinuxPath(path);
    LabNewDiary->SetCaption(GetDbFold(DelSlash(NewDiaryDir)));
    return true;
}

void TFExtractRecords::ExtractDiary(const AnsiString& name) {
    TAutoBusy busy(crHourGlass);
    if (!MakeNewDiaryFolder(name)) {
        // The empty path tells BtnOKClick that there is no new diary to announce.
        NewDiaryDir.clear();
        return;
    }
    bool created = false;
    {
        // The open diary is closed while the new one is created and must be back before the tables
        // below are opened, because an empty database name means the open diary.
        TRememberDiary remembered;
        remembered.CloseDiary();
        created = DM->CreateDiary(NewDiaryDir);
        remembered.Restore();
    }
    if (!created) {
        NewDiaryDir.clear();
        return;
    }
    // These six stay open for the whole run, since ExtractTable looks up pupils and invoices in
    // them for each instructor's groups. Lessons, groups and franchise tables are opened anew per
    // call.
    fSrcOvu = OpenTable('T', "");
    fSrcPup = OpenTable('P', "");
    fSrcInv = OpenTable('I', "");
    fDstOvu = OpenTable('T', NewDiaryDir);
    fDstPup = OpenTable('P', NewDiaryDir);
    fDstInv = OpenTable('I', NewDiaryDir);
    if (!fSrcOvu || !fSrcPup || !fSrcInv || !fDstOvu || !fDstPup || !fDstInv) {
        Inform("Operation aborted");
        // Marks the failure as already reported, so that no completion message follows.
        ErrorCount = -1;
    } else {
        // LocateOvuID belongs to the derived class; the cast relies on code 'T' creating that
        // class.
        auto* sourceOvu = static_cast<BTbOvu*>(fSrcOvu);
        for (int i = 0; i < OvuList.Count(); ++i) {
            ProcessMessages();
            if (Stopped) break;
            ShowInstructorStep(i + 1, OvuList.Count());
            StartCounter('T', 2);
            const int ovu = int(reinterpret_cast<intptr_t>(OvuList.Objects(i)));
            if (!sourceOvu->LocateOvuID(ovu)) continue;
            // If the instructor's row cannot be written, the dependent rows are skipped too, so
            // the new diary gets no lessons of an instructor it does not hold.
            if (!CopyRowWithPictures(fSrcOvu, fDstOvu, "Img", "ImgCar")) continue;
            // For instructor 7 this filter is "OvuID=7" plus the period. Group rows name their
            // instructor in LsnOvuID and carry the lesson's date themselves, so they can be
            // filtered without a look at the lessons.
            ExtractTable('L', AddPeriodFilter("LsnDate", Format("OvuID=%d", {ovu})));
            ExtractTable('G', AddPeriodFilter("LsnDate", Format("LsnOvuID=%d", {ovu})));
            ExtractTable('F', AddPeriodFilter("FraDate", Format("OvuID=%d", {ovu})));
        }
    }
    // Tables that failed to open are null, which delete accepts. Resetting the pointers leaves
    // nothing dangling for the next run.
    for (TTableBase** table : {&fSrcOvu, &fSrcPup, &fSrcInv, &fDstOvu, &fDstPup, &fDstInv}) {
        delete *table;
        *table = nullptr;
    }
}

AnsiString TFExtractRecords::AddPeriodFilter(const AnsiString& dateField, const AnsiString& filter) {
    // With no period set, "OvuID=7" goes back as it is; with one, the date condition is joined to
    // it by "and".
    if (PeriodFrom == 0) return filter;
    TPeriod period;
    period.Start = PeriodFrom;
    period.End = PeriodTill == 0 ? kEndOfTime : PeriodTill;
    return filter + " and " + filt::FormatPeriodFilter(SESN->GetDatabaseType(), dateField, period);
}

void TFExtractRecords::ExtractTable(char code, const AnsiString& filter) {
    if (Stopped) return;
    // Both tables are freed on each way out, including the throw below.
    std::unique_ptr<TTableBase> source, target;
    try {
        source.reset(OpenTable(code, ""));
        target.reset(OpenTable(code, NewDiaryDir));
        // Turns a failed opening into an exception, so that the catch below logs it, counts one
        // error and lets the run go on with the next table.
        if (!source || !target) throw Exception(LastJixError);
        TDataSet* rows = source->DataSet();
        rows->SetFilter(filter);
        rows->SetFiltered(true);
        // Counting by a walk over the filtered rows makes the bar's maximum match what the copy
        // loop visits.
        int count = 0;
        for (rows->First(); !rows->Eof(); rows->Next()) ++count;
        StartCounter(code, count);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            ProcessMessages();
            if (Stopped) break;
            // The result is not needed: a failed row has been logged and counted, and the next one
            // is still tried.
            CopyRowWithPictures(source.get(), target.get(), nullptr, nullptr);
        }
        // Must come before the next StartCounter, which sets RecordCount back to zero.
        ShowCounter(code);
        if (code == 'G' && !Stopped) {
            // Each group row stands for two steps, one for its pupil and one for its invoice: 5
            // rows give a maximum of 10. A SID that is empty or already taken still moves the bar
            // through StepIt, but does not raise RecordCount.
            StartCounter('P', count * 2);
            for (rows->First(); !rows->Eof(); rows->Next()) {
                ProcessMessages();
                if (Stopped) break;
                const AnsiString pupil = rows->FieldByName("PupSID")->AsString();
                if (!pupil.empty() && CopiedPupils.IndexOf(pupil) < 0) {
                    // Noted before the lookup, so a pupil that is missing or fails to copy is
                    // tried once, not again for each of its groups.
                    CopiedPupils.Add(pupil);
                    if (fSrcPup->LocateSID(pupil))
                        CopyRowWithPictures(fSrcPup, fDstPup, "Img", nullptr);
                } else
                    PBar->StepIt();
                const AnsiString invoice = rows->FieldByName("InvSID")->AsString();
                if (!invoice.empty() && CopiedInvoices.IndexOf(invoice) < 0) {
                    CopiedInvoices.Add(invoice);
                    if (fSrcInv->LocateSID(invoice)) CopyRowWithPictures(fSrcInv, fDstInv, nullptr, nullptr);
                } else
                    PBar->StepIt();
            }
            ShowCounter('P');
        }
    } catch (const std::exception& e) {
        WnStat_Error(e.what());
        ++ErrorCount;
    }
}

bool TFExtractRecords::CopyRowWithPictures(TTableBase* source, TTableBase* target, const char* image1,
                                           const char* image2) {
    bool copied = false;
    TDataSet* to = target->DataSet();
    try {
        // Takes the source's current row, so the caller must have positioned the table.
        Dat::TRecord row(source->DataSet(), true);
        if (row.ReadFailed()) WnStat_Error(LastJixError);
        to->Append();
        row.CopyToRecord(to, nullptr);
        if (row.WriteFailed()) {
            WnStat_Error(LastJixError);
            // A row left in insert state would be posted half filled by the next Append, so it is
            // cancelled.
            if (to->State() != dsBrowse) to->Cancel();
            ++ErrorCount;
        } else
            copied = true;
    } catch (const std::exception& e) {
        // Cancel may fail as well; its exception is swallowed so that the original error gets
        // reported.
        try {
            to->Cancel();
        } catch (const std::exception&) {
        }
        WnStat_Error(e.what());
        ++ErrorCount;
    }
    // Pictures follow once the row is in place, since the target field names the file. A picture
    // that fails counts as an error, but the row still counts as copied.
    if (copied) {
        for (const char* image : {image1, image2})
            if (image) CopyImageFile(source, target, image);
    }
    PBar->StepIt();
    ++RecordCount;
    return copied;
}

void TFExtractRecords::CopyImageFile(TTableBase* source, TTableBase* target, const char* field) {
    auto* from = dynamic_cast<TImageField*>(source->DataSet()->FindField(field));
    auto* to = dynamic_cast<TImageField*>(target->DataSet()->FindField(field));
    // A table without this field, an empty name or an absent file means there is no picture to
    // copy, which is not an error.
    if (!from || !to) return;
    const AnsiString sourceName = from->GetFileName();
    if (sourceName.empty() || !FileExists(sourceName)) return;
    const AnsiString targetName = to->GetFileName();
    if (!ForceDirectory(ExtractPath(targetName))) {
        WnStat_Error(LastJixError);
        ++ErrorCount;
        return;
    }
    if (!CopyFile(sourceName, targetName, false)) {
        WnStat_Error(GetLastErrorStr());
        WnStat_Error("  Source:      " + sourceName);
        WnStat_Error("  Destination: " + targetName);
        ++ErrorCount;
    }
}

void TFExtractRecords::StartCounter(char code, int maximum) {
    // ExtractTable adds the finished count to its label before coming here again. A code without a
    // label leaves the bar at its present height.
    RecordCount = 0;
    if (TfcLabel* label = CounterLabel(code)) PBar->SetTop(label->Top());
    PBar->SetMax(maximum);
    PBar->SetPosition(0);
    PBar->SetVisible(true);
}

void TFExtractRecords::ShowCounter(char code) {
    TfcLabel* label = CounterLabel(code);
    if (!label) return;
    // Adds this pass to the total in the tag: 12 lessons of one instructor and 8 of the next show
    // as 20.
    label->SetTag(label->Tag() + RecordCount);
    label->SetCaption(IntToStr(int(label->Tag())) + " records extracted");
}

void TFExtractRecords::ShowInstructorStep(int index, int count) {
    Ovu1of1->SetCaption(Format("Instructor %d of %d", {index, count}));
}

void ShowExtractRecords() {
    // The form lives on the stack and is destroyed once ShowModal returns.
    TFExtractRecords form(Application->MainForm());
    form.ShowModal();
}
