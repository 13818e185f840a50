// The title-bar container and the portfolio.

#include "face/fcctrl_folio.h"

#include "face/face_theme.h"
#include "foundation/fn_forms.h"
#include "platform/rtl/sysutils.h"

namespace {
// Copies the margins and alignments of a layout into a caption.
void TakeAlign(TaCaption& caption, const TaAlign& align) {
    caption.SetMarginLeft(align.MarginLeft());
    caption.SetMarginTop(align.MarginTop());
    caption.SetMarginRight(align.MarginRight());
    caption.SetMarginBottom(align.MarginBottom());
    caption.SetAlignHorz(align.AlignHorz());
    caption.SetAlignVert(align.AlignVert());
}

constexpr int AllLabels = 2147483647; // one radio group for every label of a portfolio
} // namespace

// ------------------------------------------------------------------------------------------ TLeafMenu

TLeafMenu::TLeafMenu(TComponent* owner)
    : TLabVersionControl(owner), fTitleAlign(std::make_unique<TaAlign>(this, [this] { UpdateCaption(); })) {
    SetBkgrdColor();
}

TLeafMenu::~TLeafMenu() {
    // The bars are freed here, while fTitles and the page names still exist, and not left to the
    // base destructors.
    Destroying();
    ClearTitles();
}

TFaceSet* TLeafMenu::GetFace() const {
    return THEME ? THEME->Accordion : nullptr;
}

void TLeafMenu::SetTitleHeight(int v) {
    v = std::max(0, v);
    // An unchanged height returns early, because UpdatePages frees and rebuilds all bars. A height
    // of 0 leaves no bars.
    if (v == fTitleHeight) return;
    fTitleHeight = v;
    UpdatePages();
}

void TLeafMenu::SetTitleMarginTop(int v) {
    v = std::max(0, v);
    if (v == fTitleMarginTop) return;
    fTitleMarginTop = v;
    UpdatePages();
}

void TLeafMenu::SetTitleMarginBtm(int v) {
    v = std::max(0, v);
    if (v == fTitleMarginBtm) return;
    fTitleMarginBtm = v;
    UpdatePages();
}

// The list is emptied by the swap before anything is freed, so code that runs during the deletes
// finds no dead bars in it. Each button goes before its bar: the bar owns the button, and freeing
// the bar first would leave no valid button to ask for.
void TLeafMenu::ClearTitles() {
    std::vector<TLeafTitle*> titles;
    titles.swap(fTitles);
    for (TLeafTitle* t : titles) {
        delete t->Button();
        delete t;
    }
}

// An index outside the list gives the nearest bar, so null comes back only when there are no bars.
TLeafTitle* TLeafMenu::GetTitleBar(int index) const {
    if (fTitles.empty()) return nullptr;
    return fTitles[size_t(std::clamp(index, 0, int(fTitles.size()) - 1))];
}

// The distance that centres a button in its bar, used for the top and right margins alike: a bar
// of 24 and a button of 16 give 12 - 8 = 4.
int TLeafMenu::BtnOffset() const {
    return fTitleHeight / 2 - fButtonHeight / 2;
}

