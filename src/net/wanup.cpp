/*
 * Builds and runs the modal window where the user receives, applies, sends, moves and deletes
 * diary update files. Six pages share one list box, one memo and one status line; the list's Tag
 * holds the page, and its rows come from WAN's view of that page's folder. Network and apply
 * commands run between BeginBusy and EndBusy, and cancelling raises a flag on the mail objects. An
 * action given to the constructor runs once after the window shows. The view is attached before
 * the first page is filled and detached in the destructor.
 */
#include "net/wanup.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "net/dm_wan.h"
#include "net/diary_changes.h"
#include "net/net_pochta.h"
#include "net/remotenetconfig.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/db.h"
#include "platform/rtl/files.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"
#include "shell/dm_seam.h"
#include "shell/export_seam.h"

namespace {

constexpr const char* kFormName = "FWanup";
// The tag of controls not tied to one page; the command and info buttons carry their page number,
// 0 to 5.
constexpr int kAll = -1;
constexpr int kMemoHeight = 239;
// Posted to itself once the window shows: runs the pending action.
constexpr unsigned WM_WANUP_ACTION = WM_USER + 0x158;

// The leading blanks indent the sub-boxes under Inbox and Outbox; UpdateStatusPanel trims them
// off.
const char* const kPageNames[6] = {"Inbox", "    Processed", "    Pending", "Outbox", "    Processed", "    Pending"};
const char* const kInfoTexts[6] = {
    "Inbox page is receiving updates from another computer. The diary is not updated until Update Diary is clicked.",
    "You can consider Pending Box as e-mail drafts. It is designed to explore or debug an update. Pending Box also "
    "can be used for temporary storage if network is overloaded.",
    "After diary is updated, the files are automatically moved to Processed Inbox. This function can be disabled in "
    "Remote Network Configuration Page.",
    "Data updates are automatically inserted into Outbox after any changes to the diary.",
    "When data updates are successfully sent to corresponding computers, they are automatically moved into Processed "
    "Outbox. This function can be disabled in Remote Network Configuration Page.",
    "After diary is updated, the files are automatically moved to Processed Inbox. This function can be disabled in "
    "Remote Network Configuration Page.",
};
// clang-format off
const char* const kNotAllProcessed =
    "Not all updates are processed.\rIf the Inbox is not empty then probably your configuration does not allow deletion.";
// clang-format on

template <class T>
T* Put(TWinControl* parent, TComponent* owner, const char* name, int tag, int left, int top, int width, int height) {
    // The owner frees the control, so the pointer returned must not be deleted by the caller.
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    c->SetTag(tag);
    return c;
}

// The main form when there is one, else the application object, which may itself be null.
// FindWanup searches under the same owner.
TComponent* WindowOwner() {
    if (Application && Application->MainForm()) return Application->MainForm();
    return Application;
}

TMenuItem* AddMenuItem(TPopupMenu* menu, const char* name, const AnsiString& caption, TShortCut key,
                       std::function<void()> run) {
    // The item belongs to the menu's owner, the window, and is freed with it.
    auto* item = new TMenuItem(menu->Owner());
    item->SetName(name);
    item->SetCaption(caption);
    item->SetShortCut(key);
    item->OnClick = [run](TObject*) { run(); };
    menu->Items()->Add(item);
    return item;
}

// Moves the file, replacing one of that name, copying across file systems when a rename cannot.
bool MoveReplacing(const AnsiString& source, const AnsiString& target) {
    if (FileExists(target) && !DeleteFile(target)) return false;
    if (RenameFile(source, target)) return true;
    if (!CopyFile(source, target, false)) return false;
    // False at this point means that the copy is in place but the source could not be removed.
    return DeleteFile(source);
}

} // namespace

