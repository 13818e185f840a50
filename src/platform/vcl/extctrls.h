/*
 * Declares ready-made form controls as property pairs over private fields: getters read a field,
 * and the controls that draw themselves do so in a Paint override. Pens, brushes, pictures and the
 * radio group's item list are held through unique_ptr, so a raw pointer obtained from a getter
 * must not be deleted or kept after its control is gone. TSplitter spreads one drag over three
 * mouse overrides that share private state. TTimer alone has no visual side; it derives straight
 * from TComponent.
 */
#pragma once
// Panels, bevels, shapes, images, paint boxes, splitters, radio groups, scroll boxes and timers.

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/stdctrls.h"

// TTimer keeps just a pointer to it, so a forward declaration is enough and this header need not
// include Qt for it.
class QObject;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* AOwner);
    TBevelCut BevelInner() const { return fBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return fBevelWidth; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int v);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    // A fixed answer: the setter drops its argument, so SetParentBackground(true) still leaves
    // this false.
    bool ParentBackground() const { return false; }
    void SetParentBackground(bool) {}
    TRect ClientRect() const override;

protected:
    void Paint() override;

private:
    TBevelCut fBevelInner = bvNone;
    TBevelCut fBevelOuter = bvRaised;
    int fBevelWidth = 1;
    int fBorderWidth = 0;
    TAlignment fAlignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// These enumerators are unscoped and share one namespace with the shapes above and with
// bsSingleStyle used below, so a new bs name must differ from them all.
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return fShape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return fStyle; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape fShape = bsBox;
    TBevelStyle fStyle = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    TShapeType Shape() const { return fShape; }
    void SetShape(TShapeType v);
    TPen* Pen() const { return fPen.get(); }
    TBrush* Brush() const { return fBrush.get(); }

protected:
    void Paint() override;

private:
    TShapeType fShape = stRectangle;
    std::unique_ptr<TPen> fPen;
    std::unique_ptr<TBrush> fBrush;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return fPicture.get(); }
    bool Stretch() const { return fStretch; }
    void SetStretch(bool v);
    bool Center() const { return fCenter; }
    void SetCenter(bool v);
    bool Proportional() const { return fProportional; }
    void SetProportional(bool v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    // Drawing on the image's canvas draws on its bitmap.
    TCanvas* Canvas() { return fPicture->Bitmap()->Canvas(); }

protected:
    void Paint() override;
    TRect DestRect() const;

private:
    // Canvas() goes through this pointer without a null check, so it must be set for as long as
    // the image can be drawn on.
    std::unique_ptr<TPicture> fPicture;
    bool fStretch = false, fCenter = false, fProportional = false, fTransparent = false, fAutoSize = false;
};

class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    // A plain public field: assigning a handler does not by itself request a repaint of a box
    // already on the screen.
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

// Drag bar between a control aligned to one side and the rest: dragging resizes that control.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* AOwner);
    int MinSize() const { return fMinSize; }
    // Stores the limit only; a neighbour already smaller than the new value is not resized by this
    // call.
    void SetMinSize(int v) { fMinSize = v; }
    TResizeStyle ResizeStyle() const { return fResizeStyle; }
    void SetResizeStyle(TResizeStyle v) { fResizeStyle = v; }
    // NewSize and Accept are references, so a handler can write back a different size or a
    // refusal.
    TCanResizeEvent OnCanResize;
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    TControl* FindTarget() const;

private:
    int fMinSize = 30;
    TResizeStyle fResizeStyle = rsUpdate;
    // Borrowed, not owned: the splitter never deletes it through this pointer, and null is its
    // value before any drag.
    TControl* fTarget = nullptr;
    int fDownPos = 0;
    int fStartSize = 0;
};

class TRadioGroup : public TCustomGroupBox {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;
    TStrings* Items() const;
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int v);
    int Columns() const { return fColumns; }
    void SetColumns(int v);
    // The index is checked by at(), which throws std::out_of_range. A negative one turns into a
    // huge size_t and throws too, so Buttons(ItemIndex()) fails while ItemIndex is still -1.
    TRadioButton* Buttons(int i) const { return fButtons.at(size_t(i)); }

protected:
    void Resize() override;
    void UpdateButtons();
    void ArrangeButtons();

private:
    std::unique_ptr<TStringList> fItems;
    // Raw pointers: clearing or shrinking the vector destroys no button.
    std::vector<TRadioButton*> fButtons;
    // -1 stands for no choice, since valid positions start at 0.
    int fItemIndex = -1;
    int fColumns = 1;
    bool fUpdating = false;
};

class TScrollBox : public TScrollingWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle v);

protected:
    void InitWidget() override;

private:
    TBorderStyle fBorderStyle = bsSingleStyle;
};

// Calls OnTimer every Interval milliseconds on the event loop while enabled.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);
    Cardinal Interval() const { return fInterval; }
    void SetInterval(Cardinal v);
    // Assign through SetOnTimer so the timer starts when a handler arrives.
    const TNotifyEvent& OnTimer() const { return fOnTimer; }
    void SetOnTimer(TNotifyEvent e);

private:
    void Update();
    bool fEnabled = true;
    // In milliseconds, so a timer given only a handler ticks about once a second.
    Cardinal fInterval = 1000;
    TNotifyEvent fOnTimer;
    QObject* fTimer = nullptr;
};
