#pragma once
// The themed grids of every list and record window, in layers:
//  - TNoRecordsGrid: a grid control that can cover its cells with a "no records" text;
//  - TCustomGridCo: the drawn cell grid painted with the theme's grid faces, with coded index errors and
//    an in-place editor that is one of the themed picker edits (TInplaceEditor);
//  - ILocatorGrid: the locator edit elsewhere on the form and the zebra switch;
//  - TCustomDBGridCo: one row per record of the data link's buffer, columns (TGdbColumn) with titles and
//    group bands, the indicator column, keys, title popups, multi-selection;
//  - IGrid / TfcDbGrid: fixed title height, stretching last column, unselectable columns, the rules for
//    new and deleted records, HTML export;
//  - TfcSumDbGrid: the totals bar along the bottom edge.

#include <functional>
#include <memory>
#include <vector>

#include "face/datctrl.h"
#include "face/fcctrl_layout.h"
#include "face/fcedit_combo.h"
#include "platform/dataset/db.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"

class TInplaceEditor;
class TCustomDBGridCo;
class TfcSumDbGrid;
class TGdbColumn;
class TGdbColumns;

// The options of the grid and the data grid: the drawn grid's own options keep the UI layer's values;
// the data grid's options take the bits above them. There is no option that keeps the editor shown.
using TfcGridOptions = unsigned;
enum : TfcGridOptions {
    dgTitles = 1u << 16,
    dgTitlesGroupOnly = 1u << 17,
    goIndicator = 1u << 18,
    dgAlwaysShowSelection = 1u << 19,
    dgConfirmDelete = 1u << 20,
    dgCancelOnExit = 1u << 21,
    dgMultiSelect = 1u << 22,
    goNotFocusGray = 1u << 23,
    goAllowNewRecords = 1u << 24,
    goAllowDelRecords = 1u << 25,
};
constexpr TfcGridOptions DefaultFcGridOptions = dgTitles | goIndicator | dgConfirmDelete | goFixedVertLine |
                                                goFixedHorzLine | goVertLine | goHorzLine | goEditing | goTabs |
                                                goAllowNewRecords | goAllowDelRecords;

using TfcGridDrawState = unsigned;
enum : TfcGridDrawState { fgdSelected = 1, fgdFocused = 2, fgdFixed = 4 };

// ------------------------------------------------------------------------------------- TNoRecordsGrid

class TNoRecordsGrid : public TCustomGrid {
public:
    explicit TNoRecordsGrid(TComponent* owner);
    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int v) { fHelpContext = v; }
    bool NoRecords() const { return fNoRecords; }
    void WNoRecords(bool v);
    const AnsiString& NoRecordsStr() const { return fNoRecordsStr; }
    void SetNoRecordsStr(const AnsiString& v);
    void DoDataSetScrolled();
    virtual int GetTitleHeight() const { return 24; }
    virtual void InvalidateSumBar() {}

    TNotifyEvent OnDataSetScrolled;

protected:
    // Paints the no-records text below the title height.
    void PaintNoRecords(TCanvas& canvas);

private:
    int fHelpContext = 0;
    bool fNoRecords = false;
    AnsiString fNoRecordsStr;
};

// -------------------------------------------------------------------------------------- TCustomGridCo

class TCustomGridCo : public TNoRecordsGrid {
public:
    explicit TCustomGridCo(TComponent* owner);
    ~TCustomGridCo() override;

    TfcGridOptions Options() const { return TCustomGrid::Options(); }
    void SetOptions(TfcGridOptions v) override;

    // The structure setters with the grid's coded errors; a failed size change restores the old counts.
    void SetColCount(int v);
    void SetRowCount(int v);
    void SetFixedCols(int v);
    void SetFixedRows(int v);
    void SetColWidths(int i, int w);
    void SetRowHeights(int i, int h);
    bool TabStops(int i) const;
    void SetTabStops(int i, bool v);
    void MoveColumn(int from, int to) override;
    void MoveRow(int from, int to) override;
    virtual void DeleteColumn(int index);
    virtual void DeleteRow(int index);

