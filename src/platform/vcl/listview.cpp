/*
 * Shows rows in a QTreeView without storing their texts: a table model answers Qt with the count
 * and columns kept in TListView and gets the texts from OnData through Fill. Selection runs both
 * ways. An index or count set from code is pushed into the widget while fSetting is raised; a
 * choice made in the widget comes back through the selection signals, which are ignored while that
 * flag is up. Columns, count and index can be set before the widget exists, and InitWidget then
 * applies them.
 */
#include "platform/vcl/listview.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

#include "platform/vcl/qt_private.inl"

namespace {

Qt::Alignment ToQAlign(TAlignment a) {
    switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// The rows as Qt asks for them: the count the list holds, each cell's text from the owner. The last row
// asked is kept, since the view asks for its cells one by one.
class TListView::TModel : public QAbstractTableModel {
public:
    explicit TModel(TListView* list) : fList(list) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() || !fList ? 0 : fList->fCount; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() || !fList ? 0 : fList->ColumnCount();
    }

    // Alignment is answered from the column alone and roles other than display get an empty value,
    // so OnData runs only when a text is wanted.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!fList || !index.isValid() || index.column() >= fList->ColumnCount()) return {};
        if (role == Qt::TextAlignmentRole) return QVariant(int(ToQAlign(fList->Columns(index.column())->Alignment)));
        if (role != Qt::DisplayRole) return {};
        return detail::ToQ(Cell(index.row(), index.column()));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!fList || orientation != Qt::Horizontal || section < 0 || section >= fList->ColumnCount()) return {};
        if (role == Qt::DisplayRole) return detail::ToQ(fList->Columns(section)->Caption);
        if (role == Qt::TextAlignmentRole) return QVariant(int(ToQAlign(fList->Columns(section)->Alignment)));
        return {};
    }

    // One Fill serves a whole row: with three columns, the first cell asked of row 7 fills the
    // item, and columns 1 and 2 then read SubItems 0 and 1 from it. A row with too few SubItems
    // gives empty cells.
    AnsiString Cell(int row, int column) const {
        if (row != fCachedRow) {
            fCached = std::make_unique<TListItem>();
            fList->Fill(row, *fCached);
            fCachedRow = row;
        }
        if (column == 0) return fCached->Caption;
        return column - 1 < fCached->SubItems.Count() ? fCached->SubItems.Strings(column - 1) : AnsiString();
    }

    void Reset() {
        beginResetModel();
        Forget();
        endResetModel();
    }
    // No row is numbered -1, so the next Cell call has to fill the item again.
    void Forget() { fCachedRow = -1; }
    // The list is going: from now on the model is empty.
    void Detach() {
        beginResetModel();
        // Cleared inside the reset, so a view that asks again at endResetModel already gets zero
        // rows and columns.
        fList = nullptr;
        Forget();
        endResetModel();
    }
    // dataChanged leaves the view's selection alone, which a reset would clear. The cached row is
    // dropped first, or it would be repainted with its old texts. Without a row and a column the
    // range would have no valid corners.
    void Refresh() {
        Forget();
        if (fList->fCount > 0 && fList->ColumnCount() > 0)
            emit dataChanged(index(0, 0), index(fList->fCount - 1, fList->ColumnCount() - 1));
    }

private:
    TListView* fList;
    mutable int fCachedRow = -1;
    mutable std::unique_ptr<TListItem> fCached;
};

namespace {

QTreeView* View(QWidget* w) {
    return dynamic_cast<QTreeView*>(w);
}

} // namespace

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
}

TListView::~TListView() {
    // The widget outlives this part of the list (the base destroys it): its selection no longer reaches
    // the list, and it may still ask for titles, which an empty model gives.
    detail::CutSignals(fWidget);
    if (TModel* model = Model()) model->Detach();
}

TListView::TModel* TListView::Model() const {
    QTreeView* v = View(fWidget);
    return v ? static_cast<TModel*>(v->model()) : nullptr;
}

TListColumn* TListView::AddColumn(const AnsiString& caption, int width, TAlignment alignment) {
    auto column = std::make_unique<TListColumn>();
    column->Caption = caption;
    column->Width = width;
    column->Alignment = alignment;
    // The vector holds pointers, so the column returned to the caller stays where it is when later
    // columns make the vector grow.
    fColumns.push_back(std::move(column));
    if (TModel* model = Model()) {
        // The header learns of the new column from the reset; a width set earlier would find no
        // section to apply to.
        model->Reset();
        ApplyColumns();
    }
    return fColumns.back().get();
}

