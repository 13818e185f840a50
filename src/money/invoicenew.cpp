/*
 * Creates a pupil's invoice in one of three ways: a paid cash invoice gathered from past lessons,
 * a prepaid invoice for a number of hours, or a top-up. The dialog puts all three on one folio,
 * where a control's tag tells which page it belongs to. Changes on the prepaid page lead to
 * Calculate, which looks up rates and discount, lets CalculateInvoicePrice do the arithmetic, and
 * keeps the result in Hours and Price. BtnOKClick checks role and entries, and then CreatePrepaid
 * writes exactly those kept figures. The cash way locks the lessons, counts them again, and writes
 * invoice and links in one transaction.
 */
#include "money/invoicenew.h"
#include "face/fcedit_value.h"
#include "money/money_parts.h"
#include "data/dm_tables_util.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/filt.h"
#include "data/net_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/ini.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "face/pops.h"
#include "money/invoiceoffer.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_progress.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"

using dm_tables_detail::MessageOf;
using money_detail::LoadProgramPicture;
using money_detail::FillPayMethods;
using money_detail::PeekMinutes;
using money_detail::PeekMoney;
using money_detail::RefillPayMethodsOnDrop;
using money_detail::Place;

namespace {

// The filtered rows of the view, counted by walking them.
int CountRows(TDataSet* view) {
    // Goes through the rows the filter lets through and leaves the view at its end, so whoever
    // uses it next has to position it again.
    int n = 0;
    for (view->First(); !view->Eof(); view->Next()) ++n;
    return n;
}

// Writes the invoice and links every locked lesson to it in one transaction on Invoices and Groups: a
// lesson left unlinked would be charged again by the next pay-as-you-go invoice. The key; empty (the
// reason in LastJixError, everything rolled back) on any failure.
AnsiString InvoiceAndLink(RLkPUL& view, TStrings& keys, const AnsiString& pupSID, int minutes, Currency total,
                          TDateTime date) {
    TDiaryTransaction transaction({TbInv, &view});
    if (!transaction.Started()) return AnsiString();
    // An average over all the gathered lessons: 90.00 for 180 minutes is stored as 30.00 an hour,
    // whatever the single lessons cost.
    const Currency rate = HourRate(total, minutes);
    const AnsiString key = TbInv->CreateCashInvoice(pupSID, minutes, date, rate, total, false);
    if (key.empty()) {
        transaction.Rollback();
        return AnsiString();
    }
    const int n = keys.Count();
    // The range is a third larger than the number of lessons, and at least 4, so the bar is not
    // full while the commit is still to come: 9 lessons give 12 steps, 2 lessons give 4.
    MakeProgress("", "Assigning invoice to lessons", std::max(4, n + n / 3));
    TDataSet* ds = view.DataSet();
    bool linked = true;
    for (int i = 0; i < n && linked; ++i) {
        try {
            // Lessons are found by key instead of by stepping through the view. The caller's
            // filter asks for an empty InvSID, so a lesson drops out of the view once it is
            // linked, and moving on with Next could skip rows.
            linked = ds->Locate("SID", Variant(keys.Strings(i)), {}) && view.Edit(true);
            if (linked) {
                view.InvSID->SetAsString(key);
                // Called between the edit and the post, inside the try: an exception thrown from
                // it is handled like a failed write and undoes the whole invoice.
                if (TFInvoiceNew::BeforePayAsYouGoLink) TFInvoiceNew::BeforePayAsYouGoLink(ds);
                linked = view.Post(true);
            }
            // Fills in a general reason when the failing call left none, so a more exact message
            // is kept. This relies on the caller clearing LastJixError beforehand.
            if (!linked && LastJixError.empty())
                LastJixError = Format("The lesson %s could not be linked to the invoice", {keys.Strings(i)});
        } catch (const std::exception& e) {
            LastJixError = MessageOf(e);
            linked = false;
        }
        StepProgress(1, false);
    }
    // The commit can fail too, so its result replaces the flag and a key is returned for committed
    // work alone. One lesson that could not be linked takes the invoice back with it.
    if (linked) linked = transaction.Commit();
    else transaction.Rollback();
    EndProgress(300);
    return linked ? key : AnsiString();
}

} // namespace

// Searches first without locks, asks, then locks and checks that the set still has the same size
// before writing. An empty key covers both "nothing to do" and failure; the pupil's lessons are
// considered up to and including the given date.
AnsiString TFInvoiceNew::CreatePayAsYouGoInvoice(const AnsiString& pupSID, bool includeIfUnpaidOnly,
                                                 TDateTime date) {
    auto view = std::make_unique<RLkPUL>();
    TStringList keys;
    int found = 0, minutes = 0;
    Currency total;
    {
        TAutoBusy busy;
        MakeProgress("", "Searching for pay as you go lessons", 4);
        StepProgress(1, false);
        if (!view->Open(true, "")) {
            EndProgress();
            ErrorMsg(LastJixError);
            return AnsiString();
        }
        view->SetPupil(pupSID);
        TDataSet* ds = view->DataSet();
        ds->SetFilter("InvSID=NULL AND Charge<>NULL AND Charge<>0 AND " +
                      filt::FormatDateFilter(TDM_Base::GetDatabaseType(), "LsnDate", date, "<="));
        ds->SetFiltered(true);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Counted before the charge test below, because the later recount takes in all
            // filtered rows as well and the two numbers have to be comparable.
            ++found;
            const Currency charge = view->Charge->AsCurrency();
            // Leaves out negative charges and, when asked for unpaid lessons only, those whose
            // IFee holds a value. An IFee of zero is still a value.
            if (charge <= Currency() || (includeIfUnpaidOnly && !view->IFee->IsNull())) continue;
            total += charge;
            minutes += view->LsnDura->AsInteger();
        }
        EndProgress(300);
    }
    // Only charges above zero were added, so a zero total means that no lesson qualified, not that
    // charges cancelled out.
    if (total == Currency()) {
        Inform("No unpaid lessons");
        return AnsiString();
    }
    if (!AskYN(Format("%d lesson(s) found for total amount of %s\nWould you like to create an invoice?",
                      {found, ValToMoney(total)})))
        return AnsiString();
    // Locking waits until the user has agreed, so no lesson is held during the question. The call
    // also receives the key list that InvoiceAndLink works through.
    if (!DataNetNeighbour().LockLessonGroup(keys, view.get())) return AnsiString();
    view->DataSet()->Refresh();
    // Between the search and the lock another computer may have invoiced some of the lessons. If 5
    // were found and 4 remain, the total the user agreed to no longer holds, so nothing is
    // written.
    if (CountRows(view->DataSet()) != found) {
        DataNetNeighbour().UnlockRecordList(keys);
        Warning("Similar operation was already performed on another computer!");
        return AnsiString();
    }
    // A reason left from earlier work would otherwise be shown as the cause of a failure in the
    // linking.
    LastJixError.clear();
    const AnsiString key = InvoiceAndLink(*view, keys, pupSID, minutes, total, date);
    // Released on success and failure alike, and before the error message, so that the lessons are
    // not held while it waits to be read.
    DataNetNeighbour().UnlockRecordList(keys);
    if (key.empty()) {
        ErrorMsg(LastJixError);
        return AnsiString();
    }
    // The links were written through a separate view, so the shared Groups table has to be told to
    // catch up.
    if (TbGrp) TbGrp->RefreshNotify();
    return key;
}

