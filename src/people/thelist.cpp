/*
 * Runs a tool window of four list pages over the data sources of DMF, with one grid that is
 * rebound for each page. Folio1AfterPageChange is the hub: it prepares the page through SetUpPage,
 * which opens the people lists, and then gives the grid its columns, source and locator. The
 * lesson pages depend on the row selected in the matching people list. A double click sends the
 * row to the diary or to the pupil profile, and other windows reach this one through two messages
 * handled in Dispatch. ShowTheList finds or makes the window and selects its page.
 */
#include "people/thelist.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_filter.h"
#include "data/dm_lesson.h"
#include "data/dm_tabfun.h"
#include "diary/diarybase.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_cursors.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_windows.h"
#include "people/people_util.h"
#include "people/pickovu.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/services.h"
#include "foundation/fn_messages.h"
#include "shell/cc_users.h"
#include "shell/diary_seam.h"
#include "shell/people_seam.h"

using people_detail::Place;

namespace {

constexpr const char* kFormName = "FTheList";
constexpr int kWidth = 300;

// The grid's columns by page: the fields and titles of both columns.
struct TPageColumns {
    // Field names parted by semicolons. The first column's fields are not kept here, because
    // FirstColumnFields picks them by page.
    const char* fields1;
    const char* title0;
    const char* title1;
};
// The page number is the index, so the rows must stay in the order of the folio's pages.
constexpr TPageColumns kColumns[4] = {{"TelM;", "Instructors", "Mobile"},
                                      {"LsnTime;LsnKind", "Date", "Time"},
                                      {"TelM;", "Pupils", "Mobile"},
                                      {"LsnTime;Charge", "Date", "Time/Fee"}};

// Answers null without DMF or for an unknown page. The grid is then left without a source, and
// GridDblClick tests for it.
TDataSource* PageSource(int page) {
    if (!DMF) return nullptr;
    switch (page) {
    case ListOvu: return DMF->DsOvu;
    case ListLessons: return DMF->DsADL;
    case ListPup: return DMF->DsPup;
    case ListPupilLessons: return DMF->DsPUL;
    default: return nullptr;
    }
}

// The full name of the list's current row; empty while the list is closed or empty.
AnsiString ListName(TTableBase* list) {
    // The tests run from left to right, so a null list or a closed dataset ends the check before
    // any row is read.
    if (!list || !list->DataSet() || !list->DataSet()->Active() || list->DataSet()->IsEmpty()) return AnsiString();
    TDataSet* ds = list->DataSet();
    return FULL_NAME(ds->FieldByName("Name1"), ds->FieldByName("Name2"));
}

// The filter mark: a small funnel.
void DrawFilterMark(TBitmap* bitmap) {
    bitmap->SetSize(16, 16);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(clBtnFace);
    // The background goes first, as it would otherwise cover the funnel.
    c->FillRect(TRect(0, 0, 16, 16));
    c->Brush()->SetColor(TColor(0x00007FFF));
    c->Pen()->SetColor(TColor(0x00004080));
    c->Polygon({TPoint(1, 2), TPoint(14, 2), TPoint(9, 8), TPoint(9, 14), TPoint(6, 12), TPoint(6, 8)});
}

} // namespace

