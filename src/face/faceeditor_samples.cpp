// The theme editor's sample panel: nineteen pages of themed controls, the sample popup menu with its
// information item, the totals grid over four sample rows, and what a click on each sample does.

#include "face/faceeditor.h"

#include "face/data_seam.h"
#include "face/face_theme.h"
#include "face/fcctrl_boxes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "face/fcmenu.h"
#include "face/fctabs.h"
#include "face/pops.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"

namespace {

// Builds the panel of themed samples and turns clicks on them into the choice of a face to edit.
// BuildPanel creates the paged container, has BuildPages fill it and BuildSampleMenu make the
// popup, and connects the page change last. Ordinary samples go through SampleClick, which asks
// FaceOfControl for the face, while links, menu buttons, menu items and the grid name their face
// themselves; both ways end in SelectFace. A sample's page is the Tag of its ancestor placed
// directly on Leafs, so the names here must stay in the order of the page numbers BuildPages uses.
const char* const kPageNames[TFFaceEditor::PageCount] = {
    "Form",       "Information Popup", "Message Boxes", "Menus",       "Edit Boxes", "Memo",        "List Box",
    "Combo Box",  "Buttons",           "Labels",        "Active Labels", "Info Boxes", "Grid",       "Calendar",
    "Group Box 1", "Group Box 2",      "Accordion",     "Portfolio",   "Tabs"};

// The position is also the offset from H_Hint and the hint style number, so the order must follow
// both enums.
const char* const kPopupLinks[] = {"Information Popup - Normal", "Information Popup - Error",
                                   "Information Popup - Trimmed value warning",
                                   "Information Popup - Information"};
// The position is the kind passed to ShowBox, so this order and its cases must change together.
const char* const kBoxLinks[] = {"Information", "Exclamation", "Access Denied",     "Error",
                                 "Application Error", "Stop", "Question", "Warning"};

// The sample rows: a text, a grouped text, minutes and an amount.
struct TSampleRow {
    const char* Text;
    const char* Row;
    int Minutes;
    double Amount;
};
// The rows add up to 355 minutes and 105.45. Just the first amount is negative, which makes it the
// one cell drawn in the emphasis colour.
const TSampleRow kSampleRows[] = {
    {"Sample", "Row 1", 60, -15.00}, {"Sample", "Row 2", 90, 20.00}, {"Sample", "Row 3", 120, 40.15},
    {"Sample", "Row 4", 85, 60.30}};

// The page area below the title label.
constexpr int kTop = 32;

// The totals grid of the samples: it tells where it was pressed, cells and titles included.
class TSampleGrid : public TfcSumDbGrid {
public:
    using TfcSumDbGrid::TfcSumDbGrid;
    std::function<void(int x, int y)> OnSamplePress;

protected:
    // The grid handles the press first, so focus and current cell are settled before the handler
    // chooses a face. x and y are in the grid's client coordinates.
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        TfcSumDbGrid::MouseDown(b, s, x, y);
        if (b == mbLeft && OnSamplePress) OnSamplePress(x, y);
    }
};

// The yes/no answer of AskYN is dropped, since the box is shown just for its looks.
void ShowBox(int kind, const AnsiString& text) {
    switch (kind) {
    case 0: Inform(text); break;
    case 1: Exclaim(text); break;
    case 2: AccessDenied(text); break;
    case 3: ErrorMsg(text); break;
    case 4: AplError(text); break;
    case 5: StopMsg(text); break;
    case 6: AskYN(text); break;
    default: Warning(text); break;
    }
}

} // namespace

// ------------------------------------------------------------------------------------------ the panel

template <class C>
C* TFFaceEditor::Put(C* control, int page, int l, int t, int w, int h, const AnsiString& caption) {
    // The parent must be Leafs itself and the tag the page number, because SamplePage looks for
    // exactly that pair. An empty caption leaves the control's own caption alone.
    control->SetParent(Leafs);
    control->SetBounds(l, t, w, h);
    if (!caption.empty()) control->SetCaption(caption);
    control->SetTag(page);
    return control;
}

