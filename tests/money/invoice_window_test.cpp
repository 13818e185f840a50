// The invoices window on a real diary: the labels of the current invoice, the picker's funds check, the
// lessons grid's columns, the searches, the paid status, the filters with their record filters, the
// reports, Go to and print of one invoice, the help menu, and pictures of both pages.

#include <filesystem>

#include "data/dat.h"
#include "data/druid.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "face/picture.h"
#include "face/pops.h"
#include "foundation/fn_system.h"
#include "mail/exporthtml.h"
#include "money/invoice.h"
#include "money/balancesheet_table.h"
#include "foundation/fn_money.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/export_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcctrl_grbuttons.h"
#include "platform/vcl/actnlist.h"
#include "shell/prnstr.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "drawn.h"
#include "typing.h"
#include "shell/dlg_period.h"
#include "shell/dlg_input.h"
#include "shell/dlg_progress.h"
#include "foundation/fn_dates.h"

namespace data_test {
namespace {

class InvoiceWindow : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallExportHtml();
    }
    void TearDown() override {
        window.reset();
        if (DuGIN) DuGIN->EnableTotals(false);
        InstallExportNeighbour(nullptr);
        TableToHTMLHook = nullptr;
        OnFirstRunCopies = nullptr;
        MakeMonoPrintRun = nullptr;
        ShellOpenHook = nullptr;
        TLessonsTest::TearDown();
    }
    // A lesson of Amy charged to the invoice (its pupil row's charge, and payment when given).
    static void Charge(const AnsiString& invoice, double charge, int start, double paid = -1,
                       double released = -1) {
        const AnsiString lesson = Book(TbInv->LocateSID(invoice) ? TbInv->PupSID->AsString() : AnsiString(), start);
        ASSERT_FALSE(lesson.empty()) << LastJixError;
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(invoice);
        TbGrp->Charge->SetAsFloat(charge);
        if (paid >= 0) TbGrp->IFee->SetAsFloat(paid);
        if (released >= 0) TbGrp->SPaidOut->SetAsFloat(released);
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    TFInvoice& Open(const AnsiString& key, Currency requested = Currency()) {
        window = std::make_unique<TFInvoice>(Main, requested, key);
        DuGIN->EnableTotals(true);
        window->Show();
        window->UpdateActionStates();
        return *window;
    }
    std::vector<std::string> ShownKeys() {
        std::vector<std::string> keys;
        TDataSet* ds = TbInv->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) keys.push_back(TbInv->SIDField->AsString());
        return keys;
    }
    std::unique_ptr<TFInvoice> window;
};

TEST_F(InvoiceWindow, LabelsPickerAndColumnsFollowTheCurrentInvoice) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 30, 600);
    Charge(inv, 20, 720);
    ASSERT_TRUE(TbInv->LocateSID(inv));
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->RfndA->SetAsCurrency(Currency(-20));
    ASSERT_TRUE(TbInv->Post(true));
    const AnsiString holding = AddInvoice(Ben, 2, kMonday, Currency(40));
    Charge(holding, 10, 900);

    TFInvoice& w = Open(inv, Currency(30));
    EXPECT_EQ(w.Page(), TFInvoice::pgDetails);
    EXPECT_EQ(w.eAmountLeft->Caption(), "\xA3" "30.00");
    EXPECT_EQ(w.eAmountDue->Caption(), "\xA3" "100.00 (Refund -\xA3" "20.00)");
    EXPECT_EQ(w.eAmountDue->Font()->Color(), TColor(0x0000C4));
    EXPECT_EQ(w.ePayKind->Text(), "Prepaid   (payment directly to instructor)");
    EXPECT_EQ(w.eHoursRate->Caption(), "00:00 hours at \xA3" "25.00");
    EXPECT_EQ((*w.GridLsn->Columns())[4]->Options(), coNormal);
    EXPECT_EQ((*w.GridLsn->Columns())[7]->Options(), coNoSelect) << "released columns only on a holding invoice";

    // The picker takes the amount left and refuses one penny more.
    EXPECT_TRUE(w.CanExit());
    EXPECT_EQ(w.ChosenSID, inv);
    EXPECT_EQ(w.ChosenKind, 1);
    w.ChosenSID.clear();
    w.RequestedAmount = Currency::FromRaw(300100);
    EXPECT_FALSE(w.CanExit());
    EXPECT_TRUE(Boxes.Has("There are not enough funds left\n\nRequested: \xA3" "30.01\nAmount left: \xA3" "30.00"));
    EXPECT_TRUE(w.ChosenSID.empty());

    ASSERT_TRUE(TbInv->LocateSID(holding));
    w.UpdateActionStates();
    EXPECT_EQ((*w.GridLsn->Columns())[7]->Options(), coNormal);
    EXPECT_EQ(w.ePayKind->Text(), "Prepaid/Holding   (payment to driving school)");

    // A kind outside the five shows the nearest end.
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->PayKind->SetAsInteger(9);
    ASSERT_TRUE(TbInv->Post(true));
    w.UpdateActionStates();
    EXPECT_EQ(w.ePayKind->Text(), "Refund");
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->PayKind->SetAsInteger(4);
    ASSERT_TRUE(TbInv->Post(true));
    w.UpdateActionStates();
    EXPECT_EQ(w.eAmountLeft->Caption(), "") << "no amount left on a refund";
    w.RequestedAmount = Currency(1);
    EXPECT_FALSE(w.CanExit());
    EXPECT_TRUE(Boxes.Has("Cannot assign a booking to a Refund Invoice"));
}

TEST_F(InvoiceWindow, SearchesAndThePaidStatus) {
    const AnsiString a = AddInvoice(Amy, 0, kMonday, Currency(10));
    const AnsiString b = AddInvoice(Ben, 0, kMonday + 1, Currency(20));
    ASSERT_TRUE(TbInv->LocateSID(b));
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->TransNum->SetAsString("TX-4455");
    ASSERT_TRUE(TbInv->Post(true));
    TFInvoice& w = Open("");
    const AnsiString number = TDruid::SIDToDisplayNumber(b);
    EXPECT_TRUE(w.FindInvNumber(number));
    EXPECT_EQ(TbInv->SIDField->AsString(), b);
    TbInv->LocateSID(a);
    EXPECT_FALSE(w.FindInvNumber(number.substr(0, number.size() - 1))) << "the number is compared whole";
    EXPECT_EQ(TbInv->SIDField->AsString(), a) << "the position is kept";
    EXPECT_TRUE(Boxes.Has("Invoice not found"));
    EXPECT_TRUE(w.FindTransNum("tx-44"));
    EXPECT_EQ(TbInv->SIDField->AsString(), b);
    EXPECT_TRUE(w.FindInvID(LowerCase(a.substr(0, a.size() - 2))));
    EXPECT_EQ(TbInv->SIDField->AsString(), a);

    // The paid status changes only once the details are unlocked.
    w.UnlockInvoices1Click(nullptr);
    ASSERT_TRUE(TbInv->LocateSID(a));
    w.ePaidComboValueSet(1);
    ASSERT_TRUE(TbInv->LocateSID(a));
    EXPECT_EQ(TbInv->PaidDate->AsDateTime(), Date());
    w.ePaidComboValueSet(0);
    EXPECT_TRUE(TbInv->PaidDate->IsNull());
}

// Picks the instructor it is asked for, remembering where the picker started.
class TPickingPeople : public TPeopleNeighbour {
public:
    bool PickOvuID(int& ovu) override {
        Started = ovu;
        if (Choice == 0) return false;
        ovu = Choice;
        return true;
    }
    int Started = -1, Choice = 0;
};

TEST_F(InvoiceWindow, SynchroniseInstructorPickerAndCommentSearches) {
    const AnsiString a = AddInvoice(Amy, 0, kMonday, Currency(10));
    ASSERT_TRUE(TbInv->LocateSID(a));
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->DataSet()->FieldByName("Memo")->SetAsString("Paid at the gate. Gate code 4411.");
    ASSERT_TRUE(TbInv->Post(true));
    TFInvoice& w = Open(a);
    EXPECT_TRUE(w.bSynchronise->Enabled()) << "change records are kept in this diary";

    // The picker starts on the filter's instructor; a choice is stored, no choice changes nothing.
    TPickingPeople people;
    InstallPeopleNeighbour(&people);
    w.UnlockInvoices1Click(nullptr);
    w.Filter->OvuNo = 7;
    people.Choice = 8;
    w.eAllocOVUKnopkaClick();
    EXPECT_EQ(people.Started, 7);
    ASSERT_TRUE(TbInv->LocateSID(a));
    EXPECT_EQ(TbInv->AllocOVU->AsInteger(), 8);
    EXPECT_EQ(w.eAllocOVULook->Caption(), "Cat Cole");
    people.Choice = 0;
    w.eAllocOVUKnopkaClick();
    EXPECT_EQ(TbInv->AllocOVU->AsInteger(), 8);
    InstallPeopleNeighbour(nullptr);

    // The comments: each search moves to the next match.
    w.ShowPage(TFInvoice::pgDetails);
    SearchReset();
    SearchLastText = "gate";
    EXPECT_TRUE(w.FindMemo(false));
    EXPECT_TRUE(w.FindMemo(false));
    // Past the last match the search offers to start again from the first invoice; declined, it stops.
    Boxes.Shown.clear();
    Boxes.Answers.push_back(false);
    EXPECT_FALSE(w.FindMemo(false));
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"End of records reached.\rContinue to search from the beginning?"});
    SearchReset();

    // The paid-date filter button opens its period menu and is marked while a period is in force.
    EXPECT_FALSE(w.fiPaidDate->Marked());
    w.Filter->PaidPeriod = TPeriod{kMonday, kMonday + 6};
    w.UpdateFilterMarks();
    EXPECT_TRUE(w.fiPaidDate->Marked());

    // Synchronise without an invoice.
    w.Filter->PupilSID = "none";
    w.ApplyFilter(false);
    Boxes.Shown.clear();
    w.bSynchroniseClick(nullptr);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"No records"});
}