TFTheList::TFTheList(TComponent* owner) : TFCodePrint(owner, BsWin_ONE) {
    SetName(kFormName);
    SetCaption("Filter List");
    SetBorderStyle(bsSizeToolWin);
    SetHelpTopic("Q_3200-Filter.htm");
    SetClientWidth(kWidth);
    SetClientHeight(640);
    // Equal minimum and maximum widths fix the width, so the user can change only the height.
    // Width() is the outer width that results from the client width set above, so this line has to
    // come after it.
    Constraints().MinWidth = Constraints().MaxWidth = Width();
    Constraints().MinHeight = 500;
    ApplyConstraints();

    Folio1 = Place<TFolio>(this, this, "Folio1", -1, 0, 0, kWidth, 136);
    Folio1->SetAlign(alTop);
    Folio1->SetLabPosition(tpLeft);
    Folio1->SetLabWidth(160);
    TStringList pages;
    for (const char* page : {"Instructors", "Instructor's Lessons", "Pupils", "Pupil's Lessons"}) pages.Add(page);
    Folio1->SetPageNames(pages);
    const char* marks[] = {"ImgOvuFilter", "ImgADLFilter", "ImgPupFilter", "ImgPULFilter"};
    for (int page = 0; page < 4; ++page) {
        // The marks stand beside the page labels (which end at 174): visible while the page's list is filtered.
        FilterMarks[size_t(page)] = Place<TImage>(Folio1, this, marks[page], -1, 178, 8 + page * 30, 16, 16);
        DrawFilterMark(FilterMarks[size_t(page)]->Picture()->Bitmap());
        // The pupil's lessons are always those of one pupil: that page's mark shows from the start.
        FilterMarks[size_t(page)]->SetVisible(page == ListPupilLessons);
    }

    Panel2 = Place<TPanel>(this, this, "Panel2", -1, 0, 136, kWidth, 32);
    Panel2->SetAlign(alTop);
    Panel2->SetBevelOuter(bvNone);
    int left = 4;
    // Each tuple carries the address of the member to fill, so the loop sets the four button
    // pointers itself. With widths of 70 and gaps of 4 the buttons start at 4, 78, 152 and 226 and
    // end at 296, inside the 300 of the panel.
    for (auto [slot, name, caption, width] :
         {std::tuple{&bMenu, "bMenu", "Pupil", 70}, std::tuple{&bPrint, "bPrint", "Print", 70},
          std::tuple{&bAvatar, "bAvatar", "Avatar", 70}, std::tuple{&HelpTopic, "HelpTopic", "Help", 70}}) {
        // Four short captions in a row: low buttons of their own width.
        *slot = people_detail::PlaceLowButton(Panel2, this, name, caption, left, 4, width);
        left += width + 4;
    }
    bAvatar->OnClick = [this](TObject* s) { bAvatarClick(s); };
    bMenu->OnClick = [this](TObject* s) { bMenuClick(s); };
    bPrint->OnClick = [this](TObject* s) { bPrintClick(s); };
    HelpTopic->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };

    Panel1 = Place<TPanel>(this, this, "Panel1", -1, 0, 168, kWidth, 30);
    Panel1->SetAlign(alTop);
    Panel1->SetBevelOuter(bvNone);
    Locator = Place<TfcEdit>(Panel1, this, "Locator", -1, 4, 4, kWidth - 8, 22);
    Locator->SetEmptyTextLabel("Search");

    BuildFilterPanel();
    Grid = Place<TfcDbGrid>(this, this, "Grid", -1, 0, 198, kWidth, 400);
    Grid->SetAlign(alClient);
    // Whole rows are selected, and editing, adding and deleting are masked out, because the grid
    // only shows the lists.
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->SetSmallFont(true);
    // The two columns are made once here and kept. Page changes address them as 0 and 1 and give
    // them other fields and titles.
    for (int width : {143, 134}) Grid->Columns()->Add()->SetWidth(width);
    Grid->OnDblClick = [this](TObject* s) { GridDblClick(s); };
    Grid->OnMouseDown = [this](TObject* s, TMouseButton button, TShiftState shift, int x, int y) {
        GridMouseDown(s, button, shift, x, y);
    };
    Grid->OnMouseMove = [this](TObject* s, TShiftState shift, int x, int y) { GridMouseMove(s, shift, x, y); };
    Grid->OnDragOver = [this](TObject* s, TObject* source, int x, int y, TDragState state, bool& accept) {
        GridDragOver(s, source, x, y, state, accept);
    };
    Grid->SetDragCursor(crDragRecord);

    // Attached only now, since the handler uses the filter panel, the locator and the grid, which
    // must all exist by then.
    Folio1->AfterPageChange = [this](TObject*, int, int newPage) { Folio1AfterPageChange(newPage); };
    ApplyNameOrderColumn();
    // While fLoading is true a page change does not move the focus to the grid.
    fLoading = false;
}

