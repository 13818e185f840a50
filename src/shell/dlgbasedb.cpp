/*
 * Runs a record window over one or two data sources. The constructor makes the buttons, actions
 * and menu links, then swaps the datasets' events for hooks that call the Do… methods, which run
 * the handler they replaced before their own work. Save and Undo are switched by StateChange,
 * while SaveChanges posts pending edits for New, Save and the close query. The chained datasets
 * and saved handlers sit in fFirst and fSecond; the shared cell fAlive tells a hook whether its
 * window still exists.
 */
#include "shell/dlgbasedb.h"

#include <algorithm>
#include <memory>

#include "face/datctrl.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "platform/dataset/db.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/cc_users.h"
#include "shell/dat_seam.h"

// ---- Image link on an action ---------------------------------------------------------------------------

TImgActionLink::~TImgActionLink() {
    // Uses the same call as linking, with a null action, while fAction and the captured this are
    // still valid.
    SetAction(nullptr);
}

void TImgActionLink::SetAction(TAction* action) {
    // The callback copies one way, from the action to the link, so a caption set on the link
    // itself lasts only until the next copy.
    LinkAction(fAction, action, this, [this](TAction* a) {
        SetCaption(a->Caption());
        SetHint(a->Hint());
        SetEnabled(a->Enabled());
    });
}

void TImgActionLink::Click() {
    // A link that has no action, or is disabled, takes the base class's click instead.
    if (fAction && Enabled())
        fAction->Execute();
    else
        TImgLink::Click();
}

void TImgActionLink::Notification(TComponent* component, TOperation operation) {
    TImgLink::Notification(component, operation);
    // The action may be destroyed before the link; forgetting it here keeps Click and the
    // destructor from using a dead pointer.
    if (operation == opRemove && component == fAction) fAction = nullptr;
}

// ---- Record window -------------------------------------------------------------------------------------

namespace {

// Without a DbUsers object editing is allowed and access is not denied.
bool CanEdit() { return !DbUsers || DbUsers->rCanEdit(); }
bool AccessDenied() { return DbUsers && DbUsers->rAccessDenied(); }

} // namespace