// ================================================================================== prepaid invoice price

namespace {

// The rate as the dialog shows it: cut to whole pence, then read back from its money text (with no
// currency decimals the text rounds it to whole units).
Currency ShownRate(Currency rate) {
    return NumToMoneyDef(ValToMoney(TruncHalfpenny(rate)), Currency());
}

} // namespace

// Works on its input alone, with no table or control. Calculated mode goes from rate to amount:
// 600 minutes at 30.00 with 2.00 off give a total of 300.00, 280.00 due and 20.00 saved. Typed
// mode starts from the amount instead, and takes the rate from the pupil when locked or from
// amount and time when not.
TInvoicePrice CalculateInvoicePrice(const TInvoicePriceInput& in) {
    TInvoicePrice p;
    p.AppliedDiscount = in.ApplyDiscount ? in.ListedDiscount : Currency();
    // Reads HourlyRate when it is called, so each branch must set the rate first.
    auto discounted = [&] { p.DiscountedRate = p.HourlyRate - p.AppliedDiscount; };
    if (in.Calculated) {
        p.HourlyRate = ShownRate(in.LessonRate);
        discounted();
        p.TotalAmount = TheFee(p.HourlyRate, in.Minutes);
        p.TotalDue = TheFee(p.DiscountedRate, in.Minutes);
    } else {
        p.TotalAmount = in.TypedAmount;
        // Unlocked, 250.00 typed for 600 minutes gives 25.00 an hour. Locked, the pupil's rate
        // stands and the typed amount need not match it.
        p.HourlyRate = ShownRate(in.LockRate ? in.LessonRate : HourRate(in.TypedAmount, in.Minutes));
        discounted();
        if (in.ApplyDiscount) {
            // With a discount the amount due follows the discounted rate and not the typed figure:
            // 300.00 for 600 minutes with 2.00 off gives 28.00 an hour and 280.00 due. The
            // remainder stays zero in this case.
            p.TotalDue = TheFee(p.DiscountedRate, in.Minutes);
        } else {
            p.TotalDue = p.TotalAmount;
            // What the typed amount holds beyond the hours at the shown rate. 100.00 for 180
            // minutes shows 33.33 an hour, which makes 99.99 and leaves 0.01. With a locked rate
            // it can be negative: 290.00 against 10 hours at 30.00 leaves -10.00.
            p.Remainder = p.TotalAmount - TheFee(p.HourlyRate, in.Minutes);
        }
    }
    p.TotalSavings = p.TotalAmount - p.TotalDue;
    return p;
}

// Turns today into the day whose rate is looked up: the Sunday that begins the week for the
// weekend types, the latest Monday for the others. On a Wednesday (4) that is 3 days back to
// Sunday or (4+5)%7 = 2 back to Monday. On a Sunday (1) the weekend date is today and the weekday
// one is 6 days back.
TDateTime InvoiceRateDate(int invoiceType, TDateTime today) {
    const TDateTime day = std::floor(double(today));
    const int dow = DayOfWeek(day); // Sunday = 1
    if (invoiceType == itWeekend || invoiceType == itPassPlusWeekend) return day - (dow - 1);
    return day - ((dow + 5) % 7);
}

// ==================================================================================== new invoice dialog

namespace {

const AnsiString Section = "inv";
// Tag for controls shared by all three pages; a control for one page carries that page's number
// instead.
constexpr int kAll = -1;

template <class T>
T* Put(TWinControl* parent, TComponent* owner, const char* name, int tag, int left, int top, int width, int height) {
    T* c = Place<T>(parent, owner, name, left, top, width, height);
    c->SetTag(tag);
    return c;
}

TfcLabelFrame* Value(TWinControl* parent, TComponent* owner, const char* name, const char* label, int tag, int left,
                     int top, int width) {
    auto* l = Put<TfcLabelFrame>(parent, owner, name, tag, left, top, width, 22);
    // The value begins at half the width. BuildPrepaid relies on this when it places the
    // PTotalAmountLive box exactly over the value half of PTotalAmountCalc.
    l->SetSplit(width / 2);
    l->SetSplitAlign(aRight);
    l->SetCaption(AnsiString(label) + ":");
    return l;
}

TfcLink* Link(TWinControl* parent, TComponent* owner, const char* name, const char* caption, int tag, int left,
              int top, int width) {
    auto* l = Put<TfcLink>(parent, owner, name, tag, left, top, width, 18);
    l->SetCaption(caption);
    return l;
}

AnsiString Money(Currency v) { return ValToMoney(v); }

} // namespace