// The help type serves as a flag here: htKeyword marks the page's main sample, and MainSample
// looks for it.
void TFFaceEditor::AddSample(TControl* control, bool main) {
    if (main) control->SetHelpType(htKeyword);
    fSamples.push_back(control);
}

// A null face is what the reader takes as the general colours.
TMouseEvent TFFaceEditor::GeneralPress() {
    return [this](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbLeft) SelectFace(nullptr, nullptr);
    };
}

// Pages 0 to 3 mark no main sample and give null, so callers must be ready for it.
TControl* TFFaceEditor::MainSample(int page) const {
    for (TControl* c : fSamples)
        if (SamplePage(c) == page && c->HelpType() == htKeyword) return c;
    return nullptr;
}

// Tags of nested controls are ignored on the way up: the label tagged 2 inside the accordion gives
// 16, the accordion's page, not 2. A control outside the panel gives -1.
int TFFaceEditor::SamplePage(const TControl* sample) const {
    // A boxed edit's page is its box's.
    for (const TControl* c = sample; c; c = c->Parent())
        if (c->Parent() == Leafs) return int(c->Tag());
    return -1;
}

void TFFaceEditor::BuildPanel() {
    Leafs = new TLeafs(this);
    Leafs->SetName("Leafs");
    Leafs->SetParent(this);
    Leafs->SetBounds(0, 0, ClientWidth(), 262);
    Leafs->SetAlign(alTop);
    TStringList names;
    for (const char* n : kPageNames)
        names.Add(n);
    Leafs->SetPageNames(names);
    Leafs->OnMouseDown = GeneralPress(); // an empty spot of a page
    LabTitle = new TfcTitle(this);
    LabTitle->SetName("LabTitle");
    LabTitle->SetParent(Leafs);
    LabTitle->SetBounds(4, 4, Leafs->Width() - 8, 24);
    // Page numbers start at 0, so -1 ties the title to no single page.
    LabTitle->SetTag(-1);
    BuildPages();
    BuildSampleMenu();
    // Connected after the pages and the menu are built, so PageChanged is not reached through this
    // handler while samples are still missing.
    Leafs->AfterPageChange = [this](TObject*, int, int page) { PageChanged(page); };
    // Comes last because the container can sort just those controls into pages that already exist
    // and carry their tag.
    Leafs->DoControlOnPage();
}

