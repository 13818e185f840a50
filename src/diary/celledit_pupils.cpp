// The booking page's pupils: the Groups rows of the lesson with their charges and payments, the pupil
// buttons and their pop-up menu, and the payment actions that work on the current row.

#include "diary/celledit.h"
#include "diary/overlapbooking.h"

#include <memory>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "data/netrec.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/messages.h"
#include "data/net_seam.h"
#include "diary/chargeback.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_money.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "shell/dlg_input.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "shell/dlg_msgbox.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"

// The order of the tests is the rule. Prepaid wins over everything, and a paid-out amount turns
// any other kind into holding: kind 3 with paidOut gives piHolding, not piTopUp. The invoice
// counts only when no test before it has matched, as with kind 0 and an invoice key.
TPaymentIcon PaymentIcon(int payKind, bool paidOut, bool hasInvoice) {
    if (payKind == 1) return piPrepaid;
    if (payKind == 2 || paidOut) return piHolding;
    if (payKind == 3) return piTopUp;
    return hasInvoice ? piInvoice : piNone;
}

namespace {

// The bitmaps belong to the diary, so the caller must not free them. Null means no icon, either
// because there is no diary or because the row has none; DrawCellIcon accepts that.
TBitmap* PaymentBitmap(TPaymentIcon icon) {
    TMiniDiary* diary = DataDmNeighbour().Diary();
    if (!diary) return nullptr;
    switch (icon) {
        case piPrepaid: return diary->GetPrepaidBM();
        case piHolding: return diary->GetHoldingBM();
        case piTopUp: return diary->GetTopupBM();
        case piInvoice: return diary->GetInvoiceBM();
        case piNone: break;
    }
    return nullptr;
}

// Draws the icon 2 pixels from the cell's left edge, centred vertically.
void DrawCellIcon(TCanvas* canvas, const TRect& rect, TBitmap* bitmap) {
    if (!canvas || !bitmap || bitmap->Empty()) return;
    // In a cell 20 pixels high, a 12-pixel bitmap is drawn (20 - 12) / 2 = 4 pixels below the top.
    canvas->Draw(rect.Left + 2, rect.Top + (rect.Height() - bitmap->Height()) / 2, bitmap);
}

constexpr const char* kPaidHelpPage = "Q_2101-PaidFee.htm";

// A missing table, a missing data set and an empty group all count as "no pupils". The click
// handlers below rely on this test before they read a field of TbGrp.
bool NoPupils() {
    return !TbGrp || !TbGrp->DataSet() || TbGrp->DataSet()->IsEmpty();
}

} // namespace