// Order matters throughout: the controls are built first, then filled from stored settings, then
// connected to Calculate, and the first page is chosen last. Code added here that reads a control
// has to come after the four Build calls.
TFInvoiceNew::TFInvoiceNew(TComponent* owner, const AnsiString& pupKey) : TFBaseNoPrint(owner, BsWin_MODAL) {
    TAutoBusy busy;
    SetName("FInvoiceNew");
    SetCaption("New Invoice");
    SetHelpTopic("Q_4000-Create_Invoice.htm");
    HelpTopic->SetCaption("Help on New Invoice");
    // The page and, on its right, the side menu's column.
    SetClientWidth(760 + InternalLinks->Width());
    SetClientHeight(574);
    Head1->SetCaption("Create %s Invoice");
    // Kept apart from the heading itself, whose %s is gone once a page name has been put in.
    HeadTemplate = "Create %s Invoice";

    Folio1 = Put<TFolio>(this, this, "Folio1", kAll, 8, 58, 744, 508);
    TStringList pages;
    pages.Add("Pay as you go (Cash)");
    pages.Add("Prepaid Invoice");
    pages.Add("Top-up Invoice");
    Folio1->SetLabPosition(tpTop);
    Folio1->SetLabWidth(170);
    Folio1->SetPageNames(pages);
    BuildCommon();
    BuildCash();
    BuildPrepaid();
    BuildTopup();
    Folio1->AfterPageChange = [this](TObject*, int, int newPage) {
        Folio1->SelectLab();
        Folio1AfterPageChange(newPage);
    };

    // Comes before SetPupKey, because PupilInformation fetches the invoice totals only when the
    // credit is already shown.
    ShowCredit(Lif ? Lif->rBool("AutoCredit", Name(), false) : false);
    eDate->Field()->SetAsDateTime(Date());
    SetPupKey(pupKey);
    ePayMethod->SetText(Lif ? Lif->rStr(Section, "method", "Cash") : AnsiString("Cash"));
    // Stored in minutes: 10 hours when nothing was saved, held between 1 and 99 hours. A stored 30
    // becomes 60.
    const int minutes = std::clamp(Lif ? Lif->rInt(Section, "phours", 600) : 600, 60, 5940);
    PHours->WFakeValue(IntToStr(minutes));
    // Connected after the first value is set, so that filling the box does not start a pricing;
    // the explicit Calculate below does it once everything is ready.
    PHours->OnChange = [this](TObject*) { Calculate(); };
    UpdateDiscountControls();
    // Brings the amount boxes in line with the "Calculated Amount" tick set in BuildPrepaid. The
    // rate lock is off with it, since a calculated amount uses the pupil's rate anyway.
    SwitchAmountMode(true);
    PLockRate->SetEnabled(false);
    Calculate();
    // Preselects the type that BtnOKClick accepts for this role: instructors may create item 0,
    // all others item 1.
    ePrepaidType->SetItemIndex(Installation.Role == irInstructor ? 0 : 1);
    SetPage(pgPrepaid);
    // The link opens the pupil's profile, so it is off while a component of that name already
    // exists.
    PupRates->SetEnabled(!(DM && DM->FindComponent("FProfilePup")));
}

TFInvoiceNew::~TFInvoiceNew() {
    if (HW) HW->ReleaseHandle();
    // Settings are stored however the dialog ends, by Cancel as well as by Create.
    if (Lif) {
        // Hours that are no duration keep the hours stored before.
        int minutes = 0;
        if (PeekMinutes(PHours, minutes)) Lif->wInt(Section, "phours", minutes);
        Lif->wStr(Section, "method", ePayMethod->Text());
        Lif->wBool("AutoCredit", Name(), fCreditShown);
    }
    // The editors let their values go as they are freed: nothing is priced meanwhile.
    PHours->OnChange = nullptr;
    PTotalAmountLive->OnChange = nullptr;
}

void TFInvoiceNew::BuildCommon() {
    const int x = 16, vx = 130;
    MakeCaptioned<TfcLabel>(Folio1, "LabPup", "Pupil:", x, 48)->SetTag(kAll);
    ePup = Put<TfcEditEllipsis>(Folio1, this, "ePup", kAll, vx, 44, 250, 22);
    // The pupil is picked through the knob (or a double click), never typed.
    ePup->SetReadOnly(true);
    ePup->SetCaret(cNoCaret);
    ePup->SetKnopkaKind(knopEllipsis);
    ePup->OnKnopkaClick = [this](TObject* s) { ePupKnopkaClick(s); };
    ePup->OnDblClick = [this](TObject* s) { ePupKnopkaClick(s); };
    MakeCaptioned<TfcLabel>(Folio1, "LabOvu", "Instructor:", x, 76)->SetTag(kAll);
    // The current instructor's name, who the invoice is credited to; the knob picks another.
    eOvu = Put<TfcDbEdit>(Folio1, this, "eOvu", kAll, vx, 72, 126, 22);
    // Bound to the instructor data source, so the name follows the current instructor and the
    // knob's handler does not have to set any text.
    if (DM) eOvu->SetDataSource(DM->DsOvu);
    eOvu->SetDataField("Name1;Name2");
    eOvu->SetReadOnly(true);
    eOvu->SetCaret(cNoCaret);
    eOvu->SetKnopkaKind(knopEllipsis);
    eOvu->OnKnopkaClick = [this](TObject* s) { eOvuKnopkaClick(s); };
    FindAvail = Link(Folio1, this, "FindAvail", "", kAll, 264, 74, 170);
    FindAvail->SetCaption("Find available instructor");
    FindAvail->OnClick = [this](TObject* s) { FindAvailClick(s); };
    MakeCaptioned<TfcLabel>(Folio1, "LabDate", "Invoice date:", x, 104)->SetTag(kAll);
    eDate = Put<TfcDbEditScroll>(Folio1, this, "eDate", kAll, vx, 100, 120, 22);
    eDate->SetFakeDisplayLabel("Invoice date");
    eDate->SetKnopkaKind(knopRolDate);
    money_detail::ShowTypedDate(eDate);
    MakeCaptioned<TfcLabel>(Folio1, "LabPayMethod", "Payment method:", x, 132)->SetTag(kAll);
    ePayMethod = Put<TComboBox>(Folio1, this, "ePayMethod", kAll, vx, 128, 160, 22);
    FillPayMethods(ePayMethod);
    RefillPayMethodsOnDrop(ePayMethod);

    const int lx = 440;
    DefRates = Link(Folio1, this, "DefRates", "Default rates", kAll, lx, 48, 140);
    DefRates->OnClick = [this](TObject* s) { DefRatesClick(s); };
    PupRates = Link(Folio1, this, "PupRates", "Pupil rates", kAll, lx, 68, 140);
    PupRates->OnClick = [this](TObject* s) { EditPupClick(s); };
    EditDiscount = Link(Folio1, this, "EditDiscount", "Discount list", kAll, lx, 88, 140);
    EditDiscount->OnClick = [this](TObject* s) { EditDiscountClick(s); };
    fcLink3 = Link(Folio1, this, "fcLink3", "Add payment methods", kAll, lx, 108, 160);
    fcLink3->OnClick = [this](TObject* s) { EditPayMethodClick(s); };

    Container1 = Put<TPanel>(Folio1, this, "Container1", kAll, 440, 136, 290, 137);
    Container1->SetBevelOuter(bvNone);
    Container1->SetParentColor(true);
    Image2 = Put<TImage>(Container1, this, "Image2", kAll, 4, 3, 20, 20);
    LoadProgramPicture(Image2->Picture()->Bitmap(), "IMG_INFO", 20);
    Image2->SetTransparent(true);
    Image2->SetCursor(crHandPoint);
    Image2->OnClick = [this](TObject* s) { AutoCalculateCreditClick(s); };
    fcTitle1 = Link(Container1, this, "fcTitle1", "Click here for pupil's credit", kAll, 28, 4, 246);
    fcTitle1->OnClick = [this](TObject* s) { AutoCalculateCreditClick(s); };
    PupCrd_Inv = Value(Container1, this, "PupCrd_Inv", "Invoices", kAll, 4, 32, 270);
    PupCrd_Sum = Value(Container1, this, "PupCrd_Sum", "Total", kAll, 4, 58, 270);
    PupCrd_Lft = Value(Container1, this, "PupCrd_Lft", "Left", kAll, 4, 84, 270);
    // Lies at the same height as the credit lines and takes their place while they are hidden.
    // ShowCredit moves it below them when they appear.
    CreditCoverPan = Put<TPanel>(Container1, this, "CreditCoverPan", kAll, 0, 32, 290, 100);
    CreditCoverPan->SetBevelOuter(bvNone);
    CreditCoverPan->SetParentColor(true);
    PVehi = Value(CreditCoverPan, this, "PVehi", "Vehicle", kAll, 4, 0, 270);
    PPoco = Value(CreditCoverPan, this, "PPoco", "Postcode", kAll, 4, 26, 270);
    bSeeInvoices = Link(CreditCoverPan, this, "bSeeInvoices", "View Invoices", kAll, 4, 56, 140);
    bSeeInvoices->OnClick = [this](TObject*) {
        MoneyNeighbour().ShowPupilInvoices(PupKey(), 0);
    };

    // The position given here is provisional: ShowCredit sets top and height from Container1 and
    // BtnOK, so it can run only after both have been built.
    eMemo = Put<TfcMemo>(Folio1, this, "eMemo", kAll, 440, 160, 290, 250);
    eMemo->SetEmptyTextLabel("Comments");
    BtnOK = Put<TfcButton>(Folio1, this, "BtnOK", kAll, 520, 470, 100, 27);
    BtnOK->SetCaption("Cr&eate");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Put<TfcButton>(Folio1, this, "CancelBtn", kAll, 630, 470, 100, 27);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
}