void TFFaceEditor::BuildPages() {
    // The stored handler copies the control pointer, since it is called long after BuildPages and
    // its locals are gone.
    auto hookPress = [this](TControl* c) {
        c->OnMouseDown = [this, c](TObject*, TMouseButton b, TShiftState, int, int) {
            if (b == mbLeft) SampleClick(c);
        };
    };
    auto hookClick = [this](TControl* c, std::function<void()> action) {
        c->OnClick = [action](TObject*) { action(); };
    };
    // Hooks the press and registers the control in one go. It replaces OnMouseDown, so samples
    // with a handler of their own call AddSample directly.
    auto sample = [&](TControl* c, bool main = false) {
        hookPress(c);
        AddSample(c, main);
    };
    const int w = Leafs->Width();

    // 0 Form: the form's background with a header bar and a footer.
    auto* back = Put(new TPanel(this), 0, 8, kTop, w - 16, 222);
    PanFormBack = back;
    back->SetName("PanFormBack");
    back->SetBevelOuter(bvNone);
    back->SetColor(THEME->cFormBk);
    back->SetCaption("Form Background");
    auto* head = new THead(this);
    // The header sits on the panel instead of on Leafs, so its page number comes from the panel's
    // tag.
    head->SetParent(back);
    head->SetBounds(0, 0, back->Width(), 32);
    head->SetCaption("Header Bar");
    sample(head);
    // The panel is painted with the theme's cFormBk, a general colour, so pressing it selects the
    // general colours and it is not registered as a sample.
    back->OnMouseDown = GeneralPress();
    auto* foot = new TFoot(this);
    foot->SetParent(back);
    foot->SetBounds(0, back->Height() - 28, back->Width(), 28);
    sample(foot);

    // 1 Information popups and 2 message boxes: links.
    for (int i = 0; i < 4; ++i) {
        auto* link = Put(new TfcLink(this), 1, 24, kTop + 14 + 30 * i, w - 48, 20, kPopupLinks[i]);
        link->SetHelpContext(i);
        hookClick(link, [this, link, i] {
            // Link 1, the error popup, takes face H_Hint + 1 and hint style 1. The face is read at
            // the click, so the popup uses its current show time.
            auto* face = static_cast<THintFace*>(THEME->GetFace(TFaceID(H_Hint + i)));
            SelectFace(link, face);
            // The hint window or the face may be null; the face is still selected then, but no
            // popup appears.
            if (HW && face) HW->ShowHint(link->Caption(), TfcHintStyle(i), face->ShowTime, false, false);
        });
        AddSample(link);
    }
    for (int i = 0; i < 8; ++i) {
        // Two columns of four links: link 5 falls in column 1, row 1, at left 24 + 170 = 194 and
        // top 32 + 14 + 30 = 76.
        auto* link = Put(new TfcLink(this), 2, 24 + 170 * (i / 4), kTop + 14 + 30 * (i % 4), 150, 20, kBoxLinks[i]);
        hookClick(link, [this, link, i] {
            // The eight boxes share one face, so whichever link is clicked, the same properties
            // are edited.
            SelectFace(link, THEME->MessageBox);
            ShowBox(i, link->Caption());
        });
        AddSample(link);
    }

    // 3 Menus: the sample popup and the two menu bitmaps.
    BtnMenuRadio = Put(new TfcButton(this), 3, 24, kTop + 20, 97, 33, "Menu radio bitmap");
    BtnMenuCheck = Put(new TfcButton(this), 3, 24, kTop + 70, 97, 33, "Menu check bitmap");
    BtnMenuItems = Put(new TfcButton(this), 3, 24, kTop + 120, 97, 33, "Menu Items");
    hookClick(BtnMenuRadio, [this] { MenuBitmapClick(BtnMenuRadio, true); });
    hookClick(BtnMenuCheck, [this] { MenuBitmapClick(BtnMenuCheck, false); });
    hookClick(BtnMenuItems, [this] {
        SelectFace(BtnMenuItems, THEME->MenuItem);
        DropSampleMenu();
    });
    // These buttons stand for parts of the menu, so they get no press hook, which would select a
    // face by the button control itself.
    for (TfcButton* b : {BtnMenuRadio, BtnMenuCheck, BtnMenuItems}) {
        b->aCaption()->SetMultiLine(true);
        AddSample(b);
    }

    // 4 Edit boxes: with knobs, empty (in the second scheme) and disabled.
    const TKnopkaKind knobs[] = {knopEllipsis, knopRolNumber, knopRolDate};
    // Entries pair with the knob kinds above by index: the number knob gets "125" and the date
    // knob today's date.
    const AnsiString texts[] = {"Edit box with ellipsis knob", "125", DateToStr(Date())};
    for (int i = 0; i < 3; ++i) {
        auto* e = Put(new TfcEditEllipsis(this), 4, 24, kTop + 14 + 34 * i, w - 48, 22);
        e->SetKnopkaKind(knobs[i]);
        e->SetText(texts[i]);
        sample(e, i == 0);
    }
    auto* empty = Put(new TfcEdit(this), 4, 24, kTop + 116, w - 48, 22);
    empty->SetVersionFace(Face2);
    // No text is set on this box, so that the label for the empty state has a reason to show.
    empty->SetEmptyTextLabel("Empty edit box, colour scheme 2");
    sample(empty);
    auto* disabled = Put(new TfcEditEllipsis(this), 4, 24, kTop + 150, w - 48, 22);
    disabled->SetKnopkaKind(knopEllipsis);
    disabled->SetText("Disabled edit box");
    disabled->SetEnabled(false);
    sample(disabled);

    // 5 Memo: one in each scheme.
    for (int i = 0; i < 2; ++i) {
        // Two equal columns with 8 pixel margins and gap: for w = 376 each memo is 176 wide, at
        // lefts 8 and 192.
        auto* memo = Put(new TfcMemo(this), 5, 8 + (w - 8) / 2 * i, kTop + 4, (w - 24) / 2, 214);
        memo->SetVersionFace(i ? Face2 : Face1);
        memo->Lines()->SetText(AnsiString("Memo, colour scheme ") + (i ? "2" : "1") +
                               "\r\nSecond line of the memo\r\nThird line");
        sample(memo, i == 0);
    }

    // 6 List box.
    auto* list = Put(new TfcListBox(this), 6, 24, kTop + 4, w - 48, 210);
    for (const char* s : {"First item", "Second item", "Third item", "Fourth item", "Fifth item"})
        list->Items()->Add(s);
    list->SetItemIndex(1);
    sample(list, true);

    // 7 Combo box: a string combo and a pick list.
    auto* combo = Put(new TfcDbStringCombo(this), 7, 24, kTop + 14, 200, 22);
    combo->SetKnopkaKind(knopPickString);
    combo->PkStrsItems()->SetText("First item\nSecond item\nThird item");
    combo->SetText("Second item");
    sample(combo);
    auto* pick = Put(new TfcListBox(this), 7, 24, kTop + 48, 200, 150);
    pick->SetVersionFace(Face2);
    for (const char* s : {"First item", "Second item", "Third item", "Fourth item"})
        pick->Items()->Add(s);
    pick->SetItemIndex(0);
    // The list is the main sample here although the combo was added first; MainSample goes by the
    // flag, not by the position on the page.
    sample(pick, true);

    // 8 Buttons: radio buttons, a check box, push buttons and tool buttons.
    for (int i = 0; i < 3; ++i) {
        auto* r = Put(new TfcRadio(this), 8, 24, kTop + 10 + 26 * i, 140, 20, "Radio button " + IntToStr(i + 1));
        // The three buttons share group 1 and take the indexes 0 to 2 in it.
        r->SetRadioGroup(1);
        r->WRadioIndex(i);
        if (i == 0) r->SetRadioIndex(0);
        sample(r);
    }
    auto* check = Put(new TfcCheck(this), 8, 24, kTop + 92, 140, 20, "Check box");
    check->SetSelected(true);
    sample(check);
    for (int i = 0; i < 2; ++i) {
        auto* b = Put(new TfcButton(this), 8, 200, kTop + 10 + 44 * i, 97, 33, i ? "Cancel" : "OK");
        // "OK" becomes the main sample of the page, even though the radio buttons and the check
        // box are registered before it.
        sample(b, i == 0);
    }
    TBitmap strip;
    strip.LoadFromResourceName("LT_Btn");
    for (int i = 0; i < 2; ++i) {
        auto* t = Put(new TfcToolBtn(this), 8, 200 + 40 * i, kTop + 110, 0, 0);
        t->aGlyph()->SetPicture(&strip);
        t->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
        t->aGlyph()->SetMarginLeft(4);
        t->aGlyph()->SetMarginTop(4);
        t->aGlyph()->SetMarginRight(4);
        t->aGlyph()->SetMarginBottom(4);
        t->SetVersionFace(i ? Face2 : Face1);
        sample(t);
    }

    // 9 Labels: plain, links, framed, disabled, titles and a static edit.
    for (int i = 0; i < 2; ++i) {
        const TVersionFace vf = i ? Face2 : Face1;
        const AnsiString scheme = i ? " 2" : " 1";
        auto* l = Put(new TfcLabel(this), 9, 16, kTop + 6 + 24 * i, 160, 20, "Label, scheme" + scheme);
        l->SetVersionFace(vf);
        sample(l, i == 0);
        auto* k = Put(new TfcLink(this), 9, 16, kTop + 54 + 24 * i, 160, 20, "Link, scheme" + scheme);
        k->SetVersionFace(vf);
        sample(k);
        auto* f = Put(new TfcLabelFrame(this), 9, 190, kTop + 6 + 30 * i, 170, 24, "Framed label" + scheme);
        f->SetVersionFace(vf);
        sample(f);
        auto* t = Put(new TfcTitle(this), 9, 190, kTop + 72 + 30 * i, 170, 24, "Title" + scheme);
        t->SetVersionFace(vf);
        sample(t);
    }
    auto* off = Put(new TfcLabel(this), 9, 16, kTop + 102, 160, 20, "Disabled label");
    off->SetEnabled(false);
    sample(off);
    auto* still = Put(new TfcEdit(this), 9, 16, kTop + 140, 344, 22);
    still->SetCaret(cStatic);
    still->SetText("Static edit box");
    // A press here selects the general colours, not an edit box face. Passing the box to sample
    // would overwrite this handler.
    still->OnMouseDown = GeneralPress();
    AddSample(still);

    // 10 Active labels of both schemes, one of each selected.
    for (int i = 0; i < 4; ++i) {
        // i / 2 picks the scheme and column, i % 2 the row and the selected state: i = 3 is
        // "Selected label 2" at left 192 in the second row.
        auto* a = Put(new TActiveLabel(this), 10, 16 + 176 * (i / 2), kTop + 14 + 40 * (i % 2), 164, 28,
                      AnsiString(i % 2 ? "Selected label " : "Active label ") + (i / 2 ? "2" : "1"));
        a->SetVersionFace(i / 2 ? Face2 : Face1);
        if (i % 2) a->SetSelected(true);
        sample(a, i == 0);
    }

    // 11 Help boxes and info boxes of both schemes.
    const int half = (w - 24) / 2;
    for (int i = 0; i < 2; ++i) {
        const TVersionFace vf = i ? Face2 : Face1;
        auto* h = Put(new TfcHelp(this), 11, 8 + (half + 8) * i, kTop + 4, half, 52,
                      AnsiString("Help box, colour|scheme ") + (i ? "2" : "1"));
        h->aCaption()->SetMultiLine(true);
        h->SetVersionFace(vf);
        sample(h, i == 0);
        auto* p = Put(new TfcParagraph(this), 11, 8 + (half + 8) * i, kTop + 66, half, 150);
        p->SetVersionFace(vf);
        TStringList lines;
        lines.Add(AnsiString("Info box, colour scheme ") + (i ? "2" : "1") + ".");
        lines.Add("A paragraph of text that wraps over the lines of the box.");
        p->SetLines(lines);
        sample(p);
    }

    // 12 Grid.
    BuildSampleGrid(12);

    // 13 Calendar.
    auto* cal = Put(new TCalendar(this), 13, 80, kTop + 10, 200, 160);
    cal->SetAutoSize(true);
    cal->SetDate(Date());
    sample(cal, true);

    // 14 Group box.
    auto* group = Put(new TfcGroupBox(this), 14, 24, kTop + 10, w - 48, 190, "Group Box");
    sample(group, true);

    // 15 Two containers with titles.
    for (int i = 0; i < 2; ++i) {
        auto* box = Put(new TContainer(this), 15, 8 + (half + 8) * i, kTop + 4, half, 200);
        box->SetVersionFace(i ? Face2 : Face1);
        sample(box, i == 0);
        auto* t = new TfcTitle(this);
        // The title's parent is the container, so SamplePage climbs through it to reach page 15.
        t->SetParent(box);
        t->SetBounds(8, 8, half - 16, 24);
        t->SetCaption(AnsiString("Container ") + (i ? "2" : "1"));
        t->SetVersionFace(i ? Face2 : Face1);
        sample(t);
    }

    // 16 Accordion and 17 portfolio, each of three pages.
    TStringList leaves;
    for (const char* n : {"First page", "Second page", "Third page"})
        leaves.Add(n);
    // Here the tag is a page of the inner container, 0 to 2. The container needs its page names
    // beforehand, and the loop must match the three names in leaves. DoControlOnPage follows once
    // the labels exist.
    auto pageLabels = [&](TLeafs* owner, int x, int y) {
        for (int page = 0; page < 3; ++page) {
            auto* l = new TfcLabel(this);
            l->SetParent(owner);
            l->SetBounds(x, y, 160, 20);
            l->SetCaption(AnsiString("Controls of page ") + IntToStr(page + 1));
            l->SetTag(page);
            sample(l);
        }
        owner->DoControlOnPage();
    };
    auto* accordion = Put(new TLeafMenu(this), 16, 8, kTop + 2, w - 16, 222);
    accordion->SetAnimationDelay(0);
    accordion->SetPageNames(leaves);
    sample(accordion, true);
    pageLabels(accordion, 16, 100);
    auto* folio = Put(new TFolio(this), 17, 8, kTop + 2, w - 16, 222);
    folio->SetPageNames(leaves);
    sample(folio, true);
    pageLabels(folio, 130, 40);

    // 18 Tabs over a paged container.
    auto* tabs = Put(new TLeadTabs(this), 18, 8, kTop + 8, w - 16, 30);
    auto* pages = Put(new TLeafs(this), 18, 8, kTop + 38, w - 16, 180);
    pages->SetPageNames(leaves);
    pages->SetAllowPagesPopup(false);
    tabs->SetTabList(leaves);
    tabs->SetLeafs(pages);
    // The tab is chosen after the list and the paged container are attached, so the choice has
    // both to act on.
    tabs->SetTabIndex(0);
    sample(tabs, true);
    sample(pages);
    pageLabels(pages, 16, 20);
}