// Sets up the grid's columns and events, then the buttons, then the pop-up menu. Buttons and menu
// items call the same click methods, so a change to an action reaches both.
void TFCellEdit::BuildPupilColumns() {
    struct TCol {
        const char* field;
        const char* title;
    };
    // The widths, the icon drawing and the title button address these columns by position: 0 name,
    // 1 charge, 2 payment, 3 mark. A column inserted in between shifts all of them.
    for (const TCol& col : {TCol{"PupName", "Group of pupils booked for this lesson"}, TCol{"Charge", "Charge"},
                            TCol{"IFee", "Paid   (if cash)"}, TCol{"DSAMark", "DSA Mark"}}) {
        TGdbColumn* c = PupGrid->Columns()->Add();
        c->SetFieldName(col.field);
        c->Title()->SetCaption(col.title);
    }
    // Widths once every column is there: the last column takes what is left of the grid, so a width
    // given while a column is still the last one would be stretched. The charge and payment columns
    // leave the last one room for its title.
    for (int i = 0; i < PupGrid->Columns()->Count(); ++i)
        (*PupGrid->Columns())[i]->SetWidth(i == 0 ? 230 : i == 1 ? 64 : i == 2 ? 104 : 70);
    // The pupil's name changes by the picker behind its ellipsis knob; the charge, the payment and the
    // mark take the knobs of their kinds (money and the mark's pick list).
    TGdbColumn* name = (*PupGrid->Columns())[0];
    name->KnopkaKind = knopEllipsis;
    PupGrid->OnKnopkaClick = [this, name](TObject*) {
        // The event comes for the knob of any column, so the test keeps the money and mark columns
        // from opening the pupil picker.
        if (PupGrid->RSelectedColumn() == name) ChangePupilClick();
    };
    PupGrid->OnDrawCustomCell = [this](TObject*, const TRect& rect, int dataCol, TGdbColumn*, TfcGridDrawState state) {
        // Title cells and an empty group get no icon. The tests below read the current record of
        // TbGrp, not a row number.
        if ((state & fgdFixed) || !TbGrp || NoPupils()) return;
        if (dataCol == 1 && !TbGrp->CbSID->IsNull()) {
            if (TMiniDiary* diary = DataDmNeighbour().Diary())
                DrawCellIcon(PupGrid->Canvas(), rect, diary->GetChargebackBM());
        } else if (dataCol == 2) {
            DrawCellIcon(PupGrid->Canvas(), rect, PaymentBitmap(CurrentPaymentIcon()));
        }
    };
    // The payment's title carries the help glyph: a click on it opens the help page on cash payments.
    fHelpGlyph = diary_dialogs::HelpGlyph(13);
    TGdbColumn* paid = (*PupGrid->Columns())[2];
    paid->Title()->aCaption()->SetPressable(true);
    // The grid receives a plain pointer while fHelpGlyph keeps the ownership, so the glyph has to
    // live as long as the grid may draw it.
    PupGrid->SetAltTitleBtn = [this, paid](TGdbColumn* column) {
        if (column == paid) PupGrid->AltTitleBtn = fHelpGlyph.get();
    };
    PupGrid->OnTitleClick = [paid](TGdbColumn* column) {
        if (column == paid) GotoTopicHelp(kPaidHelpPage);
    };
    // The grid's own delete asks the same questions as the remove button.
    PupGrid->BeforeDelete = [this](TObject*, bool& okDelete) { okDelete = ConfirmRemovePupil(); };

    // One shape serves both the buttons and the menu items; an empty action marks a menu
    // separator.
    struct TBtn {
        const char* name;
        const char* caption;
        const char* hint;
        std::function<void()> action;
    };
    const TBtn buttons[] = {
        {"BtnPupDetails", "i", "Pupil Details", [this] { PupilDetailsClick(); }},
        {"BtnPupAdd", "+", "Add pupil to the lesson group", [this] { AddPupilClick(); }},
        {"BtnPupRemove", "-", "Remove pupil from the lesson group", [this] { RemovePupilClick(); }},
        {"BtnPupChange", "...", "Change pupil", [this] { ChangePupilClick(); }},
        {"BtnPupUp", "Up", "Move Up", [this] { MovePupilClick(1); }},
        {"BtnPupDown", "Dn", "Move Down", [this] { MovePupilClick(2); }},
        {"BtnPupSort", "AZ", "Sort by First Name", [this] { SortPupilsClick(); }},
    };
    // Two columns of small buttons beside the grid.
    int index = 0;
    for (const TBtn& b : buttons) {
        auto* button = new TButton(this);
        button->SetName(b.name);
        button->SetParent(PupButtons);
        // Even indexes go to the left column and odd ones to the right. Index 3 lands at 30, 27
        // and the seventh button, index 6, at 0, 81. The steps of 30 and 27 leave a gap of one
        // pixel around a 29 by 26 button.
        button->SetBounds((index % 2) * 30, (index / 2) * 27, 29, 26);
        ++index;
        button->SetCaption(b.caption);
        button->SetHint(b.hint);
        button->SetShowHint(true);
        // The action is copied into the handler because the array of buttons ends with this
        // method, while the clicks come later. The menu items do the same.
        button->OnClick = [action = b.action](TObject*) { action(); };
    }

    PupMenu = new TPopupMenu(this);
    PupMenu->SetName("PupMenu");
    const TBtn items[] = {
        {"MiPupDetails", "Pupil Details", "", [this] { PupilDetailsClick(); }},
        {"", "-", "", nullptr},
        {"MiPupAdd", "Add pupil to the lesson group", "", [this] { AddPupilClick(); }},
        {"MiPupRemove", "Remove pupil from the lesson group", "", [this] { RemovePupilClick(); }},
        {"MiPupChange", "Change Pupil", "", [this] { ChangePupilClick(); }},
        {"", "-", "", nullptr},
        {"MiPupUp", "Move Up", "", [this] { MovePupilClick(1); }},
        {"MiPupDown", "Move Down", "", [this] { MovePupilClick(2); }},
        {"MiPupSort", "Sort", "", [this] { SortPupilsClick(); }},
        {"MiPupIDs", "Pupil ID Numbers", "", [this] { PupilIdsClick(); }},
    };
    for (const TBtn& i : items) {
        auto* item = new TMenuItem(PupMenu);
        // Separators stay unnamed, as a name must be unique within its owner while an empty one
        // may repeat.
        if (*i.name) item->SetName(i.name);
        item->SetCaption(i.caption);
        if (i.action) item->OnClick = [action = i.action](TObject*) { action(); };
        PupMenu->Items()->Add(item);
    }
    // The same menu opens from the grid and from the panel of buttons.
    PupGrid->SetPopupMenu(PupMenu);
    PupButtons->SetPopupMenu(PupMenu);
}

