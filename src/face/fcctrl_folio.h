#pragma once
// Paged containers that show their pages' names as clickable titles. The title-bar container stacks a
// title bar per page: the bars up to the current page at the top, the others at the bottom, the current
// page's controls in between; a bar's button (or the bar) opens its page, and the newly opened bar flashes
// its other colour scheme. The portfolio shows a row or column of active labels, one per page, beside a
// backdrop band.

#include <memory>
#include <vector>

#include "face/fcctrl_containers.h"
#include "face/fcctrl_grbuttons.h"

// A title bar of the title-bar container; a press on it does nothing but the click (in help mode, it
// opens the bar's help).
class TLeafTitle : public TfcTitle {
public:
    TLeafTitle(TComponent* owner, int page) : TfcTitle(owner), fPage(page) {}
    // Its button (none when the container has a single page), and the page it stands for.
    TfcToolBtn* Button() const { return fButton; }
    void SetButton(TfcToolBtn* b) { fButton = b; }
    int Page() const { return fPage; }

protected:
    // In help mode the press opens the title's help, as on every themed control.
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        if (HTHELP_Mode == 1) TfcTitle::MouseDown(b, s, x, y);
    }

private:
    TfcToolBtn* fButton = nullptr;
    int fPage;
};

class TLeafMenu : public TLabVersionControl {
public:
    explicit TLeafMenu(TComponent* owner);
    ~TLeafMenu() override;
    TFaceSet* GetFace() const override;

    int AnimationDelay() const { return fAnimationDelay; }
    void SetAnimationDelay(int v) { fAnimationDelay = v; }
    int TitleHeight() const { return fTitleHeight; }
    void SetTitleHeight(int v);
    int TitleMarginTop() const { return fTitleMarginTop; }
    void SetTitleMarginTop(int v);
    int TitleMarginBtm() const { return fTitleMarginBtm; }
    void SetTitleMarginBtm(int v);
    TaAlign* TitleAlign() const { return fTitleAlign.get(); }
    // The height of the bars' button picture ("LT_Btn").
    int ButtonHeight() const { return fButtonHeight; }

    // The bar of the index clamped to the bars; none without bars.
    TLeafTitle* GetTitleBar(int index) const;
    int TitleCount() const { return int(fTitles.size()); }
    int BtnOffset() const;
    // Rebuilds the bars from the page names.
    void UpdatePages();
    // Stacks the bars for the page.
    void SetTitlesPos(int page);
    // The page's bar shows its other colour scheme for AnimationDelay milliseconds.
    void AnimateTitle(int page);
    void UpdateCaption();
    // A bar or its button was clicked: its page opens (the next one when it is open already).
    void BtnClick(TObject* sender);

    void SetPageNames(const TStrings& names) override;
    void PageNamesOnChange(TObject* sender) override;
    void WLabVersion(TVersionFace v) override;
    void DoAfterPageChange(int oldPage, int newPage) override;
    void Loaded() override;

protected:
    void Resize() override;

private:
    void ClearTitles();
    std::vector<TLeafTitle*> fTitles;
    std::unique_ptr<TaAlign> fTitleAlign;
    int fAnimationDelay = 180;
    int fTitleHeight = 24;
    int fTitleMarginTop = 0;
    int fTitleMarginBtm = 0;
    int fButtonHeight = 0;
};

// A page label of the portfolio; a press on it does nothing but the click (in help mode, it opens the
// label's help).
class TFolioLabel : public TActiveLabel {
public:
    using TActiveLabel::TActiveLabel;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        if (HTHELP_Mode == 1) TActiveLabel::MouseDown(b, s, x, y);
    }
};

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };

class TFolio : public TLabVersionControl {
public:
    explicit TFolio(TComponent* owner);
    ~TFolio() override;
    TFaceSet* GetFace() const override;

    int BackdropSize() const { return fBackdropSize; }
    void SetBackdropSize(int v);
    int BackdropOffset() const { return fBackdropOffset; }
    void SetBackdropOffset(int v);
    TaAlign* LabAlign() const { return fLabAlign.get(); }
    TaFrame* LabFrame() const { return fLabFrame.get(); }
    TTabPosition LabPosition() const { return fLabPosition; }
    void SetLabPosition(TTabPosition v);
    int LabGab() const { return fLabGab; }
    void SetLabGab(int v);
    int LabOffsetHorz() const { return fLabOffsetHorz; }
    void SetLabOffsetHorz(int v);
    int LabOffsetVert() const { return fLabOffsetVert; }
    void SetLabOffsetVert(int v);
    int LabHeight() const { return fLabHeight; }
    void SetLabHeight(int v);
    int LabWidth() const { return fLabWidth; }
    void SetLabWidth(int v);

    int LabelCount() const { return int(fLabels.size()); }
    TFolioLabel* GetLab(int index) const;
    TRect GetLabRect(int index) const;
    // Rebuilds the labels from the page names ("name=n" moves old page n to this label's place).
    void UpdatePages();
    void SetLabsAttr();
    void LabsClick(TObject* sender);
    void HiliteLab() override;
    void SelectLab() override;

    void SetPageNames(const TStrings& names) override;
    void PageNamesOnChange(TObject* sender) override;
    void WLabVersion(TVersionFace v) override;
    void Loaded() override;

protected:
    void Paint() override;
    void Resize() override;

private:
    void ClearLabels();
    std::vector<TFolioLabel*> fLabels;
    std::unique_ptr<TaAlign> fLabAlign;
    std::unique_ptr<TaFrame> fLabFrame;
    int fBackdropSize = -1;
    int fBackdropOffset = -1;
    TTabPosition fLabPosition = tpLeft;
    int fLabGab = 1;
    int fLabOffsetHorz = 14;
    int fLabOffsetVert = 16;
    int fLabHeight = 24;
    int fLabWidth = 120;
};