TEST_F(InvoiceWindow, ARefundPicksItsInvoiceAndTheLinksAreFollowedBothWays) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    AddInvoice(Ben, 1, kMonday, Currency(100));
    const AnsiString refund = AddInvoice(Amy, 4, kMonday + 1, Currency(-30));
    TFInvoice& w = Open(refund);
    EXPECT_EQ(w.eRefundNum->Caption(), "No link, click to assign");

    // An unlinked refund starts the selection: the banner, the commands off, Amy's other invoices listed.
    w.eRefundLinkClick(nullptr);
    EXPECT_TRUE(w.SelRefundPan->Visible());
    EXPECT_EQ(w.SelRefundText->Caption(),
              "  Select the invoice that has been refunded by Invoice No. " + TDruid::SIDToDisplayNumber(refund) + "?");
    EXPECT_EQ(w.Page(), TFInvoice::pgList);
    for (TControl* c : std::initializer_list<TControl*>{w.NewRec, w.DelRec, w.bRefund, w.BtnOK})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_FALSE(w.aNew->Enabled());
    std::vector<std::string> listed;
    TDataSet* ds = TbInv->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) listed.push_back(std::string(ds->FieldByName("SID")->AsString()));
    EXPECT_EQ(listed, std::vector<std::string>{std::string(inv)});
    picture::SaveGallery(*GrabControl(&w), "invoices-refund-selection");

    ASSERT_TRUE(TbInv->LocateSID(inv));
    Boxes.Shown.clear();
    // The success is said once the selection has ended: the banner is gone and the commands are back.
    bool bannerUpAtSuccess = true, commandsOffAtSuccess = true;
    OnInform = [&](const AnsiString& text) {
        Boxes.Shown.push_back(text);
        bannerUpAtSuccess = w.SelRefundPan->Visible();
        commandsOffAtSuccess = !w.NewRec->Enabled();
    };
    w.SelRefundOK->Click();
    Boxes.InstallHooks();
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Operation successful"});
    EXPECT_FALSE(bannerUpAtSuccess) << "the selection banner was still up behind the success box";
    EXPECT_FALSE(commandsOffAtSuccess);
    EXPECT_FALSE(w.SelRefundPan->Visible());
    EXPECT_TRUE(w.NewRec->Enabled());
    EXPECT_EQ(w.Page(), TFInvoice::pgDetails);
    EXPECT_EQ(TbInv->SIDField->AsString(), refund);
    EXPECT_EQ(w.eRefundLink->Caption(), inv);
    EXPECT_EQ(w.eAmountDue->Caption(), "Refund -\xA3" "30.00 from \xA3" "100.00");

    // The links followed: the refund to its invoice and back.
    w.eRefundLinkClick(nullptr);
    EXPECT_EQ(TbInv->SIDField->AsString(), inv);
    EXPECT_EQ(w.eAmountDue->Caption(), "\xA3" "100.00 (Refund -\xA3" "30.00)");
    w.eRefundLinkClick(nullptr);
    EXPECT_EQ(TbInv->SIDField->AsString(), refund);

    // A link to an invoice that is gone: back where it was.
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->RfndL->SetAsString("gone");
    ASSERT_TRUE(TbInv->Post(true));
    Boxes.Shown.clear();
    w.eRefundLinkClick(nullptr);
    EXPECT_EQ(TbInv->SIDField->AsString(), refund);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Invoice not found"});
}

TEST_F(InvoiceWindow, PageKeysShowThePagesExceptWhileARefundIsBeingLinked) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    const AnsiString refund = AddInvoice(Amy, 4, kMonday + 1, Currency(-30));
    TFInvoice& w = Open(inv);
    ProcessPendingEvents();
    ASSERT_EQ(w.Page(), TFInvoice::pgDetails);
    SimulateKey(&w, VK_F3);
    EXPECT_EQ(w.Page(), TFInvoice::pgList);
    SimulateKey(&w, VK_F4);
    EXPECT_EQ(w.Page(), TFInvoice::pgDetails);

    // Picking the invoice a refund paid back keeps the list: F4 does nothing, F3 neither.
    ASSERT_TRUE(TbInv->LocateSID(refund));
    w.UpdateActionStates();
    w.eRefundLinkClick(nullptr);
    ASSERT_TRUE(w.SelectingRefund);
    ASSERT_EQ(w.Page(), TFInvoice::pgList);
    SimulateKey(&w, VK_F4);
    EXPECT_EQ(w.Page(), TFInvoice::pgList);
    w.ShowPage(TFInvoice::pgDetails);
    SimulateKey(&w, VK_F3);
    EXPECT_EQ(w.Page(), TFInvoice::pgDetails);
    EXPECT_FALSE(w.aList->Enabled());

    // Cancelled, the keys work again.
    w.SelRefundCancelClick(nullptr);
    EXPECT_TRUE(w.aList->Enabled());
    EXPECT_TRUE(w.aDetails->Enabled());
    SimulateKey(&w, VK_F3);
    EXPECT_EQ(w.Page(), TFInvoice::pgList);
    SimulateKey(&w, VK_F4);
    EXPECT_EQ(w.Page(), TFInvoice::pgDetails);
}

TEST_F(InvoiceWindow, TheKindPickListNamesWhomEachKindIsPaidToAndStoresTheChoice) {
    const AnsiString inv = AddInvoice(Amy, 0, kMonday, Currency(100));
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    EXPECT_EQ(w.ePayKind->Text(), "Cash   (payment directly to instructor)");
    EXPECT_TRUE(w.ePayKind->ReadOnly()) << "locked when the window opens";

    w.UnlockInvoices1Click(nullptr);
    ASSERT_FALSE(w.ePayKind->ReadOnly());
    w.ePayKind->SetFocus();
    w.ePayKind->DropDown();
    ASSERT_TRUE(w.ePayKind->Dropped());
    TStrings* items = w.ePayKind->PickStrs()->Items();
    std::vector<std::string> listed;
    for (int i = 0; i < items->Count(); ++i) listed.push_back(std::string(items->Strings(i)));
    EXPECT_EQ(listed, (std::vector<std::string>{"Cash=payment directly to instructor",
                                                "Prepaid=payment directly to instructor",
                                                "Prepaid/Holding=payment to driving school",
                                                "Top-up=payment directly to instructor", "Refund"}));
    EXPECT_EQ(w.ePayKind->PickStrs()->ItemIndex(), 0) << "the current kind is highlighted";
    // The form with the dropped list drawn at its place on the screen.
    auto pic = GrabControl(&w);
    TWinControl* list = w.ePayKind->ListWindow();
    auto listPic = GrabControl(list);
    const TPoint origin = w.ClientToScreen(TPoint{0, 0});
    pic->Canvas()->Draw(list->Left() - origin.X, list->Top() - origin.Y, listPic.get());
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, "invoices-kind-list")));

    // The holding kind chosen is stored as its number, shown by its caption.
    w.ePayKind->PickStrs()->SetItemIndex(2);
    w.ePayKind->CloseUp(true);
    ASSERT_TRUE(TbInv->Post(true)) << LastJixError;
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 2);
    w.UpdateActionStates();
    EXPECT_EQ(w.ePayKind->Text(), "Prepaid/Holding   (payment to driving school)");
    // A second drop lists the second column once, not twice, and highlights the holding kind, not the
    // "Prepaid" its caption also begins with.
    w.ePayKind->DropDown();
    EXPECT_EQ(w.ePayKind->PickStrs()->Items()->Strings(0), "Cash=payment directly to instructor");
    EXPECT_EQ(w.ePayKind->PickStrs()->ItemIndex(), 2);
    w.ePayKind->CloseUp(false);
}

TEST_F(InvoiceWindow, FilteredColumnTitlesShowTheFilterPicture) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 30, 600);
    AddInvoice(Ben, 0, kMonday + 1, Currency(60));
    TFInvoice& w = Open("");
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    // The title's button corner: the last pixels of the title cell, where a title button is drawn.
    auto corner = [](TfcDbGrid* grid, int column) {
        auto pic = GrabControl(grid);
        const TRect r = grid->CellRect(column + 1, 0);
        std::vector<TColor> pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Right - 20; x < r.Right; ++x) pixels.push_back(picture::At(*pic, x, y));
        return pixels;
    };
    const int kinds = 4, transaction = 3, date = 0;
    const auto kindsBefore = corner(w.GridInv, kinds), transBefore = corner(w.GridInv, transaction),
               dateBefore = corner(w.GridInv, date), paidBefore = corner(w.GridLsn, 6);

    w.Filter->SetCash(true);
    w.Filter->SetPrepaid(true);
    w.Filter->PupilSID = Amy;
    w.Filter->SetUnpaidLessons(true);
    ASSERT_TRUE(w.ApplyFilter(false));
    ProcessPendingEvents();
    struct {
        TfcDbGrid* grid;
        int column;
        bool filtered;
    } cases[] = {{w.GridInv, 0, false}, {w.GridInv, 1, true}, {w.GridInv, 3, false}, {w.GridInv, 4, true},
                 {w.GridInv, 5, false}, {w.GridLsn, 6, true}, {w.GridLsn, 8, false}};
    for (const auto& c : cases)
        EXPECT_EQ(w.TitleFiltered(c.grid, (*c.grid->Columns())[c.column]), c.filtered) << c.grid->Name() << " " << c.column;
    EXPECT_NE(corner(w.GridInv, kinds), kindsBefore) << "the filter picture replaces the title button";
    EXPECT_NE(corner(w.GridLsn, 6), paidBefore);
    EXPECT_EQ(corner(w.GridInv, transaction), transBefore) << "a title without a menu has no button";
    EXPECT_EQ(corner(w.GridInv, date), dateBefore) << "the date is not filtered";
    picture::SaveGallery(*GrabControl(&w), "invoices-list-filtered");
    // The pupil's knob on the details is marked as well, and opens the pupil filter menu.
    ASSERT_NE(w.ePupName->Knopka(), nullptr);
    EXPECT_TRUE(w.ePupName->Knopka()->Marked());
    w.ShowPage(TFInvoice::pgDetails);
    ProcessPendingEvents();
    EXPECT_EQ(w.ePupName->Text(), "Amy Pond");
    picture::SaveGallery(*GrabControl(&w), "invoices-details-filtered");
    AnswerNextPopup("Clear Pupil");
    w.ePupName->ClickKnopku();
    EXPECT_TRUE(w.Filter->PupilSID.empty());
    EXPECT_FALSE(w.ePupName->Knopka()->Marked());
    EXPECT_FALSE(w.TitleFiltered(w.GridInv, (*w.GridInv->Columns())[1]));
    w.ShowPage(TFInvoice::pgList);

    w.ClearAllFilters();
    ProcessPendingEvents();
    EXPECT_EQ(corner(w.GridInv, kinds), kindsBefore) << "cleared, the title button is back";
    EXPECT_EQ(corner(w.GridLsn, 6), paidBefore);
}