void TFFaceEditor::BuildSampleGrid(int page) {
    // The dataset and the two summing fields come from this factory, so the code here works with
    // them through their general interfaces and need not name their classes.
    TFaceDataNeighbour& data = FaceDataNeighbour();
    SampleData = data.NewSumClientDataSet(this);
    SampleData->SetName("SampleData");
    auto add = [this](TField* f, const char* name, const char* label, int size) {
        f->SetFieldName(name);
        f->SetDisplayLabel(label);
        // Size 0 is passed for the duration and amount fields and leaves their size as it is.
        if (size) f->SetSize(size);
        f->SetDataSet(SampleData);
        return f;
    };
    add(new TStringField(SampleData), "Text", "Text", 10)->SetDisplayWidth(8);
    add(new TStringField(SampleData), "Row", "Row", 10)->SetDisplayWidth(8);
    add(data.NewSumHMTimeField(SampleData), "Duration", "Duration", 0)->SetDisplayWidth(7);
    TField* money = add(data.NewSumMoneyField(SampleData), "Amount", "Amount", 0);
    money->SetDisplayWidth(8);
    // The fields must be attached before this call, because the dataset takes its structure from
    // them; rows can be appended only afterwards.
    SampleData->CreateDataSet();
    for (const TSampleRow& r : kSampleRows) {
        SampleData->Append();
        SampleData->FieldByName("Text")->SetAsString(r.Text);
        SampleData->FieldByName("Row")->SetAsString(r.Row);
        SampleData->FieldByName("Duration")->SetAsInteger(r.Minutes);
        money->SetAsFloat(r.Amount);
        SampleData->Post();
    }
    SampleData->First();
    SampleSource = new TDataSource(this);
    SampleSource->SetDataSet(SampleData);

    auto* grid = Put(new TSampleGrid(this), page, 8, kTop + 4, Leafs->Width() - 16, 214);
    SampleGrid = grid;
    grid->SetName("SampleGrid");
    grid->SetDataSource(SampleSource);
    // Clearing and adding the columns inside one layout block lets the grid rearrange itself once
    // instead of after each column.
    grid->BeginLayout();
    grid->Columns()->Clear();
    for (const char* f : {"Text", "Row", "Duration", "Amount"})
        grid->Columns()->Add()->SetFieldName(f);
    grid->EndLayout();
    // Just Text and Row get a group title; the press handler below recognises them by their
    // StartColumn.
    for (int i = 0; i < 2; ++i)
        (*grid->Columns())[i]->Title()->SetGroupTitle("Columns Group", 0);
    grid->WTitleHeight(40);
    grid->WSumBarStatus("Totals:");
    // Negative amounts in the emphasis colour, paler while the grid has no focus.
    grid->OnCellColors = [grid](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool title, bool&) {
        TField* f = column->GetField();
        // Titles and highlighted cells keep the colours the grid gave them, and a column may have
        // no field. With the sample rows, the -15.00 of "Row 1" is the one amount that passes.
        if (title || highlighted || !f || f->FieldName() != "Amount" || f->AsFloat() >= 0) return;
        // The colours are fetched from THEME at each painting, so an edited colour shows with the
        // next repaint.
        canvas->Font()->SetColor(grid->Focused() ? THEME->GridColumn->RedTx : THEME->GridColumn->NotFocusedRedTx);
    };
    grid->OnSamplePress = [this, grid](int x, int y) {
        // The whole grid's face is the fallback for presses that hit no data column, such as the
        // indicator or the space beside the cells.
        TFaceBase* face = THEME->Grid;
        // The totals bar lies below the client rectangle, so this test must come before looking
        // for a cell.
        if (y >= grid->ClientRect().Bottom) {
            face = THEME->GridSummary;
        } else {
            const TGridCoord cell = grid->MouseCoord(x, y);
            // Cells left of the indicator offset belong to no data column; -1 makes both tests
            // below fail for them.
            const int column = cell.X >= grid->IndicatorOffset() ? grid->RawToDataColumn(cell.X) : -1;
            if (cell.Y >= 0 && cell.Y < grid->TitleOffset() && column >= 0) {
                const TRect title = grid->CellRect(cell.X, cell.Y);
                const bool grouped = (*grid->Columns())[column]->Title()->GroupTitle()->StartColumn >= 0;
                // The title cell is split at half its height: in a cell 40 high, a press in the
                // upper 20 pixels of a grouped column picks the group face, one below it the plain
                // title face. Columns without a group give the title face over the full height.
                face = grouped && y < title.Top + title.Height() / 2 ? static_cast<TFaceBase*>(THEME->GridGroup)
                                                                     : THEME->GridTitle;
            } else if (cell.Y >= grid->TitleOffset() && column >= 0) {
                face = THEME->GridColumn;
            }
        }
        SelectFace(grid, face);
    };
    // Registered without the press hook, as SampleClick knows just the control and could not tell
    // title, cell and totals apart.
    AddSample(grid, true);
}

