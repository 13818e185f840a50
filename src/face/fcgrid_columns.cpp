// Grid columns and titles: binding to fields, cell texts and colours, widths, print texts, totals and the
// column layout kept in local.ini.

#include <algorithm>
#include <map>

#include "face/data_grid_seam.h"
#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"

// --------------------------------------------------------------------------------------------- titles

void TGroupTitle::Assign(const TPersistent* source) {
    // A null source or one of another type fails the cast and goes to the base Assign.
    if (auto* g = dynamic_cast<const TGroupTitle*>(source)) {
        Caption = g->Caption;
        StartColumn = g->StartColumn;
        return;
    }
    TPersistent::Assign(source);
}

TGdbTitle::TGdbTitle(TGdbColumn* column)
    : fColumn(column), fGroupTitle(std::make_unique<TGroupTitle>()) {
    // The title is built before its column joins a collection, so this callback, like the setters
    // below, tests Collection() before it reports a change.
    fACaption = std::make_unique<TaCaption>(nullptr, [this] {
        if (fColumn && fColumn->Collection()) fColumn->Changed(false);
    });
    fACaption->SetAlignHorz(aLeft);
    fACaption->SetMarginLeft(2);
}

TGdbTitle::~TGdbTitle() = default;

void TGdbTitle::SetCaption(const AnsiString& v) {
    if (v == fCaption) return;
    fCaption = v;
    if (fColumn->Collection()) fColumn->Changed(false);
}

void TGdbTitle::SetGroupTitle(const AnsiString& caption, int startColumn) {
    fGroupTitle->Caption = caption;
    fGroupTitle->StartColumn = startColumn;
    if (fColumn->Collection()) fColumn->Changed(false);
}

// The first of these that is there wins: the caption set on the title, the bound field's display
// label, the bare field name. Widths and print captions are worked out from this text, not from
// fCaption.
AnsiString TGdbTitle::ShownCaption() const {
    if (!fCaption.empty()) return fCaption;
    if (TField* f = fColumn->GetField()) return f->DisplayLabel();
    return fColumn->FieldName();
}

// The caption splits at its first '|': "Sum|paid" prints "Sum" here and "paid" in PrintCaption2. A
// negative size gives an empty text, whether passed in or returned by GetPrintSize for a collapsed
// column. With WholePrintValues on, size and pad no longer shape the text.
AnsiString TGdbTitle::PrintCaption1(int size, char pad) const {
    // 0: as wide as the column prints (a hidden column prints no caption).
    if (size == 0) size = fColumn->GetPrintSize(0);
    if (size < 0) return AnsiString();
    const AnsiString c = ShownCaption();
    const size_t bar = c.find('|');
    const AnsiString line = bar == AnsiString::npos ? c : c.substr(0, bar);
    return TGdbColumn::WholePrintValues ? Trim(line) : AlignStrChop(line, size, jaLeft, pad);
}

AnsiString TGdbTitle::PrintCaption2(int size, char pad) const {
    if (size == 0) size = fColumn->GetPrintSize(0);
    if (size < 0) return AnsiString();
    const AnsiString c = ShownCaption();
    const size_t bar = c.find('|');
    // Only the first bar divides, so "A|B|C" leaves "B|C" here. A caption without a bar still goes
    // through the alignment as an empty text.
    const AnsiString line = bar == AnsiString::npos ? AnsiString() : c.substr(bar + 1);
    return TGdbColumn::WholePrintValues ? Trim(line) : AlignStrChop(line, size, jaLeft, pad);
}

// fColumn is left alone: the copy keeps serving its own column.
void TGdbTitle::Assign(const TPersistent* source) {
    if (auto* t = dynamic_cast<const TGdbTitle*>(source)) {
        fCaption = t->fCaption;
        fACaption->Assign(t->fACaption.get());
        fGroupTitle->Assign(t->fGroupTitle.get());
        return;
    }
    TPersistent::Assign(source);
}

// -------------------------------------------------------------------------------------------- columns

