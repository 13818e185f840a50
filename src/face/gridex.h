#pragma once
// The data grid with a drop-down in-place editor: the editor drops the column's pick list, or for a
// lookup field the lookup dataset's rows, under the cell and shows an ellipsis button, both drawn flat;
// the grid's cell rectangles and its edit-button click are open to its owner.

#include <memory>

#include "platform/vcl/dbgrids.h"
#include "platform/vcl/dblists.h"

class TDBGridInplaceEditEx : public TInplaceEditList {
public:
    explicit TDBGridInplaceEditEx(TComponent* owner);
    ~TDBGridInplaceEditEx() override;
    // The lookup list, made on first need for a lookup column.
    TPopupDataList* LookupList() const { return fLookupList.get(); }
    void UpdateContents() override;
    void DropDown() override;
    void CloseUp(bool accept) override;
    void DoEditButtonClick() override;

protected:
    void PaintWindow(TCanvas* canvas) override;

private:
    TCustomDBGrid* DBGrid() const;
    TColumn* Column() const;
    std::unique_ptr<TDataSource> fLookupSource;
    std::unique_ptr<TPopupDataList> fLookupList;
};

class TDBGridEx : public TDBGrid {
public:
    explicit TDBGridEx(TComponent* owner) : TDBGrid(owner) {}
    // Raises OnEditButtonClick.
    void EditButtonClick() override;

protected:
    TInplaceEdit* CreateEditor() override;
};