    TRect BoxRect(int left, int top, int right, int bottom) const;
    TRect GetScreenCellRect() const;
    TRect GetScreenCellRect(int col, int row) const;
    TRect GetClientCellRect() const;
    int GetGridWidth() const;
    int GetGridHeight() const;
    void MoveColRow(int col, int row, bool moveAnchor, bool show);

    // The in-place editor.
    bool EditorMode() const { return fEditorModeCo; }
    void SetEditorMode(bool v);
    void ShowEditor();
    void HideEditor();
    void InvalidateEditor();
    void UpdateEdit();
    void ShowEditorChar(char ch);
    TInplaceEditor* InplaceEditor() const { return fInplace; }
    virtual bool CanEditShow();

    void InvalidateCol(int col);
    void InvalidateRow(int row);
    void InvalidateRect(const TGridRect& cells);
    void InvalidateCell(int col, int row);

    // Cells drawn by the last paints (a test and benchmark aid; the grid never reads it).
    int CellsDrawn = 0;

    TNotifyEvent OnKnopkaClick;

    void Dispatch(TMessage& m) override;

protected:
    friend class TInplaceEditor;
    virtual bool CalcSizingState(int x, int y) { (void)x, (void)y; return false; }
    virtual void GetLookupFieldsWidth(const AnsiString& lookupFields, int& left, int& width) {
        (void)lookupFields, (void)left, (void)width;
    }
    virtual bool IsGroupTitle(int col) const { (void)col; return false; }
    virtual void DrawCellCo(int col, int row, const TRect& rect, TfcGridDrawState state) = 0;
    virtual int FindSelectableColumnRight(int start) const { return start; }
    virtual int FindSelectableColumnLeft(int start) const { return start; }
    virtual TInplaceEditor* CreateEditorCo();

    void Paint() override;
    // The frame around the cells in the border of the G_Grid face.
    void PaintFrame(TCanvas* canvas) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void KeyPress(char& key) override;
    int DialogCode() const override;
    void DoExit() override;
    void DoEnter() override;

    // Whether the grid is its form's active control (or holds the focus without a form).
    bool GridIsActive() const;
    // Whether the focus going to that control leaves the grid: it is a control of the grid's form that
    // is neither the grid nor inside it (the focus going to another window keeps the grid the form's).
    bool LeftFor(const TWinControl* to) const;

private:
    void ChangeSize(int cols, int rows);
    void DrawLines(TCanvas& c, const std::vector<int>& rows, const std::vector<int>& cols);
    std::vector<char> fTabStops;
    TInplaceEditor* fInplace = nullptr;
    bool fEditorModeCo = false;
    // The control the focus went to when the grid or its editor last lost it.
    TWinControl* fFocusTo = nullptr;
};

// The in-place editor of the themed grid: the lookup combo placed over the current cell.
class TInplaceEditor : public TfcDbLookupCombo {
public:
    explicit TInplaceEditor(TComponent* owner);
    TCustomGridCo* Grid() const { return fGrid; }
    void SetGrid(TCustomGridCo* g) { fGrid = g; }
    void Move(const TRect& r) { InternalMove(r, true); }
    void UpdateLoc(const TRect& r) { InternalMove(r, false); }
    void Hide();
    bool Hiding() const { return fHiding; }
    virtual void UpdateContents();
    // A key typed on the grid that opened the editor: handled as the editor handles a key typed into it.
    void TypeChar(char ch);
    // A cell over a Boolean is picked like one over an enumeration: its values are the list's two.
    bool IsNoCaret() const override;
    // The wheel over the editor scrolls its grid.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    std::function<void(const AnsiString&, int&, int&)> LookupWidth;

protected:
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    int DialogCode() const override;
    void Dispatch(TMessage& m) override;
    // Leaving the editor for a control outside the grid leaves the grid too.
    void DoExit() override;

private:
    void InternalMove(const TRect& r, bool redraw);
    TCustomGridCo* fGrid = nullptr;
    bool fHiding = false;
    TWinControl* fFocusTo = nullptr;
};

