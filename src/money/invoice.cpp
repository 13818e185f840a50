/*
 * Runs the invoices window: a list page and a details page over the shared invoice table, with the
 * lessons of the current invoice below. The constructor builds the controls group by group and the
 * menus after the buttons and grids they attach to. Menu commands change the one Filter object and
 * call ApplyFilter, which sets the dataset filter and, for conditions that need an invoice's
 * lessons, tests record by record against a snapshot. Nearly every command ends in
 * UpdateActionStates, which refreshes labels, locks and buttons. The entry functions switch lesson
 * totals on for the window's life and reset the table view afterwards. With a requested amount the
 * window is a picker.
 */
#include "money/invoice.h"
#include "face/fcedit_value.h"
#include "shell/cc_users.h"
#include "money/invoicefund.h"
#include "money/invoicelist.h"
#include "money/invoicemissing.h"
#include "money/invoicenew.h"
#include "money/invoicerefund.h"
#include "money/defaultrates.h"
#include "money/money_parts.h"
#include "money/report_parts.h"

#include <algorithm>
#include <cstdlib>

#include "data/dat.h"
#include "data/dat_sum.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "face/fcedit.h"
#include "foundation/fn_settings.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/face_bitmaps.h"
#include "face/face_theme.h"
#include "face/fcctrl_layout.h"
#include "face/fcmemo.h"
#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/cc.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_period.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"

namespace {

const AnsiString FilterHelp = "Q_4014-Invoice_Filter.htm";
const AnsiString InvoiceHelp = "Q_4010-Invoice.htm";

// Pads but never cuts: PadR("ab", 4) gives "ab" and two spaces, while a longer text comes back
// whole. The size test also keeps the unsigned subtraction from going below zero.
AnsiString PadR(const AnsiString& s, int width) { return int(s.size()) >= width ? s : s + AnsiString(width - s.size(), ' '); }
AnsiString PadL(const AnsiString& s, int width) { return int(s.size()) >= width ? s : AnsiString(width - s.size(), ' ') + s; }
// A TColor holds blue in the higher byte and red in the lowest, the reverse of the usual web
// order: 0x00A6D2FF is red FF, green D2, blue A6.
constexpr TColor DarkRed = TColor(0x0000C4);  // RGB 196, 0, 0
constexpr TColor GreyCol = TColor(0x00E8EEEC); // RGB 236, 238, 232
constexpr TColor RefundRow = TColor(0x00A6D2FF); // RGB 255, 210, 166
constexpr TColor HoldingRow = TColor(0x00C2E0D5); // RGB 213, 224, 194

// The menu owns the item and frees it. An empty click function leaves the item without a handler,
// as for the "-" separators, and a tag is set only from 0 up; the value items use it as their
// index.
TMenuItem* AddItem(TPopupMenu* menu, const AnsiString& caption, std::function<void()> click, int tag = -1) {
    auto* item = new TfcMenuItem(menu);
    item->SetCaption(caption);
    if (tag >= 0) item->SetTag(tag);
    if (click) item->OnClick = [click](TObject*) { click(); };
    menu->Items()->Add(item);
    return item;
}

// The window's menus are drawn in the theme (the value items add their current value to that drawing).
TPopupMenu* NewMenu(TComponent* owner, const char* name) {
    auto* menu = new TPopupMenu(owner);
    menu->SetName(name);
    menu->SetOwnerDraw(true);
    return menu;
}

// The extra 3 pixels bring the label's text level with the text of the 22 pixel high editor in the
// same row, so callers pass the same top for both.
TfcLabel* LabelAt(TWinControl* parent, const AnsiString& text, int left, int top, int width = 130) {
    auto* label = new TfcLabel(parent);
    label->SetParent(parent);
    label->SetAutoSize(false);
    label->SetBounds(left, top + 3, width, 18);
    label->SetCaption(text);
    return label;
}

// A themed button of the width its caption needs: the theme's low button picture keeps its ends and is
// stretched between them, so that the top bar's nine buttons fit beside the navigator and above the
// pages.
class TSlimButton : public TfcButton {
public:
    explicit TSlimButton(TComponent* owner) : TfcButton(owner) { SetButtonSize(btn97x24); }
    void SetBounds(int l, int t, int w, int h) override {
        // The theme's picture decides the height; the height passed in counts only while there is
        // no picture. JButtonBase is called directly to go past TfcButton's own SetBounds.
        if (const TBtnBitmap* strip = GetFaceBitmap(); strip && strip->Width() > 0) h = strip->RImageHeight();
        JButtonBase::SetBounds(l, t, w, h);
    }
    void DrawButton(bool pressed, bool focused) override {
        TBtnBitmap* strip = GetFaceBitmap();
        if (!strip) return;
        const std::unique_ptr<TBitmap> image = strip->GetDrawImage(this, MouseOver(), pressed ? 1 : 0, focused);
        const int w = Width(), h = image->Height(), full = image->Width();
        // The ends are 8 pixels, or less when a third of the button or of the picture is narrower.
        // With a button of 50 and a picture of 97, pixels 8 to 89 of the picture are squeezed into
        // 8 to 42 of the button, and both ends keep their shape.
        const int end = std::min(8, std::min(w, full) / 3);
        // The parts and the caption are put together in a bitmap and reach the screen in one draw,
        // which avoids flicker.
        TBitmap slim(w, h);
        TCanvas& sc = *slim.Canvas();
        sc.CopyRect(TRect{0, 0, end, h}, image->Canvas(), TRect{0, 0, end, h});
        sc.CopyRect(TRect{end, 0, w - end, h}, image->Canvas(), TRect{end, 0, full - end, h});
        sc.CopyRect(TRect{w - end, 0, w, h}, image->Canvas(), TRect{full - end, 0, full, h});
        sc.Font()->Assign(GetFaceFont());
        aCaption()->DrawCaption(sc, Caption(), ClientRect(), pressed, Enabled());
        TCanvas& c = *Canvas();
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(BackgroundColor());
        // The button's own background is filled first, so whatever the bitmap leaves uncovered
        // does not keep old pixels.
        c.FillRect(ClientRect());
        c.Draw(0, 0, &slim);
    }
};

// A page button: besides while the mouse holds it, it shows pressed while its page is the one shown.
class TPageButton : public TSlimButton {
public:
    // The function is asked on every paint instead of storing a state, so ShowPage has to
    // invalidate both page buttons when the page changes.
    TPageButton(TComponent* owner, std::function<bool()> shown) : TSlimButton(owner), fShown(std::move(shown)) {}

protected:
    void Paint() override {
        // A button in the Windows style is left to the base's painting, which knows nothing of the
        // shown page.
        if (WindowsButton())
            TfcButton::Paint();
        else
            DrawButton(Down() || fShown(), Focused() || Active());
    }

private:
    std::function<bool()> fShown;
};

TfcToolBtn* FilterBtn(TWinControl* parent, const char* name, int left, int top, const AnsiString& hint,
                      money_detail::TKnobPicture picture = money_detail::kpFilter) {
    return money_detail::KnobButton(parent, name, left, top, hint, picture);
}

// Columns are later addressed by index, in the menus, the reports and UpdateActionStates, so the
// order of these calls matters as much as their arguments.
TGdbColumn* AddColumn(TfcDbGrid* grid, const char* field, const AnsiString& title, int width) {
    TGdbColumn* c = grid->Columns()->Add();
    c->SetFieldName(field);
    c->Title()->SetCaption(title);
    c->SetWidth(width);
    return c;
}

// Null while the invoice table does not exist. HasInvoice and the searches test for that before
// they touch a record.
TDataSet* Invoices() { return TbInv ? TbInv->DataSet() : nullptr; }

// The filters that scan every invoice's lessons say so in the shared hint window while their menu is open.
// The note ends just above the pointer: their menus drop below the button or title clicked, and a note
// under the menu could not be read.
const char* const SlowFilterNote = "These operations may take several minutes";
void ShowSlowFilterHint() {
    if (HW) HW->ShowHint(SlowFilterNote, hsInfo, 0, true, false);
}
void HideSlowFilterHint() {
    // The hint window is shared, so it is hidden only while it still shows this note and not the
    // hint of something else.
    if (HW && HW->HintText() == SlowFilterNote) HW->HideHint();
}
TDataSet* Lessons() { return DuGIN ? DuGIN->DataSet() : nullptr; }

} // namespace

// ---- Construction --------------------------------------------------------------------------------------

TFInvoice::TFInvoice(TComponent* owner, Currency requestedAmount, const AnsiString& invKey)
    : TFDlgBaseDbPrint(owner, 2, DM->DsInv, DM->DsGin) {
    // Shows the busy state until the constructor returns.
    TAutoBusy busy;
    SetName("FInvoice");
    SetCaption("Invoices");
        SetHelpTopic(InvoiceHelp);
    InternalLinks->SetVisible(false);
    // A dialog of fixed width that the user may make taller or maximise: more invoices and lessons show.
    SetBorderStyle(bsSizeable);
    SetClientWidth(1024);
    SetClientHeight(563);
    Constraints().MinWidth = 1024;
    Constraints().MaxWidth = 1024;
    Constraints().MinHeight = 563;

    // The kind of account decides whether holding invoices can be unlocked here and is passed on
    // when a refund is linked.
    AccountKind = Byte(Cc::GetImailType(Installation.UserAccount));
    Filter = std::make_unique<TInvFilter>();
    // The position in the list is the stored PayKind, 0 to 4, and KindCaption reads it that way.
    // Refund, the last, gets no note on who is paid.
    for (const char* kind : {"Cash", "Prepaid", "Prepaid/Holding", "Top-up", "Refund"}) PayKindCaptions.Add(kind);
    for (int i : {0, 1, 3}) PayKindCaptions.SetStrings(i, PayKindCaptions.Strings(i) + "   (payment directly to instructor)");
    PayKindCaptions.SetStrings(2, PayKindCaptions.Strings(2) + "   (payment to driving school)");

    // The order counts: BuildMenus attaches its menus to the filter buttons and grid columns that
    // the calls before it create, and would dereference null pointers if it came earlier.
    BuildTopBar();
    BuildButtons();
    BuildLessons();
    BuildList();
    BuildDetails();
    BuildMenus();
    BuildRefundBanner();

    // The base's record commands and print button name what they do here.
    if (NewRec) NewRec->SetHint("New Invoice - Ctrl+N");
    if (DelRec) DelRec->SetHint("Delete Invoice - Ctrl+Del");
    if (aNew) aNew->SetHint("New Invoice - Ctrl+N");
    if (aDelete) aDelete->SetHint("Delete Invoice - Ctrl+Del");
    if (PrintBtn) PrintBtn->SetHint("Print Invoice - Ctrl+P");

    // Done before LocateSID below, so that the wanted invoice is among the rows searched.
    TbInv->ShowAllInvoices();
    RequestedAmount = requestedAmount;
    // A requested amount other than zero makes the window a picker: Refund goes, Exit reads OK and
    // Cancel appears. CanExit then checks the chosen invoice against the amount.
    bRefund->SetVisible(RequestedAmount == Currency());
    if (RequestedAmount != Currency()) {
        BtnOK->SetCaption("OK");
        BtnCancel->SetVisible(true);
    }
    if (!invKey.empty()) TbInv->LocateSID(invKey);
    // With a key the window opens on that invoice's details, otherwise on the list.
    ShowPage(invKey.empty() ? pgList : pgDetails);
    // The details open locked, so a stray key press cannot change an invoice; the user unlocks
    // them from the lock menu.
    UserLock = true;
    ApplyLockState();
}

TFInvoice::~TFInvoice() = default;