void TFInvoiceNew::BuildCash() {
    cIncIfUnpaid = Put<TfcCheck>(Folio1, this, "cIncIfUnpaid", pgCash, 16, 170, 260, 20);
    cIncIfUnpaid->SetCaption("Include if unpaid only");
    cIncIfUnpaid->SetSelected(true);
    auto* text = Put<TfcParagraph>(Folio1, this, "fcParagraph1", pgCash, 16, 200, 400, 120);
    text->Lines()->Add("There is no need to create an invoice for 'Pay as you go' lessons.");
    text->Lines()->Add("This page gathers the pupil's past lessons that belong to no invoice into one paid "
                       "cash invoice, for example when the pupil asks for a receipt.");
    MakeCaptioned<TfcLabel>(Folio1, "LabNote", "Please note:", 16, 330)->SetTag(pgCash);
    PupCalculator = Link(Folio1, this, "PupCalculator", "Pupil's Payments Calculator", pgCash, 100, 330, 220);
    PupCalculator->OnClick = [this](TObject* s) { PupCalculatorClick(s); };
}

void TFInvoiceNew::BuildPrepaid() {
    const int x = 16, vx = 130, w = 290;
    MakeCaptioned<TfcLabel>(Folio1, "LabInvType", "Invoice type:", x, 164)->SetTag(pgPrepaid);
    PInvType = Put<TComboBox>(Folio1, this, "PInvType", pgPrepaid, vx, 160, 180, 22);
    PInvType->SetStyle(csDropDownList);
    // The list position is used directly as the invoice type, by InvoiceRateDate and by
    // PupilInformation, so the order must stay that of the it... constants.
    for (const char* t : {"Regular Invoice", "Pass Plus Invoice", "Lessons on weekends", "Pass Plus on weekends"})
        PInvType->Items()->Add(t);
    PInvType->SetItemIndex(0);
    PInvType->OnChange = [this](TObject*) { Calculate(); };
    MakeCaptioned<TfcLabel>(Folio1, "LabPrepaidType", "Prepaid type:", x, 192)->SetTag(pgPrepaid);
    ePrepaidType = Put<TComboBox>(Folio1, this, "ePrepaidType", pgPrepaid, vx, 188, 240, 22);
    ePrepaidType->SetStyle(csDropDownList);
    // Position counts here too: CreatePrepaid turns item 0 into payment kind 1 and item 1 into
    // kind 2, holding.
    ePrepaidType->Items()->Add("Prepaid to instructor");
    ePrepaidType->Items()->Add("(Holding) Prepaid to Driving School");
    ActiveImage1 = Link(Folio1, this, "ActiveImage1", "?", pgPrepaid, vx + 246, 190, 14);
    ActiveImage1->OnClick = [this](TObject* s) { ActiveImage1Click(s); };
    MakeCaptioned<TfcLabel>(Folio1, "LabHours", "Prepaid hours:", x, 220)->SetTag(pgPrepaid);
    PHours = Put<TfcDbEditScroll>(Folio1, this, "PHours", pgPrepaid, vx, 216, 80, 22);
    PHours->WFakeMin(0);
    // In minutes, which makes 546 hours the upper limit.
    PHours->WFakeMax(32760);
    PHours->SetFakeDisplayLabel("Prepaid hours");
    PHours->SetKnopkaKind(knopRolDuration);

    PCalculatedAmount = Put<TfcCheck>(Folio1, this, "PCalculatedAmount", pgPrepaid, x, 246, 160, 20);
    PCalculatedAmount->SetCaption("Calculated Amount");
    PCalculatedAmount->SetSelected(true);
    PCalculatedAmount->OnClick = [this](TObject* s) { PCalculatedAmountClick(s); };
    PLockRate = Put<TfcCheck>(Folio1, this, "PLockRate", pgPrepaid, x + 170, 246, 120, 20);
    PLockRate->SetCaption("Lock Rates");
    PLockRate->OnClick = [this](TObject* s) { PLockRateClick(s); };

    // The calculated and the typed amount share the first row; SwitchAmountMode shows one of them
    // at a time. The rows below follow from the running y.
    int y = 272;
    PTotalAmountCalc = Value(Folio1, this, "PTotalAmountCalc", "Total amount", pgPrepaid, x, y, w);
    PAmntLiveLab = MakeCaptioned<TfcLabel>(Folio1, "PAmntLiveLab", "Total Amount:", x + 4, y + 3);
    PAmntLiveLab->SetTag(pgPrepaid);
    PTotalAmountLive = Put<TfcDbEditScroll>(Folio1, this, "PTotalAmountLive", pgPrepaid, x + w / 2, y, w / 2, 22);
    PTotalAmountLive->WFakeMin(0);
    PTotalAmountLive->WFakeMax(2000000000);
    PTotalAmountLive->SetFakeDisplayLabel("Total Amount");
    PTotalAmountLive->SetKnopkaKind(knopRolMoney);
    y += 26;
    PRateHour = Value(Folio1, this, "PRateHour", "Rate per hour", pgPrepaid, x, y, w);
    // A red line two pixels high through the middle of the rate's value, shown while a discount is
    // applied so that the full rate reads as struck out.
    CrossoutRate = Put<TPanel>(Folio1, this, "CrossoutRate", pgPrepaid, x + w / 2 + 8, y + 10, w / 2 - 16, 2);
    CrossoutRate->SetBevelOuter(bvNone);
    CrossoutRate->SetColor(clRed);
    y += 26;
    PApplyDiscount = Put<TfcCheck>(Folio1, this, "PApplyDiscount", pgPrepaid, x, y, w, 20);
    PApplyDiscount->SetCaption("Apply discount");
    PApplyDiscount->OnClick = [this](TObject* s) { PRecalcClick(s); };
    y += 24;
    PDiscountHour = Value(Folio1, this, "PDiscountHour", "Discount per hour", pgPrepaid, x, y, w);
    EditDiscount2 = Link(Folio1, this, "EditDiscount2", "...", pgPrepaid, x + w + 4, y + 2, 20);
    EditDiscount2->OnClick = [this](TObject* s) { EditDiscountClick(s); };
    y += 26;
    PDiscountRate = Value(Folio1, this, "PDiscountRate", "Discounted rate", pgPrepaid, x, y, w);
    y += 26;
    PTotalDue = Value(Folio1, this, "PTotalDue", "Total due", pgPrepaid, x, y, w);
    PRecalc = Link(Folio1, this, "PRecalc", "Recalculate", pgPrepaid, x + w + 4, y + 2, 90);
    PRecalc->OnClick = [this](TObject* s) { PRecalcClick(s); };
    y += 26;
    PTotalSavings = Value(Folio1, this, "PTotalSavings", "Total savings", pgPrepaid, x, y, w);
    y += 26;
    PRemainder = Value(Folio1, this, "PRemainder", "Remainder", pgPrepaid, x, y, w);
    PCalculateOffer = Link(Folio1, this, "PCalculateOffer", "", pgPrepaid, x + w + 10, 276, 110);
    PCalculateOffer->SetCaption("Calculate Invoice");
    PCalculateOffer->SetShowHint(true);
    PCalculateOffer->SetHint("Special Offer");
    PCalculateOffer->OnClick = [this](TObject* s) { PCalculateOfferClick(s); };
}