// Reads the current row and leaves the decision to PaymentIcon. A paid-out amount of zero counts
// as not paid out, and an empty invoice key as no invoice.
TPaymentIcon TFCellEdit::CurrentPaymentIcon() const {
    if (!TbGrp || NoPupils()) return piNone;
    return PaymentIcon(TbGrp->PayKind->AsInteger(), !TbGrp->SPaidOut->IsNull() && TbGrp->SPaidOut->AsCurrency() != Currency(),
                       !TbGrp->InvSID->IsNull() && !TbGrp->InvSID->AsString().empty());
}

// Asks once for a pupil among others and twice for the only one, and each question must be
// answered with yes. It deletes nothing itself: the remove button and the grid's own delete both
// act on its answer.
bool TFCellEdit::ConfirmRemovePupil() {
    if (NoPupils()) return false;
    if (TbGrp->DataSet()->RecordCount() == 1 &&
        !AskYN("This is the only pupil in the group.\rAre you sure you want to remove the pupil from the lesson group?"))
        return false;
    return AskYN(Format("Remove '%s' from the list?", {TbGrp->PupName->AsString()}));
}

void TFCellEdit::RemovePupilClick() {
    if (!ConfirmRemovePupil()) return;
    TbGrp->Delete(false);
}

// The picker starts on the current row's pupil and returns the choice in the same variable.
// Cancelling, an empty choice or a refused append gives false, and in the first two cases no row
// has been started. The result is otherwise that of the post.
bool TFCellEdit::AddPupil() {
    AnsiString pupil = NoPupils() ? AnsiString() : TbGrp->PupSID->AsString();
    if (!PeopleNeighbour().PickPupilSID(pupil) || pupil.empty()) return false;
    if (!TbGrp->AppendNew(false)) return false;
    TbGrp->PupSID->SetAsString(pupil);
    return TbGrp->Post(false);
}

void TFCellEdit::AddPupilClick() {
    AddPupil();
}

// With an empty group this becomes an addition. Otherwise the current row keeps its charge and
// payment fields and only the pupil's key is replaced.
void TFCellEdit::ChangePupilClick() {
    if (NoPupils()) {
        AddPupil();
        return;
    }
    // The invoice key stays in the row when the pupil changes, so it would end up beside another
    // pupil; such rows are refused.
    if (!TbGrp->InvSID->IsNull() && !TbGrp->InvSID->AsString().empty()) {
        Inform("Cannot change pupil with an Invoice. To work around this, add another pupil and delete this one");
        return;
    }
    AnsiString pupil = TbGrp->PupSID->AsString();
    if (!PeopleNeighbour().PickPupilSID(pupil) || pupil.empty()) return;
    // The row goes into edit only after a pupil has been picked, so a cancelled picker leaves
    // nothing to undo.
    if (!TbGrp->Edit(false)) return;
    TbGrp->PupSID->SetAsString(pupil);
    TbGrp->Post(false);
}

// Direction 1 moves the pupil up and 2 moves him down, as the buttons and menu items pass it.
void TFCellEdit::MovePupilClick(int direction) {
    ReorderPupils([direction] { TbGrp->MovePupil(direction); });
}

void TFCellEdit::SortPupilsClick() {
    ReorderPupils([] { TbGrp->SortPupilsByName(); });
}