// Frees all bars and builds them again from the page names, then lets SetTitlesPos put them in
// place. Pointers to bars or buttons taken before the call are no longer valid.
void TLeafMenu::UpdatePages() {
    ClearTitles();
    const int n = fPageNames->Count();
    if (fTitleHeight > 0) {
        TBitmap strip;
        strip.LoadFromResourceName("LT_Btn");
        // Read before the loop, because BtnOffset needs the button height for each button placed
        // below.
        fButtonHeight = strip.Height();
        for (int i = 0; i < n; ++i) {
            auto* bar = new TLeafTitle(this, i);
            bar->SetParent(this);
            // With Tag -1 the bar belongs to every page, so DoControlOnPage neither moves nor
            // hides it.
            bar->SetTag(-1);
            // A first position only; the call to SetTitlesPos at the end sets the final one.
            bar->SetBounds(0, fTitleHeight * i, Width(), fTitleHeight);
            bar->SetVersionFace(fLabVersion);
            bar->SetCaption((*fPageNames)[i]);
            TakeAlign(*bar->aCaption(), *fTitleAlign);
            bar->aCaption()->SetPressable(false);
            bar->aCaption()->SetShowAccelChar(false);
            bar->SetCursor(crHandPoint);
            bar->OnClick = [this](TObject* sender) { BtnClick(sender); };
            // A single page has nothing to switch to, so its bar gets no button, and BtnClick then
            // uses the bar's own page number.
            if (n > 1) {
                auto* button = new TfcToolBtn(bar);
                button->SetParent(this);
                button->SetTag(-1);
                button->SetCaption("");
                button->SetCursor(crHandPoint);
                // BtnClick reads this index back as the page the button stands for.
                button->WRadioIndex(i);
                button->aFrame()->SetNoBkground(true);
                button->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
                button->aGlyph()->SetPicture(&strip);
                button->SetBounds(Width() - button->Width() - BtnOffset(), bar->Top() + BtnOffset(), 0, 0);
                button->OnClick = [this](TObject* sender) { BtnClick(sender); };
                bar->SetButton(button);
            }
            fTitles.push_back(bar);
        }
    }
    // Fewer names than before can leave the number past the end; it then falls back to the first
    // page.
    if (fPageNumber >= n) fPageNumber = 0;
    SetTitlesPos(fPageNumber);
}

// Bars up to the open page stack from the top, the later ones from the bottom, and the page shows
// between. With 4 names, height 300, bars of 20, no margins and page 1, the bars lie at 0, 20, 260
// and 280, leaving 40 to 260 for the page.
void TLeafMenu::SetTitlesPos(int page) {
    const int n = fPageNames->Count();
    for (int i = 0; i < int(fTitles.size()); ++i) {
        TLeafTitle* bar = fTitles[size_t(i)];
        if (i <= page) {
            bar->SetBounds(0, fTitleMarginTop + fTitleHeight * i, Width(), fTitleHeight);
        } else {
            const int bottom = Height() - (n - i - 1) * fTitleHeight - fTitleMarginBtm;
            bar->SetBounds(0, bottom - fTitleHeight, Width(), fTitleHeight);
        }
        if (TfcToolBtn* b = bar->Button())
            b->SetBounds(Width() - b->Width() - BtnOffset(), bar->Top() + BtnOffset(), 0, 0);
    }
}

// Flashes the bar of the new page by showing it in the other colour scheme for the delay. Repaint
// draws at once, where Invalidate would only ask for a later paint and the flash could be missed.
void TLeafMenu::AnimateTitle(int page) {
    if (!Showing() || fPageNames->Count() < 2 || fTitleHeight < 1 || fAnimationDelay < 1) return;
    TLeafTitle* bar = GetTitleBar(page);
    if (!bar) return;
    const TVersionFace scheme = bar->VersionFace();
    bar->SetVersionFace(scheme == Face1 ? Face2 : Face1);
    bar->Repaint();
    Delay(DWord(fAnimationDelay));
    bar->SetVersionFace(scheme);
    bar->Repaint();
}

void TLeafMenu::UpdateCaption() {
    for (TLeafTitle* bar : fTitles)
        TakeAlign(*bar->aCaption(), *fTitleAlign);
    Invalidate();
}

void TLeafMenu::BtnClick(TObject* sender) {
    if (!Enabled()) return;
    // Stays -1 for a sender that is neither a button nor a bar, and the click is then ignored.
    int page = -1;
    if (auto* b = dynamic_cast<TfcToolBtn*>(sender)) page = b->RadioIndex();
    // A bar of a single page has no button: the bar stands for its own page.
    if (auto* bar = dynamic_cast<TLeafTitle*>(sender)) page = bar->Button() ? bar->Button()->RadioIndex() : bar->Page();
    if (page < 0) return;
    // A click on the open page's bar opens the next page, and after the last comes the first: with
    // 3 pages and page 2 open, a click on it gives 3, which becomes 0. With one page the target is
    // the page already open, and MovePages returns at once.
    int target = page == fPageNumber ? page + 1 : page;
    if (target >= fPageNames->Count()) target = 0;
    MovePages(target);
    SelectLab();
}

