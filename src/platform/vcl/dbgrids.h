#pragma once
// The data-aware grid: one row per record of its data link's buffer, one column per column item (or per
// visible field while it has none), a title row and an indicator column. The current field is edited in
// an in-place editor that can drop a pick list under the cell or show an ellipsis button.

#include <functional>
#include <memory>

#include "platform/dataset/db.h"
#include "platform/vcl/grids.h"

class TCustomDBGrid;
class TDBGridColumns;

// What the editor of a column offers: a pick list when the column has one (or its field is a lookup
// field), an ellipsis button, or nothing.
enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

using TDBGridOptions = unsigned;
enum : TDBGridOptions {
    dgoEditing = 1,
    dgoAlwaysShowEditor = 2,
    dgoTitles = 4,
    dgoIndicator = 8,
    dgoColumnResize = 16,
    dgoColLines = 32,
    dgoRowLines = 64,
    dgoTabs = 128,
    dgoRowSelect = 256,
    dgoAlwaysShowSelection = 512,
};
constexpr TDBGridOptions DefaultDBGridOptions =
    dgoEditing | dgoTitles | dgoIndicator | dgoColumnResize | dgoColLines | dgoRowLines | dgoTabs;

class TColumnTitle {
public:
    // The title text; empty shows the field's display label (or the field name without a field).
    AnsiString Caption;
};

class TColumn : public TCollectionItem {
public:
    explicit TColumn(TCollection* collection);
    ~TColumn() override;
    TCustomDBGrid* Grid() const;
    const AnsiString& FieldName() const { return fFieldName; }
    void SetFieldName(const AnsiString& name);
    // The field shown, found in the grid's dataset on first need.
    TField* Field() const;
    TColumnTitle* Title() { return &fTitle; }
    AnsiString ShownCaption() const;
    // The stored width, or one from the field's display width.
    int Width() const;
    void SetWidth(int w);
    int DefaultWidth() const;
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v) { fReadOnly = v; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a);
    TColumnButtonStyle ButtonStyle() const { return fButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle v) { fButtonStyle = v; }
    // The editor's pick strings (created on first use).
    TStrings* PickList();
    bool HasPickList() const;
    int DropDownRows = 7;

private:
    friend class TCustomDBGrid;
    AnsiString fFieldName;
    mutable TField* fField = nullptr;
    TColumnTitle fTitle;
    int fWidth = 0;
    bool fReadOnly = false;
    bool fVisible = true;
    bool fAlignmentSet = false;
    TAlignment fAlignment = taLeftJustify;
    TColumnButtonStyle fButtonStyle = cbsAuto;
    std::unique_ptr<TStringList> fPickList;
    // Made by the grid from the dataset's fields (while no column was added).
    bool fGridMade = false;
};