void TFInvoice::BuildTopBar() {
    // Without a page number this makes a plain button. With one it makes a page button that
    // compares its number with fPage each time it is painted.
    auto button = [this](const char* name, const AnsiString& caption, int left, int width, int page = -1) {
        TfcButton* b = page < 0 ? new TSlimButton(this) : new TPageButton(this, [this, page] { return fPage == page; });
        b->SetName(name);
        b->SetParent(this);
        b->SetCaption(caption);
        b->SetBounds(left, 4, width, 25);
        return b;
    };
    PageBtnList = button("PageBtnList", "List", 218, 50, pgList);
    PageBtnList->SetHint("Show List - F3");
    PageBtnList->OnClick = [this](TObject*) { ShowPage(pgList); };
    PageBtnDetails = button("PageBtnDetails", "Details", 270, 60, pgDetails);
    PageBtnDetails->SetHint("Show Details - F4");
    PageBtnDetails->OnClick = [this](TObject*) { ShowPage(pgDetails); };
    // The keys F3 and F4 run the same ShowPage calls as the two buttons. Being actions, they are
    // also switched off together with the others in SetSelectionMode.
    auto pageKey = [this](const char* name, const char* caption, Word key, int page) {
        auto* a = new TAction(this);
        a->SetName(name);
        a->SetCaption(caption);
        a->SetShortCut(ShortCut(key, 0));
        a->OnExecute = [this, page](TObject*) { ShowPage(page); };
        a->SetActionList(ActionList1);
        return a;
    };
    aList = pageKey("aList", "List", VK_F3, pgList);
    aDetails = pageKey("aDetails", "Details", VK_F4, pgDetails);
    // Filter off and Filter ON share one place on the bar. ApplyFilter and ClearAllFilters show
    // one and hide the other, and both open the same menu.
    bFilterOff = button("bFilterOff", "Filter off", 332, 72);
    bFilterON = button("bFilterON", "Filter ON", 332, 72);
    bFilterON->SetVisible(false);
    for (TfcButton* b : {bFilterOff, bFilterON}) {
        b->SetHelpKeyword(FilterHelp);
        b->OnClick = [this, b](TObject*) {
            // The saved filters are read from the folder each time the menu opens, so a filter
            // saved a moment ago is listed.
            FillSavedFilters();
            Popup(popFilterButton, b);
        };
    }
    BalanceSheet = button("BalanceSheet", "Balance Sheet", 406, 104);
    BalanceSheet->SetHint("Pupil's Balance Sheet");
    BalanceSheet->OnClick = [this](TObject* s) { BalanceSheetClick(s); };
    bSynchronise = button("bSynchronise", "Synchronise", 512, 90);
    bSynchronise->SetHint("Synchronise");
    bSynchronise->OnClick = [this](TObject* s) { bSynchroniseClick(s); };
    // Help: the window's pages, then the maker's web pages.
    bHelp = button("bHelp", "Help", 604, 48);
    bHelp->SetHint("Help");
    PopHelp = NewMenu(this, "PopHelp");
    AddItem(PopHelp, "Help on Invoice", [this] { HelponInvoice1Click(nullptr); });
    AddItem(PopHelp, "Help on Prepaid Lessons", [this] { HelponPrepaidLessons1Click(nullptr); });
    AddItem(PopHelp, "Help on Holding Amount", [this] { HelponHoldingAmount1Click(nullptr); });
    AddItem(PopHelp, "-", nullptr);
    money_parts::AddWebLinkItems(this, bHelp, [this](const AnsiString& caption, std::function<void()> click) {
        AddItem(PopHelp, caption, std::move(click));
    });
    bHelp->OnClick = [this](TObject* s) { bHelpClick(s); };
    // The lock: "Unlocked" covers "Locked" while the details may be changed; both open the lock menu.
    bLock = button("bLock", "Locked", 150, 66);
    bUnlocked = button("bUnlocked", "Unlocked", 150, 66);
    bUnlocked->SetVisible(false);
    popLock = NewMenu(this, "popLock");
    Lockrecords1 = AddItem(popLock, "Lock Invoices (Charge, Paid and Released are always editable)",
                           [this] { Lockrecords1Click(nullptr); });
    UnlockInvoices1 = AddItem(popLock, "Unlock Invoices", [this] { UnlockInvoices1Click(nullptr); });
    for (TfcButton* b : {bLock, bUnlocked})
        b->OnClick = [this, b](TObject*) {
            // The two commands are enabled for the present state just before the menu drops.
            popLockPopup();
            Popup(popLock, b);
        };
}

void TFInvoice::ApplyLockState() {
    // The editors are missing while the window is still being built, and UpdateActionStates may
    // come by before BuildDetails has run.
    if (!eDate) return;
    const bool locked = DetailsLocked();
    // An editor may have no knob, hence the null test.
    auto knob = [locked](JEditVista* edit) {
        if (TKnopka* k = edit->Knopka()) k->SetEnabled(!locked);
    };
    // The pick lists take no typing; while locked they show the static colour and their knobs are off.
    for (TfcDbStringCombo* e : {ePayKind, ePaid, ePayMethod}) {
        e->SetReadOnly(locked);
        e->SetCaret(locked ? cStatic : cNoCaret);
        knob(e);
    }
    // The typed values keep their caret while open; the transaction number's find knob stays on, so the
    // search works on a locked invoice.
    for (TfcDbEditScroll* e : {eDate, ePaidDate}) {
        e->SetReadOnly(locked);
        e->SetCaret(locked ? cStatic : cCaret);
        knob(e);
    }
    eTransNum->SetReadOnly(locked);
    eTransNum->SetCaret(locked ? cStatic : cCaret);
    eMemo->SetReadOnly(locked);
    // The allocated instructor is picked through its knob: off with the other editors.
    bAllocOVU->SetEnabled(!locked);
    bUnlocked->SetVisible(!locked);
    bLock->SetVisible(locked);
}

bool TFInvoice::CanUnlock() {
    // Three conditions in turn: there is an invoice, an instructor's account does not touch
    // holding invoices (kind 2), and where a user table exists the user is an administrator.
    // Without a user table the last condition does not apply.
    if (!HasInvoice()) return false;
    if (AccountKind == itInstructor && TbInv->PayKind->AsInteger() == 2) {
        Inform("Holding invoices can be changed by driving schools only");
        return false;
    }
    return !DbUsers || DbUsers->rIsAdmin();
}

// While the details are locked, only Unlock can be chosen; with an unlocked invoice, only Lock.
void TFInvoice::popLockPopup() {
    const bool empty = !HasInvoice();
    if (DetailsLocked()) {
        Lockrecords1->SetEnabled(false);
        UnlockInvoices1->SetEnabled(true);
    } else {
        Lockrecords1->SetEnabled(!empty);
        UnlockInvoices1->SetEnabled(empty);
    }
}

void TFInvoice::Lockrecords1Click(TObject*) {
    UserLock = true;
    ApplyLockState();
}

void TFInvoice::UnlockInvoices1Click(TObject*) {
    // A refusal leaves the lock and the page as they were. After unlocking, the details page is
    // shown, since the editors are there.
    if (!CanUnlock()) return;
    UserLock = false;
    ApplyLockState();
    ShowPage(pgDetails);
}

void TFInvoice::BuildButtons() {
    // Exit (and the picker's Cancel) on the top bar, beside the page and filter buttons.
    BtnOK = new TSlimButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("Exit");
    BtnOK->SetHint("Exit - Ctrl+Enter");
    BtnOK->SetBounds(654, 4, 56, 25);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnCancel = new TSlimButton(this);
    BtnCancel->SetName("BtnCancel");
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption("Cancel");
    BtnCancel->SetBounds(712, 4, 60, 25);
    // Closes the window with mrCancel, which ShowInvoices takes as "nothing chosen".
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetVisible(false);
}

void TFInvoice::BuildLessons() {
    PanGrids = new TPanel(this);
    PanGrids->SetName("PanGrids");
    PanGrids->SetParent(this);
    // The lessons keep a strip of 230 pixels at the bottom; both pages are aligned to the client
    // area, so they share the space left above it.
    PanGrids->SetAlign(alBottom);
    PanGrids->SetHeight(230);
    PanGrids->SetBevelOuter(bvNone);


    // The lessons with the totals of their durations and money under them.
    GridLsn = new TfcSumDbGrid(this);
    GridLsn->SetName("GridLsn");
    GridLsn->SetParent(PanGrids);
    GridLsn->SetAlign(alClient);
    GridLsn->WTitleHeight(40);
    GridLsn->SetDataSource(DM->DsGin);
    GridLsn->SetNoRecordsStr("No lessons");
    GridLsn->WSumBarStatus("Totals:");
    GridLsn->BeginLayout();
    GridLsn->Columns()->Clear();
    // The order of these nine columns is relied on by index: 0 to 3 describe the lesson, 4 is the
    // charge, 5 and 6 what the instructor received, 7 and 8 what the school released.
    struct {
        const char* field;
        const char* title;
        int width;
    } cols[] = {{"OvuName", "Instructor", 190}, {"LsnDate", "Date", 90},  {"LsnTime", "Time", 60},
                {"LsnDura", "Duration", 70},    {"Charge", "Charge", 90}, {"IFeeDate", "Date", 90},
                {"IFee", "Paid", 90},           {"SPaidOutDate", "Date", 90}, {"SPaidOut", "Amount", 90}};
    for (auto& c : cols) AddColumn(GridLsn, c.field, c.title, c.width)->Title()->aCaption()->SetAlignVert(aBottom);
    GridLsn->EndLayout();
    // The four lesson columns cannot be selected and are greyed; the money columns get their
    // options in UpdateActionStates, depending on the invoice.
    for (int i = 0; i < 4; ++i) {
        TGdbColumn* c = (*GridLsn->Columns())[i];
        c->SetOptions(coNoSelect);
        c->ColorBk = GreyCol;
    }
    // A group title stands on the group's last column and names its first.
    (*GridLsn->Columns())[4]->Title()->SetGroupTitle("Booked Lessons", 0);
    (*GridLsn->Columns())[6]->Title()->SetGroupTitle("Received by Instructor", 5);
    (*GridLsn->Columns())[8]->Title()->SetGroupTitle("Released by driving school", 7);
}

void TFInvoice::BuildList() {
    PageList = new TPanel(this);
    PageList->SetName("PageList");
    PageList->SetParent(this);
    PageList->SetAlign(alClient);
    PageList->SetBevelOuter(bvNone);
    GridInv = new TfcDbGrid(this);
    GridInv->SetName("GridInv");
    GridInv->SetParent(PageList);
    GridInv->SetAlign(alClient);
    // The list is for looking up; the fields of an invoice are changed on the details page.
    GridInv->SetReadOnly(true);
    GridInv->WTitleHeight(24);
    GridInv->SetDataSource(DM->DsInv);
    GridInv->BeginLayout();
    GridInv->Columns()->Clear();
    AddColumn(GridInv, "InvDate", "Date", 100);
    AddColumn(GridInv, "PupName", "Pupil Name", 260);
    AddColumn(GridInv, "InvNumber", "Invoce No.", 130);
    AddColumn(GridInv, "TransNum", "Transaction No.", 160);
    AddColumn(GridInv, "PayKind", "Invoice Type", 130);
    AddColumn(GridInv, "Amount", "Amount", 110);
    GridInv->EndLayout();
    GridInv->OnDblClick = [this](TObject*) { ShowPage(pgDetails); };
    GridInv->OnCellColors = [](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        if (highlighted || titleCell || !column || !TbInv) return;
        // Reads the kind from the current record of the table while the grid paints. Refunds (4)
        // and holding invoices (2) get their own colour; titles, highlighted cells and the other
        // kinds return early with handled untouched, so the grid paints them itself.
        const int kind = TbInv->PayKind->AsInteger();
        if (kind != 4 && kind != 2) return;
        canvas->Brush()->SetColor(kind == 4 ? RefundRow : HoldingRow);
        canvas->Font()->SetColor(clBlack);
        handled = true;
    };
    // The grid itself drops a title's menu under the title before it reports the click; the two titles
    // without a menu search instead.
    GridInv->OnTitleClick = [this](TGdbColumn* column) {
        if (column->FieldName() == "InvNumber") bFindInvNumberClick(nullptr);
        if (column->FieldName() == "TransNum") eFindTransNumKnopkaClick(nullptr);
    };
}

void TFInvoice::BuildRefundBanner() {
    SelRefundPan = new TPanel(this);
    SelRefundPan->SetName("SelRefundPan");
    SelRefundPan->SetParent(this);
    SelRefundPan->SetBevelOuter(bvNone);
    SelRefundPan->SetColor(TColor(0x00808080));
    // At 33 pixels high it covers the top bar, whose buttons sit between 4 and 29, so pages and
    // filters cannot be switched from there during the selection.
    SelRefundPan->SetBounds(0, 0, ClientWidth(), 33);
    SelRefundText = new TLabel(this);
    SelRefundText->SetName("SelRefundText");
    SelRefundText->SetParent(SelRefundPan);
    SelRefundText->SetBounds(4, 7, 760, 20);
    SelRefundText->Font()->SetName("Arial");
    SelRefundText->Font()->SetHeight(-16);
    SelRefundText->Font()->SetStyle(TFontStyles{fsBold});
    SelRefundText->Font()->SetColor(clWhite);
    // eRefundLinkClick keeps the text up to "No." and replaces the rest, so a new wording must
    // still contain "No.".
    SelRefundText->SetCaption("  Select the invoice that has been refunded by Invoice No. xxxx.xxx?");
    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new TfcButton(this);
        b->SetName(name);
        b->SetParent(SelRefundPan);
        b->SetCaption(caption);
        b->SetBounds(left, 4, 97, 24);
        b->Font()->SetStyle(TFontStyles{fsBold});
        return b;
    };
    // At a client width of 1024 the buttons, 97 wide, start at 820 and 922, which leaves 5 pixels
    // between them and at the right edge.
    SelRefundOK = button("SelRefundOK", "Select", ClientWidth() - 204);
    SelRefundOK->OnClick = [this](TObject* s) { SelRefundOKClick(s); };
    SelRefundCancel = button("SelRefundCancel", "Cancel", ClientWidth() - 102);
    SelRefundCancel->OnClick = [this](TObject* s) { SelRefundCancelClick(s); };
    SelRefundPan->SetVisible(false);
}