// A click on a title with a menu drops that menu once: after its item has run (here a value asked for
// that leaves no invoice, the offer to clear declined) no second copy of the menu opens below the grid.
TEST_F(InvoiceWindow, AClickOnATitleDropsItsMenuOnce) {
    const AnsiString inv = AddInvoice(Amy, 2, kMonday, Currency(100));
    Charge(inv, 30, 600);
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    struct {
        TfcDbGrid* grid;
        int column;
        const char* menu;
    } cases[] = {{w.GridInv, 0, "popDatePeriod"}, {w.GridInv, 1, "popPUP"},   {w.GridInv, 4, "popInvType"},
                 {w.GridInv, 5, "popAmountDue"},  {w.GridLsn, 5, "popUnpaid"}, {w.GridLsn, 6, "popUnpaid"},
                 {w.GridLsn, 7, "popPending"},    {w.GridLsn, 8, "popPending"}};
    for (const auto& c : cases) {
        w.ShowPage(c.grid == w.GridInv ? TFInvoice::pgList : TFInvoice::pgDetails);
        ProcessPendingEvents();
        std::vector<std::string> dropped;
        for (int i = 0; i < 2; ++i)
            AnswerNextPopupWith([&dropped](TPopupMenu* menu) -> TMenuItem* {
                dropped.push_back(std::string(menu->Name()));
                return nullptr;
            });
        money_test::ClickTitle(c.grid, c.column);
        ClearTestAnswers();
        EXPECT_EQ(dropped, std::vector<std::string>{c.menu}) << c.grid->Name() << " " << c.column;
    }
    // An item that asks for a value: the amount due above 300 leaves nothing, No keeps the empty list,
    // and the menu does not come back.
    w.ShowPage(TFInvoice::pgList);
    ProcessPendingEvents();
    int dropped = 0;
    AnswerNextPopupWith([&dropped](TPopupMenu* menu) -> TMenuItem* {
        ++dropped;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (menu->Items()->Items(i)->Caption() == "Amount due greater than") return menu->Items()->Items(i);
        return nullptr;
    });
    AnswerNextPopupWith([&dropped](TPopupMenu*) -> TMenuItem* {
        ++dropped;
        return nullptr;
    });
    AnswerNextModal([](TCustomForm* form) {
        auto* input = dynamic_cast<TFInput*>(form);
        ASSERT_TRUE(input && input->RollEdit());
        money_test::TypeInto(input->RollEdit(), "300");
        form->SetModalResult(mrOk);
    });
    Boxes.Answers.push_back(false);
    money_test::ClickTitle(w.GridInv, 5);
    ClearTestAnswers();
    EXPECT_EQ(w.Filter->AmountDueGt, Currency(300));
    EXPECT_TRUE(TbInv->DataSet()->IsEmpty());
    EXPECT_EQ(dropped, 1);
}

TEST_F(InvoiceWindow, RecordFiltersTakePrecedenceAndRoundEachCharge) {
    // Amount left: a 20.00 invoice with 10.005 charged counts 10.00 left (the charge rounds to 10.00).
    const AnsiString half = AddInvoice(Amy, 1, kMonday, Currency(20));
    Charge(half, 10.005, 600);
    const AnsiString unpaid = AddInvoice(Amy, 0, kMonday, Currency(50));
    Charge(unpaid, 15, 660);
    const AnsiString paid = AddInvoice(Amy, 0, kMonday, Currency(15));
    Charge(paid, 15, 720, 15);
    const AnsiString holding = AddInvoice(Ben, 2, kMonday, Currency(60));
    Charge(holding, 20, 780, -1, -1);
    const AnsiString refund = AddInvoice(Ben, 4, kMonday, Currency(-5));
    const AnsiString empty = AddInvoice(Ben, 3, kMonday, Currency(12));

    TFInvoice& w = Open("");
    TInvFilter& f = *w.Filter;
    struct TCase {
        const char* name;
        std::function<void()> set;
        std::vector<std::string> keys;
    } cases[] = {
        {"left exactly 10.00", [&] { f.SetAmountLeftEq(Currency(10)); }, {half}},
        {"left above 10.00", [&] { f.SetAmountLeftGt(Currency(10)); }, {unpaid, holding, empty}},
        // The setters keep one amount-left value; a saved filter may hold both bounds.
        {"left between 10.00 and 40.00",
         [&] {
             f.AmountLeftGt = Currency(10);
             f.AmountLeftLt = Currency(40);
         },
         {unpaid, empty}},
        {"left below 40.00 after above 10.00",
         [&] {
             f.SetAmountLeftGt(Currency(10));
             f.SetAmountLeftLt(Currency(40));
         },
         {half, unpaid, paid, refund, empty}},
        {"left zero", [&] { f.SetAmountLeftZero(true); }, {paid}},
        {"left negative never a refund", [&] { f.SetAmountLeftNegative(true); }, {}},
        {"unpaid lessons", [&] { f.SetUnpaidLessons(true); }, {half, unpaid}},
        {"pending payments", [&] { f.SetPendingPayments(true); }, {holding}},
        // An amount-left condition wins over a preset set before it; the preset's kinds stay.
        {"amount left over a preset",
         [&] {
             f.SetUnpaidLessons(true);
             f.AmountLeftLt = Currency(13);
         },
         {half, paid, empty}},
    };
    for (const TCase& c : cases) {
        w.ClearAllFilters();
        c.set();
        w.ApplyFilter(false);
        std::vector<std::string> expected;
        for (const std::string& k : c.keys) expected.push_back(k);
        auto shown = ShownKeys();
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.name << (Boxes.Shown.empty() ? AnsiString() : Boxes.Shown.back());
        EXPECT_TRUE(w.bFilterON->Visible() || expected.size() == 6u) << c.name;
    }

    // The snapshot is taken once: a charge made later does not change what the filters see.
    Charge(empty, 12, 840);
    w.ClearAllFilters();
    f.SetAmountLeftEq(Currency(12));
    w.ApplyFilter(false);
    EXPECT_EQ(ShownKeys(), std::vector<std::string>{empty});

    // The list keeps the record filter's result between walks; an invoice edited meanwhile is judged
    // again, through the window's table (50.00 to 20.00: 5.00 left) and through another (20.00 to
    // 30.00: 20.00 left).
    w.ClearAllFilters();
    f.SetAmountLeftGt(Currency(10));
    w.ApplyFilter(false);
    ASSERT_TRUE(TbInv->LocateSID(unpaid));
    ASSERT_TRUE(TbInv->Edit(true));
    TbInv->Amount->SetAsCurrency(Currency(20));
    ASSERT_TRUE(TbInv->Post(true)) << LastJixError;
    {
        std::unique_ptr<TDataSet> other(Dat::CloneTable(TbInv->DataSet()));
        other->Open();
        ASSERT_TRUE(other->Locate("SID", Variant(half), {}));
        other->Edit();
        other->FieldByName("Amount")->SetAsCurrency(Currency(30));
        other->Post();
    }
    auto shown = ShownKeys();
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected{half, holding, empty};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(TbInv->DataSet()->RecordCount(), 3);

    // A pupil condition names the pupil in the caption; an empty result can be cleared.
    w.ClearAllFilters();
    f.PupilSID = Ben;
    w.ApplyFilter(false);
    EXPECT_EQ(w.Caption(), "Invoices - Filter [Pupil: Ben Bell]");
    f.OvuNo = 99;
    Boxes.Answers.push_back(true);
    EXPECT_FALSE(w.ApplyFilter(true));
    EXPECT_TRUE(Boxes.Has("No records found for the current filter\nClear all filters?"));
    EXPECT_EQ(w.Caption(), "Invoices");
    EXPECT_EQ(ShownKeys().size(), 6u);
}

