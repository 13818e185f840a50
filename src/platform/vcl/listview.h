#pragma once
// A report-style list view with owner data: the list holds only a count of rows; it asks its owner for
// the texts of a row (OnData) when the row is drawn, so a list of any length costs nothing until shown.
// Columns have a title, a width and an alignment; a row is selected whole.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/controls.h"

class QWidget;
class TListView;

class TListColumn {
public:
    AnsiString Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
};

// One row as the owner fills it: the text of the first column and those of the others.
class TListItem {
public:
    int Index = -1;
    AnsiString Caption;
    TStringList SubItems;
};

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;

    TListColumn* AddColumn(const AnsiString& caption, int width, TAlignment alignment = taLeftJustify);
    int ColumnCount() const { return int(fColumns.size()); }
    TListColumn* Columns(int index) const { return fColumns.at(std::size_t(index)).get(); }

    // The number of rows; setting it drops the selection when the selected row is gone and asks again
    // for every row shown.
    int ItemsCount() const { return fCount; }
    void SetItemsCount(int count);
    // The selected row; -1 for none. Setting it scrolls the row into view and tells OnSelectItem.
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int index);
    // The first row shown.
    int TopIndex() const;
    // Asks again for the texts of the rows shown.
    void UpdateItems();
    // The text of a cell as OnData gives it (column 0 is the caption); empty outside the rows.
    AnsiString CellText(int row, int column) const;

    // Fills the item for its Index.
    std::function<void(TObject* sender, TListItem* item)> OnData;
    // The selected row changed (index -1: none).
    std::function<void(TObject* sender, int index)> OnSelectItem;

    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    int DialogCode() const override { return DLGC_WANTARROWS; }

private:
    class TModel;
    friend class TModel;
    void Fill(int row, TListItem& item) const;
    void ApplyColumns();
    void SelectInWidget();
    // The rows of the widget shown now; none before the widget is made or after it is gone.
    TModel* Model() const;
    std::vector<std::unique_ptr<TListColumn>> fColumns;
    int fCount = 0;
    int fItemIndex = -1;
    bool fSetting = false;
};