void TFInvoice::BuildDetails() {
    PageDetails = new TPanel(this);
    PageDetails->SetName("PageDetails");
    PageDetails->SetParent(this);
    PageDetails->SetAlign(alClient);
    PageDetails->SetBevelOuter(bvNone);
    TWinControl* p = PageDetails;
    // Two columns of rows: x1 and x2 are the left edges of the labels, e1 and e2 those of the
    // editors beside them. The variable y moves down by one row at a time and starts again at 12
    // for the second column.
    const int x1 = 16, e1 = 150, x2 = 520, e2 = 660;
    // Shared by the data-bound editors. It returns the pointer with its own type, so callers can
    // go on to set properties of that type.
    auto bind = [this, p](auto* e, const char* name, const char* field, int left, int top, int width) {
        e->SetName(name);
        e->SetParent(p);
        e->SetBounds(left, top, width, 22);
        e->SetDataSource(DM->DsInv);
        e->SetDataField(field);
        return e;
    };
    auto dbEdit = [this, bind](const char* name, const char* field, int left, int top, int width) {
        return bind(new TfcDbEdit(this), name, field, left, top, width);
    };
    // A pick list of a field of the invoice.
    auto pickList = [this, bind](const char* name, const char* field, int left, int top, int width) {
        auto* e = bind(new TfcDbStringCombo(this), name, field, left, top, width);
        e->SetKnopkaKind(knopPickString);
        return e;
    };
    // A date of the invoice, typed or taken from the calendar of its knob.
    auto dateEdit = [this, bind](const char* name, const char* field, int left, int top, int width) {
        auto* e = bind(new TfcDbEditScroll(this), name, field, left, top, width);
        e->SetKnopkaKind(knopRolDate);
        return e;
    };
    // Value labels: themed ones, and plain ones where the window picks the font's colour itself.
    auto label = [this, p](auto* l, const char* name, int left, int top, int width) {
        l->SetName(name);
        l->SetParent(p);
        l->SetAutoSize(false);
        l->SetBounds(left, top + 3, width, 18);
        l->SetCaption("");
        return l;
    };
    auto plain = [this, label](const char* name, int left, int top, int width) {
        return label(new TLabel(this), name, left, top, width);
    };
    auto value = [this, label](const char* name, int left, int top, int width) {
        return label(new TfcLabel(this), name, left, top, width);
    };
    int y = 12;
    LabelAt(p, "Invoice type", x1, y);
    // The kind's pick list: the caption of the field's value, and the list naming whom each kind is paid to
    // in a second column.
    ePayKind = pickList("ePayKind", "PayKind", e1, y, 300);
    ePayKind->PkStrsSplitWidth = 120;
    // Replaces the stored number by the caption of the kind, both in the box and for display.
    ePayKind->OnGetText = [this](TObject*, AnsiString& text) { text = KindCaption(); };
    ePayKind->OnDisplayText = ePayKind->OnGetText;
    // The part after "=" goes into the second column of the dropped list: the first line becomes
    // "Cash=payment directly to instructor". Index 2, Holding, is paid to the school, and the
    // fifth line, Refund, has no second part.
    ePayKind->PkStrsBeforeDrop = [](JDbStringCombo*, TStrings* items) {
        for (int i = 0; i < items->Count() && i < 4; ++i)
            items->SetStrings(i, items->Strings(i) + (i == 2 ? "=payment to driving school" : "=payment directly to instructor"));
    };
    fiPayKind = FilterBtn(p, "fiPayKind", e1 + 310, y, "Filter invoice type");
    y += 30;
    LabelAt(p, "Invoice No.", x1, y);
    eInvNumber = value("eInvNumber", e1, y, 150);
    bFindInvNumbe = FilterBtn(p, "bFindInvNumbe", e1 + 160, y, "Search for Invoice No.", money_detail::kpFind);
    bFindInvNumbe->OnClick = [this](TObject* s) { bFindInvNumberClick(s); };
    y += 30;
    LabelAt(p, "Invoice ID", x1, y);
    eSID = dbEdit("eSID", "SID", e1, y, 260);
    eSID->SetReadOnly(true);
    bFindInvID = FilterBtn(p, "bFindInvID", e1 + 270, y, "Search for Invoice ID", money_detail::kpFind);
    bFindInvID->OnClick = [this](TObject* s) { bFindInvIDClick(s); };
    y += 30;
    LabelAt(p, "Invoice to pupil", x1, y);
    ePupName = dbEdit("ePupName", "PupName", e1, y, 300);
    ePupName->SetReadOnly(true);
    ePupName->SetCaret(cNoCaret);
    ePupName->SetKnopkaKind(knopFilter);
    ePupName->OnKnopkaClick = [this](TObject*) { Popup(popPUP, ePupName); };
    y += 30;
    LabelAt(p, "Invoice Date", x1, y);
    eDate = dateEdit("eDate", "InvDate", e1, y, 140);
    fiDate = FilterBtn(p, "fiDate", e1 + 150, y, "Filter invoice date");
    y += 30;
    LabelAt(p, "Comments", x1, y);
    eMemo = new TfcDbMemo(this);
    eMemo->SetName("eMemo");
    eMemo->SetParent(p);
    eMemo->SetBounds(e1, y, 330, 60);
    eMemo->SetDataSource(DM->DsInv);
    eMemo->SetDataField("Memo");
    eMemo->SetEmptyTextLabel("Comments");
    bFindMemo = FilterBtn(p, "bFindMemo", e1 + 340, y, "Search Comments", money_detail::kpFind);
    bFindMemo->OnClick = [this](TObject*) { FindMemo(true); };
    bFindMemoNext = FilterBtn(p, "bFindMemoNext", e1 + 340, y + 30, "Search Next", money_detail::kpFind);
    bFindMemoNext->OnClick = [this](TObject*) { FindMemo(false); };

    y = 12;
    LabelAt(p, "Paid status", x2, y);
    ePaid = pickList("ePaid", "Paid", e2, y, 120);
    // The position in the list is the stored status, 0 to 2; ePaidComboValueSet and the paid
    // filter rely on the same numbers.
    for (const char* state : {"Unpaid", "Paid", "Void"}) ePaid->PkStrsItems()->Add(state);
    ePaid->OnComboValueSet = [this](JDbCombo*, const AnsiString&, TObject*, int index) { ePaidComboValueSet(index); };
    // The day the invoice was paid, beside its status.
    ePaidDate = dateEdit("ePaidDate", "PaidDate", e2 + 124, y, 120);
    fiPaid = FilterBtn(p, "fiPaid", e2 + 250, y, "Filter paid status");
    fiPaidDate = FilterBtn(p, "fiPaidDate", e2 + 278, y, "Filter paid date");
    y += 30;
    LabelAt(p, "Transaction No.", x2, y);
    eTransNum = dbEdit("eTransNum", "TransNum", e2, y, 200);
    bFindTransNum = FilterBtn(p, "bFindTransNum", e2 + 210, y, "Search for Transaction No.", money_detail::kpFind);
    bFindTransNum->OnClick = [this](TObject* s) { eFindTransNumKnopkaClick(s); };
    y += 30;
    LabelAt(p, "Payment method", x2, y);
    // The payment method is picked from the field's list (its list editor is the button beside it).
    ePayMethod = pickList("ePayMethod", "PayMethod", e2, y, 150);
    EditPayMethod = FilterBtn(p, "EditPayMethod", e2 + 160, y, "Edit payment method", money_detail::kpEllipsis);
    EditPayMethod->OnClick = [this](TObject*) { EditPayMethodsClick(); };
    fiPayMethod = FilterBtn(p, "fiPayMethod", e2 + 190, y, "Filter payment method");
    y += 30;
    LabelAt(p, "Allocated instructor", x2, y);
    eAllocOVULook = value("eAllocOVULook", e2, y, 200);
    bAllocOVU = FilterBtn(p, "bAllocOVU", e2 + 176, y, "Choose instructor", money_detail::kpEllipsis);
    bAllocOVU->OnClick = [this](TObject*) { eAllocOVUKnopkaClick(); };
    // Narrowed from 200 to 170, because the button that chooses the instructor stands at 176,
    // inside the label's first width.
    eAllocOVULook->SetWidth(170);
    fiAllocOVU = FilterBtn(p, "fiAllocOVU", e2 + 210, y, "Filter instructor");
    y += 30;
    LabelAt(p, "Hours/Rate", x2, y);
    eHoursRate = plain("eHoursRate", e2, y, 200);
    fiHoursRate = FilterBtn(p, "fiHoursRate", e2 + 210, y, "Filter hours and rate");
    y += 30;
    LabelAt(p, "Amount Due", x2, y);
    eAmountDue = plain("eAmountDue", e2, y, 200);
    fiAmountDue = FilterBtn(p, "fiAmountDue", e2 + 210, y, "Filter amount due");
    y += 30;
    LabelAt(p, "Amount Left", x2, y);
    eAmountLeft = plain("eAmountLeft", e2, y, 200);
    eAmountLeft->Font()->SetStyle(TFontStyles{fsBold});
    eAmountLeft->Font()->SetColor(DarkRed);
    fiAmountLeft = FilterBtn(p, "fiAmountLeft", e2 + 210, y, "Filter amount left");
    y += 30;
    LabelAt(p, "Refund link", x2, y);
    // The partner's readable number and its key, both followed by a click.
    eRefundNum = plain("eRefundNum", e2, y, 200);
    eRefundLink = plain("eRefundLink", x2, y + 22, 340);
    // Either label starts eRefundLinkClick, which works from the current record and not from the
    // label's text.
    for (TLabel* l : {eRefundNum, eRefundLink}) {
        l->Font()->SetColor(clBlue);
        l->Font()->SetStyle(TFontStyles(fsItalic | fsUnderline));
        l->SetCursor(crHandPoint);
        l->OnClick = [this](TObject* s) { eRefundLinkClick(s); };
    }

    bRefund = new TfcButton(this);
    bRefund->SetName("bRefund");
    bRefund->SetParent(p);
    bRefund->SetCaption("Refund");
    bRefund->SetBounds(x1, 230, 90, 25);
    bRefund->OnClick = [this](TObject* s) { bRefundClick(s); };

    // The record commands New, Delete, Save and Undo stand in a row beside Refund: this window shows no
    // side menu, where other record windows keep them.
    int left = x1 + 110;
    // The base class made these controls for its side menu; they are moved here, each placed 20
    // pixels after the one before. One that does not exist is skipped and leaves no gap.
    for (TControl* link : std::initializer_list<TControl*>{NewRec, DelRec, SaveBtn, UndoBtn}) {
        if (!link) continue;
        link->SetParent(p);
        link->SetTag(0);
        link->SetLeft(left);
        link->SetTop(234);
        link->SetVisible(true);
        left += link->Width() + 20;
    }
}

// ---- Menus -----------------------------------------------------------------------------------------------