class TDBGridColumns : public TCollection {
public:
    explicit TDBGridColumns(TCustomDBGrid* grid);
    TCustomDBGrid* Grid() const { return fGrid; }
    TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
    TColumn* operator[](int i) const { return static_cast<TColumn*>(Items(i)); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TCustomDBGrid* fGrid;
};

// The pick list of the in-place editor: a list that drops under the cell as a window of its own; the
// item under the mouse becomes the selected one, and a left release reports to the editor.
class TPopupListbox : public TCustomListBox {
public:
    explicit TPopupListbox(TComponent* owner);
    std::function<void(TObject* sender, TMouseButton b, TShiftState s, int x, int y)> OnListMouseUp;

protected:
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

// The in-place editor with a button at its right edge: the pick-list style drops the active list (the
// pick list, or another list a subclass makes active) under the cell; the ellipsis style reports clicks
// on its button. F4 or Alt+Down drops the list; while it is dropped, Up and Down move in it, Enter
// takes its value and Esc closes it; Ctrl+Enter clicks the ellipsis button.
class TInplaceEditList : public TInplaceEdit {
public:
    explicit TInplaceEditList(TComponent* owner);
    ~TInplaceEditList() override;
    TEditStyle EditStyle() const { return fEditStyle; }
    void SetEditStyle(TEditStyle v);
    int ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(int v);
    TWinControl* ActiveList() const { return fActiveList; }
    void SetActiveList(TWinControl* list) { fActiveList = list; }
    bool ListVisible() const { return fListVisible; }
    int DropDownRows() const { return fDropDownRows; }
    void SetDropDownRows(int v) { fDropDownRows = std::max(1, v); }
    // The list of strings to pick from, made on first use.
    TPopupListbox* PickList();
    // The button is held down with the mouse.
    bool Pressed() const { return fPressed; }
    // The button's place in the editor.
    TRect ButtonRect() const;
    // Shows the active list under the editor (above it near the screen's bottom).
    virtual void DropDown();
    // Hides the list; accepting writes the chosen value.
    virtual void CloseUp(bool accept);
    virtual void DoEditButtonClick();
    void UpdateContents() override;

protected:
    // Draws the button; the text area ends where it begins.
    virtual void PaintWindow(TCanvas* canvas);
    void PaintAfter(TCanvas* canvas) override { PaintWindow(canvas); }
    // Whether the editor may change its cell's value.
    bool EditCanModify() const;
    // Hides the dropped list (capture and tracking end) and repaints the button.
    void HideList();
    void ListMouseUp(TObject* list, TMouseButton b, TShiftState s, int x, int y);
    void KeyDown(Word& key, TShiftState s) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void DoExit() override;

private:
    // Where a point of the editor lies in the list, if in it.
    bool PointInList(int x, int y, TPoint& inList) const;
    TEditStyle fEditStyle = esSimple;
    int fButtonWidth = 16;
    TWinControl* fActiveList = nullptr;
    bool fListVisible = false;
    int fDropDownRows = 7;
    std::unique_ptr<TPopupListbox> fPickList;
    bool fPressed = false;
    bool fTracking = false;
};

class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TCustomDBGrid* grid);

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    TCustomDBGrid* fGrid;
};

class TCustomDBGrid : public TCustomGrid {
public:
    explicit TCustomDBGrid(TComponent* owner);
    ~TCustomDBGrid() override;
    TDataSource* DataSource() const { return fDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    TGridDataLink* DataLink() const { return fDataLink.get(); }
    TDBGridColumns* Columns() const { return fColumns.get(); }
    TDBGridOptions DBOptions() const { return fDBOptions; }
    void SetDBOptions(TDBGridOptions v);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v) { fReadOnly = v; }
    int TitleOffset() const { return fTitleOffset; }
    int IndicatorOffset() const { return fIndicatorOffset; }
    // The data column of the current cell, and its column item and field.
    int SelectedIndex() const { return Col() - fIndicatorOffset; }
    void SetSelectedIndex(int i);
    TColumn* SelectedColumn() const;
    TField* SelectedField() const;
    // Whether the current cell's value may be changed.
    bool FieldCanModify() const;
    // The current cell's value is about to change: the record goes into editing; false when it cannot.
    bool CanEditModify() override;
    // Lays the grid out again from its columns and dataset.
    void LayoutChanged();

    TNotifyEvent OnEditButtonClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    std::function<void(TColumn* column)> OnCellClick;
    std::function<void(TColumn* column)> OnTitleClick;

protected:
    friend class TGridDataLink;
    friend class TInplaceEditList;
    TInplaceEdit* CreateEditor() override;
    // The editor's button was clicked.
    virtual void EditButtonClick();
    TEditStyle GetEditStyle(int col, int row) override;
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    bool CanEditShow() const override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;
    void KeyDown(Word& key, TShiftState s) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void InitWidget() override;
    void Resize() override;
    void DoExit() override;
    void DataBarAction(int action, int position) override;
    void Notification(TComponent* c, TOperation op) override;
    void ColWidthsChanged() override;

    void LinkActive(bool active);
    void DataChanged();
    void Scroll(int distance);
    void EditingChanged();
    void RecordChanged(TField* field);
    void UpdateData();

private:
    void UpdateRowCount();
    void UpdateActive();
    void UpdateScrollBar();
    void MoveCol(int col);
    void DrawIndicator(TCanvas& c, const TRect& rect);
    std::unique_ptr<TGridDataLink> fDataLink;
    std::unique_ptr<TDBGridColumns> fColumns;
    TDBGridOptions fDBOptions = DefaultDBGridOptions;
    bool fReadOnly = false;
    int fTitleOffset = 1, fIndicatorOffset = 1;
    bool fInLayout = false;
    bool fWritingEdit = false;
};

class TDBGrid : public TCustomDBGrid {
public:
    explicit TDBGrid(TComponent* owner) : TCustomDBGrid(owner) {}
};
