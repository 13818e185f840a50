// The booking dialogs' common part: instructor and pupil, the pupil's credit and the links around them.

#include "diary/bookbase.h"

#include "diary/overlapbooking.h"

#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "foundation/fn_help.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dlg_parts.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"

namespace {

// The constructor reads the credit display from this section and the destructor writes it back,
// both under the dialog's component name.
constexpr const char* kAutoCredit = "AutoCredit";
constexpr const char* kPrepaidHelp = "Q_4020-Book_Prepaid_Lessons.htm";

// Parent and owner are separate because the notes on Cover lie inside that panel but are owned by
// the dialog, which frees them.
TLabel* NewText(TWinControl* parent, TComponent* owner, const AnsiString& caption, int left, int top, int width) {
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top, width, 18);
    return l;
}

// The edit shows the source's current record and is read-only, so another person is chosen through
// the pickers that the constructor binds to its clicks. A null source leaves it without a record
// to show.
TfcDbEdit* NewNameEdit(TWinControl* parent, TComponent* owner, const char* name, TDataSource* source, int left,
                       int top) {
    auto* e = new TfcDbEdit(owner);
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(left, top, 230, 22);
    e->SetDataSource(source);
    e->SetDataField("Name1;Name2");
    e->SetReadOnly(true);
    e->SetKnopkaKind(knopEllipsis);
    return e;
}

} // namespace