TFDlgBaseDb::TFDlgBaseDb(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary)
    : TFDlgBaseCpp(owner, mode), fPrimary(primary), fSecondary(secondary) {
    // With key preview the form gets keys before the focused control, which FormKeyDown needs for
    // F5, F7 and F8.
    SetKeyPreview(true);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };

    // Navigation buttons left of the output buttons.
    struct TNav {
        // A reference to the member pointer, so filling the slot in the loop sets NavLast, NavNext
        // and the others.
        TfcToolBtn*& slot;
        const char* name;
        TDlgToolGlyph glyph;
        const char* hint;
        TNavigBtn kind;
    } navs[] = {
        {NavLast, "NavLast", dtgLast, "Last record (Ctrl+F8)", nbLast},
        {NavNext, "NavNext", dtgNext, "Next record (F8)", nbNext},
        {NavPrev, "NavPrev", dtgPrior, "Previous record (F7)", nbPrior},
        {NavFirst, "NavFirst", dtgFirst, "First record (Ctrl+F7)", nbFirst},
    };
    Navig = new TDbNavig(this);
    Navig->SetName("Navig");
    int x = ToolLeft();
    // Places the buttons from right to left, hence Last comes first in the table. With ToolLeft at
    // 300 they land at 270, 240, 210 and 180, and the next tool starts from 172.
    for (TNav& n : navs) {
        x -= 30;
        n.slot = MakeDlgToolBtn(this, this, n.name, n.glyph, n.hint, x, 3);
        n.slot->SetAnchors(akTop | akRight);
        Navig->SetButton(n.kind, n.slot);
    }
    SetToolLeft(x - 8);
    Navig->SetDataSource(primary);

    // The action list and the links menu's pages.
    ActionList1 = new TActionList(this);
    ActionList1->SetName("ActionList1");
    struct TAct {
        TAction*& slot;
        const char* name;
        const char* caption;
        const char* hint;
        TShortCut shortCut;
        void (TFDlgBaseDb::*execute)(TObject*);
    } acts[] = {
        {aNew, "aNew", "New", "New record - Ctrl+N", ShortCut('N', ssCtrl), &TFDlgBaseDb::NewRecClick},
        {aDelete, "aDelete", "Delete", "Delete current record - Ctrl+Del", ShortCut(VK_DELETE, ssCtrl),
         &TFDlgBaseDb::DelRecClick},
        {aSave, "aSave", "Save", "Save recent change - Ctrl+S", ShortCut('S', ssCtrl), &TFDlgBaseDb::aSaveExecute},
        {aUndo, "aUndo", "Undo", "Undo recent change - Ctrl+Z", ShortCut('Z', ssCtrl), &TFDlgBaseDb::aUndoExecute},
        {aCancel, "aCancel", "&Cancel", "", ShortCut(VK_ESCAPE, 0), &TFDlgBaseDb::aCancelExecute},
    };
    for (TAct& a : acts) {
        a.slot = new TAction(this);
        a.slot->SetName(a.name);
        a.slot->SetCaption(a.caption);
        a.slot->SetHint(a.hint);
        a.slot->SetShortCut(a.shortCut);
        // Copied out because the table is local to the constructor; a lambda holding a reference
        // to its row would outlive it.
        auto execute = a.execute;
        a.slot->OnExecute = [this, execute](TObject* s) { (this->*execute)(s); };
        a.slot->SetActionList(ActionList1);
    }
    // Both start disabled before the links are attached; the StateChange call further down sets
    // them from the real dataset state.
    aSave->SetEnabled(false);
    aUndo->SetEnabled(false);

    TStringList pages;
    pages.Add("Help");
    pages.Add("List");
    pages.Add("Edit Menu");
    // Pages count from zero, so the 2 given to AddMenuLink and SetPageNumber is "Edit Menu".
    InternalLinks->SetPageNames(pages);
    // The help and web links stay hidden here: every page shows only what is put on it.
    for (TfcLink* l : {HelpTopic, web1, web2, web3, web4, web5, web6}) {
        l->SetTag(-1);
        l->SetVisible(false);
    }
    NewRec = AddMenuLink<TImgLink>("NewRec", "New", 2, 0);
    NewRec->SetHint("New record (Ctrl+N)");
    NewRec->OnClick = [this](TObject* s) { NewRecClick(s); };
    DelRec = AddMenuLink<TImgLink>("DelRec", "Delete", 2, 1);
    DelRec->SetHint("Delete current record (Ctrl+Del)");
    DelRec->OnClick = [this](TObject* s) { DelRecClick(s); };
    SaveBtn = AddMenuLink<TImgActionLink>("SaveBtn", "Save", 2, 2);
    // Needs aSave to exist already, so the actions are built before the menu links.
    SaveBtn->SetAction(aSave);
    UndoBtn = AddMenuLink<TImgActionLink>("UndoBtn", "Undo", 2, 3);
    UndoBtn->SetAction(aUndo);
    for (TControl* l : std::initializer_list<TControl*>{NewRec, DelRec, SaveBtn, UndoBtn}) l->SetShowHint(true);
    InternalLinks->SetPageNumber(2);
    // Assigned after the opening page is chosen, so that first choice does not reach PageChanged.
    InternalLinks->AfterPageChange = [this](TObject* s, int oldPage, int newPage) {
        Leafs1AfterPageChange(s, oldPage, newPage);
    };

    // Save and Undo follow the datasets' state; their events go through this window's hooks.
    for (TDataSource* source : {primary, secondary})
        if (source) {
            // Asks for word when the source is freed, so that Notification can clear the pointer
            // the destructor would otherwise use.
            source->FreeNotification(this);
            source->OnStateChange = [this](TDataSource* s) { StateChange(s); };
        }
    // The event reports only later changes, so the state at opening is read once by hand.
    StateChange(primary);
    // Hooks stay with the dataset found now. PrimarySet() keeps returning it even if the source is
    // later given another, whereas StateChange asks the source afresh.
    if (primary && primary->DataSet()) Chain(fFirst, primary->DataSet(), true);
    if (secondary && secondary->DataSet()) Chain(fSecond, secondary->DataSet(), false);

    const bool allowDelete = DatNeighbour().AllowDelete();
    aDelete->SetEnabled(allowDelete);
    // DelRec is a plain link that does not follow aDelete, so it has to be switched along with it.
    DelRec->SetEnabled(allowDelete);

    // The name column of record listings: as wide as the longest field label of either dataset.
    std::intptr_t width = 0;
    for (TDataSet* ds : {PrimarySet(), SecondarySet()})
        if (ds) width = std::max(width, ds->Tag());
    // The datasets' Tag holds the width. Tags of 12 and 20 give 21; when both are 0 or no dataset
    // is there, the result is 17.
    LabelWidth = int(width == 0 ? 16 : width) + 1;
}

