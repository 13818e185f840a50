/*
 * Runs a modal editor for the driving test centres: a read-only grid picks the centre, bound edits
 * and memos change its fields, and a list box in the side menu shows its test times. The times are
 * lines of text in the single field TestTime, and the list box is not bound to it, so it is
 * refilled when the data source reports a change and after a time is added or deleted. The dialog
 * hooks the data source's change event while it lives and unhooks it on destruction. After a
 * change, the network side is notified before the view is closed.
 */
#include "people/edittestcentre.h"

#include "data/dm_common.h"
#include "data/net_seam.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "people/people_util.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using people_detail::Place;

namespace {

// Indexes into the page names set in the constructor, where Help is 0; they are used as control
// tags and to work out the top of a page.
constexpr int kTimetablePage = 1;
constexpr int kEditPage = 2;
// Each time takes "hh:mm" and a line break.
constexpr int kTimeEntry = 7;

bool AccessDenied() { return DbUsers && DbUsers->rAccessDenied(); }

// Gives the capacity of the TestTime field in characters. When the field is missing or reports no
// size, 196 is used, which is room for 196 / 7 = 28 times.
int TimeFieldSize() {
    return TbTst && TbTst->TestTime && TbTst->TestTime->Size() > 0 ? TbTst->TestTime->Size() : 196;
}

} // namespace

TFEditTestCentre::TFEditTestCentre(TComponent* owner, TDataSource* source)
    : TFDlgBaseXML(owner, BsWin_MODAL, source), fSource(source) {
    SetName("FEditTestCentre");
    SetCaption("Driving Test Centres");
    Head1->SetCaption("Driving Test Centres List");
    SetClientWidth(953);
    SetClientHeight(560);
    SetHelpTopic("Q_2430-Test_Centers.htm");
    TStringList pages;
    pages.Add("Help");
    pages.Add("Timetable");
    pages.Add("Edit List");
    InternalLinks->SetPageNames(pages);
    HelpTopic->SetCaption("Help on Test Centres");
    HelpTopic->SetTag(0);
    // Below the help link's two lines, across the menu as the help link is, with room for a third line
    // where the first wraps.
    auto* bookHelp = AddMenuLink<TfcLink>("lBookTest", "How to book a driving test|with one click", 0, 2);
    bookHelp->SetAutoSize(false);
    bookHelp->SetWidth(InternalLinks->Width() - 18);
    bookHelp->SetHeight(52);
    bookHelp->OnClick = [](TObject*) { GotoTopicHelp("Q_2030-Book_Test.htm"); };
    // The maker's web links under it.
    ShowWebLinks(5);

    // The order links stand on the editing page under the record links.
    ShowSortLinks();
    // The five order links take rows 5 to 9, 20 pixels apart, so the first stands 10 + 5 * 20 =
    // 110 below the top of the page.
    int row = 5;
    for (TImgLink* l : {BtnFirst, BtnMoveUp, BtnMoveDn, BtnLast, BtnSort}) {
        l->SetTag(kEditPage);
        l->SetTop((kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row++ * 20);
    }

    // The time table page.
    mNewTime = AddMenuLink<TImgLink>("mNewTime", "Add new", kTimetablePage, 0);
    mNewTime->OnClick = [this](TObject* s) { bNewTimeClick(s); };
    bDelTime = AddMenuLink<TImgLink>("bDelTime", "Delete", kTimetablePage, 1);
    bDelTime->OnClick = [this](TObject* s) { bDelTimeClick(s); };
    LBTime = new TfcListBox(this);
    LBTime->SetName("LBTime");
    LBTime->SetParent(InternalLinks);
    LBTime->SetTag(kTimetablePage);
    LBTime->SetBounds(14, (kTimetablePage + 1) * InternalLinks->TitleHeight() + 10 + 2 * 20 + 6, 120, 300);
    // Times written as "hh:mm" sort as text in the order of the day, "08:10" before "10:14". The
    // add and delete handlers use positions returned by TbTst as item indexes, so the field's
    // lines have to be in this same order.
    LBTime->SetSorted(true);
    InternalLinks->SetPageNumber(kTimetablePage);
    InternalLinks->DoControlOnPage();

    Grid = Place<TfcDbGrid>(this, this, "Grid", 0, 8, 74, 300, 440);
    // Rows are only picked here; the fields are changed in the edits and memos beside the grid.
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    TGdbColumn* name = Grid->Columns()->Add();
    name->SetFieldName("TestCentre");
    name->Title()->SetCaption("Test Centre");
    name->SetWidth(270);

    auto edit = [this](const char* editName, const char* label, const char* field, int top, int width) {
        // The label is named after its edit with an "l" in front, so "eTel" gives "leTel". The
        // joined string is a temporary that lives until the call returns, which is long enough for
        // c_str().
        MakeCaptioned<TfcLabel>(this, (AnsiString("l") + editName).c_str(), label, 320, top + 4);
        auto* e = Place<TfcDbEdit>(this, this, editName, 0, 420, top, width, 22);
        e->SetDataField(field);
        return e;
    };
    TestCentre = edit("TestCentre", "&Test Centre:", "TestCentre", 74, 290);
    eTel = edit("eTel", "&Phone:", "Tel", 104, 150);
    eFax = edit("eFax", "&Fax:", "Fax", 134, 150);
    MakeCaptioned<TfcLabel>(this, "lAddr", "&Address:", 320, 168);
    eAddr = Place<TfcDbMemo>(this, this, "eAddr", 0, 420, 164, 290, 100);
    eAddr->SetDataField("Address");
    eAddr->SetScrollBars(ssVertical);
    MakeCaptioned<TfcLabel>(this, "lMemo", "&Comments:", 320, 278);
    eMemo = Place<TfcDbMemo>(this, this, "eMemo", 0, 420, 274, 290, 180);
    eMemo->SetDataField("Comments");
    eMemo->SetScrollBars(ssVertical);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 0, 613, 520, 97, 33);
    BtnOK->SetCaption("E&xit");
    BtnOK->SetDefault(true);
    BtnOK->SetHint("Exit - Ctrl+Enter");
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };

    SetDataSourceToOwner(this, source);
    Grid->SetDataSource(source);
    // The handler is attached after the binding, so the list box gets its first contents from the
    // direct call to LoadTimes below. It captures this and must not outlive the dialog.
    if (source) source->OnDataChange = [this](TDataSource* s, TField* f) { DSDataChange(s, f); };
    LoadTimes();
}