// The order matters. The name is set before the stored credit display is looked up by it; the
// credit lines, Cover and BtnOK exist before PlaceCredit measures them; and the pupil is selected
// before RefreshCredit asks for that pupil's totals. A derived constructor adds its controls after
// all this, when the buttons may already have moved down.
TFBookBase::TFBookBase(TComponent* owner, const AnsiString& name, const AnsiString& pupKey)
    : TFBaseNoPrint(owner, 2) {
    TAutoBusy busy(crHourGlass);
    SetName(name);
    SetHelpTopic(kPrepaidHelp);
    HelpTopic->SetCaption("Help on book new lesson");
    // Under the maker's links, the page on booking prepaid lessons stays whatever the dialog's own help.
    HelpPrepaid = diary_dialogs::DialogLink(InternalLinks, "HelpPrepaid", "How to book prepaid lessons", 8, 176);
    // Automatic sizing goes off before the bounds are set, so the link keeps its 34 pixels for two
    // lines of caption.
    HelpPrepaid->SetAutoSize(false);
    HelpPrepaid->aCaption()->SetMultiLine(true);
    HelpPrepaid->SetBounds(8, 176, InternalLinks->Width() - 12, 34);
    HelpPrepaid->SetHelpKeyword(kPrepaidHelp);
    HelpPrepaid->OnClick = [](TObject*) { GotoTopicHelp(kPrepaidHelp); };
    SetClientWidth(800);
    SetClientHeight(470);

    lOvu = diary_dialogs::DialogLink(this, "lOvu", "Select Instructor", 16, 50);
    OvuCombo = NewNameEdit(this, this, "OvuCombo", DM ? DM->DsOvu : nullptr, 140, 48);
    lPup = diary_dialogs::DialogLink(this, "lPup", "Select Pupil", 16, 80);
    PupCombo = NewNameEdit(this, this, "PupCombo", DM ? DM->DsPup : nullptr, 140, 78);
    for (TfcLink* l : {lOvu}) l->OnClick = [this](TObject*) { OvuComboKnopkaClick(); };
    lPup->OnClick = [this](TObject*) { PupComboKnopkaClick(); };
    OvuCombo->OnKnopkaClick = [this](TObject*) { OvuComboKnopkaClick(); };
    OvuCombo->OnClick = [this](TObject*) { OvuComboKnopkaClick(); };
    PupCombo->OnKnopkaClick = [this](TObject*) { PupComboKnopkaClick(); };
    PupCombo->OnClick = [this](TObject*) { PupComboKnopkaClick(); };
    FindOVU = diary_dialogs::DialogLink(this, "FindOVU", "Find available instructor", 380, 50);

    // The credit: the three figures, with the cover panel over them while the credit is hidden.
    fCreditTop = 300;
    CreditTitle = diary_dialogs::DialogLink(this, "CreditTitle", "Click here for pupil's credit", 16, fCreditTop);
    CreditTitle->OnClick = [this](TObject*) { AutoCalculateCreditClick(); };
    // The picture beside the title toggles the credit too.
    CreditImage = new TImage(this);
    CreditImage->SetName("CreditImage");
    CreditImage->SetParent(this);
    CreditImage->SetBounds(CreditTitle->Left() + CreditTitle->Width() + 6, fCreditTop - 1, 18, 18);
    CreditImage->SetCenter(true);
    CreditImage->SetTransparent(true);
    CreditImage->SetCursor(crHandPoint);
    // Without a data module or its diary the image stays blank but still takes clicks.
    if (TBitmap* picture = DM && DM->Diary ? DM->Diary->GetPrepaidBM() : nullptr)
        CreditImage->Picture()->Bitmap()->Assign(*picture);
    CreditImage->OnClick = [this](TObject*) { AutoCalculateCreditClick(); };
    TitleInvoices = NewText(this, this, "Invoices:-", 16, fCreditTop + 24, 80);
    LabInvoices = NewText(this, this, "", 96, fCreditTop + 24, 140);
    TLabel* titleTotal = NewText(this, this, "Total:-", 16, fCreditTop + 46, 60);
    LabTotal = NewText(this, this, "", 76, fCreditTop + 46, 160);
    TLabel* titleLeft = NewText(this, this, "Left:-", 16, fCreditTop + 68, 60);
    LabLeft = NewText(this, this, "", 76, fCreditTop + 68, 160);
    // The titles of the total and of the remainder have no member of their own, so PlaceCredit
    // reaches them through this list.
    fCreditLines = {TitleInvoices, LabInvoices, titleTotal, LabTotal, titleLeft, LabLeft};
    Cover = new TPanel(this);
    Cover->SetName("Cover");
    Cover->SetParent(this);
    Cover->SetCaption("");
    Cover->SetBevelOuter(bvNone);
    Cover->SetParentColor(true);
    // Cover starts at 324, the same top as TitleInvoices, which CreditShown reads as hidden.
    Cover->SetBounds(8, fCreditTop + 24, 470, 96);
    NewText(Cover, this, "Charges are assigned according to pupil's rates and selected days of the week.", 8, 0, 460);
    TLabel* prepaidNote = NewText(Cover, this,
                                  "If the pupil has Prepaid or Holding Invoice that is not completely used up then "
                                  "lessons will be marked as prepaid.",
                                  8, 18, 460);
    prepaidNote->SetAutoSize(false);
    prepaidNote->SetWordWrap(true);
    prepaidNote->SetBounds(8, 18, 460, 36);
    diary_dialogs::DialogLink(Cover, "PupRates", "Pupil rates", 8, 60)->OnClick = [this](TObject*) { PupRatesClick(); };
    diary_dialogs::DialogLink(Cover, "DefRates", "Default rates", 110, 60)->OnClick = [this](TObject*) { DefRatesClick(); };
    // The invoices' links carry the invoice picture, their captions on two lines.
    TBitmap* invoicePicture = DM && DM->Diary ? DM->Diary->GetInvoiceBM() : nullptr;
    // Returns the link so that its click can be bound in the same statement. The left margin of 24
    // keeps the caption clear of the picture.
    auto imageLink = [this, invoicePicture](const char* name, const char* caption, int left) {
        auto* l = new TImgLink(this);
        l->SetName(name);
        l->SetParent(Cover);
        l->SetAutoSize(false);
        if (invoicePicture) l->aGlyph()->SetPicture(invoicePicture);
        l->aGlyph()->SetAlignHorz(aLeft);
        l->aCaption()->SetAlignHorz(aLeft);
        l->aCaption()->SetMultiLine(true);
        l->aCaption()->SetMarginLeft(24);
        l->SetCaption(caption);
        l->SetBounds(left, 56, 100, 36);
        return l;
    };
    imageLink("bSeeInvoices", "View\rInvoices", 220)->OnClick = [this](TObject*) { bSeeInvoicesClick(); };
    imageLink("bNewInvoice", "New\rInvoice", 330)->OnClick = [this](TObject*) { bNewInvoiceClick(); };

    BtnCancel = diary_dialogs::DialogButton(this, "BtnCancel", "&Cancel", 270, 428, mrCancel);
    // With mrNone a click does not close the dialog by itself: the derived dialog's handler sets
    // the modal result once its booking has succeeded, while Cancel closes with its own result.
    BtnOK = diary_dialogs::DialogButton(this, "BtnOK", "&OK", 375, 428, mrNone);
    BtnOK->SetExitButton(exExit);
    // Enter in the dialog presses OK; a dialog with a default button of its own takes this away.
    BtnOK->SetDefault(true);

    // The credit starts hidden when nothing is stored for this dialog or there is no Lif.
    const bool shown = Lif && Lif->rBool(kAutoCredit, Name(), false);
    // Hidden, the target is 300 + 24 = 324, where Cover already lies, so just the lines change.
    // Shown, it is 396: the move of 72 takes the buttons from 428 to 500 and the client height
    // from 470 to 542.
    PlaceCredit(shown ? fCreditTop + 96 : fCreditTop + 24);
    if (TbPup && TbPup->DataSet()) {
        // A key that is not found falls back to the first pupil instead of leaving the choice to
        // wherever the table stood.
        if (!TbPup->LocateSID(pupKey)) TbPup->DataSet()->First();
        TbPup->SelectPupil(TbPup->SIDField->AsString());
    }
    RefreshCredit();
    OnShow = [this](TObject*) { BringToFront(); };
}