// A page outside 0 to 5 falls back to the Inbox, so fStartPage can be used as an index without a
// further check.
TFWanup::TFWanup(TComponent* owner, int page, int action)
    : TFBasePrint(owner, 3), fStartPage(page < 0 || page > 5 ? 0 : page), fAction(action) {
    SetName(kFormName);
    SetHelpTopic("Q_8014-receive_send_to_remote_computer.htm");
    SetClientWidth(1010);
    // The pages, Exit below them and the status bar below Exit.
    SetClientHeight(580);
    Constraints().MinWidth = 1010;
    Constraints().MinHeight = 563;
    Head1 = MakeHeadBar(this, "Remote computer synchronisation");
    RaiseToolButtons();
    if (auto* help = dynamic_cast<TControl*>(FindComponent("HelpTopic")))
        help->SetHint("Click here to learn how to receive from and send data to a remote computer");

    // Tells the rest of the program that this window is open; the destructor takes it back.
    DmNeighbour().UpdatesWindowOpen = true;
    RegisterDiaryTables();

    // The first panel shows Online or Offline, the second the file count of the current page.
    SBar = new TStatusBar(this);
    SBar->SetName("SBar");
    SBar->SetParent(this);
    SBar->SetAlign(alBottom);
    SBar->AddPanel()->SetWidth(90);
    SBar->AddPanel()->SetWidth(400);
    SBar->Panels(0)->SetText("Offline");

    Folio1 = Put<TFolio>(this, this, "Folio1", kAll, 8, 44, 994, 474);
    Folio1->SetAnchors(akLeft | akTop | akRight | akBottom);
    Folio1->SetLabPosition(tpLeft);
    // The titles leave room between them and the lists for the Inbox pages' counts.
    Folio1->SetLabWidth(120);
    Folio1->SetLabHeight(30);
    Folio1->SetAllowPagesPopup(false);
    TStringList names;
    for (const char* n : kPageNames) names.Add(n);
    Folio1->SetPageNames(names);

    // The command buttons of each page, and its info button.
    auto button = [this](const char* name, const AnsiString& caption, int page, int left) {
        // The buttons stand in slots 104 apart (180, 284, 388, 492), which leaves 7 between two
        // buttons of width 97.
        auto* b = Put<TfcButton>(Folio1, this, name, page, left, 10, 97, 33);
        // The longer captions fit the theme's fixed button in a slightly smaller letter.
        b->SetUseLocalFont(true);
        b->Font()->SetSize(8);
        b->SetCaption(caption);
        return b;
    };
    BtnReceive = button("BtnReceive", "&Receive", 0, 180);
    BtnReceive->OnClick = [this](TObject*) { ReceiveClick(); };
    BtnUpdateDiary = button("BtnUpdateDiary", "&Update Diary", 0, 284);
    BtnUpdateDiary->OnClick = [this](TObject*) { UpdateDiaryClick(); };
    BtnReceiveAndUpdate = button("BtnReceiveAndUpdate", "Recei&ve and Update", 0, 388);
    BtnReceiveAndUpdate->OnClick = [this](TObject*) { ReceiveAndUpdateClick(); };
    BtnReceiveAndUpdate->Font()->SetSize(7);
    BtnSendAll = button("BtnSendAll", "&Send All", 3, 180);
    BtnSendAll->OnClick = [this](TObject*) { SendAllClick(); };
    // Indexed by the page the button stands on: Inbox moves to its Pending box (2) and Outbox to
    // its own (5), while the Processed and Pending boxes move back to their Inbox (0) or Outbox
    // (3).
    const int moveTarget[6] = {2, 0, 0, 5, 3, 3};
    for (int p = 0; p < 6; ++p) {
        const int target = moveTarget[p];
        const AnsiString caption = target == 0   ? "&Move to Inbox"
                                   : target == 3 ? "&Move to Outbox"
                                                 : "&Move to Pending";
        // The first free slot: the Inbox has three commands before it, the Outbox one and the
        // other pages none.
        const int left = p == 0 ? 492 : p == 3 ? 284 : 180;
        BtnMove[std::size_t(p)] = button(("BtnMove" + IntToStr(p)).c_str(), caption, p, left);
        BtnMove[std::size_t(p)]->SetHelpContext(target);
        // The target is captured by value because the loop variable is gone when the button is
        // clicked.
        BtnMove[std::size_t(p)]->OnClick = [this, target](TObject*) { MoveClick(target); };
        auto* info = Put<TButton>(Folio1, this, ("BtnInfo" + IntToStr(p)).c_str(), p, 950, 14, 26, 26);
        info->SetCaption("?");
        info->OnClick = [this, p](TObject*) { InfoClick(p); };
        BtnInfo[std::size_t(p)] = info;
    }

    // The count labels beside the titles of the three Inbox pages, before the lists.
    const auto countLabel = [this](int page, const char* name) {
        // Whatever the width of the titles, the label ends at 176: it starts at r.Right + 4 and is
        // 172 - r.Right wide. That is 4 short of the file list, which begins at 180.
        const TRect r = Folio1->GetLabRect(page);
        auto* label = Put<TLabel>(Folio1, this, name, kAll, r.Right + 4, r.Top + 8, 172 - r.Right, 16);
        label->SetTransparent(true);
        label->SetCaption("0");
        return label;
    };
    CountLab0 = countLabel(0, "CountLab0");
    CountLab1 = countLabel(1, "CountLab1");
    CountLab2 = countLabel(2, "CountLab2");
    CloseWhenFinish = Put<TfcCheck>(Folio1, this, "CloseWhenFinish", kAll, 8, 420, 140, 20);
    CloseWhenFinish->SetCaption("Close when finish");

    // The file list over the memo, and the lock table beside them.
    ListPanel = Put<TPanel>(Folio1, this, "ListPanel", kAll, 180, 52, 540, 414);
    ListPanel->SetBevelOuter(bvNone);
    ListPanel->SetAnchors(akLeft | akTop | akRight | akBottom);
    MO = new TMemo(this);
    MO->SetName("MO");
    MO->SetParent(ListPanel);
    MO->SetAlign(alBottom);
    MO->SetHeight(kMemoHeight);
    MO->SetReadOnly(true);
    MO->SetScrollBars(ssBoth);
    MO->Font()->SetName("Courier New");
    Splitter1 = new TSplitter(this);
    Splitter1->SetName("Splitter1");
    Splitter1->SetParent(ListPanel);
    Splitter1->SetAlign(alBottom);
    Splitter1->SetHeight(4);
    Splitter1->SetMinSize(40);
    LB = new TListBox(this);
    LB->SetName("LB");
    LB->SetParent(ListPanel);
    LB->SetAlign(alClient);
    // A virtual list box stores no strings: the view sets its count and OnData supplies the text
    // of the rows it draws.
    LB->SetStyle(lbVirtual);
    LB->SetMultiSelect(true);
    LB->Font()->SetName("Courier New");
    // The Tag and not the folio's page picks the folder, since the view sets the count by the Tag
    // as well.
    LB->OnData = [this](TWinControl*, int index, AnsiString& data) {
        if (WAN && WAN->View()) data = WAN->View()->GetFileName(LB->Tag(), index);
    };
    LB->OnClick = [this](TObject*) { ShowInMemo(); };
    LB->OnDblClick = [this](TObject*) { ViewClick(); };
    LB->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight) ListRightClick(x, y);
    };

    DsLocks = new TDataSource(this);
    DsLocks->SetName("DsLocks");
    GridLocks = Put<TfcDbGrid>(Folio1, this, "GridLocks", kAll, 728, 52, 256, 414);
    GridLocks->SetAnchors(akTop | akRight | akBottom);
    // The first column is told apart by the S its field name begins with: SID gets 130, Host gets
    // 90.
    const std::pair<const char*, const char*> lockColumns[] = {{"SID", "Locked Records"}, {"Host", "Host"}};
    for (const auto& [field, title] : lockColumns) {
        TGdbColumn* column = GridLocks->Columns()->Add();
        column->SetFieldName(field);
        column->Title()->SetCaption(title);
        column->SetWidth(field[0] == 'S' ? 130 : 90);
    }
    GridLocks->SetDataSource(DsLocks);

    // The commands below the pages.
    BtnExit = Put<TfcButton>(this, this, "BtnExit", kAll, 902, 524, 100, 27);
    BtnExit->SetAnchors(akRight | akBottom);
    BtnExit->SetCaption("E&xit");
    BtnExit->OnClick = [this](TObject* s) { ExitClick(s); };
    SettingsMenu = new TPopupMenu(this);
    SettingsMenu->SetName("SettingsMenu");
    AddMenuItem(SettingsMenu, "SwitchboardAccount1", "Switchboard Account", 0, [this] { SwitchboardAccountClick(); });
    AddMenuItem(SettingsMenu, "RemoteNetConfig1", "Remote Network Configuration", 0, [] { EditRemoteNetConfig(); });
    TMenuItem* verbose =
        AddMenuItem(SettingsMenu, "VerboseStatus1", "Verbose Status", 0, [this] { VerboseStatusClick(); });
    // Read each time the menu opens, so the check mark follows the stored setting and no copy of
    // it is kept here.
    SettingsMenu->OnPopup = [verbose](TObject*) { verbose->SetChecked(GetAPLO(VerboseStatus)); };
    EditMenu = new TPopupMenu(this);
    EditMenu->SetName("EditMenu");
    AddMenuItem(EditMenu, "Refresh1", "&Refresh", ShortCut(VK_F5, 0), [this] { RefreshClick(); });
    AddMenuItem(EditMenu, "View1", "&View", 0, [this] { ViewClick(); });
    AddMenuItem(EditMenu, "SelectAll1", "Select &All", ShortCut('A', ssCtrl), [this] { SelectAllClick(); });
    AddMenuItem(EditMenu, "Delete1", "&Delete", ShortCut(VK_DELETE, ssCtrl), [this] { DeleteClick(); });
    AddMenuItem(EditMenu, "Explorer1", "E&xplorer", 0, [this] { ExplorerClick(); });
    LinkSettings = Put<TfcLink>(this, this, "LinkSettings", kAll, 16, 528, 80, 20);
    LinkSettings->SetAnchors(akLeft | akBottom);
    LinkSettings->SetCaption("Settings");
    LinkSettings->OnClick = [this](TObject*) { Popup(SettingsMenu, LinkSettings); };
    LinkEdit = Put<TfcLink>(this, this, "LinkEdit", kAll, 110, 528, 80, 20);
    LinkEdit->SetAnchors(akLeft | akBottom);
    LinkEdit->SetCaption("Edit");
    LinkEdit->OnClick = [this](TObject*) { Popup(EditMenu, LinkEdit); };

    // With the preview the window sees a key before the focused control does, so its keys also
    // work while the list or the memo has the focus.
    SetKeyPreview(true);
    // The window's own keys first; the others (Esc closes the window, the help key) as every window has them.
    OnKeyDown = [this, chained = OnKeyDown](TObject* sender, Word& key, TShiftState shift) {
        WanupKeyDown(key, shift);
        if (key != 0 && chained) chained(sender, key, shift);
    };
    OnCloseQuery = [this](TObject* s, bool& canClose) { AskCloseQuery(s, canClose); };

    // Must come after the list and the status bar are made, because the change handler already
    // fires while the view adds its folders, and before PageChanged, which asks the view for the
    // start page.
    if (WAN) WAN->AttachView(LB, [this](TObject*) { UpdateStatusPanel(); }, this);
    // A page cannot be changed during an operation, so the list goes on showing the folder the
    // command was started on.
    Folio1->BeforePageChange = [this](TObject*, int, int, bool& allow) {
        if (IsBusyHint()) allow = false;
    };
    Folio1->AfterPageChange = [this](TObject*, int, int newPage) { PageChanged(newPage); };
    Folio1->SetPageNumber(fStartPage);
    // Page 0 is the container's page already: its controls are sorted out here either way.
    Folio1->DoControlOnPage();
    // Called directly so that the list's Tag and rows are set for the start page even when the
    // folio reports no change of page.
    PageChanged(fStartPage);
    ClearCounts("0");
    // Kept under the window's name with the same keys the destructor writes. The stored memo
    // height replaces the designed one.
    if (Lif) {
        CloseWhenFinish->SetSelected(Lif->rBool(Name(), "close", false));
        MO->SetHeight(Lif->rInt(Name(), "MO", kMemoHeight));
    }
    // Comes after the memo height is restored, so that a stored height too large for the panel is
    // cut back.
    Resize();
    SetCaption(Format("Diary Data Updates - Switchboard Mode %d - Diary name: %s",
                      {int(Switchboard.Mode), SESN ? SESN->GetDiaryName() : AnsiString()}));
    if (WAN) DsLocks->SetDataSet(WAN->TbWan());
    // Binding the table sizes the columns by their fields (the key's 29 characters take the whole grid):
    // the designed widths are given again so that both columns show.
    (*GridLocks->Columns())[0]->SetWidth(130);
    (*GridLocks->Columns())[1]->SetWidth(90);
}