// ----------------------------------------------------------------------------------- the sample menu

void TFFaceEditor::BuildSampleMenu() {
    PopupSample = new TPopupMenu(this);
    PopupSample->SetName("PopupSample");
    // Without owner drawing the menu would not call the measure and draw handlers of the
    // information item.
    PopupSample->SetOwnerDraw(true);
    TMenuItem* root = PopupSample->Items();
    Info1 = new TMenuItem(PopupSample);
    Info1->SetName("Info1");
    Info1->SetCaption("Info");
    Info1->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { InfoMeasure(s, c, w, h); };
    Info1->OnAdvancedDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, unsigned st) { InfoDraw(s, c, r, st); };
    // A menu item is no control on the panel, so the face is selected with a null sample.
    Info1->OnClick = [this](TObject*) { SelectFace(nullptr, THEME->MenuInfo); };
    root->Add(Info1);
    auto add = [&](const char* caption, bool checked, bool radio) {
        auto* item = new TfcMenuItem(PopupSample);
        item->SetCaption(caption);
        item->SetChecked(checked);
        item->SetRadioItem(radio);
        // The shared group index makes the radio items exclude one another; the check items stay
        // outside the group, so both can be checked.
        if (radio) item->SetGroupIndex(1);
        root->Add(item);
        return item;
    };
    add("Item 1", false, false)->OnClick = [this](TObject*) { SelectFace(nullptr, THEME->MenuItem); };
    add("Item 2", false, false)->OnClick = [this](TObject*) { SelectFace(nullptr, THEME->MenuItem); };
    // A caption of "-" makes the item a separator, here one that carries a title text.
    add("-", false, false)->SetCaptionTitle("Menu Title");
    for (const char* c : {"Item 3", "Item 4"})
        add(c, true, false)->OnClick = [this](TObject*) { MenuBitmapClick(nullptr, false); };
    add("-", false, false);
    add("Item 3", true, true)->OnClick = [this](TObject*) { MenuBitmapClick(nullptr, true); };
    add("Item 4", false, true)->OnClick = [this](TObject*) { MenuBitmapClick(nullptr, true); };
    // Replaces the short caption given at creation. InfoMeasure and InfoDraw read the caption when
    // they are called, so the item's size follows this longer text.
    Info1->SetCaption("Information Menu Item\rLine2\rLine3\rLine4\r");
}

