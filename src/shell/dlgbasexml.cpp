/*
 * Builds five hidden links and turns their clicks into record moves or a sort of the window's
 * primary dataset. Four of the handlers meet in one move routine that passes a direction code to
 * the data layer, while Sort passes the field names supplied by the derived class. Moving and
 * sorting stop quietly when access is denied or there is no dataset. The links appear once a
 * derived window calls ShowSortLinks.
 */
#include "shell/dlgbasexml.h"

#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "foundation/fn_messages.h"
#include "platform/dataset/db.h"
#include "shell/cc_users.h"
#include "shell/dat_seam.h"

namespace {

// Without a user table nobody is refused, so the move and sort links still work.
bool AccessDenied() { return DbUsers && DbUsers->rAccessDenied(); }

// Every themed edit among the owner's components, also those of derived windows.
void MakeEditsReadOnly(TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* edit = dynamic_cast<JEdit*>(owner->Components(i))) edit->SetReadOnly(true);
}

} // namespace

TFDlgBaseXML::TFDlgBaseXML(TComponent* owner, int mode, TDataSource* source)
    : TFDlgBaseDbPrint(owner, mode, source, nullptr) {
    SetHelpContext(2003);
    TStringList pages;
    pages.Add("Help");
    pages.Add("Sort");
    pages.Add("Edit");
    InternalLinks->SetPageNames(pages);
    HelpTopic->SetCaption("Help on this topic");
    HelpTopic->SetTag(0);
    // The tag is the page index, 0 for "Help"; the shift of 10000 parks the link outside the
    // visible area until its page opens.
    HelpTopic->SetLeft(HelpTopic->Left() - 10000);

    struct TLink {
        TImgLink*& slot;
        const char* name;
        const char* caption;
        void (TFDlgBaseXML::*click)(TObject*);
    } links[] = {
        {BtnFirst, "BtnFirst", "First", &TFDlgBaseXML::BtnFirstClick},
        {BtnMoveUp, "BtnMoveUp", "Up", &TFDlgBaseXML::BtnMoveUpClick},
        {BtnMoveDn, "BtnMoveDn", "Down", &TFDlgBaseXML::BtnMoveDnClick},
        {BtnLast, "BtnLast", "Last", &TFDlgBaseXML::BtnLastClick},
        {BtnSort, "BtnSort", "Sort", &TFDlgBaseXML::BtnSortClick},
    };
    int row = 0;
    for (TLink& l : links) {
        // The slot refers to the member itself, so this assignment fills BtnFirst and the others;
        // row runs from 0 to 4.
        l.slot = AddMenuLink<TImgLink>(l.name, l.caption, 1, row++);
        // Copied by value because the handler outlives the local links array.
        auto click = l.click;
        l.slot->OnClick = [this, click](TObject* s) { (this->*click)(s); };
        if (click != &TFDlgBaseXML::BtnSortClick) l.slot->OnDblClick = l.slot->OnClick;
        // Hidden until a derived window offers them.
        l.slot->SetTag(-1);
        l.slot->SetVisible(false);
    }
    OnShow = [this](TObject* s) { FormShow(s); };
}

void TFDlgBaseXML::ShowSortLinks() {
    // They wait off their page's place (as every control of a page not shown does) until it opens.
    for (TImgLink* l : {BtnFirst, BtnMoveUp, BtnMoveDn, BtnLast, BtnSort}) l->SetTag(1);
    InternalLinks->DoControlOnPage();
}

void TFDlgBaseXML::FormShow(TObject* sender) {
    // The derived window's edits exist only once its own constructor has run.
    if (DbUsers && !DbUsers->rCanEdit()) MakeEditsReadOnly(this);
    if (TDataSet* ds = PrimarySet(); ds && ds->Active()) ds->First();
    TFDlgBaseDbPrint::FormShow(sender);
}

// The handlers below pass 0 for first, 1 for up, 2 for down and 3 for last.
void TFDlgBaseXML::Move(int direction) {
    if (AccessDenied() || !PrimarySet()) return;
    DatNeighbour().RecordMove(PrimarySet(), direction);
}

void TFDlgBaseXML::BtnFirstClick(TObject*) { Move(0); }
void TFDlgBaseXML::BtnMoveUpClick(TObject*) { Move(1); }
void TFDlgBaseXML::BtnMoveDnClick(TObject*) { Move(2); }
void TFDlgBaseXML::BtnLastClick(TObject*) { Move(3); }

void TFDlgBaseXML::BtnSortClick(TObject*) {
    TDataSet* ds = PrimarySet();
    if (AccessDenied() || !ds) return;
    // Bound controls stay quiet while the rows change order, and are enabled again once the first
    // record is current.
    ds->DisableControls();
    DatNeighbour().SortRecords(ds, SortFields());
    ds->First();
    ds->EnableControls();
}

void TFDlgBaseXML::DeleteRecord() {
    TDataSet* ds = PrimarySet();
    if (!ds) return;
    if (ds->RecordCount() == 1) {
        Warning("Please do not delete last item in the list.");
        return;
    }
    if (Ask("Delete selected record?")) DatNeighbour().DeleteRecord(ds);
}