TFWanup::~TFWanup() {
    if (Lif) {
        Lif->wBool(Name(), "close", CloseWhenFinish->Selected());
        Lif->wInt(Name(), "MO", MO->Height());
    }
    // The lock table is WAN's and not this window's, so the grid lets go of it before the controls
    // are destroyed.
    DsLocks->SetDataSet(nullptr);
    // The row callback reads WAN's view, so it is removed before the view is detached; a late
    // repaint then asks for nothing.
    LB->OnData = nullptr;
    if (WAN) WAN->DetachView();
    // Applied lessons are logged under today's date with " (data transmission)": that is the log shown.
    const AnsiString log = FormatDateTime("yyyy-mm-dd", Date()) + " (data transmission)";
    // fApplied sums every apply of this window, retries included; the log opens when the sum is
    // not zero, the setting asks for it and the file exists.
    if (fApplied != 0 && GetAPLO(ShowDiaryChanges) && DM && FileExists(DM->GetChangesLogName(log)))
        ShowDiaryChangesWindow(log);
    DmNeighbour().UpdatesWindowOpen = false;
}

// ---------------------------------------------------------------------------------------------- pages

int TFWanup::CurrentPage() const {
    return Folio1->PageNumber();
}

AnsiString TFWanup::PageName(int page) {
    return page >= 0 && page < 6 ? AnsiString(kPageNames[page]) : AnsiString();
}