void TFFaceEditor::InfoMeasure(TObject*, TCanvas* canvas, int& width, int& height) {
    // The font must be set before measuring and be the one InfoDraw uses, or the text would not
    // fit the space reserved for it.
    canvas->Font()->Assign(*THEME->MenuInfo->Font());
    TRect r{0, 0, 0, 0};
    CalcTabula(*canvas, r, Info1->Caption(), 2);
    // Eight pixels allow a margin of 4 on both sides: a text of 120 by 60 gives an item of 128 by
    // 68, and InfoDraw insets its rectangle by the same 4.
    width = r.Right + 8;
    height = r.Bottom + 8;
}

void TFFaceEditor::InfoDraw(TObject*, TCanvas* canvas, const TRect& rect, unsigned state) {
    const TFaceMenuInfo* face = THEME->MenuInfo;
    const bool selected = state & odMenuSelected;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(selected ? face->SelectedBk : face->Background);
    canvas->FillRect(rect);
    // FrameRect draws with the brush, so the frame colour has to replace the fill colour between
    // the two calls.
    canvas->Brush()->SetColor(face->FrameColor);
    canvas->FrameRect(rect);
    canvas->Font()->Assign(*face->Font());
    // Must follow the font assignment, which brings the normal text colour with it.
    if (selected) canvas->Font()->SetColor(face->SelectedTx);
    // A clear brush keeps the text from painting its own background over the fill; the solid style
    // is put back afterwards for whoever uses the canvas next.
    canvas->Brush()->SetStyle(bsClear);
    DrawTabula(*canvas, TRect{rect.Left + 4, rect.Top + 4, rect.Right - 4, rect.Bottom - 4}, Info1->Caption(), 2);
    canvas->Brush()->SetStyle(bsSolid);
}

void TFFaceEditor::DropSampleMenu() {
    // The popup is placed by the button, so nothing is dropped while the button has no parent.
    if (BtnMenuItems->Parent()) Popup(PopupSample, BtnMenuItems);
}

// The sample is null when the call comes from an item of the popup menu. The two bitmaps are
// members of THEME, not of the menu item's face, so the chosen one is passed on separately.
void TFFaceEditor::MenuBitmapClick(TControl* sample, bool radio) {
    SelectFace(sample, THEME->MenuItem);
    ShowKnopku(radio ? THEME->bkmRadio : THEME->bkmCheck);
}

// ---------------------------------------------------------------------------------------- the clicks

void TFFaceEditor::SampleClick(TControl* sample) {
    // The control alone decides the face here, which suits samples that show a single face over
    // their whole area.
    SelectFace(sample, FaceOfControl(sample));
}