void TFInvoice::BuildMenus() {
    // The menu handlers keep this reference for as long as the window lives. Filter must therefore
    // stay the same object: loading and clearing change its fields in place.
    TInvFilter& f = *Filter;
    auto apply = [this] { ApplyFilter(true); };

    popInvType = NewMenu(this, "popInvType");
    // Include or Exclude changes the expression only when a kind is chosen, so without one the
    // list is not filtered again.
    TMenuItem* include = AddItem(popInvType, "Include", [this, &f] {
        f.SetInclude(true);
        if (f.HasKinds()) ApplyFilter(true);
    });
    TMenuItem* exclude = AddItem(popInvType, "Exclude", [this, &f] {
        f.SetInclude(false);
        if (f.HasKinds()) ApplyFilter(true);
    });
    include->SetRadioItem(true);
    exclude->SetRadioItem(true);
    AddItem(popInvType, "-", nullptr);
    const char* kinds[] = {"Cash", "Prepaid to instructor", "Prepaid to driving school (Holding Amount)", "Top-up",
                           "Refund"};
    std::vector<TMenuItem*> kindItems;
    // Each kind is switched on or off by itself, so several can be combined; the setter also ends
    // a running preset.
    for (int k = 0; k < 5; ++k)
        kindItems.push_back(AddItem(popInvType, kinds[k], [&f, k, apply] {
            switch (k) {
            case 0: f.SetCash(!f.Cash); break;
            case 1: f.SetPrepaid(!f.Prepaid); break;
            case 2: f.SetHolding(!f.Holding); break;
            case 3: f.SetTopup(!f.Topup); break;
            default: f.SetRefund(!f.Refund); break;
            }
            apply();
        }));
    AddItem(popInvType, "-", nullptr);
    TMenuItem* clearKinds = AddItem(popInvType, "Clear this filter", [&f, apply] {
        f.SetCash(false), f.SetPrepaid(false), f.SetHolding(false), f.SetTopup(false), f.SetRefund(false);
        apply();
    });
    // The check marks are set when the menu opens, because the same fields also change through
    // presets, loaded files and Clear All.
    popInvType->OnPopup = [&f, include, exclude, kindItems, clearKinds](TObject*) {
        include->SetChecked(f.Include);
        exclude->SetChecked(!f.Include);
        const bool flags[] = {f.Cash, f.Prepaid, f.Holding, f.Topup, f.Refund};
        for (int k = 0; k < 5; ++k) kindItems[k]->SetChecked(flags[k]);
        clearKinds->SetEnabled(f.HasKinds());
    };

    PopFi_Paid = NewMenu(this, "PopFi_Paid");
    std::vector<TMenuItem*> paidItems;
    const char* states[] = {"Unpaid", "Paid", "Void"};
    for (int s = 0; s < 3; ++s)
        paidItems.push_back(AddItem(PopFi_Paid, states[s], [&f, s, apply] {
            f.PaidState = Byte(s);
            apply();
        }));
    AddItem(PopFi_Paid, "-", nullptr);
    TMenuItem* clearPaid = AddItem(PopFi_Paid, "Clear this filter", [&f, apply] {
        // State 3 means any status, so no condition is written.
        f.PaidState = 3;
        apply();
    });
    PopFi_Paid->OnPopup = [&f, paidItems, clearPaid](TObject*) {
        for (int s = 0; s < 3; ++s) paidItems[s]->SetChecked(f.PaidState == s);
        clearPaid->SetEnabled(f.PaidState != 3);
    };

    // The value items: hours (0-2), rate (3-5), amount due (6-8) and amount left (9-11).
    // Each is drawn by the theme, then its current value right-aligned 8 pixels from the right edge; it is
    // measured wide enough for that value.
    auto measureValue = [](TObject* sender, TCanvas* canvas, int& width, int& height) {
        static_cast<TfcMenuItem*>(sender)->DefaultMeasureItem(canvas, width, height);
        TRect r{0, 0, 0, 0};
        // Measures the width of a sample value, not of the present one. The literal is split
        // because a hexadecimal escape takes in all hex digits that follow: written in one piece,
        // the 9s would become part of the character code.
        canvas->DrawText("\t| \xA3" "9999.99", r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
        width += r.Width();
    };
    auto drawValue = [this](TObject* sender, TCanvas* canvas, const TRect& rect, bool) {
        // The item's tag is the index of its condition. An unset value gives an empty text, and
        // then nothing is added to the themed drawing.
        const AnsiString text = ValueItemText(static_cast<TMenuItem*>(sender)->Tag());
        if (text.empty()) return;
        TRect r = rect;
        r.Right -= 8;
        canvas->Brush()->SetStyle(bsClear);
        canvas->DrawText(text, r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    auto valueItems = [this, measureValue, drawValue](TPopupMenu* menu, int first, const char* subject,
                                                      std::vector<TMenuItem*>& items) {
        // Three items, for =, > and <, numbered from first. The number serves as the tag for
        // drawing and as the argument of ValueItemClick: Rates start at 3, so "Rates less than" is
        // 5.
        const char* ops[] = {" equal to", " greater than", " less than"};
        for (int i = 0; i < 3; ++i) {
            TMenuItem* item = AddItem(menu, AnsiString(subject) + ops[i], [this, first, i] { ValueItemClick(first + i); },
                                      first + i);
            item->OnMeasureItem = measureValue;
            item->OnDrawItem = drawValue;
            items.push_back(item);
        }
    };
    popHours = NewMenu(this, "popHours");
    std::vector<TMenuItem*> hoursItems;
    // Hours and rates go into one vector of six, which is why the popup handler below finds the
    // rates at 3 + i.
    valueItems(popHours, 0, "Hours", hoursItems);
    AddItem(popHours, "-", nullptr);
    valueItems(popHours, 3, "Rates", hoursItems);
    AddItem(popHours, "-", nullptr);
    TMenuItem* clearHours = AddItem(popHours, "Clear this filter", [&f, apply] {
        f.SetHoursEq(0), f.SetHoursGt(0), f.SetHoursLt(0);
        f.SetRateEq(Currency()), f.SetRateGt(Currency()), f.SetRateLt(Currency());
        apply();
    });
    popHours->OnPopup = [&f, hoursItems, clearHours](TObject*) {
        const SmallInt hours[] = {f.HoursEq, f.HoursGt, f.HoursLt};
        const Currency rates[] = {f.RateEq, f.RateGt, f.RateLt};
        for (int i = 0; i < 3; ++i) hoursItems[i]->SetChecked(hours[i] > 0);
        for (int i = 0; i < 3; ++i) hoursItems[3 + i]->SetChecked(rates[i] > Currency());
        clearHours->SetEnabled(f.HasHours() || f.HasRate());
    };

    popAmountDue = NewMenu(this, "popAmountDue");
    std::vector<TMenuItem*> dueItems;
    valueItems(popAmountDue, 6, "Amount due", dueItems);
    AddItem(popAmountDue, "-", nullptr);
    TMenuItem* clearDue = AddItem(popAmountDue, "Clear this filter", [&f, apply] {
        f.SetAmountDueEq(Currency()), f.SetAmountDueGt(Currency()), f.SetAmountDueLt(Currency());
        apply();
    });
    popAmountDue->OnPopup = [&f, dueItems, clearDue](TObject*) {
        const Currency v[] = {f.AmountDueEq, f.AmountDueGt, f.AmountDueLt};
        for (int i = 0; i < 3; ++i) dueItems[i]->SetChecked(v[i] > Currency());
        clearDue->SetEnabled(f.HasAmountDue());
    };

    popAmountLeft = NewMenu(this, "popAmountLeft");
    TMenuItem* negative = AddItem(popAmountLeft, "Negative", [&f, apply] {
        // The argument is worked out before the setter clears the group, so a second click on a
        // checked item switches it off.
        f.SetAmountLeftNegative(!f.AmountLeftNegative);
        apply();
    });
    TMenuItem* zero = AddItem(popAmountLeft, "Zero", [&f, apply] {
        f.SetAmountLeftZero(!f.AmountLeftZero);
        apply();
    });
    std::vector<TMenuItem*> leftItems;
    valueItems(popAmountLeft, 9, "Amount left", leftItems);
    AddItem(popAmountLeft, "-", nullptr);
    TMenuItem* clearLeft = AddItem(popAmountLeft, "Clear this filter", [&f, apply] {
        f.SetAmountLeftNegative(false), f.SetAmountLeftZero(false);
        f.SetAmountLeftEq(Currency()), f.SetAmountLeftGt(Currency()), f.SetAmountLeftLt(Currency());
        apply();
    });
    popAmountLeft->OnPopup = [&f, negative, zero, leftItems, clearLeft](TObject*) {
        // The note goes up when the menu opens, before the user starts a filter that has to look
        // at every invoice's lessons.
        ShowSlowFilterHint();
        negative->SetChecked(f.AmountLeftNegative);
        zero->SetChecked(f.AmountLeftZero);
        const Currency v[] = {f.AmountLeftEq, f.AmountLeftGt, f.AmountLeftLt};
        for (int i = 0; i < 3; ++i) leftItems[i]->SetChecked(v[i] > Currency());
        clearLeft->SetEnabled(f.HasAmountLeft());
    };

    auto presetMenu = [this, &f](const char* name, const char* caption, bool TInvFilter::*flag,
                                 void (TInvFilter::*set)(bool)) {
        // Both preset menus are built from a pointer to the flag and a pointer to its setter, so
        // one piece of code serves both. Switching a preset on also brings up the list, where its
        // result shows; switching it off stays on the page.
        TPopupMenu* menu = NewMenu(this, name);
        TMenuItem* item = AddItem(menu, caption, [this, &f, flag, set] {
            (f.*set)(!(f.*flag));
            if (f.*flag) ShowPage(pgList);
            ApplyFilter(true);
        });
        AddItem(menu, "-", nullptr);
        TMenuItem* clear = AddItem(menu, "Clear this filter", [this, &f, set] {
            (f.*set)(false);
            ApplyFilter(true);
        });
        menu->OnPopup = [&f, item, clear, flag](TObject*) {
            ShowSlowFilterHint();
            item->SetChecked(f.*flag);
            clear->SetEnabled(f.*flag);
        };
        return menu;
    };
    popUnpaid = presetMenu("popUnpaid", "Unpaid Lessons", &TInvFilter::UnpaidLessons, &TInvFilter::SetUnpaidLessons);
    popPending =
        presetMenu("popPending", "Pending Payments", &TInvFilter::PendingPayments, &TInvFilter::SetPendingPayments);

    auto periodMenu = [this, apply](const char* name, TPeriod& period, const char* caption) {
        TPopupMenu* menu = NewMenu(this, name);
        // The reference leads to the period inside the filter, so it stays valid after this helper
        // returns and the dates chosen go straight into the filter. The caption is a pointer to a
        // literal and can be copied.
        AddItem(menu, "Set Period", [&period, caption, apply] {
            // OK takes the dates, "Clear" empties the period; Cancel changes nothing and applies nothing.
            TPeriod chosen = period;
            if (SelectPeriod(chosen, caption, FilterHelp, "Clear") != mrCancel) {
                period = chosen;
                apply();
            }
        });
        TMenuItem* clear = AddItem(menu, "Clear Period", [&period, apply] {
            period = TPeriod{NullDate, NullDate};
            apply();
        });
        menu->OnPopup = [&period, clear](TObject*) { clear->SetEnabled(!IsPeriodNull(period)); };
        return menu;
    };
    popDatePeriod = periodMenu("popDatePeriod", f.InvPeriod, "Invoice Date Filter");
    popPaidPeriod = periodMenu("popPaidPeriod", f.PaidPeriod, "Invoice Paid Date Filter");

    popPUP = NewMenu(this, "popPUP");
    AddItem(popPUP, "Filter Pupil", [this, &f, apply] {
        // The picker starts at the filter's pupil or, with none set, at the pupil of the current
        // invoice. Cancelling, or picking the pupil already filtered, does not run the filter
        // again.
        AnsiString pupil = f.PupilSID.empty() && HasInvoice() ? TbInv->PupSID->AsString() : f.PupilSID;
        if (PeopleNeighbour().PickPupilSID(pupil) && pupil != f.PupilSID) {
            f.PupilSID = pupil;
            apply();
        }
    });
    TMenuItem* clearPupil = AddItem(popPUP, "Clear Pupil", [&f, apply] {
        f.PupilSID.clear();
        apply();
    });
    popPUP->OnPopup = [&f, clearPupil](TObject*) { clearPupil->SetEnabled(!f.PupilSID.empty()); };

    popOVU = NewMenu(this, "popOVU");
    AddItem(popOVU, "Filter Instructor", [&f, apply] {
        // A negative number is replaced by the current instructor as the picker's starting point.
        int ovu = f.OvuNo < 0 ? PeopleNeighbour().CurrentOvuID() : f.OvuNo;
        if (PeopleNeighbour().PickOvuID(ovu) && ovu != f.OvuNo) {
            f.OvuNo = ovu;
            apply();
        }
    });
    TMenuItem* clearOvu = AddItem(popOVU, "Clear Instructor", [&f, apply] {
        f.OvuNo = 0;
        apply();
    });
    popOVU->OnPopup = [&f, clearOvu](TObject*) { clearOvu->SetEnabled(f.OvuNo != 0); };

    popPayMethod = NewMenu(this, "popPayMethod");
    popPayMethod->SetAlignment(paRight);
    // Rebuilt on every opening, because the list of methods can be edited from the details page.
    // Each item keeps its own copy of the method's text, since the loop variable is gone when the
    // item is clicked.
    popPayMethod->OnPopup = [this, &f, apply](TObject*) {
        popPayMethod->Items()->Clear();
        if (TStrings* methods = TbInv->PayMethod->PickItems())
            for (int i = 0; i < methods->Count(); ++i) {
                const AnsiString method = methods->Strings(i);
                AddItem(popPayMethod, method, [&f, method, apply] {
                    f.PayMethod = method;
                    apply();
                });
            }
        if (!f.PayMethod.empty()) {
            AddItem(popPayMethod, "-", nullptr);
            AddItem(popPayMethod, "Clear this Filter", [&f, apply] {
                f.PayMethod.clear();
                apply();
            });
        }
    };

    popFilterButton = NewMenu(this, "popFilterButton");
    AddItem(popFilterButton, "Clear All", [this] { ClearAllFilters(); });
    TMenuItem* view = AddItem(popFilterButton, "View", [this] {
        // Called for its side effect: it refills the filter's lines, which are counted and shown
        // below.
        Filter->GetWhere();
        if (Filter->Count() == 0)
            Inform("No filters are set");
        else
            Inform(Filter->Text());
    });
    view->SetVisible(false);
    // The filter files: one ini file per named filter in the folder of invoice filters.
    auto fileDialog = [this](bool save) {
        // One helper serves both opening and saving; an empty result means the user cancelled.
        std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog(this) : new TOpenDialog(this));
        dialog->SetFilter("Invoice Filter|*.ini");
        dialog->SetDefaultExt("ini");
        dialog->SetInitialDir(Filter->GetFolder());
        dialog->SetOptions(save ? ofOverwritePrompt : ofFileMustExist);
        return dialog->Execute() ? dialog->FileName() : AnsiString();
    };
    AddItem(popFilterButton, "Open", [this, fileDialog] {
        const AnsiString file = fileDialog(false);
        if (file.empty()) return;
        Filter->Load(file);
        ApplyFilter(true);
    });
    auto saveAs = [this, fileDialog] {
        const AnsiString file = fileDialog(true);
        if (!file.empty()) Filter->Save(file);
    };
    AddItem(popFilterButton, "Save", [this, saveAs] {
        // A filter loaded or saved before has a name and is written back without asking; one
        // without a name goes through Save As.
        if (Filter->Name.empty())
            saveAs();
        else
            Filter->Save(Filter->Name);
    });
    AddItem(popFilterButton, "Save As...", saveAs);
    AddItem(popFilterButton, "-", nullptr);
    AddItem(popFilterButton, "Preset Filter - Unpaid invoices only", [&f, apply] {
        f.PaidState = 0;
        apply();
    });
    AddItem(popFilterButton, "Preset Filter - Prepaid invoices only", [&f, apply] {
        f.SetPrepaid(true);
        apply();
    });
    AddItem(popFilterButton, "Preset Filter - Holding invoices only", [&f, apply] {
        f.SetHolding(true);
        apply();
    });
    AddItem(popFilterButton, "-", nullptr);
    // Ten empty, hidden places. FillSavedFilters gives them captions before the menu opens, and a
    // click loads the filter named by the caption at that moment. Filters beyond the tenth are
    // reached through Open.
    for (int i = 0; i < 10; ++i) {
        TMenuItem* item = AddItem(popFilterButton, "", nullptr);
        item->SetName(Format("SavedFilter%.2d", {i + 1}));
        item->OnClick = [this, item](TObject*) {
            Filter->Load(item->Caption());
            ApplyFilter(true);
        };
        item->SetVisible(false);
        fSavedItems.push_back(item);
    }

    // Where the menus open.
    // The titles with a menu show a title button; a filtered one shows the filter picture instead.
    FilterImg = money_detail::FilterMarkPicture();
    // Asked by the grid about a title's button, so a change of filter shows only after the grids
    // are repainted; UpdateFilterMarks does that.
    for (TfcDbGrid* grid : std::initializer_list<TfcDbGrid*>{GridInv, GridLsn})
        grid->SetAltTitleBtn = [this, grid](TGdbColumn* column) {
            if (TitleFiltered(grid, column)) grid->AltTitleBtn = FilterImg.get();
        };
    (*GridInv->Columns())[0]->SetPopupMenu(popDatePeriod);
    (*GridInv->Columns())[1]->SetPopupMenu(popPUP);
    (*GridInv->Columns())[4]->SetPopupMenu(popInvType);
    (*GridInv->Columns())[5]->SetPopupMenu(popAmountDue);
    for (int i : {5, 6}) (*GridLsn->Columns())[i]->SetPopupMenu(popUnpaid);
    for (int i : {7, 8}) (*GridLsn->Columns())[i]->SetPopupMenu(popPending);
    for (TfcDbGrid* grid : std::initializer_list<TfcDbGrid*>{GridInv, GridLsn})
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            if (TGdbColumn* c = (*grid->Columns())[i]; c->PopupMenu()) c->Title()->aCaption()->SetPressable(true);
    // The grid drops the title's menu itself; a click on any title takes the slow filters' note away.
    GridLsn->OnTitleClick = [](TGdbColumn*) { HideSlowFilterHint(); };
    const std::pair<TfcToolBtn*, TPopupMenu*> buttons[] = {
        {fiPayKind, popInvType},       {fiPaid, PopFi_Paid},         {fiHoursRate, popHours},
        {fiAmountDue, popAmountDue},   {fiAmountLeft, popAmountLeft}, {fiDate, popDatePeriod},
        {fiAllocOVU, popOVU},          {fiPayMethod, popPayMethod},   {fiPaidDate, popPaidPeriod}};
    for (auto [button, menu] : buttons) {
        // Copies of the pair's parts, because before C++20 a lambda cannot capture structured
        // bindings.
        TPopupMenu* m = menu;
        TfcToolBtn* b = button;
        b->OnClick = [this, m, b](TObject*) {
            // Takes away a note left from an earlier opening; the menu's own popup handler then
            // shows it afresh.
            if (b == fiAmountLeft) HideSlowFilterHint();
            Popup(m, b);
        };
    }
}

void TFInvoice::FillSavedFilters() {
    // The names come sorted. With three saved filters the first three places are shown, and the
    // other seven are emptied and hidden, so a deleted filter does not linger.
    TStringList names;
    Filter->ListSaved(names);
    for (size_t i = 0; i < fSavedItems.size(); ++i) {
        const bool named = int(i) < names.Count();
        fSavedItems[i]->SetCaption(named ? names.Strings(int(i)) : AnsiString());
        fSavedItems[i]->SetVisible(named);
    }
}

void TFInvoice::ValueItemClick(int index) {
    TInvFilter& f = *Filter;
    // Indexes 0 to 2 are hours, edited as minutes; 3 to 11 are money. ValueRefs serves to read the
    // present value, while the new one goes through SetValue so that the conditions it excludes
    // are cleared. Cancelling returns before the filter runs.
    if (index < 3) {
        int minutes = *std::get<SmallInt*>(f.ValueRefs[index]);
        const char* ops[] = {"Hours equal to", "Hours greater than", "Hours less than"};
        if (!InputHMTime(minutes, AnsiString("Filter: Hours|") + ops[index], FilterHelp, 5940, 0)) return;
        f.SetValue(index, Currency(minutes));
    } else {
        static const char* subjects[] = {"Rates", "Amount Due", "Amount Left"};
        static const char* captions[] = {"Rates equal to",       "Rates greater than",       "Rates less than",
                                         "Amount due equal to",  "Amount due greater than",  "Amount due less than",
                                         "Amount left equal to", "Amount left greater than", "Amount left less than"};
        Currency value = *std::get<Currency*>(f.ValueRefs[index]);
        // From index 3 on, three indexes share a subject: 7 gives (7 - 3) / 3 = 1, "Amount Due",
        // and caption 4, "Amount due greater than".
        if (!InputMoney(value, Format("Filter: %s|%s", {AnsiString(subjects[(index - 3) / 3]), AnsiString(captions[index - 3])}),
                        FilterHelp, false, 2000000000, 0))
            return;
        f.SetValue(index, value);
    }
    ApplyFilter(true);
}

AnsiString TFInvoice::ValueItemText(int index) const {
    // Items without a condition carry no valid index and get no text, as do unset values.
    if (index < 0 || index >= int(Filter->ValueRefs.size())) return "";
    if (index < 3) {
        const int minutes = *std::get<SmallInt*>(Filter->ValueRefs[size_t(index)]);
        return minutes != 0 ? MinutesToHours(minutes) : AnsiString();
    }
    const Currency value = *std::get<Currency*>(Filter->ValueRefs[size_t(index)]);
    return value > Currency() ? ValToMoney(value) : AnsiString();
}

// ---- Pages and labels ----------------------------------------------------------------------------------

void TFInvoice::ShowPage(int page) {
    // Any number other than pgDetails shows the list, so fPage holds one of the two pages and the
    // tests elsewhere need no third case.
    fPage = page == pgDetails ? pgDetails : pgList;
    PageList->SetVisible(fPage == pgList);
    PageDetails->SetVisible(fPage == pgDetails);
    Head1->SetCaption(fPage == pgList ? "Invoice List" : "Invoice Details");
    PageBtnList->Invalidate();
    PageBtnDetails->Invalidate();
    UpdateActionStates();
}

// The guard for reading the current record: the table exists, is open and has a row under the
// present filter.
bool TFInvoice::HasInvoice() const { return Invoices() && Invoices()->Active() && !Invoices()->IsEmpty(); }

bool TFInvoice::HasLessons() const { return HasInvoice() && Lessons() && Lessons()->Active() && !Lessons()->IsEmpty(); }

Currency TFInvoice::AmountLeft() const {
    // Amount less refund less the charges of the lessons: an invoice of 200 with 50 refunded and
    // two lessons at 30 has 200 - 50 - 60 = 90 left. Without an invoice the result is zero.
    if (!HasInvoice()) return Currency();
    Currency charges;
    if (HasLessons()) {
        TDataSet* ds = Lessons();
        // The sum is taken by walking the shared lessons table, so the current row is remembered
        // and restored. With the controls disabled the grid does not scroll along.
        const TBookmark mark = ds->GetBookmark();
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next()) charges += ds->FieldByName("Charge")->AsCurrency();
        if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
        ds->EnableControls();
    }
    Currency refund = TbInv->RfndA->AsCurrency();
    // The sign is dropped so that a refund lowers the amount left whichever way it is stored.
    if (refund < Currency()) refund = -refund;
    return TbInv->Amount->AsCurrency() - refund - charges;
}

AnsiString TFInvoice::KindCaption() const {
    if (!HasInvoice()) return AnsiString();
    // Clamped so that an unexpected kind cannot index past the captions.
    return PayKindCaptions.Strings(std::clamp(TbInv->PayKind->AsInteger(), 0, 4));
}

AnsiString TFInvoice::InstructorName(int ovuID) const { return TbOvu ? TbOvu->LookupName(IntToStr(ovuID)) : AnsiString(); }

void TFInvoice::UpdateActionStates() {
    // Nothing to update until BuildDetails has made the labels.
    if (!eHoursRate) return;
    const bool invoice = HasInvoice(), lessons = HasLessons();
    const int kind = invoice ? TbInv->PayKind->AsInteger() : 0;
    // Worked out from the current record on each call and before ApplyLockState below, so moving
    // to a holding invoice locks the editors of an instructor's account.
    ForcedLock = AccountKind == itInstructor && kind == 2;
    if (invoice) {
        eHoursRate->SetCaption(Format("%s hours at %s", {MinutesToHours(TbInv->Hours->AsInteger()),
                                                         ValToMoney(TbInv->Rate->AsCurrency())}));
        // A refund invoice shows no amount left, as no lessons can be booked on it.
        eAmountLeft->SetCaption(kind == 4 ? AnsiString() : ValToMoney(AmountLeft()));
        // Three cases: no amount, an amount without a refund in black, and one with a refund in
        // dark red. For a refund invoice the text reads "Refund A from B", otherwise "A (Refund
        // B)", with A the Amount field and B the RfndA field.
        if (TbInv->Amount->IsNull()) {
            eAmountDue->SetCaption("");
        } else if (TbInv->RfndA->IsNull()) {
            eAmountDue->Font()->SetColor(clBlack);
            eAmountDue->SetCaption(ValToMoney(TbInv->Amount->AsCurrency()));
        } else {
            eAmountDue->Font()->SetColor(DarkRed);
            eAmountDue->SetCaption(Format(kind == 4 ? "Refund %s from %s" : "%s (Refund %s)",
                                          {ValToMoney(TbInv->Amount->AsCurrency()), ValToMoney(TbInv->RfndA->AsCurrency())}));
        }
        eRefundNum->SetCaption(TbInv->RefundNum->DisplayText());
        eRefundLink->SetCaption(TbInv->RfndL->AsString());
        eInvNumber->SetCaption(TbInv->InvNumber->DisplayText());
        eAllocOVULook->SetCaption(InstructorName(TbInv->AllocOVU->AsInteger()));
    } else {
        // Unbound labels keep their last text, so they have to be emptied by hand when no invoice
        // is left.
        for (TfcLabel* l : {eInvNumber, eAllocOVULook}) l->SetCaption("");
        for (TLabel* l : {eHoursRate, eAmountLeft, eAmountDue, eRefundNum, eRefundLink}) l->SetCaption("");
    }
    // Without lessons the grid says so in place of rows (and its totals bar shows no totals).
    GridLsn->WNoRecords(!lessons);
    // The lessons' money columns are worked only on an invoice with lessons; the school's release
    // columns only on a holding invoice.
    const TGridColumnOp money = lessons ? coNormal : coNoSelect;
    for (int i : {4, 5, 6}) (*GridLsn->Columns())[i]->SetOptions(money);
    const TGridColumnOp release = lessons && kind == 2 ? coNormal : coNoSelect;
    for (int i : {7, 8}) (*GridLsn->Columns())[i]->SetOptions(release);
    // The selection must not stay on a column that can no longer be selected, so it moves from the
    // release columns to the charge.
    if (release == coNoSelect) {
        TGdbColumn* selected = GridLsn->RSelectedColumn();
        if (selected && (selected == (*GridLsn->Columns())[7] || selected == (*GridLsn->Columns())[8]))
            GridLsn->WSelectedColumn((*GridLsn->Columns())[4]);
    }
    ApplyLockState();
    TFDlgBaseDbPrint::UpdateActionStates();
    bSynchronise->SetEnabled(Switchboard.Mode >= sm_SaveNetRecord);
    // The calls above may have switched commands on again, so during a refund selection they are
    // switched off once more. SetSelectionMode does not save states on this second call, which
    // keeps the ones from before the selection.
    if (SelectingRefund) SetSelectionMode(true);
}

bool TFInvoice::CanExit() {
    // Without a requested amount the window may close at any time. As a picker it closes only on
    // an invoice that is not a refund and has enough left.
    if (RequestedAmount == Currency()) return true;
    if (!HasInvoice()) {
        Exclaim("Please select an Invoice\nTo see all invoices, click Filter and then Clear All");
        FocusRefusedBox(GridInv);
        return false;
    }
    if (TbInv->PayKind->AsInteger() == 4) {
        Exclaim("Cannot assign a booking to a Refund Invoice");
        FocusRefusedBox(GridInv);
        return false;
    }
    const Currency left = AmountLeft();
    // An exact match is enough: 30 requested with 30 left is accepted. The key and kind are stored
    // only here on the picker's path, so a refusal leaves no choice behind.
    if (RequestedAmount <= left) {
        ChosenSID = TbInv->SIDField->AsString();
        ChosenKind = SmallInt(TbInv->PayKind->AsInteger());
        return true;
    }
    Exclaim(Format("There are not enough funds left\n\nRequested: %s\nAmount left: %s",
                   {ValToMoney(RequestedAmount), ValToMoney(left)}));
    return false;
}

// ---- Commands ------------------------------------------------------------------------------------------

void TFInvoice::ePaidComboValueSet(int index) {
    // A locked invoice keeps its paid date with its status: the status itself was refused.
    if (!HasInvoice() || DetailsLocked() || ePaid->ReadOnly() || !TbInv->Edit(false)) return;
    // Choosing Paid stamps today's date; Unpaid and Void remove the date, so status and date stay
    // in step.
    if (index == 1)
        TbInv->PaidDate->SetAsDateTime(Date());
    else
        TbInv->PaidDate->Clear();
    TbInv->Post(false);
    UpdateActionStates();
}

bool TFInvoice::FindInvNumber(const AnsiString& number) {
    // The invoice number is derived from the key and not searched for as a field, so the rows are
    // walked and each key converted. The walk covers the rows the present filter shows.
    TDataSet* ds = Invoices();
    if (!ds) return false;
    TAutoBusy busy;
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    bool found = false;
    for (ds->First(); !ds->Eof() && !found; ds->Next())
        if (TDruid::SIDToDisplayNumber(TbInv->SIDField->AsString()) == number) {
            found = true;
            // Leaves before the loop's Next, so the table stays on the invoice found. Only an
            // unsuccessful search goes back to the bookmark.
            break;
        }
    if (!found && !mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    ds->EnableControls();
    if (!found) Exclaim("Invoice not found");
    UpdateActionStates();
    return found;
}

bool TFInvoice::FindInvID(const AnsiString& text) {
    // Finds the first key that begins with the text, in capitals or small letters, so the start of
    // an ID is enough.
    const bool found = Invoices() && Invoices()->Locate("SID", Variant(text), {loCaseInsensitive, loPartialKey});
    if (!found) Exclaim("Invoice not found");
    UpdateActionStates();
    return found;
}

bool TFInvoice::FindTransNum(const AnsiString& text) {
    const bool found = Invoices() && Invoices()->Locate("TransNum", Variant(text), {loCaseInsensitive, loPartialKey});
    if (!found) Exclaim("Invoice not found");
    UpdateActionStates();
    return found;
}

void TFInvoice::bFindInvNumberClick(TObject*) {
    // The text is kept in the window, so the next search offers the last one again.
    if (InputString(fLastNumber, "Search|Search for Invoice No.", InvoiceHelp)) FindInvNumber(fLastNumber);
}

void TFInvoice::bFindInvIDClick(TObject*) {
    if (InputString(fLastID, "Search|Search for Invoice ID", InvoiceHelp)) FindInvID(fLastID);
}

void TFInvoice::eFindTransNumKnopkaClick(TObject*) {
    if (InputString(fLastTrans, "Search|Search for Transaction No.", InvoiceHelp)) FindTransNum(fLastTrans);
}

void TFInvoice::BalanceSheetClick(TObject*) {
    if (!HasInvoice()) {
        Exclaim("No records");
        return;
    }
    // The sheet is built from the stored rows: a payment still being typed into a lesson's Paid cell (or
    // a change of the invoice) is posted first, or the sheet would not show it.
    for (TfcDbGrid* grid : std::initializer_list<TfcDbGrid*>{GridLsn, GridInv})
        if (TDataSet* ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr; ds && ds->Active())
            ds->CheckBrowseMode();
    // Modal and without Go to: the sheet cannot open a second invoices window over this one.
    ReportsNeighbour().ShowBalanceSheet(TbInv->PupSID->AsString(), 1);
}

void TFInvoice::NewRecord() {
    // The pupil for the new invoice is the filtered one or else that of the current invoice. Both
    // the pupil and the current key are read before ClearAllFilters, which empties the filter and
    // can move the table.
    AnsiString pupil = Filter->PupilSID;
    const AnsiString current = HasInvoice() ? TbInv->SIDField->AsString() : AnsiString();
    if (pupil.empty() && HasInvoice()) pupil = TbInv->PupSID->AsString();
    ClearAllFilters();
    const AnsiString key = ::NewInvoice(pupil);
    // The new row is written outside this table's view, so the table is refreshed before the key
    // is looked up. If no invoice was made, the list returns to the one shown before.
    TbInv->Refresh();
    if (!key.empty() && TbInv->LocateSID(key))
        UpdateActionStates();
    else if (!current.empty())
        TbInv->LocateSID(current);
}

void TFInvoice::DeleteRecord() {
    if (!HasInvoice()) return;
    DeleteInvoice(TbInv->SIDField->AsString());
    UpdateActionStates();
    // With no rows left there is nothing to show, and the window closes as cancelled, so its
    // caller gets no key.
    if (TbInv->DataSet()->IsEmpty()) SetModalResult(mrCancel);
}

void TFInvoice::bSynchroniseClick(TObject*) {
    if (!HasInvoice()) {
        Exclaim("No records");
        return;
    }
    TbInv->ReplicateUI();
}

void TFInvoice::EditPayMethodsClick() {
    if (TbInv && TbInv->PayMethod) TbInv->PayMethod->EditItems();
}

void TFInvoice::eAllocOVUKnopkaClick() {
    if (!HasInvoice() || DetailsLocked()) return;
    int ovu = Filter->OvuNo;
    if (ovu < 0 && TbOvu) ovu = TbOvu->OvuID->AsInteger();
    // Cancelling the picker or a refused edit leaves the invoice unchanged. The number is written
    // through the table, and the label follows in UpdateActionStates because it is not bound to
    // the field.
    if (!PeopleNeighbour().PickOvuID(ovu)) return;
    if (!TbInv->Edit(true)) return;
    TbInv->AllocOVU->SetAsInteger(ovu);
    TbInv->Post(true);
    UpdateActionStates();
}

void TFInvoice::bHelpClick(TObject*) { Popup(PopHelp, bHelp); }

void TFInvoice::HelponInvoice1Click(TObject*) { GotoTopicHelp(InvoiceHelp); }

void TFInvoice::HelponPrepaidLessons1Click(TObject*) { GotoTopicHelp("Q_4100-Prepaid_Lessons.htm"); }

void TFInvoice::HelponHoldingAmount1Click(TObject*) { GotoTopicHelp("Q_4110-Holding_Amount.htm"); }

bool TFInvoice::FindMemo(bool fresh) {
    // A positive result is a hit and 0 brings the message; a negative one returns false without a
    // message.
    const int found = SearchNext(eMemo, fresh);
    if (found == 0) Exclaim("Not found");
    return found > 0;
}

void TFInvoice::bRefundClick(TObject*) {
    if (!HasInvoice()) {
        Exclaim("No records");
        return;
    }
    // The rules first; the window then closes with the refund result and its caller runs the refund dialog.
    if (!CanRefundInvoice()) return;
    ChosenSID = TbInv->SIDField->AsString();
    ChosenKind = SmallInt(TbInv->PayKind->AsInteger());
    SetModalResult(RefundResult);
}

// ---- Refund links ----------------------------------------------------------------------------------------

void TFInvoice::SetSelectionMode(bool on) {
    // The states before the selection come back after it (a picker window keeps New off).
    std::vector<TAction*> actions;
    // The saved list holds the actions first and then the controls, and the restoring loops below
    // read it in the same order. Adding a control to the list here covers both directions.
    for (int i = 0; i < ActionList1->ActionCount(); ++i) actions.push_back(ActionList1->Actions(i));
    const std::vector<TControl*> controls{NewRec, DelRec, bRefund, BtnCancel, BtnOK};
    // States are saved only on entering the mode. A repeated call with on would otherwise save the
    // commands as already switched off, and they would stay off after the selection.
    if (on && !SelectingRefund) {
        fSelectionSaved.clear();
        for (TAction* a : actions) fSelectionSaved.push_back(a->Enabled());
        for (TControl* c : controls) fSelectionSaved.push_back(c && c->Enabled());
    }
    // Restoring needs a full list, one entry for each action and control; otherwise the commands
    // are simply switched on.
    const bool restore = !on && SelectingRefund && fSelectionSaved.size() == actions.size() + controls.size();
    SelectingRefund = on;
    std::size_t i = 0;
    for (TAction* a : actions) a->SetEnabled(restore ? fSelectionSaved[i++] : !on);
    for (TControl* c : controls) {
        // The index also advances for a missing control, because a place was saved for it;
        // skipping it would shift the states after it.
        const bool enabled = restore ? fSelectionSaved[i++] : !on;
        if (c) c->SetEnabled(enabled);
    }
}

void TFInvoice::eRefundLinkClick(TObject*) {
    // Two uses: on a refund without a partner a click starts the selection of one, and in the
    // other cases it jumps to the linked invoice. During a selection the link does nothing.
    if (!HasInvoice() || SelectingRefund) return;
    const AnsiString link = TbInv->RfndL->AsString(), sid = TbInv->SIDField->AsString();
    const int kind = TbInv->PayKind->AsInteger();
    if (kind == 4 && link.empty()) {
        SetSelectionMode(true);
        // Stored before the filters change, since clearing and filtering move the table away from
        // the refund.
        RefundSID = sid;
        RefundAmount = TbInv->Amount->AsCurrency();
        RefundPupilSID = TbInv->PupSID->AsString();
        AnsiString text = SelRefundText->Caption();
        // Keeps the banner's text up to "No." and appends the refund's number, which works just as
        // well when a number from an earlier selection is there.
        text = text.substr(0, text.find("No.")) + Format("No. %s?", {TDruid::SIDToDisplayNumber(RefundSID)});
        SelRefundText->SetCaption(text);
        SelRefundPan->SetBounds(0, 0, ClientWidth(), 33);
        SelRefundPan->SetVisible(true);
        SelRefundPan->BringToFront();
        ClearAllFilters();
        // Exclude with Refund chosen gives "PayKind<>4", so the user can pick from the same
        // pupil's invoices that are not refunds.
        Filter->SetInclude(false);
        Filter->SetRefund(true);
        Filter->PupilSID = RefundPupilSID;
        ApplyFilter(true);
        ShowPage(pgList);
        return;
    }
    if (link.empty()) return;
    // The partner may be hidden by the present filter, so all rows are shown first; link and sid
    // were read above, while the table still stood on the clicked invoice.
    ClearAllFilters();
    TDataSet* ds = Invoices();
    // A refund holds its partner's key, so that key is looked up. The other invoice is the partner
    // of the record whose link names its own key.
    const bool found = kind == 4 ? ds->Locate("SID", Variant(link), {loCaseInsensitive, loPartialKey})
                                 : ds->Locate("RfndL", Variant(sid), {loCaseInsensitive, loPartialKey});
    if (!found) {
        TbInv->LocateSID(sid);
        Exclaim("Invoice not found");
    }
    UpdateActionStates();
}

void TFInvoice::SelRefundOKClick(TObject*) {
    // Reached with no row when the filter for the pupil found nothing; the selection then stays
    // on.
    if (!SelectingRefund || !HasInvoice()) return;
    const AnsiString selected = TbInv->SIDField->AsString();
    bool written = false;
    const bool linked = LinkRefund(RefundSID, selected, AccountKind, written);
    // A rule or a lock that refused keeps the selection on; a write, done or failed, ends it, and only
    // then, with the banner gone and the refund shown, is the success said.
    if (!written) return;
    SelRefundCancelClick(nullptr);
    if (linked) Inform("Operation successful");
}

void TFInvoice::SelRefundCancelClick(TObject*) {
    // Goes back to the refund: the list is narrowed to refunds, the row is found again by the
    // stored key and its details are shown.
    ClearAllFilters();
    Filter->SetInclude(true);
    Filter->SetRefund(true);
    ApplyFilter(true);
    TbInv->LocateSID(RefundSID);
    ShowPage(pgDetails);
    SelRefundPan->SetVisible(false);
    // Comes before UpdateActionStates, which would switch the commands off again as long as
    // SelectingRefund is set.
    SetSelectionMode(false);
    UpdateActionStates();
}

// ---- Filtering -----------------------------------------------------------------------------------------

void TFInvoice::BuildGroupSnapshot() {
    // Made once for the window and used again by later filters, so only the first slow filter pays
    // for reading the groups. The copy of the table has a position of its own and leaves the
    // shared one where it is.
    if (fSnapshot.Made() || !TbGrp) return;
    std::unique_ptr<TDataSet> groups(Dat::CloneTable(TbGrp->DataSet()));
    if (!groups) return;
    groups->Open();
    // At least 1, so that an empty table does not give a progress range of zero.
    MakeProgress("", "Initializing Filter...", std::max(1, groups->RecordCount()));
    fSnapshot.Build(groups.get(), [] { ::StepProgress(1, false); });
    EndProgress();
}

Currency TFInvoice::SnapshotAmountLeft() const {
    return fSnapshot.AmountLeft(TbInv->SIDField->AsString(), TbInv->Amount->AsCurrency());
}

bool TFInvoice::RecordAccepted(TDataSet*) {
    // After Cancel the remaining records are accepted without a test to finish the pass quickly.
    // The result does not matter, as ApplyFilter then clears all filters.
    if (CancelRequested) return true;
    const bool accept = fSnapshot.Accept(*Filter, TbInv->SIDField->AsString(), TbInv->Amount->AsCurrency(),
                                         TbInv->PayKind->AsInteger());
    ::StepProgress(1, true);
    // Lets the progress window receive a click on Cancel while the dataset runs through its
    // records; without it CancelRequested could not change during the pass.
    Application->ProcessMessages();
    return accept;
}

bool TFInvoice::ApplyFilter(bool askWhenEmpty) {
    TDataSet* ds = Invoices();
    if (!ds) return false;
    bool progress = false;
    {
        TAutoBusy busy;
        // Reset here, since a cancelled run would otherwise make the next one accept everything.
        CancelRequested = false;
        // Off before anything changes, so that the record count used for the progress covers all
        // invoices and not the rows of the old filter.
        ds->SetFiltered(false);
        Application->ProcessMessages();
        TDataSet* lessons = Lessons();
        auto* sums = dynamic_cast<TSumDataSet*>(lessons);
        // The totals of the lessons are held while the invoices are searched, or they could be
        // worked out again for record after record. The earlier state is kept so that a caller's
        // own hold survives.
        const bool held = sums && sums->Hold();
        if (sums) sums->SetHold(true);
        try {
            ds->SetFilter(Filter->GetWhere());
            // The amount left and the presets cannot be written as an expression. They are tested
            // for each record by RecordAccepted, on top of the expression set above.
            const bool recordFilter = TGroupSnapshot::HasRecordCondition(*Filter);
            if (recordFilter) {
                BuildGroupSnapshot();
                // At least 3 steps for a short list. Cancel only sets a flag, which RecordAccepted
                // and the code after the search look at.
                MakeProgress("Searching...", "", std::max(3, ds->RecordCount()), [this] { CancelRequested = true; });
                progress = true;
                TGroupSnapshot::KeepRecordFilterResult(ds, true);
                ds->SetOnFilterRecord([this](TDataSet* d, bool& accept) { accept = RecordAccepted(d); });
            } else {
                ds->SetOnFilterRecord(nullptr);
                TGroupSnapshot::KeepRecordFilterResult(ds, false);
            }
            // Switched on when either form of condition exists; with neither, all invoices show.
            ds->SetFiltered(!ds->Filter().empty() || recordFilter);
        } catch (const std::exception& e) {
            // The progress window is closed before the error message, and the flag is cleared so
            // that it is not closed a second time below.
            if (progress) EndProgress();
            progress = false;
            ErrorMsg(dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                        : AnsiString(e.what()));
            ClearAllFilters();
        }
        // A cancelled search would leave a list that is only partly filtered, so all conditions
        // are dropped instead.
        if (CancelRequested) ClearAllFilters();
        TbInv->CalculateTotals();
        // The earlier hold comes back first, then the lessons of the invoice now current are
        // totalled once.
        if (sums) sums->SetHold(held);
        if (sums && !ds->IsEmpty()) sums->CalculateTotals();
        // Asks the dataset and not the filter object, because an error or Cancel may have cleared
        // everything in between.
        bFilterON->SetVisible(ds->Filtered());
        bFilterOff->SetVisible(!ds->Filtered());
        SetCaption(Filter->PupilSID.empty() ? AnsiString("Invoices")
                                            : Format("Invoices - Filter [Pupil: %s]", {TbPup->GetPupilName(Filter->PupilSID)}));
        UpdateActionStates();
        UpdateFilterMarks();
        if (progress) EndProgress();
    }
    // True means that rows are left. The question is asked after the busy state and the progress
    // window are gone, and only for callers that want it.
    if (!ds->IsEmpty()) return true;
    if (askWhenEmpty && AskYN("No records found for the current filter\nClear all filters?")) ClearAllFilters();
    return false;
}

void TFInvoice::ClearAllFilters() {
    TAutoBusy busy;
    TDataSet* ds = Invoices();
    // Expression and record handler are both removed; a handler left behind would be used again as
    // soon as filtering is switched on.
    if (ds) {
        ds->SetFilter("");
        ds->SetFiltered(false);
        ds->SetOnFilterRecord(nullptr);
        TGroupSnapshot::KeepRecordFilterResult(ds, false);
    }
    TbInv->CalculateTotals();
    // Loading the empty name gives every field its default in the same object, so the references
    // held by the menus stay good.
    Filter->Load("");
    bFilterON->SetVisible(false);
    bFilterOff->SetVisible(true);
    UpdateFilterMarks();
    SetCaption("Invoices");
    UpdateActionStates();
}

void TFInvoice::FilterToPupil(const AnsiString& pupSID) {
    ShowPage(pgList);
    Filter->PupilSID = pupSID;
    // No question for an empty result: the window is not on the screen yet, and Activate tells the
    // user once it is.
    ApplyFilter(false);
}

void TFInvoice::Activate() {
    TFDlgBaseDbPrint::Activate();
    // A window is activated again whenever the user comes back to it, so the message is limited to
    // the first time.
    if (fPupilChecked) return;
    fPupilChecked = true;
    if (!Filter->PupilSID.empty() && Invoices()->IsEmpty())
        Inform("No invoices found for " + TbPup->GetPupilName(Filter->PupilSID));
}

void TFInvoice::UpdateFilterMarks() {
    const TInvFilter& f = *Filter;
    fiPayKind->SetMarked(f.HasKinds());
    // The pupil's filter has no button of its own; the knob inside the name box carries the mark.
    if (TKnopka* knob = ePupName->Knopka()) knob->wMarked(!f.PupilSID.empty());
    fiDate->SetMarked(!IsPeriodNull(f.InvPeriod));
    fiPaid->SetMarked(f.PaidState != 3);
    fiPaidDate->SetMarked(!IsPeriodNull(f.PaidPeriod));
    fiPayMethod->SetMarked(!f.PayMethod.empty());
    fiAllocOVU->SetMarked(f.OvuNo != 0);
    fiHoursRate->SetMarked(f.HasHours() || f.HasRate());
    fiAmountDue->SetMarked(f.HasAmountDue());
    fiAmountLeft->SetMarked(f.HasAmountLeft());
    // The filter pictures in the titles are chosen while the grids paint, so they follow only
    // after a repaint.
    GridInv->Invalidate();
    GridLsn->Invalidate();
}

bool TFInvoice::TitleFiltered(const TfcDbGrid* grid, const TGdbColumn* column) const {
    // Answers for the columns that show a filter mark. The lessons' titles stand for the two
    // presets, because these are judged by an invoice's lessons.
    if (!column) return false;
    const TInvFilter& f = *Filter;
    const AnsiString field = column->FieldName();
    if (grid == GridInv) {
        if (field == "InvDate") return !IsPeriodNull(f.InvPeriod);
        if (field == "PupName") return !f.PupilSID.empty();
        if (field == "PayKind") return f.HasKinds();
        if (field == "Amount") return f.HasAmountDue();
    } else if (grid == GridLsn) {
        if (field == "IFee") return f.UnpaidLessons;
        if (field == "SPaidOut") return f.PendingPayments;
    }
    return false;
}

// ---- Reports -------------------------------------------------------------------------------------------

AnsiString TFInvoice::ReportFileName() { return fPage == pgDetails ? "Invoice.htm" : "Invoices_List.htm"; }

AnsiString TFInvoice::PageFileName() {
    if (fPage != pgDetails) return "Invoices_List.htm";
    // The pupil's name goes into a file name: path separators in it must not make folders.
    AnsiString name = HasInvoice() ? TbPup->GetPupilName(TbInv->PupSID->AsString()) : AnsiString();
    for (char& c : name)
        if (c == '\\' || c == '/') c = '-';
    return InsertBeforeExt("Invoice.htm", " " + MakeValidFilename(name));
}

AnsiString TFInvoice::ReportName() { return fPage == pgDetails ? "FInvoices_Details" : "FInvoices_List"; }

void TFInvoice::ResetReport() {
    TFDlgBaseDbPrint::ResetReport();
    // After the base has set its defaults, or it would be overwritten.
    Report.HeaderFilter = 0;
}

bool TFInvoice::FillReport(TStrings&, TPrintStrings& text, char separator) {
    if (fPage == pgDetails)
        DetailsReport(text, separator);
    else
        ListReport(text, separator);
    return true;
}

void TFInvoice::ListReport(TPrintStrings& text, char separator) {
    TDataSet* ds = Invoices();
    // The report walks the whole table twice, once to measure and once to print, and returns to
    // the user's invoice at the end.
    const TBookmark mark = ds->GetBookmark();
    // The number column is as wide as the longest number, and never narrower than its title.
    int numberWidth = int((*GridInv->Columns())[2]->Title()->Caption().size());
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        numberWidth = std::max(numberWidth, int(TbInv->InvNumber->DisplayText().size()));
    ds->EnableControls();
    auto* date = dynamic_cast<TDateTimeField*>(TbInv->DateField);
    // The date column takes the length of its display format, for example 10 for "dd/mm/yyyy", and
    // 10 when there is none.
    const int dateWidth = date && !date->DisplayFormat().empty() ? int(date->DisplayFormat().size()) : 10;
    auto col = [this](int i) { return (*GridInv->Columns())[i]; };
    // One width for each of the six columns. The two with 0 get no fixed width; how wide they
    // print is measured below for the totals line.
    const int widths[] = {dateWidth, 41, numberWidth, 0, 0, 13};
    const AnsiString row = RowFormat(separator, "%s |%s|%s|%s|%s|%s");
    text.InitGrid(ds);
    text.AddTitle1(Format(row, {col(0)->Title()->PrintCaption1(widths[0], ' '), col(1)->Title()->PrintCaption1(41, ' '),
                                col(2)->Title()->PrintCaption1(numberWidth, ' '), col(3)->Title()->PrintCaption1(0, ' '),
                                col(4)->Title()->PrintCaption1(0, ' '), col(5)->Title()->PrintCaption1(13, ' ')}));
    text.StartGrid();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        AnsiString cells[6];
        for (int i = 0; i < 6; ++i) cells[i] = col(i)->PrintText(widths[i], ' ');
        text.AddRow(Format(row, {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]}));
    }
    text.FinishGrid();
    // The cells without a total are joined by spaces instead of bars. They are padded to the
    // widths of the rows, so that the amount's total stands under its column.
    const AnsiString totals = RowFormat(separator, "%s  %s %s %s|%s|%s");
    const int w3 = int(col(3)->PrintText(0, ' ').size()), w4 = int(col(4)->PrintText(0, ' ').size());
    // "Totals:" has 7 characters, so its cell is at least that wide even if the invoice type
    // prints shorter.
    text.AddTotal(Format(totals, {PadR("", dateWidth), PadR("", 41), PadL("", numberWidth), PadR("", w3),
                                  PadR("Totals:", std::max(w4, 7)), col(5)->PrintTotal(13, ' ')}));
    if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
}