// Wraps any operation that rewrites the order of the group. The after-post handler is taken off,
// the operation runs as one update, the audit records are written, the handler is put back and the
// lesson is replicated.
void TFCellEdit::ReorderPupils(const std::function<void()>& operation) {
    if (!TbGrp || !TbLsn || NoPupils()) return;
    TDataSet* ds = TbGrp->DataSet();
    // The rows are rewritten one by one: the per-row after-post work waits until the order is complete.
    auto afterPost = ds->AfterPost;
    ds->AfterPost = nullptr;
    // Everything up to EndUpdate counts as one update, so the audit walk below still belongs to
    // it.
    TbGrp->BeginUpdate(false);
    operation();
    // The after-post work is off, and it is what writes the audit trail: every row of the lesson is
    // written to it here, in its new place.
    if (TAudit* audit = TbGrp->Snapshot()) {
        // The walk visits every row, moved or not, and then goes back to the row that was current
        // after the operation, provided its bookmark is still valid.
        TBookmark mark = ds->GetBookmark();
        const AnsiString author = DataDmNeighbour().AuditAuthor();
        for (ds->First(); !ds->Eof(); ds->Next()) audit->SaveAuditRec(audit->FmtAudiRecord('A', author));
        if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
        ds->FreeBookmark(mark);
    }
    if (!TbGrp->EndUpdate(false)) TbGrp->AfterRefresh();
    // The handler returns only after EndUpdate, so that closing the update does not start the
    // per-row work either.
    ds->AfterPost = afterPost;
    // The other diaries receive the new order with the lesson.
    AnsiString message;
    TbLsn->ReplicateRecord(message);
}

void TFCellEdit::PupilIdsClick() {
    if (NoPupils()) return;
    Inform(Format("Group ID: %s\nPupil ID: %s", {TbGrp->SIDField->AsString(), TbGrp->PupSID->AsString()}));
}

void TFCellEdit::PupilDetailsClick() {
    if (NoPupils()) return;
    // The main window shows the pupil's floating card from the record handed over.
    TLesson card;
    // An unknown pupil shows nothing, as the card would be empty.
    if (!TbPup || !TbPup->GetAvatarText(TbGrp->PupSID->AsString(), card)) return;
    // The message is sent and not posted: SendMessage returns only when the window has dealt with
    // it, so the pointer to the local card stays valid all that time. A posted message would be
    // read after the card is gone.
    if (TCustomForm* main = Application->MainForm()) SendMessage(main->Handle(), UM_MAINREQUEST, 50, LPARAM(&card));
}

// Detaches the current row from its invoice and resets its payment kind. The charge and the amount
// paid are left alone.
void TFCellEdit::RemovePaymentClick() {
    if (NoPupils()) return;
    const bool invoiced = !TbGrp->InvSID->IsNull() && !TbGrp->InvSID->AsString().empty();
    // An invoice key or a payment kind alone is enough to go on. A prepaid row, kind 1, without an
    // invoice can therefore be reset too.
    if (!invoiced && TbGrp->PayKind->AsInteger() == 0) {
        Inform("This payment is not assigned to any invoice");
        return;
    }
    if (!Ask(StringReplace(kRemovePaymentLink, "|", " ", {rfReplaceAll}))) return;
    if (!TbGrp->Edit(false)) return;
    // Both fields change in one edit. The row is then left with no invoice and kind 0, for which
    // PaymentIcon gives no icon unless an amount was paid out.
    TbGrp->InvSID->Clear();
    TbGrp->PayKind->SetAsInteger(0);
    TbGrp->Post(false);
}

void TFCellEdit::AddSubjectClick() {
    if (NoPupils()) {
        Warning("Pupils list is empty");
        return;
    }
    AnsiString subject;
    if (!InputString(subject, "Add Subject", "Q_2103-AddSubject.htm")) return;
    // A second row of the same pupil that only carries the subject: no charge of its own.
    const AnsiString pupil = TbGrp->PupSID->AsString();
    // The pupil's key had to be read before this call, because from here on TbGrp's fields are
    // those of the new row.
    if (!TbGrp->AppendNew(false)) return;
    TbGrp->PupSID->SetAsString(pupil);
    // Cleared after the pupil is set, so that a charge filled in by the append or by that step
    // does not remain.
    TbGrp->Charge->Clear();
    TbGrp->DataSet()->FieldByName("PupProg")->SetAsString(subject);
    TbGrp->Post(false);
}