void TFDlgBaseDb::ShowWebLinks(int firstRow) {
    const bool helpShown = InternalLinks->PageNumber() == 0;
    int row = firstRow;
    for (TfcLink* l : {web1, web2, web3, web4, web5, web6}) {
        l->SetTag(0);
        // With a title height of 24 and firstRow 2, web1 lands at 24 + 10 + 40 = 74 and web2 at
        // 94.
        l->SetTop(InternalLinks->TitleHeight() + 10 + row++ * 20);
        // Off the menu's place while another page shows, as every control of a page not shown is.
        l->SetLeft(14 - (helpShown ? 0 : 10000));
        l->SetVisible(helpShown);
    }
}

// Handlers are taken back while the window is whole, and the cell is emptied last. A hook that
// another window chained over keeps its copy of the cell, finds null there and goes on to the
// former handler.
TFDlgBaseDb::~TFDlgBaseDb() {
    for (TDataSource* source : {fPrimary, fSecondary})
        if (source) source->OnStateChange = nullptr;
    Unchain(fFirst);
    Unchain(fSecond);
    *fAlive = nullptr;
}

void TFDlgBaseDb::Notification(TComponent* component, TOperation operation) {
    TFDlgBaseCpp::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == fPrimary) fPrimary = nullptr;
    if (component == fSecondary) fSecondary = nullptr;
    // The dataset is going away, so its events are not restored. Emptying the record makes
    // PrimarySet() null and lets Unchain return at once.
    if (component == fFirst.dataSet) fFirst = TChained{};
    if (component == fSecond.dataSet) fSecond = TChained{};
}

namespace {

using TDataSetEvent = std::function<void(TDataSet*)>;

// A dataset event pointed at a record window's hook. Once the window is gone it passes the event on to
// the handler it replaced, so a window that chained the same dataset after this one still reaches a
// live handler when it gives its own saved handler back.
struct TChainHook {
    // The cell is shared, not owned by the window alone, so a hook can still read it after the
    // window is destroyed.
    std::shared_ptr<TFDlgBaseDb*> window;
    void (TFDlgBaseDb::*hook)(TDataSet*);
    TDataSetEvent former;
    void operator()(TDataSet* ds) const {
        if (TFDlgBaseDb* w = *window)
            (w->*hook)(ds);
        else if (former)
            former(ds);
    }
};

// The former handler is kept twice: in saved, for the window's own methods while it lives, and
// inside the hook, for afterwards.
void Hook(TDataSetEvent& event, TDataSetEvent& saved, const std::shared_ptr<TFDlgBaseDb*>& window,
          void (TFDlgBaseDb::*hook)(TDataSet*)) {
    saved = event;
    event = TChainHook{window, hook, saved};
}

// Gives the event its former handler back while it is still this window's hook; a hook that another
// window chained over stays and passes events on.
void Unhook(TDataSetEvent& event, TDataSetEvent& saved, const std::shared_ptr<TFDlgBaseDb*>& window) {
    // The target is null when the event is empty or holds another kind of callable. Say window A
    // chains a dataset, then B. If A closes first, the event is B's hook and stays; when B closes
    // it gives back A's hook, which passes events to the original handler.
    const TChainHook* current = event.target<TChainHook>();
    if (current && current->window == window) event = saved;
    saved = nullptr;
}

} // namespace