void TFInvoice::PupilAddress(const AnsiString& pupil, TStringList& lines) {
    lines.Clear();
    // Moves the shared pupil table to this pupil, as the address fields below are read from its
    // current record.
    TbPup->LocateSID(pupil);
    lines.SetText(TbPup->Addr->AsString());
    for (TField* f : {static_cast<TField*>(TbPup->Street), static_cast<TField*>(TbPup->Town),
                      static_cast<TField*>(TbPup->County), static_cast<TField*>(TbPup->PoCo)})
        if (!f->IsNull()) lines.Add(f->AsString());
    // Inserted last because SetText replaces the whole list; the name would be lost if it were put
    // in first.
    lines.Insert(0, TbPup->GetPupilName(pupil));
}

void TFInvoice::DetailsReport(TPrintStrings& text, char separator) {
    // Without an invoice the details have nothing to print, and the report stays empty.
    if (!HasInvoice()) return;
    const AnsiString pupil = TbInv->PupSID->AsString();
    TStringList address;
    PupilAddress(pupil, address);
    text.AddIndexed("Invoice To:", expoiParaHead);
    for (int i = 0; i < address.Count(); ++i) text.AddIndexed("    " + address.Strings(i), expoiNone);
    // Holds the place of a rule whose length is not known yet. Once the lines are in, the widest
    // one gives the width and this line is replaced: if the longest line has 60 characters, both
    // rules are 60 long.
    const int ruleAt = text.AddIndexed("", expoiNone);
    const std::pair<const char*, AnsiString> lines[] = {
        {"Date", TbInv->DateField->DisplayText()},
        {"Invoice ID", TbInv->SIDField->AsString()},
        {"Invoice No.", TbInv->InvNumber->DisplayText()},
        {"Transaction No.", TbInv->TransNum->AsString()},
        {"Pupil ID", pupil},
        {"Allocated instructor", InstructorName(TbInv->AllocOVU->AsInteger())},
        {"Payment Type", TbInv->PayKind->DisplayText()},
        {"Payment Method", TbInv->PayMethod->AsString()},
        {"Hours", TbInv->Hours->DisplayText()},
        {"Rate", TbInv->Rate->DisplayText()},
        {"Amount", TbInv->Amount->DisplayText()},
        {"Invoice status", TbInv->Paid->DisplayText()},
        {"Amount received on", TbInv->PaidDate->DisplayText()},
    };
    for (const auto& [label, value] : lines) text.AddTabStr(label, value, separator, 4, expoiNone);
    int width = 0;
    for (int i = 0; i < text.Count(); ++i) width = std::max(width, int(text.Strings(i).size()));
    text.AddLine(width, expoiGridLnTop);
    text.SetStrings(ruleAt, MakeLine(width));
    text.SetObjects(ruleAt, text.rExpos(expoiGridLnTop));
    text.AddIndexed("", expoiNone);
    if (!TbInv->MemoField->IsNull()) text.AddMemo("Comments", TbInv->MemoField, separator, 4);

    TDataSet* lessons = Lessons();
    auto col = [this](int i) { return (*GridLsn->Columns())[i]; };
    // One width for each of the nine lesson columns, in the order in which BuildLessons adds them.
    // Titles, rows and totals share them, which keeps the lines in step.
    const int widths[] = {41, 12, 5, 8, 13, 12, 13, 12, 13};
    const AnsiString row = RowFormat(separator, "%s | %s | %s | %s | %s | %s | %s | %s | %s");
    text.InitGrid(lessons);
    // The format has nine places, so the list passed in must hold nine cells.
    auto nine = [&row](const std::vector<AnsiString>& c) {
        return Format(row, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    };
    std::vector<AnsiString> c1, c2;
    // The titles take two lines, so that the group titles such as "Booked Lessons" can stand above
    // those of the columns.
    for (int i = 0; i < 9; ++i) {
        c1.push_back(col(i)->Title()->PrintCaption1(widths[i], ' '));
        c2.push_back(col(i)->Title()->PrintCaption2(widths[i], ' '));
    }
    text.AddTitle1(nine(c1));
    text.AddTitle2(nine(c2));
    text.StartGrid();
    if (lessons && lessons->Active())
        for (lessons->First(); !lessons->Eof(); lessons->Next()) {
            // The first cell comes from the field and not from the column, padded to 41 like its
            // title.
            std::vector<AnsiString> cells{AnsiString(PadR(lessons->FieldByName("OvuName")->DisplayText(), 41))};
            for (int i = 1; i < 9; ++i) cells.push_back(col(i)->PrintText(widths[i], ' '));
            text.AddRow(nine(cells));
        }
    text.FinishGrid();
    std::vector<AnsiString> totals{AnsiString(PadR("Totals:", 41))};
    for (int i = 1; i < 9; ++i) totals.push_back(col(i)->PrintTotal(widths[i], ' '));
    text.AddTotal(Format(RowFormat(separator, "%s   %s   %s | %s | %s | %s | %s | %s | %s"),
                         {totals[0], totals[1], totals[2], totals[3], totals[4], totals[5], totals[6], totals[7],
                          totals[8]}));
}

void TFInvoice::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    TExportNeighbour& html = ExportNeighbour();
    // Instructors are written by name, not by number.
    TScopedHook<std::function<bool(TField*, AnsiString&)>> lookup(
        Exporthtml::OnAskLookup, [this](TField* field, AnsiString& value) {
            if (field->FieldName() == "AllocOVU" || field->FieldName() == "LsnOvuID")
                value = InstructorName(field->AsInteger());
            return true;
        });
    if (fPage == pgDetails) {
        // The block is cut out, filled from the invoice and put back before the lessons are
        // written, so that each step replaces the tags of its own record.
        AnsiString master = GetBetween(page, "<!--MASTER_BLOCK-->", "<!--MASTER_END-->");
        // The page is addressed to the pupil: name and address, one line each.
        if (HasInvoice() && master.find("[/PupilAddress]") != AnsiString::npos) {
            TStringList address;
            PupilAddress(TbInv->PupSID->AsString(), address);
            AnsiString lines;
            // The text is escaped because names and addresses may contain characters such as & or
            // <, which a browser would read as markup.
            for (int i = 0; i < address.Count(); ++i)
                lines += (i ? "<br>" : "") + HtmlEscape(address.Strings(i));
            master = StringReplace(master, "[/PupilAddress]", lines, rfReplaceAll);
        }
        html.RecordToHTML(Invoices(), master);
        SetBetween(page, master, "<!--MASTER_BLOCK-->", "<!--MASTER_END-->");
        TScopedHook<std::function<bool()>> noCancel(Exporthtml::OnAskCancel, nullptr);
        html.TableToHTML(Lessons(), page);
        link = HasInvoice() ? TbInv->InvNumber->DisplayText() : AnsiString();
    } else {
        html.TableToHTML(Invoices(), page);
        link = "Invoices";
    }
}

