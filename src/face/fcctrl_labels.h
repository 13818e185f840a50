#pragma once
// Themed texts on forms: field labels, framed value labels, help boxes, titles, multi-paragraph
// information texts and clickable links. They are windowless controls drawn from faces of the theme.
// Most come in two colour schemes (VersionFace), which the user switches with Ctrl and the right mouse
// button. After the title-bar help button was clicked, the next press on one of them opens its help page
// instead of acting.

#include <memory>

#include "face/face_theme.h"
#include "face/fcctrl_janus.h"
#include "face/fcctrl_layout.h"
#include "platform/vcl/controls.h"

// 1 while a window's title-bar help button has just been clicked: the next press on a themed control
// opens that control's help page. The window base sets it; the F1 handlers of themed controls clear it.
extern Byte HTHELP_Mode;
// Opens the help page of the control.
void ShowLearnWin(TControl* control);
// F1 on a themed control: help mode ends and the control's help page opens.
void HelpRequest(TControl* control);

// The base of the windowless themed controls: theme-change handling, accelerators and help mode.
class JFaceGrfControl : public TGraphicControl {
public:
    explicit JFaceGrfControl(TComponent* owner);
    // The face the control paints with (none before the face start-up).
    virtual TFaceSet* GetFace() const = 0;
    // Refreshes the control after its face changed.
    virtual void ThemeChanged();
    // Answers whether the accelerator key was used.
    virtual bool DoDialogChar(char key);
    void Loaded() override;
    void Dispatch(TMessage& m) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
};

// A control in one of two colour schemes.
class JFaceGrfJanus : public JFaceJanus<JFaceGrfControl> {
public:
    using JFaceJanus::JFaceJanus;
};

// A control with a caption laid out by aCaption.
class JLabelCaption : public JFaceGrfJanus {
public:
    JLabelCaption(TComponent* owner, TFaceID firstFace);
    ~JLabelCaption() override;
    TaCaption* aCaption() const { return fCaption.get(); }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    void SetVersionFace(TVersionFace v) override;
    void ThemeChanged() override;
    void Loaded() override;
    // With AutoSize: the size of the caption in the face's font (the right edge stays for a caption
    // aligned right).
    virtual void AdjustBounds();
    void Dispatch(TMessage& m) override;

protected:
    void TextChanged() override;
    void UpdateCaption();

private:
    std::unique_ptr<TaCaption> fCaption;
    bool fAutoSize = false;
};

class JLabelFrame : public JLabelCaption {
public:
    JLabelFrame(TComponent* owner, TFaceID firstFace);
    ~JLabelFrame() override;
    TaFrame* aFrame() const { return fFrame.get(); }

private:
    std::unique_ptr<TaFrame> fFrame;
};

// A plain label, its caption aligned left.
class JLabel : public JLabelCaption {
public:
    explicit JLabel(TComponent* owner, TFaceID firstFace = J_Label1);

protected:
    void Paint() override;
};

class TfcLabel : public JLabel {
public:
    explicit TfcLabel(TComponent* owner);
    // The control its accelerator focuses (not owned; cleared when that control goes).
    TWinControl* FocusControl() const { return fFocusControl; }
    void SetFocusControl(TWinControl* c);
    bool DoDialogChar(char key) override;

protected:
    TfcLabel(TComponent* owner, TFaceID firstFace);
    void Notification(TComponent* c, TOperation op) override;

private:
    TWinControl* fFocusControl = nullptr;
};

// Draws label in r up to x = r.Left + split with the caption's settings, and value after it aligned by
// splitAlign (the caption itself stays as it is).
void DrawSplitCaption(TaCaption& caption, TCanvas& canvas, const TRect& r, const AnsiString& label,
                      const AnsiString& value, int split, THAlignment splitAlign, bool enabled);

// A framed label whose caption "Label:value" shows the value part from x = Split.
class TfcLabelFrame : public TfcLabel {
public:
    explicit TfcLabelFrame(TComponent* owner);
    ~TfcLabelFrame() override;
    TaFrame* aFrame() const { return fFrame.get(); }
    int Split() const { return fSplit; }
    void SetSplit(int v);
    THAlignment SplitAlign() const { return fSplitAlign; }
    void SetSplitAlign(THAlignment v);
    // The caption after its first ":" (empty without one); writing keeps the part before it.
    AnsiString Caption2() const;
    void SetCaption2(const AnsiString& v);

protected:
    void Paint() override;

private:
    std::unique_ptr<TaFrame> fFrame;
    int fSplit = 100;
    THAlignment fSplitAlign = aLeft;
};

class TfcHelp : public JLabelFrame {
public:
    explicit TfcHelp(TComponent* owner);

protected:
    void Paint() override;
};

class TfcTitle : public JLabelFrame {
public:
    explicit TfcTitle(TComponent* owner);

protected:
    void Paint() override;
};

// Paragraphs of text, one per line, justified to both edges.
class TfcParagraph : public JFaceGrfJanus {
public:
    explicit TfcParagraph(TComponent* owner);
    ~TfcParagraph() override;
    TaMargin* aMargin() const { return fMargin.get(); }
    TaFrame* aFrame() const { return fFrame.get(); }
    // One paragraph per line; a line starting with "/" or "\" loses that character and is followed by
    // no spacing.
    TStrings* Lines() const { return fLines.get(); }
    void SetLines(const TStrings& v);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int v);
    bool Justify() const { return fJustify; }
    void SetJustify(bool v);
    // The height the paragraphs need (the current height without lines).
    int GetJustifyHeight();
    // The width the widest word of the paragraphs needs, margins included: narrower, the word is cut.
    int GetWidestWordWidth();
    void SetJustifyHeight();

protected:
    void Paint() override;

private:
    // Walks the paragraphs from the top of rect; answers the y after the last one's spacing.
    int WalkParagraphs(TCanvas& canvas, const TRect& rect, bool measureOnly);
    std::unique_ptr<TaMargin> fMargin;
    std::unique_ptr<TaFrame> fFrame;
    std::unique_ptr<TStringList> fLines;
    int fSpacing = 16;
    bool fJustify = true;
};

// A clickable text with a hand cursor, drawn in its mouse-over look while the mouse is over it.
class TfcLink : public JLabelCaption {
public:
    explicit TfcLink(TComponent* owner);
    // > 0: a line along the bottom row from x = Underline to the right edge; < 0: from the left edge to
    // Underline pixels before the right edge; 0: none.
    int Underline() const { return fUnderline; }
    void SetUnderline(int v);
    bool MouseOver() const { return fMouseOver; }
    bool DoDialogChar(char key) override;
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
    virtual void MouseEntered();

private:
    int fUnderline = 0;
    bool fMouseOver = false;
};

// A link with a picture.
class TImgLink : public TfcLink {
public:
    explicit TImgLink(TComponent* owner);
    ~TImgLink() override;
    TaGlyph* aGlyph() const { return fGlyph.get(); }
    void AdjustBounds() override;

protected:
    void Paint() override;

private:
    std::unique_ptr<TaGlyph> fGlyph;
};
