#pragma once
// Simple themed decorations of forms: a group box frame with its caption set into the top line (a
// windowless one and a windowed one that holds controls), a header band with the form's title, a footer
// band, a framed box, and an image control that says "No Image" while it has no picture.

#include <memory>

#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "platform/vcl/extctrls.h"

// Paints a group box frame and caption on the canvas in the control's size.
void PaintGroupBox(TControl& control, TCanvas& canvas, THAlignment captionAlign, int captionMargin, int corners);

// What the two group boxes share: the caption's alignment and margin, the corner radius (-1 takes the
// face's), the face I_GroupBox whose brush colour the control takes, and the painting.
template <class Base> class JGroupBox : public Base {
public:
    explicit JGroupBox(TComponent* owner);
    TFaceSet* GetFace() const override;
    THAlignment CaptionAlign() const { return fCaptionAlign; }
    void SetCaptionAlign(THAlignment v);
    int CaptionMargin() const { return fCaptionMargin; }
    void SetCaptionMargin(int v);
    int Corners() const { return fCorners; }
    void SetCorners(int v);
    void ThemeChanged() override;

protected:
    void Paint() override;
    void TextChanged() override { this->Invalidate(); }

private:
    THAlignment fCaptionAlign = aLeft;
    int fCaptionMargin = 16;
    int fCorners = -1;
};

extern template class JGroupBox<JFaceGrfControl>;
extern template class JGroupBox<JFaceWinControl>;

// The windowless group box.
class TfcGroupBox : public JGroupBox<JFaceGrfControl> {
public:
    explicit TfcGroupBox(TComponent* owner);
};

// The windowed group box that holds controls; it fills its corners with the parent's colour.
class TfcWinGroupBox : public JGroupBox<JFaceWinControl> {
public:
    explicit TfcWinGroupBox(TComponent* owner);
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
};

// The band along the top of a form with the form's title.
class THead : public JFaceGrfControl {
public:
    explicit THead(TComponent* owner);
    ~THead() override;
    TFaceSet* GetFace() const override;
    bool Line() const { return fLine; }
    void SetLine(bool v);
    TaCaption* aCaption() const { return fCaption.get(); }

protected:
    void Paint() override;
    void TextChanged() override { Invalidate(); }

private:
    bool fLine = true;
    std::unique_ptr<TaCaption> fCaption;
};

// The band along the bottom of a form.
class TFoot : public JFaceGrfControl {
public:
    explicit TFoot(TComponent* owner);
    TFaceSet* GetFace() const override;
    bool Line() const { return fLine; }
    void SetLine(bool v);

protected:
    void Paint() override;

private:
    bool fLine = true;
};

class TBox : public JFaceGrfJanus {
public:
    explicit TBox(TComponent* owner);
    ~TBox() override;
    TaFrame* aFrame() const { return fFrame.get(); }

protected:
    void Paint() override;

private:
    std::unique_ptr<TaFrame> fFrame;
};

class TImageEx : public TImage {
public:
    explicit TImageEx(TComponent* owner) : TImage(owner) {}

protected:
    void Paint() override;
};