// ---- Entries -------------------------------------------------------------------------------------------

AnsiString ShowInvoices(const AnsiString& invKey, const AnsiString& pupSID, bool allowNew, SmallInt& kind,
                        Currency requested) {
    // Stays empty unless the picker or the Refund button stored a choice, so an ordinary exit
    // returns no key.
    AnsiString key;
    bool refund = false;
    {
        TFInvoice window(Application->MainForm(), requested, invKey);
        if (!allowNew) {
            // Both the link and the action are switched off, as either could start a new invoice.
            window.NewRec->SetEnabled(false);
            window.aNew->SetEnabled(false);
        }
        // Lesson totals run only while this window is open. The matching call with false comes
        // after the block, when the window is already destroyed.
        DuGIN->EnableTotals(true);
        if (!pupSID.empty())
            window.FilterToPupil(pupSID);
        else if (invKey.empty())
            Invoices()->First();
        window.UpdateActionStates();
        refund = window.ShowModal() == TFInvoice::RefundResult;
        // On Cancel the caller's kind is left untouched.
        if (window.ModalResult() != mrCancel) {
            key = window.ChosenSID;
            kind = window.ChosenKind;
        }
    }
    DuGIN->EnableTotals(false);
    // Undoes the filter and view that the window left on the shared table. This happens after the
    // window is gone and before a refund dialog starts.
    TbInv->ResetView();
    // The Refund button closed the window on the invoice to refund.
    if (refund && !key.empty()) RefundInvoiceFromList(Application->MainForm(), key);
    return key;
}

