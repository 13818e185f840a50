#pragma once
// The popup lookup list: a window of rows over a list dataset, one column per list field, whose current
// record is the chosen one. Combos drop it under themselves as a window of its own.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/db.h"
#include "platform/vcl/controls.h"

class TPopupDataList;

// Makes the control's window a drop-down window: on top, without a frame from the window manager, shown
// without taking the activation or the focus from the window below. Its bounds are screen coordinates.
void MakeDropDownWindow(TWinControl* control);

class TPopupDataList : public TCustomControl {
public:
    explicit TPopupDataList(TComponent* owner);
    ~TPopupDataList() override;

    TDataSource* ListSource() const;
    void SetListSource(TDataSource* source);
    TDataSet* ListDataSet() const;
    const AnsiString& KeyField() const { return fKeyField; }
    void SetKeyField(const AnsiString& v) { fKeyField = v; }
    const AnsiString& ListField() const { return fListField; }
    void SetListField(const AnsiString& v) { fListField = v; }
    // The key of the chosen record (empty when none); setting it moves the list dataset there.
    const Variant& KeyValue() const { return fKeyValue; }
    void SetKeyValue(const Variant& v);
    int RowCount() const { return fRowCount; }
    void SetRowCount(int n);
    int RowHeight() const { return fRowHeight; }
    void SetRowHeight(int h);
    // The list fields in order (the key field when none is named).
    std::vector<TField*> ListFields() const;
    // Row i of the window (0 .. records shown - 1); the callback sees the list dataset on that record.
    void ForEachRow(const std::function<void(int row)>& fn);
    int RecordsShown() const;
    int ActiveRow() const;
    // Moves the list dataset by rows and takes its key.
    void MoveBy(int rows);

    std::function<void(TObject* sender, TMouseButton b, TShiftState s, int x, int y)> OnListMouseUp;

protected:
    void Paint() override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyDown(Word& key, TShiftState s) override;
    void TakeKey();

private:
    class TListLink;
    friend class TListLink;
    std::unique_ptr<TListLink> fLink;
    AnsiString fKeyField, fListField;
    Variant fKeyValue;
    int fRowCount = 7, fRowHeight = 16;
};