void TListView::Fill(int row, TListItem& item) const {
    item.Index = row;
    // Cleared before the owner is called, so texts it leaves unset come out empty. A row outside
    // the count stays empty too.
    item.Caption.clear();
    item.SubItems.Clear();
    if (row < 0 || row >= fCount || !OnData) return;
    detail::Guarded(const_cast<TListView*>(this), [&] { OnData(const_cast<TListView*>(this), &item); });
}

// Fills an item of its own, not the model's cached one, so it works without a widget and asks the
// owner on each call.
AnsiString TListView::CellText(int row, int column) const {
    if (row < 0 || row >= fCount || column < 0 || column >= ColumnCount()) return "";
    TListItem item;
    Fill(row, item);
    if (column == 0) return item.Caption;
    return column - 1 < item.SubItems.Count() ? item.SubItems.Strings(column - 1) : AnsiString();
}

void TListView::SetItemsCount(int count) {
    count = std::max(0, count);
    // With row 4 selected, a count of 4 leaves rows 0 to 3, so 4 >= 4 and the selection is lost.
    // An index of -1 never meets this test, so no notice is sent when nothing was selected.
    const bool lost = fItemIndex >= count;
    fCount = count;
    if (lost) fItemIndex = -1;
    if (TModel* model = Model()) {
        // The reset clears the widget's selection, so the row is selected again after it; the flag
        // keeps follow from taking either step for a user's choice.
        fSetting = true;
        model->Reset();
        SelectInWidget();
        fSetting = false;
    }
    if (lost && OnSelectItem) OnSelectItem(this, -1);
}

void TListView::SetItemIndex(int index) {
    if (index < -1 || index >= fCount) index = -1;
    fItemIndex = index;
    if (Model()) {
        fSetting = true;
        SelectInWidget();
        fSetting = false;
    }
    // Sent even when the index is unchanged, whereas follow reports only a change.
    if (OnSelectItem) OnSelectItem(this, fItemIndex);
}

int TListView::TopIndex() const {
    QTreeView* v = View(fWidget);
    if (!v || fCount == 0) return 0;
    const QModelIndex top = v->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

void TListView::UpdateItems() {
    if (TModel* model = Model()) model->Refresh();
}

// Both branches make the selection model emit signals, so callers raise fSetting around this call.
void TListView::SelectInWidget() {
    QTreeView* v = View(fWidget);
    TModel* model = Model();
    if (!v || !model) return;
    if (fItemIndex < 0) {
        v->selectionModel()->clearSelection();
        v->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex at = model->index(fItemIndex, 0);
    v->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v->scrollTo(at);
}

void TListView::ApplyColumns() {
    QTreeView* v = View(fWidget);
    if (!v) return;
    for (int i = 0; i < ColumnCount(); ++i) v->setColumnWidth(i, Columns(i)->Width);
}

QWidget* TListView::CreateQtWidget(QWidget* parent) {
    auto* v = new QTreeView(parent);
    auto* model = new TModel(this);
    // The view owns the model and deletes it, so the model can outlive the list; that is why the
    // destructor detaches it.
    model->setParent(v);
    v->setModel(model);
    v->setRootIsDecorated(false);
    v->setItemsExpandable(false);
    v->setUniformRowHeights(true); // rows are measured once, so only the rows shown are asked for
    v->setAllColumnsShowFocus(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->header()->setStretchLastSection(true);
    v->header()->setSectionsMovable(false);
    v->header()->setMinimumSectionSize(1); // a column may be a mere strip
    // The selected row is the one the user sees highlighted: a Ctrl+click that takes the highlight
    // away leaves no row selected, though the widget's current row stays where it was.
    const auto follow = [this, v] {
        if (fSetting) return;
        const QModelIndexList rows = v->selectionModel()->selectedRows();
        const int index = rows.isEmpty() ? -1 : rows.first().row();
        // One click can raise both signals connected below; the second finds the index already
        // stored and stops here, so the owner hears of it once.
        if (index == fItemIndex) return;
        fItemIndex = index;
        detail::Guarded(this, [&] {
            if (OnSelectItem) OnSelectItem(this, fItemIndex);
        });
    };
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, detail::SignalContext(v),
                     [follow](const QItemSelection&, const QItemSelection&) { follow(); });
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, detail::SignalContext(v),
                     [follow](const QModelIndex&, const QModelIndex&) { follow(); });
    return v;
}

void TListView::InitWidget() {
    ApplyColumns();
    fSetting = true;
    SelectInWidget();
    fSetting = false;
}

QWidget* TListView::EventWidget() {
    QTreeView* v = View(fWidget);
    // Qt delivers a scroll area's mouse and paint events to its viewport, not to the outer widget.
    return v ? v->viewport() : fWidget;
}

QWidget* TListView::SurfaceWidget() {
    return EventWidget();
}