// The grid is taken off its source before the lesson lists are closed, so it does not follow them
// while they close. Both people tables then lose their shown flag, as no page of this window
// displays them any more.
TFTheList::~TFTheList() {
    Grid->SetDataSource(nullptr);
    if (DMF) DMF->CloseLessonLists();
    if (TbOvu) TbOvu->SetViewFlags(vfShown, false);
    if (TbPup) TbPup->SetViewFlags(vfShown, false);
}

void TFTheList::AlignToScreen() {
    AlignFormToScreen(d2RightIN, d2BottomIN, this, 16);
}

// Handles two messages itself and leaves the rest to the base class. WParam holds the command or
// request; for a drag, LParam is the address of the caller's TBooking, which is used during the
// call and not kept.
void TFTheList::Dispatch(TMessage& message) {
    if (message.Msg == UM_MAINREQUEST) {
        message.Result = LRESULT(OnListCommand(int(message.WParam)));
        return;
    }
    if (message.Msg == UM_DIARYDRAG) {
        message.Result = LRESULT(OnDiaryDrag(int(message.WParam), reinterpret_cast<TBooking*>(message.LParam)));
        return;
    }
    TFCodePrint::Dispatch(message);
}

// Commands 1 and 8 ask for a value, while the others act and answer 0. An unknown command also
// gives 0, and so does command 1 when there is no instructor list.
intptr_t TFTheList::OnListCommand(int command) {
    switch (command) {
    case 1: return DMF && DMF->OvuList ? DMF->GetListOvuID() : 0;
    case 3:
        for (int page : {ListOvu, ListPup, ListLessons, ListPupilLessons}) ClearPageFilter(page);
        return 0;
    case 4:
    case 5:
    case 6:
        // The main menu's filter commands: the page, then the filter file chosen for it.
        Folio1->MovePages(command == 4 ? ListOvu : command == 5 ? ListPup : ListLessons);
        ApplyFilterClick(nullptr);
        return 0;
    case 7: ApplyNameOrderColumn(); return 0;
    case 8: return Folio1->PageNumber();
    default: return 0;
    }
}

// Request 1 answers 1 and sets the cursor by the Ctrl key. Request 2 writes the selected pupil's
// key into the booking but still answers 0, so the caller has to look at PupSID. Without a booking
// or a pupil list nothing is written.
intptr_t TFTheList::OnDiaryDrag(int request, TBooking* booking) {
    if (request == 1) {
        Grid->SetDragCursor((EventShiftState() & ssCtrl) ? crDragRecords : crDragRecord);
        return 1;
    }
    if (request == 2 && booking && DMF && DMF->PupList) booking->PupSID = DMF->GetListPupSID();
    return 0;
}

AnsiString TFTheList::FirstColumnFields(int page) {
    return page == ListOvu || page == ListPup ? TDM_Base::GetNameOrderFields() : AnsiString("LsnDate;");
}

// Runs at construction and on list command 7, so a changed name order reaches the grid without
// rebinding it. On a lesson page it sets the same date field again.
void TFTheList::ApplyNameOrderColumn() {
    const int page = Folio1->PageNumber();
    if (Grid->Columns()->Count() > 0) (*Grid->Columns())[0]->SetFieldName(FirstColumnFields(page));
}

AnsiString TFTheList::LocatorLabel(int page) {
    // The name is read at the moment of the call, so the label is a snapshot that lasts until it
    // is set again.
    if (page == ListLessons) return "All lessons of " + ListName(DMF ? DMF->OvuList : nullptr);
    if (page == ListPupilLessons) return "All lessons of " + ListName(DMF ? DMF->PupList : nullptr);
    return "Search";
}