bool GotoInvoice(const AnsiString& invKey) {
    if (CheckMissingInvoice(invKey)) return false;
    bool changed = false;
    {
        TFInvoice window(Application->MainForm(), Currency(), invKey);
        // This entry does not handle the refund result, so the button that would produce it is
        // hidden.
        window.bRefund->SetVisible(false);
        if (invKey.empty()) Invoices()->First();
        DuGIN->EnableTotals(true);
        window.UpdateActionStates();
        window.ShowModal();
        // Read inside the block, while the window still exists.
        changed = window.Modified;
    }
    DuGIN->EnableTotals(false);
    TbInv->ResetView();
    return changed;
}

void PrintInvoice(const AnsiString& invKey) {
    if (!TbInv || !TbInv->LocateSID(invKey)) {
        Exclaim("Invoice not found");
        return;
    }
    {
        // The window is built but not shown: it supplies the report. A key that is not empty puts
        // it on the details page, so one invoice is printed and not the list.
        TFInvoice window(Application->MainForm(), Currency(), invKey);
        DuGIN->EnableTotals(true);
        window.UpdateActionStates();
        window.OnePrintClick(nullptr);
    }
    DuGIN->EnableTotals(false);
    TbInv->ResetView();
}

void ShowInvoice(const AnsiString& invKey) {
    // An invoice that lessons name but the table lacks is offered for restoring first.
    if (CheckMissingInvoice(invKey)) return;
    SmallInt kind = 0;
    // The key and kind that come back are of no use here and are dropped.
    ShowInvoices(invKey, "", true, kind, Currency());
}