TEST_F(InvoiceWindow, ReportsOfTheListAndTheDetails) {
    TbPup->LocateSID(Amy);
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Addr->SetAsString("Flat 2\r\n5 Mill Lane");
    TbPup->Town->SetAsString("Ashford");
    TbPup->Name2->SetAsString("A\\B/C");
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString inv = AddInvoice(Amy, 0, kMonday, Currency(45));
    Charge(inv, 45, 600);
    TFInvoice& w = Open(inv);
    EXPECT_EQ(w.ReportFileName(), "Invoice.htm");
    EXPECT_EQ(w.ReportName(), "FInvoices_Details");
    const AnsiString page = w.PageFileName();
    EXPECT_EQ(page.find('\\'), AnsiString::npos) << page;
    EXPECT_EQ(page.find('/'), AnsiString::npos) << page;
    EXPECT_EQ(page.substr(0, 8), "Invoice ");

    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    EXPECT_EQ(text.Strings(0), "Invoice To:");
    EXPECT_NE(text.Strings(1).find("Amy"), AnsiString::npos);
    EXPECT_EQ(text.Strings(2), "    Flat 2");
    EXPECT_EQ(text.Strings(3), "    5 Mill Lane");
    EXPECT_EQ(text.Strings(4), "    Ashford");
    const AnsiString all = text.Text();
    EXPECT_NE(all.find("Bob Baker"), AnsiString::npos) << all;
    EXPECT_NE(all.find("Totals:"), AnsiString::npos) << all;
    EXPECT_EQ(all.find("Comments"), AnsiString::npos) << "no comments paragraph without comments";

    // The HTML details name the instructor of each lesson.
    AnsiString templ = "<!--MASTER_BLOCK-->[InvNumber] [AllocOVU]<!--MASTER_END--><!--DATA REPEAT-->"
                       "<tr><td>[LsnOvuID]</td><td>[Charge]</td></tr><!--UNTIL-->";
    AnsiString link;
    w.FillHtmlTemplate(templ, link);
    EXPECT_NE(templ.find("Bob Baker</td><td>&pound;45.00"), AnsiString::npos) << templ;
    EXPECT_NE(templ.find(TDruid::SIDToDisplayNumber(inv) + " Bob Baker"), AnsiString::npos) << templ;
    EXPECT_FALSE(::Exporthtml::OnAskLookup);
    // The page is addressed to the pupil: name and address lines.
    AnsiString addressed = "<!--MASTER_BLOCK--><td>[/PupilAddress]</td><!--MASTER_END-->";
    w.FillHtmlTemplate(addressed, link);
    EXPECT_NE(addressed.find("<td>" + HtmlEscape(TbPup->GetPupilName(Amy)) + "<br>Flat 2<br>5 Mill Lane<br>Ashford</td>"),
              AnsiString::npos)
        << addressed;

    // The printed invoice is headed by the school's name and address.
    const AnsiString school = Installation.SchoolName;
    Installation.SchoolName = "Ashford Driving School";
    TCompanyInfo company;
    company.Address = "1 High Street, Ashford";
    CompanyAddress(false, company);
    TPageInfo info;
    TExpoGroup group(w.ReportName(), &info, extoPrint, false);
    TStringList printedHead;
    w.MakeHeadLines(printedHead, &group);
    Installation.SchoolName = school;
    EXPECT_NE(printedHead.Text().find("Ashford Driving School"), AnsiString::npos) << printedHead.Text();
    EXPECT_NE(printedHead.Text().find("1 High Street, Ashford"), AnsiString::npos) << printedHead.Text();

    w.ShowPage(TFInvoice::pgList);
    TPrintStrings list;
    ASSERT_TRUE(w.FillReport(head, list, ' '));
    EXPECT_NE(list.Text().find("45.00"), AnsiString::npos) << list.Text();
    EXPECT_NE(list.Text().find("Invoce No."), AnsiString::npos) << "the number's title is not cut: " << list.Text();
    EXPECT_EQ(w.PageFileName(), "Invoices_List.htm");
}

// A payment recorded in a lesson's Paid cell of the invoices window reaches the pupil's balance sheet on
// that lesson's row. A lesson charged to an invoice shows its payment in parentheses: the invoice's amount
// is what the pupil owes for it, so the sheet's "Paid Cash" total counts only payments at lessons booked
// without an invoice.
TEST_F(InvoiceWindow, APaymentInThePaidCellReachesTheBalanceSheet) {
    const AnsiString inv = AddInvoice(Amy, 0, kMonday, Currency(45));
    Charge(inv, 45, 600);
    TFInvoice& w = Open(inv);
    TDataSet* lessons = w.GridLsn->DataSource()->DataSet();
    ASSERT_FALSE(lessons->IsEmpty());
    lessons->Edit();
    lessons->FieldByName("IFee")->SetText("23");
    lessons->Post();
    window.reset();

    const AnsiString cash = Book(Amy, 720);
    ASSERT_TRUE(TbLsn->LocateSID(cash));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->Clear();
    TbGrp->Charge->SetAsFloat(30);
    TbGrp->IFee->SetAsFloat(30);
    ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;

    QBalanceSheet sheet(nullptr, Amy);
    std::vector<std::string> paid;
    for (sheet.DataSet()->First(); !sheet.DataSet()->Eof(); sheet.DataSet()->Next())
        if (sheet.RecIsInvoice->AsInteger() == 1) paid.push_back(std::string(sheet.IFee->DisplayText()));
    // On one day the lesson without an invoice comes first.
    EXPECT_EQ(paid, (std::vector<std::string>{std::string(ValToMoney(Currency(30))),
                                              "(" + std::string(ValToMoney(Currency(23))) + ")"}));
    EXPECT_EQ(sheet.CashPaid, Currency(30));
    EXPECT_EQ(sheet.PrepaidCharge, Currency(45));
    EXPECT_EQ(sheet.InvoicedAmount, Currency(45));
}

// The sheet the Balance Sheet button asks for, built when it is asked for: what it shows as paid.
class TSheetAtOpening : public TReportsNeighbour {
public:
    void ShowBalanceSheet(const AnsiString& pupKey, int) override {
        QBalanceSheet sheet(nullptr, pupKey);
        for (sheet.DataSet()->First(); !sheet.DataSet()->Eof(); sheet.DataSet()->Next())
            if (sheet.RecIsInvoice->AsInteger() == 1) Paid.push_back(std::string(sheet.IFee->DisplayText()));
    }
    std::vector<std::string> Paid;
};

// "23" typed into a lesson's Paid cell (the first key opens the editor) and the Balance Sheet button at
// once, the record still being edited: the sheet is built with the payment posted.
TEST_F(InvoiceWindow, ThePaidCellTypedAndTheBalanceSheetAtOnce) {
    const AnsiString inv = AddInvoice(Amy, 0, kMonday, Currency(45));
    Charge(inv, 45, 600);
    TFInvoice& w = Open(inv);
    TSheetAtOpening sheets;
    InstallReportsNeighbour(&sheets);
    int paidColumn = -1;
    for (int i = 0; i < w.GridLsn->Columns()->Count(); ++i)
        if ((*w.GridLsn->Columns())[i]->FieldName() == "IFee") paidColumn = i;
    ASSERT_GE(paidColumn, 0);
    ProcessPendingEvents(); // the window is active, as a user's is before typing
    w.GridLsn->SetFocus();
    w.GridLsn->SetSelectedIndex(paidColumn);
    SimulateText(w.GridLsn, "2");
    ASSERT_TRUE(w.GridLsn->InplaceEditor() && w.GridLsn->InplaceEditor()->Visible());
    SimulateText(w.GridLsn->InplaceEditor(), "3");
    SimulateKey(w.GridLsn->InplaceEditor(), VK_RETURN);
    w.BalanceSheet->Click();
    InstallReportsNeighbour(nullptr);
    EXPECT_EQ(sheets.Paid, std::vector<std::string>{"(" + std::string(ValToMoney(Currency(23))) + ")"});
}

// The lessons grid's money cells (Charge, Paid, Amount) have the money knob and its two Date cells the
// date knob; each reads what is typed as its kind, so "12,50" and "31/02/2026" are refused and the
// stored values stay, while "1,045.00" and a whole date, typed on the closed cell, are taken.
TEST_F(InvoiceWindow, TheLessonsMoneyAndDateCellsHaveTheKnobsOfTheirKinds) {
    const AnsiString inv = AddInvoice(Amy, 2, kMonday, Currency(2000));
    Charge(inv, 45, 600, 45, 0);
    TFInvoice& w = Open(inv);
    ProcessPendingEvents();
    // The window opens locked: its lock keeps the invoice's own fields, never these cells.
    ASSERT_TRUE(w.DetailsLocked());
    TfcSumDbGrid* grid = w.GridLsn;
    grid->SetFocus();
    struct Case {
        int column;
        const char* field;
        TKnopkaKind knob;
        const char* refused;
        const char* taken;
        const char* stored;
    };
    const Case cases[] = {{4, "Charge", knopRolMoney, "12,50", "1,045.00", "1045"},
                          {5, "IFeeDate", knopRolDate, "31/02/2026", "02/03/2026", "02/03/2026"},
                          {6, "IFee", knopRolMoney, "4,5", "40.5", "40.5"},
                          {7, "SPaidOutDate", knopRolDate, "1/13/2026", "03/03/2026", "03/03/2026"},
                          {8, "SPaidOut", knopRolMoney, "1,00", "10", "10"}};
    for (const Case& c : cases) {
        ASSERT_EQ((*grid->Columns())[c.column]->FieldName(), c.field);
        grid->SetSelectedIndex(c.column);
        SimulateKey(grid, VK_RETURN);
        TInplaceEditor* ed = grid->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible()) << c.field;
        EXPECT_EQ(ed->KnopkaKind(), c.knob) << c.field;
        EXPECT_TRUE(ed->Knopka() && ed->Knopka()->Visible()) << c.field;
        TField* field = DuGIN->DataSet()->FieldByName(c.field);
        const AnsiString before = field->AsString();
        ed->SelectAll();
        SimulateText(ed, c.refused);
        const unsigned refusals = ValueRefusals;
        SimulateKey(ed, VK_RETURN);
        EXPECT_EQ(ValueRefusals, refusals + 1) << c.field << " " << c.refused;
        EXPECT_EQ(field->AsString(), before) << c.field;
        // Esc drops the refused text; the value is typed again on the closed cell.
        SimulateKey(ed, VK_ESCAPE);
        EXPECT_FALSE(ed->Visible()) << c.field;
        SimulateText(grid, AnsiString(1, c.taken[0]));
        SimulateText(ed, c.taken + 1);
        SimulateKey(ed, VK_RETURN);
        EXPECT_FALSE(ed->Visible()) << c.field;
        w.aSave->Execute();
        EXPECT_EQ(field->AsString(), c.stored) << c.field;
    }
}