void TLeafMenu::SetPageNames(const TStrings& names) {
    auto keep = fPageNames->OnChange;
    // The handler is off while the names are replaced, because it would write new names onto bars
    // that UpdatePages is about to free.
    fPageNames->OnChange = nullptr;
    fPageNames->Assign(&names);
    UpdatePages();
    fPageNames->OnChange = keep;
}

// Only captions are refreshed, for as many bars as have a name. Names added or removed directly in
// the list do not add or remove bars; that takes UpdatePages.
void TLeafMenu::PageNamesOnChange(TObject*) {
    for (int i = 0; i < int(fTitles.size()) && i < fPageNames->Count(); ++i)
        fTitles[size_t(i)]->SetCaption((*fPageNames)[i]);
}

void TLeafMenu::WLabVersion(TVersionFace v) {
    // The scheme is handed to the bars when they are built, so a change rebuilds them and an equal
    // value can return early.
    if (v == fLabVersion) return;
    fLabVersion = v;
    UpdatePages();
}

void TLeafMenu::DoAfterPageChange(int oldPage, int newPage) {
    // The bars are in their new places before the flash and before the program's AfterPageChange
    // handler runs.
    SetTitlesPos(newPage);
    AnimateTitle(newPage);
    TLabVersionControl::DoAfterPageChange(oldPage, newPage);
}

void TLeafMenu::Loaded() {
    TLabVersionControl::Loaded();
    // Comes after the base, which may read another scheme, and builds the bars from the names
    // loaded with the form.
    UpdatePages();
    UpdateCaption();
}

void TLeafMenu::Resize() {
    TLabVersionControl::Resize();
    // Bars after the open page hang from the bottom edge and all bars span the width, so each new
    // size moves them.
    SetTitlesPos(fPageNumber);
}

// --------------------------------------------------------------------------------------------- TFolio

TFolio::TFolio(TComponent* owner)
    : TLabVersionControl(owner), fLabAlign(std::make_unique<TaAlign>(this, [this] { SetLabsAttr(); })),
      fLabFrame(std::make_unique<TaFrame>(this)) {
    // This frame is a pattern for the labels: SetLabsAttr copies its sides, corners and background
    // setting to each of them.
    fLabFrame->OnChange = [this](TObject*) { SetLabsAttr(); };
    SetBkgrdColor();
}

TFolio::~TFolio() {
    Destroying();
    ClearLabels();
}

TFaceSet* TFolio::GetFace() const {
    return THEME ? THEME->Portfolio : nullptr;
}

// A negative size takes the face's own, and 0 leaves the band out; Paint makes the choice. The
// offset treats negative values the same way.
void TFolio::SetBackdropSize(int v) {
    fBackdropSize = v;
    Invalidate();
}

void TFolio::SetBackdropOffset(int v) {
    fBackdropOffset = v;
    Invalidate();
}

void TFolio::SetLabPosition(TTabPosition v) {
    fLabPosition = v;
    SetLabsAttr();
    Invalidate();
}

void TFolio::SetLabGab(int v) {
    fLabGab = std::max(0, v);
    SetLabsAttr();
}

void TFolio::SetLabOffsetHorz(int v) {
    fLabOffsetHorz = std::max(0, v);
    SetLabsAttr();
}

void TFolio::SetLabOffsetVert(int v) {
    fLabOffsetVert = std::max(0, v);
    SetLabsAttr();
}

void TFolio::SetLabHeight(int v) {
    fLabHeight = std::max(24, v);
    SetLabsAttr();
}

void TFolio::SetLabWidth(int v) {
    fLabWidth = std::max(40, v);
    SetLabsAttr();
}

void TFolio::ClearLabels() {
    std::vector<TFolioLabel*> labels;
    // As with the title bars, the list is empty before the first label is freed.
    labels.swap(fLabels);
    for (TFolioLabel* l : labels)
        delete l;
}

TFolioLabel* TFolio::GetLab(int index) const {
    if (fLabels.empty()) return nullptr;
    return fLabels[size_t(std::clamp(index, 0, int(fLabels.size()) - 1))];
}

// Without labels the answer is an empty rectangle; otherwise the index is clamped by GetLab.
TRect TFolio::GetLabRect(int index) const {
    const TFolioLabel* l = GetLab(index);
    return l ? l->BoundsRect() : TRect{};
}