void TFDlgBaseDb::Chain(TChained& saved, TDataSet* ds, bool primary) {
    ds->FreeNotification(this);
    saved.dataSet = ds;
    saved.primary = primary;
    // The member pointers name virtual methods, so events reach a derived window's overrides. The
    // two datasets use separate methods, and only the primary one has its BeforePost chained.
    if (primary) {
        Hook(ds->BeforePost, saved.beforePost, fAlive, &TFDlgBaseDb::DoBeforePost);
        Hook(ds->AfterPost, saved.afterPost, fAlive, &TFDlgBaseDb::DoAfterPost);
        Hook(ds->AfterCancel, saved.afterCancel, fAlive, &TFDlgBaseDb::DoAfterCancel);
        Hook(ds->AfterDelete, saved.afterDelete, fAlive, &TFDlgBaseDb::DoAfterDelete);
        Hook(ds->AfterScroll, saved.afterScroll, fAlive, &TFDlgBaseDb::DoAfterScroll);
    } else {
        Hook(ds->AfterPost, saved.afterPost, fAlive, &TFDlgBaseDb::DoAfterPost2);
        Hook(ds->AfterCancel, saved.afterCancel, fAlive, &TFDlgBaseDb::DoAfterCancel2);
        Hook(ds->AfterDelete, saved.afterDelete, fAlive, &TFDlgBaseDb::DoAfterDelete2);
        Hook(ds->AfterScroll, saved.afterScroll, fAlive, &TFDlgBaseDb::DoAfterScroll2);
    }
}

void TFDlgBaseDb::Unchain(TChained& saved) {
    TDataSet* ds = saved.dataSet;
    if (!ds) return;
    // Mirrors Chain: the secondary dataset's BeforePost was not hooked, so it is left alone.
    if (saved.primary) Unhook(ds->BeforePost, saved.beforePost, fAlive);
    Unhook(ds->AfterPost, saved.afterPost, fAlive);
    Unhook(ds->AfterCancel, saved.afterCancel, fAlive);
    Unhook(ds->AfterDelete, saved.afterDelete, fAlive);
    Unhook(ds->AfterScroll, saved.afterScroll, fAlive);
    // Emptying the record makes a second Unchain do nothing.
    saved = TChained{};
}

// The sender is ignored: one dataset in edit is enough to enable both actions, so both sources are
// checked each time.
void TFDlgBaseDb::StateChange(TDataSource*) {
    TDatNeighbour& dat = DatNeighbour();
    bool editing = false;
    for (TDataSource* source : {fPrimary, fSecondary})
        if (source && source->DataSet() && dat.IsEdit(source->DataSet())) editing = true;
    aSave->SetEnabled(editing);
    aUndo->SetEnabled(editing);
}

// ---- Hooks ---------------------------------------------------------------------------------------------

bool TFDlgBaseDb::CanExit() { return true; }
// Empty defaults; this class calls them without a check, so a derived window overrides just those
// it needs.
void TFDlgBaseDb::OnCancel() {}
void TFDlgBaseDb::PageChanged(int) {}
void TFDlgBaseDb::NewRecord() {}
void TFDlgBaseDb::DeleteRecord() {}
void TFDlgBaseDb::UpdateActionStates() {}

void TFDlgBaseDb::DoBeforePost(TDataSet* ds) {
    if (fFirst.beforePost) fFirst.beforePost(ds);
}

// An override that does not call this one cuts off the dataset's former handler and leaves
// Modified unset.
void TFDlgBaseDb::DoAfterPost(TDataSet* ds) {
    if (fFirst.afterPost) fFirst.afterPost(ds);
    UpdateActionStates();
    Modified = true;
}

// Cancelling discards the edit, so Modified keeps its value.
void TFDlgBaseDb::DoAfterCancel(TDataSet* ds) {
    if (fFirst.afterCancel) fFirst.afterCancel(ds);
    UpdateActionStates();
}

void TFDlgBaseDb::DoAfterDelete(TDataSet* ds) {
    if (fFirst.afterDelete) fFirst.afterDelete(ds);
    Modified = true;
}

void TFDlgBaseDb::DoAfterScroll(TDataSet* ds) {
    if (fFirst.afterScroll) fFirst.afterScroll(ds);
    UpdateActionStates();
}

void TFDlgBaseDb::DoAfterPost2(TDataSet* ds) {
    if (fSecond.afterPost) fSecond.afterPost(ds);
    UpdateActionStates();
    Modified = true;
}

void TFDlgBaseDb::DoAfterCancel2(TDataSet* ds) {
    if (fSecond.afterCancel) fSecond.afterCancel(ds);
    UpdateActionStates();
}

void TFDlgBaseDb::DoAfterDelete2(TDataSet* ds) {
    if (fSecond.afterDelete) fSecond.afterDelete(ds);
    Modified = true;
}

void TFDlgBaseDb::DoAfterScroll2(TDataSet* ds) {
    if (fSecond.afterScroll) fSecond.afterScroll(ds);
}

// ---- Saving and closing --------------------------------------------------------------------------------