void TFInvoiceNew::BuildTopup() {
    MakeCaptioned<TfcLabel>(Folio1, "LabTopup", "Amount:", 16, 168)->SetTag(pgTopup);
    eTopup = Put<TfcDbEditScroll>(Folio1, this, "eTopup", pgTopup, 120, 164, 120, 22);
    // The box accepts zero, but BtnOKClick refuses it when the invoice is to be created.
    eTopup->WFakeMin(0);
    eTopup->WFakeMax(2000000000);
    eTopup->SetFakeDisplayLabel("Amount");
    eTopup->SetKnopkaKind(knopRolMoney);
    MakeCaptioned<TfcLabel>(Folio1, "LabTopupNote", "Top-up invoices apply to prepaid lessons only", 16, 200)
        ->SetTag(pgTopup);
    auto* note = Put<TfcParagraph>(Folio1, this, "fcParagraph2", pgTopup, 16, 230, 400, 150);
    note->Lines()->Add("Please note:");
    note->Lines()->Add("If there are not enough funds left in pupil's account, the system");
    note->Lines()->Add("automatically prompts you to create an additional invoice");
    note->Lines()->Add("");
    note->Lines()->Add("Example: a pupil with 10 prepaid hours booked a lesson beyond them; a top-up "
                       "invoice pays for the lessons the prepaid invoice does not cover.");
    // As tall as its text needs: a paragraph leaves out the lines it has no room for.
    note->SetJustifyHeight();
}

// ---- State ----

int TFInvoiceNew::Page() const { return Folio1->PageNumber(); }

// Besides changing the page it refreshes the tab and the heading itself. Running the page-change
// step twice does no harm, as it builds the heading anew from the template and sets control states
// from scratch.
void TFInvoiceNew::SetPage(int page) {
    Folio1->SetPageNumber(page);
    Folio1->DoControlOnPage();
    Folio1->SelectLab();
    Folio1AfterPageChange(page);
}

// The pupil's editor holds the one copy of the key, so a pupil picked into the editor is at once
// the dialog's pupil.
AnsiString TFInvoiceNew::PupKey() const { return ePup->IdText; }

// Fills the name and the pupil's details but prices nothing; callers follow it with Calculate or
// ApplyOffer. An empty key clears the name and leaves the other details as they were.
void TFInvoiceNew::SetPupKey(const AnsiString& key) {
    ePup->IdText = key;
    ePup->SetText(key.empty() || !TbPup ? AnsiString() : TbPup->GetPupilName(key));
    PupilInformation();
}

// TbPup is shared and other code may move it, so methods that read the pupil's fields or rates
// call this first. It is false with no table, no key or no such pupil.
bool TFInvoiceNew::LocatePupil() { return TbPup && !PupKey().empty() && TbPup->LocateSID(PupKey()); }


void TFInvoiceNew::PupilInformation() {
    if (!LocatePupil()) return;
    // Goes back to one of the two non-weekend types whenever this runs; a weekend type has to be
    // chosen by the user.
    PInvType->SetItemIndex(TbPup->IsPassPlus() ? itPassPlus : itRegular);
    PVehi->SetCaption2(TbPup->MotoCat->AsInteger() == 4 ? "Automatic" : "Manual");
    // The totals are looked up just for a visible credit area, which spares the query when it is
    // folded away.
    if (fCreditShown) {
        AnsiString total, left;
        const int n = TbInv ? TbInv->GetPupilInvoiceTotals(PupKey(), total, left) : 0;
        PupCrd_Inv->SetCaption2(IntToStr(n));
        PupCrd_Sum->SetCaption2(total);
        PupCrd_Lft->SetCaption2(left);
    }
}

// ---- Calculation ----