TGdbColumn::TGdbColumn(TCollection* collection) : TCollectionItem(nullptr) {
    // The base is constructed with no collection, and the column joins one only at SetCollection,
    // when its title already exists. The collection passed in must be a TGdbColumns and not null,
    // as its grid is read at once.
    fTitle = std::make_unique<TGdbTitle>(this);
    auto* grid = static_cast<TGdbColumns*>(collection)->Grid();
    if (grid) grid->BeginLayout();
    try {
        SetCollection(collection);
    } catch (...) {
        // Each BeginLayout is closed exactly once, by CancelLayout on a failure or by EndLayout
        // otherwise.
        if (grid) grid->CancelLayout();
        throw;
    }
    if (grid) grid->EndLayout();
}

TGdbColumn::~TGdbColumn() = default;

TCustomDBGridCo* TGdbColumn::Grid() const {
    auto* c = static_cast<TGdbColumns*>(Collection());
    return c ? c->Grid() : nullptr;
}

// The list is made at the first request. Code that only wants to know whether there is one tests
// fPickList, as Assign does, and so creates nothing.
TStrings* TGdbColumn::PickList() {
    if (!fPickList) fPickList = std::make_unique<TStringList>();
    return fPickList.get();
}

void TGdbColumn::SetAlignment(TColumnAlignment v) {
    if (v == fAlignment) return;
    fAlignment = v;
    Changed(false);
    if (TCustomDBGridCo* g = Grid()) g->InvalidateSumBar();
}

void TGdbColumn::SetOptions(TGridColumnOp v) {
    if (v == fOptions) return;
    fOptions = v;
    Changed(false);
}

void TGdbColumn::SetVisible(bool v) {
    if (v == fVisible) return;
    fVisible = v;
    // True reports a change to the whole collection: TGdbColumns::Update then gets no item and
    // lays the grid out again, where false refreshes this one column.
    Changed(true);
}

// The field is looked up on demand and kept once found; a failed search leaves fField null, so the
// next call tries again.
TField* TGdbColumn::GetField() {
    TCustomDBGridCo* g = Grid();
    if (!fField && !fFieldName.empty() && g && g->DataLink()->DataSet()) {
        TDataSet* ds = g->DataLink()->DataSet();
        // A closed dataset with default fields has no field objects to find yet, so the search
        // waits until it is open.
        if (ds->Active() || !ds->DefaultFields()) {
            const size_t semi = fFieldName.find(';');
            // A column of several fields binds to the first: "CODE;NAME" looks for "CODE". The
            // whole list is served by Fields.
            fField = ds->FindField(semi == AnsiString::npos ? fFieldName : fFieldName.substr(0, semi));
        }
    }
    return fField;
}

void TGdbColumn::SetFieldName(const AnsiString& name) {
    TField* f = nullptr;
    TCustomDBGridCo* g = Grid();
    // While the grid is loading, or without a dataset, no field is sought here; the name is stored
    // and GetField resolves it later.
    if (g && g->DataLink()->DataSet() && !g->Loading() && !name.empty()) f = g->DataLink()->DataSet()->FindField(name);
    fFieldName = name;
    if (name.find(';') != AnsiString::npos)
        fMultiName = name;
    else
        fMultiName.clear();
    // The cached field list belongs to the former binding and is dropped with it. A field that was
    // found also replaces the given name by its own full name.
    if (f != fField) {
        fFields.clear();
        fFieldsBuilt = false;
        fField = f;
        if (f) fFieldName = f->FullName();
    }
    Changed(false);
}

// Unbinding with null keeps the name of a stored column, so that GetField can find the field
// again, but clears the name of a column the grid made itself.
void TGdbColumn::SetField(TField* field) {
    if (field == fField) return;
    fFields.clear();
    fFieldsBuilt = false;
    fField = field;
    if (field)
        fFieldName = field->FullName();
    else if (!fStored)
        fFieldName.clear();
    Changed(false);
}

