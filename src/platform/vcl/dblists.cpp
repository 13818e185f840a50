// The popup lookup list and drop-down windows.

#include <QWidget>

#include "platform/vcl/dblists.h"
#include "platform/vcl/qt_private.inl"

// Turns a control into a top-level popup that takes no focus, and supplies a lookup list that
// reads its rows through a data link. The list stores no rows of its own: the link's buffer, sized
// to the row count, holds the visible records. Mouse and key moves go through MoveBy, which moves
// the dataset, takes the key of the new current record and repaints. Setting the key works the
// other way and locates the record. Link notifications repaint too, and a scroll made elsewhere
// also takes the key.
void MakeDropDownWindow(TWinControl* control) {
    QWidget* w = control->Widget();
    w->setParent(nullptr);
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    // The search covers nested children but only those that exist now; a child added later keeps
    // its own focus policy.
    for (QWidget* child : w->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
}

class TPopupDataList::TListLink : public TDataLink {
public:
    explicit TListLink(TPopupDataList* list) : fList(list) { SetVisualControl(true); }

protected:
    void ActiveChanged() override { fList->Invalidate(); }
    void DataSetChanged() override { fList->Invalidate(); }
    void DataSetScrolled(int) override {
        // The current record has changed without MoveBy, so the stored key must follow it.
        fList->TakeKey();
        fList->Invalidate();
    }

private:
    TPopupDataList* fList;
};

TPopupDataList::TPopupDataList(TComponent* owner) : TCustomControl(owner), fLink(std::make_unique<TListLink>(this)) {
    SetColor(clWindow);
    SetTabStop(false);
}

TPopupDataList::~TPopupDataList() {
    // Detached while the list is still whole, because the link's callbacks call into it.
    fLink->SetDataSource(nullptr);
}

TDataSource* TPopupDataList::ListSource() const {
    return fLink->DataSource();
}

void TPopupDataList::SetListSource(TDataSource* source) {
    fLink->SetDataSource(source);
    fLink->SetBufferCount(std::max(1, fRowCount));
    Invalidate();
}

TDataSet* TPopupDataList::ListDataSet() const {
    return fLink->Active() ? fLink->DataSet() : nullptr;
}

void TPopupDataList::SetRowCount(int n) {
    fRowCount = std::max(1, n);
    fLink->SetBufferCount(fRowCount);
    Invalidate();
}

void TPopupDataList::SetRowHeight(int h) {
    fRowHeight = std::max(1, h);
    Invalidate();
}

void TPopupDataList::SetKeyValue(const Variant& v) {
    fKeyValue = v;
    TDataSet* ds = ListDataSet();
    // A null or empty key is stored but leaves the dataset where it is.
    if (ds && !fKeyField.empty() && !v.IsNull() && !v.IsEmpty()) ds->Locate(fKeyField, v, TLocateOptions{});
    Invalidate();
}

void TPopupDataList::TakeKey() {
    TDataSet* ds = ListDataSet();
    // With no records to read from, the previous key is kept.
    if (!ds || fKeyField.empty() || ds->IsEmpty()) return;
    if (TField* key = ds->FindField(fKeyField)) fKeyValue = key->AsVariant();
}

std::vector<TField*> TPopupDataList::ListFields() const {
    std::vector<TField*> list;
    TDataSet* ds = ListDataSet();
    if (!ds) return list;
    ds->GetFieldList(list, fListField.empty() ? fKeyField : fListField);
    return list;
}

int TPopupDataList::RecordsShown() const {
    return fLink->Active() ? fLink->RecordCount() : 0;
}

int TPopupDataList::ActiveRow() const {
    return fLink->Active() ? fLink->ActiveRecord() : -1;
}

// The callback reads fields of the buffered record made active for it, so the active record must
// be put back afterwards, also when the callback throws.
void TPopupDataList::ForEachRow(const std::function<void(int row)>& fn) {
    if (!fLink->Active()) return;
    const int saved = fLink->ActiveRecord();
    try {
        for (int r = 0; r < fLink->RecordCount(); ++r) {
            fLink->SetActiveRecord(r);
            fn(r);
        }
    } catch (...) {
        fLink->SetActiveRecord(saved);
        throw;
    }
    fLink->SetActiveRecord(saved);
}

void TPopupDataList::MoveBy(int rows) {
    if (TDataSet* ds = ListDataSet()) {
        ds->MoveBy(rows);
        TakeKey();
        Invalidate();
    }
}

void TPopupDataList::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    const auto fields = ListFields();
    ForEachRow([&](int row) {
        AnsiString text;
        for (TField* f : fields)
            text += (text.empty() ? "" : "  ") + f->DisplayText();
        TRect r{0, row * fRowHeight, ClientWidth(), (row + 1) * fRowHeight};
        const bool chosen = row == ActiveRow();
        c->Brush()->SetColor(chosen ? clHighlight : Color());
        c->Font()->SetColor(chosen ? clHighlightText : clWindowText);
        c->FillRect(r);
        r.Left += 2;
        c->DrawText(text, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    });
}

void TPopupDataList::MouseMove(TShiftState s, int x, int y) {
    TCustomControl::MouseMove(s, x, y);
    if (!(s & ssLeft)) return;
    const int row = y / fRowHeight;
    // With 16-pixel rows, y = 50 is row 3; if row 1 is active, the dataset moves by 2.
    if (row >= 0 && row < RecordsShown() && row != ActiveRow()) MoveBy(row - ActiveRow());
}

void TPopupDataList::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    const int row = y / fRowHeight;
    // The move comes before OnListMouseUp so that the handler reads the key under the mouse. The
    // handler is called for any button and position and must check both itself.
    if (b == mbLeft && row >= 0 && row < RecordsShown() && row != ActiveRow()) MoveBy(row - ActiveRow());
    TCustomControl::MouseUp(b, s, x, y);
    if (OnListMouseUp) OnListMouseUp(this, b, s, x, y);
}

void TPopupDataList::KeyDown(Word& key, TShiftState s) {
    TCustomControl::KeyDown(key, s);
    switch (key) {
    case VK_UP: MoveBy(-1); break;
    case VK_DOWN: MoveBy(1); break;
    case VK_PRIOR: MoveBy(-fRowCount); break;
    case VK_NEXT: MoveBy(fRowCount); break;
    default: return;
    }
    // Zeroing marks the key as used; other keys return above with their value intact.
    key = 0;
}