// Charges the pupil an extra amount and records the same amount as an expense. The two rows point
// to each other through their CbSID fields, which is how ViewChargebackClick finds the expense
// later. The lesson's memo gets a note on it at the end.
void TFCellEdit::ChargebackClick() {
    if (NoPupils()) {
        Warning("Pupils list is empty");
        return;
    }
    // Open changes are saved before the dialog appears, so the chargeback starts from a stored
    // lesson and row.
    if (!SaveChanges(false) || !TbExp || !TbExp->DataSet()) return;
    auto dialog = std::make_unique<TFChargeback>(this);
    dialog->eDate->Field()->SetAsDateTime(TbLsn->LsnDate->AsDateTime());
    if (dialog->ShowModal() == mrOk) {
        // Everything needed from the current row is copied now, because the append below makes
        // another row of TbGrp current.
        const AnsiString pupil = TbGrp->PupSID->AsString();
        const AnsiString name = TbGrp->PupName->AsString();
        const AnsiString start = TbLsn->LsnTime->DisplayText();
        const AnsiString lesson = TbLsn->SIDField->AsString();
        const TDateTime date = dialog->Date;
        const AnsiString chargeback = dialog->eChargeback->Text();
        const Currency amount = dialog->Amount;
        const Currency charge = TbGrp->Charge->AsCurrency();
        const AnsiString dateText = FormatDateTime(Global.DateFormats[dfSmall], date);
        // With a charge of 30 and a chargeback of 10, the note lists both and a total of 40.
        const AnsiString memo = Format("Lesson Charge: %s\nChargeback: %s (%s)\nTotal: %s\n%s\nFor Chargeback see Expenses %s",
                                       {ValToMoney(charge), ValToMoney(amount), chargeback, ValToMoney(charge + amount),
                                        AnsiString(49, '-'), dateText});
        const AnsiString expense = Format("Chargeback: %s (see booking on %s %s)", {name, dateText, start});
        // The lock is held from here until the memo has been posted, and is released whether or
        // not the chargeback was written. If it is not granted, nothing is recorded.
        if (DataNetNeighbour().LockRecord(lesson, TbLsn, true)) {
            // The extra charge and its expense are written together: a failure of either leaves neither.
            bool written = false;
            {
                // The transaction has a block of its own, so it is over before the lesson's memo
                // is edited.
                TDiaryTransaction transaction({TbGrp, TbExp});
                if (transaction.Started()) {
                    AnsiString groupKey, expenseKey;
                    try {
                        // Both rows are started before either is filled, since each needs the
                        // other's key. If the first append fails, the second is not tried.
                        if (TbGrp->AppendWithID(groupKey, false) != 0 && TbExp->AppendWithID(expenseKey, false) != 0) {
                            TbGrp->PupSID->SetAsString(pupil);
                            TbGrp->Charge->SetAsCurrency(amount);
                            TbGrp->CbSID->SetAsString(expenseKey);
                            TbExp->Expense->SetAsString(expense);
                            TbExp->Amount->SetAsCurrency(amount);
                            TbExp->CbSID->SetAsString(groupKey);
                            if (TbGrp->Post(false)) {
                                // An optional hook, called inside the transaction between the two
                                // posts. An exception it raises as a std::exception is caught
                                // below and undoes the group row as well.
                                if (BeforeChargebackExpense) BeforeChargebackExpense(TbExp->DataSet());
                                written = TbExp->Post(false);
                            }
                        }
                    } catch (const std::exception& e) {
                        LastJixError = e.what();
                        // The library's own exceptions carry their text in Message, which then
                        // replaces the one from what().
                        if (auto* x = dynamic_cast<const Exception*>(&e)) LastJixError = x->Message();
                        written = false;
                    }
                    // A failed commit counts as not written, so it takes the same way back as a
                    // failed post.
                    if (written) written = transaction.Commit();
                    if (!written) {
                        // Rows still being entered are cancelled before the rollback, so that
                        // neither table stays in insert state with a record that will not exist.
                        Dat::Cancel(TbExp->DataSet());
                        Dat::Cancel(TbGrp->DataSet());
                        transaction.Rollback();
                        ErrorMsg("The chargeback was not recorded: " + LastJixError);
                    }
                } else {
                    ErrorMsg(LastJixError);
                }
            }
            // The note is added only once the chargeback is stored, and it is not part of that
            // transaction: the charge and the expense stand even if the lesson cannot be edited.
            if (written && TbLsn->Edit(false)) {
                TField* memoField = TbLsn->DataSet()->FieldByName("Memo");
                const AnsiString old = memoField->AsString();
                // Earlier notes are kept, and the new one starts on a line of its own.
                memoField->SetAsString(old.empty() ? memo : old + "\n" + memo);
                TbLsn->Post(false);
            }
            DataNetNeighbour().UnlockRecord(lesson);
        }
    }
    dialog.reset();
    UpdateActionStates();
}