bool TFDlgBaseDb::SaveChanges(bool) {
    // True means nothing is left pending, also when there was nothing to save or no dataset. The
    // closing flag changes nothing here.
    TDatNeighbour& dat = DatNeighbour();
    TDataSet* sets[] = {PrimarySet(), SecondarySet()};
    if (!CanEdit()) {
        // A user who may not edit loses pending edits without a question.
        for (TDataSet* ds : sets)
            if (ds) dat.Cancel(ds);
        return true;
    }
    // The primary dataset is posted first. If the secondary then fails, the primary stays posted
    // and the caller is told to stop.
    for (TDataSet* ds : sets)
        if (ds && !dat.Post(ds)) return false;
    // Runs after both posts, to catch a dataset still in edit although its Post reported success.
    for (TDataSet* ds : sets)
        if (ds && dat.IsEdit(ds)) return false;
    return true;
}

bool TFDlgBaseDb::EditorsClosed() {
    // With no focused control both casts give null and the answer is true.
    TWinControl* focused = ActiveControl();
    if (auto* editor = dynamic_cast<TInplaceEditor*>(focused)) {
        if (editor->Grid()) editor->Grid()->SetEditorMode(false);
        return false;
    }
    if (auto* combo = dynamic_cast<JDbCombo*>(focused); combo && combo->Dropped()) return false;
    return true;
}

void TFDlgBaseDb::FormShow(TObject*) {
    UpdateActionStates();
}

void TFDlgBaseDb::FormKeyDown(TObject* sender, Word& key, TShiftState shift) {
    // The keys click the buttons instead of moving the dataset, so both routes behave alike. F5
    // refreshes only without Ctrl.
    if (shift & ssCtrl) {
        if (key == VK_F7) NavFirst->Click();
        if (key == VK_F8) NavLast->Click();
    } else {
        switch (key) {
        case VK_F5:
            for (TDataSet* ds : {PrimarySet(), SecondarySet()})
                if (ds && ds->Active()) ds->Refresh();
            break;
        case VK_F7: NavPrev->Click(); break;
        case VK_F8: NavNext->Click(); break;
        default: break;
        }
    }
    // The key is passed on unchanged, so the base class also sees those handled above.
    TFDlgBaseCpp::FormKeyDown(sender, key, shift);
}

void TFDlgBaseDb::FormCloseQuery(TObject* sender, bool& canClose) {
    TFDlgBaseCpp::FormCloseQuery(sender, canClose);
    // The order matters: a refusal by the base class or an open editor ends the query before
    // anything is posted.
    if (canClose) canClose = EditorsClosed() && SaveChanges(true);
}

// ---- Commands ------------------------------------------------------------------------------------------

void TFDlgBaseDb::NewRecClick(TObject*) {
    if (AccessDenied()) return;
    // A failed save keeps the user on the unsaved record, and no new one is begun.
    if (SaveChanges(false)) NewRecord();
}

void TFDlgBaseDb::DelRecClick(TObject*) {
    if (AccessDenied()) return;
    TDataSet* ds = PrimarySet();
    // Bof and Eof both true mean an empty dataset, which has nothing to delete.
    if (ds && !(ds->Bof() && ds->Eof())) DeleteRecord();
}

void TFDlgBaseDb::aSaveExecute(TObject*) {
    SaveChanges(false);
}

void TFDlgBaseDb::aUndoExecute(TObject*) {
    TDatNeighbour& dat = DatNeighbour();
    // Goes the opposite way to SaveChanges: secondary first, then primary.
    if (SecondarySet()) dat.Cancel(SecondarySet());
    if (PrimarySet()) dat.Cancel(PrimarySet());
}

void TFDlgBaseDb::BtnOKClick(TObject*) {
    // CanExit is not asked while an editor is still open.
    if (!EditorsClosed() || !CanExit()) return;
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TFDlgBaseDb::aCancelExecute(TObject* sender) {
    // Pending edits are dropped first; otherwise the SaveChanges call in the close query would
    // post what the user is cancelling.
    aUndoExecute(sender);
    if (!EditorsClosed()) return;
    OnCancel();
    if (IsModal())
        SetModalResult(mrCancel);
    else
        Close();
}

void TFDlgBaseDb::Leafs1AfterPageChange(TObject*, int, int newPage) {
    PageChanged(newPage);
}