void TFInvoiceNew::Calculate() {
    if (!LocatePupil()) return;
    PPoco->SetCaption2(TbPup->GetRatePostcode());
    // While the hours or the typed amount hold no value of their kind (being typed), nothing is priced:
    // the figures show blank and Create says what is wrong.
    int minutes = 0;
    // The typed amount is looked at only when the amount is not calculated, so leftover text in
    // the hidden box cannot stop the pricing.
    Currency typed;
    const bool calculated = PCalculatedAmount->Selected();
    if (!PeekMinutes(PHours, minutes) || (!calculated && !PeekMoney(PTotalAmountLive, typed))) {
        // A zero price also stops the creation: CreatePrepaid refuses a rate that is not above
        // zero, so old figures cannot be written under unreadable hours.
        Hours = 0;
        Price = TInvoicePrice{};
        for (TfcLabelFrame* l : {PRateHour, PTotalAmountCalc, PDiscountHour, PDiscountRate, PTotalSavings, PTotalDue,
                                 PRemainder})
            l->SetCaption2("");
        return;
    }
    Hours = minutes;
    // Depends on the number of hours, so it is looked up again at each pricing. Despite the name
    // of the call, the result is used as money off per hour, not as a percentage.
    ListedDiscount = TbPup->GetDiscountPercent(Hours);
    TInvoicePriceInput in;
    in.Minutes = Hours;
    in.ListedDiscount = ListedDiscount;
    in.ApplyDiscount = PApplyDiscount->Selected();
    in.Calculated = calculated;
    in.LockRate = PLockRate->Selected();
    in.TypedAmount = typed;
    // Looked up only where it is used; an unlocked typed amount yields its own rate. The rate goes
    // by today's date, not by the invoice date in the dialog.
    if (in.Calculated || in.LockRate) in.LessonRate = TbPup->GetLessonRate(InvoiceRateDate(PInvType->ItemIndex(), Date()));
    Price = CalculateInvoicePrice(in);

    PRateHour->SetCaption2(Money(Price.HourlyRate));
    if (in.Calculated) PTotalAmountCalc->SetCaption2(Money(Price.TotalAmount));
    PDiscountHour->SetCaption2(Money(Price.AppliedDiscount));
    // The tick box names the listed discount even when it is not applied, so the user can see what
    // ticking it would give.
    PApplyDiscount->SetCaption("Apply discount " + Money(ListedDiscount));
    PDiscountRate->SetCaption2(Money(Price.DiscountedRate));
    PTotalSavings->SetCaption2(Money(Price.TotalSavings));
    PTotalDue->SetCaption2(Money(Price.TotalDue));
    PRemainder->SetCaption2(Money(Price.Remainder));

    // The comments become the discount note, after a special offer's line when the memo starts with one.
    AnsiString memo;
    TStrings* lines = eMemo->Lines();
    if (lines->Count() > 0 && lines->Strings(0).find("Special Offer:") != AnsiString::npos)
        memo = lines->Strings(0) + "\n";
    memo += Format("Discount applied: %s\n", {Money(Price.TotalSavings)});
    // Replaces the memo, apart from a leading offer line, at each pricing. Code that adds a memo
    // line of its own therefore has to do so after Calculate.
    eMemo->SetText(memo);
}

void TFInvoiceNew::UpdateDiscountControls() {
    const bool any = (Discount_Lesn && Discount_Lesn->Count() > 0) || (Discount_Plus && Discount_Plus->Count() > 0);
    PApplyDiscount->SetEnabled(any);
    // Without any discount list the box is unticked as well as disabled, and this must come before
    // the tick is read below, or the discount rows would stay visible.
    if (!any) PApplyDiscount->SetSelected(false);
    const bool shown = PApplyDiscount->Selected();
    for (TControl* c : std::initializer_list<TControl*>{PDiscountHour, PDiscountRate, EditDiscount2, CrossoutRate})
        ShowOnPrepaidPage(c, shown);
}

void TFInvoiceNew::ShowOnPrepaidPage(TControl* control, bool shown) {
    // The tag -2 stands for no page, so a later page change does not bring a hidden control back.
    control->SetTag(shown ? pgPrepaid : -2);
    if (!shown) {
        control->SetVisible(false);
        return;
    }
    // The folio moves the controls of the pages not shown 10000 pixels to the left and back.
    const bool onPage = Page() == pgPrepaid, away = control->Left() < 0;
    // A control may have been hidden while the page changed, so its side is checked rather than
    // assumed. One at 16 belongs at -9984 while another page shows, and returns to 16 on the
    // prepaid page.
    if (onPage && away) control->SetLeft(control->Left() + 10000);
    if (!onPage && !away) control->SetLeft(control->Left() - 10000);
    control->SetVisible(onPage);
}

void TFInvoiceNew::PRecalcClick(TObject* sender) {
    TAutoBusy busy;
    UpdateDiscountControls();
    for (TfcLabelFrame* l : {PRateHour, PTotalAmountCalc, PDiscountHour, PDiscountRate, PTotalSavings, PTotalDue,
                             PRemainder})
        l->SetCaption2("");
    PApplyDiscount->SetCaption("Apply discount");
    // Lets the blanked figures be painted before the pause; otherwise the old ones would stay on
    // screen until Calculate writes the new ones.
    Application->ProcessMessages();
    // A click blinks the figures: they stay blank a moment before the new ones show.
    if (sender) DmPause(250);
    Calculate();
}

void TFInvoiceNew::SwitchAmountMode(bool calculated) {
    if (calculated) {
        ShowOnPrepaidPage(PAmntLiveLab, false);
        ShowOnPrepaidPage(PTotalAmountLive, false);
        ShowOnPrepaidPage(PTotalAmountCalc, true);
        // The hidden box must not start a pricing when something changes its text.
        PTotalAmountLive->OnChange = nullptr;
        return;
    }
    Currency typed;
    // Starts the typed amount from the price shown so far, but only when the box holds nothing
    // usable or zero. An amount of 250.00 typed earlier is still there when the user comes back to
    // this mode.
    if (!PeekMoney(PTotalAmountLive, typed) || typed == Currency()) PTotalAmountLive->WFakeValue(CurrToStr(Price.TotalAmount));
    ShowOnPrepaidPage(PAmntLiveLab, true);
    ShowOnPrepaidPage(PTotalAmountLive, true);
    ShowOnPrepaidPage(PTotalAmountCalc, false);
    // Connected last, so that filling the box above does not set off Calculate halfway through the
    // switch.
    PTotalAmountLive->OnChange = [this](TObject*) { Calculate(); };
}

// Removes the first line containing the text and stops there; any further matches stay.
void TFInvoiceNew::DeleteMemoLine(const AnsiString& part) {
    TStrings* lines = eMemo->Lines();
    for (int i = 0; i < lines->Count(); ++i)
        if (lines->Strings(i).find(part) != AnsiString::npos) {
            lines->Delete(i);
            return;
        }
}

void TFInvoiceNew::PCalculatedAmountClick(TObject* sender) {
    const bool calculated = PCalculatedAmount->Selected();
    // Comes before the repricing, because it takes the starting amount from the Price that the
    // previous mode left behind.
    SwitchAmountMode(calculated);
    PRecalcClick(sender);
    PLockRate->SetEnabled(!calculated);
    // The memo is changed after PRecalcClick, since the pricing in it rewrites the text and would
    // drop a "Special Rates" line added earlier.
    if (calculated) {
        DeleteMemoLine("Special Offer:");
        DeleteMemoLine("Special Rates");
    } else {
        eMemo->SetText("Special Rates\n" + eMemo->Text());
    }
}