// A charge typed into the lessons grid and posted by moving to the next lesson: "Amount Left" shows the
// invoice's money less the new charges at once, and the window counts as changed (its Go to callers
// rebuild on that).
TEST_F(InvoiceWindow, AChargeTypedInTheLessonsGridMovesTheAmountLeft) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 25, 600);
    Charge(inv, 20, 720);
    TFInvoice& w = Open(inv);
    ProcessPendingEvents();
    ASSERT_EQ(w.eAmountLeft->Caption(), "\xA3" "55.00");
    TfcSumDbGrid* grid = w.GridLsn;
    grid->SetFocus();
    DuGIN->DataSet()->First();
    grid->SetSelectedIndex(4);
    SimulateText(grid, "4");
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
    SimulateText(grid->InplaceEditor(), "0");
    SimulateKey(grid->InplaceEditor(), VK_RETURN);
    SimulateKey(grid, VK_DOWN);
    EXPECT_EQ(w.eAmountLeft->Caption(), "\xA3" "40.00") << "100.00 less 40.00 and 20.00";
    EXPECT_TRUE(w.Modified);
}

// The details page holds the record commands New, Delete, Save and Undo beside Refund, where a user
// sees and clicks them: New opens the new-invoice dialog, Save stores a typed transaction number and
// Undo drops one.
TEST_F(InvoiceWindow, TheDetailsPageHoldsNewDeleteSaveAndUndo) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open(inv);
    w.ShowPage(TFInvoice::pgDetails);
    ProcessPendingEvents();
    const TRect page = w.PageDetails->ClientRect();
    std::vector<TRect> taken{TRect(w.bRefund->Left(), w.bRefund->Top(), w.bRefund->Left() + w.bRefund->Width(),
                                   w.bRefund->Top() + w.bRefund->Height())};
    for (TControl* link : std::initializer_list<TControl*>{w.NewRec, w.DelRec, w.SaveBtn, w.UndoBtn}) {
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Parent(), w.PageDetails) << link->Name();
        EXPECT_TRUE(link->Visible() && link->Showing()) << link->Name();
        const TRect r(link->Left(), link->Top(), link->Left() + link->Width(), link->Top() + link->Height());
        EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= page.Right && r.Bottom <= page.Bottom) << link->Name();
        for (const TRect& other : taken)
            EXPECT_TRUE(r.Right <= other.Left || r.Left >= other.Right || r.Bottom <= other.Top || r.Top >= other.Bottom)
                << link->Name() << " overlaps another command";
        taken.push_back(r);
    }

    std::string opened;
    AnswerNextModal([&opened](TCustomForm* form) {
        opened = std::string(form->Caption());
        form->SetModalResult(mrCancel);
    });
    SimulateClick(w.NewRec, 4, 4);
    EXPECT_EQ(opened, "New Invoice");
    ClearTestAnswers();

    struct Case {
        TControl* link;
        const char* stored;
    };
    for (const Case& c : {Case{w.UndoBtn, ""}, Case{w.SaveBtn, "T-77"}}) {
        ASSERT_TRUE(TbInv->LocateSID(inv));
        ASSERT_TRUE(TbInv->Edit(true));
        TbInv->TransNum->SetAsString("T-77");
        ProcessPendingEvents();
        SimulateClick(c.link, 4, 4);
        EXPECT_EQ(TbInv->DataSet()->State(), dsBrowse) << c.stored;
        TbInv->DataSet()->Refresh();
        ASSERT_TRUE(TbInv->LocateSID(inv));
        EXPECT_EQ(TbInv->TransNum->AsString(), c.stored);
    }
}

// The window keeps its width of 1024 but is made taller, or maximised, by the user: the invoice list
// grows with it.
TEST_F(InvoiceWindow, TheWindowGrowsTallerAndMaximisesAtItsWidth) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open("");
    ProcessPendingEvents();
    EXPECT_EQ(w.BorderStyle(), bsSizeable) << "the window manager lets the user size it";
    const int listHeight = w.GridInv->Height();
    w.SetWindowState(wsMaximized);
    ProcessPendingEvents();
    EXPECT_EQ(w.ClientWidth(), 1024);
    EXPECT_GT(w.ClientHeight(), 563);
    EXPECT_GT(w.GridInv->Height(), listHeight);
    w.SetWindowState(wsNormal);
    ProcessPendingEvents();
}

TEST_F(InvoiceWindow, TheFilterButtonSavesOpensAndOffersTenSavedFilters) {
    AddInvoice(Amy, 0, kMonday, Currency(10));
    AddInvoice(Ben, 4, kMonday, Currency(-5));
    TFInvoice& w = Open("");
    w.Filter->SetRefund(true);
    w.ApplyFilter(false);
    AnswerNextDialog([](TCommonDialog* d) {
        static_cast<TOpenDialog*>(d)->SetFileName("Refunds.ini");
        return true;
    });
    AnswerNextPopup("Save");
    w.bFilterON->Click();
    EXPECT_EQ(w.Filter->Name, "Refunds") << "Save without a name saves as";
    AnswerNextPopup("Clear All");
    w.bFilterON->Click();
    EXPECT_EQ(ShownKeys().size(), 2u);
    AnswerNextDialog([](TCommonDialog* d) {
        static_cast<TOpenDialog*>(d)->SetFileName("/elsewhere/Refunds.ini");
        return true;
    });
    AnswerNextPopup("Open");
    w.bFilterOff->Click();
    EXPECT_TRUE(w.Filter->Refund);
    EXPECT_EQ(ShownKeys().size(), 1u);

    for (int i = 0; i < 11; ++i) w.Filter->Save("Filter " + std::string(1, char('A' + i)));
    AnswerNextPopup("");
    w.bFilterON->Click();
    std::vector<std::string> offered;
    for (int i = 0; i < w.popFilterButton->Items()->Count(); ++i) {
        TMenuItem* item = w.popFilterButton->Items()->Items(i);
        if (item->Name().substr(0, 11) == "SavedFilter" && item->Visible()) offered.push_back(item->Caption());
    }
    ASSERT_EQ(offered.size(), 10u) << "ten of the twelve saved filters";
    EXPECT_EQ(offered.front(), "Filter A");
    AnswerNextPopup("Filter A");
    w.bFilterON->Click();
    EXPECT_EQ(w.Filter->Name, "Filter A");
}

TEST_F(InvoiceWindow, DetailsLockByAccountAndRights) {
    const AnsiString cash = AddInvoice(Amy, 0, kMonday, Currency(40));
    const AnsiString holding = AddInvoice(Amy, 2, kMonday, Currency(80));
    TDbUsers users;
    users.FreeAccess = false;
    TDbUsers* saved = DbUsers;
    DbUsers = &users;
    struct TCase {
        int account;
        const char* invoice;
        TDbUsersLevel level;
        bool unlocked;
        const char* message;
    } cases[] = {
        {0, "cash", ulAdmin, true, nullptr},
        {3, "cash", ulAdmin, true, nullptr},
        {3, "holding", ulAdmin, false, "Holding invoices can be changed by driving schools only"},
        {2, "holding", ulAdmin, true, nullptr},
        {0, "cash", ulOperator, false, "Access Denied. This operation can only be done by Administrator"},
    };
    for (const TCase& c : cases) {
        TFInvoice& w = Open(std::string(c.invoice) == "cash" ? cash : holding);
        w.AccountKind = Byte(c.account);
        w.UpdateActionStates();
        EXPECT_TRUE(w.DetailsLocked());
        EXPECT_TRUE(w.eDate->ReadOnly());
        EXPECT_FALSE(w.bAllocOVU->Enabled()) << "the allocated instructor is locked with the others";
        EXPECT_TRUE(w.bLock->Visible());
        users.CurrentLevel = c.level;
        Boxes.Shown.clear();
        w.UnlockInvoices1Click(nullptr);
        EXPECT_EQ(!w.DetailsLocked(), c.unlocked) << c.account << " " << c.invoice;
        EXPECT_EQ(!w.eDate->ReadOnly(), c.unlocked) << c.account << " " << c.invoice;
        EXPECT_EQ(w.bAllocOVU->Enabled(), c.unlocked) << c.account << " " << c.invoice;
        EXPECT_EQ(w.bUnlocked->Visible(), c.unlocked);
        if (c.message) EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{c.message});
        window.reset();
    }
    // Unlocked by a school's instructor on the cash invoice, locked again on the holding one.
    users.CurrentLevel = ulAdmin;
    TFInvoice& w = Open(cash);
    w.AccountKind = 3;
    w.UnlockInvoices1Click(nullptr);
    EXPECT_FALSE(w.DetailsLocked());
    ASSERT_TRUE(TbInv->LocateSID(holding));
    w.UpdateActionStates();
    EXPECT_TRUE(w.DetailsLocked());
    EXPECT_TRUE(w.eMemo->ReadOnly());
    EXPECT_FALSE(w.bAllocOVU->Enabled());
    // The instructor picker does not change a locked invoice.
    TPickingPeople people;
    InstallPeopleNeighbour(&people);
    people.Choice = 8;
    const int allocated = TbInv->AllocOVU->AsInteger();
    w.eAllocOVUKnopkaClick();
    EXPECT_EQ(people.Started, -1) << "no picker on a locked invoice";
    ASSERT_TRUE(TbInv->LocateSID(holding));
    EXPECT_EQ(TbInv->AllocOVU->AsInteger(), allocated);
    InstallPeopleNeighbour(nullptr);
    w.popLockPopup();
    EXPECT_FALSE(w.Lockrecords1->Enabled());
    ASSERT_TRUE(TbInv->LocateSID(cash));
    w.UpdateActionStates();
    EXPECT_FALSE(w.DetailsLocked());
    EXPECT_TRUE(w.bAllocOVU->Enabled());
    w.Lockrecords1Click(nullptr);
    EXPECT_TRUE(w.DetailsLocked());
    window.reset();
    DbUsers = saved;
}