TFBookBase::~TFBookBase() {
    // This runs before the child controls are freed, as CreditShown still compares two of them.
    if (Lif) Lif->wBool(kAutoCredit, Name(), CreditShown());
}

// Moves Cover and fits the dialog to it. No flag holds whether the credit shows: the position of
// Cover is that state, so code that moves Cover by other means would change it without the buttons
// following.
void TFBookBase::PlaceCredit(int top) {
    const int moved = top - Cover->Top();
    // Noted before the loop, because BtnOK is itself moved there and its new top would be the
    // wrong limit for the controls after it.
    const int buttonsTop = BtnOK->Top();
    // Cover moves first, since CreditShown, asked for each line below, must see the new top.
    Cover->SetTop(top);
    for (TControl* line : fCreditLines)
        line->SetVisible(CreditShown());
    // The lines are set even when nothing moves; the constructor relies on this to hide them at
    // first.
    if (moved == 0) return;
    // The row of buttons stays under the cover's notes: it moves down with the cover, and the window grows
    // by as much, while the credit shows, and both come back when it is hidden.
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Aligned controls are left to their alignment, and Cover has already been moved. On
        // hiding, moved is -72 and the same test takes the buttons from 500 back to 428.
        if (c != Cover && c->Align() == alNone && c->Top() >= buttonsTop) c->SetTop(c->Top() + moved);
    }
    SetClientHeight(ClientHeight() + moved);
}

bool TFBookBase::CreditShown() const {
    // The comparison is strict: tops of 324 and 324 mean hidden, 324 against 396 means shown.
    return TitleInvoices->Top() < Cover->Top();
}

void TFBookBase::SetCreditShown(bool shown) {
    // Putting Cover exactly on the top of TitleInvoices makes the tops equal, which is the hidden
    // state. The refill comes after the move because RefreshCredit returns at once while the
    // credit is hidden.
    PlaceCredit(shown ? fCreditTop + 96 : TitleInvoices->Top());
    RefreshCredit();
}

void TFBookBase::RefreshCredit() {
    // Totals are not fetched while hidden. A pupil picked meanwhile gets the right figures later,
    // as SetCreditShown refills on showing.
    if (!CreditShown() || !TbInv || !TbPup) return;
    AnsiString total, remaining;
    const int count = TbInv->GetPupilInvoiceTotals(TbPup->CurrentPupSID(), total, remaining);
    LabInvoices->SetCaption(IntToStr(count));
    LabTotal->SetCaption(total);
    LabLeft->SetCaption(remaining);
}

void TFBookBase::AutoCalculateCreditClick() {
    TAutoBusy busy(crHourGlass);
    SetCreditShown(!CreditShown());
}

void TFBookBase::PupComboKnopkaClick() {
    if (!TbPup) return;
    // The key goes in as the current pupil and comes back as the picked one; a refused pick leaves
    // pupil and credit as they were.
    AnsiString key = TbPup->CurrentPupSID();
    if (!PeopleNeighbour().PickPupilSID(key)) return;
    // The hourglass starts after the picker has closed and lasts over the selection and the
    // totals.
    TAutoBusy busy(crHourGlass);
    TbPup->SelectPupil(key);
    RefreshCredit();
}

void TFBookBase::OvuComboKnopkaClick() {
    if (!TbOvu) return;
    int ovu = TbOvu->CurrentOvuID();
    // The credit belongs to the pupil, so a new instructor needs no refill.
    if (PeopleNeighbour().PickOvuID(ovu)) TbOvu->SelectInstructor(ovu);
}

void TFBookBase::bSeeInvoicesClick() {
    if (TbPup) MoneyNeighbour().ShowPupilInvoices(TbPup->CurrentPupSID(), 1);
}

void TFBookBase::bNewInvoiceClick() {
    if (TbPup) MoneyNeighbour().NewInvoice(TbPup->CurrentPupSID());
}

void TFBookBase::DefRatesClick() {
    MoneyNeighbour().EditDefaultRates(1);
}

void TFBookBase::PupRatesClick() {
    if (TbPup) PeopleNeighbour().ShowPupilProfile(TbPup->CurrentPupSID(), 3);
}

void TFBookBase::FindAvailable(int start, int end, TDateTime date) {
    // The neighbour takes the date before the two times, unlike this method.
    DiaryNeighbour().FindAvailableOvu(AnsiString(), date, start, end);
}