void TFInvoiceNew::PLockRateClick(TObject* sender) {
    PRecalcClick(sender);
    // The pricing keeps a leading offer line, so it has to be removed here once the rate is no
    // longer the offer's.
    DeleteMemoLine("Special Offer:");
    DeleteMemoLine("Special Rates");
}

void TFInvoiceNew::PCalculateOfferClick(TObject*) {
    TFInvoiceOffer offer(this);
    if (offer.ShowModal() != mrOk) return;
    OfferBuy = offer.Buy();
    OfferFree = offer.Free();
    OfferMode = offer.RadioIndex();
    // Mode 2 leaves the discount to the normal calculation through the tick box. Mode 1 unticks
    // it, and ApplyOffer takes the discount off the rate instead. Other modes give no discount.
    PApplyDiscount->SetSelected(OfferMode == 2);
    UpdateDiscountControls();
    ApplyOffer();
}

// Turns an offer into typed amount and hours: the pupil pays for the bought hours and receives the
// free ones on top. Buy 10 get 1 free at 30.00 gives 660 minutes for 300.00, which Calculate shows
// as 27.27 an hour.
void TFInvoiceNew::ApplyOffer() {
    if (!LocatePupil()) return;
    const Currency discount = OfferMode == 1 ? TbPup->GetDiscountPercent(Hours) : Currency();
    const Currency rate = TbPup->GetLessonRate(InvoiceRateDate(PInvType->ItemIndex(), Date())) - discount;
    PCalculatedAmount->SetSelected(false);
    PLockRate->SetSelected(false);
    PTotalAmountLive->OnChange = nullptr;
    PTotalAmountLive->WFakeValue("0");
    SwitchAmountMode(false);
    // SwitchAmountMode has just connected the handler again. It is taken off while hours and
    // amount are replaced, so the new amount does not trigger a pricing of its own before the
    // Calculate below.
    PTotalAmountLive->OnChange = nullptr;
    PHours->WFakeValue(IntToStr((OfferBuy + OfferFree) * 60));
    PTotalAmountLive->WFakeValue(CurrToStr(TheFee(rate, OfferBuy * 60)));
    PTotalAmountLive->OnChange = [this](TObject*) { Calculate(); };
    Calculate();
    // Added after the pricing, which rewrites the memo, and at the very front, because Calculate
    // keeps the offer line only when it is the first one.
    eMemo->SetText(Format("Special Offer: Buy %d get %d free\n", {OfferBuy, OfferFree}) + eMemo->Text());
}

// ---- Other handlers ----

void TFInvoiceNew::ShowCredit(bool shown) {
    fCreditShown = shown;
    // The credit's lines show only when asked; otherwise the vehicle and postcode take their place.
    for (TControl* line : {static_cast<TControl*>(PupCrd_Inv), static_cast<TControl*>(PupCrd_Sum),
                           static_cast<TControl*>(PupCrd_Lft)})
        line->SetVisible(shown);
    if (shown) {
        // With the credit shown, the cover panel starts under the last credit line, which ends at
        // 106, and the box grows to hold both.
        CreditCoverPan->SetTop(112);
        Container1->SetHeight(217);
        eMemo->SetTop(Container1->Top() + 221);
        // Reads the memo's new top, so the top is set first. The memo then fills the space down to
        // 8 pixels above the button: from 357 it is 105 high, and 185 from 277 when the credit is
        // hidden.
        eMemo->SetHeight(BtnOK->Top() - 8 - eMemo->Top());
    } else {
        CreditCoverPan->SetTop(PupCrd_Inv->Top());
        Container1->SetHeight(137);
        eMemo->SetTop(Container1->Top() + 141);
        eMemo->SetHeight(BtnOK->Top() - 8 - eMemo->Top());
    }
}

void TFInvoiceNew::AutoCalculateCreditClick(TObject*) {
    TAutoBusy busy;
    // The flag must change first, as PupilInformation decides by it whether to fetch the totals.
    ShowCredit(!fCreditShown);
    PupilInformation();
}

void TFInvoiceNew::ePupKnopkaClick(TObject*) {
    if (!PeopleNeighbour().PickPupilEdit(ePup)) return;
    TAutoBusy busy;
    SetPupKey(ePup->IdText);
    // An earlier offer counts only while its line is still in the memo; switching to another price
    // mode removes the line but leaves OfferBuy set.
    bool offer = OfferBuy > 0;
    if (offer) {
        offer = false;
        for (int i = 0; i < eMemo->Lines()->Count(); ++i)
            if (eMemo->Lines()->Strings(i).find("Special Offer:") != AnsiString::npos) offer = true;
    }
    if (offer) {
        // The old line goes first, because ApplyOffer puts a new one in front and Calculate would
        // carry the old one along. The offer is then worked out anew at the new pupil's rate.
        DeleteMemoLine("Special Offer:");
        ApplyOffer();
    } else {
        Calculate();
    }
}

void TFInvoiceNew::eOvuKnopkaClick(TObject*) {
    int ovu = TbOvu ? TbOvu->OvuID->AsInteger() : 0;
    if (!PeopleNeighbour().PickOvuID(ovu) || !TbOvu) return;
    // Changes the current instructor for TbOvu itself, not just for this dialog. CreatePrepaid
    // reads the same record when it assigns the invoice.
    TbOvu->SelectInstructor(ovu);
}

void TFInvoiceNew::FindAvailClick(TObject*) {
    if (!LocatePupil()) return;
    TDateTime date;
    if (!eDate->TryGetAsDate(date)) return;
    const int ovu = DiaryNeighbour().FindAvailableOvu("", "", TbPup->MotoCat->AsInteger(), 480, 1020, date);
    // Without a positive instructor number the current one stays selected.
    if (ovu > 0 && TbOvu) {
        TbOvu->SelectInstructor(ovu);
    }
}

void TFInvoiceNew::EditPupClick(TObject*) {
    PeopleNeighbour().ShowPupilProfile(PupKey(), 3);
    // The pupil's rates may have been changed in the profile, so the prepaid figures are worked
    // out again.
    if (Page() == pgPrepaid) Calculate();
}

void TFInvoiceNew::DefRatesClick(TObject*) {
    MoneyNeighbour().EditDefaultRates(1);
    // Goes before Calculate, since it may untick the discount box that Calculate reads, for
    // example after the last discount was deleted.
    UpdateDiscountControls();
    if (Page() == pgPrepaid) Calculate();
}

void TFInvoiceNew::EditDiscountClick(TObject*) {
    MoneyNeighbour().EditDefaultRates(3);
    UpdateDiscountControls();
    if (Page() == pgPrepaid) Calculate();
}

void TFInvoiceNew::EditPayMethodClick(TObject*) { money_detail::EditPayMethods(ePayMethod); }