// Rebuilds the labels from the page names. A name may end in "=n" to trade places with page n:
// with "Main", "Print=2", "Extra", controls with Tag 2 get Tag 1 and those with Tag 1 get Tag 2.
// The suffix is cut from the stored name, so a later rebuild does not swap them back.
void TFolio::UpdatePages() {
    ClearLabels();
    int renumberFrom = -1, renumberTo = -1;
    auto keep = fPageNames->OnChange;
    // SetStrings below changes the list inside the loop, and the handler must not run for each cut
    // name.
    fPageNames->OnChange = nullptr;
    for (int i = 0; i < fPageNames->Count(); ++i) {
        AnsiString name = (*fPageNames)[i];
        const size_t eq = name.find('=');
        if (eq != AnsiString::npos) {
            // Text that is not a number gives -2, which the test for 0 or more turns away; the
            // suffix is cut all the same.
            const int from = StrToIntDef(Trim(name.substr(eq + 1)), -2);
            name = name.substr(0, eq);
            // Only the first valid suffix counts; later ones are cut without effect.
            if (from >= 0 && renumberFrom < 0) {
                renumberFrom = from;
                renumberTo = i;
            }
            fPageNames->SetStrings(i, name);
        }
        auto* label = new TFolioLabel(this);
        label->SetParent(this);
        label->SetVersionFace(fLabVersion);
        // Keeps the label on every page and out of the Tag swap below, whose two numbers are never
        // negative.
        label->SetTag(-1);
        label->SetRadioGroup(AllLabels);
        label->WRadioIndex(i);
        label->OnClick = [this](TObject* sender) { LabsClick(sender); };
        label->aCaption()->SetPressable(false);
        label->aCaption()->SetMultiLine(true);
        label->aCaption()->SetShowAccelChar(false);
        label->SetCaption(name);
        fLabels.push_back(label);
    }
    fPageNames->OnChange = keep;
    if (fPageNumber >= fPageNames->Count()) fPageNumber = 0;
    // "name=n": the controls of old page n and of this label's page change places.
    if (renumberFrom >= 0 && renumberFrom != renumberTo) {
        // Tags are compared whole, so a control on several pages, such as Tag 135, keeps its Tag.
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (c->Tag() == renumberFrom)
                c->SetTag(renumberTo);
            else if (c->Tag() == renumberTo)
                c->SetTag(renumberFrom);
        }
    }
    SetLabsAttr();
    // Clicks the current page's label. The click asks for the page already shown, so MovePages
    // returns without moving anything.
    HiliteLab();
}

// Gives every label its scheme, frame, place and margins, and so serves as the common end of the
// setters. Along the top, an offset of 10, width 100 and gap 4 put the labels at 10, 114 and 218.
// At the bottom, y is counted back from the client height: 300 - 24 - 2 = 274.
void TFolio::SetLabsAttr() {
    const int h = fLabHeight, w = fLabWidth;
    int x = fLabOffsetHorz, y = fLabOffsetVert;
    const TRect client = ClientRect();
    if (fLabPosition == tpBottom) y = client.Height() - h - fLabOffsetVert;
    if (fLabPosition == tpRight) x = client.Width() - w - fLabOffsetHorz;
    for (TFolioLabel* l : fLabels) {
        l->SetVersionFace(fLabVersion);
        l->aFrame()->SetSides(fLabFrame->Sides());
        l->aFrame()->SetCorners(fLabFrame->Corners());
        l->aFrame()->SetNoBkground(fLabFrame->NoBkground());
        l->SetBounds(x, y, w, h);
        if (fLabPosition == tpTop || fLabPosition == tpBottom)
            x += w + fLabGab;
        else
            y += h + fLabGab;
        TakeAlign(*l->aCaption(), *fLabAlign);
    }
}

void TFolio::LabsClick(TObject* sender) {
    if (auto* l = dynamic_cast<TFolioLabel*>(sender)) MovePages(l->RadioIndex());
    // Comes after the move and marks the label of fPageNumber, so when the move was refused the
    // mark returns to the page still shown.
    SelectLab();
}