// Empty when there is no view or no such page. Otherwise the folder ends with a separator, and
// callers append a file name directly.
AnsiString TFWanup::PageFolder(int page) const {
    return WAN && WAN->View() && page >= 0 && page < WAN->View()->Count() ? WAN->View()->Strings(page)
                                                                          : AnsiString();
}

void TFWanup::ShowPage(int page) {
    Folio1->SetPageNumber(page);
}

void TFWanup::PageChanged(int newPage) {
    MO->Lines()->Clear();
    // The Tag must be set before ShowFolder, which compares it with the folder number to decide
    // whether the box gets the count.
    LB->SetTag(newPage);
    if (WAN && WAN->View()) WAN->View()->ShowFolder(newPage);
    // Two folders can hold the same number of files, and then the count does not change. The
    // repaint makes the box ask for the new names all the same.
    LB->Invalidate();
    UpdateStatusPanel();
}

int TFWanup::ListedCount() const {
    return LB->Count();
}

void TFWanup::UpdateStatusPanel() {
    // The current page and its count, after every rescan.
    const int page = LB->Tag();
    const AnsiString name = Trim(PageName(page));
    // Page 0 with 4 files reads "Number of files in Inbox: 4", page 1 "Number of files in
    // Processed box: 4".
    SBar->Panels(1)->SetText(Format("Number of files in %s%s %d",
                                    {name, AnsiString(page == 0 || page == 3 ? ":" : " box:"), ListedCount()}));
}