// The data source belongs to the caller and goes on after the dialog, so the handler that points
// here has to be removed.
TFEditTestCentre::~TFEditTestCentre() {
    if (fSource) fSource->OnDataChange = nullptr;
}

AnsiString TFEditTestCentre::SortFields() {
    return "TestCentre";
}

// Refills the list box from the current row, skipping blank lines; with no open set it stays
// empty. Clearing the items drops the selection too, so callers that want one set it afterwards.
void TFEditTestCentre::LoadTimes() {
    LBTime->Items()->Clear();
    if (!TbTst || !TbTst->TestTime || !TbTst->DataSet() || !TbTst->DataSet()->Active()) return;
    TStringList lines;
    lines.SetText(TbTst->TestTime->AsString());
    for (int i = 0; i < lines.Count(); ++i)
        if (!Trim(lines[i]).empty()) LBTime->Items()->Add(lines[i]);
}

void TFEditTestCentre::DSDataChange(TDataSource*, TField*) {
    LoadTimes();
}

void TFEditTestCentre::NewRecord() {
    if (!TbTst) return;
    AnsiString name;
    if (!InputString(name, "New Test Centre", HelpKeyword(), TbTst->TestCentre->Size())) return;
    // The name is looked up before anything is appended, so a duplicate ends in a warning and no
    // new row.
    if (TbTst->LocateTestCentre(name)) {
        Warning(Format("The Test Centre named '%s' already exists", {name}));
        return;
    }
    if (!TbTst->AppendNew(false)) return;
    TbTst->TestCentre->SetAsString(name);
    // The name is already filled in, so typing goes on at the phone number.
    if (TbTst->Post(false) && eTel->CanFocus()) eTel->SetFocus();
}