// --------------------------------------------------------------------------------- columns and titles

// The knob a cell editor takes for a field of its kind: the pick list of an enumeration (one item of a
// list) or a Boolean, the money knob for money, the date knob for a date; none for other kinds and for
// fields that are not data (calculated and lookup fields).
TKnopkaKind FieldKnopkaKind(const TField* field);

enum TColumnAlignment { caLeft, caRight, caCenter, caField };
enum TGridColumnOp { coNormal, coNoEdit, coNoSelect };

class TGroupTitle : public TPersistent {
public:
    AnsiString Caption;
    int StartColumn = -1;
    void Assign(const TPersistent* source) override;
};

class TGdbTitle : public TPersistent {
public:
    explicit TGdbTitle(TGdbColumn* column);
    ~TGdbTitle() override;
    const AnsiString& Caption() const { return fCaption; }
    void SetCaption(const AnsiString& v);
    // The caption shown: Caption, else the field's display name, else the field name.
    AnsiString ShownCaption() const;
    TaCaption* aCaption() const { return fACaption.get(); }
    TGroupTitle* GroupTitle() const { return fGroupTitle.get(); }
    void SetGroupTitle(const AnsiString& caption, int startColumn);
    // The caption before (1) or after (2) its first "|", left-aligned, cut or padded to size (0: the
    // column's print width).
    AnsiString PrintCaption1(int size, char pad) const;
    AnsiString PrintCaption2(int size, char pad) const;
    void Assign(const TPersistent* source) override;

private:
    TGdbColumn* fColumn;
    AnsiString fCaption;
    std::unique_ptr<TaCaption> fACaption;
    std::unique_ptr<TGroupTitle> fGroupTitle;
};

class TGdbColumn : public TCollectionItem {
public:
    explicit TGdbColumn(TCollection* collection);
    ~TGdbColumn() override;

    TColor ColorBk = clNone;
    TColor ColorTx = clNone;
    int DropDownRows = 16;
    AnsiString FieldsSeparator;
    AnsiString LookupFields;
    int Padding = 2;
    TKnopkaKind KnopkaKind = knopNone;

    TColumnAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TColumnAlignment v);
    TGridColumnOp Options() const { return fOptions; }
    void SetOptions(TGridColumnOp v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    TPopupMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(TPopupMenu* m) { fPopupMenu = m; }
    TStrings* PickList();
    bool HasPickList() const { return fPickList != nullptr; }
    TGdbTitle* Title() const { return fTitle.get(); }
    bool Stored() const { return fStored; }

    TCustomDBGridCo* Grid() const;
    const AnsiString& FieldName() const { return fFieldName; }
    void SetFieldName(const AnsiString& name);
    TField* GetField();
    TField* Field() { return GetField(); }
    void SetField(TField* field);
    // The fields of a multi-field column (empty for a plain one).
    const std::vector<TField*>& Fields();
    AnsiString GetFieldText();

    int Width() const { return GetWidth(); }
    int GetWidth() const;
    void SetWidth(int w);
    void HideColumn(bool hide);
    int DefaultWidth() const;
    TColor CanvasColor() const;
    bool RReadOnly() const;
    // The knob of the cell editor: the column's own, or where the column names none, the knob of its
    // field's kind (FieldKnopkaKind).
    TKnopkaKind EditorKnopkaKind();
    void DrawButton(TCanvas& canvas, const TRect& rect, bool pressed);
    void SetIndex(int i) override;
    void Assign(const TPersistent* source) override;

    int GetPrintSize(int size) const;
    int RPrintSize() const { return GetPrintSize(0); }
    // While an export to a spreadsheet, a document or a delimited file is made, the print texts of
    // titles, cells and totals are the whole values, never cut to a print width (the reader lays its
    // columns out itself); a hidden column still gives nothing. Set by TWholePrintValues.
    static bool WholePrintValues;
    TAlignment GetPrintAlignment() const;
    AnsiString PrintText(int size, char pad);
    AnsiString PrintTotal(int size, char pad);
    AnsiString GetTotal();

protected:
    AnsiString GetDisplayName() const override;

private:
    friend class TGdbColumns;
    friend class TCustomDBGridCo;
    friend class TGdbTitle;
    void Changed(bool all) { TCollectionItem::Changed(all); }
    AnsiString Aligned(const AnsiString& text, int size, char pad) const;
    TColumnAlignment fAlignment = caField;
    TGridColumnOp fOptions = coNormal;
    bool fVisible = true;
    TPopupMenu* fPopupMenu = nullptr;
    std::unique_ptr<TStringList> fPickList;
    std::unique_ptr<TGdbTitle> fTitle;
    AnsiString fFieldName, fMultiName;
    TField* fField = nullptr;
    std::vector<TField*> fFields;
    bool fFieldsBuilt = false;
    int fStoredWidth = 0;
    bool fStored = true;
};