// The pupil's lessons page is left out, because its mark is set by the constructor and by
// ClearPageFilter.
void TFTheList::ShowFilterMarks() {
    if (!DMF) return;
    FilterMarks[ListOvu]->SetVisible(DMF->IsOvuListFiltered());
    FilterMarks[ListLessons]->SetVisible(DMF->IsLessonListFiltered());
    FilterMarks[ListPup]->SetVisible(DMF->IsPupListFiltered());
}

// The page must be 0 to 3, since it indexes the marks. The mark is read back from DMF after
// clearing instead of simply being hidden, so a list that is still filtered keeps its mark.
void TFTheList::ClearPageFilter(int page) {
    if (!DMF) return;
    DMF->ClearFilter(page);
    FilterMarks[size_t(page)]->SetVisible(DMF->IsListFiltered(page));
    for (JEditEmptyText* box : PageBoxes(page)) box->SetText(AnsiString());
    // The period holds dates rather than text, so it is reset with two null dates.
    if (page == ListLessons) eLsn_Period->WPeriod(TPeriod{NullDate, NullDate});
}

void TFTheList::SetUpPage(int page) {
    // Counted before the tests, so a call that stops because no diary is open counts too.
    ++PageSetUps;
    if (!DMF || !TDM_Base::IsDiaryOpen()) return;
    // The lesson lists are details of the people lists, which live while the diary is open.
    DMF->OpenOvuList();
    DMF->OpenPupList();
    switch (page) {
    case ListOvu: ShowOvuFilter(); break;
    case ListLessons: ShowLessonFilter(); break;
    case ListPup: ShowPupFilter(); break;
    case ListPupilLessons: ShowPupilLessons(); break;
    default: break;
    }
}

// Order matters here: SetUpPage opens the lists before the grid is bound, and the grid has no
// source while its columns change, so it does not look for one page's fields in another page's
// dataset. For ListLessons the result is a first column of LsnDate titled "Date", and a second of
// LsnTime and LsnKind joined by " - " and titled "Time".
void TFTheList::Folio1AfterPageChange(int page) {
    if (page < 0 || page > 3) return;
    Folio1->SelectLab();
    // The filter panel shows the page; its links have nothing to do for a pupil's lessons.
    FLeafs1->MovePages(page);
    for (TControl* link : {static_cast<TControl*>(LFilters), static_cast<TControl*>(LSaveFilter),
                           static_cast<TControl*>(LApplyFilter), static_cast<TControl*>(LClearAll)})
        link->SetEnabled(page != ListPupilLessons);
    if (page == ListPupilLessons) {
        TStringList help;
        help.Add("/The lessons filter is set to pupil:");
        help.Add(ListName(DMF ? DMF->PupList : nullptr));
        hPupFilter->SetLines(help);
    }
    SetUpPage(page);
    // The grid rebound to the page's list with the page's columns.
    Grid->SetDataSource(nullptr);
    Grid->WLocator(nullptr);
    (*Grid->Columns())[0]->SetFieldName(FirstColumnFields(page));
    (*Grid->Columns())[0]->Title()->SetCaption(kColumns[page].title0);
    (*Grid->Columns())[1]->SetFieldName(kColumns[page].fields1);
    (*Grid->Columns())[1]->FieldsSeparator = " - ";
    (*Grid->Columns())[1]->Title()->SetCaption(kColumns[page].title1);
    Grid->SetDataSource(PageSource(page));
    (*Grid->Columns())[0]->SetWidth(143);
    (*Grid->Columns())[1]->SetWidth(134);
    const bool people = page == ListOvu || page == ListPup;
    // Only the people pages get the locator back. On the lesson pages it has no caret and just
    // shows whose lessons are listed.
    if (people) Grid->WLocator(Locator);
    Locator->SetText(AnsiString());
    Locator->WCaret(people ? cCaret : cNoCaret);
    Locator->SetEmptyTextLabel(LocatorLabel(page));
    // CanFocus is asked because ShowTheList changes the page of a new window before showing it.
    if (!fLoading && Grid->CanFocus()) Grid->SetFocus();
    // Changes made by other computers refresh the people table the page shows at once.
    if (TbOvu) TbOvu->SetViewFlags(vfShown, page == ListOvu);
    // On the lesson pages both tables end up without the shown flag.
    if (TbPup) TbPup->SetViewFlags(vfShown, page == ListPup);
    if (page == ListPup && DMF) DMF->SyncPupilAllocationFilter();
    bMenu->SetCaption(people ? (page == ListOvu ? "OVU" : "Pupil") : (page == ListLessons ? "OVU" : "Pupil"));
}