void TFEditTestCentre::bNewTimeClick(TObject*) {
    if (AccessDenied() || !TbTst || !TbTst->DataSet() || TbTst->DataSet()->IsEmpty()) return;
    const int size = TimeFieldSize();
    // The margin of 2 allows for a last entry without its line break. With a size of 196, 27 full
    // entries take 189 characters and one more is accepted; 28 take 196, or 194 without the final
    // break, and both are refused.
    if (int(TbTst->TestTime->AsString().size()) >= size - 2) {
        Inform(Format("The maximum %d entries in the Time List has been reached", {size / kTimeEntry}));
        return;
    }
    int minutes = 0;
    if (!InputHMTime(minutes, "", AnsiString(), 0, 0)) return;
    const int position = TbTst->AddTestTime(minutes);
    LoadTimes();
    // The new time is selected only after the reload, and only if the returned position lies
    // within the list.
    if (position >= 0 && position < LBTime->Items()->Count()) LBTime->SetItemIndex(position);
}

void TFEditTestCentre::bDelTimeClick(TObject*) {
    if (AccessDenied() || !TbTst) return;
    const int count = LBTime->Items()->Count();
    if (count == 0) return;
    // With nothing selected the first time is offered for deletion; the question below names it
    // before anything is removed.
    if (LBTime->ItemIndex() < 0) LBTime->SetItemIndex(0);
    const AnsiString time = LBTime->Items()->Strings(LBTime->ItemIndex());
    if (!AskYN("Delete test time entry?\rTime: " + time)) return;
    const int position = TbTst->DeleteTestTime(time);
    LoadTimes();
    const int left = LBTime->Items()->Count();
    // The selection stays at the same place, or moves to the new last entry: deleting position 2
    // of three leaves two, and min(2, 1) selects 1. An emptied list gets no selection.
    if (position >= 0 && left > 0) LBTime->SetItemIndex(std::min(position, left - 1));
}

// ---- Report ----

void TFEditTestCentre::ResetReport() {
    TFDlgBaseXML::ResetReport();
    TDataSet* ds = PrimarySet();
    Report.RecordCount = ds && ds->Active() ? ds->RecordCount() : 0;
    Report.HeaderFilter = ftNoFilt;
}

bool TFEditTestCentre::FillReport(TStrings&, TPrintStrings& text, char separator) {
    TDataSet* ds = PrimarySet();
    if (!ds || !ds->Active() || !TbTst) return true;
    // Controls are disabled for the walk and must be enabled again on the way out. As the loop
    // moves the cursor, the report leaves the set on its first row.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        text.AddTabStr("Test Centre", TbTst->TestCentre->AsString(), separator, 0, 6);
        text.AddTabStr("Phone", TbTst->Tel->AsString(), separator, 0, 0);
        text.AddTabStr("Fax", TbTst->Fax->AsString(), separator, 0, 0);
        text.AddParaHead("Address");
        AppendIndentSL(text, TbTst->Address->AsString(), 3);
        text.AddParaHead("Time Table");
        TStringList times;
        times.SetText(TbTst->TestTime->AsString());
        AnsiString joined;
        // The lines become one row of text, such as "08:10, 10:14"; the separator is skipped
        // before the first.
        for (int i = 0; i < times.Count(); ++i) joined += (i ? ", " : "") + times[i];
        text.Add(joined);
        // The heading is left out when the comments are empty or blank.
        if (!Trim(TbTst->Comments->AsString()).empty()) {
            text.AddParaHead("Comments");
            AppendIndentSL(text, TbTst->Comments->AsString(), 3);
        }
        text.Add("\x0C");
        text.Add("");
    }
    ds->First();
    ds->EnableControls();
    return true;
}

void TFEditTestCentre::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    if (TDataSet* ds = PrimarySet()) ExportNeighbour().TableToHTML(ds, page, nullptr);
}

// ---- Show function ----

void EditTestCentreList() {
    if (!TbTst) return;
    TbTst->OpenView(0);
    {
                // The inner block ends the dialog before CloseView, so its change handler is
                // already detached when the view closes.
                TFEditTestCentre editor(people_detail::ModalOwner(), TbTst->DataSourceRef());
        editor.ShowModal();
    }
    if (TbTst->ChangedSinceShown()) {
        TAutoBusy busy;
        DataNetNeighbour().NotifyTestCentresChanged();
    }
    TbTst->CloseView();
}