// A locked invoice: every editor of the details is read-only with its knob off, and the paid status's
// keys change nothing (neither the status nor the paid date). Unlocked, the status chosen stamps the paid
// date, which shows in its own date editor; the invoice date has a calendar knob.
TEST_F(InvoiceWindow, ALockedInvoiceKeepsItsStatusAndPaidDate) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open(inv);
    w.ShowPage(TFInvoice::pgDetails);
    ProcessPendingEvents();
    ASSERT_TRUE(w.DetailsLocked());
    EXPECT_EQ(w.eDate->KnopkaKind(), knopRolDate);
    EXPECT_EQ(w.ePaidDate->KnopkaKind(), knopRolDate);
    auto knobOn = [](JEditVista* e) { return e->Knopka() && e->Knopka()->KnobEnabled(); };
    for (JEditVista* e : std::initializer_list<JEditVista*>{w.ePayKind, w.ePaid, w.ePayMethod, w.eDate, w.ePaidDate})
        EXPECT_FALSE(knobOn(e)) << e->Name();
    for (TfcDbEditScroll* e : {w.eDate, w.ePaidDate}) EXPECT_TRUE(e->ReadOnly()) << e->Name();
    EXPECT_TRUE(w.ePayMethod->ReadOnly());

    // The status's keys on the locked invoice: nothing is written.
    w.ePaid->SetFocus();
    for (const Word key : {Word(VK_DOWN), Word(VK_UP), Word(VK_DOWN)}) SimulateKey(w.ePaid, key);
    ProcessPendingEvents();
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->Paid->AsInteger(), 0);
    EXPECT_TRUE(TbInv->PaidDate->IsNull()) << "the paid date changed on a locked invoice";

    w.UnlockInvoices1Click(nullptr);
    ASSERT_FALSE(w.DetailsLocked());
    for (JEditVista* e : std::initializer_list<JEditVista*>{w.ePayKind, w.ePaid, w.ePayMethod, w.eDate, w.ePaidDate})
        EXPECT_TRUE(knobOn(e)) << e->Name();
    EXPECT_FALSE(w.ePaidDate->ReadOnly());
    w.ePaid->SetFocus();
    SimulateKey(w.ePaid, VK_DOWN);
    ProcessPendingEvents();
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->Paid->AsInteger(), 1);
    EXPECT_EQ(TbInv->PaidDate->AsDateTime(), Date());
    EXPECT_EQ(w.ePaidDate->Text(), TbInv->PaidDate->DisplayText());
}

// The lessons grid totals its columns under the rows, with "Totals:" in its status cell.
TEST_F(InvoiceWindow, TheLessonsGridShowsItsTotals) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 30, 600);
    Charge(inv, 20, 720);
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    std::vector<TDrawnLine> drawn;
    RecordDrawnText(&drawn);
    InvalidateAll(w.GridLsn);
    GrabControl(w.GridLsn);
    RecordDrawnText(nullptr);
    auto shown = [&](const AnsiString& text) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const TDrawnLine& l) {
            return l.Control == w.GridLsn && l.Text == text && !l.Visible.IsEmpty();
        });
    };
    EXPECT_TRUE(shown("Totals:"));
    EXPECT_TRUE(shown(ValToMoney(Currency(50)))) << "the charges' total";
}

// The items of a menu measured and drawn one below another, as wide as the widest.
std::unique_ptr<TBitmap> DrawMenu(TPopupMenu* menu) {
    TBitmap measure(8, 8);
    int width = 0, height = 0;
    std::vector<int> heights;
    for (int i = 0; i < menu->Items()->Count(); ++i) {
        int w = 0, h = 0;
        menu->Items()->Items(i)->MeasureItem(measure.Canvas(), w, h);
        width = std::max(width, w);
        heights.push_back(h);
        height += h;
    }
    auto pic = std::make_unique<TBitmap>(width, height);
    int y = 0;
    for (int i = 0; i < menu->Items()->Count(); ++i) {
        menu->Items()->Items(i)->AdvancedDrawItem(pic->Canvas(), TRect{0, y, width, y + heights[size_t(i)]}, 0, false);
        y += heights[size_t(i)];
    }
    return pic;
}

TEST_F(InvoiceWindow, PageButtonsStayPressedAndTheInstructorKnobIsAKnob) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    ASSERT_EQ(w.Page(), TFInvoice::pgDetails);
    auto listUp = GrabControl(w.PageBtnList), detailsDown = GrabControl(w.PageBtnDetails);
    w.PageBtnList->Click();
    ProcessPendingEvents();
    ASSERT_EQ(w.Page(), TFInvoice::pgList);
    auto listDown = GrabControl(w.PageBtnList), detailsUp = GrabControl(w.PageBtnDetails);
    auto differ = [](const TBitmap& a, const TBitmap& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (picture::At(a, x, y) != picture::At(b, x, y)) return true;
        return false;
    };
    EXPECT_TRUE(differ(*listUp, *listDown)) << "the list button shows pressed while the list is shown";
    EXPECT_TRUE(differ(*detailsUp, *detailsDown)) << "the details button shows pressed while the details are shown";
    w.PageBtnDetails->Click();
    ProcessPendingEvents();
    EXPECT_FALSE(differ(*GrabControl(w.PageBtnDetails), *detailsDown));

    // The instructor's "..." is a knob beside the name, clear of the filter button after it.
    const TRect knob = w.bAllocOVU->BoundsRect(), filter = w.fiAllocOVU->BoundsRect();
    EXPECT_LE(knob.Width(), 30);
    EXPECT_LE(knob.Right, filter.Left);
    EXPECT_GE(knob.Left, w.eAllocOVULook->Left() + w.eAllocOVULook->Width());
    TPickingPeople people;
    InstallPeopleNeighbour(&people);
    people.Choice = 8;
    w.UnlockInvoices1Click(nullptr);
    w.bAllocOVU->Click();
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->AllocOVU->AsInteger(), 8);
    InstallPeopleNeighbour(nullptr);
    auto pic = GrabControl(&w);
    picture::SaveGallery(*pic, "invoices-details-pages");
}

TEST_F(InvoiceWindow, ValueItemsShowTheirCurrentValueAtTheRight) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open("");
    TInvFilter& f = *w.Filter;
    // Hours when not 0, money when above 0, nothing otherwise.
    f.SetValue(1, Currency(90));
    f.SetValue(3, Currency());
    f.SetValue(7, Currency::FromRaw(125000));
    f.SetValue(11, Currency(-5));
    const struct {
        int tag;
        const char* text;
    } cases[] = {{0, ""}, {1, "01:30"}, {3, ""}, {7, "\xA3" "12.50"}, {8, ""}, {11, ""}};
    for (const auto& c : cases) EXPECT_EQ(w.ValueItemText(c.tag), c.text) << "tag " << c.tag;

    // The value is drawn at the right of its item, inside the room measured for it.
    auto empty = DrawMenu(w.popAmountDue);
    f.SetValue(6, Currency(150));
    auto withValue = DrawMenu(w.popAmountDue);
    ASSERT_EQ(empty->Width(), withValue->Width());
    const int rowH = withValue->Height() / w.popAmountDue->Items()->Count();
    const TRect right{withValue->Width() / 2, 0, withValue->Width(), rowH};
    bool changed = false;
    for (int y = right.Top; y < right.Bottom; ++y)
        for (int x = right.Left; x < right.Right; ++x)
            changed = changed || picture::At(*empty, x, y) != picture::At(*withValue, x, y);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*withValue, "invoices-amount-due-menu")));
}