// Gives the fields of a ';' list, collected once a dataset is there; for a column with a single
// field the list is empty. fFieldsBuilt marks the work as done even if no field came back.
const std::vector<TField*>& TGdbColumn::Fields() {
    if (!fFieldsBuilt && !fMultiName.empty()) {
        TCustomDBGridCo* g = Grid();
        if (g && g->DataLink()->DataSet()) {
            fFields.clear();
            g->DataLink()->DataSet()->GetFieldList(fFields, fMultiName);
            fFieldsBuilt = true;
        }
    }
    return fFields;
}

// A column of several fields joins their display texts: "12" and "kg" with no separator set give
// "12 kg".
AnsiString TGdbColumn::GetFieldText() {
    if (!fMultiName.empty()) {
        const AnsiString sep = FieldsSeparator.empty() ? AnsiString(" ") : FieldsSeparator;
        AnsiString text;
        const auto& list = Fields();
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) text += sep;
            text += list[i]->DisplayText();
        }
        return text;
    }
    if (TField* f = GetField()) return f->DisplayText();
    return AnsiString();
}

// Three cases share this number: -1 for an invisible column, the stored width if one is set, and
// otherwise the default, which a stored 0 stands for.
int TGdbColumn::GetWidth() const {
    if (!fVisible) return -1;
    return fStoredWidth ? fStoredWidth : DefaultWidth();
}

void TGdbColumn::SetWidth(int w) {
    // A width equal to the default is stored as 0, so the column goes on following the default
    // when the font, field or caption changes. With a default of 74, setting 74 stores 0 and
    // setting 90 stores 90.
    fStoredWidth = w == DefaultWidth() ? 0 : w;
    Changed(false);
}

// Hiding here means collapsing to one pixel while fVisible stays as it is; GetPrintSize and
// DrawButton treat a width of 1 or less as not shown. Showing again restores the default width,
// not the one before.
void TGdbColumn::HideColumn(bool hide) {
    SetWidth(hide ? 1 : DefaultWidth());
}

int TGdbColumn::DefaultWidth() const {
    TCustomDBGridCo* g = Grid();
    if (!g) return 64;
    TField* f = const_cast<TGdbColumn*>(this)->GetField();
    if (!f) return g->DefaultColWidth();
    // The one-pixel bitmap only lends a canvas to measure text on, so no window is needed.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* c = scratch.Canvas();
    c->Font()->Assign(*g->GetFaceFont()->Font());
    const int zero = c->TextWidth("0");
    // With a "0" 7 pixels wide and a display width of 10 this gives 7 * 10 + 4 = 74; a shown title
    // measuring 90 pixels then raises it to 94.
    int w = zero * f->DisplayWidth() + 4;
    if ((g->Options() & dgTitles) && THEME) {
        c->Font()->Assign(*THEME->GridTitle->Font());
        w = std::max(w, c->TextWidth(fTitle->ShownCaption()) + 4);
    }
    return w;
}

TColor TGdbColumn::CanvasColor() const {
    const TCustomDBGridCo* g = Grid();
    TFaceColumn* face = THEME ? THEME->GridColumn : nullptr;
    switch (fOptions) {
    case coNormal:
        if (!g || (g->Options() & (goEditing | goRowSelect)))
            return ColorBk != clNone ? ColorBk : (face ? face->Brush()->Color() : clWindow);
        // In a grid with neither editing nor row selection a normal column takes the no-edit
        // background, and its own ColorBk is not consulted.
        return face ? face->NoEditBk : clWindow;
    case coNoEdit:
        return ColorBk != clNone ? ColorBk : (face ? face->NoEditBk : clWindow);
    case coNoSelect:
        return ColorBk != clNone ? ColorBk : (THEME ? THEME->GridTitle->Brush()->Color() : clBtnFace);
    }
    return clWindow;
}

bool TGdbColumn::RReadOnly() const {
    const TCustomDBGridCo* g = Grid();
    TField* f = const_cast<TGdbColumn*>(this)->GetField();
    return (g && g->ReadOnly()) || (f && f->ReadOnly()) || fOptions != coNormal;
}