// Makes the grid print texts whole values while it lives (an export being made); the setting before is
// put back.
class TWholePrintValues {
public:
    TWholePrintValues() : fBefore(TGdbColumn::WholePrintValues) { TGdbColumn::WholePrintValues = true; }
    ~TWholePrintValues() { TGdbColumn::WholePrintValues = fBefore; }
    TWholePrintValues(const TWholePrintValues&) = delete;
    TWholePrintValues& operator=(const TWholePrintValues&) = delete;

private:
    bool fBefore;
};

class TGdbColumns : public TCollection {
public:
    explicit TGdbColumns(TCustomDBGridCo* grid);
    TCustomDBGridCo* Grid() const { return fGrid; }
    // A new stored column.
    TGdbColumn* Add();
    // On an empty collection a grid-made column is added first.
    TGdbColumn* GetColumn(int index);
    TGdbColumn* operator[](int index) const { return static_cast<TGdbColumn*>(Items(index)); }
    void SetColumn(int index, TGdbColumn* column) { SetItems(index, column); }
    void RebuildColumns();
    bool Customized() const;
    void SetCustomized(bool v);
    void WriteWidth(const AnsiString& section);
    void ReadWidth(const AnsiString& section, int maxWidth);

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TCustomDBGridCo;
    TGdbColumn* AddGridMade();
    TCustomDBGridCo* fGrid;
};

// ---------------------------------------------------------------------------------------- ILocatorGrid

class ILocatorGrid : public TCustomGridCo {
public:
    explicit ILocatorGrid(TComponent* owner);
    ~ILocatorGrid() override;
    TCustomEdit* Locator() const { return fLocator; }
    void WLocator(TCustomEdit* edit);
    bool Zebra() const { return fZebra; }
    void WZebra(bool v);
    void SetLocatorText();
    void SetLocatorText(const AnsiString& text);
    TDataSet* GetDataSet() const;
    void RemoveLocatorProcedures();
    void LocatorOnChange(TObject* sender);
    void LocatorOnKeyDown(TObject* sender, Word& key, TShiftState shift);
    // Searches a person by first name, or by first name and surname split at the first blank.
    bool SerachName2(bool& done);
    void DrawAsNotFound(bool found);
    virtual TDataSource* GetDataSource() const = 0;
    virtual TField* GetSelectedField() const = 0;

    TColor HiliteBk() const { return fHiliteBk; }
    TColor HiliteTx() const { return fHiliteTx; }

protected:
    void Notification(TComponent* c, TOperation op) override;
    bool LocatorShowing() const;
    void ReadHiliteColors();
    TColor fHiliteBk = clHighlight, fHiliteTx = clHighlightText;

private:
    TCustomEdit* fLocator = nullptr;
    bool fZebra = false;
};

// ------------------------------------------------------------------------------------- TCustomDBGridCo