// Go to from the balance sheet and the cash flow: the window on the invoice without Refund, answering whether
// anything was posted in it; a key the table lacks is offered for restoring and, refused, opens nothing.
TEST_F(InvoiceWindow, GoToShowsTheInvoiceWithoutRefundAndAnswersWhetherItChanged) {
    AddInvoice(Amy, 0, kMonday, Currency(40));
    const AnsiString inv = AddInvoice(Ben, 1, kMonday + 1, Currency(100));
    for (bool post : {false, true}) {
        std::string seen;
        AnswerNextModal([&seen, inv, post](TCustomForm* form) {
            auto* w = dynamic_cast<TFInvoice*>(form);
            if (!w) {
                seen = std::string(form->Name());
                form->SetModalResult(mrCancel);
                return;
            }
            seen = std::string(TbInv->SIDField->AsString() == inv ? "on the invoice" : "elsewhere") +
                   (w->Page() == TFInvoice::pgDetails ? ", details" : ", list") +
                   (w->bRefund->Visible() ? ", Refund" : ", no Refund");
            if (post) {
                ASSERT_TRUE(TbInv->Edit(true));
                TbInv->DataSet()->FieldByName("Memo")->SetAsString("Checked");
                ASSERT_TRUE(TbInv->Post(true));
            }
            w->SetModalResult(mrOk);
        });
        EXPECT_EQ(GotoInvoice(inv), post);
        EXPECT_EQ(seen, "on the invoice, details, no Refund") << post;
    }
    EXPECT_FALSE(TbInv->DataSet()->Filtered()) << "the table is reset afterwards";
    std::vector<std::string> shown;
    AnswerNextModal([&shown](TCustomForm* form) {
        shown.push_back(dynamic_cast<TFInvoice*>(form) ? "invoices" : "restore question");
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(GotoInvoice("NOSUCHINVOICE"));
    EXPECT_EQ(shown, std::vector<std::string>{"restore question"});
    EXPECT_EQ(PendingModalAnswers(), 0);
}

// A print dialog that prints once and keeps what it was given.
struct TKeptPrint : TMonoPrintRun {
    AnsiString* Body;
    explicit TKeptPrint(AnsiString* body) : Body(body) {}
    TMonoModalResult ExecutePrint() override { return mmrPrint; }
    TMonoModalResult ExecutePrint(TStrings&, TStrings& body, TMonoModalResult) override {
        *Body = body.Text();
        return mmrCancel;
    }
};

// "View Invoice" of the prepaid funds question prints the invoice's details without showing a window.
TEST_F(InvoiceWindow, PrintInvoicePrintsTheDetailsWithoutAWindow) {
    AddInvoice(Ben, 0, kMonday, Currency(40));
    const AnsiString inv = AddInvoice(Amy, 1, kMonday + 1, Currency(100));
    Charge(inv, 45, 600);
    std::vector<std::string> captions;
    AnsiString body;
    MakeMonoPrintRun = [&captions, &body](TFCodePrint* owner, TExpoGroup*, TReportInfo*, const AnsiString& caption) {
        captions.push_back(std::string(caption) + (owner->Visible() ? " shown" : " hidden"));
        return std::make_unique<TKeptPrint>(&body);
    };
    PrintInvoice(inv);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_NE(captions[0].find(" hidden"), std::string::npos) << captions[0];
    EXPECT_NE(body.find("Invoice To:"), AnsiString::npos) << body;
    EXPECT_NE(body.find("Amy"), AnsiString::npos) << body;
    EXPECT_EQ(body.find("Ben"), AnsiString::npos) << "the details of the one invoice, not the list";
    EXPECT_FALSE(TbInv->DataSet()->Filtered());
    // A key the table lacks: the message, no print.
    captions.clear();
    Boxes.Shown.clear();
    PrintInvoice("NOSUCHINVOICE");
    EXPECT_TRUE(captions.empty());
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Invoice not found"});
    MakeMonoPrintRun = nullptr;
}

// The Help button's menu opens the window's help pages; the slow filters' menus say they may take minutes,
// and the note goes with a click on a lessons grid title.
TEST_F(InvoiceWindow, HelpMenuAndTheSlowFiltersNote) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open("");
    std::vector<std::string> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 0;
    };
    const std::pair<const char*, const char*> items[] = {
        {"Help on Invoice", "Q_4010-Invoice.htm"},
        {"Help on Prepaid Lessons", "Q_4100-Prepaid_Lessons.htm"},
        {"Help on Holding Amount", "Q_4110-Holding_Amount.htm"},
    };
    for (const auto& [caption, page] : items) {
        opened.clear();
        AnswerNextPopup(caption);
        w.bHelp->Click();
        ASSERT_EQ(opened.size(), 1u) << caption;
        EXPECT_EQ(opened[0].substr(opened[0].size() - std::string(page).size()), page) << opened[0];
    }
    std::vector<std::string> captions;
    AnswerNextPopupWith([&captions](TPopupMenu* menu) -> TMenuItem* {
        for (int i = 0; i < menu->Items()->Count(); ++i) captions.push_back(std::string(menu->Items()->Items(i)->Caption()));
        return nullptr;
    });
    w.bHelp->Click();
    ASSERT_EQ(captions.size(), 11u);
    EXPECT_EQ(captions[3], "-");
    EXPECT_EQ(captions[6], "-");
    ShellOpenHook = nullptr;
    // The base's record commands and print button say what they do here.
    EXPECT_EQ(w.NewRec->Hint(), "New Invoice - Ctrl+N");
    EXPECT_EQ(w.DelRec->Hint(), "Delete Invoice - Ctrl+Del");
    EXPECT_EQ(w.PrintBtn->Hint(), "Print Invoice - Ctrl+P");

    ASSERT_NE(HW, nullptr);
    for (TPopupMenu* menu : {w.popAmountLeft, w.popUnpaid, w.popPending}) {
        HW->HideHint();
        ASSERT_TRUE(bool(menu->OnPopup)) << menu->Name();
        menu->OnPopup(menu);
        EXPECT_EQ(HW->HintText(), "These operations may take several minutes") << menu->Name();
        EXPECT_TRUE(HW->IsShowing()) << menu->Name();
    }
    // A title without a menu: the note goes, nothing opens.
    w.GridLsn->OnTitleClick((*w.GridLsn->Columns())[0]);
    EXPECT_FALSE(HW->IsShowing());
}

// The slow filters' note is read while their menu is open: clicked on the details page's amount-left
// button or on the lessons grid's "Paid" title, the menu drops and the note shows beside it, not under it.
TEST_F(InvoiceWindow, TheSlowFiltersNoteShowsClearOfTheirMenu) {
    const AnsiString inv = AddInvoice(Amy, 0, kMonday, Currency(60));
    Charge(inv, 20, 600);
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    ASSERT_EQ(w.Page(), TFInvoice::pgDetails);
    ASSERT_NE(HW, nullptr);
    struct TSeen {
        TRect menu, hint;
        bool showing = false;
    };
    // While the menu is open: where it is, and where the note is.
    auto clickAndLook = [](const std::function<void()>& click) {
        TSeen seen;
        TTimer look(nullptr);
        look.SetInterval(30);
        look.SetOnTimer([&seen, &look](TObject*) {
            const TRect menu = OpenPopupRect();
            if (menu.IsEmpty()) return;
            look.SetEnabled(false);
            seen.menu = menu;
            seen.showing = HW->IsShowing();
            seen.hint = HW->BoundsRect();
            CloseOpenPopup();
        });
        look.SetEnabled(true);
        click();
        look.SetEnabled(false);
        return seen;
    };
    const struct {
        const char* what;
        std::function<TControl*()> control;
        std::function<TPoint()> at;
    } cases[] = {
        {"amount-left button", [&w]() -> TControl* { return w.fiAmountLeft; },
         [&w] { return TPoint{w.fiAmountLeft->Width() / 2, w.fiAmountLeft->Height() / 2}; }},
        {"Paid title", [&w]() -> TControl* { return w.GridLsn; },
         [&w] {
             const TRect title = w.GridLsn->CellRect(6 + 1, 0);
             return TPoint{(title.Left + title.Right) / 2, title.Bottom - 6};
         }},
    };
    for (const auto& c : cases) {
        HW->HideHint();
        TControl* control = c.control();
        const TPoint at = c.at();
        Mouse->SetCursorPos(control->ClientToScreen(at));
        const TSeen seen = clickAndLook([&] { SimulateClick(control, at.X, at.Y); });
        ASSERT_FALSE(seen.menu.IsEmpty()) << c.what << ": no menu dropped";
        EXPECT_TRUE(seen.showing) << c.what;
        TRect overlap;
        EXPECT_FALSE(IntersectRect(overlap, seen.hint, seen.menu))
            << c.what << ": the note " << seen.hint.Left << "," << seen.hint.Top << "-" << seen.hint.Right << ","
            << seen.hint.Bottom << " lies under the menu " << seen.menu.Left << "," << seen.menu.Top << "-"
            << seen.menu.Right << "," << seen.menu.Bottom;
    }
}

// Cancel in the progress window of a lesson filter: the filter stops, every condition is cleared and all
// invoices show again.
TEST_F(InvoiceWindow, CancelInTheSearchProgressClearsEveryCondition) {
    for (int i = 0; i < 6; ++i) {
        const AnsiString inv = AddInvoice(i % 2 ? Ben : Amy, i % 2, kMonday, Currency(40 + i));
        Charge(inv, 15, 600 + 60 * i, i % 3 ? -1 : 15);
    }
    TFInvoice& w = Open("");
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    // The user narrows to a pupil first, then picks "Unpaid Lessons" from the "Paid" title of the lessons
    // grid, and presses Cancel as soon as the search shows its progress.
    w.Filter->PupilSID = Amy;
    w.ApplyFilter(false);
    ASSERT_EQ(ShownKeys().size(), 3u);
    bool cancelled = false;
    TTimer press(nullptr);
    press.SetInterval(1);
    press.SetOnTimer([&cancelled, &press](TObject*) {
        if (!Progress || !Progress->Form() || !Progress->Form()->BtnCancel->Visible()) return;
        press.SetEnabled(false);
        SimulateClick(Progress->Form()->BtnCancel, 5, 5);
        cancelled = true;
    });
    press.SetEnabled(true);
    const TRect paid = w.GridLsn->CellRect(6 + 1, 0);
    AnswerNextPopup("Unpaid Lessons");
    SimulateClick(w.GridLsn, (paid.Left + paid.Right) / 2, paid.Bottom - 6);
    ProcessPendingEvents();
    press.SetEnabled(false);
    ASSERT_TRUE(cancelled) << "no progress window with Cancel showed";
    EXPECT_EQ(ShownKeys().size(), 6u);
    EXPECT_FALSE(w.Filter->UnpaidLessons);
    EXPECT_FALSE(w.Filter->HasKinds());
    EXPECT_TRUE(w.Filter->PupilSID.empty());
    EXPECT_FALSE(w.bFilterON->Visible());
    EXPECT_TRUE(w.bFilterOff->Visible());
    EXPECT_EQ(w.Caption(), "Invoices");
    EXPECT_EQ(Progress, nullptr) << "the progress window closed";
}