// Leaves TbExp on the expense that belongs to the row's chargeback, asks the main window to show
// it and closes the page.
void TFCellEdit::ViewChargebackClick() {
    if (NoPupils() || TbGrp->CbSID->IsNull() || !TbExp) return;
    if (!TbExp->LocateSID(TbGrp->CbSID->AsString())) {
        Warning("Chargeback expense is not found");
        return;
    }
    // Posted and not sent, so the main window takes the request from its queue after this method
    // has returned and the page has been told to close.
    if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), UM_SHOWWINDOW, 3, 0);
    SetModalResult(mrOk);
}

// ============================================================================================ hand-overs

bool TFCellEdit::RowPupilChosen() {
    // The common test of the hand-overs that need a pupil. It tells the user itself, so a caller
    // just returns on false. DNB bookings are refused even if they have a group row.
    if (!TbLsn || TbLsn->IsDNB() || NoPupils()) {
        Exclaim("Please select a pupil");
        return false;
    }
    return true;
}

// Runs an operation that may move the lesson and group tables, then returns both to where they
// were. The caller must have checked both tables, as they are used here without a test.
void TFCellEdit::KeepingRows(const std::function<void()>& operation) {
    TDataSet* lessons = TbLsn->DataSet();
    TDataSet* groups = TbGrp->DataSet();
    TBookmark lessonMark = lessons->GetBookmark(), groupMark = groups->GetBookmark();
    Binding(false);
    operation();
    // The lesson is restored before the pupil, because the group rows belong to the current
    // lesson. A bookmark that is no longer valid, for instance after a deletion, is skipped, and
    // the table stays where the operation left it.
    if (!lessonMark.empty() && lessons->BookmarkValid(lessonMark)) lessons->GotoBookmark(lessonMark);
    if (!groupMark.empty() && groups->BookmarkValid(groupMark)) groups->GotoBookmark(groupMark);
    lessons->FreeBookmark(lessonMark);
    groups->FreeBookmark(groupMark);
    Binding(true);
    UpdateActionStates();
}

void TFCellEdit::ProgressReportClick() {
    // The save comes first, so the report reads stored data; a refused save keeps the page open.
    if (!SaveChanges(false) || !RowPupilChosen()) return;
    // The report opens once the page has closed, on this lesson of the pupil.
    ProgressReportRequest = TbGrp->PupSID->AsString() + "|" + TbLsn->SIDField->AsString();
    // The posted message carries no keys. They wait in ProgressReportRequest as pupil and lesson
    // joined by a bar, such as P7|L12.
    if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), UM_SHOWWINDOW, 1, 0);
    SetModalResult(mrOk);
}

void TFCellEdit::NewPupilClick() {
    // A refused save leaves the user on the page, and no new pupil is started.
    if (!SaveChanges(false)) return;
    PeopleNeighbour().InsertNewPupil();
}

void TFCellEdit::ProfileClick() {
    if (!SaveChanges(false) || !RowPupilChosen()) return;
    PeopleNeighbour().ShowPupilProfile(TbGrp->PupSID->AsString(), 0);
}

void TFCellEdit::BalanceSheetClick() {
    // The sheet reads what is stored: a refused save still shows what was there before.
    SaveChanges(false);
    if (!RowPupilChosen()) return;
    ReportsNeighbour().ShowBalanceSheet(TbGrp->PupSID->AsString(), 1);
}

void TFCellEdit::PaymentsCalculatorClick() {
    if (!RowPupilChosen()) return;
    ReportsNeighbour().ShowPaymentsReport(TbGrp->PupSID->AsString(), nullptr);
}