void TFolio::HiliteLab() {
    if (TFolioLabel* l = fLabels.empty() ? nullptr : GetLab(fPageNumber)) l->Click();
}

// Sets the radio index instead of calling Click, which would lead back through LabsClick to this
// method without end.
void TFolio::SelectLab() {
    if (TFolioLabel* l = fLabels.empty() ? nullptr : GetLab(fPageNumber)) l->SetRadioIndex(l->RadioIndex());
}

void TFolio::SetPageNames(const TStrings& names) {
    auto keep = fPageNames->OnChange;
    // UpdatePages saves and restores the handler itself, but finds it already empty here, so it
    // stays off until the last line puts it back.
    fPageNames->OnChange = nullptr;
    fPageNames->Assign(&names);
    UpdatePages();
    fPageNames->OnChange = keep;
}

// As in the title-bar container, only captions follow a direct change of the list; the number of
// labels does not.
void TFolio::PageNamesOnChange(TObject*) {
    for (int i = 0; i < int(fLabels.size()) && i < fPageNames->Count(); ++i)
        fLabels[size_t(i)]->SetCaption((*fPageNames)[i]);
}

void TFolio::WLabVersion(TVersionFace v) {
    // The labels are kept, and SetLabsAttr hands the new scheme to each.
    fLabVersion = v;
    SetLabsAttr();
    Invalidate();
}

void TFolio::Loaded() {
    // The labels are built before the base runs, so a scheme read there through WLabVersion finds
    // them in place.
    UpdatePages();
    TLabVersionControl::Loaded();
}

void TFolio::Resize() {
    TLabVersionControl::Resize();
    // Labels at the bottom or right are placed from the far edge and must move with it.
    SetLabsAttr();
}

void TFolio::Paint() {
    TCanvas& c = *Canvas();
    // Without a theme the cast gives null; the frame is still drawn, and the band, whose size and
    // brushes come from the face, is left out.
    auto* face = dynamic_cast<TFaceFolio*>(GetFace());
    TRect r = aFrame()->DrawFrm(c, face);
    if (!face) return;
    // Takes the border line's width off the rectangle so that the band does not cover it.
    aFrame()->ClientMinusPen(r, face->Pen() ? face->Pen()->Width() : 0);
    const int s = fBackdropSize < 0 ? face->BkdropSize : fBackdropSize;
    if (s == 0) return;
    const int o = fBackdropOffset < 0 ? face->BkdropOffset : fBackdropOffset;
    TRect band;
    switch (fLabPosition) {
    case tpTop:
        band = TRect{r.Left, r.Top, r.Right, s};
        break;
    case tpBottom:
        band = TRect{r.Left, r.Bottom - s, r.Right, r.Bottom};
        break;
    case tpLeft:
        band = TRect{r.Left, r.Top, s, r.Bottom};
        break;
    case tpRight:
        band = TRect{r.Right - s, r.Top, r.Right, r.Bottom};
        break;
    }
    // The offset is taken off all four sides: a bottom band from 260 to 300 with offset 3 becomes
    // 263 to 297. A large offset can leave nothing to draw.
    InflateRect(band, -o, -o);
    if (band.IsEmpty()) return;
    face->BkdropBrush()->Paint(c, band);
    // The band's edge that faces the pages carries the backdrop pen's line.
    TExtPen* pen = face->BkdropPen();
    pen->SetTo(c);
    switch (fLabPosition) {
    case tpTop:
        // Bottom and Right lie one pixel outside the rectangle, hence the - 1 here and for the
        // left band; Top and Left are inside and are used as they are.
        c.MoveTo(band.Left, band.Bottom - 1);
        c.LineTo(band.Right, band.Bottom - 1);
        break;
    case tpBottom:
        c.MoveTo(band.Left, band.Top);
        c.LineTo(band.Right, band.Top);
        break;
    case tpLeft:
        c.MoveTo(band.Right - 1, band.Top);
        c.LineTo(band.Right - 1, band.Bottom);
        break;
    case tpRight:
        c.MoveTo(band.Left, band.Top);
        c.LineTo(band.Left, band.Bottom);
        break;
    }
    // Pairs with SetTo above, so later drawing on the canvas does not inherit this pen.
    pen->Restore(c);
}