void TFInvoiceNew::PupCalculatorClick(TObject*) { ReportsNeighbour().ShowPaymentsReport(AnsiString(), nullptr); }

void TFInvoiceNew::ActiveImage1Click(TObject*) {
    if (!HW) return;
    const AnsiString text =
        ePrepaidType->ItemIndex() == 0
            ? AnsiString("Select 'Prepaid to instructor' if a pupil has paid directly to you in advance and you "
                         "will give these lessons to the pupil.\n\nThe Invoice will be assigned to any lesson that "
                         "is booked in the future and falls on or after the date of the Invoice without exceeding "
                         "prepaid amount.")
            : AnsiString("Select '(Holding) Prepaid to Driving School' if a pupil has paid to a driving school and "
                         "this amount will be allocated to a different instructor.\n\nThe invoice will be assigned "
                         "to any lesson that is booked in the future and falls on or after the date of the Invoice "
                         "without exceeding the prepaid amount.\n\nYou can release the payments to instructor in "
                         "the Invoice page.");
    HW->ShowHint(text, ActiveImage1, hsInfo, 0);
}

void TFInvoiceNew::Folio1AfterPageChange(int page) {
    AnsiString name = Folio1->PageNames()->Strings(page);
    // Cuts the word out of the page name because the template supplies it: "Prepaid Invoice"
    // becomes "Prepaid" and the heading "Create Prepaid Invoice". The 8 characters include the
    // leading space. The cash page's name has no such word and is used whole.
    const size_t at = name.find(" Invoice");
    if (at != AnsiString::npos) name.erase(at, 8);
    Head1->SetCaption(Format(HeadTemplate, {name}));
    UpdateDiscountControls();
}

// ---- Create ----

AnsiString TFInvoiceNew::CreatePrepaid(TDateTime date) {
    const int kind = ePrepaidType->ItemIndex() == 0 ? 1 : 2;
    // Tests the full rate, before any discount. Unreadable hours also end here, as Calculate then
    // leaves a zero price.
    if (Price.HourlyRate <= Currency()) {
        Warning(Format("Cannot create an Invoice with rate: %s", {Money(Price.HourlyRate)}));
        return AnsiString();
    }
    if (Hours <= 0) {
        Warning(Format("Cannot create an Invoice with hours: %s", {MinutesToHours(Hours)}));
        return AnsiString();
    }
    LocatePupil();
    AnsiString key;
    try {
        if (TbInv->AppendWithID(key, false) == 0) return AnsiString();
        TbInv->PupSID->SetAsString(PupKey());
        TbInv->DateField->SetAsDateTime(date);
        TbInv->AllocOVU->SetAsInteger(TbOvu ? TbOvu->OvuID->AsInteger() : 0);
        TbInv->PayKind->SetAsInteger(kind);
        TbInv->PayMethod->SetAsString(ePayMethod->Text());
        TbInv->Hours->SetAsInteger(Hours);
        // Rate and amount are stored after discount: 10 hours at 30.00 with 2.00 off are written
        // as 28.00 and 280.00. The saving survives only in the memo text.
        TbInv->Rate->SetAsCurrency(Price.DiscountedRate);
        TbInv->Amount->SetAsCurrency(Price.TotalDue);
        TbInv->MemoField->SetAsString(eMemo->Text());
        if (TbInv->Post(false)) return key;
        // A post that was refused, like an exception, cancels the new record before the empty key
        // is returned, so the table is free for another attempt.
        Dat::Cancel(TbInv->DataSet());
    } catch (const std::exception& e) {
        Dat::Cancel(TbInv->DataSet());
        ErrorMsg(MessageOf(e));
    }
    return AnsiString();
}

void TFInvoiceNew::BtnOKClick(TObject*) {
    if (PupKey().empty()) {
        Warning("Please select a pupil");
        FocusRefusedBox(ePup);
        return;
    }
    const int page = Page();
    const bool school = Installation.Role != irInstructor;
    const AnsiString schoolText =
        "Driving Schools are recommended to use Holding Invoices.\nPrepaid, Cash and Top-up Invoices are reserved "
        "for instructors.";
    // Outside the instructor role only the prepaid page may create, and there only a holding
    // invoice. Instructors have all three pages but not holding invoices.
    if (page != pgPrepaid && school) {
        Inform(schoolText);
        return;
    }
    if (page == pgPrepaid) {
        const bool holding = ePrepaidType->ItemIndex() == 1;
        if (!school && holding) {
            Inform("Instructors are recommended to use Prepaid Invoices.\nHolding Invoices are reserved for "
                   "Driving Schools.");
            return;
        }
        if (school && !holding) {
            Inform(schoolText);
            return;
        }
    }
    // What is typed is read before anything is asked or written; a refusal leaves the dialog on the box.
    TDateTime date;
    if (!eDate->TryGetAsDate(date)) return;
    Currency topup;
    if (page == pgPrepaid) {
        int minutes = 0;
        Currency typed;
        // These reads are checks only, and their values are dropped: the invoice is written from
        // the Hours and Price kept by the last Calculate. Unlike the peeks there, a failure here
        // stops the creation.
        if (!PHours->TryGetAsShortTime(minutes)) return;
        if (!PCalculatedAmount->Selected() && !PTotalAmountLive->TryGetAsMoney(typed)) return;
    } else if (page == pgTopup) {
        if (!eTopup->TryGetAsMoney(topup)) return;
        if (topup <= Currency()) {
            Warning(Format("Cannot create an Invoice with amount: %s", {Money(topup)}));
            if (eTopup->CanFocus()) eTopup->SetFocus();
            return;
        }
    }
    AnsiString key;
    {
        TAutoBusy busy;
        if (!Ask("Create Invoice?")) return;
        if (page == pgCash)
            key = CreatePayAsYouGoInvoice(PupKey(), cIncIfUnpaid->Selected(), date);
        else if (page == pgPrepaid)
            key = CreatePrepaid(date);
        else
            key = TbInv->CreateTopUpInvoice(AnsiString(), PupKey(), date, topup, ePayMethod->Text(), 2);
    }
    // Without a key the dialog stays open with its entries, so the user can correct something or
    // try again.
    if (key.empty()) return;
    ResultKey = key;
    // The diary is loaded again before the dialog closes, as lessons may now belong to the new
    // invoice.
    DiaryNeighbour().LoadWeekData();
    SetModalResult(mrOk);
}

// The key is copied out while the dialog still exists; a cancelled dialog gives an empty one.
AnsiString NewInvoice(const AnsiString& pupKey) {
    TFInvoiceNew dialog(Application->MainForm(), pupKey);
    return dialog.ShowModal() == mrOk ? dialog.ResultKey : AnsiString();
}