namespace {

// The links' targets are the answers ViewAssignInvoiceClick compares with, so a target changed
// here must be changed there too. "#Abort" matches no branch and so does nothing.
constexpr const char* kNoInvoicePage =
    "<H1>The Invoice is not found for this lesson</H1><H3>Please select one of the following:</H3><ul>"
    "<li><a href=\"#Assign\">Assign an existing invoice</a></li>"
    "<li><a href=\"#Create\">Create a cash invoice</a></li>"
    "<li><a href=\"#Abort\">Cancel</a></li></ul>";

// Reads the current row without checking that there is one, so the caller tests NoPupils first.
bool RowInvoiced() {
    return !TbGrp->InvSID->IsNull() && !TbGrp->InvSID->AsString().empty();
}

} // namespace

// Shows the row's invoice if it has one; otherwise the user chooses between assigning an existing
// invoice and creating a cash one. DNB bookings and empty groups are turned away before that.
void TFCellEdit::ViewAssignInvoiceClick() {
    if (!SaveChanges(false) || !TbLsn || !TbGrp) return;
    if (TbLsn->IsDNB()) {
        Exclaim("Cannot create Invoice for DNB (Do Not Book)");
        return;
    }
    if (NoPupils()) {
        Exclaim("Pupils list is empty");
        return;
    }
    // A return inside this operation leaves only the operation: KeepingRows still restores the
    // rows, the binding and the action states.
    KeepingRows([this] {
        if (RowInvoiced()) {
            MoneyNeighbour().ShowInvoice(TbGrp->InvSID->AsString());
            return;
        }
        const AnsiString answer = ShowHtmlMessage(kNoInvoicePage, 500, 360);
        if (answer == "#Assign") {
            // An amount already paid in cash rules out assigning an invoice. Null and zero both
            // count as unpaid.
            if (!TbGrp->IFee->IsNull() && TbGrp->IFee->AsCurrency() != Currency()) {
                Exclaim("This booking has already been paid. To create an invoice, please set paid amount to zero.");
                return;
            }
            // SelectInvoice returns the invoice's key and puts its kind here. Both are stored in
            // the same edit, so that the key and PayKind stay in step; an empty key means that
            // none was chosen.
            SmallInt kind = 0;
            const AnsiString invoice =
                MoneyNeighbour().SelectInvoice(TbGrp->PupSID->AsString(), kind, TbGrp->Charge->AsCurrency());
            if (invoice.empty() || !TbGrp->Edit(false)) return;
            TbGrp->InvSID->SetAsString(invoice);
            TbGrp->PayKind->SetAsInteger(kind);
            TbGrp->Post(false);
        } else if (answer == "#Create") {
            TbInv->InvoiceLesson(TbLsn->SIDField->AsString(), TbGrp->SIDField->AsString());
        }
    });
}

// Takes the same way as the "#Create" answer above, but without asking first.
void TFCellEdit::NewCashInvoiceClick() {
    if (!SaveChanges(false) || !TbLsn || !TbGrp || !TbInv) return;
    KeepingRows([] { TbInv->InvoiceLesson(TbLsn->SIDField->AsString(), TbGrp->SIDField->AsString()); });
}

void TFCellEdit::NewRefundClick() {
    if (!SaveChanges(false) || !TbLsn || !TbGrp || !TbInv) return;
    // A holding invoice of the school is refunded as a whole, in the refund dialog; an instructor's diary
    // attached to a school leaves that to the school.
    const AnsiString invoice = NoPupils() ? AnsiString() : TbGrp->InvSID->AsString();
    // The tests build on each other: PayKind is read only after LocateSID has put TbInv on this
    // invoice. Kind 2 is the one PaymentIcon shows as holding. If any test fails, the refund of
    // the single lesson below is used.
    if (!invoice.empty() && Installation.IsMaster() && TbInv->LocateSID(invoice) && TbInv->PayKind->AsInteger() == 2) {
        MoneyNeighbour().RefundInvoice(this, invoice);
        return;
    }
    // Refunds just this lesson's row. Both keys are read from the current records, which
    // KeepingRows has not moved before the operation runs.
    KeepingRows([] { TbInv->RefundLessonInvoice(TbLsn->SIDField->AsString(), TbGrp->SIDField->AsString()); });
}