void ShowPupilInvoices(const AnsiString& pupSID, bool allowNew) {
    SmallInt kind = 0;
    ShowInvoices("", pupSID, allowNew, kind, Currency());
}

AnsiString SelectInvoice(const AnsiString& pupSID, SmallInt& kind, Currency requested) {
    // The picker's entry: the key comes back empty when the user cancels, and kind is then
    // unchanged.
    return ShowInvoices("", pupSID, true, kind, requested);
}

// ---- The money seam ------------------------------------------------------------------------------------

namespace {

// Forwards the calls of other modules to the functions above and in the neighbouring money
// windows. The leading :: is needed: inside the class the bare names mean the methods themselves,
// which would call themselves without end.
class TMoney : public TMoneyNeighbour {
public:
    void ShowInvoice(const AnsiString& invKey) override { ::ShowInvoice(invKey); }
    // Any mode other than 0 allows new invoices.
    void ShowPupilInvoices(const AnsiString& pupSID, int mode) override { ::ShowPupilInvoices(pupSID, mode != 0); }
    AnsiString NewInvoice(const AnsiString& pupKey) override { return ::NewInvoice(pupKey); }
    int AskFundPayment(TBooking& booking, AnsiString& method) override { return ::AskFundPayment(booking, method); }
    bool RefundInvoice(TComponent* owner, const AnsiString& invKey) override { return ::RefundInvoice(owner, invKey); }
    AnsiString SelectInvoice(const AnsiString& pupKey, SmallInt& kind, Currency requested) override {
        return ::SelectInvoice(pupKey, kind, requested);
    }
    void EditDefaultRates(int page) override { ::EditDefaultRates(page); }
    bool IsDefaultRatesOpen() override { return ::IsDefaultRatesOpen(); }
};

// Has static lifetime, so the pointer handed out by InstallMoney stays valid while the program
// runs.
TMoney money;

} // namespace

// To be called at start-up, before other modules ask for the money neighbour.
void InstallMoney() { InstallMoneyNeighbour(&money); }