// Picks the button from the field alone, first match first. Fields of a kind other than fkData get
// none. The currency flag of a float field is tested before the data type, so such a field gets
// the money button whatever its type says.
TKnopkaKind FieldKnopkaKind(const TField* field) {
    if (!field || field->FieldKind() != fkData) return knopNone;
    if (auto* items = dynamic_cast<const TPickItemsField*>(field); items && items->HoldsOneItem()) return knopPickString;
    if (dynamic_cast<const TBooleanField*>(field)) return knopPickString;
    if (auto* number = dynamic_cast<const TFloatField*>(field); number && number->Currency()) return knopRolMoney;
    if (field->DataType() == ftCurrency) return knopRolMoney;
    if (field->DataType() == ftDate) return knopRolDate;
    return knopNone;
}

// A kind set on the column wins over the one its field suggests. The in-place editor asks for this
// each time it updates its contents.
TKnopkaKind TGdbColumn::EditorKnopkaKind() {
    return KnopkaKind != knopNone ? KnopkaKind : FieldKnopkaKind(GetField());
}

void TGdbColumn::DrawButton(TCanvas& canvas, const TRect& rect, bool pressed) {
    TCustomDBGridCo* g = Grid();
    if (!g || !fTitle->aCaption()->Pressable() || rect.Width() <= 1) return;
    // The handler may put a picture for this column into AltTitleBtn. Clearing it first keeps the
    // picture chosen for the previous column from being drawn here too.
    g->AltTitleBtn = nullptr;
    if (g->SetAltTitleBtn) g->SetAltTitleBtn(this);
    TBitmap* bmp = g->AltTitleBtn ? g->AltTitleBtn : g->TitleButtonBitmap();
    if (!bmp) return;
    const int p = pressed ? 1 : 0;
    // The picture is centred in height but never less than 2 pixels from the top, and ends 2
    // pixels before the right edge. For a rectangle at 100, 80 wide, and a 16 pixel picture, x is
    // 162; pressed, it moves one pixel right and down.
    const int top = rect.Top + std::max(2, (rect.Height() - bmp->Height()) / 2);
    canvas.Draw(rect.Left + rect.Width() + p - bmp->Width() - 2, top + p, bmp);
}

void TGdbColumn::SetIndex(int i) {
    TCustomDBGridCo* g = Grid();
    // Columns the grid made itself are not moved.
    if (!fStored) return;
    if (g) g->BeginLayout();
    try {
        TCollectionItem::SetIndex(i);
    } catch (...) {
        if (g) g->CancelLayout();
        throw;
    }
    if (g) g->EndLayout();
}

void TGdbColumn::Assign(const TPersistent* source) {
    auto* c = dynamic_cast<const TGdbColumn*>(source);
    if (!c) {
        TCollectionItem::Assign(source);
        return;
    }
    // The members below are written directly, without their setters' notices; the update bracket
    // gathers the changes into one.
    if (Collection()) Collection()->BeginUpdate();
    ColorBk = c->ColorBk;
    ColorTx = c->ColorTx;
    fAlignment = c->fAlignment;
    DropDownRows = c->DropDownRows;
    // The name goes through the setter and fField is not copied, since the field must come from
    // this column's own dataset.
    SetFieldName(c->fFieldName);
    KnopkaKind = c->KnopkaKind;
    LookupFields = c->LookupFields;
    fOptions = c->fOptions;
    Padding = c->Padding;
    if (c->fPickList) PickList()->Assign(c->fPickList.get());
    fPopupMenu = c->fPopupMenu;
    fTitle->Assign(c->fTitle.get());
    fVisible = c->fVisible;
    fStoredWidth = c->fStoredWidth;
    if (Collection()) Collection()->EndUpdate();
}

AnsiString TGdbColumn::GetDisplayName() const {
    return fFieldName.empty() ? TCollectionItem::GetDisplayName() : fFieldName;
}

