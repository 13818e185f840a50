#pragma once
// Themed list boxes: platform list boxes that take font, colours and border from the theme and draw each
// item in one or two columns (a text "name=value" shows the name, a separator line and the value). One
// kind follows a locator edit, and the richest lets the user reorder items by dragging them or moving
// them up and down.

#include <memory>

#include "face/face_faces.h"
#include "foundation/fn_forms.h"
#include "platform/vcl/stdctrls.h"

class JSplitListBox;

// How an item splits into two columns at SplitChars.
class TSplitColumns : public TPersistent {
public:
    explicit TSplitColumns(JSplitListBox* owner) : fOwner(owner) {}
    THAlignment Column1Align() const { return fColumn1Align; }
    void SetColumn1Align(THAlignment v);
    THAlignment Column2Align() const { return fColumn2Align; }
    void SetColumn2Align(THAlignment v);
    // Text inset on the aligned side.
    int Column1Margin() const { return fColumn1Margin; }
    void SetColumn1Margin(int v);
    int Column2Margin() const { return fColumn2Margin; }
    void SetColumn2Margin(int v);
    // The x of the separator; a negative value counts from the right edge.
    int SplitWidth() const { return fSplitWidth; }
    void SetSplitWidth(int v);
    const AnsiString& SplitChars() const { return fSplitChars; }
    void SetSplitChars(const AnsiString& v) { fSplitChars = v; }

    // Draws the item at index in rect with the canvas's current brush and font.
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void Assign(const TPersistent* source) override;

private:
    JSplitListBox* fOwner;
    THAlignment fColumn1Align = aLeft, fColumn2Align = aLeft;
    int fColumn1Margin = 2, fColumn2Margin = 4;
    int fSplitWidth = 50;
    AnsiString fSplitChars = "=";
};

class JListBox : public TCustomListBox {
public:
    explicit JListBox(TComponent* owner);
    // The colour scheme: the list box face, or the pick list face.
    TVersionFace VersionFace() const { return fVersionFace; }
    void SetVersionFace(TVersionFace v);
    // Items are never lower than this (0: no minimum).
    int ItemHeightMin() const { return fItemHeightMin; }
    void SetItemHeightMin(int v);
    void SetItemHeight(int v);
    virtual TFaceSet* GetFace() const;
    // Colour, font and item height from the face.
    void UpdateFace();

    void Loaded() override;
    void Dispatch(TMessage& m) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    // The face's border round the control unless BorderStyle is none.
    void PaintFrame(TCanvas* canvas) override;

private:
    TVersionFace fVersionFace = Face1;
    int fItemHeightMin = 0;
};

using TListCustomDrawEv =
    std::function<void(TObject* sender, TCanvas* canvas, TOwnerDrawState state, const TRect& rect, int index)>;

class JSplitListBox : public JListBox {
public:
    explicit JSplitListBox(TComponent* owner);
    ~JSplitListBox() override;
    TSplitColumns* SplitColumns() const { return fSplitColumns.get(); }
    // Items come from OnData (and OnDataFind, OnDataObject) instead of Items.
    bool VirtualData() const { return fVirtualData; }
    void SetVirtualData(bool v);

    // The item's text before the first SplitChars (all of it without one), and after it (empty without).
    AnsiString GetItemName(int index) const;
    AnsiString GetItemValue(int index) const;
    // The item becomes the name, SplitChars and its old value (or its old name, SplitChars and the value).
    void SetItemName(int index, const AnsiString& name);
    void SetItemValue(int index, const AnsiString& value);
    // The index of the first item that equals the text exactly, -1 when none.
    int ItemExists(const AnsiString& text) const;
    // The canvas's font and brush for an item.
    void GetColors(bool selected);
    // The text of an item (from OnData with VirtualData).
    AnsiString ItemString(int index) const { return ItemText(index); }

    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    // Called after an item was drawn.
    TListCustomDrawEv OnCustomDraw;

private:
    std::unique_ptr<TSplitColumns> fSplitColumns;
    bool fVirtualData = false;
};

class TfcListBox : public JSplitListBox {
public:
    explicit TfcListBox(TComponent* owner);
    ~TfcListBox() override;
    // The edit whose text selects the first item that begins with it (not owned; forgotten when freed).
    TCustomEdit* Locator() const { return fLocator; }
    void SetLocator(TCustomEdit* edit);
    void Click() override;

protected:
    void DblClick() override;
    void Notification(TComponent* c, TOperation op) override;
    // Selects the first item that begins with the locator's text (none when no item does).
    void LocatorChange();

private:
    // Writes the chosen item's text into the locator without searching again.
    void FillLocator();
    TCustomEdit* fLocator = nullptr;
};

enum TErrAction { gsErr, gsMsg, gsSel };
enum TMultiMove { mvByOne, mvToTheEnd };
using TMultiMoveEv = std::function<void(TObject* sender, int from, int to)>;

class TMultiListBox : public TfcListBox {
public:
    explicit TMultiListBox(TComponent* owner);

    // The lowest (highest) selected index; ItemIndex without multi-select. -1 when nothing is selected:
    // gsMsg then warns "Please select an item", gsSel selects the first (last) item.
    int GetFirstSelected(TErrAction action);
    int GetLastSelected(TErrAction action);
    // Moves the selected items up (down) by one, stopping at selected neighbours, or to the top (bottom)
    // keeping the selection's shape; whether anything moved.
    bool MoveUp(TMultiMove mode);
    bool MoveDown(TMultiMove mode);
    // Single select: the first item that begins with the text becomes ItemIndex (answered). Multi-select:
    // the items that begin with the text are selected (any letter case); their count is answered.
    int FindStrings(const AnsiString& text);
    void DoOnMoveItem(int from, int to);
    // The item drawn in the drag highlight and the item under the pointer, -1 for none.
    int DragHighlight() const { return fDragHighlight; }
    int DragUnder() const { return fDragUnder; }

    TMultiMoveEv OnMoveItem;

    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void DoStartDrag() override;
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int x, int y) override;
    void DoEndDrag(TObject* target, int x, int y) override;

private:
    void Move(int from, int to);
    // Selects the item (a multi-select list keeps the others selected).
    void SelectItem(int index);
    // Moves a selected item onto an unselected place and selects it there; whether it moved.
    bool Step(int from, int to);
    TPoint fPressed;
    int fDragHighlight = -1;
    int fDragUnder = -1;
};