void TFTheList::GridDblClick(TObject*) {
    TDataSource* source = PageSource(Folio1->PageNumber());
    TDataSet* row = source ? source->DataSet() : nullptr;
    // TbOvu is tested once for all pages, although the pupils page does not use it.
    if (!row || !row->Active() || row->IsEmpty() || !TbOvu) return;
    TMiniDiary* diary = DM ? DM->Diary : nullptr;
    switch (Folio1->PageNumber()) {
    case ListOvu: TbOvu->SelectInstructor(row->FieldByName("OvuID")->AsInteger()); break;
    case ListLessons:
        TbOvu->SelectInstructor(row->FieldByName("OvuID")->AsInteger());
        if (TbLsn) TbLsn->LocateSID(row->FieldByName("SID")->AsString());
        if (diary) {
            diary->ResetDate(row->FieldByName("LsnDate")->AsDateTime());
            diary->SetTime(THMTime(row->FieldByName("LsnTime")->AsInteger()));
        }
        break;
    case ListPup: PeopleNeighbour().ShowPupilProfile(row->FieldByName("SID")->AsString(), 0); break;
    case ListPupilLessons: {
        // Date and time are copied out first, so the jump does not depend on where the list's row
        // stands after RestoreMissingLesson has written a lesson.
        const TDateTime date = row->FieldByName("LsnDate")->AsDateTime();
        const int time = row->FieldByName("LsnTime")->AsInteger();
        TbOvu->SelectInstructor(row->FieldByName("LsnOvuID")->AsInteger());
        // A missing lesson that cannot be written back leaves the diary where it was.
        if (!RestoreMissingLesson()) return;
        if (diary) {
            diary->ResetDate(date);
            diary->SetTime(THMTime(time));
        }
        break;
    }
    default: break;
    }
}

bool TFTheList::RestoreMissingLesson() {
    TDataSet* row = DMF && DMF->PupilLessonList ? DMF->PupilLessonList->DataSet() : nullptr;
    if (!row || !TbLsn || !row->Active() || row->IsEmpty()) return false;
    const AnsiString key = row->FieldByName("LsnSID")->AsString();
    // A lesson that still exists ends the work here, with no rights asked and nothing written, and
    // TbLsn is left standing on it.
    if (TbLsn->LocateSID(key)) return true;
    // The pupil row keeps a copy of its lesson: the lesson is written again from it, with the user's
    // rights checked and the table layer's message shown when the append or the post fails.
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    if (!TbLsn->AppendNew(false)) return false;
    try {
        TbLsn->OvuID->SetAsInteger(row->FieldByName("LsnOvuID")->AsInteger());
        // The new lesson takes the key of the lost one instead of a fresh one, so the pupil's row
        // refers to it again.
        TbLsn->SIDField->SetAsString(key);
        TbLsn->LsnDate->SetAsDateTime(row->FieldByName("LsnDate")->AsDateTime());
        TbLsn->LsnTime->SetAsInteger(row->FieldByName("LsnTime")->AsInteger());
        TbLsn->Dura->SetAsInteger(row->FieldByName("LsnDura")->AsInteger());
    } catch (const std::exception& e) {
        // Cancel drops the half-filled record, so the table does not stay in insert state.
        TbLsn->DataSet()->Cancel();
        ErrorMsg(AnsiString(e.what()));
        return false;
    }
    if (!TbLsn->Post(false)) {
        TbLsn->DataSet()->Cancel();
        return false;
    }
    // Locating the key again confirms that the lesson was written and puts the table on it.
    return TbLsn->LocateSID(key);
}