void TFWanup::Resize() {
    TFBasePrint::Resize();
    // The window can be resized before the constructor has made these three controls.
    if (!ListPanel || !MO || !Splitter1) return;
    // The list keeps at least the splitter's minimum height: the memo gives way.
    const int listHeight = ListPanel->ClientHeight() - MO->Height() - Splitter1->Height();
    // With a panel of 414, a memo of 400 and a splitter of 4, the list would get 10; as 10 is
    // below the minimum of 40, the memo is set to 370.
    if (listHeight < Splitter1->MinSize())
        MO->SetHeight(std::max(0, ListPanel->ClientHeight() - Splitter1->Height() - Splitter1->MinSize()));
}

void TFWanup::ClearCounts(const AnsiString& text) {
    for (TLabel* label : {CountLab0, CountLab1, CountLab2}) label->SetCaption(text);
}

// Rows not selected are left untouched.
void TFWanup::ClearSelection() {
    for (int i = 0; i < LB->Count(); ++i)
        if (LB->Selected(i)) LB->SetSelected(i, false);
}

// ---------------------------------------------------------------------------------------------- busy state

bool TFWanup::BeginBusy(const AnsiString& caption) {
    // When the base class refuses, nothing has been changed here, and the caller must return
    // without calling EndBusy.
    if (!TFBasePrint::BeginBusy(caption)) return false;
    // For the length of the operation the same button offers Cancel; EndBusy gives it its caption
    // back.
    BtnExit->SetCaption("Cancel");
    SBar->Panels(0)->SetText("Online");
    return true;
}

void TFWanup::EndBusy() {
    TFBasePrint::EndBusy();
    SBar->Panels(0)->SetText("Offline");
    BtnExit->SetCaption("E&xit");
    // The operation may have changed the files of the shown page, so the count is written anew.
    UpdateStatusPanel();
}

// Interrupts nothing by itself: it raises the cancel flag on whichever of the two mail objects
// exists, and the caller still waits for the operation to return.
void TFWanup::CancelBusy() {
    if (!WAN) return;
    if (WAN->POCHTA) WAN->POCHTA->FCancel = true;
    if (WAN->POCHTA2) WAN->POCHTA2->FCancel = true;
}

void TFWanup::AskCloseQuery(TObject* sender, bool& canClose) {
    // The base class decides first. The test for a busy session can then turn a yes into a no, but
    // not the other way round.
    FormCloseQuery(sender, canClose);
    if (canClose && WAN && WAN->SessionBusy()) {
        if (HW) HW->ShowHint("Operation in progress, please wait", hsError, 0, false, false);
        canClose = false;
    }
}

// ---------------------------------------------------------------------------------------------- actions

void TFWanup::CloseWhenDone(int listedBefore) {
    // Closes when the option is ticked and the command emptied a list that had files: 5 before and
    // 0 now closes the window, 0 before and 0 now leaves it open.
    if (CloseWhenFinish->Selected() && ListedCount() == 0 && listedBefore != 0) SetModalResult(mrOk);
}

// Receives into the Inbox without applying anything. The other network commands follow the same
// frame: refuse while busy, enter the busy state, clear the counts, memo and selection, run, leave
// the busy state.
void TFWanup::ReceiveClick() {
    if (IsBusyHint() || !WAN) return;
    if (!BeginBusy("Receiving Updates")) return;
    ClearCounts("0");
    MO->Lines()->Clear();
    ClearSelection();
    // The labels are handed over in page order, Inbox, Processed and Pending, so that WAN can
    // write to them during the transfer.
    TLabel* labels[3] = {CountLab0, CountLab1, CountLab2};
    WAN->ReceiveUpdates(labels);
    EndBusy();
}

// Applies the Inbox and offers another try as long as locked records stand in the way. Each try is
// a complete busy cycle, so the questions are asked after the busy state has ended.
void TFWanup::UpdateDiaryClick() {
    if (IsBusyHint() || !WAN) return;
    const int before = ListedCount();
    for (;;) {
        if (!BeginBusy("Updating Diary")) return;
        ClearCounts(AnsiString());
        MO->Lines()->Clear();
        ClearSelection();
        // Added up and not overwritten, because a retry that applies nothing must not hide what an
        // earlier try applied.
        fApplied += WAN->ApplyInbox();
        EndBusy();
        // An empty list is the sole sign of success, and the only way to CloseWhenDone below.
        if (ListedCount() == 0) break;
        // Files left over because of locks are worth another try; when there were none, the user
        // is just told that files remain.
        if (WAN->LockFailures() > 0) {
            if (WarningYN(Format("The diary update is not completed.\r%d record(s) were locked by another "
                                 "user.\rWould you like to try again?",
                                 {WAN->LockFailures()})))
                continue;
            return;
        }
        Inform(kNotAllProcessed);
        return;
    }
    // The count was taken before the first try, so any number of retries counts as one command.
    CloseWhenDone(before);
}