// The top bar's buttons, the picker's Cancel included, stand side by side left of the navigator, each
// wide enough for its caption.
TEST_F(InvoiceWindow, TopBarButtonsFitBesideTheNavigator) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open("", Currency(10));
    ASSERT_TRUE(w.BtnCancel->Visible());
    auto formLeft = [&w](TControl* c) {
        int left = 0;
        for (TControl* at = c; at && at != &w; at = at->Parent()) left += at->Left();
        return left;
    };
    TBitmap measure(8, 8);
    int right = 0;
    const std::string order[] = {"bLock", "PageBtnList", "PageBtnDetails", "bFilterOff", "BalanceSheet",
                                 "bSynchronise", "bHelp", "BtnOK", "BtnCancel"};
    for (const std::string& name : order) {
        auto* b = dynamic_cast<TfcButton*>(w.FindComponent(name.c_str()));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_GE(formLeft(b), right) << name << " overlaps the button before it";
        right = formLeft(b) + b->Width();
        measure.Canvas()->Font()->Assign(b->GetFaceFont());
        EXPECT_GE(b->Width(), measure.Canvas()->TextWidth(b->Caption()) + 8) << name << " clips its caption: " << measure.Canvas()->TextWidth(b->Caption());
    }
    EXPECT_EQ(formLeft(w.bFilterON), formLeft(w.bFilterOff));
    EXPECT_LE(right, formLeft(w.NavFirst)) << "the buttons reach the navigator";
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "invoices-picker");
}

TEST_F(InvoiceWindow, Gallery) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 30, 600, 30);
    Charge(inv, 25, 720);
    AddInvoice(Ben, 2, kMonday + 1, Currency(60));
    AddInvoice(Ben, 4, kMonday + 2, Currency(-10));
    TFInvoice& w = Open(inv);
    w.SetBounds(0, 0, 1024, 600);
    ProcessPendingEvents();
    auto details = GrabControl(&w);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*details, "invoices-details")));
    w.ShowPage(TFInvoice::pgList);
    ProcessPendingEvents();
    auto list = GrabControl(&w);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*list, "invoices-list")));
}

// The first invoices window of the diary, opened through its entry as the menu does: every total of the
// lessons grid is on screen and is what the lessons add up to, as in every later window.
TEST_F(InvoiceWindow, TheFirstWindowShowsEveryTotalOfTheLessons) {
    const AnsiString inv = AddInvoice(Amy, 2, kMonday, Currency(100));
    Charge(inv, 30, 600, 25, 12.5);
    Charge(inv, 20, 720, -1, 7.5);
    // By hand: two lessons of an hour, £50.00 charged, £25.00 received, £20.00 released.
    const std::vector<std::string> expected{"Totals:", std::string(MinutesToHours(120)),
                                            std::string(ValToMoney(Currency(50))), std::string(ValToMoney(Currency(25))),
                                            std::string(ValToMoney(Currency(20)))};
    for (int opening = 1; opening <= 2; ++opening) {
        std::vector<std::string> totals;
        AnswerNextModal([&totals](TCustomForm* form) {
            auto* w = dynamic_cast<TFInvoice*>(form);
            if (w) totals = money_test::SumBarTexts(w->GridLsn);
            form->SetModalResult(mrCancel);
        });
        ShowInvoice(inv);
        EXPECT_EQ(totals, expected) << "opening " << opening;
    }
}

// A pupil without invoices: the window shows its empty list, says so over it once it is on the screen, and
// its lessons grid is empty too; the pupil's lessons that belong to no invoice are not shown as if they did.
TEST_F(InvoiceWindow, APupilWithoutInvoicesShowsNoLessons) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    Charge(inv, 30, 600);
    for (int start : {720, 840, 960}) ASSERT_FALSE(Book(Ben, start).empty()) << LastJixError;
    std::string seen;
    AnswerNextModal([&seen](TCustomForm* form) {
        if (auto* w = dynamic_cast<TFInvoice*>(form)) {
            seen = std::to_string(w->GridInv->DataSource()->DataSet()->RecordCount()) + " invoices, " +
                   std::to_string(DuGIN->DataSet()->RecordCount()) + " lessons";
            seen += money_test::Shows(w->GridLsn, "No lessons") ? ", \"No lessons\"" : "";
        }
        form->SetModalResult(mrCancel);
    });
    Boxes.Shown.clear();
    // The message stands over the invoices window, which is on the screen with its empty list.
    const TMsgProc record = OnInform;
    std::string under = "nothing";
    OnInform = [&](const AnsiString& text) {
        record(text);
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* w = dynamic_cast<TFInvoice*>(Screen->Forms(i)); w && w->Visible())
                under = std::string(w->Caption()) + ", " + (w->Page() == TFInvoice::pgList ? "list" : "details");
    };
    ShowPupilInvoices(Ben, true);
    OnInform = record;
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"No invoices found for Ben Bell"});
    EXPECT_EQ(under, "Invoices - Filter [Pupil: Ben Bell], list");
    EXPECT_EQ(seen, "0 invoices, 0 lessons, \"No lessons\"");
}

// A paid status refused on a locked invoice leaves nothing half written: leaving the box for the list
// page writes nothing and says nothing.
TEST_F(InvoiceWindow, ARefusedPaidStatusLeavesNothingToWrite) {
    const AnsiString inv = AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open(inv);
    w.ShowPage(TFInvoice::pgDetails);
    ProcessPendingEvents();
    ASSERT_TRUE(w.DetailsLocked());
    w.ePaid->SetFocus();
    for (const Word key : {Word(VK_DOWN), Word(VK_UP)}) SimulateKey(w.ePaid, key);
    ProcessPendingEvents();
    Boxes.Shown.clear();
    SimulateClick(w.PageBtnList, 10, 10);
    ProcessPendingEvents();
    EXPECT_EQ(w.Page(), TFInvoice::pgList);
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
    EXPECT_EQ(TbInv->DataSet()->State(), dsBrowse);
    ASSERT_TRUE(TbInv->LocateSID(inv));
    EXPECT_EQ(TbInv->Paid->AsInteger(), 0);
}

// The invoice date and paid date periods, each from its menu: OK filters; Cancel changes nothing and does
// not filter again (no question comes back); "Clear" empties the period and shows every invoice again.
TEST_F(InvoiceWindow, PeriodDialogsCancelChangesNothingAndClearEmptiesThePeriod) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    AddInvoice(Ben, 0, kMonday + 1, Currency(60));
    TFInvoice& w = Open("");
    struct TCase {
        const char* name;
        TPeriod TInvFilter::*period;
        std::function<void()> open;
    } cases[] = {
        {"invoice date", &TInvFilter::InvPeriod,
         [&w] {
             w.ShowPage(TFInvoice::pgList);
             money_test::ClickTitle(w.GridInv, 0);
         }},
        {"paid date", &TInvFilter::PaidPeriod,
         [&w] {
             w.ShowPage(TFInvoice::pgDetails);
             w.fiPaidDate->Click();
         }},
    };
    const TPeriod august{EncodeDate(2024, 8, 1), EncodeDate(2024, 8, 31)};
    for (const TCase& c : cases) {
        // A period without invoices: the question, answered No, keeps the empty list.
        std::string extra;
        AnswerNextPopup("Set Period");
        AnswerNextModal([&](TCustomForm* form) {
            auto* dlg = dynamic_cast<TFSelectPeriod*>(form);
            ASSERT_NE(dlg, nullptr);
            extra = std::string(dlg->BtnAll->Visible() ? dlg->BtnAll->Caption() : AnsiString());
            dlg->SetPeriod(august);
            dlg->BtnOK->Click();
        });
        Boxes.Shown.clear();
        Boxes.Answers.push_back(false);
        c.open();
        EXPECT_EQ(extra, "Clear") << c.name;
        EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"No records found for the current filter\nClear all filters?"}) << c.name;
        EXPECT_EQ(((*w.Filter).*c.period).Start, august.Start) << c.name;
        EXPECT_TRUE(TbInv->DataSet()->IsEmpty());

        // Cancel: the same period, and no question again.
        AnswerNextPopup("Set Period");
        AnswerNextModal([](TCustomForm* form) { dynamic_cast<TFSelectPeriod*>(form)->BtnCancel->Click(); });
        Boxes.Shown.clear();
        c.open();
        EXPECT_TRUE(Boxes.Shown.empty()) << c.name << ": " << Boxes.Shown.front();
        EXPECT_EQ(((*w.Filter).*c.period).End, august.End) << c.name;

        // Clear: no period, every invoice listed.
        AnswerNextPopup("Set Period");
        AnswerNextModal([](TCustomForm* form) { dynamic_cast<TFSelectPeriod*>(form)->BtnAll->Click(); });
        Boxes.Shown.clear();
        c.open();
        EXPECT_TRUE(IsPeriodNull((*w.Filter).*c.period)) << c.name;
        EXPECT_TRUE(Boxes.Shown.empty()) << c.name;
        EXPECT_EQ(TbInv->DataSet()->RecordCount(), 2) << c.name;
        EXPECT_FALSE(w.bFilterON->Visible()) << c.name;
    }
}

// The filter buttons open the filter's own help page; the window's other controls the window's.
TEST_F(InvoiceWindow, TheFilterButtonsOpenTheFilterHelpPage) {
    AddInvoice(Amy, 1, kMonday, Currency(100));
    TFInvoice& w = Open("");
    std::vector<std::string> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 42;
    };
    for (TfcButton* b : {w.bFilterOff, w.BalanceSheet}) {
        b->SetFocus();
        SimulateKey(b, VK_F1);
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("Q_4014-Invoice_Filter.htm"), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find("Q_4010-Invoice.htm"), std::string::npos) << opened[1];
}

} // namespace
} // namespace data_test
