#pragma once
// The new invoice dialog: one invoice for one pupil, on three pages. The pay-as-you-go page gathers the
// pupil's uninvoiced past lessons into one cash invoice; the prepaid page prices a number of hours from
// the pupil's or the postcode rate, the discount lists, a special offer, a locked rate or a typed amount;
// the top-up page makes a top-up invoice for an amount.

#include <functional>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"
#include "shell/basenoprint.h"

class TComboBox;
class TDataSet;
class TFolio;
class TfcButton;
class TfcCheck;
class TfcDbEdit;
class TfcDbEditScroll;
class TfcEditEllipsis;
class TfcLabel;
class TfcLabelFrame;
class TfcLink;
class TfcMemo;
class TImage;
class TPanel;

// What the prepaid page's price follows from.
struct TInvoicePriceInput {
    int Minutes = 0;
    Currency LessonRate;      // the pupil's lesson rate on the rate date
    Currency ListedDiscount;  // per hour, what the pupil's discount list gives for the minutes
    bool ApplyDiscount = false;
    bool Calculated = true;   // false: the total amount is typed
    Currency TypedAmount;
    bool LockRate = false;    // typed amount: keep the lesson rate instead of spreading the amount
};

struct TInvoicePrice {
    Currency HourlyRate, TotalAmount, AppliedDiscount, DiscountedRate, TotalDue, TotalSavings, Remainder;
};

// The prepaid invoice's price. The hourly rate is cut to whole pence and passed through its money text
// (so it is what the dialog shows and stores); fees are rate x minutes / 60.
TInvoicePrice CalculateInvoicePrice(const TInvoicePriceInput& in);

// Invoice types of the prepaid page; the weekend ones price at weekend rates.
enum TInvoiceType { itRegular, itPassPlus, itWeekend, itPassPlusWeekend };
// The day the rates are read for: the Monday of today's week for the weekday types, today or the Sunday
// before for the weekend types (only the day of the week matters).
TDateTime InvoiceRateDate(int invoiceType, TDateTime today);

class TFInvoiceNew : public TFBaseNoPrint {
public:
    enum { pgCash, pgPrepaid, pgTopup };

    TFInvoiceNew(TComponent* owner, const AnsiString& pupKey);
    ~TFInvoiceNew() override;

    // One paid cash invoice for all the pupil's lessons up to the date that carry a charge and belong to
    // no invoice yet, after the user's yes; every such lesson is locked against the other computers and
    // linked to it. With includeIfUnpaidOnly a lesson already paid is linked but not charged again. The
    // invoice and its links are written together or not at all. The new invoice's key; empty when none
    // was made.
    static AnsiString CreatePayAsYouGoInvoice(const AnsiString& pupSID, bool includeIfUnpaidOnly, TDateTime date);
    // Called with the lessons view on each row just before its link is posted (tests make a link fail).
    static inline std::function<void(TDataSet* view)> BeforePayAsYouGoLink;

    // ---- Working values ----
    int Hours = 0; // minutes
    TInvoicePrice Price;
    Currency ListedDiscount;
    int OfferBuy = 0, OfferFree = 0, OfferMode = 0;
    AnsiString HeadTemplate;
    AnsiString ResultKey;

    int Page() const;
    void SetPage(int page);
    AnsiString PupKey() const;
    void SetPupKey(const AnsiString& key);
    bool CreditShown() const { return fCreditShown; }

    // ---- Handlers ----
    void Calculate();
    void PRecalcClick(TObject* sender);
    void PCalculatedAmountClick(TObject* sender);
    void PLockRateClick(TObject* sender);
    void PCalculateOfferClick(TObject* sender);
    void ApplyOffer();
    void UpdateDiscountControls();
    void SwitchAmountMode(bool calculated);
    // A control of the prepaid page kept in the page (shown) or out of every page (hidden): shown, it is
    // visible while the prepaid page is and the folio keeps it away on the other pages.
    void ShowOnPrepaidPage(TControl* control, bool shown);
    void AutoCalculateCreditClick(TObject* sender);
    void ePupKnopkaClick(TObject* sender);
    void eOvuKnopkaClick(TObject* sender);
    void FindAvailClick(TObject* sender);
    void DefRatesClick(TObject* sender);
    void EditDiscountClick(TObject* sender);
    void EditPupClick(TObject* sender);
    void PupCalculatorClick(TObject* sender);
    // "Add payment methods": the list editor of the payment methods; the drop-down follows it.
    void EditPayMethodClick(TObject* sender);
    void ActiveImage1Click(TObject* sender);
    void Folio1AfterPageChange(int page);
    void BtnOKClick(TObject* sender);
    void PupilInformation();

    // ---- Controls ----
    TFolio* Folio1 = nullptr;
    TfcEditEllipsis* ePup = nullptr;
    TfcDbEdit* eOvu = nullptr;
    TfcDbEditScroll* eDate = nullptr;
    TComboBox* ePayMethod = nullptr;
    TfcLink* FindAvail = nullptr;
    TfcLink *DefRates = nullptr, *PupRates = nullptr, *EditDiscount = nullptr, *fcLink3 = nullptr;
    TPanel* Container1 = nullptr;
    TfcLink* fcTitle1 = nullptr;
    // The credit box's icon beside its title: a click shows or hides the credit as the title does.
    TImage* Image2 = nullptr;
    TfcLabelFrame *PupCrd_Inv = nullptr, *PupCrd_Sum = nullptr, *PupCrd_Lft = nullptr;
    TPanel* CreditCoverPan = nullptr;
    TfcLabelFrame *PVehi = nullptr, *PPoco = nullptr;
    TfcLink* bSeeInvoices = nullptr;
    TfcMemo* eMemo = nullptr;
    TfcButton *BtnOK = nullptr, *CancelBtn = nullptr;
    // Cash page.
    TfcCheck* cIncIfUnpaid = nullptr;
    TfcLink* PupCalculator = nullptr;
    // Prepaid page.
    TComboBox* PInvType = nullptr;
    TComboBox* ePrepaidType = nullptr;
    TfcLink* ActiveImage1 = nullptr;
    TfcDbEditScroll* PHours = nullptr;
    TfcLabelFrame* PTotalAmountCalc = nullptr;
    TfcLabel* PAmntLiveLab = nullptr;
    TfcDbEditScroll* PTotalAmountLive = nullptr;
    TfcCheck* PCalculatedAmount = nullptr;
    TfcLabelFrame* PRateHour = nullptr;
    TPanel* CrossoutRate = nullptr;
    TfcCheck* PLockRate = nullptr;
    TfcLabelFrame* PDiscountHour = nullptr;
    TfcLink* EditDiscount2 = nullptr;
    TfcCheck* PApplyDiscount = nullptr;
    TfcLabelFrame *PDiscountRate = nullptr, *PTotalDue = nullptr, *PTotalSavings = nullptr,
                  *PRemainder = nullptr;
    TfcLink* PRecalc = nullptr;
    TfcLink* PCalculateOffer = nullptr;
    // Top-up page.
    TfcDbEditScroll* eTopup = nullptr;

private:
    void BuildCommon();
    void BuildCash();
    void BuildPrepaid();
    void BuildTopup();
    void ShowCredit(bool shown);
    bool LocatePupil();
    AnsiString CreatePrepaid(TDateTime date);
    void DeleteMemoLine(const AnsiString& part);
    bool fCreditShown = false;
    bool fTypedWatch = false;
};

// The dialog run for the pupil: the new invoice's key, empty when it was cancelled or made nothing.
AnsiString NewInvoice(const AnsiString& pupKey);