// A positive size is taken as given, even for a collapsed column. Zero asks for the field's
// display width, a negative size for the characters that fit the column's width on screen. The
// result -1 means that the column does not print.
int TGdbColumn::GetPrintSize(int size) const {
    if (size > 0) return size;
    if (GetWidth() <= 1) return -1;
    TField* f = const_cast<TGdbColumn*>(this)->GetField();
    if (!f) return size;
    // A date or time takes the length of its format: "dd.mm.yyyy" gives 10. This comes before the
    // negative case and so holds for both.
    if (auto* dt = dynamic_cast<TDateTimeField*>(f); dt && !dt->DisplayFormat().empty())
        return int(dt->DisplayFormat().size());
    if (size < 0) {
        TCustomDBGridCo* g = Grid();
        TBitmap scratch;
        scratch.SetSize(1, 1);
        TCanvas* c = scratch.Canvas();
        if (g) c->Font()->Assign(*g->GetFaceFont()->Font());
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // The mean width of the 52 letters, with 26 added to round to the nearest: 338 pixels give
        // (338 + 26) / 52 = 7, so a column of 100 pixels prints 14 characters. The floor of 1
        // keeps the division below valid.
        const int avg = std::max(1, (c->TextWidth(kAlphabet) + 26) / 52);
        return GetWidth() / avg;
    }
    return f->DisplayWidth();
}

TAlignment TGdbColumn::GetPrintAlignment() const {
    switch (fAlignment) {
    case caLeft: return taLeftJustify;
    case caRight: return taRightJustify;
    case caCenter: return taCenter;
    case caField: break;
    }
    TField* f = const_cast<TGdbColumn*>(this)->GetField();
    return f ? f->Alignment() : taLeftJustify;
}

// One switch shared by all columns and their titles: when on, print texts come out trimmed and at
// full length instead of padded or cut to size.
bool TGdbColumn::WholePrintValues = false;

AnsiString TGdbColumn::Aligned(const AnsiString& text, int size, char pad) const {
    if (WholePrintValues) return Trim(text);
    const TAlignment a = GetPrintAlignment();
    const TJAlignment j = a == taRightJustify ? jaRight : a == taCenter ? jaCenter : jaLeft;
    return AlignStrChop(text, size, j, pad);
}

AnsiString TGdbColumn::PrintText(int size, char pad) {
    const int n = GetPrintSize(size);
    return n < 0 ? AnsiString() : Aligned(GetFieldText(), n, pad);
}

AnsiString TGdbColumn::PrintTotal(int size, char pad) {
    const int n = GetPrintSize(size);
    return n < 0 ? AnsiString() : Aligned(GetTotal(), n, pad);
}

// A summing field supplies its own sum. For a currency field the grid's OnBalance handler, if set,
// decides the text, even an empty one; without it the field's current display text is used. Other
// columns have no total.
AnsiString TGdbColumn::GetTotal() {
    TField* f = GetField();
    if (!f) return AnsiString();
    if (auto* sum = dynamic_cast<TSumTotalField*>(f)) return sum->GetSumStr();
    if (f->DataType() == ftCurrency) {
        if (auto* sg = dynamic_cast<TfcSumDbGrid*>(Grid()); sg && sg->OnBalance) {
            AnsiString balance;
            sg->OnBalance(this, balance);
            return balance;
        }
        return f->DisplayText();
    }
    return AnsiString();
}

// ------------------------------------------------------------------------------------ the collection

TGdbColumns::TGdbColumns(TCustomDBGridCo* grid)
    : TCollection(TCollection::ItemClassOf<TGdbColumn>(), grid), fGrid(grid) {}

TGdbColumn* TGdbColumns::Add() {
    return static_cast<TGdbColumn*>(TCollection::Add());
}

// Clearing fStored marks the column as the grid's own: Customized does not count it, SetIndex
// ignores it, and it loses its name when unbound.
TGdbColumn* TGdbColumns::AddGridMade() {
    auto* c = Add();
    c->fStored = false;
    return c;
}

// An empty collection gets a grid-made column first, so index 0 can be asked for at any time.
TGdbColumn* TGdbColumns::GetColumn(int index) {
    if (Count() == 0) AddGridMade();
    return static_cast<TGdbColumn*>(Items(index));
}

// The first column speaks for the whole collection.
bool TGdbColumns::Customized() const {
    return Count() > 0 && (*this)[0]->Stored();
}