class TGridDataLinkCo : public TDataLink {
public:
    explicit TGridDataLinkCo(TCustomDBGridCo* grid);
    TCustomDBGridCo* Grid() const { return fGrid; }
    std::vector<int> FieldMap;
    bool SparseMap = false;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void FocusControl(TField** fieldRef) override;
    void UpdateData() override;

private:
    TCustomDBGridCo* fGrid;
};

class TBookmarkListCo {
public:
    explicit TBookmarkListCo(TCustomDBGridCo* grid) : fGrid(grid) {}
    void Clear();
    int Count() const { return int(fList.size()); }
    const TBookmark& Items(int i) const { return fList.at(size_t(i)); }
    int IndexOf(const TBookmark& b);
    bool Find(const TBookmark& b, int& index);
    TBookmark CurrentRow() const;
    bool CurrentRowSelected();
    void SetCurrentRowSelected(bool v);
    void Delete();
    bool Refresh();
    void LinkActive(bool v);

private:
    int Compare(const TBookmark& a, const TBookmark& b) const;
    TCustomDBGridCo* fGrid;
    std::vector<TBookmark> fList;
    TBookmark fCacheBookmark;
    int fCacheIndex = -1;
    bool fCacheFound = false, fCacheValid = false;
    bool fLinkActive = false;
};

using TCellColorsEvent =
    std::function<void(TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled)>;
using TDrawCustomCellEvent = std::function<void(TObject* sender, const TRect& rect, int dataCol,
                                                TGdbColumn* column, TfcGridDrawState state)>;
using TColumnEvent = std::function<void(TGdbColumn* column)>;
using TSumDrawEvent =
    std::function<void(TGdbColumn* column, const TRect& rect, const AnsiString& s, bool& handled)>;

class TCustomDBGridCo : public ILocatorGrid, public TDataSourceTaker {
public:
    explicit TCustomDBGridCo(TComponent* owner);
    ~TCustomDBGridCo() override;