void TFWanup::ReceiveAndUpdateClick() {
    if (IsBusyHint() || !WAN) return;
    const int before = ListedCount();
    if (!BeginBusy("Receive and Update")) return;
    ClearCounts("0");
    MO->Lines()->Clear();
    ClearSelection();
    TLabel* labels[3] = {CountLab0, CountLab1, CountLab2};
    // Applying is skipped when the receive reports failure.
    if (WAN->ReceiveUpdates(labels)) fApplied += WAN->ApplyInbox();
    EndBusy();
    if (CloseWhenFinish->Selected() && ListedCount() == 0 && before != 0) {
        SetModalResult(mrOk);
        return;
    }
    if (ListedCount() == 0) return;
    if (WAN->LockFailures() == 0) {
        Inform(kNotAllProcessed);
        return;
    }
    // A retry goes to UpdateDiaryClick, which repeats just the applying and has its own loop for
    // further tries; nothing is received a second time.
    if (WarningYN(Format("The diary update is not completed.\r%d record(s) were locked by another user.\rWould you "
                         "like to try again?",
                         {WAN->LockFailures()})))
        UpdateDiaryClick();
}

// Sends the Outbox in the same frame as ReceiveClick. The list is counted before and after, so
// that the window can close itself once the Outbox is empty.
void TFWanup::SendAllClick() {
    if (IsBusyHint() || !WAN) return;
    const int before = ListedCount();
    if (!BeginBusy("Sending Updates")) return;
    ClearCounts(AnsiString());
    MO->Lines()->Clear();
    ClearSelection();
    WAN->SendOutbox();
    EndBusy();
    CloseWhenDone(before);
}

// Carries out the action the window was opened with. On the Inbox page 1 receives and 2 to 4
// receive and update; on the Outbox page 2 to 4 send and 1 does nothing. On both, 3 and 4 also ask
// the window to close, and 4 adds a message. Other pages have no action.
void TFWanup::RunPendingAction() {
    const int action = fAction;
    if (action == 0) return;
    // Cleared before anything runs: Activate and the posted message both lead here, and the second
    // must find nothing to do, even if it arrives while the first is still at work.
    fAction = 0;
    const int page = fStartPage;
    if (page == 0) {
        if (action == 1) ReceiveClick();
        if (action >= 2 && action <= 4) ReceiveAndUpdateClick();
        // Posted and not called directly, so the close goes through the message queue and the
        // usual close query.
        if (action == 3 || action == 4) PostMessage(Handle(), WM_CLOSE, 0, 0);
        if (action == 4)
            Inform("The connection to driving school has been established. Your diary is synchronised and ready to "
                   "receive and send diary updates.");
    } else if (page == 3) {
        if (action >= 2 && action <= 4) SendAllClick();
        if (action == 3 || action == 4) PostMessage(Handle(), WM_CLOSE, 0, 0);
        if (action == 4)
            Inform("The connection to driving instructor diary has been established. The diary is synchronised and "
                   "ready to receive and send diary updates.");
    }
}

void TFWanup::Activate() {
    TFBasePrint::Activate();
    RunPendingAction();
}

void TFWanup::Dispatch(TMessage& m) {
    // The window's own message is consumed here; all others go on to the base class.
    if (m.Msg == WM_WANUP_ACTION) {
        RunPendingAction();
        return;
    }
    TFBasePrint::Dispatch(m);
}