// Only a row of the pupils page can be dragged, with the left button held. No drag starts while
// another one runs, while the diary is dropping or while it is in series booking mode.
void TFTheList::GridMouseMove(TObject*, TShiftState shift, int, int) {
    if (Folio1->PageNumber() != ListPup || !(shift & ssLeft) || Grid->Dragging()) return;
    TMiniDiary* diary = DM ? DM->Diary : nullptr;
    if (diary && (diary->Dropping || diary->RSeriesBookingMode())) return;
    Grid->SetDragCursor(crDragRecord);
    // With false the drag begins only after the mouse has moved 3 pixels, so clicks and double
    // clicks keep working.
    Grid->BeginDrag(false, 3);
}

// Accepts only the grid's own drag and shows the hint cursor while it is over the list.
// OnDiaryDrag picks the record cursor again once the drag is over the diary.
void TFTheList::GridDragOver(TObject*, TObject* source, int, int, TDragState, bool& accept) {
    accept = source == Grid;
    Grid->SetDragCursor(accept ? crDragHint : crDragRecord);
}

void TFTheList::bAvatarClick(TObject*) {
    if (!DMF) return;
    intptr_t answer = 0;
    if (Folio1->PageNumber() == ListOvu || Folio1->PageNumber() == ListLessons) {
        if (!DMF->OvuList) return;
        answer = MainRequest(40, DMF->GetListOvuID());
    } else {
        if (!DMF->PupList || !TbPup) return;
        TLesson lesson;
        TbPup->GetAvatarText(DMF->GetListPupSID(), lesson);
        // The address of a local object is passed, which lives only to the end of this block, so
        // the receiver must finish with it before MainRequest returns.
        answer = MainRequest(50, intptr_t(&lesson));
    }
    // A card that was open already is refreshed and flashes twice.
    if (answer == 0) return;
    // Pages below ListPup are the instructor pages and take the instructor's card, the other two
    // the pupil's. CardVisible is asked first, so a hidden card does not flash.
    if (TCustomForm* card = PeopleNeighbour().CardVisible(Folio1->PageNumber() < ListPup ? 0 : 1)
                                ? dynamic_cast<TCustomForm*>(Application->MainForm()->FindComponent(
                                      Folio1->PageNumber() < ListPup ? "FAvatarOvu" : "FAvatarPup"))
                                : nullptr) {
        FlashForm(card);
        // Blocks the thread for a tenth of a second so that the two flashes can be told apart.
        Sleep(100);
        FlashForm(card);
    }
}

// Searches the main form's components by name, so a window made with another owner would not be
// found.
TFTheList* FindTheList() {
    TCustomForm* main = Application->MainForm();
    return main ? dynamic_cast<TFTheList*>(main->FindComponent(kFormName)) : nullptr;
}

TFTheList* ShowTheList(int page) {
    TCustomForm* main = Application->MainForm();
    if (!main) return nullptr;
    TFTheList* list = FindTheList();
    const bool made = list == nullptr;
    // The main form becomes the owner and frees the window with itself.
    if (made) list = new TFTheList(main);
    // A new window may already stand on the wanted page. MovePages would then see no change and
    // the page would get no list, so the handler is called directly.
    if (made && list->Folio1->PageNumber() == page)
        list->Folio1AfterPageChange(page);
    else
        list->Folio1->MovePages(page);
    list->Folio1->SelectLab();
    list->ShowFilterMarks();
    list->Show();
    return list;
}