    TGdbColumns* Columns() const { return fColumns.get(); }
    void SetColumns(TGdbColumns* columns);
    TGridDataLinkCo* DataLink() const { return fDataLink.get(); }
    TDataSource* DataSource() const { return fDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    TDataSource* GetDataSource() const override { return DataSource(); }
    TDataSource* TakerDataSource() const override { return DataSource(); }
    void TakerSetDataSource(TDataSource* source) override { SetDataSource(source); }
    AnsiString TakerDataField() const override { return AnsiString(); }
    bool TakerNeedsField() const override { return false; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v) { fReadOnly = v; }
    bool SmallFont() const { return fSmallFont; }
    void SetSmallFont(bool v);
    void SetOptions(TfcGridOptions v) override;
    TBookmarkListCo* SelectedRows() const { return fBookmarks.get(); }

    int TitleOffset() const { return fTitleOffset; }
    int IndicatorOffset() const { return fIndicatorOffset; }
    int GetSelectedIndex() const { return RawToDataColumn(Col()); }
    void SetSelectedIndex(int i);
    TGdbColumn* RSelectedColumn() const;
    void WSelectedColumn(TGdbColumn* c);
    TField* GetSelectedField() const override;
    void SetSelectedField(TField* f);
    TField* GetFields(int i) const;
    int GetFieldCount() const { return int(fDataLink->FieldMap.size()); }
    TField* GetColField(int i) const;
    AnsiString GetFieldValue(int i) const;
    bool ValidFieldIndex(int i) const { return i >= 0 && i < GetFieldCount(); }
    int RawToDataColumn(int c) const { return c - fIndicatorOffset; }
    int DataToRawColumn(int c) const { return c + fIndicatorOffset; }

    void BeginUpdate() { ++fUpdateLock; }
    void EndUpdate() { if (fUpdateLock > 0) --fUpdateLock; }
    bool UpdateLocked() const { return fUpdateLock > 0; }
    void BeginLayout();
    void EndLayout();
    void CancelLayout();
    bool AcquireLayoutLock();
    void DeferLayout();
    virtual void LayoutChanged();
    void InvalidateTitles();
    void MoveCol(int gridCol, int direction);
    void DoAppend();
    bool AcquireFocus();
    TFaceSet* GetFaceFont() const;
    void GetLookupFieldsWidth(const AnsiString& lookupFields, int& left, int& width) override;
    bool IsGroupTitle(int gridCol) const override;
    // Draws text in the cell by the column's alignment and padding, one line, vertically centred.
    void DrawCellText(TCanvas& canvas, TGdbColumn* column, const TRect& rect, const AnsiString& text);
    bool CanEditShow() override;
    void Loaded() override;
    virtual TGdbColumn* FindColumn(const AnsiString& fieldName) const = 0;
    // The title of the column was clicked: its popup menu (or the one OnTitlePopup fills) drops under the
    // title, then OnTitleClick.
    virtual void TitleClick(TGdbColumn* column);

    TBitmap* AltTitleBtn = nullptr;
    TBitmap* TitleButtonBitmap() const { return fTitleBtn.get(); }
    std::function<void(TGdbColumn* column)> SetAltTitleBtn;
    TCellColorsEvent OnCellColors;
    TDrawCustomCellEvent OnDrawCustomCell;
    std::function<void(TObject* sender, TGdbColumn* column, bool& canShow)> OnCanEditShow;
    std::function<void(TObject* sender, bool& okDelete)> BeforeDelete;
    std::function<void(TCustomDBGridCo* grid, bool& canAppend)> OnAppend;
    TNotifyEvent OnColEnter, OnColExit, OnGridClick;
    std::function<void(TObject* sender, int fromIndex, int toIndex)> OnColumnMoved;
    TColumnEvent OnCellClick, OnTitleClick, OnTitleMouseDown;
    std::function<void(TGdbColumn* column, TStrings* items, TPopupAlignment& alignment)> OnTitlePopup;
    std::function<void(TGdbColumn* column, TMenuItem* item)> OnTitleMenuClick;
    TSumDrawEvent OnCustomSumDrawText, OnCustomSumDrawStat;

    void Dispatch(TMessage& m) override;

protected:
    friend class TGridDataLinkCo;
    friend class TGdbColumns;
    friend class TGdbColumn;
    virtual void DefineFieldMap();
    virtual void LinkActive(bool v);
    virtual void Scroll(int distance);
    virtual void SetColumnAttributes();
    virtual void CellClick(TGdbColumn* column);
    virtual void ColEnter();
    virtual void ColExit();
    void DataChanged();
    void EditingChanged();
    void RecordChanged(TField* field);
    void UpdateRowCount();
    void UpdateActive();
    void UpdateScrollBar();
    void InternalLayout();
    void DrawCellCo(int col, int row, const TRect& rect, TfcGridDrawState state) override;
    void InitWidget() override;
    void ColWidthsChanged() override;
    void TopLeftChanged() override;
    void KeyDown(Word& key, TShiftState s) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    // A title dragged to another place moves its column item and tells OnColumnMoved the data indexes.
    void ColumnMoved(int from, int to) override;
    // Held above or below the records, the pointer moves the dataset a page of records that way.
    void TimedScroll(TGridScrollDirection directions) override;
    void DblClick() override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    void DataBarAction(int action, int position) override;
    void Notification(TComponent* c, TOperation op) override;
    // The wheel moves the records by the user's lines per notch when OnMouseWheel leaves it.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    bool Loading() const { return !fLoaded; }
    void EndColumnsUpdate();
    bool fEndingLayout = false;
    bool fLoaded = true;

private:
    void InvalidateCurrentLook(int row);
    void DrawIndicator(TCanvas& c, int dataRow, const TRect& rect);
    void DrawTitle(TCanvas& c, TGdbColumn* column, int gridCol, const TRect& rect, TfcGridDrawState state);
    void DrawDataCell(TCanvas& c, TGdbColumn* column, int dataCol, int dataRow, const TRect& rect,
                      TfcGridDrawState state);
    bool RowSelected(int dataRow);
    void ClearSelection();
    void DoSelection(bool select, int direction);
    void DeleteRecords();
    void TabMove(bool back);
    void MoveBy(int distance);
    int TextHeight(const TFont& font, const AnsiString& text) const;
    std::unique_ptr<TGdbColumns> fColumns;
    std::unique_ptr<TGridDataLinkCo> fDataLink;
    std::unique_ptr<TBookmarkListCo> fBookmarks;
    std::vector<std::unique_ptr<TBitmap>> fIndicatorImages;
    int fDataPosKept = 1;
    std::unique_ptr<TBitmap> fTitleBtn;
    int fTitleOffset = 1, fIndicatorOffset = 1;
    int fUpdateLock = 0, fLayoutLock = 0;
    int fIndicatorRow = -1;
    bool fInColExit = false, fSelecting = false, fColumnDragged = false, fReadOnly = false;
    // The part of a notch the wheel has turned and no move has used yet.
    int fWheelRest = 0;
    bool fSmallFont = false, fLayoutQueued = false, fInLayout = false;
    // The client height the visible rows were last counted for.
    int fRowsCountedFor = -1;
    TBookmark fSelectionAnchor;
    bool fHasAnchor = false;
    int fPressedTitle = -1;
};

// ------------------------------------------------------------------------------- IGrid and TfcDbGrid

class IGrid : public TCustomDBGridCo {
public:
    explicit IGrid(TComponent* owner);
    int LastColMin() const { return fLastColMin; }
    void WLastColMin(int v);
    int TitleHeight() const { return fTitleHeight; }
    void WTitleHeight(int v);
    void SetTitleHeight();
    int GetTitleHeight() const override;
    void AdjustColumns();
    TGdbColumn* FindColumn(const AnsiString& fieldName) const override;
    void DropColumn(const AnsiString& fieldName);
    // Fills the HTML template in html with the records of the grid's dataset, without its hidden columns;
    // false when nothing was exported.
    bool ExportToHTML(AnsiString& html);
    bool DoOnAskVisible(TField* field) const;

protected:
    bool SelectCell(int col, int row) override;
    int FindSelectableColumnRight(int start) const override;
    int FindSelectableColumnLeft(int start) const override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void RowHeightsChanged() override;
    void ColWidthsChanged() override;
    void Resize() override;
    void CellClick(TGdbColumn* column) override;
    void DblClick() override;

private:
    int fLastColMin = 20, fTitleHeight = 0;
    bool fAdjusting = false;
};

class TfcDbGrid : public IGrid {
public:
    explicit TfcDbGrid(TComponent* owner) : IGrid(owner) {}
};

// The record combo's drop-down grid: cells in the pick list's colours; a left release goes to the combo.
class TPickReco : public TfcDbGrid {
public:
    explicit TPickReco(TComponent* owner);
    std::function<void(TObject*, TMouseButton, TShiftState, int, int)> OnListMouseUp;

protected:
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

// The postcode combo's drop-down grid.
class TPickZip : public TfcDbGrid {
public:
    explicit TPickZip(TComponent* owner) : TfcDbGrid(owner) {}
    std::function<void(TObject*, TMouseButton, TShiftState, int, int)> OnListMouseUp;

protected:
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

// ------------------------------------------------------------------------------------- TfcSumDbGrid

class TfcSumDbGrid : public TfcDbGrid {
public:
    explicit TfcSumDbGrid(TComponent* owner);
    int SumBarHeight() const { return fSumBarHeight; }
    void WSumBarHeight(int v);
    const AnsiString& SumBarStatus() const { return fSumBarStatus; }
    void WSumBarStatus(const AnsiString& v);
    TRect ClientRect() const override;
    TRect GetSumBarRect() const;
    void InvalidateSumBar() override;
    void DrawSumCell(TCanvas& c, TGdbColumn* column, const TRect& bar, const AnsiString& text);

    std::function<bool(TGdbColumn* column, AnsiString& balance)> OnBalance;

protected:
    void Paint() override;

private:
    int fSumBarHeight = 24;
    AnsiString fSumBarStatus;
};
