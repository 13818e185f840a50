// The data grid with a drop-down in-place editor.

#include "face/gridex.h"

#include <algorithm>

// Lets a grid cell be filled from a dropped list, either the column's pick list or, for a lookup
// field, the rows of its lookup dataset. UpdateContents selects the list that suits the column,
// DropDown fills it and hands over to the base to show it, and CloseUp takes the choice, hides the
// list and writes the value back. The lookup source is connected to the dataset by DropDown and
// disconnected again by CloseUp. TDBGridEx plugs the editor into the grid and receives its button
// clicks.
TDBGridInplaceEditEx::TDBGridInplaceEditEx(TComponent* owner)
    : TInplaceEditList(owner), fLookupSource(std::make_unique<TDataSource>(nullptr)) {}

TDBGridInplaceEditEx::~TDBGridInplaceEditEx() {
    // Detaches the list while both objects still exist; the members then go in reverse order of
    // declaration, the list before the source.
    if (fLookupList) fLookupList->SetListSource(nullptr);
}

TCustomDBGrid* TDBGridInplaceEditEx::DBGrid() const {
    return dynamic_cast<TCustomDBGrid*>(Grid());
}

TColumn* TDBGridInplaceEditEx::Column() const {
    TCustomDBGrid* g = DBGrid();
    return g ? g->SelectedColumn() : nullptr;
}

void TDBGridInplaceEditEx::UpdateContents() {
    TInplaceEditList::UpdateContents();
    TColumn* c = Column();
    TField* f = c ? c->Field() : nullptr;
    if (f && f->FieldKind() == fkLookup) {
        // One list serves all later lookup columns; it is made once and gets its data in DropDown.
        if (!fLookupList) {
            fLookupList = std::make_unique<TPopupDataList>(nullptr);
            MakeDropDownWindow(fLookupList.get());
            fLookupList->SetVisible(false);
            // A left release closes the list, taking the row when it lies on the list.
            fLookupList->OnListMouseUp = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
                if (b == mbLeft) CloseUp(fLookupList->ClientRect().Contains({x, y}));
            };
        }
        SetActiveList(fLookupList.get());
    }
    if (c) {
        // Only switches read-only on; for a writable column the state left by the base stands.
        if (c->ReadOnly()) SetReadOnly(true);
        if (TCustomDBGrid* g = DBGrid()) Font()->Assign(*g->Font());
    }
}

void TDBGridInplaceEditEx::DropDown() {
    if (ListVisible()) return;
    TColumn* c = Column();
    TField* f = c ? c->Field() : nullptr;
    if (fLookupList && ActiveList() == fLookupList.get() && f && f->LookupDataSet()) {
        fLookupList->SetColor(Color());
        fLookupList->Font()->Assign(*Font());
        fLookupList->SetRowCount(c->DropDownRows);
        fLookupSource->SetDataSet(f->LookupDataSet());
        fLookupList->SetKeyField(f->LookupKeyFields());
        fLookupList->SetListField(f->LookupResultField());
        fLookupList->SetListSource(fLookupSource.get());
        // One row per record, at least 1 and at most DropDownRows: with DropDownRows 7, 3 records
        // give 3 rows, 50 give 7 and none gives 1. The inner max keeps the upper bound from
        // falling below the lower, which std::clamp does not allow.
        const int rows = std::clamp(f->LookupDataSet()->RecordCount(), 1, std::max(1, c->DropDownRows));
        fLookupList->SetRowCount(rows);
        fLookupList->SetHeight(rows * fLookupList->RowHeight() + 2);
        // Starts the list on the record's present key.
        if (TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr)
            fLookupList->SetKeyValue(key->AsVariant());
    } else if (ActiveList() == PickList() && c) {
        PickList()->Items()->Assign(c->PickList());
        SetDropDownRows(c->DropDownRows);
    }
    TInplaceEditList::DropDown();
}

void TDBGridInplaceEditEx::CloseUp(bool accept) {
    if (!ListVisible()) return;
    const bool lookup = fLookupList && ActiveList() == fLookupList.get();
    Variant keyValue;
    AnsiString text;
    // The choice is copied before the list is hidden and cut off from its source below.
    if (lookup)
        keyValue = fLookupList->KeyValue();
    else if (PickList()->ItemIndex() >= 0)
        text = PickList()->Items()->Strings(PickList()->ItemIndex());
    HideList();
    if (lookup) {
        fLookupList->SetListSource(nullptr);
        fLookupSource->SetDataSet(nullptr);
    }
    Invalidate();
    // A rejected list has been hidden and detached by now, but nothing is written.
    if (!accept) return;
    TCustomDBGrid* g = DBGrid();
    TColumn* c = Column();
    TField* f = c ? c->Field() : nullptr;
    if (!g || !f) return;
    if (lookup) {
        // The chosen row's key goes into the record's own key field.
        TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
        // A null or empty key leaves the record alone, and the dataset must enter edit mode before
        // the key is set.
        if (key && !keyValue.IsNull() && !keyValue.IsEmpty() && key->CanModify() && g->DataLink()->Edit())
            key->SetAsVariant(keyValue);
    } else if (!text.empty() && EditCanModify()) {
        // The editor and the field both get the text, the field only if the grid allows editing.
        SetText(text);
        SetModified(true);
        if (g->CanEditModify()) f->SetText(text);
    }
}

void TDBGridInplaceEditEx::DoEditButtonClick() {
    if (auto* g = dynamic_cast<TDBGridEx*>(Grid())) g->EditButtonClick();
}

void TDBGridInplaceEditEx::PaintWindow(TCanvas* canvas) {
    if (EditStyle() == esSimple) return;
    const TRect r = ButtonRect();
    if (EditStyle() == esPickList) {
        Cardinal state = DFCS_SCROLLCOMBOBOX | DFCS_FLAT;
        if (!ActiveList()) state |= DFCS_INACTIVE;
        // The arrow stays pushed for as long as the list is down.
        if (Pressed() || ListVisible()) state |= DFCS_PUSHED;
        canvas->DrawFrameControl(r, DFC_SCROLL, state);
        return;
    }
    // A flat button with three black dots across its middle.
    TRect e = r;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->DrawEdge(e, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT);
    // Dots and gaps are equally wide: a 17 pixel button gives w = 2 and dots starting 4 pixels
    // apart. A pressed button shifts them by one pixel right and down.
    const int w = std::max(1, ButtonWidth() / 8);
    const int shift = Pressed() ? 1 : 0;
    const int x = r.Left + (r.Width() - w) / 2 + shift, y = r.Top + (r.Height() - w) / 2 + shift;
    canvas->Brush()->SetColor(clBlack);
    for (int i = -1; i <= 1; ++i)
        canvas->FillRect(TRect{x + i * 2 * w, y, x + i * 2 * w + w, y + w});
}

// ---------------------------------------------------------------------------------------- TDBGridEx

void TDBGridEx::EditButtonClick() {
    TDBGrid::EditButtonClick();
}

TInplaceEdit* TDBGridEx::CreateEditor() {
    return new TDBGridInplaceEditEx(this);
}