// Switching on builds a column for each dataset field. Without a dataset the collection stays
// empty, so Customized goes on answering false.
void TGdbColumns::SetCustomized(bool v) {
    if (v == Customized()) return;
    if (v)
        RebuildColumns();
    else {
        fGrid->BeginLayout();
        Clear();
        fGrid->EndLayout();
    }
}

void TGdbColumns::RebuildColumns() {
    TDataSet* ds = fGrid->DataLink()->DataSet();
    fGrid->BeginLayout();
    try {
        Clear();
        if (ds)
            for (int i = 0; i < ds->FieldCount(); ++i)
                Add()->SetFieldName(ds->Fields(i)->FullName());
    } catch (...) {
        fGrid->CancelLayout();
        throw;
    }
    fGrid->EndLayout();
}

void TGdbColumns::Update(TCollectionItem* item) {
    // Notices are dropped while the grid loads and while it is finishing a layout.
    if (!fGrid || fGrid->Loading() || fGrid->fEndingLayout) return;
    if (!item) {
        fGrid->LayoutChanged();
        return;
    }
    auto* c = static_cast<TGdbColumn*>(item);
    const int raw = fGrid->DataToRawColumn(c->Index());
    // The grid may have fewer columns than the collection at this moment; a column beyond them has
    // nothing to refresh.
    if (raw < fGrid->ColCount()) {
        fGrid->InvalidateCol(raw);
        const int w = c->GetWidth();
        // An invisible column reports -1, which becomes 0 here. The call names TCustomGrid to go
        // straight to the base grid's setter.
        if (w != fGrid->ColWidths(raw)) fGrid->TCustomGrid::SetColWidths(raw, std::max(w, 0));
    }
}

// Each line pairs a position with a field and a width, such as 2=NAME,80. An invisible column is
// written with -1.
void TGdbColumns::WriteWidth(const AnsiString& section) {
    if (!Lif) return;
    for (int i = 0; i < Count(); ++i) {
        TGdbColumn* c = (*this)[i];
        Lif->WriteString(section, IntToStr(i), c->FieldName() + "," + IntToStr(c->GetWidth()));
    }
}

void TGdbColumns::ReadWidth(const AnsiString& section, int maxWidth) {
    if (!Lif) return;
    TStringList lines;
    Lif->ReadSectionValues(section, lines);
    struct Line {
        int key;
        AnsiString field;
        int width;
    };
    std::vector<Line> list;
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString line = lines[i];
        const size_t eq = line.find('=');
        if (eq == AnsiString::npos) continue;
        const AnsiString rest = line.substr(eq + 1);
        const size_t comma = rest.find(',');
        const AnsiString field = comma == AnsiString::npos ? rest : rest.substr(0, comma);
        // A key that is no number becomes -1 and its line is skipped below; a missing or
        // unreadable width becomes 50.
        const int key = StrToIntDef(line.substr(0, eq), -1);
        const int width = comma == AnsiString::npos ? 50 : StrToIntDef(rest.substr(comma + 1), 50);
        list.push_back({key, field, width});
    }
    // The keys are the column positions they were written from: applying them in numeric order puts
    // every column back where it stood (in text order "10" would come before "2").
    std::stable_sort(list.begin(), list.end(), [](const Line& a, const Line& b) { return a.key < b.key; });
    for (const Line& l : list) {
        TGdbColumn* target = nullptr;
        for (int i = 0; i < Count() && !target; ++i)
            if ((*this)[i]->FieldName() == l.field) target = (*this)[i];
        // A saved field that no longer has a column is passed over. Finding a target also proves
        // Count() is at least 1, which the clamp below relies on.
        if (!target || l.key < 0) continue;
        // Going upwards, each move takes its column from further right and leaves the places
        // already filled alone: A, B, C with 0=C, 1=A, 2=B becomes C, A, B at the first move and
        // stays so. A key of 9 among four columns lands at 3.
        target->SetIndex(std::clamp(l.key, 0, Count() - 1));
        // The inner max keeps the upper bound from falling below 1, as std::clamp needs ordered
        // bounds. A saved -1 comes back as width 1, that is, collapsed.
        target->SetWidth(std::clamp(l.width, 1, std::max(1, maxWidth)));
    }
}