void TFWanup::DoShow() {
    TFBasePrint::DoShow();
    // Activation is not reported everywhere (an offscreen run has none): the action also starts from the
    // queue once the window shows.
    if (!fActionPosted && fAction != 0) {
        // Keeps a second show of the window from posting the message again.
        fActionPosted = true;
        PostMessage(Handle(), WM_WANUP_ACTION, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------- files

void TFWanup::MoveClick(int targetPage) {
    if (IsBusyHint() || !WAN || !WAN->View()) return;
    ClearCounts(AnsiString());
    if (LB->SelCount() == 0) return;
    TAutoBusy cursor;
    const int page = CurrentPage();
    const AnsiString target = PageFolder(targetPage);
    // The target folder is made first, as it may not exist yet.
    ForceDirectory(target);
    // The names are collected before any file moves, while the row numbers still match the view's
    // list.
    std::vector<AnsiString> names;
    for (int i = 0; i < LB->Count(); ++i)
        if (LB->Selected(i)) names.push_back(WAN->View()->GetFileName(page, i));
    // A file that cannot be moved is reported by name and the others are still moved.
    for (const AnsiString& name : names)
        if (!MoveReplacing(PageFolder(page) + name, target + name))
            WnStat_Error(FmtECode("SYN-010", SysErrorMessage(GetLastError()) + " " + name));
    WAN->View()->Invalidate(page);
    MO->Lines()->Clear();
    // The target is rescanned when it is next shown.
    WAN->View()->Invalidate(targetPage);
    WAN->View()->ShowFolder(page);
    UpdateStatusPanel();
}

void TFWanup::DeleteClick() {
    if (IsBusyHint() || !WAN || !WAN->View()) return;
    if (LB->SelCount() == 0) return;
    if (!Ask("Delete selected item?")) return;
    TAutoBusy cursor;
    MO->Lines()->Clear();
    const int page = CurrentPage();
    // As in MoveClick, the names are taken before the first deletion, so that row numbers and
    // files still match.
    std::vector<AnsiString> names;
    for (int i = 0; i < LB->Count(); ++i)
        if (LB->Selected(i)) names.push_back(WAN->View()->GetFileName(page, i));
    // A file that cannot be deleted is reported and the loop goes on; an exception ends the loop
    // but not the method.
    try {
        for (const AnsiString& name : names)
            if (!DeleteFile(PageFolder(page) + name))
                WnStat_Error(FmtECode("SYN-001", SysErrorMessage(GetLastError()) + " " + name));
    } catch (const std::exception& e) {
        WnStat_Error(FmtECode("SYN-002", AnsiString(e.what())));
    }
    // Done after a failure too, so the list shows what is really left in the folder.
    WAN->View()->Invalidate(page);
    // Selection goes by row number, and after the rescan the same rows may stand for other files.
    ClearSelection();
    UpdateStatusPanel();
}

void TFWanup::SelectAllClick() {
    if (IsBusyHint()) return;
    for (int i = 0; i < LB->Count(); ++i) LB->SetSelected(i, true);
}

void TFWanup::RefreshClick() {
    if (IsBusyHint() || !WAN || !WAN->View()) return;
    // Invalidate reads the folder from disk again, so files put there by other programs appear as
    // well.
    WAN->View()->Invalidate(CurrentPage());
    MO->Lines()->Clear();
    UpdateStatusPanel();
}

// Narrows the selection to the focused row, for commands that work on one file. False when the
// list is empty, which callers take as nothing to do.
bool TFWanup::FocusOnly() {
    if (LB->Count() == 0) return false;
    int focused = LB->ItemIndex();
    // After a rescan the focus may lie past the end: with row 7 focused and 5 files left, the
    // first row is taken.
    if (focused < 0 || focused >= LB->Count()) focused = 0;
    ClearSelection();
    LB->SetItemIndex(focused);
    LB->SetSelected(focused, true);
    return true;
}

// Loads the focused file of the current page. On a failed load the reason is in LastJixError; it
// is shown as a warning if the caller asks for it.
bool TFWanup::ReadFocused(AnsiString& text, bool showError) {
    if (!WAN || !WAN->View()) return false;
    const AnsiString path = WAN->View()->GetFilePath(CurrentPage(), LB->ItemIndex());
    if (LoadFromFileExIfExists(path, text)) return true;
    if (showError) Warning(LastJixError);
    return false;
}

void TFWanup::ViewClick() {
    // FocusOnly comes first because ReadFocused goes by the item index, which it makes valid.
    if (IsBusyHint() || !FocusOnly()) return;
    AnsiString text;
    if (!ReadFocused(text, true)) return;
    TStringList lines;
    if (!FormatUpdateRecord(text, lines)) {
        ErrorMsg("Invalid diary update\r" + LastJixError);
        return;
    }
    MemoReport(PageName(CurrentPage()) + " Update: " + WAN->View()->GetFileName(CurrentPage(), LB->ItemIndex()),
               lines, AnsiString());
}

void TFWanup::ShowInMemo() {
    // Without a focused row the memo keeps what it shows.
    if (LB->ItemIndex() < 0) return;
    TAutoBusy cursor;
    // Cleared before the file is read, so after a failed read the memo is empty and does not show
    // the previous file's text.
    MO->Lines()->Clear();
    AnsiString text;
    // No message box here: this runs on each click in the list. An update that loads but cannot be
    // formatted puts its error into the memo instead.
    if (!ReadFocused(text, false)) return;
    TStringList lines;
    if (FormatUpdateRecord(text, lines))
        MO->Lines()->Assign(&lines);
    else
        MO->Lines()->Add(LastJixError);
}

void TFWanup::ExplorerClick() {
    // FocusOnly also keeps the command from running on an empty list.
    if (IsBusyHint() || !FocusOnly()) return;
    DoShellExecute(seoExplore, PageFolder(CurrentPage()));
}

void TFWanup::ListRightClick(int x, int y) {
    // A selection of two or more rows is kept, so that the menu acts on all of them. Otherwise the
    // row under the pointer becomes the selected one.
    if (LB->SelCount() < 2) {
        const int at = LB->ItemAtPos(TPoint{x, y}, true);
        ClearSelection();
        // A click below the last row gives a negative index: nothing stays selected, but the menu
        // still opens.
        if (at >= 0) {
            LB->SetItemIndex(at);
            LB->SetSelected(at, true);
        }
    }
    // The mouse position is relative to the list, while the menu needs screen coordinates.
    const TPoint p = LB->ClientToScreen(TPoint{x, y});
    EditMenu->Popup(p.X, p.Y);
}

void TFWanup::VerboseStatusClick() {
    SetAPLO(VerboseStatus, !GetAPLO(VerboseStatus));
    // Saved at once, so the choice does not depend on how the window is closed.
    SaveAPLO();
}

void TFWanup::SwitchboardAccountClick() {
    if (!WAN || !WAN->POCHTA) return;
    // The test callback looks at WAN again when it runs and reports failure if it is gone.
    EditConnection(WAN->POCHTA->Connection(), true, 0,
                   [](TConnectionIOMA& account) { return WAN && WAN->OnTestAccount(account); });
}

void TFWanup::InfoClick(int page) {
    if (page < 0 || page > 5 || !HW) return;
    HW->ShowHint(kInfoTexts[page], BtnInfo[std::size_t(page)], hsInfo, 0);
}

void TFWanup::WanupKeyDown(Word& key, TShiftState shift) {
    const bool ctrl = (shift & ssCtrl) != 0;
    if (!ctrl && ((key >= '1' && key <= '9') || (key >= VK_NUMPAD1 && key <= VK_NUMPAD9))) {
        // Numpad codes lie above those of the digit row, so one comparison tells the two apart.
        // The key 1 of either gives page 0, and 4 gives page 3, the Outbox.
        const int n = key >= VK_NUMPAD1 ? key - VK_NUMPAD1 : key - '1';
        ShowPage(n);
        // A key set to 0 counts as handled: the OnKeyDown wrapper then does not pass it to the
        // handler it replaced.
        key = 0;
    } else if (ctrl && key == VK_DELETE) {
        DeleteClick();
        key = 0;
    } else if (ctrl && key == 'A') {
        SelectAllClick();
        key = 0;
    } else if (key == VK_F5) {
        RefreshClick();
        key = 0;
    }
}

// ---------------------------------------------------------------------------------------------- report

AnsiString TFWanup::ReportFileName() {
    return "Diary_Data_Updates.htm";
}

void TFWanup::ResetReport() {
    TFBasePrint::ResetReport();
    // The report covers exactly the files listed on the current page, without a filter.
    Report.RecordCount = ListedCount();
    Report.RecordFilter = ftNoFilt;
}

bool TFWanup::FillReport(TStrings&, TPrintStrings& text, char) {
    // With an empty list the loop body never runs, so the view is not touched when there is none.
    for (int i = 0; i < ListedCount(); ++i) text.Add(WAN->View()->GetFileName(CurrentPage(), i));
    return true;
}

void TFWanup::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    // The export routine takes a dataset, so the file names are copied into a table in memory with
    // a single column.
    TClientDataSet rows;
    auto* field = new TStringField(&rows);
    field->SetFieldName("uname");
    field->SetSize(255);
    field->SetDataSet(&rows);
    // Describes the same column as the field object above; name and size must agree.
    rows.FieldDefs().Add("uname", ftString, 255);
    rows.CreateDataSet();
    for (int i = 0; i < ListedCount(); ++i) {
        rows.Append();
        rows.FieldByName("uname")->SetAsString(WAN->View()->GetFileName(CurrentPage(), i));
        rows.Post();
    }
    ExportNeighbour().TableToHTML(&rows, page);
}

// ---------------------------------------------------------------------------------------------- show

TFWanup* FindWanup() {
    TComponent* owner = WindowOwner();
    if (!owner) return nullptr;
    if (auto* w = dynamic_cast<TFWanup*>(owner->FindComponent(kFormName))) return w;
    // Looks under the application too, for a window that was created while there was no main form.
    return Application ? dynamic_cast<TFWanup*>(Application->FindComponent(kFormName)) : nullptr;
}

void ShowWanup(int page, int action) {
    // One such window at a time: while one exists, a further call does nothing, and its page and
    // action are dropped.
    if (FindWanup()) return;
    // A local object, so the destructor runs as soon as ShowModal returns; it saves the settings,
    // detaches the view and may show the log of changes.
    TFWanup window(WindowOwner(), page, action);
    window.ShowModal();
}
